#include "docwin_fixture.h"

#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "document/view/zoom_cache.h"
#include "core/scale/scale_image.h"
#include "core/scale/view_render.h"
#include "ui/views/navigator.h"

#include <functional>
#include <random>
#include <vector>

namespace {

using ViewRendering = DocWinFixture;

bool inside(const sRect &r, int32_t x, int32_t y)
{
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// A 200 x 100 canvas in a 400 x 300 client, margins (300, 200), bars at (200, 150).
std::unique_ptr<TDrawWindow> marginWindow()
{
    auto w = DocWinFixture::makeWindow({200, 100}, 1, {400, 300});
    w->marginSize = {300, 200};
    const sPos bars{200, 150};
    w->updateViewNow(false, &bars);
    return w;
}

TEST_F(ViewRendering, ScrollBarsAndMarginsOfAnUnrotatedView)
{
    auto w = marginWindow();
    EXPECT_EQ(w->ScrollBar1.Max, 800);
    EXPECT_EQ(w->ScrollBar2.Max, 500);
    EXPECT_EQ(w->ScrollBar1.PageSize, 400);
    EXPECT_EQ(w->ScrollBar1.LargeChange, 384);
    EXPECT_EQ(w->ScrollBar1.SmallChange, 10);
    EXPECT_EQ(w->bgRects[0], (sRect{0, 0, 100, 300}));
    EXPECT_EQ(w->bgRects[1].x0, 300);
    EXPECT_EQ(w->bgRects[1].y1, 300);
    EXPECT_EQ(w->bgRects[2], (sRect{0, 0, 400, 50}));
    EXPECT_EQ(w->bgRects[3].y0, 150);
    EXPECT_EQ(w->bgRects[3].x1, 400);
    EXPECT_EQ(w->viewRect, (sRect{0, 0, 200, 100}));

    const sPos bars{0, 0};
    w->changeZoom(1, 2, false);
    w->updateViewNow(true, &bars);
    EXPECT_EQ(w->ScrollBar1.LargeChange, 768);
    EXPECT_EQ(w->ScrollBar1.SmallChange, 5);
    for (const sRect &r : w->bgRects)
        EXPECT_TRUE(r.x1 <= r.x0 || r.y1 <= r.y0) << r.x0 << "," << r.y0;
}

TEST_F(ViewRendering, ExactlyTheMarginPixelsAreGrey)
{
    auto w = marginWindow();
    w->paintView();
    const TMTC &s = *w->viewSurface();
    int32_t wrong = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            const bool canvas = x >= 100 && x < 300 && y >= 50 && y < 150;
            const uint32_t want = canvas ? 0xFFFFFF : 0xCCCCCC;
            wrong += (s.getColor(x, y) & 0xFFFFFF) != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ViewRendering, CornerSquareOnlyWithScrollBarsShown)
{
    prof().showScrollBar = true;
    auto w = makeWindow({2000, 2000}, 1, {400, 300});
    EXPECT_TRUE(w->ScrollBar1.Visible);
    w->paintView();
    const uint32_t corner = w->viewSurface()->getColor(395, 295) & 0xFFFFFF;
    prof().showScrollBar = false;
    w->updateViewNow(false, nullptr);
    EXPECT_FALSE(w->ScrollBar1.Visible);
    EXPECT_NE(corner, w->viewSurface()->getColor(395, 295) & 0xFFFFFF);
}

// Rendering the whole view for one showing (after a command, a new zoom or scroll position) shows
// the window once, the finished view with its grid and ants over the whole client area: the
// picture's copy reported its own part first, which put a view without them on the screen and
// painted the window twice.
TEST_F(ViewRendering, AWholeViewIsShownOnceWhenFinished)
{
    auto w = marginWindow();
    // The canvas colour shown: the picture is copied from the display image and says so.
    w->paper->bVisCanvasCol = true;
    UpdateVRAM(*w->paper, true, true);
    std::vector<sRect> shown;
    w->onSurfacePainted = [&](const sRect &r) { shown.push_back(r); };
    const sRect client{0, 0, 400, 300};
    w->updateNow();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], client);
    shown.clear();
    w->updateViewNow(false, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], client);
    w->onSurfacePainted = nullptr;
}

