// The merge puts of the normal mode (pixelPutOver at the source alpha times the opacity) and of
// multiply have row loops of their own, four or eight pixels at a time, and the normal layer put's
// loop copies opaque stretches at full opacity; the puts called pixel by pixel are their oracle.
#include "core/pixel/blend_modes.h"

#include "core/pixel/each_simd_level.h"
#include "core/pixel/short_put_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

class FastEqualsReferenceMergeRow : public EachSimdLevel
{
};
INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceMergeRow);

struct MergeRowCase
{
    const char *name;
    fptrPixelPut4core put;
    fptrPutRow row;
};

const MergeRowCase kMergeRows[] = {
    {"normal", pixelMergeStd, rowMergeStd},
    {"multiply", pixelMergeMul, rowMergeMul},
};

// Every (source byte, destination byte) pair in each channel, the destination alpha varied, at
// every opacity: once as the row's opacity over varied source alphas, once as the source alpha
// under opacity 255. The row starts off a multiple of four pixels.
TEST_P(FastEqualsReferenceMergeRow, EqualsThePutForEveryByteTriple)
{
    constexpr int n = 65536, off = 3;
    std::vector<sBGRA> src(n + off), fast(n + off), plain(n + off);
    for (const MergeRowCase &c : kMergeRows) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rowPutFor(c.put), c.row);
        for (bool opacityInSource : {false, true})
            for (uint32_t a = 0; a < 256; ++a) {
                const uint32_t opacity = opacityInSource ? 255 : a;
                for (uint32_t i = 0; i < uint32_t(n); ++i) {
                    const uint32_t s = i >> 8, d = i & 0xFF;
                    const uint32_t srcAlpha = opacityInSource ? a : (i * 37 + a) & 0xFF;
                    src[i + off].all = s | d << 8 | (s ^ 0x5A) << 16 | srcAlpha << 24;
                    fast[i + off].all = plain[i + off].all =
                        d | s << 8 | (d ^ 0xA5) << 16 | ((i * 13 + a * 7) & 0xFF) << 24;
                }
                c.row(fast.data() + off, src.data() + off, n, opacity, c.put);
                for (int i = off; i < n + off; ++i)
                    c.put(&plain[i], src[i].all, opacity);
                for (int i = off; i < n + off; ++i)
                    ASSERT_EQ(fast[i].all, plain[i].all)
                        << "opacity " << opacity << " pixel " << i - off << std::hex << " src "
                        << src[i].all;
            }
    }
}

// The multiply merge at every (destination alpha, source weight) pair, the weight as the source
// alpha at opacity 255 and as the opacity over an opaque source, over channels of 0, 255 and
// between: the quotient by the new alpha is where a row loop can go one off. Each row holds every
// destination alpha.
TEST_P(FastEqualsReferenceMergeRow, MultiplyEqualsThePutForEveryPairOfAlphas)
{
    constexpr uint32_t kChannels[] = {0x00FF00, 0xFF00FF, 0x7F3A01, 0xFEC801};
    std::vector<sBGRA> src(256), fast(256), plain(256);
    for (bool opacityInSource : {false, true})
        for (uint32_t w = 0; w < 256; ++w)
            for (uint32_t dc : kChannels)
                for (uint32_t sc : kChannels) {
                    const uint32_t opacity = opacityInSource ? 255 : w;
                    for (uint32_t f = 0; f < 256; ++f) {
                        src[f].all = sc | (opacityInSource ? w : 255u) << 24;
                        fast[f].all = plain[f].all = dc | f << 24;
                    }
                    rowMergeMul(fast.data(), src.data(), 256, opacity, pixelMergeMul);
                    for (uint32_t f = 0; f < 256; ++f)
                        pixelMergeMul(&plain[f], src[f].all, opacity);
                    for (uint32_t f = 0; f < 256; ++f)
                        ASSERT_EQ(fast[f].all, plain[f].all)
                            << "destination alpha " << f << " weight " << w << std::hex
                            << " colours " << dc << " " << sc;
                }
}

// Rows of every length 0..19 at every start modulo eight, the source also the row itself: the
// pixels around the row stay as they were.
TEST_P(FastEqualsReferenceMergeRow, ShortRowsTouchNothingOutside)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (const MergeRowCase &c : kMergeRows)
        expectShortRowsAsPut(rng, 100, 8, c.row, c.put, c.name);
}

// The normal layer put at opacity 255 takes opaque stretches of the source as their colour under
// the destination's alpha, and leaves the destination under clear stretches: rows of opaque or
// clear pixels, one of them (at every place, or none) otherwise, at every start and at
// opacities on both sides of 255.
TEST_P(FastEqualsReferenceMergeRow, OpaqueAndClearStretchesOfTheLayerPutEqualThePut)
{
    const uint32_t seed = 17;
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const fptrPixelPut4core put = getBlendModeRow(TLayerMode::LM_STD)->fnPutA;
    const fptrPutRow row = rowPutFor(put);
    constexpr int n = 40;
    for (uint32_t a : {255u, 254u, 1u})
        for (int off = 0; off < 8; ++off)
            for (int odd = -1; odd < n; ++odd)
                for (uint32_t stretch : {0u, 255u})
                    for (uint32_t oddAlpha : {0u, 1u, 254u, 255u}) {
                        std::vector<sBGRA> src(n + off), fast(n + off), plain;
                        for (int i = 0; i < n + off; ++i) {
                            src[i].all = (uint32_t(rng()) & 0xFFFFFFu) | stretch << 24;
                            fast[i].all = uint32_t(rng());
                        }
                        if (odd >= 0)
                            src[off + odd].A = uint8_t(oddAlpha);
                        plain = fast;
                        row(fast.data() + off, src.data() + off, n, a, put);
                        for (int i = off; i < n + off; ++i)
                            put(&plain[i], src[i].all, a);
                        for (int i = 0; i < n + off; ++i)
                            ASSERT_EQ(fast[i].all, plain[i].all)
                                << "opacity " << a << " start " << off << " stretch alpha "
                                << stretch << " odd pixel " << odd << " of alpha " << oddAlpha
                                << " pixel " << i;
                    }
}
