#include "document/files/psd_file.h"

#include "core/image/display_canvas.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/work_threads.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/files/native_image.h"
#include "document/files/new_document.h"
#include "format/chunk.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/selection/selection_ops.h"
#include "document/view/composition.h"
#include "document/view/outside_picture.h"
#include "platform/codec/codec_file.h"
#include "platform/codec/psd_codec.h"
#include "platform/desktop/messages.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>

using codec::CodecStatus;
using codec::CPsdFile;
using codec::SPsdChannelData;
using codec::SPsdDocInfo;
using codec::SPsdLayerInfo;

namespace {

QString fileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Byte b of a pixel (0 blue, 1 green, 2 red, 3 alpha).
uint8_t &byteOf(sBGRA &p, int b)
{
    return reinterpret_cast<uint8_t *>(&p)[b];
}
uint8_t byteOf(const sBGRA &p, int b)
{
    return reinterpret_cast<const uint8_t *>(&p)[b];
}
// Colour byte b of a pixel laid on white by its alpha.
uint8_t mattedOnWhite(const sBGRA &p, int b)
{
    const uint32_t a = byteOf(p, 3);
    return uint8_t((byteOf(p, b) * a + 255 * (255 - a) + 127) / 255);
}

void warnReadError(const QString &what, uint8_t code)
{
    showWarning(
        QStringLiteral("%1読み込み中にエラーが検出されました! (err=%2)").arg(what).arg(code));
}

// ---- pixels of tiled images, a row at a time

// Calls put(address, count) for the runs of row y from x0 over w pixels, block by block; the
// blocks are committed. False when a block cannot be had.
template <class Image, class Pixel, class Put>
bool forRowRuns(Image &img, int32_t y, int32_t x0, int32_t w, Put put)
{
    const int32_t unit = img.getUnitSize().x;
    for (int32_t x = x0; x < x0 + w;) {
        Pixel *p = img.seekPixelAddr(x, y, true);
        if (!p)
            return false;
        const int32_t n = std::min(unit - (x % unit), x0 + w - x);
        put(p, x - x0, n);
        x += n;
    }
    return true;
}

// Byte `byte` of the pixels of row y from x0 over w pixels of a layer image into dst.
void readLayerRowByte(const CBlockVMTC &img, int32_t y, int32_t x0, int32_t w, int byte,
                      uint8_t *dst)
{
    const int32_t unit = img.getUnitSize().x;
    for (int32_t x = x0; x < x0 + w;) {
        const SBlockPack *pack = img.seekBlockBP(x / unit, y / unit);
        const int32_t n = std::min(unit - (x % unit), x0 + w - x);
        if (pack && pack->commit) {
            const auto *row = static_cast<const uint8_t *>(pack->vAddr.get()) +
                              (size_t(y % unit) * size_t(unit) + size_t(x % unit)) * 4;
            for (int32_t k = 0; k < n; ++k)
                dst[x - x0 + k] = row[size_t(k) * 4 + size_t(byte)];
        } else {
            const uint8_t v = pack ? byteOf(pack->bgCol, byte) : 0;
            std::memset(dst + (x - x0), v, size_t(n));
        }
        x += n;
    }
}

// Row y of a layer image, all of its width, into one channel row per pixel byte bytes[k]: at
// dst[k] + offset. One walk over the row's blocks fills them all; a block without memory is its
// colour throughout.
void readLayerRowBytes(const CBlockVMTC &img, int32_t y, int32_t w, std::span<const int32_t> bytes,
                       std::span<uint8_t *const> dst, size_t offset)
{
    const int32_t unit = img.getUnitSize().x;
    const size_t n = bytes.size();
    for (int32_t x = 0; x < w;) {
        const SBlockPack *pack = img.seekBlockBP(x / unit, y / unit);
        const int32_t len = std::min(unit - (x % unit), w - x);
        if (pack && pack->commit) {
            const auto *row = static_cast<const uint8_t *>(pack->vAddr.get()) +
                              (size_t(y % unit) * size_t(unit) + size_t(x % unit)) * 4;
            for (size_t k = 0; k < n; ++k) {
                uint8_t *out = dst[k] + offset + size_t(x);
                const uint8_t *in = row + bytes[k];
                for (int32_t i = 0; i < len; ++i)
                    out[i] = in[size_t(i) * 4];
            }
            x += len;
            continue;
        }
        // The blocks without memory that follow, of the same colour, go in one fill.
        const uint32_t colour = pack ? pack->bgCol.all : 0;
        int32_t run = len;
        while (x + run < w) {
            const SBlockPack *next = img.seekBlockBP((x + run) / unit, y / unit);
            if ((next && next->commit) || (next ? next->bgCol.all : 0) != colour)
                break;
            run += std::min(unit, w - x - run);
        }
        sBGRA c;
        c.all = colour;
        for (size_t k = 0; k < n; ++k)
            std::memset(dst[k] + offset + size_t(x), byteOf(c, bytes[k]), size_t(run));
        x += run;
    }
}

// The title of a layer record without a name.
QString defaultPsdTitle(const SPsdLayerInfo &info)
{
    const bool noId = info.layerId < 0;
    if (info.index == 0)
        return (noId ? QStringLiteral("(*%1)") : QStringLiteral("(%1)"))
            .arg(QStringLiteral("背景"));
    return (noId ? QStringLiteral("(*%1 %2)") : QStringLiteral("(%1 %2)"))
        .arg(QStringLiteral("レイヤ"))
        .arg(noId ? info.index : info.layerId);
}

// The names of the alpha channels: resource 1045 (Unicode) when present, else 1006 (pascal).
QStringList alphaNames(const CPsdFile &file)
{
    QStringList names;
    auto resource = [&file](uint16_t id) {
        std::vector<uint8_t> b(file.getResource(id, {}));
        if (!b.empty() && file.getResource(id, b) != b.size())
            b.clear();
        return b;
    };
    const std::vector<uint8_t> wide = resource(1045);
    for (size_t at = 0; at + 4 <= wide.size();) {
        const uint64_t n = uint64_t(wide[at]) << 24 | uint64_t(wide[at + 1]) << 16 |
                           uint64_t(wide[at + 2]) << 8 | wide[at + 3];
        at += 4;
        if (n * 2 > wide.size() - at)
            break;
        QString s;
        for (uint64_t k = 0; k < n; ++k, at += 2)
            s.append(QChar(char16_t(wide[at] << 8 | wide[at + 1])));
        while (!s.isEmpty() && s.back() == QChar(0))
            s.chop(1);
        names << s;
    }
    if (!names.isEmpty())
        return names;
    const std::vector<uint8_t> pascal = resource(1006);
    for (size_t at = 0; at < pascal.size();) {
        const size_t n = pascal[at++];
        if (n > pascal.size() - at)
            break;
        names << codec::psdDecodeName(std::span<const uint8_t>(pascal.data() + at, n));
        at += n;
    }
    return names;
}

} // namespace

int32_t psdChannelToByte(int32_t id)
{
    switch (id) {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 0;
    case -1:
        return 3;
    default:
        return -1;
    }
}

uint8_t psdCheckImageType(const SPsdDocInfo &doc)
{
    return codec::psdTypeIsReadable(doc) ? uint8_t(CS_OK) : CS_PSD_BAD_TYPE;
}

