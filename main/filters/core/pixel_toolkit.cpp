/*
 * Works out the pixel results that filters share: table look-ups, convolutions, area and point
 * samples, average colours and noise draws. The table and convolution functions check the frame,
 * prepare read-only data once and hand a function to the walks of pixel_mechanics, which supply
 * the selection weights. Convolutions read flowTC and write the layer; table functions read and
 * rewrite the layer's own pixel. convolveKernel goes from packKernel through a KernelShape shared
 * by the bands to one KernelBand for each band, or to walkConvolution when the planes would be too
 * long. The Reference functions walk on the calling thread alone.
 */
#include "filters/core/pixel_toolkit.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "core/pixel/simd_level.h"
#include "core/scale/scale_image.h"
#include "core/tiles/block_layer_image.h"
#include "filters/core/pixel_mechanics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// a div b truncating toward zero, with INT32_MIN div -1 wrapping instead of trapping (b != 0).
inline int32_t divWrap(int32_t a, int32_t b)
{
    if (b == -1)
        return int32_t(0u - uint32_t(a));
    return a / b;
}

inline int32_t addWrap(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

inline sBGRA bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a)
{
    return sBGRA{.all = a << 24 | r << 16 | g << 8 | b};
}

inline fptrPixelPut4core tablePut(bool putKeepsAlpha)
{
    return putKeepsAlpha ? pixelPutAlpha : pixelPutWithAlpha;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Table applications

namespace {

// The table walks: bands of rows on the work threads, or the calling thread alone (the
// references); f only reads the table.
template <class F> bool walkTable(sFlt4Params &p, bool banded, F f)
{
    return banded ? walkDstRectBands(p, [&] { return f; }) : walkDstRect(p, f);
}

bool channelTables(sFlt4Params &p, const ChannelTable &t, bool putKeepsAlpha, bool banded)
{
    if (!checkFlt4Params(p))
        return false;
    const fptrPixelPut4core put = tablePut(putKeepsAlpha);
    return walkTable(p, banded, [&](int32_t, int32_t, sBGRA &px, int32_t m) {
        // Each channel looks up its own entry and takes its own byte from it, so one table carries
        // four independent curves. The index is the layer's current pixel, so a second run applies
        // the curves again.
        const sBGRA c = bgra(t[px.B].B, t[px.G].G, t[px.R].R, t[px.A].A);
        put(&px, c.all, uint32_t(m));
    });
}

bool lumaTable(sFlt4Params &p, const LumaTable &t, bool putKeepsAlpha, bool banded)
{
    if (!checkFlt4Params(p))
        return false;
    const fptrPixelPut4core put = tablePut(putKeepsAlpha);
    return walkTable(p, banded, [&](int32_t, int32_t, sBGRA &px, int32_t m) {
        put(&px, t[pixelLuma(px)], uint32_t(m));
    });
}

bool lumaColourTable(sFlt4Params &p, const LumaTable &t, bool putKeepsAlpha, bool banded)
{
    if (!checkFlt4Params(p))
        return false;
    const fptrPixelPut4core put = tablePut(putKeepsAlpha);
    return walkTable(p, banded, [&](int32_t, int32_t, sBGRA &px, int32_t m) {
        // Two entries make one colour: a pixel of luma 120 and alpha 200 takes B, G and R from
        // entry 120 and its alpha from entry 200.
        const uint32_t c = (t[pixelLuma(px)] & 0x00FFFFFFu) | (t[px.A] & 0xFF000000u);
        put(&px, c, uint32_t(m));
    });
}

} // namespace

bool applyChannelTables(sFlt4Params &p, const ChannelTable &t, bool putKeepsAlpha)
{
    return channelTables(p, t, putKeepsAlpha, true);
}

bool applyLumaTable(sFlt4Params &p, const LumaTable &t, bool putKeepsAlpha)
{
    return lumaTable(p, t, putKeepsAlpha, true);
}

bool applyLumaColourTable(sFlt4Params &p, const LumaTable &t, bool putKeepsAlpha)
{
    return lumaColourTable(p, t, putKeepsAlpha, true);
}

bool applyChannelTablesReference(sFlt4Params &p, const ChannelTable &t, bool putKeepsAlpha)
{
    return channelTables(p, t, putKeepsAlpha, false);
}

bool applyLumaTableReference(sFlt4Params &p, const LumaTable &t, bool putKeepsAlpha)
{
    return lumaTable(p, t, putKeepsAlpha, false);
}

bool applyLumaColourTableReference(sFlt4Params &p, const LumaTable &t, bool putKeepsAlpha)
{
    return lumaColourTable(p, t, putKeepsAlpha, false);
}

// ---------------------------------------------------------------------------------------------
// Destination helpers

bool clearDstRect(sFlt4Params &p, const void *, int32_t args)
{
    if (!checkFilterFrame(p, args, 0))
        return false;
    return walkDstRect(p, [](int32_t, int32_t, sBGRA &px, int32_t m) {
        // Colour 0 has alpha 0, so at full weight the put clears the alpha byte and leaves B, G
        // and R in place, as putRun spells out.
        pixelPutWithAlpha(&px, 0, uint32_t(m));
    });
}

bool copyDstRect(sFlt4Params &p, const void *, int32_t args)
{
    if (!checkFilterFrame(p, args, 0))
        return false;
    const TMTC &flow = *p.flowTC;
    return walkDstRect(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        pixelPutWithAlpha(&px, flow.getColor(x, y), uint32_t(m));
    });
}

// ---------------------------------------------------------------------------------------------
// Convolutions

