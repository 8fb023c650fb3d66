/*
 * Checks how Qt keys translate to virtual key codes, how those codes are named, and how held keys
 * and mouse buttons are recorded. The table tests compare single calls with expected values. The
 * recorder tests send made-up Qt events through the application, or note keys directly with
 * setKeyDown, and read the result with isKeyDown and getShiftFlags. The record belongs to no test
 * object, so it has to be cleared around each of those tests.
 */
#include "platform/desktop/keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A key left down by one test would still be down in the next, so the record is emptied on both
// sides of each test, which also covers tests that end with keys held.
class KeyState : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Runs before each test, so initialisation has to bear being repeated within one process.
        // It must come before the first event is sent, or nothing would note that event.
        initialiseKeyState();
        resetKeyState();
    }
    void TearDown() override { resetKeyState(); }

    // Delivers a key event the way the application delivers one to a window.
    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                 bool autoRepeat = false)
    {
        QKeyEvent event(type, key, mods, QString(), autoRepeat);
        // sendEvent delivers before it returns, so a test can check the key state on its next line
        // without running an event loop.
        QCoreApplication::sendEvent(&receiver, &event);
    }
    void sendButton(QEvent::Type type, Qt::MouseButton button)
    {
        // The same button is passed as the changed button and as the whole set of held ones, on
        // releases too. The flags therefore have to follow the event type and the changed button,
        // not the held set.
        QMouseEvent event(type, QPointF(1, 1), QPointF(1, 1), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&receiver, &event);
    }
    // A bare object that handles no keys itself: the state can only be noted while the event
    // passes through the application.
    QObject receiver;
};

} // namespace

