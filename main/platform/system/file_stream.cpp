/*
 * Opens and commits files, answering failures by return value, and remembers why the last save
 * failed. A save stream starts in tryCreateSaveStream, takes writes, and ends in commitSaveFile;
 * its first failure sticks to the stream and is also noted in globals shared by the whole process,
 * from which the words for the user are made. The note therefore has to be cleared before a save
 * and read before another save replaces it. Separate checks tell why a path cannot be read, and a
 * test can make saves fail after a set number of bytes.
 */
#include "platform/system/file_stream.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> gLastSaveError{0};
// The last failure was a folder that is there refusing a new file (see saveFailureReason).
std::atomic<bool> gLastSaveFolderRefused{false};
std::atomic<int> gFaultError{0};
std::atomic<int64_t> gFaultBytes{0};

} // namespace

void noteSaveFailure(int error)
{
    gLastSaveError = error;
    gLastSaveFolderRefused = false;
}

namespace {

// True when a save to path that failed with error met a folder that is there and would not make
// the file: "no such file" of a folder that exists.
bool folderRefusedFile(int error, const QString &path)
{
    return error == ENOENT && !path.isEmpty() && QFileInfo(QFileInfo(path).absolutePath()).isDir();
}

// noteSaveFailure, for a save to path.
void noteSaveFailureAt(int error, const QString &path)
{
    noteSaveFailure(error);
    gLastSaveFolderRefused = folderRefusedFile(error, path);
}

// The error number a failed operation on file left: errno as the operation set it (the caller
// cleared it before), a full disk when Qt says the resource ran out, else an input/output error.
int failureOf(const QFileDevice &file, int savedErrno)
{
    // The answer is never 0, because CSaveStream takes 0 for a stream that has not failed; with
    // errno still 0 it becomes EIO.
    if (file.error() == QFileDevice::ResourceError)
        return ENOSPC;
    return savedErrno != 0 ? savedErrno : EIO;
}

// The program's save stream: QSaveFile that remembers why a write failed, with the test seam of a
// disk that fills up.
class CSaveStream : public QSaveFile
{
  public:
    explicit CSaveStream(const QString &path) : QSaveFile(path)
    {
        // Copied once, so a later setSaveStreamFault does not change a stream already made.
        m_faultError = gFaultError;
        m_budget = gFaultBytes;
    }

    int failure() const { return m_failure; }

    void fail(int error)
    {
        // The first error is the cause and stays; later calls note that one again, not their own.
        if (m_failure == 0)
            m_failure = error;
        noteSaveFailureAt(m_failure, fileName());
        setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
    }

  protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_failure != 0)
            return -1;
        // A write that does not fit is refused whole: with a budget of 10000 and 8192 written,
        // 4096 more fails because 1808 are left. One that fits exactly passes.
        if (m_faultError != 0 && len > m_budget - m_written) {
            fail(m_faultError);
            return -1;
        }
        errno = 0;
        const qint64 r = QSaveFile::writeData(data, len);
        const int saved = errno;
        if (r != len) {
            fail(failureOf(*this, saved));
            return -1;
        }
        m_written += r;
        return r;
    }

  private:
    int m_faultError = 0;
    int64_t m_budget = 0;
    int64_t m_written = 0;
    int m_failure = 0;
};

} // namespace

std::unique_ptr<QFile> tryCreateFileStream(const QString &path, QIODevice::OpenMode mode)
{
    if (path.isEmpty())
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(mode))
        return nullptr;
    return file;
}

std::unique_ptr<QSaveFile> tryCreateSaveStream(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    if (gFaultError != 0 && gFaultBytes < 0) {
        noteSaveFailureAt(gFaultError, path);
        return nullptr;
    }
    auto file = std::make_unique<CSaveStream>(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly)) {
        noteSaveFailureAt(failureOf(*file, errno), path);
        return nullptr;
    }
    return file;
}

bool commitSaveFile(QSaveFile &file)
{
    // A QSaveFile made elsewhere has no record of its own, so for it only the flush and commit
    // below can tell.
    auto *own = dynamic_cast<CSaveStream *>(&file);
    if (own && own->failure() != 0) {
        // Noted again because the shared note may have been cleared or replaced since the write
        // failed.
        noteSaveFailureAt(own->failure(), file.fileName());
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.flush()) {
        const int error = failureOf(file, errno);
        // Marks the stream itself as well, so saveStreamFailed answers true from here on.
        if (own)
            own->fail(error);
        else
            noteSaveFailureAt(error, file.fileName());
        file.cancelWriting(); // the temporary file goes with the QSaveFile
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        noteSaveFailureAt(failureOf(file, errno), file.fileName());
        return false;
    }
    return true;
}

bool saveStreamFailed(const QIODevice &stream)
{
    const auto *file = dynamic_cast<const QFileDevice *>(&stream);
    if (!file)
        return false;
    // A flush that failed inside a seek shows only in the device's error, which a later seek
    // clears again: it is noted on the stream for good.
    const bool failedNow =
        file->error() == QFileDevice::WriteError || file->error() == QFileDevice::ResourceError;
    if (const auto *own = dynamic_cast<const CSaveStream *>(file)) {
        // The errno of the failed flush is no longer at hand, so 0 is passed: a resource error
        // becomes ENOSPC, a write error EIO. The cast lets this const query leave its mark.
        if (own->failure() == 0 && failedNow)
            const_cast<CSaveStream *>(own)->fail(failureOf(*own, 0));
        return own->failure() != 0;
    }
    return failedNow;
}

