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
    clearSaveFailure();
    EXPECT_EQ(tryCreateSaveStream(dir.filePath("no/such/folder/b.bin")), nullptr);
    EXPECT_EQ(lastSaveFailure(), ENOENT);
    EXPECT_EQ(lastSaveFailureReason(), QStringLiteral("保存先のフォルダがありません。"));
}

} // namespace
