// The brush frames: which type drop-down and item show a brush, the reset to the chosen mode's
// defaults before the nib frame writes, the effects a mode does not use, density in percent, the
// user's icon, and the stroke options' smoothing and interpolation.
#include "core/image/canvas.h"
#include "paint/brush/paint_modes.h"
#include "paint/brush/paint_param.h"
#include "paint/presets/method_icons.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "ui/graphics/glyph_manager.h"
#include "windows/presets/brush_frames.h"
#include "windows/presets/editor_models.h"
#include "windows/presets/nib_editor_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <new>

#include <gtest/gtest.h>

using enum TPaintMode;

namespace {

// The expected captions and messages are Japanese UTF-8 literals, while the widgets hand back
// QString, so the comparison needs this decoding step.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The built-in icons for the length of a test.
class MethodIconsScope
{
  public:
    // Tying setup and teardown to a scope matters because a failing ASSERT returns from the test
    // at once; the destructor still runs then and the icons do not leak into the next test.
    MethodIconsScope() { initialiseMethodIcons(); }
    ~MethodIconsScope() { finaliseMethodIcons(); }
};

// A null on either side counts as different, even when both are null. A frame that shows no icon
// therefore cannot pass for one that shows the built-in icon.
bool samePixels(const TMTC *a, const TMTC *b)
{
    return a && b && a->imageView() == b->imageView();
}

} // namespace

// Two stages: the free function maps a list and an item number to a mode, then the frame's own
// CurrentPaintMode has to apply that mapping to whichever of its two drop-downs is shown.
TEST(BrushFrames, CurrentPaintModeReadsTheVisibleDropDown)
{
    struct Case
    {
        TBrushTypeList list;
        int item;
        bool ok;
        TPaintMode mode;
    };
    using enum TBrushTypeList;
    // Items count from 0 within their own list, so the same number means different modes: item 0
    // is pmPencil4 in PM4 and pmPencil5 in PM5. The refused rows sit just outside the lists: 9
    // after PM4's last item 8, 4 after PM5's last item 3, and -1, which is what a combo box
    // reports with nothing selected.
    const Case cases[] = {
        {PM4, 0, true, pmPencil4},   {PM4, 6, true, pmSpread4}, {PM4, 8, true, pmDodge4},
        {PM4, 9, false, pmPencil1},  {PM4, -1, false, pmPencil1}, {PM5, 0, true, pmPencil5},
        {PM5, 3, true, pmAirBrush5}, {PM5, 4, false, pmPencil1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // Seeded with the mode the refused rows expect, so those rows check that a refusal comes
        // with false and leaves pmPencil1 in the output.
        TPaintMode m = pmPencil1;
        EXPECT_EQ(CurrentPaintMode(c.list, c.item, m), c.ok);
        EXPECT_EQ(m, c.mode);
    }

    TFramePenMtdEditor f;
    EXPECT_EQ(f.CmbType(), f.PM5CmbType) << "the version-5 drop-down is shown first";
    EXPECT_EQ(f.PM5CmbType->geometry(), f.PM4CmbType->geometry());
    f.PM5CmbType->setCurrentIndex(2);
    EXPECT_EQ(f.CurrentPaintMode(), pmWaterColor5);
    // Showing a version-4 brush is what swaps the drop-downs; the test needs that before it can
    // set the two against each other.
    const TPaintParam burn(pmBurn4);
    ASSERT_TRUE(f.SetPaintParam(&burn));
    // Both lists are moved to disagree: PM4's item 6 means pmSpread4 and PM5's item 0 would mean
    // pmPencil5. The order matters too, since the hidden list is the last one touched and still
    // must not win.
    f.PM4CmbType->setCurrentIndex(6);
    f.PM5CmbType->setCurrentIndex(0);
    EXPECT_EQ(f.CurrentPaintMode(), pmSpread4) << "the hidden drop-down counts for nothing";
}

TEST(BrushFrames, SetPaintParamShowsTheBrushInItsDropDown)
{
    struct Case
    {
        TPaintMode mode;
        bool version5;
        int item;
    };
    const Case cases[] = {
        {pmWaterColor5, true, 2}, {pmAirBrush5, true, 3}, {pmPencil4, false, 0}, {pmBurn4, false, 7}};
    TFramePenMtdEditor f;
    // One frame serves all rows, so the visible list has to switch from version 5 to version 4 on
    // the way. The last row, pmBurn4, also leaves the state that the legacy loop below compares
    // against.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        TPaintParam p(c.mode);
        p.setItemName(QStringLiteral("b%1").arg(int(c.mode)));
        p.setDensity(0.5f);
        ASSERT_TRUE(f.SetPaintParam(&p));
        QComboBox *shown = c.version5 ? f.PM5CmbType : f.PM4CmbType;
        QComboBox *hidden = c.version5 ? f.PM4CmbType : f.PM5CmbType;
        EXPECT_EQ(f.CmbType(), shown);
        EXPECT_FALSE(shown->isHidden());
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_EQ(shown->currentIndex(), c.item);
        EXPECT_EQ(f.EdtName->text(), p.ItemName());
        EXPECT_FLOAT_EQ(f.NumDensity->Value(), 50);
    }

    // The older engines' brushes leave the frame exactly as it was.
    for (TPaintMode legacy : {pmBlur2, pmPencil1, pmDodge1}) {
        SCOPED_TRACE(int(legacy));
        TPaintParam p(legacy);
        p.setItemName(QStringLiteral("old"));
        p.setDensity(0.2f);
        int changes = 0;
        // The handler refers to a counter local to this round, while the frame lives on after it.
        // That is why the handler is cleared at the end of the loop body.
        f.OnChange = [&](QObject *) { ++changes; };
        // Ignoring a legacy brush is still reported as success; false is kept for a null pointer.
        EXPECT_TRUE(f.SetPaintParam(&p));
        EXPECT_EQ(f.CmbType(), f.PM4CmbType);
        // Item 7, the name b16 and 50 percent are all left over from pmBurn4, the last row above,
        // whose mode number 16 went into its name. The legacy brush's own name and density 0.2
        // must not appear.
        EXPECT_EQ(f.PM4CmbType->currentIndex(), 7);
        EXPECT_EQ(f.EdtName->text(), QStringLiteral("b16"));
        EXPECT_FLOAT_EQ(f.NumDensity->Value(), 50);
        EXPECT_EQ(changes, 0);
        f.OnChange = nullptr;
    }
    EXPECT_FALSE(f.SetPaintParam(nullptr));
    EXPECT_FALSE(f.GetPaintParam(nullptr));
}

