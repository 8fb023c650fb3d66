// The free transform's fields on a real tool window bound to a transforming document window.
#include "toolform_fixture.h"

#include "core/profile/app_profile.h"
#include "document/transform/select_transform.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/popup_sliders.h"

#include <QCheckBox>
#include <QPushButton>

#include <array>
#include <cmath>
#include <numbers>

using D = TToolDetail;

// Works the free transform from the tool window's numeric fields and judges the outcome by the
// frame corners read back from the transformer. SetNumber on a field runs the path a user's input
// takes, through the form to the transformer, while the setTrans calls go the other way and fill
// the fields alone. A test that needs a frame calls startTransform() first and records the
// starting corners before it changes anything. The last two tests need no running transform: they
// cover the check boxes' storage in the profile and the scale slider's two filters.
struct ToolFormTransform : ToolFormFixture
{
    // Dereferences the paper's transformer afresh at each call, so a document window with a
    // transformer must exist before it is used.
    TSelectTransform &t() { return *w->paper->FFreeTransformer; }
    // The frame's width and height from its corners 0-1 and 1-2.
    float frameWidth() { return dist(t().getMarkerPoints(0), t().getMarkerPoints(1)); }
    float frameHeight() { return dist(t().getMarkerPoints(1), t().getMarkerPoints(2)); }
    // The straight distance keeps a side's length independent of its direction, so a turned frame
    // measures the same.
    static float dist(sFPos a, sFPos b) { return std::hypot(b.x - a.x, b.y - a.y); }
};

TEST_F(ToolFormTransform, TheLockScalesBothSidesInOneStep)
{
    ASSERT_TRUE(startTransform());
    // Sizes are taken before any field changes because the percentages count from this starting
    // frame.
    const float w0 = frameWidth(), h0 = frameHeight();
    f().FBtnScaleFix->setDown(true);
    f().NumOptScaleWRange->SetNumber(nullptr, 50);
    EXPECT_EQ(f().NumOptScaleHRange->Value(), 50);
    EXPECT_NEAR(frameWidth(), w0 / 2, 0.01f);
    EXPECT_NEAR(frameHeight(), h0 / 2, 0.01f);
    // Unlocked, only the width follows.
    f().FBtnScaleFix->setDown(false);
    // Ends the locked step before the next one. The 100 that follows brings the width back to w0,
    // not to 100 % of the halved frame, while the height stays at h0 / 2.
    f().OptTransEditEnd(f().EdtOptScaleWRange);
    f().NumOptScaleWRange->SetNumber(nullptr, 100);
    EXPECT_EQ(f().NumOptScaleHRange->Value(), 50);
    EXPECT_NEAR(frameWidth(), w0, 0.01f);
    EXPECT_NEAR(frameHeight(), h0 / 2, 0.01f);
}

TEST_F(ToolFormTransform, AZeroScaleBecomesATenthOfAPercent)
{
    ASSERT_TRUE(startTransform());
    const float h0 = frameHeight();
    f().NumOptScaleHRange->SetNumber(nullptr, 0);
    EXPECT_FLOAT_EQ(f().NumOptScaleHRange->Value(), 0.1f);
    // 0.1 % is a factor of 0.001, so a height of 600 becomes 0.6. The tolerance of 0.01 tells that
    // from a collapsed frame as long as h0 is above 10.
    EXPECT_NEAR(frameHeight(), h0 * 0.001f, 0.01f);
}

TEST_F(ToolFormTransform, TheDatumFieldsFitTheDocumentAndTheFrameWritesWithoutEcho)
{
    // The range reaches half the document's size beyond each edge and defaults to the centre: for
    // a width of 1000, -500 to 1500 with 500, and for a height of 600 a maximum of 600 + 300 =
    // 900.
    f().setTransPopup({1000, 600});
    EXPECT_EQ(f().NumOptDatXRange->ValueMin(), -500);
    EXPECT_EQ(f().NumOptDatXRange->ValueMax(), 1500);
    EXPECT_EQ(f().NumOptDatXRange->ValueDefault(), 500);
    EXPECT_EQ(f().NumOptDatYRange->ValueMax(), 900);

    ASSERT_TRUE(startTransform());
    // The corner is compared exactly afterwards, since writes from the transformer's side must not
    // move the frame at all.
    const sFPos corner = t().getMarkerPoints(0);
    f().setTransScale(30, 40);
    f().setTransAngle(20);
    f().setTransDat(5, 6);
    f().setTransDist(7, 8);
    EXPECT_EQ(f().NumOptScaleWRange->Value(), 30);
    EXPECT_EQ(f().NumOptRotRange->Value(), 20);
    EXPECT_EQ(f().NumOptShrVRange->Value(), 8);
    EXPECT_EQ(t().getMarkerPoints(0).x, corner.x);
    EXPECT_EQ(t().getMarkerPoints(0).y, corner.y);
}

