#include "ui/base/app_hooks.h"

#include "platform/desktop/keys.h"
#include "platform/desktop/window_message.h"

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QStatusTipEvent>
#include <QWidget>

#include <utility>

namespace {

struct Slots
{
    TMessageEvent onMessage;
    TShortCutEvent onShortCut;
    TNotifyEvent onDeactivate;
    THintEvent onHint;
};

Slots &hookSlots()
{
    static Slots s;
    return s;
}

uint32_t mouseMessage(QEvent::Type type, Qt::MouseButton button)
{
    const int column = type == QEvent::MouseButtonRelease    ? 1
                       : type == QEvent::MouseButtonDblClick ? 2
                                                             : 0;
    switch (button) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN + column;
    case Qt::RightButton:
        return WM_RBUTTONDOWN + column;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN + column;
    default:
        return 0;
    }
}

bool isAncestor(const QObject *older, const QObject *younger)
{
    for (const QObject *o = younger ? younger->parent() : nullptr; o; o = o->parent())
        if (o == older)
            return true;
    return false;
}

// The hint a widget shows: its own, else the nearest parent's, up to its window. A control's
// status tip is its long hint; a widget with only a tool tip shows that.
QString widgetHint(const QWidget *w)
{
    // An open menu shows the hint of its highlighted item.
    if (const auto *menu = qobject_cast<const QMenu *>(w))
        return menu->activeAction() ? menu->activeAction()->statusTip() : QString();
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (!w->toolTip().isEmpty())
            return w->toolTip();
    }
    return QString();
}

// The application's hint: the widget under the pointer that gave it, and the text.
struct SHintState
{
    QPointer<const QWidget> control;
    QString hint;
    quint64 timestamp = 0;
    QPoint global;
};

SHintState &hintState()
{
    static SHintState s;
    return s;
}

void setHint(const QWidget *control, const QString &hint)
{
    SHintState &s = hintState();
    s.control = control;
    if (s.hint == hint)
        return;
    s.hint = hint;
    if (hookSlots().onHint) {
        const THintEvent handler = hookSlots().onHint; // it may replace itself
        handler(hint);
    }
}

