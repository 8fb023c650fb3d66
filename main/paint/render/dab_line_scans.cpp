// Each level does, lane for lane, the Single operations of the pixel-by-pixel scan: the distance
// |along + 0.5 - ca + v| in that order, its index Round(d × k) (ties to even) clamped to 0..512,
// the byte of the cache row there, and Round(alpha × pres) in double (exact: a byte times a
// Single) clamped to 0..255. Only the lanes of the pixels the scan reaches are written.
#include "paint/render/dab_line_scans.h"

#include "core/pixel/simd_level.h"
#include "paint/render/fast_round.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace {

// Bytes first .. first + n - 1 of v (byte i is lane i) to out, in at most three stores.
inline void storeLanes(uint8_t *out, uint64_t v, int first, int n)
{
    if (n == 8) {
        std::memcpy(out, &v, 8);
        return;
    }
    v >>= 8 * first;
    int at = 0;
    if (n & 4) {
        const auto four = uint32_t(v);
        std::memcpy(out, &four, 4);
        v >>= 32;
        at = 4;
    }
    if (n & 2) {
        const auto two = uint16_t(v);
        std::memcpy(out + at, &two, 2);
        v >>= 16;
        at += 2;
    }
    if (n & 1)
        out[at] = uint8_t(v);
}

#if defined(__SSE2__)

// The fall-off alphas of pixels x .. x + 3.
inline __m128i fallOff4(const SFallOffLine &line, int32_t x)
{
    const __m128 along =
        _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
    __m128 d = _mm_add_ps(_mm_sub_ps(_mm_add_ps(along, _mm_set1_ps(0.5f)), _mm_set1_ps(line.ca)),
                          _mm_set1_ps(line.v));
    d = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
    // Below 0 (or not a number) reads index 0, from 512 up index 512; between, the conversion
    // rounds to nearest, ties to even.
    const __m128 at = _mm_min_ps(_mm_max_ps(_mm_mul_ps(d, _mm_set1_ps(line.k)), _mm_setzero_ps()),
                                 _mm_set1_ps(512.0f));
    alignas(16) int32_t idx[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(idx), _mm_cvtps_epi32(at));
    const uint8_t *a = line.alphas;
    return _mm_setr_epi32(a[idx[0]], a[idx[1]], a[idx[2]], a[idx[3]]);
}

// Round(alpha × pres) of two lanes, in the low two 32-bit lanes. Adding and taking away
// 2^52 + 2^51 rounds to nearest, ties to even, exactly below 2^51.
inline __m128i scaled2(__m128i alphas, __m128d pres)
{
    constexpr double kShift = 6755399441055744.0;
    __m128d v = _mm_mul_pd(_mm_cvtepi32_pd(alphas), pres);
    // The maximum picks 0 for a product that is not a number, as the scalar test does.
    v = _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(255.0));
    v = _mm_sub_pd(_mm_add_pd(v, _mm_set1_pd(kShift)), _mm_set1_pd(kShift));
    return _mm_cvttpd_epi32(v);
}

// The four scaled alphas as bytes, lane i in byte i.
inline uint32_t scaled4(__m128i alphas, double pres)
{
    const __m128d p = _mm_set1_pd(pres);
    const __m128i lo = scaled2(alphas, p);
    const __m128i hi = scaled2(_mm_shuffle_epi32(alphas, _MM_SHUFFLE(3, 2, 3, 2)), p);
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(lo, hi), _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

inline int stops4(__m128i alphas)
{
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255))));
}

int32_t forwardSse2(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out)
{
    for (int32_t x = lo; x <= hi; x += 4) {
        const __m128i a = fallOff4(line, x);
        const int n = int(std::min<int64_t>(4, int64_t(hi) - x + 1));
        const int stops = stops4(a) & ((1 << n) - 1);
        const int m = stops ? std::countr_zero(unsigned(stops)) : n;
        if (m > 0) {
            storeLanes(out + (x - lo), scaled4(a, line.pres), 0, m);
        }
        if (stops)
            return x + m;
    }
    return hi + 1;
}

