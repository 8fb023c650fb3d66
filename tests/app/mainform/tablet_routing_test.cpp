// Tablet routing: when a packet may start a stroke, which point it paints at, the automatic
// switch to the pen's eraser end, and the packet messages reaching the application hook with the
// cursor under the pen; then the same on the real main window with synthetic tablet events.
#include "main_form_fixture.h"

#include "app/mainform/key_tablet_rules.h"
#include "windows/toolform/tool_form.h"
#include "platform/desktop/window_message.h"
#include "platform/tablet/wintab.h"
#include "ui/base/app_hooks.h"
#include "windows/tablet/wintab32.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QTabletEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Follows a pen packet from the rules that judge it to the stroke it paints. The first tests call
// the start rule, the choice of point and the eraser switch as plain logic; the next sends a
// tablet event through the application hook to a bare target object. The fixture then repeats this
// on the main window, where each synthetic event is sent to a widget and the messages posted to
// the form are flushed straight after, so a test can check the outcome on the next line. Tablet
// and profile set-up has to come before the form is made, and the form has to go before the tablet
// state is reset.
TEST(TabletRouting, WhenAPacketMayStartAStroke)
{
    // The table amounts to this: a sub mode refuses in any case, a running stroke is otherwise
    // allowed anywhere, and a new one needs the document under the point, our window active and
    // the point inside the client area.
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
    // The result is the cursor's pixel as given, not the pen position rounded: 100.75 would round
    // to 101, but 100 is expected.
    EXPECT_EQ(tabletStrokePoint(false, pen, QPoint(100, 50)), QPointF(100, 50));
}

TEST(TabletRouting, EraserEndSwitchesOnceAndBackAfterTheStroke)
{
    std::vector<TStylusSwitch> switches;
    // Records the switches in order, so the test sees how often the callback ran as well as the
    // last state.
    CAutoEraser e([&](TStylusSwitch s) { switches.push_back(s); });

    EXPECT_FALSE(e.startAutoEraser(false, false)) << "no window";
    // Neither refused call may mark the eraser as switched, or the valid call that follows would
    // return false.
    EXPECT_FALSE(e.startAutoEraser(true, true)) << "a replay plays";
    EXPECT_TRUE(e.startAutoEraser(true, false));
    EXPECT_FALSE(e.startAutoEraser(true, false)) << "hovering on: once";
    EXPECT_EQ(switches, std::vector<TStylusSwitch>{TStylusSwitch::ssTail});

    e.packetArrived(true, true, false);
    EXPECT_EQ(switches.size(), 1u) << "in range, nothing due";
    // Leaving the range while a stroke runs only notes the wish in m_stopEraser; the callback
    // waits.
    e.packetArrived(false, true, true);
    EXPECT_EQ(switches.size(), 1u) << "out of range during a stroke: after it";
    EXPECT_TRUE(e.m_stopEraser);
    e.packetArrived(true, true, true);
    EXPECT_EQ(switches.size(), 1u) << "the stroke still runs";
    // The pen is in range again here, so it is the noted wish together with the ended stroke that
    // brings the nib back.
    e.packetArrived(true, true, false);
    EXPECT_EQ(switches, (std::vector<TStylusSwitch>{TStylusSwitch::ssTail, TStylusSwitch::ssNib}));
    EXPECT_FALSE(e.m_autoerased);
    EXPECT_FALSE(e.m_stopEraser);

    // After a full round both flags are clear, so the switch can be made again. This is the third
    // entry in the list.
    EXPECT_TRUE(e.startAutoEraser(true, false));
    e.packetArrived(false, false, false);
    EXPECT_EQ(switches.back(), TStylusSwitch::ssNib) << "out of range: back to the nib at once";
    e.packetArrived(false, false, false);
    // Tail, nib, tail, nib make four; a second packet out of range adds no fifth.
    EXPECT_EQ(switches.size(), 4u) << "and only once";
}

// A window the tablet context is opened for; counts the window messages it gets.
class PacketTarget : public QObject
{
  public:
    int received = 0;

