// TMainForm: the application message handler. Key presses go to the shortcuts, the active
// document window's accelerators and the tool window, in that order; the tablet's packets become
// stroke points of the active document window, with the automatic switch to the eraser end.
#include "app/mainform/main_form.h"
#include "app/shortcuts/shortcut_manager.h"
#include "core/profile/app_profile.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/window_message.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/tablet/wintab32.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>

namespace {

// The type check makes the static_cast valid; a null object or a receiver that is no widget gives
// null.
const QWidget *asWidget(const QObject *o)
{
    return o && o->isWidgetType() ? static_cast<const QWidget *>(o) : nullptr;
}

// A stroke of the user's pen holds the keys back. A replay's own stroke does not: the keys'
// commands refuse by their own enabling what may not run during a replay.
bool userStroking(const TDrawWindow *w)
{
    return w && !w->m_eventPlaying && w->isStrokingNow();
}

} // namespace

// Keys are tried first; a used key or a tablet that is not open ends the handling. For a packet
// the order is eraser state, start test, stroke step, then the switch to the eraser end.
void TMainForm::AppMessage(TMsg &msg, bool &handled)
{
    activateBeforePress(msg);
    filterKeyMessage(msg, handled);
    if (handled || !Ftablet || !Ftablet->isOpened())
        return;
    bool bget = false;
    handled = Ftablet->GetPacket(TMessage{msg.message, msg.wParam, msg.lParam, 0}, bget);
    if (!handled)
        return;
    TDrawWindow *w = AC();
    // Comes before the tests below, so the pen leaving the range is noticed even when the packet
    // gives no stroke point or no document is active. The stroking state is the one before this
    // packet's own step.
    m_autoEraser.packetArrived(Ftablet->m_recognition, w != nullptr, w && w->isStrokingNow());
    if (!bget || !w || w->m_bSizeMove)
        return;
    const QPointF p =
        tabletStrokePoint(gAppProfile->DrawToolMode, {Ftablet->m_packet.X, Ftablet->m_packet.Y},
                          msg.pt);
    const float pressure = Ftablet->Pressure();
    // Zero pressure skips the start test, so the packet of a lifted pen reaches tabletStep
    // wherever the pen is.
    if (pressure != 0 && !canStartTabletStroke(*w, float(p.x()), float(p.y())))
        return;
    w->tabletStep(float(p.x()), float(p.y()), pressure);
    // A negative altitude means the pen is turned over. Further such packets change nothing, as
    // the eraser state refuses a second start.
    if (pressure == 0 && Ftablet->Altitude() < 0)
        startAutoEraser();
}

void TMainForm::filterKeyMessage(TMsg &msg, bool &handled)
{
    switch (msg.message) {
    case WM_KEYDOWN:
        handled = handleKeyDown(msg.receiver, uint32_t(msg.wParam), msg.lParam);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        handled = handleKeyUp(msg.lParam);
        break;
    case WM_SYSKEYDOWN:
        handled = handleSysKeyDown(msg.receiver, uint32_t(msg.wParam), msg.lParam);
        break;
    default:
        break;
    }
}

bool TMainForm::handleKeyDown(QObject *window, uint32_t key, intptr_t data)
{
    TDrawWindow *w = AC();
    SKeyPress k;
    k.vk = int32_t(key);
    k.ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    k.repeat = (data & kKeyDataPrevious) != 0;
    k.stroking = userStroking(w);
    k.inMain = isMainWindowTarget(window);
    k.inPalette = FTool && FTool->HasWindow(asWidget(window));
    k.focus = focusClassOf(QApplication::focusWidget());
    if (!keyDownReachesRouting(k))
        return false;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    // The first taker ends the chain: the document sees the key only if no shortcut used it, the
    // tool window only if neither did.
    bool used = execShortCutAction &&
                execShortCutAction(key, mods & Qt::ShiftModifier, k.ctrl, mods & Qt::AltModifier);
    if (!used && w)
        used = w->checkKeyboardAccelarator(key, uint32_t(data));
    if (!used && FTool)
        used = FTool->ProcessKey(key, mods);
    afterKey(k.inMain, k.repeat);
    return used;
}