namespace {

bool validKernel(std::span<const int32_t> weights, const sBox &box)
{
    if (box.w <= 0 || box.h <= 0)
        return false;
    // Offsets far beyond any image would make the tap positions wrap.
    if (box.x < -kMaxKernelReach || box.y < -kMaxKernelReach || box.x > kMaxKernelReach ||
        box.y > kMaxKernelReach)
        return false;
    // The product is taken in 64 bits because two large int32_t sides would overflow. Requiring
    // weights to hold n cells is what lets packKernel and the references index it without a check.
    const int64_t n = int64_t(box.w) * box.h;
    return n <= kMaxKernelWeights && int64_t(weights.size()) >= n;
}

// The non-zero weights with their offsets from the pixel, and the rectangle they span.
struct PackedKernel
{
    struct Tap
    {
        int32_t dx, dy, w;
    };
    std::vector<Tap> taps;
    // Set by packKernel from the first tap on, so it has no meaning while taps is empty; the
    // callers test for that first.
    sRect span; // offsets x0 .. x1 - 1, y0 .. y1 - 1
};

// Leaving out the zero weights shortens the per-pixel loops and shrinks the span to the cells that
// count: a 5 x 5 box at (-2, -2) with only its middle weight set gives a single tap at (0, 0) and
// the span 0, 0, 1, 1.
PackedKernel packKernel(std::span<const int32_t> weights, const sBox &box)
{
    PackedKernel k;
    for (int32_t j = 0; j < box.h; ++j)
        for (int32_t i = 0; i < box.w; ++i) {
            const int32_t w = weights[size_t(j) * size_t(box.w) + size_t(i)];
            if (w == 0)
                continue;
            const int32_t dx = box.x + i, dy = box.y + j;
            if (k.taps.empty())
                k.span = {dx, dy, dx + 1, dy + 1};
            else
                rectAddPoint(k.span, dx, dy);
            k.taps.push_back({dx, dy, w});
        }
    return k;
}

// Walks dstRect in bands of rows on the work threads; for each pixel with weight m, with fresh
// sums S of the band's own, calls sums.add(w, source pixel) for every packed tap (positions
// clamped into w x h) and then done(sums, x, y, pixel, m). With skipMissing, a pixel whose kernel
// span misses the image gets neither. done must be safe to run on several bands at once.
template <class Sums, class Done>
bool walkConvolution(sFlt4Params &p, const PackedKernel &k, bool skipMissing, Done done)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const TMTC &flow = *p.flowTC;
    return walkDstRectBands(p, [&] {
        // The band's tap rows, looked up once per row.
        return [&, rows = std::vector<const sBGRA *>(k.taps.size()), rowY = int32_t(0),
                rowsReady = false, rowMeets = false](int32_t x, int32_t y, sBGRA &px,
                                                     int32_t m) mutable {
            // rowY starts at 0, which can be a real row, so rowsReady marks the first call. Later
            // pixels of the same row reuse the pointers.
            if (!rowsReady || y != rowY) {
                rowY = y;
                rowsReady = true;
                for (size_t t = 0; t < k.taps.size(); ++t)
                    rows[t] = flow.seek32(0, std::clamp(y + k.taps[t].dy, 0, h - 1));
                rowMeets = y + k.span.y0 < h && y + k.span.y1 > 0;
            }
            // The ends x1 and y1 of the span are exclusive, hence the <= 0: offsets -3 to -1 have
            // x1 = 0 and miss the image at x = 0.
            if (skipMissing && (!rowMeets || x + k.span.x0 >= w || x + k.span.x1 <= 0))
                return;
            Sums sums;
            // With the whole span inside the row no column needs clamping. For w = 10 and offsets
            // -1 to 1 this holds for x from 1 to 8; x = 0 and x = 9 take the clamped loop.
            if (x + k.span.x0 >= 0 && x + k.span.x1 <= w) {
                for (size_t t = 0; t < k.taps.size(); ++t)
                    sums.add(k.taps[t].w, rows[t][x + k.taps[t].dx]);
            } else {
                for (size_t t = 0; t < k.taps.size(); ++t)
                    sums.add(k.taps[t].w, rows[t][std::clamp(x + k.taps[t].dx, 0, w - 1)]);
            }
            done(sums, x, y, px, m);
        };
    });
}

// The alpha-weighted sums of one pixel (32-bit, wrapping).
struct KernelSums
{
    // Sums of w A, of w, and of w A B, w A G and w A R. Being unsigned they wrap without undefined
    // behaviour and do not depend on the order of the taps, which is what lets KernelBand regroup
    // them and still reach the same bytes.
    uint32_t a = 0, w = 0, b = 0, g = 0, r = 0;

    void add(int32_t weight, sBGRA c)
    {
        const uint32_t ta = uint32_t(weight) * c.A;
        a += ta;
        w += uint32_t(weight);
        b += ta * c.B;
        g += ta * c.G;
        r += ta * c.R;
    }

    // The result colour; src is the pixel itself, for the case without weight.
    uint32_t colour(sBGRA src, int32_t offset) const
    {
        const int32_t sa = int32_t(a), sw = int32_t(w);
        sBGRA out;
        // Colour is divided by the summed alpha weight, alpha by the summed weight. Nine ones over
        // eight clear pixels and one of alpha 255 and B 200 give a = 255 and b = 51000: at offset
        // 0, B is 200 and A is 255 / 9 = 28, so clear neighbours thin the alpha without darkening
        // the colour.
        if (sa != 0 && sw != 0) {
            out.B = clampByte(addWrap(offset, divWrap(int32_t(b), sa)));
            out.G = clampByte(addWrap(offset, divWrap(int32_t(g), sa)));
            out.R = clampByte(addWrap(offset, divWrap(int32_t(r), sa)));
            out.A = clampByte(addWrap(offset, divWrap(sa, sw)));
        } else {
            // Weights that cancel, or taps that meet no alpha, leave no quotient; the source pixel
            // takes its place and still gets the offset.
            out.B = clampByte(addWrap(offset, src.B));
            out.G = clampByte(addWrap(offset, src.G));
            out.R = clampByte(addWrap(offset, src.R));
            out.A = clampByte(addWrap(offset, src.A));
        }
        return out.all;
    }
};

// The colour sums of the plain convolution.
struct PlainSums
{
    uint32_t b = 0, g = 0, r = 0;

    void add(int32_t weight, sBGRA c)
    {
        b += uint32_t(weight) * c.B;
        g += uint32_t(weight) * c.G;
        r += uint32_t(weight) * c.R;
    }

    uint32_t colour(int32_t scale, int32_t offset) const
    {
        sBGRA out{.all = 0};
        out.B = clampByte(addWrap(offset, divWrap(int32_t(b), scale)));
        out.G = clampByte(addWrap(offset, divWrap(int32_t(g), scale)));
        out.R = clampByte(addWrap(offset, divWrap(int32_t(r), scale)));
        return out.all;
    }
};

