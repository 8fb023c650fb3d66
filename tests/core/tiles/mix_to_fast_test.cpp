// A layer mixed into a canvas (the display of a document that keeps its transparency) goes
// through the puts' row loops in bands of blocks over the work threads; the walk it replaced,
// piece after piece through the canvas's per-pixel mix, is the reference: every kind of block,
// boxes at and over the edges, faded and unfaded destinations, every opacity class, one and all
// threads, every vector level.
#include "core/block_test_support.h"

#include "core/base/numeric.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/each_simd_level.h"
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"

#include <gtest/gtest.h>

#include <random>

using namespace blocktest;

namespace {

void fillRandomly(TMTC &tc, std::mt19937 &rng)
{
    for (int32_t y = 0; y < tc.height(); ++y)
        for (int32_t x = 0; x < tc.width(); ++x)
            tc.seek32(x, y)->all = uint32_t(rng());
}

} // namespace

class FastEqualsReferenceMixTo : public EachSimdLevel
{
};
INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceMixTo);

TEST_P(FastEqualsReferenceMixTo, MixToGivesTheWalksPixels)
{
    const fptrPixelPut4core puts[] = {pixelMergeStd, pixelMergeMul, pixelMergeAdd,
                                      getBlendModeRow(TLayerMode::LM_SCR)->fnPutOnTP,
                                      pixelPutRandom};
    const uint32_t seed = 11;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int threads : {1, 3, 0}) {
        WorkThreadCount tc(threads);
        for (const SCanvasPlacement &c : canvasPlacements())
            for (const fptrPixelPut4core put : puts)
                for (const uint32_t dA : {255u, 170u, 0u})
                    for (const uint32_t sA : {0u, 1u, 128u, 255u, uint32_t(rng() % 256)}) {
                        SCOPED_TRACE(testing::Message()
                                     << c.name << ", threads " << threads << ", put "
                                     << (put == pixelMergeStd ? "merge" : "other") << ", dA " << dA
                                     << ", sA " << sA);
                        CBlockVMTC src(c.layer.x, c.layer.y);
                        randomKindsOfBlocks(src, rng);
                        TMTC ref(c.canvas.x, c.canvas.y);
                        fillRandomly(ref, rng);
                        TMTC got(ref);
                        const sBox box = c.box.w > 0 ? c.box : sBox{0, 0, c.layer.x, c.layer.y};
                        SRand dither;
                        randInit(dither, 77, 0, 255);
                        setRandomPut(pixelPutSrcAlpha, dither, 140);
                        const bool refOk = src.mixToReference(ref, c.at, box, dA, sA, put);
                        setRandomPut(pixelPutSrcAlpha, dither, 140);
                        const bool ok = src.mixTo(got, c.at, box, dA, sA, put);
                        EXPECT_EQ(ok, refOk);
                        ASSERT_EQ(pixels(got), pixels(ref));
                    }
    }
}

// The display's canvas colour goes in through the canvas's mask operation, four pixels at a time:
// each pixel of the clipped box becomes (data & mask) | (pixel & ~mask), every other pixel stays.
TEST(FastEqualsReference, CanvasMaskGivesTheBitwiseOperationOnEveryPixel)
{
    const uint32_t seed = 5;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const sBox boxes[] = {{0, 0, 37, 23}, {3, 2, 1, 1},     {5, 0, 1, 23},  {0, 7, 37, 1},
                          {6, 3, 9, 11},  {-4, -3, 50, 40}, {30, 20, 20, 9}};
    for (const sBox &box : boxes)
        for (const uint32_t mask : {0x00FFFFFFu, 0xFF000000u, uint32_t(rng())}) {
            TMTC tc(37, 23);
            fillRandomly(tc, rng);
            const std::vector<uint32_t> before = pixels(tc);
            const uint32_t data = uint32_t(rng());
            sBox b = box;
            ASSERT_TRUE(tc.maskImage(b, mask, data));
            for (int32_t y = 0; y < tc.height(); ++y)
                for (int32_t x = 0; x < tc.width(); ++x) {
                    const uint32_t was = before[size_t(y * tc.width() + x)];
                    const bool inside =
                        x >= box.x && y >= box.y && x < box.x + box.w && y < box.y + box.h;
                    ASSERT_EQ(tc.getColor(x, y), inside ? (data & mask) | (was & ~mask) : was)
                        << "box " << box << " pixel " << x << "," << y;
                }
        }
}
