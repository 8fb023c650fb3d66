#include "filters/algorithms/distortion_filters.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/simd_level.h"
#include "core/scale/scale_image.h"
#include "core/tiles/block_layer_image.h"
#include "filters/core/bilinear_samplers.h"
#include "filters/core/footprint_average.h"
#include "filters/core/exact_rounding.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"
#include "filters/core/scale_image_filter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

sRect fixBox(const sRect &r)
{
    return {r.x0 << 16, r.y0 << 16, r.x1 << 16, r.y1 << 16};
}

// The neutral colour of the layer's blend mode, made opaque: what the older rotate and scale
// read outside the effect rectangle.
sBGRA opaqueNeutral(const sFlt4Params &p)
{
    const uint32_t bg = getLayerModeBgColor(p.layerMode)
                            .value_or(getLayerModeBgColor(TLayerMode::LM_STD).value_or(0));
    return sBGRA{.all = bg | 0xFF000000u};
}

// Round(f x 65536) of a Single without the 32-bit wrap: extents of untrusted sizes.
int64_t floatToFix64(float f)
{
    return int64_t(std::nearbyint((long double)f * 65536.0L));
}

// ---------------------------------------------------------------------------------------------
// Mirroring within the effect rectangle

enum class eMirror
{
    Horizontal,
    Vertical,
    Both,
};

// Every source pixel is faded by the selection at its own place (alpha x m div 255) before it is
// put at the destination's weight, so a mirrored soft selection fades at both ends. The faded
// pixel is worked out where it is read, which gives what a faded copy of the layer would.
bool mirrorEffect(sFlt4Params &p, eMirror how)
{
    const sRect mr = p.maskRect;
    const TMTC &flow = *p.flowTC;
    const fptrPixelPut4core put = filterPut(p);
    return walkDstRect(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        const int32_t sx = how == eMirror::Vertical ? x : mr.x0 + mr.x1 - 1 - x;
        const int32_t sy = how == eMirror::Horizontal ? y : mr.y0 + mr.y1 - 1 - y;
        sBGRA c{.all = flow.getColor(sx, sy)};
        c.A = uint8_t(mul255(c.A, uint32_t(std::clamp(p.maskWeight(sx, sy), 0, 255))));
        put(&px, c.all, uint32_t(m));
    });
}

// mirrorEffect a run at a time in bands of rows: the source is the flow canvas, which the puts
// do not change, so the rows are independent; each run's faded source pixels are read along
// one source row, then put as putRun does.
bool mirrorEffectBands(sFlt4Params &p, eMirror how)
{
    const sRect mr = p.maskRect;
    const TMTC &flow = *p.flowTC;
    const fptrPixelPut4core put = filterPut(p);
    const bool selection = p.fnEffectMask != effectMaskNone; // without one every weight is 255
    const bool across = how != eMirror::Vertical;
    return walkDstRunsBands(p, [&] {
        return [&](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
            std::array<uint32_t, CBlockVMTC::kUnit> colour;
            const int32_t sy = how == eMirror::Horizontal ? y : mr.y0 + mr.y1 - 1 - y;
            const sBGRA *row = flow.seek32(0, sy);
            for (int32_t i = 0; i < n; ++i) {
                if (weight[i] <= 0)
                    continue; // not put: its colour is not needed
                const int32_t sx = across ? mr.x0 + mr.x1 - 1 - (x0 + i) : x0 + i;
                sBGRA c = row[sx];
                if (selection)
                    c.A = uint8_t(mul255(c.A, uint32_t(std::clamp(p.maskWeight(sx, sy), 0, 255))));
                colour[size_t(i)] = c.all;
            }
            putRun(put, px, colour.data(), weight, n);
        };
    });
}

// ---------------------------------------------------------------------------------------------
// The area-average resampler of the current rotate and scale

// A footprint the resampler averages at all: one that is not empty and meets the layer (the
// others read only the undefined colour).
bool footprintReadsLayer(const sRect &r, int64_t w, int64_t h)
{
    return r.x1 > r.x0 && r.y1 > r.y0 && r.x1 > 0 && r.y1 > 0 && r.x0 < (w << 16) &&
           r.y0 < (h << 16);
}

// The resampler's source looked up once per pixel into a canvas over the cells the footprints
// reach; the averages then run the scaler's own walk over that canvas, so they are the
// resampler's to the bit without a lookup (selection weight and put) per pixel and footprint.
class CLookedUpSource : public CScaleImage
{
  public:
    // False when the canvas cannot be had.
    bool fill(const CScaleImageFilter &f, const sRect &cells)
    {
        srcSize = f.srcSize;
        m_org = {cells.x0, cells.y0};
        m_undef = f.undefColour();
        m_layer = {f.srcSize.x - 1, f.srcSize.y - 1};
        if (!m_tc.Resize(cells.x1 - cells.x0, cells.y1 - cells.y0) || !m_tc.isEnable())
            return false;
        // Rows on the work threads: the lookup only reads.
        parallelRanges(cells.y1 - cells.y0, 16, [&](int32_t r0, int32_t r1) {
            for (int32_t y = cells.y0 + r0; y < cells.y0 + r1; ++y)
                f.lookupRow(cells.x0, y, cells.x1 - cells.x0, m_tc.seek32(0, y - m_org.y));
        });
        m_rows.resize(size_t(cells.y1 - cells.y0));
        for (int32_t r = 0; r < cells.y1 - cells.y0; ++r)
            m_rows[size_t(r)] = m_tc.seek32(0, r);
        return true;
    }

    // The canvas for footAverageRun, and its first cell in layer coordinates.
    sFootSource footSource() const
    {
        sFootSource src{m_rows.data(), m_tc.width(), m_tc.height()};
        src.stride = footEvenStride(src.rows, src.width, src.height);
        return src;
    }
    sPos origin() const { return m_org; }

    void average(sBGRA &col, const sRect &r, bool alphaWeighted)
    {
        if (!footprintReadsLayer(r, m_layer.x, m_layer.y)) {
            col = m_undef;
            return;
        }
        auto *dst = reinterpret_cast<uint8_t *>(&col);
        if (alphaWeighted)
            calcSrcRectNC2(dst, r);
        else
            calcSrcRectNC(dst, r);
    }

  protected:
    const uint8_t *seekSrc(int32_t x, int32_t y) override
    {
        return reinterpret_cast<const uint8_t *>(m_tc.seek32(x - m_org.x, y - m_org.y));
    }
    uint8_t *seekDst(int32_t, int32_t) override { return reinterpret_cast<uint8_t *>(&m_spare); }
    bool hasBaseSlots() const override { return true; }

  private:
    TMTC m_tc;
    std::vector<const sBGRA *> m_rows;
    sPos m_org;
    sSize m_layer;
    sBGRA m_undef{.all = 0};
    sBGRA m_spare{.all = 0};
};

// The source cells the scaler's walk reads for footprint r (which reads the layer): columns from
// the clamped left edge to the pixel before the clamped right edge, rows alike.
sRect footprintCells(const sRect &r, const sSize &src)
{
    const int32_t xEnd = src.x << 16, yEnd = src.y << 16;
    return {std::min(r.x0, xEnd - 1) >> 16, std::min(r.y0, yEnd - 1) >> 16,
            ((std::min(r.x1, xEnd) - 1) >> 16) + 1, ((std::min(r.y1, yEnd) - 1) >> 16) + 1};
}

// The fast walk runs bands of rows on the work threads when shared says that the per-pixel work
// only reads what the bands share; the plain walk is the one serial frame.
template <class MakeBand> bool walkFor(eWalk walk, bool shared, sFlt4Params &p, MakeBand makeBand)
{
    if (walk == eWalk::Fast && shared)
        return walkDstRectBands(p, makeBand);
    return walkDstRect(p, makeBand());
}

class CFilterResampler
{
  public:
    CFilterResampler(const sFlt4Params &p, bool alphaWeighted)
        : m_filter(p, p.layerPrt ? eEdgeType::UndefOutside : eEdgeType::NoOutside, false),
          m_alpha(alphaWeighted)
    {
    }

    // Fills the looked-up canvas over reach, which holds every cell the footprints of the
    // destination read. A reach far beyond the layer (untrusted sizes) or a canvas that cannot be
    // had leaves the plain lookup in place; so does an empty reach (nothing reads the layer).
    void lookUpCells(const sFlt4Params &p, const sRect &reach)
    {
        const int64_t w = p.layerTC->width(), h = p.layerTC->height();
        if (reach.x1 <= reach.x0 || reach.y1 <= reach.y0)
            return;
        const int64_t area = int64_t(reach.x1 - reach.x0) * (reach.y1 - reach.y0);
        if (area > 2 * (w + 2) * (h + 2))
            return;
        m_cached = m_cache.fill(m_filter, reach);
        m_reach = reach;
    }

    // Prepares the source of the fast walk (footSource): without a selection every lookup is
    // the flow pixel put at full weight over the neutral colour, which the walk can read from the
    // flow canvas itself by the put's rule (cells beyond the layer are left to colourOf); with
    // one, or footprints of more than mostCells cells, the looked-up canvas over reach.
    void prepareFast(const sFlt4Params &p, const sRect &reach, int64_t mostCells)
    {
        // Cells beyond the layer go to colourOf, which without a canvas can average only small
        // footprints quickly.
        if (p.fnEffectMask == effectMaskNone && mostCells <= footMaxCells()) {
            const int32_t w = p.layerTC->width(), h = p.layerTC->height();
            m_flowRows.resize(size_t(h));
            for (int32_t r = 0; r < h; ++r)
                m_flowRows[size_t(r)] = p.flowTC->seek32(0, r);
            m_source = {m_flowRows.data(), w, h};
            m_source.stride = footEvenStride(m_source.rows, w, h);
            if (p.layerPrt) // pixelPutAlpha: the colour made opaque
                m_source.opaque = m_source.fill = 0xFF000000u, m_source.keep = 0x00FFFFFFu;
            else // pixelPutWithAlpha: a transparent pixel takes the neutral colour
                m_source.keep = 0, m_source.fill = undefColour().all & 0x00FFFFFFu;
            m_org = {0, 0};
            m_fast = true;
            return;
        }
        lookUpCells(p, reach);
        if (m_cached) {
            m_source = m_cache.footSource();
            m_org = m_cache.origin();
            m_fast = true;
        }
    }

    // The fast walk's source (when fastSource) and its first cell in layer coordinates.
    bool fastSource() const { return m_fast; }
    const sFootSource &footSource() const { return m_source; }
    sPos origin() const { return m_org; }

