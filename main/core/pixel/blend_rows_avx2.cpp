// Every function here carries the AVX2 target attribute and nothing else in the program does, so
// no AVX2 instruction can reach a processor without it: the callers test simdUseAvx2() first.
// The arithmetic is that of the SSE2 loops in blend_modes.cpp, lane for lane; AVX2's unpack and
// pack instructions work within each 128-bit half, so both halves are the SSE2 loop's register.
#include "core/pixel/blend_rows_avx2.h"

#include "core/pixel/simd_level.h"

#if KAVRIN_HAS_AVX2_LOOPS

#include <immintrin.h>

#include <cstring>

namespace {

using V = __m256i;

KAVRIN_TARGET_AVX2 inline V load8(const void *p)
{
    return _mm256_loadu_si256(static_cast<const V *>(p));
}
KAVRIN_TARGET_AVX2 inline void store8(void *p, V v)
{
    _mm256_storeu_si256(static_cast<V *>(p), v);
}

// x div 255 for x up to 66051 in 16-bit lanes: the high half of x * 32897 shifted by 7.
KAVRIN_TARGET_AVX2 inline V div255ByProduct(V x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(int16_t(32897))), 7);
}

// x div 255 for x up to 65025, in 16-bit or 32-bit lanes: (x + 1 + (x >> 8)) >> 8.
KAVRIN_TARGET_AVX2 inline V div255Epi16(V x)
{
    const V one = _mm256_set1_epi16(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)),
                             8);
}
KAVRIN_TARGET_AVX2 inline V div255Epi32(V x)
{
    const V one = _mm256_set1_epi32(1);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)),
                             8);
}

// Eight pixels of c t + d (255 - t) div 255 per lane, tv and uv the weights per 16-bit lane.
KAVRIN_TARGET_AVX2 inline V mixEight(V c, V d, V tv, V uv)
{
    const V zero = _mm256_setzero_si256();
    const V lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c, zero), tv),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), uv));
    const V hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c, zero), tv),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), uv));
    return _mm256_packus_epi16(div255ByProduct(lo), div255ByProduct(hi));
}

// Each of the two 32-bit lanes of a 64-bit pair (below 2^16) spread over its pixel's four
// 16-bit lanes.
KAVRIN_TARGET_AVX2 inline V spreadPair(V v)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0x00), 0x00);
}

// pixelPutOver on eight pixels, as putOver4 in blend_modes.cpp: na = dA + mul255(a, 255 - dA),
// t = a * 255 div na as the truncated Single quotient (exact here), the colour mixed at t.
// The colours come per pixel: cLo and cHi in 16-bit lanes as the unpacks of d pair them.
// The eight pixels d put over, as they are to be stored. At opacity 0 a lane comes back as it
// went in (na = dA, t = 0, and 255 d div 255 = d).
KAVRIN_TARGET_AVX2 inline V overEight(V d, V cLo, V cHi, V a32)
{
    const V zero = _mm256_setzero_si256();
    const V k255 = _mm256_set1_epi32(255);
    const V dA = _mm256_srli_epi32(d, 24);
    const V na =
        _mm256_add_epi32(dA, div255Epi32(_mm256_mullo_epi16(a32, _mm256_sub_epi32(k255, dA))));
    const V den = _mm256_sub_epi32(na, _mm256_cmpeq_epi32(na, zero));
    const __m256 q =
        _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_mullo_epi16(a32, k255)), _mm256_cvtepi32_ps(den));
    const V t = _mm256_cvttps_epi32(q);
    const V tLo = spreadPair(_mm256_unpacklo_epi32(t, t));
    const V tHi = spreadPair(_mm256_unpackhi_epi32(t, t));
    const V k255w = _mm256_set1_epi16(255);
    const V dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
    const V xLo = _mm256_add_epi16(_mm256_mullo_epi16(cLo, tLo),
                                   _mm256_mullo_epi16(dLo, _mm256_sub_epi16(k255w, tLo)));
    const V xHi = _mm256_add_epi16(_mm256_mullo_epi16(cHi, tHi),
                                   _mm256_mullo_epi16(dHi, _mm256_sub_epi16(k255w, tHi)));
    const V bgr = _mm256_and_si256(_mm256_packus_epi16(div255Epi16(xLo), div255Epi16(xHi)),
                                   _mm256_set1_epi32(0x00FFFFFF));
    return _mm256_or_si256(bgr, _mm256_slli_epi32(na, 24));
}

