// The free transform's mapping in vector rows (four pixels solved at once, runs of area averages,
// nearest pixels composited four at a time) against the pixel walk, at every vector level, on one,
// three and all threads: turned, enlarged, strongly reduced, sheared and perspective frames (with
// upright sides, where the solver takes its other divisors), frames crossing the layer's edges or
// off it, bow-ties, sources of one pixel's width or height, over a layer whose pixels are empty,
// partly covered or opaque; the selection's bytes mapped the same way; a simple move. And the hole
// put back under the frame, its block copies spread over the threads, against the copy block by
// block.
#include "document/transform/transform_mapping.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/pixel/each_simd_level.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "same_pixels.h"
#include "support/block_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

class FastEqualsReferenceTransformRows : public EachSimdLevel
{
  protected:
    void TearDown() override
    {
        setWorkThreads(0);
        EachSimdLevel::TearDown();
    }
};

// A source of w x h content inside its transparent ring: mostly opaque, some transparent, some
// partly covered.
void fillLifted(TMTC &src, std::mt19937 &rng)
{
    const int32_t w = src.width() - 2, h = src.height() - 2;
    for (int32_t y = 0; y < h + 2; ++y)
        for (int32_t x = 0; x < w + 2; ++x) {
            uint32_t px = uint32_t(rng());
            const uint32_t kind = rng() % 5;
            px = kind == 0 ? px & 0x00FFFFFFu : kind == 1 ? px : px | 0xFF000000u;
            src.seek32(x, y)->all =
                (x == 0 || y == 0 || x == w + 1 || y == h + 1) ? 0x00FFFFFFu : px;
        }
}

// A layer with parts empty (uncommitted), parts covered by transparent, partly covered and opaque
// pixels.
void fillLayer(CBlockVMTC &img, std::mt19937 &rng)
{
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x) {
            if ((x / 32 + y / 32) % 3 == 0)
                continue;
            const uint32_t kind = rng() % 3;
            const uint32_t px = uint32_t(rng());
            img.setPixel(x, y, kind == 0 ? px & 0x00FFFFFFu : kind == 1 ? px : px | 0xFF000000u);
        }
}

} // namespace

TEST_P(FastEqualsReferenceTransformRows, OnEveryKindOfFrame)
{
    // Corners P0 to P3 relative to the layer, and the content's size.
    struct Case
    {
        const char *name;
        int32_t w, h;
        sFPos P[4];
    };
    const Case cases[] = {
        {"turned reduction", 150, 120, {{30, 10}, {160, 60}, {120, 170}, {-10, 120}}},
        {"enlargement", 40, 30, {{20.5f, 15.25f}, {180.5f, 15.25f}, {180.5f, 150.75f}, {20.5f, 150.75f}}},
        {"strong reduction", 190, 160, {{40, 40}, {90, 52}, {80, 99}, {28, 87}}},
        {"sheared", 90, 70, {{10, 20}, {110, 20}, {150, 110}, {50, 110}}},
        {"perspective", 120, 100, {{15, 12}, {185, 40}, {160, 150}, {35, 160}}},
        {"bow-tie", 90, 60, {{30, 30}, {150, 40}, {40, 140}, {160, 130}}},
        {"past the edges", 200, 170, {{-60, -40}, {230, -20}, {250, 200}, {-30, 190}}},
        {"off the layer", 30, 30, {{-300, 40}, {-260, 40}, {-260, 70}, {-300, 70}}},
        {"one pixel", 1, 1, {{50, 50}, {90, 55}, {85, 95}, {45, 90}}},
        {"a frame of a few pixels", 190, 160, {{60, 60}, {65, 61}, {64, 66}, {59, 65}}},
        {"one column", 1, 80, {{60, 20}, {90, 30}, {70, 130}, {40, 120}}},
        {"one row", 80, 1, {{20, 60}, {150, 50}, {160, 70}, {30, 80}}},
        {"keystone with an upright side", 100, 90, {{20, 20}, {150, 40}, {150, 140}, {20, 160}}},
        {"sheared up with upright sides", 100, 90, {{20, 20}, {150, 60}, {150, 180}, {20, 140}}},
        {"a hair off whole pixels", 64, 64, {{10.0001f, 9.9999f}, {74.0001f, 9.9999f}, {74.0001f, 73.9999f}, {10.0001f, 73.9999f}}},
    };
    std::mt19937 rng(59);
    for (const int threads : {1, 3, 0}) {
        setWorkThreads(threads);
        for (const Case &c : cases)
            for (const bool aa : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << (aa ? ", area average" : ", nearest")
                                                << ", threads " << threads);
                TMTC src(c.w + 2, c.h + 2);
                fillLifted(src, rng);
                CBlockVMTC got(203, 181), want(203, 181);
                std::mt19937 same = rng;
                fillLayer(got, rng);
                fillLayer(want, same);
                EXPECT_EQ(mapImageContent(got, src, c.P, aa),
                          mapImageContentByPixel(want, src, c.P, aa));
                for (int32_t b = 0; b < got.blockCount(); ++b)
                    ASSERT_EQ(got.blockAt(b).commit, want.blockAt(b).commit) << "block " << b;
                ASSERT_NO_FATAL_FAILURE(expectSamePixels(got, want));
            }
    }
}

