#include "app/startup/single_instance.h"

#include "windows/render_settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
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

// The program asks whether it may quit (questions inside questions counted), or it quits.
int gQuitAsked = 0;
bool gQuitting = false;

// The server answers only while there is a main window to take the files and no quit is asked
// or under way.
void applyHold()
{
    if (gInstanceServer)
        gInstanceServer->setHeld(!host().installed || gQuitAsked > 0 || gQuitting);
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

// How often in a row a start finds its connection lost with nothing taken before it gives up on
// the instance and goes on by itself: an instance that quits or ends costs one, a peer that
// drops every connection would cost them all.
constexpr int kLostTries = 3;

void sayWaiting(int64_t process)
{
    if (process > 0)
        std::fprintf(stderr,
                     "kavrin: waiting for the running program (process %lld), which has not "
                     "answered for %d seconds\n",
                     static_cast<long long>(process), instance::kQuietAnswerMs / 1000);
    else
        std::fprintf(stderr,
                     "kavrin: waiting for the running program, which has not answered for %d "
                     "seconds\n",
                     instance::kQuietAnswerMs / 1000);
}

// Where the socket lies in the shared temporary folder, another user can listen there first.
void sayOtherUser(const QString &name, int64_t user)
{
    std::fprintf(stderr,
                 "kavrin: another user (user id %lld) listens where the running program is looked "
                 "for (%s): nothing is handed over, and this start goes on by itself\n",
                 static_cast<long long>(user),
                 instance::instanceSocketPath(name).toLocal8Bit().constData());
}

} // namespace

void installInstanceHost(std::function<void(const QString &)> openPath,
                         std::function<void()> toFront)
{
    host() = SInstanceHost{std::move(openPath), std::move(toFront), true};
    applyHold();
}

void removeInstanceHost()
{
    host() = SInstanceHost{};
    applyHold();
}

void beginQuitQuestion()
{
    ++gQuitAsked;
    applyHold();
}

void endQuitQuestion(bool quitting)
{
    if (gQuitAsked > 0)
        --gQuitAsked;
    // Going, the requests wait until the program has ended (its settings saved): then the channel
    // closes, and a start whose requests waited finds its connection lost with nothing taken and
    // asks again, reaching no one here.
    gQuitting = gQuitting || quitting;
    applyHold();
}

void runAnsweredInstanceRequests()
{
    runPending();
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
        if (!host().installed)
            return 0;
        const QString path = pathOfPayload(frame.payload);
        if (!path.isEmpty())
            enqueue([path] {
                if (host().openPath)
                    host().openPath(path);
            });
        return 1;
    }
    case kInstanceToFront:
        if (!host().installed)
            return 0;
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

int32_t checkSingleInstance(const QStringList &files, const QString &name, QStringList *untaken)
{
    // The files still to give, as absolute paths.
    QStringList paths;
    for (const QString &file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (pathPayload(path).size() > qsizetype(instance::kMaxPayload)) {
            std::fprintf(stderr, "kavrin: the path is too long to hand over: %s\n",
                         path.toLocal8Bit().constData());
            continue;
        }
        paths << path;
    }
    bool tookAny = false;
    const auto leave = [&](int32_t result) {
        if (untaken)
            *untaken = tookAny ? paths : files;
        return result;
    };
    int64_t told = 0;
    int lost = 0;
    const QString lockPath = instance::instanceSocketPath(name) + QStringLiteral(".lock");
    instance::CStartOrder order(lockPath);
    for (;;) {
        instance::CInstanceLock lock(lockPath);
        if (!lock.isHeld() || !order.take())
            return leave(kInstanceNoServer);
        instance::CInstanceClient client;
        // A full queue is waited on here, with the lock held: the instance is busy, not gone.
        const instance::eConnect connected = client.connect(name, [] { sayWaiting(0); });
        if (connected == instance::eConnect::NobodyListens) {
            // The starts that waited on an instance that went all find nobody now: the one made
            // first becomes the instance, and the others hand their files to it.
            if (order.earlierDeciding()) {
                lock.release();
                order.waitForEarliest();
                continue;
            }
            auto server = std::make_unique<instance::CInstanceServer>(handleInstanceRequest);
            if (!server->listen(name))
                return leave(kInstanceNoServer);
            // The later starts still deciding come to this instance now, each as it sees the
            // one before gone: served in the order they were made, however slow one is.
            auto watch = std::make_shared<instance::CStartOrder>(lockPath);
            server->awaitStarts(order.laterDeciding(),
                                [watch](uint64_t place) { return watch->isDeciding(place); });
            gInstanceServer = std::move(server);
            // A new instance, whatever an earlier one in this process did.
            gQuitting = false;
            applyHold();
            return leave(kInstanceFirst);
        }
        if (connected == instance::eConnect::OtherUser) {
            sayOtherUser(name, client.serverUser());
            return leave(kInstanceNoAnswer);
        }
        if (connected != instance::eConnect::Connected)
            return leave(kInstanceNoServer);
        // The query, this start's place, the files and the call to the front in one go, written
        // while the lock is held: the instance serves connections in the order they were made,
        // so the files of starts made one after another reach it in that order, however long it
        // is busy; one that held them serves them by the places.
        QByteArray place(8, Qt::Uninitialized);
        qToLittleEndian<uint64_t>(order.number(), place.data());
        std::vector<instance::SInstanceFrame> frames{{kInstanceQuery, 0, {}},
                                                     {instance::kOrderFrame, 0, place}};
        for (const QString &path : paths)
            frames.push_back({kInstanceOpen, 0, pathPayload(path)});
        frames.push_back({kInstanceToFront, 0, {}});
        client.send(frames, instance::kConnectTimeoutMs);
        lock.release();
        // Waited for as long as it keeps the connection open (it may be busy, or asking whether
        // it may quit), said once it has been a while.
        const int64_t process = client.serverProcess();
        const std::vector<uint32_t> answers = client.answers(frames.size(), -1, [&told, process] {
            if (told == process && process != 0)
                return;
            told = process;
            sayWaiting(process);
        });
        if (!answers.empty() && answers.front() != kAnswerNormal)
            return leave(kInstanceNoAnswer);
        // The files it took (answered 1) are its own now; the others stay with this start.
        constexpr size_t kFirstOpen = 2;
        QStringList left;
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (size_t(i) + kFirstOpen >= answers.size() || answers[size_t(i) + kFirstOpen] != 1)
                left << paths[i];
        const bool took = left.size() < paths.size();
        tookAny = tookAny || took;
        paths = left;
        if (paths.isEmpty() && (took || answers.size() == frames.size()))
            return leave(kInstanceHandedOver);
        // It went before it took them all: asked again, the instance that comes next gets them,
        // or nobody is there and this start becomes the instance.
        lost = took ? 0 : lost + 1;
        if (lost >= kLostTries)
            return leave(kInstanceNoAnswer);
    }
}

void releaseInstanceMutex()
{
    gInstanceServer.reset();
    gQuitting = false;
}