uint8_t psdErrorToStatus(uint8_t err)
{
    switch (CodecStatus(err & 0x7F)) {
    case CodecStatus::Nothing:
        return CS_OK;
    case CodecStatus::Failed:
        return CS_PSD_FAILED;
    case CodecStatus::NoSupport:
        return CS_PSD_NO_SUPPORT;
    case CodecStatus::NoMemory:
        return CS_NO_MEMORY;
    case CodecStatus::Setup:
        return CS_PSD_SETUP;
    case CodecStatus::Handle:
        return CS_PSD_NOT_READABLE;
    case CodecStatus::Param:
    case CodecStatus::ColorMode:
    case CodecStatus::Compress:
        return CS_PSD_PARAM;
    case CodecStatus::Range:
        return CS_PSD_RANGE;
    case CodecStatus::Exception:
    case CodecStatus::ExceptionSomething:
        return CS_EXCEPTION;
    case CodecStatus::FileOpen:
        return CS_CANNOT_OPEN;
    case CodecStatus::FileRead:
        return CS_READ_FAILED;
    case CodecStatus::FileWrite:
        return CS_WRITE_FAILED;
    case CodecStatus::UserBreak:
        return CS_PSD_USER_BREAK;
    case CodecStatus::UserData:
        return CS_PSD_USER_DATA;
    default:
        return CS_BLOCK_OUT_OF_PLACE;
    }
}

// ---- import

// Every channel of a layer decoded, each into its own buffer: they are separate streams, decoded
// over the work threads at once and placed afterwards in their order.
void decodeLayerChannels(const CPsdFile &file, const SPsdLayerInfo &info,
                         std::vector<SPsdChannelData> &channels, std::vector<CodecStatus> &status)
{
    const int32_t count = std::max(info.channels, 0);
    channels.assign(size_t(count), SPsdChannelData{});
    status.assign(size_t(count), CodecStatus::Nothing);
    parallelRanges(count, 1, [&](int32_t begin, int32_t end) {
        for (int32_t c = begin; c < end; ++c) {
            SPsdChannelData &data = channels[size_t(c)];
            data.layerIndex = info.index;
            data.channelNumber = c;
            status[size_t(c)] = file.getLayerChannel(data);
        }
    });
}