// A rendering that throws half-way (memory running out in a composition) does not leave the
// window holding back what it paints: the ants, strokes and parts drawn afterwards still reach
// the screen.
TEST_F(ViewRendering, AThrowingRenderingLeavesNothingHeldBack)
{
    struct CThrowingMainForm : CHeadlessMainForm
    {
        bool armed = false;
        TFontWindow *hookedFontWindow() const override
        {
            if (armed)
                throw std::bad_alloc();
            return nullptr;
        }
    } failing;
    failing.tool = tool();
    IMainForm *before = installMainForm(&failing);
    auto w = marginWindow();
    std::vector<sRect> shown;
    w->onSurfacePainted = [&](const sRect &r) { shown.push_back(r); };
    struct SStep
    {
        const char *name;
        std::function<void(TDrawWindow &)> render;
    };
    const SStep steps[] = {
        {"the whole view", [](TDrawWindow &win) { win.updateNow(); }},
        {"the parts of a step", [](TDrawWindow &win) { win.paintViewParts({{10, 10, 20, 20}}); }},
    };
    for (const SStep &step : steps) {
        SCOPED_TRACE(step.name);
        failing.armed = true;
        EXPECT_THROW(step.render(*w), std::bad_alloc);
        failing.armed = false;
        shown.clear();
        w->surfacePainted({1, 2, 3, 4});
        EXPECT_EQ(shown, std::vector<sRect>{(sRect{1, 2, 3, 4})});
    }
    w->onSurfacePainted = nullptr;
    installMainForm(before);
}

TEST_F(ViewRendering, BrushOutlineDrawnTwiceRestoresTheSurface)
{
    auto w = marginWindow();
    w->paintView();
    tool().ghostSize = {7, 4};
    const TMTC before(*w->viewSurface());
    w->DrawBrushGhost(101, 60, false);
    EXPECT_TRUE(w->FGhostVis);
    EXPECT_EQ(w->FGhostRect, (sRect{94, 56, 109, 65}));
    // Each pixel of the outline is ~(0x555555 ^ dst), alpha kept.
    int32_t changed = 0;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x) {
            const uint32_t a = before.getColor(x, y), b = w->viewSurface()->getColor(x, y);
            if (a == b)
                continue;
            ++changed;
            EXPECT_TRUE(inside(w->FGhostRect, x, y));
            EXPECT_EQ(b, (a & 0xFF000000) | (~(0x555555u ^ a) & 0xFFFFFF));
        }
    EXPECT_GT(changed, 20);
    w->EraseBrushGhost();
    EXPECT_FALSE(w->FGhostVis);
    EXPECT_EQ(memcmp(before.seek32(0, 0), w->viewSurface()->seek32(0, 0), 400 * 300 * 4), 0);

    // Moving it erases the old one first.
    w->DrawBrushGhost(10, 10, false);
    w->DrawBrushGhost(390, 290, true);
    w->EraseBrushGhost();
    EXPECT_EQ(memcmp(before.seek32(0, 0), w->viewSurface()->seek32(0, 0), 400 * 300 * 4), 0);
}

TEST_F(ViewRendering, NoBrushOutlineWhileTheNavigatorShows)
{
    TGrabberControl grb;
    grb.setVisible(true);
    tool().grabber = &grb;
    auto w = marginWindow();
    w->paintView();
    const TMTC before(*w->viewSurface());
    w->DrawBrushGhost(150, 100, false);
    EXPECT_FALSE(w->FGhostVis);
    EXPECT_EQ(memcmp(before.seek32(0, 0), w->viewSurface()->seek32(0, 0), 400 * 300 * 4), 0);
    tool().grabber = nullptr;
}

