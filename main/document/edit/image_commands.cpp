#include "document/edit/image_commands.h"

#include "core/image/canvas.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/edit/geometry_layers.h"
#include "document/edit/layer_geometry.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/masked_area.h"
#include "document/edit/turn_over.h"
#include "document/events/event_record_guard.h"
#include "document/files/new_document.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <new>
#include <vector>

const char16_t *const kLayerCommandFailedMessage = u"Failed to execute layer command!";

namespace {

using enum udCmdName;

bool isOneLayerKind(udCmdName cn)
{
    return cn == udcnCmdFlipLR || cn == udcnCmdFlipTB || cn == udcnCmdNot || cn == udcnCmdRot180;
}

bool isSeveralLayerKind(udCmdName cn)
{
    return cn == udcnCmdVisFlipLR || cn == udcnCmdVisFlipTB || cn == udcnCmdVisNot ||
           cn == udcnCmdVisRot180;
}

// The one-layer kind a several-layer kind acts as.
udCmdName oneLayerKind(udCmdName cn)
{
    return isSeveralLayerKind(cn) ? udCmdName(int(cn) - 5) : cn;
}

// The packet codes by kind, in the order left-right, top-bottom, invert, half turn.
uint8_t codeOf(udCmdName cn, uint8_t flipLR, uint8_t flipTB, uint8_t invert, uint8_t half)
{
    switch (oneLayerKind(cn)) {
    case udcnCmdFlipLR:
        return flipLR;
    case udcnCmdFlipTB:
        return flipTB;
    case udcnCmdNot:
        return invert;
    default:
        return half;
    }
}

// A scaled layer is at most as large as a paper may be: the sizes come from outside too.
bool zoomSideOk(int32_t v)
{
    return v >= 1 && v <= kMaxPaperSide;
}

void warnCommandFailed()
{
    showWarning(QString::fromUtf16(kLayerCommandFailedMessage));
}

void keepUndo(TPaper &paper, bool pushed)
{
    if (!pushed)
        disposeUndoAll(paper);
}

// The work image bound to layer idx (reloaded with force).
void bindFlow(TPaper &paper, TFlowImage *flow, int32_t idx, bool force)
{
    if ((flow = flowOrOwner(paper, flow)))
        paper.setFlow(*flow, idx, force);
}

// After a whole-layer change: modified, recomposed, previews, work image reloaded. The change
// stands: what runs short of memory here is drawn later.
void afterLayerChange(TPaper &paper, TFlowImage *flow, int32_t idx)
{
    paper.setModified(true);
    CRedrawAfterChange redraw;
    redraw([&] { UpdateVRAM(paper, true, true); });
    redraw([&] { PreviewRefresh(paper, false, idx, paper.m_paperSize); });
    redraw([&] { bindFlow(paper, flow, idx, true); });
}

// A one-layer command short of memory: a turn over names itself, as the image's turns do.
void warnLayerCmdShort(udCmdName cn)
{
    if (isTurnOverKind(cn))
        showMemoryWarning(turnOverFailureMessage(cn));
    else
        err_memHandler();
}

// A one-layer command on the whole image that could not be made: a turn over fails only for
// want of memory, and says so.
void warnLayerCmdFailed(udCmdName cn)
{
    if (isTurnOverKind(cn))
        warnLayerCmdShort(cn);
    else
        warnCommandFailed();
}

// The box of layer ld's image as a canvas of its own.
bool boxToCanvas(const CBlockVMTC &img, const sBox &box, TMTC &tc)
{
    if (!tc.Resize(box.w, box.h))
        return false;
    for (int32_t y = 0; y < box.h; ++y) {
        sBGRA *d = tc.seek32(0, y);
        for (int32_t x = 0; x < box.w; ++x)
            d[x].all = img.getColor(box.x + x, box.y + y);
    }
    return true;
}

bool transformCanvas(TMTC &tc, udCmdName cn)
{
    sBox all = boxFromSize(tc.FPSZ());
    switch (cn) {
    case udcnCmdFlipLR:
        return tc.flipLR(all);
    case udcnCmdFlipTB:
        return tc.flipTB(all);
    case udcnCmdNot:
        return tc.effectXor(all, 0x00FFFFFF);
    case udcnCmdRot180:
        return tc.rot180(all);
    default:
        return false;
    }
}

// Puts a turned or scaled copy of layer idx in its place; the record keeps the old layer.
// Whatever runs short of memory before the point of no return leaves the document and its
// recording as they were, and the person is told.
template <class Record, class Build>
bool replaceLayerUnguarded(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo,
                           const QString &what, const Record &record, const Build &build)
{
    CLayerData *ld = paper.getLayerData(idx);
    if (!ld)
        return false;
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] { return record(paper.eventMngr()); }))
        return false;
    std::unique_ptr<CLayerData> nl = build(paper.m_paperSize, *ld);
    if (!nl) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    if (!replaceWithFittedLayer(paper.m_paperSize, nl)) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    // The work image is made large enough for the new image before anything changes: grown
    // afterwards, a shortage would leave it smaller than the layer it is then bound to.
    TFlowImage *work = flowOrOwner(paper, flow);
    TFlowImage::SSizeBuffers grown;
    if (work && nl->imageTC && !work->prepareSize(nl->imageTC->FPSZ(), false, grown)) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    CLayerMngr &lmg = paper.layerMngr();
    std::unique_ptr<CLayerData> old = lmg.replaceLayerData(idx, nl);
    if (!old)
        return false;
    guard.commit();
    if (work)
        work->applySize(grown);
    if (undo) {
        // n2 stands for the document: the record only needs it to be there.
        if (pushUndo(paper, CUndoObj(old.get()), udcnComplexReplaceLayer, idx, lmg.index2id(idx), 1,
                     0))
            static_cast<void>(old.release());
        else
            disposeUndoAll(paper);
    }
    paper.setModified(true);
    CRedrawAfterChange redraw;
    redraw([&] { bindFlow(paper, flow, idx, true); });
    redraw([&] { dispatchView(paper, idx); });
    return true;
}