KAVRIN_TARGET_AVX2 inline void putOver8(sBGRA *dst, V cLo, V cHi, V a32)
{
    store8(dst, overEight(load8(dst), cLo, cHi, a32));
}

KAVRIN_TARGET_AVX2 inline void putOver8(sBGRA *dst, V c16, V a32)
{
    putOver8(dst, c16, c16, a32);
}

} // namespace

KAVRIN_TARGET_AVX2 int rowCopyColourAvx2(uint32_t *dst, const uint32_t *src, int n) noexcept
{
    const V colour = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        store8(dst + i, _mm256_or_si256(_mm256_and_si256(load8(src + i), colour),
                                        _mm256_andnot_si256(colour, load8(dst + i))));
    return i;
}

KAVRIN_TARGET_AVX2 int rowMixAvx2(uint32_t *dst, const uint32_t *src, int n, uint32_t t) noexcept
{
    const auto tw = int16_t(t), uw = int16_t(255 - t);
    const V tv = _mm256_set_epi16(0, tw, tw, tw, 0, tw, tw, tw, 0, tw, tw, tw, 0, tw, tw, tw);
    const V uv =
        _mm256_set_epi16(255, uw, uw, uw, 255, uw, uw, uw, 255, uw, uw, uw, 255, uw, uw, uw);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        store8(dst + i, mixEight(load8(src + i), load8(dst + i), tv, uv));
    return i;
}

#define KAVRIN_AVX2_INLINE KAVRIN_TARGET_AVX2 inline __attribute__((always_inline))

// The constants of the compositing put's steps below, made once per row or box. Each is hidden
// from the optimiser once made (an empty asm that may change it), so that it stays in a register
// (or is read from the stack by the instruction that uses it): left to itself, the compiler
// builds some of them again from immediates for every eight pixels.
struct SMixConsts
{
    V flip;       // 0xFF00 in every 16-bit lane: t in both bytes becomes t, 255 - t
    V bias;       // 0x80 in every byte: 0..255 becomes -128..127
    V offset;     // 128 * 255 in every 16-bit lane
    V k;          // 32897 in every 16-bit lane (div255ByProduct)
    V alphaBytes; // the alpha byte of every pixel
    V pickLo0, pickHi0, pickLo3, pickHi3; // colourLanesPick<0> and <3>, low and high
};

// The shuffle that puts each pixel's byte at `at` (3: its alpha, 0: its blue) into both bytes of
// the 16-bit lanes of its three colours, its alpha lane 0: for the low or the high two pixels of
// each 128-bit half, as the unpacks of the colours pair them.
template <int at> KAVRIN_AVX2_INLINE V colourLanesPick(bool hi)
{
    const char p = char(at + (hi ? 8 : 0)), q = char(at + (hi ? 12 : 4));
    return _mm256_setr_epi8(p, p, p, p, p, p, -1, -1, q, q, q, q, q, q, -1, -1, //
                            p, p, p, p, p, p, -1, -1, q, q, q, q, q, q, -1, -1);
}

KAVRIN_AVX2_INLINE SMixConsts mixConsts()
{
    SMixConsts m{_mm256_set1_epi16(int16_t(0xFF00)),
                 _mm256_set1_epi8(char(0x80)),
                 _mm256_set1_epi16(128 * 255),
                 _mm256_set1_epi16(int16_t(32897)),
                 _mm256_set1_epi32(int32_t(0xFF000000u)),
                 colourLanesPick<0>(false),
                 colourLanesPick<0>(true),
                 colourLanesPick<3>(false),
                 colourLanesPick<3>(true)};
    __asm__("" : "+x"(m.flip), "+x"(m.bias), "+x"(m.offset), "+x"(m.k), "+x"(m.alphaBytes));
    __asm__("" : "+x"(m.pickLo0), "+x"(m.pickHi0), "+x"(m.pickLo3), "+x"(m.pickHi3));
    return m;
}