namespace {

// Places a layer's channels (decoded from file) into img, whose pixel (dx, dy) is the layer
// rectangle's corner: CS_OK, or the status the import ends with.
using PlaceChannels = uint8_t (*)(CBlockVMTC &img, const CPsdFile &file, const SPsdDocInfo &doc,
                                  const SPsdLayerInfo &info, int32_t dx, int32_t dy);

uint8_t importLayerWith(TPaper &paper, const CPsdFile &file, const SPsdDocInfo &doc,
                        const SPsdLayerInfo &info, IPaperProgress *progress, PlaceChannels place)
{
    // The layer image spans the layer rectangle and the canvas.
    const int64_t x0 = std::min<int64_t>(info.left, 0), y0 = std::min<int64_t>(info.top, 0);
    const int64_t x1 = std::max<int64_t>(info.right, paper.m_paperSize.x);
    const int64_t y1 = std::max<int64_t>(info.bottom, paper.m_paperSize.y);
    if (x1 - x0 > kQziMaxLayerSide || y1 - y0 > kQziMaxLayerSide)
        return CS_LAYER_NOT_CREATED;
    const TLayerMode mode =
        info.mode < uint16_t(TLayerMode::LM_MAX_NUM) ? TLayerMode(info.mode) : TLayerMode::LM_STD;
    const int32_t at = std::clamp(info.index, 0, paper.getLayerCount());
    const int32_t idx = CreateLayer(paper, at, int32_t(x1 - x0), int32_t(y1 - y0), mode,
                                    info.opacity, !(info.flags & codec::kPsdFlagHidden));
    CLayerData *ld = idx >= 0 ? paper.getLayerData(idx) : nullptr;
    if (!ld || !ld->imageTC)
        return CS_LAYER_NOT_CREATED;
    ld->viewPos = {int32_t(-x0), int32_t(-y0)};
    ld->viewSize = paper.m_paperSize;
    ld->maskProtected = info.flags & codec::kPsdFlagProtected;
    if (std::memcmp(info.key.data(), "diss", 4) == 0) {
        ld->ditherEnable = true;
        ld->dither = info.opacity;
        ld->trans = 255;
        ld->mode = TLayerMode::LM_STD;
    }
    const uint8_t both = codec::kPsdFlagBit4Valid | codec::kPsdFlagIrrelevant;
    if ((info.flags & both) == both)
        ld->visible = false;
    if (info.wideName)
        ld->title = *info.wideName;
    else if (!info.nameText().isEmpty())
        ld->title = info.nameText();
    else
        ld->title = defaultPsdTitle(info);
    setFileProgressMessage(progress, ld->title, false);
    ld->ChangeUnderLyrClip(info.clipping != 0);

    CBlockVMTC &img = *ld->imageTC;
    if (const uint8_t s =
            place(img, file, doc, info, int32_t(info.left - x0), int32_t(info.top - y0));
        s != CS_OK)
        return s;
    img.shrinkMemory();
    ResizePreview(paper, idx);
    ld->updatePreview();
    return CS_OK;
}

// The row walk placeChannels replaced: each channel row by row into the image, every block it
// touches given memory (shrinking the image afterwards releases the uniform ones).
uint8_t placeChannelsReference(CBlockVMTC &img, const CPsdFile &file, const SPsdDocInfo &doc,
                               const SPsdLayerInfo &info, int32_t dx, int32_t dy)
{
    const int32_t rectW = info.right - info.left;
    bool present[4] = {};
    int32_t read = 0;
    std::vector<SPsdChannelData> channels;
    std::vector<CodecStatus> status;
    decodeLayerChannels(file, info, channels, status);
    for (int32_t c = 0; c < info.channels; ++c) {
        SPsdChannelData &data = channels[size_t(c)];
        const int32_t byte = psdChannelToByte(data.channelId);
        if (codec::succeeded(status[size_t(c)]) && byte >= 0) {
            const bool grey = (doc.imageType == codec::kPsdImageGrey ||
                               doc.imageType == codec::kPsdImageBitmap) &&
                              data.channelId == 0;
            const int32_t w = data.boxW;
            const int32_t rows =
                w > 0 ? int32_t(std::min<int64_t>(data.boxH, data.dataBytes / w)) : 0;
            const int32_t len = std::min(rectW, w);
            for (int32_t r = 0; r < rows && len > 0; ++r) {
                const uint8_t *src = data.buffer.data() + size_t(r) * size_t(w);
                forRowRuns<CBlockVMTC, sBGRA>(
                    img, dy + r, dx, len, [&](sBGRA *p, int32_t off, int32_t n) {
                        for (int32_t k = 0; k < n; ++k) {
                            const uint8_t v = src[off + k];
                            if (grey)
                                byteOf(p[k], 0) = byteOf(p[k], 1) = byteOf(p[k], 2) = v;
                            else
                                byteOf(p[k], byte) = v;
                        }
                    });
            }
            present[byte] = true;
            ++read;
        }
        CPsdFile::freeBuffer(data);
    }
    if (read == 0)
        return CS_PSD_NO_LAYER;
    if (!present[3]) {
        const int32_t rows = info.bottom - info.top;
        for (int32_t r = 0; r < rows && rectW > 0; ++r)
            forRowRuns<CBlockVMTC, sBGRA>(img, dy + r, dx, rectW, [](sBGRA *p, int32_t, int32_t n) {
                for (int32_t k = 0; k < n; ++k)
                    byteOf(p[k], 3) = 255;
            });
    }
    return CS_OK;
}

// One channel as it lands in a layer image: rows x len bytes (row stride `stride`) from the
// layer's corner on, into pixel byte `byte`, or into the three colour bytes for grey.
struct SChannelPlacement
{
    const uint8_t *bytes;
    int32_t stride, rows, len, byte;
    bool grey;
    int32_t row0 = 0; // the row of the channel that bytes holds first
};

// What a layer's import writes into its image: its channels in the file's order (a later one
// overwrites an earlier one's byte), then alpha 255 over the layer rectangle when the file has
// no transparency channel. Writes stop where the image's blocks end, as the row walk's do.
struct SLayerPlacement
{
    int32_t dx = 0, dy = 0;
    std::vector<SChannelPlacement> channels;
    int32_t opaqueRows = 0, opaqueLen = 0;
    sSize limit; // the blocks' extent in pixels
    // The four channels fill the four bytes of the same area: whole pixels are put at once.
    bool whole = false;
};

// Whether the channels are the four bytes once each over one area, no grey among them.
bool fillsWholePixels(const std::vector<SChannelPlacement> &channels)
{
    if (channels.size() != 4)
        return false;
    uint32_t bytes = 0;
    for (const SChannelPlacement &ch : channels) {
        if (ch.grey || ch.rows != channels[0].rows || ch.len != channels[0].len)
            return false;
        bytes |= 1u << ch.byte;
    }
    return bytes == 0xF;
}

constexpr int32_t kPlaceUnit = CBlockVMTC::kUnit;
constexpr int32_t kPlacePixels = kPlaceUnit * kPlaceUnit;

// The rows and columns of the area (rows x len from the layer's corner) that fall in the block
// at (bx, by) in pixels, as offsets into the area; false when none do.
bool areaInBlock(const SLayerPlacement &pl, int32_t rows, int32_t len, int32_t bx, int32_t by,
                 sRect &part)
{
    part.y0 = std::max(0, by - pl.dy);
    part.y1 = std::min({rows, by + kPlaceUnit - pl.dy, pl.limit.y - pl.dy});
    part.x0 = std::max(0, bx - pl.dx);
    part.x1 = std::min({len, bx + kPlaceUnit - pl.dx, pl.limit.x - pl.dx});
    return part.y0 < part.y1 && part.x0 < part.x1;
}

// The placement's bytes that fall in the block at (bx, by) written over px, the block's 32 x 32
// pixels as they stand; false when none fall there.
bool placeInBlock(sBGRA *px, int32_t bx, int32_t by, const SLayerPlacement &pl)
{
    bool touched = false;
    sRect part;
    if (pl.whole && areaInBlock(pl, pl.channels[0].rows, pl.channels[0].len, bx, by, part)) {
        const SChannelPlacement *c = pl.channels.data();
        const uint32_t s0 = 8 * uint32_t(c[0].byte), s1 = 8 * uint32_t(c[1].byte);
        const uint32_t s2 = 8 * uint32_t(c[2].byte), s3 = 8 * uint32_t(c[3].byte);
        for (int32_t r = part.y0; r < part.y1; ++r) {
            const uint8_t *b0 = c[0].bytes + size_t(r - c[0].row0) * size_t(c[0].stride);
            const uint8_t *b1 = c[1].bytes + size_t(r - c[1].row0) * size_t(c[1].stride);
            const uint8_t *b2 = c[2].bytes + size_t(r - c[2].row0) * size_t(c[2].stride);
            const uint8_t *b3 = c[3].bytes + size_t(r - c[3].row0) * size_t(c[3].stride);
            sBGRA *row = px + (pl.dy + r - by) * kPlaceUnit + (pl.dx - bx);
            for (int32_t k = part.x0; k < part.x1; ++k)
                row[k].all = uint32_t(b0[k]) << s0 | uint32_t(b1[k]) << s1 | uint32_t(b2[k]) << s2 |
                             uint32_t(b3[k]) << s3;
        }
        return true;
    }
    for (const SChannelPlacement &ch : pl.channels) {
        if (!areaInBlock(pl, ch.rows, ch.len, bx, by, part))
            continue;
        touched = true;
        for (int32_t r = part.y0; r < part.y1; ++r) {
            const uint8_t *src = ch.bytes + size_t(r - ch.row0) * size_t(ch.stride);
            sBGRA *row = px + (pl.dy + r - by) * kPlaceUnit + (pl.dx - bx);
            if (ch.grey) {
                for (int32_t k = part.x0; k < part.x1; ++k)
                    byteOf(row[k], 0) = byteOf(row[k], 1) = byteOf(row[k], 2) = src[k];
            } else {
                for (int32_t k = part.x0; k < part.x1; ++k)
                    byteOf(row[k], ch.byte) = src[k];
            }
        }
    }
    if (areaInBlock(pl, pl.opaqueRows, pl.opaqueLen, bx, by, part)) {
        touched = true;
        for (int32_t r = part.y0; r < part.y1; ++r) {
            sBGRA *row = px + (pl.dy + r - by) * kPlaceUnit + (pl.dx - bx);
            for (int32_t k = part.x0; k < part.x1; ++k)
                row[k].A = 255;
        }
    }
    return touched;
}

// What becomes of a block: untouched, one colour throughout (it stays without memory, as
// shrinking would leave it), or pixels of its own.
enum class eBlockFate : uint8_t
{
    untouched,
    uniform,
    pixels,
};

// The fate and colour of each block of block row y: the placement tried on px, a copy of the
// block.
void judgeBlockRow(const CBlockVMTC &img, const SLayerPlacement &pl, int32_t y,
                   std::vector<sBGRA> &px, std::vector<eBlockFate> &fate,
                   std::vector<uint32_t> &colour)
{
    const int32_t repX = img.getRepSize().x;
    for (int32_t x = 0; x < repX; ++x) {
        const int32_t i = x + y * repX;
        const SBlockPack &pack = img.blockAt(i);
        if (pack.commit)
            std::memcpy(px.data(), pack.vAddr.get(), sizeof(sBGRA) * kPlacePixels);
        else
            std::fill(px.begin(), px.end(), pack.bgCol);
        if (!placeInBlock(px.data(), x * kPlaceUnit, y * kPlaceUnit, pl))
            continue;
        const uint32_t first = px[0].all;
        const bool same =
            std::all_of(px.begin() + 1, px.end(), [first](sBGRA p) { return p.all == first; });
        // A committed block keeps its memory until the shrink that follows.
        fate[size_t(i)] = same && !pack.commit ? eBlockFate::uniform : eBlockFate::pixels;
        colour[size_t(i)] = first;
    }
}

// Each block's fate and, for a uniform one, its colour: the placement tried on a copy of the
// block, bands of block rows over the work threads.
void judgeBlocks(const CBlockVMTC &img, const SLayerPlacement &pl, std::vector<eBlockFate> &fate,
                 std::vector<uint32_t> &colour)
{
    const sSize rep = img.getRepSize();
    fate.assign(size_t(img.blockCount()), eBlockFate::untouched);
    colour.assign(size_t(img.blockCount()), 0);
    parallelRanges(rep.y, 1, [&](int32_t begin, int32_t end) {
        std::vector<sBGRA> px(kPlacePixels);
        for (int32_t y = begin; y < end; ++y)
            judgeBlockRow(img, pl, y, px, fate, colour);
    });
}

// The judged blocks given their colour or memory, in the order of the blocks; false when memory
// runs out.
bool settleBlocks(CBlockVMTC &img, const std::vector<eBlockFate> &fate,
                  const std::vector<uint32_t> &colour)
{
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        SBlockPack &pack = img.blockAt(i);
        if (fate[size_t(i)] == eBlockFate::uniform)
            pack.bgCol.all = colour[size_t(i)];
        else if (fate[size_t(i)] == eBlockFate::pixels && !img.commitBlock(pack))
            return false;
    }
    return true;
}