// The alpha-weighted convolution a destination row at a time. Each source row the kernel reaches
// is turned once into four planes over the columns the destination row reaches (edge pixels
// repeated): A, A B, A G and A R, the products every tap would form (w A C wraps to the same
// integer as w (A C)). A kernel of ones over its whole rectangle first sums each plane across
// the rectangle's width and keeps one tap per row: the integer sums are the same, added in
// another order.
struct KernelShape
{
    struct Tap
    {
        // A tap at offset dx has col dx - sx0, so column 0 is the leftmost of the span. After
        // summing across, a row's sum sits in that leftmost cell and col is 0.
        int32_t row, col, w; // row of the kernel's rectangle, column offset into the planes
    };
    std::vector<Tap> taps;
    int32_t xa = 0, xb = 0;      // the destination columns
    int32_t len = 0;             // plane length: the columns one destination row reaches
    int32_t sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
    int32_t rows = 0;            // the kernel rectangle's height
    int32_t width = 0;           // its width, when its ones are summed across first (else 0)
    int32_t sw = 0, offset = 0;  // the sum of the weights; the offset
    bool floatDiv = false;       // every sum below 2^24: Single quotients are exact
    // The taps sorted by weight, in runs of one weight: each run's planes are summed first and
    // multiplied once (the wrapping products distribute over the wrapping sums).
    struct Run
    {
        int32_t w, first, count;
    };
    std::vector<Run> runs;

    int32_t w = 0, h = 0;
    const TMTC *flow = nullptr;

    KernelShape(const sFlt4Params &p, const PackedKernel &k, int32_t off)
        : xa(p.dstRect.x0), xb(p.dstRect.x1), sx0(k.span.x0), sx1(k.span.x1), sy0(k.span.y0),
          sy1(k.span.y1), offset(off), w(p.layerTC->width()), h(p.layerTC->height()),
          flow(p.flowTC)
    {
        rows = sy1 - sy0;
        // The first pixel reaches sx0 and the last sx1 - 1, so a plane is longer than the row by
        // the span's width less one: 100 columns and offsets -2 to 2 need 104 cells. Cell j holds
        // source column xa + sx0 + j.
        len = (xb - xa) + (sx1 - sx0 - 1);
        uint32_t sum = 0;
        int64_t magnitude = 0;
        // Zero weights were dropped when packing, so a tap count equal to the rectangle's area
        // means that it has no holes.
        bool ones = int64_t(k.taps.size()) == int64_t(rows) * (sx1 - sx0);
        for (const PackedKernel::Tap &t : k.taps) {
            sum += uint32_t(t.w);
            magnitude += std::abs(int64_t(t.w));
            ones = ones && t.w == 1;
        }
        sw = int32_t(sum);
        // 65025 is 255 x 255, the largest A C, so the product bounds the size of each sum.
        // Magnitudes adding up to 258 pass (16776450 is below 16777216), 259 do not. Below 2^24 an
        // integer converts to Single without rounding.
        floatDiv = magnitude * 65025 < (int64_t(1) << 24);
        // A single column has nothing to sum across. For a 5 x 5 square of ones the 25 taps become
        // 5, each reading a sum that fill has already made.
        if (ones && sx1 - sx0 > 1) {
            width = sx1 - sx0;
            for (int32_t r = 0; r < rows; ++r)
                taps.push_back({r, 0, 1});
        } else {
            for (const PackedKernel::Tap &t : k.taps)
                taps.push_back({t.dy - sy0, t.dx - sx0, t.w});
        }
        std::stable_sort(taps.begin(), taps.end(), [](const Tap &a, const Tap &b) { return a.w < b.w; });
        // Eight weights of -1 around an 8 give the runs {-1, 0, 8} and {8, 8, 1}:
        // kernelColoursAvx2 subtracts the first and multiplies the second.
        for (int32_t i = 0; i < int32_t(taps.size()); ++i)
            if (runs.empty() || runs.back().w != taps[size_t(i)].w)
                runs.push_back({taps[size_t(i)].w, i, 1});
            else
                ++runs.back().count;
    }
};

#if KAVRIN_HAS_AVX2_LOOPS
// Valid only where floatDiv holds. The conversion cuts toward zero as divWrap does; a zero divisor
// gives a meaningless lane but no trap, and kernelChannel replaces that lane through own.
KAVRIN_TARGET_AVX2 inline __m256i quotientsSingle(__m256i num, __m256i den)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(den)));
}

// Quotients of Integers truncated toward zero: a Double quotient of two 32-bit integers never
// rounds across an integer. INT32_MIN div -1 gives the out-of-range result INT32_MIN: the wrap.
KAVRIN_TARGET_AVX2 inline __m256i quotientsDouble(__m256i num, __m256i den)
{
    const __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(
        _mm256_cvtepi32_pd(_mm256_castsi256_si128(num)), _mm256_cvtepi32_pd(_mm256_castsi256_si128(den))));
    const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(num, 1)),
                                                         _mm256_cvtepi32_pd(_mm256_extracti128_si256(den, 1))));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// offset + (the quotient, or the pixel's own channel where own is set), clamped to a byte.
KAVRIN_TARGET_AVX2 inline __m256i kernelChannel(__m256i q, __m256i mine, __m256i own, __m256i off)
{
    const __m256i c = _mm256_add_epi32(_mm256_blendv_epi8(q, mine, own), off);
    return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), _mm256_set1_epi32(0xFF));
}

// One plane row from n source pixels: A, A B, A G, A R at plane, plane + len, ... (the products
// of two bytes fit the low 16-bit half of each word, whose high half multiplies 0 by 0).
KAVRIN_TARGET_AVX2 int32_t planesAvx2(const sBGRA *src, int32_t n, uint32_t *plane, int32_t len)
{
    const __m256i ff = _mm256_set1_epi32(0xFF);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        const __m256i a = _mm256_srli_epi32(v, 24);
        const __m256i b = _mm256_and_si256(v, ff);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 8), ff);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 16), ff);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + len + i), _mm256_mullo_epi16(a, b));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + 2 * len + i), _mm256_mullo_epi16(a, g));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + 3 * len + i), _mm256_mullo_epi16(a, r));
    }
    return i;
}

// plane[i] := plane[i] + ... + plane[i + k - 1] for i < n, in place (each store lands below
// every load still to come).
KAVRIN_TARGET_AVX2 int32_t widthSumsAvx2(uint32_t *plane, int32_t n, int32_t k)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The last load of a group ends at cell i + k + 6, at most n + k - 2. That is the last
        // cell of the plane, because len is n + k - 1.
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plane + i));
        for (int32_t j = 1; j < k; ++j)
            s = _mm256_add_epi32(s, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plane + i + j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + i), s);
    }
    return i;
}

