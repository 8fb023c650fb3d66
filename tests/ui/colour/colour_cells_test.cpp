/*
 * Checks two clickable colour cells: one that shows an initial colour above the selected one, and
 * one that holds a foreground and a background colour with a corner that exchanges them. The tests
 * set colours, send mouse clicks at chosen pixels, and read back the picture, the part under a
 * point, the colours and the callback counts. The shared fixture puts its own runner in place of
 * the colour dialog, so a click that would open the dialog is answered at once and counted. That
 * runner is global and has to be put back after each test.
 */
#include "ui/colour/colour_cells.h"

#include "ui/graphics/appearance.h"
#include "ui/ui_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// makeColor32 takes blue first, so the arguments are turned round here; the bytes become channels
// from 0 to 1, such as 20 / 255.0 for a green of 20.
TColorPickerValue byteValue(uint8_t r, uint8_t g, uint8_t b)
{
    TColorPickerValue v;
    color32ToColorPickerValue(makeColor32(b, g, r, 255), v);
    return v;
}

// A shown window, and a dialog runner that counts its calls and answers with a fixed colour.
class CellTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        window.resize(200, 200);
        window.show();
        // The answer is written into v even when the runner reports a cancel, so a cell that
        // ignored the returned bool would be caught taking the colour.
        previous = installColorDialogRunner([this](TColorPickerValue &v) {
            ++dialogs;
            opened = v;
            v = answer;
            return confirm;
        });
    }
    // The installed runner captures this fixture, so it must not outlive it.
    void TearDown() override { installColorDialogRunner(previous); }

    QWidget window;
    TColorDialogRunner previous;
    int dialogs = 0;
    // What the runner returns: true stands for OK, false for Cancel.
    bool confirm = true;
    // The colour the cell handed to the dialog, kept before the answer overwrites it.
    TColorPickerValue opened;
    TColorPickerValue answer = byteValue(0, 0, 255);
};

} // namespace

using ColourPickerCell = CellTest;

TEST_F(ColourPickerCell, InitialAndSelectColourRows)
{
    TPickerColorCell cell(&window);
    cell.SetBounds(0, 0, 40, 40);
    cell.setDrawInitialColor(true);
    cell.setInitialColor(byteValue(255, 0, 0));
    cell.setSelectColor(byteValue(0, 255, 0));
    const TMemoryGraphic &g = cell.Image();
    // The frame takes two pixels on each side, leaving rows 2 to 37; the cell's middle, 40 / 2 =
    // 20, is the first row of the selected colour.
    for (int y = 2; y < 38; ++y)
        EXPECT_EQ(px(g.GetPixel(20, y)), px(y < 20 ? clRed32 : clGreen32)) << y;
    // The frame is sunken: a dark line inside, with shadow on the outer left edge and highlight on
    // the outer right.
    EXPECT_EQ(px(g.GetPixel(1, 20)), px(clWindowFrame32()));
    EXPECT_EQ(px(g.GetPixel(0, 20)), px(clBtnShadow32()));
    EXPECT_EQ(px(g.GetPixel(39, 20)), px(clBtnHighlight32()));
    // The parts meet where the painted halves do, between rows 19 and 20.
    EXPECT_EQ(cell.GetPartFromPoint({20, 19}), pccInitialColor);
    EXPECT_EQ(cell.GetPartFromPoint({20, 20}), pccSelectColor);
    EXPECT_EQ(cell.GetPartFromPoint({39, 20}), pccNonClient);
    EXPECT_EQ(cell.GetPartFromPoint({20, 39}), pccNonClient);
    // The right and bottom client edges reach over the inner frame, as the part test is written.
    EXPECT_EQ(cell.GetPartFromPoint({38, 38}), pccSelectColor);
    // At the top the inner frame line is outside the client area, unlike its counterpart at 38.
    EXPECT_EQ(cell.GetPartFromPoint({20, 1}), pccNonClient);
}

