// The zoom caches refreshed from the display image take its rows in bands, both levels read from
// it at once; each level must still be the tap walk's reduction of the whole image (the display
// image for the first two, the level of twice its size for the rest), for a whole refresh and for
// boxes starting on odd rows and columns, on one thread and on all, with the canvas colour shown
// and hidden.
#include "document/view/zoom_cache.h"

#include "core/scale/view_render.h"
#include "core/tiles/work_thread_count.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Random pixels over box of the display image.
void scribble(TPaper &p, const sBox &box, std::mt19937 &rng)
{
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x)
            p.vram().seek32(x, y)->all = uint32_t(rng());
}

// Every level built whole by the tap walk.
std::vector<std::unique_ptr<TMTC>> referenceLevels(TPaper &p)
{
    const bool weighted = !p.bVisCanvasCol;
    const uint32_t back = viewBackColor(p);
    std::vector<std::unique_ptr<TMTC>> levels;
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i) {
        const TMTC &cache = p.zoomCache(i);
        auto level = std::make_unique<TMTC>(cache.width(), cache.height());
        const sBox all{0, 0, cache.width(), cache.height()};
        if (i == 0)
            cacheTwoThirdsByPixel(*level, p.vram(), all, weighted, back);
        else if (i == 1)
            cacheHalveByPixel(*level, p.vram(), all, weighted, back);
        else
            cacheHalveByPixel(*level, *levels[size_t(i - 2)], all, weighted, back);
        levels.push_back(std::move(level));
    }
    return levels;
}

} // namespace

TEST(FastEqualsReference, ZoomCacheBandsGiveTheWholeTapWalk)
{
    // Taller than many bands on one thread and than a few on all.
    constexpr int32_t kW = 203, kH = 1001;
    const sBox boxes[] = {{0, 0, kW, kH}, {7, 101, 150, 517}, {1, 993, 30, 8}, {0, 47, kW, 3}};
    std::mt19937 rng(31);
    for (const int threads : {1, 0})
        for (const bool shown : {true, false}) {
            const WorkThreadCount tc(threads);
            ViewDocument doc(kW, kH, 1);
            ASSERT_TRUE(doc.ok);
            TPaper &p = doc.p();
            p.bVisCanvasCol = shown;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    p.vram().seek32(x, y)->all = rng() % 4 ? uint32_t(rng()) : 0u;
            updateZoomCache(p);
            for (const sBox &box : boxes) {
                scribble(p, box, rng);
                updateZoomCache(p, box);
                const auto want = referenceLevels(p);
                for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
                    ASSERT_EQ(firstDifference(p.zoomCache(i), *want[size_t(i)]), QString())
                        << "cache " << i << ", box at " << box.x << "," << box.y << ", threads "
                        << threads << (shown ? "" : ", canvas colour hidden");
            }
        }
}

// Several changed boxes refreshed together, overlapping, touching and far apart, and one box
// large enough to go to the threads in strips of rows: every level must be the tap walk's
// reduction of the whole image, as after one refresh per box.
TEST(FastEqualsReference, ZoomCachesOfManyBoxesGiveTheWholeTapWalk)
{
    constexpr int32_t kW = 203, kH = 401;
    const std::vector<std::vector<sBox>> cases = {
        {{0, 0, 40, 33},
         {30, 20, 50, 40},
         {80, 20, 9, 40},
         {150, 300, 53, 101},
         {1, 397, 7, 4},
         {100, 101, 1, 1}},
        {{0, 0, kW, kH}},
        {{3, 1, 200, 399}, {0, 0, 1, 1}},
    };
    std::mt19937 rng(37);
    onEachThreadingAndCanvas(kW, kH, 1, 0xFFFFFF, [&](ViewDocument &doc) {
        TPaper &p = doc.p();
        scribble(p, {0, 0, kW, kH}, rng);
        updateZoomCache(p);
        for (const std::vector<sBox> &boxes : cases) {
            for (const sBox &box : boxes)
                scribble(p, box, rng);
            updateZoomCache(p, boxes);
            const auto want = referenceLevels(p);
            for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
                ASSERT_EQ(firstDifference(p.zoomCache(i), *want[size_t(i)]), QString())
                    << "cache " << i << ", boxes from " << boxes[0].x << "," << boxes[0].y;
        }
    });
}

