#include "app/startup/platform_threads.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMessageLogContext>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> gFailedStarts{0};
QtMessageHandler gPassOn = nullptr;
// Woken at each failure and when the session bus's thread answers.
std::mutex gLock;
std::condition_variable gChanged;

void quietStartFailure(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        {
            const std::lock_guard guard(gLock);
            gFailedStarts.fetch_add(1);
        }
        gChanged.notify_all();
        return;
    }
    if (gPassOn)
        gPassOn(type, context, text);
}

// The platforms whose integration makes the accessibility bridge over the session bus.
bool platformHasBusBridge()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"));
}

} // namespace

void noteQtThreadStartFailures()
{
    static const bool installed = [] {
        gPassOn = qInstallMessageHandler(quietStartFailure);
        return true;
    }();
    (void)installed;
}

int qtThreadStartFailures()
{
    return gFailedStarts.load();
}

bool startSessionBusThread()
{
    if (!platformHasBusBridge())
        return true;
    // Qt starts the bus's thread and then waits for it to connect, in one call: a thread that
    // could not be started is waited for without end. Asked from a thread of its own, the wait
    // is that thread's, and Qt's line of the failure is what this one waits for beside it.
    struct SAsk
    {
        bool answered = false;
    };
    const auto ask = std::make_shared<SAsk>();
    const int failedBefore = qtThreadStartFailures();
    try {
        std::thread([ask] {
            (void)QDBusConnection::sessionBus();
            {
                const std::lock_guard guard(gLock);
                ask->answered = true;
            }
            gChanged.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return false;
    }
    std::unique_lock lock(gLock);
    gChanged.wait(lock, [&] { return ask->answered || qtThreadStartFailures() != failedBefore; });
    return ask->answered;
}

void endAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
