// Live == replay on the real main window. Mouse, key and pen input sent to the shown window as Qt
// events travels the program's own roads (the application hook and its key routing, the tablet
// context's posted packets, the document widget) and must record byte for byte what the same
// gestures, written as an input script, record through the window-level driver on a headless
// window. The recording replays to the same document, and undoing everything on the live window
// gives its start back, redoing it the result.
//
// Both runs paint with the same objects (the tool window's stroke, renderers, nib and colours):
// the headless run borrows them, so that only the road the input takes differs.
#include "main_form_fixture.h"

#include "document/events/event_manager.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/window_message.h"
#include "platform/tablet/wintab.h"
#include "support/window_live_replay.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/docwin/input_script.h"
#include "windows/tablet/wintab32.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr sSize kCanvas{240, 180};

QString line(const char *format, auto... values)
{
    return QString::asprintf(format, values...) + u'\n';
}

// One piece of input, made both as a script line and as Qt events on the real window. Pointer
// positions are client pixels; pen positions are client positions with fractions (64ths, so that
// the script's text holds them exactly).
struct Gesture
{
    enum Kind
    {
        Press,
        Move,
        Release,
        PenIn,
        Pen,
        PenOut,
        KeyDown,
        KeyUp,
    } kind;
    double x = 0, y = 0;
    double pressure = 0;
    Qt::Key key = Qt::Key_unknown;
    bool repeat = false;
};

const char *keyName(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Delete:
        return "Delete";
    case Qt::Key_Space:
        return "Space";
    default:
        return "?";
    }
}

// The script of the gestures on a window whose client origin lies at origin on the screen.
QString scriptOf(const std::vector<Gesture> &gestures, sPos origin)
{
    QString s;
    for (const Gesture &g : gestures)
        switch (g.kind) {
        case Gesture::Press:
            s += line("press L %d %d", int(g.x), int(g.y));
            break;
        case Gesture::Move:
            s += line("move %d %d", int(g.x), int(g.y));
            break;
        case Gesture::Release:
            s += line("release L %d %d", int(g.x), int(g.y));
            break;
        case Gesture::PenIn:
            s += QStringLiteral("proximity in\n");
            break;
        case Gesture::PenOut:
            s += QStringLiteral("proximity out\n");
            break;
        case Gesture::Pen:
            s += line("tablet %.6f %.6f %.3f", g.x + origin.x, g.y + origin.y, g.pressure);
            break;
        case Gesture::KeyDown:
            s += line("key down %s%s", keyName(g.key), g.repeat ? " repeat" : "");
            break;
        case Gesture::KeyUp:
            s += line("key up %s", keyName(g.key));
            break;
        }
    return s;
}

// Mouse strokes, a view drag with Space held, Delete (with an auto-repeat that must not clear a
// second time), and pen strokes whose pressure rises and falls, one of them running out of the
// document window and back; the mouse is ignored while the pen is in range, and a pen touching
// down outside the client starts nothing.
std::vector<Gesture> gesturesFor(uint32_t seed, sSize client)
{
    std::mt19937 rng(seed);
    std::vector<Gesture> g;
    const auto inX = [&](int margin) {
        return double(margin + int(rng() % uint32_t(client.x - 2 * margin)));
    };
    const auto inY = [&](int margin) {
        return double(margin + int(rng() % uint32_t(client.y - 2 * margin)));
    };
    const auto mouse = [&](int n) {
        double x = inX(20), y = inY(20);
        g.push_back({Gesture::Press, x, y});
        for (int i = 0; i < n; ++i) {
            x = inX(10);
            y = inY(10);
            g.push_back({Gesture::Move, x, y});
        }
        g.push_back({Gesture::Release, x, y});
    };
    const auto key = [&](Qt::Key k) {
        g.push_back({Gesture::KeyDown, 0, 0, 0, k});
        g.push_back({Gesture::KeyUp, 0, 0, 0, k});
    };
    // From (x0, y0) across dx; the lift where the last point was.
    const auto pen = [&](int n, double x0, double y0, double dx) {
        double x = x0, y = y0;
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / double(n);
            const auto at = [&](double v) { return std::floor(v * 64 + rng() % 64) / 64; };
            x = at(x0 + dx * t);
            y = at(y0 + 20 * std::sin(6 * t));
            g.push_back({Gesture::Pen, x, y, std::round(50 + 900 * std::sin(3.14159 * t)) / 1000});
        }
        g.push_back({Gesture::Pen, x, y, 0});
    };

    mouse(20);
    key(Qt::Key_Delete);
    mouse(12);
    // Space borrows the view move: the drag scrolls and draws nothing.
    g.push_back({Gesture::KeyDown, 0, 0, 0, Qt::Key_Space});
    g.push_back({Gesture::Press, 100, 80});
    g.push_back({Gesture::Move, 90, 72});
    g.push_back({Gesture::Move, 80, 66});
    g.push_back({Gesture::Release, 80, 66});
    g.push_back({Gesture::KeyUp, 0, 0, 0, Qt::Key_Space});
    mouse(15);
    g.push_back({Gesture::PenIn});
    pen(25, inX(40), inY(40), 60);
    mouse(8);
    // Out past the right edge of the window and back again, in one stroke.
    const double y = inY(40);
    pen(30, double(client.x) - 60, y, 160);
    // Touching down outside the client: nothing.
    pen(6, double(client.x) + 30, y, 20);
    pen(20, inX(40), inY(40), 50);
    g.push_back({Gesture::PenOut});
    mouse(10);
    // A held Delete: the press clears, its repeat does not.
    g.push_back({Gesture::KeyDown, 0, 0, 0, Qt::Key_Delete});
    g.push_back({Gesture::KeyDown, 0, 0, 0, Qt::Key_Delete, true});
    g.push_back({Gesture::KeyUp, 0, 0, 0, Qt::Key_Delete});
    mouse(10);
    return g;
}

