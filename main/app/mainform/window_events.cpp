// TMainForm: the hooked modal loop. The text window runs above the main window without being
// modal, so that a click into the document can place the text; meanwhile a message filter takes
// the application's message slot and keeps the document's tools and the main window's commands
// away from everything but that click.
#include "app/mainform/hooked_modal.h"
#include "app/mainform/main_form.h"
#include "platform/desktop/messages.h"
#include "platform/desktop/window_message.h"
#include "ui/base/app_hooks.h"
#include "windows/dock/dock_float.h"
#include "windows/docwin/draw_window.h"
#include "windows/text/font_window.h"
#include "windows/toolform/dock_views.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWindowStateChangeEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <utility>

namespace {

template <typename F> bool onTextControl(QWidget *w, F &&f)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return f(*e), true;
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return f(*e), true;
    if (auto *e = qobject_cast<QTextEdit *>(w))
        return f(*e), true;
    return false;
}

} // namespace

int TMainForm::showModalWithHook(QDialog &dialog)
{
    return showModalWithHook(dialog, [this](TMsg &m, bool &h) { dlgProcessFont(m, h); });
}

int TMainForm::showModalWithHook(QDialog &dialog, TMessageEvent hook)
{
    if (!beginHookedModal(dialog))
        return kavrin::mrCancel;
    // Taken only now: a refused nested call leaves the running loop's hook in place.
    hookHandler = std::move(hook);
    // Whatever ends the loop, an exception too: the dialog goes, the message slot and the tool
    // window come back.
    struct SHookedEnd
    {
        TMainForm &form;
        QDialog &dialog;
        ~SHookedEnd()
        {
            dialog.hide();
            form.endHookedModal();
        }
    } end{*this, dialog};
    dialog.setModal(false);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.setResult(0);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    // A quit of the application ends every loop, this one too: the result is still 0 then.
    if (dialog.isVisible())
        loop.exec();
    const int result = dialog.result();
    return result == 0 ? int(kavrin::mrCancel) : result;
}

void TMainForm::dlgProcessFont(TMsg &msg, bool &handled)
{
    textWindowMessageFilter(msg, handled);
}

// The tool window and the three views a click could change the document through.
void TMainForm::enableToolViews(bool enabled)
{
    if (!FTool)
        return;
    FTool->setEnabled(enabled);
    for (int v : {TToolForm::vwLayer, TToolForm::vwMask, TToolForm::vwPenMtd})
        if (QWidget *view = FTool->dockView(v))
            view->setEnabled(enabled);
}

bool TMainForm::beginHookedModal(QDialog &dialog)
{
    if (bModalLoop || bModalShow)
        return false;
    enableToolViews(false);
    m_hookedDialog = &dialog;
    formModal = &dialog;
    m_hookPrevious =
        setApplicationOnMessage([this](TMsg &m, bool &h) { textWindowMessageFilter(m, h); });
    bModalLoop = true;
    return true;
}

bool TMainForm::endHookedModal()
{
    if (!bModalLoop)
        return false;
    enableToolViews(true);
    m_hookedDialog = nullptr;
    formModal = nullptr;
    setApplicationOnMessage(std::exchange(m_hookPrevious, {}));
    bModalLoop = false;
    return true;
}

bool TMainForm::sendMessageInModal(uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    if (!bModalLoop || !m_hookedDialog)
        return false;
    TMessage m{msg, wParam, lParam, 0};
    sendWindowMessage(m_hookedDialog, m);
    return true;
}

