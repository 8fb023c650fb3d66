// The resolution and scaling dialog: its model on a 1000 x 500 image at 72 dpi (the locked
// ranges, the lock following either side, a resolution change in a length and in percent, the
// lock's click, an untouched resolution), the limits in every unit, and the real form in both
// modes through its runner.
#include "app/dialogs/resolution_dialog.h"

#include "size_dialog_driver.h"
#include "windows/shell_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace sizedlg_test;

namespace {

// The fixture's page is twice as wide as high, and the tests count on how setup leaves the model:
// the lock on and both length fields in percent. A test that needs another state sets it first.
class ResolutionDialogModel : public ::testing::Test
{
  protected:
    void SetUp() override { m.setup(1000, 500, 72); }
    CResolutionModel m;
};

int truncHalfUpOf(float v)
{
    return sizedlg::truncHalfUp(v);
}

// EXPECT_FLOAT_EQ allows a few units in the last place, which limits such as 1.6 need, as a float
// cannot hold them exactly.
void expectRange(const TNumMngr &num, float lo, float hi)
{
    EXPECT_FLOAT_EQ(num.ValueMin(), lo);
    EXPECT_FLOAT_EQ(num.ValueMax(), hi);
}

} // namespace

TEST_F(ResolutionDialogModel, TheLockNarrowsBothSides)
{
    // The height may not go below 8 pixels, so at 2:1 the width stops at 16; the width may not
    // pass 10000, so the height stops at 5000.
    expectRange(m.NumPixelW, 16, 10000);
    expectRange(m.NumPixelH, 8, 5000);
    // The same limits in percent of the page: 16 / 1000 and 8 / 500 are both 1.6%, 10000 / 1000
    // and 5000 / 500 both 1000%.
    expectRange(m.NumWidth, 1.6f, 1000);
    expectRange(m.NumHeight, 1.6f, 1000);
    EXPECT_FLOAT_EQ(m.NumResolution.Value(), 72);
}

TEST_F(ResolutionDialogModel, LockedSidesFollowEachOther)
{
    // One edit reaches all four fields: 500 of 1000 pixels is 50%, and the lock takes the height
    // to 250 of 500, also 50%.
    m.NumPixelW.setValue(500);
    EXPECT_FLOAT_EQ(m.NumPixelH.Value(), 250);
    EXPECT_FLOAT_EQ(m.NumWidth.Value(), 50);
    EXPECT_FLOAT_EQ(m.NumHeight.Value(), 50);

    m.NumHeight.setValue(200); // the width follows the height
    EXPECT_FLOAT_EQ(m.NumPixelH.Value(), 1000);
    EXPECT_FLOAT_EQ(m.NumPixelW.Value(), 2000);
    EXPECT_FLOAT_EQ(m.NumWidth.Value(), 200);

    // With the lock off the height keeps the 1000 it had from the previous step instead of going
    // to 150.
    m.setConstraint(false);
    m.NumPixelW.setValue(300);
    EXPECT_FLOAT_EQ(m.NumPixelH.Value(), 1000);
    EXPECT_EQ(m.newWidth(), 300);
    EXPECT_EQ(m.newHeight(), 1000);
}

TEST_F(ResolutionDialogModel, ALengthKeepsItsLengthAtANewResolution)
{
    // Only the width is turned to inches: 1000 / 72 = 13.889. At 144 dpi that length needs 2000
    // pixels, and the lock brings the height to 1000, which its own field, still in percent, shows
    // as 200.
    m.setWidthListUnit(utinch);
    EXPECT_EQ(formatNumber(QStringLiteral("%1.5g"), m.NumWidth.Value()), QStringLiteral("13.889"));
    m.NumResolution.setValue(144);
    EXPECT_FLOAT_EQ(m.NumPixelW.Value(), 2000);
    EXPECT_FLOAT_EQ(m.NumPixelH.Value(), 1000);
    EXPECT_FLOAT_EQ(m.NumHeight.Value(), 200);
    EXPECT_EQ(m.newWidth(), 2000);
    EXPECT_EQ(m.newHeight(), 1000);
    EXPECT_EQ(m.newResolution(), 144);
}

