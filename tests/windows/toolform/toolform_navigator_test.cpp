// The navigator and the loupe: the zoom field's bent slider and its snapping, the fraction a
// scale reaches the document window as, the zoom buttons, the rotation's sign and steps, the
// grabber and the navigator picture moving the window, the navigator's and the loupe's menus.
#include "toolform_fixture.h"

#include "core/profile/app_profile.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"
#include "document/view/composition.h"
#include "document/paper/paper.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/keys.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/forms/base_forms.h"
#include "ui/views/loupe.h"
#include "ui/views/navigator.h"
#include "ui/views/navigator_preview.h"
#include "windows/toolform/size_count_dialogs.h"
#include "windows/toolform/view_sync_maths.h"

#include <QMenu>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using VS = TToolForm::TViewSender;

// The value model's own linear position of a scale.
float linear(float s)
{
    return (s - kDispScaleMin) / (kDispScaleMax - kDispScaleMin);
}

// The slider position the user sees for a scale.
float shown(float s)
{
    return dispScaleInFilter(linear(s));
}

double zoomOf(const TDrawWindow &w)
{
    const TFraction f = w.paper->FDisplayFraction;
    return double(f.Numerator) / f.Denominator;
}

QAction *itemOf(QMenu *menu, const QString &caption)
{
    for (QAction *a : menu->actions())
        if (a->text() == caption)
            return a;
    ADD_FAILURE() << "no item " << caption.toStdString();
    return nullptr;
}

// Opens a menu as the user would (its popup handler runs), without showing it.
void preparePopup(QMenu *menu)
{
    emit menu->aboutToShow();
}

// Modal dialogs are handed to a script instead of a loop.
class ScopedModal
{
  public:
    explicit ScopedModal(std::function<int(QDialog &)> script)
        : m_previous(installModalRunner([this, script](QDialog &d) {
              ++runs;
              return script(d);
          }))
    {
    }
    ~ScopedModal() { installModalRunner(m_previous); }
    int runs = 0;

  private:
    ModalRunner m_previous;
};

struct ScopedShift
{
    explicit ScopedShift(bool down) { setKeyDown(VK_SHIFT, down); }
    ~ScopedShift() { setKeyDown(VK_SHIFT, false); }
};

} // namespace

// ---- widget-free arithmetic

TEST(ToolFormNavigatorSlider, TheZoomSliderIsBentAroundOneHundredPercent)
{
    struct Case
    {
        float scale, position;
    };
    for (const Case c : {Case{0.0625f, 0.0f}, Case{1.0f, 0.5f}, Case{16.0f, 1.0f}}) {
        EXPECT_NEAR(dispScaleInFilter(linear(c.scale)), c.position, 1e-6) << c.scale;
        // Out of the slider without snapping: the scale comes back.
        EXPECT_NEAR(dispScaleOutFilter(c.position, false), linear(c.scale), 1e-6) << c.scale;
    }
    // Positions beyond the slider are held to it.
    EXPECT_EQ(dispScaleOutFilter(-0.5f, false), 0.0f);
    EXPECT_NEAR(dispScaleOutFilter(2.0f, false), 1.0f, 1e-6);
}

TEST(ToolFormNavigatorSlider, SnappingTakesTheNearerPresetTiesGoingUp)
{
    struct Case
    {
        float scale, snapped;
    };
    for (const Case c :
         {Case{1.2f, 1.0f}, Case{1.25f, 1.5f}, Case{0.42f, 0.5f}, Case{0.40f, 1.0f / 3},
          Case{1.0f, 1.0f}, Case{0.07f, 0.0625f}, Case{15.0f, 16.0f}}) {
        EXPECT_NEAR(snapToZoomPreset(c.scale), c.snapped, 1e-6) << c.scale;
        EXPECT_NEAR(dispScaleOutFilter(shown(c.scale), true), linear(c.snapped), 1e-5) << c.scale;
    }
    // Shift snaps, ForceDispParam turns the rule round.
    EXPECT_TRUE(dispSnapActive(true, false));
    EXPECT_FALSE(dispSnapActive(true, true));
    EXPECT_TRUE(dispSnapActive(false, true));
    EXPECT_FALSE(dispSnapActive(false, false));
}

