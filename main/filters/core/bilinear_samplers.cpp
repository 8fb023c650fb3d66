/*
 * Computes blended pixel colours three ways that are meant to agree byte for byte. The single and
 * paired samplers pick neighbour indices at compile time, feed weighted pixels to a sums object
 * and let its pack divide once at the end. The reference functions redo the same arithmetic in
 * plain steps, sharing no helper with the samplers, so a change to rounding or to the order of
 * operations must be made on both sides. The row function runs groups of eight through AVX2 when
 * it is in use, and hands leftovers and groups it cannot take to the header's inline sampler.
 */
#include "filters/core/bilinear_samplers.h"

#include "core/image/canvas.h"
#include "core/pixel/simd_level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace {

// The answer when no sample carries weight: alpha 0 over white channels.
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;
// Half of 2^24, the full weight of one position. Added before the shift by 24 it rounds alpha to
// nearest; even the largest alpha sum, 255 x 2^24, still fits 32 bits with it added.
constexpr uint32_t kHalf24 = 1u << 23;

// ---------------------------------------------------------------------------------------------
// The samplers

// The index and its neighbour on one axis of size n (n > 0).
template <eBilinearNeighbour NB> inline void axisPair(int32_t i, int32_t n, int32_t &a, int32_t &b)
{
    if constexpr (NB == eBilinearNeighbour::Clamp) {
        // The neighbour is taken from the clamped index, not from i: with n = 10, i = -3 gives 0
        // and 1, and i = 12 gives 9 and 9.
        a = std::clamp(i, 0, n - 1);
        b = std::min(a + 1, n - 1);
    } else if constexpr (NB == eBilinearNeighbour::Wrap) {
        a = i;
        // The unsigned comparison catches negative indices as well, so the division runs only for
        // indices outside the axis. C++ remainders keep the sign: for n = 5, i = -1 gives -1, then
        // 4, and the neighbour becomes 0.
        if (uint32_t(a) >= uint32_t(n)) {
            a %= n;
            if (a < 0)
                a += n;
        }
        b = a + 1;
        if (b >= n)
            b -= n;
    } else {
        // The masks equal a wrap only when n is a power of two: for n = 8, i = -1 becomes 7 and
        // its neighbour 0.
        a = i;
        if (uint32_t(a) >= uint32_t(n))
            a = int32_t(uint32_t(a) & uint32_t(n - 1));
        b = int32_t(uint32_t(a + 1) & uint32_t(n - 1));
    }
}

// The integer sums of the alpha-weighted average: the quick form's sums, each channel's quotient
// by a plain division.
struct IntSums : bilinear_quick::Sums
{
    // Hides the base's pack, so only the final division differs from the quick form; add is
    // inherited unchanged.
    template <bool Sat> uint32_t pack() const
    {
        // Also true when alpha is present but tiny: a weighted alpha below 256 has a share of 0.
        // The return keeps the division below from dividing by zero.
        if (weight == 0)
            return kTransparentWhite;
        const auto channel = [this](uint32_t sum) {
            // The added half is fixed while the weight sum shrinks with alpha, so faint pixels can
            // pass 255. One sample of alpha 1 at full weight has share 65793; a channel of 200
            // gives 327, packed as 255 when saturating and 71 when wrapping.
            const uint32_t q = (sum + kHalf24) / weight;
            return Sat ? std::min(q, 255u) : (q & 0xFFu);
        };
        const uint32_t a = std::min((alpha + kHalf24) >> 24, 255u);
        return a << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
};

// std::trunc of a long double, without switching the x87 rounding mode for each call: for
// 0 <= v < 2^62, v + 2^63 has a unit last place, so (v + 2^63) - 2^63 is v rounded to a whole
// number exactly, and one less where that rounded up is the floor, which is the trunc of a value
// that is not negative. Others (negative, huge, NaN) take std::trunc.
inline long double truncExtended(long double v)
{
    // Written as a negated range so that NaN, which fails both comparisons, takes std::trunc too.
    // The upper limit keeps v + 2^63 below 2^64, where the unit last place would double.
    if (!(v >= 0 && v < 0x1p62L))
        return std::trunc(v);
    volatile long double shifted = v + 0x1p63L; // kept from being folded away
    long double t = shifted - 0x1p63L;
    // Undoes a rounding up: 2.7 comes back as 3 and is taken down to 2, while 2.3 comes back as 2
    // and stays.
    if (t > v)
        t -= 1;
    return t;
}

// a / 255 as an extended value for every alpha a, each the quotient the sums would work out.
const std::array<long double, 256> kAlphaShare = [] {
    std::array<long double, 256> t{};
    for (uint32_t a = 0; a < 256; ++a)
        t[a] = (long double)a / 255.0L;
    return t;
}();

// The sums of the float variant.
struct FloatSums
{
    // The integer weight sum here serves only the emptiness test in pack; the channels are divided
    // by the alpha sum.
    uint32_t alpha = 0, weight = 0;
    long double b = 0, g = 0, r = 0;