TEST_F(ResolutionDialogModel, PercentOnBothSidesKeepsThePixels)
{
    // A percentage is relative to the page's pixels and not to a length, so the new resolution
    // leaves the pixel counts alone and is answered by itself.
    m.NumResolution.setValue(300);
    EXPECT_FLOAT_EQ(m.NumPixelW.Value(), 1000);
    EXPECT_FLOAT_EQ(m.NumPixelH.Value(), 500);
    EXPECT_EQ(m.newWidth(), 1000);
    EXPECT_EQ(m.newHeight(), 500);
    EXPECT_EQ(m.newResolution(), 300);
}

TEST_F(ResolutionDialogModel, TheLocksClickChangesTheRangesAtOnce)
{
    // Without the lock each side has the full 8..10000 pixels; for the height of 500 that is 1.6%
    // to 2000%.
    m.setConstraint(false);
    expectRange(m.NumPixelW, 8, 10000);
    expectRange(m.NumPixelH, 8, 10000);
    expectRange(m.NumHeight, 1.6f, 2000);
    // 8000 is allowed while unlocked but lies above the locked limit of 5000, so locking again has
    // something to clamp.
    m.NumPixelH.setValue(8000);
    m.setConstraint(true);
    expectRange(m.NumPixelH, 8, 5000);
    EXPECT_FLOAT_EQ(m.NumPixelH.Value(), 5000); // clamped at once, and what OK answers
    EXPECT_FLOAT_EQ(m.NumHeight.Value(), 1000);
    EXPECT_EQ(m.newHeight(), 5000);
    // The clamped height does not pull the width along: it stays at 1000, although 5000 high at
    // 2:1 would be 10000 wide. Turning the lock on does not by itself restore the proportion.
    EXPECT_EQ(m.newWidth(), 1000);
}