TEST(ToolFormNavigatorSlider, TheRotationSnapsTo15DegreeStepsOfItsTravel)
{
    // The travel is -180..180: a 24th of it is 15 degrees.
    for (float p : {0.0f, 0.02f, 0.3f, 0.5f, 0.77f, 0.99f, 1.0f}) {
        const float q = dispRotOutFilter(p, true);
        const double degrees = double(q) * 360.0 - 180.0;
        EXPECT_NEAR(std::remainder(degrees, 15.0), 0.0, 1e-3) << p;
        EXPECT_LE(std::fabs(q - p), 1.0f / 48 + 1e-6f) << p;
        EXPECT_EQ(dispRotOutFilter(p, false), p);
    }
}

TEST(ToolFormNavigatorSlider, ScalesReachTheWindowAsFractionsAndTheButtonsStepPresets)
{
    struct Case
    {
        float scale;
        TFraction fraction;
    };
    for (const Case c : {Case{0.05f, {1, 16}}, Case{0.0625f, {1, 16}}, Case{1.0f / 12, {1, 12}},
                         Case{1.0f / 6, {1, 6}}, Case{1.0f / 3, {1, 3}}, Case{2.0f / 3, {2, 3}},
                         Case{1.5f, {1500, 1000}}, Case{20.0f, {16000, 1000}}}) {
        const TFraction f = scaleToZoomFraction(c.scale);
        EXPECT_EQ(f.Numerator, c.fraction.Numerator) << c.scale;
        EXPECT_EQ(f.Denominator, c.fraction.Denominator) << c.scale;
    }
    EXPECT_FLOAT_EQ(fractionValue(zoomButtonFraction(100, true)), 1.5f);
    EXPECT_NEAR(fractionValue(zoomButtonFraction(100, false)), 2.0 / 3, 1e-6);
    EXPECT_FLOAT_EQ(fractionValue(zoomButtonFraction(1600, true)), 16.0f);
    EXPECT_FLOAT_EQ(fractionValue(zoomButtonFraction(6.25f, false)), 0.0625f);
    // A field between presets steps to the neighbour on that side.
    EXPECT_FLOAT_EQ(fractionValue(zoomButtonFraction(120, true)), 1.5f);
    EXPECT_FLOAT_EQ(fractionValue(zoomButtonFraction(120, false)), 1.0f);
}

TEST(ToolFormLoupePlacement, TheLoupeIsCentredAndAtMost320Square)
{
    EXPECT_EQ(loupeControlRect(400, 250), (sRect{40, 0, 360, 250}));
    EXPECT_EQ(loupeControlRect(200, 500), (sRect{0, 90, 200, 410}));
    EXPECT_EQ(loupeControlRect(0, 0), (sRect{0, 0, 0, 0}));
    struct Case
    {
        float magnification;
        int index;
    };
    for (const Case c : {Case{1.0f, 0}, Case{0.5f, 1}, Case{0.25f, 2}, Case{0.125f, 3},
                         Case{0.3f, 2}, Case{0.375f, -1}, Case{2.0f, -1}})
        EXPECT_EQ(loupeMenuIndex(c.magnification), c.index) << c.magnification;
}

// ---- the real tool window over a headless document window

struct ToolFormNavigator : ToolFormFixture
{
    ~ToolFormNavigator() override { setKeyDown(VK_SHIFT, false); }
    QString fieldText(TNumMngr *m) { return formatNumber(QStringLiteral("%.1f"), m->Value()); }
};

TEST_F(ToolFormNavigator, BindingShowsTheWindowsViewAndNoWindowDisablesTheFields)
{
    EXPECT_FLOAT_EQ(f().NumDispScale->Value(), float(zoomOf(*w) * 100));
    EXPECT_EQ(f().FPreview->DisplaySize(), w->paper->m_paperSize);
    sPos c;
    GetViewCenter(*w->paper, w->clnSize.x, w->clnSize.y, c.x, c.y);
    EXPECT_EQ(f().FPreview->DisplayCenter(), c);
    EXPECT_TRUE(f().EdtDispScale->isEnabled());

    f().SetWindow(nullptr);
    EXPECT_FALSE(f().EdtDispScale->isEnabled());
    EXPECT_FALSE(f().FBtnZoomIn->isEnabled());
    // Without a window only the palette changes.
    f().NumDispScale->SetNumber(nullptr, 200);
    EXPECT_FLOAT_EQ(f().FGrabber->Scale(), 1.0f);
    f().SetDisplayScale(VS::vsOther, 2.0f);
    EXPECT_FLOAT_EQ(f().NumDispScale->Value(), 200);
    EXPECT_FLOAT_EQ(f().FGrabber->Scale(), 2.0f);
    EXPECT_DOUBLE_EQ(zoomOf(*w), 1.0);
}

