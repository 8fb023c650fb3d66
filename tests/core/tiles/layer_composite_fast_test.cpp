// layerBlt blends rows of blocks over the work threads after giving blocks their memory in the
// walk's order (a fresh block filled just before its first piece, a piece in one call of the
// put's box loop where it has one); the one-piece-at-a-time walk it replaced is the reference, at
// each vector level, on one thread and on all, for aligned and unaligned pieces, every kind of
// block, and memory that runs out midway.
#include "core/block_test_support.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/each_simd_level.h"

#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"

#include <gtest/gtest.h>

#include <random>

using namespace blocktest;

namespace {

void expectSameImage(const CBlockVMTC &a, const CBlockVMTC &b)
{
    ASSERT_EQ(committedBlocks(a), committedBlocks(b));
    for (int32_t i = 0; i < a.blockCount(); ++i) {
        ASSERT_EQ(bool(a.blockAt(i).commit), bool(b.blockAt(i).commit)) << "block " << i;
        if (!a.blockAt(i).commit) {
            ASSERT_EQ(a.blockAt(i).bgCol.all, b.blockAt(i).bgCol.all) << "block " << i;
        }
    }
    EXPECT_EQ(pixels(a), pixels(b));
}

class FastEqualsReferenceLayerBlt : public EachSimdLevel
{
};
INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceLayerBlt);

TEST_P(FastEqualsReferenceLayerBlt, BlendsAsTheSequentialWalk)
{
    struct Case
    {
        const char *name;
        sPos at;
        sBox box; // w or h 0: the whole source
        TLayerMode mode;
        uint8_t trans;
        int commits; // blocks that can still be had (-1: no limit)
    };
    const Case cases[] = {
        {"aligned, normal, opaque", {0, 0}, {0, 0, 0, 0}, TLayerMode::LM_STD, 255, -1},
        {"aligned, half opacity", {32, 64}, {0, 0, 0, 0}, TLayerMode::LM_STD, 128, -1},
        {"unaligned, multiply", {-13, 21}, {0, 0, 0, 0}, TLayerMode::LM_MUL, 200, -1},
        {"unaligned box, screen", {45, 7}, {17, 9, 150, 130}, TLayerMode::LM_SCR, 255, -1},
        {"off the top left", {-70, -40}, {0, 0, 0, 0}, TLayerMode::LM_ADD, 90, -1},
        {"memory runs out", {5, 3}, {0, 0, 0, 0}, TLayerMode::LM_STD, 255, 12},
        {"odd box, normal, half opacity", {3, 37}, {1, 2, 61, 97}, TLayerMode::LM_STD, 128, -1},
        {"odd box, normal, opaque", {66, -5}, {31, 33, 67, 35}, TLayerMode::LM_STD, 255, -1},
    };
    std::mt19937 rng(3);
    for (int threads : {1, 0}) {
        WorkThreadCount tc(threads);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
            CBlockVMTC src(200, 170), ref(230, 190);
            randomKindsOfBlocks(src, rng);
            randomKindsOfBlocks(ref, rng);
            CBlockVMTC got(ref);
            FakeLayer layer;
            layer.mode = c.mode;
            layer.trans = c.trans;
            const sBox box = c.box.w > 0 ? c.box : sBox{0, 0, src.width(), src.height()};
            bool refOk = false, ok = false;
            {
                const OutOfMemory oom(c.commits);
                refOk = ref.layerBltSequential(src, layer, c.at, box);
            }
            {
                const OutOfMemory oom(c.commits);
                ok = got.layerBlt(src, layer, c.at, box);
            }
            EXPECT_EQ(ok, refOk);
            EXPECT_EQ(ok, c.commits < 0);
            expectSameImage(got, ref);
            const sRect r = ref.getValidateBlock(), g = got.getValidateBlock();
            EXPECT_TRUE(g.x0 == r.x0 && g.y0 == r.y0 && g.x1 == r.x1 && g.y1 == r.y1);
        }
    }
}

// The merge's chain: an opaque layer, then layers of clear, opaque and partly clear pixels at
// opacities 255 and 128 in turn, composed bottom up into a fresh image (every block given its
// memory and its first pixels by the chain), and into images whose blocks are uniform opaque,
// uniform partly clear, or of any kind.
TEST_P(FastEqualsReferenceLayerBlt, ComposesAChainAsTheSequentialWalk)
{
    std::mt19937 rng(11);
    std::vector<CBlockVMTC> layers;
    layers.reserve(5);
    for (int i = 0; i < 5; ++i) {
        CBlockVMTC &layer = layers.emplace_back(131, 97);
        ASSERT_TRUE(layer.isEnable());
        for (int32_t y = 0; y < layer.height(); ++y)
            for (int32_t x = 0; x < layer.width(); ++x) {
                uint32_t c = uint32_t(rng());
                const uint32_t pick = (c >> 24) & 3;
                if (i == 0 || pick == 0)
                    c |= 0xFF000000u;
                else if (pick == 1)
                    c &= 0x00FFFFFFu;
                ASSERT_TRUE(layer.setPixel(x, y, c));
            }
        if (i > 0)
            randomKindsOfBlocks(layer, rng); // uniform and flat blocks among the noisy ones
    }
    const sPos offsets[] = {{0, 0}, {-9, 13}, {40, 3}};
    const uint32_t grounds[] = {CBlockVMTC::kInitColor, 0xFF203040u, 0x80A0B0C0u, 0};
    for (int threads : {1, 0}) {
        WorkThreadCount tc(threads);
        for (const sPos &at : offsets)
            for (uint32_t ground : grounds) {
                SCOPED_TRACE(testing::Message() << "at " << at << ", ground " << std::hex << ground
                                                << ", threads " << threads);
                CBlockVMTC ref(150, 120);
                if (ground == 0)
                    randomKindsOfBlocks(ref, rng);
                else
                    ASSERT_TRUE(ref.PixelFill(ground));
                CBlockVMTC got(ref);
                for (size_t i = 0; i < layers.size(); ++i) {
                    FakeLayer layer;
                    layer.mode = TLayerMode::LM_STD;
                    layer.trans = i % 2 == 0 ? 255 : 128;
                    const sBox box{0, 0, layers[i].width(), layers[i].height()};
                    ASSERT_TRUE(ref.layerBltSequential(layers[i], layer, at, box));
                    ASSERT_TRUE(got.layerBlt(layers[i], layer, at, box));
                }
                expectSameImage(got, ref);
            }
    }
}