// Eight pixels of c t + d (255 - t) div 255 per colour lane, d's alpha kept; ttl and tth hold each
// lane's t in both its bytes (0 in the alpha lanes), in the order of the low and high unpacks.
// Each colour byte of c and d, less 128, sits beside the other in a 16-bit lane, and the weights
// t and 255 - t (0 and 255 in the alpha lanes) beside each other: one multiply-add of unsigned by
// signed bytes gives c t + d (255 - t) - 128 * 255, which lies in -32640..32385 (the add never
// saturates); 128 * 255 added back gives the sum of the plain form, at most 65025, divided as
// there.
KAVRIN_AVX2_INLINE V mixEightByWeights(V c, V d, V ttl, V tth, const SMixConsts &m)
{
    const V cdl = _mm256_xor_si256(_mm256_unpacklo_epi8(c, d), m.bias);
    const V cdh = _mm256_xor_si256(_mm256_unpackhi_epi8(c, d), m.bias);
    const V lo = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_xor_si256(ttl, m.flip), cdl), m.offset);
    const V hi = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_xor_si256(tth, m.flip), cdh), m.offset);
    return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(lo, m.k), 7),
                               _mm256_srli_epi16(_mm256_mulhi_epu16(hi, m.k), 7));
}

// pixelPutSrcAlpha at opacity a (av: a in every 16-bit lane) on the eight pixels d from c: the
// weights div255(alpha * a), worked out once per pixel (in the low 16-bit lane of its 32 bits)
// and then spread over its colour lanes.
KAVRIN_AVX2_INLINE V mixEightBySourceAlpha(V c, V d, V av, const SMixConsts &m)
{
    const V t = div255ByProduct(_mm256_mullo_epi16(_mm256_srli_epi32(c, 24), av));
    return mixEightByWeights(c, d, _mm256_shuffle_epi8(t, m.pickLo0),
                             _mm256_shuffle_epi8(t, m.pickHi0), m);
}

// pixelPutSrcAlpha at opacity 255 on the eight pixels at dst from c: the weight div255(alpha *
// 255) is the alpha itself.
KAVRIN_AVX2_INLINE void putSrcAlphaFull8(uint32_t *dst, V c, const SMixConsts &m)
{
    // Eight clear source pixels weigh the colour 0: every destination pixel stays.
    if (_mm256_testz_si256(c, m.alphaBytes))
        return;
    const V d = load8(dst);
    // Eight opaque source pixels (no alpha bit clear) weigh the colour 255 and the destination
    // 0: the mix is the source colour under the destination's alpha, exactly.
    if (_mm256_testc_si256(c, m.alphaBytes))
        store8(dst, _mm256_blendv_epi8(c, d, m.alphaBytes));
    else
        store8(dst, mixEightByWeights(c, d, _mm256_shuffle_epi8(c, m.pickLo3),
                                      _mm256_shuffle_epi8(c, m.pickHi3), m));
}

// For an opacity a below 255, the multiplier m = ceil(a 65536 / 255) in every 16-bit lane: the
// high half of alpha m is div255(alpha * a) for every alpha. m passes a 65536 / 255 by less than
// 1, so alpha m / 65536 passes alpha a / 255 by less than 255 / 65536, which is below the 1/255
// that the fraction of alpha a / 255 (a whole number of 255ths) lacks of the next whole number.
KAVRIN_AVX2_INLINE V sourceAlphaMultiplier(uint32_t a)
{
    return _mm256_set1_epi16(int16_t((a * 65536 + 254) / 255));
}