TEST_F(ColourPickerCell, ClicksOpenTheDialog)
{
    TPickerColorCell cell(&window);
    cell.SetBounds(0, 0, 40, 40);
    // A child made after its window was shown stays hidden until it is shown itself.
    cell.show();
    int changes = 0, downs = 0;
    cell.OnChange = [&](QObject *) { ++changes; };
    cell.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++downs;
    };
    cell.setSelectColor(byteValue(10, 20, 30));
    // Setting the colour in code may count as a change too, so the count starts again before the
    // clicks.
    changes = 0;
    // The border opens nothing.
    for (QPoint p : {QPoint(1, 20), QPoint(20, 0), QPoint(39, 39), QPoint(39, 5)})
        QTest::mouseClick(&cell, Qt::LeftButton, {}, p);
    EXPECT_EQ(dialogs, 0);
    // The border clicks open no dialog, yet each still reaches OnMouseDown.
    EXPECT_EQ(downs, 4);

    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialogs, 1);
    // The dialog starts from the cell's current colour: green 20 of (10, 20, 30).
    EXPECT_EQ(float(opened.rgb.g), float(20 / 255.0));
    EXPECT_EQ(float(cell.SelectColor().rgb.b), 1);
    EXPECT_EQ(changes, 1);
    // Cancelled: the colour stays.
    confirm = false;
    // A new answer, so that a cancelled dialog whose colour got through would show: blue would
    // drop from 1 to 9 / 255.
    answer = byteValue(9, 9, 9);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(float(cell.SelectColor().rgb.b), 1);
    // Without CallPickerDialog nothing opens.
    cell.setCallPickerDialog(false);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialogs, 2);
}

