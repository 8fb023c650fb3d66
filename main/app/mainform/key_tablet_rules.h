// The main window's key and tablet routing, widget-free part: which windows count as the main
// window's own, whether a key press goes on to the shortcuts, the document's accelerators and
// the tool window, whether a tablet packet may start a stroke, and the automatic switch to the
// pen's eraser end. TMainForm (key_tablet_routing.cpp) reads the widgets and acts.
#pragma once

#include "app/mainform/hooked_modal.h"
#include "core/profile/tool_kinds.h"
#include "ui/base/app_hooks.h"

#include <QPointF>

#include <cstdint>
#include <functional>

class QWidget;

// The windows of the main window that keys may come from: the active document's widget and its
// sub-window (with their children), the main window itself, the MDI area and its viewport.
struct SMainWindowParts
{
    const QWidget *document = nullptr;
    const QWidget *subWindow = nullptr;
    const QWidget *mainWindow = nullptr;
    const QWidget *mdiArea = nullptr;
    const QWidget *viewport = nullptr;
};
bool isMainWindowTarget(const SMainWindowParts &parts, const QObject *w);

// One key press as the routing sees it.
struct SKeyPress
{
    int32_t vk = 0;
    bool ctrl = false;
    bool repeat = false;   // bit 30 of the key data
    bool stroking = false; // the active document window draws a stroke
    bool inMain = false;   // isMainWindowTarget
    bool inPalette = false;
    eFocusClass focus = eFocusClass::Other;
};

// A key press (WM_KEYDOWN) goes on to the shortcuts, then the document's accelerators, then the
// tool window. Never during a stroke, never for a window that is neither the main window's nor a
// palette's (a dialog); a text field keeps every press, its repeats too (a held Delete must not
// erase the selection while typing in a palette field); Ctrl+Tab stays with a tab control.
bool keyDownReachesRouting(const SKeyPress &k);
// A system key (Alt held, or F10) goes on to the routing under the same stroke and window tests
// (Alt+F4 in a dialog must not close the program).
bool sysKeyDownReachesRouting(const SKeyPress &k);

// Whether a tablet packet with pressure may start or continue a stroke on the active window.
struct STabletStart
{
    bool toolSubMode = false;        // the tool window has a tool sub mode set
    bool stroking = false;           // the window draws a stroke already
    bool windowUnderPoint = false;   // the window under the point is the document window
    bool activeIsMainTarget = false; // the focused window is one of the main window's own
    bool insideClient = false;       // the point lies in the window's client rectangle
};
bool canStartTabletStroke(const STabletStart &s);

// The stroke point of a packet: its sub-pixel screen position in tablet-coordinate mode
// (DrawToolMode), else the message's cursor position.
QPointF tabletStrokePoint(bool drawToolMode, QPointF packet, QPoint cursor);

// The automatic eraser end: a pen turned over in range switches the tool window to the stylus
// tail; the pen leaving the range switches back, after the running stroke when one runs.
class CAutoEraser
{
  public:
    using TSwitch = std::function<void(TStylusSwitch)>;
    explicit CAutoEraser(TSwitch onSwitch) : m_switch(std::move(onSwitch)) {}

    // Refused without an active window, while it plays a replay, or when switched already.
    bool startAutoEraser(bool hasWindow, bool playing);
    // During a stroke only notes that the switch back is due (false); else switches back.
    bool endAutoEraser(bool stroking);
    // The packet step's first part: back to the nib when the pen left the range, or when a
    // switch back is due and no stroke runs any more.
    void packetArrived(bool inRange, bool hasWindow, bool stroking);

    bool m_autoerased = false;
    bool m_stopEraser = false;

  private:
    TSwitch m_switch;
};

// Puts a handler into the application's message slot for its lifetime and the previous one back
// at its end.
class CMessageSlotHolder
{
  public:
    explicit CMessageSlotHolder(TMessageEvent handler);
    ~CMessageSlotHolder();
    CMessageSlotHolder(const CMessageSlotHolder &) = delete;
    CMessageSlotHolder &operator=(const CMessageSlotHolder &) = delete;
    const TMessageEvent &previous() const { return m_previous; }

  private:
    TMessageEvent m_previous;
};

// Puts a handler into the application's hint slot for its lifetime and the previous one back at
// its end.
class CHintSlotHolder
{
  public:
    explicit CHintSlotHolder(THintEvent handler) : m_previous(setApplicationOnHint(std::move(handler))) {}
    ~CHintSlotHolder() { setApplicationOnHint(std::move(m_previous)); }
    CHintSlotHolder(const CHintSlotHolder &) = delete;
    CHintSlotHolder &operator=(const CHintSlotHolder &) = delete;

  private:
    THintEvent m_previous;
};
