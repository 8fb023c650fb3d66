// TDrawWindow: the whole-canvas and layer commands of the menus, the list views and the keys.
// Each asks the edit gate where it must, runs its dialog, calls the recorded document operation
// with undo and refreshes the window and the tool window's panels.
#include "windows/docwin/draw_window.h"

#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/edit_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_delete.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_merge.h"
#include "document/edit/layer_move.h"
#include "document/events/event_manager.h"
#include "document/events/event_record_guard.h"
#include "document/files/new_document.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/select_delete.h"
#include "document/selection/selection_ops.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/cursor.h"
#include "windows/shell_host.h"

#include <algorithm>
#include <array>

namespace {

// Names longer than this are cut before they are recorded (the name packet's limit).
constexpr int kMaxNameLength = 32766;

// The canvas size dialog numbers its anchors row by row; the document's anchors run column by
// column.
constexpr std::array<pgType, 9> kAnchorOfDialog = {
    pgType::pgtTL, pgType::pgtT, pgType::pgtTR, pgType::pgtL, pgType::pgtC,
    pgType::pgtR,  pgType::pgtBL, pgType::pgtB, pgType::pgtBR,
};

// A number outside 0 to 8 falls back to the centre, the same place as 4, the value resizePaper
// presets.
pgType anchorOfDialog(int32_t anchor)
{
    return anchor >= 0 && anchor < 9 ? kAnchorOfDialog[size_t(anchor)] : pgType::pgtC;
}

} // namespace

void TDrawWindow::changePaperColor(uint32_t cc)
{
    EventEditPC(*paper, cc, true);
    refreshAfterEvent(false, true, true);
}

// The common end of a crop, a resize and a resampling. Its callers come here only after the
// document operation has succeeded, since the window placement, the scroll bars and the tool
// window are all brought in line with the page as it now is.
void TDrawWindow::afterPageChange()
{
    updateCaption(false);
    placeForPage();
    resetScrollBars(nullptr);
    UpdateAll();
    IToolForm &tool = mainForm().toolForm();
    tool.SetDisplaySize(paper->m_paperSize);
    tool.UpdateNavigatorView();
    tool.UpdateLayerView();
    tool.UpdateMaskView();
}

bool TDrawWindow::cropPaper(const sBox &box)
{
    // Refused (short of memory, said): the window stays where and as it was.
    if (!eventEditCrop(*paper, flowImage.get(), paper->ActiveLayer(), box, true, 1))
        return false;
    afterPageChange();
    return true;
}

bool TDrawWindow::resizePaper()
{
    // The dialog opens with the present size and the middle anchor, and v comes back with the
    // user's choice.
    SImageSizeValue v{paper->m_paperSize.x, paper->m_paperSize.y, 4};
    if (!mainForm().showImageSizeDialog(v, paper->m_paperDPI))
        return false;
    // Asks for the repaint before the long step starts, as that step runs inside this same call.
    invalidate(false);
    updateNow();
    {
        // The inner block ends the hourglass before the window is laid out again, and on a refusal
        // before the function returns.
        WaitCursor hourglass;
        // Refused (short of memory, said): the document, the window and its view stay as they
        // were.
        if (!eventEditResize(*paper, flowImage.get(), v.Width, v.Height,
                             int32_t(anchorOfDialog(v.Anchor)), 1, true))
            return false;
    }
    afterPageChange();
    return true;
}

// Three ways through: a cancelled dialog returns false, an unchanged size touches at most the
// resolution, and a new size resamples the page with the full page refresh.
bool TDrawWindow::changeReso()
{
    SResolutionValue v{paper->m_paperSize.x, paper->m_paperSize.y, paper->m_paperDPI};
    if (!mainForm().showResolutionDialog(v, 0))
        return false;
    // Width and height decide the route, not the resolution. Pressing OK with nothing altered also
    // ends here, returning true without marking the document as modified.
    if (v.Width == paper->m_paperSize.x && v.Height == paper->m_paperSize.y) {
        // No packet holds a resolution: nothing is recorded, but the document has changed and a
        // close must ask before it is lost.
        if (v.DPI != paper->m_paperDPI) {
            paper->m_paperDPI = v.DPI;
            setModifiedFlag(true);
        }
        return true;
    }
    invalidate(false);
    updateNow();
    {
        WaitCursor hourglass;
        // The resolution typed with the new size goes with it (and comes back with its undo).
        if (!eventEditResolutionHQ2(*paper, flowImage.get(), v.Width, v.Height, 1, true, v.DPI))
            return false;
    }
    afterPageChange();
    return true;
}