// The colours of destination pixels 0 .. n - 1 (a multiple of 8 is done; the count is returned):
// tap[t] points at tap t's A plane for pixel 0, the other planes len further each.
KAVRIN_TARGET_AVX2 int32_t kernelColoursAvx2(const KernelShape &s, const uint32_t *const *tap,
                                             int32_t n, const sBGRA *self, uint32_t *out)
{
    const __m256i ff = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256();
    const __m256i sw = _mm256_set1_epi32(s.sw), off = _mm256_set1_epi32(s.offset);
    const __m256i noWeight = _mm256_cmpeq_epi32(sw, zero);
    const int32_t len = s.len;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i sa = zero, sb = zero, sg = zero, sr = zero;
        // Adds up the planes of one weight first, so that a run costs one multiplication for each
        // plane however many taps it has; the weights 1 and -1 cost none.
        for (const KernelShape::Run &run : s.runs) {
            __m256i a = zero, b = zero, g = zero, r = zero;
            for (int32_t t = run.first; t < run.first + run.count; ++t) {
                const uint32_t *q = tap[t] + i;
                a = _mm256_add_epi32(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q)));
                b = _mm256_add_epi32(b, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + len)));
                g = _mm256_add_epi32(g, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 2 * len)));
                r = _mm256_add_epi32(r, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 3 * len)));
            }
            if (run.w == -1) {
                sa = _mm256_sub_epi32(sa, a), sb = _mm256_sub_epi32(sb, b);
                sg = _mm256_sub_epi32(sg, g), sr = _mm256_sub_epi32(sr, r);
                continue;
            }
            if (run.w != 1) {
                const __m256i wt = _mm256_set1_epi32(run.w);
                a = _mm256_mullo_epi32(a, wt), b = _mm256_mullo_epi32(b, wt);
                g = _mm256_mullo_epi32(g, wt), r = _mm256_mullo_epi32(r, wt);
            }
            sa = _mm256_add_epi32(sa, a), sb = _mm256_add_epi32(sb, b);
            sg = _mm256_add_epi32(sg, g), sr = _mm256_add_epi32(sr, r);
        }
        __m256i qb, qg, qr, qa;
        if (s.floatDiv) {
            qb = quotientsSingle(sb, sa), qg = quotientsSingle(sg, sa);
            qr = quotientsSingle(sr, sa), qa = quotientsSingle(sa, sw);
        } else {
            qb = quotientsDouble(sb, sa), qg = quotientsDouble(sg, sa);
            qr = quotientsDouble(sr, sa), qa = quotientsDouble(sa, sw);
        }
        // Without weight the pixel itself stands in for the quotients.
        const __m256i own = _mm256_or_si256(_mm256_cmpeq_epi32(sa, zero), noWeight);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(self + i));
        const __m256i cb = kernelChannel(qb, _mm256_and_si256(v, ff), own, off);
        const __m256i cg = kernelChannel(qg, _mm256_and_si256(_mm256_srli_epi32(v, 8), ff), own, off);
        const __m256i cr = kernelChannel(qr, _mm256_and_si256(_mm256_srli_epi32(v, 16), ff), own, off);
        const __m256i ca = kernelChannel(qa, _mm256_srli_epi32(v, 24), own, off);
        const __m256i c = _mm256_or_si256(_mm256_or_si256(cb, _mm256_slli_epi32(cg, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(cr, 16), _mm256_slli_epi32(ca, 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), c);
    }
    return i;
}
#else
// Without the AVX2 loops these three report that no element was done, and the scalar loops after
// each call then start at 0 and do the whole row.
int32_t planesAvx2(const sBGRA *, int32_t, uint32_t *, int32_t)
{
    return 0;
}
int32_t widthSumsAvx2(uint32_t *, int32_t, int32_t)
{
    return 0;
}
int32_t kernelColoursAvx2(const KernelShape &, const uint32_t *const *, int32_t, const sBGRA *,
                          uint32_t *)
{
    return 0;
}
#endif

// One band's rows: the planes of the source rows in a ring (slot (source row) mod rows), and the
// colours of the destination row last worked out.
struct KernelBand
{
    const KernelShape &s;
    bool avx2 = simdUseAvx2();
    // Starts as INT32_MIN, the mark of an empty slot, so that the first use of a slot fills it.
    std::vector<int32_t> tag;      // the (unclamped) source row each slot holds
    std::vector<uint32_t> planes;  // rows x 4 planes of len
    std::vector<const uint32_t *> tap;
    std::vector<uint32_t> out;     // colours of columns xa .. xb - 1
    int32_t y = 0;
    bool ready = false;
    int32_t lo = 0, hi = 0;        // the columns the convolution writes in row y

    explicit KernelBand(const KernelShape &shape)
        : s(shape), tag(size_t(shape.rows), std::numeric_limits<int32_t>::min()),
          planes(size_t(shape.rows) * 4 * size_t(shape.len)), tap(shape.taps.size()),
          out(size_t(shape.xb - shape.xa))
    {
    }

    uint32_t *slot(int32_t sy)
    {
        // Adding rows makes the remainder non-negative above the image: with 3 rows, -1 gives slot
        // 2. One destination row reaches as many successive source rows as there are slots, so no
        // two of them share one, and moving down a row refills a single slot: after rows 9 to 11,
        // row 12 replaces row 9 in slot 0.
        const int32_t i = ((sy % s.rows) + s.rows) % s.rows;
        uint32_t *plane = planes.data() + size_t(i) * 4 * size_t(s.len);
        if (tag[size_t(i)] != sy) {
            tag[size_t(i)] = sy;
            fill(sy, plane);
        }
        return plane;
    }

