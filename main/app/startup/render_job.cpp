#include "app/startup/render_job.h"

#include "app/shell/message_boxes.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/events/legacy_event_stream.h"
#include "document/files/file_types.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "format/chunk.h"
#include "platform/desktop/messages.h"
#include "platform/system/environment.h"
#include "platform/system/file_stream.h"
#include "platform/widgets/window_fit.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/docwin/render_end.h"
#include "windows/docwin/replay_driving.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>


namespace {

const char kUsage[] = "usage: kavrin -render|-viewer EVENTFILE [-bmp] [-jpg[:Q]] [-png] [-txt]\n"
                      "              [-o DIR] [-t[:SECONDS]] [-w SOCKET]\n";

void errorLine(const QString &text)
{
    std::fprintf(stderr, "kavrin: %s\n", text.toLocal8Bit().constData());
}

// The main window of a job: the headless one, whose close ends the job's event loop. The first
// close's result code is the job's, whatever a later end of the same replay reports.
class CRenderMainForm : public CHeadlessMainForm
{
  public:
    void closeMainWindow() override
    {
        CHeadlessMainForm::closeMainWindow();
        if (!closed) {
            closed = true;
            resultCode = gRenderResultCode;
        }
        if (loop)
            loop->quit();
    }
    QEventLoop *loop = nullptr;
    bool closed = false;
    int32_t resultCode = -1;
};

// Why a replay could not start, in words for the error stream: the event file reader's status
// when the file did not load, else the player's refusal of its start.
QString refusalReason(const TDrawWindow &w, const QString &path, bool qes, int32_t resultCode)
{
    if (resultCode == 12)
        return QStringLiteral("it holds image data that cannot be rendered");
    if (!qes)
        return QStringLiteral("not a readable version 1.1 event stream");
    const uint8_t code = w.paper ? w.paper->eventMngr().playLoadStatus : uint8_t(CS_OK);
    // The file loaded and the start was refused: memory that ran short is no fault of the
    // recording.
    if (code == CS_OK)
        return (w.paper && w.paper->eventMngr().playRanShort()) || memoryWarningPending()
                   ? QStringLiteral("out of memory (the replay could not start)")
                   : QStringLiteral("the recording does not begin with the creation of a canvas");
    // What the file itself shows comes first (the reader says only that it could not open it).
    int error = 0;
    const eUnreadable why = whyUnreadable(path, &error);
    QString words = unreadableReasonForLog(why, error);
    if (!words.isEmpty())
        return QStringLiteral("%1 (err=%2)").arg(words).arg(code);
    switch (eventFileFault(path, code)) {
    case eEventFileFault::Unopenable:
        words = QStringLiteral("the file cannot be opened");
        break;
    case eEventFileFault::CutShort:
        words = QStringLiteral("the file is cut short");
        break;
    case eEventFileFault::NotEventFile:
        words = QStringLiteral("not an event file");
        break;
    case eEventFileFault::UnexpectedChunk:
        words = QStringLiteral("not an event file (unexpected chunk)");
        break;
    case eEventFileFault::NewerVersion:
        words = QStringLiteral("the file was written by a newer version");
        break;
    case eEventFileFault::StoredFormUnread:
        words = QStringLiteral("a stored form this version does not read");
        break;
    case eEventFileFault::NoMemory:
        words = QStringLiteral("not enough memory");
        break;
    case eEventFileFault::Damaged:
        words = QStringLiteral("its event data is damaged");
        break;
    case eEventFileFault::NoEvents:
        words = QStringLiteral("it holds no events");
        break;
    case eEventFileFault::None:
    case eEventFileFault::Unreadable:
        words = QStringLiteral("it cannot be read");
        break;
    }
    return QStringLiteral("%1 (err=%2)").arg(words).arg(code);
}

// Why a replay that had begun failed: the step the player refused.
QString replayError(const TDrawWindow &w)
{
    QString why;
    if (w.eventType == eEventType::evtWPE)
        why = w.eventPacket ? w.eventPacket->playError() : QString();
    else if (w.paper)
        why = w.paper->eventMngr().playError;
    return why.isEmpty() ? QStringLiteral("a step could not be played") : why.simplified();
}

bool isReplayType(frmtType t)
{
    return t == frmtQES || t == frmtQE3 || t == frmtQE4 || t == frmtQE5;
}

// One step of the window's replay; an exception ends the replay as a failed step.
eEvPlayStat guardedStep(TDrawWindow &w, QString &failure)
{
    try {
        return w.eventType == eEventType::evtWPE ? w.playEventWPE() : w.playEventQES();
    } catch (const std::bad_alloc &) {
        failure = QStringLiteral("out of memory");
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("an unknown exception");
    }
    w.m_eventPlaying = false;
    return eEvPlayStat::epsError;
}

// Opens path in w and drives its replay until the job's main window closes or the replay stops.
void playInWindow(TDrawWindow &w, const QString &path, bool qes, CRenderMainForm &form)
{
    setCurrentDrawWindow(&w);
    form.active = &w;
    const bool opened = qes ? w.openQES(path) : w.openWPE(path);
    // A viewer's canvas is placed as the main window's player places it once its window is
    // shown: centred, or fitted where fitting applies.
    if (opened && gViewerMode)
        w.placeView();
    QString failure;
    if (opened && !form.closed && w.m_eventPlaying) {
        QEventLoop loop;
        form.loop = &loop;
        CReplayDriver driver(w, [&w, &failure] { return guardedStep(w, failure); });
        driver.onFinished = [&loop] { loop.quit(); };
        driver.start();
        loop.exec();
        driver.stop();
        form.loop = nullptr;
    }
    if (!failure.isEmpty())
        errorLine(QStringLiteral("%1: the replay raised an exception: %2").arg(path, failure));
    else if (opened && form.closed && form.resultCode == 10)
        errorLine(QStringLiteral("%1: the replay failed: %2").arg(path, replayError(w)));
    else if (!opened)
        errorLine(QStringLiteral("%1: cannot be replayed: %2")
                      .arg(path, refusalReason(w, path, qes, form.resultCode)));
    // A replay that stopped without an end of its own failed.
    if (!form.closed) {
        if (opened && failure.isEmpty())
            errorLine(QStringLiteral("%1: the replay stopped before its end").arg(path));
        TDrawWindow::renderQuit(w.eventPath.isEmpty() ? path : w.eventPath, 10);
    }
    form.active = nullptr;
    setCurrentDrawWindow(nullptr);
}

} // namespace

