// What loading and duplicating a page-size layer spread over the work threads gives what the
// one-thread walks gave:
// - a layer into a canvas (the work image of a document) in bands of blocks: every kind of block,
//   boxes at and over the edges, copied, blended and skipped opacities, with and without the skip
//   of clear blocks;
// - a layer's blocks into another layer: every block's commit state, colour and bytes, and the
//   trace, also when memory runs out part-way;
// on one and on all threads.
#include "core/block_test_support.h"

#include "core/pixel/each_simd_level.h"
#include "core/tiles/work_thread_count.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace blocktest;

class FastEqualsReferenceBltTo : public EachSimdLevel
{
};
INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceBltTo);

TEST_P(FastEqualsReferenceBltTo, BandsOverTheThreadsGiveTheWalksPixels)
{
    const uint32_t seed = 23;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int threads : {1, 3, 0}) {
        WorkThreadCount count(threads);
        for (const SCanvasPlacement &c : canvasPlacements())
            for (const bool fast : {false, true})
                for (const uint32_t alpha : {255u, 128u, 1u, 0u}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads
                                                    << ", fast " << fast << ", alpha " << alpha);
                    CBlockVMTC src(c.layer.x, c.layer.y);
                    randomKindsOfBlocks(src, rng);
                    TMTC ref(c.canvas.x, c.canvas.y);
                    fillCanvas(ref, rng);
                    TMTC got(ref);
                    const sBox box = c.box.w > 0 ? c.box : sBox{0, 0, c.layer.x, c.layer.y};
                    const bool refOk = src.bltTo(ref, c.at, box, alpha, fast);
                    const bool ok = src.bltToParallel(got, c.at, box, alpha, fast);
                    EXPECT_EQ(ok, refOk);
                    ASSERT_EQ(pixels(got), pixels(ref));
                }
    }
}

namespace {

// Everything a layer image holds, block by block: commit state, uniform colour, the block's
// bytes when committed (those past the image edge too); then the trace rectangles.
std::vector<uint32_t> blockState(const CBlockVMTC &img)
{
    std::vector<uint32_t> v;
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        const SBlockPack &pack = img.blockAt(i);
        v.push_back(pack.commit ? 1 : 0);
        v.push_back(pack.bgCol.all);
        if (pack.commit) {
            const auto *px = static_cast<const uint32_t *>(pack.vAddr.get());
            v.insert(v.end(), px, px + 32 * 32);
        }
    }
    const SRectTracer &t = img.getTrace();
    v.push_back(uint32_t(t.cnt));
    for (int32_t k = 0; k < t.cnt; ++k) {
        const sRect &r = t.rects[size_t(k)];
        v.insert(v.end(), {uint32_t(r.x0), uint32_t(r.y0), uint32_t(r.x1), uint32_t(r.y1)});
    }
    return v;
}

} // namespace

TEST(FastEqualsReference, LayerCopyGivesTheBlockByBlockCopy)
{
    struct Case
    {
        const char *name;
        sSize src, dst;
    };
    const Case cases[] = {
        {"same size", {300, 170}, {300, 170}},
        {"source larger", {260, 200}, {100, 90}},
        {"source smaller", {70, 45}, {200, 130}},
        {"1 x 1", {1, 1}, {1, 1}},
    };
    const uint32_t seed = 41;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (int threads : {1, 0}) {
        WorkThreadCount count(threads);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
            CBlockVMTC src(c.src.x, c.src.y);
            randomKindsOfBlocks(src, rng);
            // The destination already holds blocks of every kind, some to be overwritten,
            // some released.
            CBlockVMTC ref(c.dst.x, c.dst.y);
            randomKindsOfBlocks(ref, rng);
            CBlockVMTC got(c.dst.x, c.dst.y);
            ASSERT_TRUE(got.simpleCopyByBlock(ref));
            const bool refOk = ref.simpleCopyByBlock(src);
            const bool ok = got.simpleCopy(src);
            EXPECT_TRUE(refOk);
            EXPECT_EQ(ok, refOk);
            ASSERT_EQ(blockState(got), blockState(ref));
        }
    }
}