    void fill(int32_t sy, uint32_t *plane) const
    {
        const sBGRA *src = s.flow->seek32(0, std::clamp(sy, 0, s.h - 1));
        // x0 is the source column of cell 0. With w = 100, x0 = -2 and 104 cells, j0 is 2 and j1
        // is 102: cells 0 and 1 repeat column 0, cells 102 and 103 repeat column 99.
        const int32_t len = s.len, x0 = s.xa + s.sx0;
        // The columns inside the image read straight; the others repeat the edge pixel.
        const int32_t j0 = std::clamp(-x0, 0, len), j1 = std::clamp(s.w - x0, j0, len);
        const auto one = [&](int32_t j) {
            const sBGRA c = src[std::clamp(x0 + j, 0, s.w - 1)];
            const uint32_t a = c.A;
            plane[j] = a, plane[len + j] = a * c.B, plane[2 * len + j] = a * c.G;
            plane[3 * len + j] = a * c.R;
        };
        for (int32_t j = 0; j < j0; ++j)
            one(j);
        int32_t j = j0;
        if (avx2)
            j += planesAvx2(src + x0 + j0, j1 - j0, plane + j0, len);
        for (; j < len; ++j)
            one(j);
        // The edge cells have to be in place before the sums across, which read past cell n - 1.
        // Afterwards cells 0 to n - 1 hold sums; the rest keep single products, which the taps at
        // col 0 do not reach.
        if (s.width > 0) {
            const int32_t n = s.xb - s.xa;
            for (int32_t c = 0; c < 4; ++c) {
                uint32_t *q = plane + size_t(c) * size_t(len);
                int32_t i = avx2 ? widthSumsAvx2(q, n, s.width) : 0;
                for (; i < n; ++i) {
                    // Ascending order is what allows summing in place, since cell i needs only
                    // itself and higher cells. With n = 3, width 3 turns 1, 2, 3, 4, 5 into 6, 9,
                    // 12 in the first three cells.
                    uint32_t sum = q[i];
                    for (int32_t k = 1; k < s.width; ++k)
                        sum += q[i + k];
                    q[i] = sum;
                }
            }
        }
    }

    void compute(int32_t row)
    {
        y = row, ready = true;
        // A pixel whose kernel rectangle misses the image is left as it is.
        const bool meets = y + s.sy0 < s.h && y + s.sy1 > 0;
        // A column is written when x + sx1 > 0 and x + sx0 < w. With w = 100 and offsets 2 and 3,
        // hi is at most 98, and columns 98 and 99 stay as they are. A row that misses gets lo =
        // hi, and the colours left in out from an earlier row go unread.
        lo = meets ? std::max(s.xa, 1 - s.sx1) : s.xa;
        hi = meets ? std::min(s.xb, s.w - s.sx0) : s.xa;
        if (lo >= hi)
            return;
        for (size_t t = 0; t < s.taps.size(); ++t)
            tap[t] = slot(y + s.sy0 + s.taps[t].row) + s.taps[t].col;
        const sBGRA *self = s.flow->seek32(s.xa, y);
        const int32_t n = s.xb - s.xa, len = s.len;
        int32_t i = avx2 ? kernelColoursAvx2(s, tap.data(), n, self, out.data()) : 0;
        for (; i < n; ++i) {
            KernelSums k;
            for (size_t t = 0; t < s.taps.size(); ++t) {
                const uint32_t *q = tap[t] + i, wt = uint32_t(s.taps[t].w);
                k.a += wt * q[0], k.b += wt * q[len], k.g += wt * q[2 * len];
                k.r += wt * q[3 * len];
            }
            // Taken from the shape, not summed from the taps: a 3 x 3 square of ones has 3 taps of
            // weight 1 after summing across, but its weight is 9.
            k.w = uint32_t(s.sw);
            out[size_t(i)] = k.colour(self[i], s.offset);
        }
    }
};

} // namespace

// The run form of a put at weight 255, to be called only where each weight is full; it has to give
// the bytes that putRun gives there.
void putFullRun(bool keepAlpha, sBGRA *px, const uint32_t *colour, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u)), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        auto *q = reinterpret_cast<__m128i *>(px + i);
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colour + i));
        const __m128i old = _mm_loadu_si128(q);
        if (keepAlpha) {
            _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(old, alpha), _mm_andnot_si128(alpha, c)));
        } else {
            // Marks the pixels whose new colour has alpha 0. These keep their old B, G and R under
            // a cleared alpha; the others take the colour whole.
            const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(c, alpha), zero);
            _mm_storeu_si128(q, _mm_or_si128(_mm_and_si128(clear, _mm_andnot_si128(alpha, old)),
                                             _mm_andnot_si128(clear, c)));
        }
    }
#endif
    for (; i < n; ++i)
        px[i].all = keepAlpha ? (px[i].all & 0xFF000000u) | (colour[i] & 0x00FFFFFFu)
                              : ((colour[i] >> 24) != 0 ? colour[i] : (px[i].all & 0x00FFFFFFu));
}

bool convolveKernel(sFlt4Params &p, std::span<const int32_t> weights, const sBox &box,
                    int32_t offset)
{
    if (!validKernel(weights, box) || !checkFlt4Params(p))
        return false;
    const PackedKernel k = packKernel(weights, box);
    // A kernel of zeros is valid and changes no pixel, so it succeeds; returning here also keeps
    // an unset span from being read.
    if (k.taps.empty())
        return true;
    const fptrPixelPut4core put = filterPut(p);
    // Kernels of a far reach would make the planes too long: they take the per-pixel walk.
    constexpr int64_t kMaxPlaneWords = int64_t(1) << 22;
    // Two taps 2000 rows apart in one column, over 4000 destination columns, make 2001 x 4001 =
    // 8006001 words, above 4194304, and go to the walk that keeps only row pointers. At the limit
    // one band's four planes would take 64 MiB.
    if ((int64_t(k.span.x1) - k.span.x0 + p.dstRect.x1 - p.dstRect.x0) * (int64_t(k.span.y1) - k.span.y0) >
        kMaxPlaneWords)
        return walkConvolution<KernelSums>(
            p, k, true, [&](const KernelSums &sums, int32_t x, int32_t y, sBGRA &px, int32_t m) {
                put(&px, sums.colour(*p.flowTC->seek32(x, y), offset), uint32_t(m));
            });
    const KernelShape shape(p, k, offset);
    const bool unmasked = p.fnEffectMask == effectMaskNone; // every weight 255
    return walkDstRunsBands(p, [&] {
        // The inner function is made once for each band, and with it the ring of planes, so no two
        // bands write to the same one. The shared pointer keeps copies of the function on that one
        // ring.
        return [&, band = std::make_shared<KernelBand>(shape)](
                   int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
            // A row comes as several runs when it crosses layer blocks, and is computed at its
            // first run. Rows that the selection leaves out never arrive here and cost no
            // computation.
            if (!band->ready || band->y != y)
                band->compute(y);
            const int32_t lo = std::max(x0, band->lo), hi = std::min(x0 + n, band->hi);
            // The layer's rows run across blocks, too many streams for the hardware to follow:
            // this block's next row is fetched now, wanted once the rest of the row is done.
            __builtin_prefetch(px + CBlockVMTC::kUnit, 1);
            // A pixel is 4 bytes, so 16 pixels further is the next 64-byte cache line. A prefetch
            // is a hint that cannot fault, even past the block's last row.
            __builtin_prefetch(px + CBlockVMTC::kUnit + 16, 1);
            if (lo < hi && unmasked)
                putFullRun(p.layerPrt, px + (lo - x0), band->out.data() + (lo - shape.xa), hi - lo);
            else if (lo < hi)
                putRun(put, px + (lo - x0), band->out.data() + (lo - shape.xa), weight + (lo - x0),
                       hi - lo);
        };
    });
}

