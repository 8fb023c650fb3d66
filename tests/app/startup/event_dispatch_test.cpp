// The built program runs on the event dispatch its tests run on, Qt's own, in every mode: GLib's
// ends the whole process when one of its own allocations fails, so the tests that make memory run
// short proved a program that was not the one people run. A library loaded into the program says
// on standard error each GLib main context taken (GLib's dispatch takes one for every thread it
// serves; Qt's takes none).
#include "program_runner.h"
#include "support/address_sanitizer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(EventDispatch, EveryModeRunsOnQtsOwnDispatchNotGLibs)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    QTemporaryDir dir;
    const QString events = QStringLiteral(KAVRIN_TEST_DATA "/events/layer-session.qe5");
    const QString out = QDir(dir.path()).filePath(QStringLiteral("out"));
    const struct
    {
        const char *mode;
        QStringList args;
    } cases[] = {
        // The main window, closed once its first activation is done (the UI dump).
        {"window", {}},
        {"render", {"-render", events, "-png", "-o", out}},
        {"viewer", {"-viewer", "-t0", "-png", events, "-o", out}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        CProgramRunner runner(QStringLiteral("kavrin-dispatch-") +
                              QUuid::createUuid().toString(QUuid::Id128));
        const SProgramRun r = runner.run(
            c.args, dir.path(),
            {kOffscreen,
             QStringLiteral("KAVRIN_UI_DUMP=") + QDir(dir.path()).filePath(QStringLiteral("dump")),
             QStringLiteral("LD_PRELOAD=" KAVRIN_GLIB_LOOP_WATCH_LIBRARY)},
            60000);
        ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
        EXPECT_EQ(r.exitCode, 0) << r.errText();
        EXPECT_FALSE(r.err.contains("glib main context")) << r.errText();
    }
}

} // namespace