// Memory running out part-way stops the copy at the same block, the blocks before it copied, the
// user warned once.
TEST(FastEqualsReference, LayerCopyStopsWhereTheBlockByBlockCopyStops)
{
    const uint32_t seed = 43;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    CBlockVMTC src(200, 150);
    randomKindsOfBlocks(src, rng);
    const int committed = committedBlocks(src);
    ASSERT_GT(committed, 4);
    for (const int allowed : {0, 1, committed / 2, committed - 1}) {
        SCOPED_TRACE(testing::Message() << "commits allowed " << allowed);
        CBlockVMTC ref(200, 150), got(200, 150);
        int refWarnings = 0;
        bool refOk = false, ok = false;
        {
            OutOfMemory oom(allowed);
            refOk = ref.simpleCopyByBlock(src);
            refWarnings = oom.warnings;
        }
        {
            OutOfMemory oom(allowed);
            ok = got.simpleCopy(src);
            EXPECT_EQ(oom.warnings, refWarnings);
        }
        EXPECT_FALSE(refOk);
        EXPECT_EQ(ok, refOk);
        EXPECT_EQ(refWarnings, 1);
        EXPECT_EQ(committedBlocks(got), allowed);
        ASSERT_EQ(blockState(got), blockState(ref));
    }
}

// Loading a layer over a canvas that holds another layer of the same size writes only the blocks
// where the two may differ; the canvas ends as a whole load leaves it, around the layer too.
TEST(FastEqualsReference, ALoadOverTheHeldLayerGivesTheWholeLoad)
{
    struct Case
    {
        const char *name;
        // Makes the layer to load from the held one.
        void (*make)(CBlockVMTC &layer, const CBlockVMTC &held, std::mt19937 &rng);
    };
    const Case cases[] = {
        {"a new clear layer", [](CBlockVMTC &, const CBlockVMTC &, std::mt19937 &) {}},
        {"a layer of one colour",
         [](CBlockVMTC &l, const CBlockVMTC &, std::mt19937 &) { l.fillImageAll(0x80123456); }},
        {"a copy of the held one",
         [](CBlockVMTC &l, const CBlockVMTC &h, std::mt19937 &) { l.simpleCopyByBlock(h); }},
        {"another layer",
         [](CBlockVMTC &l, const CBlockVMTC &, std::mt19937 &rng) { randomKindsOfBlocks(l, rng); }},
    };
    const uint32_t seed = 47;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const sSize size{300, 170};
    for (int threads : {1, 0}) {
        WorkThreadCount count(threads);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
            CBlockVMTC held(size.x, size.y), layer(size.x, size.y);
            randomKindsOfBlocks(held, rng);
            c.make(layer, held, rng);
            // The canvas is larger than the layers, as a work image grown by a larger layer.
            TMTC ref(size.x + 40, size.y + 9);
            fillCanvas(ref, rng);
            ASSERT_TRUE(held.bltToParallel(ref, {0, 0}, {0, 0, size.x, size.y}, 255, false));
            TMTC got(ref);
            ASSERT_TRUE(layer.bltToParallel(ref, {0, 0}, {0, 0, size.x, size.y}, 255, false));
            ASSERT_TRUE(layer.bltChangesTo(got, held.blockStates()));
            ASSERT_EQ(pixels(got), pixels(ref));
        }
    }
}

// A copy of the held layer, declared so, is loaded by writing nothing: the canvas holds its
// pixels already. Declared over a layer of another size, it is refused as any load is.
TEST(FastEqualsReference, ACopyOfTheHeldLayerIsLoadedWithoutWriting)
{
    std::mt19937 rng(59);
    CBlockVMTC held(130, 70), copy(130, 70);
    randomKindsOfBlocks(held, rng);
    copy.simpleCopyByBlock(held);
    TMTC canvas(150, 70);
    fillCanvas(canvas, rng);
    ASSERT_TRUE(held.bltToParallel(canvas, {0, 0}, {0, 0, 130, 70}, 255, false));
    const TMTC before(canvas);
    CBlockVMTC::SBlockStates same;
    same.size = held.FPSZ();
    same.copyOfHeld = true;
    EXPECT_TRUE(copy.bltChangesTo(canvas, same));
    EXPECT_EQ(pixels(canvas), pixels(before));
    same.size = {131, 70};
    EXPECT_FALSE(copy.bltChangesTo(canvas, same));
}

// A held layer of another size, or a canvas too small for the layer, is not loaded over.
TEST(FastEqualsReference, ALoadOverALayerOfAnotherSizeWritesNothing)
{
    std::mt19937 rng(53);
    CBlockVMTC layer(120, 80), held(121, 80);
    randomKindsOfBlocks(layer, rng);
    for (const sSize canvas : {sSize{121, 80}, sSize{119, 80}}) {
        TMTC tc(canvas.x, canvas.y);
        fillCanvas(tc, rng);
        const TMTC before(tc);
        EXPECT_FALSE(layer.bltChangesTo(tc, (canvas.x == 121 ? held : layer).blockStates()));
        EXPECT_EQ(pixels(tc), pixels(before));
    }
}
