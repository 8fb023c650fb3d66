// Every vector operation here is the one averageAreaF does per channel and tap, in the same order
// and precision: the vector instructions round each lane as the scalar ones do, and nothing here
// contracts a product into a sum. The one-pixel form keeps (R, G, B, A) in the lanes; the runs keep
// one pixel per lane, a register per channel.
#include "core/scale/area_average.h"

#include "core/image/canvas.h"
#include "core/pixel/pixel.h"
#include "core/pixel/simd_level.h"
#include "core/scale/view_render.h"

#include <algorithm>
#include <cmath>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

void averageAreaRunByPixel(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                           float stepX, float stepY)
{
    for (int32_t i = 0; i < n; ++i) {
        sFRect r{x[i], y[i], x[i] + stepX, y[i] + stepY};
        averageAreaF(dst + i, src, r);
    }
}

#if KAVRIN_HAS_AVX2_LOOPS
// The AVX2 forms (callers test simdUseAvx2() first): one pixel with its channels in the lanes (the
// same pixel and the same r as averageAreaF), and a run four pixels to a register.
void averageAreaFAvx2(sBGRA *dst, const TMTC &src, sFRect &r);
void averageAreaRunAvx2(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                        float stepX, float stepY);
#endif

void averageAreaRun(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                    float stepX, float stepY)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        averageAreaRunAvx2(dst, src, x, y, n, stepX, stepY);
        return;
    }
#endif
    averageAreaRunByPixel(dst, src, x, y, n, stepX, stepY);
}

#if KAVRIN_HAS_AVX2_LOOPS

namespace {

// The pixel's channels as doubles, (R, G, B, A).
KAVRIN_TARGET_AVX2 inline __m256d channelsRGBA(uint32_t px)
{
    const __m128i bgra = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int32_t(px)));
    return _mm256_cvtepi32_pd(_mm_shuffle_epi32(bgra, _MM_SHUFFLE(3, 0, 1, 2)));
}

// Whether s = a + b was exact in every colour lane (the test addRounded makes per channel). The
// alpha lane needs none: a sum of two floats rounds to the same float from double as from
// extended precision.
KAVRIN_TARGET_AVX2 inline bool colourSumsExact(__m256d s, __m256d a, __m256d b)
{
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(s, a), b, _CMP_EQ_OQ),
                                     _mm256_cmp_pd(_mm256_sub_pd(s, b), a, _CMP_EQ_OQ));
    return (_mm256_movemask_pd(ok) & 7) == 7;
}

// Each lane rounded to float and back: the sums are kept in float between taps.
KAVRIN_TARGET_AVX2 inline __m256d roundToFloat(__m256d s)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(s));
}

// The alpha-weighted sums S (lanes R x A, G x A, B x A, A) over the pixels [ix0, ix1) x [iy0, iy1)
// of r, and the total coverage W; false when a colour sum would not be exact in double.
KAVRIN_TARGET_AVX2 bool sumTaps(const TMTC &src, const sFRect &r, int32_t ix0, int32_t iy0,
                                int32_t ix1, int32_t iy1, __m256d &S, float &W)
{
    constexpr int32_t kSpans = 64;
    const int32_t cols = ix1 - ix0;
    float spans[kSpans];
    const auto spanOf = [&](int32_t i) {
        return std::min(r.x1, float(i + 1)) - std::max(r.x0, float(i));
    };
    const bool hoisted = cols <= kSpans;
    if (hoisted)
        for (int32_t i = 0; i < cols; ++i)
            spans[i] = spanOf(ix0 + i);
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d sum = _mm256_setzero_pd();
    float w = 0;
    for (int32_t j = iy0; j < iy1; ++j) {
        const float cy = std::min(r.y1, float(j + 1)) - std::max(r.y0, float(j));
        const uint32_t *row = &src.seek32(ix0, j)->all;
        for (int32_t i = 0; i < cols; ++i) {
            const float coverage = (hoisted ? spans[i] : spanOf(ix0 + i)) * cy;
            const uint32_t px = row[i];
            const float weight = float(px >> 24) * coverage;
            // (R, G, B, 1) x weight: the three colour products and the weight itself.
            const __m256d rgb1 = _mm256_blend_pd(channelsRGBA(px), one, 8);
            const __m256d v = _mm256_mul_pd(rgb1, _mm256_set1_pd(double(weight)));
            const __m256d s = _mm256_add_pd(sum, v);
            if (!colourSumsExact(s, sum, v))
                return false;
            sum = roundToFloat(s);
            w = float(double(w) + double(coverage));
        }
    }
    S = sum, W = w;
    return true;
}

