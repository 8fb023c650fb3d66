/*
 * Each menu command is turned here into a call on the active document window, which a handler
 * fetches with form.AC() and, when there is none, does nothing. Commands that change the view
 * mostly ask canChangeView() as well before they touch the window or its paper. The speed items
 * are the exception: they need no window and write the wait into gAppProfile. Pause, step and stop
 * steer a running replay through the window's own state. The table at the end ties action names to
 * handlers and is handed out as a span.
 */
#include "app/actions/view_replay_actions.h"

#include "app/mainform/main_form.h"
#include "core/base/numeric.h"
#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "ui/views/loupe.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/toolform/tool_form.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <array>

namespace {

// The waits the six speed items set, in item order.
constexpr std::array<int32_t, 6> kReplayWaits = {0, 1, 4, 8, 16, 32};

// ---- zoom and size

void viewZoomInExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->doZoom(true);
}

void viewZoomOutExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->doZoom(false);
}

void viewZoomCancelExecute(TMainForm &form, TMainAction &)
{
    // The order of the tests matters: the paper is reached only once the window is known to exist.
    // A view already at a fraction of one is left alone, so no needless reset runs.
    TDrawWindow *w = form.AC();
    if (w && w->canChangeView() && !fractionIsOne(w->paper->FDisplayFraction))
        w->ZoomReset(true);
}

void viewActualPixelExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (w && w->canChangeView())
        w->ZoomAuto(false, true);
}

// The frame's sub-window that shows w; nullptr for a window without one.
QMdiSubWindow *subWindowOf(TMainForm &form, const TDrawWindow &w)
{
    // The match is by address of the document window. The cast gives null for a sub-window that
    // holds some other widget, and such a one is passed over.
    for (QMdiSubWindow *sub : form.mdiArea().subWindowList()) {
        const auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget());
        if (widget && &widget->window() == &w)
            return sub;
    }
    return nullptr;
}

void viewSizeFitExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w || !w->canChangeView())
        return;
    // Without a sub-window the state kept in placement decides whether the window counts as
    // maximised, and the size correction below still runs.
    QMdiSubWindow *sub = subWindowOf(form, *w);
    const bool maximized =
        sub ? sub->isMaximized() : w->placement.state == eWindowState::wsMaximized;
    if (maximized)
        return;
    // A minimised window is sized from its normal state.
    if (sub && sub->isMinimized())
        sub->showNormal();
    w->placement.state = eWindowState::wsNormal;
    w->formSizeCorrect(false);
}

// ---- rotation and mirroring

template <int Degrees> void viewRotExecute(TMainForm &form, TMainAction &)
{
    // Negative angles turn clockwise.
    if (TDrawWindow *w = form.AC())
        w->dispatchRotate(float(Degrees), true);
}

void viewFlipHorExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->dispatchReverse(true);
}

// ---- canvas colour, pattern, outline, grid, anti-aliasing

void setLoupeBackground(TMainForm &form, TLoupeBackground mode)
{
    // Both the tool window and its loupe may be absent; the switch on the paper has then still
    // taken place.
    if (TToolForm *tool = form.Tool(); tool && tool->FLoupe)
        tool->FLoupe->SetBackground(mode);
}

void viewCanvasColExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    TPaper &p = *w->paper;
    p.switchVisCanvasColor(!p.bVisCanvasCol);
    // The flag is read again after the switch, so the loupe follows what the paper now holds.
    setLoupeBackground(form, p.bVisCanvasCol ? lbCanvas : lbNone);
}

void viewBGPatExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    TPaper &p = *w->paper;
    p.switchVisBGPattern(!p.bVisBGPat);
    setLoupeBackground(form, p.bVisBGPat ? lbTransparent : lbNone);
}

void viewSelExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    // This switch asks for leave to edit rather than canChangeView(), because showing or hiding
    // the outline is a recorded operation.
    if (w && w->canAcceptEditCmd(false, false, true))
        eventMaskVisible(*w->paper, !w->paper->bVisMask, true);
}

void viewGridExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w || !w->canChangeView())
        return;
    // The grid size is taken from the profile at each switch, so a size changed in the settings
    // reaches the paper the next time the grid is toggled.
    const sSize grid = gAppProfile->gridSize;
    w->paper->SetGrid(!w->paper->m_visGrid, grid.x, grid.y, true);
    w->refreshAfterEvent(false, true, true);
}

void viewAAExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w || !w->canChangeView())
        return;
    w->switchSmoothZoom(!w->m_bSmoothZoom);
    // New windows start with the setting chosen last.
    gAppProfile->useZoomAntialias = w->m_bSmoothZoom;
}

// ---- snapping

void viewSnapExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (w && w->canChangeView())
        w->changeSnap();
}

// Only the window's flag is flipped; unlike the grid switch, no refresh is asked for.
void viewSnapGridExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (w && w->canChangeView())
        w->bSnapGrid = !w->bSnapGrid;
}

// ---- replay

void eventPauseExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->pauseEventPlay(!w->isEventPlayPaused());
}

void eventStepExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    // The pause is lifted first so that the step can run, and set again afterwards. The replay is
    // therefore left paused even if it was running when the command came.
    w->pauseEventPlay(false);
    form.stepReplay(*w, true);
    w->pauseEventPlay(true);
}

// Item indexes kReplayWaits without a range check, so it must stay within 0 to 5; item 3, for
// example, sets a wait of 8.
template <int Item> void eventWaitExecute(TMainForm &, TMainAction &)
{
    gAppProfile->eventWait = kReplayWaits[Item];
}

void eventStopExecute(TMainForm &form, TMainAction &)
{
    // The replay ends at its next step.
    TDrawWindow *w = form.AC();
    // The request is made only while a replay runs, so that an idle window is not left with a stop
    // flag set.
    if (w && w->m_eventPlaying)
        w->m_eventStop = true;
}

// The rotation items pass their angle negated: ActViewRot90 gives -90, a quarter turn clockwise,
// and ActViewRot270 gives -270.
constexpr SActionHandler kViewReplayHandlers[] = {
    {"ActViewZoomI", viewZoomInExecute},
    {"ActViewZoomO", viewZoomOutExecute},
    {"ActViewZoomCancel", viewZoomCancelExecute},
    {"ActViewAtcualPixel", viewActualPixelExecute},
    {"ActViewSizeFit", viewSizeFitExecute},
    {"ActViewRot0", viewRotExecute<0>},
    {"ActViewRot90", viewRotExecute<-90>},
    {"ActViewRot270", viewRotExecute<-270>},
    {"ActViewRot180", viewRotExecute<-180>},
    {"ActViewFlipHor", viewFlipHorExecute},
    {"ActViewCanvasCol", viewCanvasColExecute},
    {"ActViewBGPat", viewBGPatExecute},
    {"ActViewSel", viewSelExecute},
    {"ActViewGrid", viewGridExecute},
    {"ActViewAA", viewAAExecute},
    {"ActViewSnap", viewSnapExecute},
    {"ActViewSnapGrid", viewSnapGridExecute},
    {"ActEventPause", eventPauseExecute},
    {"ActEventStep", eventStepExecute},
    {"ActEventWait0", eventWaitExecute<0>},
    {"ActEventWait1", eventWaitExecute<1>},
    {"ActEventWait2", eventWaitExecute<2>},
    {"ActEventWait3", eventWaitExecute<3>},
    {"ActEventWait4", eventWaitExecute<4>},
    {"ActEventWait5", eventWaitExecute<5>},
    {"ActEventStop", eventStopExecute},
};

} // namespace

std::span<const SActionHandler> viewReplayActionHandlers()
{
    // The table has static storage, so the span stays valid for the whole run of the program.
    return kViewReplayHandlers;
}
