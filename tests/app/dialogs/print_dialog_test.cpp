// The print dialog with a fixed printer (600 dpi, an A4 page of 4960 x 7016 printer pixels with
// its printable area at (100, 100), 4760 x 6816): fitting, centring, repeats, the fields' units
// and limits, storing, dragging the print area, the preview's drawing, the information panels,
// the printer set-up and the runner's results, through the model and the real form.
#include "app/dialogs/print_dialog.h"

#include "app/dialogs/dialog_paint_box.h"
#include "scripted_dialog.h"
#include "ui/fields/edit_boxes.h"
#include "ui/graphics/appearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Checks the print dialog's arithmetic and its widgets against a made-up printer, so that the
// expected sizes can be worked out by hand. The fixture installs a printer source that hands out
// its printer member, and tests change or empty that member to swap the paper or take the printer
// away. A test usually prepares a form with a placement, an image size and a resolution, then acts
// through widgets, number models or mouse events. The outcome is read from the model's print size
// and offset, in printer pixels, and from the fields, in their own units.
TPrinterInfo a4Printer()
{
    TPrinterInfo info;
    info.DeviceName = QStringLiteral("Test printer");
    info.FormName = QStringLiteral("A4");
    info.DPI = QSize(600, 600);
    info.Physical = QSize(4960, 7016);
    info.Printable = QRect(100, 100, 4760, 6816);
    info.Color = 2;
    return info;
}

TPrinterInfo a5LandscapePrinter()
{
    // Resolution, margins and page width stay as on the A4 page; only the height shrinks, with
    // 3496 - 2 * 100 = 3296 printable. A stale copy of the old printer therefore shows up in the
    // height, the form name or the orientation.
    TPrinterInfo info = a4Printer();
    info.FormName = QStringLiteral("A5");
    info.Physical = QSize(4960, 3496);
    info.Printable = QRect(100, 100, 4760, 3296);
    info.Orientation = TPrinterOrientation::poLandscape;
    return info;
}

// About 23.62, so 10 mm are about 236.2 printer pixels.
constexpr float kMM = 600 / 25.4f; // printer pixels per millimetre

class PrintDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The source reads the member at each call instead of keeping a copy, so a test can change
        // the printer while a form is open. It captures the fixture, which is why TearDown puts
        // the previous source back.
        m_previous = installPrinterInfoSource([this](TPrinterInfo &info) {
            if (!printer)
                return false;
            info = *printer;
            return true;
        });
    }
    void TearDown() override { installPrinterInfoSource(m_previous); }

    // A 1000 x 500 image at 100 ppi, fitted and centred, one copy.
    static TPrintValue fitted() { return TPrintValue{1, 1, true, true, 0, 0, 1}; }

    // Emptying it makes the source return false, which is how a test plays a system without a
    // printer.
    std::optional<TPrinterInfo> printer = a4Printer();

  private:
    TPrinterInfoSource m_previous;
};

void press(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // The button is the left one for all three event types, while held is the state after the
    // event: left during press and move, none on release.
    QMouseEvent ev(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, {});
    QApplication::sendEvent(w, &ev);
}

