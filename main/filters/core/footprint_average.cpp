#include "filters/core/footprint_average.h"

#include "core/base/numeric.h"
#include "core/pixel/simd_level.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>
#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

int64_t footEvenStride(const sBGRA *const *rows, int32_t width, int32_t height)
{
    if (height < 2)
        return height == 1 && width > 0 ? 1 : 0; // one row: every index is on it
    const ptrdiff_t stride = rows[1] - rows[0];
    for (int32_t r = 1; r < height; ++r)
        if (rows[r] - rows[r - 1] != stride)
            return 0;
    const int64_t reach =
        std::max<int64_t>(std::abs(int64_t(stride)) * (height - 1) + width, int64_t(width));
    return stride != 0 && reach < (int64_t(1) << 31) ? int64_t(stride) : 0;
}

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

// The weight of cell i of a small axis (0 where the axis has no such cell).
inline float footSmallWeight(const sFootAxis &a, int i)
{
    if (i >= a.count)
        return 0.0f;
    if (i == 0 && a.partialFirst)
        return a.w0;
    return a.partialLast && i == a.count - 1 ? a.w1 : 1.0f;
}

// A small axis's cell weights as whole numbers: times 2^u for the least u <= 3 that makes both
// whole, where their sum is a power of two 2^shift and the axis's extent in cells times 2^u
// (shift -1 where the axis has no such weights).
struct sWholeAxis
{
    int32_t w0 = 0, w1 = 0, shift = -1;
};

inline sWholeAxis footWholeAxis(const sFootAxis &a)
{
    const float w0 = footSmallWeight(a, 0), w1 = footSmallWeight(a, 1);
    for (int u = 0; u <= 3; ++u) {
        const float s0 = w0 * float(1 << u), s1 = w1 * float(1 << u); // exact
        if (s0 != std::floor(s0) || s1 != std::floor(s1))
            continue;
        const int32_t sum = int32_t(s0) + int32_t(s1);
        if (sum <= 0 || (sum & (sum - 1)) != 0 || (int64_t(sum) << (16 - u)) != a.extent)
            return {};
        return {int32_t(s0), int32_t(s1), std::countr_zero(uint32_t(sum))};
    }
    return {};
}

inline bool footSmallAxis(const sFootAxis &a, int32_t size)
{
    return !a.inside && a.count >= 1 && a.count <= 2 && a.first >= 0 && a.first <= size - a.count;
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
    const __m128 ok = _mm_or_ps(
        _mm_or_ps(_mm_cmple_ps(q, _mm_set1_ps(0.5f)), _mm_cmpge_ps(q, _mm_set1_ps(255.5f))), clear);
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
    if (footTruncatedSingle(_mm_div_ps(_mm_add_ps(s, _mm_set1_ps(nudgeF)), _mm_set1_ps(area)), out))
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
    const __m128d hi =
        _mm_add_pd(_mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), _mm_set_pd(double(area), sa)), c);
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
    static __m128 cell(__m128 s, __m128 v, float w)
    {
        return _mm_add_ps(s, _mm_mul_ps(v, _mm_set1_ps(w)));
    }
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
        const __m128 a =
            _mm_blend_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), _mm_set1_ps(1.0f), 0b1000);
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

// ---------------------------------------------------------------------------------------------
// Eight footprints of at most two cells per axis at once, a lane each: footPixelSmall's steps
// per channel, with a second cell or row that is not there weighing 0 (adding v x 0 leaves a
// sum as it is) and read from the first. The second row is taken both ways (times its weight,
// or straight into the sums when whole) and the lane's way kept.

struct sFootBatch
{
    alignas(32) int32_t index[8]; // cell (first column, first row) from rows[0]
    alignas(32) int32_t dx[8];    // 1 when there is a second column, else 0
    alignas(32) int32_t dy[8];    // the stride when there is a second row, else 0
    alignas(32) int32_t whole[8]; // -1 when the second row goes straight into the sums
    alignas(32) float wx0[8], wx1[8], wy0[8], wy1[8], area[8];
    int32_t at[8]; // the footprint's place in the run
    int count = 0;
};

// The cell rule of the source on eight cells. A transparent cell adds nothing to the
// alpha-weighted sums whatever its colour, so there only the rule's opaque part counts.
template <bool Alpha> FOOT_AVX2 inline __m256i footRule8(__m256i c, const sFootSource &src)
{
    if (src.opaque == 0 && (Alpha || (src.keep == 0xFFFFFFFFu && src.fill == 0)))
        return c;
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(c, 24), _mm256_setzero_si256());
    const __m256i opaque = _mm256_or_si256(c, _mm256_set1_epi32(int32_t(src.opaque)));
    const __m256i cleared =
        _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(int32_t(src.keep))),
                        _mm256_set1_epi32(int32_t(src.fill)));
    return _mm256_blendv_epi8(opaque, cleared, clear);
}

template <bool Alpha>
FOOT_AVX2 inline __m256i footCells8(const int32_t *base, __m256i index, const sFootSource &src)
{
    return footRule8<Alpha>(_mm256_i32gather_epi32(base, index, 4), src);
}

