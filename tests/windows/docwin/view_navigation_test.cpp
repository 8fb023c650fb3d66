#include "docwin_fixture.h"

#include "document/view/view_geometry.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using ViewNavigation = DocWinFixture;

sPos centreOf(const TDrawWindow &w)
{
    sPos c;
    GetViewCenter(*w.paper, w.clnSize.x, w.clnSize.y, c.x, c.y);
    return c;
}

float zoomOf(const TDrawWindow &w)
{
    return w.paper->GetZoomScale();
}

TEST_F(ViewNavigation, FitZoomUsesTheTurnedCanvas)
{
    auto w = makeWindow({1600, 1000}, 1, {880, 680});
    EXPECT_FLOAT_EQ(w->GetZoomAutoSingle(), 800.0f / 1600.0f);
    EXPECT_TRUE(w->CanZoomAuto());
    EXPECT_TRUE(w->ZoomAuto(false, true));
    EXPECT_FLOAT_EQ(zoomOf(*w), 0.5f);
    EXPECT_FALSE(w->CanZoomAuto());

    w->dispatchRotate(90, true);
    EXPECT_FLOAT_EQ(w->GetZoomAutoSingle(), 600.0f / 1600.0f);
    EXPECT_TRUE(w->ZoomAuto(false, true));
    EXPECT_FLOAT_EQ(zoomOf(*w), 600.0f / 1600.0f);
}

// Fitting is offered while the zoom differs from the fit or the view is off the picture's centre
// (moved by the navigator or the scroll bars at the fit zoom), and brings the whole picture back.
TEST_F(ViewNavigation, FitIsOfferedAgainOnceTheViewHasMovedOffThePicture)
{
    for (int32_t deg : {0, 90}) {
        SCOPED_TRACE(deg);
        auto w = makeWindow({1600, 1000}, 1, {880, 680});
        if (deg)
            w->dispatchRotate(float(deg), true);
        ASSERT_TRUE(w->ZoomAuto(false, true));
        const sPos fitted = centreOf(*w);
        EXPECT_LE(std::abs(fitted.x - 800), 2);
        EXPECT_LE(std::abs(fitted.y - 500), 2);
        EXPECT_FALSE(w->CanZoomAuto());
        w->SetDisplayCenter(1400, 900);
        ASSERT_NE(centreOf(*w), fitted);
        EXPECT_TRUE(w->CanZoomAuto());
        ASSERT_TRUE(w->ZoomAuto(false, true));
        EXPECT_EQ(centreOf(*w), fitted);
        EXPECT_FALSE(w->CanZoomAuto());
    }
}

TEST_F(ViewNavigation, FitWithoutZoomingInKeepsASmallCanvasAtOneToOne)
{
    auto w = makeWindow({100, 50}, 1, {880, 680});
    w->changeZoom(1, 4, false);
    EXPECT_TRUE(w->ZoomAuto(false, false));
    EXPECT_EQ(w->paper->FDisplayFraction.Numerator, 1);
    EXPECT_EQ(w->paper->FDisplayFraction.Denominator, 1);
    EXPECT_TRUE(w->ZoomAuto(false, true));
    EXPECT_GT(zoomOf(*w), 1.0f);
}

TEST_F(ViewNavigation, TinyClientFitsAtTheSmallestZoom)
{
    // 80 pixels or less on an axis would leave nothing to fit into: as if one pixel were left.
    auto w = makeWindow({1600, 1000}, 1, {80, 60});
    const float fit = w->GetZoomAutoSingle();
    EXPECT_GT(fit, 0.0f);
    EXPECT_LT(fit, 0.01f);
    EXPECT_TRUE(w->ZoomAuto(false, true));
    EXPECT_FLOAT_EQ(zoomOf(*w), 1.0f / 16.0f);
}

TEST_F(ViewNavigation, ZoomInKeepsTheCanvasPoint)
{
    auto w = makeWindow({600, 400}, 1, {400, 300});
    const sPos at{300, 200};
    w->changeZoom(1, 1, false, &at);
    EXPECT_EQ(centreOf(*w).x, 300);
    // The step after 1:1 is 3:2: the centre moves to 100 + trunc(200 / 1.5), 100 + trunc(100 / 1.5).
    w->ZoomIn(false, 100, 100);
    EXPECT_FLOAT_EQ(zoomOf(*w), 1.5f);
    EXPECT_EQ(centreOf(*w), (sPos{233, 166}));
    // Out again at the same point: back near the first centre.
    w->ZoomOut(false, 100, 100);
    EXPECT_FLOAT_EQ(zoomOf(*w), 1.0f);
    EXPECT_LE(std::abs(centreOf(*w).x - 300), 1);
}