// The editor is split over two frames that write into one setting in turn. The brush frame goes
// first and resets the setting when the mode differs, then the nib frame puts its own values on
// top. In the opposite order the reset would wipe out the nib.
TEST(BrushFrames, AModeChangeResetsTheSettingBeforeTheNibFrameWrites)
{
    TPaintParam p(pmPencil5);
    p.setItemName(QStringLiteral("mine"));
    p.setDensity(0.37f);
    p.setRadius(12);
    p.setAspect(0.5f);
    p.setWholeDrawRadius(3);
    p.setSmoothLevel(7);
    p.setUseTone(true);
    TFramePenMtdEditor brush;
    TFramePenNibEditor nib;
    ASSERT_TRUE(brush.SetPaintParam(&p));
    ASSERT_TRUE(nib.SetPaintParam(&p));
    int changes = 0;
    brush.OnChange = [&](QObject *) { ++changes; };
    // Item 3 of the version-5 list is pmAirBrush5. A single user choice must be reported once,
    // however many controls it refreshes.
    brush.PM5CmbType->setCurrentIndex(3);
    EXPECT_EQ(changes, 1);

    // Starting from a copy of the old brush makes leftovers visible: radius 12, whole-draw radius
    // 3 and smoothing 7 are all in it until the reset replaces them with the airbrush defaults.
    TPaintParam out(p);
    ASSERT_TRUE(brush.GetPaintParam(&out));
    const TPaintParamR d = getPaintParamDefaults(pmAirBrush5);
    EXPECT_EQ(out.Mode(), pmAirBrush5);
    EXPECT_FLOAT_EQ(out.Radius(), d.Radius) << "the old nib is gone before the nib frame writes";
    EXPECT_FLOAT_EQ(out.WholeDrawRadius(), d.WholeDrawRadius);
    EXPECT_EQ(out.SmoothLevel(), d.SmoothLevel);
    EXPECT_EQ(out.UseTone(), d.UseTone);
    EXPECT_EQ(out.ItemName(), QStringLiteral("mine"));
    // Name and density are held by the brush frame's own controls, so they are written after the
    // reset and survive the mode change.
    EXPECT_FLOAT_EQ(out.Density(), 0.37f);

    ASSERT_TRUE(nib.GetPaintParam(&out));
    EXPECT_FLOAT_EQ(out.Radius(), 12);
    EXPECT_FLOAT_EQ(out.Aspect(), 0.5f);
    EXPECT_FLOAT_EQ(out.WholeDrawRadius(), d.WholeDrawRadius) << "the nib frame does not hold it";
}