  protected:
    // Claims the window messages by returning true and leaves other events to QObject.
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
    // Declared outside the inner block so that it outlives the tablet context opened for it; the
    // block in turn ends the context before resetWintab() runs.
    PacketTarget target;
    {
        TWinTab32 tab(true, 1);
        ASSERT_TRUE(tab.Open(&target));

        std::vector<TMsg> seen;
        // Captured by reference, so changing it later switches the installed hook from taking
        // packets to passing them on.
        bool handle = true;
        // The earlier hook is kept and put back at the end, because the hook is shared by the
        // whole application.
        const TMessageEvent previous = setApplicationOnMessage([&](TMsg &m, bool &handled) {
            if (m.message == WT_PACKET || m.message == WT_PROXIMITY) {
                seen.push_back(m);
                bool bget = false;
                const TMessage wm{m.message, m.wParam, m.lParam, 0};
                // With handle false the expression stops before GetPacket, handled becomes false
                // and the message goes on to the target.
                handled = handle && tab.GetPacket(wm, bget) && bget;
            }
        });
        const QPointingDevice pen(QStringLiteral("test pen"), 0x7E0001,
                                  QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Pen,
                                  QInputDevice::Capability::Position |
                                      QInputDevice::Capability::Pressure,
                                  1, 3);
        // A fractional position tells the two results apart: the message carries the whole pixel
        // 100, 50, while the packet keeps 100.75.
        const QPointF at(100.75, 50.25);
        QTabletEvent ev(QEvent::TabletMove, &pen, at, at, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                        Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(&target, &ev);
        // Delivers the posted window messages at once, as no event loop is running here.
        QApplication::sendPostedEvents(&target, TWindowMessageEvent::eventType());

        // Has to be fatal, since the next lines index seen[0].
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].pt, QPoint(100, 50));
        EXPECT_EQ(seen[0].receiver, &target);
        // The packet holds the position in the tablet's units, so it comes back with a little
        // rounding; a 64th of a pixel is allowed.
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
        // The count is still from this packet alone, because the first one was taken by the hook.
        EXPECT_EQ(target.received, 1) << "an unhandled one is";

        TMessage sent{0x1315, 1, 2, 0};
        sendWindowMessage(&target, sent);
        // The hook still stands at two messages while the target has risen to two: a sent message
        // goes straight to its receiver.
        EXPECT_EQ(seen.size(), 2u) << "sent messages do not pass the hook";
        EXPECT_EQ(target.received, 2);
        // Has to happen inside the block, because the hook refers to seen, handle and tab, which
        // end with it.
        setApplicationOnMessage(previous);
    }
    resetWintab();
}


// The real main window with a tablet: packets of synthetic tablet events reach its message
// handler, which paints on the active document.
struct TabletRoutingForm : MainFormFixture
{
    // Tablet, window place and profile are all set before makeShown(), so the form starts with
    // them. DrawToolMode is on, which lets strokes keep fractions of a pixel.
    TabletRoutingForm()
        : pen(QStringLiteral("test pen"), 0x7E0002, QInputDevice::DeviceType::Stylus,
              QPointingDevice::PointerType::Pen, kCaps, 1, 3),
          eraser(QStringLiteral("test eraser"), 0x7E0003, QInputDevice::DeviceType::Stylus,
                 QPointingDevice::PointerType::Eraser, kCaps, 1, 3)
    {
        SWintabTestSetup setup;
        setup.present = true;
        setup.virtualScreen = QRect(0, 0, 1920, 1080);
        setWintabTestSetup(setup);
        prof().mainWinPos = {0, 0};
        prof().mainWinSize = {800, 600};
        prof().DrawToolMode = true;
        makeShown();
        doc = document({300, 200});
        if (QMdiSubWindow *sub = form->mdiArea().currentSubWindow())
            sub->setGeometry(0, 0, 400, 300);
        // The palettes out of the way, but the tool window where a test puts it.
        for (int i = 0; i < form->palettes().Count(); ++i)
            form->palettes().Form(i)->move(1200, 10 + 40 * i);
        // A stroke may start only while our window is active, so activation and focus are settled
        // and their events processed before the tablet is opened.
        QApplication::setActiveWindow(form.get());
        documentWidget()->setFocus();
        QCoreApplication::processEvents();
        // Kept in a member because a fatal assertion cannot be used in a constructor; the tests
        // assert on it themselves.
        opened = form->openTablet();
    }
    ~TabletRoutingForm() override
    {
        form.reset();
        resetWintab();
    }
    // A point of the document's client area on the screen.
    QPointF onClient(QPointF client) const
    {
        // Only the origin is mapped as whole pixels; the fraction is added afterwards and so
        // survives.
        return QPointF(documentWidget()->mapToGlobal(QPoint(0, 0))) + client;
    }
    // One event of a device at a screen point, handled the way the program's loop would.
    void send(const QPointingDevice &device, QEvent::Type type, QPointF screen, qreal pressure,
              Qt::MouseButtons buttons)
    {
        // Rounding to a pixel serves only to find the receiver; the event keeps the exact point.
        // Where no widget lies, the form takes it.
        QWidget *under = QApplication::widgetAt(screen.toPoint());
        QWidget *receiver = under ? under : form.get();
        const QPointF local = receiver->mapFromGlobal(screen);
        // A move has no button that caused it, while press and release name the left one; buttons
        // tells separately what is held down.
        const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent ev(type, &device, local, screen, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                        button, buttons);
        QApplication::sendEvent(receiver, &ev);
        // The flush names the form and not the receiver, since the packet messages are posted to
        // the form whichever widget got the event.
        QApplication::sendPostedEvents(form.get(), TWindowMessageEvent::eventType());
    }
    // Goes to the application object, as Qt does with proximity events, and so carries no useful
    // position.
    void proximity(const QPointingDevice &device, bool in)
    {
        QTabletEvent ev(in ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity,
                        &device, QPointF(), QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                        Qt::NoButton, Qt::NoButton);
        QApplication::sendEvent(qApp, &ev);
        QApplication::sendPostedEvents(form.get(), TWindowMessageEvent::eventType());
    }
    void press(QPointF screen, qreal p = 0.5) { send(pen, QEvent::TabletPress, screen, p, Qt::LeftButton); }
    void move(QPointF screen, qreal p = 0.5) { send(pen, QEvent::TabletMove, screen, p, Qt::LeftButton); }
    // Zero pressure with no button held is what ends a stroke.
    void release(QPointF screen) { send(pen, QEvent::TabletRelease, screen, 0, Qt::NoButton); }
    TStylusSwitch stylus() const { return form->Tool()->StylusSwitch(); }

