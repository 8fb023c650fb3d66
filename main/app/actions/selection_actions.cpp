/*
 * Carries out the selection and mask actions on the active document window. A table pairs action
 * names with handlers; most handlers pick a window through one of two gates, which answer nullptr
 * on refusal, and hand it with a lambda to a shared runner. The runner calls the document
 * operation and marks the window modified when the operation answers true. The transform, the
 * enable switch and the options dialog call their window or document directly, since their results
 * need other treatment.
 */
#include "app/actions/selection_actions.h"

#include "app/mainform/main_form.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "ui/dialogs/colour_range_dialog.h"
#include "windows/docwin/draw_window.h"
#include "windows/presets/value_dialogs.h"
#include "windows/shell_host.h"

namespace {

// The active window when it accepts an edit that may neither run on a network paper nor during
// a replay (E(0,0,1)); nullptr otherwise.
TDrawWindow *selEditWindow(TMainForm &form)
{
    TDrawWindow *w = form.AC();
    return w && w->canAcceptEditCmd(false, false, true) ? w : nullptr;
}

// The active window when its selection may be changed on any paper (S(1)); nullptr otherwise.
TDrawWindow *selMaskWindow(TMainForm &form)
{
    // The form's gate is asked here, not the window's own; the first test keeps it from being
    // asked when no window is active.
    return form.AC() && form.canAcceptSelectCmd(true) ? form.AC() : nullptr;
}

// Runs op on the active document with its flow image and active layer; a change it recorded
// leaves the window modified, so that closing it asks before the masks are lost.
template <class Op> void selRun(TDrawWindow *w, Op op)
{
    // A nullptr from a gate ends here, so callers can pass the gate's result straight in. op must
    // answer whether it changed something: on false the window's modified flag stays as it was.
    if (w && op(*w->paper, w->flowImage.get(), w->paper->ActiveLayer()))
        w->setModifiedFlag(true);
}

void selAllExecute(TMainForm &form, TMainAction &)
{
    selRun(selEditWindow(form),
           [](TPaper &p, TFlowImage *f, int32_t idx) { return eventSelectAll(p, f, idx, true); });
}

void selCancelExecute(TMainForm &form, TMainAction &)
{
    selRun(selEditWindow(form),
           [](TPaper &p, TFlowImage *f, int32_t idx) { return eventSelectDelete(p, f, idx, true); });
}

void selInvertExecute(TMainForm &form, TMainAction &)
{
    selRun(selEditWindow(form),
           [](TPaper &p, TFlowImage *f, int32_t idx) { return eventSelectInvert(p, f, idx, true); });
}

void selColorRangeExecute(TMainForm &form, TMainAction &)
{
    // Goes through neither gate: only a missing window stops it before the command runs.
    selRun(form.AC(),
           [](TPaper &p, TFlowImage *f, int32_t idx) { return selectColorRangeCmd(p, f, idx); });
}

// Shared by the two one-step actions: grow is true from selExp1Execute and false from
// selCol1Execute.
void selInflate(TMainForm &form, bool grow)
{
    selRun(selMaskWindow(form), [grow](TPaper &p, TFlowImage *f, int32_t idx) {
        return eventSelectInflate2(p, f, idx, -1, grow, true);
    });
}

void selExp1Execute(TMainForm &form, TMainAction &)
{
    selInflate(form, true);
}

void selCol1Execute(TMainForm &form, TMainAction &)
{
    selInflate(form, false);
}

void selExpExecute(TMainForm &form, TMainAction &)
{
    // The active mask's index is read inside the lambda, so only after the gate has let the window
    // through.
    selRun(selMaskWindow(form), [](TPaper &p, TFlowImage *f, int32_t idx) {
        return expandSelectionCmd(p, f, idx, p.getActiveMaskIndex());
    });
}

void selCol2Execute(TMainForm &form, TMainAction &)
{
    selRun(selMaskWindow(form), [](TPaper &p, TFlowImage *f, int32_t idx) {
        return shrinkSelectionCmd(p, f, idx, p.getActiveMaskIndex());
    });
}

void selTransExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = selMaskWindow(form);
    // The option view is refreshed only when transformSelect answers true; the modified flag is
    // not touched here.
    if (!w || !w->transformSelect())
        return;
    mainForm().toolForm().UpdateOptionView(true);
}