    // The mean of footprint r (which reads the layer) where the fast walk left it: on the
    // looked-up canvas when r's cells lie in it; else from the few cells it reads, looked up
    // here; else through other, a resampler of the caller's band.
    void colourOf(uint32_t &out, bool done, const sRect &r, std::optional<CScaleImageFilter> &other)
    {
        if (done)
            return;
        const sRect c = footprintCells(r, m_filter.srcSize);
        if (m_cached && c.x0 >= m_reach.x0 && c.y0 >= m_reach.y0 && c.x1 <= m_reach.x1 &&
            c.y1 <= m_reach.y1) {
            sBGRA col;
            m_cache.average(col, r, m_alpha);
            out = col.all;
            return;
        }
        if (fewCells(c, out, r))
            return;
        if (!other)
            other.emplace(m_filter.Param, m_filter.EdgeType(), false);
        sBGRA col;
        if (m_alpha)
            other->GetColorAA2(col, r);
        else
            other->GetColorAA(col, r);
        out = col.all;
    }
    bool alpha() const { return m_alpha; }
    sSize sourceSize() const { return m_filter.srcSize; }

    void colour(sBGRA &col, const sRect &r)
    {
        if (m_cached)
            m_cache.average(col, r, m_alpha);
        else if (m_alpha)
            m_filter.GetColorAA2(col, r);
        else
            m_filter.GetColorAA(col, r);
    }

    sBGRA undefColour() const { return m_filter.undefColour(); }
    // Whether colour only reads (the looked-up canvas is in use), so that bands may share it.
    bool readsOnly() const { return m_cached; }

  private:
    // The fast walk over cells c looked up into a small canvas of its own, when they are few.
    bool fewCells(const sRect &c, uint32_t &out, const sRect &r) const
    {
        constexpr int64_t kFew = 64;
        const int32_t cw = c.x1 - c.x0, ch = c.y1 - c.y0;
        if (cw <= 0 || ch <= 0 || int64_t(cw) * ch > kFew)
            return false;
        sBGRA cells[kFew];
        const sBGRA *rows[kFew];
        for (int32_t y = 0; y < ch; ++y) {
            rows[y] = cells + y * cw;
            m_filter.lookupRow(c.x0, c.y0 + y, cw, cells + y * cw);
        }
        const sFootSource local{rows, cw, ch};
        const sSize src = m_filter.srcSize;
        const sFootAxis ax = footAxis(r.x0, r.x1, src.x << 16, c.x0);
        const sFootAxis ay = footAxis(r.y0, r.y1, src.y << 16, c.y0);
        bool done = false;
        footAverageRun(local, &ax, &ay, 0, 1, m_alpha, &out, &done);
        return done;
    }

    CScaleImageFilter m_filter;
    CLookedUpSource m_cache;
    sRect m_reach{};
    bool m_cached = false;
    std::vector<const sBGRA *> m_flowRows;
    sFootSource m_source;
    sPos m_org{};
    bool m_fast = false;
    bool m_alpha;
};

// ---------------------------------------------------------------------------------------------
// The fast walk of the current rotate and scale: runs of destination pixels averaged over the
// looked-up canvas by footAverageRun, the rest (and the pixels it leaves) by the resampler.

constexpr int32_t kRunMax = CBlockVMTC::kUnit;

void scaleSpan(int32_t p, int32_t f, int32_t c, int32_t &a0, int32_t &a1);

// The footprints' averages of one run, written where[k] into colour: the fast walk's for those
// it holds, the resampler's for the others.
struct sRunFootprints
{
    sFootAxis xs[kRunMax], ys[kRunMax];
    sRect rect[kRunMax];
    int32_t where[kRunMax];
    int32_t count = 0;

    void average(CFilterResampler &rs, int32_t yStep, uint32_t *colour,
                 std::optional<CScaleImageFilter> &other)
    {
        if (count == 0)
            return;
        uint32_t avg[kRunMax];
        bool done[kRunMax];
        if (rs.fastSource())
            footAverageRun(rs.footSource(), xs, ys, yStep, count, rs.alpha(), avg, done);
        else
            std::fill(done, done + count, false);
        for (int32_t k = 0; k < count; ++k) {
            rs.colourOf(avg[k], done[k], rect[k], other);
            colour[where[k]] = avg[k];
        }
        count = 0;
    }
};

// putRun for a run whose every weight is 255 (no selection), in loops without a branch per
// pixel: the same bytes.
void putRunFull(fptrPixelPut4core put, sBGRA *px, const uint32_t *colour, int32_t n)
{
    if (put == pixelPutAlpha) {
        int32_t i = 0;
#if defined(__SSE2__)
        const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            auto *at = reinterpret_cast<__m128i *>(px + i);
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colour + i));
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), alpha),
                                              _mm_andnot_si128(alpha, c)));
        }
#endif
        for (; i < n; ++i)
            px[i].all = (px[i].all & 0xFF000000u) | (colour[i] & 0x00FFFFFFu);
    } else if (put == pixelPutWithAlpha) {
        int32_t i = 0;
#if defined(__SSE2__)
        // Per lane: the colour where its alpha is not 0, else the pixel made transparent. Four
        // colours with alpha are stored without the pixels being read at all.
        const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            auto *at = reinterpret_cast<__m128i *>(px + i);
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(colour + i));
            const __m128i clear =
                _mm_cmpeq_epi32(_mm_and_si128(c, alpha), _mm_setzero_si128());
            if (_mm_movemask_epi8(clear) == 0) {
                _mm_storeu_si128(at, c);
                continue;
            }
            const __m128i kept = _mm_andnot_si128(alpha, _mm_loadu_si128(at));
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(clear, kept), _mm_andnot_si128(clear, c)));
        }
#endif
        for (; i < n; ++i)
            px[i].all = (colour[i] >> 24) != 0 ? colour[i] : (px[i].all & 0x00FFFFFFu);
    } else {
        for (int32_t i = 0; i < n; ++i)
            put(px + i, colour[i], 255);
    }
}

#if KAVRIN_HAS_AVX2_LOOPS
__attribute__((target("avx2"))) void putBeyondRunAvx2(sBGRA *px, int32_t n, uint32_t keep,
                                                       uint32_t add)
{
    const __m256i k = _mm256_set1_epi32(int32_t(keep)), a = _mm256_set1_epi32(int32_t(add));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        auto *at = reinterpret_cast<__m256i *>(px + i);
        const __m256i p0 = _mm256_loadu_si256(at), p1 = _mm256_loadu_si256(at + 1);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(p0, k), a));
        _mm256_storeu_si256(at + 1, _mm256_or_si256(_mm256_and_si256(p1, k), a));
    }
    for (; i < n; ++i)
        px[i].all = (px[i].all & keep) | add;
}
#endif

// px[i] := (px[i] & keep) | add for i < n: a run beyond the scaled image put in place.
void putBeyondRun(sBGRA *px, int32_t n, uint32_t keep, uint32_t add)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        putBeyondRunAvx2(px, n, keep, add);
        return;
    }
#endif
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi32(int32_t(keep)), a = _mm_set1_epi32(int32_t(add));
    for (; i + 4 <= n; i += 4) {
        auto *at = reinterpret_cast<__m128i *>(px + i);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), k), a));
    }
#endif
    for (; i < n; ++i)
        px[i].all = (px[i].all & keep) | add;
}

// walkDstRuns with the runs taken a column of blocks at a time (down the band's rows, then the
// next column): the same runs with the same pixels and weights, so the same results, while a
// rotation's sources stay near each other. The band's blocks are committed already.
template <class F> bool walkDstRunsByColumns(sFlt4Params &p, F f)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    const sRect &r = p.dstRect;
    std::array<int32_t, kUnit> weight;
    for (int32_t x0 = r.x0; x0 < r.x1;) {
        const int32_t n = std::min(r.x1, (x0 & ~(kUnit - 1)) + kUnit) - x0;
        for (int32_t y = r.y0; y < r.y1; ++y)
            if (!visitDstRun(p, x0, y, n, weight.data(), f))
                return false;
        x0 += n;
    }
    return true;
}

// walkDstRunsByColumns in the bands of walkDstRunsBands: a band's runs in a block follow each
// other in memory; makeBand() gives each band its f.
template <class MakeBand> bool walkDstRunsBandsByColumns(sFlt4Params &p, MakeBand makeBand)
{
    return walkDstBands(p, [&](sFlt4Params &band) { return walkDstRunsByColumns(band, makeBand()); });
}

// The runs of walkDstRuns in two passes over each row of blocks: first those for which
// beyond(x0, y, n) holds, a block at a time (a block's runs down its rows, then the block to its
// right: its memory in order), then the others in rows (each row's runs from left to right). The
// same runs with the same pixels and weights, each visited once, so the same results wherever
// f's result for a run does not hang on the other runs' (the layer's other pixels): a scale's
// runs beyond the image are put in place block by block, while those inside it read their
// source rows whole, one after the other, as the memory's look-ahead follows them.
// Without a selection (every weight 255), a block's rows are found from its first two (a
// block's rows lie evenly apart), and a block whose every run is beyond goes to
// beyondRows(px, n, rows, stride) at once: its rows of n pixels from px, stride pixels apart.
template <class Beyond, class BeyondRows, class F>
bool walkDstRunsBeyondFirst(sFlt4Params &p, Beyond beyond, BeyondRows beyondRows, F f)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    const sRect &r = p.dstRect;
    std::array<int32_t, kUnit> weight;
    weight.fill(255);
    const auto runLength = [&](int32_t x0) {
        return std::min(r.x1, (x0 & ~(kUnit - 1)) + kUnit) - x0;
    };
    if (p.fnEffectMask != effectMaskNone) {
        for (int32_t y0 = r.y0; y0 < r.y1;) {
            const int32_t y1 = std::min(r.y1, (y0 & ~(kUnit - 1)) + kUnit);
            for (int32_t x0 = r.x0; x0 < r.x1; x0 += runLength(x0))
                for (int32_t y = y0; y < y1; ++y)
                    if (beyond(x0, y, runLength(x0)) &&
                        !visitDstRun(p, x0, y, runLength(x0), weight.data(), f))
                        return false;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x0 = r.x0; x0 < r.x1; x0 += runLength(x0))
                    if (!beyond(x0, y, runLength(x0)) &&
                        !visitDstRun(p, x0, y, runLength(x0), weight.data(), f))
                        return false;
            y0 = y1;
        }
        return true;
    }
    // Per block of the row of blocks: its first row's run and the step to the next row.
    std::vector<sBGRA *> first;
    std::vector<ptrdiff_t> step;
    for (int32_t y0 = r.y0; y0 < r.y1;) {
        const int32_t y1 = std::min(r.y1, (y0 & ~(kUnit - 1)) + kUnit);
        first.clear(), step.clear();
        for (int32_t x0 = r.x0; x0 < r.x1; x0 += runLength(x0)) {
            sBGRA *px = p.layerTC->seekPixelNC(x0, y0);
            sBGRA *next = y1 - y0 > 1 ? p.layerTC->seekPixelNC(x0, y0 + 1) : px;
            if (!px || !next)
                return false;
            first.push_back(px);
            step.push_back(next - px);
        }
        size_t b = 0;
        for (int32_t x0 = r.x0; x0 < r.x1; x0 += runLength(x0), ++b) {
            const int32_t n = runLength(x0);
            int32_t out = 0;
            for (int32_t y = y0; y < y1; ++y)
                out += beyond(x0, y, n) ? 1 : 0;
            if (out == y1 - y0) {
                beyondRows(first[b], n, y1 - y0, step[b]);
                continue;
            }
            for (int32_t y = y0; y < y1 && out > 0; ++y)
                if (beyond(x0, y, n))
                    f(x0, y, n, first[b] + (y - y0) * step[b],
                      static_cast<const int32_t *>(weight.data()));
        }
        for (int32_t y = y0; y < y1; ++y) {
            b = 0;
            for (int32_t x0 = r.x0; x0 < r.x1; x0 += runLength(x0), ++b)
                if (!beyond(x0, y, runLength(x0)))
                    f(x0, y, runLength(x0), first[b] + (y - y0) * step[b],
                      static_cast<const int32_t *>(weight.data()));
        }
        y0 = y1;
    }
    return true;
}