TEST_F(ToolFormNavigator, TheZoomFieldZoomsTheWindowWithinItsRange)
{
    struct Case
    {
        float typed;       // percent
        double windowZoom; // what the window shows afterwards
        float field;       // what the field holds
    };
    for (const Case c : {Case{5, 1.0 / 16, 6.25f}, Case{2000, 16.0, 1600},
                         Case{100.0f / 3, 1.0 / 3, 100.0f / 3}, Case{250, 2.5, 250}}) {
        f().NumDispScale->SetNumber(nullptr, c.typed);
        EXPECT_DOUBLE_EQ(zoomOf(*w), c.windowZoom) << c.typed;
        EXPECT_FLOAT_EQ(f().NumDispScale->Value(), c.field) << c.typed;
        EXPECT_FLOAT_EQ(f().FGrabber->Scale(), f().NumDispScale->Value() / 100) << c.typed;
        EXPECT_FLOAT_EQ(f().FPreview->DisplayScale(), f().NumDispScale->Value() / 100);
    }
    // A third from the slider reaches the window as the fraction 1/3 itself.
    float p = shown(1.0f / 3);
    f().DispScaleOutFilter(nullptr, p);
    f().NumDispScale->setPosition(p);
    EXPECT_EQ(w->paper->FDisplayFraction.Numerator, 1);
    EXPECT_EQ(w->paper->FDisplayFraction.Denominator, 3);
}

TEST_F(ToolFormNavigator, ShiftSnapsTheZoomSliderUnlessForceDispParamTurnsItRound)
{
    struct Case
    {
        bool shift, force;
        float scale, expected;
    };
    for (const Case c : {Case{true, false, 1.2f, 1.0f}, Case{true, false, 1.25f, 1.5f},
                         Case{true, false, 0.42f, 0.5f}, Case{true, false, 0.40f, 1.0f / 3},
                         Case{true, true, 1.2f, 1.2f}, Case{false, true, 1.2f, 1.0f},
                         Case{false, false, 1.2f, 1.2f}}) {
        ScopedShift shift(c.shift);
        prof().ForceDispParam = c.force;
        float p = shown(c.scale);
        f().DispScaleOutFilter(nullptr, p);
        EXPECT_NEAR(p, linear(c.expected), 1e-5) << c.scale << " shift " << c.shift;
        float r = 0.3f;
        f().EdtDispRotOutFilter(nullptr, r);
        EXPECT_EQ(r == 0.3f, c.shift == c.force) << c.scale;
    }
    prof().ForceDispParam = false;
}

TEST_F(ToolFormNavigator, TheZoomButtonsStepOnePresetThroughTheField)
{
    f().FBtnZoomClick(f().FBtnZoomIn);
    EXPECT_FLOAT_EQ(f().NumDispScale->Value(), 150);
    EXPECT_DOUBLE_EQ(zoomOf(*w), 1.5);
    f().NumDispScale->SetNumber(nullptr, 100);
    f().FBtnZoomClick(f().FBtnZoomOut);
    EXPECT_EQ(fieldText(f().NumDispScale), QStringLiteral("66.7"));
    EXPECT_NEAR(zoomOf(*w), 2.0 / 3, 1e-9);
}