// The placement put into img block by block. Only blocks that end with pixels of their own get
// memory (in the order of the blocks, here); a uniform one takes its colour as shrinking the
// image would have given it. False when memory runs out.
bool placeByBlocks(CBlockVMTC &img, const SLayerPlacement &pl)
{
    std::vector<eBlockFate> fate;
    std::vector<uint32_t> colour;
    judgeBlocks(img, pl, fate, colour);
    if (!settleBlocks(img, fate, colour))
        return false;
    const sSize rep = img.getRepSize();
    parallelRanges(rep.y, 1, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y)
            for (int32_t x = 0; x < rep.x; ++x) {
                const int32_t i = x + y * rep.x;
                if (fate[size_t(i)] == eBlockFate::pixels)
                    placeInBlock(static_cast<sBGRA *>(img.blockAt(i).vAddr.get()), x * kPlaceUnit,
                                 y * kPlaceUnit, pl);
            }
    });
    return true;
}

// A layer placement built a channel at a time, as its channels are read.
struct SPlacementBuilder
{
    SLayerPlacement pl;
    int32_t rectW = 0;
    bool alpha = false;
    int32_t read = 0;

    SPlacementBuilder(const CBlockVMTC &img, const SPsdLayerInfo &info, int32_t dx, int32_t dy)
        : rectW(info.right - info.left)
    {
        pl.dx = dx;
        pl.dy = dy;
        pl.limit = {img.getRepSize().x * kPlaceUnit, img.getRepSize().y * kPlaceUnit};
    }
    // A channel read whole: rows x w bytes at bytes. Answers whether it lands in the image.
    bool add(const SPsdDocInfo &doc, int32_t id, int32_t byte, int32_t w, int32_t rows,
             const uint8_t *bytes)
    {
        const bool grey =
            (doc.imageType == codec::kPsdImageGrey || doc.imageType == codec::kPsdImageBitmap) &&
            id == 0;
        const int32_t len = std::min(rectW, w);
        alpha |= byte == 3;
        ++read;
        if (rows <= 0 || len <= 0)
            return false;
        pl.channels.push_back({bytes, w, rows, len, byte, grey});
        return true;
    }
    // CS_OK once every channel is added, or the status the import ends with.
    uint8_t finish(const SPsdLayerInfo &info)
    {
        if (read == 0)
            return CS_PSD_NO_LAYER;
        if (!alpha) {
            pl.opaqueRows = info.bottom - info.top;
            pl.opaqueLen = rectW;
        }
        pl.whole = alpha && fillsWholePixels(pl.channels);
        return CS_OK;
    }
};

// Every channel decoded whole, then placed block by block.
uint8_t placeChannels(CBlockVMTC &img, const CPsdFile &file, const SPsdDocInfo &doc,
                      const SPsdLayerInfo &info, int32_t dx, int32_t dy)
{
    std::vector<SPsdChannelData> channels;
    std::vector<CodecStatus> status;
    decodeLayerChannels(file, info, channels, status);
    SPlacementBuilder b(img, info, dx, dy);
    for (int32_t c = 0; c < info.channels; ++c) {
        const SPsdChannelData &data = channels[size_t(c)];
        const int32_t byte = psdChannelToByte(data.channelId);
        if (!codec::succeeded(status[size_t(c)]) || byte < 0)
            continue;
        const int32_t w = data.boxW;
        const int32_t rows = w > 0 ? int32_t(std::min<int64_t>(data.boxH, data.dataBytes / w)) : 0;
        b.add(doc, data.channelId, byte, w, rows, data.buffer.data());
    }
    if (const uint8_t s = b.finish(info); s != CS_OK)
        return s;
    // Memory that runs out leaves the layer short of pixels: said, not taken for a success.
    return placeByBlocks(img, b.pl) ? uint8_t(CS_OK) : uint8_t(CS_NO_MEMORY);
}

// ---- a layer placed a band of block rows at a time

// A layer whose channels are read a band of rows at a time, straight into buffers of the thread
// that places the band: no channel is held whole, and a band's rows are still in the cache when
// they are placed. Every channel the whole read would decode is decoded here too, so that a
// channel with rows that do not decode is found before anything is written.
class CBandedLayer
{
  public:
    CBandedLayer(CBlockVMTC &img, const CPsdFile &file, const SPsdLayerInfo &info, int32_t dx,
                 int32_t dy)
        : m_img(img), m_file(file), m_builder(img, info, dx, dy)
    {
    }

    // Readies the channels; false when one cannot be read by bands.
    bool ready(const SPsdDocInfo &doc, const SPsdLayerInfo &info)
    {
        for (int32_t c = 0; c < info.channels; ++c) {
            codec::SPsdChannelRows rows;
            rows.layerIndex = info.index;
            rows.channelNumber = c;
            const CodecStatus s = m_file.getLayerChannelRows(rows);
            const int32_t byte = psdChannelToByte(rows.channelId);
            if (byte < 0)
                continue;
            if (!codec::succeeded(s))
                return false;
            const int32_t w = rows.boxW;
            if (m_builder.add(doc, rows.channelId, byte, w, w > 0 ? rows.boxH : 0, nullptr))
                m_placed.push_back(int32_t(m_channels.size()));
            if (int64_t(rows.boxW) * rows.boxH > 0)
                m_channels.push_back(std::move(rows));
        }
        return true;
    }

    // CS_OK, the status the import ends with, or nothing when a channel's rows do not decode
    // (nothing is written then).
    std::optional<uint8_t> place(const SPsdLayerInfo &info)
    {
        if (const uint8_t s = m_builder.finish(info); s != CS_OK)
            return s;
        const int32_t bands = m_img.getRepSize().y;
        std::vector<eBlockFate> fate(size_t(m_img.blockCount()), eBlockFate::untouched);
        std::vector<uint32_t> colour(size_t(m_img.blockCount()), 0);
        std::atomic<bool> failed = false;
        // Every band judged, and the rows past the image's blocks decoded (the last range).
        parallelRanges(bands + 1, 1, [&](int32_t begin, int32_t end) {
            SBandBuffers buf(*this);
            std::vector<sBGRA> px(kPlacePixels);
            for (int32_t k = begin; k < end && !failed; ++k) {
                if (k == bands ? !decodeRowsPast(buf) : !decodeBand(k, buf))
                    failed = true;
                else if (k < bands)
                    judgeBlockRow(m_img, buf.pl, k, px, fate, colour);
            }
        });
        if (failed)
            return std::nullopt;
        if (!settleBlocks(m_img, fate, colour))
            return CS_NO_MEMORY;
        const int32_t repX = m_img.getRepSize().x;
        parallelRanges(bands, 1, [&](int32_t begin, int32_t end) {
            SBandBuffers buf(*this);
            for (int32_t k = begin; k < end; ++k) {
                const auto first = fate.begin() + ptrdiff_t(k) * repX;
                if (std::find(first, first + repX, eBlockFate::pixels) == first + repX ||
                    !decodeBand(k, buf))
                    continue;
                for (int32_t x = 0; x < repX; ++x)
                    if (first[x] == eBlockFate::pixels)
                        placeInBlock(static_cast<sBGRA *>(m_img.blockAt(k * repX + x).vAddr.get()),
                                     x * kPlaceUnit, k * kPlaceUnit, buf.pl);
            }
        });
        return CS_OK;
    }