// Both shear fields reach the transformer as a shear (which leaves the frame as it is); the
// transformer's own writes of them reach nothing.
TEST_F(ToolFormTransform, TheShearFieldsAskForAShearKeepingTheOtherDirection)
{
    ASSERT_TRUE(startTransform());
    const sFPos corner = t().getMarkerPoints(0);
    for (TNumMngr *shear : {f().NumOptShrHRange, f().NumOptShrVRange})
    {
        // Cleared on each pass, or the second field would pass on the type the first one left
        // behind.
        t().FTransformType = kTransNone;
        shear->SetNumber(nullptr, 20);
        EXPECT_EQ(t().FTransformType, kTransShear);
        EXPECT_EQ(t().getMarkerPoints(0).x, corner.x);
        EXPECT_EQ(t().getMarkerPoints(0).y, corner.y);
    }
    // Cleared again so that a shear started by setTransDist would show.
    t().FTransformType = kTransNone;
    f().setTransDist(5, -5);
    EXPECT_EQ(f().NumOptShrHRange->Value(), 5);
    EXPECT_EQ(t().FTransformType, kTransNone);
    // A wrapping field: past 180 the angle comes round.
    f().NumOptShrHRange->SetNumber(nullptr, 190);
    // 190 - 360 = -170.
    EXPECT_EQ(f().NumOptShrHRange->Value(), -170);
}

TEST_F(ToolFormTransform, AnEditsEndStartsTheNextChangeFromTheFrame)
{
    ASSERT_TRUE(startTransform());
    f().NumOptScaleWRange->SetNumber(nullptr, 80);
    f().OptTransEditEnd(f().EdtOptScaleWRange);
    // The transformer keeps the scale in percent, as the field shows it, but the angle below in
    // radians: 30 degrees are pi / 6.
    EXPECT_EQ(t().FScaleW, 80);
    f().NumOptRotRange->SetNumber(nullptr, 30);
    f().OptTransEditEnd(f().EdtOptRotRange);
    EXPECT_FLOAT_EQ(t().FLastOptAngle, std::numbers::pi_v<float> / 6);
}

TEST_F(ToolFormTransform, RotationTurnsTheFrame)
{
    ASSERT_TRUE(startTransform());
    const sFPos a = t().getMarkerPoints(0), b = t().getMarkerPoints(1);
    f().NumOptRotRange->SetNumber(nullptr, 30);
    const sFPos a1 = t().getMarkerPoints(0), b1 = t().getMarkerPoints(1);
    // The direction of side 0-1 stands for the frame's angle. The difference is not wrapped, so
    // the side must not start within 30 degrees below pi; a side along +x goes from 0 to about
    // 0.5236.
    const float before = std::atan2(b.y - a.y, b.x - a.x);
    const float after = std::atan2(b1.y - a1.y, b1.x - a1.x);
    EXPECT_NEAR(after - before, std::numbers::pi_v<float> / 6, 1e-3);
}

TEST_F(ToolFormTransform, ApplyAndCancelEndTheTransform)
{
    ASSERT_TRUE(startTransform());
    EXPECT_TRUE(f().BtnTransformApply->isEnabled());
    EXPECT_EQ(f().FOptionView->Caption(), QStringLiteral("自由変形"));
    f().BtnTransformCancel->click();
    EXPECT_FALSE(w->isFreeTransform());
    EXPECT_NE(f().FOptionView->Caption(), QStringLiteral("自由変形"));
    // Cancelling ended the first transform, so applying needs a new one.
    ASSERT_TRUE(startTransform());
    f().BtnTransformApply->click();
    EXPECT_FALSE(w->isFreeTransform());
}

TEST_F(ToolFormTransform, TheChecksStoreByToolOnly)
{
    struct Case
    {
        D detail;
        // Pointers into the live profile, so the values are read after the clicks have stored
        // them.
        bool *center, *aspect;
    };
    CAppProfile &p = prof();
    const Case cases[] = {{D::tdFillEllipse, &p.fillCenter, &p.fillAspectRock},
                          {D::tdSelectRectangle, &p.selectCenter, &p.selectAspectRock}};
    for (const Case &c : cases)
    {
        // Clearing the flags before the tool change lets the boxes come up unchecked, and each
        // click then turns its box on.
        p.fillCenter = p.selectCenter = p.fillAspectRock = p.selectAspectRock = false;
        f().changeToolDetail(c.detail);
        f().CheckCenter->click();
        f().CheckAspectRock->click();
        EXPECT_TRUE(*c.center) << int(c.detail);
        EXPECT_TRUE(*c.aspect) << int(c.detail);
        // Exactly one of the two centre flags is set, which shows that the other tool's flag was
        // left alone.
        EXPECT_EQ(int(p.fillCenter) + int(p.selectCenter), 1);
    }
    // Other tools store nowhere.
    p.fillCenter = p.selectCenter = false;
    f().changeToolDetail(D::tdPencil5);
    // Unchecked first, so the click checks the box and a wrongly stored value would be true.
    f().CheckCenter->setChecked(false);
    f().CheckCenter->click();
    EXPECT_FALSE(p.fillCenter || p.selectCenter);
}

TEST_F(ToolFormTransform, TheScaleSliderHasHundredPercentInTheMiddle)
{
    // Read before anything is written to the field, so this half checks its starting value; the
    // second half goes back from 0.5 and expects 100. Both filters change the position in place.
    float p = f().NumOptScaleWRange->Position();
    f().OptScaleInFilter(nullptr, p);
    EXPECT_FLOAT_EQ(p, 0.5f);
    float q = 0.5f;
    f().OptScaleOutFilter(nullptr, q);
    f().NumOptScaleWRange->setPosition(q);
    EXPECT_FLOAT_EQ(f().NumOptScaleWRange->Value(), 100);
}