void clearSaveFailure()
{
    // The folder flag may keep its old value: it is read only beside ENOENT, and noteSaveFailure
    // resets it with each new error.
    gLastSaveError = 0;
}

int lastSaveFailure()
{
    return gLastSaveError;
}

QString lastSaveFailureReason()
{
    const int error = gLastSaveError;
    // The path is no longer at hand here, so the flag set at the time of the failure picks the
    // wording.
    if (error == ENOENT && gLastSaveFolderRefused)
        return QStringLiteral("保存先のフォルダには新しいファイルを作れません。");
    return error != 0 ? saveFailureReason(error) : QString();
}

QString saveFailureReason(int error, const QString &path)
{
    return folderRefusedFile(error, path)
               ? QStringLiteral("保存先のフォルダには新しいファイルを作れません。")
               : saveFailureReason(error);
}

QString saveFailureReason(int error)
{
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case EACCES:
    case EPERM:
        return QStringLiteral("この場所に書き込む権限がありません。");
    case EROFS:
        return QStringLiteral("読み出し専用の場所には書き込めません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎて書き込めません。");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名が長すぎます。");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("保存先のフォルダがありません。");
    case EIO:
        return QStringLiteral("ディスクの読み書きに失敗しました。");
    case ENOMEM:
        return QStringLiteral("メモリが足りません。");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString withSaveFailureReason(const QString &message)
{
    const QString reason = lastSaveFailureReason();
    return reason.isEmpty() ? message : message + u'\r' + reason;
}

void noteWhyUnwritable(const QString &path, int64_t bytes)
{
    // When the stream cannot be made, tryCreateSaveStream has already noted why, so nothing is
    // left to do.
    const std::unique_ptr<QSaveFile> probe = tryCreateSaveStream(path);
    if (!probe)
        return;
    const QByteArray block(4096, '\n');
    // At least one byte is tried even for 0 or less. For 10000 bytes the writes are 4096, 4096 and
    // 1808, and the loop ends early once the stream has failed.
    for (int64_t left = std::max<int64_t>(bytes, 1); left > 0 && !saveStreamFailed(*probe);
         left -= block.size())
        probe->write(block.constData(), std::min<int64_t>(left, block.size()));
    errno = 0;
    // Small writes may still sit in the buffer, so only the flush shows whether the disk takes
    // them. A reason noted earlier is kept.
    if (!probe->flush() && lastSaveFailure() == 0)
        noteSaveFailureAt(failureOf(*probe, errno), path);
    probe->cancelWriting();
}

eUnreadable whyUnreadable(const QString &path, int *error)
{
    if (error)
        *error = 0;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return eUnreadable::Missing;
    if (info.isDir())
        return eUnreadable::Folder;
    // Tested before the open, which could block on a pipe that nobody writes to.
    if (!info.isFile())
        return eUnreadable::NotAFile;
    // The system's own open: Qt's keeps the reason to itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno != 0 ? errno : EIO;
        if (error)
            *error = why;
        return why == EACCES || why == EPERM ? eUnreadable::NoPermission : eUnreadable::CannotOpen;
    }
    struct stat st{};
    // If fstat fails the file is not called empty: it did open, so the answer is None.
    const bool empty = ::fstat(fd, &st) == 0 && st.st_size == 0;
    ::close(fd);
    return empty ? eUnreadable::Empty : eUnreadable::None;
}

QString unreadableReason(eUnreadable why)
{
    switch (why) {
    case eUnreadable::None:
        return {};
    case eUnreadable::Missing:
        return QStringLiteral("ファイルが見つかりません");
    case eUnreadable::Folder:
        return QStringLiteral("フォルダはファイルとして開けません");
    case eUnreadable::NotAFile:
        return QStringLiteral("通常のファイルではありません");
    case eUnreadable::NoPermission:
        return QStringLiteral("ファイルを読む権限がありません");
    case eUnreadable::CannotOpen:
        return QStringLiteral("ファイルを開くことができません");
    case eUnreadable::Empty:
        return QStringLiteral("ファイルが空です");
    }
    return {};
}

QString unreadableReasonForLog(eUnreadable why, int error)
{
    switch (why) {
    case eUnreadable::None:
        return {};
    case eUnreadable::Missing:
        return QStringLiteral("the file does not exist");
    case eUnreadable::Folder:
        return QStringLiteral("a folder, not a file");
    case eUnreadable::NotAFile:
        return QStringLiteral("not a regular file");
    case eUnreadable::NoPermission:
    case eUnreadable::CannotOpen: {
        QString words = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                   : QStringLiteral("the file cannot be opened");
        if (!words.isEmpty())
            words[0] = words[0].toLower();
        return words;
    }
    case eUnreadable::Empty:
        return QStringLiteral("the file is empty");
    }
    return {};
}

void setSaveStreamFault(int error, int64_t bytes)
{
    // The byte count goes first because a nonzero error is what switches the fault on; the
    // stream's constructor reads them in the opposite order, so one made meanwhile does not pair
    // the new error with the old count.
    gFaultBytes = bytes;
    gFaultError = error;
}
