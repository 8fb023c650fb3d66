// The display composition of a document: every visible layer, bottom to top, blended into the
// display image (TPaper::vram) with the opacities of its group heads multiplied in and its
// clipping group composed first in the clipping work image; over the canvas colour, or over
// transparency while the canvas colour is hidden. Only boxes are recomposed: every edit passes
// the box it changed, and a running stroke recomposes each step's box with the flow image standing
// in for its layer.
#pragma once

#include "core/base/geometry.h"
#include "core/pixel/blend_modes.h"
#include "core/tiles/layer_composite.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CLayerData;
class TFlowImage;
class TMTC;
class TPaper;

// ---- layer blends

// A layer as one blend sees it: its mode and dither with an opacity of the composition's own (the
// effective opacity of its group) and a dither generator that is a copy of the layer's, or seeded
// from the millisecond clock. The layer itself is never changed.
class CLayerBlendView final : public ILayerBlendAttr
{
  public:
    CLayerBlendView(const ILayerBlendAttr &layer, uint8_t trans, bool clockSeeded);

    uint8_t layerTrans() const override { return m_trans; }
    TLayerMode layerMode() const override { return m_layer.layerMode(); }
    bool layerDitherEnable() const override { return m_layer.layerDitherEnable(); }
    uint8_t layerDither() const override { return m_layer.layerDither(); }
    const SRand &layerDizRand() const override { return m_rand; }
    SOldBltProcs layerOldBltProcs() const override { return m_layer.layerOldBltProcs(); }

  private:
    const ILayerBlendAttr &m_layer;
    uint8_t m_trans;
    SRand m_rand;
};

// The box of a 32-bit source put into target at dpos by ld's fnPutA at ld's opacity; a dithering
// ld puts through the random-threshold put, its generator seeded from the clock with flag, else
// a copy of ld's. The box is clipped to both images.
bool bltLayerImage(TMTC &target, const TMTC &src, const sPos &dpos, bool flag,
                   const ILayerBlendAttr &ld, const sBox &box);
// The box of a 32-bit source blended at dpos into a canvas that keeps transparency: the special
// pair (LM_STD, ld's mode) of merge version ver through TMTC::mixWith, else TMTC::mixWithEx with
// the mode's mix parameters (mtfNopSrcTP added when bit 0 of ver's high word is set).
bool mixLayerImage(TMTC &dst, const TMTC &src, const ILayerBlendAttr &ld, uint32_t ver,
                   const sBox &box, const sPos &dpos);
// The level-1 blend of a source box into dst by mode value: multiply, add, subtract or normal;
// other modes draw nothing (false).
bool oldBlendPart(TMTC &dst, const TMTC &src, const sPos &dpos, uint32_t alpha, TLayerMode mode,
                  const sBox &box);

// ---- groups and clipping

// One record of the group table: the layer last entered at a group level.
struct SLyrGrpAttr
{
    int32_t index = 0;
    int32_t group = 0;
    uint8_t trans = 0;
};
// The group table of one composition, indexed by group level, all zero at its start.
using tblLyrGrpAttr = std::array<SLyrGrpAttr, 255>;

// Enters layer idx in the table at its level and answers its effective opacity: 0 for an
// invisible layer, else its opacity times (mul255) the opacity of the layer last entered at each
// shallower level. 0 for a bad index.
uint8_t updtGrpLyrTbl(const TPaper &paper, int32_t idx, tblLyrGrpAttr &ltbl);

int32_t getClippingLayerCount(const TPaper &paper, int32_t idx);
bool isClippingLayer(const TPaper &paper, int32_t idx);
bool isClippingGroup(const TPaper &paper, int32_t idx);
// Resizes the clipping work image.
bool resizeClippingImage(TPaper &paper, int32_t w, int32_t h);

// Composes the clipping group based at layer idx over box (paper coordinates) in the clipping
// work image: the base copied, each visible member put by its mode, opacity and clock-seeded
// dither (the puts keep the base's alpha). False, nothing drawn, when there is no member, when the
// base is hidden or of opacity 0, or when no member is visible with an opacity.
bool updateClippingImage(TPaper &paper, int32_t idx, const sBox &box);
// The same during a stroke: the layer act is read from the flow image (a member put by
// bltLayerImage), and the work image is not reset first.
bool updateClippingImage_inFlow(TPaper &paper, TFlowImage &flow, int32_t idx, int32_t act,
                                const sBox &box);

// ---- the display image