    void add(sBGRA c, uint32_t w)
    {
        if (c.A == 0)
            return;
        const uint32_t a = w * c.A;
        alpha += a;
        const uint32_t s = bilinear_quick::shareOf(a);
        weight += s;
        const long double q = kAlphaShare[c.A];
        // The product is evaluated left to right, as referenceAdd does it. Regrouping the factors
        // could round differently and move the truncated value by one. Since alpha enters both
        // through q and through s, the result is scaled by alpha: a lone sample of channel 200 and
        // alpha 128 ends near 100.
        b += truncExtended(c.B * q * s);
        g += truncExtended(c.G * q * s);
        r += truncExtended(c.R * q * s);
    }

    uint32_t pack() const
    {
        // Guards the division by alpha as well: a nonzero share needs a weighted alpha of at least
        // 256, so alpha is not 0 past this point.
        if (weight == 0)
            return kTransparentWhite;
        const auto channel = [this](long double sum) {
            const long double q = truncExtended(sum / alpha * 255.0L);
            return q >= 255 ? 255u : (q <= 0 ? 0u : uint32_t(q));
        };
        const uint32_t a = std::min((alpha + kHalf24) >> 24, 255u);
        return a << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
};

// Adds the four samples around (x, y), each weight shifted right by shift.
template <eBilinearNeighbour NB, class Sums>
inline void addFour(Sums &sums, const TMTC &tc, int32_t x, int32_t y, int shift)
{
    int32_t x0, x1, y0, y1;
    axisPair<NB>(bilinearIndex(x), tc.width(), x0, x1);
    axisPair<NB>(bilinearIndex(y), tc.height(), y0, y1);
    // The weight reaches 4096, not just 4095: a fraction of 0xFFFF gives 4095 + 1 and puts
    // everything on the neighbour, while a fraction of exactly one half gives 2049.
    const uint32_t wx = bilinearWeight(x), wy = bilinearWeight(y);
    const sBGRA *row0 = tc.seek32(0, y0), *row1 = tc.seek32(0, y1);
    // The four unshifted products sum to 4096 x 4096 = 2^24. The shift comes before the
    // multiplication by alpha inside add, which is the order the reference follows.
    sums.add(row0[x0], ((4096 - wy) * (4096 - wx)) >> shift);
    sums.add(row0[x1], ((4096 - wy) * wx) >> shift);
    sums.add(row1[x0], (wy * (4096 - wx)) >> shift);
    sums.add(row1[x1], (wy * wx) >> shift);
}

// Must be asked before axisPair, which needs n > 0: a size of 0 would make the wrap divide by zero
// and give the clamp an upper bound of -1.
inline bool emptyCanvas(const TMTC &tc)
{
    return tc.width() <= 0 || tc.height() <= 0 || !tc.buffer();
}

// The neighbour rule and the packing are template arguments, so the choice costs no branch per
// pixel.
template <eBilinearNeighbour NB, bool Sat> uint32_t sampleInt(const TMTC &tc, int32_t x, int32_t y)
{
    if (emptyCanvas(tc))
        return kTransparentWhite;
    IntSums sums;
    addFour<NB>(sums, tc, x, y, 0);
    return sums.pack<Sat>();
}

template <bool Sat>
uint32_t samplePair(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (emptyCanvas(tc))
        return kTransparentWhite;
    // One sums object takes all eight samples, so the two positions are averaged by alpha, not as
    // two finished colours. The shift by 1 keeps the joint weight within 2^24; at full weight two
    // opaque samples would overflow the 32-bit sums. An opaque position paired with a transparent
    // one gives alpha 128.
    IntSums sums;
    addFour<eBilinearNeighbour::Clamp>(sums, tc, x0, y0, 1);
    addFour<eBilinearNeighbour::Clamp>(sums, tc, x1, y1, 1);
    return sums.pack<Sat>();
}

} // namespace

// Divides in integers, whereas sampleBilinearQuick multiplies by a reciprocal and corrects it;
// both must return the same bytes.
uint32_t sampleBilinearClamp(const TMTC &tc, int32_t x, int32_t y)
{
    return sampleInt<eBilinearNeighbour::Clamp, false>(tc, x, y);
}

uint32_t sampleBilinearClampSat(const TMTC &tc, int32_t x, int32_t y)
{
    return sampleInt<eBilinearNeighbour::Clamp, true>(tc, x, y);
}

uint32_t sampleBilinearWrap(const TMTC &tc, int32_t x, int32_t y)
{
    return sampleInt<eBilinearNeighbour::Wrap, false>(tc, x, y);
}

uint32_t sampleBilinearWrapSat(const TMTC &tc, int32_t x, int32_t y)
{
    return sampleInt<eBilinearNeighbour::Wrap, true>(tc, x, y);
}

// Width and height must both be powers of two, or the masked indices skip columns and rows.
uint32_t sampleBilinearMaskSat(const TMTC &tc, int32_t x, int32_t y)
{
    return sampleInt<eBilinearNeighbour::Mask, true>(tc, x, y);
}

// Does not go through sampleInt because FloatSums has a single packing, which clamps to 0..255.
uint32_t sampleBilinearMaskFloat(const TMTC &tc, int32_t x, int32_t y)
{
    if (emptyCanvas(tc))
        return kTransparentWhite;
    FloatSums sums;
    addFour<eBilinearNeighbour::Mask>(sums, tc, x, y, 0);
    return sums.pack();
}

uint32_t samplePairClamp(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return samplePair<false>(tc, x0, y0, x1, y1);
}

uint32_t samplePairClampSat(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return samplePair<true>(tc, x0, y0, x1, y1);
}

// ---------------------------------------------------------------------------------------------
// The reference, step by step.

namespace {

// Index i and its neighbour on an axis of size n, as each variant states them.
void referenceAxis(int32_t p, int32_t n, eBilinearNeighbour nb, int32_t &i, int32_t &j)
{
    // The arithmetic shift rounds down, so a position just left of the canvas has index -1, not 0.
    i = p >> 16;
    switch (nb) {
    case eBilinearNeighbour::Clamp:
        if (i < 0)
            i = 0;
        if (i > n - 1)
            i = n - 1;
        j = i + 1 < n - 1 ? i + 1 : n - 1;
        break;
    case eBilinearNeighbour::Wrap:
        // Adding n before the second remainder makes negative results positive: for n = 5, i = -7
        // gives -2, then 3.
        if (i < 0 || i >= n)
            i = ((i % n) + n) % n;
        j = i + 1;
        if (j >= n)
            j = j - n;
        break;
    case eBilinearNeighbour::Mask:
        if (i < 0 || i >= n)
            i = int32_t(uint32_t(i) & uint32_t(n - 1));
        j = int32_t(uint32_t(i + 1) & uint32_t(n - 1));
        break;
    }
}

// Keeps integer and float channel sums side by side, so the packing is chosen only in
// referencePack. Channels are in the order blue, green, red.
struct ReferenceSums
{
    uint32_t sa = 0, ss = 0, sc[3] = {0, 0, 0};
    long double fc[3] = {0, 0, 0};
};

// halve is a shift count: 0 for a single position, 1 when two positions share the sums.
void referenceAdd(ReferenceSums &s, const TMTC &tc, int32_t x, int32_t y, eBilinearNeighbour nb,
                  uint32_t halve)
{
    int32_t ix[2], iy[2];
    referenceAxis(x, tc.width(), nb, ix[0], ix[1]);
    referenceAxis(y, tc.height(), nb, iy[0], iy[1]);
    const uint32_t wx = uint32_t(((x >> 4) & 0xFFF) + ((x >> 15) & 1));
    const uint32_t wy = uint32_t(((y >> 4) & 0xFFF) + ((y >> 15) & 1));
    const uint32_t weights[4] = {(4096 - wy) * (4096 - wx), (4096 - wy) * wx, wy * (4096 - wx),
                                 wy * wx};
    // px, py and weights are matched by position: entry k of each describes the same sample, upper
    // row first.
    const int32_t px[4] = {ix[0], ix[1], ix[0], ix[1]};
    const int32_t py[4] = {iy[0], iy[0], iy[1], iy[1]};
    for (int k = 0; k < 4; ++k) {
        const sBGRA c{.all = tc.getColor(px[k], py[k])};
        if (c.A == 0)
            continue;
        const uint32_t a = (weights[k] >> halve) * c.A;
        s.sa += a;
        uint32_t w = (a >> 8) + (a >> 16) + (a >> 24);
        // Makes up the unit lost by the shifts: an opaque sample at full weight sums to 2^24 - 1,
        // and the carry brings it to exactly 2^24.
        w += w >> 23;
        s.ss += w;
        const uint8_t ch[3] = {c.B, c.G, c.R};
        for (int n = 0; n < 3; ++n) {
            s.sc[n] += w * ch[n];
            s.fc[n] += std::trunc(ch[n] * ((long double)c.A / 255.0L) * w);
        }
    }
}

uint32_t referencePack(const ReferenceSums &s, eBilinearPacking pk)
{
    // Covers the float division by sa too, since ss above 0 implies sa above 0.
    if (s.ss == 0)
        return 0x00FFFFFF;
    uint32_t out[3];
    for (int n = 0; n < 3; ++n) {
        if (pk == eBilinearPacking::Float) {
            const long double q = std::trunc(s.fc[n] / s.sa * 255.0L);
            out[n] = q > 255 ? 255 : (q < 0 ? 0 : uint32_t(q));
        } else {
            const uint32_t q = (s.sc[n] + (1u << 23)) / s.ss;
            out[n] = pk == eBilinearPacking::Saturating ? (q > 255 ? 255 : q) : q % 256;
        }
    }
    uint32_t alpha = (s.sa + (1u << 23)) >> 24;
    if (alpha > 255)
        alpha = 255;
    // Red is out[2] and blue out[0], following the channel order of referenceAdd.
    return alpha << 24 | out[2] << 16 | out[1] << 8 | out[0];
}

} // namespace

uint32_t sampleBilinearReference(const TMTC &tc, int32_t x, int32_t y, eBilinearNeighbour nb,
                                 eBilinearPacking pk)
{
    // Tests the sizes only; pixels are read through getColor instead of row pointers.
    if (tc.width() <= 0 || tc.height() <= 0)
        return 0x00FFFFFF;
    ReferenceSums s;
    referenceAdd(s, tc, x, y, nb, 0);
    return referencePack(s, pk);
}

uint32_t samplePairReference(const TMTC &tc, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             eBilinearPacking pk)
{
    if (tc.width() <= 0 || tc.height() <= 0)
        return 0x00FFFFFF;
    // Both positions add to one set of sums before the single packing, as in samplePair.
    ReferenceSums s;
    referenceAdd(s, tc, x0, y0, eBilinearNeighbour::Clamp, 1);
    referenceAdd(s, tc, x1, y1, eBilinearNeighbour::Clamp, 1);
    return referencePack(s, pk);
}

// ---------------------------------------------------------------------------------------------
// Rows of samples

namespace {

// Serves as the full row loop without AVX2, and inside the AVX2 loop for refused groups and the
// tail. An n of 0 writes nothing.
template <eBilinearNeighbour NB, bool Sat>
void sampleRowPlain(const TMTC &tc, const int32_t *xs, const int32_t *ys, int32_t n, uint32_t *out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = sampleBilinearQuick<NB, Sat>(tc, xs[i], ys[i]);
}

#if KAVRIN_HAS_AVX2_LOOPS

// Eight unsigned 32-bit sums plus 2^23 (wrapping), divided by the weight sums and truncated: a
// numerator below 2^53 leaves the exact quotient at least 1 / divisor away from the next integer,
// more than the division's rounding moves it, so the double quotient truncates to the integer one.
// Answers the quotients' low 32 bits.
KAVRIN_TARGET_AVX2 inline __m256i quotients8(__m256i sum, __m256d wLo, __m256d wHi)
{
    const __m256i top = _mm256_set1_epi32(int32_t(0x80000000u));
    // AVX2 converts only signed integers to double. Flipping the top bit subtracts 2^31:
    // 3000000000 becomes 852516352, and adding 2^31 as a double restores it exactly.
    const __m256i num = _mm256_xor_si256(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 23)), top);
    const __m256d two31 = _mm256_set1_pd(2147483648.0);
    // (num - 2^31) as signed, back to unsigned by adding 2^31.
    const __m256d nLo = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(num)), two31);
    const __m256d nHi = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(num, 1)), two31);
    // Truncated quotients below 2^32, taken down by 2^31 into the signed conversion's range.
    const __m256d qLo =
        _mm256_sub_pd(_mm256_round_pd(_mm256_div_pd(nLo, wLo), _MM_FROUND_TO_ZERO), two31);
    const __m256d qHi =
        _mm256_sub_pd(_mm256_round_pd(_mm256_div_pd(nHi, wHi), _MM_FROUND_TO_ZERO), two31);
    const __m256i q = _mm256_set_m128i(_mm256_cvttpd_epi32(qHi), _mm256_cvttpd_epi32(qLo));
    // Flipping the top bit again adds back the 2^31 taken off before the conversion.
    return _mm256_xor_si256(q, top);
}