// B, G, R, A as Singles; alpha-weighted: B x A, G x A, R x A and A (exact).
template <bool Alpha> FOOT_AVX2 inline void footChannels8(__m256i c, __m256 *v)
{
    const __m256i m = _mm256_set1_epi32(0xFF);
    v[0] = _mm256_cvtepi32_ps(_mm256_and_si256(c, m));
    v[1] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 8), m));
    v[2] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(c, 16), m));
    v[3] = _mm256_cvtepi32_ps(_mm256_srli_epi32(c, 24));
    if (Alpha)
        for (int k = 0; k < 3; ++k)
            v[k] = _mm256_mul_ps(v[k], v[3]);
}

// trunc(q) clamped to 0..255 per lane into t, and the lanes (bits) where q lies far enough from
// a whole number (see footTruncatedSingle) for that to be the walk's byte. The quotients here
// lie in [0, 256): 0.01 and more, at most 255.02; one near a whole number (or out of range)
// only takes the checked stores.
FOOT_AVX2 inline int footTruncated8(__m256 q, __m256i &t)
{
    const __m256 capped =
        _mm256_min_ps(_mm256_max_ps(q, _mm256_setzero_ps()), _mm256_set1_ps(256.0f));
    const __m256i ti = _mm256_cvttps_epi32(capped);
    const __m256 frac = _mm256_sub_ps(capped, _mm256_cvtepi32_ps(ti));
    const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(frac, _mm256_set1_ps(1e-4f), _CMP_GT_OQ),
                                    _mm256_cmp_ps(frac, _mm256_set1_ps(1.0f - 1e-4f), _CMP_LT_OQ));
    t = _mm256_min_epi32(ti, _mm256_set1_epi32(255));
    return _mm256_movemask_ps(ok);
}

// Eight footprints as vectors: the first cell's index from rows[0], the steps to the second
// column (1 or 0) and row (the stride or 0), the lanes whose second row goes straight into the
// sums (all bits set), the weights and the areas. Every lane's cells must lie in the canvas.
struct sFootLanes
{
    __m256i index, dx, dy;
    __m256 whole, wx0, wx1, wy0, wy1, area;
};

// Cells index[k] and index[k] + 1 of eight lanes, read as pairs (plain loads: cheaper here than
// gathers), into first and second.
template <bool Alpha>
FOOT_AVX2 inline void footPairs8(const int32_t *base, __m256i index, const sFootSource &src,
                                 __m256i &first, __m256i &second)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(at), index);
    int64_t q[8];
    for (int k = 0; k < 8; ++k)
        std::memcpy(&q[k], base + at[k], 8);
    const __m256 lo = _mm256_castsi256_ps(_mm256_setr_epi64x(q[0], q[1], q[2], q[3]));
    const __m256 hi = _mm256_castsi256_ps(_mm256_setr_epi64x(q[4], q[5], q[6], q[7]));
    // Per half: the first (second) cells of lo's two pairs, then hi's; the quarters reordered.
    const __m256i a = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i b = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    first = footRule8<Alpha>(_mm256_permute4x64_epi64(a, _MM_SHUFFLE(3, 1, 2, 0)), src);
    second = footRule8<Alpha>(_mm256_permute4x64_epi64(b, _MM_SHUFFLE(3, 1, 2, 0)), src);
}

// The eight means into res; lanes whose quotients lie too near a whole number take the checked
// stores. Adjacent: every lane has a second column (dx 1).
// The four cells of eight lanes as the source reads them: cells[0] and cells[1] the first and
// second column of the first row, cells[2] and cells[3] those of the second.
template <bool Alpha, bool Adjacent = false>
FOOT_AVX2 inline void footLaneCells8(const sFootSource &src, const sFootLanes &l, __m256i *cells)
{
    const auto *base = reinterpret_cast<const int32_t *>(src.rows[0]);
    const __m256i i10 = _mm256_add_epi32(l.index, l.dy);
    if (Adjacent) {
        footPairs8<Alpha>(base, l.index, src, cells[0], cells[1]);
        footPairs8<Alpha>(base, i10, src, cells[2], cells[3]);
    } else {
        cells[0] = footCells8<Alpha>(base, l.index, src);
        cells[1] = footCells8<Alpha>(base, _mm256_add_epi32(l.index, l.dx), src);
        cells[2] = footCells8<Alpha>(base, i10, src);
        cells[3] = footCells8<Alpha>(base, _mm256_add_epi32(i10, l.dx), src);
    }
}

