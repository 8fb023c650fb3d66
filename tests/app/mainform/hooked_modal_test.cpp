// The hooked modal loop's filter rules: what happens to each message while the text window runs
// above the main window.
#include "app/mainform/hooked_modal.h"
#include "platform/desktop/keys.h"
#include "ui/base/app_hooks.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using R = eHookedReceiver;
using A = eHookedAction;
using F = eFocusClass;

// One row of the filter table. The action and the handled flag are checked separately because
// neither follows from the other: Tab gives RouteKey both on the target and on a palette, but only
// the target's row expects it to be swallowed.
struct FilterCase
{
    const char *what;
    SHookedMessage msg;
    A action;
    bool handled;
};

// The defaults describe a message with no Ctrl held, no drop-down open and the focus in neither an
// edit nor the memo, so a row spells out only what departs from that. The meaning of w depends on
// m: a virtual key for WM_KEYDOWN, where a letter's code is its capital character, and a hit-test
// code for WM_NCLBUTTONDOWN.
SHookedMessage msg(uint32_t m, int32_t w, R r, F focus = F::Other, bool ctrl = false,
                   bool dropDown = false)
{
    SHookedMessage s;
    s.message = m;
    s.wParam = w;
    s.receiver = r;
    s.focus = focus;
    s.ctrl = ctrl;
    s.dropDownOpen = dropDown;
    return s;
}

TEST(HookedModal, FilterTable)
{
    // Neighbouring rows often differ in a single input, which shows what decides the result. The
    // same left press on the target gives None with a drop-down open and TextPosition without one,
    // so the drop-down has to be considered first.
    const FilterCase cases[] = {
        {"close box of the dialog", msg(WM_NCLBUTTONDOWN, HTCLOSE, R::Dialog), A::CancelDialog,
         false},
        {"close of the dialog", msg(WM_CLOSE, 0, R::Dialog), A::CancelDialog, false},
        {"Ctrl+C in the dialog's edit", msg(WM_KEYDOWN, 'C', R::Dialog, F::Edit, true), A::Copy,
         true},
        {"Ctrl+V in the memo", msg(WM_KEYDOWN, 'V', R::Dialog, F::Memo, true), A::Paste, true},
        {"Ctrl+X in the memo", msg(WM_KEYDOWN, 'X', R::Dialog, F::Memo, true), A::Cut, true},
        {"other Ctrl key in the memo goes to the memo", msg(WM_KEYDOWN, 'Z', R::Dialog, F::Memo,
                                                           true),
         A::None, false},
        {"Ctrl+C on a dialog button", msg(WM_KEYDOWN, 'C', R::Dialog, F::Other, true), A::None,
         false},
        {"typing in the memo", msg(WM_KEYDOWN, 'C', R::Dialog, F::Memo), A::None, false},
        {"click in the dialog", msg(WM_LBUTTONDOWN, 0, R::Dialog), A::None, false},
        {"anything while a drop-down is open", msg(WM_LBUTTONDOWN, 0, R::Target, F::Other, false,
                                                    true),
         A::None, false},
        {"left press on the target places the text", msg(WM_LBUTTONDOWN, 0, R::Target),
         A::TextPosition, true},
        {"left press on the main window", msg(WM_LBUTTONDOWN, 0, R::MainWindow), A::None, true},
        {"right press on the target", msg(WM_RBUTTONDOWN, 0, R::Target), A::None, true},
        {"Tab on the target is routed and swallowed", msg(WM_KEYDOWN, VK_TAB, R::Target),
         A::RouteKey, true},
        {"Tab on a palette is routed", msg(WM_KEYDOWN, VK_TAB, R::Other), A::RouteKey, false},
        {"a key on the main window", msg(WM_KEYDOWN, VK_DELETE, R::MainWindow), A::None, true},
        {"a click on a palette", msg(WM_LBUTTONDOWN, 0, R::Other), A::None, false},
        {"a key on a palette", msg(WM_KEYDOWN, 'A', R::Other), A::None, false},
    };
    // A failed expectation does not stop the loop, so one run reports every wrong row by its text.
    for (const FilterCase &c : cases) {
        const SHookedDecision d = textWindowFilterRule(c.msg);
        EXPECT_EQ(d.action, c.action) << c.what;
        EXPECT_EQ(d.handled, c.handled) << c.what;
    }
}

TEST(HookedModal, WindowOrChildWalksTheParentChain)
{
    QWidget dialog, other;
    auto *group = new QWidget(&dialog);
    auto *edit = new QWidget(group);
    EXPECT_TRUE(isWindowOrChildOf(&dialog, &dialog));
    // The edit is two levels down, through group, so comparing only the direct parent would not
    // pass.
    EXPECT_TRUE(isWindowOrChildOf(&dialog, edit));
    EXPECT_FALSE(isWindowOrChildOf(edit, &dialog));
    EXPECT_FALSE(isWindowOrChildOf(&dialog, &other));
    // The edit's parent chain ends in null above the dialog, and that end must not count as a
    // match for a null window.
    EXPECT_FALSE(isWindowOrChildOf(nullptr, edit));
    EXPECT_FALSE(isWindowOrChildOf(&dialog, nullptr));
}

} // namespace
