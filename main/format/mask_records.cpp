/*
 * Saves selection masks to a stream and loads them back, one record per mask: a head, the title
 * and, if the mask holds an image, runs that carry its 64-pixel blocks. On saving, writeAllMasks
 * hands the masks one by one to writeMaskRecord. On loading, readMaskRecord starts after the
 * 8-byte chunk head its caller has read, checks the rest, builds a mask, fills its image run by
 * run and only then gives it to the manager. Both directions depend on the stream position each
 * step leaves for the next, and the first code other than CS_OK ends the record.
 */
#include "format/mask_records.h"

#include "core/codec/image_codec.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "format/chunk.h"
#include "platform/codec/block_compress.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kTagQMSK = chunkTag("QMSK");
constexpr uint32_t kTagQBMK = chunkTag("QBMK");
constexpr int32_t kBlockSide = CBlockVCH::kUnit;
constexpr uint32_t kBlockBytes = CBlockVCH::kUnitBytes;
constexpr uint32_t kRunKindDrawn = 1;
constexpr uint32_t kRunKindUndrawn = 2;
// The chunk size counts the head after its first 8 bytes.
constexpr uint32_t kMaskHeadRest = kMaskHeadSize - kChunkHeaderSize;
// The smallest size a run head may state: 40 head bytes less the 8 of tag and size, so 32. A run
// of two undrawn blocks states 32 + 8 = 40.
constexpr uint32_t kRunHeadRest = kMaskRunHeadSize - kChunkHeaderSize;

// Stores v in little-endian order whatever the machine's own order is. The offset needs no
// alignment, but nothing tests it against the buffer's end, so callers must keep offset +
// sizeof(T) inside.
template <class T> void put(uint8_t *p, int offset, T v)
{
    qToLittleEndian<T>(v, p + offset);
}

// The template argument sets the width and the sign of the value read, so it must match the put
// that wrote the field.
template <class T> T get(const uint8_t *p, int offset)
{
    return qFromLittleEndian<T>(p + offset);
}

// A short read and the -1 of a failed one both answer false, so callers need no separate test for
// either.
bool readExactly(QIODevice &stream, void *dst, int64_t n)
{
    return stream.read(static_cast<char *>(dst), n) == n;
}

// writeRuns groups blocks by this answer and writeDrawnRun then copies from vAddr, so it must be
// true only for blocks that have their memory.
bool isDrawn(const SBlockPack &pack)
{
    return pack.commit;
}

// ---- writing

