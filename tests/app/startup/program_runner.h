// Runs the built program as a user's shell would, with no display, a configuration folder of its
// own and the single-instance channel under a name of the test's. The test's event loop runs while
// the program runs, so servers of the test process answer it.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <string>

// The platform that draws off screen, asked for: the main window of a plain start runs there
// (with no display at all, and none asked for, the program says so and ends).
inline const QString kOffscreen = QStringLiteral("QT_QPA_PLATFORM=offscreen");

struct SProgramRun
{
    bool finished = false;
    // Still running when the time ran out (and then killed): neither finished nor crashed.
    bool timedOut = false;
    int exitCode = -1;
    QByteArray err;
    std::string errText() const { return err.toStdString(); }
};

class CProgramRunner
{
  public:
    explicit CProgramRunner(const QString &instanceName) : m_instanceName(instanceName) {}

    // extraEnv: NAME=VALUE pairs set on top.
    SProgramRun run(const QStringList &args, const QString &cwd, const QStringList &extraEnv = {},
                    int timeoutMs = 120000)
    {
        QProcess p;
        p.setProcessEnvironment(environment(extraEnv));
        if (childSetup)
            p.setChildProcessModifier(childSetup);
        p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // A run that is meant to go on is stopped once the test has seen what it waits for, and a
        // moment later, so a program that ends right after it still counts as finished.
        QTimer poll;
        if (stopWhen) {
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (!stopWhen())
                    return;
                poll.stop();
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            });
            poll.start(20);
        }
        p.start(program, args);
        loop.exec();
        SProgramRun r;
        r.finished = p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit;
        r.timedOut = p.state() != QProcess::NotRunning;
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.exitCode = p.exitCode();
        r.err = p.readAllStandardError();
        return r;
    }

    // What runs: the program, or one of its tools.
    QString program = QStringLiteral(KAVRIN_PROGRAM_PATH);

    // When set, a run still going once this holds (and a second after) is stopped.
    std::function<bool()> stopWhen;

    // Run in the child between fork and exec (limits, signals), when set.
    std::function<void()> childSetup;

    // The environment of a run; extraEnv: NAME=VALUE pairs set on top.
    QProcessEnvironment environment(const QStringList &extraEnv = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As a user's shell has it: no display, and none of the test program's own settings
        // (the event dispatch it chose for itself).
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_NO_GLIB"})
            env.remove(QString::fromLatin1(name));
        for (const QString &pair : extraEnv)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("KAVRIN_CONFIG_DIR"), configDir());
        env.insert(QStringLiteral("KAVRIN_DATA_DIR"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("KAVRIN_INSTANCE_NAME"), m_instanceName);
        return env;
    }

    // The program's configuration folder (its profile store).
    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }

  private:
    QString m_instanceName;
    QTemporaryDir m_home;
};

// Runs the event loop until done() holds or timeoutMs pass; answers done().
template <typename Pred> bool spinUntil(Pred done, int timeoutMs = 5000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// The notify socket a render or a viewer is given (-w name): listens from its making and keeps
// every byte sent to it.
class CNotifyListener
{
  public:
    CNotifyListener()
        : m_name(QStringLiteral("kavrin-notify-test-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_listening = m_server.listen(m_name);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            QLocalSocket *s = m_server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, [this, s] { m_notified += s->readAll(); });
        });
    }

    bool listening() const { return m_listening; }
    const QString &name() const { return m_name; }
    // What was sent, once at least bytes have come or timeoutMs passed.
    QByteArray notified(qsizetype bytes, int timeoutMs = 2000)
    {
        spinUntil([&] { return m_notified.size() >= bytes; }, timeoutMs);
        return m_notified;
    }

  private:
    QString m_name;
    QLocalServer m_server;
    bool m_listening = false;
    QByteArray m_notified;
};
