// The zoom caches refreshed from the display image take its rows in bands, both levels read from
// it at once; each level must still be the tap walk's reduction of the whole image (the display
// image for the first two, the level of twice its size for the rest), for a whole refresh and for
// boxes starting on odd rows and columns, on one thread and on all, with the canvas colour shown
// and hidden.
#include "document/view/zoom_cache.h"

#include "core/scale/view_render.h"
#include "core/tiles/work_thread_count.h"
#include "document/view/view_geometry.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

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
                for (int32_t y = box.y; y < box.y + box.h; ++y)
                    for (int32_t x = box.x; x < box.x + box.w; ++x)
                        p.vram().seek32(x, y)->all = rng();
                updateZoomCache(p, box);
                const auto want = referenceLevels(p);
                for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
                    ASSERT_EQ(firstDifference(p.zoomCache(i), *want[size_t(i)]), QString())
                        << "cache " << i << ", box at " << box.x << "," << box.y << ", threads "
                        << threads << (shown ? "" : ", canvas colour hidden");
            }
        }
}