bool convolvePlain(sFlt4Params &p, std::span<const int32_t> weights, const sBox &box,
                   int32_t scale, int32_t offset)
{
    if (scale == 0 || !validKernel(weights, box) || !checkFlt4Params(p))
        return false;
    const PackedKernel k = packKernel(weights, box);
    PlainSums sums;
    if (k.taps.empty()) // every sum 0: the offset alone
        return walkDstRect(p, [&](int32_t, int32_t, sBGRA &px, int32_t m) {
            pixelPutAlpha(&px, sums.colour(scale, offset), uint32_t(m));
        });
    // skipMissing is false: a kernel wholly outside the image still gives a colour, made of
    // repeated edge pixels, where convolveKernel leaves the pixel alone. The put keeps the layer's
    // alpha whether or not the layer protects it.
    return walkConvolution<PlainSums>(
        p, k, false, [&](const PlainSums &sums, int32_t, int32_t, sBGRA &px, int32_t m) {
            pixelPutAlpha(&px, sums.colour(scale, offset), uint32_t(m));
        });
}

// The references: every weight of the box, one clamped read per tap, the plain walk.

namespace {

sBGRA clampedFlowPixel(const sFlt4Params &p, int32_t x, int32_t y)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const int32_t cx = x < 0 ? 0 : (x > w - 1 ? w - 1 : x);
    const int32_t cy = y < 0 ? 0 : (y > h - 1 ? h - 1 : y);
    return sBGRA{.all = p.flowTC->getColor(cx, cy)};
}

} // namespace

bool convolveKernelReference(sFlt4Params &p, std::span<const int32_t> weights, const sBox &box,
                             int32_t offset)
{
    if (!validKernel(weights, box) || !checkFlt4Params(p))
        return false;
    // The bounding box of the non-zero weights, in kernel cells.
    int32_t i0 = box.w, j0 = box.h, i1 = -1, j1 = -1;
    for (int32_t j = 0; j < box.h; ++j)
        for (int32_t i = 0; i < box.w; ++i)
            if (weights[size_t(j * box.w + i)] != 0) {
                i0 = std::min(i0, i);
                i1 = std::max(i1, i);
                j0 = std::min(j0, j);
                j1 = std::max(j1, j);
            }
    if (i1 < 0)
        return true;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const fptrPixelPut4core put = p.layerPrt ? pixelPutAlpha : pixelPutWithAlpha;
    return walkDstRectPlain(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        // The ends are inclusive here, unlike those of PackedKernel::span, so the test below uses
        // < 0 and >= w. The same pixels are skipped as in convolveKernel.
        const int32_t left = x + box.x + i0, right = x + box.x + i1;
        const int32_t top = y + box.y + j0, bottom = y + box.y + j1;
        if (right < 0 || left >= w || bottom < 0 || top >= h)
            return;
        uint32_t sa = 0, sw = 0, sb = 0, sg = 0, sr = 0; // Integer sums, wrapping
        for (int32_t j = 0; j < box.h; ++j)
            for (int32_t i = 0; i < box.w; ++i) {
                const int32_t wt = weights[size_t(j * box.w + i)];
                if (wt == 0)
                    continue;
                const sBGRA c = clampedFlowPixel(p, x + box.x + i, y + box.y + j);
                const uint32_t a = uint32_t(wt) * c.A;
                sa += a;
                sw += uint32_t(wt);
                sb += a * c.B;
                sg += a * c.G;
                sr += a * c.R;
            }
        const auto ch = [offset](uint32_t sum, uint32_t div) {
            return clampByte(addWrap(offset, divWrap(int32_t(sum), int32_t(div))));
        };
        sBGRA out;
        if (sa != 0 && sw != 0) {
            out = bgra(ch(sb, sa), ch(sg, sa), ch(sr, sa), ch(sa, sw));
        } else {
            const sBGRA s{.all = p.flowTC->getColor(x, y)};
            out = bgra(clampByte(addWrap(offset, s.B)), clampByte(addWrap(offset, s.G)),
                       clampByte(addWrap(offset, s.R)), clampByte(addWrap(offset, s.A)));
        }
        put(&px, out.all, uint32_t(m));
    });
}

bool convolvePlainReference(sFlt4Params &p, std::span<const int32_t> weights, const sBox &box,
                            int32_t scale, int32_t offset)
{
    if (scale == 0 || !validKernel(weights, box) || !checkFlt4Params(p))
        return false;
    return walkDstRectPlain(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        uint32_t sb = 0, sg = 0, sr = 0; // Integer sums, wrapping
        for (int32_t j = 0; j < box.h; ++j)
            for (int32_t i = 0; i < box.w; ++i) {
                const int32_t wt = weights[size_t(j * box.w + i)];
                if (wt == 0)
                    continue;
                const sBGRA c = clampedFlowPixel(p, x + box.x + i, y + box.y + j);
                sb += uint32_t(wt) * c.B;
                sg += uint32_t(wt) * c.G;
                sr += uint32_t(wt) * c.R;
            }
        const auto ch = [&](uint32_t sum) {
            return clampByte(addWrap(offset, divWrap(int32_t(sum), scale)));
        };
        pixelPutAlpha(&px, bgra(ch(sb), ch(sg), ch(sr), 0).all, uint32_t(m));
    });
}

// ---------------------------------------------------------------------------------------------
// Area helpers