TEST_F(ToolFormNavigator, TheWindowsRotationIsShownWithThePalettesSign)
{
    // The window reports +0.5 rad: the field reads the other way round, the picture the same.
    f().SetDisplayRotation(0.5f, false);
    EXPECT_EQ(fieldText(f().NumDispRot), QStringLiteral("-28.6"));
    EXPECT_FLOAT_EQ(f().FPreview->DisplayRotation(), 0.5f);
    EXPECT_FLOAT_EQ(f().FGrabber->Rotation(), f().NumDispRot->Value());
    EXPECT_EQ(w->paper->m_degree, 0) << "a report never moves the window";

    // The field at 90 turns the window to -90 degrees, and its report agrees with the field.
    f().NumDispRot->SetNumber(nullptr, 90);
    EXPECT_NEAR(w->paper->m_degree, -90, 1e-4);
    EXPECT_FLOAT_EQ(f().NumDispRot->Value(), 90);
    f().SetDisplayRotation(w->paper->m_vr, false);
    EXPECT_NEAR(f().NumDispRot->Value(), 90, 1e-3);
    EXPECT_NEAR(f().FPreview->DisplayRotation(), w->paper->m_vr, 1e-6);
    // Re-binding shows the same.
    f().SetWindow(w.get());
    EXPECT_NEAR(f().NumDispRot->Value(), 90, 1e-3);
}

TEST_F(ToolFormNavigator, AGrabberChangeZoomsTheWindowOnce)
{
    int invalidations = 0;
    w->onInvalidate = [&] { ++invalidations; };
    w->changeZoom(2, 1, false);
    const int onceCost = invalidations;
    w->changeZoom(1, 1, false);
    f().SetDisplayScale(1.0f);
    ASSERT_GT(onceCost, 0);

    invalidations = 0;
    f().FGrabber->SetScale(2.0f);
    f().FGrbCtrlChange(f().FGrabber);
    EXPECT_EQ(invalidations, onceCost);
    EXPECT_DOUBLE_EQ(zoomOf(*w), 2.0);
    EXPECT_FLOAT_EQ(f().NumDispScale->Value(), 200);
    EXPECT_FLOAT_EQ(f().FGrabber->Scale(), 2.0f);
    w->onInvalidate = nullptr;
}

TEST_F(ToolFormNavigator, MovingTheFrameCentresTheWindowWhereItReallyWent)
{
    f().NumDispScale->SetNumber(nullptr, 400);
    f().SetDisplayCenter(VS::vsPreview, 150, 60);
    sPos c;
    GetViewCenter(*w->paper, w->clnSize.x, w->clnSize.y, c.x, c.y);
    EXPECT_EQ(f().FPreview->DisplayCenter(), c);
    EXPECT_NEAR(c.x, 150, 2);
    EXPECT_NEAR(c.y, 60, 2);
    // Beyond the document the window stops at its edge, and so does the frame.
    f().SetDisplayCenter(VS::vsPreview, 5000, 60);
    GetViewCenter(*w->paper, w->clnSize.x, w->clnSize.y, c.x, c.y);
    EXPECT_EQ(f().FPreview->DisplayCenter(), c);
    EXPECT_LE(c.x, 200);
}

TEST_F(ToolFormNavigator, TheFrameFollowsTheViewWhenItScrolls)
{
    // The frame stood where the view was before a scroll bar moved it, and a new document's
    // first centring (its scroll bars set at once) left it at the window's top-left corner.
    f().NumDispScale->SetNumber(nullptr, 400);
    const auto windowCentre = [&] {
        sPos c;
        GetViewCenter(*w->paper, w->clnSize.x, w->clnSize.y, c.x, c.y);
        return c;
    };
    const sPos before = f().FPreview->DisplayCenter();
    w->ScrollBar1Scroll(TScrollCode::scEndScroll, w->ScrollBar1.Position - 120);
    w->ScrollBar2Scroll(TScrollCode::scEndScroll, w->ScrollBar2.Position + 40);
    EXPECT_NE(windowCentre(), before);
    EXPECT_EQ(f().FPreview->DisplayCenter(), windowCentre());
    w->initScrollPos();
    w->UpdateView(true);
    EXPECT_EQ(f().FPreview->DisplayCenter(), windowCentre());
    EXPECT_NEAR(windowCentre().x, 100, 2);
}

