/*
 * Gathers what the program needs to know of its surroundings at start, and keeps the program's own
 * changes of its environment apart from the user's. A change made through setOwnEnvironment or
 * unsetOwnEnvironment first records the user's value in one mutex-guarded map; userEnvironment
 * lays that map over the present environment, and startUserProgram hands the result to the child.
 * ensureRuntimeFolder and useQtEventDispatch use the same path and have to run before the Qt
 * application object is made. readStartupEnvironment changes nothing and falls back to a default
 * screen when none can be asked.
 */
#include "platform/system/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVersionNumber>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

QString gAppTitle = QStringLiteral("Kavrin");

namespace {

bool isTraditionalChinese(const QLocale &locale)
{
    return locale.script() == QLocale::TraditionalChineseScript;
}

int32_t kernelVersion()
{
    const QVersionNumber v = QVersionNumber::fromString(QSysInfo::kernelVersion());
    // Kernel 5.15 gives 515 and 6.8 gives 608, so versions compare in order while the minor number
    // stays below 100.
    return v.majorVersion() * 100 + v.minorVersion();
}

// The kernel's maximum frequency of the first processor (kHz), else the "cpu MHz" line of
// /proc/cpuinfo; 0 when neither is readable.
double processorClockMHz()
{
    QFile freq(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (freq.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const double kHz = freq.readAll().trimmed().toDouble(&ok);
        if (ok && kHz > 0)
            return kHz / 1000.0;
    }
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return 0;
    while (!info.atEnd()) {
        const QByteArray line = info.readLine();
        if (!line.startsWith("cpu MHz"))
            continue;
        bool ok = false;
        const double mhz = line.mid(line.indexOf(':') + 1).trimmed().toDouble(&ok);
        // The first such line decides, even when its number cannot be parsed.
        return ok ? mhz : 0;
    }
    return 0;
}

QString programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object Qt cannot name the program file, so the kernel's link to the
    // running executable is resolved instead.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void readScreens(SStartupEnvironment &env)
{
    // Set before any check, so that both early returns leave usable numbers.
    env.monitorNum = 1;
    env.screenWidth = kDefaultScreenWidth;
    env.screenHeight = kDefaultScreenHeight;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (screens.isEmpty() || !primary)
        return;
    env.monitorNum = static_cast<int32_t>(screens.size());
    env.screenWidth = primary->size().width();
    env.screenHeight = primary->size().height();
}

// What the user had of each variable the program set for itself (nothing: it was unset), noted
// before the program's first change of it.
struct SUserValues
{
    std::mutex lock;
    std::map<QByteArray, std::optional<QByteArray>> values;
};

SUserValues &userValues()
{
    static SUserValues u;
    return u;
}

void noteUserValue(const char *name)
{
    SUserValues &u = userValues();
    const std::lock_guard<std::mutex> hold(u.lock);
    // Only the first note counts: by a second change the variable already holds the program's
    // value, and storing that would lose the user's.
    if (u.values.count(name))
        return;
    std::optional<QByteArray> value;
    // A variable set to empty text is kept as an empty value, unlike an unset one, which stays
    // nullopt and is later removed.
    if (qEnvironmentVariableIsSet(name))
        value = qgetenv(name);
    u.values.emplace(name, std::move(value));
}

} // namespace

void setOwnEnvironment(const char *name, const QByteArray &value)
{
    noteUserValue(name);
    qputenv(name, value);
}

void unsetOwnEnvironment(const char *name)
{
    noteUserValue(name);
    qunsetenv(name);
}

QProcessEnvironment userEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    SUserValues &u = userValues();
    const std::lock_guard<std::mutex> hold(u.lock);
    // Variables without an entry pass through untouched. If the user had no QT_NO_GLIB, its entry
    // holds no value and the program's 1 is removed from the copy, not from the process itself.
    for (const auto &[name, value] : u.values) {
        const QString key = QString::fromLocal8Bit(name);
        if (value)
            env.insert(key, QString::fromLocal8Bit(*value));
        else
            env.remove(key);
    }
    return env;
}

bool startUserProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(userEnvironment());
    return process.startDetached();
}

uint32_t localeIdOf(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Japanese:
        return 0x0411;
    case QLocale::Korean:
        return 0x0412;
    case QLocale::Chinese:
        return isTraditionalChinese(locale) ? 0x0404 : 0x0804;
    case QLocale::English:
    case QLocale::C:
        return 0x0409;
    default:
        return 0x0C00;
    }
}

uint32_t ansiCodePageOf(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Chinese:
        return isTraditionalChinese(locale) ? 950 : 936;
    default:
        return 1252;
    }
}

void useQtEventDispatch()
{
    setOwnEnvironment("QT_NO_GLIB", "1");
}

QString presetFolder()
{
    const QString overridden = qEnvironmentVariable("KAVRIN_DATA_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Trevolt/Kavrin5e"));
}

SStartupEnvironment readStartupEnvironment()
{
    SStartupEnvironment env;
    const QLocale locale = QLocale::system();
    env.localeID = localeIdOf(locale);
    env.codePage = ansiCodePageOf(locale);
    env.platformNT = true;
    env.osVersion = kernelVersion();
    using Clock = std::chrono::steady_clock;
    // Ticks per second are the inverse of the tick's length: a period of 1/1000000000 s gives 1e9.
    env.rtcFreq = static_cast<double>(Clock::period::den) / Clock::period::num;
    env.cpuClock = processorClockMHz();
    readScreens(env);
    const QFileInfo program(programFile());
    env.appPath = program.absolutePath();
    env.appName = program.fileName();
    env.tmpPath = QDir::tempPath();
    env.presetPath = presetFolder();
    env.homePath = QDir::homePath();
    return env;
}

void ensureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    const QByteArray dir = base + "/kavrin-runtime-" + QByteArray::number(uint(getuid()));
    ::mkdir(dir.constData(), 0700);
    // The mkdir result is not looked at, since a folder left by an earlier run may serve again;
    // what lstat finds there decides. lstat does not follow a symbolic link, so a link fails the
    // directory test, and a mode such as 0755 fails the mask, 0755 & 0077 being 0055.
    struct stat st = {};
    // A folder someone else made or opened up is never taken: Qt would then warn as before.
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0)
        return;
    setOwnEnvironment("XDG_RUNTIME_DIR", dir);
}
