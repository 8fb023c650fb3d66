// Tablet routing: when a packet may start a stroke, which point it paints at, the automatic
// switch to the pen's eraser end, and the packet messages reaching the application hook with the
// cursor under the pen.
#include "app/mainform/key_tablet_rules.h"
#include "platform/desktop/window_message.h"
#include "platform/tablet/wintab.h"
#include "ui/base/app_hooks.h"
#include "windows/tablet/wintab32.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TabletRouting, WhenAPacketMayStartAStroke)
{
    struct Case
    {
        const char *what;
        STabletStart s;
        bool allowed;
    };
    //  sub mode, stroking, under point, active ours, inside client
    const Case cases[] = {
        {"over the client", {false, false, true, true, true}, true},
        {"over a palette", {false, false, false, false, true}, false},
        {"over the document with a dialog focused", {false, false, true, false, true}, false},
        {"on the document's frame", {false, false, true, true, false}, false},
        {"a running stroke goes on outside", {false, true, false, false, false}, true},
        {"never with a tool sub mode", {true, false, true, true, true}, false},
        {"not even in a stroke", {true, true, true, true, true}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canStartTabletStroke(c.s), c.allowed) << c.what;
}

TEST(TabletRouting, DrawToolModeOffPaintsAtTheCursorPixel)
{
    const QPointF pen(100.75, 50.25);
    EXPECT_EQ(tabletStrokePoint(true, pen, QPoint(100, 50)), pen);
    EXPECT_EQ(tabletStrokePoint(false, pen, QPoint(100, 50)), QPointF(100, 50));
}

TEST(TabletRouting, EraserEndSwitchesOnceAndBackAfterTheStroke)
{
    std::vector<TStylusSwitch> switches;
    CAutoEraser e([&](TStylusSwitch s) { switches.push_back(s); });

    EXPECT_FALSE(e.startAutoEraser(false, false)) << "no window";
    EXPECT_FALSE(e.startAutoEraser(true, true)) << "a replay plays";
    EXPECT_TRUE(e.startAutoEraser(true, false));
    EXPECT_FALSE(e.startAutoEraser(true, false)) << "hovering on: once";
    EXPECT_EQ(switches, std::vector<TStylusSwitch>{TStylusSwitch::ssTail});

    e.packetArrived(true, true, false);
    EXPECT_EQ(switches.size(), 1u) << "in range, nothing due";
    e.packetArrived(false, true, true);
    EXPECT_EQ(switches.size(), 1u) << "out of range during a stroke: after it";
    EXPECT_TRUE(e.m_stopEraser);
    e.packetArrived(true, true, true);
    EXPECT_EQ(switches.size(), 1u) << "the stroke still runs";
    e.packetArrived(true, true, false);
    EXPECT_EQ(switches, (std::vector<TStylusSwitch>{TStylusSwitch::ssTail, TStylusSwitch::ssNib}));
    EXPECT_FALSE(e.m_autoerased);
    EXPECT_FALSE(e.m_stopEraser);

    EXPECT_TRUE(e.startAutoEraser(true, false));
    e.packetArrived(false, false, false);
    EXPECT_EQ(switches.back(), TStylusSwitch::ssNib) << "out of range: back to the nib at once";
    e.packetArrived(false, false, false);
    EXPECT_EQ(switches.size(), 4u) << "and only once";
}

// A window the tablet context is opened for; counts the window messages it gets.
class PacketTarget : public QObject
{
  public:
    int received = 0;

  protected:
    bool event(QEvent *e) override
    {
        if (e->type() == TWindowMessageEvent::eventType()) {
            ++received;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(TabletRouting, PacketsReachTheHookWithTheCursorUnderThePen)
{
    SWintabTestSetup setup;
    setup.present = true;
    setup.virtualScreen = QRect(0, 0, 1920, 1080);
    setWintabTestSetup(setup);
    PacketTarget target;
    {
        TWinTab32 tab(true, 1);
        ASSERT_TRUE(tab.Open(&target));

        std::vector<TMsg> seen;
        bool handle = true;
        const TMessageEvent previous = setApplicationOnMessage([&](TMsg &m, bool &handled) {
            if (m.message == WT_PACKET || m.message == WT_PROXIMITY) {
                seen.push_back(m);
                bool bget = false;
                const TMessage wm{m.message, m.wParam, m.lParam, 0};
                handled = handle && tab.GetPacket(wm, bget) && bget;
            }
        });
        const QPointingDevice pen(QStringLiteral("test pen"), 0x7E0001,
                                  QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Pen,
                                  QInputDevice::Capability::Position |
                                      QInputDevice::Capability::Pressure,
                                  1, 3);
        const QPointF at(100.75, 50.25);
        QTabletEvent ev(QEvent::TabletMove, &pen, at, at, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                        Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(&target, &ev);
        QApplication::sendPostedEvents(&target, TWindowMessageEvent::eventType());

        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].pt, QPoint(100, 50));
        EXPECT_EQ(seen[0].receiver, &target);
        EXPECT_NEAR(tab.m_packet.X, 100.75, 1.0 / 64);
        EXPECT_NEAR(tab.Pressure(), 0.5, 1e-3);
        EXPECT_EQ(target.received, 0) << "a handled packet is not dispatched";

        handle = false;
        const QPointF next(120, 60);
        QTabletEvent ev2(QEvent::TabletMove, &pen, next, next, 0.25, 0, 0, 0, 0, 0,
                         Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(&target, &ev2);
        QApplication::sendPostedEvents(&target, TWindowMessageEvent::eventType());
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_EQ(target.received, 1) << "an unhandled one is";

        TMessage sent{0x1315, 1, 2, 0};
        sendWindowMessage(&target, sent);
        EXPECT_EQ(seen.size(), 2u) << "sent messages do not pass the hook";
        EXPECT_EQ(target.received, 2);
        setApplicationOnMessage(previous);
    }
    resetWintab();
}

} // namespace