// The steps are taken as they are (no std::function to make), so that nothing allocates outside
// the guard.
template <class Record, class Build>
bool replaceLayerBy(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo, const QString &what,
                    const Record &record, const Build &build)
{
    try {
        return replaceLayerUnguarded(paper, flow, idx, undo, what, record, build);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
}

// All or nothing: every target is changed, or none.
bool changeSeveralLayers(TPaper &paper, TFlowImage *flow, udCmdName cn, bool visibleOnly, bool undo)
{
    CLayerData *act = paper.getActiveLayerData();
    if (!isSeveralLayerKind(cn) || !act)
        return false;
    const uint8_t code = visibleOnly ? codeOf(cn, 16, 17, 19, 18) : codeOf(cn, 32, 33, 35, 34);
    // The targets and the identities the undo record keeps are had before anything changes.
    std::vector<CLayerData *> targets;
    SUndoExtras extras;
    try {
        for (int32_t i = 0; i < paper.getLayerCount(); ++i)
            if (CLayerData *ld = paper.getLayerData(i); !visibleOnly || ld->visible) {
                targets.push_back(ld);
                extras.ids.push_back(ld->uniqueID);
            }
    } catch (const std::bad_alloc &) {
        showMemoryWarning(turnOverFailureMessage(oneLayerKind(cn)));
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo,
                     [&] { return paper.eventMngr().pushEventGlobalCmd(code); }))
        return false;
    // An inversion changes whole blocks where they are and needs no memory; a turn over gives
    // every layer a new image, all of them or, when memory runs short, none.
    bool ok = true;
    if (oneLayerKind(cn) == udcnCmdNot) {
        for (CLayerData *ld : targets)
            ok = applyLayerCmd(*ld, cn, *ld->imageTC, ld->imageBox()) && ok;
    } else if (turnOverLayers(targets, oneLayerKind(cn)) == eConversion::unchanged) {
        showMemoryWarning(turnOverFailureMessage(oneLayerKind(cn)));
        return false;
    }
    guard.commit();
    if (undo) {
        sBox box = act->imageBox();
        keepUndo(paper, pushUndo(paper, *act, box, cn, std::move(extras)));
    }
    paper.setModified(true);
    CRedrawAfterChange redraw;
    for (CLayerData *ld : targets)
        redraw([&] { ld->updatePreview(); });
    redraw([&] { UpdateVRAM(paper, true, true); });
    redraw([&] { return activateAfterChange(paper, flow, paper.ActiveLayer(), true); });
    return ok;
}

