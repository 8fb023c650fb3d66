// The area average over runs of neighbouring destination pixels, four footprints to a register on
// the AVX2 level, against the sampler that sums every tap in extended precision: footprints of
// every size, at the source's edges and past them, a hair from pixel borders (coverages of one unit
// of the last place, whose double sums are not exact), over empty and partly covered pixels, and
// composites that land within a hair of a whole number.
#include "core/image/canvas.h"
#include "core/pixel/pixel.h"
#include "core/scale/area_average.h"
#include "core/scale/view_render.h"

#include "core/pixel/each_simd_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

class FastEqualsReferenceAreaAverageRun : public EachSimdLevel
{
};

// Transparent, opaque white, nearly transparent and free pixels.
void fillMixed(TMTC &src, std::mt19937 &rng)
{
    const int32_t w = src.width(), h = src.height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t kind = rng() % 6;
            src.seek32(x, y)->all = kind == 0   ? 0u
                                    : kind == 1 ? 0xFFFFFFFFu
                                    : kind == 2 ? (uint32_t(rng()) & 0x00FFFFFFu) | 0x01000000u
                                                : uint32_t(rng());
        }
}

// Every pixel of the run against the extended-precision sampler over the same footprint.
void expectRunMatches(const std::vector<uint32_t> &before, const TMTC &src, const float *x,
                      const float *y, float stepX, float stepY, uint32_t seed)
{
    const int32_t n = int32_t(before.size());
    std::vector<sBGRA> got(before.size());
    for (int32_t i = 0; i < n; ++i)
        got[size_t(i)].all = before[size_t(i)];
    averageAreaRun(got.data(), src, x, y, n, stepX, stepY);
    for (int32_t i = 0; i < n; ++i) {
        sBGRA want{.all = before[size_t(i)]};
        sFRect r{x[i], y[i], x[i] + stepX, y[i] + stepY};
        averageAreaFByTap(&want, src, r);
        ASSERT_EQ(got[size_t(i)].all, want.all)
            << "seed " << seed << ", pixel " << i << " of " << n << ": " << x[i] << ", " << y[i]
            << " step " << stepX << " x " << stepY;
    }
}

} // namespace

TEST_P(FastEqualsReferenceAreaAverageRun, OnRandomRuns)
{
    std::mt19937 rng(43);
    TMTC src(71, 57);
    fillMixed(src, rng);
    // A coordinate in [-3, side + 3): whole, a hair either side of a border, or free.
    const auto coordinate = [&](int32_t side) {
        const float base = float(int32_t(rng() % uint32_t(side + 6)) - 3);
        switch (rng() % 5) {
        case 0:
            return base;
        case 1:
            return std::nextafter(base, -10.0f);
        case 2:
            return std::nextafter(base + 1, -10.0f);
        default:
            return base + float(rng() % 1000) / 1000.0f;
        }
    };
    const float steps[] = {1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.4f, 7.5f, 40.0f};
    for (uint32_t k = 0; k < 6000; ++k) {
        const float stepX = steps[rng() % std::size(steps)];
        const float stepY = rng() % 4 ? stepX : steps[rng() % std::size(steps)];
        const int32_t n = 1 + int32_t(rng() % 13);
        std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        std::vector<uint32_t> before(static_cast<size_t>(n));
        // Mostly a mapped row's walk (steps a little over or under one pixel), sometimes
        // footprints anywhere.
        const bool walk = rng() % 3 != 0;
        const float dx = 0.5f + float(rng() % 1000) / 800.0f, dy = float(rng() % 1000) / 2000.0f;
        for (int32_t i = 0; i < n; ++i) {
            x[size_t(i)] = walk && i > 0 ? x[size_t(i) - 1] + dx : coordinate(src.width());
            y[size_t(i)] = walk && i > 0 ? y[size_t(i) - 1] + dy : coordinate(src.height());
            before[size_t(i)] = rng() % 2 ? 0u : uint32_t(rng());
        }
        expectRunMatches(before, src, x.data(), y.data(), stepX, stepY, k);
    }
}

TEST_P(FastEqualsReferenceAreaAverageRun, WhereTheCompositeLiesNearAWholeNumber)
{
    // Two pixels side by side and a footprint over both whose average, plus 0.001, lies within
    // 1e-7 of a whole number in double: the extended composite decides those pixels.
    struct Case
    {
        float x0;
        uint32_t c1, c2, a1, a2;
    };
    const Case cases[] = {
        {0.790757537f, 97, 241, 9, 169},  {0.922058463f, 185, 46, 66, 253},
        {0.73162353f, 92, 218, 14, 38},   {0.962183475f, 228, 229, 3, 118},
        {0.854078531f, 239, 146, 243, 173}, {0.770027518f, 58, 127, 208, 190},
    };
    const auto grey = [](uint32_t c, uint32_t a) { return a << 24 | c << 16 | c << 8 | c; };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        TMTC src(2, 1);
        src.seek32(0, 0)->all = grey(c.c1, c.a1);
        src.seek32(1, 0)->all = grey(c.c2, c.a2);
        const std::vector<float> x(6, c.x0), y(6, 0.0f);
        for (const uint32_t under : {0u, 0x80402010u})
            expectRunMatches(std::vector<uint32_t>(6, under), src, x.data(), y.data(), 1.0f, 1.0f,
                             uint32_t(k));
    }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceAreaAverageRun);