    static constexpr QInputDevice::Capabilities kCaps =
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
        QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt;
    const QPointingDevice pen;
    const QPointingDevice eraser;
    TDrawWindow *doc = nullptr;
    bool opened = false;
};

TEST_F(TabletRoutingForm, PressureOverTheClientStartsAStrokeOverAPaletteNot)
{
    ASSERT_TRUE(opened);
    ASSERT_TRUE(doc);
    // The tool window over the document: the pen on it paints nothing.
    form->Tool()->move(documentWidget()->mapToGlobal(QPoint(200, 20)));
    QCoreApplication::processEvents();
    const QPointF onPalette = QPointF(form->Tool()->mapToGlobal(QPoint(20, 20)));
    // Makes sure that the tool window really is the topmost one there; if it were covered, the
    // refused stroke below would prove nothing.
    ASSERT_EQ(QApplication::widgetAt(onPalette.toPoint())->window(), form->Tool());
    press(onPalette);
    EXPECT_FALSE(doc->isStrokingNow());
    release(onPalette);

    // Over the client it does; outside, the running stroke goes on adding points.
    press(onClient({20.5, 30.25}));
    ASSERT_TRUE(doc->isStrokingNow());
    move(onClient({60, 40}));
    // Taken after a move inside the client, so any growth from here on comes from the points over
    // the palette and beyond.
    const uint32_t inside = doc->getStrokingCount();
    move(onPalette);
    move(onPalette + QPointF(10, 30));
    EXPECT_GT(doc->getStrokingCount(), inside) << "points outside the window";
    EXPECT_TRUE(doc->isStrokingNow());
    // The stroke ends where the pen lifts, even outside the document.
    release(onPalette + QPointF(10, 30));
    EXPECT_FALSE(doc->isStrokingNow());
}

TEST_F(TabletRoutingForm, PressureZeroWithAToolSubModeEndsNothing)
{
    ASSERT_TRUE(opened);
    press(onClient({20, 30}));
    move(onClient({40, 30}));
    ASSERT_TRUE(doc->isStrokingNow());
    // Set in the middle of the stroke, so the zero pressure that follows finds the sub mode in
    // force and leaves the stroke running.
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLine);
    release(onClient({50, 30}));
    EXPECT_TRUE(doc->isStrokingNow()) << "no stroke ends while a sub mode is set";
    // Nor does a new press start one then.
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLocus);
    // The sub mode is gone, so a second packet without pressure now ends the stroke left over from
    // above.
    release(onClient({51, 30}));
    EXPECT_FALSE(doc->isStrokingNow());
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLine);
    press(onClient({20, 30}));
    EXPECT_FALSE(doc->isStrokingNow());
    // Leaves the tool without the sub mode before the form is torn down.
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLocus);
}