QByteArray maskHead(const sSize &paperSize, const CMaskData &mask)
{
    // The zero fill matters: a mask without an image writes nothing to bytes 12 to 39, and the
    // last 16 bytes are not written at all.
    QByteArray bytes(kMaskHeadSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint32_t>(p, 0, kTagQMSK);
    // The size includes the title area, which writeMaskChunks writes right after this head from
    // the same title.
    put<uint32_t>(p, 4, kMaskHeadRest + wideTextAreaSize(uint32_t(mask.title.size())));
    put<int32_t>(p, 8, mask.index);
    if (mask.hasMask()) {
        const CBlockVCH &img = *mask.maskTC;
        put<uint16_t>(p, 12, 1);
        put<int32_t>(p, 16, img.getUnitSize().x);
        put<int32_t>(p, 20, img.getUnitSize().y);
        put<int32_t>(p, 24, img.getRepSize().x);
        put<int32_t>(p, 28, img.getRepSize().y);
        put<int32_t>(p, 32, img.width());
        put<int32_t>(p, 36, img.height());
    }
    put<int32_t>(p, 40, mask.viewPos.x);
    put<int32_t>(p, 44, mask.viewPos.y);
    put<int32_t>(p, 48, paperSize.x);
    put<int32_t>(p, 52, paperSize.y);
    put<uint32_t>(p, 56, 0); // blocks never drawn read 0: a new mask image selects nothing
    // A title of 5 characters gives 11. The longest that writeMaskChunks lets through, 32767
    // characters, gives 65535, the top of the field; one more would wrap to 1.
    put<uint16_t>(p, 60, uint16_t(mask.title.size() * 2 + 1));
    put<uint16_t>(p, 62, 0);
    return bytes;
}

QByteArray runHead(uint32_t size, uint32_t kind, int32_t count, uint32_t packed, uint32_t raw)
{
    return blockRunHead(kTagQBMK, size, kBlockSide, kind, count, packed, raw);
}

// count drawn blocks from block index first: their bytes gathered and compressed as one block.
uint8_t writeDrawnRun(QIODevice &stream, const CBlockVCH &img, int32_t first, int32_t count)
{
    // Each block must be drawn, since 4096 bytes are copied from its vAddr. A full run of 16
    // gathers 65536 bytes.
    std::vector<uint8_t> gathered(size_t(count) * kBlockBytes);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(gathered.data() + size_t(i) * kBlockBytes, img.blockAt(first + i).vAddr.get(),
                    kBlockBytes);
    }
    std::vector<uint8_t> packed;
    const int32_t n = compressToMemory(gathered.data(), uint32_t(gathered.size()), packed);
    if (n <= 0) {
        return CS_WRITE_FAILED;
    }
    // Padding counts in the chunk size but not in the packed length. With n = 1001 the padding is
    // 3, the size is 32 + 1001 + 3 = 1036, and the packed length stays 1001 to tell the reader
    // where the data end.
    const uint32_t padding = chunkPadding(uint32_t(n));
    QByteArray run = runHead(kRunHeadRest + uint32_t(n) + padding, kRunKindDrawn, count,
                             uint32_t(n), uint32_t(gathered.size()));
    run.append(reinterpret_cast<const char *>(packed.data()), n);
    run.append(QByteArray(padding, '\0'));
    return writeBytes(stream, run);
}

// count undrawn blocks from block index first: one uniform value each.
uint8_t writeUndrawnRun(QIODevice &stream, const CBlockVCH &img, int32_t first, int32_t count)
{
    // Three blocks take 12 bytes. The data are a multiple of 4 by themselves, so this kind of run
    // needs no padding.
    const uint32_t raw = uint32_t(count) * 4;
    QByteArray run = runHead(kRunHeadRest + raw, kRunKindUndrawn, count, 0, raw);
    const qsizetype at = run.size();
    run.resize(at + qsizetype(raw));
    auto *p = reinterpret_cast<uint8_t *>(run.data() + at);
    for (int32_t i = 0; i < count; ++i) {
        put<uint32_t>(p, 4 * i, img.blockAt(first + i).bgCol.all);
    }
    return writeBytes(stream, run);
}

// The blocks in raster order, neighbours of one state grouped; drawn runs close at 16 blocks.
uint8_t writeRuns(QIODevice &stream, const CBlockVCH &img)
{
    const int32_t total = img.blockCount();
    for (int32_t first = 0; first < total;) {
        const bool drawn = isDrawn(img.blockAt(first));
        int32_t count = 1;
        // For 20 drawn blocks followed by 5 undrawn ones this gives runs of 16, 4 and 5. The
        // bounds test must stay first, as it keeps blockAt from being asked for a block past the
        // last.
        while (first + count < total && isDrawn(img.blockAt(first + count)) == drawn &&
               (!drawn || count < kMaskRunMaxDrawn)) {
            ++count;
        }
        const uint8_t code = drawn ? writeDrawnRun(stream, img, first, count)
                                   : writeUndrawnRun(stream, img, first, count);
        if (code != CS_OK) {
            return code;
        }
        first += count;
    }
    return CS_OK;
}

