// Every function here carries the AVX2 target attribute; halveRows calls them only after
// simdUseAvx2(). AVX2's unpack, shuffle and pack instructions work within each 128-bit half, so
// the eight destination pixels are worked in the order 0 1 4 5 2 3 6 7 and put in order by one
// permutation before the store.
#include "core/scale/halve_rows_avx2.h"

#if KAVRIN_HAS_AVX2_LOOPS

#include <immintrin.h>

#include <algorithm>

namespace {

using V = __m256i;

KAVRIN_TARGET_AVX2 inline V loadPixels(const uint32_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const V *>(p));
}

// Destination lanes 0 1 4 5 2 3 6 7 (as 64-bit pairs 0 2 1 3) into order.
constexpr int kInOrder = _MM_SHUFFLE(3, 1, 2, 0);

// The sixteen source pixels of each row under eight destination pixels.
struct Squares
{
    V top0, top1, bottom0, bottom1;
};

KAVRIN_TARGET_AVX2 inline Squares loadSquares(const uint32_t *row0, const uint32_t *row1)
{
    return {loadPixels(row0), loadPixels(row0 + 8), loadPixels(row1), loadPixels(row1 + 8)};
}

// Four destination pixels' channel sums div 4 (16-bit) of the 2 x 2 squares under eight source
// pixels of each row: lanes hold destination pixels 0 1 | 2 3.
KAVRIN_TARGET_AVX2 inline V plainQuarters(V top, V bottom)
{
    const V zero = _mm256_setzero_si256();
    const V lo =
        _mm256_add_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero));
    const V hi =
        _mm256_add_epi16(_mm256_unpackhi_epi8(top, zero), _mm256_unpackhi_epi8(bottom, zero));
    const V sum0 = _mm256_add_epi16(lo, _mm256_srli_si256(lo, 8));
    const V sum1 = _mm256_add_epi16(hi, _mm256_srli_si256(hi, 8));
    return _mm256_srli_epi16(_mm256_unpacklo_epi64(sum0, sum1), 2);
}

// The eight plain means, in order.
KAVRIN_TARGET_AVX2 inline V plainMeans(const Squares &s)
{
    return _mm256_permute4x64_epi64(
        _mm256_packus_epi16(plainQuarters(s.top0, s.bottom0), plainQuarters(s.top1, s.bottom1)),
        kInOrder);
}

// The alpha bits where the left pixel of a square differs from the one below it or (in the
// square's first lane) from the one to its right.
KAVRIN_TARGET_AVX2 inline V alphaDifferences(V top, V bottom)
{
    const V alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    const V across = _mm256_xor_si256(top, _mm256_srli_epi64(top, 32));
    return _mm256_or_si256(_mm256_and_si256(_mm256_xor_si256(top, bottom), alpha),
                           _mm256_and_si256(across, _mm256_set1_epi64x(0xFF000000)));
}

// Whether every 2 x 2 square has one alpha, the same for its four pixels, and none is 0.
KAVRIN_TARGET_AVX2 inline bool evenNonZeroAlphas(const Squares &s)
{
    const V alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    const V odd =
        _mm256_or_si256(alphaDifferences(s.top0, s.bottom0), alphaDifferences(s.top1, s.bottom1));
    const V zero = _mm256_or_si256(
        _mm256_cmpeq_epi32(_mm256_and_si256(s.top0, alpha), _mm256_setzero_si256()),
        _mm256_cmpeq_epi32(_mm256_and_si256(s.top1, alpha), _mm256_setzero_si256()));
    return _mm256_testz_si256(odd, odd) && _mm256_testz_si256(zero, _mm256_set1_epi64x(0xFFFFFFFF));
}

// The alpha-weighted sums of the squares under eight source pixels of one row, each product
// exact in 32 bits: bg holds B x A, B x A, G x A, G x A of destination pixels (0, 1 | 2, 3), ra
// the same for R x A and A.
struct RowSums
{
    V bg, ra;
};