// The canvas colour put over the box of tc (colour bytes replaced, alpha kept) while it is shown,
// else the box set to 0x00FFFFFF.
void fillCanvasColor(TPaper &paper, TMTC &tc, const sBox &box);
// The compositions of the display image over box (clipped to it), with the canvas colour shown
// and hidden; with grid the overlay hook runs over the box. A box of several block rows is
// composed a band of rows at a time on the work threads, every layer over each band.
void composeVramOpaque(TPaper &paper, const sBox &box, bool grid);
// composeVramOpaque as it was first written: the whole box filled with the canvas colour, then
// every layer over it; the same pixels (tests hold the two together).
void composeVramOpaqueReference(TPaper &paper, const sBox &box, bool grid);
void composeVramTransparent(TPaper &paper, const sBox &box, bool grid);
// composeVramTransparent over the whole box at once, as it was first written; the same pixels.
void composeVramTransparentReference(TPaper &paper, const sBox &box, bool grid);
// The whole paper as the display composes it (group opacities, clipping groups, each layer by its
// mode) into dst, which covers the paper, over the canvas colour: opaque while it is shown, else
// with alpha 0. No grid or other overlay: what a person sees of the picture. False when dst is
// empty.
bool composeShownPaper(TPaper &paper, TMTC &dst);
// The same for one stroke step: layer act is read from the flow image.
void composeStrokeOpaque(TPaper &paper, TFlowImage &flow, const sBox &box, int32_t act);
void composeStrokeTransparent(TPaper &paper, TFlowImage &flow, const sBox &box, int32_t act);

// A layer dithers: its blend draws one random sequence over the box it is given, so that the
// display depends on how its changes are cut into boxes.
bool anyLayerDithers(const TPaper &paper);

// Recomposes the box by the canvas-colour state, then with updateCache refreshes the zoom caches
// over it. With the caches, the box is composed a band of rows at a time and each band reduced
// into the caches while it is still in the processor's caches (unless a layer dithers: its one
// random sequence runs over the whole box): on one thread band after band, on several the bands
// at once (CZoomCacheBands).
void UpdateVRAMPart(TPaper &paper, const sBox &box, bool grid, bool updateCache);
// UpdateVRAMPart as it was first written: the whole box composed, then the caches refreshed over
// it; the same pixels (tests hold the two together).
void UpdateVRAMPartReference(TPaper &paper, const sBox &box, bool grid, bool updateCache);
void UpdateVRAMPart(TPaper &paper, int32_t x, int32_t y, int32_t w, int32_t h, bool grid,
                    bool updateCache);
// The whole display image, then the owner's view is invalidated without erasing.
void UpdateVRAM(TPaper &paper, bool grid, bool updateCache);
// Every box of boxes composed (with the grid) and then the zoom caches refreshed once over all of
// them, updateZoomCache(paper, boxes): on several work threads the bands of all the boxes go to
// them in one pass. For many small boxes. These are not always the pixels of UpdateVRAMPart of
// each box in turn: with the canvas colour hidden, a cache pixel whose taps are all transparent
// keeps the colour bytes it had, and a refresh box by box would first have reduced one straddling
// two boxes from the second box's pixels before they were composed anew. Only the colour bytes of
// fully transparent cache pixels can differ; what is shown is the same.
void UpdateVRAMParts(TPaper &paper, const std::vector<sBox> &boxes);

// ---- recompose, repaint and refresh after an edit

// With the canvas colour hidden the mixed view image (when it has pixels) is filled with the
// view background first; then the whole display image as below.
void dispatchView(TPaper &paper, int32_t idx);
// Recomposes r (with the zoom caches), repaints it in the owner window, refreshes layer idx's
// thumbnail and the navigator over it, and, when idx is not the active layer, its layer row.
void dispatchView(TPaper &paper, int32_t idx, const sRect &r);
// The same for only what layer idx's image traces: each trace rectangle moved onto the paper,
// clipped to the display image and, with r, to r; the thumbnails only with prv.
void dispatchViewFast(TPaper &paper, int32_t idx, const sRect *r, bool prv);
// dispatchViewFast for a layer just put into the picture (a copy of another): the display changes
// only under the blocks it draws, so only those bands of block rows (traceBands) are recomposed;
// the repaint and the navigator follow its trace rectangles as dispatchViewFast's do, and its own
// thumbnail is the one the copy was made with. While a layer dithers, dispatchViewFast itself:
// the noise follows the boxes composed.
void dispatchAddedLayerView(TPaper &paper, int32_t idx, bool prv);
// Where a layer changes the display by coming into the picture or leaving it, when it draws only
// itself (CLayerMngr::drawsOnlyItself): the bands of block rows it draws (traceBands) and its trace
// rectangles, on the paper and cut to the display image.
struct SDrawnParts
{
    std::vector<sBox> bands;
    std::vector<sRect> rects;
};
SDrawnParts drawnPartsOnPaper(TPaper &paper, CLayerData &ld);
// The bands composed in one pass and the rectangles repainted; their union, if any.
std::optional<sRect> dispatchDrawnParts(TPaper &paper, const SDrawnParts &parts);
