/*
 * Resamples by feeding an inherited area-average walk with flow pixels laid over the neutral
 * colour at their selection weight. The GetColorAA and GetColorAA2 forms all end in average, which
 * answers rectangles that miss the layer itself, sets the run length and starts the walk; the walk
 * then fetches its source through seekSrc. lookupRow gives the same colours as lookup without the
 * walk. Reading changes m_run, m_runMax and SrcCol, so one object must not serve two threads at
 * once.
 */
#include "filters/core/scale_image_filter.h"

#include "core/image/canvas.h"
#include "core/pixel/blend_modes.h"
#include "core/tiles/block_layer_image.h"
#include "filters/core/pixel_mechanics.h"

#include <algorithm>

CScaleImageFilter::CScaleImageFilter(const sFlt4Params &param, eEdgeType edgeType, bool useOutMask)
    : Param(param), m_valid(checkFlt4Params(param))
{
    const sSize layer = Param.layerTC ? Param.layerTC->FPSZ() : sSize{};
    srcSize = dstSize = {layer.x + 1, layer.y + 1};
    srcBox = dstBox = {};
    rate = {65536, 65536};
    setUseOutMask(useOutMask);
    setEdgeType(edgeType);
    fnPut = filterPut(Param);
    const uint32_t bg = getLayerModeBgColor(Param.layerMode)
                            .value_or(getLayerModeBgColor(TLayerMode::LM_STD).value_or(0));
    // The blend mode supplies the low 24 bits only. The top byte is alpha: 255 for a layer with
    // protected transparency, 0 otherwise.
    FUndefCol.all = (bg & 0x00FFFFFFu) | (Param.layerPrt ? 0xFF000000u : 0u);
}

sBGRA CScaleImageFilter::lookup(int32_t x, int32_t y) const
{
    sBGRA c = FUndefCol;
    // m_valid has to be tested first, since the size test already dereferences layerTC.
    if (m_valid && ptInSize(x, y, Param.layerTC->width(), Param.layerTC->height())) {
        // The put takes an unsigned weight: without the clamp, -1 would arrive as 4294967295.
        const int32_t m = Param.maskWeight(x, y);
        fnPut(&c, Param.flowTC->getColor(x, y), uint32_t(std::clamp(m, 0, 255)));
    }
    return c;
}

void CScaleImageFilter::lookupRow(int32_t x0, int32_t y, int32_t n, sBGRA *out) const
{
    // Invalid parameters give height 0, so every y returns below, before a canvas is touched.
    const int32_t w = m_valid ? Param.layerTC->width() : 0;
    const int32_t h = m_valid ? Param.layerTC->height() : 0;
    std::fill(out, out + n, FUndefCol);
    if (y < 0 || y >= h)
        return;
    // The layer's part of the row; the rest stays neutral.
    const int32_t from = std::clamp(x0, 0, w),
                  to = int32_t(std::clamp<int64_t>(int64_t(x0) + n, 0, w));
    // The two filter puts at full weight in place, as putRun does them.
    const int kind = fnPut == pixelPutAlpha ? 1 : (fnPut == pixelPutWithAlpha ? 2 : 0);
    // The weights sit in a fixed stack buffer, so a row of 600 pixels goes in pieces of 256, 256
    // and 88.
    constexpr int32_t kChunk = 256;
    int32_t weight[kChunk];
    for (int32_t x = from; x < to; x += kChunk) {
        const int32_t k = std::min(kChunk, to - x);
        maskWeights(Param, x, y, k, weight);
        const sBGRA *src = Param.flowTC->seek32(x, y);
        // With x0 = -3 the first layer pixel is x = 0 and lands in out[3]; out[0] to out[2] keep
        // the neutral fill.
        sBGRA *dst = out + (x - x0);
        for (int32_t i = 0; i < k; ++i) {
            const int32_t m = std::clamp(weight[i], 0, 255);
            const uint32_t c = src[i].all;
            if (m == 255 && kind == 1)
                dst[i].all = (FUndefCol.all & 0xFF000000u) | (c & 0x00FFFFFFu);
            else if (m == 255 && kind == 2)
                dst[i].all = (c >> 24) != 0 ? c : (FUndefCol.all & 0x00FFFFFFu);
            else
                fnPut(&dst[i], c, uint32_t(m));
        }
    }
}

const uint8_t *CScaleImageFilter::seekSrc(int32_t x, int32_t y)
{
    const int64_t left = int64_t(srcSize.x) - x;
    // m_runMax comes from average: a footprint 2.5 pixels wide allows 2 + 3 = 5. The run also ends
    // at srcSize.x but holds at least one pixel, so back() below has an element.
    const int32_t n = int32_t(std::max<int64_t>(1, std::min<int64_t>(m_runMax, left)));
    m_run.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_run[size_t(i)] = lookup(x + i, y);
    SrcCol = m_run.back();
    return reinterpret_cast<const uint8_t *>(m_run.data());
}

uint8_t *CScaleImageFilter::seekDst(int32_t x, int32_t y)
{
    // All positions without a pixel share m_spare, so what is written there never reaches the
    // layer.
    sBGRA *p = Param.layerTC ? Param.layerTC->seekPixelNC(x, y) : nullptr;
    return reinterpret_cast<uint8_t *>(p ? p : &m_spare);
}

void CScaleImageFilter::average(sBGRA &col, const sRect &rect, bool alphaWeighted)
{
    // An empty rectangle, or one that misses the layer, reads only the neutral colour (the walk
    // would cut a footprint past the source's far edge down to a sliver of it).
    const int64_t w = m_valid ? Param.layerTC->width() : 0;
    const int64_t h = m_valid ? Param.layerTC->height() : 0;
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0 || rect.x1 <= 0 || rect.y1 <= 0 ||
        rect.x0 >= (w << 16) || rect.y0 >= (h << 16)) {
        col = FUndefCol;
        return;
    }
    // A footprint row reads its whole pixels plus a partial one at each end.
    m_runMax = int32_t(std::min<int64_t>(((int64_t(rect.x1) - rect.x0) >> 16) + 3,
                                         int64_t(srcSize.x) + 3));
    auto *dst = reinterpret_cast<uint8_t *>(&col);
    if (alphaWeighted)
        calcSrcRectNC2(dst, rect);
    else
        calcSrcRectNC(dst, rect);
}

void CScaleImageFilter::GetColorAA(sBGRA &col, const sRect &rect)
{
    average(col, rect, false);
}

void CScaleImageFilter::GetColorAA(sBGRA &col, const sFXPos &pos)
{
    // The box is 0x10001 wide: position 0x8000 gives 0 to 0x10001, which is pixel 0 plus 1/65536
    // of pixel 1.
    average(col, {pos.x - 0x8000, pos.y - 0x8000, pos.x + 0x8001, pos.y + 0x8001}, false);
}

void CScaleImageFilter::GetColorAA2(sBGRA &col, const sRect &rect)
{
    average(col, rect, true);
}

void CScaleImageFilter::GetColorAA2(sBGRA &col, const sFXPos &pos)
{
    average(col, {pos.x - 0x8000, pos.y - 0x8000, pos.x + 0x8001, pos.y + 0x8001}, true);
}