KAVRIN_TARGET_AVX2 inline RowSums alphaRowSums(V pixels)
{
    constexpr char z = char(0x80); // a zero byte
    // Words B0 B1 B2 B3 G0 G1 G2 G3, R0 R1 R2 R3 A0 A1 A2 A3 and A0 A1 A2 A3 A0 A1 A2 A3 of each
    // half's four source pixels; adjacent products added pairwise give one destination pixel.
    const V bgIdx = _mm256_setr_epi8(0, z, 4, z, 8, z, 12, z, 1, z, 5, z, 9, z, 13, z, //
                                     0, z, 4, z, 8, z, 12, z, 1, z, 5, z, 9, z, 13, z);
    const V raIdx = _mm256_setr_epi8(2, z, 6, z, 10, z, 14, z, 3, z, 7, z, 11, z, 15, z, //
                                     2, z, 6, z, 10, z, 14, z, 3, z, 7, z, 11, z, 15, z);
    const V aIdx = _mm256_setr_epi8(3, z, 7, z, 11, z, 15, z, 3, z, 7, z, 11, z, 15, z, //
                                    3, z, 7, z, 11, z, 15, z, 3, z, 7, z, 11, z, 15, z);
    const V alphas = _mm256_shuffle_epi8(pixels, aIdx);
    const V alphasThenOnes = _mm256_blend_epi16(alphas, _mm256_set1_epi16(1), 0xF0);
    return {_mm256_madd_epi16(_mm256_shuffle_epi8(pixels, bgIdx), alphas),
            _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, raIdx), alphasThenOnes)};
}

// trunc(sum x inverse + 0.01) in Singles, as halvePixelAlpha's first step; ok keeps the lanes
// whose quotient lies further than 1e-4 from a whole number.
KAVRIN_TARGET_AVX2 inline V truncatedQuotient(V sums, __m256 inverse, __m256 &ok)
{
    const __m256 q =
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(sums), inverse), _mm256_set1_ps(0.01f));
    const V t = _mm256_cvttps_epi32(q);
    const __m256 frac = _mm256_sub_ps(q, _mm256_cvtepi32_ps(t));
    ok = _mm256_and_ps(ok,
                       _mm256_and_ps(_mm256_cmp_ps(frac, _mm256_set1_ps(1e-4f), _CMP_GT_OQ),
                                     _mm256_cmp_ps(frac, _mm256_set1_ps(1 - 1e-4f), _CMP_LT_OQ)));
    return t;
}

// The colour quotients through halvePixelAlpha's Single step, eight pixels at once (1 / SA by a
// division, which rounds as the table's 1.0f / SA does). The alpha lane always settles there:
// SA / 4 lies 0.01, 0.26, 0.51 or 0.76 above SA div 4 after the nudge, so its byte is SA >> 2.
// Answers the pixels (bit k: pixel k) whose colour lanes the step cannot settle.
KAVRIN_TARGET_AVX2 inline unsigned weightedMeans(uint32_t *dst, const Squares &s)
{
    const RowSums a0 = alphaRowSums(s.top0), a1 = alphaRowSums(s.bottom0);
    const RowSums b0 = alphaRowSums(s.top1), b1 = alphaRowSums(s.bottom1);
    const V bgA = _mm256_add_epi32(a0.bg, a1.bg), bgB = _mm256_add_epi32(b0.bg, b1.bg);
    const V raA = _mm256_add_epi32(a0.ra, a1.ra), raB = _mm256_add_epi32(b0.ra, b1.ra);
    const V sb = _mm256_unpacklo_epi64(bgA, bgB), sg = _mm256_unpackhi_epi64(bgA, bgB);
    const V sr = _mm256_unpacklo_epi64(raA, raB), sa = _mm256_unpackhi_epi64(raA, raB);
    const V clear = _mm256_cmpeq_epi32(sa, _mm256_setzero_si256());
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(sa));
    __m256 ok = _mm256_castsi256_ps(_mm256_cmpeq_epi32(sa, sa));
    const V b = truncatedQuotient(sb, inverse, ok);
    const V g = truncatedQuotient(sg, inverse, ok);
    const V r = truncatedQuotient(sr, inverse, ok);
    V px = _mm256_or_si256(
        _mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
        _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(_mm256_srli_epi32(sa, 2), 24)));
    // Without alpha the pixel is white and clear, whatever its lanes say.
    if (!_mm256_testz_si256(clear, clear)) {
        px = _mm256_blendv_epi8(px, _mm256_set1_epi32(0x00FFFFFF), clear);
        ok = _mm256_or_ps(ok, _mm256_castsi256_ps(clear));
    }
    _mm256_storeu_si256(reinterpret_cast<V *>(dst), _mm256_permute4x64_epi64(px, kInOrder));
    const V settled = _mm256_permute4x64_epi64(_mm256_castps_si256(ok), kInOrder);
    return ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(settled))) & 0xFF;
}