TEST_F(ToolFormNavigator, TheSizeMenuKeepsEachSettingApart)
{
    preparePopup(f().PopNavigator);
    EXPECT_TRUE(
        itemOf(f().PopNavigator, QStringLiteral("最大サイズを指定しない(&0)"))->isChecked());
    itemOf(f().PopNavigator, QStringLiteral("最大サイズ 64 × 64(&2)"))->trigger();
    const bool counter = f().FPreview->CounterRotate();
    itemOf(f().PopNavigator, QStringLiteral("プレビューでの回転を反転する(&R)"))->trigger();
    EXPECT_EQ(f().FPreview->CounterRotate(), !counter);
    EXPECT_TRUE(f().FPreview->UseForce());
    EXPECT_EQ(f().FPreview->ForceSize(), (sSize{64, 64}));
    preparePopup(f().PopNavigator);
    EXPECT_TRUE(itemOf(f().PopNavigator, QStringLiteral("最大サイズ 64 × 64(&2)"))->isChecked());
    EXPECT_FALSE(itemOf(f().PopNavigator, QStringLiteral("最大サイズの指定...(&C)"))->isChecked());

    // A size of the user's own ticks the custom item; the proposal was the current size.
    sSize proposed;
    {
        ScopedModal modal([&](QDialog &d) {
            auto &form = dynamic_cast<TFormForce &>(d);
            proposed = {int32_t(form.NumWidth->Value()), int32_t(form.NumHeight->Value())};
            form.NumWidth->SetNumber(nullptr, 100);
            form.NumHeight->SetNumber(nullptr, 80);
            return int(kavrin::mrOk);
        });
        itemOf(f().PopNavigator, QStringLiteral("最大サイズの指定...(&C)"))->trigger();
        EXPECT_EQ(modal.runs, 1);
    }
    EXPECT_EQ(proposed, (sSize{64, 64}));
    EXPECT_EQ(f().FPreview->ForceSize(), (sSize{100, 80}));
    preparePopup(f().PopNavigator);
    EXPECT_TRUE(itemOf(f().PopNavigator, QStringLiteral("最大サイズの指定...(&C)"))->isChecked());
    EXPECT_FALSE(itemOf(f().PopNavigator, QStringLiteral("最大サイズ 64 × 64(&2)"))->isChecked());
}

TEST_F(ToolFormNavigator, ACancelledCustomSizeChangesNothing)
{
    itemOf(f().PopNavigator, QStringLiteral("最大サイズを指定しない(&0)"))->trigger();
    const sSize before = f().FPreview->ForceSize();
    ScopedModal modal([](QDialog &d) {
        dynamic_cast<TFormForce &>(d).NumWidth->SetNumber(nullptr, 200);
        return int(kavrin::mrCancel);
    });
    itemOf(f().PopNavigator, QStringLiteral("最大サイズの指定...(&C)"))->trigger();
    EXPECT_EQ(modal.runs, 1);
    EXPECT_FALSE(f().FPreview->UseForce());
    EXPECT_EQ(f().FPreview->ForceSize(), before);
}

TEST_F(ToolFormNavigator, ThePictureIsTheDocumentsPreviewAtTheInnerSize)
{
    f().FPreviewMakeImage();
    const TMTC &preview = w->paper->preview();
    EXPECT_EQ(preview.width(), f().FPreview->InnerWidth());
    EXPECT_EQ(preview.height(), f().FPreview->InnerHeight());
    // The white document shows white in the picture.
    ASSERT_TRUE(f().FPreview->Image().isEnable());
    const sRect inner = f().FPreview->InnerRect();
    const QImage img = f().FPreview->Image().imageView();
    const QRgb centre = img.pixel((inner.x0 + inner.x1) / 2, (inner.y0 + inner.y1) / 2);
    EXPECT_EQ(qRed(centre) & qGreen(centre) & qBlue(centre), 255);
}

// A document whose picture was never made (a new one: nothing has drawn in it yet) shows its own
// page when the palette is bound to it, not the picture of the document bound before.
TEST_F(ToolFormNavigator, BindingADocumentWithoutAPictureShowsItsOwnPage)
{
    f().FPreviewMakeImage();
    const sRect inner = f().FPreview->InnerRect();
    const auto centre = [&] {
        const QImage img = f().FPreview->Image().imageView();
        return img.pixel((inner.x0 + inner.x1) / 2, (inner.y0 + inner.y1) / 2) & 0xFFFFFF;
    };
    ASSERT_EQ(centre(), 0xFFFFFFu);
    // The document made ready binds the palette to its window, as a new document's does.
    auto black = TDrawWindow::Create();
    ASSERT_TRUE(black);
    ASSERT_TRUE(setupHeadlessPaper(*black->paper, {200, 100}, 0x000000, 1));
    EXPECT_EQ(f().Window(), black.get());
    EXPECT_EQ(centre(), 0u);
    f().SetWindow(w.get());
    EXPECT_EQ(centre(), 0xFFFFFFu);
    f().SetWindow(nullptr);
}