std::vector<uint8_t> recording(const TDrawWindow &w)
{
    const CEventMngr &ev = w.paper->eventMngr();
    return window_live_replay::recordedBytes(ev, ev.topEventPos);
}

std::string bytesDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    const auto [p, q] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (p == a.end() && q == b.end())
        return {};
    return "the recordings differ from byte " + std::to_string(p - a.begin()) + " (" +
           std::to_string(a.size()) + " bytes live, " + std::to_string(b.size()) + " scripted)";
}

// While it lives the headless main window answers mainForm(), with the real window's tool window
// and stroke, and a tablet of its own whose messages reach the headless active window.
class CHeadlessRun
{
  public:
    explicit CHeadlessRun(TMainForm &form) : m_form(form)
    {
        form.closeTablet();
        const SWorkspace space = form.workspace();
        m_previous = installMainForm(nullptr);
        CHeadlessMainForm &h = headlessMainForm();
        // The same screen: a window's view margins come from it.
        h.space = space;
        h.setToolForm(form.Tool(), form.Stroke());
        h.tab = std::make_shared<TWinTab32>(true, 1);
        m_tabletOpen = m_target.open();
    }
    ~CHeadlessRun()
    {
        CHeadlessMainForm &h = headlessMainForm();
        if (h.tab)
            h.tab->Close();
        h.tab.reset();
        h.active = nullptr;
        h.setToolForm(nullptr, nullptr);
        setCurrentDrawWindow(nullptr);
        installMainForm(m_previous);
        resetKeyState();
        m_form.openTablet();
    }
    CHeadlessRun(const CHeadlessRun &) = delete;
    CHeadlessRun &operator=(const CHeadlessRun &) = delete;
    bool tabletOpen() const { return m_tabletOpen; }

  private:
    TMainForm &m_form;
    IMainForm *m_previous = nullptr;
    CHeadlessTabletTarget m_target;
    bool m_tabletOpen = false;
};

struct MainFormLiveReplay : MainFormFixture
{
    MainFormLiveReplay()
        : pen(QStringLiteral("live replay pen"), 0x7E0020, QInputDevice::DeviceType::Stylus,
              QPointingDevice::PointerType::Pen,
              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3)
    {
        SWintabTestSetup setup;
        setup.present = true;
        setup.virtualScreen = QRect(0, 0, 1920, 1080);
        setWintabTestSetup(setup);
        prof().mainWinPos = {0, 0};
        prof().mainWinSize = {900, 640};
        prof().childWinMax = false;
        prof().DrawToolMode = true;
        prof().undoMax = 100;
        makeShown();
        // The palettes out of the pen's way.
        for (int i = 0; i < form->palettes().Count(); ++i)
            form->palettes().Form(i)->move(1300, 10 + 40 * i);
        form->Tool()->move(1300, 600);
        QApplication::setActiveWindow(form.get());
        tabletOpen = form->openTablet();
    }
    ~MainFormLiveReplay() override
    {
        form.reset();
        resetKeyState();
        resetWintab();
    }

