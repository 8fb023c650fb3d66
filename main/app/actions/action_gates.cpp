/*
 * Decides what the main window's actions show by evaluating table rows against an IGateSource.
 * evaluateAction takes the enabled state from gateOpen and reads the tick and the caption from the
 * same source. CFormGateSource answers from live state: holds settles the predicates that need no
 * document window, then hands the rest to windowHolds, which passes what it doesn't know to
 * paperHolds. Each step checks the pointer that the next one dereferences, so the helpers must be
 * reached in that order.
 */
#include "app/actions/action_gates.h"

#include "app/actions/action_table.h"
#include "app/mainform/main_form.h"
#include "core/base/numeric.h"
#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_merge.h"
#include "document/files/clipboard.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "filters/commands/last_filter.h"
#include "paint/stroke/stroke.h"
#include "platform/widgets/printing.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/tool_form.h"

#include <QMdiArea>

// ---- evaluation

bool gateOpen(const SActionGate &g, IGateSource &src)
{
    using namespace gate;
    // The tests run in a fixed order and stop at the first that fails. A gate without bits or
    // predicates is open.
    const uint16_t c = g.conds;
    if ((c & W) && !src.hasWindow())
        return false;
    // The three flag bits are read only when E itself is set. E101, for example, asks
    // canAcceptEditCmd(true, false, true).
    if ((c & E) && !src.canAcceptEditCmd(c & ENet, c & EPlay, c & EPause))
        return false;
    if ((c & V) && !src.canChangeView())
        return false;
    // The one inverted condition: the source reports that a free transform is there, and that
    // closes the gate.
    if ((c & T) && src.canFreeTransform())
        return false;
    if ((c & S0) && !src.canAcceptSelectCmd(false))
        return false;
    if ((c & S1) && !src.canAcceptSelectCmd(true))
        return false;
    if ((c & F) && !src.canAcceptFileCmd())
        return false;
    // None pads the unused slots of the array and is skipped without asking the source.
    for (EGatePred p : g.preds)
        if (p != EGatePred::None && !src.holds(p))
            return false;
    return true;
}

// The parts are independent: a disabled or hidden row still gets its tick and caption.
SActionState evaluateAction(const SActionRow &row, IGateSource &src)
{
    SActionState s;
    s.visible = !row.hidden;
    s.enabled = gateOpen(row.gate, src);
    // A row without a tick predicate stays uncheckable, which differs from checkable but
    // unchecked.
    if (row.tick != EGatePred::None) {
        s.checkable = true;
        s.checked = src.holds(row.tick);
    }
    switch (row.captionRule) {
    case ECaptionRule::None:
        break;
    case ECaptionRule::Clipping: {
        // The designed caption stays until the first update that finds an editable layer (the
        // bottom layer, where the command is not offered, still names it).
        SActionGate editable = row.gate;
        // With the predicates cleared, the condition bits alone decide, so the caption can change
        // while a predicate keeps the action disabled.
        editable.preds = {};
        if (gateOpen(editable, src)) {
            s.captionChanged = true;
            s.caption = src.holds(EGatePred::ClippedLayer)
                            ? QStringLiteral("クリッピング解除(&R)")
                            : QStringLiteral("下のレイヤでクリッピング(&C)");
        }
        break;
    }
    case ECaptionRule::RepeatFilter: {
        const QString name = src.lastFilterName();
        // With no name captionChanged stays false, which tells the caller to leave the caption
        // alone. A filter named Blur would give "Blur(&L)".
        if (!name.isEmpty()) {
            s.captionChanged = true;
            s.caption = name + QStringLiteral("(&L)");
        }
        break;
    }
    }
    return s;
}

// ---- the main window's answers

bool CFormGateSource::hasWindow()
{
    return m_form.AC() != nullptr;
}

bool CFormGateSource::canAcceptEditCmd(bool netOK, bool playOK, bool needPause)
{
    TDrawWindow *w = m_form.AC();
    return w && w->canAcceptEditCmd(netOK, playOK, needPause);
}

bool CFormGateSource::canChangeView()
{
    TDrawWindow *w = m_form.AC();
    return w && w->canChangeView();
}

bool CFormGateSource::canFreeTransform()
{
    return m_form.canFreeTransform();
}

bool CFormGateSource::canAcceptSelectCmd(bool netOK)
{
    return m_form.canAcceptSelectCmd(netOK);
}