bool TDrawWindow::createLayer(TLayerMode lm)
{
    // Asked before the document is touched, so a refusal needs no clean-up or refresh.
    if (!CanLayerAdd(*paper, -1))
        return false;
    if (!eventLayerAdd(*paper, flowImage.get(), lm, true))
        return false;
    // Done after the add, when the active stroke can be matched to the paper as it now stands;
    // there may be none.
    if (TStroke *stroke = paper->getActiveStroke())
        prepareStrokeForPaper(*stroke, paper.get());
    // A layer that draws nothing was composed nowhere: the view and the navigator would show
    // again what they show, which on a print-size page took most of the step. The lists follow.
    if (layerViewComposesNothing(*paper, paper->ActiveLayer())) {
        IToolForm &tool = mainForm().toolForm();
        tool.UpdateLayerView();
        tool.UpdateMaskView();
        return true;
    }
    refreshAfterEvent(false, true, true);
    return true;
}

bool TDrawWindow::createLayerDlg()
{
    // Checked before the dialog opens, so nobody fills it in for a layer that cannot be added.
    if (!CanLayerAdd(*paper, -1))
        return false;
    TNewLayerValue v;
    v.Name = paper->layerMngr().getNextCaption();
    // Kept so that an untouched proposal can be told from a typed name after the dialog has
    // written into v.
    const QString proposed = v.Name;
    if (!mainForm().showNewLayerDialog(v))
        return false;
    // A name left as proposed lets the document name the layer itself.
    const QString name = v.Name == proposed ? QString() : v.Name;
    // The index is one past the active layer, with the page's full size. The name is empty when
    // the user kept the proposal.
    const bool ok = eventLayerAddEx(*paper, flowImage.get(), paper->ActiveLayer() + 1,
                                    paper->m_paperSize.x, paper->m_paperSize.y, v.LayerMode,
                                    v.Opaque, v.Color, name, true, true);
    if (ok) {
        UpdateVRAM(*paper, true, true);
        if (TStroke *stroke = paper->getActiveStroke())
            prepareStrokeForPaper(*stroke, paper.get());
        refreshAfterEvent(false, true, true);
    }
    // True reports that the dialog was accepted; ok only steers the refresh above.
    return true;
}

bool TDrawWindow::deleteCurLayer()
{
    // The gate is asked first, and CanLayerDelete only when it lets the command through.
    if (!canAcceptEditCmd(false, false, true) || !CanLayerDelete(*paper))
        return false;
    // The deletion runs inside refreshAfterParts, which receives its result; the caller is told
    // only that the checks were passed.
    refreshAfterParts(
        true, [&] { return doLayerDelete(*paper, flowImage.get(), paper->ActiveLayer(), true); });
    return true;
}

bool TDrawWindow::notLayerMask()
{
    if (!canAcceptEditCmd(true, false, true))
        return false;
    return eventLayerMaskNega(*paper, flowImage.get(), paper->ActiveLayer(), true);
}

bool TDrawWindow::fillLayerMask(uint32_t cc)
{
    if (!canAcceptEditCmd(true, false, true))
        return false;
    return eventLayerMaskFill(*paper, flowImage.get(), paper->ActiveLayer(), cc, true);
}

// Applies a flip, a turn or a negative to the whole canvas. The result says that the command was
// let through, so a quarter turn the document refused still returns true, without the page
// refresh.
bool TDrawWindow::doPaperCmd(ePaperCmd cmd, bool refresh)
{
    // The Ex variants exist for single layers only, in doLayerCmd. They are turned away before the
    // gate is asked.
    switch (cmd) {
    case ePaperCmd::cmdFlipTBEx:
    case ePaperCmd::cmdFlipLREx:
    case ePaperCmd::cmdRot180Ex:
        return false;
    default:
        break;
    }
    if (!canAcceptEditCmd(false, false, true))
        return false;
    // A quarter turn refused (short of memory, said) leaves the window where and as it was.
    bool turned = false;
    {
        WaitCursor hourglass;
        TFlowImage *flow = flowImage.get();
        // Of these commands only the two quarter turns report back, because only they can change
        // the page's shape.
        switch (cmd) {
        case ePaperCmd::cmdFlipTB:
            EventEditUpsideDown(*paper, flow, true);
            break;
        case ePaperCmd::cmdFlipLR:
            EventEditMirror(*paper, flow, true);
            break;
        case ePaperCmd::cmdRot90:
            turned = EventEditRotate(*paper, flow, true, true);
            updateCaption(false);
            break;
        case ePaperCmd::cmdRot180:
            EventEdit180(*paper, flow, true);
            break;
        case ePaperCmd::cmdRot270:
            turned = EventEditRotate(*paper, flow, false, true);
            updateCaption(false);
            break;
        case ePaperCmd::cmdNeg:
            EventEditNegaPosi(*paper, flow, true);
            break;
        default:
            break;
        }
        // Runs after the command but still under the hourglass, and for a refused turn as well.
        if (!isUsingNewUndo(*paper))
            EventEditUndoDispose(*paper);
    }
    // A quarter turn makes a 300 by 200 page 200 by 300, so the first argument is set only for a
    // turn that took place and only when the caller wanted it. The flips, the half turn and the
    // negative keep the page's size.
    refreshAfterEvent(refresh && turned, true, true);
    return true;
}