// trunc(e) cut to 0..255 in each lane into the bytes of *dst (lanes R, G, B, A); false, and
// nothing written, when a lane lies within 1e-7 of a whole number (the extended composite decides
// those).
KAVRIN_TARGET_AVX2 bool storeTruncated(sBGRA *dst, __m256d e)
{
    const __m256d nearest = _mm256_round_pd(e, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(e, nearest));
    if (_mm256_movemask_pd(_mm256_cmp_pd(off, _mm256_set1_pd(1e-7), _CMP_LT_OQ)) != 0)
        return false;
    const __m256d c =
        _mm256_min_pd(_mm256_max_pd(e, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    const __m128i v = _mm256_cvttpd_epi32(c); // R, G, B, A
    const __m128i bgra = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(bgra, bgra), bgra);
    dst->all = uint32_t(_mm_cvtsi128_si32(bytes));
    return true;
}

// storeAverageOver's composite of S and W over *dst; false, and nothing written, where it would
// take its extended-precision path.
KAVRIN_TARGET_AVX2 bool compositeOver(sBGRA *dst, __m256d S, float W)
{
    const double sa = _mm256_cvtsd_f64(_mm256_permute4x64_pd(S, _MM_SHUFFLE(3, 3, 3, 3)));
    if (sa <= 0)
        return true;
    const double wd = W > 0 ? double(W) : 1.0;
    const __m256d e001 = _mm256_set1_pd(0.001);
    if (dst->A == 0) {
        // S[k] / sa for the colours; sa / W (or sa) for alpha.
        const __m256d den = _mm256_setr_pd(sa, sa, sa, wd);
        return storeTruncated(dst, _mm256_add_pd(_mm256_div_pd(S, den), e001));
    }
    // part (S[k] / W, or S[k]) / 255 for the colours and a for alpha; then
    // (255 - a) c / 255 + that + 0.001 with c the destination's channel.
    const __m256d P = _mm256_div_pd(S, _mm256_set1_pd(wd));
    const double a = _mm256_cvtsd_f64(_mm256_permute4x64_pd(P, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m256d add = _mm256_div_pd(P, _mm256_setr_pd(255, 255, 255, 1));
    const __m256d keep = _mm256_mul_pd(_mm256_set1_pd(255 - a), channelsRGBA(dst->all));
    const __m256d e =
        _mm256_add_pd(_mm256_add_pd(_mm256_div_pd(keep, _mm256_set1_pd(255)), add), e001);
    return storeTruncated(dst, e);
}

} // namespace

KAVRIN_TARGET_AVX2 void averageAreaFAvx2(sBGRA *dst, const TMTC &src, sFRect &r)
{
    r.x1 = std::min(r.x1, float(src.width()));
    r.y1 = std::min(r.y1, float(src.height()));
    r.x0 = std::max(r.x0, 0.0f);
    r.y0 = std::max(r.y0, 0.0f);
    if (!src.isEnable() || !(r.x0 < r.x1 && r.y0 < r.y1))
        return;
    const int32_t ix0 = int32_t(r.x0), iy0 = int32_t(r.y0);
    const int32_t ix1 = int32_t(std::ceil(r.x1)), iy1 = int32_t(std::ceil(r.y1));
    __m256d S;
    float W = 0;
    if (ix1 - ix0 == 1 && iy1 - iy0 == 1) {
        // One pixel counts unweighted: R x A, G x A, B x A and A, W left 0.
        const uint32_t px = src.seek32(ix0, iy0)->all;
        const __m256d c = channelsRGBA(px);
        S = _mm256_mul_pd(_mm256_blend_pd(c, _mm256_set1_pd(1.0), 8),
                          _mm256_set1_pd(double(px >> 24)));
    } else if (!sumTaps(src, r, ix0, iy0, ix1, iy1, S, W)) {
        averageAreaF(dst, src, r);
        return;
    }
    if (!compositeOver(dst, S, W))
        averageAreaF(dst, src, r);
}

// ---------------------------------------------------------------------------------------------
// Four pixels at once: lane l of every register below belongs to pixel l of the group.

namespace {

// Four footprints cut to the source as clipArea cuts one, and the pixels they touch. std::min(a,
// b) is (b < a ? b : a), _mm_min_ps(b, a); std::max(a, b) is (a < b ? b : a), _mm_max_ps(b, a).
struct SFourAreas
{
    __m128 x0, y0, x1, y1;
    __m128i ix0, iy0;
    int32_t cols = 0, rows = 0;
};

// False when a footprint is empty after the cut or the four do not touch as many columns and
// rows (or touch a single pixel, which counts unweighted).
KAVRIN_TARGET_AVX2 bool clipFour(const TMTC &src, const float *x, const float *y, float stepX,
                                 float stepY, SFourAreas &q)
{
    const __m128 fx = _mm_loadu_ps(x), fy = _mm_loadu_ps(y);
    q.x1 = _mm_min_ps(_mm_set1_ps(float(src.width())), _mm_add_ps(fx, _mm_set1_ps(stepX)));
    q.y1 = _mm_min_ps(_mm_set1_ps(float(src.height())), _mm_add_ps(fy, _mm_set1_ps(stepY)));
    q.x0 = _mm_max_ps(_mm_setzero_ps(), fx);
    q.y0 = _mm_max_ps(_mm_setzero_ps(), fy);
    const __m128 full = _mm_and_ps(_mm_cmplt_ps(q.x0, q.x1), _mm_cmplt_ps(q.y0, q.y1));
    if (_mm_movemask_ps(full) != 15)
        return false;
    q.ix0 = _mm_cvttps_epi32(q.x0), q.iy0 = _mm_cvttps_epi32(q.y0);
    const __m128i cols = _mm_sub_epi32(_mm_cvttps_epi32(_mm_ceil_ps(q.x1)), q.ix0);
    const __m128i rows = _mm_sub_epi32(_mm_cvttps_epi32(_mm_ceil_ps(q.y1)), q.iy0);
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(cols, _mm_shuffle_epi32(cols, 0)),
                                       _mm_cmpeq_epi32(rows, _mm_shuffle_epi32(rows, 0)));
    if (_mm_movemask_ps(_mm_castsi128_ps(same)) != 15)
        return false;
    q.cols = _mm_cvtsi128_si32(cols), q.rows = _mm_cvtsi128_si32(rows);
    return q.cols > 1 || q.rows > 1;
}

// The part of pixel column (or row) i + k of each lane inside [lo, hi).
KAVRIN_TARGET_AVX2 inline __m128 spanFour(__m128i i, int32_t k, __m128 lo, __m128 hi)
{
    const __m128 from = _mm_cvtepi32_ps(_mm_add_epi32(i, _mm_set1_epi32(k)));
    const __m128 to = _mm_cvtepi32_ps(_mm_add_epi32(i, _mm_set1_epi32(k + 1)));
    return _mm_sub_ps(_mm_min_ps(to, hi), _mm_max_ps(from, lo));
}

// sum + v per lane, kept as float. The caller shows the double sum exact (sumFour).
KAVRIN_TARGET_AVX2 inline __m256d addChannel(__m256d sum, __m256d v)
{
    return roundToFloat(_mm256_add_pd(sum, v));
}

KAVRIN_TARGET_AVX2 inline __m256d channelFour(__m128i px, int shift)
{
    return _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(px, shift), _mm_set1_epi32(255)));
}

