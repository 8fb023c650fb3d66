/*
 * Keeps two 256-entry tables indexed by virtual key, one for what is held down and one for
 * toggles, and translates between Qt keys, virtual keys and shortcut names. Events reach the
 * tables through the application-wide filter, which hands each one to noteKeyState; that maps the
 * key or button to a virtual key and passes it to setKeyDown. Readers go through isKeyDown, which
 * joins the held table with what Qt reports for modifiers and mouse buttons. The filter works only
 * after initialiseKeyState has run with an application object in existence. Releases the filter
 * cannot see are made good when a modal window hides or the application loses activation.
 */
#include "platform/desktop/keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <array>
#include <utility>

namespace {

// Keys held, by virtual key. A function-local static is built at its first use, so callers need no
// set-up, and every key starts as up.
std::array<bool, 256> &keyTable()
{
    static std::array<bool, 256> down{};
    return down;
}

// Kept apart from the held table so that resetKeyState can clear that one and leave Caps Lock as
// it was.
std::array<bool, 256> &toggleTable()
{
    static std::array<bool, 256> on{};
    return on;
}

// One row of a Qt-to-virtual-key table. Several rows may share a virtual key: on a US layout a
// press seen as '!' and a release seen as '1', Shift having gone up first, both land on the same
// entry.
struct KeyPair
{
    int qt;
    int32_t vk;
};

// Keys whose virtual key differs from the Qt key code. Letters and digits need no entry: their
// Qt codes are their ASCII codes, as are the virtual keys.
constexpr KeyPair kKeyTable[] = {
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Kanji, VK_KANJI},
    {Qt::Key_Henkan, VK_CONVERT},
    {Qt::Key_Muhenkan, VK_NONCONVERT},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
    {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// The keypad's own keys; digits are handled by range.
constexpr KeyPair kKeypadTable[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},        {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_SEPARATOR}, {Qt::Key_Slash, VK_DIVIDE},
    {Qt::Key_Enter, VK_RETURN},
};

struct KeyName
{
    int32_t vk;
    const char *name;
};

// Named keys that are not letters, digits, function keys or keypad digits.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},         {VK_RETURN, "Enter"},   {VK_SHIFT, "Shift"},
    {VK_CONTROL, "Ctrl"},   {VK_MENU, "Alt"},        {VK_ESCAPE, "Esc"},     {VK_SPACE, "Space"},
    {VK_PRIOR, "Page Up"},  {VK_NEXT, "Page Down"},  {VK_END, "End"},        {VK_HOME, "Home"},
    {VK_LEFT, "Left"},      {VK_UP, "Up"},           {VK_RIGHT, "Right"},    {VK_DOWN, "Down"},
    {VK_INSERT, "Insert"},  {VK_DELETE, "Delete"},   {VK_MULTIPLY, "Num *"}, {VK_ADD, "Num +"},
    {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num Del"}, {VK_DIVIDE, "Num /"},   {VK_OEM_1, ";"},
    {VK_OEM_PLUS, "="},     {VK_OEM_COMMA, ","},     {VK_OEM_MINUS, "-"},    {VK_OEM_PERIOD, "."},
    {VK_OEM_2, "/"},        {VK_OEM_3, "`"},         {VK_OEM_4, "["},        {VK_OEM_5, "\\"},
    {VK_OEM_6, "]"},        {VK_OEM_7, "'"},         {VK_OEM_102, "\\"},
};

// Buttons other than these three give 0, which setKeyDown ignores.
int32_t vkOfMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return VK_LBUTTON;
    case Qt::RightButton:
        return VK_RBUTTON;
    case Qt::MiddleButton:
        return VK_MBUTTON;
    default:
        return 0;
    }
}

void forgetReleasedModifiers();

// Notes key and button changes of every event the application delivers. Events that propagate
// to parents pass more than once; noting a state twice does no harm.
class KeyStateRecorder : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Noted before the event goes on, so its receiver already finds the new state in
        // isKeyDown.
        noteKeyState(*event);
        switch (event->type()) {
        case QEvent::Hide:
            // Keys released while a modal window blocked ours reached no filter (Qt drops input to
            // blocked windows): under X a Ctrl+N typed faster than the dialog opens ends there,
            // and Ctrl would stay down for good, refusing every stroke. The platform knows.
            if (const auto *w = qobject_cast<const QWindow *>(watched);
                w && w->modality() != Qt::NonModal)
                forgetReleasedModifiers();
            break;
        case QEvent::ApplicationStateChange:
            // Releases made while another program has the focus never arrive here.
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                resetKeyState();
            break;
        default:
            break;
        }
        // The base filter returns false: the event is only watched and still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

QGuiApplication *guiApp()
{
    // Null without an application object and also for a plain QCoreApplication, which has no
    // keyboard or mouse to ask; callers test for it.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance());
}

// The modifier or button that Qt itself reports for a virtual key; none for other keys.
bool qtReportsDown(int32_t vk)
{
    if (!guiApp())
        return false;
    switch (vk) {
    case VK_SHIFT:
        // queryKeyboardModifiers asks the platform for the state at this moment, whereas
        // mouseButtons, used below, follows the events Qt has already processed.
        return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case VK_CONTROL:
        return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case VK_MENU:
        return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    case VK_LBUTTON:
        return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case VK_RBUTTON:
        return QGuiApplication::mouseButtons() & Qt::RightButton;
    case VK_MBUTTON:
        return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default:
        return false;
    }
}