int32_t backwardSse2(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out)
{
    for (int32_t top = hi; top > lo; top -= 4) {
        const int32_t x = top - 3;
        const int first = int(std::max<int64_t>(0, int64_t(lo) + 1 - x)); // lanes after lo
        const __m128i a = fallOff4(line, x);
        const int stops = stops4(a) & (0xF & ~((1 << first) - 1));
        const int s = stops ? 31 - std::countl_zero(unsigned(stops)) : first - 1;
        if (s < 3) {
            storeLanes(out + (x + s + 1 - lo), scaled4(a, line.pres), s + 1, 3 - s);
        }
        if (stops)
            return x + s;
    }
    return lo;
}

#endif

#if KAVRIN_HAS_AVX2_LOOPS

// Round(d × k), ties to even, clamped to 0..512 (below 0 or not a number: 0).
KAVRIN_TARGET_AVX2 inline __m256i distanceIndexes8(__m256 d, float k)
{
    return _mm256_cvtps_epi32(
        _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(d, _mm256_set1_ps(k)), _mm256_setzero_ps()),
                      _mm256_set1_ps(512.0f)));
}

// The fall-off alphas of pixels x .. x + 7, read with one gather: each lane reads four bytes
// from its index, whence the cache row's margin.
KAVRIN_TARGET_AVX2 inline __m256i fallOff8(const SFallOffLine &line, int32_t x)
{
    const __m256 along = _mm256_cvtepi32_ps(
        _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    __m256 d = _mm256_add_ps(
        _mm256_sub_ps(_mm256_add_ps(along, _mm256_set1_ps(0.5f)), _mm256_set1_ps(line.ca)),
        _mm256_set1_ps(line.v));
    d = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), d);
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int *>(line.alphas),
                                                 distanceIndexes8(d, line.k), 1);
    return _mm256_and_si256(words, _mm256_set1_epi32(0xFF));
}

KAVRIN_TARGET_AVX2 inline __m128i scaled4Avx2(__m128i alphas, __m256d pres)
{
    __m256d v = _mm256_mul_pd(_mm256_cvtepi32_pd(alphas), pres);
    v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// The eight scaled alphas as bytes, lane i in byte i.
KAVRIN_TARGET_AVX2 inline uint64_t scaled8(__m256i alphas, double pres)
{
    const __m256d p = _mm256_set1_pd(pres);
    const __m128i lo = scaled4Avx2(_mm256_castsi256_si128(alphas), p);
    const __m128i hi = scaled4Avx2(_mm256_extracti128_si256(alphas, 1), p);
    const __m128i words = _mm_packs_epi32(lo, hi);
    return uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(words, words)));
}

KAVRIN_TARGET_AVX2 inline int stops8(__m256i alphas)
{
    return _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(alphas, _mm256_set1_epi32(255))));
}

KAVRIN_TARGET_AVX2 int32_t forwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi,
                                       uint8_t *out)
{
    for (int32_t x = lo; x <= hi; x += 8) {
        const __m256i a = fallOff8(line, x);
        const int n = int(std::min<int64_t>(8, int64_t(hi) - x + 1));
        const int stops = stops8(a) & ((1 << n) - 1);
        const int m = stops ? std::countr_zero(unsigned(stops)) : n;
        if (m == 8) {
            const uint64_t bytes = scaled8(a, line.pres);
            std::memcpy(out + (x - lo), &bytes, 8);
        } else if (m > 0) {
            storeLanes(out + (x - lo), scaled8(a, line.pres), 0, m);
        }
        if (stops)
            return x + m;
    }
    return hi + 1;
}

KAVRIN_TARGET_AVX2 int32_t backwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi,
                                        uint8_t *out)
{
    for (int32_t top = hi; top > lo; top -= 8) {
        const int32_t x = top - 7;
        const int first = int(std::max<int64_t>(0, int64_t(lo) + 1 - x)); // lanes after lo
        const __m256i a = fallOff8(line, x);
        const int stops = stops8(a) & (0xFF & ~((1 << first) - 1));
        const int s = stops ? 31 - std::countl_zero(unsigned(stops)) : first - 1;
        if (s < 7) {
            storeLanes(out + (x + s + 1 - lo), scaled8(a, line.pres), s + 1, 7 - s);
        }
        if (stops)
            return x + s;
    }
    return lo;
}

