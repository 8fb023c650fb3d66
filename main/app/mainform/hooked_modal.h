// The main window's hooked modal loop, widget-free part: what its message filter does with one
// message while a tool dialog (the text window) runs non-modally above the main window and a
// click into the document gives the dialog its canvas position. The filter itself (TMainForm)
// classifies the message and carries the decision out.
#pragma once

#include <cstdint>

class QObject;
class QWidget;

// Messages the filter names besides the key and mouse messages of ui/base/app_hooks.h.
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t HTCLOSE = 20;

// Whom a message is for.
enum class eHookedReceiver : uint8_t
{
    Dialog,     // the hooked dialog or one of its children
    Target,     // the document window the dialog works for
    MainWindow, // the main window, its menu bar or status bar
    Other,      // anything else (palettes, other documents)
};

// The class of the focused control, as the key routing and the filter tell them apart.
enum class eFocusClass : uint8_t
{
    Other,
    Edit,        // a one-line text field: QLineEdit, QAbstractSpinBox and the toolkit's edits
    Memo,        // QPlainTextEdit, QTextEdit
    PageControl, // QTabWidget, QTabBar
};

// The class of a focused widget (nullptr: Other).
eFocusClass focusClassOf(const QWidget *w);
// True when other is window or one of its descendants.
bool isWindowOrChildOf(const QObject *window, const QObject *other);

struct SHookedMessage
{
    uint32_t message = 0;
    int32_t wParam = 0;
    intptr_t lParam = 0;
    bool ctrl = false; // Ctrl is held
    eHookedReceiver receiver = eHookedReceiver::Other;
    bool dropDownOpen = false; // one of the dialog's drop-down lists is open
    eFocusClass focus = eFocusClass::Other;
};

enum class eHookedAction : uint8_t
{
    None,
    CancelDialog, // the dialog's modal result becomes Cancel
    Copy,         // the focused text control copies, pastes or cuts
    Paste,
    Cut,
    TextPosition, // the click's canvas position goes to the dialog (message 0x1315)
    RouteKey,     // the key goes through the main window's key routing
};

struct SHookedDecision
{
    eHookedAction action = eHookedAction::None;
    // The message is swallowed. With RouteKey: swallowed whatever the routing answers.
    bool handled = false;
};

// The filter's rules for one message, in order: the dialog's own messages (its close, Ctrl keys
// in its text controls), an open drop-down lets everything through, a left press on the target
// places the text, Tab goes through the key routing, and at last every other message for the
// main window or the target is swallowed while other windows get theirs.
SHookedDecision textWindowFilterRule(const SHookedMessage &m);