// Shift, Ctrl and Alt noted as down that the platform reports up are up.
void forgetReleasedModifiers()
{
    if (!guiApp())
        return;
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    const std::pair<int32_t, Qt::KeyboardModifier> modifiers[] = {
        {VK_SHIFT, Qt::ShiftModifier}, {VK_CONTROL, Qt::ControlModifier}, {VK_MENU, Qt::AltModifier}};
    // Only clears, never sets: a modifier the platform reports as held keeps whatever the table
    // says. Keys other than these three are left alone.
    for (const auto &[vk, modifier] : modifiers)
        if (!(held & modifier))
            keyTable()[size_t(vk)] = false;
}

} // namespace

// The keypad is tried first because its digits and signs share Qt codes with the main keys: Key_5
// gives 0x60 + 5 = 0x65 with KeypadModifier and '5' (0x35) without. A keypad key missing from the
// keypad table, such as Home, falls through to the general lookup.
int32_t vkFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return VK_NUMPAD0 + (qtKey - Qt::Key_0);
        for (const KeyPair &k : kKeypadTable) {
            if (k.qt == qtKey)
                return k.vk;
        }
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    // Both numberings run without gaps from F1 to F24, so F5 gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    for (const KeyPair &k : kKeyTable) {
        if (k.qt == qtKey)
            return k.vk;
    }
    return 0;
}

// Ranges are tested before the table. Only upper-case codes count as letters, since the lower-case
// ASCII range overlaps other virtual keys: 0x61 is keypad 1 and 0x74 is F5 (0x74 - 0x70 + 1 = 5).
bool keyNameOfVk(int32_t vk, QString &name)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        name = QChar(char16_t(vk));
        return true;
    }
    if (vk >= VK_F1 && vk <= VK_F24) {
        name = QStringLiteral("F%1").arg(vk - VK_F1 + 1);
        return true;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        name = QStringLiteral("Num %1").arg(vk - VK_NUMPAD0);
        return true;
    }
    for (const KeyName &k : kKeyNames) {
        if (k.vk == vk) {
            name = QString::fromLatin1(k.name);
            return true;
        }
    }
    return false;
}

void initialiseKeyState()
{
    // A QPointer, so that a later application object gets a recorder of its own.
    static QPointer<KeyStateRecorder> recorder;
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object nothing is installed, and a later call can still do it.
    if (recorder || !app)
        return;
    // The application is the parent and deletes the recorder with itself, which sets the QPointer
    // back to null.
    recorder = new KeyStateRecorder(app);
    app->installEventFilter(recorder);
}

void noteKeyState(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        // A repeat may come as a release and press pair while the key is held; noting it would
        // show the key as up for a moment and flip Caps Lock again.
        if (!key.isAutoRepeat())
            setKeyDown(vkFromQtKey(key.key(), key.modifiers()), event.type() == QEvent::KeyPress);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        setKeyDown(vkOfMouseButton(static_cast<const QMouseEvent &>(event).button()),
                   event.type() == QEvent::MouseButtonPress);
        break;
    default:
        break;
    }
}

// Toggles survive this. A modifier still physically held can also still read as down, since
// isKeyDown asks Qt too.
void resetKeyState()
{
    keyTable().fill(false);
}

void setKeyDown(int32_t vk, bool down)
{
    // 0 stands for a key or button without a virtual key, so callers may pass the mapping's result
    // unchecked.
    if (vk <= 0 || vk >= 256)
        return;
    // A reference to the old state, overwritten last, because the Caps Lock test needs it: the
    // first press finds it up and flips the toggle, a second press without a release finds it down
    // and does not.
    bool &state = keyTable()[size_t(vk)];
    // Caps Lock flips with each press, not with its repeats or its release.
    if (vk == VK_CAPITAL && down && !state)
        toggleTable()[size_t(vk)] = !toggleTable()[size_t(vk)];
    state = down;
}

bool isKeyToggled(int32_t vk)
{
    // Out-of-range keys read as off. Apart from Caps Lock, an entry changes only through
    // setKeyToggled.
    return vk > 0 && vk < 256 && toggleTable()[size_t(vk)];
}

void setKeyToggled(int32_t vk, bool on)
{
    if (vk > 0 && vk < 256)
        toggleTable()[size_t(vk)] = on;
}

bool isKeyDown(int32_t vk)
{
    // Sided modifiers are folded into the plain ones, the only form vkFromQtKey produces and
    // qtReportsDown knows.
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        vk = VK_SHIFT;
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        vk = VK_CONTROL;
        break;
    case VK_LMENU:
    case VK_RMENU:
        vk = VK_MENU;
        break;
    default:
        break;
    }
    if (vk <= 0 || vk >= 256)
        return false;
    // Either source is enough: the table covers ordinary keys, and Qt covers a modifier or button
    // whose press the recorder did not see.
    return keyTable()[size_t(vk)] || qtReportsDown(vk);
}

// Flags add up: Shift and Ctrl held with the left button give 1 + 4 + 8 = 13.
int32_t getShiftFlags()
{
    int32_t flags = 0;
    if (isKeyDown(VK_SHIFT))
        flags |= SHIFT_FLAG_SHIFT;
    if (isKeyDown(VK_MENU))
        flags |= SHIFT_FLAG_ALT;
    if (isKeyDown(VK_CONTROL))
        flags |= SHIFT_FLAG_CTRL;
    if (isKeyDown(VK_LBUTTON))
        flags |= SHIFT_FLAG_LBUTTON;
    if (isKeyDown(VK_RBUTTON))
        flags |= SHIFT_FLAG_RBUTTON;
    if (isKeyDown(VK_MBUTTON))
        flags |= SHIFT_FLAG_MBUTTON;
    return flags;
}