// The eight means of footLanes8 from the lanes' cells.
template <bool Alpha>
FOOT_AVX2 inline void footCellMeans8(const sFootLanes &l, const __m256i *cells, uint32_t *res)
{
    __m256 p00[4], p01[4], p10[4], p11[4];
    footChannels8<Alpha>(cells[0], p00);
    footChannels8<Alpha>(cells[1], p01);
    footChannels8<Alpha>(cells[2], p10);
    footChannels8<Alpha>(cells[3], p11);
    __m256 s[4];
    const bool anyStraight = _mm256_movemask_ps(l.whole) != 0;
    for (int k = 0; k < 4; ++k) {
        const __m256 rs0 = _mm256_fmadd_ps(p01[k], l.wx1, _mm256_mul_ps(p00[k], l.wx0));
        const __m256 rs1 = _mm256_fmadd_ps(p11[k], l.wx1, _mm256_mul_ps(p10[k], l.wx0));
        const __m256 s0 = _mm256_mul_ps(rs0, l.wy0);
        s[k] = _mm256_fmadd_ps(rs1, l.wy1, s0);
        if (anyStraight) {
            const __m256 straight =
                _mm256_fmadd_ps(p11[k], l.wx1, _mm256_fmadd_ps(p10[k], l.wx0, s0));
            s[k] = _mm256_blendv_ps(s[k], straight, l.whole);
        }
    }
    const __m256 invArea = _mm256_div_ps(_mm256_set1_ps(1.0f), l.area);
    __m256i t[4];
    int ok = 0xFF;
    int empty = 0;
    if (Alpha) {
        // Quotients within 4e-5: the divisor's inverse and the fused step each round once.
        const __m256 c = _mm256_set1_ps(0.01f);
        const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), s[3]);
        for (int k = 0; k < 3; ++k)
            ok &= footTruncated8(_mm256_fmadd_ps(s[k], inv, c), t[k]);
        ok &= footTruncated8(_mm256_fmadd_ps(s[3], invArea, c), t[3]);
        empty = _mm256_movemask_ps(_mm256_cmp_ps(s[3], _mm256_setzero_ps(), _CMP_EQ_OQ));
    } else {
        // (sum + nudge) x (1 / area): three roundings, within 5e-5.
        const __m256 small = _mm256_cmp_ps(l.area, _mm256_set1_ps(1.0f), _CMP_LT_OQ);
        const __m256 nudge = _mm256_blendv_ps(_mm256_set1_ps(0.01f),
                                              _mm256_mul_ps(_mm256_set1_ps(0.01f), l.area), small);
        for (int k = 0; k < 4; ++k)
            ok &= footTruncated8(_mm256_mul_ps(_mm256_add_ps(s[k], nudge), invArea), t[k]);
    }
    const __m256i bytes =
        _mm256_or_si256(_mm256_or_si256(t[0], _mm256_slli_epi32(t[1], 8)),
                        _mm256_or_si256(_mm256_slli_epi32(t[2], 16), _mm256_slli_epi32(t[3], 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(res), bytes);
    if (Alpha && empty != 0) {
        for (int k = 0; k < 8; ++k)
            if (empty >> k & 1)
                res[k] = 0x00FFFFFFu;
        ok |= empty;
    }
    if (ok == 0xFF)
        return;
    alignas(32) float sums[4][8];
    alignas(32) float area[8];
    for (int c = 0; c < 4; ++c)
        _mm256_store_ps(sums[c], s[c]);
    _mm256_store_ps(area, l.area);
    for (int k = 0; k < 8; ++k)
        if (!(ok >> k & 1)) {
            const __m128 v = _mm_setr_ps(sums[0][k], sums[1][k], sums[2][k], sums[3][k]);
            res[k] = Alpha ? footStoreAlpha(v, area[k]) : footStorePlain(v, area[k]);
        }
}

template <bool Alpha, bool Adjacent = false>
FOOT_AVX2 inline void footLanes8(const sFootSource &src, const sFootLanes &l, uint32_t *res)
{
    __m256i cells[4];
    footLaneCells8<Alpha, Adjacent>(src, l, cells);
    footCellMeans8<Alpha>(l, cells, res);
}

FOOT_AVX2 inline __m256i footLoad8(const int32_t *v)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v));
}

// Cells first + idx[k] (and the one after each) of one source row for eight lanes whose idx lie
// in 0 .. 14: two loads of eight cells and a shuffle, in place of eight reads.
// Element i[k] (0 .. 15) of lo then hi, per lane.
FOOT_AVX2 inline __m256i footPick16(__m256i lo, __m256i hi, __m256i i)
{
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(i, 28)); // bit 3 on top
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(lo, i)),
                         _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(hi, i)), upper));
}

template <bool Alpha>
FOOT_AVX2 inline void footNearCells8(const int32_t *first, __m256i idx, const sFootSource &src,
                                     __m256i &a, __m256i &b)
{
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(first));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + 8));
    a = footRule8<Alpha>(footPick16(lo, hi, idx), src);
    b = footRule8<Alpha>(footPick16(lo, hi, _mm256_add_epi32(idx, _mm256_set1_epi32(1))), src);
}