// The mode decides which of the three effects are in use. An unused one keeps its caption but is
// disabled, and what its field contains must not reach the brush.
TEST(BrushFrames, EffectsFollowTheMode)
{
    struct Case
    {
        TPaintMode mode;
        std::array<bool, 3> used;
        std::array<const char *, 3> captions;
    };
    const Case cases[] = {
        {pmBlur4, {true, false, false}, {"ぼかし強度(&1)", "ぼかし(&2)", "ぼかし(&3)"}},
        {pmWaterColor5, {true, true, true}, {"のばし効果(&1)", "ぼかし効果(&2)", "影響距離(&3)"}},
        {pmPencil5, {false, false, false}, {"効果(&1)", "効果(&2)", "効果(&3)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        TPaintParam p(c.mode);
        TFramePenMtdEditor f;
        ASSERT_TRUE(f.SetPaintParam(&p));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.StaticEffect[size_t(i)]->text(), u8(c.captions[size_t(i)]));
            EXPECT_EQ(f.EdtEffect[size_t(i)]->isEnabled(), c.used[size_t(i)]) << i;
            EXPECT_EQ(f.StaticEffect[size_t(i)]->isEnabled(), c.used[size_t(i)]) << i;
            EXPECT_EQ(f.TrkEffect(i)->isEnabled(), c.used[size_t(i)]) << i;
            EXPECT_EQ(f.LblEffect(i)->GlyphType(), paintModeToGlyphType(c.mode));
            // The numbers 11, 12 and 13 are put in even where the field is disabled, so that
            // reading back shows whether the frame filters them.
            f.NumEffect[size_t(i)]->setValue(float(11 + i));
        }
        TPaintParam out(c.mode);
        ASSERT_TRUE(f.GetPaintParam(&out));
        const TPaintParamR d = getPaintParamDefaults(c.mode);
        const float got[3] = {out.Effect1(), out.Effect2(), out.Effect3()};
        const float defaults[3] = {d.Effect1, d.Effect2, d.Effect3};
        // For pmBlur4 this expects 11 from the first effect and the mode's defaults, not 12 and
        // 13, from the other two.
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(got[i], c.used[size_t(i)] ? float(11 + i) : defaults[i]) << i;
    }
}

// The brush stores fractions and the fields show percent: density 0.37 appears as 37 and spacing
// 2.0 as 200.
TEST(BrushFrames, DensityAndSpacingInPercent)
{
    struct Case
    {
        float density, space;
        float numDensity, numSpace;
    };
    const Case cases[] = {{0.37f, 0.1f, 37, 10}, {0.01f, 2.0f, 1, 200}, {1.0f, 0.25f, 100, 25}};
    TFramePenMtdEditor f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numDensity);
        TPaintParam p(pmAirBrush5);
        p.setDensity(c.density);
        p.setSpace(c.space);
        ASSERT_TRUE(f.SetPaintParam(&p));
        EXPECT_FLOAT_EQ(f.NumDensity->Value(), c.numDensity);
        EXPECT_FLOAT_EQ(f.NumSpace->Value(), c.numSpace);
        EXPECT_FLOAT_EQ(f.TrkDensity()->Position(), f.NumDensity->Position());
        TPaintParam out(pmAirBrush5);
        ASSERT_TRUE(f.GetPaintParam(&out));
        // Compared exactly, unlike the fields above. Going through percent and back has to return
        // the same float, or merely showing a brush and reading it again would alter it.
        EXPECT_EQ(out.Density(), c.density);
        EXPECT_EQ(out.Space(), c.space);
    }
    // The track bar drives the number the other way.
    f.TrkDensity()->setPosition(0);
    f.TrkDensity()->OnChange(f.TrkDensity());
    EXPECT_FLOAT_EQ(f.NumDensity->Value(), 1);
}

