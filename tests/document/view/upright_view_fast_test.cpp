// The upright view's nearest-neighbour stretch copies rows at 1:1, doubles pixels at 2:1 and
// repeats a row drawn from the same source row; any other scale goes through a table of source
// columns. Against the pixel walk, on odd sizes, with the destination box cut at each edge and
// the source box reaching past the source.
#include "core/pixel/each_simd_level.h"
#include "document/view/view_present.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

class FastEqualsReferenceUprightStretch : public EachSimdLevel
{
};

struct SStretchCase
{
    const char *what;
    sBox dbox, sbox;
};

void paintNoise(TMTC &tc, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < tc.height(); ++y)
        for (int32_t x = 0; x < tc.width(); ++x)
            tc.seek32(x, y)->all = uint32_t(rng());
}

} // namespace

TEST_P(FastEqualsReferenceUprightStretch, CopiesDoublesAndTablesGiveThePixelWalk)
{
    // A 61 x 37 source into a 53 x 41 destination: rows long enough for the vector loops and
    // their tails.
    TMTC src(61, 37);
    paintNoise(src, 11);
    const SStretchCase cases[] = {
        {"1:1 inside", {3, 2, 45, 30}, {7, 4, 45, 30}},
        {"1:1 cut left and top", {-5, -3, 50, 30}, {0, 0, 50, 30}},
        {"1:1 cut right and bottom", {20, 25, 50, 30}, {4, 5, 50, 30}},
        {"1:1 source past its left edge", {0, 0, 40, 20}, {-6, 3, 40, 20}},
        {"2:1 inside", {1, 1, 50, 38}, {10, 10, 25, 19}},
        {"2:1 starting on an odd column", {-7, -3, 62, 40}, {5, 6, 31, 20}},
        {"2:1 cut left on an even column", {-8, 0, 62, 40}, {5, 6, 31, 20}},
        {"2:1 cut right and bottom", {30, 29, 60, 40}, {0, 0, 30, 20}},
        {"2:1 source past its right and bottom edges", {0, 0, 52, 40}, {40, 20, 26, 20}},
        {"2:1 source above its top edge", {0, 0, 52, 40}, {0, -5, 26, 20}},
        {"3:1", {-1, -2, 57, 45}, {9, 2, 19, 15}},
        {"5:3", {-4, 1, 55, 35}, {2, 3, 33, 21}},
        {"1:2 shrink", {2, 2, 30, 18}, {0, 0, 60, 36}},
        {"wider only", {0, 0, 53, 41}, {4, 4, 20, 41}},
        {"one column", {26, 0, 1, 41}, {30, 0, 1, 37}},
        {"one column left of the source", {26, 0, 1, 41}, {-1, 0, 1, 37}},
        {"all outside the destination", {60, 0, 10, 10}, {0, 0, 5, 5}},
    };
    for (const SStretchCase &c : cases) {
        TMTC got(53, 41), want(53, 41);
        paintNoise(got, 3);
        paintNoise(want, 3);
        const bool drew = stretchNearest(got, src, c.dbox, c.sbox);
        EXPECT_EQ(drew, stretchNearestByPixel(want, src, c.dbox, c.sbox)) << c.what;
        EXPECT_EQ(firstDifference(got, want), QString()) << c.what;
    }
}

TEST_P(FastEqualsReferenceUprightStretch, EmptyBoxesDrawNothing)
{
    TMTC src(9, 9), dst(9, 9);
    paintNoise(src, 1);
    paintNoise(dst, 2);
    TMTC before(9, 9);
    before.copyImage(dst);
    for (const auto &[dbox, sbox] : {std::pair{sBox{0, 0, 0, 4}, sBox{0, 0, 4, 4}},
                                     std::pair{sBox{0, 0, 4, 4}, sBox{0, 0, 4, 0}}}) {
        EXPECT_FALSE(stretchNearest(dst, src, dbox, sbox));
        EXPECT_EQ(firstDifference(dst, before), QString());
    }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceUprightStretch);

// A view's copy in bands over the work threads against one copyArea, with the box inside both
// images, cut at each edge of either, and too small to be cut in bands.
TEST(FastEqualsReference, ViewCopiedInBandsGivesOneCopy)
{
    TMTC src(700, 530), before(650, 560);
    paintNoise(src, 5);
    paintNoise(before, 6);
    const struct
    {
        const char *what;
        sPos dpos;
        sBox sbox;
    } cases[] = {
        {"inside", {3, 7}, {11, 2, 600, 500}},
        {"past the destination's corner", {-9, -13}, {0, 0, 700, 530}},
        {"past the destination's far sides", {70, 90}, {0, 0, 700, 530}},
        {"past the source", {0, 0}, {-21, 40, 690, 520}},
        {"small", {5, 5}, {1, 1, 100, 90}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TMTC banded(650, 560), whole(650, 560);
        banded.copyArea(0, 0, before);
        whole.copyArea(0, 0, before);
        copyViewArea(banded, src, c.dpos, c.sbox);
        whole.copyArea(src, c.dpos, c.sbox);
        bool same = true;
        for (int32_t y = 0; y < whole.height() && same; ++y)
            same = std::memcmp(banded.seek32(0, y), whole.seek32(0, y),
                               size_t(whole.width()) * 4) == 0;
        EXPECT_TRUE(same);
    }
}
