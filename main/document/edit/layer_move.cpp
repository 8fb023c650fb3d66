/*
 * Moves layers by an offset, with or without a mask, and keeps the document, the recorded event
 * and the undo history in step. The event functions pick a route: a plain shift of the view
 * position, an exchange with a larger copy, or a list of such steps for a group or a link group.
 * Copies and work image buffers are made first; recordWhole is then the point of no return, after
 * which nothing may refuse the move. afterMove comes last, because it binds the work image to
 * layers that must already be in place.
 */
#include "document/edit/layer_move.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/edit/geometry_layers.h"
#include "document/edit/layer_geometry.h"
#include "document/edit/layer_group_ops.h"
#include "document/events/event_record_guard.h"
#include "document/files/new_document.h"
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
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

using enum udCmdName;

bool fitsInt(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// One axis of the growth table.
bool growAxis(bool set, int64_t offset, int32_t &pos, int32_t &size, int32_t &placed)
{
    // Worked out in 64 bits so that neither the sums nor the negated offset can wrap before the
    // range check.
    int64_t p = pos, s = size, at = 0;
    // Not set: the size stays and the view position takes the whole shift. Position 0, size 100
    // and offset 30 give position -30.
    if (!set)
        p -= offset;
    else if (offset < 0) {
        // A negative offset adds the room at the far end: position 0, size 100 and offset -30 give
        // position 30 and size 130 with the old image still at 0, so paper 0..100 shows image
        // pixels 30..130.
        p -= offset;
        s -= offset;
    } else {
        // A positive offset adds the room in front and leaves the position alone: position 0, size
        // 100 and offset 30 give size 130 with the old image placed at 30, which lies on the paper
        // at 30.
        s += offset;
        at = offset;
    }
    // The limit is the larger of kMaxLayerSide and the present size, so a layer already past
    // kMaxLayerSide can still move along an axis that does not grow. The outputs are written only
    // once everything fits.
    if (!fitsInt(p) || s <= 0 || s > std::max<int64_t>(size, kMaxLayerSide) || !fitsInt(at))
        return false;
    pos = int32_t(p);
    size = int32_t(s);
    placed = int32_t(at);
    return true;
}

// The grown moved copy of ld for state t; nullptr when it cannot be made.
std::unique_ptr<CLayerData> makeGrownLayer(TPaper &paper, const CLayerData &ld, int32_t t,
                                           const sPos &ofs)
{
    sPos pos;
    sSize size;
    sBox box;
    // The geometry call takes dy before dx, the reverse of calcLayerMoveState; exchanged arguments
    // would still compile and move the wrong axes.
    if (!ld.imageTC || !layerMoveGeometry(ld, pos, size, ofs.y, ofs.x, t, box))
        return nullptr;
    return makeMovedLayer(ld, size, paper.layerMngr().getPreviewSize(), 1, {box.x, box.y}, pos,
                          paper.m_paperSize);
}

void warnMemory(bool undo)
{
    // Without undo no message is shown here, and the caller learns of the failure from the return
    // value alone.
    if (undo)
        showMemoryWarning(literalText(kEditMemoryMessage));
}

// The move's event recorded (with undo), then swap(), the step past which the move stands
// (answering false, it has changed nothing): both or, when memory runs short, neither, the
// recording as it was. What follows must not fail.
template <class Record, class Swap>
bool recordWhole(TPaper &paper, bool undo, Record &&record, Swap &&swap)
{
    return refusedShortOfMemory(undo, kEditMemoryMessage, [&] {
        CEventRecordGuard guard(paper.eventMngr());
        // swap runs only after the event was recorded, and the commit follows both: returning
        // earlier leaves the guard uncommitted, so no event remains for a move that did not
        // happen.
        if (!recordEvent(paper.eventMngr(), undo, record) || !swap())
            return false;
        guard.commit();
        return true;
    });
}

// For moves that change their layers after recordWhole has returned: the recording alone decides
// whether they go ahead.
bool noSwap()
{
    return true;
}

// A plain move by ofs stays inside 32 bits.
bool canShift(const CLayerData &ld, const sPos &ofs)
{
    // Moving lowers viewPos, hence the subtraction: viewPos.x -2147483648 with ofs.x 1 would give
    // -2147483649 and is refused.
    return fitsInt(int64_t(ld.viewPos.x) - ofs.x) && fitsInt(int64_t(ld.viewPos.y) - ofs.y);
}

// The work image made large enough for a layer image of size need before anything changes:
// grown afterwards, a shortage would leave it smaller than the layer it is then bound to.
bool prepareWork(TPaper &paper, TFlowImage *flow, const sSize &need,
                 TFlowImage::SSizeBuffers &grown)
{
    TFlowImage *work = flowOrOwner(paper, flow);
    try {
        // Without a work image there is nothing to prepare. The new buffers wait in grown until
        // afterMove applies them, so the caller must keep grown alive until then.
        return !work || work->prepareSize(need, false, grown);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// After the move has stood: the work image grown (prepareWork) and reloaded, the display, the
// thumbnails and the layer list; what runs short of memory here is drawn later.
void afterMove(TPaper &paper, TFlowImage *flow, int32_t idx,
               TFlowImage::SSizeBuffers *grown = nullptr)
{
    paper.setModified(true);
    TFlowImage *work = flowOrOwner(paper, flow);
    // The size has to be applied before setFlow below, since the active layer may be one of the
    // grown copies.
    if (work && grown)
        work->applySize(*grown);
    CRedrawAfterChange redraw;
    // The active layer is loaded, not idx: another layer may have been moved, or a group or link
    // move may have carried the active one along.
    if (work)
        redraw([&] { return paper.setFlow(*work, paper.ActiveLayer(), true); });
    redraw([&] { UpdateVRAM(paper, true, true); });
    redraw([&] { PreviewRefresh(paper, false, idx, paper.m_paperSize); });
    redraw([&] {
        if (IPaperOwner *o = paper.owner())
            o->updateLayerView();
    });
}

// Mask midx as the moves see it: refused (-1) when the index is bad, 0 without a selection, 1
// with one.
int32_t selectionState(TPaper &paper, int32_t midx)
{
    // Three answers rather than two, because callers refuse a bad index but turn a mask without a
    // selection into a move of the layers alone.
    CMaskMngr &mm = paper.maskMngr();
    if (!mm.chkIndex(midx))
        return -1;
    return CMaskData::hasMask(mm.getMask(midx)) ? 1 : 0;
}

// A record that keeps a list: the record takes it on success, else all undo goes.
void pushList(TPaper &paper, std::unique_ptr<TUndoLayerList> &list, udCmdName cn, int32_t n0,
              int32_t n1, int32_t n2, int32_t n3, const sPos &ofs)
{
    SUndoExtras extras;
    extras.offset = ofs;
    // The record gets the bare pointer, and ownership is given up only once the push has
    // succeeded; otherwise the list is freed here with the replaced layers in it. The older
    // records go as well, since they would be stepping back from a document that has since moved.
    if (pushUndo(paper, CUndoObj(list.get()), cn, n0, n1, n2, n3, std::move(extras)))
        static_cast<void>(list.release());
    else
        disposeUndoAll(paper);
}

// Entry i of the list stands for the layer at base + i: a copy is exchanged with it (the list
// takes the replaced layer), otherwise the layer moves by ofs when moves(i) says so.
template <class Moves>
void applyMoveList(CLayerMngr &lm, TUndoLayerList &list, int32_t base, const sPos &ofs, Moves moves)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t at = base + int32_t(i);
        std::unique_ptr<CLayerData> &e = list[i];
        if (e) {
            // After the exchange the entry holds the replaced layer, which is what undo needs to
            // put it back.
            std::unique_ptr<CLayerData> old = lm.replaceLayerData(at, e);
            e = std::move(old);
        } else if (moves(at)) {
            // In a link list an empty entry can mean a layer to shift in place or one outside the
            // link group; moves tells the two apart.
            lm.getLayer(at)->moveParallel(ofs);
        }
    }
}

} // namespace