void TMainForm::textWindowMessageFilter(TMsg &msg, bool &handled)
{
    QDialog *dialog = m_hookedDialog;
    if (!dialog)
        return;
    QMdiSubWindow *sub = m_mdi->currentSubWindow();
    QWidget *target = sub ? sub->widget() : nullptr;
    SHookedMessage m;
    m.message = msg.message;
    m.wParam = msg.wParam;
    m.lParam = msg.lParam;
    m.ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    QWidget *focus = QApplication::focusWidget();
    m.focus = focusClassOf(focus);
    if (auto *fw = dynamic_cast<TFontWindow *>(dialog))
        m.dropDownOpen = fw->DroppedDown();
    const auto *w = msg.receiver && msg.receiver->isWidgetType()
                        ? static_cast<QWidget *>(msg.receiver)
                        : nullptr;
    if (isWindowOrChildOf(dialog, msg.receiver))
        m.receiver = eHookedReceiver::Dialog;
    else if (isWindowOrChildOf(target, msg.receiver))
        m.receiver = eHookedReceiver::Target;
    else if (w && w->window() == this)
        m.receiver = eHookedReceiver::MainWindow;
    const SHookedDecision d = textWindowFilterRule(m);
    switch (d.action) {
    case eHookedAction::CancelDialog:
        dialog->done(kavrin::mrCancel);
        break;
    case eHookedAction::Copy:
        onTextControl(focus, [](auto &e) { e.copy(); });
        break;
    case eHookedAction::Paste:
        onTextControl(focus, [](auto &e) { e.paste(); });
        break;
    case eHookedAction::Cut:
        onTextControl(focus, [](auto &e) { e.cut(); });
        break;
    case eHookedAction::TextPosition:
        if (TDrawWindow *doc = AC()) {
            const QPoint client = target->mapFromGlobal(msg.pt);
            const sPos canvas = textPositionAt(*doc, sPos{client.x(), client.y()});
            sendMessageInModal(kTextPosMessage, 0, textPosParam(canvas));
        }
        // The click made the window manager activate the main window, whose keys the loop
        // swallows: the text box takes the typing again.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->raise();
            dialog->activateWindow();
        });
        break;
    case eHookedAction::RouteKey:
        filterKeyMessage(msg, handled);
        break;
    case eHookedAction::None:
        break;
    }
    handled = handled || d.handled;
}

void TMainForm::WndProcRefresh()
{
    if (TDrawWindow *w = AC())
        w->updateEventProcs(true);
}

void TMainForm::windowActivated()
{
    if (TDrawWindow *w = AC())
        w->FormActivate();
    WndProcRefresh();
}

// Under X the window manager gives the focus after the click that asked for it, so the
// activation would come in the middle of that press and end the stroke it began (the first
// stroke after a dialog, or on coming back from another window, drew a dot at most). Such a
// press runs the activation before it reaches its window, the order the tool handlers expect;
// the window system's activation that follows finds it done.
void TMainForm::activateBeforePress(const TMsg &msg)
{
    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        break;
    default:
        return;
    }
    const QObject *o = msg.receiver;
    if (firstActivate || m_activationRun || isActiveWindow() || !o || !o->isWidgetType() ||
        static_cast<const QWidget *>(o)->window() != this)
        return;
    m_activationRun = true;
    windowActivated();
}

bool TMainForm::event(QEvent *e)
{
    const bool r = QMainWindow::event(e);
    switch (e->type()) {
    case QEvent::Show:
        hookMenuLoop();
        break;
    case QEvent::WindowActivate:
        // Done already when a press on the inactive window ran it.
        if (!std::exchange(m_activationRun, true))
            windowActivated();
        break;
    case QEvent::WindowDeactivate:
        m_activationRun = false;
        if (TDrawWindow *w = AC())
            w->FormDeactivate();
        WndProcRefresh();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        WndProcRefresh();
        break;
    default:
        break;
    }
    return r;
}

void TMainForm::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    const auto *se = static_cast<QWindowStateChangeEvent *>(e);
    const bool was = se->oldState() & Qt::WindowMinimized;
    const bool now = windowState() & Qt::WindowMinimized;
    if (!was && now) {
        if (m_palettes)
            m_palettes->Minimize();
    } else if (was && !now) {
        if (m_palettes)
            m_palettes->Restore();
        activateWindow();
        // Restoring the main window brings the hooked dialog back with it.
        if (m_hookedDialog)
            m_hookedDialog->show();
    }
}

void TMainForm::hookMenuLoop()
{
    if (m_menuLoopHooked)
        return;
    m_menuLoopHooked = true;
    // Only the menu bar's menus: a pop-up opened by execPopupMenu never sets the flag.
    for (QMenu *m : m_menus) {
        QObject::connect(m, &QMenu::aboutToShow, this, [this] { bMenuLoop = true; });
        QObject::connect(m, &QMenu::aboutToHide, this, [this] { bMenuLoop = false; });
    }
}
