#include "platform/system/file_stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<int> gLastSaveError{0};
std::atomic<int> gFaultError{0};
std::atomic<int64_t> gFaultBytes{0};

} // namespace

void noteSaveFailure(int error)
{
    gLastSaveError = error;
}

namespace {

// The error number a failed operation on file left: errno as the operation set it (the caller
// cleared it before), a full disk when Qt says the resource ran out, else an input/output error.
int failureOf(const QFileDevice &file, int savedErrno)
{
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
        m_faultError = gFaultError;
        m_budget = gFaultBytes;
    }

    int failure() const { return m_failure; }

    void fail(int error)
    {
        if (m_failure == 0)
            m_failure = error;
        noteSaveFailure(m_failure);
        setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
    }

  protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_failure != 0)
            return -1;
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
        noteSaveFailure(gFaultError);
        return nullptr;
    }
    auto file = std::make_unique<CSaveStream>(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly)) {
        noteSaveFailure(failureOf(*file, errno));
        return nullptr;
    }
    return file;
}

bool commitSaveFile(QSaveFile &file)
{
    auto *own = dynamic_cast<CSaveStream *>(&file);
    if (own && own->failure() != 0) {
        noteSaveFailure(own->failure());
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.flush()) {
        const int error = failureOf(file, errno);
        if (own)
            own->fail(error);
        else
            noteSaveFailure(error);
        file.cancelWriting(); // the temporary file goes with the QSaveFile
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        noteSaveFailure(failureOf(file, errno));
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
        if (own->failure() == 0 && failedNow)
            const_cast<CSaveStream *>(own)->fail(failureOf(*own, 0));
        return own->failure() != 0;
    }
    return failedNow;
}

void clearSaveFailure()
{
    gLastSaveError = 0;
}

int lastSaveFailure()
{
    return gLastSaveError;
}

QString lastSaveFailureReason()
{
    const int error = gLastSaveError;
    return error != 0 ? saveFailureReason(error) : QString();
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
    const std::unique_ptr<QSaveFile> probe = tryCreateSaveStream(path);
    if (!probe)
        return;
    const QByteArray block(4096, '\n');
    for (int64_t left = std::max<int64_t>(bytes, 1); left > 0 && !saveStreamFailed(*probe);
         left -= block.size())
        probe->write(block.constData(), std::min<int64_t>(left, block.size()));
    errno = 0;
    if (!probe->flush() && lastSaveFailure() == 0)
        noteSaveFailure(failureOf(*probe, errno));
    probe->cancelWriting();
}

void setSaveStreamFault(int error, int64_t bytes)
{
    gFaultBytes = bytes;
    gFaultError = error;
}