CDrawWindowWidget *showViewerWindow(QMdiArea &area, std::unique_ptr<TDrawWindow> window)
{
    CDrawWindowWidget *widget = CDrawWindowWidget::openIn(area, std::move(window));
    area.showMaximized();
    if (QMdiSubWindow *sub = widget->subWindow())
        sub->showMaximized();
    // The window system maximises the frame a moment after it is shown: until then the view has
    // the frame's first size, and a canvas placed for it stood in the upper-left corner once the
    // frame grew. No timer of the replay runs meanwhile.
    waitUntilOnScreen(area, kViewerShowWaitMs, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::X11ExcludeTimers);
    });
    return widget;
}

namespace {

void renderFile(const QString &path, CRenderMainForm &form)
{
    const frmtType type = fileTypeOfPath(path);
    const bool qes = isReplayType(type);
    // What is no file at all is named as such whatever its name; a file by its type.
    const eUnreadable why = whyUnreadable(path);
    const bool noFile =
        why == eUnreadable::Missing || why == eUnreadable::Folder || why == eUnreadable::NotAFile;
    if (noFile || (!qes && type != frmtWPE)) {
        errorLine(QStringLiteral("%1: %2").arg(path, noFile ? unreadableReasonForLog(why, 0)
                                                             : QStringLiteral("not an event file")));
        TDrawWindow::renderQuit(path, 10);
        return;
    }
    std::unique_ptr<TDrawWindow> window = TDrawWindow::Create();
    if (!window) {
        errorLine(QStringLiteral("%1: no document window can be made").arg(path));
        TDrawWindow::renderQuit(path, 10);
        return;
    }
    if (!gViewerMode) {
        playInWindow(*window, path, qes, form);
        return;
    }
    QMdiArea area;
    area.setWindowTitle(gAppTitle);
    CDrawWindowWidget *widget = showViewerWindow(area, std::move(window));
    playInWindow(widget->window(), path, qes, form);
}

} // namespace

int32_t runRenderJob(const SCommandLine &cmd, const QString &noDisplayWhy)
{
    if (cmd.files.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 10;
    }
    const QString path = cmd.files.first();
    for (qsizetype i = 1; i < cmd.files.size(); ++i)
        errorLine(QStringLiteral("one event file per run; %1 is not rendered").arg(cmd.files[i]));

    CHeadlessPaperApp app;
    CRenderMainForm form;
    IMainForm *previous = installMainForm(&form);
    installRenderMessageBoxes(path);
    try {
        // A switch the job does not understand could have asked for an output it will not get:
        // nothing is rendered, and the job fails as one that could not start.
        if (!cmd.unknown.isEmpty()) {
            std::fputs(kUsage, stderr);
            errorLine(QStringLiteral("%1: not rendered: the command line has a switch it cannot "
                                     "use (%2)")
                          .arg(path, cmd.unknown.join(QLatin1Char(' '))));
            TDrawWindow::renderQuit(path, 10);
        } else if (!cmd.unusable.empty()) {
            for (const SCommandLine::SUnusable &u : cmd.unusable)
                errorLine(QStringLiteral("%1: not rendered: %2: %3").arg(path, u.arg, u.reason));
            TDrawWindow::renderQuit(path, 10);
        } else if (gViewerMode && !noDisplayWhy.isEmpty()) {
            errorLine(QStringLiteral("%1: not shown: the viewer needs a display and %2; -render "
                                     "renders without one")
                          .arg(path, noDisplayWhy));
            TDrawWindow::renderQuit(path, 10);
        } else {
            renderFile(path, form);
        }
    } catch (const std::bad_alloc &) {
        errorLine(QStringLiteral("%1: out of memory").arg(path));
    } catch (const std::exception &e) {
        errorLine(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        errorLine(QStringLiteral("%1: an unknown exception").arg(path));
    }
    form.active = nullptr;
    setCurrentDrawWindow(nullptr);
    if (!form.closed)
        TDrawWindow::renderQuit(path, 10);
    installMainForm(previous);
    return renderExitStatus(form.resultCode);
}