  private:
    // One thread's rows of every channel and the placement pointed at them.
    struct SBandBuffers
    {
        std::vector<std::vector<uint8_t>> rows;
        SLayerPlacement pl;

        explicit SBandBuffers(const CBandedLayer &layer) : pl(layer.m_builder.pl)
        {
            for (const codec::SPsdChannelRows &ch : layer.m_channels)
                rows.emplace_back(size_t(kPlaceUnit) * size_t(ch.boxW));
        }
    };

    // The rows [y0, y1) of channel c into its buffer; false when they do not decode.
    bool decodeRows(size_t c, int32_t y0, int32_t y1, SBandBuffers &buf) const
    {
        return y0 >= y1 ||
               codec::succeeded(m_file.readLayerChannelRows(m_channels[c], y0, y1, buf.rows[c]));
    }

    // The rows of every channel that land in block row k, the placement pointed at them.
    bool decodeBand(int32_t k, SBandBuffers &buf) const
    {
        const int32_t top = k * kPlaceUnit - m_builder.pl.dy;
        for (size_t c = 0; c < m_channels.size(); ++c) {
            const int32_t y0 = std::clamp(top, 0, m_channels[c].boxH);
            const int32_t y1 = std::clamp(top + kPlaceUnit, 0, m_channels[c].boxH);
            if (!decodeRows(c, y0, y1, buf))
                return false;
        }
        for (size_t p = 0; p < m_placed.size(); ++p) {
            SChannelPlacement &ch = buf.pl.channels[p];
            ch.bytes = buf.rows[size_t(m_placed[p])].data();
            ch.row0 = std::max(top, 0);
        }
        return true;
    }

    // The rows below the image's blocks, which land nowhere but must decode.
    bool decodeRowsPast(SBandBuffers &buf) const
    {
        const int32_t first = m_img.getRepSize().y * kPlaceUnit - m_builder.pl.dy;
        for (size_t c = 0; c < m_channels.size(); ++c)
            for (int32_t y = std::max(first, 0); y < m_channels[c].boxH; y += kPlaceUnit)
                if (!decodeRows(c, y, std::min(y + kPlaceUnit, m_channels[c].boxH), buf))
                    return false;
        return true;
    }

    CBlockVMTC &m_img;
    const CPsdFile &m_file;
    SPlacementBuilder m_builder;
    std::vector<codec::SPsdChannelRows> m_channels; // those with rows to decode
    std::vector<int32_t> m_placed; // the channel (in m_channels) of each placement channel
};

// The layer placed by bands when its channels allow, else read whole.
uint8_t placeChannelsByBands(CBlockVMTC &img, const CPsdFile &file, const SPsdDocInfo &doc,
                             const SPsdLayerInfo &info, int32_t dx, int32_t dy)
{
    CBandedLayer layer(img, file, info, dx, dy);
    if (layer.ready(doc, info))
        if (const std::optional<uint8_t> s = layer.place(info))
            return *s;
    return placeChannels(img, file, doc, info, dx, dy);
}
} // namespace

uint8_t importPsdLayer(TPaper &paper, const CPsdFile &file, const SPsdDocInfo &doc,
                       const SPsdLayerInfo &info, IPaperProgress *progress)
{
    return importLayerWith(paper, file, doc, info, progress, placeChannelsByBands);
}

uint8_t importPsdLayerReference(TPaper &paper, const CPsdFile &file, const SPsdDocInfo &doc,
                                const SPsdLayerInfo &info, IPaperProgress *progress)
{
    return importLayerWith(paper, file, doc, info, progress, placeChannelsReference);
}

uint8_t importPsdBackground(TPaper &paper, const CPsdFile &file, const SPsdDocInfo &doc)
{
    const int32_t idx = CreateLayer(paper, 0, doc.width, doc.height, TLayerMode::LM_STD, 255, true);
    CLayerData *ld = idx >= 0 ? paper.getLayerData(idx) : nullptr;
    if (!ld || !ld->imageTC)
        return CS_LAYER_NOT_CREATED;
    CBlockVMTC &img = *ld->imageTC;
    int32_t read = 0;
    SPsdChannelData data;
    for (int32_t c = 0; c < std::min(3, int32_t(doc.colorChannels)); ++c) {
        data.channelNumber = c;
        if (!codec::succeeded(file.getDocChannel(data)))
            continue;
        const int32_t w = data.boxW;
        const int32_t rowBytes = doc.imageType == codec::kPsdImageBitmap ? (w + 7) / 8 : w;
        if (rowBytes <= 0)
            continue;
        const int32_t rows = int32_t(std::min<int64_t>(data.boxH, data.dataBytes / rowBytes));
        const int32_t len = std::min(w, int32_t(doc.width));
        for (int32_t r = 0; r < rows && r < doc.height; ++r) {
            const uint8_t *src = data.buffer.data() + size_t(r) * size_t(rowBytes);
            switch (doc.imageType) {
            case codec::kPsdImageGrey:
            case codec::kPsdImageColour:
            case codec::kPsdImageBitmap:
                break;
            default:
                return CS_PSD_BAD_TYPE;
            }
            forRowRuns<CBlockVMTC, sBGRA>(img, r, 0, len, [&](sBGRA *p, int32_t off, int32_t n) {
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t x = off + k;
                    if (doc.imageType == codec::kPsdImageBitmap) {
                        // A set bit is black.
                        const uint8_t v = (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
                        byteOf(p[k], 0) = byteOf(p[k], 1) = byteOf(p[k], 2) = v;
                    } else if (doc.imageType == codec::kPsdImageGrey) {
                        byteOf(p[k], 0) = byteOf(p[k], 1) = byteOf(p[k], 2) = src[x];
                    } else {
                        byteOf(p[k], 2 - c) = src[x];
                    }
                }
            });
        }
        ++read;
    }
    if (read == 0)
        return CS_PSD_NO_MERGED_CHANNEL;
    ld->fillAlpha(255);
    ld->title = QStringLiteral("(%1)").arg(QStringLiteral("背景"));
    img.shrinkMemory();
    ResizePreview(paper, idx);
    ld->updatePreview();
    return CS_OK;
}

uint8_t importPsdAlphaChannels(TPaper &paper, const CPsdFile &file, const SPsdDocInfo &doc,
                               IPaperProgress *progress)
{
    try {
        CMaskMngr &masks = paper.maskMngr();
        masks.deleteAll();
        const QStringList names = alphaNames(file);
        qsizetype next = 0;
        int32_t made = 0;
        SPsdChannelData data;
        for (int32_t ch = doc.colorChannels; ch < doc.totalChannels; ++ch) {
            const QString name = next < names.size() ? names[next++] : QString();
            if (doc.mergedAlpha && ch == doc.colorChannels)
                continue;
            data.channelNumber = ch;
            if (!codec::succeeded(file.getDocChannel(data)))
                continue;
            auto md = std::make_unique<CMaskData>(masks.getMaskCount(), doc.width, doc.height);
            if (!md->maskTC)
                return CS_PSD_MASK_NOT_MADE;
            const int32_t w = data.boxW;
            const int32_t rows =
                w > 0 ? int32_t(std::min<int64_t>(data.boxH, data.dataBytes / w)) : 0;
            for (int32_t r = 0; r < rows && r < doc.height; ++r) {
                const uint8_t *src = data.buffer.data() + size_t(r) * size_t(w);
                forRowRuns<CBlockVCH, uint8_t>(*md->maskTC, r, 0, std::min(w, int32_t(doc.width)),
                                               [&](uint8_t *p, int32_t off, int32_t n) {
                                                   std::memcpy(p, src + off, size_t(n));
                                               });
            }
            md->title = !name.isEmpty()
                            ? name
                            : QStringLiteral("(%1 %2)").arg(QStringLiteral("マスク")).arg(made + 1);
            setFileProgressMessage(progress, md->title, false);
            md->maskTC->shrinkMemory();
            md->makePreview(doc.width, doc.height);
            if (masks.insertAt(masks.getMaskCount(), md) < 0)
                return CS_PSD_MASK_NOT_ADDED;
            masks.renumberIndex();
            ++made;
            stepProgress(progress);
        }
        return made == 0 ? CS_PSD_NO_MASK : uint8_t(CS_OK);
    } catch (...) {
        return CS_EXCEPTION;
    }
}

