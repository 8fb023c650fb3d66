#include "filters/core/footprint_average.h"

#include "core/base/numeric.h"
#include "core/pixel/simd_level.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Areas and stores, shared by the levels

// float(extent / 65536) of the walk: the extended quotient is exact, so one rounding either way.
inline float footAreaAlone(int32_t extent)
{
    return float(extent) / 65536.0f;
}

// float(xe / 65536 x ye / 65536): the product of two 31-bit extents is exact in 64 bits.
inline float footArea(int32_t xe, int32_t ye)
{
    return float(int64_t(xe) * ye) * 0x1p-32f;
}

// The footprint is one the walk here holds exact, and its cells lie in the canvas.
inline bool footFits(const sFootSource &src, const sFootAxis &x, const sFootAxis &y,
                     int64_t maxCells)
{
    return x.count > 0 && y.count > 0 && int64_t(x.count) * y.count <= maxCells && x.first >= 0 &&
           y.first >= 0 && x.first <= src.width - x.count && y.first <= src.height - y.count;
}

// The walk's stores in extended precision, from the Single sums (lanes B, G, R, A).
uint32_t footStorePlainExact(const float *s, float area)
{
    // The nudge shrinks with an area under one pixel, as the scaler's store does.
    const long double nudge = area < 1 ? 0.01L * area : 0.01L;
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= uint32_t(clampByte(((long double)s[k] + nudge) / area)) << (8 * k);
    return out;
}

uint32_t footStoreAlphaExact(const float *s, float area)
{
    const long double sa = s[3];
    if (sa == 0)
        return 0x00FFFFFFu;
    uint32_t out = uint32_t(clampByte(sa / area + 0.01L)) << 24;
    for (int k = 0; k < 3; ++k)
        out |= uint32_t(clampByte(s[k] / sa + 0.01L)) << (8 * k);
    return out;
}

// The bytes clampByte gives the four quotients q (lanes 0, 1 in lo; 2, 3 in hi), when each lies
// far enough from a whole number that the extended quotient (within 1e-12 of q) truncates alike.
// Below 0.5 and above 255.5 every value nearby gives 0 or 255.
inline bool footTruncated(__m128d lo, __m128d hi, uint32_t &out)
{
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(256.0);
    const __m128d low = _mm_set1_pd(0.5), high = _mm_set1_pd(255.5);
    const __m128d eps = _mm_set1_pd(0x1p-30), oneLess = _mm_set1_pd(1.0 - 0x1p-30);
    const __m128d q[2] = {lo, hi};
    __m128i t[2];
    __m128d ok[2];
    for (int i = 0; i < 2; ++i) {
        const __m128d capped = _mm_min_pd(_mm_max_pd(q[i], zero), top);
        t[i] = _mm_cvttpd_epi32(capped);
        const __m128d frac = _mm_sub_pd(capped, _mm_cvtepi32_pd(t[i]));
        const __m128d clear = _mm_and_pd(_mm_cmpgt_pd(frac, eps), _mm_cmplt_pd(frac, oneLess));
        ok[i] = _mm_or_pd(_mm_or_pd(_mm_cmple_pd(q[i], low), _mm_cmpge_pd(q[i], high)), clear);
    }
    if (_mm_movemask_pd(_mm_and_pd(ok[0], ok[1])) != 3)
        return false;
    const __m128i ints = _mm_unpacklo_epi64(t[0], t[1]); // 0..256
    const __m128i words = _mm_packs_epi32(ints, ints);
    out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    return true;
}

