// BMP reading and writing of the 32-bit canvas, and its device-independent bitmap forms.
#include "core/image/canvas.h"
#include "platform/system/file_stream.h"

#include "core/base/memory_ops.h"
#include "core/containers/fixed_mem_stream.h"
#include "core/tiles/work_threads.h"

#include <QFile>
#include <QPainter>
#include <QSaveFile>

#include <bit>
#include <new>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// Moves the canvas to and from BMP data: reading from a device, a path or a memory block, saving
// to a path, and building in-memory bitmaps, Qt images and painter output. All reading ends in the
// device overload of loadBitmap, which checks the headers, resizes the canvas, then lets
// RowDecoder turn one file row at a time into pixels. Reading stores rows in file order while
// writing starts at the last canvas row, so a picture saved and loaded again comes back upside
// down until it is flipped. imageView either shares the canvas memory or makes an upright copy,
// and bltDIB draws from it.
constexpr int32_t kMaxBitmapSide = 10000;

bool readExact(QIODevice &fio, void *dst, qint64 n)
{
    // A short read and the -1 of a failed one both differ from n, so either counts as failure.
    return fio.read(static_cast<char *>(dst), n) == n;
}

// Moves the device to `target` bytes after `start`; the device already stands at `here`.
bool skipTo(QIODevice &fio, qint64 start, qint64 here, qint64 target)
{
    // The target counts from start, not from the beginning of the device, so a bitmap that begins
    // in the middle of a stream is found too.
    if (!fio.isSequential())
        return fio.seek(start + target);
    char scratch[4096];
    // A sequential device can only move forward: a target at or before here reads nothing and
    // still answers true. loadBitmap rules that out by refusing a bfOffBits below headerEnd.
    for (qint64 left = target - here; left > 0;) {
        const qint64 n = std::min<qint64>(left, sizeof scratch);
        if (!readExact(fio, scratch, n))
            return false;
        left -= n;
    }
    return true;
}

// One channel of a bit-field pixel scaled to 0..255 (0 for an empty mask).
struct FieldMask
{
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit FieldMask(uint32_t m) : mask(m)
    {
        if (m) {
            // The mask 0x7C00 gives shift 10 and max 31. An empty mask must not get here: its 32
            // trailing zeros would make the shift below undefined.
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    uint8_t operator()(uint32_t v) const
    {
        if (!mask)
            return 0;
        const uint64_t f = (v & mask) >> shift;
        // Adding half of max rounds to nearest: a 5-bit 16 becomes (4080 + 15) / 31 = 132, and max
        // itself gives 255. The 64-bit product leaves room for masks wider than a byte.
        return uint8_t((f * 255 + max / 2) / max);
    }
};

// How the rows of an accepted file are turned into canvas pixels.
struct RowDecoder
{
    int bits = 32;
    bool plain = true; // BI_RGB, or bit fields equal to the standard ones
    FieldMask r{0x00FF0000}, g{0x0000FF00}, b{0x000000FF};
    bool alphaFromTopByte = true;

    void decode(sBGRA *dst, const uint8_t *src, int32_t w) const
    {
        if (plain && bits == 32) {
            // The file's B, G, R, A byte order is that of sBGRA in memory, so the row is copied
            // whole and its fourth byte becomes the alpha as it stands.
            std::memcpy(dst, src, size_t(w) * 4);
            return;
        }
        const int step = bits / 8;
        for (int32_t i = 0; i < w; ++i, src += step) {
            // Put together from single bytes, the value needs no aligned source, and a 24-bit row
            // is not read past its last pixel.
            uint32_t v = src[0] | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16;
            if (bits == 32)
                v |= uint32_t(src[3]) << 24;
            if (plain) {
                dst[i].all = v | 0xFF000000u; // 24-bit: alpha made opaque
                continue;
            }
            dst[i].B = b(v);
            dst[i].G = g(v);
            dst[i].R = r(v);
            dst[i].A = alphaFromTopByte ? uint8_t(v >> 24) : 255;
        }
    }
};

bool writeAll(QIODevice &f, const void *p, qint64 n)
{
    return f.write(static_cast<const char *>(p), n) == n;
}

tagBITMAPFILEHEADER fileHeaderFor(uint32_t imageBytes)
{
    tagBITMAPFILEHEADER fh;
    fh.bfType = BMP_FILE_TAG;
    // 54 is the 14-byte file header plus the 40-byte info header; the pixels follow directly.
    fh.bfSize = 54 + imageBytes;
    fh.bfOffBits = 54;
    return fh;
}
} // namespace

int32_t dpiFromInfoHeader(const tagBITMAPINFOHEADER &info)
{
    if (info.biSize != 40 && info.biSize != 108 && info.biSize != 124)
        return 0;
    // The added 0.41 lifts values just under a whole dpi before the cut: 3779 pixels per metre is
    // 95.99, becomes 96.40 and gives 96.
    return int32_t(std::trunc(double(info.biXPelsPerMeter) * 2.54 / 100 + 0.41));
}

bool TMTC::loadBitmap(QIODevice &fio, int32_t *dpi)
{
    const qint64 start = fio.pos();
    tagBITMAPFILEHEADER fh;
    tagBITMAPINFOHEADER ih;
    if (!readExact(fio, &fh, sizeof fh) || fh.bfType != BMP_FILE_TAG ||
        !readExact(fio, &ih, sizeof ih))
        return false;
    // Written before the format checks, so the caller's value changes even when the file is
    // refused further down.
    if (dpi)
        *dpi = dpiFromInfoHeader(ih);

    RowDecoder dec;
    if (ih.biSize != 40 || (ih.biBitCount != 24 && ih.biBitCount != 32))
        return false;
    dec.bits = ih.biBitCount;
    qint64 headerEnd = 14 + 40;
    // The three masks sit between the info header and the pixels, so headerEnd moves on by their
    // 12 bytes. Bit fields with another biClrUsed fall through to the refusal below.
    if (ih.biCompression == BI_BITFIELDS && ih.biClrUsed == 3) {
        uint32_t masks[3];
        if (!readExact(fio, masks, sizeof masks))
            return false;
        headerEnd += sizeof masks;
        dec.r = FieldMask(masks[0]);
        dec.g = FieldMask(masks[1]);
        dec.b = FieldMask(masks[2]);
        dec.plain = masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
        // When a colour mask reaches into the top byte, that byte cannot also be alpha, and decode
        // writes 255 instead.
        dec.alphaFromTopByte = ((masks[0] | masks[1] | masks[2]) & 0xFF000000u) == 0;
    } else if (ih.biCompression != BI_RGB) {
        return false;
    }
    const int32_t w = ih.biWidth, h = ih.biHeight;
    // A negative height, which marks a top-down file, is refused here. The side limit keeps a row
    // within 40000 bytes and the pixels within 400 million, so 32-bit sizes hold them.
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || fh.bfOffBits < headerEnd)
        return false;