// ---- geometry

int32_t calcLayerMoveState(const TPaper &paper, const CLayerData &ld, int32_t dx, int32_t dy)
{
    // The edges are summed in 64 bits, so a huge offset cannot wrap round and look as if the paper
    // were still covered.
    const sRect r = ld.getLayerRect();
    const int64_t x0 = int64_t(r.x0) + dx, x1 = int64_t(r.x1) + dx;
    const int64_t y0 = int64_t(r.y0) + dy, y1 = int64_t(r.y1) + dy;
    int32_t state = 0;
    // On a paper 100 wide, a layer spanning 0..100 moved by 5 spans 5..105 and uncovers the left
    // edge, so the bit is set; one spanning -20..120 moved by 10 spans -10..130 and needs no copy.
    if (x0 > 0 || x1 < paper.m_paperSize.x)
        state |= 1;
    if (y0 > 0 || y1 < paper.m_paperSize.y)
        state |= 2;
    return state;
}

bool layerMoveGeometry(const CLayerData &layer, sPos &pos, sSize &size, int32_t dy, int32_t dx,
                       int32_t state, sBox &box)
{
    if (!layer.imageTC)
        return false;
    pos = layer.viewPos;
    size = {layer.imageTC->width(), layer.imageTC->height()};
    // Taken before growAxis changes size, as box.w and box.h must go on describing the old image
    // inside the grown one.
    box = {0, 0, size.x, size.y};
    // When the second axis fails the first has already written its results, so pos, size and box
    // mean nothing after false.
    return growAxis((state & 1) != 0, dx, pos.x, size.x, box.x) &&
           growAxis((state & 2) != 0, dy, pos.y, size.y, box.y);
}