// The same first in Singles, whose quotients lie within 5e-5 of the exact ones here (sums up to
// 255 times the divisor): the lanes further than 1e-4 from a whole number truncate alike.
inline bool footTruncatedSingle(__m128 q, uint32_t &out)
{
    const __m128 capped = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(256.0f));
    const __m128i t = _mm_cvttps_epi32(capped);
    const __m128 frac = _mm_sub_ps(capped, _mm_cvtepi32_ps(t));
    const __m128 clear = _mm_and_ps(_mm_cmpgt_ps(frac, _mm_set1_ps(1e-4f)),
                                    _mm_cmplt_ps(frac, _mm_set1_ps(1.0f - 1e-4f)));
    const __m128 ok = _mm_or_ps(_mm_or_ps(_mm_cmple_ps(q, _mm_set1_ps(0.5f)),
                                          _mm_cmpge_ps(q, _mm_set1_ps(255.5f))),
                                clear);
    if (_mm_movemask_ps(ok) != 0xF)
        return false;
    const __m128i words = _mm_packs_epi32(t, t);
    out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    return true;
}

// trunc((sum + nudge) / area) per lane.
inline uint32_t footStorePlain(__m128 s, float area)
{
    uint32_t out;
    const float nudgeF = area < 1 ? 0.01f * area : 0.01f;
    if (footTruncatedSingle(_mm_div_ps(_mm_add_ps(s, _mm_set1_ps(nudgeF)), _mm_set1_ps(area)),
                            out))
        return out;
    const __m128d nudge = _mm_set1_pd(area < 1 ? 0.01 * double(area) : 0.01);
    const __m128d a = _mm_set1_pd(area);
    const __m128d lo = _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(s), nudge), a);
    const __m128d hi = _mm_div_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), nudge), a);
    if (footTruncated(lo, hi, out))
        return out;
    float sums[4];
    _mm_storeu_ps(sums, s);
    return footStorePlainExact(sums, area);
}

// trunc(colour sum / alpha sum + 0.01) and trunc(alpha sum / area + 0.01).
inline uint32_t footStoreAlpha(__m128 s, float area)
{
    float sums[4];
    _mm_storeu_ps(sums, s);
    const double sa = sums[3];
    if (sa == 0)
        return 0x00FFFFFFu;
    uint32_t out;
    const __m128 divisor = _mm_setr_ps(sums[3], sums[3], sums[3], area);
    if (footTruncatedSingle(_mm_add_ps(_mm_div_ps(s, divisor), _mm_set1_ps(0.01f)), out))
        return out;
    const __m128d c = _mm_set1_pd(0.01);
    const __m128d lo = _mm_add_pd(_mm_div_pd(_mm_cvtps_pd(s), _mm_set1_pd(sa)), c);
    const __m128d hi = _mm_add_pd(
        _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), _mm_set_pd(double(area), sa)), c);
    if (footTruncated(lo, hi, out))
        return out;
    return footStoreAlphaExact(sums, area);
}

// ---------------------------------------------------------------------------------------------
// Loads

// A cell as the source reads it.
inline uint32_t footCell(const sBGRA *p, const sFootSource &src)
{
    const uint32_t c = p->all;
    return (c >> 24) != 0 ? c | src.opaque : (c & src.keep) | src.fill;
}

inline __m128i footWords(uint32_t c)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c)), _mm_setzero_si128());
}

inline __m128 footPlainLoad(uint32_t c)
{
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(footWords(c), _mm_setzero_si128()));
}

// B x A, G x A, R x A and A (each product at most 65025: exact in 16 bits and in a Single).
inline __m128 footAlphaLoad(uint32_t c)
{
    const __m128i w = footWords(c);
    const __m128i a = _mm_insert_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 3, 3, 3)), 1, 3);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_mullo_epi16(w, a), _mm_setzero_si128()));
}

// ---------------------------------------------------------------------------------------------
// SSE2: sums + v x w in double (exact for the footprints of at most 32 cells), then rounded once.

inline __m128 footMaddDouble(__m128 s, __m128 v, float w)
{
    const __m128d wd = _mm_set1_pd(w);
    const __m128d lo = _mm_add_pd(_mm_cvtps_pd(s), _mm_mul_pd(_mm_cvtps_pd(v), wd));
    const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)),
                                  _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), wd));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