bool severalLayerCmd(TPaper &paper, TFlowImage *flow, udCmdName cn, bool visibleOnly, bool undo)
{
    return refusedShortOfMemory(undo, kEditMemoryMessage, [&] {
        return changeSeveralLayers(paper, flow, cn, visibleOnly, undo);
    });
}

// Layer ld turned by a quarter: its new image (iw x ih -> ih x iw), view position and size.
struct STurned
{
    CLayerData *ld;
    std::unique_ptr<CBlockVMTC> image;
    sPos viewPos;
};

bool turnLayer(STurned &t, const sSize &S, bool right)
{
    const CBlockVMTC &img = *t.ld->imageTC;
    t.image = std::make_unique<CBlockVMTC>(img.height(), img.width());
    if (!t.image->isEnable() || !img.rot90({0, 0}, *t.image, right))
        return false;
    t.image->shrinkMemory();
    const sPos vp = t.ld->viewPos;
    t.viewPos =
        right ? sPos{img.height() - (vp.y + S.y), vp.x} : sPos{vp.y, img.width() - (vp.x + S.x)};
    return true;
}

} // namespace

// ---- one layer, whole image

namespace {

// All or nothing: the layer is changed whole or not at all before anything stands.
bool changeOneLayer(TPaper &paper, TFlowImage *flow, int32_t index, udCmdName cn, bool undo)
{
    CLayerData *ld = paper.getLayerData(index);
    cn = oneLayerKind(cn);
    if (!ld || !isOneLayerKind(cn))
        return false;
    // The work image is bound to the layer only once it has changed (afterLayerChange): bound
    // before, a change that then fails would leave it holding another layer than before.
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] {
            return paper.eventMngr().pushEventLayerCmd(index, index, codeOf(cn, 32, 33, 35, 34));
        }))
        return false;
    if (!applyLayerCmd(*ld, cn, *ld->imageTC, ld->imageBox())) {
        warnLayerCmdFailed(cn);
        return false;
    }
    guard.commit();
    if (undo)
        keepUndo(paper, UndoStock(paper, index, cn));
    afterLayerChange(paper, flow, index);
    return true;
}

} // namespace

bool eventLayerCmd(TPaper &paper, TFlowImage *flow, int32_t index, udCmdName cn, bool undo)
{
    return refusedShortOfMemory(undo, kEditMemoryMessage,
                                [&] { return changeOneLayer(paper, flow, index, cn, undo); });
}

bool orgEventLayerUpsideDown(TPaper &paper, TFlowImage *flow, int32_t index, bool undo)
{
    return eventLayerCmd(paper, flow, index, udcnCmdFlipTB, undo);
}

bool orgEventLayerMirror(TPaper &paper, TFlowImage *flow, int32_t index, bool undo)
{
    return eventLayerCmd(paper, flow, index, udcnCmdFlipLR, undo);
}

bool orgEventLayerNegaposi(TPaper &paper, TFlowImage *flow, int32_t index, bool undo)
{
    return eventLayerCmd(paper, flow, index, udcnCmdNot, undo);
}

bool orgEventLayer180(TPaper &paper, TFlowImage *flow, int32_t index, bool undo)
{
    return eventLayerCmd(paper, flow, index, udcnCmdRot180, undo);
}

// ---- one layer, inside the selection

