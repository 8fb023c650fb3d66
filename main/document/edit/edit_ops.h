// What every edit operation of a document shares: the state of its undo, the error boxes, the
// refresh of the work image and the view after a change, the active layer, and the queries on
// indices and layer rectangles.
//
// Every edit operation (document/edit/layer_list_ops.h, layer_attr.h, ...) takes the document
// first, then the work image where it touches pixels or the active layer (nullptr: the owner
// window's), the layer index, its operands and last undo. With undo it records its event through
// a CEventRecordGuard and pushes its undo record; the guard withdraws the packet unless the
// change succeeded, so a failed operation leaves document, stream and both histories as they
// were. Without undo (replay, internal calls) nothing is recorded or pushed.
#pragma once

#include "core/base/geometry.h"
#include "core/tiles/block_layer_image.h"
#include "document/events/event_manager.h"
#include "platform/desktop/messages.h"

#include <cstdint>
#include <exception>
#include <new>
#include <optional>

class CLayerData;
class TFlowImage;
class TPaper;

// The message of an operation that could not make its layer or keep its undo copy.
extern const char16_t *const kEditMemoryMessage;

// ---- undo state
// With the document-wide manager its canUndo / canRedo, else the layer's own history.
bool CanLayerUndo(const TPaper &paper, int32_t index);
bool canLayerRedo(const TPaper &paper, int32_t idx);
// Every undo and redo record of the manager and, while recording, the recorder's event undo.
void disposeUndoAll(TPaper &paper);
// Every layer's own history, then disposeUndoAll.
void EventEditUndoDispose(TPaper &paper);
// The places of the recorder's event ring for an undo limit: undoMax + 34, at least 8.
int32_t eventUndoDepth(int32_t undoMax);
// Applies the preference undoMax: the event ring re-sized to eventUndoDepth for undo and redo,
// then the manager's limits set to undoMax. On failure the warning
// "アンドゥ回数の変更に失敗しました!". False, nothing done, without a document-wide manager.
bool dispatchUndoCount(TPaper &paper);
// Bytes held by undo: the manager's, or the layers' own histories.
uint64_t calcUndoMemSize(const TPaper &paper);
// The document's bytes: display image width x height x 9, the layers (also into layer), the
// rotation and mixing images, the masks, and undo (also into undo).
uint64_t UsedMemory(const TPaper &paper, uint64_t &layer, uint64_t &undo);

// ---- error boxes, called from the operations' exception handlers
// The warning kNotDoneMemoryMessage noted; nothing else changes.
void err_memHandler();
// "例外発生のため実行できません！", then, with an exception, a second box with its text.
void err_stdHandler(const std::exception *e);
// Runs op (which answers whether it succeeded); out of memory or another exception shows its box
// and answers false, as a failure the operation reported itself.
template <class Op> bool runReportingErrors(Op &&op)
{
    try {
        return op();
    } catch (const std::bad_alloc &) {
        err_memHandler();
    } catch (const std::exception &e) {
        err_stdHandler(&e);
    }
    return false;
}
// Runs an operation that a list, a palette or a key reaches as well as a menu, where nothing
// above it catches: a std::bad_alloc that leaves it (from the recorder's guard taking its copies,
// the packet, or a part taken back as the guard unwinds; never after its change stood) answers
// false, with the warning of the memory where a person asked for the change (undo).
template <class Op> bool refusedShortOfMemory(bool undo, const char16_t *warning, Op &&op)
{
    try {
        return op();
    } catch (const std::bad_alloc &) {
        if (undo)
            showMemoryWarning(literalText(warning));
    }
    return false;
}

// ---- work image and view
// With f2l the whole work image goes into layer index (opacity 255), else the layer into the work
// image; then the work image's coverage channel is cleared.
void RefreshFlow(TPaper &paper, TFlowImage *flow, int32_t index, bool f2l);
// The same for r (layer coordinates; nullptr: the whole image) clipped to the work image; into
// the layer also drops uniform blocks.
void RefreshFlow(TPaper &paper, TFlowImage *flow, int32_t index, const sRect *r, bool f2l);
// Makes a valid layer current, sets the active stroke's protection from it and binds the work
// image to it: loaded when it did not hold the layer or with force, else refreshed from the
// layer, so it always holds the layer's pixels afterwards. False for an invalid index. held: as
// heldBlocks gave them at the start of the step, the states of what a load writes over.
bool setActiveLayer(TPaper &paper, TFlowImage *flow, int32_t idx, bool force = false,
                    const CBlockVMTC::SBlockStates *held = nullptr);