// The veil follows the enabling however it comes: the cell's own call, the toolkit's (the filter
// dialogs enable their colour cells so), or a parent's.
TEST_F(ColourPickerCell, DisabledVeil)
{
    const struct
    {
        const char *how;
        void (*enable)(TPickerColorCell &, bool);
    } ways[] = {
        {"SetEnabled", [](TPickerColorCell &c, bool on) { c.SetEnabled(on); }},
        {"setEnabled", [](TPickerColorCell &c, bool on) { c.setEnabled(on); }},
        {"the parent", [](TPickerColorCell &c, bool on) { c.parentWidget()->setEnabled(on); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.how);
        QWidget parent(&window);
        TPickerColorCell cell(&parent);
        cell.SetBounds(0, 0, 20, 20);
        cell.setSelectColor(byteValue(0, 0, 0));
        w.enable(cell, false);
        // Black is the base because a lighter veil laid over it must change the pixel.
        const TColor32 veiled = cell.Image().GetPixel(10, 10);
        EXPECT_NE(px(veiled), px(clBlack32));
        EXPECT_EQ(veiled.a, clBtnFaceTwoThirds32().a);
        // Enabling has to repaint the cell, or the veil would stay in its picture.
        w.enable(cell, true);
        EXPECT_EQ(px(cell.Image().GetPixel(10, 10)), px(clBlack32));
    }
}

using ColourTwinCell = CellTest;

TEST_F(ColourTwinCell, PartsAndArrow)
{
    TTwinColorCell cell(&window);
    cell.SetBounds(0, 0, 36, 36);
    // In a cell of 36 the top right corner from x = 24 exchanges the colours, the foreground patch
    // reaches to (23, 23), the background shows from (24, 24), and the bottom left corner belongs
    // to no part.
    EXPECT_EQ(cell.GetPartFromPoint({30, 5}), tccExchangeColor);
    EXPECT_EQ(cell.GetPartFromPoint({24, 0}), tccExchangeColor);
    EXPECT_EQ(cell.GetPartFromPoint({23, 23}), tccForegroundColor);
    EXPECT_EQ(cell.GetPartFromPoint({24, 24}), tccBackgroundColor);
    EXPECT_EQ(cell.GetPartFromPoint({5, 30}), tccNonClient);
    EXPECT_EQ(float(cell.BackgroundColor().rgb.r), 1);

    // Tells whether the square in the top right corner is bare button face, that is, has no arrow.
    // From 24 in a cell of 36 it covers columns 24 to 35 and rows 0 to 11; the cell must be
    // square, as only the width is used.
    auto cornerIsPlain = [](const TMemoryGraphic &g, int from) {
        for (int y = 0; y < g.Width() - from; ++y)
            for (int x = from; x < g.Width(); ++x)
                if (g.GetPixel(x, y).bgra != clBtnFace32().bgra)
                    return false;
        return true;
    };
    EXPECT_FALSE(cornerIsPlain(cell.Image(), 24));
    TTwinColorCell small(&window);
    small.SetBounds(0, 0, 30, 30);
    EXPECT_TRUE(cornerIsPlain(small.Image(), 20));
    small.setForegroundColor(byteValue(255, 0, 0));
    small.show();
    // At 30 pixels no arrow is drawn, but the corner still exchanges: the red foreground goes to
    // the back and the background the cell started with, red and green both 1, comes forward.
    QTest::mouseClick(&small, Qt::LeftButton, {}, QPoint(25, 5));
    EXPECT_EQ(float(small.ForegroundColor().rgb.r), 1);
    EXPECT_EQ(float(small.ForegroundColor().rgb.g), 1);
    EXPECT_EQ(float(small.BackgroundColor().rgb.g), 0);
}

TEST_F(ColourTwinCell, ActivationAndColours)
{
    TTwinColorCell cell(&window);
    cell.SetBounds(0, 0, 36, 36);
    cell.show();
    int changes = 0, partChanges = 0;
    cell.OnChange = [&](QObject *) { ++changes; };
    cell.OnActivePartChange = [&](QObject *) { ++partChanges; };

    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(cell.ActivePart(), tccBackgroundColor);
    EXPECT_EQ(partChanges, 1);
    // The selected colour goes to the active part, now the background, and leaves the other alone.
    cell.setSelectColor(byteValue(0, 0, 255));
    EXPECT_EQ(float(cell.BackgroundColor().rgb.b), 1);
    EXPECT_EQ(float(cell.ForegroundColor().rgb.b), 0);

    // The same colour again still announces.
    changes = 0;
    cell.SetSelectColors(0, 0, 1, cpRGB);
    cell.SetSelectColors(0, 0, 1, cpRGB);
    EXPECT_EQ(changes, 2);

    // Switched off, the cell has no active part and clicks on the patches choose none.
    cell.setActivate(false);
    EXPECT_EQ(cell.ActivePart(), tccNonClient);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(cell.ActivePart(), tccNonClient);
    EXPECT_EQ(partChanges, 1);
    // With no active part the selected colour goes to the foreground.
    cell.setSelectColor(byteValue(0, 255, 0));
    EXPECT_EQ(float(cell.ForegroundColor().rgb.g), 1);
    // The exchange works even while activation is off: the green just set goes to the back and the
    // earlier blue comes forward.
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_EQ(float(cell.BackgroundColor().rgb.g), 1);
    EXPECT_EQ(float(cell.ForegroundColor().rgb.b), 1);
    // Switching on again starts at the foreground, not at the background that was active before.
    cell.setActivate(true);
    EXPECT_EQ(cell.ActivePart(), tccForegroundColor);
}

TEST_F(ColourTwinCell, DoubleClickOnTheActivePartOpensTheDialog)
{
    TTwinColorCell cell(&window);
    cell.SetBounds(0, 0, 36, 36);
    cell.show();
    // The single click makes the background active first, so the double click lands on a part that
    // is already active.
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseDClick(&cell, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(cell.ActivePart(), tccBackgroundColor);
    EXPECT_EQ(dialogs, 1);
    // The dialog opened with the background's own colour, red at 1, and the blue answer then
    // replaced it.
    EXPECT_EQ(float(opened.rgb.r), 1);
    EXPECT_EQ(float(cell.BackgroundColor().rgb.r), 0);
    EXPECT_EQ(float(cell.BackgroundColor().rgb.b), 1);
    // The exchange corner is no colour part, so a double click there opens nothing and the count
    // stays at 1.
    QTest::mouseDClick(&cell, Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_EQ(dialogs, 1);
}

TEST_F(ColourTwinCell, Pictures)
{
    TPickerColorCell picker(&window);
    picker.SetBounds(0, 0, 40, 40);
    picker.setDrawInitialColor(true);
    picker.setInitialColor(byteValue(200, 60, 40));
    picker.setSelectColor(byteValue(40, 90, 200));
    TTwinColorCell twin(&window);
    twin.SetBounds(0, 0, 36, 36);
    twin.setForegroundColor(byteValue(200, 60, 40));
    TTwinColorCell twinBack(&window);
    twinBack.SetBounds(0, 0, 36, 36);
    twinBack.setActivePart(tccBackgroundColor);
    // One golden picture holds three states: the split picker cell, the twin cell as it starts,
    // and the twin cell with its background active. The colours differ in every channel, so
    // swapped channels would show.
    EXPECT_GOLDEN(sideBySide({pictureOf(picker.Image()), pictureOf(twin.Image()),
                              pictureOf(twinBack.Image())}),
                  "colour-cells");
}