template <class Beyond, class BeyondRows, class MakeBand>
bool walkDstRunsBandsBeyondFirst(sFlt4Params &p, Beyond beyond, BeyondRows beyondRows,
                                 MakeBand makeBand)
{
    return walkDstBands(p, [&](sFlt4Params &band) {
        return walkDstRunsBeyondFirst(band, beyond, beyondRows, makeBand());
    });
}

// The footprint of a rotated pixel: one pixel's square about its source position.
sRect rotateFootprint(const sFXPos &s)
{
    return {s.x - 0x8000, s.y - 0x8000, s.x + 0x8001, s.y + 0x8001};
}

// stepX and stepY: how far the source position moves for one pixel to the right.
template <class Source>
bool rotateFast(sFlt4Params &p, CFilterResampler &rs, Source source, int32_t stepX, int32_t stepY,
                fptrPixelPut4core put)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const sSize src = rs.sourceSize();
    const sRect d = p.dstRect;
    // A source coordinate is a sum of a term of x and a term of y, each monotonic: the corners'
    // footprints bound the cells of every footprint, and those that read the layer lie within
    // one cell of it.
    sRect reach{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const int32_t y : {d.y0, d.y1 - 1})
        for (const int32_t x : {d.x0, d.x1 - 1}) {
            const sRect c = footprintCells(rotateFootprint(source(x, y)), src);
            reach = {std::min(reach.x0, c.x0), std::min(reach.y0, c.y0), std::max(reach.x1, c.x1),
                     std::max(reach.y1, c.y1)};
        }
    reach = {std::max(reach.x0, -1), std::max(reach.y0, -1), std::min(reach.x1, w + 1),
             std::min(reach.y1, h + 1)};
    rs.prepareFast(p, reach, 4);
    const sPos org = rs.origin();
    const int32_t endX = src.x << 16, endY = src.y << 16;
    const uint32_t undef = rs.undefColour().all;
    const bool everyWeightFull = p.fnEffectMask == effectMaskNone;
    return walkDstBands(p, [&](sFlt4Params &band) {
        return walkDstRunsByColumns(band, [&, other = std::optional<CScaleImageFilter>(),
                                           run = std::make_unique<sRunFootprints>()](
                                              int32_t x0, int32_t y, int32_t n, sBGRA *px,
                                              const int32_t *weight) mutable {
            uint32_t colour[kRunMax];
            bool done[kRunMax];
            // The run's source positions step evenly: most of its footprints go in vectors.
            const sFXPos start = source(x0, y);
            if (!rs.fastSource() || !footRotateRun(rs.footSource(), org, start.x, start.y, stepX,
                                                   stepY, sFootTurn{}, n, rs.alpha(), colour, done))
                std::fill(done, done + n, false);
            for (int32_t i = 0; i < n; ++i) {
                if (weight[i] <= 0 || done[i])
                    continue;
                const sRect r = rotateFootprint(source(x0 + i, y));
                if (!footprintReadsLayer(r, w, h)) {
                    colour[i] = undef;
                    continue;
                }
                const int32_t k = run->count++;
                run->rect[k] = r;
                run->where[k] = i;
                run->xs[k] = footAxis(r.x0, r.x1, endX, org.x);
                run->ys[k] = footAxis(r.y0, r.y1, endY, org.y);
            }
            run->average(rs, 1, colour, other);
            if (everyWeightFull)
                putRunFull(put, px, colour, n);
            else
                putRun(put, px, colour, weight, n);
        });
    });
}

// One destination axis of the scale: for each coordinate whether the scaled image covers it
// (kind 0 where not), whether its footprint reads the layer (2) or not (1), its span and its
// axis on the canvas.
struct sScaleAxis
{
    std::vector<uint8_t> kind;
    std::vector<int32_t> a0, a1;
    std::vector<sFootAxis> foot;
    int32_t cell0 = INT32_MAX, cell1 = INT32_MIN; // the cells the reading footprints reach
    int64_t mostCells = 0;                        // no footprint has more cells than this
};

sScaleAxis scaleAxis(int32_t d0, int32_t d1, int32_t c, int64_t half, int32_t f, int32_t size,
                     int32_t end)
{
    sScaleAxis ax;
    const size_t n = size_t(d1 - d0);
    ax.kind.assign(n, 0);
    ax.a0.assign(n, 0);
    ax.a1.assign(n, 0);
    ax.foot.resize(n);
    for (int32_t d = d0; d < d1; ++d) {
        const size_t i = size_t(d - d0);
        const int32_t pos = (d << 16) - c;
        if (pos < -half || pos >= half)
            continue;
        scaleSpan(pos, f, c, ax.a0[i], ax.a1[i]);
        const int32_t a0 = ax.a0[i], a1 = ax.a1[i];
        // footprintReadsLayer and footprintCells along this axis.
        if (!(a1 > a0 && a1 > 0 && a0 < (int64_t(size) << 16))) {
            ax.kind[i] = 1;
            continue;
        }
        ax.kind[i] = 2;
        ax.mostCells = std::max<int64_t>(ax.mostCells, ((int64_t(a1) - a0) >> 16) + 2);
        ax.cell0 = std::min(ax.cell0, std::min(a0, end - 1) >> 16);
        ax.cell1 = std::max(ax.cell1, ((std::min(a1, end) - 1) >> 16) + 1);
    }
    return ax;
}

void scaleAxisOnCanvas(sScaleAxis &ax, int32_t end, int32_t org)
{
    for (size_t i = 0; i < ax.kind.size(); ++i)
        if (ax.kind[i] == 2)
            ax.foot[i] = footAxis(ax.a0[i], ax.a1[i], end, org);
}

// The flow canvas as the older methods' scaler reads it: every pixel as it is.
struct sFlowSource
{
    std::vector<const sBGRA *> rows;
    sFootSource src;
};

std::unique_ptr<sFlowSource> flowSource(const sFlt4Params &p)
{
    auto f = std::make_unique<sFlowSource>();
    const sSize size = p.flowTC->FPSZ();
    f->rows.resize(size_t(std::max(size.y, 0)));
    for (int32_t r = 0; r < size.y; ++r)
        f->rows[size_t(r)] = p.flowTC->seek32(0, r);
    f->src = {f->rows.data(), size.x, size.y};
    f->src.stride = footEvenStride(f->src.rows, size.x, size.y);
    return f;
}