// A channel of eight pixels packed as the sampler's packing says.
template <bool Sat>
KAVRIN_TARGET_AVX2 inline __m256i channel8(__m256i sum, __m256d wLo, __m256d wHi)
{
    // The minimum has to be the unsigned one: a quotient of 2^31 or more would look negative to a
    // signed minimum and escape the clamp.
    const __m256i q = quotients8(sum, wLo, wHi);
    return Sat ? _mm256_min_epu32(q, _mm256_set1_epi32(255))
               : _mm256_and_si256(q, _mm256_set1_epi32(0xFF));
}

// The unsigned 32-bit lanes as doubles, low and high halves.
KAVRIN_TARGET_AVX2 inline void toDoubles(__m256i v, __m256d &lo, __m256d &hi)
{
    const __m256i s = _mm256_xor_si256(v, _mm256_set1_epi32(int32_t(0x80000000u)));
    const __m256d two31 = _mm256_set1_pd(2147483648.0);
    lo = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(s)), two31);
    hi = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(s, 1)), two31);
}

// One 32-bit lane per position, holding the same five sums as bilinear_quick::Sums.
struct Sums8
{
    __m256i alpha, weight, b, g, r;
};

// One of the four samples of eight positions: pixel p at weight w, as IntSums::add (a sample of
// alpha 0 adds zeros).
KAVRIN_TARGET_AVX2 inline void addSample8(Sums8 &s, __m256i p, __m256i w)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    // The low half of the product is enough: weight x alpha is at most 2^24 x 255, which fits 32
    // bits.
    const __m256i a = _mm256_mullo_epi32(w, _mm256_srli_epi32(p, 24));
    s.alpha = _mm256_add_epi32(s.alpha, a);
    __m256i t =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_srli_epi32(a, 8), _mm256_srli_epi32(a, 16)),
                         _mm256_srli_epi32(a, 24));
    // The same carry as in shareOf; leaving it out would make opaque pixels differ from the
    // one-by-one path.
    t = _mm256_add_epi32(t, _mm256_srli_epi32(t, 23));
    s.weight = _mm256_add_epi32(s.weight, t);
    s.b = _mm256_add_epi32(s.b, _mm256_mullo_epi32(t, _mm256_and_si256(p, byte)));
    s.g = _mm256_add_epi32(s.g,
                           _mm256_mullo_epi32(t, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte)));
    s.r = _mm256_add_epi32(s.r,
                           _mm256_mullo_epi32(t, _mm256_and_si256(_mm256_srli_epi32(p, 16), byte)));
}