// pixelPutSrcAlpha at an opacity below 255 (mv: its sourceAlphaMultiplier) on the eight pixels
// at dst from c.
KAVRIN_AVX2_INLINE void putSrcAlpha8(uint32_t *dst, V c, V mv, const SMixConsts &m)
{
    // Eight clear source pixels weigh the colour 0: every destination pixel stays.
    if (_mm256_testz_si256(c, m.alphaBytes))
        return;
    const V t = _mm256_mulhi_epu16(_mm256_srli_epi32(c, 24), mv);
    store8(dst, mixEightByWeights(c, load8(dst), _mm256_shuffle_epi8(t, m.pickLo0),
                                  _mm256_shuffle_epi8(t, m.pickHi0), m));
}

// The eight-pixel loop of pixelPutSrcAlpha at opacity a; answers how many pixels it did.
KAVRIN_AVX2_INLINE int putSrcAlphaEights(uint32_t *dst, const uint32_t *src, int n, uint32_t a,
                                          const SMixConsts &m)
{
    int i = 0;
    if (a == 255) {
        for (; i + 8 <= n; i += 8)
            putSrcAlphaFull8(dst + i, load8(src + i), m);
    } else {
        const V mv = sourceAlphaMultiplier(a);
        for (; i + 8 <= n; i += 8)
            putSrcAlpha8(dst + i, load8(src + i), mv, m);
    }
    return i;
}

// pixelPutSrcAlpha at opacity a over the whole row, its last pixels through masked loads and
// stores: the lanes past the row are neither read nor written, and the others get the
// arithmetic of the eight-pixel loop (its shortcuts being exact).
KAVRIN_AVX2_INLINE void putSrcAlphaRow(uint32_t *dst, const uint32_t *src, int n, uint32_t a,
                                       const SMixConsts &m)
{
    const int i = putSrcAlphaEights(dst, src, n, a, m);
    if (i == n)
        return;
    const V lanes =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const V c = _mm256_maskload_epi32(reinterpret_cast<const int *>(src + i), lanes);
    const V d = _mm256_maskload_epi32(reinterpret_cast<const int *>(dst + i), lanes);
    const V av = _mm256_set1_epi16(int16_t(a));
    _mm256_maskstore_epi32(reinterpret_cast<int *>(dst + i), lanes,
                           mixEightBySourceAlpha(c, d, av, m));
}

KAVRIN_TARGET_AVX2 int rowMixBySourceAlphaAvx2(uint32_t *dst, const uint32_t *src, int n,
                                               uint32_t a) noexcept
{
    return putSrcAlphaEights(dst, src, n, a, mixConsts());
}

KAVRIN_TARGET_AVX2 void rowPutSrcAlphaAvx2(sBGRA *dst, const sBGRA *src, int n, uint32_t a,
                                           fptrPixelPut4core) noexcept
{
    putSrcAlphaRow(&dst->all, &src->all, n, a, mixConsts());
}

// boxPutSrcAlphaAvx2 with the choice of loop made once for the box: at opacity 255 or below, and
// rows of a whole block (width, a multiple of eight, fixed: no test for the last pixels) or of any
// width (width 0).
template <bool full, int width>
KAVRIN_AVX2_INLINE void putSrcAlphaBox(uint32_t *dst, ptrdiff_t dstPitch, const uint32_t *src,
                                       ptrdiff_t srcPitch, int n, int h, uint32_t a,
                                       const SRowsAhead &ahead)
{
    static_assert(width % 8 == 0);
    if constexpr (width != 0)
        n = width;
    const V mv = full ? V{} : sourceAlphaMultiplier(a);
    const SMixConsts m = mixConsts();
    const sBGRA *dstAhead = ahead.dst;
    const sBGRA *srcAhead = ahead.src;
    const int dstLines = dstAhead ? ahead.dstLines : 0;
    const int srcLines = srcAhead ? ahead.srcLines : 0;
    for (int j = 0; j < h; ++j) {
        for (int k = 0; k < dstLines; ++k)
            __builtin_prefetch(dstAhead + j * ahead.dstPitch + 16 * k, 1, 3);
        for (int k = 0; k < srcLines; ++k)
            __builtin_prefetch(srcAhead + j * ahead.srcPitch + 16 * k, 0, 3);
        uint32_t *d = dst + j * dstPitch;
        const uint32_t *s = src + j * srcPitch;
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            if constexpr (full)
                putSrcAlphaFull8(d + i, load8(s + i), m);
            else
                putSrcAlpha8(d + i, load8(s + i), mv, m);
        }
        if constexpr (width == 0) {
            if (i < n)
                putSrcAlphaRow(d + i, s + i, n - i, a, m);
        }
    }
}