// The older rotation: a footprint of one pixel's square inside the effect rectangle is the plain
// mean of the flow canvas there (sampleRectMix neither clips nor mixes it), which the vector walk
// takes; the others go through sampleRectMix.
template <class Source>
bool olderRotateFast(sFlt4Params &p, const CScaleImageTMTC &scaler0, sBGRA outside,
                     fptrFractionHandler fn, const sRect &box, Source source, int32_t stepX,
                     int32_t stepY, fptrPixelPut4core put)
{
    const std::unique_ptr<sFlowSource> flow = flowSource(p);
    const sFootTurn turn{0x10000, box};
    const bool everyWeightFull = p.fnEffectMask == effectMaskNone;
    return walkDstBands(p, [&](sFlt4Params &band) {
        return walkDstRunsByColumns(band, [&, scaler = scaler0](int32_t x0, int32_t y, int32_t n,
                                                                sBGRA *px,
                                                                const int32_t *weight) mutable {
            uint32_t colour[kRunMax];
            bool done[kRunMax];
            const sFXPos start = source(x0, y);
            if (!footRotateRun(flow->src, {0, 0}, start.x, start.y, stepX, stepY, turn, n, false,
                               colour, done))
                std::fill(done, done + n, false);
            for (int32_t i = 0; i < n; ++i) {
                if (weight[i] <= 0 || done[i])
                    continue;
                sBGRA col;
                sampleRectMix(col, outside, scaler, fn, box, source(x0 + i, y));
                colour[i] = col.all;
            }
            if (everyWeightFull)
                putRunFull(put, px, colour, n);
            else
                putRun(put, px, colour, weight, n);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Rotate

bool rotateFilter(sFlt4Params &p, const void *argp, int32_t args, bool current, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj2Size))
        return false;
    const auto &rec = *static_cast<const sFltObj2 *>(argp);
    const float angle = rec.data0._float;
    if (!allFinite(angle))
        return false;
    const long double a = (long double)angle - std::trunc((long double)angle / 360) * 360;
    if (a == 0) {
        if (!copyDstRect(p, nullptr, 0))
            return false;
        p.unchanged = true;
        return true;
    }
    if (std::fabs(a) == 180)
        return mirrorEffect(p, eMirror::Both);
    if (!protectionMatches(p, rec.data1.b0))
        return false;

    const sRect mr = p.maskRect;
    const long double theta = a * kPi / 180;
    const int32_t c = floatToFix(float(std::cos(-theta))), s = floatToFix(float(std::sin(-theta)));
    const int32_t cx = floatToFix(float((long double)(mr.x1 - mr.x0) / 2 + mr.x0));
    const int32_t cy = floatToFix(float((long double)(mr.y1 - mr.y0) / 2 + mr.y0));
    const auto source = [&](int32_t x, int32_t y) {
        const int32_t dx = (x << 16) - cx + 0x8000, dy = (y << 16) - cy + 0x8000;
        return sFXPos{fixMul(dx, c) + cx - fixMul(dy, s), fixMul(dx, s) + fixMul(dy, c) + cy};
    };
    const fptrPixelPut4core put = filterPut(p);

    if (rec.data1.b1 == 0) { // the method of older records
        CScaleImageTMTC scaler(p.flowTC, nullptr);
        const sBGRA outside = opaqueNeutral(p);
        const fptrFractionHandler fn = p.layerPrt ? mixColour : scaleAlpha;
        const sRect box = fixBox(mr);
        if (walk == eWalk::Fast)
            return olderRotateFast(p, scaler, outside, fn, box, source, c, s, put);
        return walkFor(walk, true, p, [&] {
            return [&, scaler](int32_t x, int32_t y, sBGRA &px, int32_t m) mutable {
                sBGRA col;
                sampleRectMix(col, outside, scaler, fn, box, source(x, y));
                put(&px, col.all, uint32_t(m));
            };
        });
    }

    CFilterResampler rs(p, current);
    // The position form of the resampler's average.
    const auto footprint = [&](int32_t x, int32_t y, sRect &r) {
        const sFXPos s = source(x, y);
        r = {s.x - 0x8000, s.y - 0x8000, s.x + 0x8001, s.y + 0x8001};
        return true;
    };
    if (walk == eWalk::Fast)
        return rotateFast(p, rs, source, c, s, put);
    return walkFor(walk, rs.readsOnly(), p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            sRect r;
            footprint(x, y, r);
            sBGRA col;
            rs.colour(col, r);
            put(&px, col.all, uint32_t(m));
        };
    });
}

// ---------------------------------------------------------------------------------------------
// Scale

// The source span of destination offset p (16.16) with factor f about centre c: a one-pixel
// square when enlarging, else the pixel's own footprint; its ends in order.
void scaleSpan(int32_t p, int32_t f, int32_t c, int32_t &a0, int32_t &a1)
{
    if (f > -0x10000 && f < 0x10000) {
        a0 = fixMul(p + 0x8000, f) + c - 0x8000;
        a1 = a0 + 0x10000;
    } else {
        a0 = fixMul(p, f) + c;
        a1 = fixMul(p + 0x10000, f) + c;
    }
    if (a0 > a1)
        std::swap(a0, a1);
}

// The scale's geometry: centre, half extent and factor (16.16) on each axis.
struct sScaleGeometry
{
    int32_t cx, cy;
    int64_t hx, hy;
    int32_t fx, fy;
};

// The older scale: as olderRotateFast, a footprint inside the effect rectangle on both axes is
// the plain mean of the flow canvas, which the vector walk takes from per-column vectors.
bool olderScaleFast(sFlt4Params &p, const CScaleImageTMTC &scaler0, sBGRA outside,
                    fptrFractionHandler fn, const sRect &box, const sScaleGeometry &g,
                    fptrPixelPut4core put)
{
    const std::unique_ptr<sFlowSource> flow = flowSource(p);
    const sRect d = p.dstRect;
    const int32_t layerW = p.layerTC->width(), layerH = p.layerTC->height();
    const int32_t endX = flow->src.width << 16, endY = flow->src.height << 16;
    const sScaleAxis ax = scaleAxis(d.x0, d.x1, g.cx, g.hx, g.fx, layerW, endX);
    const sScaleAxis ay = scaleAxis(d.y0, d.y1, g.cy, g.hy, g.fy, layerH, endY);
    // The footprints inside the box on an axis, on the flow canvas.
    const auto inBox = [](const sScaleAxis &a, size_t i, int32_t lo, int32_t hi) {
        return a.kind[i] != 0 && a.a0[i] >= lo && a.a1[i] <= hi;
    };
    std::vector<sFootAxis> xs(ax.kind.size());
    std::vector<uint8_t> taken(ax.kind.size());
    for (size_t i = 0; i < xs.size(); ++i)
        if ((taken[i] = inBox(ax, i, box.x0, box.x1)) != 0)
            xs[i] = footAxis(ax.a0[i], ax.a1[i], endX, 0);
    const sFootColumns cols = footColumns(xs.data(), taken.data(), int32_t(xs.size()), flow->src);
    const bool everyWeightFull = p.fnEffectMask == effectMaskNone;
    return walkDstRunsBandsByColumns(p, [&] {
        return [&, scaler = scaler0](int32_t x0, int32_t y, int32_t n, sBGRA *px,
                                     const int32_t *weight) mutable {
            uint32_t colour[kRunMax];
            bool done[kRunMax];
            const size_t r = size_t(y - d.y0);
            if (!inBox(ay, r, box.y0, box.y1) ||
                !footScaleRun(flow->src, cols, x0 - d.x0, footAxis(ay.a0[r], ay.a1[r], endY, 0), n,
                              false, colour, done))
                std::fill(done, done + n, false);
            for (int32_t i = 0; i < n; ++i) {
                if (weight[i] <= 0 || done[i])
                    continue;
                const size_t c = size_t(x0 + i - d.x0);
                sBGRA col = px[i];
                if (ax.kind[c] != 0 && ay.kind[r] != 0)
                    sampleRectMix(col, outside, scaler, fn, box,
                                  sRect{ax.a0[c], ay.a0[r], ax.a1[c], ay.a1[r]});
                else if (p.layerPrt)
                    col.all = (col.all & 0xFF000000u) | (outside.all & 0x00FFFFFFu);
                else
                    col.A = 0;
                colour[i] = col.all;
            }
            if (everyWeightFull)
                putRunFull(put, px, colour, n);
            else
                putRun(put, px, colour, weight, n);
        };
    });
}

bool scaleFilter(sFlt4Params &p, const void *argp, int32_t args, bool current, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    if (!protectionMatches(p, rec.data2.b0))
        return false;
    const bool older = rec.data2.b1 == 0;
    const int32_t c = rec.data0.all, e = rec.data1.all;
    const sRect mr = p.maskRect;
    const int32_t w = mr.x1 - mr.x0, h = mr.y1 - mr.y0;
    // The special cases compare with the layer's size in the older method.
    const int32_t refW = older ? p.layerTC->width() : w;
    const int32_t refH = older ? p.layerTC->height() : h;
    if (c == 0 || e == 0) {
        if (!p.layerPrt)
            return clearDstRect(p, nullptr, 0);
        // A protected layer keeps its transparency: nothing of the image is left, so every pixel
        // takes the colour shown outside the scaled image, as beyond its edges below.
        const sBGRA outside = older ? opaqueNeutral(p) : CFilterResampler(p, current).undefColour();
        const fptrPixelPut4core put = filterPut(p);
        return walkDstRect(p, [&](int32_t, int32_t, sBGRA &px, int32_t m) {
            put(&px, (px.all & 0xFF000000u) | (outside.all & 0x00FFFFFFu), uint32_t(m));
        });
    }
    if (c == refW && e == refH) {
        if (!copyDstRect(p, nullptr, 0))
            return false;
        p.unchanged = true;
        return true;
    }
    if (int64_t(c) == -int64_t(refW) && e == refH)
        return mirrorEffect(p, eMirror::Horizontal);
    if (c == refW && int64_t(e) == -int64_t(refH))
        return mirrorEffect(p, eMirror::Vertical);
    if (int64_t(c) == -int64_t(refW) && int64_t(e) == -int64_t(refH))
        return mirrorEffect(p, eMirror::Both);

    // Factors: the older method divides the effect rectangle's right and bottom edges.
    const long double fw = older ? mr.x1 : w, fh = older ? mr.y1 : h;
    const int32_t fx = floatToFix(float(fw / c)), fy = floatToFix(float(fh / e));
    const int32_t cx = floatToFix(float((long double)w / 2 + mr.x0));
    const int32_t cy = floatToFix(float((long double)h / 2 + mr.y0));
    const int64_t hx = floatToFix64(float(std::fabs((long double)c / 2))) + 0x8000;
    const int64_t hy = floatToFix64(float(std::fabs((long double)e / 2))) + 0x8000;
    // The footprint of (x, y), or false outside the scaled image.
    const auto footprint = [&](int32_t x, int32_t y, sRect &r) {
        const int32_t px = (x << 16) - cx, qy = (y << 16) - cy;
        if (px < -hx || px >= hx || qy < -hy || qy >= hy)
            return false;
        scaleSpan(px, fx, cx, r.x0, r.x1);
        scaleSpan(qy, fy, cy, r.y0, r.y1);
        return true;
    };
    const fptrPixelPut4core put = filterPut(p);

    if (older) {
        CScaleImageTMTC scaler(p.flowTC, nullptr);
        const sBGRA outside = opaqueNeutral(p);
        const fptrFractionHandler fn = p.layerPrt ? mixColour : scaleAlpha;
        const sRect box = fixBox(mr);
        if (walk == eWalk::Fast)
            return olderScaleFast(p, scaler, outside, fn, box, {cx, cy, hx, hy, fx, fy}, put);
        return walkFor(walk, true, p, [&] {
            return [&, scaler](int32_t x, int32_t y, sBGRA &px, int32_t m) mutable {
                sRect r;
                sBGRA col = px;
                if (footprint(x, y, r))
                    sampleRectMix(col, outside, scaler, fn, box, r);
                else if (p.layerPrt)
                    col.all = (col.all & 0xFF000000u) | (outside.all & 0x00FFFFFFu);
                else
                    col.A = 0;
                put(&px, col.all, uint32_t(m));
            };
        });
    }

    CFilterResampler rs(p, current);
    const sBGRA undef = rs.undefColour();
    if (walk == eWalk::Fast) {
        const int32_t layerW = p.layerTC->width(), layerH = p.layerTC->height();
        const sSize src = rs.sourceSize();
        const int32_t endX = src.x << 16, endY = src.y << 16;
        sScaleAxis ax = scaleAxis(p.dstRect.x0, p.dstRect.x1, cx, hx, fx, layerW, endX);
        sScaleAxis ay = scaleAxis(p.dstRect.y0, p.dstRect.y1, cy, hy, fy, layerH, endY);
        rs.prepareFast(p, {ax.cell0, ay.cell0, ax.cell1, ay.cell1}, ax.mostCells * ay.mostCells);
        const sPos org = rs.origin();
        scaleAxisOnCanvas(ax, endX, org.x);
        scaleAxisOnCanvas(ay, endY, org.y);
        const sRect d = p.dstRect;
        // The columns in the vector walk's form.
        std::vector<uint8_t> columnReads(ax.kind.size());
        for (size_t i = 0; i < columnReads.size(); ++i)
            columnReads[i] = ax.kind[i] == 2;
        const sFootColumns cols = rs.fastSource()
                                      ? footColumns(ax.foot.data(), columnReads.data(),
                                                    int32_t(columnReads.size()), rs.footSource())
                                      : sFootColumns{};
        // The columns the scaled image covers before each column: a run with none is beyond
        // the image as a whole row beyond it is.
        std::vector<int32_t> coveredBefore(ax.kind.size() + 1, 0);
        for (size_t i = 0; i < ax.kind.size(); ++i)
            coveredBefore[i + 1] = coveredBefore[i] + (ax.kind[i] != 0 ? 1 : 0);
        const bool everyWeightFull = p.fnEffectMask == effectMaskNone;
        const auto runBeyond = [&](int32_t x0, int32_t y, int32_t n) {
            const size_t c0 = size_t(x0 - d.x0);
            return ay.kind[size_t(y - d.y0)] == 0 ||
                   coveredBefore[c0 + size_t(n)] == coveredBefore[c0];
        };
        // The columns the scaled image covers: a row's vector walk runs over them whole, its
        // source rows read from one end to the other.
        size_t cover0 = 0, cover1 = ax.kind.size();
        while (cover0 < cover1 && ax.kind[cover0] == 0)
            ++cover0;
        while (cover1 > cover0 && ax.kind[cover1 - 1] == 0)
            --cover1;
        // A block beyond the image, without a selection: its rows put in place, as one run
        // where they follow each other.
        const uint32_t beyondKeep = p.layerPrt ? 0xFF000000u : 0x00FFFFFFu;
        const uint32_t beyondAdd = p.layerPrt ? undef.all & 0x00FFFFFFu : 0u;
        const auto beyondRows = [&](sBGRA *px, int32_t n, int32_t rows, ptrdiff_t stride) {
            if (stride == n) {
                putBeyondRun(px, n * rows, beyondKeep, beyondAdd);
                return;
            }
            for (int32_t k = 0; k < rows; ++k)
                putBeyondRun(px + k * stride, n, beyondKeep, beyondAdd);
        };
        return walkDstRunsBandsBeyondFirst(p, runBeyond, beyondRows, [&] {
            return [&, other = std::optional<CScaleImageFilter>(),
                    run = std::make_unique<sRunFootprints>(), rowY = std::optional<int32_t>(),
                    rowColour = std::vector<uint32_t>(ax.kind.size()),
                    rowDone = std::make_unique<bool[]>(ax.kind.size())](
                       int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) mutable {
                const size_t r = size_t(y - d.y0);
                const size_t c0 = size_t(x0 - d.x0);
                const bool beyondRun = runBeyond(x0, y, n);
                // The row's means, taken by the vector walk over every covered column at its
                // first run inside the image.
                if (!beyondRun && rowY != y) {
                    rowY = y;
                    if (ay.kind[r] != 2 || !rs.fastSource() ||
                        !footScaleRun(rs.footSource(), cols, int32_t(cover0), ay.foot[r],
                                      int32_t(cover1 - cover0), rs.alpha(),
                                      rowColour.data() + cover0, rowDone.get() + cover0))
                        std::fill(rowDone.get(), rowDone.get() + ax.kind.size(), false);
                }
                uint32_t *colour = rowColour.data() + c0;
                const bool *done = rowDone.get() + c0;
                const auto beyond = [&](uint32_t px) { // beyond the scaled image
                    return p.layerPrt ? (px & 0xFF000000u) | (undef.all & 0x00FFFFFFu)
                                      : px & 0x00FFFFFFu;
                };
                if (beyondRun && everyWeightFull) { // put in place: the same bytes
                    putBeyondRun(px, n, beyondKeep, beyondAdd);
                    return;
                }
                if (beyondRun)
                    for (int32_t i = 0; i < n; ++i)
                        colour[i] = beyond(px[i].all);
                // Where the vector walk took every footprint of the run (and every weight is
                // full), nothing is left for the loop below.
                const bool allDone = everyWeightFull && std::memchr(done, 0, size_t(n)) == nullptr;
                for (int32_t i = 0; i < n && !beyondRun && !allDone; ++i) {
                    if (weight[i] <= 0 || done[i])
                        continue;
                    const size_t c = size_t(x0 + i - d.x0);
                    const uint8_t kind = std::min(ax.kind[c], ay.kind[r]);
                    if (kind == 0)
                        colour[i] = beyond(px[i].all);
                    else if (kind == 1)
                        colour[i] = undef.all;
                    else {
                        const int32_t k = run->count++;
                        run->rect[k] = {ax.a0[c], ay.a0[r], ax.a1[c], ay.a1[r]};
                        run->where[k] = i;
                        run->xs[k] = ax.foot[c];
                    }
                }
                run->ys[0] = ay.foot[r];
                run->average(rs, 0, colour, other);
                if (everyWeightFull)
                    putRunFull(put, px, colour, n);
                else
                    putRun(put, px, colour, weight, n);
            };
        });
    }
    return walkFor(walk, rs.readsOnly(), p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            sRect r;
            sBGRA col = px;
            if (footprint(x, y, r))
                rs.colour(col, r);
            else if (p.layerPrt)
                col.all = (col.all & 0xFF000000u) | (undef.all & 0x00FFFFFFu);
            else
                col.A = 0;
            put(&px, col.all, uint32_t(m));
        };
    });
}