// The hand tool's dial lies on the active window only: resizing that window centres it again,
// resizing another window leaves it where it is.
TEST_F(ViewRendering, OnlyTheWindowUnderTheDialRecentresIt)
{
    TGrabberControl grb;
    grb.setVisible(true);
    tool().grabber = &grb;
    auto under = makeWindow({200, 100}, 1, {400, 300});
    auto beside = makeWindow({200, 100}, 1, {400, 300});
    main().active = under.get();
    under->FormResize({500, 340});
    const QPoint centred((500 - grb.width()) / 2, (340 - grb.height()) / 2);
    EXPECT_EQ(grb.pos(), centred);
    beside->FormResize({260, 180});
    EXPECT_EQ(grb.pos(), centred) << "moved by the resize of another window";
    main().active = nullptr;
    tool().grabber = nullptr;
}

TEST_F(ViewRendering, NewWindowsCascadeAndWrap)
{
    tool().formWidth = 150;
    std::vector<std::unique_ptr<TDrawWindow>> ws;
    std::vector<sPos> at;
    for (int i = 0; i < 8; ++i) {
        ws.push_back(makeWindow({100, 100}));
        at.push_back(ws.back()->placement.bounds.p0());
    }
    const std::vector<sPos> want = {{150, 0},  {174, 24}, {198, 48}, {222, 72},
                                    {246, 96}, {270, 120}, {150, 0}, {174, 24}};
    EXPECT_EQ(at, want);
    // Size: the zoomed canvas, frames, caption and 80 pixels of room.
    EXPECT_EQ(ws[0]->placement.bounds.x1 - ws[0]->placement.bounds.x0, 100 + 8 + 80);
    EXPECT_EQ(ws[0]->placement.bounds.y1 - ws[0]->placement.bounds.y0, 100 + 18 + 8 + 80);
}

TEST_F(ViewRendering, SizeIsCappedByTheWorkspaceAndKeptWhenMaximised)
{
    main().space.statusBarTop = 900;
    main().space.statusBarHeight = 20;
    auto w = makeWindow({3000, 3000});
    const sRect b = w->placement.bounds;
    // As wide as the work area right of the tool window (200 wide) allows.
    EXPECT_EQ(b.x1 - b.x0, 1600 - 200 - 4);
    EXPECT_EQ(b.y1 - b.y0, 900 - 4);
    // Moved inside the workspace: right edge at most 1598, bottom at most 1000 - 2 - 20, and
    // not under the tool window.
    EXPECT_LE(b.x1, 1598);
    EXPECT_LE(b.y1, 978);
    EXPECT_GE(b.x0, 200);
    EXPECT_GE(b.y0, 0);

    auto m = makeWindow({100, 100});
    m->placement.state = eWindowState::wsMaximized;
    const sRect before = m->placement.bounds;
    const int32_t counter = TDrawWindow::cascadeCount();
    m->changeZoom(4, 1, true);
    EXPECT_EQ(m->placement.bounds, before);
    m->formSizeCorrect(false);
    EXPECT_EQ(m->placement.bounds, before);
    EXPECT_EQ(TDrawWindow::cascadeCount(), counter >= 6 ? 0 : counter + 1);
}

// A window moved back into the workspace stops at the tool window's edge (200); one the person
// put further left may go back to 0. With no room beside the tool window the whole width serves.
TEST_F(ViewRendering, MoveInsideWorkspaceShiftsBackWithoutPassingTheWorkAreasStart)
{
    auto w = makeWindow({100, 100});
    struct Case
    {
        sRect from, to;
    };
    const Case cases[] = {
        {{1500, 950, 1700, 1100}, {1398, 848, 1598, 998}},
        {{300, 10, 2000, 300}, {200, 10, 1900, 300}},
        {{10, 10, 2000, 300}, {0, 10, 1990, 300}},
        {{-30, 10, 300, 300}, {0, 10, 330, 300}},
    };
    for (const Case &c : cases) {
        w->placement.bounds = c.from;
        w->moveInsideWorkspace();
        EXPECT_EQ(w->placement.bounds, c.to);
    }
    tool().formWidth = 900;
    w->placement.bounds = {300, 10, 2000, 300};
    w->moveInsideWorkspace();
    EXPECT_EQ(w->placement.bounds.x0, 0);
}

