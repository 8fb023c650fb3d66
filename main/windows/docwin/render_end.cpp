// TDrawWindow: the end of a render. The outputs of a finished replay (the composed image in the
// requested formats, the count of every replayed operation, the replayed events again), the
// marker of a failure, and the notification and close that end the program.
#include "windows/docwin/render_end.h"

#include "core/image/canvas.h"
#include "core/image/dib_core.h"
#include "document/events/event_codes.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/events/legacy_event_stream.h"
#include "document/paper/paper.h"
#include "document/view/composition.h"
#include "platform/codec/jpeg_codec.h"
#include "platform/codec/png_codec.h"
#include "platform/system/file_stream.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/saving.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int32_t gRenderResultCode = -1;
int32_t gRenderMarkerCount = 0;

namespace {

BusyWaiter gBusyWaiter;

// Waits in a local event loop that a single-shot timer ends.
void waitWithEvents(int32_t seconds)
{
    QEventLoop loop;
    // A timer counts in int milliseconds: a wait of more than about 24 days is cut there.
    QTimer::singleShot(std::min(seconds, 2000000) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Makes folder and the folders above it that are missing: 0, or the error that stopped it.
int makeFolders(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return 0;
    if (info.exists() || info.isSymLink())
        return ENOTDIR;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath())
        if (const int error = makeFolders(parent))
            return error;
    return ::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0777) == 0 ||
                   errno == EEXIST
               ? 0
               : errno;
}

// The first folder of path (itself or above it) that is there, and what it is.
QFileInfo nearestExisting(const QString &path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    while (!info.exists() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return info;
}

// The system's reason for error in a folder that is there: a folder that refuses to create a
// file it cannot hold (a system folder such as /proc) answers "no such file".
QString folderErrorText(int error)
{
    return error == ENOENT ? QStringLiteral("the folder does not take new files")
                           : QString::fromLocal8Bit(std::strerror(error));
}

// Why the outputs cannot go into folder (made first when missing), or empty when they can: a
// file that stands where a folder is needed, a folder that cannot be made, one that takes no new
// file. A file is made and removed again to learn the last.
QString outputFolderProblem(const QString &folder)
{
    if (const int error = makeFolders(folder)) {
        const QFileInfo in = nearestExisting(folder);
        if (!in.isDir())
            return QStringLiteral("%1 is a file, not a folder")
                .arg(QDir::toNativeSeparators(in.filePath()));
        return QString::fromLocal8Bit(std::strerror(error));
    }
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".kavrin-XXXXXX")));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return folderErrorText(errno);
    ::close(fd);
    ::unlink(probe.constData());
    return {};
}

// The folder the outputs of evpath go to.
// The event file as its outputs are named: "." or "dir/" name the folder itself, not a file
// called "." or "" inside it.
QFileInfo renderedFile(const QString &evpath)
{
    return QFileInfo(QDir::cleanPath(QFileInfo(evpath).absoluteFilePath()));
}

QString renderOutputFolder(const QString &evpath)
{
    return gRenderOutDir.isEmpty() ? renderedFile(evpath).absolutePath() : gRenderOutDir;
}

// Names an output that failed, with the system's reason when the writer noted one. Where it
// noted none, or "no such file" in a folder that is there (a system folder such as /proc), the
// folder is asked why it takes no file.
void reportUnwritten(const QString &path)
{
    const int error = lastSaveFailure();
    const QString folder = QFileInfo(path).absolutePath();
    QString why = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
    if (error == 0 || (error == ENOENT && QFileInfo(folder).isDir()))
        if (const QString problem = outputFolderProblem(folder); !problem.isEmpty())
            why = problem;
    if (why.isEmpty())
        std::fprintf(stderr, "kavrin: %s: could not be written\n",
                     qPrintable(QDir::toNativeSeparators(path)));
    else
        std::fprintf(stderr, "kavrin: %s: could not be written (%s)\n",
                     qPrintable(QDir::toNativeSeparators(path)), qPrintable(why));
}

