// Keeping a window or form inside the virtual screen, and waiting for the window system to put
// one on it.
#pragma once

#include <QPoint>

#include <functional>

class QWidget;

// The top-left (of the window's frame) that keeps wnd inside the virtual screen; true when it
// differs from the current one. A window larger than the screen is not moved.
bool fitWindowToScreen(const QWidget *wnd, QPoint &topLeft);
// Moves form to that top-left; true when it was moved.
bool fitFormToScreen(QWidget *form);

// The window system puts a window on the screen, at the place and size it gives it (a maximised
// one's), a moment after it is shown. Takes its events through takeEvents until wnd is on the
// screen, for at most ms milliseconds; true when it is there.
bool waitUntilOnScreen(const QWidget &wnd, int ms, const std::function<void()> &takeEvents);