// The single-layer counterpart of doPaperCmd. It takes the Ex commands and leaves out the quarter
// turns, and unlike its counterpart it returns the operation's own result.
bool TDrawWindow::doLayerCmd(ePaperCmd cmd)
{
    if (cmd == ePaperCmd::cmdRot90 || cmd == ePaperCmd::cmdRot270)
        return false;
    if (!canAcceptEditCmd(true, false, true))
        return false;
    bool ok = false;
    {
        WaitCursor hourglass;
        TFlowImage *flow = flowImage.get();
        // Read once after the gate, so the whole command works on the same layer.
        const int32_t idx = paper->ActiveLayer();
        // The plain flips and half turn go to the orgEvent functions, the Ex ones to separate
        // functions; the negative has a single form. An unlisted command leaves ok false.
        switch (cmd) {
        case ePaperCmd::cmdFlipTB:
            ok = orgEventLayerUpsideDown(*paper, flow, idx, true);
            break;
        case ePaperCmd::cmdFlipLR:
            ok = orgEventLayerMirror(*paper, flow, idx, true);
            break;
        case ePaperCmd::cmdRot180:
            ok = orgEventLayer180(*paper, flow, idx, true);
            break;
        case ePaperCmd::cmdNeg:
            ok = eventLayerNega(*paper, flow, idx, true);
            break;
        case ePaperCmd::cmdFlipTBEx:
            ok = eventLayerFlipTB(*paper, flow, idx, true);
            break;
        case ePaperCmd::cmdFlipLREx:
            ok = eventLayerFlipLR(*paper, flow, idx, true);
            break;
        case ePaperCmd::cmdRot180Ex:
            ok = eventLayerRot180(*paper, flow, idx, true);
            break;
        default:
            break;
        }
    }
    // The panels and the view are refreshed whether or not the operation succeeded.
    IToolForm &tool = mainForm().toolForm();
    tool.UpdateNavigatorView();
    tool.UpdateLayerView();
    UpdateView(true);
    return ok;
}

bool TDrawWindow::duplicateLayer()
{
    if (!canAcceptEditCmd(false, false, true))
        return false;
    // The copy's parts make the navigator's picture as they are shown.
    refreshAfterParts(false, [&] {
        // The copy's result is not looked at: the lambda answers true, so the refresh goes ahead
        // either way.
        eventLayerCopy(*paper, flowImage.get(), paper->ActiveLayer(), true);
        return true;
    });
    return true;
}

// Merges the active layer into the one below. ver picks the routine: 0 takes EventLayerCombLower,
// and other values go to eventLayerBindBelow, which receives the number itself.
bool TDrawWindow::bindLayerLower(int32_t ver)
{
    const int32_t idx = paper->ActiveLayer();
    if (!canAcceptEditCmd(false, false, true) || !CanLayerCombLower(*paper, idx))
        return false;
    const bool ok = ver == 0
                        ? EventLayerCombLower(*paper, flowImage.get(), idx, true)
                        : eventLayerBindBelow(*paper, flowImage.get(), idx, uint32_t(ver), true);
    // Follows a failed merge too; only the return value tells the two apart.
    refreshAfterEvent(false, true, true);
    return ok;
}

// Shows or hides layers together, starting from the active one's index. Nothing is redrawn when
// the operation reports failure.
bool TDrawWindow::doLayerVisAll(bool vis)
{
    if (!canAcceptEditCmd(false, false, true))
        return false;
    const bool ok = eventLayerVisAll(*paper, paper->ActiveLayer(), vis, true);
    if (ok)
        refreshAfterEvent(false, true, true);
    return ok;
}