// The index pair of eight coordinates on an axis of size n; false when a wrapping index lies
// outside the axis (those groups take the one-by-one path).
template <eBilinearNeighbour NB>
KAVRIN_TARGET_AVX2 inline bool axis8(__m256i p, int32_t n, __m256i &a, __m256i &b)
{
    const __m256i i = _mm256_srai_epi32(p, 16);
    const __m256i last = _mm256_set1_epi32(n - 1);
    if constexpr (NB == eBilinearNeighbour::Clamp) {
        a = _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last);
        b = _mm256_min_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(1)), last);
        return true;
    } else {
        // 0 <= i <= n - 1, unsigned: min(i, n - 1) == i.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(i, last), i)) != -1)
            return false;
        // Every lane is inside the axis here. A negative index is huge as unsigned, so the minimum
        // replaced it by n - 1 and the comparison above failed.
        a = i;
        b = _mm256_add_epi32(i, _mm256_set1_epi32(1));
        b = _mm256_andnot_si256(_mm256_cmpeq_epi32(i, last), b); // n wraps to 0
        return true;
    }
}

KAVRIN_TARGET_AVX2 inline __m256i weight8(__m256i p)
{
    // Lane by lane the same as bilinearWeight; the masks drop the sign bits the arithmetic shifts
    // bring in.
    return _mm256_add_epi32(_mm256_and_si256(_mm256_srai_epi32(p, 4), _mm256_set1_epi32(0xFFF)),
                            _mm256_and_si256(_mm256_srai_epi32(p, 15), _mm256_set1_epi32(1)));
}