// Writes head, title and runs in the order readMask takes them. A failure after the first bytes
// leaves part of a record in the stream, so this has to run under writeChunkSafely, as
// writeMaskRecord does.
uint8_t writeMaskChunks(QIODevice &stream, const sSize &paperSize, const CMaskData &mask)
{
    if (mask.title.size() > 32767) {
        return CS_ITEM_NOT_WRITABLE; // the head's title field is 16 bits
    }
    if (const uint8_t code = writeBytes(stream, maskHead(paperSize, mask)); code != CS_OK) {
        return code;
    }
    if (const uint8_t code = writeWideTextArea(stream, mask.title); code != CS_OK) {
        return code;
    }
    if (!mask.hasMask()) {
        return CS_OK;
    }
    // The run heads state kBlockSide and the copies take kBlockBytes a block, so an image tiled
    // otherwise cannot go through writeRuns.
    if (mask.maskTC->blockUnit() != kBlockSide) {
        return CS_MASK_BLOCK_SIZE;
    }
    // Running out of memory for the gathered or packed bytes becomes a code, which lets
    // writeAllMasks warn and go on to the next mask.
    try {
        return writeRuns(stream, *mask.maskTC);
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    }
}

// ---- reading

struct SMaskHead
{
    // The values are held as stored: readMask must test version, viewPos and, for an image, the
    // block and image sizes before using them.
    int32_t index = 0;
    bool hasImage = false;
    sSize block, blocks, image;
    sPos viewPos;
    uint16_t titleField = 0;
    uint16_t version = 0;
};

// p points past the tag and size, so each offset is 8 less than in maskHead: the index is at 0
// instead of 8, the version at 54 instead of 62. The paper size and the value of undrawn blocks
// are passed over.
SMaskHead parseMaskHead(const uint8_t *p)
{
    SMaskHead h;
    h.index = get<int32_t>(p, 0);
    // Only bit 0 decides; other flag bits do not stop a mask from loading.
    h.hasImage = (get<uint16_t>(p, 4) & 1) != 0;
    h.block = {get<int32_t>(p, 8), get<int32_t>(p, 12)};
    h.blocks = {get<int32_t>(p, 16), get<int32_t>(p, 20)};
    h.image = {get<int32_t>(p, 24), get<int32_t>(p, 28)};
    h.viewPos = {get<int32_t>(p, 32), get<int32_t>(p, 36)};
    h.titleField = get<uint16_t>(p, 52);
    h.version = get<uint16_t>(p, 54);
    return h;
}

// The image a head describes can be made: its size within bounds and its block grid the one a
// 64-pixel tiling of that size has.
bool isPossibleImage(const SMaskHead &h)
{
    if (h.image.x < 1 || h.image.y < 1 || h.image.x > kMaskMaxSide || h.image.y > kMaskMaxSide) {
        return false;
    }
    // The division rounds up: 100 pixels need (100 + 63) / 64 = 2 blocks, 128 need 2 and 129 need
    // 3. The bounds tested above keep these sums from overflowing.
    return h.blocks.x == (h.image.x + kBlockSide - 1) / kBlockSide &&
           h.blocks.y == (h.image.y + kBlockSide - 1) / kBlockSide;
}

// A run's head as read. readRunHead checks only the tag and size; readRun checks block, kind and
// count, and placeDrawnRun checks the lengths of a drawn run.
struct SRunHead
{
    uint32_t size = 0;
    sSize block;
    uint32_t kind = 0;
    int32_t count = 0;
    uint32_t packed = 0;
    uint32_t raw = 0;
};

uint8_t readRunHead(QIODevice &stream, SRunHead &run)
{
    const int64_t start = stream.pos();
    uint8_t p[kMaskRunHeadSize];
    if (!readExactly(stream, p, sizeof p)) {
        return CS_READ_FAILED;
    }
    if (get<uint32_t>(p, 0) != kTagQBMK) {
        return CS_BAD_TAG;
    }
    run.size = get<uint32_t>(p, 4);
    run.block = {get<int32_t>(p, 8), get<int32_t>(p, 12)};
    run.kind = get<uint32_t>(p, 16);
    run.count = get<int32_t>(p, 20);
    run.packed = get<uint32_t>(p, 24);
    run.raw = get<uint32_t>(p, 28);
    // Both place functions subtract kRunHeadRest from size in unsigned arithmetic, where a smaller
    // size would wrap to a huge room for data.
    if (run.size < kRunHeadRest) {
        return CS_MASK_RUN_PLACE;
    }
    // The sum is taken in 64 bits, so a size near 4 GiB cannot wrap and pass. A sequential stream
    // has no known end; there a cut-off run shows as a failed read.
    if (!stream.isSequential() && start + kChunkHeaderSize + int64_t(run.size) > stream.size()) {
        return CS_PAST_END;
    }
    return CS_OK;
}