TEST_F(ViewNavigation, DoZoomKeepsThePointUnderThePointer)
{
    auto w = makeWindow({2000, 1500}, 1, {600, 400});
    const sPos start{1000, 750};
    const sPos pointers[] = {{150, 100}, {300, 200}, {480, 330}};
    for (const TFraction &preset : kZoomPresets) {
        if (preset.Numerator * 4 < preset.Denominator || preset.Numerator > preset.Denominator * 4)
            continue;
        for (const sPos &p : pointers) {
            for (bool zin : {true, false}) {
                w->changeZoom(preset.Numerator, preset.Denominator, false, &start);
                float bx = float(p.x), by = float(p.y);
                CursorCorrection(*w->paper, w->clnSize.x, w->clnSize.y, bx, by);
                w->doZoom(p, zin, false);
                const sFPos after = convToViewPos(*w->paper, sFPos{bx, by});
                SCOPED_TRACE(testing::Message() << preset.Numerator << "/" << preset.Denominator
                                                << " at " << p.x << "," << p.y << " in " << zin);
                // One pixel, plus the truncation of one canvas pixel when zoomed in.
                const float tol = 1.0f + zoomOf(*w);
                EXPECT_NEAR(after.x, float(p.x), tol);
                EXPECT_NEAR(after.y, float(p.y), tol);
            }
        }
    }
}

// Zooming in and out again by the keys comes back to the view it left, and shown scroll bars
// change nothing of where it goes: each step once moved the centre by half a bar's thickness in
// canvas pixels (many at a small zoom), so the picture crept off to the top left.
TEST_F(ViewNavigation, KeyZoomsInAndOutAgainKeepTheView)
{
    sPos deepRoundTrip[2];
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "scroll bars" : "no scroll bars");
        prof().showScrollBar = bars;
        auto w = makeWindow({640, 480}, 1, {600, 400});
        const sPos start{320, 240};
        w->changeZoom(1, 1, false, &start);
        const sPos before = centreOf(*w);
        for (int i = 0; i < 4; ++i) {
            w->doZoom(true);
            w->doZoom(false);
        }
        EXPECT_LE(std::abs(centreOf(*w).x - before.x), 1);
        EXPECT_LE(std::abs(centreOf(*w).y - before.y), 1);
        for (int i = 0; i < 5; ++i)
            w->doZoom(false);
        for (int i = 0; i < 5; ++i)
            w->doZoom(true);
        EXPECT_FLOAT_EQ(zoomOf(*w), 1.0f);
        deepRoundTrip[bars ? 0 : 1] = centreOf(*w);
    }
    EXPECT_LE(std::abs(deepRoundTrip[0].x - deepRoundTrip[1].x), 1);
    EXPECT_LE(std::abs(deepRoundTrip[0].y - deepRoundTrip[1].y), 1);
}

// Back at 1:1 (等倍表示 after zooming in) the picture stands where a new window centres it: with
// a picture smaller than the window the bar position was cut toward zero, and the view came back
// a pixel up and to the left.
TEST_F(ViewNavigation, BackToOneToOneCentresAsANewWindowDoes)
{
    const sSize clients[] = {{880, 678}, {881, 679}, {500, 400}};
    for (const sSize &client : clients) {
        SCOPED_TRACE(testing::Message() << client.x << "x" << client.y);
        auto w = makeWindow({800, 600}, 1, client);
        w->initScrollPos();
        w->UpdateView(true);
        const sPos bars{w->ScrollBar1.Position, w->ScrollBar2.Position};
        const sPos origin = convToViewPos(*w->paper, sPos{0, 0});
        w->doZoom(true);
        ASSERT_GT(zoomOf(*w), 1.0f);
        w->ZoomReset(true);
        EXPECT_EQ(w->ScrollBar1.Position, bars.x);
        EXPECT_EQ(w->ScrollBar2.Position, bars.y);
        const sPos back = convToViewPos(*w->paper, sPos{0, 0});
        EXPECT_EQ(back.x, origin.x);
        EXPECT_EQ(back.y, origin.y);
    }
}

