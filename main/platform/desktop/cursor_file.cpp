/*
 * Reads the hot spot from the cursor file's directory by hand, lets Qt decode the picture, and
 * joins the two; the path version only bounds and reads the file before the same checks.
 */
#include "platform/desktop/cursor_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// Little-endian; the caller makes sure that at + 1 lies inside the array.
uint16_t le16(const QByteArray &b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

// The directory: reserved 0, type 2 (a cursor), at least one entry, and the entries inside the
// bytes. The first entry's planes and bit-count fields hold the hot spot.
std::optional<QPoint> firstHotSpot(const QByteArray &bytes)
{
    constexpr qsizetype kDirSize = 6, kEntrySize = 16;
    if (bytes.size() < kDirSize + kEntrySize)
        return std::nullopt;
    const uint16_t reserved = le16(bytes, 0), type = le16(bytes, 2), count = le16(bytes, 4);
    // Two entries need at least 6 + 2 * 16 = 38 bytes.
    if (reserved != 0 || type != 2 || count == 0 || bytes.size() < kDirSize + count * kEntrySize)
        return std::nullopt;
    return QPoint(le16(bytes, kDirSize + 4), le16(bytes, kDirSize + 6));
}

} // namespace

std::optional<SCursorImage> readCursorBytes(const QByteArray &bytes)
{
    if (bytes.size() > kCursorFileMaxBytes)
        return std::nullopt;
    const std::optional<QPoint> hot = firstHotSpot(bytes);
    if (!hot)
        return std::nullopt;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "cur");
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    SCursorImage c;
    c.image = image.convertToFormat(QImage::Format_ARGB32);
    // A hot spot at x = 40 in a picture 32 wide becomes 31.
    c.hotSpot = QPoint(std::min(hot->x(), image.width() - 1), std::min(hot->y(), image.height() - 1));
    return c;
}

std::optional<SCursorImage> readCursorFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kCursorFileMaxBytes)
        return std::nullopt;
    // The extra byte lets a file that grew after the size check, or reported no true size, still
    // fail the limit in readCursorBytes.
    return readCursorBytes(f.read(kCursorFileMaxBytes + 1));
}
