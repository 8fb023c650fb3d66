/*
 * Opens, reads and saves files for the format code through Qt devices. saveFileThrough lends its
 * temporary to the caller's write function and commits after it succeeds, so a format writer needs
 * to know only a QIODevice.
 */
#include "platform/codec/codec_file.h"
#include "platform/system/file_stream.h"

#include <QSaveFile>

namespace codec {

CodecStatus openForReading(const QString &path, QFile &file)
{
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? CodecStatus::Nothing : CodecStatus::FileOpen;
}

CodecStatus saveFileThrough(const QString &path,
                            const std::function<CodecStatus(QIODevice &)> &write)
{
    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(path);
    if (!stream)
        return CodecStatus::FileOpen;
    QSaveFile &file = *stream;
    const CodecStatus status = write(file);
    if (status != CodecStatus::Nothing) {
        file.cancelWriting();
        return status;
    }
    return commitSaveFile(file) ? CodecStatus::Nothing : CodecStatus::FileWrite;
}

// A device may deliver fewer bytes than asked, hence the loop. A read of 0 fails like an error, or
// the loop would never end.
bool readExactly(QIODevice &dev, void *dst, int64_t n)
{
    auto *p = static_cast<char *>(dst);
    while (n > 0) {
        const qint64 got = dev.read(p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= got;
    }
    return true;
}

bool writeExactly(QIODevice &dev, const void *src, int64_t n)
{
    return dev.write(static_cast<const char *>(src), n) == n;
}

} // namespace codec
