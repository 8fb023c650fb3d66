/*
 * Carries a message to a receiver inside a Qt event, either at once with the answer copied back,
 * or through the event queue, where no answer returns.
 */
#include "platform/desktop/window_message.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

TWindowMessageEvent::TWindowMessageEvent(const TMessage &message)
    : QEvent(eventType()), m_message(message)
{
}

QEvent::Type TWindowMessageEvent::eventType()
{
    // Registered once and kept, because each registerEventType call reserves another number and
    // receivers compare against this one.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

intptr_t sendWindowMessage(QObject *receiver, TMessage &message)
{
    if (!receiver)
        return message.result;
    TWindowMessageEvent ev(message);
    QCoreApplication::sendEvent(receiver, &ev);
    // The event holds its own copy of the message, so the answer is copied back; other fields the
    // receiver changes are not.
    message.result = ev.message().result;
    return message.result;
}

bool postWindowMessage(QObject *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam)
{
    // QCursor needs a GUI application; a console one has no cursor.
    const QPoint pos = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                           ? QCursor::pos()
                           : QPoint();
    return postWindowMessage(receiver, msg, wParam, lParam, pos);
}

bool postWindowMessage(QObject *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam,
                       QPoint cursorPos)
{
    if (!receiver)
        return false;
    // Must be on the heap: postEvent takes ownership and the queue deletes it after delivery.
    auto *ev = new TWindowMessageEvent({msg, wParam, lParam, 0});
    ev->setPosted(cursorPos);
    QCoreApplication::postEvent(receiver, ev);
    return true;
}