namespace {

// All or nothing: the blocks under the box are had before anything is recorded.
bool changeOneLayerInside(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, udCmdName cn,
                          bool noprt, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    cn = oneLayerKind(cn);
    if (!ld || !isOneLayerKind(cn))
        return false;
    const CMaskData *md =
        paper.maskMngr().getMask(midx < 0 ? paper.maskMngr().getCurIndex() : midx);
    sRect sel;
    if (!CMaskData::hasMask(md) || !md->getMaskEnbRect(sel))
        return eventLayerCmd(paper, flow, idx, cn, undo);
    sBox box = rectToBox(sel);
    boxOffset(box, ld->viewPos.x, ld->viewPos.y);
    if (!boxClipToSize(box, ld->imageTC->FPSZ())) {
        warnCommandFailed();
        return false;
    }
    TMTC tc;
    // The blocks under the box are had first: the write-back through the mask then cannot stop
    // part-way, after the record and the undo stock. The work image is bound to the layer only
    // once it has changed. The record of undo keeps those that held one colour without memory so.
    std::vector<sPos> bare;
    if (!boxToCanvas(*ld->imageTC, box, tc) || !transformCanvas(tc, cn) ||
        !commitLayerArea(*ld->imageTC, box, undo ? &bare : nullptr)) {
        warnLayerCmdShort(cn);
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] {
            return paper.eventMngr().pushEventLayerCmdEx(idx, midx, noprt ? 1 : 0, 0,
                                                         codeOf(cn, 48, 49, 51, 50));
        }))
        return false;
    if (undo) {
        sBox stocked = box;
        keepUndo(paper, undoStockPartOfBare(paper, idx, stocked, udcnImageBox, bare));
    }
    const sBox whole = boxFromSize(tc.FPSZ());
    const bool ok = noprt ? pasteThroughMask(*ld, tc, box.pos(), md, whole)
                          : pasteThroughMaskKeepAlpha(*ld, tc, box.pos(), md, whole);
    if (ok) {
        guard.commit();
    } else if (undo && paper.undoMngrEx()) {
        // The stocked record would undo a change that was not made (its event goes with the
        // guard).
        paper.undoMngrEx()->popUndo();
    }
    paper.setModified(true);
    CRedrawAfterChange redraw;
    redraw([&] { bindFlow(paper, flow, idx, true); });
    redraw([&] { dispatchView(paper, idx); });
    return ok;
}

} // namespace

bool eventLayerCmdEx(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, udCmdName cn,
                     bool noprt, bool undo)
{
    return refusedShortOfMemory(undo, kEditMemoryMessage, [&] {
        return changeOneLayerInside(paper, flow, idx, midx, cn, noprt, undo);
    });
}

bool eventLayerFlipLR(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo)
{
    return eventLayerCmdEx(paper, flow, idx, -1, udcnCmdFlipLR, !isLayerMaskProtected(paper, idx),
                           undo);
}

bool eventLayerFlipTB(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo)
{
    return eventLayerCmdEx(paper, flow, idx, -1, udcnCmdFlipTB, !isLayerMaskProtected(paper, idx),
                           undo);
}

bool eventLayerNega(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo)
{
    return eventLayerCmdEx(paper, flow, idx, -1, udcnCmdNot, !isLayerMaskProtected(paper, idx),
                           undo);
}

bool eventLayerRot180(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo)
{
    return eventLayerCmdEx(paper, flow, idx, -1, udcnCmdRot180, !isLayerMaskProtected(paper, idx),
                           undo);
}

// ---- one layer replaced

bool eventLayerRotate90(TPaper &paper, TFlowImage *flow, int32_t idx, bool right, bool undo)
{
    return replaceLayerBy(
        paper, flow, idx, undo, QStringLiteral("回転"),
        [&](CEventMngr &ev) { return ev.pushEventLayerCmd(idx, 0, right ? 36 : 37); },
        [&](const sSize &S, const CLayerData &ld) { return makeRotated90Layer(S, ld, right); });
}

bool eventLayerRotate(TPaper &paper, TFlowImage *flow, int32_t idx, float deg, bool undo)
{
    return replaceLayerBy(
        paper, flow, idx, undo, QStringLiteral("回転"),
        [&](CEventMngr &ev) {
            return ev.pushEventLayerCmdEx(idx, 0, std::bit_cast<uint32_t>(deg), 0, 38);
        },
        [&](const sSize &S, const CLayerData &ld) { return makeRotatedLayer(S, ld, deg); });
}

bool eventLayerRotate2(TPaper &paper, TFlowImage *flow, int32_t idx, float deg, bool undo)
{
    return replaceLayerBy(
        paper, flow, idx, undo, QStringLiteral("回転"),
        [&](CEventMngr &ev) {
            return ev.pushEventLayerCmdEx(idx, 0, std::bit_cast<uint32_t>(deg), 0, 40);
        },
        [&](const sSize &S, const CLayerData &ld) { return makeRotatedLayer2(S, ld, deg); });
}

bool eventLayerZoom(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t w, int32_t h, bool undo)
{
    if (!zoomSideOk(w) || !zoomSideOk(h))
        return false;
    return replaceLayerBy(
        paper, flow, idx, undo, QStringLiteral("拡大縮小"),
        [&](CEventMngr &ev) {
            return ev.pushEventLayerCmdEx(idx, 0, uint32_t(w), uint32_t(h), 39);
        },
        [&](const sSize &S, const CLayerData &ld) { return makeZoomedLayer(S, ld, w, h); });
}

