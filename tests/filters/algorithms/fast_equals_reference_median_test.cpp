#include "core/image/canvas.h"
#include "filters/algorithms/blur_filters.h"
#include "filters/algorithms/gen1_filters.h"
#include "filters/algorithms/median_filter.h"
#include "filters/algorithms/median_networks.h"
#include "filters/core/bilinear_samplers.h"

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

TEST_P(FastEqualsReferenceMedian, PairRowSamplerIsThePixelSampler)
{
    // The pictures that reach the sampler's corners: faint alpha makes small weight sums, whose
    // quotients run far past a byte (kept by its low byte or clamped); a lone faint pixel among
    // transparent ones leaves the weight sum 0 for some positions and tiny for others.
    enum Kind { anything, opaque, faint, lone };
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 6);
        const auto kind = Kind(round % 4);
        TMTC src(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = rng();
                uint32_t &px = src.seek32(x, y)->all;
                px = kind == anything ? filtertest::randomPixel(rng)
                     : kind == opaque ? c | 0xFF000000u
                     : kind == faint  ? (c & 0x00FFFFFFu) | (1 + rng() % 3) << 24
                                      : c & 0x00FFFFFFu;
            }
        const int32_t lx = int32_t(rng() % uint32_t(w)), ly = int32_t(rng() % uint32_t(h));
        if (kind == lone)
            src.seek32(lx, ly)->all |= 1u << 24;
        // Just above and left of the lone pixel, it takes a sliver of the four weights (weight
        // sums of a few units).
        const uint32_t reach = rng() % 2 ? 0x400 : 0x1800;
        const auto near = [&](int32_t i) { return ((i - 1) << 16) + int32_t(rng() % reach); };
        // Positions one pixel apart (plain loads), stretched or shrunk about a point (picked
        // from sixteen), scattered (gathered), up to the last pixel; rows anywhere.
        const int32_t n = 1 + int32_t(rng() % 37);
        const int32_t top = (w << 16) - 1;
        const auto clampX = [top](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, top)); };
        std::vector<int32_t> xa(static_cast<size_t>(n)), xb(static_cast<size_t>(n));
        const int64_t start = int64_t(rng() % uint32_t(top + 1)) - 65536 * 4;
        const int64_t step = round % 3 == 0 ? 65536 : int64_t(rng() % (3 * 65536));
        const int64_t shift = int64_t(rng() % 0x40000);
        const bool sliver = kind == lone && rng() % 2;
        for (int32_t i = 0; i < n; ++i) {
            const bool scattered = round % 5 == 4;
            xa[size_t(i)] = sliver      ? clampX(near(lx))
                            : scattered ? int32_t(rng() % uint32_t(top + 1))
                                        : clampX(start + i * step);
            xb[size_t(i)] = sliver      ? clampX(near(lx))
                            : scattered ? int32_t(rng() % uint32_t(top + 1))
                                        : clampX(start + i * step - shift);
        }
        const auto clampY = [h](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, (h << 16) - 1)); };
        const int32_t ya = sliver ? clampY(near(ly)) : int32_t(rng() % uint32_t(h << 16));
        const int32_t yb = sliver ? clampY(near(ly)) : int32_t(rng() % uint32_t(h << 16));
        for (const bool saturating : {false, true}) {
            std::vector<uint32_t> out(static_cast<size_t>(n));
            samplePairRow(src, ya, yb, xa.data(), xb.data(), n, saturating, out.data());
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t want = saturating ? samplePairClampSat(src, xa[size_t(i)], ya, xb[size_t(i)], yb)
                                                 : samplePairClamp(src, xa[size_t(i)], ya, xb[size_t(i)], yb);
                ASSERT_EQ(out[size_t(i)], want) << "round " << round << " pixel " << i << " of " << n
                                                << (saturating ? " saturating" : " wrapping");
            }
        }
    }
}