    // 24-bit rows are padded to a multiple of 4: five pixels take 15 bytes, stored as 16.
    const qint64 rowBytes = dec.bits == 24 ? (qint64(w) * 3 + 3) & ~qint64(3) : qint64(w) * 4;
    // Check that every row is there before the canvas is touched.
    if (!fio.isSequential() && fio.size() - start - qint64(fh.bfOffBits) < rowBytes * h)
        return false;
    // The move to the pixels comes before Resize, so a device that cannot get there leaves the
    // canvas as it was.
    if (!skipTo(fio, start, headerEnd, fh.bfOffBits) || !Resize(w, h) || !isEnable())
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < h; ++y) {
        // A sequential device has no size to check beforehand, so its shortage shows only here,
        // with the canvas already resized and the rows before this one filled.
        if (!readExact(fio, row.data(), rowBytes))
            return false;
        dec.decode(seek32(0, y), row.data(), w);
    }
    return true;
}

bool TMTC::loadBitmap(const QString &path, int32_t *dpi)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && loadBitmap(f, dpi);
}

bool TMTC::loadBitmap(const void *ptr, size_t len, int32_t *dpi)
{
    // The length test guards the conversion to the signed qint64 below.
    if (!ptr || len > size_t(std::numeric_limits<qint64>::max()))
        return false;
    CFixedMemStream stream(ptr, qint64(len));
    return loadBitmap(stream, dpi);
}

bool TMTC::saveBitmap(const QString &path, int32_t dpi) const
{
    if (!isEnable())
        return false;
    tagBITMAPINFOHEADER ih;
    const uint32_t rowBytes = setupInfoHeader24(ih, dpi);
    const tagBITMAPFILEHEADER fh = fileHeaderFor(rowBytes * uint32_t(height()));
    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(path);
    if (!stream)
        return false;
    QSaveFile &f = *stream;
    bool ok = writeAll(f, &fh, sizeof fh) && writeAll(f, &ih, sizeof ih);
    std::vector<uint8_t> row(rowBytes, 0); // padding bytes stay 0
    for (int32_t y = height() - 1; ok && y >= 0; --y) {
        row32To24(row.data(), seek32(0, y), width());
        ok = writeAll(f, row.data(), rowBytes);
    }
    if (!ok) {
        // Without the cancel, a later commit could replace the old file with a partial one.
        f.cancelWriting();
        return false;
    }
    return commitSaveFile(f);
}