KAVRIN_TARGET_AVX2 void boxPutSrcAlphaAvx2(sBGRA *dst, ptrdiff_t dstPitch, const sBGRA *src,
                                           ptrdiff_t srcPitch, int n, int h, uint32_t a,
                                           const SRowsAhead &ahead) noexcept
{
    uint32_t *d = &dst->all;
    const uint32_t *s = &src->all;
    if (a == 255) {
        if (n == 32)
            putSrcAlphaBox<true, 32>(d, dstPitch, s, srcPitch, n, h, a, ahead);
        else
            putSrcAlphaBox<true, 0>(d, dstPitch, s, srcPitch, n, h, a, ahead);
    } else {
        if (n == 32)
            putSrcAlphaBox<false, 32>(d, dstPitch, s, srcPitch, n, h, a, ahead);
        else
            putSrcAlphaBox<false, 0>(d, dstPitch, s, srcPitch, n, h, a, ahead);
    }
}

// Bytes 0 .. n - 1 of p (n below 8) in the low bytes, the rest 0; nothing past them is read.
inline uint64_t shortBytes(const uint8_t *p, int n)
{
    uint64_t v = 0;
    int at = 0;
    if (n & 4) {
        uint32_t four;
        std::memcpy(&four, p, 4);
        v = four;
        at = 4;
    }
    if (n & 2) {
        uint16_t two;
        std::memcpy(&two, p + at, 2);
        v |= uint64_t(two) << (8 * at);
        at += 2;
    }
    if (n & 1)
        v |= uint64_t(p[at]) << (8 * at);
    return v;
}

KAVRIN_TARGET_AVX2 void rowPutOverAlphasAvx2(sBGRA *dst, uint32_t col, const uint8_t *alpha,
                                             int n) noexcept
{
    const V c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(col)), _mm256_setzero_si256());
    const int rest = n & 7;
    if (n >= 8 && rest != 0) {
        // The last eight pixels, read before any is written: those the steps of eight also put
        // come out the same from both (the same pixel, the same opacity), stored last.
        const V d = load8(dst + n - 8);
        const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(alpha + n - 8));
        const V last = overEight(d, c16, c16, _mm256_cvtepu8_epi32(a8));
        for (int i = 0; i + 8 <= n; i += 8) {
            const __m128i ai = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(alpha + i));
            putOver8(dst + i, c16, _mm256_cvtepu8_epi32(ai));
        }
        store8(dst + n - 8, last);
        return;
    }
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(alpha + i));
        putOver8(dst + i, c16, _mm256_cvtepu8_epi32(a8));
    }
    if (rest == 0)
        return;
    // A row shorter than eight pixels: only its own pixels loaded and stored.
    const V lanes =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int *p = reinterpret_cast<int *>(dst + i);
    const V a32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(shortBytes(alpha + i, rest))));
    _mm256_maskstore_epi32(p, lanes, overEight(_mm256_maskload_epi32(p, lanes), c16, c16, a32));
}

// Two pixels per half of the multiply at the source alpha, in 16-bit lanes (the SSE2 loop's
// mulTwoBySourceAlpha).
KAVRIN_TARGET_AVX2 inline V mulBySourceAlpha(V s, V d, V av)
{
    const V full = _mm256_set1_epi16(255);
    const V alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)),
                                           _MM_SHUFFLE(3, 3, 3, 3));
    const V ea = div255Epi16(_mm256_mullo_epi16(alpha, av));
    const V keep =
        _mm256_sub_epi16(full, div255Epi16(_mm256_mullo_epi16(ea, _mm256_sub_epi16(full, s))));
    return div255Epi16(_mm256_mullo_epi16(d, keep));
}

