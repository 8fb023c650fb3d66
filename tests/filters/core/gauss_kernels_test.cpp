// The Gaussian kernel builders: worked kernels, the radius rule, agreement of the two builders.
#include "filters/core/gauss_kernels.h"

#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Pins the Gaussian kernel builders to numbers worked by hand, to each other, and to a slow
// cell-by-cell formula. Each call fills two independent kernels, the first and second array with
// their own lengths, from one sigma, and reports a radius for each. The integer cells are the
// float weights in 65536ths, so a change to the weights shows in both builders. Later tests push
// sigma and length to the limits, where exponentials vanish or squares wrap.
TEST(GaussKernels, WorkedKernels)
{
    std::vector<int32_t> h(7), v(5);
    int32_t hr = -1, vr = -1;
    ASSERT_TRUE(makeGaussKernels(h, v, 7, 1.0, 5, hr, vr));
    EXPECT_EQ(h, (std::vector<int32_t>{291, 3539, 15862, 26152, 15862, 3539, 291}));
    // The outermost weight, 291 / 65536 = 0.0044, is below 0.01, so the last cell that counts lies
    // 2 from the centre and the radius is 2 + 1.
    EXPECT_EQ(hr, 3);
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0), 65536);
    EXPECT_EQ(v, (std::vector<int32_t>{3571, 16004, 26386, 16004, 3571}));
    EXPECT_EQ(vr, 3);
}

// With sigma 1e6 the weights are practically all 1 / n. For 99 cells that is 0.0101, above the
// 0.01 limit, so the last cell, 49 from the centre, gives 50. For 101 cells it is 0.0099, no cell
// counts, and the radius is 0.
TEST(GaussKernels, RadiusOfAVeryWideKernel)
{
    struct Case
    {
        int32_t n, radius;
    } cases[] = {{99, 50}, {101, 0}, {1, 1}, {0, 0}};
    for (const Case &c : cases) {
        std::vector<int32_t> h(static_cast<size_t>(c.n)), v(1);
        // Starting at -1 shows that a radius of 0 was really written.
        int32_t hr = -1, vr = -1;
        ASSERT_TRUE(makeGaussKernels(h, v, c.n, 1e6, 1, hr, vr));
        EXPECT_EQ(hr, c.radius) << c.n;
        EXPECT_EQ(vr, 1);
    }
}

TEST(GaussKernels, RefusesWhatItCannotBuild)
{
    std::vector<int32_t> h(4), v(4);
    // The 9 is a marker: a refused call must return before it writes a radius.
    int32_t hr = 9, vr = 9;
    EXPECT_FALSE(makeGaussKernels(h, v, 5, 1.0, 4, hr, vr)) << "more cells than the array";
    EXPECT_FALSE(makeGaussKernels(h, v, -1, 1.0, 4, hr, vr));
    EXPECT_FALSE(makeGaussKernels(h, v, 4, 0.0, 4, hr, vr));
    EXPECT_FALSE(makeGaussKernels(h, v, 4, -2.0, 4, hr, vr));
    EXPECT_FALSE(makeGaussKernels(h, v, 4, std::numeric_limits<double>::quiet_NaN(), 4, hr, vr));
    std::vector<float> hf(4), vf(4);
    EXPECT_FALSE(makeGaussKernelsF(hf, vf, 4, std::numeric_limits<double>::infinity(), 4, hr, vr));
    EXPECT_EQ(hr, 9);
}