// Eight destination pixels; answers the pixels (bit k: pixel k) halvePixelAlpha must do again.
// Two kinds of square need no division. Four clear pixels give clear white. Four pixels of one
// alpha a > 0 give the plain mean: SB = a (B0 + B1 + B2 + B3) and SA = 4a, so the exact quotient
// is the colours' sum over 4, a whole number plus 0, 0.25, 0.5 or 0.75, which the Single step
// (within 5e-5 of it) truncates to the sum div 4; and the alpha is 4a div 4.
KAVRIN_TARGET_AVX2 inline unsigned halveEightAlpha(uint32_t *dst, const uint32_t *row0,
                                                   const uint32_t *row1)
{
    const Squares s = loadSquares(row0, row1);
    const V any =
        _mm256_or_si256(_mm256_or_si256(s.top0, s.top1), _mm256_or_si256(s.bottom0, s.bottom1));
    if (_mm256_testz_si256(any, _mm256_set1_epi32(int32_t(0xFF000000u)))) {
        _mm256_storeu_si256(reinterpret_cast<V *>(dst), _mm256_set1_epi32(0x00FFFFFF));
        return 0;
    }
    if (evenNonZeroAlphas(s)) {
        _mm256_storeu_si256(reinterpret_cast<V *>(dst), plainMeans(s));
        return 0;
    }
    return weightedMeans(dst, s);
}

} // namespace

KAVRIN_TARGET_AVX2 int32_t halveRowsPlainAvx2(uint32_t *dst, ptrdiff_t dstStride,
                                              const uint32_t *row0, const uint32_t *row1,
                                              ptrdiff_t srcStep, int32_t count,
                                              int32_t rows) noexcept
{
    const int32_t whole = count & ~7;
    for (int32_t y = 0; y < rows; ++y, dst += dstStride, row0 += srcStep, row1 += srcStep)
        for (int32_t i = 0; i < whole; i += 8)
            _mm256_storeu_si256(reinterpret_cast<V *>(dst + i),
                                plainMeans(loadSquares(row0 + 2 * i, row1 + 2 * i)));
    return whole;
}

KAVRIN_TARGET_AVX2 int32_t halveRowsAlphaAvx2(uint32_t *dst, ptrdiff_t dstStride,
                                              const uint32_t *row0, const uint32_t *row1,
                                              ptrdiff_t srcStep, int32_t count,
                                              int32_t rows) noexcept
{
    const int32_t whole = count & ~7;
    // The pixels the Single step leaves are rare: noted per group of eight and done after a run
    // of groups, so that the loop keeps its registers.
    constexpr int32_t kRun = 8 * 64;
    uint8_t redo[kRun / 8];
    for (int32_t y = 0; y < rows; ++y, dst += dstStride, row0 += srcStep, row1 += srcStep)
        for (int32_t start = 0; start < whole; start += kRun) {
            const int32_t end = std::min(whole, start + kRun);
            unsigned any = 0;
            for (int32_t i = start; i < end; i += 8) {
                redo[(i - start) / 8] =
                    uint8_t(halveEightAlpha(dst + i, row0 + 2 * i, row1 + 2 * i));
                any |= redo[(i - start) / 8];
            }
            for (int32_t i = start; any && i < end; i += 8)
                for (unsigned left = redo[(i - start) / 8]; left; left &= left - 1) {
                    const int32_t k = i + __builtin_ctz(left);
                    halvePixelAlpha(dst + k, reinterpret_cast<const uint8_t *>(row0 + 2 * k),
                                    reinterpret_cast<const uint8_t *>(row1 + 2 * k));
                }
        }
    return whole;
}

