// Shared entry point of every test program. A Qt application object on the offscreen platform
// exists for the whole run, so that fonts, QPainter text and the clipboard work without a display;
// the test programs of the libraries that use widgets get a QApplication. The settings store and
// the data folder (where a start writes the default preset sets) are folders of the run's own, so
// no test reads or writes the user's settings or sets.
#include "platform/system/environment.h"
#include "platform/system/paint_threads.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KAVRIN_TEST_WIDGETS
#include "platform/widgets/application.h"
// The program's own: its event dispatch shows the noted memory warnings and is the last net.
using TestApplication = TApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own event dispatch, Qt's (the allocation-failure tests fail every allocation
    // of every thread, and GLib's ends the process on any allocation that fails).
    useQtEventDispatch();
    ensureRuntimeFolder();
    QTemporaryDir config, data;
    if (qEnvironmentVariableIsEmpty("KAVRIN_CONFIG_DIR") && config.isValid())
        qputenv("KAVRIN_CONFIG_DIR", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("KAVRIN_DATA_DIR") && data.isValid())
        qputenv("KAVRIN_DATA_DIR", data.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    // As the program does: Qt's painting threads are started now and kept, so that a test that
    // fails allocations never has the pool start one (a piece handed to a thread that could not
    // start is waited for for ever).
    keepPaintThreads();
    return RUN_ALL_TESTS();
}
