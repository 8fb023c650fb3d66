/*
 * Fits windows by their outer frame, and waits for a shown one by alternating event handling with
 * short sleeps.
 */
#include "platform/widgets/window_fit.h"

#include "platform/desktop/screen_fit.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

bool fitWindowToScreen(const QWidget *wnd, QPoint &topLeft)
{
    if (!wnd)
        return false;
    return fitTopLeftToScreen(wnd->frameGeometry(), virtualScreenRect(), topLeft);
}

bool fitFormToScreen(QWidget *form)
{
    QPoint topLeft;
    if (!fitWindowToScreen(form, topLeft))
        return false;
    // For a window, move() places the frame's corner, matching the frameGeometry() measured above.
    form->move(topLeft);
    return true;
}

bool waitUntilOnScreen(const QWidget &wnd, int ms, const std::function<void()> &takeEvents)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        takeEvents();
        const QWindow *w = wnd.windowHandle();
        if (!w)
            return false;
        if (w->isExposed())
            return true;
        // Tested after exposure, so an ms of 0 still gets one full pass; -1 never expires.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
}
