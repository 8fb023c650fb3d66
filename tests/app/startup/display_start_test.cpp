// Starts with nothing to show on, through the built program as a user's shell runs it: no display
// set at all, or a DISPLAY that names no X server, or a WAYLAND_DISPLAY with none behind it. Only
// a render works without one; every other start says why in one line and ends with a failure
// status, leaving no program behind that takes the files of later starts.
#include "app/startup/single_instance.h"

#include "program_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QString uid()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// A display number no X server holds here: its socket is absent.
QString absentDisplay()
{
    for (int n = 917; n < 1000; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QString();
}

struct DisplayStart : ::testing::Test
{
    DisplayStart() : runner(QStringLiteral("kavrin-display-test-") + uid()) {}

    QString path(const QString &rel) const { return QDir(dir.path()).filePath(rel); }
    QString fixture(const char *rel)
    {
        const QString from = QStringLiteral(KAVRIN_TEST_DATA "/") + QString::fromLatin1(rel);
        const QString to = path(QFileInfo(from).fileName());
        QFile::copy(from, to);
        return to;
    }
    // A run bounded at 30 seconds: the fault was a program that never ends.
    SProgramRun start(const QStringList &args, const QStringList &env = {})
    {
        return runner.run(args, dir.path(), env, 30000);
    }
    QTemporaryDir dir;
    CProgramRunner runner;
};

// A Wayland display name no compositor serves here (and this Qt may have no plugin for Wayland
// at all).
const QString kAbsentWayland = QStringLiteral("kavrin-test-no-compositor");

// A plain start, with or without a file, when no display is set or none of those set can be
// reached, whichever variable names it: one line of why and status 1, where the program went on
// unseen for ever and every later `kavrin FILE` handed its file to it; and where Qt's own abort
// ended it with 134 (a DISPLAY with no server, and any WAYLAND_DISPLAY this Qt cannot use).
TEST_F(DisplayStart, APlainStartWithNothingToShowOnSaysWhyAndEnds)
{
    const QString display = absentDisplay();
    ASSERT_FALSE(display.isEmpty());
    const QString picture = fixture("psd/pt-nolayers.png");
    const QString x = "DISPLAY=" + display;
    const QString wayland = "WAYLAND_DISPLAY=" + kAbsentWayland;
    const struct
    {
        QStringList args;
        QStringList env;
        QString why;
    } cases[] = {
        {{}, {}, QStringLiteral("none is set (DISPLAY, WAYLAND_DISPLAY)")},
        {{picture}, {}, QStringLiteral("none is set (DISPLAY, WAYLAND_DISPLAY)")},
        {{}, {x}, "the one set cannot be reached (" + x + ")"},
        {{picture}, {x}, "the one set cannot be reached (" + x + ")"},
        {{}, {wayland}, "the one set cannot be reached (" + wayland + ")"},
        {{picture}, {wayland}, "the one set cannot be reached (" + wayland + ")"},
        {{picture}, {wayland, x}, "the ones set cannot be reached (" + wayland + ", " + x + ")"},
        // An X session's order: still the one line, still both named.
        {{}, {wayland, x, "XDG_SESSION_TYPE=x11"},
         "the ones set cannot be reached (" + wayland + ", " + x + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.args.join(' ') + " " + c.env.join(' ')).toStdString());
        const SProgramRun r = start(c.args, c.env);
        ASSERT_TRUE(r.finished) << (r.timedOut ? "still running unseen" : "crashed") << "\n"
                                << r.errText();
        EXPECT_EQ(r.exitCode, 1) << r.errText();
        const QByteArray line = r.err.trimmed();
        EXPECT_EQ(line.count('\n'), 0) << r.errText();
        EXPECT_EQ(QString::fromLocal8Bit(line),
                  "kavrin: not started: the program needs a display and " + c.why +
                      "; -render renders without one");
        EXPECT_FALSE(QFileInfo::exists(runner.configDir())) << "the profile was written";
    }
}