// ---- lists of group and link moves

std::unique_ptr<TUndoLayerList> createLayerGroupMoveObj(TPaper &paper, int32_t idx, int32_t cnt,
                                                        const sPos &ofs)
{
    // The sum is made in 64 bits so that a large cnt cannot wrap past the check.
    if (cnt <= 0 || idx < 0 || int64_t(idx) + cnt > paper.getLayerCount())
        return nullptr;
    try {
        // The entries start out null. The document is only read while the list is built, so giving
        // up halfway just frees the copies made so far.
        auto list = std::make_unique<TUndoLayerList>(size_t(cnt));
        for (int32_t i = 0; i < cnt; ++i) {
            const CLayerData &ld = *paper.getLayerData(idx + i);
            const int32_t t = calcLayerMoveState(paper, ld, ofs.x, ofs.y);
            if (t == 0) {
                // growAxis checks the range for copies; a layer shifted in place has to be checked
                // here, because applyMoveList cannot refuse a layer once others have moved.
                if (!canShift(ld, ofs))
                    return nullptr;
                continue;
            }
            if (!((*list)[size_t(i)] = makeGrownLayer(paper, ld, t, ofs)))
                return nullptr;
        }
        return list;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool moveLayerGroupObjList(TPaper &paper, int32_t idx, int32_t cnt, const sPos &ofs,
                           TUndoLayerList &list)
{
    // A negative cnt becomes a huge size_t and fails the comparison. The list must have been made
    // for the same idx and ofs: its copies already carry their offset, while the other layers take
    // the one given here.
    if (list.size() != size_t(cnt) || idx < 0 || int64_t(idx) + cnt > paper.getLayerCount())
        return false;
    applyMoveList(paper.layerMngr(), list, idx, ofs, [](int32_t) { return true; });
    return true;
}

std::unique_ptr<TUndoLayerList> createLayerLinkMoveObj(TPaper &paper, int32_t idx, const sPos &ofs)
{
    const CLayerMngr &lm = paper.layerMngr();
    if (!lm.chkIndex(idx))
        return nullptr;
    try {
        // Linked layers need not be neighbours, so the list spans the whole document and entry i
        // always stands for layer i.
        auto list = std::make_unique<TUndoLayerList>(size_t(paper.getLayerCount()));
        for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
            // idx is tested on its own, so it moves whatever isLinked answers for a layer paired
            // with itself.
            if (i != idx && !lm.isLinked(idx, i))
                continue;
            const CLayerData &ld = *lm.getLayer(i);
            const int32_t t = calcLayerMoveState(paper, ld, ofs.x, ofs.y);
            if (t == 0) {
                if (!canShift(ld, ofs))
                    return nullptr;
                continue;
            }
            if (!((*list)[size_t(i)] = makeGrownLayer(paper, ld, t, ofs)))
                return nullptr;
        }
        return list;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool movelayerLinkObjList(TPaper &paper, int32_t idx, const sPos &ofs, TUndoLayerList &list)
{
    CLayerMngr &lm = paper.layerMngr();
    // The layer count must be the one the list was made with, or the entries would stand for the
    // wrong layers.
    if (list.size() != size_t(paper.getLayerCount()) || !lm.chkIndex(idx))
        return false;
    applyMoveList(lm, list, 0, ofs, [&](int32_t i) { return i == idx || lm.isLinked(idx, i); });
    return true;
}

// ---- one layer

bool eventLayerMove(TPaper &paper, TFlowImage *flow, int32_t index, int32_t dx, int32_t dy,
                    bool undo)
{
    CLayerData *ld = paper.getLayerData(index);
    if (!ld || (dx == 0 && dy == 0))
        return ld != nullptr;
    const sPos ofs{dx, dy};
    // Groups are tried before links, so a head with members moves as a group even if it is linked.
    // The count leaves out the head, hence the + 1: three members give a cnt of 4, which
    // eventLayerGroupMove compares with the group's own count.
    const int32_t members = paper.layerMngr().countGroupMember(index, true);
    if (members >= 1)
        return eventLayerGroupMove(paper, flow, index, members + 1, ofs, undo);
    if (isLinked(paper, index))
        return eventLayerLinkMove(paper, flow, index, ofs, undo);
    if (const int32_t t = calcLayerMoveState(paper, *ld, dx, dy); t > 0)
        return eventLayerMoveEx(paper, flow, index, t, dx, dy, 1, undo);
    if (!canShift(*ld, ofs))
        return false;
    // Undo stores the old position itself, so it is read before moveParallel changes it.
    const sPos old = ld->viewPos;
    if (!recordWhole(
            paper, undo, [&] { return paper.eventMngr().pushEventLayerMove(index, dx, dy); },
            noSwap))
        return false;
    // The event is already recorded and the move goes ahead, so a failed push does not stop it;
    // the undo history is dropped rather than left with a gap.
    if (undo && !pushUndo(paper, *ld, old.x, old.y, udcnValueLayerPos))
        disposeUndoAll(paper);
    const bool ok = ld->moveParallel(ofs);
    afterMove(paper, flow, index);
    return ok;
}

namespace {

// The move by a grown copy, with mask midx moving along when it is not negative.
bool moveGrown(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, int32_t t,
               const sPos &ofs, uint8_t ver, bool undo)
{
    CLayerMngr &lm = paper.layerMngr();
    const CLayerData *ld = lm.getLayer(idx);
    // t can be handed in by a caller instead of coming from calcLayerMoveState; the range also
    // makes the narrowing casts below lossless.
    if (!ld || t < 0 || t > 3)
        return false;
    const WaitCursor wait;
    // The copy and the work buffers both exist before anything is recorded, so a shortage up to
    // here has changed nothing.
    std::unique_ptr<CLayerData> grown = makeGrownLayer(paper, *ld, t, ofs);
    TFlowImage::SSizeBuffers work;
    if (!grown || !prepareWork(paper, flow, grown->imageTC->FPSZ(), work)) {
        warnMemory(undo);
        return false;
    }
    // Keeps the replaced layer alive past the swap. From then on ld points to that old layer,
    // which is why the new one is fetched again from the manager below.
    std::unique_ptr<CLayerData> old;
    if (!recordWhole(
            paper, undo,
            [&] {
                return midx < 0 ? paper.eventMngr().pushEventLayerMoveEx(idx, uint8_t(t), ofs.x,
                                                                         ofs.y, ver)
                                : paper.eventMngr().pushEventLayerSelectMoveEx(
                                      idx, midx, uint16_t(t), ofs);
            },
            [&] { return (old = lm.replaceLayerData(idx, grown)) != nullptr; }))
        return false;
    // A midx of 0 or more must already have passed selectionState, since the undo branch reads
    // that mask's uniqueID directly.
    if (midx >= 0)
        moveSelect(paper, midx, ofs, true);
    if (undo) {
        const int32_t newId = lm.getLayer(idx)->uniqueID;
        bool kept;
        if (midx < 0) {
            // n2 stands for the document: the record only needs it to be there.
            kept = pushUndo(paper, CUndoObj(old.get()), udcnComplexMoveLayerPos, idx, newId, 1, 0);
        } else {
            const CMaskData *md = paper.maskMngr().getMask(midx);
            // Six values have to fit four numbers, so each index shares one with its id. The
            // offset is kept because the mask is moved back by it, whereas the layer is simply
            // exchanged.
            kept = pushUndo(paper, CUndoObj(old.get()), udcnComplexMoveLayerSelectPos,
                            undoPackHalves(idx, newId), undoPackHalves(midx, md->uniqueID), ofs.x,
                            ofs.y);
        }
        // The record owns the old layer only after a successful push; otherwise old frees it on
        // return.
        if (kept)
            static_cast<void>(old.release());
        else
            disposeUndoAll(paper);
    }
    afterMove(paper, flow, idx, &work);
    return true;
}

} // namespace

bool eventLayerMoveEx(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t t, int32_t dx,
                      int32_t dy, uint8_t ver, bool undo)
{
    // The state is used as given: with t 0 the copy keeps its size and just its position differs.
    return moveGrown(paper, flow, idx, -1, t, {dx, dy}, ver, undo);
}

void orgEventLayerMove(TPaper &paper, TFlowImage *flow, int32_t index, int32_t x, int32_t y)
{
    CLayerData *ld = paper.getLayerData(index);
    if (!ld || !ld->imageTC)
        return;
    try {
        // The new image is finished before the layer is touched, and each failing step is turned
        // into bad_alloc so that one handler serves them all. Pixels shifted beyond the paper's
        // size have no place in it. No event or undo record is pushed here, unlike in the other
        // moves.
        auto img = std::make_unique<CBlockVMTC>(paper.m_paperSize.x, paper.m_paperSize.y);
        // Only memory (the image's blocks) can fail here: the layer stays as it was.
        if (!img->isEnable() || !img->clearImage(ld->mode) ||
            !img->setAlphaAll(paper.isDrawProcNew() ? 0 : 255) ||
            !copyLayerImage(*img, *ld->imageTC, {x, y}, ld->imageBox()))
            throw std::bad_alloc();
        img->shrinkMemory();
        ld->replaceImage(std::move(img));
    } catch (const std::bad_alloc &) {
        err_memHandler();
        return;
    }
    ld->updatePreview();
    afterMove(paper, flow, index);
}

bool moveSelect(TPaper &paper, int32_t midx, const sPos &ofs, bool updt)
{
    CMaskMngr &mm = paper.maskMngr();
    // The mask has moved: its thumbnail and outline that run short are drawn later.
    CRedrawAfterChange redraw;
    if (CMaskData *md = mm.getMask(midx)) {
        // The same sign as for layers, so mask and layer stay aligned: viewPos (10, 0) with ofs
        // (4, -3) becomes (6, 3).
        md->viewPos.x -= ofs.x;
        md->viewPos.y -= ofs.y;
        redraw([&] { return mm.updatePreview(md); });
    }
    if (updt) {
        redraw([&] { return mm.createAnts(paper.m_paperSize, -1); });
        redraw([&] {
            if (IPaperOwner *o = paper.owner())
                o->updateMaskView();
        });
    }
    return true;
}

bool eventLayerSelectMove(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx,
                          const sPos &ofs, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    // The zero offset is answered before the mask is looked at, so a bad midx goes unnoticed in
    // that case.
    if (!ld || (ofs.x == 0 && ofs.y == 0))
        return ld != nullptr;
    const int32_t sel = selectionState(paper, midx);
    if (sel < 0)
        return false;
    // Recorded and undone as an ordinary layer move, with no trace of the mask.
    if (sel == 0)
        return eventLayerMove(paper, flow, idx, ofs.x, ofs.y, undo);
    // The same order of routes as in eventLayerMove: group, link group, grown copy, plain shift.
    const int32_t members = paper.layerMngr().countGroupMember(idx, true);
    if (members >= 1)
        return eventLayerGroupSelectMove(paper, flow, idx, midx, members + 1, ofs, undo);
    if (isLinked(paper, idx))
        return eventLayerLinkSelectMove(paper, flow, idx, midx, ofs, undo);
    if (const int32_t t = calcLayerMoveState(paper, *ld, ofs.x, ofs.y); t > 0)
        return eventLayerSelectMoveEx(paper, flow, idx, midx, t, ofs, undo);
    if (!canShift(*ld, ofs))
        return false;
    if (!recordWhole(
            paper, undo,
            [&] { return paper.eventMngr().pushEventLayerSelectMove(idx, midx, ofs); }, noSwap))
        return false;
    // Undo gets the offset here, not the old position, as one offset takes both the layer and the
    // mask back.
    if (undo && !pushUndo(paper, *ld, ofs.x, ofs.y, udcnValueLayerSelectPos))
        disposeUndoAll(paper);
    // moveSelect always answers true, so the layer's own move is never skipped by the &&.
    const bool ok = moveSelect(paper, midx, ofs, true) && ld->moveParallel(ofs);
    afterMove(paper, flow, idx);
    return ok;
}

bool eventLayerSelectMoveEx(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, int32_t t,
                            const sPos &ofs, bool undo)
{
    const int32_t sel = selectionState(paper, midx);
    if (sel < 0)
        return false;
    if (sel == 0)
        return eventLayerMoveEx(paper, flow, idx, t, ofs.x, ofs.y, 1, undo);
    return moveGrown(paper, flow, idx, midx, t, ofs, 1, undo);
}

// ---- groups and link groups

namespace {

// What moveByList has to move. The callers fill it by position, so the order of the fields
// matters; cnt is not read for a link group.
struct SListMove
{
    bool group; // else a link group
    int32_t idx;
    int32_t cnt;  // the group's layers
    int32_t midx; // -1: no mask moves along
};

bool moveByList(TPaper &paper, TFlowImage *flow, const SListMove &m, const sPos &ofs, bool undo)
{
    const WaitCursor wait;
    std::unique_ptr<TUndoLayerList> list = m.group
                                               ? createLayerGroupMoveObj(paper, m.idx, m.cnt, ofs)
                                               : createLayerLinkMoveObj(paper, m.idx, ofs);
    // Width and height are maximised separately, so the work image can hold whichever copy is
    // active: copies of 130x100 and 100x140 need 130x140. It stays 0x0 when no layer needs a copy.
    sSize need{};
    if (list)
        for (const std::unique_ptr<CLayerData> &e : *list)
            if (e && e->imageTC)
                need = {std::max(need.x, e->imageTC->width()), std::max(need.y, e->imageTC->height())};
    TFlowImage::SSizeBuffers work;
    if (!list || !prepareWork(paper, flow, need, work)) {
        warnMemory(undo);
        return false;
    }
    CEventMngr &ev = paper.eventMngr();
    const int32_t count = paper.getLayerCount();
    const int32_t masks = paper.maskMngr().getMaskCount();
    if (!recordWhole(paper, undo, [&] {
            if (m.group && m.midx < 0)
                return ev.pushEventGroupMovePos(9, m.idx, -1, ofs, uint32_t(m.cnt),
                                                uint32_t(count));
            // Both counts share one number, the layers in the low 16 bits: 5 layers and 2 masks
            // give 5 + 2 * 65536 = 131077.
            if (m.group)
                return ev.pushEventGroupMovePos(10, m.idx, m.midx, ofs, uint32_t(m.cnt),
                                                uint32_t(count) + uint32_t(masks) * 65536u);
            return m.midx < 0 ? ev.pushEventLayerLinkMove(m.idx, ofs)
                              : ev.pushEventLayerLinkSelectMove(m.idx, m.midx, ofs);
        }, noSwap))
        return false;
    // The answers can be ignored: the list was built above from the same idx, cnt and layer count,
    // so the checks inside hold.
    if (m.group)
        moveLayerGroupObjList(paper, m.idx, m.cnt, ofs, *list);
    else
        movelayerLinkObjList(paper, m.idx, ofs, *list);
    bool ok = true;
    if (m.midx >= 0)
        ok = moveSelect(paper, m.midx, ofs, true);
    // Pushed only after the list was applied, when it holds the replaced layers instead of the
    // copies. The mask index goes in the fourth number for a group but in the third for a link
    // group, and whatever reads the records has to follow that.
    if (undo) {
        if (m.group)
            pushList(paper, list,
                     m.midx < 0 ? udcnComplexMoveLayerGroupPos : udcnComplexMoveLayerGroupSelPos,
                     m.idx, m.cnt, 0, m.midx < 0 ? 0 : m.midx, ofs);
        else
            pushList(paper, list,
                     m.midx < 0 ? udcnComplexMoveLayerLinkPos : udcnComplexMoveLayerLinkSelPos,
                     m.idx, 0, m.midx < 0 ? 0 : m.midx, 0, ofs);
    }
    afterMove(paper, flow, m.idx, &work);
    return ok;
}

} // namespace

bool eventLayerGroupMove(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t cnt, const sPos &ofs,
                         bool undo)
{
    // The count comes from outside on replay: it must be the group's own.
    if (!isIndexValid(paper, idx) || cnt != getLayerGroupCount(paper, idx))
        return false;
    return moveByList(paper, flow, {true, idx, cnt, -1}, ofs, undo);
}

bool eventLayerGroupSelectMove(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx,
                               int32_t cnt, const sPos &ofs, bool undo)
{
    if (!isIndexValid(paper, idx) || cnt != getLayerGroupCount(paper, idx))
        return false;
    const int32_t sel = selectionState(paper, midx);
    if (sel < 0)
        return false;
    // A mask without a selection becomes -1, so the move is recorded and undone as a plain group
    // move.
    return moveByList(paper, flow, {true, idx, cnt, sel > 0 ? midx : -1}, ofs, undo);
}

bool eventLayerLinkMove(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &ofs, bool undo)
{
    if (!isIndexValid(paper, idx))
        return false;
    // No link is required: a layer without partners passes through the list as its single moving
    // entry.
    return moveByList(paper, flow, {false, idx, 0, -1}, ofs, undo);
}

bool eventLayerLinkSelectMove(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx,
                              const sPos &ofs, bool undo)
{
    if (!isIndexValid(paper, idx))
        return false;
    // A bad mask index is refused before any copy is made, so nothing has to be taken back.
    const int32_t sel = selectionState(paper, midx);
    if (sel < 0)
        return false;
    return moveByList(paper, flow, {false, idx, 0, sel > 0 ? midx : -1}, ofs, undo);
}