TEST(BrushFrames, TheUsersIconComesAndGoes)
{
    // Declared ahead of the frame so that it is destroyed after it; the built-in icons stay
    // available for as long as the frame may show one.
    MethodIconsScope icons;
    CapturedMessages messages;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("icon.png"));
    // Width 20 and height 10 differ from one another, and the width serves further down as the
    // mark that the user's picture is still the one shown.
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 200, 30, 255));
    ASSERT_TRUE(picture.save(file));

    TFramePenMtdEditor f;
    const TPaintParam p(pmWaterColor5);
    ASSERT_TRUE(f.SetPaintParam(&p));
    EXPECT_FALSE(f.UserIcon());
    EXPECT_TRUE(samePixels(f.IconTC(), getPaintModeIcon(pmWaterColor5)));
    EXPECT_FALSE(f.BtnIconRemove->isEnabled());

    int changes = 0;
    f.OnChange = [&](QObject *) { ++changes; };
    ASSERT_TRUE(f.LoadIconFile(file));
    EXPECT_TRUE(f.UserIcon());
    ASSERT_TRUE(f.IconTC());
    EXPECT_EQ(f.IconTC()->width(), 20);
    EXPECT_TRUE(f.BtnIconRemove->isEnabled());
    EXPECT_EQ(changes, 1);
    // A mode change keeps the user's icon.
    f.PM5CmbType->setCurrentIndex(0);
    EXPECT_EQ(f.IconTC()->width(), 20);
    TPaintParam out(pmPencil5);
    ASSERT_TRUE(f.GetPaintParam(&out));
    EXPECT_TRUE(out.UserIcon());
    EXPECT_EQ(out.IconImage()->height(), 10);

    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    // A failed load returns false and gives one warning. It neither touches the icon nor calls
    // OnChange, so the count stays at 2: the first load and the mode change.
    EXPECT_FALSE(f.LoadIconFile(missing));
    EXPECT_EQ(messages.warnings,
              QStringList{u8("画像ファイルを開くことができませんでした！\r    path = ") + missing});
    EXPECT_EQ(f.IconTC()->width(), 20) << "the icon is kept";
    EXPECT_EQ(changes, 2) << "only the mode change";

    // The icon that returns belongs to the mode chosen now, pmPencil5, and not to pmWaterColor5,
    // with which the frame was filled.
    f.BtnIconRemove->click();
    EXPECT_FALSE(f.UserIcon());
    EXPECT_TRUE(samePixels(f.IconTC(), getPaintModeIcon(pmPencil5)));
    EXPECT_FALSE(f.BtnIconRemove->isEnabled());
    EXPECT_EQ(changes, 3);
    // This setting already received the user's icon from the earlier GetPaintParam, so the frame
    // has to take it out again and not just leave it unwritten.
    ASSERT_TRUE(f.GetPaintParam(&out));
    EXPECT_FALSE(out.UserIcon()) << "the built-in icon is not stored";
}

// A picture of this size is scaled for display by work Qt spreads over its painting threads,
// handing out one piece at a time and then waiting for them. Memory running short at any
// allocation while the icon frame or the nib frame takes a large picture leaves the frame with
// what it showed and raises the shortage, or the frame shows the whole new picture; no piece
// scales after the frame gave up.
TEST(BrushFrames, AShortageWhileALargePictureIsScaledForDisplayKeepsWhatTheFrameShowed)
{
    MethodIconsScope icons;
    constexpr int32_t w = 600, h = 400;
    TMTC picture(w, h);
    // The colour varies along both axes, so a piece left unscaled would show. The sum can pass 24
    // bits, reaching about 118 million in the last corner, but the spill lands in the alpha byte,
    // which the OR holds at 255.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            picture.seek32(x, y)->all = 0xFF000000u | uint32_t(x * 0x010203 + y * 0x030201);
    TMTC small(8, 6);
    small.PixelFill(0xFF808080u);
    TFramePenMtdEditor icon;
    TFramePenNibEditor nib;
    // One undisturbed run of take counts its allocations and records the finished picture. Then
    // the same step is repeated with the failure placed at allocation 1, 2, 3 and so on, and
    // before puts the small picture back each time.
    const auto sweep = [](const char *frame, bool holdCHeap, const std::function<void()> &before,
                          const std::function<void()> &take, const std::function<QImage()> &shown) {
        before();
        const QImage old = shown();
        allocation_failure::arm(0);
        take();
        const int64_t allocations = allocation_failure::disarm().allocations;
        const QImage whole = shown();
        // Without two distinct pictures the comparison at the end could not tell a kept one from a
        // new one, so the sweep stops here.
        ASSERT_FALSE(whole.isNull()) << frame;
        ASSERT_NE(whole, old) << frame;
        for (const auto mode :
             {allocation_failure::eFailMode::once, allocation_failure::eFailMode::fromThenOn}) {
            const char *how = mode == allocation_failure::eFailMode::once ? "" : " and on";
            // The sweep runs two steps past the counted number, where take may well finish
            // undisturbed; the check then expects the whole new picture.
            for (int64_t n = 1; n <= allocations + 2; ++n) {
                before();
                bool raised = false;
                allocation_failure::holdCHeap(holdCHeap);
                allocation_failure::arm(n, mode);
                try {
                    take();
                } catch (const std::bad_alloc &) {
                    raised = true;
                }
                // Reached whether or not take threw, as the catch only sets a flag. Disarming has
                // to come before shown, whose own allocations would otherwise be counted and could
                // fail.
                allocation_failure::disarm();
                allocation_failure::holdCHeap(false);
                const QImage got = shown();
                EXPECT_TRUE(raised ? got == old : got == whole)
                    << frame << ", allocation " << n << how << " of " << allocations
                    << (raised ? ": raised, the old picture not kept" : ": taken, not whole");
            }
        }
    };
    sweep(
        "icon", false, [&] { icon.setIconTC(&small); }, [&] { icon.setIconTC(&picture); },
        [&] { return icon.WorkIcon(); });
    // The nib frame writes the picture's scale range into its field first, and Qt's line edit
    // does not survive a failed malloc of its own: this thread's C heap is held, and the
    // picture's hand-over and its scaling fail all the same.
    sweep(
        "nib", true, [&] { ASSERT_TRUE(nib.SetShapeTC(&small)); },
        [&] {
            // The nib frame reports this shortage with false. Throwing turns it into the same
            // signal the icon frame gives, so the sweep expects the old picture.
            if (!nib.SetShapeTC(&picture))
                throw std::bad_alloc(); // the grey channel could not be had: the nib is kept
        },
        [&] { return nib.WorkShape(); });
}