// ---------------------------------------------------------------------------------------------
// Polar coordinates

// The source positions of the polar coordinates with what is constant over a column or a row
// worked out once (a column's quantities for every column of the destination, a row's when the
// walk reaches it), to the bit the per-pixel expressions of polarFilter.
class CPolarSource
{
  public:
    CPolarSource(const sRect &mr, const sRect &dst, uint8_t direction)
        : m_mr(mr), m_x0(dst.x0), m_direction(direction), m_h(mr.y1 - mr.y0),
          m_hw(float((long double)(mr.x1 - mr.x0) / 2)), m_hh(float((long double)m_h / 2))
    {
        m_cols.resize(size_t(std::max(dst.x1 - dst.x0, 0)));
        for (int32_t x = dst.x0; x < dst.x1; ++x) {
            SColumn &c = m_cols[size_t(x - m_x0)];
            if (direction == 0) {
                c.u = float((x - ((long double)mr.x0 + m_hw - 0.5L)) / m_hw);
            } else {
                const float phi = float((x - (mr.x0 - 0.5L + m_hw)) * kPi / m_hw);
                c.sinPhi = std::sin((long double)phi);
                c.cosPhi = std::cos((long double)phi);
            }
        }
        m_offX = direction == 0 ? floatToFixQuick(float(mr.x0 + m_hw))
                                : floatToFixQuick(float(m_hw + mr.x0));
        m_offY = direction == 0 ? mr.y0 << 16 : floatToFixQuick(float(mr.y0 + m_hh));
        m_angleScale = double(m_hw) / std::numbers::pi;
    }

    // A row's quantities, one per band.
    struct SRow
    {
        int32_t y = INT32_MIN;
        float v = 0, d = 0;
    };

    sFXPos at(int32_t x, int32_t y, SRow &row) const
    {
        if (y != row.y)
            startRow(y, row);
        const SColumn &c = m_cols[size_t(x - m_x0)];
        if (m_direction == 0)
            return {floatToFixQuick(angle(c.u, row.v)) + m_offX,
                    floatToFixQuick(radius(c.u, row.v)) + m_offY};
        return {floatToFixQuick(float(c.sinPhi * row.d * m_hw / m_h)) + m_offX,
                floatToFixQuick(float(c.cosPhi * row.d * m_hh / m_h)) + m_offY};
    }

  private:
    struct SColumn
    {
        float u = 0;
        long double sinPhi = 0, cosPhi = 0;
    };

    void startRow(int32_t y, SRow &row) const
    {
        row.y = y;
        if (m_direction == 0)
            row.v = float((y - ((long double)m_mr.y0 + m_hh - 0.5L)) / m_hh);
        else
            row.d = float(y - m_mr.y0 + 0.5L);
    }

    // float(atan2(u, v) hw / pi) in extended precision. Both arc tangents take the same Singles
    // exactly; the double one is within one unit of its last place (the C library's bound), the
    // extended one within one of its own, and the scaling adds two or three roundings to each:
    // the two quotients differ by far less than 2^-40 of their size. Where no half-way point
    // between Singles lies that close, both give the same Single; the extended form decides the
    // others.
    float angle(float u, float v) const
    {
        float f;
        if (singleWithMargin(std::atan2(double(u), double(v)) * m_angleScale, f))
            return f;
        return float(std::atan2((long double)u, (long double)v) * m_hw / kPi);
    }

    // float(sqrt(u^2 + v^2) h) in extended precision, by the same rule (the squares of Singles are
    // exact in both).
    float radius(float u, float v) const
    {
        float f;
        if (singleWithMargin(std::sqrt(double(u) * u + double(v) * v) * m_h, f))
            return f;
        return float(std::sqrt((long double)u * u + (long double)v * v) * m_h);
    }

    sRect m_mr;
    int32_t m_x0;
    uint8_t m_direction;
    int32_t m_h;
    float m_hw, m_hh;
    std::vector<SColumn> m_cols;
    int32_t m_offX = 0, m_offY = 0;
    double m_angleScale = 0;
};

// The scaler's area average of a 32-bit canvas (CScaleImageTMTC's own walk) written out inline
// for the polar coordinates' one-pixel squares: the same Single and extended operations in the
// same order, without the virtual lookups per pixel and sample.
class CQuickArea
{
  public:
    explicit CQuickArea(const TMTC &src) : m_src(src), m_w(src.width()), m_h(src.height()) {}

    // calcSrcRect (alpha false) or calcSrcRect2: false when r misses the canvas.
    bool average(sBGRA &out, sRect r, bool alpha) const
    {
        r.x0 = std::max(r.x0, 0);
        r.y0 = std::max(r.y0, 0);
        r.x1 = std::min(r.x1, m_w << 16);
        r.y1 = std::min(r.y1, m_h << 16);
        if (!(r.x0 < r.x1 && r.y0 < r.y1))
            return false;
        auto *dst = reinterpret_cast<uint8_t *>(&out);
        if (alpha)
            walk<true>(dst, r.x0, r.y0, r.x1, r.y1);
        else
            walk<false>(dst, r.x0, r.y0, r.x1, r.y1);
        return true;
    }

