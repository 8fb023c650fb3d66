#include "ui/graphics/memory_graphic_rows.h"

#include "core/pixel/simd_level.h"

#include <array>
#include <cmath>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

void blendRowPlain(TColor32 *dst, const TColor32 *src, int32_t n, TBlendProc BlendRGB,
                   TBlendProc BlendA)
{
    for (int32_t i = 0; i < n; ++i) {
        TColor32 &p = dst[i];
        const TColor32 c = src[i];
        const float w = byteWeight(c.a);
        p.r = BlendRGB(p.r, c.r, w);
        p.g = BlendRGB(p.g, c.g, w);
        p.b = BlendRGB(p.b, c.b, w);
        p.a = BlendA(p.a, c.a, 1.0f);
    }
}

void fillRowPlain(TColor32 *dst, TColor32 C, int32_t n, TBlendProc BlendRGB, TBlendProc BlendA)
{
    const float w = byteWeight(C.a);
    for (int32_t i = 0; i < n; ++i) {
        TColor32 &p = dst[i];
        p.r = BlendRGB(p.r, C.r, w);
        p.g = BlendRGB(p.g, C.g, w);
        p.b = BlendRGB(p.b, C.b, w);
        p.a = BlendA(p.a, C.a, 1.0f);
    }
}

namespace {

// What the known procedures do to a pixel. blendNormal with weight 1 is blendCopy and with weight
// 0 blendKeep, so the alpha (weight 1) either takes the source's byte or keeps its own.
enum class eColourPut : uint8_t
{
    Weighted, // blendNormal by the source's alpha
    Copy,
    Keep,
};

struct SRowModes
{
    eColourPut colour = eColourPut::Weighted;
    bool alphaFromSource = true;
};

bool rowModes(TBlendProc BlendRGB, TBlendProc BlendA, SRowModes &m)
{
    if (BlendRGB == blendNormal)
        m.colour = eColourPut::Weighted;
    else if (BlendRGB == blendCopy)
        m.colour = eColourPut::Copy;
    else if (BlendRGB == blendKeep)
        m.colour = eColourPut::Keep;
    else
        return false;
    if (BlendA == blendNormal || BlendA == blendCopy)
        m.alphaFromSource = true;
    else if (BlendA == blendKeep)
        m.alphaFromSource = false;
    else
        return false;
    return true;
}

// byteWeight(a) times 2^32, exactly: a Single of at least 1/255 is a whole multiple of 2^-31.
// blendNormal's Trunc(d × w) of a difference d is then sign(d) × (|d| × this) >> 32.
const std::array<uint64_t, 256> &weights32()
{
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        for (uint32_t a = 0; a < 256; ++a)
            t[a] = uint64_t(std::ldexp(double(byteWeight(a)), 32));
        return t;
    }();
    return table;
}

inline uint32_t weightedChannel(uint32_t bg, uint32_t fg, uint64_t w)
{
    return fg >= bg ? bg + uint32_t(((fg - bg) * w) >> 32) : bg - uint32_t(((bg - fg) * w) >> 32);
}

inline uint32_t putRowPixel(uint32_t d, uint32_t s, SRowModes m, const uint64_t *weights)
{
    uint32_t rgb;
    if (m.colour == eColourPut::Keep) {
        rgb = d & 0x00FFFFFFu;
    } else if (m.colour == eColourPut::Copy) {
        rgb = s & 0x00FFFFFFu;
    } else {
        const uint64_t w = weights[s >> 24];
        rgb = weightedChannel(d & 0xFF, s & 0xFF, w) |
              weightedChannel(d >> 8 & 0xFF, s >> 8 & 0xFF, w) << 8 |
              weightedChannel(d >> 16 & 0xFF, s >> 16 & 0xFF, w) << 16;
    }
    return rgb | ((m.alphaFromSource ? s : d) & 0xFF000000u);
}

// One loop for both rows: the source steps with the destination, or stays on one colour.
template <bool OneColour>
void putRowScalar(uint32_t *dst, const uint32_t *src, int32_t n, SRowModes m)
{
    const uint64_t *weights = weights32().data();
    for (int32_t i = 0; i < n; ++i)
        dst[i] = putRowPixel(dst[i], src[OneColour ? 0 : i], m, weights);
}

#if KAVRIN_HAS_AVX2_LOOPS

using VRow = __m256i;

