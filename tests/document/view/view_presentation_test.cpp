/*
 * Checks how the composed display image reaches the window: through partial repaints, the turned
 * and mirrored renderers, the checker board under transparent pixels and the whole-view blit. A
 * shared document of opaque random pixels is composed with its caches; a test then sets zoom,
 * angle and position, draws, and reads pixels back from the headless owner's surface, the rotation
 * image or the mix image. The owner also records invalidations, ghost erasing, grid calls and
 * painted rectangles, so they can be compared too. Order matters: the display image is composed
 * before a view is drawn from it, and the rotation or mix image is made before blitVRAM copies it.
 */
#include "document/view/view_present.h"

#include "core/pixel/pixel.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/zoom_cache.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The top byte has to be zero: some checks mask the alpha off the drawn pixel before comparing it
// with this, and one compares the whole pixel.
constexpr uint32_t kBack = CHeadlessPaperOwner::kViewBackColor;

// A document whose layer 0 holds opaque random pixels, composed with its caches.
struct PresentedDocument : ViewDocument
{
    // The fixed default seed gives the same pixels on each run, so a comparison such as "not the
    // background colour" cannot pass once and fail the next time.
    PresentedDocument(int32_t w, int32_t h, uint32_t seed = 7) : ViewDocument(w, h, 1)
    {
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                layer(0).imageTC->setPixel(x, y, rng() | 0xFF000000u);
        // The pixels are in place before the trace rectangle is set up, and both come before the
        // composition that reads the layer.
        layer(0).imageTC->setupTraceRect();
        UpdateVRAM(p(), false, true);
        // Cleared to 0, which no opaque pixel can equal, so a 0 read back later means that nothing
        // was painted there.
        surface().PixelFill(0);
    }
    TMTC &surface() { return *owner.viewSurface(); }
    // The rectangle is in paper pixels, so the same call covers the whole paper at any zoom.
    void paintAll() { updateViewPart(p(), &owner, rectFromSize(p().m_paperSize)); }
    // Centres the paper point (px, py) in the unrotated view at the current zoom.
    void centreOn(int32_t px, int32_t py)
    {
        // With a 640 x 480 client, paper point (32, 32) at 1:4 lies 8 view pixels into the paper,
        // so the draw point becomes (312, 232) and the point lands on (320, 240). The scroll
        // position is zeroed because it would shift the result as well.
        const float z = p().GetZoomScale();
        SetViewPoint(p(), 0, 0);
        SetDrawPoint(p(), owner.client.x / 2 - truncSingle(float(px) * z),
                     owner.client.y / 2 - truncSingle(float(py) * z));
    }
};

TEST(ViewPresentation, WholeZoomsCopyOrStretchTheBoxToItsViewPosition)
{
    PresentedDocument doc(40, 30);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    // A paper pixel lands at draw point minus view point plus itself: 10 - 3 = 7 across and 5 - 2
    // = 3 down. The box from (4, 4) to (14, 10) is therefore reported as (11, 7) to (21, 13), with
    // right and bottom exclusive.
    SetDrawPoint(p, 10, 5);
    SetViewPoint(p, 3, 2);
    updateViewPart(p, &doc.owner, sRect{4, 4, 14, 10});
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool in = x >= 4 && x < 14 && y >= 4 && y < 10;
            ASSERT_EQ(doc.surface().getColor(x + 7, y + 3), in ? p.vram().getColor(x, y) : 0u)
                << x << "," << y;
        }
    ASSERT_EQ(doc.owner.paintedRects.size(), 1u);
    EXPECT_EQ(doc.owner.paintedRects[0], (sRect{11, 7, 21, 13}));

    // Wiped so that pixels left by the 1:1 pass cannot satisfy or upset the checks at 3:1.
    doc.surface().PixelFill(0);
    SetZoomFraction(p, 3, 1);
    updateViewPart(p, &doc.owner, sRect{4, 4, 14, 10});
    // (m_dx + 3x - trunc(m_vx z), m_dy + 3y - trunc(m_vy z)), each pixel three wide and high.
    for (int32_t y = 4; y < 10; ++y)
        for (int32_t x = 4; x < 14; ++x)
            for (int32_t k = 0; k < 9; ++k)
                ASSERT_EQ(doc.surface().getColor(10 + 3 * x - 9 + k % 3, 5 + 3 * y - 6 + k / 3),
                          p.vram().getColor(x, y));
    // The columns on either side of the box: paper column 4 starts at 10 + 12 - 9 = 13, so 12
    // stays clear, and column 13 ends at 42, so 43 stays clear.
    EXPECT_EQ(doc.surface().getColor(10 + 12 - 9 - 1, 5 + 12 - 6), 0u);
    EXPECT_EQ(doc.surface().getColor(10 + 42 - 9, 5 + 12 - 6), 0u);
}