    // A new document window of the frame, set up as the headless ones are.
    TDrawWindow *openDocument()
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        if (!w)
            return nullptr;
        // The canvas first (which fits the window to it), then the window the size the tests
        // want; the view centred at 1:1 again.
        if (!window_live_replay::plainStart(*w, kCanvas, 2, {320, 240}))
            return nullptr;
        form->mdiArea().currentSubWindow()->setGeometry(0, 0, 420, 330);
        QCoreApplication::processEvents();
        w->changeZoom(1, 1, false);
        // Ready now: the tool window binds it, as at its next activation.
        form->Tool()->SetWindow(w);
        documentWidget()->setFocus();
        return w;
    }

    // The gestures as a person's hand and pen make them: pointer and keys to the document
    // widget, pen events to whatever lies under the pen on the screen.
    void play(const std::vector<Gesture> &gestures)
    {
        QWidget *doc = documentWidget();
        const QPointF origin = QPointF(doc->mapToGlobal(QPoint(0, 0)));
        bool touching = false;
        for (const Gesture &g : gestures) {
            const QPoint at(int(g.x), int(g.y));
            switch (g.kind) {
            case Gesture::Press:
                QTest::mousePress(doc, Qt::LeftButton, Qt::NoModifier, at);
                break;
            case Gesture::Move:
                QTest::mouseMove(doc, at);
                break;
            case Gesture::Release:
                QTest::mouseRelease(doc, Qt::LeftButton, Qt::NoModifier, at);
                break;
            case Gesture::PenIn:
            case Gesture::PenOut: {
                QTabletEvent e(g.kind == Gesture::PenIn ? QEvent::TabletEnterProximity
                                                        : QEvent::TabletLeaveProximity,
                               &pen, QPointF(), QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                               Qt::NoButton, Qt::NoButton);
                QApplication::sendEvent(qApp, &e);
                break;
            }
            case Gesture::Pen: {
                const QPointF screen = origin + QPointF(g.x, g.y);
                const bool down = g.pressure > 0;
                const QEvent::Type type = !down      ? QEvent::TabletRelease
                                          : touching ? QEvent::TabletMove
                                                     : QEvent::TabletPress;
                touching = down;
                QWidget *under = QApplication::widgetAt(screen.toPoint());
                QWidget *receiver = under ? under : form.get();
                QTabletEvent e(type, &pen, receiver->mapFromGlobal(screen), screen, g.pressure, 0,
                               0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                               down ? Qt::LeftButton : Qt::NoButton);
                QApplication::sendEvent(receiver, &e);
                break;
            }
            case Gesture::KeyDown:
                if (g.repeat) {
                    QKeyEvent e(QEvent::KeyPress, g.key, Qt::NoModifier, QString(), true);
                    QApplication::sendEvent(doc, &e);
                } else {
                    QTest::keyPress(doc, g.key);
                }
                break;
            case Gesture::KeyUp:
                QTest::keyRelease(doc, g.key);
                break;
            }
            // The tablet context's packets arrive as the loop turns.
            QCoreApplication::sendPostedEvents(form.get(), TWindowMessageEvent::eventType());
        }
    }

    const QPointingDevice pen;
    bool tabletOpen = false;
};

// Where a window's view stands: client size, scroll position and the canvas points under a few
// client points.
constexpr sPos kProbes[] = {{0, 0}, {123, 45}, {300, 200}};

struct SView
{
    sSize client;
    int32_t h = 0, v = 0;
    std::vector<sFPos> canvas;
};

SView viewOf(TDrawWindow &w)
{
    SView view{w.clnSize, w.ScrollBar1.Position, w.ScrollBar2.Position, {}};
    for (const sPos &p : kProbes) {
        sFPos c;
        w.convToCanvasPos(c, p);
        view.canvas.push_back(c);
    }
    return view;
}

// The headless window's view made the live one's as it was at the start.
bool sameView(TDrawWindow &headless, const SView &live)
{
    headless.FormResize(live.client);
    headless.ScrollBar1.setPosition(live.h);
    headless.ScrollBar2.setPosition(live.v);
    headless.scrollViewTo(live.h, live.v);
    const SView got = viewOf(headless);
    for (size_t i = 0; i < got.canvas.size(); ++i)
        if (got.canvas[i].x != live.canvas[i].x || got.canvas[i].y != live.canvas[i].y) {
            ADD_FAILURE() << "the headless view differs at probe " << i;
            return false;
        }
    return true;
}

} // namespace