TEST(FastEqualsReference, DisplayComposedAndReducedInBandsEqualsTheWholeBoxThenTheCaches)
{
    // Taller than several bands on all threads; odd sides so every level has an uneven edge.
    constexpr int32_t kW = 203, kH = 613;
    const sBox boxes[] = {{0, 0, kW, kH}, {7, 101, 150, 517}, {-5, 600, 40, 40}, {0, 47, kW, 3},
                          {31, 33, 1, 1}};
    std::mt19937 rng(59);
    enum class Kind
    {
        plain,
        offGridOpaque,
        clipped,
        dithered
    };
    for (const Kind kind : {Kind::plain, Kind::offGridOpaque, Kind::clipped, Kind::dithered}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind));
        onEachThreadingAndCanvas(kW, kH, 3, 0xE0D8C8, [&](ViewDocument &doc) {
            TPaper &p = doc.p();
            for (int32_t i = 0; i <= p.MaxLayer(); ++i)
                paintRandom(*doc.layer(i).imageTC, rng);
            doc.layer(1).trans = 150;
            doc.layer(2).mode = TLayerMode::LM_MUL;
            if (kind == Kind::offGridOpaque) {
                auto img = std::make_unique<CBlockVMTC>(kW + 45, kH + 50);
                img->PixelFill(0xFF000000u);
                for (int32_t y = 0; y < img->height(); y += 3)
                    for (int32_t x = 0; x < img->width(); ++x)
                        img->setPixel(x, y, uint32_t(rng()) | 0xFF000000u);
                img->setupTraceRect();
                doc.layer(0).replaceImage(std::move(img));
                doc.layer(0).viewPos = {13, 45};
            } else if (kind == Kind::clipped) {
                doc.layer(2).underLyrClip = true;
            } else if (kind == Kind::dithered) {
                doc.layer(1).ditherEnable = true;
                doc.layer(1).dither = 90;
            }
            // The caches hold an older picture: the refresh must bring every level to the new.
            UpdateVRAMPartReference(p, {0, 0, kW, kH}, true, true);
            paintRandom(*doc.layer(1).imageTC, rng);
            for (const sBox &box : boxes) {
                const ViewState before(p);
                UpdateVRAMPartReference(p, box, true, true);
                const ViewState want(p);
                ASSERT_TRUE(before.restore(p));
                UpdateVRAMPart(p, box, true, true);
                ASSERT_EQ(want.differenceFrom(p), QString())
                    << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h;
            }
        });
    }
}

// Several boxes recomposed together, the bands of all of them on the work threads at once and the
// caches after: boxes touching on odd rows, apart by a row or more, and sharing rows. The display
// image and every level must be those of every box composed and then one refresh of the caches
// over all of them. The last case empties the picture and splits it between rows 1 and 2 and
// columns 1 and 2, where a two-thirds cache pixel reads both sides: refreshed box by box, that
// pixel would first be reduced from the second box's old pixels and keep their colour bytes once
// all its taps are transparent.
TEST(FastEqualsReference, DisplayPartsOfManyBoxesEqualEachBoxThenTheCaches)
{
    constexpr int32_t kW = 203, kH = 613;
    struct Case
    {
        std::vector<sBox> boxes;
        bool emptied = false; // every layer made transparent first
    };
    const std::vector<Case> cases = {
        // Touching, one block row each or less, edges on odd rows, given out of order.
        {{{20, 128, 100, 37}, {5, 3, 150, 61}, {0, 64, 203, 64}, {9, 165, 80, 90}}},
        // Apart by one row, by two, and far; one reaching past the picture.
        {{{0, 255, 203, 1}, {3, 257, 50, 129}, {60, 388, 1, 2}, {100, 450, 150, 213}}},
        // Sharing rows: side by side and overlapping.
        {{{0, 0, 40, 133}, {30, 20, 50, 40}, {120, 20, 9, 300}}},
        // One box given many times, and boxes each overlapping the next: no pixel may be composed
        // by two threads at once.
        {std::vector<sBox>(12, sBox{10, 10, 190, 300})},
        {{{0, 0, 150, 200}, {20, 30, 150, 200}, {40, 60, 150, 200}, {5, 90, 198, 200}}},
        // One box of many bands.
        {{{7, 1, 150, 517}}},
        {{{0, 0, kW, 2}, {0, 2, 2, 100}, {2, 2, 100, 100}}, true},
    };
    std::mt19937 rng(61);
    onEachThreadingAndCanvas(kW, kH, 3, 0xE0D8C8, [&](ViewDocument &doc) {
        TPaper &p = doc.p();
        for (int32_t i = 0; i <= p.MaxLayer(); ++i)
            paintRandom(*doc.layer(i).imageTC, rng);
        doc.layer(2).mode = TLayerMode::LM_MUL;
        UpdateVRAMPartReference(p, {0, 0, kW, kH}, true, true);
        for (const Case &c : cases) {
            if (c.emptied) {
                // A picture opaque and different in every pixel, then nothing.
                CBlockVMTC &img = *doc.layer(0).imageTC;
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x)
                        img.setPixel(x, y, uint32_t(rng()) | 0xFF000000u);
                UpdateVRAMPartReference(p, {0, 0, kW, kH}, true, true);
                for (int32_t i = 0; i <= p.MaxLayer(); ++i)
                    doc.layer(i).imageTC->PixelFill(0);
            } else
                paintRandom(*doc.layer(1).imageTC, rng);
            const ViewState before(p);
            for (const sBox &box : c.boxes)
                UpdateVRAMPartReference(p, box, true, false);
            updateZoomCache(p, c.boxes);
            const ViewState want(p);
            ASSERT_TRUE(before.restore(p));
            UpdateVRAMParts(p, c.boxes);
            ASSERT_EQ(want.differenceFrom(p), QString())
                << "boxes from " << c.boxes[0].x << "," << c.boxes[0].y;
            // The next case starts from the whole picture of the new pixels.
            UpdateVRAMPartReference(p, {0, 0, kW, kH}, true, true);
        }
    });
}