TEST(GaussKernels, BothBuildersAgree)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        const int32_t hn = 1 + int32_t(rng() % 400), vn = 1 + int32_t(rng() % 400);
        const double sigma = std::ldexp(double(1 + rng() % 100000), -int(rng() % 16));
        std::vector<int32_t> h(static_cast<size_t>(hn)), v(static_cast<size_t>(vn));
        std::vector<float> hf(static_cast<size_t>(hn)), vf(static_cast<size_t>(vn));
        int32_t hr, vr, hrf, vrf;
        ASSERT_TRUE(makeGaussKernels(h, v, hn, sigma, vn, hr, vr));
        ASSERT_TRUE(makeGaussKernelsF(hf, vf, hn, sigma, vn, hrf, vrf));
        ASSERT_EQ(hr, hrf) << sigma;
        ASSERT_EQ(vr, vrf) << sigma;
        // The integer cell must be derivable from the float one by adding a half and truncating.
        for (int32_t i = 0; i < hn; ++i)
            ASSERT_EQ(h[size_t(i)], int32_t(std::trunc((long double)hf[size_t(i)] * 65536 + 0.5L)));
        // The centre is hn / 2, so cell 0 is the farthest, at distance hn / 2.
        ASSERT_LE(hr, hn / 2 + 1);
    }
}

// The builders leave out the exponentials whose Single is 0: every cell and radius is still the
// one the formula gives call by call, for narrow and wide kernels, sigmas from tiny to huge, and
// lengths whose integer squares wrap.
TEST(GaussKernels, CellsAreTheFormulasOwnWhereTheyVanish)
{
    struct SKernel
    {
        std::vector<float> weights;
        std::vector<int32_t> cells;
        int32_t radius = 0;
    };
    const auto formula = [](int32_t n, double sigma) {
        SKernel k;
        k.weights.resize(static_cast<size_t>(n));
        k.cells.resize(static_cast<size_t>(n));
        const int32_t c = n / 2;
        const long double den = 2.0L * sigma * sigma;
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t d = i - c;
            // The unsigned product wraps where a signed one would be undefined. A distance of
            // 46341 gives a negative square, and 65536 gives 0, so that cell weighs as much as the
            // centre.
            const int32_t sq = int32_t(uint32_t(d) * uint32_t(d));
            k.weights[size_t(i)] = float(std::exp(-(long double)sq / den));
            // Weights are summed after rounding to float, and the sum is rounded to double at each
            // step, so the order of addition can affect the last bits.
            sum = double((long double)sum + k.weights[size_t(i)]);
        }
        for (int32_t i = 0; i < n; ++i) {
            float &w = k.weights[size_t(i)];
            w = float((long double)w / sum);
            // The last cell that passes sets the radius, not the farthest one. The negated test
            // also lets a NaN pass, which w >= 0.01L would not.
            if (!((long double)w < 0.01L))
                k.radius = std::abs(i - c) + 1;
            k.cells[size_t(i)] = int32_t(std::trunc((long double)w * 65536.0L + 0.5L));
        }
        return k;
    };
    const double sigmas[] = {1e-3, 0.4, 0.7, 1.0, 7.3, 10.0, 33.3, 250.0, 1e4};
    // 92683 cells reach distance 46341, the first whose square exceeds int32; 140001 cells reach
    // 70000, past the full wrap at 65536.
    const int32_t lengths[] = {1, 2, 31, 7016, 92683, 140001};
    for (const double sigma : sigmas)
        for (const int32_t n : lengths) {
            SCOPED_TRACE(::testing::Message() << "sigma " << sigma << ", " << n << " cells");
            const SKernel expected = formula(n, sigma);
            std::vector<int32_t> h(static_cast<size_t>(n)), v(1);
            std::vector<float> hf(static_cast<size_t>(n)), vf(1);
            int32_t hr = -1, vr = -1;
            ASSERT_TRUE(makeGaussKernels(h, v, n, sigma, 1, hr, vr));
            EXPECT_EQ(hr, expected.radius);
            ASSERT_EQ(h, expected.cells);
            ASSERT_TRUE(makeGaussKernelsF(hf, vf, n, sigma, 1, hr, vr));
            EXPECT_EQ(hr, expected.radius);
            for (size_t i = 0; i < hf.size(); ++i) // bit for bit, the zeros too
                ASSERT_EQ(std::bit_cast<uint32_t>(hf[i]), std::bit_cast<uint32_t>(expected.weights[i])) << i;
        }
}

} // namespace