// setActiveLayer with the work image given (nullptr: the window's), then the tool window's layer
// and mask panels. Records nothing.
bool EventLayerActive(TPaper &paper, TFlowImage *flow, int32_t index, bool force = false,
                      const CBlockVMTC::SBlockStates *held = nullptr);
// EventLayerActive for the redraw of a change that has stood: false when the work image could
// not be made to hold the layer whole (memory refused the larger image a larger layer needs), so
// that the change says the shortage; the next step that paints loads the layer again. True for
// an index without a layer (nothing to load) and without a work image.
bool activateAfterChange(TPaper &paper, TFlowImage *flow, int32_t index, bool force = false,
                         const CBlockVMTC::SBlockStates *held = nullptr);
// The block states (CBlockVMTC::blockStates) of the layer whose pixels the work image given
// (nullptr: the window's) holds, taken at the start of a step, when it holds one. A step that
// makes another layer active or changes the layers passes them to EventLayerActive: the work
// image is loaded only where the layer made active differs from them, which for a new layer, a
// copy of the held one or the undo of either is next to nothing on a large page.
std::optional<CBlockVMTC::SBlockStates> heldBlocks(TPaper &paper, TFlowImage *flow);
// heldBlocks for a step that makes a copy of layer index active: while the work image holds that
// layer, it holds the copy's pixels as well, and the load writes nothing.
std::optional<CBlockVMTC::SBlockStates> heldBlocksForCopyOf(TPaper &paper, TFlowImage *flow,
                                                            int32_t index);
// After a change of a box of layer idx (layer coordinates; the whole image for the first form):
// RefreshFlow in the direction f2l, the box recomposed and previewed in paper coordinates, the
// view invalidated, the panels refreshed.
void refreshView(TPaper &paper, TFlowImage *flow, int32_t idx, bool f2l);
void refreshView(TPaper &paper, TFlowImage *flow, int32_t idx, const sBox &box, bool f2l);
// After a change of canvas size: the work image re-sized and reloaded from layer idx, the whole
// display recomposed, the window's scroll bars reset (repos) and the window refreshed
// (refreshAfterEvent(repos, true, true)), the caption updated.
void dispatchCanvasSize(TPaper &paper, TFlowImage *flow, int32_t idx, bool repos);

// ---- queries
// 0 <= idx <= MaxLayer.
bool isIndexValid(const TPaper &paper, int32_t idx);
// ar := the paper rectangle grown to hold the rectangle of every valid layer of idx .. idx + cnt -
// 1 (all layers for the second form); answers the number of layers taken.
int32_t findMaxRect(const TPaper &paper, int32_t idx, int32_t cnt, sRect &ar);
int32_t findMaxRect(const TPaper &paper, sRect &ar);
// The same over the layers whose visibility is vis.
int32_t findMaxVisRect(const TPaper &paper, int32_t idx, int32_t cnt, sRect &ar, bool vis);
int32_t findMaxVisRect(const TPaper &paper, sRect &ar, bool vis);
// The square of the display image a turned view draws to cover sbox: half side s = round(sqrt(2)
// x m x z / 2) + 1 for zoom z >= 1, round(sqrt(2) x m / z) + 1 below (m the larger side), about
// the centre (round(x + w / 2), round(y + h / 2)); rounding half to even.
sBox calcViewBox(const TPaper &paper, const sBox &sbox);

// ---- recording (for the operations of this family)
// Records with rec() when undo is on and the recorder records; true when nothing had to be
// recorded, else rec()'s answer.
template <class F> bool recordEvent(CEventMngr &ev, bool undo, F &&rec)
{
    return !undo || !ev.isRecording() || rec();
}
// The flow given, or the owner window's work image.
TFlowImage *flowOrOwner(TPaper &paper, TFlowImage *flow);
