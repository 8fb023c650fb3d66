#include "app/startup/single_instance.h"

#include "windows/render_settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>

#include <QWidget>
#include <QtEndian>

#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

std::unique_ptr<instance::CInstanceServer> gInstanceServer;

namespace {

struct SInstanceHost
{
    std::function<void(const QString &)> openPath;
    std::function<void()> toFront;
    bool installed = false;
};

SInstanceHost &host()
{
    static SInstanceHost h;
    return h;
}

std::deque<std::function<void()>> &pending()
{
    static std::deque<std::function<void()>> q;
    return q;
}

void runPending()
{
    while (!pending().empty()) {
        std::function<void()> f = std::move(pending().front());
        pending().pop_front();
        f();
    }
}

void enqueue(std::function<void()> f)
{
    // Without an application there is no loop to run them in.
    if (!QCoreApplication::instance())
        return;
    const bool idle = pending().empty();
    pending().push_back(std::move(f));
    if (idle)
        QMetaObject::invokeMethod(QCoreApplication::instance(), runPending, Qt::QueuedConnection);
}

// Hands the files over and calls the instance to the front, all in one go: an instance that
// starts opening the first file at once has answered for the others before. The instance is
// waited for as long as it keeps the connection open. True once it has taken a file (it opens
// it; the files it did not take are named here) or, with none to give, come to the front; false
// when it took nothing, and this start goes on with its files.
bool handOver(instance::CInstanceClient &client, const QStringList &files)
{
    std::vector<instance::SInstanceFrame> frames;
    QStringList paths;
    for (const QString &file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        QByteArray payload = pathPayload(path);
        if (payload.size() > qsizetype(instance::kMaxPayload)) {
            std::fprintf(stderr, "kavrin: the path is too long to hand over: %s\n",
                         path.toLocal8Bit().constData());
            continue;
        }
        frames.push_back({kInstanceOpen, 0, std::move(payload)});
        paths << path;
    }
    frames.push_back({kInstanceToFront, 0, {}});
    const std::vector<uint32_t> answers = client.requests(frames);
    if (answers.size() == frames.size())
        return true;
    const qsizetype taken = qsizetype(answers.size());
    if (taken == 0)
        return false;
    for (qsizetype i = taken; i < paths.size(); ++i)
        std::fprintf(stderr, "kavrin: the running instance stopped answering before it took %s\n",
                     paths[i].toLocal8Bit().constData());
    return true;
}

} // namespace

void installInstanceHost(std::function<void(const QString &)> openPath,
                         std::function<void()> toFront)
{
    host() = SInstanceHost{std::move(openPath), std::move(toFront), true};
}

void removeInstanceHost()
{
    host() = SInstanceHost{};
}

uint32_t answerQuery(uint32_t wParam)
{
    if (wParam != 0 || !host().installed)
        return 0;
    if (gViewerMode)
        return kAnswerViewer;
    if (gRenderMode)
        return kAnswerRender;
    return kAnswerNormal;
}

uint32_t handleInstanceRequest(const instance::SInstanceFrame &frame)
{
    switch (frame.msg) {
    case kInstanceQuery:
        return answerQuery(frame.wParam);
    case kInstanceOpen: {
        const QString path = pathOfPayload(frame.payload);
        if (!path.isEmpty())
            enqueue([path] {
                if (host().openPath)
                    host().openPath(path);
            });
        return 1;
    }
    case kInstanceToFront:
        enqueue([] {
            if (!host().toFront)
                return;
            host().toFront();
            // The palettes stay over the main window: without a window manager nothing else
            // keeps them there.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowType() == Qt::Tool && w->parentWidget())
                    w->raise();
        });
        return 1;
    default:
        return 0;
    }
}

QByteArray pathPayload(const QString &path)
{
    QByteArray bytes(path.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(path.utf16(), path.size(), bytes.data());
    return bytes;
}

QString pathOfPayload(const QByteArray &payload)
{
    QString text(payload.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(payload.constData(), text.size(), text.data());
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

int32_t checkSingleInstance(const QStringList &files, const QString &name)
{
    QLockFile lock(instance::instanceSocketPath(name) + QStringLiteral(".lock"));
    // Another start's check waits for a busy instance as long as that instance lives, and this one
    // waits for it as long as it lives: a lock is taken over only from a start that has ended.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(-1))
        return kInstanceNoServer;
    {
        instance::CInstanceClient client;
        if (client.connectTo(name)) {
            const std::optional<uint32_t> answer = client.request({kInstanceQuery, 0, {}});
            if (!answer || *answer != kAnswerNormal)
                return kInstanceNoAnswer;
            return handOver(client, files) ? kInstanceHandedOver : kInstanceNoAnswer;
        }
    }
    auto server = std::make_unique<instance::CInstanceServer>(handleInstanceRequest);
    if (!server->listen(name))
        return kInstanceNoServer;
    gInstanceServer = std::move(server);
    return kInstanceFirst;
}

void releaseInstanceMutex()
{
    gInstanceServer.reset();
}