// The means of eight footprints whose weights on each axis are whole multiples of 2^-u (u <= 3)
// summing to a power of two 2^v, with vx + vy <= 6, in integers. The float walk's sums are exact
// there (bytes times weights of at most three bits, sums within 14 bits), its quotient of an
// opaque or plain footprint is T / 2^(vx + vy) for the integer sum T of the cells times their
// whole weights, and the walk's 0.01 added to that never reaches the next whole number (the
// fraction is at most 1 - 2^-6): the byte is T >> (vx + vy). Alpha-weighted, a lane with a cell
// that is not opaque leaves the eight to the float walk (false). wx0 and wx1 hold each lane's
// whole column weights in both 16-bit halves, wy0 and wy1 the row's in every 16-bit element.
template <bool Alpha>
FOOT_AVX2 inline bool footWholeWeights8(const __m256i *cells, __m256i wx0, __m256i wx1,
                                        __m256i wy0, __m256i wy1, int shift, uint32_t *res)
{
    if (Alpha) {
        const __m256i all = _mm256_and_si256(_mm256_and_si256(cells[0], cells[1]),
                                             _mm256_and_si256(cells[2], cells[3]));
        if (!_mm256_testc_si256(all, _mm256_set1_epi32(int32_t(0xFF000000u))))
            return false;
    }
    // A row's two cells byte by byte (B of the first, B of the second, G, ...), each pair times
    // its two column weights and summed in 16 bits by one multiply-add: at most 255 x 8 twice.
    // unpacklo / unpackhi of eight pixels' bytes take pixels 0, 1, 4, 5 and 2, 3, 6, 7; each
    // lane's weights as bytes w0, w1, w0, w1 (wx0 and wx1 hold them in both 16-bit halves).
    const __m256i wx = _mm256_or_si256(wx0, _mm256_slli_epi32(wx1, 8));
    const __m256i xlo = _mm256_unpacklo_epi32(wx, wx), xhi = _mm256_unpackhi_epi32(wx, wx);
    const __m256i r0lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(cells[0], cells[1]), xlo);
    const __m256i r0hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(cells[0], cells[1]), xhi);
    const __m256i r1lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(cells[2], cells[3]), xlo);
    const __m256i r1hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(cells[2], cells[3]), xhi);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i tlo = _mm256_srl_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r0lo, wy0), _mm256_mullo_epi16(r1lo, wy1)), count);
    const __m256i thi = _mm256_srl_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r0hi, wy0), _mm256_mullo_epi16(r1hi, wy1)), count);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(res), _mm256_packus_epi16(tlo, thi));
    return true;
}

// footWholeWeights8 for eight columns that halve: lane k reads cells 2k and 2k + 1 of each of
// its two rows (row0, row1: sixteen cells from the first lane's), each at column weight 1. Each
// pixel pair's bytes are set side by side (B of the first, B of the second, G, ...) and summed
// in 16 bits by one multiply-add with ones; the rest is footWholeWeights8's, so the bytes are.
template <bool Alpha>
FOOT_AVX2 inline bool footHalves8(const int32_t *row0, const int32_t *row1, const sFootSource &src,
                                  __m256i wy0, __m256i wy1, int shift, uint32_t *res)
{
    const __m256i a0 = footRule8<Alpha>(footLoad8(row0), src);
    const __m256i b0 = footRule8<Alpha>(footLoad8(row0 + 8), src);
    const __m256i a1 = footRule8<Alpha>(footLoad8(row1), src);
    const __m256i b1 = footRule8<Alpha>(footLoad8(row1 + 8), src);
    if (Alpha) {
        const __m256i all = _mm256_and_si256(_mm256_and_si256(a0, b0), _mm256_and_si256(a1, b1));
        if (!_mm256_testc_si256(all, _mm256_set1_epi32(int32_t(0xFF000000u))))
            return false;
    }
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                           4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i ones = _mm256_set1_epi8(1);
    // Per 128-bit half: the sums of two output pixels (lo: 0, 1 | 2, 3; hi: 4, 5 | 6, 7).
    const __m256i r0lo = _mm256_maddubs_epi16(_mm256_shuffle_epi8(a0, pairs), ones);
    const __m256i r0hi = _mm256_maddubs_epi16(_mm256_shuffle_epi8(b0, pairs), ones);
    const __m256i r1lo = _mm256_maddubs_epi16(_mm256_shuffle_epi8(a1, pairs), ones);
    const __m256i r1hi = _mm256_maddubs_epi16(_mm256_shuffle_epi8(b1, pairs), ones);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i tlo = _mm256_srl_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r0lo, wy0), _mm256_mullo_epi16(r1lo, wy1)), count);
    const __m256i thi = _mm256_srl_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r0hi, wy0), _mm256_mullo_epi16(r1hi, wy1)), count);
    // Packed: pixels 0, 1, 4, 5 | 2, 3, 6, 7.
    const __m256i packed = _mm256_packus_epi16(tlo, thi);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(res),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    return true;
}