TEST_F(TabletRoutingForm, TheEraserEndSwitchesToTheTailAndBack)
{
    ASSERT_TRUE(opened);
    ASSERT_EQ(stylus(), TStylusSwitch::ssNib);
    proximity(eraser, true);
    // Hovering turned over: the tail, once.
    send(eraser, QEvent::TabletMove, onClient({20, 20}), 0, Qt::NoButton);
    EXPECT_EQ(stylus(), TStylusSwitch::ssTail);
    EXPECT_TRUE(form->autoEraser().m_autoerased);
    send(eraser, QEvent::TabletMove, onClient({22, 20}), 0, Qt::NoButton);
    EXPECT_EQ(stylus(), TStylusSwitch::ssTail);
    // Out of range: the nib again.
    proximity(eraser, false);
    EXPECT_EQ(stylus(), TStylusSwitch::ssNib);
    EXPECT_FALSE(form->autoEraser().m_autoerased);

    // Leaving the range during a stroke switches back only after it.
    proximity(eraser, true);
    // Hovering first makes the switch to the tail, so the stroke that follows already starts with
    // it.
    send(eraser, QEvent::TabletMove, onClient({20, 20}), 0, Qt::NoButton);
    ASSERT_EQ(stylus(), TStylusSwitch::ssTail);
    send(eraser, QEvent::TabletPress, onClient({20, 20}), 0.5, Qt::LeftButton);
    send(eraser, QEvent::TabletMove, onClient({40, 20}), 0.5, Qt::LeftButton);
    ASSERT_TRUE(doc->isStrokingNow());
    // The range is lost while the stroke runs: the tail stays and m_stopEraser holds the switch
    // back for later.
    proximity(eraser, false);
    EXPECT_EQ(stylus(), TStylusSwitch::ssTail);
    EXPECT_TRUE(form->autoEraser().m_stopEraser);
    send(eraser, QEvent::TabletMove, onClient({50, 20}), 0.5, Qt::LeftButton);
    EXPECT_EQ(stylus(), TStylusSwitch::ssTail) << "the stroke still runs";
    // The release packet arrives while the stroke still counts as running, so it ends the stroke
    // but does not make the switch.
    send(eraser, QEvent::TabletRelease, onClient({50, 20}), 0, Qt::NoButton);
    EXPECT_FALSE(doc->isStrokingNow());
    EXPECT_EQ(stylus(), TStylusSwitch::ssTail) << "its last packet was still in the stroke";
    // The pen comes back the right way up: its first packet finds the switch due.
    proximity(pen, true);
    // This packet is in range with no stroke running, which is the state the held-back switch
    // waits for.
    send(pen, QEvent::TabletMove, onClient({52, 20}), 0, Qt::NoButton);
    EXPECT_EQ(stylus(), TStylusSwitch::ssNib);
    EXPECT_FALSE(form->autoEraser().m_autoerased);
}

TEST_F(TabletRoutingForm, WithoutTabletCoordinatesTheStrokeTakesWholePixels)
{
    ASSERT_TRUE(opened);
    struct Case
    {
        bool drawToolMode;
        float fraction;
    } cases[] = {{true, 0.75f}, {false, 0.0f}};
    for (const Case &c : cases) {
        // Changed with the tablet already open, so the setting has to be read when the stroke
        // takes its point.
        prof().DrawToolMode = c.drawToolMode;
        press(onClient({20.75, 30.75}));
        ASSERT_TRUE(doc->isStrokingNow());
        SStrokeData first;
        // Read after the press alone, so the last point is also the first. From 20.75 the mode
        // keeps .75, and without it nothing is left after the whole pixel.
        form->Stroke()->getLastSD(first);
        // The tablet's own units carry the position: a few thousandths of a pixel of rounding,
        // depending on where the window stands on the screen.
        EXPECT_NEAR(first.x - std::floor(first.x), c.fraction, 0.01) << c.drawToolMode;
        // Ends the stroke, so the next case begins one of its own under the other mode.
        release(onClient({20.75, 30.75}));
    }
}

} // namespace