// The same in a turned or mirrored view: the canvas point under the pointer was taken from the
// upright view's offsets, which a turned view leaves as they were, so a zoom there jumped.
TEST_F(ViewNavigation, DoZoomKeepsThePointUnderThePointerInATurnedView)
{
    struct Case
    {
        const char *what;
        float degrees;
        bool mirrored;
    };
    const Case cases[] = {{"turned 90", 90, false}, {"turned 30", 30, false},
                          {"mirrored", 0, true}, {"mirrored and turned 90", 90, true}};
    const sPos pointers[] = {{150, 100}, {480, 330}};
    for (const Case &c : cases) {
        for (const sPos &p : pointers) {
            for (const bool zin : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.what << " at " << p.x << "," << p.y
                                                << (zin ? " in" : " out"));
                auto w = makeWindow({2000, 1500}, 1, {600, 400});
                const sPos start{700, 600};
                w->changeZoom(2, 1, false, &start);
                if (c.mirrored)
                    w->dispatchReverse(true);
                if (c.degrees != 0)
                    w->dispatchRotate(c.degrees, true);
                float bx = float(p.x), by = float(p.y);
                CursorCorrection(*w->paper, w->clnSize.x, w->clnSize.y, bx, by);
                w->doZoom(p, zin, false);
                float ax = float(p.x), ay = float(p.y);
                CursorCorrection(*w->paper, w->clnSize.x, w->clnSize.y, ax, ay);
                // The canvas point under the pointer before and after, within a view pixel.
                const float tol = 1.5f / std::min(zoomOf(*w), 1.0f);
                EXPECT_NEAR(ax, bx, tol);
                EXPECT_NEAR(ay, by, tol);
            }
        }
    }
}

TEST_F(ViewNavigation, NoViewChangeInKeyOnlyState)
{
    auto w = makeWindow({600, 400}, 1, {400, 300});
    w->drawState.set(BDrawStateBit::stKeyOnly);
    w->doZoom(true);
    EXPECT_FLOAT_EQ(zoomOf(*w), 1.0f);
    EXPECT_FALSE(w->CanZoomAuto());
}

TEST_F(ViewNavigation, CalcViewBoundSnapsToTheZoomedGrid)
{
    auto w = makeWindow({600, 400}, 1, {400, 300});
    w->changeZoom(3, 1, false);
    sPos p{10, 17};
    w->calcViewBound(p, true);
    EXPECT_EQ(p, (sPos{9, 15}));
    w->changeZoom(1, 2, false);
    p = {10, 17};
    w->calcViewBound(p, false);
    EXPECT_EQ(p, (sPos{10, 17}));
}

struct DistanceCase
{
    const char *name;
    float deg;
    bool mirrored;
    sPos client, canvas; // client (10, 20) to canvas at 2:1, and canvas (10, 20) to client
};

TEST_F(ViewNavigation, DistanceConversions)
{
    const std::vector<DistanceCase> cases = {
        {"upright", 0, false, {5, 10}, {20, 40}},
        {"turned 90", 90, false, {-10, 5}, {40, -20}},
        {"mirrored", 0, true, {-5, 10}, {-20, 40}},
    };
    for (const DistanceCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow({600, 400}, 1, {400, 300});
        w->changeZoom(2, 1, false);
        if (c.deg != 0)
            w->dispatchRotate(c.deg, true);
        if (c.mirrored)
            w->dispatchReverse(true);
        sPos d;
        w->convFromCanvasScale(d, {10, 20});
        EXPECT_EQ(d, c.client);
        w->convToCanvasScale(d, {10, 20});
        EXPECT_EQ(d, c.canvas);
        sPos back;
        w->convFromCanvasScale(back, d);
        EXPECT_EQ(back, (sPos{10, 20}));
    }
}

TEST_F(ViewNavigation, RotatingDragTurnsAgainstThePointer)
{
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        auto w = makeWindow({600, 400}, 1, {400, 300});
        if (mirrored)
            w->dispatchReverse(true);
        w->lastPos = {200 + 100, 150};
        w->tmpSingle = 0;
        w->rotateDrag({200, 150 + 100});
        const float want = mirrored ? 90.0f : -90.0f;
        EXPECT_NEAR(std::remainder(w->paper->m_degree - want, 360.0f), 0.0f, 1e-3f);
        EXPECT_TRUE(w->drawState.has(BDrawStateBit::stDirty));
        EXPECT_FALSE(w->ScrollBar1.Visible);
    }
}