// The batch's bytes into out[at[k]].
template <bool Alpha>
FOOT_AVX2 void footBatch8(const sFootSource &src, sFootBatch &b, uint32_t *out)
{
    for (int k = b.count; k < 8; ++k) { // unused lanes repeat the first
        b.index[k] = b.index[0], b.dx[k] = b.dx[0], b.dy[k] = b.dy[0], b.whole[k] = b.whole[0];
        b.wx0[k] = b.wx0[0], b.wx1[k] = b.wx1[0], b.wy0[k] = b.wy0[0], b.wy1[k] = b.wy1[0];
        b.area[k] = b.area[0];
    }
    const sFootLanes l{footLoad8(b.index),    footLoad8(b.dx),
                       footLoad8(b.dy),       _mm256_castsi256_ps(footLoad8(b.whole)),
                       _mm256_load_ps(b.wx0), _mm256_load_ps(b.wx1),
                       _mm256_load_ps(b.wy0), _mm256_load_ps(b.wy1),
                       _mm256_load_ps(b.area)};
    uint32_t res[8];
    footLanes8<Alpha>(src, l, res);
    for (int k = 0; k < b.count; ++k)
        out[b.at[k]] = res[k];
    b.count = 0;
}

// done[j] := bit j of lanes for j < m.
inline void footMarkDone(bool *done, int lanes, int32_t m)
{
    if (lanes == 0xFF && m == 8) {
        std::fill(done, done + 8, true);
        return;
    }
    for (int32_t j = 0; j < m; ++j)
        done[j] = (lanes >> j & 1) != 0;
}

// out[j] := res[j] where bit j of lanes is set, j < m.
inline void footPutLanes(uint32_t *out, const uint32_t *res, int lanes, int32_t m)
{
    if (lanes == 0xFF && m == 8) {
        std::memcpy(out, res, 8 * sizeof(uint32_t));
        return;
    }
    for (int32_t j = 0; j < m; ++j)
        if (lanes >> j & 1)
            out[j] = res[j];
}

// A run of scaled footprints: the columns' vectors with the row's values, eight at once.
template <bool Alpha>
FOOT_AVX2 void footScaleRun8(const sFootSource &src, const sFootColumns &cols, int32_t c0,
                             const sFootAxis &y, int32_t n, uint32_t *out, bool *done)
{
    const __m256i rowIndex = _mm256_set1_epi32(int32_t(int64_t(y.first) * src.stride));
    sFootLanes l;
    l.dy = _mm256_set1_epi32(y.count == 2 ? int32_t(src.stride) : 0);
    l.whole = _mm256_castsi256_ps(_mm256_set1_epi32(y.count == 2 && !y.partialLast ? -1 : 0));
    l.wy0 = _mm256_set1_ps(footSmallWeight(y, 0));
    l.wy1 = _mm256_set1_ps(footSmallWeight(y, 1));
    // The area float(xe x ye / 2^32): extents under 2^24 are exact Singles, so their Single
    // product is the exact product rounded once.
    const __m256 ye = _mm256_set1_ps(float(y.extent) * 0x1p-32f);
    const auto *base = reinterpret_cast<const int32_t *>(src.rows[0]);
    const int64_t rowAt = int64_t(y.first) * src.stride, rowStep = y.count == 2 ? src.stride : 0;
    const sWholeAxis wy = footWholeAxis(y);
    const __m256i wy0 = _mm256_set1_epi16(int16_t(wy.w0)), wy1 = _mm256_set1_epi16(int16_t(wy.w1));
    const bool halving = wy.shift >= 0 && 1 + wy.shift <= 6 && !cols.halves.empty();
    // The rows below this footprint's, which the next row of a halving reads: asked for as
    // this row's cells are read, a row ahead of the memory's own look-ahead.
    const int64_t ahead = y.first + y.count + 1 < src.height ? y.count * src.stride : 0;
    for (int32_t i = 0; i < n; i += 8) {
        const size_t at = size_t(c0 + i);
        const int32_t m = std::min<int32_t>(8, n - i);
        if (halving && m == 8 && cols.halves[at]) {
            const int32_t *row0 = base + rowAt + cols.first[at];
            if (ahead != 0) {
                __builtin_prefetch(row0 + ahead, 0, 2);
                __builtin_prefetch(row0 + ahead + rowStep, 0, 2);
            }
            if (footHalves8<Alpha>(row0, row0 + rowStep, src, wy0, wy1, 1 + wy.shift, out + i)) {
                std::fill(done + i, done + i + 8, true);
                continue;
            }
        }
        const int32_t sx = cols.group[at];
        if (sx >= 0) {
            // Every lane taken, its cells within sixteen from the first lane's: two loads a row.
            footMarkDone(done + i, 0xFF >> (8 - m), m);
            uint32_t res[8];
            uint32_t *to = m == 8 ? out + i : res;
            const int32_t f0 = cols.first[at];
            const int32_t *row0 = base + rowAt + f0;
            __m256i cells[4];
            const __m256i idx = _mm256_sub_epi32(footLoad8(&cols.first[at]), _mm256_set1_epi32(f0));
            footNearCells8<Alpha>(row0, idx, src, cells[0], cells[1]);
            footNearCells8<Alpha>(row0 + rowStep, idx, src, cells[2], cells[3]);
            if (!(wy.shift >= 0 && sx + wy.shift <= 6 &&
                  footWholeWeights8<Alpha>(cells, footLoad8(&cols.wholeW0[at]),
                                           footLoad8(&cols.wholeW1[at]), wy0, wy1, sx + wy.shift,
                                           to))) {
                l.dx = footLoad8(&cols.dx[at]);
                l.wx0 = _mm256_loadu_ps(&cols.w0[at]);
                l.wx1 = _mm256_loadu_ps(&cols.w1[at]);
                l.area = _mm256_mul_ps(_mm256_cvtepi32_ps(footLoad8(&cols.extent[at])), ye);
                footCellMeans8<Alpha>(l, cells, to);
            }
            if (to == res)
                std::memcpy(out + i, res, size_t(m) * sizeof(uint32_t));
            continue;
        }
        const __m256i ok = footLoad8(&cols.ok[at]);
        int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(ok));
        lanes &= (1 << m) - 1;
        footMarkDone(done + i, lanes, m);
        if (lanes == 0)
            continue;
        const int okAll = _mm256_movemask_ps(_mm256_castsi256_ps(ok));
        __m256i cells[4];
        bool near = false;
        const int32_t f0 = cols.first[at];
        if (okAll == 0xFF && f0 <= src.width - 16) {
            // The eight lanes' cells within sixteen from the first lane's: two loads a row.
            const __m256i idx = _mm256_sub_epi32(footLoad8(&cols.first[at]), _mm256_set1_epi32(f0));
            const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), idx),
                                                _mm256_cmpgt_epi32(idx, _mm256_set1_epi32(14)));
            if (_mm256_testz_si256(far, far)) {
                const int32_t *row0 = base + rowAt + f0;
                footNearCells8<Alpha>(row0, idx, src, cells[0], cells[1]);
                footNearCells8<Alpha>(row0 + rowStep, idx, src, cells[2], cells[3]);
                near = true;
            }
        }
        uint32_t res[8];
        uint32_t *to = lanes == 0xFF ? out + i : res; // every lane put: straight into out
        // (Near cells with whole weights all of one kind went the group's way above.)
        l.index = _mm256_and_si256(ok, _mm256_add_epi32(rowIndex, footLoad8(&cols.first[at])));
        l.dx = footLoad8(&cols.dx[at]);
        l.wx0 = _mm256_loadu_ps(&cols.w0[at]);
        l.wx1 = _mm256_loadu_ps(&cols.w1[at]);
        l.area = _mm256_mul_ps(_mm256_cvtepi32_ps(footLoad8(&cols.extent[at])), ye);
        if (!near) {
            // Where every lane's first cell has a neighbour in its row, both are read as a pair
            // (a second cell that is not the footprint's weighs 0); a lane left out reads cell 0.
            const int pairs =
                _mm256_movemask_ps(_mm256_castsi256_ps(footLoad8(&cols.pairs[at])));
            if (src.width >= 2 && (okAll & ~pairs) == 0)
                footLaneCells8<Alpha, true>(src, l, cells);
            else
                footLaneCells8<Alpha>(src, l, cells);
        }
        footCellMeans8<Alpha>(l, cells, to);
        if (to == res)
            footPutLanes(out + i, res, lanes, m);
    }
}