KAVRIN_TARGET_AVX2 int32_t twoThirdsRowPlainAvx2(uint32_t *dst, const uint32_t *heavy,
                                                 const uint32_t *light, int32_t count) noexcept
{
    // Eight destination pixels read twelve source columns c0 .. c11 of each row: pixel pair k
    // reads a = c3k, b = c3k+1 and c = c3k+2. Each row's twelve pixels are gathered as
    // P = a0 a1 a2 a3 | b0 b1 b2 b3 and Q = b0 b1 b2 b3 | c0 c1 c2 c3, so that P + Q plus P in
    // the low half and Q in the high one is 2a + b (the even pixels) | b + 2c (the odd ones).
    const V firstIdx = _mm256_setr_epi32(0, 3, 1, 4, 1, 4, 2, 5);
    const V secondIdx = _mm256_setr_epi32(2, 5, 3, 6, 3, 6, 4, 7);
    const V rowWeights = _mm256_set1_epi16(0x0102); // heavy byte 2, light byte 1
    const V ninth = _mm256_set1_epi16(int16_t(58255)); // (s x 58255) >> 19 is s div 9, s <= 2295
    const V interleave = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const int32_t whole = count & ~7;
    for (int32_t i = 0; i < whole; i += 8, heavy += 12, light += 12) {
        const V h0 = _mm256_permutevar8x32_epi32(loadPixels(heavy), firstIdx);
        const V h1 = _mm256_permutevar8x32_epi32(loadPixels(heavy + 4), secondIdx);
        const V l0 = _mm256_permutevar8x32_epi32(loadPixels(light), firstIdx);
        const V l1 = _mm256_permutevar8x32_epi32(loadPixels(light + 4), secondIdx);
        const V hp = _mm256_unpacklo_epi64(h0, h1), hq = _mm256_unpackhi_epi64(h0, h1);
        const V lp = _mm256_unpacklo_epi64(l0, l1), lq = _mm256_unpackhi_epi64(l0, l1);
        // The column sums in words: pixels 0 1 of each half from the low bytes, 2 3 from the high.
        const V p01 = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(hp, lp), rowWeights);
        const V p23 = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(hp, lp), rowWeights);
        const V q01 = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(hq, lq), rowWeights);
        const V q23 = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(hq, lq), rowWeights);
        const V s01 = _mm256_add_epi16(_mm256_add_epi16(p01, q01), _mm256_blend_epi32(p01, q01, 0xF0));
        const V s23 = _mm256_add_epi16(_mm256_add_epi16(p23, q23), _mm256_blend_epi32(p23, q23, 0xF0));
        const V m01 = _mm256_srli_epi16(_mm256_mulhi_epu16(s01, ninth), 3);
        const V m23 = _mm256_srli_epi16(_mm256_mulhi_epu16(s23, ninth), 3);
        // Even pixels 0 1 2 3 | odd pixels 0 1 2 3, then in order.
        const V px = _mm256_packus_epi16(m01, m23);
        _mm256_storeu_si256(reinterpret_cast<V *>(dst + i),
                            _mm256_permutevar8x32_epi32(px, interleave));
    }
    return whole;
}

// ---- The alpha-weighted reductions of the zoom caches, two destination pixels at a time.
// Each source pixel counts as (B A, G A, R A, A) times its tap's weight; a destination pixel is
// each colour sum divided by the alpha sum SA (truncated), and alpha SA divided by the weights'
// total. The sums are below 2^24, so each Single quotient is exact where it is whole and at least
// 1 / SA from the next whole number elsewhere: truncated, it is the integer quotient. A pixel of
// SA 0 keeps its colour and takes alpha 0.

