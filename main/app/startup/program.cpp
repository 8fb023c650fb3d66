#include "app/startup/program.h"

#include "app/shell/message_boxes.h"
#include "app/shell/product.h"
#include "app/startup/default_preset_sets.h"
#include "app/startup/platform_threads.h"
#include "app/startup/render_job.h"
#include "app/startup/single_instance.h"
#include "core/profile/app_profile.h"
#include "core/tiles/block_pool.h"
#include "core/tiles/work_threads.h"
#include "document/events/event_replay.h"
#include "document/paper/document_init.h"
#include "filters/commands/filter_replay_rows.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/dialogs/dialog_modules.h"
#include "filters/dialogs/effect_dialog_modules.h"
#include "paint/presets/pen_set_files.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "platform/system/environment.h"
#include "platform/system/file_stream.h"
#include "platform/system/memory_reserve.h"
#include "platform/system/registry.h"
#include "platform/widgets/application.h"
#include "platform/system/paint_threads.h"
#include "ui/base/qt_translations.h"
#include "ui/base/user_interface.h"
#include "ui/dialogs/file_dialogs.h"
#include "windows/docwin/draw_window.h"
#include "windows/presets/preset_hooks.h"
#include "windows/render_settings.h"

#include <QApplication>
#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

void errorLine(const char *text)
{
    std::fprintf(stderr, "kavrin: %s\n", text);
}

// The render's failure before it began: its line naming the file, the marker and the notification.
int32_t renderNotBegun(const SCommandLine &cmd, const char *why)
{
    const QString path = cmd.files.value(0);
    std::fprintf(stderr, "kavrin: %s%snot rendered: %s\n", qPrintable(path),
                 path.isEmpty() ? "" : ": ", why);
    if (!path.isEmpty())
        TDrawWindow::renderQuit(path, 10);
    return 10;
}

// Whether the threads the display needs run: the event reader the application started with it,
// and the session bus's thread the first widget would start (platform_threads.h); a render makes
// widgets too, and draws on the display when one is asked for (QT_QPA_PLATFORM).
bool displayThreadsRun()
{
    return qtThreadStartFailures() == 0 && startSessionBusThread();
}

int32_t runRenderMode(const SCommandLine &cmd, const QString &noDisplayWhy, bool canPaint)
{
    // Before anything paints: with no thread to paint with, the first large fill would wait for
    // ever (paint_threads.h); a pool that holds a thread that never started cannot be waited for
    // at the end either.
    if (!canPaint) {
        const int32_t status = renderNotBegun(cmd, "no thread could be started to draw with");
        if (paintThreadsStuck())
            endAtOnce(status);
        return status;
    }
    try {
        initialiseLibraries();
        startRenderApplication();
        return runRenderJob(cmd, noDisplayWhy);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavrin: %s\n", e.what());
    } catch (...) {
        errorLine("an unknown exception ended the job");
    }
    // Whatever failed outside the replay still leaves the failure marker and the notification.
    if (!cmd.files.isEmpty())
        TDrawWindow::renderQuit(cmd.files.first(), 10);
    return 10;
}

int runMainWindow(QApplication &app, const SCommandLine &cmd, const MainFormFactory &create)
{
    if (!create) {
        errorLine("this build has no main window; use -render or -viewer with an event file");
        return 1;
    }
    initialiseLibraries();
    startApplication();
    std::unique_ptr<QWidget> main = create(cmd);
    if (!main) {
        errorLine("the main window could not be made");
        return 1;
    }
    setMessageBoxMainWindow(main.get());
    main->show();
    const int status = app.exec();
    finishApplication();
    setMessageBoxMainWindow(nullptr);
    return status;
}

} // namespace

namespace {

// The platform list asked for when a display is named, each named one in turn and then drawing off
// screen: Qt aborts the program when no platform of its list can be made (this Qt may have no
// plugin for one of them, or its server may not answer), and takes the next one instead.
QByteArray gDisplayFallback;

} // namespace

bool chooseDisplayPlatform(const SCommandLine &cmd)
{
    gDisplayFallback.clear();
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    const bool noX = qEnvironmentVariableIsEmpty("DISPLAY");
    const bool noWayland = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if ((cmd.renderMode && !cmd.viewerMode) || (noX && noWayland)) {
        setOwnEnvironment("QT_QPA_PLATFORM", "offscreen");
        return noX && noWayland;
    }
    // Both named: the one of the session first, as Qt itself would choose.
    const bool xFirst = qgetenv("XDG_SESSION_TYPE") == "x11";
    QByteArrayList list;
    if (!noWayland)
        list << "wayland";
    if (!noX)
        list.insert(xFirst ? 0 : list.size(), "xcb");
    list << "offscreen";
    gDisplayFallback = list.join(';');
    setOwnEnvironment("QT_QPA_PLATFORM", gDisplayFallback);
    // Qt's own lines of the displays it could not reach: the program says it in one.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.*=false"));
    return false;
}