// A drawn run: count blocks of 4096 bytes unpacked into the blocks from index next.
uint8_t placeDrawnRun(QIODevice &stream, const SRunHead &run, CBlockVCH &img, int32_t next)
{
    // readRun has already made sure that count is positive. A run of 16 blocks must state 65536
    // raw bytes, and a size of 1036 leaves at most 1004 for the packed data.
    if (uint64_t(run.count) * kBlockBytes != run.raw || run.packed < 1 ||
        run.packed > run.size - kRunHeadRest) {
        return CS_MASK_RUN_PLACE;
    }
    std::vector<uint8_t> packed(run.packed);
    if (!readExactly(stream, packed.data(), run.packed)) {
        return CS_READ_FAILED;
    }
    if (!codec::codecBlockMayUnpackTo(packed, run.raw)) {
        return CS_BAD_BLOCK_DATA; // refused before the blocks are reserved
    }
    // The data are unpacked in full before an image block is touched, so a run that does not
    // unpack changes no block.
    std::vector<uint8_t> blocks(run.raw);
    const codec::CodecStatus unpacked = codec::codecDecompress(packed, blocks);
    if (unpacked == codec::CodecStatus::NoMemory) {
        return CS_NO_MEMORY; // the unpacker's own state could not be had
    }
    // Nothing stands for no error here, the one status that leads on to placing the blocks.
    if (unpacked != codec::CodecStatus::Nothing) {
        return CS_BAD_BLOCK_DATA;
    }
    for (int32_t i = 0; i < run.count; ++i) {
        SBlockPack &pack = img.blockAt(next + i);
        // vAddr may be written only after commitBlock has answered true. Blocks placed before a
        // failure stay filled, and readMask drops them with the whole mask.
        if (!img.commitBlock(pack)) {
            return CS_MASK_NO_BLOCK;
        }
        std::memcpy(pack.vAddr.get(), blocks.data() + size_t(i) * kBlockBytes, kBlockBytes);
    }
    return CS_OK;
}

// An undrawn run: one value a block, whose low byte is the mask value of the whole block.
uint8_t placeUndrawnRun(QIODevice &stream, const SRunHead &run, CBlockVCH &img, int32_t next)
{
    const uint64_t bytes = uint64_t(run.count) * 4;
    if (bytes > run.size - kRunHeadRest) {
        return CS_MASK_RUN_PLACE;
    }
    std::vector<uint8_t> values(bytes);
    if (!readExactly(stream, values.data(), int64_t(bytes))) {
        return CS_READ_FAILED;
    }
    for (int32_t i = 0; i < run.count; ++i) {
        SBlockPack &pack = img.blockAt(next + i);
        // A stored 0x000000FF gives 255; the upper three bytes are dropped, since a mask pixel is
        // one byte.
        const uint8_t v = uint8_t(get<uint32_t>(values.data(), 4 * i));
        pack.bgCol.all = v;
        // A block that already has memory is filled as well, so that its pixels agree with bgCol.
        if (pack.commit) {
            std::memset(pack.vAddr.get(), v, kBlockBytes);
        }
    }
    return CS_OK;
}

