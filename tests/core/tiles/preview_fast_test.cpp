// The averaged preview sums the source rows where they lie in the blocks and spreads its rows over
// the work threads; the PixelGet walk it replaced is the reference, on one thread and on all, for
// previews of the whole image, of parts, and of views reaching past the image's edges. The zoom
// caches' reductions, spread over the threads too, give on all threads what they give on one;
// their vector rows give the tap walk's pixels.
#include "core/block_test_support.h"
#include "core/pixel/each_simd_level.h"

#include "core/image/canvas.h"
#include "core/scale/view_render.h"
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Untouched, uniform and noisy blocks; every channel has at least the bits of floor and at most
// those of ceiling.
void mixedBlocks(CBlockVMTC &img, std::mt19937 &rng, uint32_t floor = 0, uint32_t ceiling = ~0u)
{
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        SBlockPack &pack = img.blockAt(i);
        const uint32_t kind = rng() % 3;
        pack.bgCol.all = (uint32_t(rng()) | floor) & ceiling;
        if (kind == 0 || !img.commitBlock(pack))
            continue;
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        for (int k = 0; k < 32 * 32; ++k)
            px[k] = (uint32_t(rng()) | floor) & ceiling;
    }
}

struct PreviewCase
{
    sSize image, preview;
    sBox part;     // of the preview
    sPos view;     // sx, sy
    sSize viewSize; // simgW, simgH
    uint32_t floor = 0;     // of the channels
    uint32_t ceiling = ~0u; // of the channels
};
const PreviewCase kPreviewCases[] = {
    {{300, 200}, {64, 43}, {0, 0, 64, 43}, {0, 0}, {300, 200}},      // whole, reduced
    {{100, 70}, {64, 64}, {0, 0, 64, 64}, {0, 0}, {100, 70}},        // one or two per pixel
    {{40, 30}, {80, 60}, {0, 0, 80, 60}, {0, 0}, {40, 30}},          // enlarged
    {{257, 129}, {50, 30}, {7, 3, 30, 20}, {-40, -13}, {330, 170}},  // part, view past edges
    {{96, 96}, {32, 32}, {-5, -5, 50, 50}, {90, 90}, {96, 96}},      // view mostly outside
    // Odd runs of 75 and 49 pixels from unaligned columns, crossing two or three blocks,
    // over rows crossing blocks too.
    {{301, 203}, {4, 4}, {0, 0, 4, 4}, {3, 5}, {300, 200}},
    {{333, 250}, {6, 5}, {0, 0, 6, 5}, {17, 9}, {300, 249}},
    // Runs shorter than a block's row, and one pixel wide columns of tall runs.
    {{130, 130}, {17, 5}, {0, 0, 17, 5}, {1, 0}, {127, 129}},
    {{97, 161}, {97, 2}, {0, 0, 97, 2}, {0, 0}, {97, 161}},
    // Views wholly above, below, left and right of the image: every read is an edge pixel.
    {{70, 50}, {5, 5}, {0, 0, 5, 5}, {-300, 10}, {100, 40}},
    {{70, 50}, {5, 5}, {0, 0, 5, 5}, {200, -300}, {60, 100}},
    {{70, 50}, {7, 3}, {0, 0, 7, 3}, {10, 400}, {50, 90}},
    // A preview of a picture so large that every sum wraps past 32 bits.
    {{64, 64}, {1, 1}, {0, 0, 1, 1}, {-2200, -2200}, {4400, 4400}, 0xF0F0F0F0},
    // Images of one column or one pixel: the first and the last line are one.
    {{1, 40}, {2, 5}, {0, 0, 2, 5}, {-3, 2}, {5, 30}},
    {{1, 1}, {3, 2}, {0, 0, 3, 2}, {0, 0}, {1, 1}},
    // Opaque and clear pixels only, and both in runs of eight.
    {{150, 100}, {17, 25}, {0, 0, 17, 25}, {0, 0}, {150, 100}, 0xFF000000},
    {{150, 100}, {17, 25}, {0, 0, 17, 25}, {0, 0}, {150, 100}, 0, 0x00FFFFFF},
};

} // namespace

class FastEqualsReferencePreview : public EachSimdLevel
{
};