// The edge pixels xs (one per lane), each lane on its own pixel.
KAVRIN_TARGET_AVX2 inline void edgeCoverageAt(const SEdgeLine &e, __m256i xs, int32_t *f,
                                              int32_t *along, int32_t *across)
{
    const __m256 p0 = _mm256_cvtepi32_ps(xs);
    const __m256 p1 = _mm256_cvtepi32_ps(_mm256_add_epi32(xs, _mm256_set1_epi32(1)));
    const __m256 ca = _mm256_set1_ps(e.ca), shift = _mm256_set1_ps(e.v);
    const __m256 six = _mm256_set1_ps(6.0f);
    const __m256 aLow = _mm256_set1_ps(-e.ai), aHigh = _mm256_set1_ps(e.ai);
    const __m256 cLow = _mm256_set1_ps(-e.bo), cHigh = _mm256_set1_ps(e.bo);
    // The extremes of the covered sub-spans: (x - ca) + v grows with x in Single (each rounding
    // keeps order), so the greatest of right - ca + v is that of the greatest right, and so for
    // the least left. The sub-rows' offsets grow with k and each lies above -bo (the sub-row is
    // valid), so the greatest covered offset is the last one met.
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 negInf = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    __m256 rmax = negInf, lmin = inf, cmax = cLow, cmin = cHigh;
    __m256 fv = _mm256_setzero_ps();
    for (int k = e.first; k <= e.last; ++k) {
        const __m256 lo = _mm256_broadcast_ss(e.spanLo + k), hi = _mm256_broadcast_ss(e.spanHi + k);
        const __m256 off = _mm256_broadcast_ss(e.offset + k);
        const __m256 meets =
            _mm256_and_ps(_mm256_cmp_ps(p1, lo, _CMP_GE_OQ), _mm256_cmp_ps(p0, hi, _CMP_LE_OQ));
        // std::min(hi, p1) and std::max(lo, p0): these operand orders pick as they do.
        const __m256 right = _mm256_min_ps(p1, hi), left = _mm256_max_ps(p0, lo);
        const __m256 d = _mm256_mul_ps(_mm256_sub_ps(right, left), six);
        // ceilInt, at most 6, counted in Single (sums of a few small integers, exact).
        const __m256 c = _mm256_min_ps(_mm256_ceil_ps(d), six);
        fv = _mm256_add_ps(fv, _mm256_and_ps(c, meets));
        rmax = _mm256_max_ps(rmax, _mm256_blendv_ps(negInf, right, meets));
        lmin = _mm256_min_ps(lmin, _mm256_blendv_ps(inf, left, meets));
        cmax = _mm256_blendv_ps(cmax, off, meets);
        cmin = _mm256_min_ps(cmin, _mm256_blendv_ps(cHigh, off, meets));
    }
    const __m256 amax = _mm256_max_ps(aLow, _mm256_add_ps(_mm256_sub_ps(rmax, ca), shift));
    const __m256 amin = _mm256_min_ps(aHigh, _mm256_add_ps(_mm256_sub_ps(lmin, ca), shift));
    // Halving by a product with 0.5: the same Single as the quotient by 2, for every value.
    const __m256 sign = _mm256_set1_ps(-0.0f), half = _mm256_set1_ps(0.5f);
    const __m256 ia = _mm256_mul_ps(_mm256_andnot_ps(sign, _mm256_add_ps(amax, amin)), half);
    const __m256 ic = _mm256_mul_ps(_mm256_andnot_ps(sign, _mm256_add_ps(cmax, cmin)), half);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(f), _mm256_cvttps_epi32(fv));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(along), distanceIndexes8(ia, e.kAlong));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(across), distanceIndexes8(ic, e.kAcross));
}