struct FootSse2Plain
{
    static __m128 load(uint32_t c) { return footPlainLoad(c); }
    static __m128 add(__m128 s, __m128 v) { return _mm_add_ps(s, v); }
    // A byte times a 16-bit weight is exact in a Single.
    static __m128 cell(__m128 s, __m128 v, float w) { return _mm_add_ps(s, _mm_mul_ps(v, _mm_set1_ps(w))); }
    static __m128 row(__m128 s, __m128 v, float w) { return footMaddDouble(s, v, w); }
};

struct FootSse2Alpha
{
    static __m128 load(uint32_t c) { return footAlphaLoad(c); }
    static __m128 add(__m128 s, __m128 v) { return _mm_add_ps(s, v); }
    static __m128 cell(__m128 s, __m128 v, float w) { return footMaddDouble(s, v, w); }
    static __m128 row(__m128 s, __m128 v, float w) { return footMaddDouble(s, v, w); }
};

#define FOOT_TARGET
#include "filters/core/footprint_average_walk.inc"
#undef FOOT_TARGET

constexpr int64_t kSse2MaxCells = 32;

#if KAVRIN_HAS_AVX2_LOOPS

// ---------------------------------------------------------------------------------------------
// AVX2 with fused multiply-adds: sums + v x w rounded once, for any footprint whose exact sums
// stay within the walk's 64 bits (65025 x 65536 < 2^32).

#define FOOT_AVX2 __attribute__((target("avx2,fma")))

struct FootFmaPlain
{
    static FOOT_AVX2 __m128 load(uint32_t c) { return footPlainLoad(c); }
    static FOOT_AVX2 __m128 add(__m128 s, __m128 v) { return _mm_add_ps(s, v); }
    static FOOT_AVX2 __m128 cell(__m128 s, __m128 v, float w)
    {
        return _mm_fmadd_ps(v, _mm_set1_ps(w), s);
    }
    static FOOT_AVX2 __m128 row(__m128 s, __m128 v, float w)
    {
        return _mm_fmadd_ps(v, _mm_set1_ps(w), s);
    }
};

struct FootFmaAlpha
{
    static FOOT_AVX2 __m128 load(uint32_t c)
    {
        const __m128 v = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int32_t(c))));
        const __m128 a = _mm_blend_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)),
                                      _mm_set1_ps(1.0f), 0b1000);
        return _mm_mul_ps(v, a); // exact: at most 16 bits
    }
    static FOOT_AVX2 __m128 add(__m128 s, __m128 v) { return _mm_add_ps(s, v); }
    static FOOT_AVX2 __m128 cell(__m128 s, __m128 v, float w)
    {
        return _mm_fmadd_ps(v, _mm_set1_ps(w), s);
    }
    static FOOT_AVX2 __m128 row(__m128 s, __m128 v, float w)
    {
        return _mm_fmadd_ps(v, _mm_set1_ps(w), s);
    }
};

namespace fma {
#define FOOT_TARGET FOOT_AVX2
#include "filters/core/footprint_average_walk.inc"
#undef FOOT_TARGET
} // namespace fma

constexpr int64_t kFmaMaxCells = 65536;

bool footUseFma()
{
    static const bool fmaThere = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return fmaThere && simdUseAvx2();
}

#endif

} // namespace

void footAverageRun(const sFootSource &src, const sFootAxis *xs, const sFootAxis *ys,
                    int32_t yStep, int32_t n, bool alpha, uint32_t *out, bool *done)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (footUseFma()) {
        if (alpha)
            fma::footRun<FootFmaAlpha, true>(src, xs, ys, yStep, n, out, done, kFmaMaxCells);
        else
            fma::footRun<FootFmaPlain, false>(src, xs, ys, yStep, n, out, done, kFmaMaxCells);
        return;
    }
#endif
    if (alpha)
        footRun<FootSse2Alpha, true>(src, xs, ys, yStep, n, out, done, kSse2MaxCells);
    else
        footRun<FootSse2Plain, false>(src, xs, ys, yStep, n, out, done, kSse2MaxCells);
}