// 32-bit lane masks to and from 64-bit ones.
KAVRIN_TARGET_AVX2 inline __m256d widenMask(__m128i m)
{
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(m));
}
KAVRIN_TARGET_AVX2 inline int laneBits(__m256d m)
{
    return _mm256_movemask_pd(m);
}

// The four sums of each lane (S0, S1, S2 in double, S3 and W in float), as sumTaps forms them;
// ok marks the lanes whose colour sums were all exact in double.
struct SFourSums
{
    __m256d r, g, b, ok;
    __m128 a, w;
};

// Why the colour sums need no test per tap: with n taps of float weights from wmin to wmax (the
// ones above 0; a weight of 0 adds an exact 0), every product c w (c a whole number to 255) is a
// multiple of q, the unit in the last place of wmin as a float, which exceeds wmin 2^-24. Every
// float sum of such multiples is one too (a rounding to a unit below q finds the sum
// representable), and for n up to 2^22 every partial sum stays below 255 n wmax (1 + 2^-23)^n,
// less than 512 n wmax. A multiple of q below 2^53 q is a double: where n wmax <= 2^20 wmin each
// double sum is exact, which is the test addRounded makes per tap. The lanes where it does not
// hold are marked (the caller hands them to averageAreaF).
KAVRIN_TARGET_AVX2 __m256d sumsExact(__m128 wmin, __m128 wmax, int32_t taps)
{
    if (taps > (1 << 22))
        return _mm256_setzero_pd();
    const __m128 ok = _mm_cmple_ps(_mm_mul_ps(wmax, _mm_set1_ps(float(taps))),
                                   _mm_mul_ps(wmin, _mm_set1_ps(float(1 << 20))));
    return widenMask(_mm_castps_si128(ok));
}