TEST_P(FastEqualsReferencePreview, ThePreviewGivesThePixelWalksPreview)
{
    std::mt19937 rng(17);
    // Seven threads cut the rows of previews a few rows high into pieces of columns.
    for (const bool byAlpha : {false, true})
        for (int threads : {1, 0, 7})
            for (size_t i = 0; i < std::size(kPreviewCases); ++i) {
                SCOPED_TRACE(testing::Message() << "case " << i << ", threads " << threads
                                                << (byAlpha ? ", weighed by alpha" : ""));
                const WorkThreadCount tc(threads);
                const PreviewCase &c = kPreviewCases[i];
                CBlockVMTC img(c.image.x, c.image.y);
                mixedBlocks(img, rng, c.floor, c.ceiling);
                TMTC got(c.preview.x, c.preview.y), want(c.preview.x, c.preview.y);
                got.PixelFill(0x12345678), want.PixelFill(0x12345678);
                img.FilterSmallenPart(got, c.part.x, c.part.y, c.part.w, c.part.h, c.view.x,
                                      c.view.y, c.viewSize.x, c.viewSize.y, byAlpha);
                img.FilterSmallenPartByPixel(want, c.part.x, c.part.y, c.part.w, c.part.h, c.view.x,
                                             c.view.y, c.viewSize.x, c.viewSize.y, byAlpha);
                for (int32_t y = 0; y < c.preview.y; ++y)
                    for (int32_t x = 0; x < c.preview.x; ++x)
                        ASSERT_EQ(got.seek32(x, y)->all, want.seek32(x, y)->all) << x << ", " << y;
            }
}

// The preview gathered block by block, as a reader places them: the blocks added in any order to
// several sets of sums (one a thread), the rest taken from the image, gives the pixel walk's
// whole preview.
TEST_P(FastEqualsReferencePreview, TheGatheredPreviewGivesThePixelWalksPreview)
{
    std::mt19937 rng(29);
    for (const bool byAlpha : {false, true})
        for (size_t i = 0; i < std::size(kPreviewCases); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << (byAlpha ? ", weighed by alpha" : ""));
            const PreviewCase &c = kPreviewCases[i];
            CBlockVMTC img(c.image.x, c.image.y);
            mixedBlocks(img, rng, c.floor, c.ceiling);
            const auto sums = CSmallenSums::plan(img, c.preview, c.view.x, c.view.y,
                                                 c.viewSize.x, c.viewSize.y, byAlpha);
            ASSERT_TRUE(sums);
            std::vector<int32_t> order(size_t(img.blockCount()));
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = int32_t(k);
            std::shuffle(order.begin(), order.end(), rng);
            // Three sets; about a quarter of the blocks left to the image.
            std::vector<std::vector<uint32_t>> sets(3, std::vector<uint32_t>(sums->words(), 0));
            std::vector<uint8_t> added(order.size(), 0);
            for (const int32_t k : order) {
                if (rng() % 4 == 0)
                    continue;
                const SBlockPack &pack = img.blockAt(k);
                uint32_t *set = sets[rng() % sets.size()].data();
                if (pack.commit)
                    sums->addBlock(set, k, static_cast<const uint32_t *>(pack.vAddr.get()));
                else
                    sums->addColor(set, k, pack.bgCol);
                added[size_t(k)] = 1;
            }
            std::vector<uint32_t> total(sums->words(), 0);
            sums->addRest(total.data(), img, added.data());
            for (const auto &set : sets)
                for (size_t k = 0; k < total.size(); ++k)
                    total[k] += set[k];
            TMTC got(c.preview.x, c.preview.y), want(c.preview.x, c.preview.y);
            sums->draw(got, total.data());
            img.FilterSmallenPartByPixel(want, 0, 0, c.preview.x, c.preview.y, c.view.x, c.view.y,
                                         c.viewSize.x, c.viewSize.y, byAlpha);
            for (int32_t y = 0; y < c.preview.y; ++y)
                for (int32_t x = 0; x < c.preview.x; ++x)
                    ASSERT_EQ(got.seek32(x, y)->all, want.seek32(x, y)->all) << x << ", " << y;
        }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferencePreview);

TEST(FastEqualsReference, APreviewTheBlocksCannotGatherIsLeftToTheWalk)
{
    const CBlockVMTC img(100, 80);
    // A negative size, an empty destination, one too large for sets of sums to be small.
    EXPECT_FALSE(CSmallenSums::plan(img, {10, 10}, 0, 0, -100, 80, true));
    EXPECT_FALSE(CSmallenSums::plan(img, {0, 10}, 0, 0, 100, 80, true));
    EXPECT_FALSE(CSmallenSums::plan(img, {1000, 1000}, 0, 0, 100, 80, true));
    EXPECT_FALSE(CSmallenSums::plan(CBlockVMTC(0, 0), {10, 10}, 0, 0, 100, 80, true));
    EXPECT_TRUE(CSmallenSums::plan(img, {25, 20}, 0, 0, 100, 80, true));
}