// One run at the stream position into the blocks from index next; next moves past them.
uint8_t readRun(QIODevice &stream, CBlockVCH &img, int32_t &next)
{
    // The run's end is worked out from this position and the stated size, not from how far the
    // data were read.
    const int64_t start = stream.pos();
    SRunHead run;
    if (const uint8_t code = readRunHead(stream, run); code != CS_OK) {
        return code;
    }
    if (run.block.x != kBlockSide || run.block.y != kBlockSide) {
        return CS_MASK_BLOCK_SIZE;
    }
    if (run.kind != kRunKindDrawn && run.kind != kRunKindUndrawn) {
        return CS_MASK_RUN_KIND;
    }
    if (run.count <= 0) {
        return CS_MASK_EMPTY_RUN;
    }
    // Written as a difference because next + count could overflow for a huge count. With 6 blocks
    // and next at 4, a run of 2 fits and a run of 3 is refused.
    if (run.count > img.blockCount() - next) {
        return CS_MASK_RUN_PLACE; // past the last block
    }
    const uint8_t code = run.kind == kRunKindDrawn ? placeDrawnRun(stream, run, img, next)
                                                   : placeUndrawnRun(stream, run, img, next);
    if (code != CS_OK) {
        return code;
    }
    next += run.count;
    // Steps over the padding, and over other bytes within the stated size, to where the next run's
    // tag must be.
    return stream.seek(start + kChunkHeaderSize + run.size) ? CS_OK : CS_READ_FAILED;
}

// The file states no number of runs, so the block grid alone tells when to stop. A good run holds
// at least one block and may not pass the last, so next rises to exactly blockCount().
uint8_t readRuns(QIODevice &stream, CBlockVCH &img)
{
    for (int32_t next = 0; next < img.blockCount();) {
        if (const uint8_t code = readRun(stream, img, next); code != CS_OK) {
            return code;
        }
    }
    img.shrinkMemory();
    return CS_OK;
}

// The string reader must leave the stream at the end of the area, because the first run is read
// from that position.
uint8_t readMaskTitle(QIODevice &stream, uint32_t areaBytes, uint16_t fileVersion, QString &title)
{
    return fileVersion >= 2 ? readWideString(stream, areaBytes, title)
                            : readAnsiString(stream, areaBytes, title);
}

// Head, position and chunk end are checked before the title is read, and the sizes before an image
// is made. A local pointer holds the mask until insertAt, so an early return drops it.
uint8_t readMask(QIODevice &stream, const SMaskReadTarget &paper, uint32_t chunkSize,
                 const SMaskProgress *progress)
{
    const int64_t bodyStart = stream.pos();
    // This also protects the later chunkSize - kMaskHeadRest, which is unsigned and would wrap.
    if (chunkSize < kMaskHeadRest) {
        return CS_BAD_SIZE;
    }
    uint8_t p[kMaskHeadRest];
    if (!readExactly(stream, p, sizeof p)) {
        return CS_READ_FAILED;
    }
    const SMaskHead h = parseMaskHead(p);
    if (h.version != 0) {
        return CS_BAD_VERSION;
    }
    // A position no page can have is damage, as an impossible size is; taken, it would carry the
    // mask's every sum past 32 bits.
    if (!isPossibleMaskPos(h.viewPos)) {
        return CS_BAD_BLOCK_SIZE;
    }
    if (!stream.isSequential() && bodyStart + int64_t(chunkSize) > stream.size()) {
        return CS_PAST_END;
    }
    QString title;
    if (const uint8_t code =
            readMaskTitle(stream, chunkSize - kMaskHeadRest, paper.fileVersion, title);
        code != CS_OK) {
        return code;
    }
    std::unique_ptr<CMaskData> mask;
    if (h.hasImage) {
        if (h.block.x != kBlockSide || h.block.y != kBlockSide) {
            return CS_MASK_BLOCK_SIZE;
        }
        // A size no mask can have is damage (as a layer's is), not the memory it would take.
        if (!isPossibleImage(h)) {
            return CS_BAD_BLOCK_SIZE;
        }
        // hasMask() must be tested before maskTC is dereferenced for the runs, as the image may
        // not have been made.
        mask = std::make_unique<CMaskData>(h.index, h.image.x, h.image.y);
        if (!mask->hasMask()) {
            return CS_MASK_NOT_MADE;
        }
    } else {
        mask = std::make_unique<CMaskData>(h.index);
    }
    mask->viewPos = h.viewPos;
    mask->title = title;
    if (progress && progress->setMsg2) {
        progress->setMsg2(QStringLiteral("%1をロードしています...").arg(title));
    }
    if (h.hasImage) {
        if (const uint8_t code = readRuns(stream, *mask->maskTC); code != CS_OK) {
            return code; // the mask goes with its partial image
        }
    }
    // Tested after the runs, so damage in the file is reported ahead of a missing manager.
    if (!paper.maskMngr) {
        return CS_NO_MASK_MANAGER;
    }
    // A mask without its thumbnail cannot be had whole.
    if (!mask->makePreview(paper.paperSize.x, paper.paperSize.y)) {
        return CS_MASK_NOT_MADE;
    }
    // From here on the manager changes, which is why the steps on the mask itself come before.
    paper.maskMngr->renumberIndex();
    if (paper.maskMngr->insertAt(paper.maskMngr->getMaskCount(), mask) < 0) {
        return CS_MASK_NOT_ADDED;
    }
    if (progress && progress->incStep) {
        progress->incStep(1);
    }
    return CS_OK;
}

} // namespace