// ---- the loupe

struct ToolFormLoupe : ToolFormFixture
{
    ~ToolFormLoupe() override { prof().LoupeStroking = 0; }
};

TEST_F(ToolFormLoupe, TheMenuShowsAndSetsTheMagnification)
{
    f().FLoupe->SetMagnification(0.25f);
    preparePopup(f().PopLoupe);
    EXPECT_TRUE(itemOf(f().PopLoupe, QStringLiteral("&400%"))->isChecked());
    EXPECT_FALSE(itemOf(f().PopLoupe, QStringLiteral("&100%"))->isChecked());
    itemOf(f().PopLoupe, QStringLiteral("&800%"))->trigger();
    EXPECT_FLOAT_EQ(f().FLoupe->Magnification(), 0.125f);

    const bool grid = f().FLoupe->Grid();
    itemOf(f().PopLoupe, QStringLiteral("中心線を表示(&C)"))->trigger();
    EXPECT_EQ(f().FLoupe->Grid(), !grid);
    itemOf(f().PopLoupe, QStringLiteral("描画中は位置を固定(&F)"))->trigger();
    EXPECT_EQ(prof().LoupeStroking, 1);
    preparePopup(f().PopLoupe);
    EXPECT_TRUE(itemOf(f().PopLoupe, QStringLiteral("描画中は位置を固定(&F)"))->isChecked());
    itemOf(f().PopLoupe, QStringLiteral("描画中は位置を固定(&F)"))->trigger();
    EXPECT_EQ(prof().LoupeStroking, 0);
}

TEST_F(ToolFormLoupe, WithLoupeStrokingAStrokeKeepsTheCentre)
{
    struct Case
    {
        int stroking;
        bool fix;
        sPos centre;
    };
    for (const Case c :
         {Case{1, true, {10, 20}}, Case{1, false, {50, 60}}, Case{0, true, {50, 60}}}) {
        prof().LoupeStroking = c.stroking;
        f().UpdateLoupeView(w->paper.get(), 10, 20, false);
        f().UpdateLoupeView(w->paper.get(), 50, 60, c.fix);
        EXPECT_EQ(f().FLoupeCenter, c.centre) << c.stroking << c.fix;
    }
    // The loupe shows the document: white around a point of the white page.
    const TTC &img = f().FLoupe->Image();
    ASSERT_TRUE(img.isEnable());
    const QRgb centre = img.imageView().pixel(img.width() / 2 + 3, img.height() / 2 + 3);
    EXPECT_EQ(qRed(centre) & qGreen(centre) & qBlue(centre), 255);
}

// An undo (the preview remade) or a panel refresh (the navigator updated) changes the picture
// with the pointer still: the loupe shows the new pixels where it stands, and draws nothing while
// its view is hidden or before the pointer has placed it.
TEST_F(ToolFormLoupe, APictureChangedWithoutAPointerMoveShowsWhereTheLoupeStands)
{
    QWidget *palette = f().FLoupeView->window();
    palette->show();
    ASSERT_TRUE(f().loupeVisible());
    f().UpdateLoupeView(w->paper.get(), 100, 50, false);
    const auto centre = [this] {
        const TTC &img = f().FLoupe->Image();
        return img.imageView().pixel(img.width() / 2 + 3, img.height() / 2 + 3) & 0xFFFFFF;
    };
    ASSERT_EQ(centre(), 0xFFFFFFu);
    struct Case
    {
        bool preview; // refreshAfterEvent's prev: the preview remade, else the navigator updated
        uint32_t color;
    };
    for (const Case c : {Case{true, 0xFFFF0000}, Case{false, 0xFF0000FF}}) {
        for (int32_t k = 0; k < w->paper->getLayerCount(); ++k)
            w->paper->getLayerData(k)->imageTC->PixelFill(c.color);
        UpdateVRAM(*w->paper, false, false); // as the change itself recomposes
        w->refreshAfterEvent(false, c.preview, true);
        EXPECT_EQ(centre(), c.color & 0xFFFFFF) << c.preview;
    }
    palette->hide();
    for (int32_t k = 0; k < w->paper->getLayerCount(); ++k)
        w->paper->getLayerData(k)->imageTC->PixelFill(0xFF00FF00);
    UpdateVRAM(*w->paper, false, false);
    w->refreshAfterEvent(false, true, true);
    EXPECT_EQ(centre(), 0x0000FFu);
    // An emptied loupe (another magnification, no window) waits for the pointer to place it.
    palette->show();
    f().FLoupe->ClearImage();
    const uint32_t empty = centre();
    w->refreshAfterEvent(false, true, true);
    w->refreshAfterEvent(false, false, true);
    EXPECT_FALSE(f().FLoupe->Showing());
    EXPECT_EQ(centre(), empty);
}