// The merges of one layer into another (merge down, merge visible keeping transparency: normal,
// multiply and add) go the layer put's way when the destination keeps its opacity: the same
// pixels as the sequential mix, which also gives memory to blocks that a clear source leaves as
// they were (so only the pixels are compared), for every kind of block, opacity and offset, and
// in a chain.
TEST_P(FastEqualsReferenceLayerBlt, MergesAsTheSequentialMix)
{
    struct Case
    {
        const char *name;
        sPos at;
        sBox box; // w or h 0: the whole source
        uint32_t sA;
    };
    const Case cases[] = {
        {"aligned, opaque", {0, 0}, {0, 0, 0, 0}, 255},
        {"aligned, half opacity", {32, 64}, {0, 0, 0, 0}, 128},
        {"unaligned", {-13, 21}, {0, 0, 0, 0}, 200},
        {"unaligned box", {45, 7}, {17, 9, 150, 130}, 255},
        {"off the top left", {-70, -40}, {0, 0, 0, 0}, 90},
        {"no opacity", {5, 3}, {0, 0, 0, 0}, 0},
    };
    std::mt19937 rng(17);
    for (int threads : {1, 0}) {
        WorkThreadCount tc(threads);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
            std::vector<CBlockVMTC> layers;
            layers.reserve(3);
            for (int i = 0; i < 3; ++i)
                randomKindsOfBlocks(layers.emplace_back(200, 170), rng);
            CBlockVMTC ref(230, 190);
            randomKindsOfBlocks(ref, rng);
            CBlockVMTC got(ref);
            for (const fptrPixelPut4core put : {pixelMergeStd, pixelMergeMul, pixelMergeAdd})
                for (const CBlockVMTC &src : layers) {
                    const sBox box = c.box.w > 0 ? c.box : sBox{0, 0, src.width(), src.height()};
                    ASSERT_TRUE(ref.mixWithSequential(src, c.at, box, 255, c.sA, put));
                    ASSERT_TRUE(got.mixWith(src, c.at, box, 255, c.sA, put));
                    ASSERT_EQ(pixels(got), pixels(ref));
                }
        }
    }
}

// A merge whose memory runs out says so, whichever way it goes.
TEST(FastEqualsReferenceMix, AStandardMergeShortOfMemoryFails)
{
    std::mt19937 rng(19);
    CBlockVMTC src(200, 170), dst(230, 190);
    randomKindsOfBlocks(src, rng);
    const OutOfMemory oom(3);
    EXPECT_FALSE(dst.mixWith(src, {5, 3}, {0, 0, 200, 170}, 255, 255, pixelMergeStd));
}

// An image put into itself reads blocks that the same blit gives memory to: a clear block that
// an earlier piece gives memory and pixels is then read as a source (this put wrote through a
// block without memory before), on one thread or on all; a merge into itself likewise.
TEST_P(FastEqualsReferenceLayerBlt, PutsAnImageIntoItselfAsTheSequentialWalk)
{
    std::mt19937 rng(5);
    for (int threads : {1, 0}) {
        WorkThreadCount tc(threads);
        for (const sPos &at : {sPos{40, 0}, sPos{-40, 0}, sPos{-45, -3}}) {
            SCOPED_TRACE(testing::Message() << "at " << at << ", threads " << threads);
            CBlockVMTC ref(120, 100);
            randomKindsOfBlocks(ref, rng);
            CBlockVMTC got(ref), refMix(ref), gotMix(ref);
            FakeLayer layer;
            layer.mode = TLayerMode::LM_STD;
            layer.trans = 200;
            ref.layerBltSequential(ref, layer, at, {0, 0, 120, 100});
            got.layerBlt(got, layer, at, {0, 0, 120, 100});
            expectSameImage(got, ref);
            refMix.mixWithSequential(refMix, at, {0, 0, 120, 100}, 255, 200, pixelMergeStd);
            gotMix.mixWith(gotMix, at, {0, 0, 120, 100}, 255, 200, pixelMergeStd);
            expectSameImage(gotMix, refMix);
        }
    }
}

} // namespace