bool saveRenderJpeg(const QString &path, const TMTC &image, int32_t dpi)
{
    tagBITMAPINFOHEADER info{};
    std::unique_ptr<uint8_t[]> bits;
    if (!image.makeBMP32(dpi, sBox{0, 0, image.width(), image.height()}, info, bits)) {
        noteSaveFailure(ENOMEM); // the picture to write could not be had
        return false;
    }
    const codec::JpegSaveOptions opt{0, 0, 0, gRenderJpegQuality, 0};
    return codec::succeeded(
        codec::jpegSaveImage(path, codecHeaderOf(info), dibBitsOf(info, bits.get()), opt));
}

bool saveRenderPng(const QString &path, const TPaper &paper)
{
    // A copy: the display image itself stays as composed.
    TMTC image(paper.vram());
    tagBITMAPINFOHEADER info{};
    std::unique_ptr<uint8_t[]> bits;
    if (image.width() != paper.vram().width()) {
        noteSaveFailure(ENOMEM); // the copy could not be had
        return false;
    }
    if (!paper.bVisCanvasCol)
        image.convert32to24(paper.m_canvascolor);
    if (!image.makeBMP24(paper.m_paperDPI, info, bits)) {
        noteSaveFailure(ENOMEM);
        return false;
    }
    return codec::succeeded(
        codec::pngSaveImage(path, codecHeaderOf(info), dibBitsOf(info, bits.get()), -1));
}

// "name<TAB>count<CR><LF>" for every code that occurred, in code order.
bool saveRenderCounts(const QString &path, const std::array<uint32_t, 153> &info)
{
    QByteArray text;
    for (int c = 0; c < kEventCodeCount && c < int(info.size()); ++c)
        if (info[size_t(c)] != 0)
            text += QByteArray(gEventCodeDotNames[c]) + '\t' +
                    QByteArray::number(info[size_t(c)]) + "\r\n";
    std::unique_ptr<QSaveFile> f = tryCreateSaveStream(path);
    return f && f->write(text) == text.size() && commitSaveFile(*f);
}

bool samePath(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

int32_t renderExitStatus(int32_t code)
{
    switch (code) {
    case 8:
        return 0;
    case 9:
    case 10:
    case 12:
        return code;
    default:
        return 10;
    }
}

QString renderOutputBase(const QString &evpath)
{
    const QFileInfo file = renderedFile(evpath);
    const QString title = file.completeBaseName();
    return gRenderOutDir.isEmpty() ? file.dir().filePath(title)
                                   : QDir(gRenderOutDir).filePath(title);
}

void writeRenderMarker(const QString &evpath, const QString &ext)
{
    // The root folder names no file to mark.
    if (gRenderMarkerCount > 0 || renderedFile(evpath).fileName().isEmpty())
        return;
    ++gRenderMarkerCount;
    const QString folderProblem = outputFolderProblem(renderOutputFolder(evpath));
    // The marker is how a batch finds the failure afterwards: one that cannot be left is said.
    const QString path = renderOutputBase(evpath) + ext;
    QFile f(path);
    errno = 0;
    if (folderProblem.isEmpty() && f.open(QIODevice::WriteOnly)) {
        f.close();
        return;
    }
    const QString why =
        !folderProblem.isEmpty() ? folderProblem
        : QFileInfo(path).isDir()
            ? QStringLiteral("a folder of that name is in the way")
            : QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    std::fprintf(stderr, "kavrin: %s: the failure marker could not be written (%s)\n",
                 qPrintable(QDir::toNativeSeparators(path)), qPrintable(why));
}

void removeRenderMarkers(const QString &evpath)
{
    // A batch reads a marker as the failure of the render of that name: one left by an earlier
    // run would call this one failed. Only an empty file is a marker; anything else is not ours.
    const QString base = renderOutputBase(evpath);
    for (const char *ext : {".bad", ".him"}) {
        const QFileInfo marker(base + QLatin1String(ext));
        if (marker.isFile() && !marker.isSymLink() && marker.size() == 0 &&
            !QFile::remove(marker.filePath()))
            std::fprintf(stderr, "kavrin: %s: the marker of an earlier failure could not be "
                                 "removed\n",
                         qPrintable(QDir::toNativeSeparators(marker.filePath())));
    }
}

BusyWaiter installBusyWaiter(BusyWaiter waiter)
{
    BusyWaiter old = std::move(gBusyWaiter);
    gBusyWaiter = std::move(waiter);
    return old;
}

void busyWaitSeconds(int32_t n)
{
    if (n <= 0)
        return;
    if (gBusyWaiter)
        gBusyWaiter(n);
    else
        waitWithEvents(n);
}

bool notifyRenderResult(const QString &name, int32_t code)
{
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000))
        return false;
    const uint32_t v = uint32_t(code);
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char((v >> 24) & 0xFF)};
    const bool ok = socket.write(bytes, 4) == 4 && socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return ok;
}