TEST_F(ViewRendering, AnEmptyClientAreaPaintsNothing)
{
    auto w = makeWindow({200, 100}, 1, {0, 0});
    EXPECT_EQ(w->viewSurface(), nullptr);
    w->paintView();
    w->changeZoom(2, 1, false);
    w->dispatchRotate(45, true);
    w->scrollViewBy(5, 5);
    w->DrawBrushGhost(3, 3, false);
    w->EraseBrushGhost();
    EXPECT_FLOAT_EQ(w->paper->GetZoomScale(), 2.0f);
    w->FormResize({50, 40});
    ASSERT_NE(w->viewSurface(), nullptr);
    EXPECT_EQ(w->viewSurface()->width(), 50);
}

// ---- turned views

struct TurnedCase
{
    const char *name;
    int32_t num, den;
    bool mirror;
    bool canvasShown;
};

// Every pixel of the canvas, opaque on layer 0 and of every alpha on layer 1.
void paintTurnedLayers(TPaper &paper, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int32_t i = 0; i <= paper.MaxLayer(); ++i) {
        CLayerData &ld = *paper.getLayerData(i);
        for (int32_t y = 0; y < paper.m_paperSize.y; ++y)
            for (int32_t x = 0; x < paper.m_paperSize.x; ++x) {
                const uint32_t c = rng();
                ld.imageTC->setPixel(x, y, i == 0 ? c | 0xFF000000u : c);
            }
        ld.imageTC->setupTraceRect();
    }
}

int32_t surfaceDifferences(const TMTC &a, const TMTC &b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return -1;
    int32_t wrong = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            wrong += a.getColor(x, y) != b.getColor(x, y);
    return wrong;
}

// A turned view scrolled, and then painted over where a stroke changed the document, shows what
// the same view painted whole shows: a second window placed where the first one was scrolled to.
// Where the view samples the display image itself (the canvas colour shown, no cache for the
// zoom), both equal the renderer's pixel walk.
TEST_F(ViewRendering, ATurnedViewAfterAScrollOrAStrokeEqualsTheViewPaintedWhole)
{
    const TurnedCase cases[] = {
        {"1:1", 1, 1, false, true},         {"1:2 from its cache", 1, 2, false, true},
        {"2:1 mirrored", 2, 1, true, true}, {"3:5 over the checker", 3, 5, false, false},
        {"1:1 mirrored over the checker", 1, 1, true, false},
    };
    prof().useZoomAntialias = true;
    for (const TurnedCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TDrawWindow> windows[2];
        for (auto &w : windows) {
            w = makeWindow({150, 110}, 2, {181, 133});
            ASSERT_TRUE(w);
            TPaper &p = *w->paper;
            paintTurnedLayers(p, 31);
            p.bVisCanvasCol = c.canvasShown;
            UpdateVRAM(p, true, true);
            w->changeZoom(c.num, c.den, false);
            if (c.mirror)
                w->dispatchReverse(true);
            w->dispatchRotate(30, true);
        }
        TDrawWindow &scrolled = *windows[0], &whole = *windows[1];
        scrolled.scrollViewBy(8, 6);
        scrolled.scrollViewBy(-3, 11);
        SetViewRotPoint(*whole.paper, scrolled.paper->m_vrX, scrolled.paper->m_vrY);
        whole.updateViewNow(true, nullptr);
        EXPECT_EQ(surfaceDifferences(*scrolled.viewSurface(), *whole.viewSurface()), 0);

        // A stroke's box: the document recomposed there, the turned square over it repainted.
        for (auto &w : windows) {
            TPaper &p = *w->paper;
            for (int32_t y = 50; y < 70; ++y)
                for (int32_t x = 60; x < 95; ++x)
                    p.getLayerData(1)->imageTC->setPixel(x, y, 0x80FF2000u + uint32_t(x));
            UpdateVRAMPart(p, {60, 50, 35, 20}, true, true);
        }
        updateViewPart(*scrolled.paper, &scrolled, sRect{60, 50, 95, 70});
        whole.updateViewNow(true, nullptr);
        EXPECT_EQ(surfaceDifferences(*scrolled.viewSurface(), *whole.viewSurface()), 0);

        TPaper &p = *scrolled.paper;
        if (!c.canvasShown || getUseZoomCacheIndex(p) >= 0)
            continue;
        int32_t mx = 0, my = 0;
        GetViewCenter(p, 181, 133, mx, my);
        TMTC reference(181, 133);
        CScaleImageTMTC scaler(nullptr, nullptr);
        ASSERT_TRUE(renderRotatedViewByPixel(reference, p.vram(), scaler, viewBackColor(p),
                                             p.GetZoomScale(), p.m_vr, {0, 0, 181, 133},
                                             {mx, my}, c.mirror));
        EXPECT_EQ(surfaceDifferences(*scrolled.viewSurface(), reference), 0);
    }
}

