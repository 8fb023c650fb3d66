// The halving rows at every vector level against the scaler's slot walk: rows cut into pieces of
// every length (so the eight-pixel loop meets its remainders and unaligned starts), on opaque,
// clear and mixed-alpha pixels and on alphas and colours that put the weighted means on and next
// to whole numbers, where the Single step must hand the pixel on.
#include "core/image/canvas.h"
#include "core/pixel/each_simd_level.h"
#include "core/pixel/pixel_kinds.h"
#include "core/scale/scale_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#if defined(__SSE2__)

namespace {

class SlotWalkScaler : public CScaleImageTMTC
{
  public:
    using CScaleImageTMTC::CScaleImageTMTC;
};

class FastEqualsReferenceHalving : public EachSimdLevel
{
};

const SPixelKind kKinds[] = {
    opaquePixels(),
    clearPixels(),
    mixedAlphaPixels(),
    // Few alphas and few levels: many means on or a hair off whole numbers.
    {"ties",
     [](int32_t, int32_t, std::mt19937 &rng) {
         static const uint8_t alphas[] = {0, 1, 2, 3, 33, 67, 100, 255};
         const uint32_t a = alphas[rng() % 8];
         return a << 24 | (rng() % 4) << 16 | (rng() % 2 ? 0xFF00u : 0u) | (rng() % 8);
     }},
    // Alpha that changes every second column and row only (squares of one alpha, the plain
    // mean's shortcut), with clear stretches and odd squares now and then.
    {"squares",
     [](int32_t x, int32_t y, std::mt19937 &rng) {
         const uint32_t a = (x / 2 * 37 + y / 2 * 11) % 256;
         const uint32_t odd = rng() % 50 == 0 ? 1u : 0u;
         return (x / 8 % 5 == 1 ? 0u : (a + odd) % 256) << 24 | (uint32_t(rng()) & 0xFFFFFF);
     }},
    // Alpha by column only: mostly two columns alike, now and then a square whose right column
    // differs from its left one.
    {"columns",
     [](int32_t x, int32_t, std::mt19937 &rng) {
         const uint32_t a = (x / 2 * 29 + (x % 2 == 1 && x / 2 % 3 == 0 ? 1 : 0)) % 255 + 1;
         return a << 24 | (uint32_t(rng()) & 0xFFFFFF);
     }},
    // Whole squares of alpha 33 / 67 under red 3 / 0 and two clear pixels: (99 / 100) + 0.01.
    {"hundredths",
     [](int32_t, int32_t, std::mt19937 &rng) {
         const uint32_t pick = rng() % 3;
         return pick == 0 ? 0x21030000u : pick == 1 ? 0x43000000u : 0u;
     }},
};

TEST_P(FastEqualsReferenceHalving, RowsInPiecesGiveTheSlotWalksPixels)
{
    constexpr int32_t W = 83, H = 12;
    for (const SPixelKind &kind : kKinds)
        for (const bool weighted : {false, true})
            for (uint32_t seed : {3u, 57u, 1009u}) {
                std::mt19937 rng(seed);
                TMTC src(2 * W, 2 * H), want(W, H), got(W, H);
                for (int32_t y = 0; y < 2 * H; ++y)
                    for (int32_t x = 0; x < 2 * W; ++x)
                        src.seek32(x, y)->all = kind.make(x, y, rng);
                SlotWalkScaler walk(&src, &want);
                ASSERT_TRUE(weighted ? walk.scale2({0, 0, 2 * W, 2 * H}, {0, 0, W, H})
                                     : walk.scale({0, 0, 2 * W, 2 * H}, {0, 0, W, H}));
                for (int32_t y = 0; y < H; ++y) {
                    // Pieces of 1 .. 40 pixels starting anywhere along the row.
                    for (int32_t x = 0; x < W;) {
                        const int32_t n = std::min(W - x, 1 + int32_t(rng() % 40));
                        halveRow(&got.seek32(x, y)->all, &src.seek32(2 * x, 2 * y)->all,
                                 &src.seek32(2 * x, 2 * y + 1)->all, n, weighted);
                        x += n;
                    }
                }
                for (int32_t y = 0; y < H; ++y)
                    for (int32_t x = 0; x < W; ++x)
                        ASSERT_EQ(got.seek32(x, y)->all, want.seek32(x, y)->all)
                            << kind.name << (weighted ? " weighted" : "") << ", seed " << seed
                            << ", pixel " << x << ", " << y;
            }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceHalving);

} // namespace

#endif