namespace {

using ImportLayer = uint8_t (*)(TPaper &, const CPsdFile &, const SPsdDocInfo &,
                                const SPsdLayerInfo &, IPaperProgress *);

// The paper record of kPsdCanvasResource, big-endian as the format's own: the tag "KVPP", the
// record's version 1 (two bytes), the canvas colour 0x00RRGGBB (four), a flag byte (bit 0 the
// colour hidden, bit 1 the background pattern shown) and a zero byte.
constexpr char kPaperRecordTag[4] = {'K', 'V', 'P', 'P'};
constexpr int kPaperRecordSize = 12;

QByteArray paperRecord(const TPaper &paper)
{
    QByteArray b(kPaperRecordTag, 4);
    b.append('\0').append('\1');
    const uint32_t c = paper.m_canvascolor & 0xFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((c >> shift) & 0xFF));
    b.append(char((paper.bVisCanvasCol ? 0 : 1) | (paper.bVisBGPat ? 2 : 0)));
    b.append('\0');
    return b;
}

struct SPaperRecord
{
    uint32_t colour = 0xFFFFFF;
    bool hidden = true;
    bool pattern = false;
};

// The paper our own file keeps; nothing for any other file (no such resource, or bytes that are
// not our record).
std::optional<SPaperRecord> readPaperRecord(const CPsdFile &file)
{
    if (file.getResource(kPsdCanvasResource, {}) != kPaperRecordSize)
        return std::nullopt;
    std::array<uint8_t, kPaperRecordSize> b{};
    if (file.getResource(kPsdCanvasResource, b) != kPaperRecordSize ||
        std::memcmp(b.data(), kPaperRecordTag, 4) != 0 || b[4] != 0 || b[5] != 1 || b[6] != 0 ||
        (b[10] & ~3u) != 0 || b[11] != 0)
        return std::nullopt;
    SPaperRecord r;
    r.colour = uint32_t(b[7]) << 16 | uint32_t(b[8]) << 8 | b[9];
    r.hidden = (b[10] & 1) != 0;
    r.pattern = (b[10] & 2) != 0;
    return r;
}

uint8_t importDocument(CPsdFile &file, const QString &path, TPaper &paper, IPaperProgress *progress,
                       ImportLayer importLayer)
{
    if (!file.isReadable())
        return CS_PSD_NOT_READABLE;
    SPsdDocInfo doc;
    if (!codec::succeeded(file.getDocInfo(doc)))
        return CS_PSD_NO_DOC_RECORD;
    if (const uint8_t s = psdCheckImageType(doc); s != CS_OK)
        return s;
    const int32_t alphaChannels = doc.totalChannels - doc.colorChannels - doc.mergedAlpha;
    if (progress)
        progress->reset(std::max(int32_t(doc.layerCount), 1) + std::max(alphaChannels, 0));

    TFlowImage *flow = paper.owner() ? paper.owner()->flow() : nullptr;
    paper.maskMngr().deleteAll();
    // Another program's file has no paper: its colour hidden, as the layers show it. Our own
    // file brings back the paper it was saved with.
    const std::optional<SPaperRecord> paperOfFile = readPaperRecord(file);
    if (!EventEditCreate(paper, path, flow, doc.width, doc.height, doc.dpiX,
                         !paperOfFile || paperOfFile->hidden, true))
        return CS_LAYER_NOT_CREATED;
    while (paper.getLayerCount() > 0)
        DeleteLayer(paper, paper.getLayerCount() - 1);
    if (paperOfFile) {
        paper.bVisBGPat = paperOfFile->pattern;
        changePaperColor(paper, paperOfFile->colour);
    }

    int32_t made = 0;
    uint8_t status = CS_OK;
    if (doc.layerCount < 1) {
        setFileProgressMessage(progress, QStringLiteral("画像"), false);
        status = importPsdBackground(paper, file, doc);
        made = status == CS_OK ? 1 : 0;
        stepProgress(progress);
    } else {
        setFileProgressMessage(progress, QStringLiteral("レイヤ"), false);
        for (int32_t i = 0; i < doc.layerCount; ++i) {
            SPsdLayerInfo info;
            if (codec::succeeded(file.getLayerInfo(i, info))) {
                status = importLayer(paper, file, doc, info, progress);
                if (status == CS_OK)
                    ++made;
            }
            stepProgress(progress);
        }
    }
    if (status != CS_OK)
        warnReadError(QStringLiteral("レイヤ"), status);

    if (paper.layerMngr().chkIndex(doc.activeLayer))
        EventLayerActive(paper, flow, doc.activeLayer, true);
    else if (paper.getLayerCount() > 0)
        EventLayerActive(paper, flow, std::clamp(paper.ActiveLayer(), 0, paper.getLayerCount() - 1),
                         true);
    paper.layerMngr().setTotalNum(doc.layerRunningNumber >= 1 ? doc.layerRunningNumber - 1
                                                              : doc.layerCount - 1);

    if (doc.colorChannels + doc.mergedAlpha < doc.totalChannels) {
        setFileProgressMessage(progress, QStringLiteral("チャンネル"), false);
        const uint8_t r = importPsdAlphaChannels(paper, file, doc, progress);
        if (r != CS_OK)
            warnReadError(QStringLiteral("マスク"), r);
    }
    CMaskMngr &masks = paper.maskMngr();
    if (!masks.hasMask()) {
        masks.insertMask(0);
        masks.setCurIndex(0);
        masks.resetTotalNum(0);
    } else {
        masks.resetTotalNum(masks.getMaskCount());
        const int32_t idx = masks.insertMask(masks.getMaskCount());
        masks.setCurIndex(idx >= 0 ? idx : 0);
    }
    eventMaskVisible(paper, true, false);
    eventMaskEnable(paper, true, false);
    UpdateVRAM(paper, false, false);
    eventBeginRecording(paper);
    return made > 0 ? uint8_t(CS_OK) : CS_PSD_NO_LAYER;
}

uint8_t loadWith(CPsdFile &file, const QString &path, TPaper &paper, ImportLayer importLayer)
{
    try {
        std::unique_ptr<IPaperProgress> progress = appOpenProgress(
            0, QStringLiteral("%1ロード中 (%2)").arg(QStringLiteral("画像"), fileNameOnly(path)),
            QString());
        return importDocument(file, path, paper, progress.get(), importLayer);
    } catch (...) {
        return CS_EXCEPTION;
    }
}

// inPieces: the file read by readPsdFileBytes, else by the codec in one read.
uint8_t loadWith(const QString &path, TPaper &paper, ImportLayer importLayer, bool inPieces)
{
    try {
        if (!QFileInfo::exists(path))
            return CS_FILE_MISSING;
        std::unique_ptr<CPsdFile> file;
        if (inPieces) {
            QByteArray bytes;
            if (!readPsdFileBytes(path, bytes) ||
                !codec::succeeded(CPsdFile::openBytes(std::move(bytes), file)) || !file)
                return CS_PSD_NO_HANDLE;
        } else if (!codec::succeeded(CPsdFile::open(&path, file)) || !file) {
            return CS_PSD_NO_HANDLE;
        }
        return loadWith(*file, path, paper, importLayer);
    } catch (...) {
        return CS_EXCEPTION;
    }
}

} // namespace