void maskNewExecute(TMainForm &form, TMainAction &)
{
    // Mask -1: the new mask goes after the active one.
    selRun(selEditWindow(form),
           [](TPaper &p, TFlowImage *f, int32_t idx) { return eventSelectInsert(p, f, idx, -1, true); });
}

// Both layer-to-mask actions add a new mask (matNew) and differ only in conv, which selects what
// is taken from the layer.
void maskFromLayer(TMainForm &form, eMaskLayerConv conv)
{
    selRun(selEditWindow(form), [conv](TPaper &p, TFlowImage *f, int32_t idx) {
        return eventSelectFromLayer(p, f, idx, -1, conv, eMaskAddType::matNew, true);
    });
}

void maskNewFromLyrDExecute(TMainForm &form, TMainAction &)
{
    maskFromLayer(form, eMaskLayerConv::mlcValue);
}

void maskNewFromLyrAExecute(TMainForm &form, TMainAction &)
{
    maskFromLayer(form, eMaskLayerConv::mlcMask);
}

void maskDupExecute(TMainForm &form, TMainAction &)
{
    selRun(selEditWindow(form), [](TPaper &p, TFlowImage *f, int32_t idx) {
        return eventSelectDuplicate(p, f, idx, -1, true);
    });
}

void maskDelExecute(TMainForm &form, TMainAction &)
{
    selRun(selEditWindow(form),
           [](TPaper &p, TFlowImage *f, int32_t idx) { return eventSelectRemove(p, f, idx, -1, true); });
}

void selEnableExecute(TMainForm &form, TMainAction &)
{
    // The switch answers its new state, not whether it ran: it records every time.
    if (TDrawWindow *w = selEditWindow(form)) {
        // Why selRun does not fit: with bEnbMask true the call passes false and answers the new
        // state, false, which selRun would read as no change and leave the window unmarked.
        eventMaskEnable(*w->paper, !w->paper->bEnbMask, true);
        w->setModifiedFlag(true);
    }
}

void maskTrimOutExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = selMaskWindow(form);
    // The null test must come first, as the second one reads the window's paper. The gated window
    // is then reused for selRun, so the gate is asked once.
    if (!w || !isActiveMaskExtend(*w->paper))
        return;
    selRun(w, [](TPaper &p, TFlowImage *f, int32_t idx) {
        return eventSelectCutOutside(p, f, idx, -1, true);
    });
}

void maskOptionExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->DoMaskInfoWin();
}

constexpr SActionHandler kSelectionHandlers[] = {
    {"ActSelAll", selAllExecute},
    {"ActSelCancel", selCancelExecute},
    {"ActSelInvert", selInvertExecute},
    {"ActSelColorRange", selColorRangeExecute},
    {"ActSelExp1", selExp1Execute},
    {"ActSelCol1", selCol1Execute},
    {"ActSelExp", selExpExecute},
    {"ActSelCol2", selCol2Execute},
    {"ActSelTrans", selTransExecute},
    {"ActMaskNew", maskNewExecute},
    {"ActMaskNewFromLyrD", maskNewFromLyrDExecute},
    {"ActMaskNewFromLyrA", maskNewFromLyrAExecute},
    {"ActMaskDup", maskDupExecute},
    {"ActMaskDel", maskDelExecute},
    {"ActSelEnable", selEnableExecute},
    {"ActMaskTrimOut", maskTrimOutExecute},
    {"ActMaskOption", maskOptionExecute},
};

} // namespace

std::span<const SActionHandler> selectionActionHandlers()
{
    // The span refers to a table with static lifetime, so it stays valid after the return.
    return kSelectionHandlers;
}