TEST_F(MainFormLiveReplay, InputToTheRealWindowRecordsWhatTheDriverRecordsAndReplaysEqual)
{
    using namespace window_live_replay;
    ASSERT_TRUE(tabletOpen);
    for (uint32_t seed = 1; seed <= uint32_t(liveReplayIterations(2)); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TDrawWindow *live = openDocument();
        ASSERT_TRUE(live);
        ASSERT_EQ(form->AC(), live);
        ASSERT_GE(live->clnSize.x, 200) << live->clnSize.y;
        ASSERT_GE(live->clnSize.y, 160);
        const std::vector<Gesture> gestures = gesturesFor(seed, live->clnSize);

        const SView start = viewOf(*live);
        // Live, through the window.
        CEventMngr &ev = live->paper->eventMngr();
        ASSERT_TRUE(
            ev.startRecording(appMainStroke(), appMainToneMngrFor(live->paper.get()), 64, 64));
        ASSERT_TRUE(dispatchUndoCount(*live->paper));
        play(gestures);
        ASSERT_FALSE(live->isStrokingNow()) << "the gestures left a stroke running";
        ASSERT_EQ(ev.walkPackets(0, ev.topEventPos, nullptr).end, TEventWalkEnd::Clean);
        const std::vector<uint8_t> bytes = recording(*live);
        // Eight strokes (the mouse's in the pen's range and the pen's outside the client make
        // none) and the two clears.
        EXPECT_EQ(ev.eventCnt, 10u);
        const sPos origin = live->clientScreenOrigin();

        const auto setup = [&](TDrawWindow &w, uint32_t) {
            if (!plainStart(w, kCanvas, 2, live->clnSize))
                return false;
            w.onScreenOrigin = [origin] { return origin; };
            return sameView(w, start);
        };
        std::unique_ptr<TDrawWindow> replayed, fresh;
        {
            CHeadlessRun run(*form);
            ASSERT_TRUE(run.tabletOpen());

            // The same gestures as a script, through the driver.
            std::unique_ptr<TDrawWindow> scripted = makeWindow(setup, seed);
            ASSERT_TRUE(scripted);
            makeCurrent(*scripted);
            CEventMngr &evS = scripted->paper->eventMngr();
            ASSERT_TRUE(evS.startRecording(appMainStroke(),
                                           appMainToneMngrFor(scripted->paper.get()), 64, 64));
            ASSERT_TRUE(dispatchUndoCount(*scripted->paper));
            std::vector<SInputStep> steps;
            QString error;
            ASSERT_TRUE(parseInputScript(scriptOf(gestures, origin), steps, error))
                << error.toStdString();
            ASSERT_TRUE(applyScript(*scripted, steps));
            EXPECT_EQ(bytesDifference(bytes, recording(*scripted)), "");
            EXPECT_EQ(documentDifference(*live, *scripted), "");

            // The live recording replayed into a fresh window.
            replayed = makeWindow(setup, seed);
            ASSERT_TRUE(replayed);
            CEventMngr &evR = replayed->paper->eventMngr();
            ASSERT_TRUE(evR.restart());
            ASSERT_EQ(evR.writeDataEx(bytes.data(), uint32_t(bytes.size())), bytes.size());
            evR.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
            ASSERT_TRUE(playInto(*replayed, false));
            EXPECT_EQ(recordedBytes(evR, evR.curLength), bytes) << "the replaying window recorded";
            EXPECT_EQ(documentDifference(*live, *replayed), "");

            fresh = makeWindow(setup, seed);
            ASSERT_TRUE(fresh);
            makeCurrent(*fresh);
        }

        // Undone on the live window by its keys: the start again; redone: the result again.
        const uint32_t events = ev.eventCnt;
        form->Tool()->SetWindow(live);
        QWidget *doc = documentWidget();
        doc->setFocus();
        int undone = 0;
        for (; undone <= int(events) && live->canUndo(); ++undone)
            QTest::keyClick(doc, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undone, int(events));
        EXPECT_FALSE(live->canUndo());
        EXPECT_EQ(documentDifference(*fresh, *live), "") << "undo did not give the start back";
        int redone = 0;
        for (; redone <= int(events) && live->canRedo(); ++redone)
            QTest::keyClick(doc, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(redone, undone);
        EXPECT_EQ(documentDifference(*live, *replayed), "") << "redo did not give the result";

        fresh.reset();
        replayed.reset();
        delete form->mdiArea().currentSubWindow();
        QCoreApplication::processEvents();
    }
}