// Footprints of rotated pixels along a row: pixel i's source position is (sx + i c, sy + i s)
// (16.16, wrapping as the rotation's products do) and its footprint on each axis runs from
// pos - 0x8000 for turn.extent (0x10001 or 0x10000). Those whose two cells on each axis lie in
// the canvas (org its first cell) and that lie in turn.box are averaged, 8 at once. A first cell
// weighs (0x10000 - f) / 65536 and a second (f + extent - 0x10000) / 65536 for the fraction f of
// the start: a whole cell's weight 1, a missing second cell's 0.
template <bool Alpha>
FOOT_AVX2 void footRotateRun8(const sFootSource &src, sPos org, int32_t sx, int32_t sy, int32_t c,
                              int32_t s, const sFootTurn &turn, int32_t n, uint32_t *out,
                              bool *done)
{
    const __m256i extra = _mm256_set1_epi32(turn.extent - 0x10000);
    const __m256i bx0 = _mm256_set1_epi32(turn.box.x0), bx1 = _mm256_set1_epi32(turn.box.x1);
    const __m256i by0 = _mm256_set1_epi32(turn.box.y0), by1 = _mm256_set1_epi32(turn.box.y1);
    const __m256i extent = _mm256_set1_epi32(turn.extent);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i stepX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(c));
    const __m256i stepY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(s));
    const __m256i half = _mm256_set1_epi32(0x8000), low = _mm256_set1_epi32(0xFFFF);
    const __m256i maxX = _mm256_set1_epi32(src.width - 2), maxY = _mm256_set1_epi32(src.height - 2);
    const __m256i one = _mm256_set1_epi32(1), full = _mm256_set1_epi32(0x10000);
    const __m256i stride = _mm256_set1_epi32(int32_t(src.stride));
    const __m256 unit = _mm256_set1_ps(1.0f / 65536.0f);
    const __m256 area = _mm256_set1_ps(footArea(turn.extent, turn.extent));
    for (int32_t i = 0; i < n; i += 8) {
        const uint32_t k = uint32_t(i);
        const __m256i px =
            _mm256_add_epi32(_mm256_set1_epi32(int32_t(uint32_t(sx) + k * uint32_t(c))), stepX);
        const __m256i py =
            _mm256_add_epi32(_mm256_set1_epi32(int32_t(uint32_t(sy) + k * uint32_t(s))), stepY);
        const __m256i ax = _mm256_sub_epi32(px, half), ay = _mm256_sub_epi32(py, half);
        const __m256i fx = _mm256_sub_epi32(_mm256_srai_epi32(ax, 16), _mm256_set1_epi32(org.x));
        const __m256i fy = _mm256_sub_epi32(_mm256_srai_epi32(ay, 16), _mm256_set1_epi32(org.y));
        // Two cells on each axis inside the canvas (which lies within a cell of the layer, so
        // the footprint is unclipped and reads the layer), the footprint inside the box.
        const __m256i outCanvas =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), fx),
                                            _mm256_cmpgt_epi32(fx, maxX)),
                            _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), fy),
                                            _mm256_cmpgt_epi32(fy, maxY)));
        const __m256i outBox =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(bx0, ax),
                                            _mm256_cmpgt_epi32(_mm256_add_epi32(ax, extent), bx1)),
                            _mm256_or_si256(_mm256_cmpgt_epi32(by0, ay),
                                            _mm256_cmpgt_epi32(_mm256_add_epi32(ay, extent), by1)));
        const __m256i outside = _mm256_or_si256(outCanvas, outBox);
        int inside = ~_mm256_movemask_ps(_mm256_castsi256_ps(outside)) & 0xFF;
        const int32_t m = std::min<int32_t>(8, n - i);
        inside &= (1 << m) - 1;
        footMarkDone(done + i, inside, m);
        if (inside == 0)
            continue;
        const __m256i fracX = _mm256_and_si256(ax, low), fracY = _mm256_and_si256(ay, low);
        const __m256i index =
            _mm256_andnot_si256(outside, _mm256_add_epi32(_mm256_mullo_epi32(fy, stride), fx));
        sFootLanes l;
        l.index = index;
        l.dx = one;
        l.dy = stride;
        // With the longer extent, a first cell ending on the boundary (fraction 0xFFFF) makes
        // the second row whole; with one cell's extent, a second row is partial or missing.
        l.whole = turn.extent == 0x10001 ? _mm256_castsi256_ps(_mm256_cmpeq_epi32(fracY, low))
                                         : _mm256_setzero_ps();
        l.wx0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(full, fracX)), unit);
        l.wx1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(fracX, extra)), unit);
        l.wy0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(full, fracY)), unit);
        l.wy1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(fracY, extra)), unit);
        l.area = area;
        uint32_t res[8];
        footLanes8<Alpha, true>(src, l, res);
        footPutLanes(out + i, res, inside, m);
    }
}