KAVRIN_TARGET_AVX2 SFourSums sumFour(const TMTC &src, const SFourAreas &q)
{
    constexpr int32_t kSpans = 32;
    __m128 spans[kSpans];
    const bool hoisted = q.cols <= kSpans;
    if (hoisted)
        for (int32_t k = 0; k < q.cols; ++k)
            spans[k] = spanFour(q.ix0, k, q.x0, q.x1);
    alignas(16) int32_t ix[4], iy[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(ix), q.ix0);
    _mm_store_si128(reinterpret_cast<__m128i *>(iy), q.iy0);
    SFourSums s{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                _mm256_setzero_pd(), _mm_setzero_ps(), _mm_setzero_ps()};
    const __m128 inf = _mm_set1_ps(INFINITY), zero = _mm_setzero_ps();
    __m128 wmin = inf, wmax = zero;
    for (int32_t j = 0; j < q.rows; ++j) {
        const __m128 cy = spanFour(q.iy0, j, q.y0, q.y1);
        const uint32_t *row[4];
        for (int l = 0; l < 4; ++l)
            row[l] = &src.seek32(ix[l], iy[l] + j)->all;
        for (int32_t k = 0; k < q.cols; ++k) {
            const __m128 cx = hoisted ? spans[k] : spanFour(q.ix0, k, q.x0, q.x1);
            const __m128 coverage = _mm_mul_ps(cx, cy);
            const __m128i px = _mm_setr_epi32(int32_t(row[0][k]), int32_t(row[1][k]),
                                              int32_t(row[2][k]), int32_t(row[3][k]));
            const __m128 weight =
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(px, 24)), coverage);
            wmax = _mm_max_ps(wmax, weight);
            wmin = _mm_min_ps(wmin, _mm_blendv_ps(weight, inf, _mm_cmpeq_ps(weight, zero)));
            const __m256d wd = _mm256_cvtps_pd(weight);
            s.r = addChannel(s.r, _mm256_mul_pd(channelFour(px, 16), wd));
            s.g = addChannel(s.g, _mm256_mul_pd(channelFour(px, 8), wd));
            s.b = addChannel(s.b, _mm256_mul_pd(channelFour(px, 0), wd));
            // Sums of two floats: the float sum is the double (and the extended) sum rounded.
            s.a = _mm_add_ps(s.a, weight);
            s.w = _mm_add_ps(s.w, coverage);
        }
    }
    s.ok = sumsExact(wmin, wmax, q.cols * q.rows);
    return s;
}

// trunc(e) cut to 0..255 per lane, as 32-bit lanes; near collects the lanes within 1e-7 of a
// whole number.
KAVRIN_TARGET_AVX2 inline __m128i truncFour(__m256d e, __m256d &near)
{
    const __m256d nearest = _mm256_round_pd(e, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(e, nearest));
    near = _mm256_or_pd(near, _mm256_cmp_pd(off, _mm256_set1_pd(1e-7), _CMP_LT_OQ));
    const __m256d c =
        _mm256_min_pd(_mm256_max_pd(e, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(c);
}

// (255 - a) c / 255 + (sum / W) / 255 + 0.001 per lane, keep being 255 - a and wd W (or 1).
KAVRIN_TARGET_AVX2 inline __m256d overChannel(__m256d sum, __m256d c, __m256d wd, __m256d keep)
{
    const __m256d c255 = _mm256_set1_pd(255);
    const __m256d part = _mm256_div_pd(sum, wd);
    return _mm256_add_pd(
        _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(keep, c), c255), _mm256_div_pd(part, c255)),
        _mm256_set1_pd(0.001));
}