bool eventLayerZoom2(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t w, int32_t h, bool undo)
{
    if (!zoomSideOk(w) || !zoomSideOk(h))
        return false;
    return replaceLayerBy(
        paper, flow, idx, undo, QStringLiteral("拡大縮小"),
        [&](CEventMngr &ev) {
            return ev.pushEventLayerCmdEx(idx, 0, uint32_t(w), uint32_t(h), 41);
        },
        [&](const sSize &S, const CLayerData &ld) { return makeZoomedLayer2(S, ld, w, h); });
}

// ---- several layers

bool eventVisLayerCmd(TPaper &paper, TFlowImage *flow, udCmdName cn, bool undo)
{
    return severalLayerCmd(paper, flow, cn, true, undo);
}

bool eventAllLayerCmd(TPaper &paper, TFlowImage *flow, udCmdName cn, bool undo)
{
    return severalLayerCmd(paper, flow, cn, false, undo);
}

bool EventEditUpsideDown(TPaper &paper, TFlowImage *flow, bool all)
{
    return severalLayerCmd(paper, flow, udcnCmdVisFlipTB, !all, true);
}

bool EventEditMirror(TPaper &paper, TFlowImage *flow, bool all)
{
    return severalLayerCmd(paper, flow, udcnCmdVisFlipLR, !all, true);
}

bool EventEditNegaPosi(TPaper &paper, TFlowImage *flow, bool all)
{
    return severalLayerCmd(paper, flow, udcnCmdVisNot, !all, true);
}

bool EventEdit180(TPaper &paper, TFlowImage *flow, bool all)
{
    return severalLayerCmd(paper, flow, udcnCmdVisRot180, !all, true);
}

// ---- the whole image turned

bool turnPaperByQuarter(TPaper &paper, bool right)
{
    const sSize S = paper.m_paperSize;
    std::vector<STurned> turned;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        turned.push_back({paper.getLayerData(i), nullptr, {}});
        if (!turnLayer(turned.back(), S, right))
            return false;
    }
    // So do the paper's buffers of the turned size: nothing below can fail part-way.
    SPaperBuffers buffers;
    sSize largest{0, 0};
    for (const STurned &t : turned)
        largest = {std::max(largest.x, t.image->width()), std::max(largest.y, t.image->height())};
    if (!makePaperBuffers(paper, nullptr, S.y, S.x, largest, buffers))
        return false;
    for (STurned &t : turned) {
        t.ld->replaceImage(std::move(t.image));
        t.ld->viewPos = t.viewPos;
        t.ld->viewSize = {S.y, S.x};
    }
    CRedrawAfterChange redraw;
    for (STurned &t : turned)
        redraw([&] {
            if (!t.ld->resizePreview())
                return false;
            t.ld->updatePreview();
            return true;
        });
    changePaperSize(paper, buffers);
    return true;
}

bool doRot90(TPaper &paper, bool right)
{
    const QString what = QStringLiteral("回転");
    try {
        if (turnPaperByQuarter(paper, right))
            return true;
        showMemoryWarning(memoryFailureMessage(what));
    } catch (const std::bad_alloc &) {
        showMemoryWarning(memoryFailureMessage(what));
    } catch (const std::exception &) {
        showWarning(exceptionFailureMessage(what));
    }
    return false;
}

namespace {

// All or nothing: every layer and the paper's buffers are made turned before any is replaced.
bool turnPaper(TPaper &paper, TFlowImage *flow, bool right, bool undo)
{
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo,
                     [&] { return paper.eventMngr().pushEventGlobalCmd(right ? 4 : 5); }))
        return false;
    if (!doRot90(paper, right))
        return false;
    guard.commit();
    if (undo)
        keepUndo(paper, pushUndo(paper, CUndoObj(&paper), udcnComplexRot90All, paper.ActiveLayer(),
                                 right ? 1 : 0, 0, 0));
    paper.setModified(true);
    CRedrawAfterChange redraw;
    redraw([&] { UpdateVRAM(paper, true, true); });
    redraw([&] { return activateAfterChange(paper, flow, paper.ActiveLayer(), true); });
    return true;
}

} // namespace

bool EventEditRotate(TPaper &paper, TFlowImage *flow, bool right, bool undo)
{
    return refusedShortOfMemory(undo, kEditMemoryMessage,
                                [&] { return turnPaper(paper, flow, right, undo); });
}