// A viewer given displays that cannot be reached fails as one with no display: status 10, the
// marker beside its outputs, the code on the notify socket and one line naming what was set. Qt's
// abort left no marker and sent no code.
TEST_F(DisplayStart, AViewerOnADisplayThatCannotBeReachedFailsWithTen)
{
    const QString display = absentDisplay();
    ASSERT_FALSE(display.isEmpty());
    const QString events = fixture("events/layer-session.qe5");
    const QString x = "DISPLAY=" + display;
    const QString wayland = "WAYLAND_DISPLAY=" + kAbsentWayland;
    const struct
    {
        QStringList env;
        QString why;
    } cases[] = {
        {{x}, "the one set cannot be reached (" + x + ")"},
        {{wayland}, "the one set cannot be reached (" + wayland + ")"},
        {{wayland, x}, "the ones set cannot be reached (" + wayland + ", " + x + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env.join(' ').toStdString());
        CNotifyListener listener;
        ASSERT_TRUE(listener.listening());
        const QString out = path("out-" + uid());
        const SProgramRun r = start(
            {"-viewer", "-t0", "-png", events, "-o", out, "-w", listener.name()}, c.env);
        ASSERT_TRUE(r.finished) << r.errText();
        EXPECT_EQ(r.exitCode, 10) << r.errText();
        const QByteArray line = r.err.trimmed();
        EXPECT_EQ(line.count('\n'), 0) << r.errText();
        EXPECT_EQ(QString::fromLocal8Bit(line),
                  "kavrin: " + events + ": not shown: the viewer needs a display and " + c.why +
                      "; -render renders without one");
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"layer-session.bad"});
        EXPECT_EQ(listener.notified(4), QByteArray("\x0a\x00\x00\x00", 4));
    }
}

// With nothing to show on, a start still hands its files to the instance that runs elsewhere
// and ends as handed over, whichever variable names the display it cannot reach; Qt's abort came
// before the instance was asked.
TEST_F(DisplayStart, AStartWithNothingToShowOnStillHandsItsFilesOver)
{
    const QString display = absentDisplay();
    ASSERT_FALSE(display.isEmpty());
    const QString instance = QStringLiteral("kavrin-display-host-") + uid();
    QStringList calls;
    installInstanceHost([&](const QString &p) { calls << "open " + p; },
                        [&] { calls << QStringLiteral("front"); });
    ASSERT_EQ(checkSingleInstance({}, instance), kInstanceFirst);
    CProgramRunner second(instance);
    const QStringList cases[] = {
        {},
        {"DISPLAY=" + display},
        {"WAYLAND_DISPLAY=" + kAbsentWayland},
        {"WAYLAND_DISPLAY=" + kAbsentWayland, "DISPLAY=" + display},
    };
    for (const QStringList &env : cases) {
        SCOPED_TRACE(env.join(' ').toStdString());
        calls.clear();
        const SProgramRun r = second.run({"a.png"}, dir.path(), env, 30000);
        EXPECT_TRUE(r.finished) << r.errText();
        EXPECT_EQ(r.exitCode, 0) << r.errText();
        EXPECT_TRUE(r.err.isEmpty()) << r.errText();
        spinUntil([&] { return calls.contains("front"); });
        EXPECT_EQ(calls, (QStringList{"open " + path("a.png"), "front"}));
    }
    releaseInstanceMutex();
    removeInstanceHost();
}

// A Wayland name this Qt cannot use beside an X display that answers: the program runs on X (it
// writes what its window shows and ends with 0), the Wayland name costing it nothing.
TEST_F(DisplayStart, AnXDisplayThatAnswersIsUsedBesideAWaylandNameThatIsNot)
{
    runner.program = QDir::cleanPath(QStringLiteral(KAVRIN_TEST_DATA "/../../scripts/with-x"));
    const QString dump = path("ui.txt");
    const SProgramRun r = start({QStringLiteral(KAVRIN_PROGRAM_PATH)},
                                {"WAYLAND_DISPLAY=" + kAbsentWayland, "KAVRIN_UI_DUMP=" + dump});
    ASSERT_TRUE(r.finished) << r.errText();
    if (r.exitCode == 77)
        GTEST_SKIP() << r.errText();
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_TRUE(QFileInfo(dump).size() > 0) << r.errText();
    EXPECT_FALSE(r.err.contains("not started")) << r.errText();
}

// A render is the one start that needs no display, whatever DISPLAY says.
TEST_F(DisplayStart, ARenderNeedsNoDisplay)
{
    const QString display = absentDisplay();
    ASSERT_FALSE(display.isEmpty());
    const QString events = fixture("events/layer-session.qe5");
    for (const QStringList &env : {QStringList{}, QStringList{"DISPLAY=" + display}}) {
        SCOPED_TRACE(env.join(' ').toStdString());
        const SProgramRun r = start({"-render", events, "-png", "-o", path("out")}, env);
        ASSERT_TRUE(r.finished) << r.errText();
        EXPECT_EQ(r.exitCode, 0) << r.errText();
        EXPECT_TRUE(QFileInfo::exists(path("out/layer-session.png")));
    }
}

} // namespace