TEST_P(FastEqualsReferenceTransformRows, OnRandomFrames)
{
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const auto coord = [&](float lo, float hi) {
            const float v = lo + (hi - lo) * float(rng() % 10000) / 10000.0f;
            return rng() % 4 == 0 ? std::round(v) + (rng() % 2 ? 0.5f : 0.0f) : v;
        };
        const int32_t w = 1 + int32_t(rng() % 140), h = 1 + int32_t(rng() % 140);
        sFPos P[4] = {{coord(-40, 90), coord(-40, 90)}, {coord(60, 220), coord(-40, 90)},
                      {coord(60, 220), coord(60, 200)}, {coord(-40, 90), coord(60, 200)}};
        if (seed % 5 == 0) // a parallelogram: the solver's linear case
            P[2] = {P[1].x + P[3].x - P[0].x, P[1].y + P[3].y - P[0].y};
        const bool aa = seed % 2 == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (aa ? ", area average" : ", nearest"));
        setWorkThreads(seed % 3 == 0 ? 1 : 0);
        TMTC src(w + 2, h + 2);
        fillLifted(src, rng);
        CBlockVMTC got(190, 170), want(190, 170);
        std::mt19937 same = rng;
        fillLayer(got, rng);
        fillLayer(want, same);
        EXPECT_EQ(mapImageContent(got, src, P, aa), mapImageContentByPixel(want, src, P, aa));
        ASSERT_NO_FATAL_FAILURE(expectSamePixels(got, want));
    }
}

TEST_P(FastEqualsReferenceTransformRows, ForTheSelection)
{
    for (uint32_t seed = 1; seed <= 45; ++seed) {
        std::mt19937 rng(seed);
        const auto coord = [&](float lo, float hi) {
            const float v = lo + (hi - lo) * float(rng() % 10000) / 10000.0f;
            return rng() % 4 == 0 ? std::round(v) + (rng() % 2 ? 0.5f : 0.0f) : v;
        };
        const int32_t w = 1 + int32_t(rng() % 120), h = 1 + int32_t(rng() % 120);
        sFPos P[4] = {{coord(-40, 90), coord(-40, 90)}, {coord(60, 220), coord(-40, 90)},
                      {coord(60, 220), coord(60, 200)}, {coord(-40, 90), coord(60, 200)}};
        if (seed % 5 == 0) // a parallelogram
            P[2] = {P[1].x + P[3].x - P[0].x, P[1].y + P[3].y - P[0].y};
        if (seed % 7 == 0) // upright sides
            P[3].x = P[0].x, P[2].x = P[1].x;
        const bool simple = seed % 9 == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (simple ? ", a simple move" : ""));
        setWorkThreads(seed % 3 == 0 ? 1 : seed % 3 == 1 ? 3 : 0);
        TChannel content(w, h), got(197, 173), want(197, 173);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *content.seek8(x, y) = uint8_t(rng());
        for (int32_t y = 0; y < got.height(); ++y)
            for (int32_t x = 0; x < got.width(); ++x)
                *got.seek8(x, y) = *want.seek8(x, y) = uint8_t(rng() % 3 == 0 ? rng() : 0);
        mapMaskContent(got, content, P, simple);
        mapMaskContentByPixel(want, content, P, simple);
        ASSERT_NO_FATAL_FAILURE(expectSamePixels(got, want));
    }
}

