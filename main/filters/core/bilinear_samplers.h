// The bilinear samplers of the distortions, the blurs and the floor: a colour of a 32-bit canvas
// at a 16.16 position, from four samples with 12-bit weights, averaged by alpha.
//
// A position p gives the index i = p >> 16 and the weight w = ((p >> 4) & 0xFFF) + ((p >> 15) & 1),
// 0..4096 (the fraction's top twelve bits, plus one from one half on). With wx and wy, samples
// (i, j), (i', j), (i, j'), (i', j') weigh (4096 - wy)(4096 - wx), (4096 - wy) wx,
// wy (4096 - wx), wy wx (sum 2^24); i' and j' are the variant's neighbours. A sample with alpha
// a > 0 adds A = weight x a to the alpha sum, s = (A >> 8) + (A >> 16) + (A >> 24), s += s >> 23
// (about A / 255) to the weight sum and s x channel to each channel sum (unsigned 32 bits).
// Result: 0x00FFFFFF when the weight sum is 0; else each channel (sum + 2^23) / weight sum and
// alpha (alpha sum + 2^23) >> 24. Wrapping packing keeps the low eight bits of a channel
// quotient, saturating packing clamps it to 255. The float variant sums trunc(C (a / 255) s) per
// channel instead and gives min(255, trunc(sum / alpha sum x 255)).
//
// An index outside the canvas (the callers keep their positions inside) is folded into it the
// variant's way before use, so no sampler reads outside the canvas.
#pragma once

#include "core/image/canvas.h"
#include "core/pixel/pixel.h"

#include <algorithm>
#include <cstdint>

// The index and the 12-bit weight of a 16.16 coordinate.
inline int32_t bilinearIndex(int32_t p)
{
    return p >> 16; // arithmetic: the floor
}
inline uint32_t bilinearWeight(int32_t p)
{
    return uint32_t(((p >> 4) & 0xFFF) + ((p >> 15) & 1));
}

// The right (lower) neighbour: min(i + 1, size - 1).
uint32_t sampleBilinearClamp(const TMTC &tc, int32_t x, int32_t y);
uint32_t sampleBilinearClampSat(const TMTC &tc, int32_t x, int32_t y);
// i + 1, minus size at the edge.
uint32_t sampleBilinearWrap(const TMTC &tc, int32_t x, int32_t y);
uint32_t sampleBilinearWrapSat(const TMTC &tc, int32_t x, int32_t y);
// (i + 1) & (size - 1): power-of-two textures.
uint32_t sampleBilinearMaskSat(const TMTC &tc, int32_t x, int32_t y);
uint32_t sampleBilinearMaskFloat(const TMTC &tc, int32_t x, int32_t y);
// Two positions (already clamped into the canvas by the caller) summed with every weight halved.
uint32_t samplePairClamp(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
uint32_t samplePairClampSat(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The plain reference of all of them, written step by step from the rule above; the tests hold
// the samplers to it.
enum class eBilinearNeighbour : uint8_t
{
    Clamp,
    Wrap,
    Mask,
};
enum class eBilinearPacking : uint8_t
{
    Wrapping,
    Saturating,
    Float,
};
uint32_t sampleBilinearReference(const TMTC &tc, int32_t x, int32_t y, eBilinearNeighbour nb,
                                 eBilinearPacking pk);
uint32_t samplePairReference(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             eBilinearPacking pk);

// ---------------------------------------------------------------------------------------------
// Inline forms of the clamping and wrapping samplers for the distortions' inner loops: the same
// bytes as the functions above. The channel quotients come from one reciprocal of the weight sum
// in double, corrected by one step where the product falls on the wrong side of an integer.

namespace bilinear_quick {

// A sample's share of the weight sum from its weighted alpha a (16.8 weight times alpha).
inline uint32_t shareOf(uint32_t a)
{
    uint32_t s = (a >> 8) + (a >> 16) + (a >> 24);
    return s + (s >> 23);
}

struct Sums
{
    uint32_t alpha = 0, weight = 0, b = 0, g = 0, r = 0;

    void add(sBGRA c, uint32_t w)
    {
        if (c.A == 0)
            return;
        const uint32_t a = w * c.A;
        alpha += a;
        const uint32_t s = shareOf(a);
        weight += s;
        b += s * c.B;
        g += s * c.G;
        r += s * c.R;
    }

    template <bool Sat> uint32_t pack() const
    {
        if (weight == 0)
            return 0x00FFFFFF;
        const double inverse = 1.0 / weight;
        const auto channel = [this, inverse](uint32_t sum) {
            const uint32_t n = sum + (1u << 23);
            uint32_t q = uint32_t(double(n) * inverse);
            // The product lies within 2^-20 of n / weight: q is the quotient or next to it.
            const uint64_t qw = uint64_t(q) * weight;
            if (qw > n)
                --q;
            else if (qw + weight <= n)
                ++q;
            return Sat ? std::min(q, 255u) : (q & 0xFFu);
        };
        const uint32_t a = std::min((alpha + (1u << 23)) >> 24, 255u);
        return a << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
};

template <eBilinearNeighbour NB> inline void axis(int32_t i, int32_t n, int32_t &a, int32_t &b)
{
    if constexpr (NB == eBilinearNeighbour::Clamp) {
        a = std::clamp(i, 0, n - 1);
        b = std::min(a + 1, n - 1);
    } else {
        static_assert(NB == eBilinearNeighbour::Wrap);
        a = i;
        if (uint32_t(a) >= uint32_t(n)) {
            a %= n;
            if (a < 0)
                a += n;
        }
        b = a + 1;
        if (b >= n)
            b -= n;
    }
}

} // namespace bilinear_quick

// sampleBilinearClamp / ClampSat / Wrap / WrapSat, inline.
template <eBilinearNeighbour NB, bool Sat>
inline uint32_t sampleBilinearQuick(const TMTC &tc, int32_t x, int32_t y)
{
    if (tc.width() <= 0 || tc.height() <= 0 || !tc.buffer())
        return 0x00FFFFFF;
    int32_t x0, x1, y0, y1;
    bilinear_quick::axis<NB>(bilinearIndex(x), tc.width(), x0, x1);
    bilinear_quick::axis<NB>(bilinearIndex(y), tc.height(), y0, y1);
    const uint32_t wx = bilinearWeight(x), wy = bilinearWeight(y);
    const sBGRA *row0 = tc.seek32(0, y0), *row1 = tc.seek32(0, y1);
    bilinear_quick::Sums sums;
    sums.add(row0[x0], (4096 - wy) * (4096 - wx));
    sums.add(row0[x1], (4096 - wy) * wx);
    sums.add(row1[x0], wy * (4096 - wx));
    sums.add(row1[x1], wy * wx);
    return sums.pack<Sat>();
}

// The colours at n positions (xs[i], ys[i]) into out, as sampleBilinearQuick<nb, sat> gives them
// one by one (nb Clamp or Wrap). With AVX2 in use, eight at a time.
void sampleBilinearRow(const TMTC &tc, eBilinearNeighbour nb, bool sat, const int32_t *xs,
                       const int32_t *ys, int32_t n, uint32_t *out);