  private:
    static void accumulate(float &sum, long double v) { sum = float((long double)sum + v); }

    template <bool Alpha> static void add(float *sums, const uint8_t *src)
    {
        if constexpr (Alpha) {
            const unsigned a = src[3];
            sums[0] += float(src[2] * a);
            sums[1] += float(src[1] * a);
            sums[2] += float(src[0] * a);
            sums[3] += float(a);
        } else {
            sums[0] += src[2];
            sums[1] += src[1];
            sums[2] += src[0];
            sums[3] += src[3];
        }
    }

    template <bool Alpha> static void addW(float *sums, const uint8_t *src, float w)
    {
        if constexpr (Alpha) {
            const unsigned a = src[3];
            accumulate(sums[0], (long double)(src[2] * a) * w);
            accumulate(sums[1], (long double)(src[1] * a) * w);
            accumulate(sums[2], (long double)(src[0] * a) * w);
            sums[3] += float(a) * w;
        } else {
            sums[0] += float(src[2]) * w;
            sums[1] += float(src[1]) * w;
            sums[2] += float(src[0]) * w;
            sums[3] += float(src[3]) * w;
        }
    }

    template <bool Alpha> static void store(uint8_t *dst, const float *sums, float area)
    {
        if constexpr (Alpha) {
            const long double sa = sums[3];
            if (sa == 0) {
                dst[0] = dst[1] = dst[2] = 255;
                dst[3] = 0;
                return;
            }
            dst[2] = clampByteQuick(sums[0] / sa + 0.01L);
            dst[1] = clampByteQuick(sums[1] / sa + 0.01L);
            dst[0] = clampByteQuick(sums[2] / sa + 0.01L);
            dst[3] = clampByteQuick(sa / area + 0.01L);
        } else {
            const long double nudge = area < 1 ? 0.01L * area : 0.01L;
            dst[2] = clampByteQuick(((long double)sums[0] + nudge) / area);
            dst[1] = clampByteQuick(((long double)sums[1] + nudge) / area);
            dst[0] = clampByteQuick(((long double)sums[2] + nudge) / area);
            dst[3] = clampByteQuick(((long double)sums[3] + nudge) / area);
        }
    }

    const uint8_t *at(int32_t x, int32_t y) const
    {
        return reinterpret_cast<const uint8_t *>(m_src.seek32(x, y));
    }

    template <bool Alpha>
    void walkRow(int32_t col0, int32_t row, int32_t nx, int32_t fx1, int32_t fx0, float *sums) const
    {
        const uint8_t *p = at(col0, row);
        if (fx0 > 0) {
            addW<Alpha>(sums, p, float(fx0) / 65536.0f);
            p += 4;
        }
        for (int32_t i = 0; i < nx; ++i, p += 4)
            add<Alpha>(sums, p);
        if (fx1 >= 1)
            addW<Alpha>(sums, p, float(fx1) / 65536.0f);
    }

    template <bool Alpha>
    void walk(uint8_t *dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        const int32_t xEnd = m_w << 16, yEnd = m_h << 16;
        x1 = std::min(x1, xEnd);
        y1 = std::min(y1, yEnd);
        x0 = std::min(x0, xEnd - 1);
        y0 = std::min(y0, yEnd - 1);
        const int32_t cx0 = fixCeilFix(x0), fx0 = cx0 - x0, fx1 = x1 & 0xFFFF;
        const int32_t cy0 = fixCeilFix(y0), fy0 = cy0 - y0, fy1 = y1 & 0xFFFF;
        const int32_t nx = ((x1 & ~0xFFFF) - cx0) >> 16;
        const int32_t ny = ((y1 & ~0xFFFF) - cy0) >> 16;
        const int32_t col0 = x0 >> 16, row0 = y0 >> 16;
        float sums[4] = {};
        if (nx < 0 && ny < 0) {
            add<Alpha>(sums, at(col0, row0));
            store<Alpha>(dst, sums, 1.0f);
            return;
        }
        if (nx < 0) {
            int32_t row = row0;
            if (fy0 > 0)
                addW<Alpha>(sums, at(col0, row++), float(fy0) / 65536.0f);
            for (int32_t i = 0; i < ny; ++i)
                add<Alpha>(sums, at(col0, row++));
            if (fy1 > 0)
                addW<Alpha>(sums, at(col0, row), float(fy1) / 65536.0f);
            store<Alpha>(dst, sums, float((long double)(y1 - y0) / 65536.0L));
            return;
        }
        if (ny < 0) {
            walkRow<Alpha>(col0, row0, nx, fx1, fx0, sums);
            store<Alpha>(dst, sums, float((long double)(x1 - x0) / 65536.0L));
            return;
        }
        if (Alpha && nx == 0 && ny == 0 && fx0 > 0 && fx1 >= 1 && fy0 >= 1 && fy1 > 0) {
            twoByTwo(dst, col0, row0, fx0, fx1, fy0, fy1,
                     float((long double)(x1 - x0) / 65536.0L * (long double)(y1 - y0) / 65536.0L));
            return;
        }
        const auto addPartialRow = [&](int32_t row, int32_t f) {
            float rowSums[4] = {};
            walkRow<Alpha>(col0, row, nx, fx1, fx0, rowSums);
            const long double w = float(f) / 65536.0f;
            for (int k = 0; k < 4; ++k)
                accumulate(sums[k], rowSums[k] * w);
        };
        int32_t row = row0;
        if (fy0 >= 1)
            addPartialRow(row++, fy0);
        for (int32_t i = 0; i < ny; ++i)
            walkRow<Alpha>(col0, row++, nx, fx1, fx0, sums);
        if (fy1 > 0)
            addPartialRow(row, fy1);
        store<Alpha>(dst, sums,
                     float((long double)(x1 - x0) / 65536.0L * (long double)(y1 - y0) / 65536.0L));
    }

    // The alpha-weighted walk over a footprint that takes a part of each of 2 x 2 pixels (two
    // partial rows of two partial columns), with its extended sums in double: every weight is a
    // multiple of 2^-16, so each row's colour sums are multiples of 2^-16 below 2^17 and the
    // weighted rows multiples of 2^-32 below 2^18. Every sum is then exact in a double as in the
    // extended form, and rounds to the same Single.
    void twoByTwo(uint8_t *dst, int32_t col0, int32_t row0, int32_t fx0, int32_t fx1, int32_t fy0,
                  int32_t fy1, float area) const
    {
        const float wx0 = float(fx0) / 65536.0f, wx1 = float(fx1) / 65536.0f;
        const auto row = [&](int32_t y, float *rs) {
            const uint8_t *p = at(col0, y), *q = p + 4;
            const unsigned a = p[3], b = q[3];
            for (int k = 0; k < 3; ++k) {
                const float first = float(double(p[2 - k] * a) * wx0);
                rs[k] = float(double(first) + double(q[2 - k] * b) * wx1);
            }
            rs[3] = float(a) * wx0;
            rs[3] += float(b) * wx1;
        };
        float top[4], bottom[4], sums[4];
        row(row0, top);
        row(row0 + 1, bottom);
        const double wy0 = float(fy0) / 65536.0f, wy1 = float(fy1) / 65536.0f;
        for (int k = 0; k < 4; ++k)
            sums[k] = float(double(float(double(top[k]) * wy0)) + double(bottom[k]) * wy1);
        store<true>(dst, sums, area);
    }

    const TMTC &m_src;
    int32_t m_w, m_h;
};

// sampleSquare (alpha false) or sampleSquare2 at a position, through the inline average.
void sampleSquareQuick(sBGRA &out, const CQuickArea &area, fptrFractionHandler fn, const sRect &box,
                       const sFXPos &pos, bool alpha)
{
    const sRect r{pos.x - 0x8000, pos.y - 0x8000, pos.x + 0x8000, pos.y + 0x8000};
    const auto fixArea = [](const sRect &q) {
        return (int64_t(q.x1) - q.x0) * (int64_t(q.y1) - q.y0) >> 16;
    };
    const int64_t full = fixArea(r);
    const sRect c{clampInt(r.x0, box.x0, box.x1 - 0x8000), clampInt(r.y0, box.y0, box.y1 - 0x8000),
                  clampInt(r.x1, box.x0 + 0x8000, box.x1), clampInt(r.y1, box.y0 + 0x8000, box.y1)};
    if (c.x1 <= c.x0 || c.y1 <= c.y0 || !area.average(out, c, alpha)) {
        out.all = 0x00FFFFFF;
        return;
    }
    const int64_t part = fixArea(c);
    if (part < full && fn)
        fn(out, out, float((long double)part / full));
}

// mixColour with the quick rounding: the same bytes.
void mixColourQuick(sBGRA &out, const sBGRA &other, float t)
{
    const sBGRA o = other;
    const auto mix = [t](uint8_t a, uint8_t b) {
        const float v = float((long double)t * a + (1.0L - t) * b);
        return clampByte(roundSingleQuick(v));
    };
    out.B = mix(out.B, o.B);
    out.G = mix(out.G, o.G);
    out.R = mix(out.R, o.R);
}