TEST_P(FastEqualsReferenceMedian, PairBlursWithAFlowWiderThanTheLayer)
{
    // The flow canvas may be larger than the layer: the passes must then not sample it in the
    // layer's place (its edges lie elsewhere) nor read what lies beyond the layer.
    expectSameBytes(
        [](std::mt19937 &rng, int round) {
            sFltObj2 rec = obj2(0, 0, 0, 0);
            fptrFilter4 fast = fltRadialBlur, reference = fltRadialBlurReference;
            std::string what;
            if (round % 2 == 0) {
                rec.data0.b0 = uint8_t(pick(rng, {1, 2, 255}, 1, 40));
                rec.data0.b1 = uint8_t(1 + rng() % 2);
                rec.data0.s1 = int16_t(pick(rng, {0, 90, -135}, -720, 720));
                fast = fltMotionBlur, reference = fltMotionBlurReference;
                what = "motion " + std::to_string(rec.data0.b0) + " " + std::to_string(rec.data0.s1);
            } else {
                rec.data0.s0 = int16_t(pick(rng, {0, -32768}, -60, 60));
                rec.data0.s1 = int16_t(pick(rng, {0, 32767}, -60, 60));
                rec.data1.b0 = uint8_t(pick(rng, {1, 255}, 1, 100));
                rec.data1.b2 = uint8_t(rng() % 2);
                what = "radial " + std::to_string(rec.data1.b0);
            }
            const uint32_t junk = rng();
            const auto wider = [rec, junk](fptrFilter4 fn) {
                return [rec, junk, fn](sFlt4Params &p) {
                    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
                    TMTC big(w + 5, h + 3);
                    big.PixelFill(junk);
                    big.copyArea(*p.flowTC, sPos{0, 0}, sBox{0, 0, w, h});
                    TMTC *was = p.flowTC;
                    p.flowTC = &big;
                    const bool ok = fn(p, &rec, kFltObj2Size);
                    p.flowTC = was;
                    return ok;
                };
            };
            return SFastCase{what + " wider flow", wider(fast), wider(reference)};
        },
        6);
}

TEST_P(FastEqualsReferenceMedian, OlderBlursReachingPastThePicture)
{
    // The older commands read a copy of the layer taken before the filter; their samples reach
    // far past the picture's edges at the distances and amounts of their dialogs.
    expectSameBytes(
        [&](std::mt19937 &rng, int round) {
            const bool protect = rng() % 2;
            if (round % 2 == 0) {
                const float distance = pickF(rng, {-3.0f, 0.4f, 99.5f}, 0.0f, 80.0f);
                const float angle = pickF(rng, {0.0f, 1.5708f, -3.14159f, 100.0f}, -7.0f, 7.0f);
                const auto run = [=](auto fn) {
                    return olderCommand([=](const CBlockVMTC &s, const SFilterLayerView &l, const CMaskData *m) {
                        return fn(s, l, m, distance, angle, protect);
                    });
                };
                return SFastCase{"older motion " + std::to_string(distance) + " " + std::to_string(angle),
                                 run(orgFltMotionBlur), run(orgFltMotionBlurReference)};
            }
            const float amount = pickF(rng, {-2.0f, 0.3f, 200.0f}, 0.0f, 60.0f);
            const int32_t cx = pick(rng, {-5000, 5000, 0}, -100, 150);
            const int32_t cy = pick(rng, {-5000, 5000, 0}, -100, 150);
            const auto run = [=](auto fn) {
                return olderCommand([=](const CBlockVMTC &s, const SFilterLayerView &l, const CMaskData *m) {
                    return fn(s, l, m, amount, cx, cy, protect);
                });
            };
            return SFastCase{"older radial " + std::to_string(amount) + " at " + std::to_string(cx) +
                                 "," + std::to_string(cy),
                             run(orgFltRadialBlur), run(orgFltRadialBlurReference)};
        },
        6);
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceMedian);