void resetRenderEnd()
{
    gRenderResultCode = -1;
    gRenderMarkerCount = 0;
    installBusyWaiter({});
}

void TDrawWindow::renderQuit(const QString &evpath, int32_t code)
{
    if (code == 10)
        writeRenderMarker(evpath, QStringLiteral(".bad"));
    else if (code == 12)
        writeRenderMarker(evpath, QStringLiteral(".him"));
    else if (code == 8)
        removeRenderMarkers(evpath);
    if (gViewerMode)
        busyWaitSeconds(gViewerWait);
    gRenderResultCode = code;
    if (code >= 0 && !gNotifySocket.isEmpty())
        notifyRenderResult(gNotifySocket, code);
    mainForm().closeMainWindow();
}

bool TDrawWindow::renderEventEnd(bool qes)
{
    if (!gRenderMode)
        return false;
    const QString base = renderOutputBase(eventPath);
    UpdateVRAM(*paper, false, false);
    // A render runs unattended: every output that fails is named on the error stream, the exit
    // status only says that one did. A folder that cannot be had (a file stands there) is named
    // once, for all; one that is there but refuses a file names each file it refused.
    const bool writes = gRenderBmp || gRenderJpeg || gRenderPng || gRenderTxt || !gViewerMode;
    const QString folder = renderOutputFolder(eventPath);
    if (writes && makeFolders(folder) != 0) {
        std::fprintf(stderr, "kavrin: %s: could not be written (%s)\n",
                     qPrintable(QDir::toNativeSeparators(folder)),
                     qPrintable(outputFolderProblem(folder)));
        renderQuit(eventPath, 9);
        return false;
    }
    bool outputsOk = true;
    const auto write = [&outputsOk](const QString &path, const auto &save) {
        clearSaveFailure();
        if (!save(path)) {
            reportUnwritten(path);
            outputsOk = false;
        }
    };
    const TTC &vram = paper->vram();
    const int32_t dpi = paper->m_paperDPI;
    if (gRenderBmp)
        write(base + QStringLiteral(".bmp"),
              [&](const QString &p) { return vram.saveBitmap(p, dpi); });
    if (gRenderJpeg)
        write(base + QStringLiteral(".jpg"),
              [&](const QString &p) { return saveRenderJpeg(p, vram, dpi); });
    if (gRenderPng)
        write(base + QStringLiteral(".png"),
              [&](const QString &p) { return saveRenderPng(p, *paper); });
    if (gRenderTxt)
        write(base + QStringLiteral(".txt"),
              [&](const QString &p) { return saveRenderCounts(p, m_info); });
    bool eventsOk = true;
    if (!gViewerMode) {
        CEventMngr &ev = paper->eventMngr();
        QString target;
        if (qes) {
            QString ext;
            ev.getPlayFileVersion(ext);
            target = base + ext;
        } else {
            target = base + QStringLiteral(".wpe");
        }
        // The recording the render was started on is never replaced: written back onto itself
        // it counts as written.
        if (!samePath(target, eventPath)) {
            clearSaveFailure();
            if (qes) {
                eventsOk = exportEventFile(target, *paper, true, ev.fileExtFlags,
                                           int32_t(ev.fileVersion), true);
            } else if (eventPacket) {
                eventPacket->PushEventFin();
                eventsOk = eventPacket->SaveToFile(target);
            } else {
                eventsOk = false;
            }
            if (!eventsOk)
                reportUnwritten(target);
        }
    }
    const bool ok = outputsOk && eventsOk;
    renderQuit(eventPath, ok ? 8 : 9);
    return ok;
}
