#include "document/files/clipboard.h"

#include "core/image/canvas.h"
#include "document/edit/edit_ops.h"
#include "platform/codec/png_codec.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/messages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include <cstring>
#include <new>
#include <optional>

namespace {

// The data of fmt when it can be had; empty otherwise.
QByteArray readFormat(const QString &fmt)
{
    QByteArray got;
    clipboardReadData(fmt, [&got](const QByteArray &data) {
        got = data;
        return true;
    });
    return got;
}

bool formatPresent(const QString &fmt)
{
    return clipboardReadData(fmt, [](const QByteArray &) { return true; });
}

// The picture formats of other programs that Qt reads, in the clipboard's order; the bitmap is
// read by the program itself.
QStringList foreignPictureFormats()
{
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    QStringList found;
    for (const QString &fmt : clipboardFormats())
        if (fmt != kClipFormatBitmap && fmt.startsWith(QLatin1String("image/")) &&
            readable.contains(fmt.toLatin1()))
            found << fmt;
    return found;
}

// A reader over the first foreign picture whose data can be had and whose size is 1..10000 on
// each side; the data is kept in data.
struct SForeignPicture
{
    QByteArray data;
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
};

std::optional<SForeignPicture> foreignPicture()
{
    for (const QString &fmt : foreignPictureFormats()) {
        SForeignPicture pic;
        pic.data = readFormat(fmt);
        if (pic.data.isEmpty())
            continue;
        QBuffer buffer(&pic.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        pic.size = reader.size();
        pic.format = reader.imageFormat();
        if (pic.size.width() >= 1 && pic.size.width() <= kClipMaxSide && pic.size.height() >= 1 &&
            pic.size.height() <= kClipMaxSide)
            return pic;
    }
    return std::nullopt;
}

std::unique_ptr<TMTC> foreignImage()
{
    std::optional<SForeignPicture> pic = foreignPicture();
    if (!pic)
        return nullptr;
    // The picture's pixels are had before the reader runs, and the reader reads into them: a
    // reader short of memory answers only that it read nothing.
    QImage img;
    if (pic->format != QImage::Format_Invalid) {
        img = QImage(pic->size, pic->format);
        if (img.isNull())
            throw std::bad_alloc();
    }
    QBuffer buffer(&pic->data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.read(&img) || img.width() != pic->size.width() ||
        img.height() != pic->size.height())
        return nullptr;
    auto tc = std::make_unique<TMTC>(img); // every alpha set to 255
    if (!tc->isEnable())
        throw std::bad_alloc();
    return tc;
}

// The PNG of a bitmap the program put on the clipboard; empty on failure.
QByteArray pngFromBitmap(const QByteArray &bitmap)
{
    const std::span<const uint8_t> bytes = clipBytes(bitmap);
    if (bytes.size() < size_t(kClipFileHeaderBytes + kClipDibHeaderBytes))
        return {};
    codec::BitmapInfoHeader info;
    std::memcpy(&info, bytes.data() + kClipFileHeaderBytes, sizeof info);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) ||
        codec::pngWriteImage(buffer, info,
                             bytes.subspan(kClipFileHeaderBytes + kClipDibHeaderBytes)) !=
            codec::CodecStatus::Nothing)
        return {};
    return png;
}

// The PNG a reader asks for; nothing, with the memory warning, when the memory cannot be had (a
// reader in another program asks while the program's own handlers wait, and must not meet an
// exception).
QByteArray renderedPng(const QByteArray &bitmap)
{
    try {
        return pngFromBitmap(bitmap);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return {};
    }
}

bool copyImageToClipboard(const TMTC &image, sBox box, int32_t bitCount)
{
    try {
        const QByteArray bitmap = makeClipboardBitmap(makeClipboardDib(image, box, bitCount));
        if (bitmap.isEmpty() || !clipboardSetData(kClipFormatBitmap, bitmap))
            return false;
        // Other programs mostly read PNG: it is made from this bitmap when one asks for it.
        setClipboardRenderer([bitmap](const QString &fmt) {
            return fmt == kClipFormatPng ? renderedPng(bitmap) : QByteArray();
        });
        clipboardPromise(kClipFormatPng);
        return true;
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}

} // namespace

