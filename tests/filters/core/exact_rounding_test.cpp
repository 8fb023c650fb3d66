// The quick roundings against the extended ones they stand for, and the margin test that lets a
// double evaluation stand for an extended one.
#include "filters/core/exact_rounding.h"

#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

float floatFromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// Halves either side of even and odd integers, the 32-bit wrap, the ends of the quick range and
// of the 64-bit one, infinities and NaN.
const double kEdges[] = {0.0,
                         -0.0,
                         0.5,
                         1.5,
                         2.5,
                         -0.5,
                         -1.5,
                         -2.5,
                         0.49999999999999994,
                         4503599627370495.5,
                         2147483647.5,
                         2147483648.0,
                         -2147483648.5,
                         4294967296.5,
                         0x1p62 - 1024,
                         0x1p62,
                         -0x1p62,
                         9.2233720368547748e18,
                         9.2233720368547758e18,
                         -9.2233720368547758e18,
                         1e300,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()};

TEST(ExactRounding, QuickRoundingsGiveTheExtendedIntegers)
{
    for (const double v : kEdges)
        EXPECT_EQ(roundToInt32Quick(v), roundToInt32((long double)v)) << v;

    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int i = 0; i < 400000; ++i) {
        // Singles of every exponent, and the halves of the range that positions use.
        const float f = i % 2 == 0
                            ? floatFromBits(rng())
                            : float(int32_t(rng() % 0x20000u) - 0x10000) / 2 + float(rng() % 4) / 4;
        ASSERT_EQ(floatToFixQuick(f), floatToFix(f)) << f;
        ASSERT_EQ(roundSingleQuick(f), roundSingle(f)) << f;
    }
}

TEST(ExactRounding, MarginKeepsEveryNearbyValueOnTheSameSingle)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        const double q = unit(rng) * std::ldexp(1.0, int(rng() % 80) - 40);
        float f;
        if (!singleWithMargin(q, f))
            continue;
        ++accepted;
        const double m = std::fabs(q) * 0x1p-40;
        ASSERT_EQ(f, float(q)) << q;
        // Extended values at the ends of the margin round to the same Single.
        ASSERT_EQ(float((long double)q + m), f) << q;
        ASSERT_EQ(float((long double)q - m), f) << q;
    }
    EXPECT_GT(accepted, 190000); // boundaries are rare: the quick path decides almost always

    // Half-way points between Singles and values next to them are left to the extended form.
    for (const float f : {1.0f, 3.0f, 1e-20f, 12345.678f, -7.25f}) {
        const double mid = (double(f) + double(std::nextafter(f, 2 * f))) / 2;
        float out;
        EXPECT_FALSE(singleWithMargin(mid, out)) << f;
        EXPECT_FALSE(singleWithMargin(std::nextafter(mid, 0.0), out)) << f;
    }
    float out;
    EXPECT_TRUE(singleWithMargin(0.0, out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_FALSE(singleWithMargin(std::numeric_limits<double>::infinity(), out));
    EXPECT_FALSE(singleWithMargin(std::numeric_limits<double>::quiet_NaN(), out));
    EXPECT_FALSE(singleWithMargin(1e39, out));
}

} // namespace

namespace {

// Extended values at every integer of the byte range and a few units of the last place either
// side (where a double rounds up onto the integer), their halves, the ends and NaN.
TEST(ExactRounding, QuickByteClampTruncatesTheExtendedValue)
{
    const long double special[] = {0.0L, -0.0L, -1e-30L, 1e-4000L, 255.0L, 255.5L, 256.0L, 1e30L,
                                   -1e30L, std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN()};
    for (const long double v : special)
        EXPECT_EQ(clampByteQuick(v), clampByte(v)) << double(v);
    for (int k = 0; k <= 256; ++k)
        for (int units = -40; units <= 40; ++units) {
            const long double at = k;
            long double v = at;
            for (int i = 0; i < std::abs(units); ++i)
                v = std::nextafter(v, units < 0 ? -1.0L : 1e9L);
            ASSERT_EQ(clampByteQuick(v), clampByte(v)) << k << " " << units;
            ASSERT_EQ(clampByteQuick(at + 0.5L), clampByte(at + 0.5L)) << k;
            ASSERT_EQ(clampByteQuick(at + 0.01L), clampByte(at + 0.01L)) << k;
        }
}

} // namespace