// Eight 32-bit values at byte offsets from base, loaded one by one (quicker than a gather on
// the processors at hand).
KAVRIN_TARGET_AVX2 inline __m256i load8(const uint8_t *base, __m256i offsets)
{
    // The aligned store below requires this 32-byte alignment.
    alignas(32) int32_t o[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(o), offsets);
    const auto at = [base](int32_t off) {
        uint32_t v;
        std::memcpy(&v, base + off, 4);
        return int32_t(v);
    };
    // setr puts the first argument in the lowest lane, so results stay in the order of the
    // positions.
    return _mm256_setr_epi32(at(o[0]), at(o[1]), at(o[2]), at(o[3]), at(o[4]), at(o[5]), at(o[6]),
                             at(o[7]));
}

template <eBilinearNeighbour NB, bool Sat>
KAVRIN_TARGET_AVX2 bool sample8(const TMTC &tc, const int32_t *xs, const int32_t *ys, uint32_t *out)
{
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xs));
    const __m256i py = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ys));
    __m256i x0, x1, y0, y1;
    // Leaves before anything is written to out, so the caller can redo the whole group.
    if (!axis8<NB>(px, tc.width(), x0, x1) || !axis8<NB>(py, tc.height(), y0, y1))
        return false;
    const __m256i wx = weight8(px), wy = weight8(py);
    const __m256i full = _mm256_set1_epi32(4096);
    const __m256i ix = _mm256_sub_epi32(full, wx), iy = _mm256_sub_epi32(full, wy);
    // Table entries are 32-bit byte offsets of the rows from buffer(), so a row number is scaled
    // by 4 to find its entry. Pixel (3, 2) is read at the entry at byte 8 plus 12 bytes.
    const auto *table = reinterpret_cast<const uint8_t *>(tc.table());
    const __m256i r0 = load8(table, _mm256_slli_epi32(y0, 2));
    const __m256i r1 = load8(table, _mm256_slli_epi32(y1, 2));
    const __m256i c0 = _mm256_slli_epi32(x0, 2), c1 = _mm256_slli_epi32(x1, 2);
    const uint8_t *base = tc.buffer();
    Sums8 s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
            _mm256_setzero_si256(), _mm256_setzero_si256()};
    addSample8(s, load8(base, _mm256_add_epi32(r0, c0)),
               _mm256_mullo_epi32(iy, ix));
    addSample8(s, load8(base, _mm256_add_epi32(r0, c1)),
               _mm256_mullo_epi32(iy, wx));
    addSample8(s, load8(base, _mm256_add_epi32(r1, c0)),
               _mm256_mullo_epi32(wy, ix));
    addSample8(s, load8(base, _mm256_add_epi32(r1, c1)),
               _mm256_mullo_epi32(wy, wx));

    __m256d wLo, wHi;
    // The weight sums are converted once and divide all three channels.
    toDoubles(s.weight, wLo, wHi);
    const __m256i alpha = _mm256_min_epu32(
        _mm256_srli_epi32(_mm256_add_epi32(s.alpha, _mm256_set1_epi32(1 << 23)), 24),
        _mm256_set1_epi32(255));
    __m256i c = _mm256_or_si256(_mm256_slli_epi32(alpha, 24),
                                _mm256_slli_epi32(channel8<Sat>(s.r, wLo, wHi), 16));
    c = _mm256_or_si256(c, _mm256_or_si256(_mm256_slli_epi32(channel8<Sat>(s.g, wLo, wHi), 8),
                                           channel8<Sat>(s.b, wLo, wHi)));
    // A lane without weight was divided by zero, which yields infinity rather than a trap under
    // the default floating-point settings. Its meaningless channels are replaced here, matching
    // the early return of pack.
    const __m256i none = _mm256_cmpeq_epi32(s.weight, _mm256_setzero_si256());
    c = _mm256_blendv_epi8(c, _mm256_set1_epi32(0x00FFFFFF), none);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), c);
    return true;
}

