/*
 * Starts, steers, ends and replays the one transform a document can have running, held in its
 * FFreeTransformer slot. An interactive start builds the object aside and moves it into the slot
 * once the mask, and for a layer the image, is lifted; drags and key moves then change it until
 * doTransformEnd commits or cancels. A replay goes through the same lifts and the same commit in a
 * single call, with corners from the record in place of a drag and without undo. After a commit or
 * cancel the slot is emptied only if ended() holds, since a shortage of memory can leave the
 * transform pending.
 */
#include "document/transform/transform_driving.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_packets.h"
#include "document/events/event_replay.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/transform/select_transform.h"
#include "document/undo/undo_stock.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"
#include "platform/system/environment.h"

#include <cmath>

namespace {

using enum udCmdName;

// Replayed corners: finite and within +-2^24 pixels.
constexpr float kCornerLimit = 16777216.0f;

// The limit itself passes: 16777216 is accepted, while the next float, 16777218, is refused. NaN
// and infinities fail the finite tests.
bool cornerOk(const sFPos &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kCornerLimit &&
           std::fabs(p.y) <= kCornerLimit;
}

// The kind of drag a pressed marker starts; kMarkerNone for no change.
int32_t dragKindOf(int32_t marker)
{
    if (marker == kMarkerCentre)
        return kTransDatum;
    if (marker >= 0 && marker < 8)
        return kTransHandle;
    if (marker == kMarkerInside)
        return kTransMove;
    if (marker == kMarkerNone)
        return kMarkerNone;
    // Whatever no test above has caught rotates, so a new marker value would start a rotation
    // until it gets a case of its own.
    return kTransRotate;
}

void startOptions(TPaper &paper, TSelectTransform &t)
{
    if (IPaperOwner *o = paper.owner())
        o->setTransPopup(paper.m_paperSize);
    t.initOptionFormValue();
    t.initParam();
}

// A record taking a mask; the mask is freed, and all undo with it, when the record cannot be kept.
bool pushMaskRecord(TPaper &paper, std::unique_ptr<CMaskData> md, udCmdName cn, int32_t n0,
                    int32_t n1, int32_t n2)
{
    // With undo off this counts as success, and the mask is freed as md goes out of scope.
    if (!isUndoEnable(paper))
        return true;
    // The record gets the raw pointer while md still owns the mask, so a refused push frees it
    // instead of leaking it. A null mask takes the failure path too.
    if (md && pushUndo(paper, CUndoObj(md.get()), cn, n0, n1, n2, 0)) {
        md.release(); // the record owns it now
        return true;
    }
    // Older records would no longer fit a document changed without a record of its own, so they
    // all go.
    disposeUndoAll(paper);
    return false;
}

} // namespace

bool canLayerTransform(const TPaper &paper)
{
    const CLayerData *ld = paper.getActiveLayerData();
    sRect vis;
    if (!ld || !ld->imageTC || !ld->imageTC->findVisibleRect(vis))
        return false;
    const CMaskData *md = paper.getActiveMaskData();
    sRect sel;
    // Without a selection, or with an empty rectangle, the visible pixels alone decide.
    if (!CMaskData::hasMask(md) || !md->getMaskEnbRect(sel) || sel.x1 <= sel.x0 || sel.y1 <= sel.y0)
        return true;
    // Brings the layer's rectangle into the selection's coordinates: with viewPos.x at -30, a
    // visible left edge of 10 becomes 40.
    rectOffset(vis, -ld->viewPos.x, -ld->viewPos.y);
    // Touching edges count as overlap.
    return sel.x0 <= vis.x1 && vis.x0 <= sel.x1 && sel.y0 <= vis.y1 && vis.y0 <= sel.y1;
}

bool doSelectTransform(TPaper &paper)
{
    if (paper.FFreeTransformer)
        return false;
    auto t = std::make_unique<TSelectTransform>(paper);
    if (!t->createFreeTransform())
        return false;
    // Nothing is in the slot yet, so a failed start only has to put back what t changed before t
    // is destroyed.
    if (!t->setTransMask()) {
        t->drawWnd();
        t->abandon();
        return false;
    }
    startOptions(paper, *t);
    paper.FFreeTransformer = std::move(t);
    return true;
}

