// The row form of the clamping and wrapping samplers, at each vector level, against the plain
// reference: positions inside, on the last column and row, with the fraction's rounding up to a
// whole weight, and outside (clamped, or folded by the one-by-one path); runs of every length
// around the vector width; pictures whose channels exceed their alpha (quotients above 255).
#include "filters/core/bilinear_samplers.h"

#include "core/image/canvas.h"
#include "core/pixel/each_simd_level.h"
#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class BilinearRows : public EachSimdLevel
{
};

// A coordinate on an axis of size n (16.16): inside, at the edges, or anywhere in a few sizes
// either side when outside is allowed.
int32_t coordinate(std::mt19937 &rng, int32_t n, bool outside)
{
    switch (rng() % 6) {
    case 0:
        return ((n - 1) << 16) + int32_t(rng() % 0x10000u); // the last pixel
    case 1:
        return (int32_t(rng() % uint32_t(n)) << 16) | (0xFFF8 + int32_t(rng() % 8)); // weight 4096
    case 2:
        if (outside)
            return int32_t(rng() % uint32_t(5 * n << 16)) - (2 * n << 16);
        [[fallthrough]];
    default:
        return int32_t(rng() % uint32_t(n << 16));
    }
}

TEST_P(BilinearRows, MatchTheReference)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const struct
    {
        eBilinearNeighbour nb;
        bool sat;
        eBilinearPacking pk;
    } kinds[] = {{eBilinearNeighbour::Clamp, false, eBilinearPacking::Wrapping},
                 {eBilinearNeighbour::Clamp, true, eBilinearPacking::Saturating},
                 {eBilinearNeighbour::Wrap, false, eBilinearPacking::Wrapping},
                 {eBilinearNeighbour::Wrap, true, eBilinearPacking::Saturating}};
    for (int round = 0; round < 60; ++round) {
        const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 30);
        TMTC tc(w, h);
        filtertest::fillRandom(tc, rng);
        const int32_t n = int32_t(rng() % 41);
        // Half the rounds keep every position inside, as the wave's are.
        const bool outside = round % 2 == 1;
        std::vector<int32_t> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            xs[size_t(i)] = coordinate(rng, w, outside);
            ys[size_t(i)] = coordinate(rng, h, outside);
        }
        for (const auto &k : kinds) {
            std::vector<uint32_t> out(size_t(n) + 1, 0xDEADBEEFu);
            sampleBilinearRow(tc, k.nb, k.sat, xs.data(), ys.data(), n, out.data());
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(out[size_t(i)],
                          sampleBilinearReference(tc, xs[size_t(i)], ys[size_t(i)], k.nb, k.pk))
                    << "wrap " << (k.nb == eBilinearNeighbour::Wrap) << " sat " << k.sat << " size "
                    << w << "x" << h << " at " << xs[size_t(i)] << "," << ys[size_t(i)];
            ASSERT_EQ(out[size_t(n)], 0xDEADBEEFu) << "wrote past the run";
        }
    }
}

} // namespace

INSTANTIATE_EACH_SIMD_LEVEL(BilinearRows);
