// Window messages between the program's windows: a message number with two parameters and a
// result, sent synchronously to an object (the receiver answers in result) or posted to arrive
// after the current event. Both travel as one custom event type; a receiver handles them in its
// event() by checking for TWindowMessageEvent::eventType().
#pragma once

#include <QEvent>
#include <QPoint>

#include <cstdint>

class QObject;

struct TMessage
{
    uint32_t msg = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    intptr_t result = 0;
};

class TWindowMessageEvent : public QEvent
{
  public:
    explicit TWindowMessageEvent(const TMessage &message);
    // The one event type of window messages, registered with Qt on first use.
    static QEvent::Type eventType();

    TMessage &message() { return m_message; }
    const TMessage &message() const { return m_message; }
    // Posted (postWindowMessage), with the cursor's screen position at posting; a sent message
    // is not posted and has no position.
    bool posted() const { return m_posted; }
    QPoint cursorPos() const { return m_cursorPos; }
    void setPosted(QPoint cursorPos)
    {
        m_posted = true;
        m_cursorPos = cursorPos;
    }

  private:
    TMessage m_message;
    bool m_posted = false;
    QPoint m_cursorPos;
};

// Delivers the message at once; the receiver's answer comes back in message.result (and is
// also returned). A null receiver answers nothing and leaves result as it was.
intptr_t sendWindowMessage(QObject *receiver, TMessage &message);
// Queues the message for the receiver; it arrives once, after the event being handled.
// False for a null receiver. The message notes the cursor position now (QCursor::pos()).
bool postWindowMessage(QObject *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam);
// The same with the cursor position given: a pen moves the cursor with it, so its packets carry
// the pixel under the pen.
bool postWindowMessage(QObject *receiver, uint32_t msg, intptr_t wParam, intptr_t lParam,
                       QPoint cursorPos);