KAVRIN_TARGET_AVX2 void edgeCoverageAvx2(const SEdgeLine &e, int32_t x, int32_t *f,
                                          int32_t *along, int32_t *across)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    edgeCoverageAt(e, _mm256_add_epi32(_mm256_set1_epi32(x), lanes), f, along, across);
}

#endif

#if !defined(__SSE2__)

// One pixel's fall-off alpha, as each lane above reads it.
int32_t fallOff1(const SFallOffLine &line, int32_t along)
{
    const float d = std::fabs(float(along) + 0.5f - line.ca + line.v);
    const float at = d * line.k;
    const size_t i = !(at > 0) ? 0 : (at >= 512 ? 512 : size_t(roundEven(at)));
    return line.alphas[i];
}

uint8_t scaled1(int32_t alpha, double pres)
{
    const double v = double(alpha) * pres;
    return !(v > 0) ? 0 : (v >= 255 ? 255 : uint8_t(roundEven(v)));
}

#endif

} // namespace

int32_t fallOffForward(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2())
        return forwardAvx2(line, lo, hi, out);
#endif
#if defined(__SSE2__)
    return forwardSse2(line, lo, hi, out);
#else
    int32_t a;
    for (int32_t along = lo; along <= hi; ++along) {
        if ((a = fallOff1(line, along)) == 255)
            return along;
        out[along - lo] = scaled1(a, line.pres);
    }
    return hi + 1;
#endif
}

int32_t fallOffBackward(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2())
        return backwardAvx2(line, lo, hi, out);
#endif
#if defined(__SSE2__)
    return backwardSse2(line, lo, hi, out);
#else
    int32_t a;
    for (int32_t along = hi; along > lo; --along) {
        if ((a = fallOff1(line, along)) == 255)
            return along;
        out[along - lo] = scaled1(a, line.pres);
    }
    return lo;
#endif
}

bool edgeCoverage8(const SEdgeLine &line, int32_t x, int32_t *f, int32_t *along, int32_t *across)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        edgeCoverageAvx2(line, x, f, along, across);
        return true;
    }
#endif
    (void)line, (void)x, (void)f, (void)along, (void)across;
    return false;
}

#if KAVRIN_HAS_AVX2_LOOPS

KAVRIN_TARGET_AVX2 int32_t fallOffForwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi,
                                              uint8_t *out)
{
    return forwardAvx2(line, lo, hi, out);
}

KAVRIN_TARGET_AVX2 int32_t fallOffBackwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi,
                                               uint8_t *out)
{
    return backwardAvx2(line, lo, hi, out);
}

KAVRIN_TARGET_AVX2 void edgeCoverage8Avx2(const SEdgeLine &line, int32_t x, int32_t *f,
                                          int32_t *along, int32_t *across)
{
    edgeCoverageAvx2(line, x, f, along, across);
}

KAVRIN_TARGET_AVX2 void edgeCoverageEndsAvx2(const SEdgeLine &line, int32_t lo, int32_t hi,
                                              int32_t *f, int32_t *along, int32_t *across)
{
    const __m256i xs = _mm256_add_epi32(_mm256_setr_epi32(lo, lo, lo, lo, hi, hi, hi, hi),
                                        _mm256_setr_epi32(0, 1, 2, 3, -3, -2, -1, 0));
    edgeCoverageAt(line, xs, f, along, across);
}

#else

// Never in use without the AVX2 loops; the dispatching forms stand in.
int32_t fallOffForwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out)
{
    return fallOffForward(line, lo, hi, out);
}

int32_t fallOffBackwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out)
{
    return fallOffBackward(line, lo, hi, out);
}

void edgeCoverage8Avx2(const SEdgeLine &line, int32_t x, int32_t *f, int32_t *along,
                       int32_t *across)
{
    edgeCoverage8(line, x, f, along, across);
}

void edgeCoverageEndsAvx2(const SEdgeLine &, int32_t, int32_t, int32_t *, int32_t *, int32_t *) {}

#endif