bool clipboardHasImage()
{
    if (formatPresent(kClipFormatBitmap))
        return true;
    for (const QString &fmt : foreignPictureFormats())
        if (formatPresent(fmt))
            return true;
    return false;
}

bool getClipboardDibInfo(int32_t &width, int32_t &height, int32_t &bitCount)
{
    SClipDibInfo info;
    if (const QByteArray bitmap = readFormat(kClipFormatBitmap);
        !bitmap.isEmpty() && readClipboardDibInfo(clipBytes(bitmap), info)) {
        width = info.width;
        height = info.height;
        bitCount = info.bitCount;
        return true;
    }
    const std::optional<SForeignPicture> pic = foreignPicture();
    if (!pic)
        return false;
    width = pic->size.width();
    height = pic->size.height();
    const bool alpha =
        QImage::toPixelFormat(pic->format).alphaUsage() == QPixelFormat::UsesAlpha;
    bitCount = alpha ? 32 : 24;
    return true;
}

void allowLargeClipboardPictures()
{
    // What the readers may allocate for the largest picture taken (kClipMaxSide on each side) at
    // the widest pixels they decode to (four 32-bit floats).
    constexpr int64_t kLargestBytes = int64_t(kClipMaxSide) * kClipMaxSide * 16;
    QImageReader::setAllocationLimit(int((kLargestBytes + (1 << 20) - 1) >> 20));
}

std::unique_ptr<TMTC> getClipboardImage(bool *shortOfMemory)
{
    if (shortOfMemory)
        *shortOfMemory = false;
    try {
        if (const QByteArray bitmap = readFormat(kClipFormatBitmap); !bitmap.isEmpty()) {
            // Alpha belongs to a copied layer, or to a copy of the canvas inside a selection:
            // a layer's readable attributes, or the selection's clip box that only such a copy
            // puts beside its bitmap, vouch for it. (The canvas copy's pixels outside the
            // selection are the whole canvas, pasted opaque without its alpha.)
            SOlyHeader hdr;
            QString title;
            sBox clip;
            const bool keepAlpha =
                getLayerAttrFromClipboard(hdr, title) || getClipBoxFromClipboard(clip);
            if (auto image = clipboardBitmapToImage(clipBytes(bitmap), keepAlpha))
                return image;
        }
        return foreignImage();
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        if (shortOfMemory)
            *shortOfMemory = true;
        return nullptr;
    }
}

bool copyImageToClipboard24(const TMTC &image, sBox box)
{
    return copyImageToClipboard(image, box, 24);
}

bool copyImageToClipboard32(const TMTC &image, sBox box)
{
    return copyImageToClipboard(image, box, 32);
}

bool putLayerAttrToClipboard(const CLayerData &layer)
{
    try {
        const QByteArray data = makeLayerAttrData(layer);
        return !data.isEmpty() && clipboardSetData(kClipFormatLayerAttr, data);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}

bool getLayerAttrFromClipboard(SOlyHeader &header, QString &title)
{
    return clipboardReadData(kClipFormatLayerAttr, [&](const QByteArray &data) {
        SClipLayerAttr attr;
        if (!parseLayerAttrData(clipBytes(data), attr))
            return false;
        header = attr.hdr;
        title = attr.title;
        return true;
    });
}

bool putClipBoxToClipboard(const sBox &box)
{
    try {
        return clipboardSetData(kClipFormatClipBox, makeClipBoxData(box));
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}

bool getClipBoxFromClipboard(sBox &box)
{
    return clipboardReadData(kClipFormatClipBox, [&box](const QByteArray &data) {
        return parseClipBoxData(clipBytes(data), box);
    });
}

bool clipboardPromiseLayerAttr()
{
    return clipboardPromise(kClipFormatLayerAttr);
}

bool clipboardPromiseClipBox()
{
    return clipboardPromise(kClipFormatClipBox);
}