uint8_t loadPsdFile(CPsdFile &file, const QString &path, TPaper &paper)
{
    return loadWith(file, path, paper, importPsdLayer);
}

uint8_t loadPsdFile(const QString &path, TPaper &paper)
{
    return loadWith(path, paper, importPsdLayer, true);
}

uint8_t loadPsdFileReference(const QString &path, TPaper &paper)
{
    return loadWith(path, paper, importPsdLayerReference, false);
}

bool readPsdFileBytes(const QString &path, QByteArray &out, int64_t piece)
{
    QFile file(path);
    if (piece <= 0 || !file.open(QIODevice::ReadOnly))
        return false;
    if (file.isSequential()) {
        // A pipe or a device: no size to split, read as it comes.
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        out = std::move(bytes);
        return true;
    }
    const int64_t size = file.size();
    if (size < 0 || size > int64_t(std::numeric_limits<qsizetype>::max()))
        return false;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    const int64_t pieces = (size + piece - 1) / piece;
    if (pieces > std::numeric_limits<int32_t>::max())
        return false;
    std::atomic<bool> failed = false;
    char *data = bytes.data();
    parallelRanges(int32_t(pieces), 1, [&](int32_t begin, int32_t end) {
        QFile part(path);
        if (!part.open(QIODevice::ReadOnly)) {
            failed = true;
            return;
        }
        for (int32_t k = begin; k < end && !failed; ++k) {
            const int64_t at = int64_t(k) * piece, n = std::min(piece, size - at);
            if (!part.seek(at) || !codec::readExactly(part, data + at, n))
                failed = true;
        }
    });
    // A file that grew while it was read is not taken in part.
    if (failed || file.size() != size)
        return false;
    out = std::move(bytes);
    return true;
}

// ---- export

codec::CodecImage makePsdThumbnail(const TMTC &view)
{
    codec::CodecImage out;
    if (!view.isEnable())
        return out;
    const int32_t pw = view.width(), ph = view.height();
    // The largest size of the view's aspect inside 128 x 128.
    int32_t w = 128, h = 128;
    if (pw >= ph)
        h = std::max(1, int32_t(int64_t(ph) * 128 / pw));
    else
        w = std::max(1, int32_t(int64_t(pw) * 128 / ph));
    TMTC small(w, h);
    if (!small.isEnable())
        return out;
    view.FilterSmallenHQ(small);
    const int32_t w4 = (w + 3) / 4 * 4;
    if (!codec::succeeded(codec::makeDib(out, w4, h, 32, 0, 0)))
        return {};
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = codec::dibRowFromTop(out, y);
        const auto *src = static_cast<const sBGRA *>(small.seek(0, y));
        for (int32_t x = 0; x < w4; ++x, row += 4) {
            if (x >= w) {
                row[0] = row[1] = row[2] = row[3] = 255;
                continue;
            }
            for (int k = 0; k < 3; ++k)
                row[k] = mattedOnWhite(src[x], k);
            row[3] = 255;
        }
    }
    return out;
}

namespace {

class CPsdExportContext : public codec::SPsdWriteCallbacks
{
  public:
    // byRows: layers go to the writer a band of rows at a time (else a whole channel at a time).
    CPsdExportContext(TPaper &paper, const SPsdDocInfo &doc, const TMTC &picture,
                      codec::CodecImage thumb, IPaperProgress *progress, bool byRows)
        : m_paper(paper), m_doc(doc), m_picture(picture), m_thumb(std::move(thumb)),
          m_progress(progress), m_byRows(byRows)
    {
    }

    bool layerRecord(SPsdLayerInfo &info) override
    {
        const CLayerData *ld = m_paper.getLayerData(info.index);
        if (!ld || !ld->imageTC)
            return false;
        info.layerId = ld->uniqueID + 1;
        info.channels = 4;
        const sRect r = ld->getLayerRect();
        info.left = r.x0;
        info.top = r.y0;
        info.right = r.x1;
        info.bottom = r.y1;
        info.mode = uint16_t(ld->mode);
        info.key = {};
        info.opacity = ld->trans;
        info.clipping = ld->getUnderLyrClip() ? 1 : 0;
        info.flags = codec::kPsdFlagBit4Valid | (ld->visible ? 0 : codec::kPsdFlagHidden) |
                     (ld->maskProtected ? codec::kPsdFlagProtected : 0);
        if (ld->ditherEnable) {
            info.opacity = ld->dither;
            info.key = {'d', 'i', 's', 's'};
        }
        QString title = ld->title.left(255);
        if (title.size() == 255 && title.back().isHighSurrogate())
            title.chop(1);
        info.setName(title);
        info.wideName = title;
        return true;
    }

    bool channelId(int32_t layerIndex, int32_t channelNumber, int32_t &id) override
    {
        if (!m_paper.layerMngr().chkIndex(layerIndex) || channelNumber < 0 || channelNumber > 3)
            return false;
        id = channelNumber - 1; // transparency first
        return true;
    }

    bool alphaChannelRecord(codec::SPsdAlphaInfo &info) override
    {
        int32_t k = info.channelNumber - m_doc.colorChannels;
        info.display = -1;
        if (m_doc.mergedAlpha) {
            if (k == 0) {
                info.name = info.wideName = QStringLiteral("透明部分");
                return true;
            }
            --k;
        }
        const CMaskData *md = m_paper.maskMngr().getMask(k);
        if (k < 0 || !md)
            return false;
        info.name = info.wideName = md->title;
        return true;
    }

    void spread(int32_t count, const std::function<void(int32_t, int32_t)> &body) override
    {
        parallelRanges(count, 1, body);
    }

    bool layerChannelData(SPsdChannelData &data) override
    {
        CLayerData *ld = m_paper.getLayerData(data.layerIndex);
        const int32_t byte = psdChannelToByte(data.channelId);
        if (!ld || !ld->imageTC || byte < 0)
            return false;
        const CBlockVMTC &img = *ld->imageTC;
        if (data.channelNumber == 0)
            setFileProgressMessage(m_progress, ld->title, true);
        if (data.boxW != img.width() || data.boxH != img.height())
            return false;
        const size_t bytes = size_t(data.boxW) * size_t(data.boxH);
        if (data.buffer.size() < bytes)
            data.buffer.resize(bytes);
        // Rows only read the layer: any number of them at once.
        parallelRanges(data.boxH, 16, [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y)
                readLayerRowByte(img, y, 0, data.boxW, byte,
                                 data.buffer.data() + size_t(y) * size_t(data.boxW));
        });
        data.dataBytes = uint32_t(bytes);
        if (data.channelId == 0)
            stepProgress(m_progress);
        if (data.channelNumber == 3)
            ld->imageTC->shrinkMemory();
        return true;
    }