bool CFormGateSource::canAcceptFileCmd()
{
    // Unlike the edit and view answers, this one is true without a window, so file commands stay
    // available when no document is open.
    TDrawWindow *w = m_form.AC();
    return !w || !w->isInKeyOnly();
}

QString CFormGateSource::lastFilterName()
{
    QString name;
    getLastFilterName(name);
    return name;
}

bool CFormGateSource::holds(EGatePred pred)
{
    using enum EGatePred;
    // A new predicate on the profile, the tool window or the window list must be added to the
    // shell cases here as well as to shellHolds. Left out, it would fall through to the window and
    // paper switches and come back false.
    switch (pred) {
    case None:
        return true;
    case ClipboardImage:
        return clipboardHasImage();
    case PrinterInstalled:
        return printerInstalled();
    case NotModalLoop:
        return !m_form.InModalLoop();
    case LastFilter:
        return hasLastFilter();
    case ProtectMask: {
        TStroke *s = m_form.Stroke();
        return s && s->m_bProtectMask;
    }
    case Wait0:
    case Wait1:
    case Wait2:
    case Wait3:
    case Wait4:
    case Wait5:
    case SeveralWindows:
    case ToolBoxVisible:
    case OptionShown:
    case NavigatorShown:
    case InformationShown:
    case EventShown:
    case ColorShown:
    case SwatchShown:
    case PenMethodShown:
    case LayerShown:
    case MaskShown:
    case LoupeShown:
    case StrokeOptionShown:
        return shellHolds(pred);
    default:
        break;
    }
    // windowHolds dereferences the active window unchecked, so this test has to come first.
    return m_form.AC() && windowHolds(pred);
}

// The conditions on the active window W (there is one).
bool CFormGateSource::windowHolds(EGatePred pred)
{
    using enum EGatePred;
    TDrawWindow &w = *m_form.AC();
    switch (pred) {
    case CanSave:
        return w.canSave();
    case CanSaveEvent:
        return w.canSaveEvent();
    case HasFileName:
        return w.hasFileName();
    case Modified:
        return w.isModified();
    case CanUndo:
        return w.canUndo();
    case CanRedo:
        return w.canRedo();
    case CanUndoOrRedo:
        return w.canUndo() || w.canRedo();
    case MaskEnable:
        return w.isMaskEnable(-1);
    case CanDelete:
        return w.canDeleteWithSelect() || w.canAcceptEditCmd(true, false, true);
    case EventRecording:
        return w.isEventRecording();
    // NotPlaying is not the plain opposite of Playing: without a window holds answers false for
    // both.
    case NotPlaying:
        return !w.m_eventPlaying;
    case Playing:
        return w.m_eventPlaying;
    case PausablePlay:
        return w.supportEventPlayPause();
    case PlayPaused:
        return w.isEventPlayPaused();
    case CanZoomAuto:
        return w.CanZoomAuto();
    case NotMaximized:
        return w.placement.state != eWindowState::wsMaximized;
    case SmoothZoom:
        return w.m_bSmoothZoom;
    case Snap:
        return w.bSnap;
    case SnapGrid:
        return w.bSnapGrid;
    default:
        // Whatever has no case above is taken as a question about the document. A window without a
        // paper answers false, and paperHolds relies on that check.
        return w.paper && paperHolds(pred);
    }
}