TEST(ViewPresentation, AnotherWindowsHandleDoesNothing)
{
    PresentedDocument doc(40, 30);
    ASSERT_TRUE(doc.ok);
    CHeadlessPaperOwner other;
    doc.p().m_visGrid = true;
    // The grid is switched on beforehand, so the empty list of grid calls shows that the foreign
    // handle stopped the drawing, not the grid setting.
    updateViewPart(doc.p(), &other, sRect{0, 0, 40, 30});
    EXPECT_EQ(doc.owner.eraseGhostCount, 0);
    EXPECT_TRUE(doc.owner.paintedRects.empty());
    EXPECT_TRUE(doc.owner.gridCalls.empty());
    EXPECT_EQ(doc.surface().getColor(5, 5), 0u);
    // The owner's own handle paints, erases the ghost first and draws the grid after.
    updateViewPart(doc.p(), &doc.owner, sRect{0, 0, 40, 30});
    EXPECT_EQ(doc.owner.eraseGhostCount, 1);
    ASSERT_EQ(doc.owner.gridCalls.size(), 1u);
    EXPECT_EQ(doc.owner.gridCalls[0], (sBox{0, 0, 40, 30}));
}

TEST(ViewPresentation, AQuarterZoomWithSmoothZoomIsDrawnFromCache3)
{
    PresentedDocument doc(64, 64);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    SetZoomFraction(p, 1, 4);
    doc.centreOn(32, 32);
    // The marker goes in after composing, since a later composition with caches could draw over
    // it. Only the cache is changed; the display image keeps its random pixels, which tells the
    // two sources apart.
    doc.p().zoomCache(3).PixelFill(0xFF00FF00); // a marker no resampling of the display makes
    // Without smooth zoom the display image itself is sampled.
    doc.paintAll();
    EXPECT_NE(doc.surface().getColor(320, 240), 0xFF00FF00u);
    // Not being the marker is not enough: an unpainted surface would pass that check too.
    EXPECT_NE(doc.surface().getColor(320, 240), 0u);
    doc.owner.smoothZoom = true;
    doc.paintAll();
    EXPECT_EQ(doc.surface().getColor(320, 240), 0xFF00FF00u);
    // At 1:4 the 64 pixel paper covers 16 x 16 view pixels about (320, 240), so a point 5 away is
    // still on it.
    EXPECT_EQ(doc.surface().getColor(320 - 5, 240 + 5), 0xFF00FF00u);
}

TEST(ViewPresentation, A45DegreeViewAtOneHalfReadsCache1AtZoom1)
{
    PresentedDocument doc(64, 64);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    doc.owner.smoothZoom = true;
    SetZoomFraction(p, 1, 2);
    SetViewDegree(p, -45);
    SetViewRotPoint(p, 32, 32);
    p.zoomCache(1).PixelFill(0xFF0000FF);
    doc.paintAll();
    EXPECT_EQ(doc.surface().getColor(320, 240), 0xFF0000FFu);
    // This point is 20 right and 20 down, about 28 pixels from the centre. The half-size paper is
    // 32 wide, and turned by 45 degrees even its corners reach only about 23.
    EXPECT_EQ(doc.surface().getColor(340, 260) & 0xFFFFFF, kBack)
        << "beyond the turned paper";
}