bool doLayerTransform(TPaper &paper)
{
    if (paper.FFreeTransformer)
        return false;
    bool ok = false;
    bool shortOfMemory = false;
    if (canLayerTransform(paper)) {
        auto t = std::make_unique<TSelectTransform>(paper);
        // When the layer qualifies but its frame or lift fails, there is no fallback to the
        // selection alone; that is tried only when canLayerTransform says no.
        if (t->createFreeTransform()) {
            if (t->setTransMask() && t->setTransImage()) {
                startOptions(paper, *t);
                paper.FFreeTransformer = std::move(t);
                ok = true;
            } else {
                // A lift short of memory has its warning noted: the layer is not empty.
                shortOfMemory = t->liftShort();
                t->drawWnd();
                t->abandon();
            }
        }
    } else {
        ok = doSelectTransform(paper);
    }
    if (!ok) {
        if (!shortOfMemory)
            cannotTransformDialog(paper);
        paper.FFreeTransformer.reset();
    }
    return ok;
}

bool doTransformEnd(TPaper &paper, bool apply)
{
    std::unique_ptr<TSelectTransform> &t = paper.FFreeTransformer;
    if (!t)
        return false;
    WaitCursor hourglass;
    bool applied = false;
    // Applying a transform with FModify unset goes the way of a cancel, and the answer is then
    // false.
    if (apply && t->FModify)
        applied = t->transformApply(true);
    else
        t->transformCancel();
    // Short of memory, the transform stays pending (with the lifted pixels when even the way
    // back could not have its blocks).
    if (t->ended())
        t.reset();
    return applied;
}

void doTransformDragStart(TPaper &paper, const sPos &pos)
{
    TSelectTransform *t = paper.FFreeTransformer.get();
    if (!t)
        return;
    t->setMarkerTypeInPos(t->toCanvas(pos));
    const int32_t marker = t->FMarkerTypeNow;
    const int32_t kind = dragKindOf(marker);
    // A press on no marker keeps the former kind and the last pressed marker, but the drag still
    // starts.
    if (kind != kMarkerNone) {
        t->FTransformType = kind;
        t->FLastPressMarker = marker;
    }
    t->dragStart(pos);
}

void doTransformDrag(TPaper &paper, const sPos &pos, int32_t dx, int32_t dy)
{
    if (TSelectTransform *t = paper.FFreeTransformer.get())
        t->transform(pos, dx, dy);
}

void doTransformDragEnd(TPaper &paper)
{
    TSelectTransform *t = paper.FFreeTransformer.get();
    if (!t)
        return;
    WaitCursor hourglass;
    if (t->FIsTransformSelect)
        t->transformMask();
    // Moving the centre still runs the mapping but skips the repaint.
    if (t->FIsTransformImage && t->transformImage(false) && t->FTransformType != kTransDatum)
        t->repaintUpdateBox();
    t->dragEnd();
    // The frame as it stands now is what the next drag starts from.
    t->saveTransStartPoints();
}

void doTransformKeyMove(TPaper &paper, const sFPos &ofs)
{
    TSelectTransform *t = paper.FFreeTransformer.get();
    if (!t || !std::isfinite(ofs.x) || !std::isfinite(ofs.y))
        return;
    // Keys move no pointer: the pixels follow the frame even after the centre marker was pressed.
    t->FMarkerTypeNow = kMarkerNone;
    t->drawWnd();
    t->setTransformOfs(ofs);
    t->drawWnd();
    // Each key step is finished like a whole drag, so the pixels are mapped at once.
    doTransformDragEnd(paper);
    // Makes setOptionFormValue report the centre point; it ignores the offset passed. This has to
    // follow doTransformDragEnd, which skips the repaint for this kind.
    t->FTransformType = kTransDatum;
    t->setOptionFormValue(ofs.x, ofs.y);
    t->FTransformType = kTransNone;
}

void cannotTransformDialog(TPaper &)
{
    showWarningEx(QStringLiteral("レイヤー内に何も含まれていないため変形できません。"), nullptr,
                  QStringLiteral("警告 (%1)").arg(gAppTitle));
}