namespace {

// Two pixels in the 32-bit lanes of each half: the low four bytes of v in the low half, the next
// four in the high one.
KAVRIN_TARGET_AVX2 inline V widenPair(__m128i v)
{
    return _mm256_cvtepu8_epi32(v);
}

// (B A, G A, R A, A) of each half's pixel: every product is of two bytes.
KAVRIN_TARGET_AVX2 inline V premultiplied(V px)
{
    const V alpha = _mm256_shuffle_epi32(px, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm256_mullo_epi16(px, _mm256_blend_epi32(alpha, _mm256_set1_epi32(1), 0x88));
}

// The two destination pixels of the sums s (one pixel per half), stored at dst; alpha is
// alphaOf(SA).
template <class AlphaOf>
KAVRIN_TARGET_AVX2 inline void storeWeighted(uint32_t *dst, V s, AlphaOf alphaOf)
{
    const V sa = _mm256_shuffle_epi32(s, _MM_SHUFFLE(3, 3, 3, 3));
    const V none = _mm256_cmpeq_epi32(sa, _mm256_setzero_si256());
    const __m256 den = _mm256_cvtepi32_ps(_mm256_sub_epi32(sa, none));
    const V q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s), den));
    const V px = _mm256_blend_epi32(q, alphaOf(sa), 0x88);
    const V bytes = _mm256_packus_epi16(_mm256_packus_epi32(px, px), _mm256_setzero_si256());
    const uint32_t lo = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
    const uint32_t hi = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    const int empty = _mm256_movemask_ps(_mm256_castsi256_ps(none));
    dst[0] = empty & 0x08 ? dst[0] & 0x00FFFFFFu : lo;
    dst[1] = empty & 0x80 ? dst[1] & 0x00FFFFFFu : hi;
}

// Source pixels s0 s1 s2 s3 of a row, premultiplied, as s0 + s1 | s2 + s3.
KAVRIN_TARGET_AVX2 inline V halvingColumns(const uint32_t *row)
{
    const __m128i v = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row)),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_add_epi32(premultiplied(widenPair(v)),
                            premultiplied(widenPair(_mm_unpackhi_epi64(v, v))));
}

struct SQuarter
{
    KAVRIN_TARGET_AVX2 V operator()(V sa) const { return _mm256_srli_epi32(sa, 2); }
};

// SA div 9 for SA up to 9 x 255, as the plain row divides its sums.
struct SNinth
{
    KAVRIN_TARGET_AVX2 V operator()(V sa) const
    {
        return _mm256_srli_epi32(_mm256_mullo_epi32(sa, _mm256_set1_epi32(58255)), 19);
    }
};

// Columns c0 and c2 of a row, premultiplied, as c0 | c2, read without going past c2.
KAVRIN_TARGET_AVX2 inline V outerColumns(const uint32_t *row)
{
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row));
    return premultiplied(widenPair(_mm_unpacklo_epi32(first, _mm_cvtsi32_si128(int32_t(row[2])))));
}

// Column c1 of a row, premultiplied, in both halves.
KAVRIN_TARGET_AVX2 inline V middleColumn(const uint32_t *row)
{
    return premultiplied(widenPair(_mm_set1_epi32(int32_t(row[1]))));
}

} // namespace

KAVRIN_TARGET_AVX2 int32_t halveRowWeightedAvx2(uint32_t *dst, const uint32_t *row0,
                                                const uint32_t *row1, int32_t count) noexcept
{
    const int32_t pairs = count & ~1;
    for (int32_t i = 0; i < pairs; i += 2)
        storeWeighted(dst + i,
                      _mm256_add_epi32(halvingColumns(row0 + 2 * i), halvingColumns(row1 + 2 * i)),
                      SQuarter{});
    return pairs;
}

KAVRIN_TARGET_AVX2 int32_t twoThirdsRowWeightedAvx2(uint32_t *dst, const uint32_t *heavy,
                                                    const uint32_t *light, int32_t count) noexcept
{
    const int32_t pairs = count & ~1;
    for (int32_t i = 0; i < pairs; i += 2, heavy += 3, light += 3) {
        // Each column the heavy row's pixel twice and the light one's once; the even pixel takes
        // c0 twice and c1 once, the odd one c1 once and c2 twice.
        const V outer =
            _mm256_add_epi32(_mm256_slli_epi32(outerColumns(heavy), 1), outerColumns(light));
        const V middle =
            _mm256_add_epi32(_mm256_slli_epi32(middleColumn(heavy), 1), middleColumn(light));
        storeWeighted(dst + i, _mm256_add_epi32(_mm256_slli_epi32(outer, 1), middle), SNinth{});
    }
    return pairs;
}

#endif
