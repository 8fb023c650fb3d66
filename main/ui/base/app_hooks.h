// The application's four single-slot handlers: OnMessage (every mouse press, mouse release and
// key down of the application, before it reaches its window), OnShortCut (every keyboard
// shortcut before it fires), OnDeactivate (the application lost the focus) and OnHint (the
// application's hint changed). One event filter on the application object calls them. Each slot holds one handler; whoever replaces a handler
// receives the previous one and puts it back when done (last in, first out), calling it on where
// it must.
#pragma once

#include <QPoint>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class QEvent;
class QObject;
class QWidget;

// Message numbers of the messages the handlers see. Key messages: a key with Alt held (and Ctrl
// not: Ctrl+Alt combinations are ordinary keys), Alt itself and F10 are system keys. Posted window messages (platform/desktop/window_message) keep
// their own numbers.
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
// Bits of a key message's lParam: the key was down before (an auto-repeat; every release has
// it), and the key is being released.
constexpr intptr_t kKeyDataPrevious = intptr_t(1) << 30;
constexpr intptr_t kKeyDataReleased = intptr_t(1) << 31;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;

// One message: its number, the virtual key of a key message (a posted message's wParam), the
// cursor position on the screen (for a posted message: at posting), the object it is on its way
// to, the Qt event it came from and the key data of a key message (a posted message's lParam).
//
// An Alt key (WM_SYSKEYDOWN) reaches the handlers once, when Qt asks whether the focus wants the
// key before its shortcuts and menu mnemonics: a handler that handles it keeps the key from them
// and from the focus; otherwise Qt goes on as usual and the press itself is not offered again.
struct TMsg
{
    uint32_t message = 0;
    int32_t wParam = 0;
    QPoint pt;
    QObject *receiver = nullptr;
    QEvent *event = nullptr;
    intptr_t lParam = 0;
};

// A handler that sets handled swallows the message (its destination never sees it).
using TMessageEvent = std::function<void(TMsg &msg, bool &handled)>;
using TShortCutEvent = std::function<void(TMsg &msg, bool &handled)>;
using TNotifyEvent = std::function<void(QObject *sender)>;
// The application's hint changed; hint is the new one (may be empty).
using THintEvent = std::function<void(const QString &hint)>;

// Whether a key pressed with these modifiers arrives as a system key (WM_SYSKEYDOWN).
bool isSystemKeyPress(Qt::KeyboardModifiers modifiers, int vk);

// Installs the event filter on the application object (once; later calls do nothing). The
// setters below install it too.
void installApplicationHooks();

// Each setter puts a handler into its slot (an empty one clears it) and returns the previous.
TMessageEvent setApplicationOnMessage(TMessageEvent handler);
TShortCutEvent setApplicationOnShortCut(TShortCutEvent handler);
TNotifyEvent setApplicationOnDeactivate(TNotifyEvent handler);
THintEvent setApplicationOnHint(THintEvent handler);
const TMessageEvent &applicationOnMessage();
const TShortCutEvent &applicationOnShortCut();
const TNotifyEvent &applicationOnDeactivate();
const THintEvent &applicationOnHint();

// Hints. A control's hint is "short|long" (one without a bar is both): the short part shows as a
// tool tip after the pointer rests on the control, in any of the program's windows, active or
// not; the long part becomes the application's hint while the pointer is over the control (a
// control without a hint shows its parent's). The pointer over no hint, or outside the
// program's windows, empties it.
QString applicationHint();
// A control's hint was changed: when the pointer is over it, the application's hint follows.
void refreshApplicationHint(const QWidget *control);