// A drag in the preview by (dx, dy) from the middle of the print area.
void dragPreview(TFormPrint &form, int dx, int dy)
{
    // The rectangle is copied before the press, because the drag itself changes FWorkRect.
    // Starting in the middle holds the area by its inside and not by a corner.
    const sRect r = form.model().FWorkRect;
    const QPoint from((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    press(form.BoxPreview, QEvent::MouseButtonPress, from, Qt::LeftButton);
    press(form.BoxPreview, QEvent::MouseMove, from + QPoint(dx, dy), Qt::LeftButton);
    press(form.BoxPreview, QEvent::MouseButtonRelease, from + QPoint(dx, dy), Qt::NoButton);
}

} // namespace

TEST_F(PrintDialog, FitsTheImageIntoThePrintableAreaAndCentresItOnThePage)
{
    // At its own size the image is 10 x 5 inches, or 6000 x 3000 printer pixels. One copy is
    // limited by the width: 4760 / 1000 = 4.76 printer pixels per image pixel, and 4760 / 6000 =
    // 79.33 %. Two copies across get 2380 each. Three down get 2272 of height each, and the width
    // of 4544 that goes with it still fits.
    const struct
    {
        int repeatX, repeatY;
        float width, height, logical, percent;
    } cases[] = {
        {1, 1, 4760, 2380, 4.76f, 79.333336f},
        {2, 1, 2380, 1190, 2.38f, 39.666668f},
        {1, 3, 4544, 2272, 4.544f, 75.733335f}, // 6816 / 3 limits the height
    };
    for (const auto &c : cases) {
        TFormPrint form;
        TPrintValue v = fitted();
        v.RepeatX = c.repeatX;
        v.RepeatY = c.repeatY;
        ASSERT_TRUE(form.prepare(v, {1000, 500}, 100));
        const CPrintDialogModel &m = form.model();
        EXPECT_FLOAT_EQ(m.FPrintSize.x, c.width) << c.repeatX << "x" << c.repeatY;
        EXPECT_FLOAT_EQ(m.FPrintSize.y, c.height);
        EXPECT_FLOAT_EQ(m.getScale(true), c.logical);
        EXPECT_FLOAT_EQ(m.NumScale.Value(), c.percent) << "the % field";
        // Centred on the whole page, not on the printable area.
        EXPECT_FLOAT_EQ(m.FPrintOffset.x, (4960 - c.repeatX * c.width) / 2);
        // All copies together are centred: one copy starts at (7016 - 2380) / 2 = 2318 from the
        // top, three at (7016 - 6816) / 2 = 100.
        EXPECT_FLOAT_EQ(m.FPrintOffset.y, (7016 - c.repeatY * c.height) / 2);
        EXPECT_NEAR(m.NumW.Value(), c.width / kMM, 1e-3) << "shown in mm";
        EXPECT_EQ(form.ChkRepeat->isChecked(), c.repeatX * c.repeatY > 1);
    }
}

TEST_F(PrintDialog, MoreCopiesAcrossRefitWhileAutomatic)
{
    TFormPrint form;
    ASSERT_TRUE(form.prepare(fitted(), {1000, 500}, 100));
    // The click is aimed near the left edge, at the box of the check and not at the empty part of
    // the widget.
    QTest::mouseClick(form.ChkRepeat, Qt::LeftButton, {}, QPoint(6, 9));
    ASSERT_TRUE(form.EdtRepeatX->isEnabled());
    form.EdtRepeatX->setFocus();
    // Selecting the text first makes the typed 2 replace the old number instead of being added to
    // it.
    form.EdtRepeatX->selectAll();
    QTest::keyClicks(form.EdtRepeatX, QStringLiteral("2"));
    QTest::keyClick(form.EdtRepeatX, Qt::Key_Return);
    // Two copies share the 4760 printable pixels, 2380 each. Together they are as wide as before,
    // so the left offset stays at (4960 - 4760) / 2 = 100.
    EXPECT_FLOAT_EQ(form.model().FPrintSize.x, 2380);
    EXPECT_FLOAT_EQ(form.model().FPrintOffset.x, 100);
    // Unticking the repeats puts one copy back.
    QTest::mouseClick(form.ChkRepeat, Qt::LeftButton, {}, QPoint(6, 9));
    EXPECT_FLOAT_EQ(form.model().FPrintSize.x, 4760);
}

TEST_F(PrintDialog, PreparesAndStoresAFreePlacement)
{
    TFormPrint form;
    // In order: copies across and down, automatic size, centring, left and top in millimetres, and
    // the scale, where 1 is the image's own size.
    const TPrintValue v{2, 3, false, false, 10, 20, 0.5f};
    ASSERT_TRUE(form.prepare(v, {1000, 500}, 100));
    const CPrintDialogModel &m = form.model();
    EXPECT_FLOAT_EQ(m.FPrintSize.x, 3000); // 1000 px at 100 ppi is 10 in; half of it at 600 dpi
    EXPECT_FLOAT_EQ(m.FPrintSize.y, 1500);
    EXPECT_NEAR(m.FPrintOffset.x, 10 * kMM, 1e-2);
    EXPECT_NEAR(m.NumY.Value(), 20, 1e-4) << "the Y field in mm";
    EXPECT_FALSE(form.ChkAutoSize->isChecked());
    EXPECT_FALSE(form.ChkCenter->isChecked());

    // 2.6 + 0.5 = 3.1 is cut to 3. The form was prepared with 2 copies across, so a stored 3 also
    // shows that the field was read.
    form.model().NumRepeatX.setValue(2.6f);
    TPrintValue out;
    ASSERT_TRUE(form.storeValue(out));
    EXPECT_EQ(out.RepeatX, 3) << "Trunc(v + 0.5)";
    EXPECT_EQ(out.RepeatY, 3);
    EXPECT_FALSE(out.Auto);
    EXPECT_FALSE(out.Center);
    EXPECT_NEAR(out.Left, 10, 1e-4);
    EXPECT_NEAR(out.Top, 20, 1e-4);
    EXPECT_FLOAT_EQ(out.Scale, 0.5f);
}

TEST_F(PrintDialog, ADragMovesTheAreaOnlyWhenNeitherCentredNorAutomatic)
{
    const struct
    {
        const char *name;
        bool autoSize, centre;
        int dx, dy;
        bool moves;
    } cases[] = {
        {"automatic", true, true, 10, 0, false},
        {"centred", false, true, 10, 0, false},
        {"free, across", false, false, 10, 0, true},
        {"free, down", false, false, 0, 7, true},
    };
    for (const auto &c : cases) {
        TFormPrint form;
        form.show();
        // At scale 0.4 the image prints 2400 x 1200 printer pixels, well inside the page, so a
        // drag of a few preview pixels has room in both directions.
        ASSERT_TRUE(form.prepare(TPrintValue{1, 1, c.autoSize, c.centre, 30, 40, 0.4f},
                                 {1000, 500}, 100));
        const CPrintDialogModel &m = form.model();
        const TPointSingle before = m.FPrintOffset;
        // Printer pixels per preview pixel: the page's width of 4960 is spread over the inner
        // rectangle. The same factor serves for both directions, since the page keeps its
        // proportions.
        const float k = 4960.0f / float(m.FInnerRect.x1 - m.FInnerRect.x0);
        dragPreview(form, c.dx, c.dy);
        if (!c.moves) {
            EXPECT_FLOAT_EQ(m.FPrintOffset.x, before.x) << c.name;
            EXPECT_FLOAT_EQ(m.FPrintOffset.y, before.y) << c.name;
            continue;
        }
        EXPECT_NEAR(m.FPrintOffset.x, before.x + c.dx * k, 1e-2) << c.name;
        EXPECT_NEAR(m.FPrintOffset.y, before.y + c.dy * k, 1e-2) << c.name;
        // The fields show the new place in their units.
        EXPECT_EQ(form.EdtY->text(), formatNumber(QStringLiteral("%1.5g"),
                                                  m.FPrintOffset.y / kMM))
            << c.name;
    }
}

TEST_F(PrintDialog, EachSizeFieldReadsItsOwnListsUnit)
{
    TFormPrint form;
    ASSERT_TRUE(form.prepare(TPrintValue{1, 1, false, true, 0, 0, 1}, {1000, 500}, 100));
    form.CmbH->setCurrentIndex(int(utinch));
    EXPECT_EQ(form.EdtH->text(), QStringLiteral("5")) << "3000 px at 600 dpi";
    // Two inches at 600 dpi are 1200 pixels, and the 2:1 picture makes the width 2400. Read as
    // millimetres, the same text would ask for only about 47 pixels.
    form.model().NumH.SetString(form.EdtH, QStringLiteral("2"));
    const CPrintDialogModel &m = form.model();
    EXPECT_FLOAT_EQ(m.FPrintSize.y, 1200) << "2 inches, not 2 mm";
    EXPECT_FLOAT_EQ(m.FPrintSize.x, 2400);
    EXPECT_NEAR(m.NumW.Value(), 2400 / kMM, 1e-3) << "the width stays in mm";
    EXPECT_FLOAT_EQ(m.FPrintOffset.x, (4960 - 2400) / 2.0f) << "centred after the change";

    // The scale field in its logical mode: printer pixels per image pixel.
    form.CmbScale->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(m.NumScale.Value(), 240);
    // The field held 2400 / 1000 = 240 %. With 300 % each image pixel takes 3 printer pixels, so
    // the print is 3000 x 1500, and 1500 / 600 gives the 2.5 shown in the height field, which is
    // still in inches.
    form.model().NumScale.SetString(form.EdtScale, QStringLiteral("300"));
    EXPECT_FLOAT_EQ(m.FPrintSize.x, 3000);
    EXPECT_FLOAT_EQ(m.NumH.Value(), 2.5f);
}

TEST_F(PrintDialog, FieldsKeepTheirLimitsInTheirUnits)
{
    TFormPrint form;
    ASSERT_TRUE(form.prepare(TPrintValue{1, 1, false, false, 0, 0, 1}, {1000, 500}, 100));
    CPrintDialogModel &m = form.model();
    // The longer side reaches 1000 mm, the shorter keeps 10 mm: width 20..1000, height 10..500.
    EXPECT_FLOAT_EQ(m.NumW.ValueMax(), 1000);
    EXPECT_FLOAT_EQ(m.NumW.ValueMin(), 20);
    EXPECT_FLOAT_EQ(m.NumH.ValueMax(), 500);
    EXPECT_FLOAT_EQ(m.NumH.ValueMin(), 10);
    // Values outside the range are not refused but brought to its nearer end: 5000 becomes 1000
    // mm, and the height of 1 below becomes 10 mm.
    m.NumW.SetString(nullptr, QStringLiteral("5000"));
    EXPECT_NEAR(m.FPrintSize.x, 1000 * kMM, 0.05);
    m.NumH.SetString(nullptr, QStringLiteral("1"));
    EXPECT_NEAR(m.FPrintSize.y, 10 * kMM, 0.05);

    // One limit of 25000 mm in four units: 2500 cm, about 984.25 inches and about 590551 pixels.
    // The lower limit is the same distance below zero, so the area may also start outside the
    // page.
    const struct
    {
        TUnitType unit;
        float max, step;
    } positions[] = {
        {utmm, 25000, 1},
        {utcm, 2500, 0.1f},
        {utinch, 25000 / 25.4f, 0.1f},
        {utpixel, 25000 / 25.4f * 600, 1},
    };
    for (const auto &p : positions) {
        form.CmbX->setCurrentIndex(int(p.unit));
        // The tolerance grows with the limit, because a float cannot hold the large pixel limit to
        // a fixed small fraction.
        EXPECT_NEAR(m.NumX.ValueMax(), p.max, p.max * 1e-6) << int(p.unit);
        EXPECT_NEAR(m.NumX.ValueMin(), -p.max, p.max * 1e-6);
        EXPECT_FLOAT_EQ(m.NumX.Amount, p.step);
    }
    EXPECT_EQ(form.EdtX->text(), QStringLiteral("0")) << "whole pixels";
    TNumMngr untouched;
    // The range 1 to 2 serves as a mark. Percent is no unit for a position or a size, so both
    // set-up functions have to return false and leave the range as it was.
    untouched.loadRange(1, 2, 1);
    EXPECT_FALSE(setupPositionModel(untouched, utpercent, 100, 600));
    EXPECT_FALSE(setupSizeModel(untouched, utpercent, 100, 1, 600));
    EXPECT_FLOAT_EQ(untouched.ValueMax(), 2);
}

// Pictures longer than 100:1 cannot keep their shorter printed side at 10 mm with the longer at
// most 1000 mm: the longer side keeps 10 mm instead. Every range stays a range, the fields show
// the size printed, and no field lets the longer side pass 1000 mm.
TEST_F(PrintDialog, ElongatedPicturesKeepTheirLimits)
{
    // The side ratios are 250:1 lying and standing, 3000:1, and exactly 100:1, the last ratio at
    // which both limits can still be met.
    const struct
    {
        sSize size;
        int ppi;
    } pictures[] = {{{2000, 8}, 72}, {{8, 2000}, 72}, {{30000, 10}, 300}, {{1000, 10}, 100}};
    for (const auto &p : pictures)
        for (TPrintScaleMode mode : {psmPhysical, psmLogical})
            for (int field = 0; field < 3; ++field)
                for (float typed : {1e-6f, 1e9f}) {
                    // The loops run 48 combinations, so the trace names the one in which a check
                    // failed.
                    SCOPED_TRACE(testing::Message()
                                 << p.size.x << " x " << p.size.y << " mode " << int(mode)
                                 << " field " << field << " typed " << typed);
                    TFormPrint form;
                    ASSERT_TRUE(
                        form.prepare(TPrintValue{1, 1, false, false, 0, 0, 1}, p.size, p.ppi));
                    CPrintDialogModel &m = form.model();
                    form.CmbScale->setCurrentIndex(int(mode));
                    for (const TNumMngr *n : {&m.NumW, &m.NumH, &m.NumScale})
                        EXPECT_LE(n->ValueMin(), n->ValueMax());
                    // A placement outside the limits is brought into them, not just its field.
                    EXPECT_NEAR(m.NumW.Value(), m.FPrintSize.x / kMM, 1e-3f * m.NumW.Value());
                    TNumMngr *fields[] = {&m.NumW, &m.NumH, &m.NumScale};
                    // Both typed values lie far outside the ranges, so each run ends at the lower
                    // or the upper limit of the chosen field.
                    fields[field]->setValue(typed);
                    const float longer = std::max(m.FPrintSize.x, m.FPrintSize.y) / kMM;
                    const float shorter = std::min(m.FPrintSize.x, m.FPrintSize.y) / kMM;
                    EXPECT_LE(longer, 1000.01f);
                    // The comparison is strict, so the 1000 x 10 picture still has to keep its
                    // shorter side at 10 mm. A 2000 x 8 picture at 1000 mm is only 4 mm high, so
                    // for it the 10 mm apply to the longer side. The bounds 9.99 and 1000.01 leave
                    // room for float rounding.
                    const bool elongated =
                        std::max(p.size.x, p.size.y) > 100 * std::min(p.size.x, p.size.y);
                    EXPECT_GE(elongated ? longer : shorter, 9.99f);
                    EXPECT_NEAR(m.NumW.Value(), m.FPrintSize.x / kMM, 1e-3f * m.NumW.Value());
                    EXPECT_NEAR(m.NumH.Value(), m.FPrintSize.y / kMM, 1e-3f * m.NumH.Value());
                    // The field shows a percentage in both modes, so the model's factor is
                    // multiplied by 100 whether it counts from the image's own size or per image
                    // pixel.
                    EXPECT_NEAR(m.NumScale.Value(), m.getScale(mode == psmLogical) * 100,
                                1e-3f * m.NumScale.Value());
                }

    // At its own size a 2000 x 8 picture at 72 ppi prints 705.56 mm long; 1600 % stops at 1 m.
    TFormPrint form;
    ASSERT_TRUE(form.prepare(TPrintValue{1, 1, false, false, 0, 0, 1}, {2000, 8}, 72));
    CPrintDialogModel &m = form.model();
    EXPECT_NEAR(m.NumW.Value(), 2000 / 72.0f * 25.4f, 1e-2);
    // This side is only 2.82 mm, below the 10 mm that a less elongated picture has to keep, and is
    // accepted unchanged.
    EXPECT_NEAR(m.NumH.Value(), 8 / 72.0f * 25.4f, 1e-4);
    EXPECT_FLOAT_EQ(m.NumScale.Value(), 100);
    EXPECT_EQ(form.EdtW->text(), QStringLiteral("705.56"));
    // 160 % of 705.56 mm would be 1128.9 mm, so the scale stops at 1000 / 705.56, about 141.73 %.
    typeInto(*form.EdtScale, QStringLiteral("160"));
    EXPECT_NEAR(m.FPrintSize.x / kMM, 1000, 1e-2);
    EXPECT_NEAR(m.NumScale.Value(), 1000 / (2000 / 72.0f * 25.4f) * 100, 1e-3);
    // The field shows the scale taken at once; a digit typed after it goes on from there.
    EXPECT_EQ(form.EdtScale->text(), formatNumber(form.EdtScale->FormatString(),
                                                  m.NumScale.Value()));
    typeInto(*form.EdtScale, QStringLiteral("1600"));
    float shown = 0;
    ASSERT_TRUE(parseNumberText(shown, form.EdtScale->text(), false));
    // Compared for equality: the model has to hold the very number that the field shows. That
    // number is rounded for display, so the length may miss 1000 mm by a little more, hence the
    // wider tolerance below.
    EXPECT_EQ(shown, m.NumScale.Value());
    EXPECT_NEAR(m.FPrintSize.x / kMM, 1000, 5e-2);
    EXPECT_LE(m.FPrintSize.x / kMM, 1000.01f);
    // Fitted to the page, the fields show the fit.
    form.ChkAutoSize->click();
    EXPECT_FLOAT_EQ(m.FPrintSize.x, 4760);
    EXPECT_NEAR(m.NumW.Value(), 4760 / kMM, 1e-2);
}

TEST_F(PrintDialog, AutomaticSizeAndCentringLockTheirFields)
{
    TFormPrint form;
    form.show();
    ASSERT_TRUE(form.prepare(TPrintValue{1, 1, false, false, 5, 5, 1}, {1000, 500}, 100));
    // The casts give all entries one type, which a braced list in a range-for needs.
    for (QWidget *w : {static_cast<QWidget *>(form.EdtX), static_cast<QWidget *>(form.EdtW),
                       static_cast<QWidget *>(form.ChkCenter)})
        EXPECT_TRUE(w->isEnabled());
    docdlg::clickCheck(form.ChkAutoSize);
    EXPECT_TRUE(form.ChkCenter->isChecked()) << "automatic size centres";
    for (QWidget *w : {static_cast<QWidget *>(form.ChkCenter), static_cast<QWidget *>(form.EdtW),
                       static_cast<QWidget *>(form.EdtH), static_cast<QWidget *>(form.EdtScale),
                       static_cast<QWidget *>(form.EdtX), static_cast<QWidget *>(form.EdtY)})
        EXPECT_FALSE(w->isEnabled());
    // While the number is locked, the label leads to the unit list, so its shortcut still reaches
    // a control that can be used. Once the field is free again, as for X below, the label leads
    // back to the field.
    EXPECT_EQ(form.LblW->buddy(), form.CmbW);
    EXPECT_FLOAT_EQ(form.model().FPrintSize.x, 4760);

    // Automatic size had ticked the centring, and unticking it does not take that back. The size
    // fields open at once; the position fields have to wait until centring is unticked as well.
    docdlg::clickCheck(form.ChkAutoSize);
    EXPECT_TRUE(form.EdtW->isEnabled());
    EXPECT_FALSE(form.EdtX->isEnabled()) << "still centred";
    docdlg::clickCheck(form.ChkCenter);
    EXPECT_TRUE(form.EdtX->isEnabled());
    EXPECT_EQ(form.LblX->buddy(), form.EdtX);
}

TEST_F(PrintDialog, TheInformationPanelsSetTheClientHeight)
{
    TFormPrint form;
    form.show();
    // The two panels fold independently: the image panel accounts for 34 pixels and the printer
    // panel for 90, so with both closed 448 - 34 - 90 = 324 remain. The printer check moves up by
    // the same 34, from 328 to 294.
    const struct
    {
        bool image, printer;
        int height;
    } cases[] = {{true, true, 448}, {true, false, 358}, {false, true, 414}, {false, false, 324}};
    for (const auto &c : cases) {
        // A click toggles, so it is made only when the state differs from the wanted one. The rows
        // then work whatever state the form or the row before left.
        if (form.ChkImage->isChecked() != c.image)
            docdlg::clickCheck(form.ChkImage);
        if (form.ChkPrinter->isChecked() != c.printer)
            docdlg::clickCheck(form.ChkPrinter);
        EXPECT_EQ(form.height(), c.height) << c.image << c.printer;
        EXPECT_EQ(form.PnlImage->isEnabled(), c.image);
        EXPECT_EQ(form.PnlPrinter->isEnabled(), c.printer);
        EXPECT_EQ(form.ChkPrinter->y(), c.image ? 328 : 294);
        // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge. The 8 is
        // the margin kept below the panel, whether it is open or folded.
        EXPECT_EQ(form.PnlPrinter->geometry().bottom() + 1 + 8, c.height);
    }
}

TEST_F(PrintDialog, ThePreviewIsDrawnAtLowQualityWhileDraggingAndFramed)
{
    TFormPrint form;
    form.show();
    std::vector<int32_t> qualities;
    std::vector<sSize> repeats;
    // The hook is set before prepare, because prepare already draws the preview and the first
    // checks look at that drawing.
    form.FOnDrawWork = [&](QObject *, TMemoryGraphic &image, const sRect &r, sSize repeat,
                           int32_t quality) {
        qualities.push_back(quality);
        repeats.push_back(repeat);
        // A half-transparent picture: the dialog makes the area opaque.
        image.FillRectangle(r, makeColor32(200, 100, 50, 90), blendCopy, blendCopy);
    };
    ASSERT_TRUE(form.prepare(TPrintValue{2, 1, false, false, 20, 20, 0.3f}, {1000, 500}, 100));
    ASSERT_FALSE(qualities.empty());
    EXPECT_EQ(qualities.back(), 4);
    EXPECT_EQ(repeats.back().x, 2);

    const sRect r = form.model().FWorkRect;
    const QPoint mid((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    press(form.BoxPreview, QEvent::MouseButtonPress, mid, Qt::LeftButton);
    press(form.BoxPreview, QEvent::MouseMove, mid + QPoint(3, 2), Qt::LeftButton);
    EXPECT_EQ(qualities.back(), 1) << "while the area is held";
    press(form.BoxPreview, QEvent::MouseButtonRelease, mid + QPoint(3, 2), Qt::NoButton);
    EXPECT_EQ(qualities.back(), 4);

    // Read again, since the drag has moved the area; the rectangle taken before the press would
    // point at the wrong pixels.
    const sRect w = form.model().FWorkRect;
    // The fill gives blue first, so 200 comes back as b and 50 as r. Only the alpha changes, from
    // 90 to 255; the colours must not be darkened or mixed with what lies below.
    const TColor32 inside = *form.Work().Seek(w.x0 + 1, w.y0 + 1);
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(inside.r, 50);
    EXPECT_EQ(inside.b, 200);
    EXPECT_EQ(*form.Work().Seek(w.x0 - 1, w.y0 + 1), clHighlight32()) << "framed outside";
    EXPECT_EQ(form.Work().Seek(w.x0 - 3, w.y0 + 1)->a, 0) << "the rest stays clear";
    // The frame lies just outside the area in the preview's page.
    const sRect in = form.model().FInnerRect;
    EXPECT_GE(w.x0, in.x0);
    EXPECT_LE(w.x1, in.x1);
}

TEST_F(PrintDialog, TheCornersAreHeldBeforeTheInside)
{
    // The model is used without a form here: the hit test needs no more than the area's rectangle
    // and the centring flag.
    CPrintDialogModel m;
    m.FWorkRect = {50, 60, 150, 120};
    m.FCenter = false;
    const struct
    {
        QPoint at;
        TPrintPreviewPart part;
    } cases[] = {
        {{44, 54}, pppLeftTop},     {{54, 64}, pppLeftTop},      {{145, 54}, pppRightTop},
        {{44, 115}, pppLeftBottom}, {{155, 125}, pppRightBottom}, {{100, 90}, pppInner},
        {{43, 90}, pppNone},        {{160, 90}, pppNone},
    };
    // The left top corner is at (50, 60). The point (44, 54) is 6 pixels out on both axes and
    // still holds it, and (54, 64) lies inside the area but goes to the corner as well. At (43,
    // 90) the pointer is beside the left edge, far from the corners, and holds nothing.
    for (const auto &c : cases) {
        m.BoxPreviewMouseDown(c.at);
        EXPECT_EQ(m.FDragPart, c.part) << c.at.x() << "," << c.at.y();
    }
    m.FCenter = true;
    m.BoxPreviewMouseDown({100, 90});
    EXPECT_EQ(m.FDragPart, pppNone) << "a centred area is not held by its inside";
}

TEST_F(PrintDialog, ThePrinterSetUpReloadsTheFieldsInTheirListsUnits)
{
    TFormPrint form;
    form.show();
    ASSERT_TRUE(form.prepare(TPrintValue{1, 1, false, false, 10, 10, 0.5f}, {1000, 500}, 100));
    // Width and Y get units other than millimetres, so a reload that filled the fields in
    // millimetres again would show wrong numbers below.
    form.CmbW->setCurrentIndex(int(utinch));
    form.CmbY->setCurrentIndex(int(utcm));
    int setups = 0;
    // The runner is called in place of a modal loop. It swaps the printer while the set-up dialog
    // is supposed to be open and then accepts, so the form has to ask the source again to learn of
    // the new page. A dialog of another kind is cancelled and not counted.
    ModalRunner previous = installModalRunner([&](QDialog &d) {
        if (!dynamic_cast<QPageSetupDialog *>(&d))
            return int(kavrin::mrCancel);
        ++setups;
        EXPECT_EQ(d.parentWidget(), &form);
        printer = a5LandscapePrinter();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(form.BtnSetup, Qt::LeftButton);
    installModalRunner(previous);
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(form.LblOrientation->text(), QString::fromUtf8("横位置"));
    EXPECT_EQ(form.LblPaperSize->text(), QStringLiteral("A5"));
    EXPECT_EQ(form.model().FPrinterInfo.Physical, QSize(4960, 3496));
    // 3000 px at 600 dpi is 5 inches; 10 mm is 1 cm.
    EXPECT_EQ(form.EdtW->text(), QStringLiteral("5"));
    EXPECT_EQ(form.EdtY->text(), QStringLiteral("1"));
    // The new page is less than half as high, yet the free placement keeps its distance of 10 mm
    // from the top.
    EXPECT_NEAR(form.model().FPrintOffset.y, 10 * kMM, 0.01);
}

TEST_F(PrintDialog, TheRunnerAnswersOnePrintEightKeepAndTwoOtherwise)
{
    const struct
    {
        const char *name;
        std::function<void(TFormPrint &)> drive;
        int result;
        bool stored;
    } cases[] = {
        {"print", [](TFormPrint &f) { f.ButtonOK->click(); }, 1, true},
        {"keep", [](TFormPrint &f) { f.BtnEnd->click(); }, 8, true},
        {"cancel", [](TFormPrint &f) { f.ButtonCancel->click(); }, 2, false},
    };
    for (const auto &c : cases) {
        docdlg::ScopedDialogDriver<TFormPrint> driver([&](TFormPrint &f) {
            // The number of copies is changed in each run before the button is clicked. Print and
            // keep have to bring the 2 back to the caller, and cancel has to leave the caller's 1.
            f.model().NumRepeatX.setValue(2);
            c.drive(f);
        });
        TPrintValue v{1, 1, true, true, 0, 0, 1};
        EXPECT_EQ(runPrintDialog(v, {1000, 500}, 100, {}), c.result) << c.name;
        EXPECT_EQ(driver.runs, 1);
        EXPECT_EQ(driver.title, QString::fromUtf8("印刷プレビュー"));
        EXPECT_EQ(v.RepeatX, c.stored ? 2 : 1) << c.name;
    }

    // If the form were shown after all, this driver would click the print button and the result
    // would be 1. So a result of 2 together with a run count of 0 proves that the runner gave up
    // beforehand.
    docdlg::ScopedDialogDriver<TFormPrint> unused([](TFormPrint &f) { f.ButtonOK->click(); });
    TPrintValue v{3, 1, false, false, 5, 5, 2};
    EXPECT_EQ(runPrintDialog(v, {1000, 500}, 0, {}), 2) << "no resolution";
    EXPECT_EQ(runPrintDialog(v, {0, 500}, 100, {}), 2) << "no image";
    printer.reset();
    EXPECT_EQ(runPrintDialog(v, {1000, 500}, 100, {}), 2) << "no printer";
    EXPECT_EQ(unused.runs, 0) << "none of them showed the form";
    // A refused run has to leave the caller's placement as it was.
    EXPECT_EQ(v.RepeatX, 3);
    EXPECT_FLOAT_EQ(v.Scale, 2);
}
