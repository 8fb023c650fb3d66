// The layer dialogs: the percent, rounding, colour, range and thumbnail arithmetic by tables, and
// the real forms driven through their runners (typing, lists, check boxes, OK, Cancel), with the
// previews compared to golden pictures.
#include "app/dialogs/layer_dialogs.h"

#include "core/tiles/block_channel.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/document_init.h"
#include "paint/brush/user_blend_modes.h"
#include "scripted_dialog.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "ui/graphics/appearance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using docdlg::clickCheck;
using docdlg::ScopedDialogDriver;
using docdlg::typeInto;

namespace {

class LayerDialogsForm : public ::testing::Test
{
  protected:
    // Needed before a form is built, since its mode list is filled from these names; the
    // arithmetic tests use plain TEST and do without.
    void SetUp() override { initialiseDocument(); } // the blend-mode names
};

// Takes the common QDialog base so that it can be handed as it is to a driver of either form type.
// The cast to a reference throws std::bad_cast if the dialog is not built on TDialogBaseForm.
void clickOk(QDialog &d)
{
    QTest::mouseClick(dynamic_cast<TDialogBaseForm &>(d).ButtonOK, Qt::LeftButton);
}

// The mode list is ordered by blend mode, not by layer mode, so a layer mode has to be converted
// before it can serve as a list index.
int modeItem(TLayerMode mode)
{
    return int(layerModeToBlendMode(mode));
}

} // namespace

// ---- arithmetic

TEST(LayerDialogsModel, PercentFieldsRoundTripEveryByteAndRoundAsExtendedPrecision)
{
    struct Case
    {
        float percent;
        int32_t byte;
    };
    // Double arithmetic gives 127 and 229 for the first two: the byte is recorded, so it matters.
    for (const Case &c : {Case{50, 128}, Case{90, 230}, Case{100, 255}, Case{0, 0}, Case{10, 26},
                          Case{0.1f, 0}, Case{0.2f, 1}}) {
        SCOPED_TRACE(c.percent);
        // The byte is percent x 255 / 100, rounded with halves going up: 10 gives 25.5 and so 26,
        // 0.1 gives 0.255 and so 0, 0.2 gives 0.51 and so 1.
        EXPECT_EQ(percentToByte(c.percent), c.byte);
    }
    EXPECT_FLOAT_EQ(byteToPercent(255), 100);
    EXPECT_FLOAT_EQ(byteToPercent(0), 0);
    // An untouched field gives back the byte it was filled with.
    for (int32_t b = 0; b <= 255; ++b)
        ASSERT_EQ(percentToByte(byteToPercent(b)), b) << b;
}

TEST(LayerDialogsModel, PositionsRoundHalfAwayFromZero)
{
    struct Case
    {
        float v;
        int32_t want;
    };
    for (const Case &c : {Case{2.5f, 3}, Case{-2.5f, -3}, Case{2.49f, 2}, Case{-2.49f, -2},
                          Case{0.5f, 1}, Case{-0.5f, -1}, Case{0, 0}, Case{-10000, -10000}}) {
        SCOPED_TRACE(c.v);
        // The negative halves tell this rule from floor(v + 0.5), which would make -2.5 into -2;
        // the 2.5 row tells it from rounding to even, which would give 2.
        EXPECT_EQ(roundAwayFromZero(c.v), c.want);
    }
}