// Byte C of each pixel as its lane's value (the other bytes 0).
template <int C> KAVRIN_TARGET_AVX2 inline VRow channelLanes(VRow v)
{
    constexpr char z = char(0x80);
    const VRow pick = _mm256_setr_epi8(C, z, z, z, 4 + C, z, z, z, 8 + C, z, z, z, 12 + C, z, z, z,
                                       C, z, z, z, 4 + C, z, z, z, 8 + C, z, z, z, 12 + C, z, z, z);
    return _mm256_shuffle_epi8(v, pick);
}

// What blendNormal adds to channel C of eight pixels, in place: sign(d) (|d| M >> shift) for the
// difference d of source and destination; bg plus it stays in 0 .. 255, so the pixels' sums
// carry nothing into the next channel.
template <int C>
KAVRIN_TARGET_AVX2 inline VRow weightedStep(VRow d, VRow s, VRow mant, VRow shift)
{
    const VRow diff = _mm256_sub_epi32(channelLanes<C>(s), channelLanes<C>(d));
    const VRow q = _mm256_srlv_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(diff), mant), shift);
    return _mm256_slli_epi32(_mm256_sign_epi32(q, diff), 8 * C);
}

// Eight pixels, in 32-bit lanes. The weight w = a × (1/255) is the same Single product as
// byteWeight's (one rounding of the exact product); as mantissa M and exponent e, w = M × 2^(e −
// 23), so Trunc(d × w) = (|d| × M) >> (23 − e) with the sign of d (the product fits 32 bits, and
// a shift of 32 or more, as for a = 0, gives 0).
KAVRIN_TARGET_AVX2 inline VRow putRowEight(VRow d, VRow s, SRowModes m)
{
    const VRow alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
    const VRow alpha = _mm256_and_si256(m.alphaFromSource ? s : d, alphaMask);
    VRow rgb;
    if (m.colour == eColourPut::Keep) {
        rgb = _mm256_andnot_si256(alphaMask, d);
    } else if (m.colour == eColourPut::Copy) {
        rgb = _mm256_andnot_si256(alphaMask, s);
    } else {
        const __m256 w = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(s, 24)),
                                       _mm256_set1_ps(1.0f / 255.0f));
        const VRow bits = _mm256_castps_si256(w);
        const VRow mant = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)),
                                       _mm256_set1_epi32(0x800000));
        const VRow shift = _mm256_sub_epi32(_mm256_set1_epi32(150), _mm256_srli_epi32(bits, 23));
        const VRow steps = _mm256_add_epi32(_mm256_add_epi32(weightedStep<0>(d, s, mant, shift),
                                                             weightedStep<1>(d, s, mant, shift)),
                                            weightedStep<2>(d, s, mant, shift));
        rgb = _mm256_add_epi32(_mm256_andnot_si256(alphaMask, d), steps);
    }
    return _mm256_or_si256(rgb, alpha);
}

template <bool OneColour>
KAVRIN_TARGET_AVX2 void putRowAvx2(uint32_t *dst, const uint32_t *src, int32_t n, SRowModes m)
{
    const VRow one = _mm256_set1_epi32(int32_t(src[0]));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const VRow s = OneColour ? one : _mm256_loadu_si256(reinterpret_cast<const VRow *>(src + i));
        VRow *at = reinterpret_cast<VRow *>(dst + i);
        _mm256_storeu_si256(at, putRowEight(_mm256_loadu_si256(at), s, m));
    }
    putRowScalar<OneColour>(dst + i, OneColour ? src : src + i, n - i, m);
}

#endif

template <bool OneColour>
void putRow(uint32_t *dst, const uint32_t *src, int32_t n, SRowModes m)
{
    if (n <= 0)
        return;
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        putRowAvx2<OneColour>(dst, src, n, m);
        return;
    }
#endif
    putRowScalar<OneColour>(dst, src, n, m);
}

} // namespace

bool blendRowFast(TColor32 *dst, const TColor32 *src, int32_t n, TBlendProc BlendRGB,
                  TBlendProc BlendA)
{
    SRowModes m;
    if (!rowModes(BlendRGB, BlendA, m))
        return false;
    // A destination a little ahead of its source in the same memory would read pixels the
    // vector step has not yet written where the plain loop reads written ones.
    if (dst > src && dst < src + n)
        return false;
    putRow<false>(reinterpret_cast<uint32_t *>(dst), reinterpret_cast<const uint32_t *>(src), n,
                  m);
    return true;
}

bool fillRowFast(TColor32 *dst, TColor32 C, int32_t n, TBlendProc BlendRGB, TBlendProc BlendA)
{
    SRowModes m;
    if (!rowModes(BlendRGB, BlendA, m))
        return false;
    putRow<true>(reinterpret_cast<uint32_t *>(dst), &C.bgra, n, m);
    return true;
}
