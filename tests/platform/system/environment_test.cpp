#include "platform/system/environment.h"
#include "platform/scoped_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

TEST(Environment, LocaleIdentifiersAndCodePages)
{
    struct Case
    {
        const char *locale;
        uint32_t lcid;
        uint32_t codePage;
    };
    const Case cases[] = {
        {"ja_JP", 0x0411, 932},  {"ko_KR", 0x0412, 949},  {"zh_CN", 0x0804, 936},
        {"zh_TW", 0x0404, 950},  {"en_US", 0x0409, 1252}, {"C", 0x0409, 1252},
        {"de_DE", 0x0C00, 1252},
    };
    for (const Case &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(localeIdOf(locale), c.lcid) << c.locale;
        EXPECT_EQ(ansiCodePageOf(locale), c.codePage) << c.locale;
    }
}

TEST(Environment, PresetFolderFollowsDataDirThenXdg)
{
    {
        ScopedEnv data("KAVRIN_DATA_DIR", "/srv/kavrin/presets/");
        EXPECT_EQ(presetFolder(), QStringLiteral("/srv/kavrin/presets"));
    }
    ScopedEnv data("KAVRIN_DATA_DIR", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", "/home/u/data");
    EXPECT_EQ(presetFolder(), QStringLiteral("/home/u/data/Trevolt/Kavrin5e"));
}

// The test program runs with a QGuiApplication on the offscreen platform: at least one screen.
TEST(Environment, StartUpValuesAreFilled)
{
    ScopedEnv data("KAVRIN_DATA_DIR", "/srv/presets");
    const SStartupEnvironment env = readStartupEnvironment();
    EXPECT_GE(env.monitorNum, 1);
    EXPECT_GT(env.screenWidth, 0);
    EXPECT_GT(env.screenHeight, 0);
    EXPECT_EQ(env.rtcFreq, 1e9);
    EXPECT_GE(env.cpuClock, 0.0);
    EXPECT_TRUE(env.platformNT);
    EXPECT_GT(env.osVersion, 0);
    EXPECT_EQ(env.localeID, localeIdOf(QLocale::system()));
    const QFileInfo program(QCoreApplication::applicationFilePath());
    EXPECT_EQ(env.appPath, program.absolutePath());
    EXPECT_EQ(env.appName, program.fileName());
    EXPECT_EQ(env.tmpPath, QDir::tempPath());
    EXPECT_EQ(env.presetPath, QStringLiteral("/srv/presets"));
}

TEST(Environment, PrivateRuntimeFolderOnlyWhenUnsetAndOnlyIfClosed)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray base = QFile::encodeName(tmp.path());
    const QByteArray expected = base + "/kavrin-runtime-" + QByteArray::number(uint(getuid()));
    ScopedEnv tmpdir("TMPDIR", base);
    {
        ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
        ensureRuntimeFolder();
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), expected);
        const QFileInfo info(QFile::decodeName(expected));
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  QFileDevice::Permissions());
    }
    {
        // A folder another process opened to everyone is not taken.
        ASSERT_EQ(::chmod(expected.constData(), 0755), 0);
        ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
        ensureRuntimeFolder();
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    }
    {
        // A folder the user already has is kept.
        ScopedEnv set("XDG_RUNTIME_DIR", "/somewhere/else");
        ensureRuntimeFolder();
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/somewhere/else"));
    }
}

// A program started by this one gets the environment the user started this one with: every
// variable the program set, changed or removed for itself is back as the user had it, and the
// rest is as it is. QT_NO_GLIB=1, the program's own choice of event dispatch, reached every
// program it started (the help's opener and the browser it started).
TEST(Environment, AProgramStartedGetsTheUsersEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names of this run's own: what the program noted of a name stays noted for its life.
    const QByteArray tag = QByteArray::number(qint64(getpid())) + '_' +
                           QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray changed = "KAVRIN_TEST_CHANGED_" + tag, added = "KAVRIN_TEST_ADDED_" + tag,
                     removed = "KAVRIN_TEST_REMOVED_" + tag, twice = "KAVRIN_TEST_TWICE_" + tag,
                     untouched = "KAVRIN_TEST_UNTOUCHED_" + tag;
    // What the user had.
    ScopedEnv a(changed.constData(), "user's"), b(added.constData(), std::nullopt),
        c(removed.constData(), "user's"), d(twice.constData(), std::nullopt),
        e(untouched.constData(), "user's");
    // What the program made of it for itself.
    setOwnEnvironment(changed.constData(), "program's");
    setOwnEnvironment(added.constData(), "program's");
    unsetOwnEnvironment(removed.constData());
    setOwnEnvironment(twice.constData(), "program's");
    unsetOwnEnvironment(twice.constData());
    setOwnEnvironment(twice.constData(), "program's again");
    ASSERT_EQ(qgetenv(changed.constData()), "program's");

    const QString out = dir.filePath(QStringLiteral("env"));
    ASSERT_TRUE(startUserProgram(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("env > \"$1.part\" && mv \"$1.part\" \"$1\""),
         QStringLiteral("sh"), out}));
    // Written whole, then renamed: there once the child is done.
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(out) && waited.elapsed() < 60000)
        QThread::msleep(20);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the child never wrote its environment";
    std::map<std::string, std::string> seen;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            seen[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
    const struct
    {
        const QByteArray &name;
        std::optional<std::string> value;
    } cases[] = {
        {changed, "user's"},  {added, std::nullopt},    {removed, "user's"},
        {twice, std::nullopt}, {untouched, "user's"},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name.toStdString());
        const auto it = seen.find(cs.name.toStdString());
        ASSERT_EQ(it != seen.end(), cs.value.has_value());
        if (cs.value) {
            EXPECT_EQ(it->second, *cs.value);
        }
    }
    // The program's own keep their values in it.
    EXPECT_EQ(qgetenv(changed.constData()), "program's");
    EXPECT_FALSE(qEnvironmentVariableIsSet(removed.constData()));
}
