// The integer HSL analysis against the extended-precision one it stands for.
#include "filters/core/quick_hsl.h"

#include "core/pixel/colour_models.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Every colour: the hue/saturation filter's fast path meets them all, and a wrong rounding shows
// only at the rare quotients that fall next to a half.
TEST(QuickHsl, FastEqualsReferenceForEveryColour)
{
    int64_t wrong = 0;
    uint32_t first = 0;
    for (uint32_t c = 0; c < (1u << 24); ++c) {
        const sBGRA p{.all = c | 0xFF000000u};
        sFixHSL quick{}, plain{};
        pixelToHSLQuick(p, quick);
        pixelToHSL(p, plain);
        if (quick.h != plain.h || quick.s != plain.s || quick.l != plain.l) {
            if (wrong++ == 0)
                first = c;
        }
    }
    EXPECT_EQ(wrong, 0) << "first colour 0x" << std::hex << first;
}

// The quotient's rounding at the halves (to even, either sign) and beside them.
TEST(QuickHsl, DivisionRoundsHalvesToEvenLikeTheExtendedOne)
{
    const int32_t cases[][2] = {{1, 131072}, {3, 131072}, {-1, 131072}, {-3, 131072},
                                {1, -131072}, {5, 3},     {-5, 3},      {131072, 1},
                                {-131072, 7}, {65535, 65536}, {2, 262144 / 2}, {0, 9}};
    for (const auto &c : cases)
        EXPECT_EQ(fixDivQuick(c[0], c[1]), fixDiv(c[0], c[1])) << c[0] << " / " << c[1];
}

} // namespace