// The conditions on W's document.
bool CFormGateSource::paperHolds(EGatePred pred)
{
    using enum EGatePred;
    TPaper &p = *m_form.AC()->paper;
    const int32_t active = p.ActiveLayer();
    // This may be null, so the cases that read the layer test it first and answer false without
    // one.
    const CLayerData *layer = p.getActiveLayerData();
    switch (pred) {
    case LayerNotProtected:
        return layer && !layer->maskProtected;
    // Shown and hidden are separate predicates because a gate can only require that a predicate
    // holds, not that it fails.
    case CanvasShown:
        return p.bVisCanvasCol;
    case CanvasHidden:
        return !p.bVisCanvasCol;
    case CanvasWhite:
        return p.m_canvascolor == 0xFFFFFF;
    case NotNetwork:
        return p.m_paperMode != TPaperMode::PM_NETWORK;
    case CanLayerAdd:
        return ::CanLayerAdd(p, -1);
    case CanLayerDelete:
        return ::CanLayerDelete(p);
    case CanSplitLayer:
        return canSplitLayerWithMask(p);
    case ClippedLayer:
        return p.layerMngr().isClippingLayer(active);
    case CanClipUnder:
        // The bottom layer has nothing below it; the command only releases it there.
        return active > 0 || p.layerMngr().isClippingLayer(active);
    case ClippingGroup:
        return p.layerMngr().isClippingGroup(active);
    case DrawProcNew:
        return p.isDrawProcNew();
    case CanMergeDown:
        return CanLayerCombLower(p, active);
    // Only the verdict is used here and in the next case; top is there to fill the argument and is
    // not read afterwards.
    case CanMergeVisible: {
        int32_t top = 0;
        return canBindLayerAll(p, top, 1, 0x30003);
    }
    case CanFlattenVisible: {
        int32_t top = 0;
        return canBindLayerAll(p, top, 0, 1);
    }
    case ActiveLayerVisible:
        return layer && layer->visible;
    case NotOnlyActiveVisible:
        // False only when the active layer is the single visible one. Two visible layers give
        // true, and so does one visible layer while the active one is hidden.
        return !(p.layerMngr().getVisibleCount() <= 1 && layer && layer->visible);
    case SomeLayerHidden:
        return p.layerMngr().getVisibleCount() < p.getLayerCount();
    case SomeLayerVisible:
        return p.layerMngr().getVisibleCount() > 0;
    case LayerExtends:
        return layer && layer->hasExtendSize();
    case CanGroupIn:
        return canGroup(p, true, true);
    case CanGroupOut:
        return canGroup(p, false, true);
    case CanGroupBind:
        return canLayerGroupBind(p, active);
    case CanGroupDelete:
        return canGroupDelLayers(p, active);
    case SeveralMasks:
        return getMaskCount(p) > 1;
    case ActiveMaskExtends:
        return isActiveMaskExtend(p);
    case HasActiveMask:
        return p.getActiveMaskData() != nullptr;
    case MaskEnabled:
        return p.bEnbMask;
    case ZoomNotOne:
        return !fractionIsOne(p.FDisplayFraction);
    case ViewReversed:
        return p.bVisReverse;
    case BGPattern:
        return p.bVisBGPat;
    case MaskVisible:
        return p.bVisMask;
    case GridVisible:
        return p.m_visGrid;
    // A predicate without a case in any of the switches ends here and keeps its gate closed.
    default:
        return false;
    }
}

// The conditions on the main window, the profile and the tool window.
bool CFormGateSource::shellHolds(EGatePred pred)
{
    using enum EGatePred;
    // Read before the switch, so the profile must exist for every predicate sent here, including
    // those about the tool window.
    const int32_t wait = gAppProfile->eventWait;
    TToolForm *tool = m_form.Tool();
    // A missing tool window or an empty view slot counts as not shown.
    auto shown = [tool](int view) {
        const TCustomDockView *v = tool ? tool->FViews[size_t(view)].data() : nullptr;
        return v && v->DisplayState() == ddsDisplay;
    };
    switch (pred) {
    // The six ranges leave no gap and don't overlap, so exactly one tick of the group is set for
    // any value: 4 is Wait2, 5 is Wait3, 17 is Wait5. A changed bound must be moved in the
    // neighbouring case too.
    case Wait0:
        return wait <= 0;
    case Wait1:
        return wait == 1;
    case Wait2:
        return wait >= 2 && wait <= 4;
    case Wait3:
        return wait >= 5 && wait <= 8;
    case Wait4:
        return wait >= 9 && wait <= 16;
    case Wait5:
        return wait > 16;
    case SeveralWindows:
        return m_form.documentWindows().size() > 1;
    case ToolBoxVisible:
        return tool && tool->isVisible();
    case OptionShown:
        return shown(TToolForm::vwOption);
    case NavigatorShown:
        return shown(TToolForm::vwNavigator);
    case InformationShown:
        return shown(TToolForm::vwInfomation);
    case EventShown:
        return shown(TToolForm::vwEvent);
    case ColorShown:
        return shown(TToolForm::vwColor);
    case SwatchShown:
        return shown(TToolForm::vwSwatch);
    case PenMethodShown:
        return shown(TToolForm::vwPenMtd);
    case LayerShown:
        return shown(TToolForm::vwLayer);
    case MaskShown:
        return shown(TToolForm::vwMask);
    case LoupeShown:
        return shown(TToolForm::vwLoupe);
    case StrokeOptionShown:
        return shown(TToolForm::vwQZ5Option);
    // Reached only if holds routes a predicate here that has no case above.
    default:
        return false;
    }
}