// Qt hands an ignored mouse or key event on to the parent widget, and the application's filter
// sees every step; a message is one message however far it travels.
class HookFilter : public QObject
{
  public:
    bool eventFilter(QObject *watched, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return mouse(watched, static_cast<QMouseEvent *>(ev));
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return key(watched, static_cast<QKeyEvent *>(ev));
        case QEvent::MouseMove:
            hintMove(watched, static_cast<QMouseEvent *>(ev));
            return false;
        case QEvent::Leave:
            // Out of a window: over none of the program's controls until a move says otherwise.
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                setHint(nullptr, QString());
            return false;
        case QEvent::StatusTip:
            // A menu highlighting an item (by the pointer or the keys) hands its status tip to
            // the menu, or to the menu bar it came from.
            if (qobject_cast<QMenu *>(watched) || qobject_cast<QMenuBar *>(watched))
                setHint(static_cast<QWidget *>(watched),
                        static_cast<QStatusTipEvent *>(ev)->tip());
            return false;
        case QEvent::Hide:
            // A menu closing takes its item's hint with it.
            if (qobject_cast<QMenu *>(watched) && hintState().control.data() == watched)
                setHint(nullptr, QString());
            return false;
        case QEvent::ShortcutOverride:
            return shortcutOverride(watched, static_cast<QKeyEvent *>(ev));
        case QEvent::Shortcut:
            return shortcut(watched, static_cast<QShortcutEvent *>(ev));
        case QEvent::ApplicationDeactivate:
            if (watched == qApp && hookSlots().onDeactivate) {
                const TNotifyEvent handler = hookSlots().onDeactivate; // it may replace itself
                handler(qApp);
            }
            return false;
        default:
            if (ev->type() == TWindowMessageEvent::eventType())
                return posted(watched, static_cast<TWindowMessageEvent *>(ev));
            return false;
        }
    }

  private:
    bool mouse(QObject *watched, QMouseEvent *me)
    {
        if (!watched->isWidgetType() || !hookSlots().onMessage)
            return false;
        const QPoint global = me->globalPosition().toPoint();
        if (isRepeat(watched, me, me->type(), global, 0, me->timestamp()))
            return false;
        TMsg msg{mouseMessage(me->type(), me->button()), 0, global, watched, me};
        return deliver(msg);
    }

    static bool isSystemKey(const QKeyEvent *ke, int vk)
    {
        return isSystemKeyPress(ke->modifiers(), vk);
    }

    // The widget the pointer moved over gives the application's hint; Qt hands a move on to
    // the parents, and only its first receiver counts. Its window shows tool tips whether it is
    // active or not.
    static void hintMove(QObject *watched, const QMouseEvent *me)
    {
        if (!watched->isWidgetType())
            return;
        auto *w = static_cast<QWidget *>(watched);
        SHintState &s = hintState();
        const QPoint global = me->globalPosition().toPoint();
        if (s.timestamp == me->timestamp() && s.global == global && isAncestor(w, s.control))
            return;
        s.timestamp = me->timestamp();
        s.global = global;
        w->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
        setHint(w, widgetHint(w));
    }

    static TMsg keyMessage(QObject *watched, QKeyEvent *ke, int vk)
    {
        const bool up = ke->type() == QEvent::KeyRelease;
        const bool sys = isSystemKey(ke, vk);
        const uint32_t m = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
        const intptr_t data = up ? kKeyDataPrevious | kKeyDataReleased
                              : ke->isAutoRepeat() ? kKeyDataPrevious
                                                   : 0;
        return TMsg{m, vk, QCursor::pos(), watched, ke, data};
    }

    bool key(QObject *watched, QKeyEvent *ke)
    {
        if (!watched->isWidgetType() || !hookSlots().onMessage)
            return false;
        const int vk = vkFromQtKey(ke->key(), ke->modifiers());
        if (isRepeat(watched, ke, ke->type(), QPoint(), vk, ke->timestamp()))
            return false;
        if (ke->type() == QEvent::KeyPress && isSystemKey(ke, vk) && m_override.matches(ke, vk))
            return std::exchange(m_override, {}).swallow; // offered at its override already
        TMsg msg = keyMessage(watched, ke, vk);
        return deliver(msg);
    }

    // A system key is offered before Qt's shortcuts and menu mnemonics see it: handled, the
    // override is accepted (no shortcut, no mnemonic) and the press that follows is swallowed.
    bool shortcutOverride(QObject *watched, QKeyEvent *ke)
    {
        if (!watched->isWidgetType() || !hookSlots().onMessage)
            return false;
        const int vk = vkFromQtKey(ke->key(), ke->modifiers());
        if (!isSystemKey(ke, vk))
            return false;
        if (m_override.matches(ke, vk) && isAncestor(watched, m_override.receiver))
            return false; // a propagation step of the one already offered
        m_override = {vk, ke->timestamp(), ke->isAutoRepeat(), false, true, watched};
        TMsg msg = keyMessage(watched, ke, vk);
        msg.message = WM_SYSKEYDOWN;
        m_override.swallow = deliver(msg);
        if (m_override.swallow)
            ke->accept();
        return m_override.swallow;
    }

    // Posted window messages (the tablet's packets) pass the handlers like any other message.
    bool posted(QObject *watched, TWindowMessageEvent *we)
    {
        if (!we->posted() || !hookSlots().onMessage)
            return false;
        const TMessage &m = we->message();
        TMsg msg{m.msg, int32_t(m.wParam), we->cursorPos(), watched, we, m.lParam};
        return deliver(msg);
    }

    bool shortcut(QObject *watched, QShortcutEvent *se)
    {
        if (!hookSlots().onShortCut)
            return false;
        const QKeyCombination k = se->key().isEmpty() ? QKeyCombination() : se->key()[0];
        TMsg msg{WM_KEYDOWN, vkFromQtKey(k.key(), k.keyboardModifiers()), QCursor::pos(), watched,
                 se};
        bool handled = false;
        const TShortCutEvent handler = hookSlots().onShortCut;
        handler(msg, handled);
        return handled;
    }

    bool deliver(TMsg &msg)
    {
        bool handled = false;
        const TMessageEvent handler = hookSlots().onMessage; // a handler may replace itself
        handler(msg, handled);
        return handled;
    }

    bool isRepeat(QObject *watched, QEvent *ev, QEvent::Type type, QPoint global, int key,
                  quint64 timestamp)
    {
        const bool same = m_type == type && m_global == global && m_key == key &&
                          m_timestamp == timestamp && m_receiver &&
                          (m_event == ev || isAncestor(watched, m_receiver));
        const bool propagated = same && isAncestor(watched, m_receiver);
        m_type = type;
        m_global = global;
        m_key = key;
        m_timestamp = timestamp;
        m_event = ev;
        m_receiver = watched;
        return propagated;
    }

    // The system key last offered at its shortcut override, and whether a handler took it.
    struct SOverride
    {
        int key = 0;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        bool swallow = false;
        bool valid = false;
        QPointer<QObject> receiver;
        bool matches(const QKeyEvent *ke, int vk) const
        {
            return valid && key == vk && timestamp == ke->timestamp() &&
                   autoRepeat == ke->isAutoRepeat();
        }
    };
    SOverride m_override;

    QEvent::Type m_type = QEvent::None;
    QPoint m_global;
    int m_key = 0;
    quint64 m_timestamp = 0;
    const QEvent *m_event = nullptr;
    QPointer<QObject> m_receiver;
};

} // namespace

bool isSystemKeyPress(Qt::KeyboardModifiers modifiers, int vk)
{
    // Ctrl held with Alt makes an ordinary key of any but the two modifiers themselves.
    if (vk == VK_MENU || vk == VK_F1 + 9)
        return true;
    if (!(modifiers & Qt::AltModifier))
        return false;
    return !(modifiers & Qt::ControlModifier) || vk == VK_CONTROL;
}

void installApplicationHooks()
{
    static HookFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new HookFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

TMessageEvent setApplicationOnMessage(TMessageEvent handler)
{
    installApplicationHooks();
    return std::exchange(hookSlots().onMessage, std::move(handler));
}

TShortCutEvent setApplicationOnShortCut(TShortCutEvent handler)
{
    installApplicationHooks();
    return std::exchange(hookSlots().onShortCut, std::move(handler));
}

TNotifyEvent setApplicationOnDeactivate(TNotifyEvent handler)
{
    installApplicationHooks();
    return std::exchange(hookSlots().onDeactivate, std::move(handler));
}

THintEvent setApplicationOnHint(THintEvent handler)
{
    installApplicationHooks();
    return std::exchange(hookSlots().onHint, std::move(handler));
}

const TMessageEvent &applicationOnMessage()
{
    return hookSlots().onMessage;
}

const TShortCutEvent &applicationOnShortCut()
{
    return hookSlots().onShortCut;
}

const TNotifyEvent &applicationOnDeactivate()
{
    return hookSlots().onDeactivate;
}

const THintEvent &applicationOnHint()
{
    return hookSlots().onHint;
}

QString applicationHint()
{
    return hintState().hint;
}

void refreshApplicationHint(const QWidget *control)
{
    const SHintState &s = hintState();
    if (control && s.control && (s.control == control || isAncestor(control, s.control)))
        setHint(s.control, widgetHint(s.control));
}
