// No key or modifier held, for the test programs that drive widgets. Besides the program's own
// key table, Qt remembers the modifiers of the last input event it delivered, and on a platform
// without a keyboard of its own (offscreen) that is what it answers when asked which are held: a
// press or release sent with Shift would leave Shift held for every later test of the process.
#pragma once

#include "platform/desktop/keys.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

inline void releaseHeldInput()
{
    resetKeyState();
    if (QGuiApplication::queryKeyboardModifiers() != Qt::NoModifier) {
        // A release of no modifier, delivered as the platform delivers input, is what Qt learns
        // the modifiers from; the window it goes to is never shown.
        QWindow window;
        QTest::keyRelease(&window, Qt::Key_Shift, Qt::NoModifier);
    }
}