TEST_F(ToolFormLoupe, TheViewsSizeIsGivenToTheLoupeCentredAndLimited)
{
    f().LoupeViewResize(400, 250);
    EXPECT_EQ(f().FLoupe->geometry(), QRect(40, 0, 320, 250));
    f().LoupeViewResize(120, 140);
    EXPECT_EQ(f().FLoupe->geometry(), QRect(0, 0, 120, 140));
}

TEST_F(ToolFormNavigator, BindingPlacesTheGrabberAndTheLoupeBackground)
{
    prof().UseGrabCtrl = true;
    f().changeToolDetail(TToolDetail::tdGrabberPosition);
    f().SetWindow(nullptr);
    EXPECT_TRUE(f().FGrabber->isHidden());
    f().SetWindow(w.get());
    ASSERT_FALSE(f().FGrabber->isHidden());
    EXPECT_EQ(f().FGrabber->pos(), QPoint((w->clnSize.x - TGrabberControl::kWidth) / 2,
                                          (w->clnSize.y - TGrabberControl::kHeight) / 2));
    EXPECT_EQ(f().FLoupe->Background(), w->paper->bVisCanvasCol ? lbCanvas : lbNone);

    // A replay shown, or the grabber switched off, binds without it.
    w->m_eventPlaying = true;
    f().SetWindow(nullptr);
    f().SetWindow(w.get());
    EXPECT_TRUE(f().FGrabber->isHidden());
    w->m_eventPlaying = false;
    prof().UseGrabCtrl = false;
    f().SetWindow(w.get());
    EXPECT_TRUE(f().FGrabber->isHidden());

    w->paper->bVisCanvasCol = false;
    w->paper->bVisBGPat = true;
    f().SetWindow(w.get());
    EXPECT_EQ(f().FLoupe->Background(), lbTransparent);
}

// ---- the grabber on the document window

namespace {

// The window's surface under the grabber's rectangle, row by row.
std::vector<uint32_t> underGrabber(TDrawWindow &w, const TGrabberControl &g)
{
    std::vector<uint32_t> px;
    const TMTC &s = *w.viewSurface();
    for (int y = g.y(); y < g.y() + g.height(); ++y)
        for (int x = g.x(); x < g.x() + g.width(); ++x)
            px.push_back(x >= 0 && y >= 0 && x < s.width() && y < s.height() ? s.getColor(x, y)
                                                                           : 0u);
    return px;
}

// How many pixels of two such pictures differ.
size_t differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n + std::max(a.size(), b.size()) - std::min(a.size(), b.size());
}

} // namespace

TEST_F(ToolFormNavigator, TheGrabberIsPaintedWhileItsToolIsChosenAndGoesWithIt)
{
    prof().UseGrabCtrl = true;
    f().changeToolDetail(TToolDetail::tdPencil5);
    w->updateNow();
    TGrabberControl &g = *f().FGrabber;
    g.move((w->clnSize.x - g.width()) / 2, (w->clnSize.y - g.height()) / 2);
    const std::vector<uint32_t> plain = underGrabber(*w, g);

    // Choosing the hand tool shows it at the next paint, before any drag.
    f().changeToolDetail(TToolDetail::tdGrabberPosition);
    ASSERT_FALSE(g.isHidden());
    w->FormPaint();
    EXPECT_GT(differing(underGrabber(*w, g), plain), 1000u);

    // Back to the pencil: the next paint leaves the view as it was without it.
    f().changeToolDetail(TToolDetail::tdPencil5);
    EXPECT_TRUE(g.isHidden());
    w->FormPaint();
    EXPECT_EQ(differing(underGrabber(*w, g), plain), 0u);

    // A window it was bound on is painted again without it when another one is bound.
    f().changeToolDetail(TToolDetail::tdGrabberPosition);
    w->FormPaint();
    auto other = makeWindow({120, 80}, 1);
    f().SetWindow(other.get());
    other.reset();
    w->FormPaint();
    EXPECT_EQ(differing(underGrabber(*w, g), plain), 0u);
    f().SetWindow(w.get());
}