KAVRIN_TARGET_AVX2 int rowPutMulAAvx2(sBGRA *dstRow, const sBGRA *srcRow, int n, uint32_t a) noexcept
{
    uint32_t *dst = &dstRow->all;
    const uint32_t *src = &srcRow->all;
    const V zero = _mm256_setzero_si256();
    const V av = _mm256_set1_epi16(int16_t(a));
    const V alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const V c = load8(src + i);
        // Eight clear source pixels keep every destination pixel.
        if (_mm256_testz_si256(c, alphaBytes))
            continue;
        const V d = load8(dst + i);
        const V s0 = _mm256_unpacklo_epi8(c, zero), s1 = _mm256_unpackhi_epi8(c, zero);
        const V d0 = _mm256_unpacklo_epi8(d, zero), d1 = _mm256_unpackhi_epi8(d, zero);
        V lo, hi;
        if (a == 255 && _mm256_testc_si256(c, alphaBytes)) {
            // Eight opaque source pixels at full opacity (a page-wide layer's usual case): the
            // weighed alpha is 255 and div255(255 x) is x, so what the destination keeps is
            // the source's colour itself and the put is the plain product.
            lo = div255Epi16(_mm256_mullo_epi16(d0, s0));
            hi = div255Epi16(_mm256_mullo_epi16(d1, s1));
        } else {
            lo = mulBySourceAlpha(s0, d0, av);
            hi = mulBySourceAlpha(s1, d1, av);
        }
        store8(dst + i, _mm256_or_si256(_mm256_andnot_si256(alphaBytes, _mm256_packus_epi16(lo, hi)),
                                        _mm256_and_si256(d, alphaBytes)));
    }
    return i;
}

KAVRIN_TARGET_AVX2 int rowMergeStdAvx2(sBGRA *dst, const sBGRA *src, int n, uint32_t a) noexcept
{
    const V zero = _mm256_setzero_si256();
    const V av = _mm256_set1_epi32(int32_t(a));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const V c = load8(src + i);
        // alpha * a is at most 65025: the low 16-bit lane of each 32-bit lane holds it whole.
        const V a32 = div255Epi32(_mm256_mullo_epi16(_mm256_srli_epi32(c, 24), av));
        putOver8(dst + i, _mm256_unpacklo_epi8(c, zero), _mm256_unpackhi_epi8(c, zero), a32);
    }
    return i;
}

// One channel of pixelMergeMul on eight pixels in 32-bit lanes: d (f - g) + s (e - g) + g * d * s
// div 255, the put's numerator d f + s e - g (s + d - ds) with its products regrouped so that each
// is of two bytes. The quotient by u is num * (1 / u) in Single, nudged up by 1/512 and truncated:
// the exact quotient is an integer or at least 1/u below the next one, and the Single error is
// under 1/30000, so the nudge lands every lane on the truncated quotient.
KAVRIN_TARGET_AVX2 inline V mergeMulChannel(V d, V s, V fg, V eg, V g, __m256 inv)
{
    const V ds = div255Epi32(_mm256_mullo_epi16(d, s));
    const V num =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(d, fg), _mm256_mullo_epi16(s, eg)),
                         _mm256_mullo_epi16(g, ds));
    const __m256 q =
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(num), inv), _mm256_set1_ps(1.0f / 512));
    return _mm256_cvttps_epi32(q);
}