uint8_t writeMaskRecord(QIODevice &stream, const sSize &paperSize, const CMaskData &mask)
{
    return writeChunkSafely(stream,
                            [&](QIODevice &s) { return writeMaskChunks(s, paperSize, mask); });
}

// A mask that fails by itself costs only itself: with three masks and a bad second one, the answer
// is 2 and the progress still moves three steps. A failed stream ends the loop at once, without a
// step.
int32_t writeAllMasks(QIODevice &stream, const CMaskMngr &mngr, const sSize &paperSize,
                      const SMaskProgress *progress)
{
    int32_t written = 0;
    for (int32_t i = 0; i < mngr.getMaskCount(); ++i) {
        const CMaskData &mask = *mngr.getMask(i);
        if (progress && progress->setMsg2) {
            progress->setMsg2(QStringLiteral("%1を保存しています...").arg(mask.title));
        }
        const uint8_t code = writeMaskRecord(stream, paperSize, mask);
        if (code == CS_OK) {
            ++written;
        } else if (saveStreamFailed(stream)) {
            break; // the file takes no more bytes: the save as a whole reports it
        } else {
            showWarning(QStringLiteral("%1 (\"%2\") の保存に失敗しました! (err=%3)")
                            .arg(QStringLiteral("マスク"), mask.title)
                            .arg(code));
        }
        if (progress && progress->incStep) {
            progress->incStep(1);
        }
    }
    return written;
}

// Exceptions end here as codes. Unwinding has by then released what readMask held, the unfinished
// mask included.
uint8_t readMaskRecord(QIODevice &stream, const SMaskReadTarget &paper, uint32_t chunkSize,
                       const SMaskProgress *progress)
{
    try {
        return readMask(stream, paper, chunkSize, progress);
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

// size is stored as given, so the caller must already have counted the 32 head bytes after tag and
// size, the data and the padding. The last 8 bytes keep the zeros of the fill.
QByteArray blockRunHead(uint32_t tag, uint32_t size, int32_t blockSide, uint32_t kind,
                        int32_t count, uint32_t packed, uint32_t raw)
{
    QByteArray bytes(kMaskRunHeadSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint32_t>(p, 0, tag);
    put<uint32_t>(p, 4, size);
    put<int32_t>(p, 8, blockSide);
    put<int32_t>(p, 12, blockSide);
    put<uint32_t>(p, 16, kind);
    put<int32_t>(p, 20, count);
    put<uint32_t>(p, 24, packed);
    put<uint32_t>(p, 28, raw);
    return bytes;
}