TEST(LayerDialogsModel, NewLayerColourIsTransparentUnlessAskedOpaque)
{
    struct Case
    {
        int item;
        bool transparent;
        uint32_t want;
    };
    for (const Case &c : {Case{nlcWhite, true, 0x00FFFFFF}, Case{nlcWhite, false, 0xFFFFFFFF},
                          Case{nlcBlack, true, 0x00000000}, Case{nlcBlack, false, 0xFF000000},
                          Case{nlcGray, true, 0x007F7F7F}, Case{nlcGray, false, 0xFF7F7F7F},
                          Case{-1, false, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.item);
        // The top byte is alpha, and transparency changes nothing else: transparent white keeps
        // its FFFFFF. Item -1, no selection, counts as white.
        EXPECT_EQ(newLayerColor(c.item, c.transparent), c.want);
    }
}

TEST(LayerDialogsModel, NeutralColourItemFollowsTheModeTable)
{
    EXPECT_EQ(neutralColorItem(TLayerMode::LM_SCR), nlcBlack);
    EXPECT_EQ(neutralColorItem(TLayerMode::LM_MUL), nlcWhite);
    EXPECT_EQ(neutralColorItem(TLayerMode::LM_OVLY), nlcGray);
    EXPECT_EQ(neutralColorItem(TLayerMode::LM_STD), -1);
    // The end marker of the enumeration is no real mode; it has to give -1, as a mode without a
    // neutral colour does, and not read past the table.
    EXPECT_EQ(neutralColorItem(TLayerMode::LM_MAX_NUM), -1);
}

TEST(LayerDialogsModel, PositionRangeIsTheSideOrWhatIsLeftOf10000WidenedToTheValue)
{
    struct Case
    {
        int32_t side, current;
        float min, max;
    };
    for (const Case &c :
         {Case{3000, 0, -3000, 3000}, Case{2000, 0, -2000, 2000}, Case{8000, 0, -2000, 2000},
          Case{8000, 2500, -2000, 2500}, Case{8000, -4000, -4000, 2000}, Case{10000, 0, 0, 0},
          Case{1, 5, -1, 5}}) {
        SCOPED_TRACE(testing::Message() << c.side << " at " << c.current);
        // Starting values that no row expects, as each minimum is at most 0 and each maximum at
        // least 0; an output left unwritten therefore fails.
        float lo = 1, hi = -1;
        // The limit is the smaller of side and 10000 - side: 3000 stays 3000, while 8000 leaves
        // 2000. A current value beyond it moves only its own end, so 8000 at 2500 gives
        // -2000..2500.
        layerPositionRange(c.side, c.current, lo, hi);
        EXPECT_EQ(lo, c.min);
        EXPECT_EQ(hi, c.max);
    }
}

TEST(LayerDialogsModel, ThumbnailGeometryKeepsTheLongerSideAndCentresTheShorter)
{
    struct Case
    {
        int32_t w, h;
        SLayerPreviewGeometry want;
    };
    for (const Case &c :
         {Case{3000, 2000, {108, 72, 0, 18, 0}}, Case{2000, 3000, {72, 108, 18, 0, 0}},
          Case{500, 500, {108, 108, 0, 0, 0}},
          Case{10000, 10, {108, 1, 0, 53, 0}}, // never thinner than a pixel
          Case{217, 1, {108, 1, 0, 53, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        SLayerPreviewGeometry g;
        // The longer side becomes 108 and the other is scaled with it: 3000 x 2000 gives 108 x 72,
        // with (108 - 72) / 2 = 18 above. For 10000 x 10 the height would be 0.108, is held at 1,
        // and the offset is 107 / 2, cut to 53.
        ASSERT_TRUE(layerPreviewGeometry(c.w, c.h, 108, g));
        EXPECT_EQ(g.tw, c.want.tw);
        EXPECT_EQ(g.th, c.want.th);
        EXPECT_EQ(g.ox, c.want.ox);
        EXPECT_EQ(g.oy, c.want.oy);
    }
    SLayerPreviewGeometry g;
    // A zero or negative side has no scale, so the function reports failure and the geometry must
    // not be used.
    EXPECT_FALSE(layerPreviewGeometry(0, 10, 108, g));
    EXPECT_FALSE(layerPreviewGeometry(10, -1, 108, g));
}

// ---- new layer

TEST_F(LayerDialogsForm, NewLayerGivesTypedNameModeOpacityAndColour)
{
    ScopedDialogDriver<TFormNewLayer> driver([](TFormNewLayer &f) {
        EXPECT_EQ(f.EdtLayerName->text(), QStringLiteral("レイヤ 2"));
        EXPECT_EQ(f.CmbDrawMode->count(), kBlendModeCount);
        EXPECT_FLOAT_EQ(f.NumOpaque->Value(), 100);
        EXPECT_FLOAT_EQ(f.TrackOpaque->Position(), 1);
        typeInto(*f.EdtLayerName, QStringLiteral("影"));
        typeInto(*f.EdtOpaque, QStringLiteral("50"));
        // The slider follows the typed text at once, before the field is left: 50 percent is the
        // middle of its 0..1 travel.
        EXPECT_FLOAT_EQ(f.TrackOpaque->Position(), 0.5f);
        // Choosing multiply also moves the colour list to white, which is where the colour checked
        // after OK comes from.
        f.CmbDrawMode->setCurrentIndex(modeItem(TLayerMode::LM_MUL));
        // The box is ticked when the form opens, so this click clears it and the new layer becomes
        // opaque.
        clickCheck(f.ChkTransparent);
        clickOk(f);
    });
    TNewLayerValue v;
    v.Name = QStringLiteral("レイヤ 2");
    ASSERT_TRUE(showNewLayerDialog(v));
    EXPECT_EQ(driver.title, QStringLiteral("新規レイヤ"));
    EXPECT_EQ(v.Name, QStringLiteral("影"));
    EXPECT_EQ(v.LayerMode, TLayerMode::LM_MUL);
    // 50 percent of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(v.Opaque, 128);
    EXPECT_EQ(v.Color, 0xFFFFFFFFu); // the multiply mode's neutral white, made opaque
}

// The dialog opens with the name field focused and its text selected: a name typed at once
// replaces the proposed one and Return takes it.
TEST_F(LayerDialogsForm, NewLayerTakesANameTypedAtOnce)
{
    ScopedDialogDriver<TFormNewLayer> driver([](TFormNewLayer &f) {
        f.activateWindow();
        // Activation is asynchronous, and focusWidget() gives nothing useful until the window is
        // active, so the test has to wait here before it asks for the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, f.EdtLayerName);
        EXPECT_EQ(f.EdtLayerName->selectedText(), QStringLiteral("レイヤ 2"));
        for (const QString &key : {QStringLiteral("影"), QStringLiteral("2")}) {
            // The event carries text without a key code, because the character has no Qt key of
            // its own; a line edit inserts the event's text. The first press replaces the
            // selection, the second adds to it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
            QApplication::sendEvent(focus, &press);
        }
        QTest::keyClick(focus, Qt::Key_Return);
    });
    TNewLayerValue v;
    v.Name = QStringLiteral("レイヤ 2");
    ASSERT_TRUE(showNewLayerDialog(v));
    EXPECT_EQ(v.Name, QStringLiteral("影2"));
}

TEST_F(LayerDialogsForm, NewLayerDefaultsToTransparentWhiteAndCancelKeepsTheRecord)
{
    {
        // The inner block ends this driver before the next one is set up, so the two dialogs do
        // not share one.
        ScopedDialogDriver<TFormNewLayer> driver(clickOk);
        TNewLayerValue v;
        ASSERT_TRUE(showNewLayerDialog(v));
        EXPECT_EQ(v.Color, 0x00FFFFFFu);
        EXPECT_EQ(v.Opaque, 255);
        EXPECT_EQ(v.LayerMode, TLayerMode::LM_STD);
    }
    ScopedDialogDriver<TFormNewLayer> driver([](TFormNewLayer &f) {
        typeInto(*f.EdtLayerName, QStringLiteral("x"));
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    TNewLayerValue v;
    v.Name = QStringLiteral("keep");
    // Values that neither the form's defaults nor the typed text would give, so a record written
    // on Cancel is noticed.
    v.Opaque = 7;
    EXPECT_FALSE(showNewLayerDialog(v));
    EXPECT_EQ(v.Name, QStringLiteral("keep"));
    EXPECT_EQ(v.Opaque, 7);
}

TEST_F(LayerDialogsForm, ModeWithNeutralColourMarksAndSelectsThatColour)
{
    TFormNewLayer f;
    const QString neutral = QStringLiteral("中性色");
    struct Case
    {
        TLayerMode mode;
        int item; // -1: plain names, white selected
    };
    for (const Case &c : {Case{TLayerMode::LM_SCR, nlcBlack}, Case{TLayerMode::LM_MUL, nlcWhite},
                          Case{TLayerMode::LM_OVLY, nlcGray}, Case{TLayerMode::LM_STD, -1}}) {
        SCOPED_TRACE(int(c.mode));
        f.CmbColor->setCurrentIndex(nlcGray); // the handler must move it
        // A combo box signals only a real change of index. Each row's mode differs from the one
        // before, and the standard mode comes last, so that it also has to take an earlier mark
        // away.
        f.CmbDrawMode->setCurrentIndex(modeItem(c.mode));
        const QStringList plain{QStringLiteral("白"), QStringLiteral("黒"),
                                QStringLiteral("グレー")};
        for (int i = 0; i < 3; ++i) {
            const QString want =
                i == c.item ? plain[i] + QStringLiteral("( ") + neutral + QStringLiteral(" )")
                            : plain[i];
            EXPECT_EQ(f.CmbColor->itemText(i), want) << i;
        }
        // A mode without a neutral colour falls back to white instead of keeping the previous
        // choice.
        EXPECT_EQ(f.CmbColor->currentIndex(), c.item < 0 ? int(nlcWhite) : c.item);
    }
    EXPECT_EQ(f.CmbColor->itemText(nlcBlack), QStringLiteral("黒"));
}

// ---- rotation

TEST_F(LayerDialogsForm, RotationOpensAtZeroAndWrapsTheTypedAngle)
{
    struct Case
    {
        QString typed;
        float want;
    };
    // The typed angle is brought into -180..180 by whole turns: 270 - 360 = -90 and 999 - 1080 =
    // -81. 180 itself stays as typed and does not become -180.
    for (const Case &c : {Case{QStringLiteral("270"), -90}, Case{QStringLiteral("-45"), -45},
                          Case{QStringLiteral("999"), -81}, Case{QStringLiteral("180"), 180}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // Neither 0 nor the 45 passed in, so the later check can tell that the lambda ran and what
        // the form showed.
        float opened = -1;
        ScopedDialogDriver<TFormRotation> driver([&](TFormRotation &f) {
            opened = f.NumValue->Value();
            typeInto(*f.EdtValue, c.typed);
            clickOk(f);
        });
        float angle = 45;
        ASSERT_TRUE(showRotationDialog(angle));
        EXPECT_EQ(opened, 0); // the angle passed in is not shown
        EXPECT_FLOAT_EQ(angle, c.want);
        EXPECT_EQ(driver.title, QStringLiteral("回転"));
    }
}

TEST_F(LayerDialogsForm, RotationIsADialAndCancelLeavesTheAngle)
{
    ScopedDialogDriver<TFormRotation> driver([](TFormRotation &f) {
        EXPECT_EQ(f.TrackValue->Orientation(), gtCounterClockWise);
        EXPECT_EQ(f.TrackValue->size(), QSize(44, 44));
        EXPECT_EQ(f.StaticValue->text(), QStringLiteral("角度(&A)"));
        EXPECT_FLOAT_EQ(f.TrackValue->Position(), 0.5f); // 0 degrees: the middle of -180..180
        typeInto(*f.EdtValue, QStringLiteral("30"));
        // Closes the form as Cancel does, with 30 typed, so the 12 passed in must survive.
        f.reject();
    });
    float angle = 12;
    EXPECT_FALSE(showRotationDialog(angle));
    EXPECT_EQ(angle, 12);
    EXPECT_EQ(driver.runs, 1);
}

// ---- layer properties

namespace {

// A record for the property dialog with overlay, opacity 128 and dithering off. The tests pick the
// position, because it decides the range that the form allows.
TLayerOptionValue layerValue(int32_t x, int32_t y)
{
    TLayerOptionValue v;
    v.X = x;
    v.Y = y;
    v.Name = QStringLiteral("背景");
    v.LayerMode = TLayerMode::LM_OVLY;
    v.Opaque = 128;
    v.Dither = false;
    v.DitherDensity = 255;
    return v;
}

} // namespace

TEST_F(LayerDialogsForm, LayerPropertiesShowTheRecordAndGiveBackTheEdits)
{
    CBlockVMTC image(3000, 2000);
    ScopedDialogDriver<TFormLayerOption> driver([](TFormLayerOption &f) {
        // Both sides are below 5000, so what is left of 10000 does not limit them and the range is
        // simply the side in both directions.
        EXPECT_EQ(f.NumX->ValueMin(), -3000);
        EXPECT_EQ(f.NumX->ValueMax(), 3000);
        EXPECT_EQ(f.NumY->ValueMin(), -2000);
        EXPECT_EQ(f.NumY->ValueMax(), 2000);
        EXPECT_EQ(f.LblWidth->text(), QStringLiteral("3000"));
        EXPECT_EQ(f.LblHeight->text(), QStringLiteral("2000"));
        EXPECT_TRUE(f.ChkCrop->isEnabled()); // the canvas is narrower than the layer
        EXPECT_EQ(f.EdtName->text(), QStringLiteral("背景"));
        EXPECT_EQ(f.CmbDrawMode->currentIndex(), modeItem(TLayerMode::LM_OVLY));
        // 128 / 255 is 50.196 percent. The text shows 50, but the number keeps its fraction, so an
        // untouched field gives 128 again on OK.
        EXPECT_NEAR(f.NumOpaque->Value(), 50.196f, 0.001f);
        EXPECT_EQ(f.EdtOpaque->text(), QStringLiteral("50"));
        EXPECT_FALSE(f.EdtDither->isEnabled());
        // The density field and its slider work only while dithering is on, so the box has to be
        // ticked before 90 can be typed below.
        clickCheck(f.ChkDither);
        EXPECT_TRUE(f.EdtDither->isEnabled());
        EXPECT_TRUE(f.TrackDither->isEnabled());
        typeInto(*f.EdtX, QStringLiteral("-2.5"));
        typeInto(*f.EdtY, QStringLiteral("2.5"));
        typeInto(*f.EdtDither, QStringLiteral("90"));
        typeInto(*f.EdtName, QStringLiteral("線画"));
        f.CmbDrawMode->setCurrentIndex(modeItem(TLayerMode::LM_SCR));
        clickCheck(f.ChkCrop);
        clickOk(f);
    });
    TLayerOptionValue v = layerValue(10, 20);
    ASSERT_TRUE(showLayerOptionDialog(v, image, sSize{1000, 800}));
    EXPECT_EQ(driver.title, QStringLiteral("レイヤのプロパティ"));
    EXPECT_EQ(driver.clientSize,
              QSize(TFormLayerOption::kClientWidth, TFormLayerOption::kClientHeight));
    // The typed -2.5 and 2.5 both round away from zero, to whole pixels.
    EXPECT_EQ(v.X, -3);
    EXPECT_EQ(v.Y, 3);
    EXPECT_TRUE(v.Crop);
    EXPECT_EQ(v.Name, QStringLiteral("線画"));
    EXPECT_EQ(v.LayerMode, TLayerMode::LM_SCR);
    EXPECT_EQ(v.Opaque, 128); // untouched
    EXPECT_TRUE(v.Dither);
    // 90 percent of 255 is 229.5, rounded up to 230.
    EXPECT_EQ(v.DitherDensity, 230);
}

// The layer and mask property dialogs open with the name field focused and its text selected:
// a name typed at once replaces the present one and Return takes it.
TEST_F(LayerDialogsForm, PropertiesTakeANameTypedAtOnce)
{
    // One lambda serves both dialogs, since layer and mask properties are the same form class
    // opened through different runners.
    const auto typeName = [](TFormLayerOption &f) {
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, f.EdtName);
        EXPECT_EQ(f.EdtName->selectedText(), f.EdtName->text());
        for (const QString &key : {QStringLiteral("線"), QStringLiteral("画")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
            QApplication::sendEvent(focus, &press);
        }
        QTest::keyClick(focus, Qt::Key_Return);
    };
    {
        SCOPED_TRACE("layer");
        ScopedDialogDriver<TFormLayerOption> driver(typeName);
        CBlockVMTC image(64, 48);
        TLayerOptionValue v = layerValue(0, 0);
        ASSERT_TRUE(showLayerOptionDialog(v, image, sSize{64, 48}));
        EXPECT_EQ(v.Name, QStringLiteral("線画"));
    }
    {
        SCOPED_TRACE("mask");
        ScopedDialogDriver<TFormLayerOption> driver(typeName);
        CBlockVCH image(64, 48);
        TMaskOptionValue m;
        m.Name = QStringLiteral("選択");
        ASSERT_TRUE(showMaskOptionDialog(m, &image, sSize{64, 48}));
        EXPECT_EQ(m.Name, QStringLiteral("線画"));
    }
}

TEST_F(LayerDialogsForm, LayerPositionRangeWidensToTheCurrentValueAndClampsTyping)
{
    // 8000 wide leaves 2000 on either side, widened to 2500 by the record's X. The height of 100
    // allows -100..100, which is what the typed -5000 is clamped to.
    CBlockVMTC image(8000, 100);
    ScopedDialogDriver<TFormLayerOption> driver([](TFormLayerOption &f) {
        EXPECT_EQ(f.NumX->ValueMin(), -2000);
        EXPECT_EQ(f.NumX->ValueMax(), 2500);
        EXPECT_FALSE(f.ChkCrop->isEnabled()); // nothing lies outside a larger canvas
        typeInto(*f.EdtY, QStringLiteral("-5000"));
        clickOk(f);
    });
    TLayerOptionValue v = layerValue(2500, 0);
    // The canvas, 9000 x 200, is larger than the layer in both directions, so there is nothing to
    // crop.
    EXPECT_TRUE(showLayerOptionDialog(v, image, sSize{9000, 200}));
    EXPECT_EQ(v.X, 2500);
    EXPECT_EQ(v.Y, -100);
}

TEST_F(LayerDialogsForm, CancelLeavesTheLayerRecord)
{
    CBlockVMTC image(64, 64);
    ScopedDialogDriver<TFormLayerOption> driver([](TFormLayerOption &f) {
        typeInto(*f.EdtX, QStringLiteral("30"));
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    TLayerOptionValue v = layerValue(1, 2);
    EXPECT_FALSE(showLayerOptionDialog(v, image, sSize{64, 64}));
    EXPECT_EQ(v.X, 1);
    EXPECT_EQ(v.Name, QStringLiteral("背景"));
}

TEST_F(LayerDialogsForm, AnEmptyImageShowsNoForm)
{
    // If a form did open, clickOk would close it and the run would be counted, so the test would
    // fail instead of hanging.
    ScopedDialogDriver<TFormLayerOption> driver(clickOk);
    CBlockVMTC empty(0, 0);
    TLayerOptionValue v = layerValue(3, 4);
    EXPECT_FALSE(showLayerOptionDialog(v, empty, sSize{100, 100}));
    CBlockVCH emptyMask(0, 0);
    TMaskOptionValue m;
    m.X = 5;
    EXPECT_FALSE(showMaskOptionDialog(m, &emptyMask, sSize{100, 100}));
    // Without a mask image the preview needs a canvas with two sides.
    EXPECT_FALSE(showMaskOptionDialog(m, nullptr, sSize{0, 100}));
    EXPECT_EQ(driver.runs, 0);
    EXPECT_EQ(v.X, 3);
    EXPECT_EQ(m.X, 5);
}

TEST_F(LayerDialogsForm, LayerPreviewUnderALargerCanvasMatchesItsGolden)
{
    // A 60 x 40 layer: opaque red on the left, half-transparent blue in the middle, nothing on
    // the right; the canvas reaches past it on every side.
    CBlockVMTC image(60, 40);
    image.fillImage(sBox{0, 0, 20, 40}, 0xFF0000); // colour only: alpha is set on its own
    image.setAlpha(sBox{0, 0, 20, 40}, 255);
    image.fillImage(sBox{20, 10, 20, 20}, 0x0000FF);
    image.setAlpha(sBox{20, 10, 20, 20}, 128);
    TFormLayerOption f;
    // X and Y give the canvas corner relative to the layer: from (-10, -5), 100 x 60 covers
    // -10..90 by -5..55, around the layer's 0..60 by 0..40. The form is filled directly and never
    // shown.
    ASSERT_TRUE(f.setUpLayer(layerValue(-10, -5), image, sSize{100, 60}));
    const QImage preview = f.previewImage().image();
    EXPECT_EQ(preview.size(), QSize(kLayerPreviewBox, kLayerPreviewBox));
    EXPECT_EQ(
        docdlg::compareWithDialogGolden(preview, QStringLiteral("layer-preview-larger-canvas")),
        "");
}

// ---- mask properties

TEST_F(LayerDialogsForm, MaskWithoutImageDisablesPositionAndShowsAGreyBox)
{
    ScopedDialogDriver<TFormLayerOption> driver([](TFormLayerOption &f) {
        for (QWidget *w : {static_cast<QWidget *>(f.EdtX), static_cast<QWidget *>(f.EdtY),
                           static_cast<QWidget *>(f.LblWidth), static_cast<QWidget *>(f.ChkCrop)})
            EXPECT_FALSE(w->isEnabled());
        // These are hidden, not just disabled. The check belongs inside the driver, because
        // isVisible() is false for every child of a form that is not on screen and would prove
        // nothing there.
        for (QWidget *w :
             {static_cast<QWidget *>(f.CmbDrawMode), static_cast<QWidget *>(f.EdtOpaque),
              static_cast<QWidget *>(f.TrackOpaque), static_cast<QWidget *>(f.ChkDither),
              static_cast<QWidget *>(f.GrpDither)})
            EXPECT_FALSE(w->isVisible());
        // With the rows for mode and opacity gone the group is shorter, and the whole form shrinks
        // to its mask height, checked after the run.
        EXPECT_EQ(f.BoxGeneral->height(), 60);
        typeInto(*f.EdtName, QStringLiteral("選択"));
        EXPECT_EQ(docdlg::compareWithDialogGolden(f.previewImage().image(),
                                                  QStringLiteral("mask-preview-no-image")),
                  "");
        clickOk(f);
    });
    TMaskOptionValue m;
    // A position other than zero, to show that the disabled fields hand it back and do not reset
    // it.
    m.X = 7;
    m.Y = -3;
    m.Name = QStringLiteral("マスク 1");
    ASSERT_TRUE(showMaskOptionDialog(m, nullptr, sSize{300, 200}));
    EXPECT_EQ(driver.title, QStringLiteral("マスクのプロパティ"));
    EXPECT_EQ(driver.clientSize,
              QSize(TFormLayerOption::kClientWidth, TFormLayerOption::kMaskClientHeight));
    EXPECT_EQ(m.Name, QStringLiteral("選択"));
    EXPECT_EQ(m.X, 7); // the position it came with, untouched
    EXPECT_EQ(m.Y, -3);
    EXPECT_FALSE(m.Crop);
}

TEST_F(LayerDialogsForm, MaskWithImageEditsPositionAndKeepsTheCanvasFrameInsideTheThumbnail)
{
    CBlockVCH mask(40, 40);
    sBox half{0, 0, 20, 40};
    mask.fillArea(half, 255);
    TFormLayerOption f;
    TMaskOptionValue m;
    m.X = -10;
    m.Y = 10;
    // The canvas is 80 x 20 over a 40 x 40 mask: wider but lower, and being smaller in one
    // direction is enough to enable cropping.
    ASSERT_TRUE(f.setUpMask(m, &mask, sSize{80, 20}));
    EXPECT_TRUE(f.EdtX->isEnabled());
    EXPECT_TRUE(f.ChkCrop->isEnabled()); // lower than the mask
    EXPECT_EQ(f.NumX->ValueMin(), -40);
    // 40 x 40 into 108: the canvas (-10, 10)-(70, 30) scales to (-27, 27)-(189, 81) and is held
    // to the thumbnail's 0..108, so its frame runs along the thumbnail's left and right edges.
    const TMemoryGraphic &g = f.previewImage();
    const TColor32 hl = clHighlight32();
    // The thumbnail begins at (2, 2) in the preview, so its columns 0 and 107 are x 2 and 109, and
    // the frame's rows 27 and 80 are y 29 and 82.
    EXPECT_EQ(g.GetPixel(2, 40).bgra, hl.bgra);
    EXPECT_EQ(g.GetPixel(109, 40).bgra, hl.bgra);
    EXPECT_EQ(g.GetPixel(50, 29).bgra, hl.bgra);
    EXPECT_EQ(g.GetPixel(50, 82).bgra, hl.bgra);
    // At 2.7 preview pixels to one mask pixel, x 20 falls near mask column 6, inside the filled
    // 0..20, and x 90 near column 32, outside it.
    EXPECT_EQ(g.GetPixel(20, 60).bgra, 0xFFFFFFFFu); // the mask's full half, opaque white
    EXPECT_EQ(g.GetPixel(90, 60).bgra, 0xFF000000u); // its empty half
    typeInto(*f.EdtX, QStringLiteral("-2.5"));
    // No runner is involved, so the fields are read back directly; only X was edited, and Y
    // returns as it came.
    f.getMaskValue(m);
    EXPECT_EQ(m.X, -3);
    EXPECT_EQ(m.Y, 10);
}