bool polarFilter(sFlt4Params &p, const void *argp, int32_t args, bool alphaWeighted, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj2Size))
        return false;
    const auto &rec = *static_cast<const sFltObj2 *>(argp);
    // A layer whose protection differs from the recorded one is refused quietly: a warning
    // without a text would tell the user nothing.
    if (!protectionMatches(p, rec.data0.b1))
        return false;
    const uint8_t direction = rec.data0.b0;
    if (direction > 1)
        return false;

    const sRect mr = p.maskRect;
    const int32_t w = mr.x1 - mr.x0, h = mr.y1 - mr.y0;
    const float hw = float((long double)w / 2), hh = float((long double)h / 2);
    const sRect box = fixBox(mr);
    const fptrPixelPut4core put = filterPut(p);
    using Sampler = void (*)(sBGRA &, CScaleImageTMTC &, fptrFractionHandler, const sRect &,
                             const sFXPos &);
    const Sampler sample = alphaWeighted ? Sampler(sampleSquare2) : Sampler(sampleSquare);

    const auto source = [&](int32_t x, int32_t y) {
        if (direction == 0) {
            const float u = float((x - ((long double)mr.x0 + hw - 0.5L)) / hw);
            const float v = float((y - ((long double)mr.y0 + hh - 0.5L)) / hh);
            const long double phi = std::atan2((long double)u, (long double)v);
            return sFXPos{floatToFix(float(phi * hw / kPi)) + floatToFix(float(mr.x0 + hw)),
                          floatToFix(float(std::sqrt((long double)u * u + (long double)v * v) * h)) +
                              (mr.y0 << 16)};
        }
        const float d = float(y - mr.y0 + 0.5L);
        const float phi = float((x - (mr.x0 - 0.5L + hw)) * kPi / hw);
        return sFXPos{floatToFix(float(std::sin((long double)phi) * d * hw / h)) +
                          floatToFix(float(hw + mr.x0)),
                      floatToFix(float(std::cos((long double)phi) * d * hh / h)) +
                          floatToFix(float(mr.y0 + hh))};
    };
    if (walk == eWalk::Fast) {
        const CPolarSource columns(mr, p.dstRect, direction);
        const CQuickArea area(*p.flowTC);
        return walkDstRectBands(p, [&] {
            return [&, row = CPolarSource::SRow{}](int32_t x, int32_t y, sBGRA &px,
                                                   int32_t m) mutable {
                sBGRA col;
                sampleSquareQuick(col, area, mixColourQuick, box, columns.at(x, y, row),
                                  alphaWeighted);
                putRun(put, &px, &col.all, &m, 1);
            };
        });
    }
    // Each band samples through a scaler of its own.
    return walkDstRectAs(walk, p, [&] {
        return [&, scaler = CScaleImageTMTC(p.flowTC, nullptr)](int32_t x, int32_t y, sBGRA &px,
                                                                int32_t m) mutable {
            sBGRA col;
            sample(col, scaler, mixColour, box, source(x, y));
            put(&px, col.all, uint32_t(m));
        };
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Wave

namespace {

// A run's worth of values (walkDstRuns' runs stay inside one layer block).
template <class T> using SRunBuffer = std::array<T, CBlockVMTC::kUnit>;

// The wave's positions along a run: out[i] = (start + i step + add[i]) mod m, for sums that lie
// in [0, 3 m) and below 2^32 (unsigned 32 bits), where two steps of "less m where that is
// smaller" leave the remainder.
inline uint32_t reduceTwice(uint32_t v, uint32_t m)
{
    v = std::min(v, v - m);
    return std::min(v, v - m);
}

void wavePositionsPlain(const int32_t *add, int32_t n, uint32_t start, uint32_t step, uint32_t m,
                        int32_t *out)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = int32_t(reduceTwice(start + uint32_t(i) * step + uint32_t(add[i]), m));
}

#if KAVRIN_HAS_AVX2_LOOPS
KAVRIN_TARGET_AVX2 void wavePositionsAvx2(const int32_t *add, int32_t n, uint32_t start,
                                          uint32_t step, uint32_t m, int32_t *out)
{
    const __m256i mod = _mm256_set1_epi32(int32_t(m));
    const __m256i steps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                             _mm256_set1_epi32(int32_t(step)));
    __m256i at = _mm256_add_epi32(_mm256_set1_epi32(int32_t(start)), steps);
    const __m256i eight = _mm256_set1_epi32(int32_t(step * 8));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v =
            _mm256_add_epi32(at, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(add + i)));
        v = _mm256_min_epu32(v, _mm256_sub_epi32(v, mod));
        v = _mm256_min_epu32(v, _mm256_sub_epi32(v, mod));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), v);
        at = _mm256_add_epi32(at, eight);
    }
    wavePositionsPlain(add + i, n - i, start + uint32_t(i) * step, step, m, out + i);
}
#endif

void wavePositions(const int32_t *add, int32_t n, uint32_t start, uint32_t step, uint32_t m,
                   int32_t *out)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        wavePositionsAvx2(add, n, start, step, m, out);
        return;
    }
#endif
    wavePositionsPlain(add, n, start, step, m, out);
}

// The offsets of a table taken mod m (> 0): the wave's sums are wrapped whole, so each term
// may be wrapped first.
std::vector<int32_t> waveOffsetsMod(const std::vector<int32_t> &t, int64_t m)
{
    std::vector<int32_t> out(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const int64_t r = t[i] % m;
        out[i] = int32_t(r < 0 ? r + m : r);
    }
    return out;
}

bool waveFilter(sFlt4Params &p, const void *argp, int32_t args, int32_t version, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj2Size))
        return false;
    const auto &rec = *static_cast<const sFltObj2 *>(argp);
    const int32_t hCount = rec.data0.b0, vCount = rec.data0.b1;
    const int32_t hAmp = rec.data0.b2, vAmp = rec.data0.b3;
    const float phase = rec.data1._float;
    if (!allFinite(phase))
        return false;
    if (!((hCount != 0 && hAmp != 0) || (vCount != 0 && vAmp != 0))) {
        p.unchanged = true;
        return true;
    }

    const sRect mr = p.maskRect;
    const int32_t w = mr.x1 - mr.x0, h = mr.y1 - mr.y0;
    const int64_t W = p.layerTC->width(), H = p.layerTC->height();
    // Version 0 wraps the column's vertical offset at the width and the row's horizontal one at
    // the height.
    const long double wrapA = W, wrapB = version == 0 ? W : H, wrapC = version == 0 ? H : W,
                      wrapD = H;
    const long double twoPi = 2 * kPi;
    // A one-pixel-wide (high) rectangle has no phase step along that axis.
    const long double colStep = w > 1 ? twoPi / (w - 1) : 0;
    const long double rowStep = h > 1 ? twoPi / (h - 1) : 0;

    std::vector<int32_t> colDX(static_cast<size_t>(w)), colDY(static_cast<size_t>(w));
    std::vector<int32_t> rowDX(static_cast<size_t>(h)), rowDY(static_cast<size_t>(h));
    for (int32_t c = 0; c < w; ++c) {
        const long double o = fmodPositive(twoPi, phase + c * colStep * hCount);
        colDX[size_t(c)] = floatToFix(float(fmodPositive(wrapA, std::sin(o) * hAmp)));
        colDY[size_t(c)] = floatToFix(float(fmodPositive(wrapB, std::cos(o) * hAmp)));
    }
    for (int32_t r = 0; r < h; ++r) {
        const long double o = fmodPositive(twoPi, r * rowStep * vCount + phase);
        rowDX[size_t(r)] = floatToFix(float(fmodPositive(wrapC, std::cos(o) * vAmp)));
        rowDY[size_t(r)] = floatToFix(float(fmodPositive(wrapD, std::sin(o) * vAmp)));
    }

    const auto sampler = version == 2 ? sampleBilinearWrapSat : sampleBilinearWrap;
    const fptrPixelPut4core put = filterPut(p);
    const int64_t modX = W << 16, modY = H << 16;
    const auto wrap = [](int64_t v, int64_t mod) {
        v %= mod;
        return v < 0 ? v + mod : v;
    };
    if (walk == eWalk::Fast) {
        // The sums lie mostly within one turn of the modulus: a subtraction in place of the
        // division, the same remainder.
        const auto wrapQuick = [&](int64_t v, int64_t mod) {
            if (uint64_t(v) < uint64_t(mod))
                return v;
            v -= mod;
            return uint64_t(v) < uint64_t(mod) ? v : wrap(v, mod);
        };
        // Where every sum stays within three turns and 32 bits, the positions of a run come
        // eight at a time.
        // With every term wrapped first, a destination inside the layer and 3 x 2^16 times
        // the layer's size below 2^32, the sums lie in [0, 3 m) within 32 bits.
        const sRect &d = p.dstRect;
        const int64_t below = (int64_t(1) << 32) / 3;
        const bool quickPositions = d.x0 >= 0 && d.y0 >= 0 && d.x1 <= W && d.y1 <= H &&
                                    modX > 0 && modY > 0 && modX <= below && modY <= below;
        std::vector<int32_t> colX, colY, rowX, rowY;
        if (quickPositions) {
            colX = waveOffsetsMod(colDX, modX), colY = waveOffsetsMod(colDY, modY);
            rowX = waveOffsetsMod(rowDX, modX), rowY = waveOffsetsMod(rowDY, modY);
        }
        // A run's positions, then its samples (eight at a time where AVX2 is in use), then
        // the puts.
        return walkDstRunsBands(p, [&] {
            return [&, sx = SRunBuffer<int32_t>{}, sy = SRunBuffer<int32_t>{},
                    col = SRunBuffer<uint32_t>{}](int32_t x0, int32_t y, int32_t n, sBGRA *px,
                                                  const int32_t *weight) mutable {
                const size_t r = size_t(y - mr.y0);
                const int64_t baseX = rowDX[r], baseY = (int64_t(y) << 16) + rowDY[r];
                if (quickPositions) {
                    const size_t c0 = size_t(x0 - mr.x0);
                    wavePositions(colX.data() + c0, n, uint32_t(x0 << 16) + uint32_t(rowX[r]),
                                  0x10000u, uint32_t(modX), sx.data());
                    wavePositions(colY.data() + c0, n, uint32_t(y << 16) + uint32_t(rowY[r]), 0,
                                  uint32_t(modY), sy.data());
                } else {
                    for (int32_t i = 0; i < n; ++i) {
                        const int32_t x = x0 + i;
                        const size_t c = size_t(x - mr.x0);
                        sx[i] = int32_t(wrapQuick((int64_t(x) << 16) + baseX + colDX[c], modX));
                        sy[i] = int32_t(wrapQuick(baseY + colDY[c], modY));
                    }
                }
                sampleBilinearRow(*p.flowTC, eBilinearNeighbour::Wrap, version == 2, sx.data(),
                                  sy.data(), n, col.data());
                putRun(put, px, col.data(), weight, n);
            };
        });
    }
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            const size_t c = size_t(x - mr.x0), r = size_t(y - mr.y0);
            const int64_t sx = wrap((int64_t(x) << 16) + rowDX[r] + colDX[c], modX);
            const int64_t sy = wrap((int64_t(y) << 16) + rowDY[r] + colDY[c], modY);
            put(&px, sampler(*p.flowTC, int32_t(sx), int32_t(sy)), uint32_t(m));
        };
    });
}

bool twirlFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk);

// The twirl's fixed quantities (16.16 centre, radii and axis ratios; the angle in radians).
struct STwirl
{
    float a;
    int32_t cx, cy, rx, ry, u, v, maxX, maxY;
};