template <eBilinearNeighbour NB, bool Sat>
KAVRIN_TARGET_AVX2 void sampleRowAvx2(const TMTC &tc, const int32_t *xs, const int32_t *ys,
                                      int32_t n, uint32_t *out)
{
    int32_t i = 0;
    // A single wrapping index outside the canvas sends its whole group of eight to the plain path.
    for (; i + 8 <= n; i += 8)
        if (!sample8<NB, Sat>(tc, xs + i, ys + i, out + i))
            sampleRowPlain<NB, Sat>(tc, xs + i, ys + i, 8, out + i);
    // The remaining 0 to 7 positions: for n = 19, two groups cover 16 and 3 are left.
    sampleRowPlain<NB, Sat>(tc, xs + i, ys + i, n - i, out + i);
}

#endif

template <eBilinearNeighbour NB, bool Sat>
void sampleRow(const TMTC &tc, const int32_t *xs, const int32_t *ys, int32_t n, uint32_t *out)
{
#if KAVRIN_HAS_AVX2_LOOPS
    // sample8 does not test for an empty canvas itself, so it is ruled out here; the plain path
    // answers transparent white for such a canvas.
    if (simdUseAvx2() && tc.width() > 0 && tc.height() > 0 && tc.buffer()) {
        sampleRowAvx2<NB, Sat>(tc, xs, ys, n, out);
        return;
    }
#endif
    sampleRowPlain<NB, Sat>(tc, xs, ys, n, out);
}

} // namespace

void sampleBilinearRow(const TMTC &tc, eBilinearNeighbour nb, bool sat, const int32_t *xs,
                       const int32_t *ys, int32_t n, uint32_t *out)
{
    // Turns the run-time choices into template arguments once per row. Any nb other than Wrap
    // takes the clamping form.
    if (nb == eBilinearNeighbour::Wrap)
        sat ? sampleRow<eBilinearNeighbour::Wrap, true>(tc, xs, ys, n, out)
            : sampleRow<eBilinearNeighbour::Wrap, false>(tc, xs, ys, n, out);
    else
        sat ? sampleRow<eBilinearNeighbour::Clamp, true>(tc, xs, ys, n, out)
            : sampleRow<eBilinearNeighbour::Clamp, false>(tc, xs, ys, n, out);
}
