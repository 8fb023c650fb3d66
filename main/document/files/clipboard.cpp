#include "document/files/clipboard.h"

#include "core/codec/image_codec.h"
#include "core/image/canvas.h"
#include "core/mask/mask_manager.h"
#include "document/edit/edit_ops.h"
#include "document/edit/masked_area.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "platform/codec/png_codec.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include <QScopeGuard>

#include <bit>
#include <cstring>
#include <new>
#include <optional>

namespace {

// The person gave another program's fetch up: nothing more is fetched for the operation.
struct SGivenUp
{
};

// The data of fmt when it can be had; empty otherwise. notDelivered, when given, is set when
// another program announced the format and did not hand its data over. Throws SGivenUp.
QByteArray readFormat(const QString &fmt, bool *notDelivered = nullptr)
{
    QByteArray got;
    switch (clipboardFetch(fmt, got)) {
    case ClipboardData::NotDelivered:
        if (notDelivered)
            *notDelivered = true;
        break;
    case ClipboardData::GivenUp:
        throw SGivenUp{};
    case ClipboardData::Got:
    case ClipboardData::Absent:
        break;
    }
    return got;
}

// The picture formats Qt reads, as read at start-up (prepareClipboardPictures); read at the
// first question where nothing started the program that way.
std::optional<QList<QByteArray>> &readablePictureTypes()
{
    static std::optional<QList<QByteArray>> types;
    return types;
}

// The picture formats of other programs among formats that Qt reads, in the clipboard's order;
// the bitmap is read by the program itself.
QStringList foreignPictureFormatsOf(const QStringList &formats)
{
    std::optional<QList<QByteArray>> &types = readablePictureTypes();
    if (!types)
        types = QImageReader::supportedMimeTypes();
    const QList<QByteArray> &readable = *types;
    QStringList found;
    for (const QString &fmt : formats)
        if (fmt != kClipFormatBitmap && fmt.startsWith(QLatin1String("image/")) &&
            readable.contains(fmt.toLatin1()))
            found << fmt;
    return found;
}

QStringList foreignPictureFormats()
{
    return foreignPictureFormatsOf(clipboardFormats());
}

// The first foreign picture whose data can be had and whose size is 1..10000 on each side, with
// its data. A PNG, what other programs mostly put, is read by the program's own reader; the rest
// by Qt's, whose plugin registry is left locked by a shortage inside it (it runs only where
// nothing else reads).
struct SForeignPicture
{
    QByteArray data;
    bool png = false;
    QSize size;
    QImage::Format format = QImage::Format_Invalid; // Qt's pictures
    int32_t bitCount = 24;
};

// Opens buffer for the program's own readers. Unbuffered: Qt's read buffer that a read would
// otherwise allocate, and whose refusal reads as the data's end, is not needed over memory.
void openUnbuffered(QBuffer &buffer)
{
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw std::bad_alloc(); // a buffer over memory fails to open only for memory
}

bool takenSize(const QSize &size)
{
    return size.width() >= 1 && size.width() <= kClipMaxSide && size.height() >= 1 &&
           size.height() <= kClipMaxSide;
}

// The size and bits of pic's data; false when they cannot be read. A PNG whose reader ran short
// raises the shortage.
bool readPictureHeader(SForeignPicture &pic)
{
    if (pic.png) {
        QBuffer buffer(&pic.data);
        openUnbuffered(buffer);
        codec::SPngHeader header;
        const codec::CodecStatus status = codec::pngReadHeader(buffer, header, kClipMaxSide);
        if (status == codec::CodecStatus::NoMemory)
            throw std::bad_alloc();
        pic.size = QSize(header.width, header.height);
        pic.bitCount = header.bitCount;
        return status == codec::CodecStatus::Nothing;
    }
    QBuffer buffer(&pic.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pic.size = reader.size();
    pic.format = reader.imageFormat();
    const bool alpha =
        QImage::toPixelFormat(pic.format).alphaUsage() == QPixelFormat::UsesAlpha;
    pic.bitCount = alpha ? 32 : 24;
    return takenSize(pic.size);
}

std::optional<SForeignPicture> foreignPicture(bool *notDelivered = nullptr)
{
    for (const QString &fmt : foreignPictureFormats()) {
        SForeignPicture pic;
        pic.data = readFormat(fmt, notDelivered);
        pic.png = fmt == kClipFormatPng;
        if (!pic.data.isEmpty() && readPictureHeader(pic))
            return pic;
    }
    return std::nullopt;
}

std::unique_ptr<TMTC> ownPngImage(SForeignPicture &pic)
{
    QBuffer buffer(&pic.data);
    openUnbuffered(buffer);
    codec::CodecImage dib;
    const codec::CodecStatus status = codec::pngReadImage(buffer, dib, kClipMaxSide);
    if (status == codec::CodecStatus::NoMemory)
        throw std::bad_alloc();
    if (status != codec::CodecStatus::Nothing)
        return nullptr;
    bool shortOfMemory = false;
    auto tc = dibToCanvas(std::bit_cast<tagBITMAPINFOHEADER>(dib.info), dib.bits, &shortOfMemory);
    if (shortOfMemory)
        throw std::bad_alloc();
    if (tc)
        tc->setAlphaAll(255);
    return tc;
}

std::unique_ptr<TMTC> qtReadImage(SForeignPicture &pic)
{
    // The picture's pixels are had before the reader runs, and the reader reads into them: a
    // reader short of memory answers only that it read nothing.
    QImage img;
    if (pic.format != QImage::Format_Invalid) {
        img = QImage(pic.size, pic.format);
        if (img.isNull())
            throw std::bad_alloc();
    }
    QBuffer buffer(&pic.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.read(&img) || img.width() != pic.size.width() ||
        img.height() != pic.size.height())
        return nullptr;
    auto tc = std::make_unique<TMTC>(img); // every alpha set to 255
    if (!tc->isEnable())
        throw std::bad_alloc();
    return tc;
}

std::unique_ptr<TMTC> foreignImage(bool *notDelivered)
{
    std::optional<SForeignPicture> pic = foreignPicture(notDelivered);
    if (!pic)
        return nullptr;
    return pic->png ? ownPngImage(*pic) : qtReadImage(*pic);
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
    // Asked whenever a menu or key looks at the paste: another program's picture, which may take
    // long to fetch, counts as there when announced.
    if (clipboardOffers(kClipFormatBitmap))
        return true;
    for (const QString &fmt : foreignPictureFormats())
        if (clipboardOffers(fmt))
            return true;
    return false;
}

bool getClipboardDibInfo(int32_t &width, int32_t &height, int32_t &bitCount)
{
    // Another program's picture is fetched whole for its header.
    const WaitCursor wait;
    try {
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
        bitCount = pic->bitCount;
        return true;
    } catch (const SGivenUp &) {
        return false;
    }
}

void prepareClipboardPictures()
{
    readablePictureTypes() = QImageReader::supportedMimeTypes();
    // What the readers may allocate for the largest picture taken (kClipMaxSide on each side) at
    // the widest pixels they decode to (four 32-bit floats).
    constexpr int64_t kLargestBytes = int64_t(kClipMaxSide) * kClipMaxSide * 16;
    QImageReader::setAllocationLimit(int((kLargestBytes + (1 << 20) - 1) >> 20));
}

std::unique_ptr<TMTC> getClipboardImage(TClipboardMiss *miss)
{
    TClipboardMiss why = TClipboardMiss::NoPicture;
    const auto said = qScopeGuard([&] {
        if (miss)
            *miss = why;
    });
    bool notDelivered = false;
    try {
        // Fetching a large picture from another program and reading it take seconds.
        const WaitCursor wait;
        std::unique_ptr<TMTC> image;
        if (const QByteArray bitmap = readFormat(kClipFormatBitmap, &notDelivered);
            !bitmap.isEmpty()) {
            // Alpha belongs to a copied layer, or to a copy of the canvas inside a selection:
            // a layer's readable attributes, or the selection's clip box that only such a copy
            // puts beside its bitmap, vouch for it. (The canvas copy's pixels outside the
            // selection are the whole canvas, pasted opaque without its alpha.)
            SClipLayerAttr attr;
            sBox clip;
            const bool keepAlpha =
                parseLayerAttrData(clipBytes(readFormat(kClipFormatLayerAttr)), attr) ||
                parseClipBoxData(clipBytes(readFormat(kClipFormatClipBox)), clip);
            image = clipboardBitmapToImage(clipBytes(bitmap), keepAlpha);
        }
        if (!image)
            image = foreignImage(&notDelivered);
        why = image                ? TClipboardMiss::None
              : notDelivered       ? TClipboardMiss::NotDelivered
                                   : TClipboardMiss::NoPicture;
        return image;
    } catch (const SGivenUp &) {
        why = TClipboardMiss::GivenUp;
        return nullptr;
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        why = TClipboardMiss::ShortOfMemory;
        return nullptr;
    }
}

void warnClipboardMiss(TClipboardMiss miss)
{
    switch (miss) {
    case TClipboardMiss::NoPicture:
        showWarning(literalText(kNoClipboardPictureMessage));
        break;
    case TClipboardMiss::NotDelivered:
        showWarning(literalText(kClipboardNotDeliveredMessage));
        break;
    case TClipboardMiss::None:
    case TClipboardMiss::ShortOfMemory: // noted already
    case TClipboardMiss::GivenUp:       // the person knows
        break;
    }
}

// ---- the picture's size, found without holding the program

namespace {

// What a header reader needs at most of a picture's first bytes: past this the whole data is
// read, and its header with it.
constexpr qsizetype kHeaderPrefixBytes = qsizetype(1) << 20;

// Whether the first bytes of fmt's data tell the picture's size (or never will).
bool headerKnown(const QString &fmt, const QByteArray &data)
{
    if (data.size() >= kHeaderPrefixBytes)
        return true;
    if (fmt == kClipFormatBitmap) {
        SClipDibInfo info;
        return readClipboardDibInfo(clipBytes(data), info);
    }
    SForeignPicture pic;
    pic.data = data;
    pic.png = fmt == kClipFormatPng;
    return readPictureHeader(pic);
}

} // namespace

CClipboardPictureSize::CClipboardPictureSize(std::function<void(sSize)> answer)
    : m_answer(std::move(answer))
{
    try {
        if (auto read = CClipboardBackgroundRead::formats(
                [this](const QStringList &formats) { formatsCame(formats); }))
            m_read = std::move(read);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        give({});
    }
}

CClipboardPictureSize::~CClipboardPictureSize() = default;

void CClipboardPictureSize::formatsCame(const QStringList &formats)
{
    m_formats = formats;
    if (formats.contains(kClipFormatBitmap))
        m_pictures << kClipFormatBitmap;
    m_pictures << foreignPictureFormatsOf(formats);
    readNext();
}

void CClipboardPictureSize::readNext()
{
    if (m_answered)
        return;
    if (m_pictures.isEmpty()) {
        give(m_size);
        return;
    }
    const QString fmt = m_pictures.takeFirst();
    // Called from the event loop: nothing may leave it.
    const auto came = [this, fmt](ClipboardData result, const QByteArray &data) {
        try {
            if (result == ClipboardData::Got)
                pictureCame(fmt, data);
            else
                readNext();
        } catch (const std::bad_alloc &) {
            showMemoryWarning(literalText(kNotDoneMemoryMessage));
            give({});
        }
    };
    const auto enough = [fmt](const QByteArray &data) {
        try {
            return headerKnown(fmt, data);
        } catch (const std::bad_alloc &) {
            return true; // the read of what came says so
        }
    };
    if (auto read = CClipboardBackgroundRead::data(fmt, enough, came))
        m_read = std::move(read);
}

void CClipboardPictureSize::pictureCame(const QString &fmt, const QByteArray &data)
{
    sSize size{};
    if (fmt == kClipFormatBitmap) {
        SClipDibInfo info;
        if (readClipboardDibInfo(clipBytes(data), info))
            size = sSize{info.width, info.height};
    } else {
        SForeignPicture pic;
        pic.data = data;
        pic.png = fmt == kClipFormatPng;
        if (readPictureHeader(pic))
            size = sSize{pic.size.width(), pic.size.height()};
    }
    if (size.x <= 0 || size.y <= 0) {
        readNext();
        return;
    }
    m_size = size;
    m_pictures.clear();
    if (!m_formats.contains(kClipFormatClipBox)) {
        give(size);
        return;
    }
    // The copied area the program's own clip box gives, when it came with the picture.
    const auto boxCame = [this](ClipboardData result, const QByteArray &box) {
        sBox clip;
        if (result == ClipboardData::Got && parseClipBoxData(clipBytes(box), clip) && clip.w > 0 &&
            clip.h > 0)
            m_size = clip.size();
        give(m_size);
    };
    if (auto read = CClipboardBackgroundRead::data(kClipFormatClipBox, {}, boxCame))
        m_read = std::move(read);
}

void CClipboardPictureSize::give(sSize size)
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_answer)
        m_answer(size);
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

namespace {

// Empties the clipboard unless this program owns it; answers whether it was emptied.
bool takeClipboard()
{
    if (clipboardOwned())
        return false;
    clipboardEmpty(false);
    return true;
}

// Runs a copy whole or leaves the clipboard empty.
template <class F> bool copyWhole(F &&copy)
{
    try {
        if (copy())
            return true;
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    }
    try {
        clipboardEmpty(true);
    } catch (const std::bad_alloc &) {
        // Said already: the clipboard cannot be had even to empty it.
    }
    return false;
}

// A copy through the selection draws its picture in the work image: on every way out of a
// layer's copy the work image holds again the layer it is bound to, so that the next stroke
// starts from it. That is the active layer as a rule, but a step on another layer (a clear, a
// fill) binds it to that one, and a refresh of the active layer would leave it alone, holding the
// copy. A load that runs short leaves it holding none, and the next stroke loads it.
struct SFlowAgain
{
    TPaper &paper;
    TFlowImage *flow;
    ~SFlowAgain()
    {
        if (!flow)
            return;
        CRedrawAfterChange redraw;
        redraw([&] { RefreshFlow(paper, flow, flow->layerIdx(), false); });
    }
};

// A picture of the copy that could not be had: the shortage is said.
bool copyShortOfMemory()
{
    showMemoryWarning(literalText(kNotDoneMemoryMessage));
    return false;
}

} // namespace

bool clipboardCopyCanvas(TPaper &paper)
{
    const CMaskData *md = paper.bEnbMask ? paper.getActiveMaskData() : nullptr;
    if (!CMaskData::hasMask(md))
        md = nullptr;
    return copyWhole([&] {
        const bool emptied = takeClipboard();
        if (!emptied)
            clipboardPromiseLayerAttr();
        TTC &vram = paper.vram();
        sBox box{0, 0, paper.m_paperSize.x, paper.m_paperSize.y};
        if (!md) {
            if (!emptied)
                clipboardPromiseClipBox();
            return copyImageToClipboard24(vram, box);
        }
        // The alpha steps work on a copy: the display image stays as composed.
        TMTC image(vram);
        if (image.width() != vram.width() || image.height() != vram.height())
            return copyShortOfMemory();
        sRect r;
        sBox clip;
        if (md->getMaskEnbRect(r)) {
            clip = rectToBox(r);
            if (!boxClipToSize(clip, paper.m_paperSize))
                clip = sBox{};
        }
        if (clip.w > 0 && clip.h > 0) {
            if (!putClipBoxToClipboard(clip))
                return false;
            image.setAlphaPart(clip, 255);
        } else {
            if (!emptied)
                clipboardPromiseClipBox();
            image.setAlphaAll(255);
        }
        md->effectTo(image);
        return copyImageToClipboard32(image, box);
    });
}

bool clipboardCopyLayer(TPaper &paper, TFlowImage *flow, int32_t idx, const CMaskData *mask,
                        std::unique_ptr<CLayerData> *masked)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return false;
    if (mask) {
        std::unique_ptr<CLayerData> copy = createMaskedLayerCopy(*ld, mask);
        if (!copy)
            return false;
        const SFlowAgain again{paper, flow};
        const bool ok = copyWhole([&] {
            const bool emptied = takeClipboard();
            if (!putLayerAttrToClipboard(*ld))
                return false;
            sRect mr;
            sBox clip;
            if (mask->getMaskEnbRect(mr) && rectIntersect(mr, ld->getLayerRect()))
                clip = rectToBox(mr);
            if (clip.w > 0 && clip.h > 0) {
                if (!putClipBoxToClipboard(clip))
                    return false;
            } else if (!emptied) {
                clipboardPromiseClipBox();
            }
            const int32_t w = ld->imageTC->width(), h = ld->imageTC->height();
            if (!flow || flow->image().width() < w || flow->image().height() < h)
                return false;
            flow->image().PixelFill(0);
            copy->imageTC->bltTo(flow->image(), 0, 0, 255, false);
            return copyImageToClipboard32(flow->image(), sBox{0, 0, w, h});
        });
        if (ok && masked)
            *masked = std::move(copy);
        return ok;
    }
    const SFlowAgain again{paper, flow};
    return copyWhole([&] {
        if (!takeClipboard())
            clipboardPromiseClipBox();
        if (!putLayerAttrToClipboard(*ld))
            return false;
        const sBox whole{0, 0, ld->imageTC->width(), ld->imageTC->height()};
        if (flow && flow->layerIdx() == idx) {
            RefreshFlow(paper, flow, idx, false);
            return copyImageToClipboard32(flow->image(), whole);
        }
        // Another layer than the one the work image holds (and keeps, for the next stroke) is
        // copied from its own pixels.
        TMTC pixels(whole.w, whole.h);
        if (!pixels.isEnable())
            return copyShortOfMemory();
        return ld->imageTC->bltTo(pixels, 0, 0, 255, false) &&
               copyImageToClipboard32(pixels, whole);
    });
}