// A document's own resolution outside 72..600 is kept by the field, so that a length typed at it
// comes back as that length at the resolution answered.
TEST(ResolutionDialogModelSetup, ALengthIsMeasuredAtTheResolutionAnswered)
{
    // The pixels are inches times dpi: 2 x 1200 = 2400, and 2.54 cm or 25.4 mm is one inch, giving
    // 1200 and 600. The rows at 1200 and 50 dpi start outside the usual range.
    const struct
    {
        int dpi;
        TUnitType unit;
        float typed;
        int pixels;
    } cases[] = {
        {1200, utinch, 2, 2400}, {1200, utcm, 2.54f, 1200}, {50, utinch, 20, 1000},
        {72, utinch, 10, 720},   {600, utmm, 25.4f, 600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, unit " << int(c.unit));
        CResolutionModel m;
        m.setup(1000, 500, c.dpi);
        EXPECT_FLOAT_EQ(m.NumResolution.Value(), float(c.dpi));
        EXPECT_EQ(m.newResolution(), c.dpi) << "untouched";
        EXPECT_EQ(m.newWidth(), 1000);
        m.setWidthListUnit(c.unit);
        m.NumWidth.setValue(c.typed);
        EXPECT_EQ(m.newWidth(), c.pixels);
        EXPECT_EQ(m.newHeight(), c.pixels / 2) << "locked";
        EXPECT_EQ(m.newResolution(), c.dpi);
    }
    // A typed resolution holds; the field still reaches back to the document's own.
    CResolutionModel m;
    m.setup(1000, 500, 1200);
    m.NumResolution.setValue(300);
    EXPECT_EQ(m.newResolution(), 300);
    m.NumResolution.setValue(1200);
    EXPECT_EQ(m.newResolution(), 1200);
    // The range reaches from 72 up to the document's 1200 and no further, so 5000 comes back as
    // 1200 and 10 as 72.
    m.NumResolution.setValue(5000);
    EXPECT_EQ(m.newResolution(), 1200);
    m.NumResolution.setValue(10);
    EXPECT_EQ(m.newResolution(), 72);
    // None given: the field's least.
    m.setup(1000, 500, 0);
    EXPECT_EQ(m.newResolution(), 72);
}

// Pictures more elongated than the limits allow (1250:1) cannot keep both sides in 8..10000
// pixels and their proportion: the limits hold, every range stays a range.
TEST(ResolutionDialogLimits, ElongatedSidesStayWithinTheLimits)
{
    // The first five are beyond 1250:1, such as 10000 x 4 at 2500:1; 1 x 3 is not elongated but
    // starts with both sides under 8 pixels.
    const sSize sizes[] = {{10000, 4}, {20000, 8}, {8, 20000}, {12000, 9}, {10000, 1}, {1, 3}};
    for (const sSize size : sizes)
        for (bool locked : {true, false})
            for (int field = 0; field < 4; ++field)
                for (float v : {-1e9f, 1.0f, 100.0f, 1e9f}) {
                    SCOPED_TRACE(testing::Message()
                                 << size.x << " x " << size.y << " field " << field << " value "
                                 << v << " lock " << locked);
                    // A fresh model for each combination, so that no value or range carries over
                    // from the one before.
                    CResolutionModel m;
                    m.setup(size.x, size.y, 72);
                    m.setConstraint(locked);
                    TNumMngr *fields[] = {&m.NumPixelW, &m.NumPixelH, &m.NumWidth, &m.NumHeight};
                    fields[field]->setValue(v);
                    // All four ranges are checked, not just the typed field's, since an edit or
                    // the lock can move the limits of the others.
                    for (const TNumMngr *f : fields)
                        EXPECT_LE(f->ValueMin(), f->ValueMax());
                    for (int side : {m.newWidth(), m.newHeight()}) {
                        EXPECT_GE(side, 8);
                        EXPECT_LE(side, 10000);
                    }
                    // The answer must agree with what the pixel field holds, rounded the same way,
                    // even after clamping.
                    EXPECT_EQ(m.newWidth(), truncHalfUpOf(m.NumPixelW.Value()));
                    EXPECT_EQ(m.newHeight(), truncHalfUpOf(m.NumPixelH.Value()));
                }
}

// With the lock on, neither side leaves 8..10000 pixels, whatever unit drives the other.
TEST(ResolutionDialogLimits, NoUnitLetsEitherSideLeaveTheLimits)
{
    for (TUnitType unit : {utpercent, utinch, utcm, utmm})
        for (int dpi : {72, 200, 600})
            for (bool byHeight : {false, true}) {
                SCOPED_TRACE(testing::Message() << "unit " << int(unit) << " dpi " << dpi
                                                << (byHeight ? " height" : " width"));
                CResolutionModel m;
                m.setup(1000, 300, dpi);
                m.setWidthListUnit(unit);
                m.setHeightListUnit(unit);
                TNumMngr &typed = byHeight ? m.NumHeight : m.NumWidth;
                // Both extremes go into the same model, so the second is typed from the state the
                // first was clamped to.
                for (float v : {-1e9f, 1e9f}) {
                    typed.setValue(v);
                    for (int side : {m.newWidth(), m.newHeight()}) {
                        EXPECT_GE(side, 8) << v;
                        EXPECT_LE(side, 10000) << v;
                    }
                }
            }
}

TEST(ResolutionDialog, TheRunnerAnswersOnlyChanges)
{
    // ok picks the button pressed and result is what the runner must answer; they differ when OK
    // is pressed on an untouched form, which counts as no change.
    struct Case
    {
        const char *name;
        SResolutionValue start;
        std::function<void(TFormResolution &)> drive;
        bool ok;
        bool result;
        SResolutionValue after;
    };
    const auto nothing = [](TFormResolution &) {};
    const Case cases[] = {
        {"inch width at 144",
         {1000, 500, 72},
         [](TFormResolution &f) {
             // Index 1 is inches. Without it the width would stay in percent and the new
             // resolution would leave the pixels at 1000 x 500, as in the next case.
             f.CmbWidth->setCurrentIndex(1);
             typeInto(*f.EdtResolution, QStringLiteral("144"));
         },
         true,
         true,
         {2000, 1000, 144}},
        {"percent, resolution only",
         {1000, 500, 72},
         [](TFormResolution &f) { typeInto(*f.EdtResolution, QStringLiteral("300")); },
         true,
         true,
         {1000, 500, 300}},
        {"half the pixels",
         {1000, 500, 72},
         [](TFormResolution &f) { typeInto(*f.EdtPixelW, QStringLiteral("500")); },
         true,
         true,
         {500, 250, 72}},
        {"two inches at 1200 dpi",
         {1000, 500, 1200},
         [](TFormResolution &f) {
             // Two inches at the document's own 1200 dpi are 2400 pixels, and the lock halves that
             // for the height.
             f.CmbWidth->setCurrentIndex(1);
             typeInto(*f.EdtWidth, QStringLiteral("2"));
         },
         true,
         true,
         {2400, 1200, 1200}},
        {"untouched at 1200 dpi", {1000, 500, 1200}, nothing, true, false, {1000, 500, 1200}},
        {"untouched", {1000, 500, 72}, nothing, true, false, {1000, 500, 72}},
        {"cancel",
         {1000, 500, 72},
         [](TFormResolution &f) { typeInto(*f.EdtPixelW, QStringLiteral("500")); },
         false,
         false,
         {1000, 500, 72}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The driver has to be alive when the dialog is shown, as it replaces the modal runner;
        // its destructor puts the previous one back before the next case.
        ScopedFormDriver<TFormResolution> driver([&](TFormResolution &f) {
            c.drive(f);
            (c.ok ? f.ButtonOK : f.ButtonCancel)->click();
        });
        // The runner works on a copy, which must still equal the start after Cancel or an
        // untouched OK.
        SResolutionValue v = c.start;
        EXPECT_EQ(showResolutionDialog(v, rdmResolution), c.result);
        // Guards against a pass without a form ever having been shown.
        EXPECT_EQ(driver.runs, 1);
        EXPECT_EQ(driver.title, QString::fromUtf8("画像解像度"));
        EXPECT_EQ(driver.clientSize, QSize(384, 276));
        EXPECT_EQ(v.Width, c.after.Width);
        EXPECT_EQ(v.Height, c.after.Height);
        EXPECT_EQ(v.DPI, c.after.DPI);
    }
}

TEST(ResolutionDialog, ScalingHidesTheResolutionRow)
{
    // Starts as true so that the test fails if the driver never runs. Visibility is read inside
    // the driver, while the form is still open.
    bool rowShown = true;
    ScopedFormDriver<TFormResolution> driver([&](TFormResolution &f) {
        rowShown = f.EdtResolution->isVisible() || f.StaticResolution->isVisible() ||
                   f.StaticResolutionUnit->isVisible();
        EXPECT_TRUE(f.ChkConstraint->isVisible());
        // This form is 28 pixels lower than in resolution mode, so the lock box must still fit
        // inside it.
        EXPECT_LE(f.ChkConstraint->geometry().bottom(), f.height());
        // 100 is half of the 200 height, so the locked width goes from 400 to 200.
        typeInto(*f.EdtPixelH, QStringLiteral("100"));
        f.ButtonOK->click();
    });
    SResolutionValue v{400, 200, 1200};
    EXPECT_TRUE(showResolutionDialog(v, rdmScaling));
    EXPECT_EQ(driver.title, QString::fromUtf8("拡大縮小"));
    EXPECT_EQ(driver.clientSize, QSize(384, 248));
    EXPECT_FALSE(rowShown);
    EXPECT_EQ(v.Width, 200);
    EXPECT_EQ(v.Height, 100);
    EXPECT_EQ(v.DPI, 1200); // the document's own, which the lengths were measured at
}

TEST(ResolutionDialog, TheLockBoxSwitchesTheLock)
{
    // The form is set up and shown directly here, without the runner, so its fields can be read
    // after each action.
    TFormResolution f;
    f.setup(1000, 500, 72);
    f.show();
    EXPECT_TRUE(f.ChkConstraint->isChecked());
    EXPECT_EQ(f.LblSize->text(), QString::fromUtf8("1000 × 500 pixel"));
    f.ChkConstraint->click();
    // Unlocking lifts the height's limit from 5000 to 10000, which shows that the click reached
    // the model.
    EXPECT_FLOAT_EQ(f.model().NumPixelH.ValueMax(), 10000);
    typeInto(*f.EdtPixelW, QStringLiteral("500"));
    // A locked height would have become 250; the width's own percentage still follows its pixels.
    EXPECT_EQ(f.EdtPixelH->text(), QStringLiteral("500"));
    EXPECT_EQ(f.EdtWidth->text(), QStringLiteral("50"));
}