TEST(BrushFrames, StrokeOptionsSmoothingAndInterpolation)
{
    struct Case
    {
        float number;
        int32_t level;
    };
    // Exact halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes 4 and 0.5 becomes 0.
    // Rounding halves up would give 3, 4 and 1, so the first and third rows tell the two rules
    // apart.
    const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {0.5f, 0}, {7.4f, 7}, {24, 24}};
    TFrameStrokeOpt f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(smoothLevelFromNumber(c.number), c.level);
        f.NumSmoothLevel->setValue(c.number);
        EXPECT_FLOAT_EQ(f.TrkSmoothLevel()->Position(), f.NumSmoothLevel->Position());
        TPaintParam out(pmPencil5);
        ASSERT_TRUE(f.GetPaintParam(&out));
        EXPECT_EQ(out.SmoothLevel(), c.level);
    }

    TPaintParam p(pmPencil5);
    p.setSmoothLevel(7);
    p.setInterpolateType(TInterpolateType::itBSpline);
    ASSERT_TRUE(f.SetPaintParam(&p));
    EXPECT_FLOAT_EQ(f.NumSmoothLevel->Value(), 7);
    EXPECT_TRUE(f.CheckInterpolate->isChecked());
    // The check box stands for two interpolation types: checked is itBSpline, unchecked itLinear.
    // Both directions are read back into the same setting, so the second read must overwrite the
    // first.
    f.CheckInterpolate->setChecked(false);
    TPaintParam out(pmPencil5);
    ASSERT_TRUE(f.GetPaintParam(&out));
    EXPECT_EQ(out.InterpolateType(), TInterpolateType::itLinear);
    f.CheckInterpolate->setChecked(true);
    ASSERT_TRUE(f.GetPaintParam(&out));
    EXPECT_EQ(out.InterpolateType(), TInterpolateType::itBSpline);

    // Disabling also clears: the 7 shown until now becomes 0 and the check mark goes. Code that
    // enables the controls again has to fill them afresh.
    f.SetControlEnabled(false);
    EXPECT_FLOAT_EQ(f.NumSmoothLevel->Value(), 0);
    EXPECT_FALSE(f.CheckInterpolate->isChecked());
    EXPECT_FALSE(f.CheckInterpolate->isEnabled());
    EXPECT_FALSE(f.TrkSmoothLevel()->isEnabled());
    EXPECT_FALSE(f.StaticSmoothLevel->isEnabled());
    EXPECT_TRUE(f.EdtSmoothLevel->isEnabled()) << "the number field stays enabled";
    f.SetControlEnabled(true);
    EXPECT_TRUE(f.CheckInterpolate->isEnabled());
    EXPECT_TRUE(f.TrkSmoothLevel()->isEnabled());
    EXPECT_FLOAT_EQ(f.NumSmoothLevel->Value(), 0) << "enabling restores nothing";
    EXPECT_FALSE(f.SetPaintParam(nullptr));
    EXPECT_FALSE(f.GetPaintParam(nullptr));
}
