// The save stream on a disk that fills up: a write the file refuses leaves the stream failed, the
// commit refuses it, the old file stays, and why is kept in words for the message.
#include "platform/system/file_stream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct SaveStream : ::testing::Test
{
    SaveStream()
    {
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        clearSaveFailure();
    }
    ~SaveStream() override { setSaveStreamFault(0, 0); }
    QTemporaryDir dir;
    const QString target = dir.filePath("a.bin");
};

TEST_F(SaveStream, AFaultEndsTheStreamAndKeepsTheOldFile)
{
    struct SCase
    {
        const char *name;
        int error;
        int64_t bytes;
        QString reason;
    };
    const SCase cases[] = {
        {"full disk", ENOSPC, 8, QStringLiteral("ディスクの空き容量が足りません。")},
        {"quota", EDQUOT, 0, QStringLiteral("ディスクの空き容量が足りません。")},
        {"read-only folder", EACCES, -1, QStringLiteral("この場所に書き込む権限がありません。")},
        {"read-only file system", EROFS, -1,
         QStringLiteral("読み出し専用の場所には書き込めません。")},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        clearSaveFailure();
        setSaveStreamFault(c.error, c.bytes);
        std::unique_ptr<QSaveFile> save = tryCreateSaveStream(target);
        if (c.bytes < 0) {
            EXPECT_EQ(save, nullptr);
        } else {
            ASSERT_NE(save, nullptr);
            EXPECT_EQ(save->write(QByteArray(int(c.bytes), 'x')), c.bytes);
            EXPECT_FALSE(saveStreamFailed(*save));
            EXPECT_EQ(save->write("more bytes"), -1);
            EXPECT_TRUE(saveStreamFailed(*save));
            // Failed for good: a later write that would fit fails too.
            EXPECT_EQ(save->write("y"), -1);
            EXPECT_FALSE(commitSaveFile(*save));
        }
        EXPECT_EQ(lastSaveFailure(), c.error);
        EXPECT_EQ(lastSaveFailureReason(), c.reason);
        EXPECT_EQ(fileBytes(target), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.bin"});
        setSaveStreamFault(0, 0);
    }
    // Without the fault the same save goes through and nothing is noted.
    clearSaveFailure();
    std::unique_ptr<QSaveFile> save = tryCreateSaveStream(target);
    ASSERT_NE(save, nullptr);
    save->write("new");
    EXPECT_TRUE(commitSaveFile(*save));
    EXPECT_EQ(fileBytes(target), QByteArray("new"));
    EXPECT_EQ(lastSaveFailure(), 0);
}

// A real refusal by the system: bytes that wait in the buffer and fail only when flushed at the
// commit (the file size limit stands in for the full disk), and a folder that is not there.
TEST_F(SaveStream, TheSystemsRefusalIsNotedWithItsReason)
{
    {
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::unique_ptr<QSaveFile> save = tryCreateSaveStream(target);
        const bool made = save != nullptr;
        const bool written = made && save->write("buffered text") == 13;
        const bool committed = made && commitSaveFile(*save);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(made);
        EXPECT_TRUE(written);
        EXPECT_FALSE(committed);
        EXPECT_EQ(lastSaveFailure(), EFBIG);
        EXPECT_EQ(lastSaveFailureReason(), QStringLiteral("ファイルが大きすぎて書き込めません。"));
        EXPECT_EQ(fileBytes(target), QByteArray("old"));
    }
}

// "No such file" from the system: a folder that is not there, and one that is there but makes no
// file (a system folder such as /proc answers so), which is not to be called missing.
TEST_F(SaveStream, NoSuchFileTellsAMissingFolderFromOneThatRefusesFiles)
{
    const QString missing = QStringLiteral("保存先のフォルダがありません。");
    const QString refuses = QStringLiteral("保存先のフォルダには新しいファイルを作れません。");
    const struct
    {
        const char *name;
        QString path;
        int error;
        QString reason;
    } cases[] = {
        {"missing folder", dir.filePath("no/such/folder/b.bin"), ENOENT, missing},
        {"a file where the folder should be", target + "/b.bin", ENOTDIR, missing},
        {"system folder", QStringLiteral("/proc/kavrin-save-test.bin"), ENOENT, refuses},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearSaveFailure();
        EXPECT_EQ(tryCreateSaveStream(c.path), nullptr);
        EXPECT_EQ(lastSaveFailure(), c.error);
        EXPECT_EQ(lastSaveFailureReason(), c.reason);
        EXPECT_EQ(saveFailureReason(lastSaveFailure(), c.path), c.reason);
    }
    // The same refusal made by the test seam in a folder that is there.
    clearSaveFailure();
    setSaveStreamFault(ENOENT, -1);
    EXPECT_EQ(tryCreateSaveStream(dir.filePath("c.bin")), nullptr);
    EXPECT_EQ(lastSaveFailureReason(), refuses);
    // A later failure of another kind is worded for itself.
    setSaveStreamFault(ENOSPC, -1);
    EXPECT_EQ(tryCreateSaveStream(dir.filePath("c.bin")), nullptr);
    EXPECT_EQ(lastSaveFailureReason(), QStringLiteral("ディスクの空き容量が足りません。"));
}

// What a file shows of why it cannot be read, before any reader looks inside it.
TEST(UnreadableFile, TheFileItselfSaysWhyItCannotBeRead)
{
    QTemporaryDir dir;
    const auto make = [&dir](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString empty = make("empty.qzi", {});
    const QString whole = make("whole.qzi", "QPIM");
    const QString locked = make("locked.qzi", "QPIM");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const bool rootReads = QFile(locked).open(QIODevice::ReadOnly);
    const struct
    {
        QString path;
        eUnreadable why;
        QString words;
        QString log;
    } cases[] = {
        {dir.filePath("missing.qzi"), eUnreadable::Missing, "ファイルが見つかりません",
         "the file does not exist"},
        {dir.path(), eUnreadable::Folder, "フォルダはファイルとして開けません",
         "a folder, not a file"},
        {"/dev/null", eUnreadable::NotAFile, "通常のファイルではありません", "not a regular file"},
        {empty, eUnreadable::Empty, "ファイルが空です", "the file is empty"},
        {whole, eUnreadable::None, "", ""},
        {locked, rootReads ? eUnreadable::None : eUnreadable::NoPermission,
         rootReads ? "" : "ファイルを読む権限がありません", rootReads ? "" : "permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int error = -1;
        const eUnreadable why = whyUnreadable(c.path, &error);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(unreadableReason(why), c.words);
        EXPECT_EQ(unreadableReasonForLog(why, error), c.log);
    }
}

} // namespace
