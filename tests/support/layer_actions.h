// The main window's layer, mask and replay-step actions the tool window runs, installed into the
// headless main window with their gates and commands as the main window has them: ActLyrNew,
// ActLyrDup, ActLyrDel, ActLyrProtectA, ActMaskNew, ActMaskDup, ActMaskDel and ActEventStep.
// They act on the given window, or (nullptr) on the main window's active one at the moment they
// run. The guard takes them out again.
#pragma once

#include "document/edit/layer_list_ops.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "paint/stroke/stroke.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <QAction>

#include <functional>

// Fills the headless main window with named actions, each pairing a gate that decides whether it
// is enabled with a command that runs it. The gates and commands keep no window of their own
// choosing: they ask for the target each time they are called, so a change of active window takes
// effect without installing again. Gates build on two shared predicates, one refusing a missing
// window or paper and one refusing a running free transform. The guard returned at the end owns
// the cleanup, so it has to be kept for as long as the actions are wanted, and the form has to
// outlive it.
class ScopedLayerActions
{
  public:
    explicit ScopedLayerActions(CHeadlessMainForm &form) : FForm(form) {}
    // clearActions takes no names, so the guard does not pick out the actions installed with it.
    ~ScopedLayerActions() { FForm.clearActions(); }
    ScopedLayerActions(const ScopedLayerActions &) = delete;
    ScopedLayerActions &operator=(const ScopedLayerActions &) = delete;

  private:
    CHeadlessMainForm &FForm;
};

namespace layer_actions {

// E(n, p, w) of the window, false without one.
inline bool accepts(TDrawWindow *w, bool net, bool play, bool pause)
{
    // The null tests come first, so a gate that chains further tests with && after this one may
    // dereference w and w->paper.
    return w && w->paper && w->canAcceptEditCmd(net, play, pause);
}

// T: no free transform runs.
inline bool noTransform(TDrawWindow *w)
{
    // A null window passes here, so this test alone never enables an action; each gate pairs it
    // with one that refuses null.
    return !w || !w->isFreeTransform();
}

} // namespace layer_actions

// Discarding the result would destroy the guard at once and clear the actions just added.
[[nodiscard]] inline std::unique_ptr<ScopedLayerActions>
installLayerActions(CHeadlessMainForm &form, TDrawWindow *window = nullptr)
{
    using namespace layer_actions;
    // The closures below copy W, which holds the form by reference and the window pointer by
    // value; a window passed in must therefore live as long as the actions can be called.
    auto W = [&form, window]() -> TDrawWindow * { return window ? window : form.activeWindow(); };
    auto add = [&form](const char *name, const char *caption, std::function<bool()> enabled,
                       std::function<void()> run, std::function<bool()> checked = {}) {
        form.addAction(
            QString::fromLatin1(name), QString::fromUtf8(caption),
            [enabled, checked](QAction &a) {
                a.setEnabled(enabled());
                // An empty checked function leaves the action uncheckable; only ActLyrProtectA
                // passes one.
                if (checked) {
                    a.setCheckable(true);
                    a.setChecked(checked());
                }
            },
            std::move(run));
    };
    add(
        "ActLyrNew", "新規レイヤ(&N)...",
        [W, &form] {
            TDrawWindow *w = W();
            return w && w->paper && !w->m_eventPlaying &&
                   w->paper->m_paperMode != TPaperMode::PM_NETWORK && !form.isModalLoop() &&
                   CanLayerAdd(*w->paper, -1) && noTransform(w);
        },
        [W] {
            if (TDrawWindow *w = W())
                w->createLayerDlg();
        });
    add(
        "ActLyrDup", "レイヤを複製(&D)",
        [W] { return accepts(W(), true, false, true) && noTransform(W()); },
        [W] {
            if (TDrawWindow *w = W())
                w->duplicateLayer();
        });
    add(
        "ActLyrDel", "レイヤを削除(&E)",
        [W] {
            TDrawWindow *w = W();
            return accepts(w, false, false, true) && CanLayerDelete(*w->paper) && noTransform(w);
        },
        [W] {
            if (TDrawWindow *w = W())
                w->deleteCurLayer();
        });
    add(
        "ActLyrProtectA", "透明部分を保護(&L)",
        [W] {
            TDrawWindow *w = W();
            return accepts(w, true, false, true) && w->paper->isDrawProcNew() && noTransform(w);
        },
        [W] {
            TDrawWindow *w = W();
            // The command repeats the edit test because it can be reached without the gate having
            // just been evaluated; a null window also ends here.
            if (accepts(w, true, false, true) && w->paper->isDrawProcNew())
                eventLayerMaskProtected(*w->paper, -1, -1, true);
        },
        [&form] { return form.Stroke() && form.Stroke()->m_bProtectMask; });
    add(
        "ActMaskNew", "新規マスク(&N)",
        [W] { return accepts(W(), false, false, true) && noTransform(W()); },
        [W] {
            TDrawWindow *w = W();
            if (accepts(w, false, false, true))
                eventSelectInsert(*w->paper, w->flowImage.get(), w->paper->ActiveLayer(), -1,
                                  true);
        });
    add(
        "ActMaskDup", "マスクを複製(&U)",
        [W] {
            TDrawWindow *w = W();
            return accepts(w, false, false, true) && hasActiveMaskImage(*w->paper) &&
                   !w->isInKeyOnly() && noTransform(w);
        },
        [W] {
            TDrawWindow *w = W();
            if (accepts(w, false, false, true))
                eventSelectDuplicate(*w->paper, w->flowImage.get(), w->paper->ActiveLayer(), -1,
                                     true);
        });
    add(
        "ActMaskDel", "マスクを削除(&L)",
        [W] {
            TDrawWindow *w = W();
            // With one mask the test 1 > 1 fails, so the last mask cannot be deleted through an
            // enabled action.
            return accepts(w, false, false, true) && getMaskCount(*w->paper) > 1 &&
                   noTransform(w);
        },
        [W] {
            TDrawWindow *w = W();
            if (accepts(w, false, false, true))
                eventSelectRemove(*w->paper, w->flowImage.get(), w->paper->ActiveLayer(), -1,
                                  true);
        });
    add(
        "ActEventStep", "ステップ再生(&S)",
        [W] {
            TDrawWindow *w = W();
            return w && w->supportEventPlayPause() && w->m_eventPlaying && noTransform(w);
        },
        [W] {
            if (TDrawWindow *w = W()) {
                // The pause is lifted before the step and set again after it, so the command ends
                // by asking for a pause whatever the state was before.
                w->pauseEventPlay(false);
                w->playEventQES(true);
                w->pauseEventPlay(true);
            }
        });
    return std::make_unique<ScopedLayerActions>(form);
}