// The composite of the four lanes' sums over dst[0..3], as compositeOver does it per pixel:
// the lanes it leaves to the extended composite (or whose sums were not exact) are returned as
// bits and left untouched.
KAVRIN_TARGET_AVX2 int compositeFour(sBGRA *dst, const SFourSums &s)
{
    const __m256d sa = _mm256_cvtps_pd(s.a);
    const __m256d one = _mm256_set1_pd(1.0), e001 = _mm256_set1_pd(0.001);
    const __m256d wd = _mm256_blendv_pd(one, _mm256_cvtps_pd(s.w),
                                        widenMask(_mm_castps_si128(_mm_cmpgt_ps(s.w, _mm_setzero_ps()))));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
    const __m128i da = _mm_srli_epi32(d, 24);
    const __m256d clear = widenMask(_mm_cmpeq_epi32(da, _mm_setzero_si128()));
    const int clearBits = laneBits(clear);
    __m256d er = _mm256_setzero_pd(), eg = er, eb = er, ea = er;
    if (clearBits != 0) {
        // An empty destination takes the average itself.
        er = _mm256_add_pd(_mm256_div_pd(s.r, sa), e001);
        eg = _mm256_add_pd(_mm256_div_pd(s.g, sa), e001);
        eb = _mm256_add_pd(_mm256_div_pd(s.b, sa), e001);
        ea = _mm256_add_pd(_mm256_div_pd(sa, wd), e001);
    }
    if (clearBits != 15) {
        const __m256d c255 = _mm256_set1_pd(255);
        const __m256d a = _mm256_div_pd(sa, wd);
        const __m256d keep = _mm256_sub_pd(c255, a);
        const __m256d ca = _mm256_cvtepi32_pd(da);
        er = _mm256_blendv_pd(overChannel(s.r, channelFour(d, 16), wd, keep), er, clear);
        eg = _mm256_blendv_pd(overChannel(s.g, channelFour(d, 8), wd, keep), eg, clear);
        eb = _mm256_blendv_pd(overChannel(s.b, channelFour(d, 0), wd, keep), eb, clear);
        ea = _mm256_blendv_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(keep, ca), c255), a), e001),
            ea, clear);
    }
    __m256d near = _mm256_setzero_pd();
    const __m128i r = truncFour(er, near), g = truncFour(eg, near), b = truncFour(eb, near),
                  a = truncFour(ea, near);
    const __m256d some = _mm256_cmp_pd(sa, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d left = _mm256_and_pd(some, near);
    const __m256d write = _mm256_andnot_pd(left, _mm256_and_pd(some, s.ok));
    const __m128i px = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                                    _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(a, 24)));
    const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
    const __m128i mask =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(laneBits(write)), bit), bit);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_blendv_epi8(d, px, mask));
    return laneBits(_mm256_or_pd(left, _mm256_andnot_pd(s.ok, _mm256_castsi256_pd(
                                                                  _mm256_set1_epi32(-1)))));
}

} // namespace

// Asks for the first two rows under the footprints of pixels i to i + 3 ahead of their turn:
// neighbouring destination pixels walk across the source's rows at the frame's angle, which no
// prefetcher follows.
KAVRIN_TARGET_AVX2 inline void prefetchFour(const TMTC &src, const float *x, const float *y,
                                            int32_t i, int32_t n)
{
    const int32_t w = src.width(), h = src.height();
    for (int32_t k = i; k < std::min(i + 4, n); ++k) {
        const int32_t sx = std::clamp(int32_t(std::max(x[k], 0.0f)), 0, w - 1);
        const int32_t sy = std::clamp(int32_t(std::max(y[k], 0.0f)), 0, h - 1);
        _mm_prefetch(reinterpret_cast<const char *>(src.seek32(sx, sy)), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(src.seek32(sx, std::min(sy + 1, h - 1))),
                     _MM_HINT_T0);
    }
}

KAVRIN_TARGET_AVX2 void averageAreaRunAvx2(sBGRA *dst, const TMTC &src, const float *x,
                                           const float *y, int32_t n, float stepX, float stepY)
{
    int32_t i = 0;
    if (src.isEnable())
        while (n - i >= 4) {
            prefetchFour(src, x, y, i + 8, n);
            SFourAreas q;
            if (!clipFour(src, x + i, y + i, stepX, stepY, q)) {
                sFRect r{x[i], y[i], x[i] + stepX, y[i] + stepY};
                averageAreaFAvx2(dst + i, src, r);
                ++i;
                continue;
            }
            const int left = compositeFour(dst + i, sumFour(src, q));
            for (int l = 0; l < 4; ++l)
                if (left & (1 << l)) {
                    sFRect r{x[i + l], y[i + l], x[i + l] + stepX, y[i + l] + stepY};
                    averageAreaF(dst + i + l, src, r);
                }
            i += 4;
        }
    for (; i < n; ++i) {
        sFRect r{x[i], y[i], x[i] + stepX, y[i] + stepY};
        averageAreaFAvx2(dst + i, src, r);
    }
}

#endif