bool TMTC::saveBitmap32(const QString &path, int32_t dpi) const
{
    if (!isEnable())
        return false;
    tagBITMAPINFOHEADER ih;
    const uint32_t rowBytes = setupInfoHeader32(ih, dpi);
    const tagBITMAPFILEHEADER fh = fileHeaderFor(rowBytes * uint32_t(height()));
    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(path);
    if (!stream)
        return false;
    QSaveFile &f = *stream;
    bool ok = writeAll(f, &fh, sizeof fh) && writeAll(f, &ih, sizeof ih);
    // Rows of 4-byte pixels need no padding and go out straight from canvas memory.
    for (int32_t y = height() - 1; ok && y >= 0; --y)
        ok = writeAll(f, seek32(0, y), rowBytes);
    if (!ok) {
        f.cancelWriting();
        return false;
    }
    return commitSaveFile(f);
}

bool TMTC::makeBMP24(int32_t dpi, tagBITMAPINFOHEADER &info, std::unique_ptr<uint8_t[]> &ptr) const
{
    // Emptied first, so every false answer leaves the caller with a null pointer.
    ptr.reset();
    if (!isEnable())
        return false;
    const uint32_t rowBytes = setupInfoHeader24(info, dpi);
    ptr.reset(new (std::nothrow) uint8_t[info.biSizeImage]);
    if (!ptr)
        return false;
    uint8_t *d = ptr.get();
    for (int32_t y = height() - 1; y >= 0; --y, d += rowBytes) {
        row32To24(d, seek32(0, y), width());
        // The new block is not cleared, so the padding needs its zeros written: at width 5, one
        // byte after the 15 of colour.
        std::memset(d + size_t(width()) * 3, 0, rowBytes - size_t(width()) * 3);
    }
    return true;
}

bool TMTC::makeBMP32(int32_t dpi, sBox box, tagBITMAPINFOHEADER &info,
                     std::unique_ptr<uint8_t[]> &ptr) const
{
    ptr.reset();
    if (!isEnable() || !clipping(box))
        return false;
    info = tagBITMAPINFOHEADER{};
    info.biSize = sizeof info;
    info.biWidth = box.w;
    info.biHeight = box.h;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    info.biSizeImage = uint32_t(box.w) * 4 * uint32_t(box.h);
    info.biXPelsPerMeter = info.biYPelsPerMeter = dpiToPelsPerMeter(dpi);
    ptr.reset(new (std::nothrow) uint8_t[info.biSizeImage]);
    if (!ptr)
        return false;
    uint8_t *d = ptr.get();
    for (int32_t j = box.h - 1; j >= 0; --j, d += size_t(box.w) * 4)
        std::memcpy(d, seek32(box.x, box.y + j), size_t(box.w) * 4);
    return true;
}

QImage TMTC::imageView() const
{
    return imageView(QImage(), QImage::Format_ARGB32);
}

QImage TMTC::imageView(QImage reuse, QImage::Format format) const
{
    if (!isEnable())
        return {};
    if (isTopDown())
        return QImage(buffer(), width(), height(), qsizetype(width()) * 4, format);
    QImage img = std::move(reuse);
    // A null or wrongly sized reuse fails here and gets new memory. A caller that keeps its own
    // copy of the image makes it shared, so it must move the image in for the memory to be used
    // again.
    if (img.size() != QSize(width(), height()) || img.format() != format || !img.isDetached()) {
        // In large pages: a display image's copy is megabytes of fresh memory, each 4 KiB
        // page of which would otherwise fault on its first write.
        const qsizetype row = qsizetype(width()) * 4;
        uint8_t *bytes = allocLargePages(size_t(row) * size_t(height()));
        if (!bytes) // the copy could not be had: out of memory
            return {};
        // The image takes over the block and frees it with std::free when its last copy goes.
        img = QImage(bytes, width(), height(), row, format, [](void *p) { std::free(p); }, bytes);
    }
    // The rows are turned upright on the work threads: megabytes for each picture of a replay's
    // progress.
    uint8_t *const to = img.bits();
    const qsizetype stride = img.bytesPerLine();
    // The address was taken once on this thread; the workers then write separate rows through it
    // and do not touch the QImage itself.
    parallelRanges(height(), rowGrain(width(), 1), [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            std::memcpy(to + qsizetype(y) * stride, seek32(0, y), size_t(width()) * 4);
    });
    return img;
}

int32_t TMTC::bltDIB(QPainter &dc, int32_t x, int32_t y) const
{
    if (!isEnable())
        return 0;
    // A device-independent bitmap of 32 bits shows colour only: alpha is ignored.
    const QImage opaque = imageView().convertToFormat(QImage::Format_RGB32);
    // Null covers both a failed view and a failed conversion.
    if (opaque.isNull())
        return 0;
    dc.drawImage(x, y, opaque);
    return height();
}