TEST_F(ViewNavigation, FullTurnRestoresTheScrollBarsAsTheProfileSays)
{
    for (bool show : {true, false}) {
        SCOPED_TRACE(show);
        prof().showScrollBar = show;
        auto w = makeWindow({600, 400}, 1, {400, 300});
        const sPos before = centreOf(*w);
        EXPECT_EQ(w->ScrollBar1.Visible, show);
        w->dispatchRotate(30, true);
        EXPECT_FALSE(w->ScrollBar1.Visible);
        EXPECT_FALSE(w->ScrollBar2.Visible);
        w->dispatchRotate(360, false);
        EXPECT_EQ(w->paper->m_degree, 0.0f);
        EXPECT_EQ(w->ScrollBar1.Visible, show);
        EXPECT_EQ(w->ScrollBar2.Visible, show);
        EXPECT_LE(std::abs(centreOf(*w).x - before.x), 1);
        EXPECT_LE(std::abs(centreOf(*w).y - before.y), 1);
    }
}

TEST_F(ViewNavigation, ScrollingWhileRotatedMovesTheCentreByWholePixels)
{
    prof().showScrollBar = true;
    auto w = makeWindow({600, 400}, 1, {400, 300});
    w->changeZoom(3, 2, false);
    w->dispatchRotate(30, true);
    const float x0 = w->paper->m_vrX, y0 = w->paper->m_vrY;
    w->scrollViewBy(7, 3);
    EXPECT_FALSE(w->ScrollBar1.Visible);
    EXPECT_EQ(w->paper->m_vrX, std::trunc(w->paper->m_vrX));
    EXPECT_EQ(w->paper->m_vrY, std::trunc(w->paper->m_vrY));
    EXPECT_TRUE(w->paper->m_vrX != x0 || w->paper->m_vrY != y0);
    EXPECT_EQ(tool().displayCenter, centreOf(*w));
}

TEST_F(ViewNavigation, ScrollingUprightMovesTheBars)
{
    auto w = makeWindow({600, 400}, 1, {400, 300});
    w->changeZoom(1, 1, false);
    const int32_t x = w->ScrollBar1.Position, y = w->ScrollBar2.Position;
    w->scrollViewBy(7, 3);
    EXPECT_EQ(w->ScrollBar1.Position, x - 7);
    EXPECT_EQ(w->ScrollBar2.Position, y - 3);
}

TEST_F(ViewNavigation, MirroringTwiceKeepsTheCentre)
{
    auto w = makeWindow({600, 400}, 1, {400, 300});
    const sPos at{250, 120};
    w->changeZoom(2, 1, false, &at);
    const sPos before = centreOf(*w);
    w->dispatchReverse(true);
    EXPECT_TRUE(w->paper->bVisReverse);
    EXPECT_TRUE(tool().displayReversed);
    w->dispatchReverse(true);
    EXPECT_FALSE(w->paper->bVisReverse);
    EXPECT_EQ(centreOf(*w), before);
}

// Turned and turned back, or mirrored twice, about the same centre, the view is the one it left:
// the same bars, the canvas at the same place and a window point on the same canvas point. The
// way back worked the bars out again from the centre's whole canvas pixels, and so moved the
// view a pixel at a zoom that is not a whole number (the fit of a new 800 x 600 window is
// 598/600), and a pixel at 2:1 each time when the window's half height is odd.
TEST_F(ViewNavigation, TurningBackAndMirroringTwiceLeaveTheViewAsItWas)
{
    struct ZoomCase
    {
        TFraction zoom;
        sSize client;
        sPos at;
    };
    const ZoomCase zooms[] = {{{598, 600}, {880, 678}, {400, 300}},
                              {{598, 600}, {880, 678}, {640, 470}},
                              {{3, 2}, {881, 679}, {500, 300}},
                              {{2, 1}, {880, 678}, {410, 300}},
                              {{1, 1}, {880, 678}, {400, 300}}};
    struct TurnCase
    {
        const char *name;
        std::function<void(TDrawWindow &)> turn;
    };
    const TurnCase turns[] = {
        {"turned 90 and back",
         [](TDrawWindow &w) {
             w.dispatchRotate(-90, true);
             w.dispatchRotate(0, true);
         }},
        {"turned 30 and on to 360",
         [](TDrawWindow &w) {
             w.dispatchRotate(30, true);
             w.dispatchRotate(360, false);
         }},
        {"mirrored twice",
         [](TDrawWindow &w) {
             w.dispatchReverse(true);
             w.dispatchReverse(true);
         }},
        {"mirrored, turned, unmirrored, turned back",
         [](TDrawWindow &w) {
             w.dispatchReverse(true);
             w.dispatchRotate(-90, true);
             w.dispatchReverse(true);
             w.dispatchRotate(0, true);
         }},
    };
    for (const ZoomCase &z : zooms) {
        for (const TurnCase &t : turns) {
            SCOPED_TRACE(testing::Message() << t.name << " at " << z.zoom.Numerator << "/"
                                            << z.zoom.Denominator << " in " << z.client.x << "x"
                                            << z.client.y);
            auto w = makeWindow({800, 600}, 1, z.client);
            w->changeZoom(z.zoom.Numerator, z.zoom.Denominator, false, &z.at);
            const sPos bars{w->ScrollBar1.Position, w->ScrollBar2.Position};
            const sPos origin = convToViewPos(*w->paper, sPos{0, 0});
            float x = 300, y = 200;
            CursorCorrection(*w->paper, w->clnSize.x, w->clnSize.y, x, y);
            t.turn(*w);
            ASSERT_FALSE(isViewTurned(*w->paper));
            EXPECT_EQ(w->ScrollBar1.Position, bars.x);
            EXPECT_EQ(w->ScrollBar2.Position, bars.y);
            const sPos back = convToViewPos(*w->paper, sPos{0, 0});
            EXPECT_EQ(back.x, origin.x);
            EXPECT_EQ(back.y, origin.y);
            float bx = 300, by = 200;
            CursorCorrection(*w->paper, w->clnSize.x, w->clnSize.y, bx, by);
            EXPECT_EQ(bx, x);
            EXPECT_EQ(by, y);
        }
    }
}

