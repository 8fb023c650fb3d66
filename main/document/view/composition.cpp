#include "document/view/composition.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "core/image/display_canvas.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/pixel.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_blend_table.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "document/view/zoom_cache.h"
#include "paint/render/legacy_dabs.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// The merge version of the display composition: all six special pairs, mtfNopSrcTP.
constexpr uint32_t kComposeVersion = 0x30003;
constexpr uint32_t kClearColor = 0x00FFFFFF;

sBox toLayerBox(const sBox &box, const CLayerData &ld)
{
    return {box.x + ld.viewPos.x, box.y + ld.viewPos.y, box.w, box.h};
}

bool isDrawn(const CLayerData *ld)
{
    return ld && ld->visible && ld->trans > 0 && ld->imageTC;
}

// The box cut to the display image; false when nothing is left.
bool clipToVram(const TPaper &paper, sBox &box)
{
    return paper.vram().isEnable() && boxClipToSize(box, paper.vram().FPSZ());
}

void clearBox(TMTC &tc, const sBox &box)
{
    sBox b = box;
    tc.fillBox(b, kClearColor);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layer blends

CLayerBlendView::CLayerBlendView(const ILayerBlendAttr &layer, uint8_t trans, bool clockSeeded)
    : m_layer(layer), m_trans(trans), m_rand(layer.layerDizRand())
{
    if (clockSeeded)
        randInit(m_rand, timeGetTime(), 0, 255);
}

bool bltLayerImage(TMTC &target, const TMTC &src, const sPos &dpos, bool flag,
                   const ILayerBlendAttr &ld, const sBox &box)
{
    const CLayerBlendView view(ld, ld.layerTrans(), flag);
    const fptrPixelPut4core put = armLayerPut(view);
    if (!put || view.layerTrans() == 0)
        return false;
    return src.bltPartEx2(target, dpos, box, view.layerTrans(), put);
}

bool mixLayerImage(TMTC &dst, const TMTC &src, const ILayerBlendAttr &ld, uint32_t ver,
                   const sBox &box, const sPos &dpos)
{
    const TLayerMode mode = ld.layerMode();
    if (const fptrPixelPut4core fn = findSpecialMergeProc(TLayerMode::LM_STD, mode, ver))
        return dst.mixWith(src, dpos, box, 255, ld.layerTrans(), fn);
    sTCMixParam mix;
    if (!makeLayerMixParam(TLayerMode::LM_STD, mode, (ver >> 16) & 1, mix))
        return false;
    return dst.mixWithEx(src, dpos, box, 255, ld.layerTrans(), mix);
}

bool oldBlendPart(TMTC &dst, const TMTC &src, const sPos &dpos, uint32_t alpha, TLayerMode mode,
                  const sBox &box)
{
    switch (uint32_t(mode)) {
    case 0:
        return src.BltMulPart(dst, box.x, box.y, box.w, box.h, dpos.x, dpos.y, alpha);
    case 1:
        return src.BltAddPart(dst, box.x, box.y, box.w, box.h, dpos.x, dpos.y, alpha);
    case 2:
        return src.BltSubPart(dst, box.x, box.y, box.w, box.h, dpos.x, dpos.y, alpha);
    case 3:
        return bltPartNormal(dst, src, box.x, box.y, box.w, box.h, dpos.x, dpos.y, alpha);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Groups and clipping

uint8_t updtGrpLyrTbl(const TPaper &paper, int32_t idx, tblLyrGrpAttr &ltbl)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld)
        return 0;
    const int32_t level = std::clamp(ld->groupLevel, 0, int32_t(ltbl.size()) - 1);
    ltbl[size_t(level)] = {idx, level, ld->trans};
    if (!ld->visible)
        return 0;
    uint32_t e = ld->trans;
    for (int32_t lv = level - 1; lv >= 0; --lv)
        e = mul255(e, ltbl[size_t(lv)].trans);
    return uint8_t(e);
}

int32_t getClippingLayerCount(const TPaper &paper, int32_t idx)
{
    return paper.layerMngr().countClipMember(idx);
}

bool isClippingLayer(const TPaper &paper, int32_t idx)
{
    return paper.layerMngr().isClippingLayer(idx);
}

bool isClippingGroup(const TPaper &paper, int32_t idx)
{
    return paper.layerMngr().isClippingGroup(idx);
}

bool resizeClippingImage(TPaper &paper, int32_t w, int32_t h)
{
    return paper.clipTempTC().Resize(w, h);
}

namespace {

// The members of the clipping group at idx that draw (visible, opacity above 0); 0 when the
// group has none or its base does not draw.
int32_t drawnMembers(const TPaper &paper, int32_t idx)
{
    const int32_t n = getClippingLayerCount(paper, idx);
    if (n <= 0 || !isDrawn(paper.getLayerData(idx)))
        return 0;
    int32_t drawn = 0;
    for (int32_t k = 1; k <= n; ++k)
        if (isDrawn(paper.getLayerData(idx + k)))
            ++drawn;
    return drawn > 0 ? n : 0;
}

// The clipping group at idx composed into the work image over box; the layer act (-1: none)
// comes from the flow image.
bool composeClipGroup(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t act, const sBox &box,
                      bool reset)
{
    const int32_t n = drawnMembers(paper, idx);
    TMTC &clip = paper.clipTempTC();
    sBox b = box;
    if (n == 0 || !clip.isEnable() || !boxClipToSize(b, clip.FPSZ()))
        return false;
    if (reset)
        clearBox(clip, b);
    const CLayerData &base = *paper.getLayerData(idx);
    if (flow && idx == act)
        flow->image().bltEx(clip, b.pos(), toLayerBox(b, base), 255);
    else
        base.imageTC->bltTo(clip, b.pos(), toLayerBox(b, base), 255, false);
    for (int32_t k = 1; k <= n; ++k) {
        const CLayerData &m = *paper.getLayerData(idx + k);
        if (!isDrawn(&m))
            continue;
        const CLayerBlendView view(m, m.trans, true);
        if (flow && idx + k == act)
            bltLayerImage(clip, flow->image(), b.pos(), true, view, toLayerBox(b, m));
        else
            m.imageTC->layerBltTo(clip, view, b.pos(), toLayerBox(b, m), true);
    }
    return true;
}

} // namespace

bool updateClippingImage(TPaper &paper, int32_t idx, const sBox &box)
{
    return composeClipGroup(paper, nullptr, idx, -1, box, true);
}

bool updateClippingImage_inFlow(TPaper &paper, TFlowImage &flow, int32_t idx, int32_t act,
                                const sBox &box)
{
    return composeClipGroup(paper, &flow, idx, act, box, false);
}

// ---------------------------------------------------------------------------------------------
// The display image

void fillCanvasColor(TPaper &paper, TMTC &tc, const sBox &box)
{
    sBox b = box;
    if (paper.bVisCanvasCol)
        tc.maskImage(b, 0x00FFFFFF, paper.m_canvascolor);
    else
        tc.fillBox(b, kClearColor);
}

namespace {

// How the layer at the loop's position is drawn: from the flow image (the stroke's layer), from
// the clipping work image, or from its own tiles.
enum class eSource : uint8_t
{
    tiles,
    clip,
    flow,
};

// The loop shared by the four compositions: every layer entered in the group table, each drawn
// layer (with its clipping group) handed to draw with its effective opacity.
template <class Draw>
void composeLayers(TPaper &paper, TFlowImage *flow, int32_t act, const sBox &box, Draw draw)
{
    tblLyrGrpAttr ltbl{};
    int32_t i = 0;
    while (i <= paper.MaxLayer()) {
        const CLayerData &ld = *paper.getLayerData(i);
        const int32_t n = getClippingLayerCount(paper, i);
        const uint8_t e = updtGrpLyrTbl(paper, i, ltbl);
        if (e != 0 && ld.imageTC) {
            bool clip = false;
            if (n > 0)
                clip = flow ? updateClippingImage_inFlow(paper, *flow, i, act, box)
                            : updateClippingImage(paper, i, box);
            const eSource src = clip                      ? eSource::clip
                                : (flow && i == act)      ? eSource::flow
                                                          : eSource::tiles;
            draw(ld, e, src);
        }
        i += n + 1;
    }
}

} // namespace

namespace {

// True when every pixel of the n at p has alpha 255: eight lanes of four words at a time, each
// lane ANDed on its own so the loads do not wait on one another.
bool allOpaque(const sBGRA *p, size_t n)
{
    using Lanes = uint32_t __attribute__((vector_size(32)));
    constexpr size_t kStep = 4 * sizeof(Lanes) / sizeof(uint32_t);
    size_t i = 0;
    if (n >= kStep) {
        Lanes a0 = ~Lanes{}, a1 = a0, a2 = a0, a3 = a0;
        for (; i + kStep <= n; i += kStep) {
            Lanes v[4];
            std::memcpy(v, p + i, sizeof(v));
            a0 &= v[0], a1 &= v[1], a2 &= v[2], a3 &= v[3];
        }
        const Lanes a = a0 & a1 & a2 & a3;
        uint32_t all = ~0u;
        for (size_t k = 0; k < kStep / 4; ++k)
            all &= a[k];
        if ((all >> 24) != 0xFF)
            return false;
    }
    uint32_t all = ~0u;
    for (; i < n; ++i)
        all &= p[i].all;
    return (all >> 24) == 0xFF;
}

// True when the layer image draws an opaque pixel at every pixel of box (layer coordinates): one
// of its trace rectangles (the areas a blend draws) holds the whole box and every block under it
// reads alpha 255 throughout the box: held in memory with alpha 255 there, or without memory and
// of an opaque colour.
bool coversOpaque(const CBlockVMTC &img, const sBox &box)
{
    if (box.w <= 0 || box.h <= 0)
        return false;
    const sRect want = boxToRect(box);
    const SRectTracer &trace = img.getTrace();
    bool traced = false;
    for (int32_t k = 0; k < trace.cnt && !traced; ++k) {
        const sRect &t = trace.rects[size_t(k)];
        traced = t.x0 <= want.x0 && t.y0 <= want.y0 && t.x1 >= want.x1 && t.y1 >= want.y1;
    }
    if (!traced)
        return false;
    constexpr int32_t unit = CBlockVMTC::kUnit;
    for (int32_t by = want.y0 / unit; by * unit < want.y1; ++by)
        for (int32_t bx = want.x0 / unit; bx * unit < want.x1; ++bx) {
            const SBlockPack *pack = img.seekBlockBP(bx, by);
            if (!pack)
                return false;
            // A block without memory draws its one colour over every pixel of it.
            if (!pack->commit) {
                if (pack->bgCol.A != 255)
                    return false;
                continue;
            }
            const sBGRA *px = static_cast<const sBGRA *>(pack->vAddr.get());
            const int32_t x0 = std::max(want.x0, bx * unit) - bx * unit;
            const int32_t x1 = std::min(want.x1, (bx + 1) * unit) - bx * unit;
            const int32_t y0 = std::max(want.y0, by * unit) - by * unit;
            const int32_t y1 = std::min(want.y1, (by + 1) * unit) - by * unit;
            if (x0 == 0 && x1 == unit) {
                // Whole rows of the block lie one after another.
                if (!allOpaque(px + y0 * unit, size_t(y1 - y0) * unit))
                    return false;
                continue;
            }
            for (int32_t y = y0; y < y1; ++y)
                if (!allOpaque(px + y * unit + x0, size_t(x1 - x0)))
                    return false;
        }
    return true;
}

// The canvas colour and the bottom layer's blend over it, a band of the layer's block rows at a
// time: each band is blended while its fill is still in the cache, instead of the whole box being
// filled first and read back from memory. Every pixel sees the same two steps in the same order.
// A band the layer covers with opaque pixels at full opacity is not filled: the blend puts each
// pixel's colour over whatever lies there and keeps the display's alpha, as the fill does.
// False, nothing done, for a dithered layer (one random sequence runs over the whole box).
bool fillAndBlendBottom(TPaper &paper, TMTC &vram, const sBox &b, const CLayerData &ld,
                        const CLayerBlendView &view)
{
    if (view.layerDitherEnable())
        return false;
    const bool mayCover = paper.bVisCanvasCol && view.layerTrans() == 255 &&
                          armLayerPut(view) == pixelPutSrcAlpha;
    constexpr int32_t unit = CBlockVMTC::kUnit;
    // Rows of the box above the first block border of the layer, then whole block rows.
    const int32_t lead = unit - (((b.y + ld.viewPos.y) % unit) + unit) % unit;
    const int32_t bands = 1 + (std::max(b.h - lead, 0) + unit - 1) / unit;
    parallelRanges(bands, 1, [&](int32_t begin, int32_t end) {
        for (int32_t k = begin; k < end; ++k) {
            const int32_t y0 = k == 0 ? b.y : b.y + lead + (k - 1) * unit;
            const int32_t y1 = std::min(b.y + b.h, k == 0 ? b.y + lead : y0 + unit);
            const sBox band{b.x, y0, b.w, y1 - y0};
            if (!mayCover || !coversOpaque(*ld.imageTC, toLayerBox(band, ld)))
                fillCanvasColor(paper, vram, band);
            ld.imageTC->layerBltTo(vram, view, band.pos(), toLayerBox(band, ld), true);
        }
    });
    return true;
}

// One layer's blend over the opaque display, from the clip picture or the layer's own blocks.
void blendLayerOpaque(TPaper &paper, TMTC &vram, const sBox &b, const CLayerData &ld, uint8_t e,
                      eSource src, bool newer)
{
    const CLayerBlendView view(ld, e, false);
    if (src == eSource::clip)
        bltLayerImage(vram, paper.clipTempTC(), b.pos(), true, view, b);
    else if (newer)
        ld.imageTC->layerBltTo(vram, view, b.pos(), toLayerBox(b, ld), true);
    else
        ld.imageTC->layerOldBltTo(vram, view, b.pos(), toLayerBox(b, ld));
}

} // namespace

namespace {

// Runs compose over bands of the box's rows on the work threads: each band takes every layer
// over its own rows while they are still in the processor's caches, where one layer after another
// over the whole box of a large page would send the display through memory once per layer. Each
// pixel takes the same blends in the same order. A dithering layer draws one random sequence over
// the box it is given: with one, the box is composed whole.
template <class Compose> void composeInBands(const TPaper &paper, const sBox &b, Compose compose)
{
    constexpr int32_t kBand = CBlockVMTC::kUnit;
    const int32_t bands = (b.h + kBand - 1) / kBand;
    if (bands <= 1 || anyLayerDithers(paper)) {
        compose(b);
        return;
    }
    parallelRanges(bands, std::max(rowGrain(b.w, kBand) / kBand, 1), [&](int32_t k0, int32_t k1) {
        for (int32_t k = k0; k < k1; ++k) {
            const int32_t y0 = b.y + k * kBand, y1 = std::min(b.y + b.h, y0 + kBand);
            compose(sBox{b.x, y0, b.w, y1 - y0});
        }
    });
}

void composeOpaqueBox(TPaper &paper, const sBox &b)
{
    TMTC &vram = paper.vram();
    const bool newer = paper.isDrawProcNew();
    bool filled = false;
    composeLayers(paper, nullptr, -1, b, [&](const CLayerData &ld, uint8_t e, eSource src) {
        const bool bottom = !filled;
        if (bottom && newer && src == eSource::tiles &&
            fillAndBlendBottom(paper, vram, b, ld, CLayerBlendView(ld, e, false))) {
            filled = true;
            return;
        }
        if (bottom) {
            fillCanvasColor(paper, vram, b);
            filled = true;
        }
        blendLayerOpaque(paper, vram, b, ld, e, src, newer);
    });
    if (!filled)
        fillCanvasColor(paper, vram, b);
}

void composeTransparentBox(TPaper &paper, const sBox &b)
{
    TMTC &vram = paper.vram();
    clearBox(vram, b);
    composeLayers(paper, nullptr, -1, b, [&](const CLayerData &ld, uint8_t e, eSource src) {
        if (src == eSource::clip)
            mixLayerImage(vram, paper.clipTempTC(), CLayerBlendView(ld, e, false), kComposeVersion,
                          b, b.pos());
        else
            ld.mixToEx(vram, b.pos(), toLayerBox(b, ld), kComposeVersion, e);
    });
}

// Clip to the display image, compose, then lay the grid and other overlays on top.
template <class F> void composeDisplayFrame(TPaper &paper, const sBox &box, bool grid, F compose)
{
    sBox b = box;
    if (!clipToVram(paper, b))
        return;
    compose(b);
    if (grid)
        paper.drawOptionalImage(b);
}

} // namespace

void composeVramOpaque(TPaper &paper, const sBox &box, bool grid)
{
    composeDisplayFrame(paper, box, grid, [&](const sBox &b) {
        composeInBands(paper, b, [&](const sBox &band) { composeOpaqueBox(paper, band); });
    });
}

void composeVramOpaqueReference(TPaper &paper, const sBox &box, bool grid)
{
    composeDisplayFrame(paper, box, grid, [&](const sBox &b) {
        TMTC &vram = paper.vram();
        fillCanvasColor(paper, vram, b);
        const bool newer = paper.isDrawProcNew();
        composeLayers(paper, nullptr, -1, b, [&](const CLayerData &ld, uint8_t e, eSource src) {
            blendLayerOpaque(paper, vram, b, ld, e, src, newer);
        });
    });
}

void composeVramTransparent(TPaper &paper, const sBox &box, bool grid)
{
    composeDisplayFrame(paper, box, grid, [&](const sBox &b) {
        composeInBands(paper, b, [&](const sBox &band) { composeTransparentBox(paper, band); });
    });
}

void composeVramTransparentReference(TPaper &paper, const sBox &box, bool grid)
{
    composeDisplayFrame(paper, box, grid, [&](const sBox &b) { composeTransparentBox(paper, b); });
}

bool composeShownPaper(TPaper &paper, TMTC &dst)
{
    sBox all{0, 0, paper.m_paperSize.x, paper.m_paperSize.y};
    if (!dst.isEnable() || !boxClipToSize(all, dst.FPSZ()))
        return false;
    const bool shown = paper.bVisCanvasCol;
    const bool newer = paper.isDrawProcNew();
    sBox fill = all;
    dst.fillBox(fill, (paper.m_canvascolor & 0xFFFFFF) | (shown ? 0xFF000000u : 0));
    composeInBands(paper, all, [&](const sBox &b) {
        composeLayers(paper, nullptr, -1, b, [&](const CLayerData &ld, uint8_t e, eSource src) {
            if (shown)
                blendLayerOpaque(paper, dst, b, ld, e, src, newer);
            else if (src == eSource::clip)
                mixLayerImage(dst, paper.clipTempTC(), CLayerBlendView(ld, e, false),
                              kComposeVersion, b, b.pos());
            else
                ld.mixToEx(dst, b.pos(), toLayerBox(b, ld), kComposeVersion, e);
        });
    });
    return true;
}

void composeStrokeOpaque(TPaper &paper, TFlowImage &flow, const sBox &box, int32_t act)
{
    sBox b = box;
    if (!clipToVram(paper, b))
        return;
    TMTC &vram = paper.vram();
    fillCanvasColor(paper, vram, b);
    const bool newer = paper.isDrawProcNew();
    composeLayers(paper, &flow, act, b, [&](const CLayerData &ld, uint8_t e, eSource src) {
        const CLayerBlendView view(ld, e, true);
        if (src == eSource::tiles) {
            if (newer)
                ld.imageTC->layerBltTo(vram, view, b.pos(), toLayerBox(b, ld), true);
            else
                ld.imageTC->layerOldBltTo(vram, view, b.pos(), toLayerBox(b, ld));
            return;
        }
        const TMTC &from = src == eSource::clip ? paper.clipTempTC() : flow.image();
        const sBox fromBox = src == eSource::clip ? b : toLayerBox(b, ld);
        if (newer)
            bltLayerImage(vram, from, b.pos(), true, view, fromBox);
        else
            oldBlendPart(vram, from, b.pos(), e, ld.mode, fromBox);
    });
}

void composeStrokeTransparent(TPaper &paper, TFlowImage &flow, const sBox &box, int32_t act)
{
    sBox b = box;
    if (!clipToVram(paper, b))
        return;
    TMTC &vram = paper.vram();
    clearBox(vram, b);
    composeLayers(paper, &flow, act, b, [&](const CLayerData &ld, uint8_t e, eSource src) {
        const CLayerBlendView view(ld, e, false);
        if (src == eSource::clip)
            mixLayerImage(vram, paper.clipTempTC(), view, kComposeVersion, b, b.pos());
        else if (src == eSource::flow)
            mixLayerImage(vram, flow.image(), view, kComposeVersion, toLayerBox(b, ld), b.pos());
        else
            ld.mixToEx(vram, b.pos(), toLayerBox(b, ld), kComposeVersion, e);
    });
}

namespace {

void composeVram(TPaper &paper, const sBox &box, bool grid)
{
    if (paper.bVisCanvasCol)
        composeVramOpaque(paper, box, grid);
    else
        composeVramTransparent(paper, box, grid);
}

} // namespace

bool anyLayerDithers(const TPaper &paper)
{
    for (int32_t i = 0; i <= paper.MaxLayer(); ++i) {
        const CLayerData *ld = paper.getLayerData(i);
        if (ld && ld->ditherEnable)
            return true;
    }
    return false;
}

void UpdateVRAMPartReference(TPaper &paper, const sBox &box, bool grid, bool updateCache)
{
    composeVram(paper, box, grid);
    if (updateCache)
        updateZoomCache(paper, box);
}

void UpdateVRAMPart(TPaper &paper, const sBox &box, bool grid, bool updateCache)
{
    sBox b = box;
    if (!updateCache || anyLayerDithers(paper) || !clipToVram(paper, b)) {
        UpdateVRAMPartReference(paper, box, grid, updateCache);
        return;
    }
    constexpr int32_t band = CBlockVMTC::kUnit;
    if (workThreads() > 1) {
        // Bands of rows composed on the work threads, each reduced into the two largest zoom
        // levels by the thread that composed it, while it is still in that processor's caches.
        CZoomCacheBands zoom(paper, b, paper.vram());
        composeInBands(paper, b, [&](const sBox &rows) {
            composeVram(paper, rows, grid);
            zoom.bandDone(rows.y, rows.y + rows.h);
        });
        zoom.finish();
        return;
    }
    // Bands of one block row of the display, one after another.
    CZoomCacheRefresh zoom(paper, b, paper.vram());
    const int32_t end = b.y + b.h;
    for (int32_t y = b.y; y < end;) {
        const int32_t next = std::min(end, (y / band + 1) * band);
        composeVram(paper, {b.x, y, b.w, next - y}, grid);
        zoom.rowsReady(next);
        y = next;
    }
    zoom.rowsReady(INT32_MAX);
}

void UpdateVRAMParts(TPaper &paper, const std::vector<sBox> &boxes)
{
    if (workThreads() <= 1 || anyLayerDithers(paper)) {
        // A dithering layer draws one random sequence per box composed: box after box, in order.
        for (const sBox &b : boxes)
            composeVram(paper, b, true);
        updateZoomCache(paper, boxes);
        return;
    }
    // The rows of every box in bands of one block row's height, as composeInBands cuts them, all
    // handed to the work threads at once: many small boxes would each wake the threads for less
    // work than the waking costs. Boxes that overlap are cut into pieces that do not first: two
    // threads composing one pixel at once would each fill it and blend the layers over what the
    // other left.
    constexpr int32_t kBand = CBlockVMTC::kUnit;
    std::vector<sBox> clipped;
    for (sBox b : boxes)
        if (clipToVram(paper, b))
            clipped.push_back(b);
    std::vector<sBox> bands;
    for (const sBox &b : disjointPieces(clipped))
        for (int32_t y = b.y; y < b.y + b.h; y += kBand)
            bands.push_back({b.x, y, b.w, std::min(kBand, b.y + b.h - y)});
    parallelRanges(int32_t(bands.size()), 1, [&](int32_t k0, int32_t k1) {
        for (int32_t k = k0; k < k1; ++k)
            composeVram(paper, bands[size_t(k)], true);
    });
    // A cache row at the edge of one box reads the rows of the next: the caches follow once every
    // box is composed.
    updateZoomCache(paper, boxes);
}

void UpdateVRAMPart(TPaper &paper, int32_t x, int32_t y, int32_t w, int32_t h, bool grid,
                    bool updateCache)
{
    UpdateVRAMPart(paper, sBox{x, y, w, h}, grid, updateCache);
}

void UpdateVRAM(TPaper &paper, bool grid, bool updateCache)
{
    UpdateVRAMPart(paper, boxFromSize(paper.vram().FPSZ()), grid, updateCache);
    if (IPaperOwner *owner = paper.owner())
        owner->invalidate(false);
}

// ---------------------------------------------------------------------------------------------
// Recompose, repaint and refresh

namespace {

void refreshRowUnlessActive(TPaper &paper, int32_t idx)
{
    if (idx != paper.ActiveLayer())
        appRefreshLayerRow(paper, idx);
}

// One rectangle of an edit: recomposed, repainted and, with prv, its thumbnails refreshed.
void dispatchRect(TPaper &paper, int32_t idx, const sRect &r, bool prv)
{
    UpdateVRAMPart(paper, rectToBox(r), true, true);
    updateViewPart(paper, paper.owner(), r);
    if (prv)
        PreviewRefresh(paper, false, idx, r);
}

} // namespace

void dispatchView(TPaper &paper, int32_t idx)
{
    if (!paper.bVisCanvasCol && paper.mixTC().isEnable()) {
        const uint32_t back = paper.owner() ? paper.owner()->viewBackColor() : gViewBackColor;
        paper.mixTC().PixelFill(back);
    }
    dispatchView(paper, idx, rectFromSize(paper.vram().FPSZ()));
}

void dispatchView(TPaper &paper, int32_t idx, const sRect &r)
{
    dispatchRect(paper, idx, r, true);
    refreshRowUnlessActive(paper, idx);
}

namespace {

// Each of the layer's trace rectangles (traced again first) moved onto the paper and clipped to
// the display image and, with r, to r.
template <class F> void eachTraceRectOnPaper(TPaper &paper, CLayerData &ld, const sRect *r, F fn)
{
    ld.imageTC->setupTraceRect();
    const SRectTracer &trace = ld.imageTC->getTrace();
    const sRect whole = rectFromSize(paper.vram().FPSZ());
    for (int32_t k = 0; k < trace.cnt; ++k) {
        sRect t = trace.rects[size_t(k)];
        rectOffset(t, -ld.viewPos.x, -ld.viewPos.y);
        if (rectIntersect(t, whole) && (!r || rectIntersect(t, *r)))
            fn(t);
    }
}

} // namespace

SDrawnParts drawnPartsOnPaper(TPaper &paper, CLayerData &ld)
{
    SDrawnParts parts;
    if (!ld.imageTC)
        return parts;
    const sRect whole = rectFromSize(paper.vram().FPSZ());
    for (sRect band : ld.imageTC->traceBands()) {
        rectOffset(band, -ld.viewPos.x, -ld.viewPos.y);
        if (rectIntersect(band, whole))
            parts.bands.push_back(rectToBox(band));
    }
    eachTraceRectOnPaper(paper, ld, nullptr, [&](const sRect &t) { parts.rects.push_back(t); });
    return parts;
}

std::optional<sRect> dispatchDrawnParts(TPaper &paper, const SDrawnParts &parts)
{
    UpdateVRAMParts(paper, parts.bands);
    std::optional<sRect> all;
    for (const sRect &t : parts.rects) {
        updateViewPart(paper, paper.owner(), t);
        if (all)
            rectUnion(*all, t);
        else
            all = t;
    }
    return all;
}

void dispatchAddedLayerView(TPaper &paper, int32_t idx, bool prv)
{
    CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return;
    if (anyLayerDithers(paper)) {
        dispatchViewFast(paper, idx, nullptr, prv);
        return;
    }
    // The navigator follows once, over all of it. The copy's thumbnail was made with it.
    const std::optional<sRect> all = dispatchDrawnParts(paper, drawnPartsOnPaper(paper, *ld));
    if (prv && all) {
        PreviewRefresh(paper, true, idx, *all);
        if (!paper.isEventPlaying())
            appRefreshLayerRow(paper, idx);
    }
    refreshRowUnlessActive(paper, idx);
}

void dispatchViewFast(TPaper &paper, int32_t idx, const sRect *r, bool prv)
{
    CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return;
    eachTraceRectOnPaper(paper, *ld, r, [&](const sRect &t) { dispatchRect(paper, idx, t, prv); });
    refreshRowUnlessActive(paper, idx);
}
