// Starts with nothing to show on, through the built program as a user's shell runs it: no display
// set at all, or a DISPLAY that names no X server. Only a render works without one; every other
// start says why in one line and ends with a failure status, leaving no program behind that takes
// the files of later starts.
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

// A plain start, with or without a file, when no display is set or the one set has no server:
// one line of why and status 1, where the program went on unseen for ever and every later
// `kavrin FILE` handed its file to it; and where Qt's own abort ended it with 134.
TEST_F(DisplayStart, APlainStartWithNothingToShowOnSaysWhyAndEnds)
{
    const QString display = absentDisplay();
    ASSERT_FALSE(display.isEmpty());
    const QString picture = fixture("psd/pt-nolayers.png");
    const struct
    {
        QStringList args;
        QStringList env;
        QString why;
    } cases[] = {
        {{}, {}, QStringLiteral("none is set (DISPLAY, WAYLAND_DISPLAY)")},
        {{picture}, {}, QStringLiteral("none is set (DISPLAY, WAYLAND_DISPLAY)")},
        {{}, {"DISPLAY=" + display}, "the one set cannot be reached (DISPLAY=" + display + ")"},
        {{picture}, {"DISPLAY=" + display},
         "the one set cannot be reached (DISPLAY=" + display + ")"},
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

// A viewer given a DISPLAY with no server behind it fails as one with no display: status 10, the
// marker beside its outputs, the code on the notify socket and one line naming the display. Qt's
// abort left no marker and sent no code.
TEST_F(DisplayStart, AViewerOnADisplayThatCannotBeReachedFailsWithTen)
{
    const QString display = absentDisplay();
    ASSERT_FALSE(display.isEmpty());
    const QString events = fixture("events/layer-session.qe5");
    CNotifyListener listener;
    ASSERT_TRUE(listener.listening());

    const SProgramRun r = start({"-viewer", "-t0", "-png", events, "-o", path("out"), "-w",
                                 listener.name()},
                                {"DISPLAY=" + display});
    ASSERT_TRUE(r.finished) << r.errText();
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    const QByteArray line = r.err.trimmed();
    EXPECT_EQ(line.count('\n'), 0) << r.errText();
    EXPECT_EQ(QString::fromLocal8Bit(line),
              "kavrin: " + events +
                  ": not shown: the viewer needs a display and the one set cannot be reached "
                  "(DISPLAY=" +
                  display + "); -render renders without one");
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files), QStringList{"layer-session.bad"});
    EXPECT_EQ(listener.notified(4), QByteArray("\x0a\x00\x00\x00", 4));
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