// ---- the view cache

struct LayerSetup
{
    bool visible = true;
    uint8_t trans = 255;
    int32_t groupLevel = 0;
    bool clip = false;
    TLayerMode mode = TLayerMode::LM_STD;
};

struct StackCase
{
    const char *name;
    std::vector<LayerSetup> layers;
    int32_t active;
    bool canvasShown = true;
};

void paintLayers(TPaper &paper, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int32_t i = 0; i <= paper.MaxLayer(); ++i) {
        CLayerData &ld = *paper.getLayerData(i);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                const uint32_t c = rng();
                const uint32_t a = (x + i * 11) % 60 < 30 ? (c >> 24) : 0;
                ld.imageTC->setPixel(x, y, (a << 24) | (c & 0xFFFFFF));
            }
        ld.imageTC->setupTraceRect();
    }
}

TEST_F(ViewRendering, CacheAndLayersAboveEqualTheFullComposition)
{
    const std::vector<StackCase> cases = {
        {"plain", {{}, {}, {}, {}}, 2},
        {"hidden below", {{}, {false}, {}, {}}, 3},
        {"opacity and modes",
         {{}, {true, 128, 0, false, TLayerMode::LM_MUL}, {true, 200, 0, false, TLayerMode::LM_ADD},
          {}},
         2},
        {"clipping group below", {{}, {}, {true, 255, 0, true}, {}, {}}, 3},
        {"active is a clipping member", {{}, {}, {true, 160, 0, true}, {}}, 2},
        {"group opacity", {{true, 100, 0}, {true, 255, 1}, {true, 255, 1}, {}}, 3},
        {"canvas colour hidden", {{}, {true, 90}, {}, {}}, 2, false},
    };
    for (const StackCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow({60, 40}, int32_t(c.layers.size()), {200, 200});
        TPaper &p = *w->paper;
        paintLayers(p, 7);
        for (size_t i = 0; i < c.layers.size(); ++i) {
            CLayerData &ld = *p.getLayerData(int32_t(i));
            ld.visible = c.layers[i].visible;
            ld.trans = c.layers[i].trans;
            ld.groupLevel = c.layers[i].groupLevel;
            ld.underLyrClip = c.layers[i].clip;
            ld.mode = c.layers[i].mode;
        }
        p.bVisCanvasCol = c.canvasShown;
        p.layerMngr().setCurIndex(c.active);
        w->changeZoom(1, 1, false);
        UpdateVRAM(p, false, false);
        const TMTC full(p.vram());

        p.vram().fillImageAll(0x123456);
        ASSERT_TRUE(w->buildViewCache());
        EXPECT_TRUE(w->drawFromViewCache({0, 0, 60, 40}));
        // The display image may be wider than the canvas: compare the canvas only.
        int32_t wrong = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                wrong += full.getColor(x, y) != p.vram().getColor(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ViewRendering, NoCacheForTheBottomLayerOrNothingVisibleBelow)
{
    auto w = makeWindow({60, 40}, 3, {200, 200});
    w->paper->layerMngr().setCurIndex(0);
    EXPECT_FALSE(w->buildViewCache());
    EXPECT_EQ(w->vramCache.idx, -1);
    w->paper->getLayerData(0)->visible = false;
    w->paper->getLayerData(1)->visible = false;
    w->paper->layerMngr().setCurIndex(2);
    EXPECT_FALSE(w->buildViewCache());
    EXPECT_FALSE(w->drawFromViewCache({0, 0, 10, 10}));
}

} // namespace
