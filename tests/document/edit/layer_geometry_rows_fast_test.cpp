// The turn and the halving of a layer read the source's block memory directly, a row or a block
// at a time: against the pixel walk (turn) and the scaler's walk (halving) on layers of every
// kind of content, sizes that end inside a block, uniform blocks of several colours, a coloured
// outside, on one, three and all threads and (halving) at every vector level.
#include "document/edit/layer_geometry.h"

#include "core/pixel/each_simd_level.h"
#include "core/pixel/pixel_kinds.h"
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"
#include "geometry_fixtures.h"
#include "support/block_memory.h"
#include "support/captured_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

const SPixelKind kLayerContents[] = {
    opaquePixels(),
    clearPixels(),
    mixedAlphaPixels(),
    // Alpha constant over 2 x 2 squares and smooth colours, with noise here and there.
    {"smooth",
     [](int32_t x, int32_t y, std::mt19937 &rng) {
         const uint32_t a = 255 - uint32_t((x / 2 * 7 + y / 2 * 3) % 256);
         const uint32_t n = rng() % 16 == 0 ? uint32_t(rng()) & 0xFF : 0;
         return a << 24 | uint32_t((x + n) & 0xFF) | uint32_t(y & 0xFF) << 8 |
                uint32_t((x + y) & 0xFF) << 16;
     }},
    // Few alphas and levels: weighted means on and a hair off whole numbers.
    {"ties",
     [](int32_t, int32_t, std::mt19937 &rng) {
         static const uint8_t alphas[] = {0, 1, 2, 3, 33, 67, 100, 255};
         return uint32_t(alphas[rng() % 8]) << 24 | (rng() % 4) << 16 | (rng() % 8);
     }},
};

// A layer of the content with some whole blocks made uniform in a colour of their own (one
// with alpha, one clear but coloured, one the image's default) and given back their memory.
std::unique_ptr<CLayerData> layerOfContent(const SPixelKind &content, sSize size, sPos vp,
                                           sSize paper, std::mt19937 &rng)
{
    auto ld = geoLayer(size.x, size.y, vp, paper);
    if (!ld)
        return nullptr;
    CBlockVMTC &img = *ld->imageTC;
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x)
            img.setPixel(x, y, content.make(x, y, rng));
    const uint32_t flats[] = {0x80336699u, 0x00123456u, CBlockVMTC::kInitColor};
    const sSize grid = img.getRepSize();
    for (int32_t i = 0; i < grid.x * grid.y; i += 3) {
        const int32_t bx = i % grid.x, by = i / grid.x;
        for (int32_t y = by * 32; y < std::min(size.y, by * 32 + 32); ++y)
            for (int32_t x = bx * 32; x < std::min(size.x, bx * 32 + 32); ++x)
                img.setPixel(x, y, flats[i / 3 % 3]);
    }
    img.shrinkMemory();
    return ld;
}

struct LayerShape
{
    sSize layer;
    sPos viewPos;
    sSize paper;
};

TEST(FastEqualsReference, TurnedRowsGiveThePixelWalksLayer)
{
    // One pixel, one row, one column, sizes ending inside a block, a layer off the paper.
    const LayerShape shapes[] = {
        {{1, 1}, {0, 0}, {1, 1}},     {{45, 1}, {0, 0}, {45, 1}},     {{1, 38}, {0, 0}, {1, 38}},
        {{67, 45}, {0, 0}, {67, 45}}, {{97, 70}, {20, -9}, {80, 64}},
    };
    const float angles[] = {0.0f, 30.0f, -137.5f, 90.0f, 180.0f, 359.99f, 0.001f, -45.0f};
    uint32_t seed = 5;
    for (int threads : {1, 3, 0}) {
        WorkThreadCount tc(threads);
        for (const SPixelKind &content : kLayerContents)
            for (const LayerShape &s : shapes)
                for (bool weighted : {false, true}) {
                    std::mt19937 rng(++seed);
                    auto src = layerOfContent(content, s.layer, s.viewPos, s.paper, rng);
                    ASSERT_NE(src, nullptr);
                    // A coloured outside for every other layer: the outside squares mix it.
                    if (seed % 2)
                        src->imageTC->setInitColor(0x7F80C040u);
                    const float degrees = angles[seed % std::size(angles)];
                    SCOPED_TRACE(testing::Message()
                                 << content.name << " " << s.layer.x << "x" << s.layer.y << " at "
                                 << degrees << (weighted ? " weighted" : "") << ", threads "
                                 << threads << ", seed " << seed);
                    auto ref = makeRotatedLayerByPixel(s.paper, *src, degrees, weighted);
                    auto got = weighted ? makeRotatedLayer2(s.paper, *src, degrees)
                                        : makeRotatedLayer(s.paper, *src, degrees);
                    ASSERT_NE(ref, nullptr);
                    ASSERT_NE(got, nullptr);
                    expectSameLayer(*got, *ref);
                }
    }
}