void averageRect(sBGRA &out, const TMTC &tc, const sRect &rect)
{
    out.all = 0;
    sRect r = rect;
    if (!rectClipToSize(r, sSize{tc.width(), tc.height()}))
        return;
    // Each row gives its alpha-weighted mean, and these means are added up as Singles. The colour
    // is thus a mean of row means: B 100 in one row and 200 in the next give 150 however their
    // non-zero alphas differ.
    float accB = 0, accG = 0, accR = 0;
    uint64_t totalAlpha = 0;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        uint64_t sa = 0, sb = 0, sg = 0, sr = 0;
        const sBGRA *row = tc.seek32(0, y);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const sBGRA c = row[x];
            sa += c.A;
            sb += uint64_t(c.B) * c.A;
            sg += uint64_t(c.G) * c.A;
            sr += uint64_t(c.R) * c.A;
        }
        if (sa == 0)
            continue;
        accB = float(accB + (long double)sb / sa);
        accG = float(accG + (long double)sg / sa);
        accR = float(accR + (long double)sr / sa);
        totalAlpha += sa;
    }
    if (totalAlpha == 0)
        return;
    const int64_t rows = r.y1 - r.y0;
    const uint64_t area = uint64_t(rows) * uint64_t(r.x1 - r.x0);
    const auto channel = [rows](float acc) {
        const long double v = std::trunc((long double)acc / rows);
        return uint8_t(v > 255 ? 255 : (v < 0 ? 0 : v));
    };
    out.B = channel(accB);
    out.G = channel(accG);
    out.R = channel(accR);
    out.A = uint8_t(std::min<uint64_t>(totalAlpha / area, 255));
}

// t is the share of out and 1 - t that of other: 200 and 100 at t = 0.25 give 125. Alpha is left
// as it is. It takes the arguments that sampleRectMix and square pass to their fraction handler.
void mixColour(sBGRA &out, const sBGRA &other, float t)
{
    const sBGRA o = other;
    const auto mix = [t](uint8_t a, uint8_t b) {
        const float v = float((long double)t * a + (1.0L - t) * b);
        return clampByte(roundSingle(v));
    };
    out.B = mix(out.B, o.B);
    out.G = mix(out.G, o.G);
    out.R = mix(out.R, o.R);
}

// The second colour goes unused; it is there because a fraction handler is handed one. Alpha 200
// at a fraction of 0.5 becomes 100.
void scaleAlpha(sBGRA &out, const sBGRA &, float t)
{
    out.A = clampByte(roundSingle(float((long double)out.A * t)));
}

namespace {

// (w x h) >> 16 of a 16.16 rectangle: its area in 16.16.
int64_t fixArea(const sRect &r)
{
    return (int64_t(r.x1) - r.x0) * (int64_t(r.y1) - r.y0) >> 16;
}

// pos is the centre, and 0x8000 is half a pixel in 16.16, so the square is one pixel wide and
// high.
sRect squareAt(const sFXPos &pos)
{
    return {pos.x - 0x8000, pos.y - 0x8000, pos.x + 0x8000, pos.y + 0x8000};
}

constexpr uint32_t kNoSample = 0x00FFFFFF;

// The average over r (clipped to the scaler's source as well); false when nothing is left.
bool averageOver(sBGRA &out, CScaleImageTMTC &scaler, sRect r, bool alphaWeighted)
{
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return false;
    auto *dst = reinterpret_cast<uint8_t *>(&out);
    return alphaWeighted ? scaler.calcSrcRect2(dst, r) : scaler.calcSrcRect(dst, r);
}

void square(sBGRA &out, CScaleImageTMTC &scaler, fptrFractionHandler fn, const sRect &box,
            const sRect &r, bool alphaWeighted)
{
    const int64_t full = fixArea(r);
    // Each axis keeps at least half a pixel inside the box, so a square outside it samples a strip
    // along the nearest edge. In a box from 0 to 0x100000, a square from 0x110000 to 0x120000
    // becomes 0xF8000 to 0x100000. The box itself must be at least half a pixel wide and high.
    const sRect c{clampInt(r.x0, box.x0, box.x1 - 0x8000), clampInt(r.y0, box.y0, box.y1 - 0x8000),
                  clampInt(r.x1, box.x0 + 0x8000, box.x1), clampInt(r.y1, box.y0 + 0x8000, box.y1)};
    if (!averageOver(out, scaler, c, alphaWeighted)) {
        out.all = kNoSample;
        return;
    }
    // A strip of half the square's area makes the fraction 0.5. fn receives out as both colours:
    // mixColour then keeps the colour, while scaleAlpha lowers the alpha.
    const int64_t part = fixArea(c);
    if (part < full && fn)
        fn(out, out, float((long double)part / full));
}

} // namespace

void sampleRectMix(sBGRA &out, sBGRA outside, CScaleImageTMTC &scaler, fptrFractionHandler fn,
                   const sRect &box, const sRect &r)
{
    const int64_t full = fixArea(r);
    // Without the half-pixel minimum of square, a rectangle outside the box shrinks to nothing
    // here and takes the outside colour.
    const sRect c{clampInt(r.x0, box.x0, box.x1), clampInt(r.y0, box.y0, box.y1),
                  clampInt(r.x1, box.x0, box.x1), clampInt(r.y1, box.y0, box.y1)};
    const int64_t part = fixArea(c);
    if (part < 1 || !averageOver(out, scaler, c, false)) {
        out = outside;
        return;
    }
    if (part < full && fn)
        fn(out, outside, float((long double)part / full));
}

void sampleRectMix(sBGRA &out, sBGRA outside, CScaleImageTMTC &scaler, fptrFractionHandler fn,
                   const sRect &box, const sFXPos &pos)
{
    sampleRectMix(out, outside, scaler, fn, box, squareAt(pos));
}

void sampleSquare(sBGRA &out, CScaleImageTMTC &scaler, fptrFractionHandler fn, const sRect &box,
                  const sRect &r)
{
    square(out, scaler, fn, box, r, false);
}

void sampleSquare(sBGRA &out, CScaleImageTMTC &scaler, fptrFractionHandler fn, const sRect &box,
                  const sFXPos &pos)
{
    square(out, scaler, fn, box, squareAt(pos), false);
}

void sampleSquare2(sBGRA &out, CScaleImageTMTC &scaler, fptrFractionHandler fn, const sRect &box,
                   const sRect &r)
{
    square(out, scaler, fn, box, r, true);
}