TEST_P(FastEqualsReferenceTransformRows, ForASimpleMove)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const int32_t w = 1 + int32_t(rng() % 150), h = 1 + int32_t(rng() % 150);
        // The frame's top-left anywhere from off the left and top to off the right and bottom.
        const float x0 = float(int32_t(rng() % 300) - 100) + (rng() % 2 ? 0.5f : 0.25f);
        const float y0 = float(int32_t(rng() % 280) - 100) + (rng() % 2 ? 0.5f : 0.0f);
        const sFPos P[4] = {{x0, y0}, {x0 + float(w), y0}, {x0 + float(w), y0 + float(h)},
                            {x0, y0 + float(h)}};
        // Some moves run out of block memory part of the way over an empty layer.
        const bool limited = seed % 5 == 4;
        const int commits = limited ? int(rng() % 10) : 1 << 20;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", commits " << commits);
        setWorkThreads(seed % 3 == 0 ? 1 : seed % 3 == 1 ? 3 : 0);
        TMTC src(w + 2, h + 2);
        fillLifted(src, rng);
        CBlockVMTC got(190, 170), want(190, 170);
        if (!limited) {
            std::mt19937 same = rng;
            fillLayer(got, rng);
            fillLayer(want, same);
        }
        bool gotOk, wantOk;
        {
            ScopedBlockMemoryLimit limit(commits);
            gotOk = simpleMoveContent(got, src, P);
        }
        {
            ScopedBlockMemoryLimit limit(commits);
            wantOk = simpleMoveContentByPixel(want, src, P);
        }
        EXPECT_EQ(gotOk, wantOk);
        for (int32_t b = 0; b < got.blockCount(); ++b)
            ASSERT_EQ(got.blockAt(b).commit, want.blockAt(b).commit) << "block " << b;
        ASSERT_NO_FATAL_FAILURE(expectSamePixels(got, want));
    }
}

namespace {

// Blocks committed with random pixels, released with a random background colour, or left as
// they are.
void scatterBlocks(CBlockVMTC &img, std::mt19937 &rng)
{
    for (int32_t b = 0; b < img.blockCount(); ++b) {
        const SBlockPack &pack = img.blockAt(b);
        switch (rng() % 3) {
        case 0:
            for (int32_t k = 0; k < 6; ++k)
                img.setPixel(pack.box.x + int32_t(rng() % uint32_t(pack.box.w)),
                             pack.box.y + int32_t(rng() % uint32_t(pack.box.h)), uint32_t(rng()));
            break;
        case 1:
            img.blockAt(b).bgCol.all = uint32_t(rng()) & (rng() % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu);
            break;
        default:
            break;
        }
    }
    img.setupTraceRect();
}

void expectSameBlocks(const CBlockVMTC &got, const CBlockVMTC &want)
{
    for (int32_t b = 0; b < got.blockCount(); ++b) {
        ASSERT_EQ(got.blockAt(b).commit, want.blockAt(b).commit) << "block " << b;
        ASSERT_EQ(got.blockAt(b).bgCol.all, want.blockAt(b).bgCol.all) << "block " << b;
    }
    ASSERT_NO_FATAL_FAILURE(expectSamePixels(got, want));
}

} // namespace

// Also the fill of a hole of one colour, which stands for a copy from such an image.
TEST(FastEqualsReference, TheSpreadBlockCopyGivesTheBlockByBlockCopy)
{
    std::mt19937 rng(61);
    for (const int threads : {1, 3, 0}) {
        setWorkThreads(threads);
        for (uint32_t k = 0; k < 24; ++k) {
            // Boxes inside, across the edges, off the image, of one pixel.
            const sBox box{int32_t(rng() % 260) - 40, int32_t(rng() % 230) - 40,
                           1 + int32_t(rng() % 240), 1 + int32_t(rng() % 220)};
            // Some copies run out of block memory part of the way.
            const int commits = k % 4 == 3 ? int(rng() % 12) : 1 << 20;
            SCOPED_TRACE(testing::Message() << "copy " << k << ", threads " << threads << ", box "
                                            << box.x << ", " << box.y << ", " << box.w << " x "
                                            << box.h << ", commits " << commits);
            // Every fourth source is one colour everywhere, as the hole a whole lift leaves: the
            // fill without a source must give what the copy from it gives.
            const bool uniform = k % 4 == 1;
            const sBGRA hole{.all = 0x00FFFFFFu};
            CBlockVMTC src(203, 181), got(203, 181), want(203, 181);
            if (uniform)
                ASSERT_TRUE(src.fillImageAll(hole.all) && src.setAlphaAll(0));
            else
                scatterBlocks(src, rng);
            std::mt19937 same = rng;
            scatterBlocks(got, rng);
            scatterBlocks(want, same);
            bool gotOk, wantOk;
            {
                ScopedBlockMemoryLimit limit(commits);
                gotOk = uniform ? fillBlocksSpread(got, hole, box)
                                : copyBlocksSpread(got, src, box.pos(), box);
            }
            {
                ScopedBlockMemoryLimit limit(commits);
                wantOk = want.simpleCopy(src, box.pos(), box);
            }
            EXPECT_EQ(gotOk, wantOk);
            expectSameBlocks(got, want);
        }
    }
    setWorkThreads(0);
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceTransformRows);