// Adds footprint (x, y) of run place i to the batch; false when it is not one for the batch.
inline bool footBatchAdd(sFootBatch &b, const sFootSource &src, const sFootAxis &x,
                         const sFootAxis &y, int32_t i)
{
    if (x.inside || y.inside || x.count > 2 || y.count > 2)
        return false;
    const int k = b.count++;
    b.index[k] = int32_t(int64_t(y.first) * src.stride + x.first);
    b.dx[k] = x.count - 1;
    b.dy[k] = y.count == 2 ? int32_t(src.stride) : 0;
    b.whole[k] = y.count == 2 && !y.partialLast ? -1 : 0;
    const auto weight = [](const sFootAxis &a, int c) {
        if (c >= a.count)
            return 0.0f;
        if (c == 0 && a.partialFirst)
            return a.w0;
        return a.partialLast && c == a.count - 1 ? a.w1 : 1.0f;
    };
    b.wx0[k] = weight(x, 0), b.wx1[k] = weight(x, 1);
    b.wy0[k] = weight(y, 0), b.wy1[k] = weight(y, 1);
    b.area[k] = footArea(x.extent, y.extent);
    b.at[k] = i;
    return true;
}

template <bool Alpha>
FOOT_AVX2 void footRunBatched(const sFootSource &src, const sFootAxis *xs, const sFootAxis *ys,
                              int32_t yStep, int32_t n, uint32_t *out, bool *done)
{
    using Ops = std::conditional_t<Alpha, FootFmaAlpha, FootFmaPlain>;
    sFootBatch b;
    for (int32_t i = 0; i < n; ++i) {
        const sFootAxis &x = xs[i], &y = ys[ptrdiff_t(i) * yStep];
        done[i] = footFits(src, x, y, kFmaMaxCells);
        if (!done[i] || footBatchAdd(b, src, x, y, i)) {
            if (b.count == 8)
                footBatch8<Alpha>(src, b, out);
            continue;
        }
        out[i] = fma::footPixel<Ops, Alpha>(src, x, y);
    }
    if (b.count > 0)
        footBatch8<Alpha>(src, b, out);
}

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