// The twirl's source positions with each column's and row's quantities worked out once, to the
// bit the per-pixel expressions of twirlFilter. A pixel and its mirror image across the centre
// column have the same distance from the centre, so the sine and cosine of the one are those of
// the other: a row works them out once for both (when the mirror column is of the destination
// too and its offset is exactly the negative one).
class CTwirlSource
{
  public:
    CTwirlSource(const STwirl &tw, const sRect &mr, const sRect &dst) : m_tw(tw), m_x0(dst.x0)
    {
        m_cols.resize(size_t(std::max(dst.x1 - dst.x0, 0)));
        for (int32_t x = dst.x0; x < dst.x1; ++x) {
            SColumn &c = m_cols[size_t(x - m_x0)];
            c.dx = (x << 16) - tw.cx;
            c.inside = !(c.dx <= -tw.rx || c.dx >= tw.rx);
            const long double ex = (long double)c.dx / tw.rx;
            c.exx = ex * ex;
            c.dxv = fixMul(c.dx, tw.v);
            const int32_t xm = mr.x0 + mr.x1 - 1 - x;
            if (xm >= dst.x0 && xm < x && (xm << 16) - tw.cx == -c.dx)
                c.mirror = xm - m_x0;
        }
    }

    // A band's rows: the row's quantities and the sines and cosines worked out on it so far.
    struct SBand
    {
        int32_t y = INT32_MIN;
        int32_t dy = 0, dyu = 0;
        bool inside = false;
        long double eyy = 0;
        std::vector<int32_t> stamp;
        std::vector<double> sine, cosine;
    };

    SBand band() const
    {
        SBand b;
        b.stamp.assign(m_cols.size(), INT32_MIN);
        b.sine.resize(m_cols.size());
        b.cosine.resize(m_cols.size());
        return b;
    }

    // False where the pixel is left as it is (outside the ellipse, or its centre).
    bool at(int32_t x, int32_t y, SBand &b, int32_t &sx, int32_t &sy) const
    {
        if (y != b.y)
            startRow(y, b);
        const size_t i = size_t(x - m_x0);
        const SColumn &c = m_cols[i];
        if (!b.inside || !c.inside)
            return false;
        double s, co;
        if (c.mirror >= 0 && b.stamp[size_t(c.mirror)] == y) {
            s = b.sine[size_t(c.mirror)];
            co = b.cosine[size_t(c.mirror)];
        } else {
            const long double d = std::sqrt(c.exx + b.eyy);
            if (!(d > 0 && d < 1))
                return false;
            const double t = double(m_tw.a * (1 - d) * (1 - d));
            s = std::sin(t);
            co = std::cos(t);
        }
        b.stamp[i] = y;
        b.sine[i] = s;
        b.cosine[i] = co;
        sx = clampInt(roundSingleQuick(float(c.dx * (long double)co - s * (long double)b.dyu)) +
                          m_tw.cx,
                      0, m_tw.maxX);
        sy = clampInt(roundSingleQuick(float(s * (long double)c.dxv + co * (long double)b.dy)) +
                          m_tw.cy,
                      0, m_tw.maxY);
        return true;
    }

  private:
    struct SColumn
    {
        int32_t dx = 0, dxv = 0, mirror = -1;
        bool inside = false;
        long double exx = 0;
    };

    void startRow(int32_t y, SBand &b) const
    {
        b.y = y;
        b.dy = (y << 16) - m_tw.cy;
        b.inside = !(b.dy <= -m_tw.ry || b.dy >= m_tw.ry);
        const long double ey = (long double)b.dy / m_tw.ry;
        b.eyy = ey * ey;
        b.dyu = fixMul(b.dy, m_tw.u);
    }

    STwirl m_tw;
    int32_t m_x0;
    std::vector<SColumn> m_cols;
};

} // namespace

bool fltWaveCore(sFlt4Params &p, const void *argp, int32_t args, int32_t version)
{
    return waveFilter(p, argp, args, version, eWalk::Fast);
}

bool fltWaveReference(sFlt4Params &p, const void *argp, int32_t args, int32_t version)
{
    return waveFilter(p, argp, args, version, eWalk::Plain);
}

bool fltWave(sFlt4Params &p, const void *argp, int32_t args)
{
    return fltWaveCore(p, argp, args, 0);
}

bool fltWave2(sFlt4Params &p, const void *argp, int32_t args)
{
    return fltWaveCore(p, argp, args, 1);
}

bool fltWave3(sFlt4Params &p, const void *argp, int32_t args)
{
    return fltWaveCore(p, argp, args, 2);
}

// ---------------------------------------------------------------------------------------------
// Twirl

bool fltTwirl(sFlt4Params &p, const void *argp, int32_t args)
{
    return twirlFilter(p, argp, args, eWalk::Fast);
}

bool fltTwirlReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return twirlFilter(p, argp, args, eWalk::Plain);
}

namespace {

bool twirlFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj2Size))
        return false;
    const auto &rec = *static_cast<const sFltObj2 *>(argp);
    const float a = float(-(long double)rec.data0.s0 * kPi / 180);
    if (a == 0) {
        p.unchanged = true;
        return true;
    }
    const sRect mr = p.maskRect;
    const int32_t cx = floatToFix(float((long double)(mr.x0 + mr.x1) / 2)) - 0x8000;
    const int32_t cy = floatToFix(float((long double)(mr.y0 + mr.y1) / 2)) - 0x8000;
    const int32_t rx = floatToFix(float((long double)(mr.x1 - mr.x0) / 2));
    const int32_t ry = floatToFix(float((long double)(mr.y1 - mr.y0) / 2));
    const int32_t u = floatToFix(float((long double)rx / ry));
    const int32_t v = floatToFix(float((long double)ry / rx));
    const int32_t maxX = (p.layerTC->width() - 1) << 16, maxY = (p.layerTC->height() - 1) << 16;
    const auto sampler = rec.data0.b2 == 0 ? sampleBilinearClamp : sampleBilinearClampSat;
    const fptrPixelPut4core put = filterPut(p);
    if (walk == eWalk::Fast) {
        const CTwirlSource source(STwirl{a, cx, cy, rx, ry, u, v, maxX, maxY}, mr, p.dstRect);
        // A run's positions inside the ellipse, then their samples (eight at a time where AVX2
        // is in use), then the puts.
        const bool saturating = rec.data0.b2 != 0;
        return walkDstRunsBands(p, [&] {
            return [&, b = source.band(), sx = SRunBuffer<int32_t>{}, sy = SRunBuffer<int32_t>{},
                    at = SRunBuffer<int32_t>{}, col = SRunBuffer<uint32_t>{}](
                       int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) mutable {
                int32_t k = 0;
                for (int32_t i = 0; i < n; ++i)
                    if (weight[i] > 0 && source.at(x0 + i, y, b, sx[size_t(k)], sy[size_t(k)]))
                        at[size_t(k++)] = i;
                sampleBilinearRow(*p.flowTC, eBilinearNeighbour::Clamp, saturating, sx.data(),
                                  sy.data(), k, col.data());
                for (int32_t j = 0; j < k; ++j) {
                    const int32_t i = at[size_t(j)];
                    putRun(put, px + i, &col[size_t(j)], weight + i, 1);
                }
            };
        });
    }
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            const int32_t dx = (x << 16) - cx, dy = (y << 16) - cy;
            if (dy <= -ry || dy >= ry || dx <= -rx || dx >= rx)
                return;
            const long double ex = (long double)dx / rx, ey = (long double)dy / ry;
            const long double d = std::sqrt(ex * ex + ey * ey);
            if (!(d > 0 && d < 1))
                return; // outside the ellipse, or its centre
            const double t = double(a * (1 - d) * (1 - d));
            const double s = std::sin(t), c = std::cos(t);
            const int32_t sx = clampInt(
                roundSingle(float(dx * (long double)c - s * (long double)fixMul(dy, u))) + cx, 0,
                maxX);
            const int32_t sy = clampInt(
                roundSingle(float(s * (long double)fixMul(dx, v) + c * (long double)dy)) + cy, 0,
                maxY);
            put(&px, sampler(*p.flowTC, sx, sy), uint32_t(m));
        };
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Polar coordinates, rotate, scale

bool fltPolarCoordinates(sFlt4Params &p, const void *argp, int32_t args)
{
    return polarFilter(p, argp, args, false, eWalk::Fast);
}

bool fltPolarCoordinates2(sFlt4Params &p, const void *argp, int32_t args)
{
    return polarFilter(p, argp, args, true, eWalk::Fast);
}

bool fltPolarCoordinatesReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return polarFilter(p, argp, args, false, eWalk::Plain);
}

bool fltPolarCoordinates2Reference(sFlt4Params &p, const void *argp, int32_t args)
{
    return polarFilter(p, argp, args, true, eWalk::Plain);
}

bool fltRotate(sFlt4Params &p, const void *argp, int32_t args)
{
    return rotateFilter(p, argp, args, false, eWalk::Fast);
}

bool fltRotate2(sFlt4Params &p, const void *argp, int32_t args)
{
    return rotateFilter(p, argp, args, true, eWalk::Fast);
}

bool fltScale(sFlt4Params &p, const void *argp, int32_t args)
{
    return scaleFilter(p, argp, args, false, eWalk::Fast);
}

bool fltScale2(sFlt4Params &p, const void *argp, int32_t args)
{
    return scaleFilter(p, argp, args, true, eWalk::Fast);
}

bool fltRotateReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return rotateFilter(p, argp, args, false, eWalk::Plain);
}

bool fltRotate2Reference(sFlt4Params &p, const void *argp, int32_t args)
{
    return rotateFilter(p, argp, args, true, eWalk::Plain);
}

bool fltScaleReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return scaleFilter(p, argp, args, false, eWalk::Plain);
}

bool fltScale2Reference(sFlt4Params &p, const void *argp, int32_t args)
{
    return scaleFilter(p, argp, args, true, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Flips

bool fltFlipHorizontal(sFlt4Params &p, const void *, int32_t args)
{
    return checkFilterFrame(p, args, 0) && mirrorEffectBands(p, eMirror::Horizontal);
}

bool fltFlipVertical(sFlt4Params &p, const void *, int32_t args)
{
    return checkFilterFrame(p, args, 0) && mirrorEffectBands(p, eMirror::Vertical);
}

bool fltRotate180(sFlt4Params &p, const void *, int32_t args)
{
    return checkFilterFrame(p, args, 0) && mirrorEffectBands(p, eMirror::Both);
}

bool fltFlipHorizontalReference(sFlt4Params &p, const void *, int32_t args)
{
    return checkFilterFrame(p, args, 0) && mirrorEffect(p, eMirror::Horizontal);
}

bool fltFlipVerticalReference(sFlt4Params &p, const void *, int32_t args)
{
    return checkFilterFrame(p, args, 0) && mirrorEffect(p, eMirror::Vertical);
}

bool fltRotate180Reference(sFlt4Params &p, const void *, int32_t args)
{
    return checkFilterFrame(p, args, 0) && mirrorEffect(p, eMirror::Both);
}