// The zoom and rotation labels drag their fields along the fields' own sliders, with the view
// unsmoothed while they move, and a double click puts the view back.
TEST_F(ToolFormNavigator, TheZoomAndRotationLabelsDragAndResetTheView)
{
    prof().EnbLblDrag = true;
    prof().EnbLblDblClk = true;
    w->switchSmoothZoom(true);
    ASSERT_TRUE(w->isSmoothZoom());

    float p = -1;
    f().LblBeginDrag(f().FLblDispScale, p);
    EXPECT_NEAR(p, 0.5f, 1e-6) << "100 % lies in the middle of the bent slider";
    EXPECT_FALSE(w->isSmoothZoom());
    f().LblDrag(f().FLblDispScale, shown(2.0f));
    EXPECT_NEAR(zoomOf(*w), 2.0, 1e-3);
    {
        ScopedShift shift(true);
        f().LblDrag(f().FLblDispScale, shown(1.2f));
    }
    EXPECT_DOUBLE_EQ(zoomOf(*w), 1.0) << "Shift snaps to a preset";
    f().LblEndDrag(f().FLblDispScale, 0);
    EXPECT_TRUE(w->isSmoothZoom());

    f().LblBeginDrag(f().FLblDispRot, p);
    EXPECT_NEAR(p, 0.5f, 1e-6);
    EXPECT_FALSE(w->isSmoothZoom());
    {
        // A 24th of the travel past the middle and a little: 15 degrees with Shift.
        ScopedShift shift(true);
        f().LblDrag(f().FLblDispRot, 0.5f + 1.0f / 24 + 0.01f);
    }
    EXPECT_NEAR(f().NumDispRot->Value(), 15, 1e-3);
    EXPECT_NEAR(w->paper->m_degree, -15, 1e-3);
    f().LblEndDrag(f().FLblDispRot, 0);
    EXPECT_TRUE(w->isSmoothZoom());

    f().NumDispScale->SetNumber(nullptr, 300);
    f().LblDblClick(f().FLblDispScale);
    EXPECT_DOUBLE_EQ(zoomOf(*w), 1.0);
    EXPECT_FLOAT_EQ(f().NumDispScale->Value(), 100);
    f().LblDblClick(f().FLblDispRot);
    EXPECT_NEAR(w->paper->m_degree, 0, 1e-4);
    EXPECT_FLOAT_EQ(f().NumDispRot->Value(), 0);

    // Without EnbLblDrag the labels change nothing.
    prof().EnbLblDrag = false;
    f().LblBeginDrag(f().FLblDispScale, p);
    f().LblDrag(f().FLblDispScale, shown(4.0f));
    f().LblEndDrag(f().FLblDispScale, 0);
    EXPECT_DOUBLE_EQ(zoomOf(*w), 1.0);
    EXPECT_TRUE(w->isSmoothZoom());
}

// The grabber is painted into the window's view: after a double click on the hand button fits
// the view, the next paint shows the grabber with its new scale.
TEST_F(ToolFormNavigator, ADoubleClickOnTheHandButtonRepaintsTheGrabber)
{
    prof().UseGrabCtrl = true;
    f().changeToolDetail(TToolDetail::tdGrabberPosition);
    TGrabberControl &g = *f().FGrabber;
    ASSERT_FALSE(g.isHidden());
    w->changeZoom(4, 1, false);
    w->FormPaint();
    f().BtnDblClick(f().FToolButtons[size_t(TToolKind::tkGrabber)]);
    ASSERT_NE(zoomOf(*w), 4.0);
    ASSERT_FLOAT_EQ(g.Scale(), float(zoomOf(*w)));
    w->FormPaint();
    const std::vector<uint32_t> afterClick = underGrabber(*w, g);
    w->updateNow();
    EXPECT_EQ(differing(underGrabber(*w, g), afterClick), 0u);
}