TEST(ViewPresentation, ABoxAtTheRightEdgeOfATurnedViewShowsTheBackgroundBeyondThePaper)
{
    PresentedDocument doc(64, 64);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    SetViewDegree(p, -30);
    // Paper column 60 sits at the client centre, so the right edge at 64 is near the middle of the
    // window with room to look past it.
    SetViewRotPoint(p, 60, 32);
    updateViewPart(p, &doc.owner, sRect{56, 0, 64, 64});
    ASSERT_EQ(doc.owner.paintedRects.size(), 1u);
    const sRect r = doc.owner.paintedRects[0];
    int32_t beyond = 0, inside = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            float px = float(x), py = float(y);
            // Each view pixel is taken back to its paper position, which decides what colour to
            // expect there.
            CursorCorrection(p, 640, 480, px, py);
            const uint32_t c = doc.surface().getColor(x, y);
            // Positions from 62.5 to 65 are left unchecked, since pixels around the edge at 64 may
            // mix paper and background. The limits on py keep away from the top and bottom edges
            // in the same way.
            if (px > 65 && py > 1 && py < 63) {
                ++beyond;
                ASSERT_EQ(c & 0xFFFFFF, kBack) << x << "," << y;
            } else if (px > 57 && px < 62.5f && py > 1 && py < 63) {
                ++inside;
                ASSERT_NE(c & 0xFFFFFF, kBack) << x << "," << y;
            }
        }
    // Without these counts a painted rectangle in the wrong place could skip both branches and
    // still pass.
    EXPECT_GT(beyond, 10);
    EXPECT_GT(inside, 10);
}

TEST(ViewPresentation, TheTurnedSquareIsCutToTheRotationImage)
{
    PresentedDocument doc(64, 64);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    // At 16:1 the paper is 1024 view pixels wide and high, more than the 640 x 480 rotation image,
    // so the turned square has to be cut.
    SetZoomFraction(p, 16, 1);
    SetViewDegree(p, -10);
    SetViewRotPoint(p, 0, 0);
    updateViewPart(p, &doc.owner, sRect{0, 0, 64, 64});
    ASSERT_EQ(doc.owner.paintedRects.size(), 1u);
    const sRect r = doc.owner.paintedRects[0];
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.x1, 640);
    EXPECT_LE(r.y1, 480);
}