KAVRIN_TARGET_AVX2 int rowMergeMulAvx2(sBGRA *dstRow, const sBGRA *srcRow, int n,
                                       uint32_t a) noexcept
{
    uint32_t *dst = &dstRow->all;
    const uint32_t *src = &srcRow->all;
    const V zero = _mm256_setzero_si256();
    const V bytes = _mm256_set1_epi32(0xFF);
    const V av = _mm256_set1_epi32(int32_t(a));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const V c = load8(src + i);
        const V e = div255Epi32(_mm256_mullo_epi16(_mm256_srli_epi32(c, 24), av));
        // At source weight 0 every pixel stays as it was (u = f, each channel d f / f).
        if (_mm256_testz_si256(e, e))
            continue;
        const V d = load8(dst + i);
        const V f = _mm256_srli_epi32(d, 24);
        const V g = div255Epi32(_mm256_mullo_epi16(f, e));
        const V u = _mm256_sub_epi32(_mm256_add_epi32(f, e), g);
        const V fg = _mm256_sub_epi32(f, g), eg = _mm256_sub_epi32(e, g);
        // u is 0 only where f and e are: those pixels keep their colour (with alpha 0).
        const V none = _mm256_cmpeq_epi32(u, zero);
        const __m256 inv =
            _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(_mm256_sub_epi32(u, none)));
        V out = _mm256_slli_epi32(u, 24);
        for (const int shift : {0, 8, 16}) {
            const V dc = _mm256_and_si256(_mm256_srli_epi32(d, shift), bytes);
            const V sc = _mm256_and_si256(_mm256_srli_epi32(c, shift), bytes);
            out = _mm256_or_si256(
                out, _mm256_slli_epi32(mergeMulChannel(dc, sc, fg, eg, g, inv), shift));
        }
        store8(dst + i, _mm256_blendv_epi8(out, d, none));
    }
    return i;
}

KAVRIN_TARGET_AVX2 int rowPutAlphaAlphasAvx2(sBGRA *dst, uint32_t col, const uint8_t *alpha,
                                             int n) noexcept
{
    const V zero = _mm256_setzero_si256();
    const V c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(col)), zero);
    const V colourLanes = _mm256_set1_epi64x(0x0000FFFFFFFFFFFF);
    const V full = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Each pixel's opacity in its colour lanes: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, as the
        // unpacks below pair them.
        const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(alpha + i));
        V a = _mm256_cvtepu8_epi32(a8);
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        const V tLo = _mm256_and_si256(_mm256_unpacklo_epi32(a, a), colourLanes);
        const V tHi = _mm256_and_si256(_mm256_unpackhi_epi32(a, a), colourLanes);
        const V d = load8(dst + i);
        const V lo = _mm256_add_epi16(
            _mm256_mullo_epi16(c16, tLo),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, tLo)));
        const V hi = _mm256_add_epi16(
            _mm256_mullo_epi16(c16, tHi),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, tHi)));
        store8(dst + i, _mm256_packus_epi16(div255ByProduct(lo), div255ByProduct(hi)));
    }
    return i;
}

#else

int rowCopyColourAvx2(uint32_t *, const uint32_t *, int) noexcept
{
    return 0;
}
int rowMixAvx2(uint32_t *, const uint32_t *, int, uint32_t) noexcept
{
    return 0;
}
int rowMixBySourceAlphaAvx2(uint32_t *, const uint32_t *, int, uint32_t) noexcept
{
    return 0;
}
void rowPutSrcAlphaAvx2(sBGRA *, const sBGRA *, int, uint32_t, fptrPixelPut4core) noexcept {}
void boxPutSrcAlphaAvx2(sBGRA *, ptrdiff_t, const sBGRA *, ptrdiff_t, int, int, uint32_t,
                        const SRowsAhead &) noexcept
{
}
void rowPutOverAlphasAvx2(sBGRA *, uint32_t, const uint8_t *, int) noexcept {}
int rowPutAlphaAlphasAvx2(sBGRA *, uint32_t, const uint8_t *, int) noexcept
{
    return 0;
}
int rowMergeStdAvx2(sBGRA *, const sBGRA *, int, uint32_t) noexcept
{
    return 0;
}
int rowPutMulAAvx2(sBGRA *, const sBGRA *, int, uint32_t) noexcept
{
    return 0;
}
int rowMergeMulAvx2(sBGRA *, const sBGRA *, int, uint32_t) noexcept
{
    return 0;
}

#endif
