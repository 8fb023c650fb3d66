#include "document/edit/layer_undo.h"

#include "core/mask/mask_manager.h"
#include "document/edit/canvas_undo.h"
#include "document/edit/edit_ops.h"
#include "document/edit/geometry_layers.h"
#include "document/events/event_manager.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/paper/redraw_after_change.h"
#include "document/undo/undo_manager.h"
#include "document/undo/undo_stock.h"
#include "document/undo/undo_structure.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <new>

using F = udUpdateFlag;

namespace {

const char16_t *const kEventMismatch = u"イベント記録に問題が検出されました!";

// While recording, the recorder must hold at least as many undoable (redoable) events as the
// manager holds records, or a step would move one history without the other. Undo trims the
// manager to its limit first, as records past it may be what the recorder's ring lost.
bool historiesInStep(TPaper &paper, bool redo)
{
    CEventMngr &ev = paper.eventMngr();
    CUndoMngrEx *um = paper.undoMngrEx();
    if (!ev.isRecording() || !um)
        return true;
    if (!redo && ev.getUndoCnt() < um->getUndoCnt()) {
        showWarning(QStringLiteral("イベント状態の問題を修正しました!"));
        um->cleanUndoLimit();
    }
    const bool ok =
        redo ? ev.getRedoCnt() >= um->getRedoCnt() : ev.getUndoCnt() >= um->getUndoCnt();
    if (!ok) {
        showWarning(QString::fromUtf16(kEventMismatch));
        disposeUndoAll(paper);
    }
    return ok;
}

// The recorder's step, after the layer list's: one that runs short is one that failed.
bool stepEvents(CEventMngr &ev, bool redo)
{
    try {
        return redo ? ev.redoEvent() : ev.undoEvent();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// The largest width and height among the layer images a step can leave in the document: those
// it holds now and those the record keeps to put back.
sSize layersAtMostAfter(const TPaper &paper, const CUndoData &rec)
{
    sSize m{0, 0};
    const auto grow = [&m](const CLayerData *ld) {
        if (ld && ld->imageTC) {
            m.x = std::max(m.x, ld->imageTC->width());
            m.y = std::max(m.y, ld->imageTC->height());
        }
    };
    for (int32_t i = 0; i < paper.getLayerCount(); ++i)
        grow(paper.getLayerData(i));
    grow(rec.dataObj.layer());
    grow(rec.dataLayer2);
    if (const TUndoLayerList *list = rec.dataObj.layerList())
        for (const auto &ld : *list)
            grow(ld.get());
    if (const CLayerMngr *kept = rec.dataObj.layerMngr())
        for (int32_t i = 0; i < kept->getLayerCount(); ++i)
            grow(kept->getLayer(i));
    return m;
}

// The work image's new image and channel for the step, had before the step changes anything, or
// the step is refused whole: had afterwards, a shortage would leave the image of its size
// before beside layers the step changed.
// - A step that changes the canvas fits the image to the largest layer image it leaves
//   (dispatchCanvasSize): a move's grown layer undone beside an image that still had its size,
//   or redone beside one too small for it. The canvas records (turn, size, resolution, crop) make
//   theirs with the new paper's.
// - Any other step binds the image to the layer it concerns or to the active one, growing it to
//   hold that layer: a stroke fits the image to its own layer, and a wider layer put back or
//   made active by the step found no room. A step on layers (which layer is active after it is
//   the restore's to say) grows it to hold every layer the step can leave; one on a layer's
//   pixels or attributes, to hold that layer.
bool prepareWorkFit(TPaper &paper, TFlowImage *flow, const CUndoData *top,
                    TFlowImage::SSizeBuffers &out)
{
    flow = flowOrOwner(paper, flow);
    if (!flow || !top)
        return true;
    if (top->getUpdateType().has(F::udutCanvas)) {
        if (isCanvasUndoCommand(top->cmdName))
            return true;
        const std::optional<sSize> after = layersMaxAfterRestore(*top, paper.layerMngr());
        if (!after || after->x < 1 || after->y < 1)
            return true;
        return flow->prepareSize(*after, true, out);
    }
    sSize need{0, 0};
    if (top->dataType == udDataType::uddtComplex || top->dataType == udDataType::uddtMask) {
        need = layersAtMostAfter(paper, *top);
    } else if (const CLayerData *ld = paper.getLayerData(paper.layerMngr().findLayer(top->layerID));
               ld && ld->imageTC) {
        need = ld->imageTC->FPSZ();
    }
    const sSize cur = flow->image().FPSZ();
    if (!flow->image().isEnable() || (need.x <= cur.x && need.y <= cur.y))
        return true;
    return flow->prepareSize(need, false, out);
}

// One step of both histories; the refresh follows whatever the event step answered.
bool stepHistories(TPaper &paper, TFlowImage *flow, int32_t &index, sRect &rect, bool redo)
{
    const WaitCursor wait;
    if (!historiesInStep(paper, redo))
        return false;
    CUndoMngrEx *um = paper.undoMngrEx();
    CUndoData *top = nullptr;
    const bool added = (redo ? um->getTopRedo(top) : um->getTopUndo(top)) &&
                       (top->cmdName == udCmdName::udcnComplexAddLayer ||
                        top->cmdName == udCmdName::udcnComplexPasteLayer);
    udUpdateType ut;
    index = paper.ActiveLayer();
    // What the work image holds before the step changes any layer: a load after it writes only
    // where the layer it loads differs.
    const std::optional<CBlockVMTC::SBlockStates> held = heldBlocks(paper, flow);
    TFlowImage::SSizeBuffers fitted;
    if (!prepareWorkFit(paper, flow, top, fitted))
        throw std::bad_alloc(); // nothing changed: refused with the step's memory warning
    const bool applied = redo ? paper.layerMngr().doRedo(*um, index, rect, ut)
                              : paper.layerMngr().doUndo(*um, index, rect, ut);
    if (!applied)
        return false;
    if (TFlowImage *work = flowOrOwner(paper, flow))
        work->applySize(fitted);
    // The stroke's protection is the active layer's: a step that gave the layer its protection
    // back (or took it) gives the stroke the same, as making the layer active does, or the next
    // drawing would protect what its replay does not.
    if (TStroke *st = paper.getActiveStroke())
        if (const CLayerData *ld = paper.getActiveLayerData())
            st->m_bProtectMask = ld->maskProtected;
    if (added) {
        // An added or pasted layer took the next default name: its undo gives the number back,
        // so that the next layer is named as the stream without the undone step names it.
        CLayerMngr &lm = paper.layerMngr();
        lm.setTotalNum(lm.getTotalNum() + (redo ? 1 : -1));
    }
    CEventMngr &ev = paper.eventMngr();
    if (ev.isRecording()) {
        if (!stepEvents(ev, redo)) {
            // The layer list already changed: keep it, but neither history may step over it.
            showWarning(redo ? QStringLiteral("failed to redo event!")
                             : QStringLiteral("failed to undo event!"));
            disposeUndoAll(paper);
        }
        if (!redo)
            ev.disableEnbStat(true);
    }
    // The step's inverse found no room in the other list, which the manager emptied: the recorder
    // could step back over a step the manager no longer holds, so neither history keeps any.
    if (um->otherListLost())
        disposeUndoAll(paper);
    // The step stands from here on: what runs short while redrawing it is drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { refreshAfterUndo(paper, flow, index, rect, ut, redo, held ? &*held : nullptr); });
    return true;
}

// The work image is bound to the active layer, not to the layer the step concerned: a step that
// moved another layer on the page would otherwise leave the next stroke drawing on that one.
void refreshCanvas(TPaper &paper, TFlowImage *flow, udUpdateType ut)
{
    dispatchCanvasSize(paper, flow, paper.ActiveLayer(), ut.has(F::udutRepos));
    if (ut.has(F::udutAnts)) {
        invalidateView(paper, false);
        CRedrawAfterChange ants;
        ants([&] { return paper.maskMngr().createAnts(paper.m_paperSize, -1); });
    }
}

// Outside the parts whose blend changed, the display image stays as it was: true when the step
// knew those parts and the layer composes by its blocks alone (the newer blends, no clipping
// group around it, no dither, whose one random sequence runs over the whole box). A block no
// blend draws leaves the display as it was with the canvas colour hidden too: with it hidden,
// the undo of a layer deleted from a print-size page recomposed the whole layer, for seconds.
bool composesByBlocks(TPaper &paper, int32_t index)
{
    if (!paper.isDrawProcNew())
        return false;
    const CLayerMngr &lm = paper.layerMngr();
    if (lm.countClipMember(index) != 0 || lm.isUnderLayerClip(index) || lm.isClippingGroup(index))
        return false;
    for (int32_t i = 0; i <= paper.MaxLayer(); ++i) {
        const CLayerData *ld = paper.getLayerData(i);
        if (ld && ld->ditherEnable)
            return false;
    }
    return true;
}

// dispatchView of r (paper coordinates) when only the shown parts (layer coordinates, moved by
// ofs) changed on the display: those are recomposed and repainted, the layer's thumbnail and the
// navigator follow the whole of r. False, nothing done, when the step did not know the parts.
bool dispatchShownChange(TPaper &paper, int32_t index, const sRect &r, sPos ofs)
{
    const CUndoMngrEx *um = paper.undoMngrEx();
    const SShownChange *shown = um ? um->shownChange() : nullptr;
    if (!shown || !composesByBlocks(paper, index))
        return false;
    const auto onPaper = [&](sRect t) {
        rectOffset(t, -ofs.x, -ofs.y);
        return rectIntersect(t, r) ? std::optional<sRect>(t) : std::nullopt;
    };
    SDrawnParts parts;
    for (int32_t k = 0; k < shown->rects.cnt; ++k)
        if (std::optional<sRect> t = onPaper(shown->rects.rects[size_t(k)]))
            parts.rects.push_back(*t);
    if (shown->bands) {
        // Only the bands are composed, all in one pass; the repaint follows the rectangles.
        const sRect whole = rectFromSize(paper.vram().FPSZ());
        for (const sRect &band : *shown->bands)
            if (std::optional<sRect> t = onPaper(band); t && rectIntersect(*t, whole))
                parts.bands.push_back(rectToBox(*t));
        dispatchDrawnParts(paper, parts);
    } else {
        for (const sRect &t : parts.rects) {
            UpdateVRAMPart(paper, rectToBox(t), true, true);
            updateViewPart(paper, paper.owner(), t);
        }
    }
    PreviewRefresh(paper, false, index, r);
    if (index != paper.ActiveLayer())
        appRefreshLayerRow(paper, index);
    return true;
}

} // namespace

void refreshAfterUndo(TPaper &paper, TFlowImage *flow, int32_t index, sRect &rect, udUpdateType ut,
                      bool redo, const CBlockVMTC::SBlockStates *held)
{
    flow = flowOrOwner(paper, flow);
    if (ut.has(F::udutCanvas)) {
        refreshCanvas(paper, flow, ut);
        return;
    }
    // A structural step leaves other layers at the indices the work image knew: reload it.
    const bool structural = ut.has(F::udutLayer) || ut.has(F::udutAll);
    // Whether the work image was just loaded whole from the active layer: a print-size page's
    // second copy of the layer over the same pixels would cost as much as the rest of the step.
    bool loadedWhole = false;
    if (index != paper.ActiveLayer() && !ut.has(F::udutNoActiveLayer)) {
        // A work image bound to the layer afterwards holds all of its pixels (setActiveLayer).
        loadedWhole = EventLayerActive(paper, flow, index, structural, held) && flow &&
                      flow->layerIdx() == paper.ActiveLayer();
    } else if (structural && flow) {
        loadedWhole = paper.setFlow(*flow, paper.ActiveLayer(), true, held);
    }
    if (ut.has(F::udutActSize)) {
        // The active layer's whole image, and whatever more the step named in its coordinates
        // (the lower layer a merge down stood for reaches beyond the upper one).
        if (const CLayerData *ld = paper.getActiveLayerData()) {
            const sRect whole{0, 0, ld->imageBox().w, ld->imageBox().h};
            if (index == paper.ActiveLayer())
                rectUnion(rect, whole);
            else
                rect = whole;
        }
    }
    const bool reload = redo || index == paper.ActiveLayer();
    if (reload && !loadedWhole && !ut.has(F::udutNoRefreshFlow))
        RefreshFlow(paper, flow, paper.ActiveLayer(), &rect, false);
    if (ut.has(F::udutMask)) {
        if (ut.has(F::udutAnts)) {
            // Ants that cannot be found now are found at the next change of the selection.
            CRedrawAfterChange ants;
            ants([&] { return paper.maskMngr().createAnts(paper.m_paperSize, -1); });
        }
        if (ut.has(F::udutLayer))
            ut.exclude(F::udutMask);
        else
            invalidateView(paper, false);
        if (IPaperOwner *o = paper.owner())
            o->updateMaskView();
    }
    if (!ut.has(F::udutMask)) {
        if (!ut.has(F::udutNoChgView) && anyLayerDithers(paper) && paper.getLayerData(index)) {
            // A dithering layer draws one random sequence over the box it is composed in: a
            // part recomposed alone would show another pattern than the rest of the display.
            dispatchView(paper, index, rectFromSize(paper.vram().FPSZ()));
        } else if (ut.has(F::udutChgLayerView)) {
            if (!ut.has(F::udutNoChgView))
                dispatchViewFast(paper, index, nullptr, true);
        } else if (!ut.has(F::udutNoChgView) && paper.getLayerData(index)) {
            const sPos ofs = getLayerOfs(paper, index);
            const sRect r{rect.x0 - ofs.x, rect.y0 - ofs.y, rect.x1 - ofs.x, rect.y1 - ofs.y};
            if (!dispatchShownChange(paper, index, r, ofs))
                dispatchView(paper, index, r);
        }
        if (ut.has(F::udutAll))
            ut.include(F::udutLayer);
    }
    if (ut.has(F::udutLayer)) {
        if (IPaperOwner *o = paper.owner())
            o->updateLayerView();
    }
}

namespace {

// A step whose restore runs short of memory before it changes anything (the restores make what
// they need first) is not taken, and the person is told.
template <class Step> bool stepShortOfMemoryFails(const QString &what, Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc &) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
}

} // namespace

bool eventLayerUndo(TPaper &paper, TFlowImage *flow, int32_t &index, sRect &rect)
{
    if (!CanLayerUndo(paper, index))
        return false;
    if (!isUsingNewUndo(paper))
        return orgEventLayerUndo(paper, flow, index, rect);
    return stepShortOfMemoryFails(QStringLiteral("アンドゥ"),
                                  [&] { return stepHistories(paper, flow, index, rect, false); });
}

bool eventLayerRedo(TPaper &paper, TFlowImage *flow, int32_t &index, sRect &rect)
{
    if (!isUsingNewUndo(paper) || !canLayerRedo(paper, index))
        return false;
    return stepShortOfMemoryFails(QStringLiteral("リドゥ"),
                                  [&] { return stepHistories(paper, flow, index, rect, true); });
}

namespace {

// step with the manager's pops copying pixels instead of exchanging blocks.
template <class Step> bool withCopyingPops(TPaper &paper, Step step)
{
    CUndoMngrEx *um = paper.undoMngrEx();
    if (!um)
        return step();
    const bool was = um->blockExchange();
    um->setBlockExchange(false);
    const bool ok = step();
    um->setBlockExchange(was);
    return ok;
}

} // namespace

bool eventLayerUndoReference(TPaper &paper, TFlowImage *flow, int32_t &index, sRect &rect)
{
    return withCopyingPops(paper, [&] { return eventLayerUndo(paper, flow, index, rect); });
}

bool eventLayerRedoReference(TPaper &paper, TFlowImage *flow, int32_t &index, sRect &rect)
{
    return withCopyingPops(paper, [&] { return eventLayerRedo(paper, flow, index, rect); });
}

bool orgEventLayerUndo(TPaper &paper, TFlowImage *flow, int32_t index, sRect &rect)
{
    CLayerData *ld = paper.getLayerData(index);
    if (!ld || !CanLayerUndo(paper, index))
        return false;
    const WaitCursor wait;
    flow = flowOrOwner(paper, flow);
    if (flow)
        paper.setFlow(*flow, index, false);
    if (!ld->doUndo(flow ? &flow->image() : nullptr, rect))
        return false;
    dispatchView(paper, index, rect);
    if (flow)
        paper.setFlow(*flow, index, true);
    return true;
}