TEST(KeyTable, QtKeysMapToVirtualKeys)
{
    // The keypad modifier selects another code for the same Qt key: Key_7 gives '7' without it and
    // VK_NUMPAD0 + 7 with it. A shifted symbol gives the key that carries it, so Key_Exclam gives
    // '1'. A key with no counterpart gives 0.
    struct Case
    {
        int qt;
        Qt::KeyboardModifiers mods;
        int32_t vk;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_7, Qt::NoModifier, '7'},
        {Qt::Key_7, Qt::KeypadModifier, VK_NUMPAD0 + 7},
        {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
        {Qt::Key_Plus, Qt::ShiftModifier, VK_OEM_PLUS},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_F1, Qt::NoModifier, VK_F1},
        {Qt::Key_F12, Qt::NoModifier, VK_F1 + 11},
        {Qt::Key_Left, Qt::NoModifier, VK_LEFT},
        {Qt::Key_Down, Qt::NoModifier, VK_DOWN},
        {Qt::Key_Space, Qt::NoModifier, VK_SPACE},
        {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
        {Qt::Key_Delete, Qt::NoModifier, VK_DELETE},
        {Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR},
        {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
        {Qt::Key_Alt, Qt::AltModifier, VK_MENU},
        {Qt::Key_BracketLeft, Qt::NoModifier, VK_OEM_4},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vkFromQtKey(c.qt, c.mods), c.vk) << std::hex << c.qt;
}

TEST(KeyTable, KeysHaveTheirUsLayoutNames)
{
    // Names are not unique: VK_OEM_5 and VK_OEM_102 both give a backslash, so a name cannot be
    // turned back into one code.
    struct Case
    {
        int32_t vk;
        const char *name;
    } cases[] = {
        {'A', "A"},
        {'7', "7"},
        {VK_F1, "F1"},
        {VK_F24, "F24"},
        {VK_NUMPAD0, "Num 0"},
        {VK_NUMPAD0 + 9, "Num 9"},
        {VK_ADD, "Num +"},
        {VK_DECIMAL, "Num Del"},
        {VK_RETURN, "Enter"},
        {VK_ESCAPE, "Esc"},
        {VK_PRIOR, "Page Up"},
        {VK_DOWN, "Down"},
        {VK_CONTROL, "Ctrl"},
        {VK_OEM_PLUS, "="},
        {VK_OEM_3, "`"},
        {VK_OEM_5, "\\"},
        {VK_OEM_7, "'"},
        {VK_OEM_102, "\\"},
    };
    for (const Case &c : cases) {
        QString name;
        EXPECT_TRUE(keyNameOfVk(c.vk, name)) << c.vk;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.vk;
    }
    // Keys without a name leave the text as it was.
    for (int32_t vk : {0, VK_PAUSE, VK_LWIN, VK_SEPARATOR, VK_NUMLOCK, 0xE5, 300}) {
        QString name = QStringLiteral("x");
        EXPECT_FALSE(keyNameOfVk(vk, name)) << vk;
        EXPECT_EQ(name, QStringLiteral("x"));
    }
}

TEST_F(KeyState, KeysAreDownBetweenPressAndRelease)
{
    EXPECT_FALSE(isKeyDown(VK_SPACE));
    sendKey(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(isKeyDown(VK_SPACE));
    // An auto-repeated release is not the key going up.
    sendKey(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_TRUE(isKeyDown(VK_SPACE));
    sendKey(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(isKeyDown(VK_SPACE));

    // A shifted symbol goes up as the key that carries it.
    sendKey(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_TRUE(isKeyDown('1'));
    // The release arrives as Key_1 without Shift, as when Shift is let go first. Both Qt keys map
    // to '1', so the release clears what the press set.
    sendKey(QEvent::KeyRelease, Qt::Key_1);
    EXPECT_FALSE(isKeyDown('1'));
}

TEST_F(KeyState, ShiftFlagsCombineModifiersAndButtons)
{
    EXPECT_EQ(getShiftFlags(), 0);
    sendKey(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    sendKey(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    sendButton(QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(getShiftFlags(), SHIFT_FLAG_SHIFT | SHIFT_FLAG_CTRL | SHIFT_FLAG_RBUTTON);
    // The events name no side, yet a query for the left Shift or the right Ctrl is answered as
    // down.
    EXPECT_TRUE(isKeyDown(VK_LSHIFT));
    EXPECT_TRUE(isKeyDown(VK_RCONTROL));

    // This event's modifiers name Alt alone, while Shift and Ctrl must stay noted from their own
    // presses.
    sendKey(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    sendButton(QEvent::MouseButtonPress, Qt::LeftButton);
    sendButton(QEvent::MouseButtonPress, Qt::MiddleButton);
    sendButton(QEvent::MouseButtonRelease, Qt::RightButton);
    // Shift, Ctrl, Alt, left and middle are held now, which adds up to 47. The bit 16 is absent
    // because the right button went up.
    EXPECT_EQ(getShiftFlags(), 1 | 2 | 4 | 8 | 32);

    resetKeyState();
    EXPECT_EQ(getShiftFlags(), 0);
}

TEST_F(KeyState, OutOfRangeKeysAreNeverDown)
{
    // Codes outside the table must be dropped on writing as well as on reading.
    setKeyDown(300, true);
    setKeyDown(-1, true);
    EXPECT_FALSE(isKeyDown(300));
    EXPECT_FALSE(isKeyDown(-1));
    EXPECT_FALSE(isKeyDown(0));
}

// A modifier's release that went to a window a modal one blocked never reached the recorder:
// when a modal window goes, the modifiers the platform reports up are up (the offscreen platform
// reports those of the last input event: none here). A plain window going changes nothing, and
// keys the platform does not report stay as noted.
TEST_F(KeyState, AModalWindowGoingForgetsModifiersReleasedMeanwhile)
{
    const auto holdAll = [] {
        for (int32_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_SPACE})
            setKeyDown(vk, true);
    };
    QWindow plain;
    plain.show();
    holdAll();
    plain.hide();
    EXPECT_EQ(getShiftFlags(), SHIFT_FLAG_SHIFT | SHIFT_FLAG_ALT | SHIFT_FLAG_CTRL);

    for (Qt::WindowModality modality : {Qt::WindowModal, Qt::ApplicationModal}) {
        QWindow modal;
        modal.setModality(modality);
        modal.show();
        // The keys are noted after the window is shown, so only its hiding can account for the
        // cleared flags. Space is the control that must survive.
        holdAll();
        modal.hide();
        EXPECT_EQ(getShiftFlags(), 0) << modality;
        EXPECT_TRUE(isKeyDown(VK_SPACE)) << modality;
    }
}
