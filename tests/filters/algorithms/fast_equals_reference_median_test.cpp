#include "filters/algorithms/median_filter.h"
#include "filters/algorithms/median_networks.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

#include <bit>

using namespace fastref;

namespace {

// Whether net leaves the median of any n inputs in slot: by the 0-1 principle it is enough that
// it does for every input of zeros and ones, here 64 inputs a word (bit t of word b is input
// 64 b + t, whose bit k is the value of slot k).
template <size_t M>
bool selectsTheMedian(int32_t n, const std::array<sCompareExchange, M> &net, int32_t slot)
{
    const uint64_t low[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                             0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    const uint64_t words = n <= 6 ? 1 : uint64_t(1) << (n - 6);
    std::vector<uint64_t> v(static_cast<size_t>(n), 0);
    for (uint64_t b = 0; b < words; ++b) {
        for (int32_t k = 0; k < n; ++k)
            v[size_t(k)] = k < 6 ? low[k] : ((b >> (k - 6)) & 1 ? ~uint64_t(0) : 0);
        for (const sCompareExchange &c : net) {
            const uint64_t a = v[c.lo], h = v[c.hi];
            v[c.lo] = a & h, v[c.hi] = a | h;
        }
        uint64_t want = 0;
        for (uint32_t t = 0; t < 64; ++t) {
            const uint64_t input = (b << 6 | t) & ((uint64_t(1) << n) - 1);
            want |= uint64_t(std::popcount(input) > n / 2) << t;
        }
        if (v[size_t(slot)] != want)
            return false;
    }
    return true;
}

} // namespace

TEST(MedianNetworks, EveryInputOfZerosAndOnesGivesItsMedian)
{
    EXPECT_TRUE(selectsTheMedian(9, kMedian9Network, kMedian9Slot));
    EXPECT_TRUE(selectsTheMedian(25, kMedian25Network, kMedian25Slot));
    // A network with one comparator short misses some inputs: the check can fail.
    std::array<sCompareExchange, kMedian25Network.size() - 1> cut{};
    std::copy(kMedian25Network.begin() + 1, kMedian25Network.end(), cut.begin());
    EXPECT_FALSE(selectsTheMedian(25, cut, kMedian25Slot));
}

class FastEqualsReferenceMedian : public fastref::FastEqualsReference
{
};

TEST_P(FastEqualsReferenceMedian, SmallWindows)
{
    // The windows the comparator networks take (radius 0, 1, 2), and the first one past them.
    expectSameBytes(
        [](std::mt19937 &rng, int) {
            const int32_t r = pick(rng, {0, 1, 2, 3}, 0, 2);
            const bool keepAlpha = rng() % 2;
            const sFltObj2 rec = obj2(uint8_t(r), keepAlpha, 0, 0);
            return SFastCase{"median " + std::to_string(r) + (keepAlpha ? " keep alpha" : ""),
                             withRecord(fltMedian, rec, kFltObj2Size),
                             [r, keepAlpha](sFlt4Params &p) {
                                 return medianFilterReference(p, r, keepAlpha);
                             }};
        },
        8);
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceMedian);