TEST(FastEqualsReference, ZoomCacheReductionsDoNotDependOnTheThreadCount)
{
    std::mt19937 rng(5);
    TMTC src(301, 203);
    for (int32_t y = 0; y < src.height(); ++y)
        for (int32_t x = 0; x < src.width(); ++x)
            src.seek32(x, y)->all = uint32_t(rng()) & (rng() % 4 ? 0xFFFFFFFFu : 0x00FFFFFFu);
    using Reduce = void (*)(TMTC &, const TMTC &, const sBox &, bool, uint32_t);
    for (const Reduce reduce : {Reduce(cacheHalve), Reduce(cacheTwoThirds)})
        for (const bool weighted : {false, true}) {
            // The box reaches past the source: its pixels read the background there.
            const sBox box{3, 0, 160, 140};
            TMTC one(180, 150), all(180, 150);
            one.PixelFill(0x01020304), all.PixelFill(0x01020304);
            {
                const WorkThreadCount tc(1);
                reduce(one, src, box, weighted, 0x80FFFFFF);
            }
            reduce(all, src, box, weighted, 0x80FFFFFF);
            for (int32_t y = 0; y < one.height(); ++y)
                for (int32_t x = 0; x < one.width(); ++x)
                    ASSERT_EQ(one.seek32(x, y)->all, all.seek32(x, y)->all)
                        << x << ", " << y << (weighted ? " weighted" : "");
        }
}

class FastEqualsReferenceZoomCache : public EachSimdLevel
{
};

TEST_P(FastEqualsReferenceZoomCache, RowsGiveTheTapWalksPixels)
{
    struct Case
    {
        sSize src;
        sBox box; // of the cache
    };
    // Odd and even first and last columns, boxes ending exactly at the last inner tap and past
    // it, rows of whole vector groups reading up to the source's last column, sources of one to
    // three pixels, a box wholly outside the source.
    const Case cases[] = {
        {{301, 203}, {0, 0, 200, 136}}, {{300, 200}, {1, 1, 17, 9}},  {{97, 64}, {5, 2, 60, 41}},
        {{98, 65}, {30, 20, 40, 30}},   {{8, 8}, {0, 0, 6, 6}},       {{3, 3}, {0, 0, 3, 3}},
        {{2, 2}, {0, 0, 2, 2}},         {{1, 1}, {0, 0, 2, 2}},       {{40, 30}, {35, 25, 9, 9}},
        {{24, 24}, {0, 0, 16, 16}},     {{32, 32}, {0, 0, 16, 16}},   {{26, 20}, {1, 0, 16, 12}},
    };
    using Reduce = void (*)(TMTC &, const TMTC &, const sBox &, bool, uint32_t);
    const std::pair<Reduce, Reduce> reductions[] = {{cacheHalve, cacheHalveByPixel},
                                                    {cacheTwoThirds, cacheTwoThirdsByPixel}};
    std::mt19937 rng(23);
    for (int threads : {1, 0})
        for (size_t i = 0; i < std::size(cases); ++i)
            for (size_t r = 0; r < std::size(reductions); ++r)
                for (const bool weighted : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "case " << i << ", reduction " << r
                                                    << (weighted ? " weighted" : "")
                                                    << ", threads " << threads);
                    const WorkThreadCount tc(threads);
                    const Case &c = cases[i];
                    TMTC src(c.src.x, c.src.y);
                    for (int32_t y = 0; y < src.height(); ++y)
                        for (int32_t x = 0; x < src.width(); ++x)
                            src.seek32(x, y)->all =
                                rng() % 5 ? uint32_t(rng()) : 0xFFFFFFFFu * (rng() % 2);
                    TMTC got(210, 140), want(210, 140);
                    got.PixelFill(0x01020304), want.PixelFill(0x01020304);
                    reductions[r].first(got, src, c.box, weighted, 0x80FFFFFF);
                    reductions[r].second(want, src, c.box, weighted, 0x80FFFFFF);
                    for (int32_t y = 0; y < got.height(); ++y)
                        for (int32_t x = 0; x < got.width(); ++x)
                            ASSERT_EQ(got.seek32(x, y)->all, want.seek32(x, y)->all)
                                << x << ", " << y;
                }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceZoomCache);