void sampleSquare2(sBGRA &out, CScaleImageTMTC &scaler, fptrFractionHandler fn, const sRect &box,
                   const sFXPos &pos)
{
    square(out, scaler, fn, box, squareAt(pos), true);
}

// ---------------------------------------------------------------------------------------------
// Noise draws

void drawColourNoise(SNoiseDraw &d, uint32_t n)
{
    // Three steps of gRandSeed in a fixed order. A caller that jumps the generator ahead must
    // count three draws for each call here, and one for each call of drawGreyNoise.
    d.v0 = int32_t(randomBelow(n));
    d.v1 = int32_t(randomBelow(n));
    d.v2 = int32_t(randomBelow(n));
}

// One number serves the three channels, hence grey, and the generator moves one step; swapping
// this with drawColourNoise would shift the numbers of the draws after it.
void drawGreyNoise(SNoiseDraw &d, uint32_t n)
{
    d.v0 = d.v1 = d.v2 = int32_t(randomBelow(n));
}

// ---------------------------------------------------------------------------------------------
// Older helpers

int32_t posMod(int32_t a, int32_t b)
{
    if (b <= 0)
        return 0;
    if (a >= 0)
        return a % b;
    // Negating in unsigned gives the magnitude of INT32_MIN too, which has no positive int32_t.
    // For a = -7 and b = 5 the remainder is 2 and the result 3.
    const uint32_t r = (0u - uint32_t(a)) % uint32_t(b);
    return r == 0 ? 0 : b - int32_t(r);
}

bool inBlockImage(const CBlockVMTC &img, int32_t x, int32_t y)
{
    return inSize(img.width(), img.height(), x, y);
}

bool inCanvas(const TMTC &tc, int32_t x, int32_t y)
{
    return inSize(tc.width(), tc.height(), x, y);
}

namespace {

template <class Get>
uint32_t sampleBilinear8(int32_t w, int32_t h, int32_t x, int32_t y, bool wrap, Get get)
{
    const int32_t xi = x / 65536, yi = y / 65536;
    // These are the top 8 bits of the 16-bit fraction: 0x18000 is 1.5 and gives cell 1 with fx =
    // 128.
    const uint32_t fx = (uint32_t(x) >> 8) & 0xFF, fy = (uint32_t(y) >> 8) & 0xFF;
    int32_t x0 = xi, y0 = yi, x1 = xi + 1, y1 = yi + 1;
    if (wrap) {
        x0 = posMod(xi, w);
        y0 = posMod(yi, h);
        x1 = x0 + 1 >= w ? 0 : x0 + 1;
        y1 = y0 + 1 >= h ? 0 : y0 + 1;
    }
    const int32_t sx[4] = {x0, x1, x0, x1}, sy[4] = {y0, y0, y1, y1};
    // The complement is 255 - fx, so the four weights add up to 255 x 255 = 65025. A channel sum
    // is then at most 65025 x 255 = 16581375 and fits in uint32_t.
    const uint32_t wt[4] = {(255 - fx) * (255 - fy), fx * (255 - fy), (255 - fx) * fy, fx * fy};
    uint32_t sum[4] = {0, 0, 0, 0}, total = 0;
    for (int k = 0; k < 4; ++k) {
        // Neighbours outside are left out and total shrinks with them, so at the right edge the
        // last column's colour is not mixed with black.
        if (!inSize(w, h, sx[k], sy[k]))
            continue;
        const sBGRA c{.all = get(sx[k], sy[k])};
        sum[0] += wt[k] * c.B;
        sum[1] += wt[k] * c.G;
        sum[2] += wt[k] * c.R;
        sum[3] += wt[k] * c.A;
        total += wt[k];
    }
    if (total == 0)
        return 0;
    return (sum[3] / total) << 24 | (sum[2] / total) << 16 | (sum[1] / total) << 8 |
           (sum[0] / total);
}

} // namespace

uint32_t sampleBilinearBlock(const CBlockVMTC &img, int32_t x, int32_t y, bool wrap)
{
    return sampleBilinear8(img.width(), img.height(), x, y, wrap,
                           [&](int32_t px, int32_t py) { return img.getColor(px, py); });
}

uint32_t sampleBilinearCanvas(const TMTC &tc, int32_t x, int32_t y, bool wrap)
{
    return sampleBilinear8(tc.width(), tc.height(), x, y, wrap,
                           [&](int32_t px, int32_t py) { return tc.getColor(px, py); });
}

bool putBilinearWrap(const CBlockVMTC &src, CBlockVMTC &dst, int32_t dx, int32_t dy, int32_t sx,
                     int32_t sy)
{
    return dst.setPixel(dx, dy, sampleBilinearBlock(src, sx, sy, true));
}

void clearKernel3(Kernel3 &k)
{
    k.fill(0.0);
}

void normalizeKernel3(Kernel3 &out, const Kernel3 &k)
{
    double sum = 0;
    for (double w : k)
        sum += w;
    // Weights that cancel, such as a -4 among four ones, are divided by 1 and stay as they are.
    if (sum == 0)
        sum = 1;
    for (size_t i = 0; i < 9; ++i)
        out[i] = k[i] / sum;
}

// Does not divide by the sum, so k has to be normalised beforehand if the brightness is to stay.
// Alpha is filtered like a colour channel, without weighting B, G and R by it.
sBGRA applyKernel3(const Kernel3 &k, const PixelBlock3 &block)
{
    double s[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 9; ++i) {
        s[0] += k[i] * block[i].B;
        s[1] += k[i] * block[i].G;
        s[2] += k[i] * block[i].R;
        s[3] += k[i] * block[i].A;
    }
    // Cuts the fraction off, so 99.9 gives 99; v > 0 is false for a NaN, which becomes 0.
    const auto byte = [](double v) { return uint8_t(v > 0 ? (v < 255 ? v : 255) : 0); };
    return bgra(byte(s[0]), byte(s[1]), byte(s[2]), byte(s[3]));
}

int32_t roundHalfAway(long double x)
{
    // A NaN or a value beyond int32_t must not reach the cast at the end, whose result would be
    // undefined.
    if (std::isnan(x))
        return 0;
    // Half is added away from zero before cutting: 2.5 gives 3 and -2.5 gives -3.
    const long double v = std::trunc(x >= 0 ? x + 0.5L : x - 0.5L);
    if (v >= 2147483647.0L)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0L)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}