bool eventFreeTransform(TPaper &paper, const sFPos &topLeft, const sFPos &topRight,
                        const sFPos &bottomRight, const sFPos &bottomLeft, bool simple,
                        uint8_t code)
{
    if (paper.FFreeTransformer || (code != 32 && code != 56 && code != 57) ||
        !cornerOk(topLeft) || !cornerOk(topRight) || !cornerOk(bottomRight) ||
        !cornerOk(bottomLeft))
        return false;
    IPaperOwner *o = paper.owner();
    paper.FFreeTransformer = std::make_unique<TSelectTransform>(paper);
    TSelectTransform &t = *paper.FFreeTransformer;
    WaitCursor hourglass;
    if (o)
        o->UpdateOptionView(true);
    // Stands in for createFreeTransform: it sets the frame and marks the free transform as
    // running.
    t.setTransformPoints(topLeft, topRight, bottomRight, bottomLeft);
    t.FIsSimpleMove = simple;
    bool ready = false;
    switch (code) {
    case 32:
        // setTransMask may succeed without a selection to transform, which is no use to a record
        // of the selection alone.
        ready = t.setTransMask() && t.FIsTransformSelect;
        break;
    case 56:
        ready = t.setTransImage();
        break;
    case 57:
        ready = t.setTransMask() && t.setTransImage();
        break;
    default:
        break;
    }
    if (ready) {
        if (code != 32)
            t.setLastUdtBox();
        t.initOptionFormValue();
    }
    const bool ok = ready && t.transformApply(false);
    // A half-made lift is put back here; transformApply does its own clean-up when it fails.
    if (!ready)
        t.abandon();
    if (o)
        o->UpdateOptionView(true);
    // A commit that could not even go back keeps the transform and the lifted pixels pending.
    if (t.ended())
        paper.FFreeTransformer.reset();
    return ok;
}

bool pushUndoFreeLyrAndMaskTrans(TPaper &paper, int32_t lyrIdx, int32_t maskIdx,
                                 std::unique_ptr<CMaskData> formerMask)
{
    return pushMaskRecord(paper, std::move(formerMask), udcnComplexLayerAndMaskFreeTransform,
                          lyrIdx, maskIdx, 0);
}

bool pushUndoFreeLyrTrans(TPaper &paper, int32_t index, sBox box)
{
    // Skipped only when undo is off and the new undo is in use; otherwise undoStockPart decides.
    // It is handed no pixels, so commitImage calls this while the former ones stand in the layer.
    if (!isUndoEnable(paper) && isUsingNewUndo(paper))
        return true;
    if (undoStockPart(paper, index, box, udcnImageBox))
        return true;
    disposeUndoAll(paper);
    return false;
}

bool pushUndoFreeMaskTrans(TPaper &paper, std::unique_ptr<CMaskData> bkupMask, int32_t lyrIdx,
                           int32_t maskIdx, int32_t maskUniqueID)
{
    return pushMaskRecord(paper, std::move(bkupMask), udcnMaskReplace, lyrIdx, maskIdx,
                          maskUniqueID);
}

// ---------------------------------------------------------------------------------------------
// Replay rows

namespace {

bool playFreeTransform(CEventMngr &mngr, TPaper &paper, uint8_t code,
                       std::span<const uint8_t> body)
{
    SEvFreeTransform r;
    if (!readEventRecord(body, r))
        return false;
    // Copied out of the packed record: its members are not aligned.
    const sFPos tl = r.topLeft, tr = r.topRight, br = r.bottomRight, bl = r.bottomLeft;
    const bool ok = eventFreeTransform(paper, tl, tr, br, bl, r.simple != 0, code);
    // Added to the flags already set, so that requests from other replayed events survive.
    if (ok)
        mngr.playUpdt |= updtRefresh | updtLayerWin | updtSelectWin;
    return ok;
}

} // namespace

// The three rows share one handler, and the second number tells them apart. The commits record the
// same numbers: 56 or 57 for a layer, 32 for a selection.
void registerTransformReplayRows()
{
    registerEventReplay(4, 56, QStringLiteral("layer free transform"), playFreeTransform);
    registerEventReplay(4, 57, QStringLiteral("layer and selection free transform"),
                        playFreeTransform);
    registerEventReplay(10, 32, QStringLiteral("selection free transform"), playFreeTransform);
}