// A turned layer large enough for two bands of block rows on many threads: the same layer as on
// one thread, and when block memory runs out in the first band (while the next one is being
// worked out) or in the last one, no layer and the source untouched.
TEST(FastEqualsReference, TurnedBandsGiveTheOneThreadLayerOrFailWhole)
{
    CapturedMessages messages;
    auto src = geoLayer(2100, 2100, {0, 0}, {2100, 2100});
    ASSERT_NE(src, nullptr);
    std::mt19937 rng(19);
    for (int32_t y = 0; y < 2100; y += 3)
        for (int32_t x = y % 7; x < 2100; x += 5)
            src->imageTC->setPixel(x, y, uint32_t(rng()));
    const auto before = pixelsOf(*src->imageTC);
    std::unique_ptr<CLayerData> one;
    {
        WorkThreadCount tc(1);
        one = makeRotatedLayer({2100, 2100}, *src, 0.5f);
    }
    ASSERT_NE(one, nullptr);
    int32_t committed = 0;
    for (int32_t i = 0; i < one->imageTC->blockCount(); ++i)
        committed += one->imageTC->blockAt(i).commit ? 1 : 0;
    ASSERT_GT(committed, 1000);
    for (int threads : {3, 0}) {
        WorkThreadCount tc(threads);
        for (int limit : {10, committed - 50}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << ", limit " << limit);
            ScopedBlockMemoryLimit memory(limit);
            EXPECT_EQ(makeRotatedLayer({2100, 2100}, *src, 0.5f), nullptr);
        }
        auto many = makeRotatedLayer({2100, 2100}, *src, 0.5f);
        ASSERT_NE(many, nullptr);
        expectSameLayer(*many, *one);
    }
    EXPECT_EQ(pixelsOf(*src->imageTC), before);
}

class FastEqualsReferenceLayerHalving : public EachSimdLevel
{
};

TEST_P(FastEqualsReferenceLayerHalving, HalvedBlocksGiveTheScalersWalk)
{
    const LayerShape shapes[] = {
        {{2, 2}, {0, 0}, {2, 2}},
        {{2, 90}, {0, 0}, {2, 90}},
        {{130, 2}, {0, 0}, {130, 2}},
        {{134, 98}, {0, 0}, {134, 98}},
        {{192, 128}, {-30, 12}, {150, 100}},
    };
    uint32_t seed = 77;
    for (int threads : {1, 3, 0}) {
        WorkThreadCount tc(threads);
        for (const SPixelKind &content : kLayerContents)
            for (const LayerShape &s : shapes)
                for (bool weighted : {false, true}) {
                    std::mt19937 rng(++seed);
                    SCOPED_TRACE(testing::Message()
                                 << content.name << " " << s.layer.x << "x" << s.layer.y
                                 << (weighted ? " weighted" : "") << ", threads " << threads
                                 << ", seed " << seed);
                    auto src = layerOfContent(content, s.layer, s.viewPos, s.paper, rng);
                    ASSERT_NE(src, nullptr);
                    const int32_t w = s.layer.x / 2, h = s.layer.y / 2;
                    auto ref = makeZoomedLayerByWalk(s.paper, *src, w, h, weighted);
                    auto got = weighted ? makeZoomedLayer2(s.paper, *src, w, h)
                                        : makeZoomedLayer(s.paper, *src, w, h);
                    ASSERT_NE(ref, nullptr);
                    ASSERT_NE(got, nullptr);
                    expectSameLayer(*got, *ref);
                }
    }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceLayerHalving);

} // namespace
