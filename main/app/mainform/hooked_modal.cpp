#include "app/mainform/hooked_modal.h"

#include "platform/desktop/keys.h"
#include "ui/base/app_hooks.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

eFocusClass focusClassOf(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
        return eFocusClass::Edit;
    if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w))
        return eFocusClass::Memo;
    if (qobject_cast<const QTabWidget *>(w) || qobject_cast<const QTabBar *>(w))
        return eFocusClass::PageControl;
    return eFocusClass::Other;
}

bool isWindowOrChildOf(const QObject *window, const QObject *other)
{
    if (!window)
        return false;
    for (const QObject *o = other; o; o = o->parent())
        if (o == window)
            return true;
    return false;
}

namespace {

SHookedDecision dialogMessage(const SHookedMessage &m)
{
    if (m.message == WM_CLOSE || (m.message == WM_NCLBUTTONDOWN && m.wParam == int32_t(HTCLOSE)))
        return {eHookedAction::CancelDialog, false};
    const bool text = m.focus == eFocusClass::Edit || m.focus == eFocusClass::Memo;
    if (m.message != WM_KEYDOWN || !m.ctrl || !text)
        return {};
    // The clipboard keys are the text control's own. Every other Ctrl key goes to the control
    // too (select all, undo, word moves and deletes): the main window's Ctrl commands do not run
    // from it, since the loop gives the main window no key of the dialog. Kept here, the keys
    // were lost and the text box could not be edited by them.
    switch (m.wParam) {
    case 'C':
        return {eHookedAction::Copy, true};
    case 'V':
        return {eHookedAction::Paste, true};
    case 'X':
        return {eHookedAction::Cut, true};
    default:
        return {eHookedAction::None, false};
    }
}

} // namespace

SHookedDecision textWindowFilterRule(const SHookedMessage &m)
{
    if (m.receiver == eHookedReceiver::Dialog)
        return dialogMessage(m);
    if (m.dropDownOpen)
        return {};
    if (m.message == WM_LBUTTONDOWN && m.receiver == eHookedReceiver::Target)
        return {eHookedAction::TextPosition, true};
    const bool ours =
        m.receiver == eHookedReceiver::MainWindow || m.receiver == eHookedReceiver::Target;
    if (m.message == WM_KEYDOWN && m.wParam == VK_TAB)
        return {eHookedAction::RouteKey, ours};
    return {eHookedAction::None, ours};
}