// Moved while turned, the view comes back upright around the centre it was moved to.
TEST_F(ViewNavigation, TurnedBackAfterAPanCentresWhereThePanLeftIt)
{
    auto w = makeWindow({800, 600}, 1, {880, 678});
    const sPos at{400, 300};
    w->changeZoom(1, 1, false, &at);
    w->dispatchRotate(-90, true);
    w->scrollViewBy(40, 0);
    const sPos turned = centreOf(*w);
    ASSERT_NE(turned, at);
    w->dispatchRotate(0, true);
    EXPECT_EQ(centreOf(*w), turned);
}

TEST_F(ViewNavigation, SmoothZoomSwitchReportsOnTheStatusBar)
{
    auto w = makeWindow();
    EXPECT_FALSE(w->switchSmoothZoom(true));
    EXPECT_EQ(main().statusText[int(eStatusItem::stiHint)],
              QStringLiteral("アンチエイリアス表示 有効"));
    w->disableSmoothZoom();
    EXPECT_FALSE(w->isSmoothZoom());
    EXPECT_TRUE(w->restoreSmoothZoom());
    EXPECT_TRUE(w->switchSmoothZoom(false));
    EXPECT_EQ(main().statusText[int(eStatusItem::stiHint)],
              QStringLiteral("アンチエイリアス表示 無効"));
}

TEST_F(ViewNavigation, ScrollBarTrackSuspendsSmoothingUntilTheEnd)
{
    prof().useZoomAntialias = true;
    auto w = makeWindow({600, 400}, 1, {400, 300});
    EXPECT_TRUE(w->isSmoothZoom());
    const sPos before = centreOf(*w);
    w->ScrollBar1Scroll(TScrollCode::scTrack, w->ScrollBar1.Position + 40);
    EXPECT_FALSE(w->isSmoothZoom());
    EXPECT_EQ(centreOf(*w).x, before.x + 40);
    w->ScrollBar1Scroll(TScrollCode::scPosition, w->ScrollBar1.Position);
    EXPECT_TRUE(w->isSmoothZoom());
}

struct WheelCase
{
    int32_t delta;
    bool leftButton;
    float zoom;
};

TEST_F(ViewNavigation, WheelZoomsThroughTheMainWindow)
{
    const std::vector<WheelCase> cases = {
        {-120, false, 2.0f}, {120, false, 0.5f}, {-120, true, 0.5f}, {120, true, 2.0f}};
    for (const WheelCase &c : cases) {
        auto w = makeWindow({600, 400}, 1, {400, 300});
        main().forwardMouseWheel(c.delta, c.leftButton);
        EXPECT_GT(c.zoom > 1 ? zoomOf(*w) : 1.0f, c.zoom > 1 ? 1.0f : zoomOf(*w))
            << c.delta << " " << c.leftButton;
        EXPECT_EQ(tool().displayScale, zoomOf(*w));
    }
}

} // namespace