bool TDrawWindow::doLayerRotate()
{
    // The gate comes before the dialog, so the user is not asked for an angle that could not be
    // applied.
    if (!canAcceptEditCmd(true, false, true))
        return false;
    float degrees = 0;
    if (!mainForm().showRotationDialog(degrees))
        return false;
    WaitCursor hourglass;
    return eventLayerRotate2(*paper, flowImage.get(), paper->ActiveLayer(), degrees, true);
}

bool TDrawWindow::doLayerZoom()
{
    if (!canAcceptEditCmd(true, false, true))
        return false;
    const CLayerData *ld = paper->getActiveLayerData();
    if (!ld || !ld->imageTC)
        return false;
    // Starts from the layer image's own size, which may differ from the page's. Only the width and
    // height are used afterwards; a resolution typed here is not passed on.
    SResolutionValue v{ld->imageTC->width(), ld->imageTC->height(), paper->m_paperDPI};
    if (!mainForm().showResolutionDialog(v, 1))
        return false;
    WaitCursor hourglass;
    return eventLayerZoom2(*paper, flowImage.get(), paper->ActiveLayer(), v.Width, v.Height,
                           true);
}

bool TDrawWindow::doLayerInfoWin()
{
    if (!canAcceptEditCmd(false, false, true))
        return false;
    const int32_t idx = paper->ActiveLayer();
    const CLayerData *ld = paper->getLayerData(idx);
    // The dialog is given the layer's image by reference, so a layer without one has to stop here.
    if (!ld || !ld->imageTC)
        return false;
    TLayerOptionValue v;
    v.X = ld->viewPos.x;
    v.Y = ld->viewPos.y;
    v.Crop = false;
    v.Name = ld->title;
    v.LayerMode = ld->layerMode();
    v.Opaque = ld->layerTrans();
    v.Dither = ld->layerDitherEnable();
    v.DitherDensity = ld->layerDither();
    // The state before the dialog. Each setting is compared with it below, so a setting left alone
    // records nothing.
    const TLayerOptionValue old = v;
    if (!mainForm().showLayerOptionDialog(v, *ld->imageTC, paper->m_paperSize))
        return false;
    TFlowImage *flow = flowImage.get();
    // One event per change, in this order.
    const QString name = v.Name.left(kMaxNameLength);
    // The cut name is compared, so a title already beyond 32766 characters counts as changed even
    // when the user left it alone.
    if (name != old.Name)
        eventLayerName(*paper, flow, idx, name, true);
    // Clamped before narrowing to a byte: 300 becomes 255, where a bare cast would give 44.
    if (v.Opaque != old.Opaque)
        EventLayerTrans(*paper, idx, uint8_t(std::clamp(v.Opaque, 0, 255)), true);
    // The switch and the density travel in one event, so a change to either sends both.
    if (v.Dither != old.Dither || v.DitherDensity != old.DitherDensity)
        eventLayerDither(*paper, idx, v.Dither, uint8_t(std::clamp(v.DitherDensity, 0, 255)),
                         true);
    if (v.LayerMode != old.LayerMode)
        EventLayerMode(*paper, idx, v.LayerMode, true);
    // Comes before the move, so the cut is made with the layer still at its old position and not
    // at the X and Y just typed.
    if (v.Crop)
        eventLayerCutOutside(*paper, flow, idx, true);
    // The offset is old minus new: X going from 10 to 25 passes -15. Turning the sign round would
    // send the layer the wrong way.
    if (v.X != old.X || v.Y != old.Y)
        eventLayerMove(*paper, flow, idx, old.X - v.X, old.Y - v.Y, true);
    // Runs once for all the events above, and also when OK was pressed without a change.
    refreshAfterEvent(false, true, true);
    return true;
}

bool TDrawWindow::doLayerClipping()
{
    const bool ok = eventLayerClipping(*paper, paper->ActiveLayer(), true);
    // Only a successful change is worth a redraw; the release and bind commands below follow the
    // same pattern.
    if (ok)
        refreshAfterEvent(false, true, true);
    return ok;
}

bool TDrawWindow::doReleaseClippingGroup()
{
    const bool ok = eventReleaseClippingGroup(*paper, paper->ActiveLayer(), true);
    if (ok)
        refreshAfterEvent(false, true, true);
    return ok;
}