bool TMainForm::handleSysKeyDown(QObject *window, uint32_t key, intptr_t data)
{
    TDrawWindow *w = AC();
    SKeyPress k;
    k.vk = int32_t(key);
    k.repeat = (data & kKeyDataPrevious) != 0;
    k.stroking = userStroking(w);
    k.inMain = isMainWindowTarget(window);
    k.inPalette = FTool && FTool->HasWindow(asWidget(window));
    // Runs before the routing test, unlike in handleKeyDown, so a system key refused in a dialog
    // still refreshes the document's controls.
    afterKey(k.inMain, k.repeat);
    // Guarded like a plain key: Alt+F4 in a dialog must not close the program.
    if (!sysKeyDownReachesRouting(k))
        return false;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    const bool used = execShortCutAction &&
                      execShortCutAction(key, mods & Qt::ShiftModifier,
                                         mods & Qt::ControlModifier, mods & Qt::AltModifier);
    // While the shortcut setup runs an Alt key stays there: swallowed, so that the document
    // window's own key handling cannot act on it either.
    if (used || (FShortCutMngr && FShortCutMngr->active))
        return true;
    if (w && w->checkSysKeyAccelarator(key, uint32_t(data)))
        return true;
    return FTool && FTool->ProcessKey(key, mods);
}

bool TMainForm::handleKeyUp(intptr_t)
{
    // Two false flags make every release refresh the active document's controls, whichever window
    // it came from.
    afterKey(false, false);
    return false;
}

void TMainForm::afterKey(bool inMain, bool repeat)
{
    // Asked for again instead of passed in: the key's command may have changed the active
    // document.
    TDrawWindow *w = AC();
    if (!inMain && !repeat && w)
        w->UpdateControls();
}

bool TMainForm::isMainWindowTarget(const QObject *w) const
{
    QMdiSubWindow *sub = m_mdi->currentSubWindow();
    const SMainWindowParts parts{sub ? sub->widget() : nullptr, sub, this, m_mdi,
                                 m_mdi->viewport()};
    // The :: picks the free function; without it the member of the same name would hide it.
    return ::isMainWindowTarget(parts, w);
}

bool TMainForm::canStartTabletStroke(TDrawWindow &w, float x, float y) const
{
    STabletStart s;
    s.toolSubMode = FTool && FTool->FToolSubMode() != TToolSubKind::tskDrawLocus;
    s.stroking = w.isStrokingNow();
    // Rounds down, not towards zero: with the client's origin at 0, x = -0.5 becomes -1 and lies
    // outside, where a plain cast would give 0 and count as inside.
    const QPoint screen(int(std::floor(x)), int(std::floor(y)));
    QMdiSubWindow *sub = m_mdi->currentSubWindow();
    const QWidget *doc = sub ? sub->widget() : nullptr;
    // widgetAt gives the topmost widget, so a palette lying over the document refuses the start.
    // The test of doc keeps two nulls from comparing equal when no document is open.
    s.windowUnderPoint = doc && QApplication::widgetAt(screen) == doc;
    s.activeIsMainTarget = isMainWindowTarget(QApplication::focusWidget()) ||
                           isMainWindowTarget(QApplication::activeWindow());
    const sPos origin = w.clientScreenOrigin();
    const QPoint client = screen - QPoint(origin.x, origin.y);
    // The far edges are excluded: a width of 800 accepts x from 0 to 799.
    s.insideClient = client.x() >= 0 && client.y() >= 0 && client.x() < w.clnSize.x &&
                     client.y() < w.clnSize.y;
    return ::canStartTabletStroke(s);
}

bool TMainForm::startAutoEraser()
{
    TDrawWindow *w = AC();
    return m_autoEraser.startAutoEraser(w != nullptr, w && w->isEventPlaying());
}

bool TMainForm::endAutoEraser(TDrawWindow *w)
{
    return m_autoEraser.endAutoEraser(w && w->isStrokingNow());
}

void TMainForm::switchStylus(TStylusSwitch s)
{
    if (FTool)
        FTool->setStylusSwitch(s);
}