sFootColumns footColumns(const sFootAxis *xs, const uint8_t *reads, int32_t n,
                         const sFootSource &src)
{
    sFootColumns c;
    const size_t m = size_t(std::max(n, 0)) + 8; // a vector may read past the last column
    c.ok.assign(m, 0), c.first.assign(m, 0), c.dx.assign(m, 0), c.extent.assign(m, 0x10000);
    c.w0.assign(m, 0.0f), c.w1.assign(m, 0.0f), c.pairs.assign(m, 0);
    c.wholeShift.assign(m, -1), c.wholeW0.assign(m, 0), c.wholeW1.assign(m, 0);
    for (int32_t i = 0; i < n; ++i) {
        const sFootAxis &x = xs[i];
        if (!reads[i] || !footSmallAxis(x, src.width))
            continue;
        c.ok[size_t(i)] = -1;
        c.first[size_t(i)] = x.first;
        c.dx[size_t(i)] = x.count - 1;
        c.extent[size_t(i)] = x.extent;
        c.w0[size_t(i)] = footSmallWeight(x, 0);
        c.w1[size_t(i)] = footSmallWeight(x, 1);
        c.pairs[size_t(i)] = x.first + 1 < src.width ? -1 : 0;
        const sWholeAxis whole = footWholeAxis(x);
        c.wholeShift[size_t(i)] = whole.shift;
        c.wholeW0[size_t(i)] = whole.w0 | whole.w0 << 16;
        c.wholeW1[size_t(i)] = whole.w1 | whole.w1 << 16;
    }
    c.group.assign(m, -1);
    for (int32_t i = 0; i + 8 <= n; ++i) {
        const size_t at = size_t(i);
        const int32_t f0 = c.first[at], sx = c.wholeShift[at];
        if (!c.ok[at] || sx < 0 || f0 > src.width - 16)
            continue;
        bool near = true;
        for (size_t k = 0; k < 8 && near; ++k) {
            const int32_t d = c.first[at + k] - f0;
            near = c.ok[at + k] && c.wholeShift[at + k] == sx && d >= 0 && d <= 14;
        }
        if (near)
            c.group[at] = sx;
    }
    c.halves.assign(m, 0);
    for (int32_t i = 0; i + 8 <= n; ++i) {
        const size_t at = size_t(i);
        bool halves = c.group[at] == 1;
        for (size_t k = 0; k < 8 && halves; ++k)
            halves = c.first[at + k] == c.first[at] + 2 * int32_t(k) && c.dx[at + k] == 1 &&
                     c.wholeW0[at + k] == 0x10001 && c.wholeW1[at + k] == 0x10001;
        c.halves[at] = halves;
    }
    return c;
}

int64_t footMaxCells()
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (footUseFma())
        return kFmaMaxCells;
#endif
    return kSse2MaxCells;
}

bool footScaleRun(const sFootSource &src, const sFootColumns &cols, int32_t c0, const sFootAxis &y,
                  int32_t n, bool alpha, uint32_t *out, bool *done)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (footUseFma() && src.stride != 0) {
        // The vector walk marks every footprint of the run.
        if (!footSmallAxis(y, src.height)) {
            std::fill(done, done + n, false);
            return true;
        }
        if (alpha)
            footScaleRun8<true>(src, cols, c0, y, n, out, done);
        else
            footScaleRun8<false>(src, cols, c0, y, n, out, done);
        return true;
    }
#endif
    (void)src, (void)cols, (void)c0, (void)y, (void)alpha, (void)out;
    std::fill(done, done + n, false);
    return false;
}

bool footRotateRun(const sFootSource &src, sPos org, int32_t sx, int32_t sy, int32_t c, int32_t s,
                   const sFootTurn &turn, int32_t n, bool alpha, uint32_t *out, bool *done)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (footUseFma() && src.stride != 0 && src.width >= 2 && src.height >= 2 &&
        (turn.extent == 0x10000 || turn.extent == 0x10001)) {
        if (alpha)
            footRotateRun8<true>(src, org, sx, sy, c, s, turn, n, out, done);
        else
            footRotateRun8<false>(src, org, sx, sy, c, s, turn, n, out, done);
        return true;
    }
#endif
    (void)src, (void)org, (void)sx, (void)sy, (void)c, (void)s, (void)turn, (void)alpha, (void)out;
    std::fill(done, done + n, false);
    return false;
}

void footAverageRun(const sFootSource &src, const sFootAxis *xs, const sFootAxis *ys, int32_t yStep,
                    int32_t n, bool alpha, uint32_t *out, bool *done)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (footUseFma()) {
        if (src.stride != 0) {
            if (alpha)
                footRunBatched<true>(src, xs, ys, yStep, n, out, done);
            else
                footRunBatched<false>(src, xs, ys, yStep, n, out, done);
            return;
        }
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