QString displayProblem(bool noDisplay)
{
    if (noDisplay)
        return QStringLiteral("none is set (DISPLAY, WAYLAND_DISPLAY)");
    if (gDisplayFallback.isEmpty())
        return QString();
    QLoggingCategory::setFilterRules(QString());
    // Qt's own threads read it no more; the program's children get the user's (userEnvironment).
    if (qgetenv("QT_QPA_PLATFORM") == gDisplayFallback)
        unsetOwnEnvironment("QT_QPA_PLATFORM");
    gDisplayFallback.clear();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return QString();
    QStringList named;
    for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            named << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
    return QStringLiteral("%1 cannot be reached (%2)")
        .arg(named.size() == 1 ? QStringLiteral("the one set") : QStringLiteral("the ones set"),
             named.join(QStringLiteral(", ")));
}

void initialiseLibraries()
{
    initialiseAppProfile();
    initialiseKeyState();
    initialiseUserInterface();
    installFileDialogs();
    initialisePenSetFiles();
    initialiseDocument();
    initialiseEventReplay();
    initialiseFilters();
    initialiseFilterDialogs();
    initialiseEffectDialogs();
    installFilterReplayEntries();
    initialiseWindows();
    installPresetHooks();
}

bool startApplication()
{
    const bool loaded = loadProfile();
    // Before the tool window loads its default sets: on a first start they are the built-in
    // ones, written where the person's sets live, so that each set has a file of its own there
    // to be loaded from and saved over.
    writeDefaultPresetSets(defaultPresetSetFolder());
    return loaded;
}

bool startRenderApplication()
{
    if (!gAppProfile)
        return false;
    QTemporaryDir dir;
    const QString copy = dir.isValid() ? dir.filePath(QStringLiteral("Kavrin5.conf")) : QString();
    if (!copy.isEmpty() && QFile::exists(registryFilePath()))
        QFile::copy(registryFilePath(), copy);
    gAppProfile->loadEnvironment(readStartupEnvironment());
    if (!copy.isEmpty()) {
        CRegistry store(copy);
        gAppProfile->loadSections(store);
    }
    return true;
}

bool finishApplication()
{
    clearSaveFailure();
    if (saveProfile())
        return true;
    // The settings of this run are lost: the person is told so, and why, as for any other file.
    showWarning(withSaveFailureReason(
        QStringLiteral("%1\rの保存に失敗しました!").arg(QDir::toNativeSeparators(registryFilePath()))));
    return false;
}

int runProgram(int argc, char **argv, const MainFormFactory &createMainForm)
{
    // Before any thread starts (memory_reserve.h).
    shareHeapArenasUnderAddressCap();
    // Before the application starts the display's threads.
    noteQtThreadStartFailures();
    // Parsed before anything acts on it: whether a box may be shown depends on the mode.
    SCommandLine cmd = parseCommandLine(argumentsOf(argc, argv));
    const bool noDisplay = chooseDisplayPlatform(cmd);
    ensureRuntimeFolder();
    useQtEventDispatch();
    // Qt sees only the program's name: every argument is the program's own.
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Trevolt"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavrin"));
    installQtTranslations();
    initialiseProductNames();
    applyRenderSettings(cmd);
    if (cmd.renderMode)
        installRenderMessageBoxes(cmd.files.value(0));
    else
        installShellMessageBoxes();
    reportUnknownSwitches(cmd);
    const QString noDisplayWhy = displayProblem(noDisplay);
    // Before any pool or work thread: a start that only hands its files over needs none. What the
    // instance did not take is this start's to open.
    if (!cmd.renderMode && checkSingleInstance(cmd.files, instance::instanceServerName(),
                                               &cmd.files) == kInstanceHandedOver)
        return 0;
    // With nothing to show on, the files go to an instance that runs elsewhere; as the instance
    // itself, running unseen, it would take the files of every later start for ever.
    if (!cmd.renderMode && !noDisplayWhy.isEmpty()) {
        releaseInstanceMutex();
        std::fprintf(stderr,
                     "kavrin: not started: the program needs a display and %s; -render renders "
                     "without one\n",
                     qPrintable(noDisplayWhy));
        return 1;
    }
    // Before a later start's files are taken or a widget is made. The thread that asked for the
    // session bus waits for ever when its thread could not start: the program ends without the
    // clean-up that would wake it.
    if (!displayThreadsRun()) {
        const char *why = "a thread the display needs could not be started";
        if (cmd.renderMode)
            endAtOnce(renderNotBegun(cmd, why));
        releaseInstanceMutex();
        std::fprintf(stderr, "kavrin: not started: %s\n", why);
        endAtOnce(1);
    }
    // Room for the box that says memory ran short, and the caches given back with it
    // (memory_reserve.h).
    keepMemoryReserve();
    // The work threads are started now, while memory is to be had: one started later, as memory
    // runs short, would end the program (work_threads.h).
    (void)workThreads();
    // Qt's painting threads too, for the same reason: one it started later, with memory short,
    // would leave the painting waiting for it for ever (paint_threads.h).
    const bool canPaint = keepPaintThreads() > 0;
    installMemoryRelief([] {
        const bool pooled = pooledBlockBytes() > 0;
        releaseFreeMemory();
        return pooled;
    });
    if (cmd.renderMode)
        return runRenderMode(cmd, noDisplayWhy, canPaint);
    if (!canPaint) {
        releaseInstanceMutex();
        errorLine("not started: no thread could be started to paint the windows with");
        if (paintThreadsStuck())
            endAtOnce(1);
        return 1;
    }
    int status = 1;
    try {
        status = runMainWindow(app, cmd, createMainForm);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavrin: %s\n", e.what());
    }
    releaseInstanceMutex();
    return status;
}
