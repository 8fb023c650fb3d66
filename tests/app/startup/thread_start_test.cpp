// The built program when Qt cannot start some of the threads it paints with (a preloaded library
// answers EAGAIN, as an address-space cap or the user's process limit can between the program's
// look at the room and the pool's starts): in every mode it ends within seconds with its status.
// The pool counted a thread that never started as busy for ever: the start waited for its piece,
// then for the pool to be idle, and the end of the program waited for it without end.
#include "app/startup/single_instance.h"
#include "windows/render_settings.h"

#include "program_runner.h"
#include "support/address_sanitizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

struct ThreadStart : ::testing::Test
{
    ThreadStart() { resetRenderSettings(); }
    ~ThreadStart() override
    {
        releaseInstanceMutex();
        removeInstanceHost();
        resetRenderSettings();
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QString name =
        QStringLiteral("kavrin-thread-start-") + QUuid::createUuid().toString(QUuid::Id128);
    QTemporaryDir dir;
};

TEST_F(ThreadStart, AThreadQtCannotStartCostsNoWaitAndTheProgramEndsWithItsStatus)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    const QString events = QStringLiteral(KAVRIN_TEST_DATA "/events/layer-session.qe5");
    const QString out = path(QStringLiteral("out"));
    const QString dump = path(QStringLiteral("dump"));
    enum eMode
    {
        window,
        render,
        viewer,
        handOver
    };
    const struct
    {
        const char *failing;
        eMode mode;
        int status;
        // Written into out (render and viewer), or the line said (a window that cannot paint).
        QString result;
    } cases[] = {
        // The first of Qt's threads: the program paints with the others.
        {"libQt6Core:1", window, 0, {}},
        {"libQt6Core:1", render, 0, QStringLiteral("layer-session.png")},
        {"libQt6Core:1", viewer, 0, QStringLiteral("layer-session.png")},
        {"libQt6Core:1", handOver, 0, {}},
        {"libQt6Core:4", render, 0, QStringLiteral("layer-session.png")},
        // None of Qt's threads: nothing can be painted, which the program says in its own line.
        {"libQt6Core:1-", window, 1,
         QStringLiteral(
             "kavrin: not started: no thread could be started to paint the windows with")},
        {"libQt6Core:1-", render, 10, QStringLiteral("layer-session.bad")},
        {"libQt6Core:1-", viewer, 10, QStringLiteral("layer-session.bad")},
        {"libQt6Core:1-", handOver, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " mode " + std::to_string(c.mode));
        QDir(out).removeRecursively();
        QFile::remove(dump);
        QStringList calls;
        if (c.mode == handOver) {
            ASSERT_EQ(checkSingleInstance({}, name), kInstanceFirst);
            installInstanceHost([&](const QString &p) { calls << p; }, [] {});
        }
        QStringList args;
        switch (c.mode) {
        case window:
            break;
        case render:
            args = {"-render", events, "-png", "-o", out};
            break;
        case viewer:
            args = {"-viewer", "-t0", "-png", events, "-o", out};
            break;
        case handOver:
            args = {"a.png"};
            break;
        }
        CProgramRunner runner(name);
        const SProgramRun r = runner.run(
            args, dir.path(),
            {kOffscreen, QStringLiteral("KAVRIN_UI_DUMP=") + dump,
             QStringLiteral("LD_PRELOAD=" KAVRIN_THREAD_FAILURE_LIBRARY),
             QStringLiteral("KAVRIN_TEST_FAIL_THREAD_STARTS=") + QLatin1String(c.failing)},
            20000);
        ASSERT_FALSE(r.timedOut) << "the program hung: " << r.errText();
        ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
        EXPECT_EQ(r.exitCode, c.status) << r.errText();
        switch (c.mode) {
        case window:
            if (c.status == 0)
                EXPECT_TRUE(QFile::exists(dump)) << r.errText();
            else
                EXPECT_EQ(QString::fromLocal8Bit(r.err.trimmed()), c.result);
            break;
        case render:
        case viewer:
            EXPECT_TRUE(QFile::exists(QDir(out).filePath(c.result))) << r.errText();
            // Qt's warning of the thread it could not start is not the program's to pass on;
            // a failure is the one line naming the file.
            EXPECT_LE(r.err.trimmed().count('\n'), 0) << r.errText();
            break;
        case handOver:
            EXPECT_TRUE(spinUntil([&] { return !calls.isEmpty(); })) << r.errText();
            EXPECT_EQ(calls, QStringList{path(QStringLiteral("a.png"))});
            releaseInstanceMutex();
            removeInstanceHost();
            break;
        }
    }
}

} // namespace