TEST(ViewPresentation, TheCheckerCellAtThePhaseOriginIsTheDarkOne)
{
    TMTC tc(32, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // With alpha 0 the colour 0x123456 must leave no trace: the result is purely the
            // pattern, or white when the pattern is off.
            sBGRA px{.all = 0x00123456};
            mixCheckerPixel(&px, x, y, true);
            tc.seek32(x, y)->all = px.all;
        }
    EXPECT_EQ(tc.getColor(0, 0) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(tc.getColor(8, 0) & 0xFFFFFF, 0xE0E0E0u);
    // Eight across changes the shade and eight down changes it back, so (8, 8) is dark like the
    // origin.
    EXPECT_EQ(tc.getColor(8, 8) & 0xFFFFFF, 0xC8C8C8u);
    sBGRA plain{.all = 0x00123456};
    mixCheckerPixel(&plain, 8, 0, false);
    EXPECT_EQ(plain.all & 0xFFFFFF, 0xFFFFFFu);
    sBGRA opaque{.all = 0xFF123456};
    mixCheckerPixel(&opaque, 8, 0, true);
    EXPECT_EQ(opaque.all, 0xFF123456u);

    // The renderers over a transparent display image, and the simple mixed view.
    ViewDocument doc(64, 64, 1);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    p.bVisCanvasCol = false;
    p.bVisBGPat = true;
    UpdateVRAM(p, false, true);
    TMTC dst(32, 32);
    // The centre is the source pixel that lands on destination (w / 2 - 1, h / 2 - 1). For a 32
    // pixel box, (15, 15) puts source (0, 0) at destination (0, 0), where the pattern's origin is
    // checked.
    bltRotationMix(p, dst, p.vram(), {0, 0, 32, 32}, {15, 15});
    EXPECT_EQ(dst.getColor(0, 0) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(dst.getColor(8, 0) & 0xFFFFFF, 0xE0E0E0u);
    SetZoomFraction(p, 3, 5);
    bltRotationSmoothMix(p, dst, p.vram(), {0, 0, 32, 32}, {31, 31});
    // The same destination pixels have the same shades at 3:5 as at 1:1, so the squares are not
    // shrunk with the paper.
    EXPECT_EQ(dst.getColor(0, 0) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(dst.getColor(8, 0) & 0xFFFFFF, 0xE0E0E0u);
    ZoomReset(p);
    SetDrawPoint(p, 0, 0);
    updateViewPart(p, &doc.owner, sRect{0, 0, 64, 64});
    EXPECT_EQ(doc.owner.viewSurface()->getColor(0, 0) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(doc.owner.viewSurface()->getColor(8, 0) & 0xFFFFFF, 0xE0E0E0u);
    // The paper is 64 wide at 1:1 from draw point 0, so column 100 is outside it and shows the
    // background instead of the checker.
    EXPECT_EQ(p.mixTC().getColor(100, 0) & 0xFFFFFF, kBack) << "beside the paper";
}

struct TurnCase
{
    float degree;
    bool mirror;
    // The source pixel of destination (i, j) of a 16 x 16 square about (7, 7).
    sPos (*expect)(int32_t i, int32_t j);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type; otherwise a failure prints the raw bytes of the case.
void PrintTo(const TurnCase &c, std::ostream *os)
{
    *os << c.degree << (c.mirror ? " mirrored" : "");
}

class ViewPresentationTurns : public testing::TestWithParam<TurnCase>
{
};

TEST_P(ViewPresentationTurns, BltRotationMixIsAPlainCopyOrQuarterTurn)
{
    const TurnCase &c = GetParam();
    ViewDocument doc(16, 16, 1);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    TMTC src(16, 16), dst(16, 16);
    std::mt19937 rng(3);
    // Opaque sources keep the checker and white out of the result, so each pixel can be compared
    // exactly with the one it was copied from.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            src.seek32(x, y)->all = rng() | 0xFF000000u;
    SetViewDegree(p, c.degree);
    if (c.mirror)
        bltReverseMix(p, dst, src, {0, 0, 16, 16}, {7, 7});
    else
        bltRotationMix(p, dst, src, {0, 0, 16, 16}, {7, 7});
    for (int32_t j = 0; j < 16; ++j)
        for (int32_t i = 0; i < 16; ++i) {
            const sPos s = c.expect(i, j);
            ASSERT_EQ(dst.getColor(i, j), src.getColor(s.x, s.y)) << i << "," << j;
        }
    // A shifted centre shifts the copy; the uncovered column is the view background.
    if (c.degree == 0 && !c.mirror) {
        // Destination x now reads source x + 1: 3 reads 4, while 15 would read 16, one past the
        // last column.
        bltRotationMix(p, dst, src, {0, 0, 16, 16}, {8, 7});
        EXPECT_EQ(dst.getColor(3, 4), src.getColor(4, 4));
        EXPECT_EQ(dst.getColor(15, 4), kBack);
    }
}

// The box is 16 wide, so its middle falls between pixels 7 and 8 and a half turn sends i to 15 -
// i. At -90, destination (15, 0) reads source (0, 0): the top left corner moves to the top right.
// Mirroring and a half turn cancel across, 15 - (15 - i) = i, which leaves only the rows reversed.
INSTANTIATE_TEST_SUITE_P(
    Turns, ViewPresentationTurns,
    testing::Values(TurnCase{0, false, [](int32_t i, int32_t j) { return sPos{i, j}; }},
                    TurnCase{-90, false, [](int32_t i, int32_t j) { return sPos{j, 15 - i}; }},
                    TurnCase{-180, false,
                             [](int32_t i, int32_t j) { return sPos{15 - i, 15 - j}; }},
                    TurnCase{-270, false, [](int32_t i, int32_t j) { return sPos{15 - j, i}; }},
                    TurnCase{0, true, [](int32_t i, int32_t j) { return sPos{15 - i, j}; }},
                    TurnCase{-180, true, [](int32_t i, int32_t j) { return sPos{i, 15 - j}; }}));

struct WholeRenderCase
{
    const char *name;
    TFraction zoom;
    float degree;
    bool mirror;
    bool smooth;
    // False leaves the display image transparent where the layer is, so the checker's phase also
    // has to agree between a box update and a whole render.
    bool canvasShown;
};

void PrintTo(const WholeRenderCase &c, std::ostream *os)
{
    *os << c.name;
}

class ViewPresentationRender : public testing::TestWithParam<WholeRenderCase>
{
};

TEST_P(ViewPresentationRender, MakeRotVram2ThenBoxUpdatesEqualsAWholeRender)
{
    const WholeRenderCase &c = GetParam();
    PresentedDocument doc(96, 80);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    p.FDisplayFraction = c.zoom;
    SetViewDegree(p, c.degree);
    p.bVisReverse = c.mirror;
    p.bVisCanvasCol = c.canvasShown;
    p.bVisBGPat = true;
    doc.owner.smoothZoom = c.smooth;
    SetViewRotPoint(p, 50, 37);
    // Composed again because the constructor composed the image before the canvas flag was set.
    UpdateVRAM(p, false, true);
    makeRotVRAM2(p);
    // Edits: each recomposed and repainted box by box.
    std::mt19937 rng(11);
    CLayerData &ld = doc.layer(0);
    // One box inside the paper, one ending exactly at its far corner (70 + 26 = 96, 60 + 20 = 80)
    // and one narrow strip along the left edge.
    for (const sBox &box : {sBox{10, 12, 9, 7}, sBox{70, 60, 26, 20}, sBox{0, 0, 3, 40}}) {
        for (int32_t y = box.y; y < box.y + box.h; ++y)
            for (int32_t x = box.x; x < box.x + box.w; ++x)
                ld.imageTC->setPixel(x, y, rng() & 0x7FFFFFFF);
        dispatchView(p, 0, boxToRect(box));
    }
    // Taken before the whole render, which draws into the same rotation image.
    const TMTC patched(p.rotation());
    makeRotVRAM2(p);
    EXPECT_EQ(firstDifference(patched, p.rotation()), QString()) << c.name;
}

// These names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Views, ViewPresentationRender,
    testing::Values(WholeRenderCase{"QuarterTurnAt2", {2, 1}, -90, false, false, true},
                    WholeRenderCase{"SmoothAtTwoThirds", {2, 3}, -30, false, true, true},
                    WholeRenderCase{"SmoothMirroredAtThreeFifths", {3, 5}, -20, true, true, true},
                    WholeRenderCase{"SmoothOverTheChecker", {3, 5}, -30, false, true, false},
                    WholeRenderCase{"CacheOverTheChecker", {1, 2}, -180, true, true, false}),
    [](const auto &i) { return std::string(i.param.name); });

TEST(ViewPresentation, UpdateViewPaintsAtOnceOnlyDuringPlayback)
{
    PresentedDocument doc(40, 30);
    ASSERT_TRUE(doc.ok);
    // Counted from here, since building the document may already have invalidated the view.
    const int32_t before = doc.owner.invalidateCount;
    UpdateView(doc.p());
    EXPECT_EQ(doc.owner.invalidateCount, before + 1);
    EXPECT_EQ(doc.owner.updateNowCount, 0);
    doc.owner.eventPlaying = true;
    UpdateView(doc.p(), &doc.owner, false);
    EXPECT_EQ(doc.owner.updateNowCount, 1);
    invalidateView(doc.p(), true);
    // Exactly one, so the two UpdateView calls above asked for no erasing.
    EXPECT_EQ(doc.owner.eraseCount, 1);
}

TEST(ViewPresentation, BlitVramPaintsTheWholeViewOfEachKind)
{
    PresentedDocument doc(40, 30);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    TMTC dc(640, 480);
    dc.PixelFill(0);
    // A null target only has to return without failing.
    blitVRAM(p, nullptr);
    blitVRAM(p, &dc);
    EXPECT_EQ(dc.getColor(7, 9), p.vram().getColor(7, 9));
    SetViewDegree(p, -90);
    // The turned view is copied from the rotation image, so that image has to be made for the new
    // angle first.
    makeRotVRAM2(p);
    blitVRAM(p, &dc);
    EXPECT_EQ(firstDifference(dc, p.rotation()), QString());
    SetViewDegree(p, 0);
    p.bVisCanvasCol = false;
    UpdateVRAM(p, false, false);
    // At angle 0 with the canvas hidden, this prepares the mix image that the blit then copies.
    makeRotVRAM2(p);
    blitVRAM(p, &dc);
    EXPECT_EQ(firstDifference(dc, {0, 0, 640, 480}, p.mixTC(), {0, 0}), QString());
    EXPECT_EQ(dc.getColor(7, 9), p.vram().getColor(7, 9)) << "opaque pixels show as they are";
}

} // namespace

// The window composes the view on its surface when the margins and blitVRAMBox cover it: the box
// must be every pixel blitVRAM writes and no other, upright at whole zooms with the canvas cut at
// each edge, over the checker and turned.
TEST(ViewPresentation, BlitVramBoxIsExactlyThePixelsTheBlitWrites)
{
    PresentedDocument doc(41, 29);
    ASSERT_TRUE(doc.ok);
    TPaper &p = doc.p();
    // Set before the views are made and equal to the size of the two targets below. Both it and
    // the paper are odd-sized, so an extent rounded to an even number would show.
    doc.owner.client = {57, 43};
    struct SCase
    {
        const char *what;
        int32_t zoom;
        sPos draw, view;
        bool shown;
        float deg;
    };
    // At 2:1 the paper is 82 x 58. Scrolled by (13, 11) it moves 26 left and 22 up, leaving 56 x
    // 36 of it in the 57 x 43 client. At 1:1 from (30, 25) only 27 x 18 fits before the far edges.
    // At 3:1 the paper reaches past each side, so the box is the whole client.
    const SCase cases[] = {
        {"1:1 inside", 1, {5, 4}, {0, 0}, true, 0},
        {"1:1 cut left and top", 1, {0, 0}, {9, 7}, true, 0},
        {"1:1 cut right and bottom", 1, {30, 25}, {0, 0}, true, 0},
        {"2:1 cut left and top", 2, {0, 0}, {13, 11}, true, 0},
        {"2:1 cut right and bottom", 2, {3, 2}, {0, 0}, true, 0},
        {"3:1 inside the canvas", 3, {0, 0}, {5, 3}, true, 0},
        {"2:1 over the checker", 2, {4, 3}, {0, 0}, false, 0},
        {"1:1 turned", 1, {0, 0}, {0, 0}, true, 30},
    };
    for (const SCase &c : cases) {
        SetZoomFraction(p, c.zoom, 1);
        SetViewDegree(p, c.deg);
        SetDrawPoint(p, c.draw.x, c.draw.y);
        SetViewPoint(p, c.view.x, c.view.y);
        p.bVisCanvasCol = c.shown;
        makeRotVRAM2(p);
        TMTC a(57, 43), b(57, 43);
        // Two different fills reveal what was written: a pixel the blit writes is the same in both
        // images, and one it leaves alone still differs.
        a.PixelFill(0x11111111);
        b.PixelFill(0x22222222);
        blitVRAM(p, &a);
        blitVRAM(p, &b);
        const sBox box = blitVRAMBox(p, a);
        // An empty box would agree with a blit that wrote nothing, so each case must cover some
        // pixels.
        EXPECT_GT(box.w * box.h, 0) << c.what;
        for (int32_t y = 0; y < 43; ++y)
            for (int32_t x = 0; x < 57; ++x) {
                const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                const bool written = a.getColor(x, y) == b.getColor(x, y);
                ASSERT_EQ(in, written) << c.what << " at " << x << "," << y;
            }
    }
}