    bool documentChannelData(SPsdChannelData &data) override
    {
        const int32_t w = m_doc.width, h = m_doc.height;
        const size_t plane = size_t(w) * size_t(h);
        data.buffer.assign(plane, 0);
        data.dataBytes = uint32_t(plane);
        if (data.channelNumber < m_doc.colorChannels + m_doc.mergedAlpha) {
            const int32_t byte = psdChannelToByte(data.channelId);
            const TMTC &view = m_picture;
            if (byte < 0 || view.width() < w || view.height() < h)
                return false;
            // With a transparency channel the colours are stored matted on white, as readers
            // expect of a merged image: they take the white back out by the alpha (straight
            // colours came back wrong wherever the picture was partly transparent).
            const bool matte = m_doc.mergedAlpha && byte < 3;
            parallelRanges(h, 16, [&](int32_t begin, int32_t end) {
                for (int32_t y = begin; y < end; ++y) {
                    const auto *src = static_cast<const sBGRA *>(view.seek(0, y));
                    uint8_t *dst = data.buffer.data() + size_t(y) * size_t(w);
                    for (int32_t x = 0; x < w; ++x)
                        dst[x] = matte ? mattedOnWhite(src[x], byte) : byteOf(src[x], byte);
                }
            });
            return true;
        }
        const int32_t k = data.channelNumber - m_doc.colorChannels - m_doc.mergedAlpha;
        const CMaskData *md = m_paper.maskMngr().getMask(k);
        if (!md)
            return false;
        setFileProgressMessage(m_progress, md->title, true);
        if (md->maskTC) {
            const CBlockImage &img = *md->maskTC;
            // Mask pixel (mx, my) lies at document position (mx - viewPos.x, my - viewPos.y).
            for (int32_t y = 0; y < h; ++y) {
                const int32_t my = y + md->viewPos.y;
                if (my < 0 || my >= img.height())
                    continue;
                const int32_t x0 = std::max(0, -md->viewPos.x);
                const int32_t x1 = std::min(w, img.width() - md->viewPos.x);
                for (int32_t x = x0; x < x1; ++x)
                    data.buffer[size_t(y) * size_t(w) + size_t(x)] =
                        uint8_t(std::max(0, md->getMaskValue(x, y)));
            }
        }
        stepProgress(m_progress);
        return true;
    }

    bool thumbnail(codec::BitmapInfoHeader &info, std::vector<uint8_t> &bits) override
    {
        if (m_thumb.bits.empty())
            return false;
        info = m_thumb.info;
        bits = m_thumb.bits;
        return true;
    }

    bool userBreak() override { return false; }

    bool givesLayerRows() const override { return m_byRows; }

    bool layerRowsBegin(const SPsdLayerInfo &info, std::span<const int32_t> ids) override
    {
        CLayerData *ld = m_paper.getLayerData(info.index);
        if (!ld || !ld->imageTC || ids.size() > m_rowBytes.size())
            return false;
        if (info.right - info.left != ld->imageTC->width() ||
            info.bottom - info.top != ld->imageTC->height())
            return false;
        m_rowChannels = ids.size();
        for (size_t k = 0; k < ids.size(); ++k) {
            m_rowBytes[k] = psdChannelToByte(ids[k]);
            if (m_rowBytes[k] < 0)
                return false;
        }
        setFileProgressMessage(m_progress, ld->title, true);
        return true;
    }

    bool layerRows(int32_t layerIndex, int32_t y0, int32_t y1,
                   std::span<uint8_t *const> dst) override
    {
        const CLayerData *ld = m_paper.getLayerData(layerIndex);
        if (!ld || !ld->imageTC || dst.size() != m_rowChannels)
            return false;
        const CBlockVMTC &img = *ld->imageTC;
        const int32_t w = img.width();
        for (int32_t y = y0; y < y1; ++y)
            readLayerRowBytes(img, y, w, std::span<const int32_t>(m_rowBytes.data(), dst.size()),
                              dst, size_t(y - y0) * size_t(w));
        return true;
    }

    bool layerRowsEnd(int32_t layerIndex) override
    {
        CLayerData *ld = m_paper.getLayerData(layerIndex);
        if (!ld || !ld->imageTC)
            return false;
        stepProgress(m_progress);
        ld->imageTC->shrinkMemory();
        return true;
    }

  private:
    TPaper &m_paper;
    const SPsdDocInfo &m_doc;
    const TMTC &m_picture;
    codec::CodecImage m_thumb;
    IPaperProgress *m_progress;
    bool m_byRows;
    // The pixel byte of each channel of the layer being given by rows.
    std::array<int32_t, 4> m_rowBytes{};
    size_t m_rowChannels = 0;
};

} // namespace

namespace {

uint8_t saveWith(const QString &path, TPaper &paper, int32_t version, bool overwrite, bool byRows)
{
    try {
        if (!overwrite && QFileInfo::exists(path))
            return CS_PSD_FILE_EXISTS;
        const CMaskMngr &masks = paper.maskMngr();
        const int32_t lastImage = masks.findLastIndexMaskImage();
        // A file takes 24 channels: masks past the 21st would be lost, so nothing is written.
        if (lastImage + 1 > kPsdMaxMaskChannels)
            return CS_PSD_PARAM;
        std::unique_ptr<CPsdFile> file;
        if (!codec::succeeded(CPsdFile::open(nullptr, file)) || !file)
            return CS_PSD_NO_HANDLE;
        const int steps = paper.getLayerCount() + (lastImage >= 0 ? masks.getMaskCount() : 0);
        std::unique_ptr<IPaperProgress> progress = appOpenProgress(
            steps, QStringLiteral("%1保存中 (%2)").arg(QStringLiteral("画像"), fileNameOnly(path)),
            QString());
        const bool dirty = paper.isVramDirty();
        // Without a picture the merged channels cannot be given and the write fails there.
        TMTC picture;
        composeOutsidePicture(paper, picture);
        codec::CodecImage thumb = makePsdThumbnail(picture);
        // While the canvas colour is hidden the merged image keeps the composite's transparency
        // in the channel after the colours, unless the masks need every channel a file takes.
        const bool mergedAlpha = !paper.bVisCanvasCol && lastImage + 1 < kPsdMaxMaskChannels;

        SPsdDocInfo doc;
        doc.bitsPerPixel = 24;
        doc.width = paper.m_paperSize.x;
        doc.height = paper.m_paperSize.y;
        doc.dpiX = doc.dpiY = paper.m_paperDPI;
        doc.imageType = codec::kPsdImageColour;
        doc.colorChannels = 3;
        doc.totalChannels = 3 + (mergedAlpha ? 1 : 0) + (lastImage + 1);
        doc.layerCount = paper.getLayerCount();
        doc.activeLayer = paper.ActiveLayer();
        doc.layerRunningNumber = paper.layerMngr().getTotalNum() + 1;
        doc.mergedAlpha = mergedAlpha ? 1 : 0;
        doc.alphaPresent = doc.alphaPresent2 = doc.totalChannels > doc.colorChannels ? 255 : 0;

        CPsdExportContext ctx(paper, doc, picture, std::move(thumb), progress.get(), byRows);
        uint8_t status = psdErrorToStatus(uint8_t(file->setDocInfo(doc)));
        if (status == CS_OK)
            status = psdErrorToStatus(uint8_t(file->setVersion(version)));
        if (status == CS_OK)
            status = psdErrorToStatus(uint8_t(file->setResource(kPsdCanvasResource,
                                                                paperRecord(paper))));
        if (status == CS_OK)
            status = psdErrorToStatus(uint8_t(file->write(path, ctx)));
        if (dirty)
            paper.drawOptionalImage();
        return status;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

} // namespace

uint8_t savePsdFile(const QString &path, TPaper &paper, int32_t version, bool overwrite)
{
    return saveWith(path, paper, version, overwrite, true);
}

uint8_t savePsdFileReference(const QString &path, TPaper &paper, int32_t version, bool overwrite)
{
    return saveWith(path, paper, version, overwrite, false);
}