bool TDrawWindow::doBindClippingGroup()
{
    const bool ok = eventBindClippingGroup(*paper, paper->ActiveLayer(), true);
    if (ok)
        refreshAfterEvent(false, true, true);
    return ok;
}

bool TDrawWindow::DoMaskInfoWin()
{
    CMaskData *md = paper->getActiveMaskData();
    // Without an active mask there is nothing to describe, so no dialog appears.
    if (!md)
        return false;
    TMaskOptionValue v;
    v.X = md->viewPos.x;
    v.Y = md->viewPos.y;
    v.Name = md->title;
    const TMaskOptionValue old = v;
    // The image goes in as a plain pointer and may be null, because a mask can have a name and a
    // position without pixels.
    if (!mainForm().showMaskOptionDialog(v, md->maskTC.get(), paper->m_paperSize))
        return false;
    TFlowImage *flow = flowImage.get();
    const int32_t idx = paper->ActiveLayer();
    const QString name = v.Name.left(kMaxNameLength);
    bool changed = false;
    // Renaming works for a mask without pixels too, so it stands outside the test below. The
    // results are gathered with |=, so one success is enough to mark the document as modified.
    if (name != old.Name)
        changed |= eventSelectName(*paper, flow, idx, paper->getActiveMaskIndex(), name, true);
    // Cutting and moving need mask pixels. As with a layer, the cut goes first and the move is
    // passed as old minus new.
    if (CMaskData::hasMask(paper->getActiveMaskData())) {
        if (v.Crop)
            changed |= eventSelectCutOutside(*paper, flow, idx, -1, true);
        if (v.X != old.X || v.Y != old.Y) {
            changed |= eventMoveActiveMask(*paper, sPos{old.X - v.X, old.Y - v.Y}, true);
            // The view is marked for redrawing whether or not the move reported success.
            invalidateView(false, false);
        }
    }
    if (changed)
        setModifiedFlag(true);
    return true;
}

bool TDrawWindow::doSelectFill(int32_t idx, uint32_t color, bool undo, bool rec)
{
    // Only a recorded fill asks the gate; a call with rec false goes straight to the document.
    if (rec && !canAcceptEditCmd(true, false, true))
        return false;
    const bool ok = eventFillAll(*paper, flowImage.get(), idx, color, undo, rec);
    UpdateView(true);
    return ok;
}

// All four must hold: a mask is active, it has pixels, masks are switched on for the paper, and
// isInKeyOnly does not apply. doSelectDelete repeats the test itself, so callers may use this one
// merely to enable a command.
bool TDrawWindow::canDeleteWithSelect() const
{
    return paper->maskMngr().hasActiveMask() && CMaskData::hasMask(paper->getActiveMaskData()) &&
           paper->bEnbMask && !isInKeyOnly();
}

bool TDrawWindow::doSelectDelete(int32_t idx, uint32_t color, bool undo, bool rec)
{
    if (!canDeleteWithSelect())
        return false;
    // A recorded clear is a user's edit and passes the gate like any other.
    if (rec && !canAcceptEditCmd(true, false, true))
        return false;
    CEventMngr &ev = paper->eventMngr();
    // Stays uncommitted unless both the clear and its recording succeed, since ok reaches commit()
    // only then.
    CEventRecordGuard guard(ev);
    // The leading :: is needed: inside the class the bare name finds this method first, and its
    // parameters do not fit the call.
    bool ok = ::doSelectDelete(*paper, flowImage.get(), idx, color, undo);
    if (ok && rec && ev.isRecording()) {
        // The fill command carries the stroke's drawing colour: it is the clearing colour for the
        // recording and comes back afterwards.
        TStroke *stroke = paper->getActiveStroke();
        // Without an active stroke the 0 is never written anywhere, because the restore below is
        // guarded by the same pointer.
        const uint32_t saved = stroke ? stroke->m_drawColor : 0;
        if (stroke)
            stroke->m_drawColor = color;
        // Has to run after the colour is set and before the fill is pushed; the second call below
        // follows the restore in the same way, so the borrowed colour does not linger.
        syncObjects();
        // Replaces ok, so a push that fails makes the whole command report failure even though the
        // pixels were cleared.
        ok = ev.pushEventFillCmd(idx, color, {0, 0}, {0, 0}, 5);
        if (stroke)
            stroke->m_drawColor = saved;
        syncObjects();
    }
    if (ok)
        guard.commit();
    // Outside the success test, so the view shows what the clear did even when its recording
    // failed.
    UpdateView(true);
    return ok;
}
