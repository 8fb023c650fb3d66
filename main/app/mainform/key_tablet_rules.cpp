/*
 * Decides from plain values what the main window does with keys and pen packets, so the callers
 * gather the widget state first and act on the answer. The key and stroke tests keep no state. The
 * eraser switch keeps two flags between packets: one for being switched, one for a switch back
 * that waits for the stroke's end.
 */
#include "app/mainform/key_tablet_rules.h"

#include "platform/desktop/keys.h"

#include <QWidget>

#include <cmath>

bool isMainWindowTarget(const SMainWindowParts &p, const QObject *w)
{
    if (!w)
        return false;
    // These three match only themselves; another child of the main window does not count.
    if (w == p.mainWindow || w == p.mdiArea || w == p.viewport)
        return true;
    return isWindowOrChildOf(p.subWindow, w) || isWindowOrChildOf(p.document, w);
}

namespace {

bool fromOurWindows(const SKeyPress &k)
{
    return !k.stroking && (k.inMain || k.inPalette);
}

} // namespace

bool keyDownReachesRouting(const SKeyPress &k)
{
    if (!fromOurWindows(k))
        return false;
    if (k.focus == eFocusClass::Edit || k.focus == eFocusClass::Memo)
        return false;
    if (!k.repeat && k.ctrl && k.vk == VK_TAB && k.focus == eFocusClass::PageControl)
        return false;
    return true;
}

bool sysKeyDownReachesRouting(const SKeyPress &k)
{
    return fromOurWindows(k);
}

bool canStartTabletStroke(const STabletStart &s)
{
    // Tested before the running stroke, so a sub mode holds back its packets too.
    if (s.toolSubMode)
        return false;
    if (s.stroking)
        return true; // a running stroke continues wherever the pen goes
    return s.windowUnderPoint && s.activeIsMainTarget && s.insideClient;
}

QPointF tabletStrokePoint(bool drawToolMode, QPointF packet, QPoint cursor)
{
    return drawToolMode ? packet : QPointF(cursor);
}

bool CAutoEraser::startAutoEraser(bool hasWindow, bool playing)
{
    if (!hasWindow || playing || m_autoerased)
        return false;
    m_autoerased = true;
    m_stopEraser = false;
    if (m_switch)
        m_switch(TStylusSwitch::ssTail);
    return true;
}

bool CAutoEraser::endAutoEraser(bool stroking)
{
    if (stroking) {
        m_stopEraser = true;
        return false;
    }
    if (m_switch)
        m_switch(TStylusSwitch::ssNib);
    m_autoerased = false;
    m_stopEraser = false;
    return true;
}

void CAutoEraser::packetArrived(bool inRange, bool hasWindow, bool stroking)
{
    if (!m_autoerased)
        return;
    // A pen leaving mid-stroke only sets m_stopEraser; the first later packet that finds the
    // stroke ended switches back to the nib.
    if (!inRange)
        endAutoEraser(stroking);
    else if (m_stopEraser && hasWindow && !stroking)
        endAutoEraser(false);
}

// Nested holders must end in reverse order, or an outdated handler is put back.
CMessageSlotHolder::CMessageSlotHolder(TMessageEvent handler)
    : m_previous(setApplicationOnMessage(std::move(handler)))
{
}

CMessageSlotHolder::~CMessageSlotHolder()
{
    setApplicationOnMessage(std::move(m_previous));
}
