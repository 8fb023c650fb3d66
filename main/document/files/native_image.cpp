#include "document/files/native_image.h"
#include "core/base/memory_ops.h"

#include "core/codec/image_codec.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/work_threads.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/files/new_document.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "format/mask_records.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_header.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/view/composition.h"
#include "platform/codec/block_compress.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>

// The event chunks of a native file, read from their chunk header on (document/events).
uint8_t readNativeEvents(QIODevice &stream, TPaper &paper, IPaperProgress *progress);

namespace {

constexpr uint32_t kTagQPIM = chunkTag("QPIM");
constexpr uint32_t kTagQLYR = chunkTag("QLYR");
constexpr uint32_t kTagQBIM = chunkTag("QBIM");
constexpr uint32_t kTagQMSK = chunkTag("QMSK");
constexpr uint32_t kTagQBMK = chunkTag("QBMK");
constexpr uint32_t kTagQEVP = chunkTag("QEVP");
constexpr uint32_t kTagQEVS = chunkTag("QEVS");
constexpr uint32_t kTagQBEV = chunkTag("QBEV");
constexpr uint32_t kTagQTNL = chunkTag("QTNL");

constexpr int32_t kBlockSide = 32;
constexpr uint32_t kBlockBytes = kBlockSide * kBlockSide * 4;
constexpr int32_t kLayerRecordSize = int32_t(sizeof(SOlyHeader));
constexpr uint32_t kRunHeadRest = kQziRunHeadSize - kChunkHeaderSize;
constexpr uint32_t kMaxLayerMode = 21;
// Runs compressed or unpacked at once: enough to keep every thread busy (32 each), few enough to
// bound the memory held (16 MiB of pixels) and, on few threads, the wait between two reports of a
// layer's progress (64 runs of 16 blocks are one report's worth, kQziBlocksPerReport).
size_t runsPerBand()
{
    return size_t(std::clamp(workThreads() * 32, 64, 256));
}

// Runs of a layer of blocks blocks read ahead and unpacked at once: more than the writer packs,
// as a read's band has no copy of its own (each piece of it unpacks into a run's room) and every
// band ends with a wait for all threads and with the thumbnail rows it completes, after each of
// which the threads spin idle a while. A large layer still goes in four bands or more (of 16
// blocks a run), so that its progress moves while it is read; a band holds at most 1024 runs
// (64 MiB of pixels).
size_t runsPerReadBand(int32_t blocks)
{
    const int32_t most = std::clamp(workThreads() * 128, 64, 1024);
    return size_t(std::clamp(blocks / (4 * kQziRunMaxBlocks), int32_t(runsPerBand()), most));
}

bool readExactly(QIODevice &stream, void *p, int64_t n)
{
    return n >= 0 && stream.read(static_cast<char *>(p), n) == n;
}

QString fileNameOnly(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The progress bar counts layers, and moves within a large one as its blocks are done (the line
// names the layer, the bar alone tells how far: one figure); its repaint keeps the window
// answering while the layer takes its time.
QziLayerProgress layerProgressOf(IPaperProgress *progress)
{
    if (!progress)
        return {};
    return [progress](int32_t done, int32_t total) { progress->within(done, total); };
}

// ---- saving ----

QByteArray runHead(uint32_t size, uint32_t kind, int32_t count, uint32_t packed, uint32_t raw)
{
    static_assert(kQziRunHeadSize == kMaskRunHeadSize);
    return blockRunHead(kTagQBIM, size, kBlockSide, kind, count, packed, raw);
}

SThumbnailSource thumbnailSourceOf(TPaper &paper)
{
    SThumbnailSource src;
    src.paperSize = paper.m_paperSize;
    src.displayImage = [&paper]() -> const TMTC * { return &paper.vram(); };
    src.isVramDirty = [&paper] { return paper.isVramDirty(); };
    src.updateVRAM = [&paper] { UpdateVRAM(paper, false, false); };
    src.drawOptionalImage = [&paper] { paper.drawOptionalImage(); };
    return src;
}

// A part of the save: its answer, an exception counting as a failure of that part.
template <typename F> bool savePart(F &&part)
{
    try {
        return part();
    } catch (...) {
        return false;
    }
}

// The parts in order. Once the file itself refuses bytes (a full disk) nothing later can reach
// it: the save ends there, and the caller says why once.
bool writeParts(QIODevice &stream, TPaper &paper, uint32_t flags, IPaperProgress *progress)
{
    if (writeImageHeader(stream, paper, flags) != CS_OK)
        return false;
    bool ok = true;
    if (flags & kQziThumbnail) {
        setFileProgressMessage(progress, QStringLiteral("サムネイル"), true);
        ok &= savePart([&] {
            return writeDocumentThumbnail(stream, thumbnailSourceOf(paper), true) == CS_OK;
        });
        stepProgress(progress);
    }
    if (saveStreamFailed(stream))
        return false;
    if (flags & kQziLayers) {
        ok &= savePart(
            [&] { return writeLayerChunks(stream, paper, progress) == paper.getLayerCount(); });
    }
    if (saveStreamFailed(stream))
        return false;
    if ((flags & kQziMasks) && paper.maskMngr().hasMask()) {
        SMaskProgress mp;
        if (progress) {
            // The line comes whole from the mask writer.
            mp.setMsg2 = [progress](const QString &line) { progress->setMessage(line); };
            mp.incStep = [progress](int32_t n) { progress->step(n); };
        }
        const CMaskMngr &masks = paper.maskMngr();
        ok &= savePart([&] {
            return writeAllMasks(stream, masks, paper.m_paperSize, &mp) == masks.getMaskCount();
        });
    }
    if (saveStreamFailed(stream))
        return false;
    if (flags & kQziEvents) {
        if (progress)
            progress->reset(int(paper.eventMngr().getDataSegCount()));
        setFileProgressMessage(progress, QStringLiteral("イベントデータ"), true);
        ok &= savePart([&] { return writeNativeEvents(stream, paper, progress) == CS_OK; });
    }
    return ok;
}

} // namespace

SImageFileHeader makeImageHeader(const TPaper &paper, uint32_t flags)
{
    SImageFileHeader h;
    h.tag = kTagQPIM;
    h.size = 48;
    h.width = paper.m_paperSize.x;
    h.height = paper.m_paperSize.y;
    h.version = kQziVersion;
    h.writerMajor = 5;
    h.writerMinor = 104;
    h.flags = flags & 0x0F;
    h.canvasColor = paper.m_canvascolor;
    if (!paper.bVisCanvasCol)
        h.flags |= kQziCanvasHidden;
    if (paper.bVisBGPat)
        h.flags |= kQziBGPattern;
    if (flags & kQziLayers) {
        h.activeLayer = int16_t(paper.ActiveLayer());
        h.layerCount = int16_t(paper.MaxLayer() + 1);
        h.layerTotalNum = int16_t(paper.layerMngr().getTotalNum());
        h.flags |= kQziLayerInfo;
    }
    if (flags & kQziMasks) {
        const CMaskMngr &m = paper.maskMngr();
        h.activeMask = int16_t(m.getCurIndex());
        h.maskCount = int16_t(m.getMaskCount());
        if (paper.bEnbMask)
            h.flags |= kQziMaskEnabled;
        if (paper.bVisMask)
            h.flags |= kQziMaskShown;
        h.maskTotalNum = int16_t(m.getTotalNum());
        h.flags |= kQziMaskInfo;
    }
    h.dpi = uint16_t(paper.m_paperDPI);
    return h;
}

uint8_t writeImageHeader(QIODevice &stream, const TPaper &paper, uint32_t flags)
{
    const SImageFileHeader h = makeImageHeader(paper, flags);
    QByteArray bytes(int(sizeof h), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putAt(p, 0, h.tag);
    putAt(p, 4, h.size);
    putAt(p, 8, h.width);
    putAt(p, 12, h.height);
    putAt(p, 16, h.version);
    putAt(p, 20, h.writerMajor);
    putAt(p, 22, h.writerMinor);
    putAt(p, 24, h.flags);
    putAt(p, 28, h.canvasColor);
    putAt(p, 32, h.activeLayer);
    putAt(p, 34, h.activeMask);
    putAt(p, 36, h.dpi);
    putAt(p, 40, h.layerCount);
    putAt(p, 42, h.layerTotalNum);
    putAt(p, 44, h.maskCount);
    putAt(p, 46, h.maskTotalNum);
    return writeBytes(stream, bytes);
}

uint8_t writeLayerHeader(QIODevice &stream, const CLayerData &layer, int32_t *size)
{
    const uint32_t area = wideTextAreaSize(uint32_t(layer.title.size()));
    if (size) {
        *size = int32_t(kChunkHeaderSize + kLayerRecordSize + area);
        return CS_OK;
    }
    const SOlyHeader h = makeOlyHeader(layer);
    QByteArray bytes(kLayerRecordSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putAt(p, 0, h.index);
    putAt(p, 4, h.flags);
    putAt(p, 6, h.mode);
    putAt(p, 7, h.trans);
    putAt(p, 8, h.blkSize.x);
    putAt(p, 12, h.blkSize.y);
    putAt(p, 16, h.repSize.x);
    putAt(p, 20, h.repSize.y);
    putAt(p, 24, h.imgSize.x);
    putAt(p, 28, h.imgSize.y);
    putAt(p, 32, h.viewPos.x);
    putAt(p, 36, h.viewPos.y);
    putAt(p, 40, h.viewSize.x);
    putAt(p, 44, h.viewSize.y);
    putAt(p, 48, h.bgCol);
    putAt(p, 52, h.nameLength);
    putAt(p, 54, h.version);
    putAt(p, 56, h.dither);
    putAt(p, 57, h.groupLevel);
    putAt(p, 58, h.underLyrClip);
    putAt(p, 60, h.dizSeed);
    putAt(p, 64, h.linkID);
    if (uint8_t r = writeChunkHeader(stream, kTagQLYR, uint32_t(kLayerRecordSize) + area))
        return r;
    if (uint8_t r = writeBytes(stream, bytes))
        return r;
    return writeWideTextArea(stream, layer.title);
}

int32_t gatherBlockPixels(std::vector<uint8_t> &buffer, const CBlockImage &image, const sSize &grid,
                          int32_t count, const sPos &start)
{
    const int64_t first = int64_t(start.y) * grid.x + start.x;
    const uint32_t unit = image.getUnitBytes();
    if (count <= 0 || first < 0 || first + count > image.blockCount() || unit % 4 != 0)
        return 0;
    try {
        // Every byte is written below: a buffer kept from an earlier run is not cleared first.
        buffer.resize(size_t(count) * unit);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        const SBlockPack &pack = image.blockAt(int32_t(first + i));
        uint8_t *dst = buffer.data() + size_t(i) * unit;
        if (pack.commit) {
            std::memcpy(dst, pack.vAddr.get(), unit);
        } else {
            for (uint32_t k = 0; k < unit; k += 4)
                putAt<uint32_t>(dst, k, pack.bgCol.all);
        }
    }
    return count;
}

int32_t gatherBlockColors(std::vector<uint8_t> &buffer, const CBlockImage &image, int32_t count,
                          const sPos &start, const sSize &grid)
{
    const int64_t first = int64_t(start.y) * grid.x + start.x;
    if (count <= 0 || first < 0 || first + count > image.blockCount())
        return 0;
    try {
        buffer.assign(size_t(count) * 4, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
        putAt<uint32_t>(buffer.data(), size_t(i) * 4, image.blockAt(int32_t(first + i)).bgCol.all);
    return count;
}

uint8_t writeBlockRun(QIODevice &stream, const CBlockImage &image, int32_t first, int32_t count)
{
    const sSize grid = image.getRepSize();
    std::vector<uint8_t> pixels;
    if (grid.x <= 0 ||
        gatherBlockPixels(pixels, image, grid, count, {first % grid.x, first / grid.x}) == 0)
        return CS_NO_MEMORY;
    const int64_t headAt = stream.pos();
    const uint32_t raw = uint32_t(pixels.size());
    if (uint8_t r = writeBytes(stream, runHead(kRunHeadRest, 1, count, 0, raw)))
        return r;
    std::vector<uint8_t> work;
    const int32_t packed = compressToStream(pixels.data(), raw, work, stream);
    // No compressed bytes is a failed write: the reader refuses such a run.
    if (packed <= 0)
        return CS_WRITE_FAILED;
    if (uint8_t r = writeZeros(stream, chunkPadding(uint64_t(stream.pos()))))
        return r;
    const int64_t end = stream.pos();
    const uint32_t size = uint32_t(end - headAt - kChunkHeaderSize);
    if (!stream.seek(headAt) || writeBytes(stream, runHead(size, 1, count, uint32_t(packed), raw)))
        return CS_WRITE_FAILED;
    return stream.seek(end) ? CS_OK : CS_WRITE_FAILED;
}

uint8_t writeBackgroundRun(QIODevice &stream, const CBlockImage &image, int32_t first,
                           int32_t count)
{
    const sSize grid = image.getRepSize();
    std::vector<uint8_t> colors;
    if (grid.x <= 0 ||
        gatherBlockColors(colors, image, count, {first % grid.x, first / grid.x}, grid) == 0)
        return CS_NO_MEMORY;
    const uint32_t raw = uint32_t(colors.size());
    QByteArray run = runHead(kRunHeadRest + raw, 2, count, 0, raw);
    run.append(reinterpret_cast<const char *>(colors.data()), qsizetype(raw));
    return writeBytes(stream, run);
}

namespace {

// A run of blocks as the writer groups them: allocated neighbours up to 16, unallocated ones
// without limit.
struct SBlockRun
{
    int32_t first = 0;
    int32_t count = 0;
    bool allocated = false;
};

std::vector<SBlockRun> blockRunsOf(const CBlockImage &image)
{
    std::vector<SBlockRun> runs;
    const int32_t total = image.blockCount();
    int32_t start = 0;
    for (int32_t i = 0; i <= total; ++i) {
        const bool atEnd = i == total;
        const bool groupAllocated = start < total && image.blockAt(start).commit;
        // The pending group ends at a change of state, at the end, or at 16 allocated blocks.
        const bool close = atEnd || image.blockAt(i).commit != groupAllocated ||
                           (groupAllocated && i - start == kQziRunMaxBlocks);
        if (!close || i == start)
            continue;
        runs.push_back({start, i - start, groupAllocated});
        start = i;
    }
    return runs;
}

// An allocated run compressed ahead of its writing: its zlib block, or the code of its failure.
struct SPackedRun
{
    std::vector<uint8_t> bytes;
    uint32_t raw = 0;
    uint8_t status = CS_OK;
};

// A thread's gathering buffer and zlib state, kept from one run to the next: the runs are small
// (64 KiB at most), and taking, clearing and setting up those anew for each cost as much as the
// compression. They are listed for the program's life, not kept as objects local to the thread:
// the C library registers such an object's destructor at the thread's first use, and ends the
// program when that registration finds no memory (a save short of memory, on a work thread that
// had not packed before).
struct SPackState
{
    std::vector<uint8_t> pixels;
    codec::BlockPacker packer;
};
std::mutex gPackStatesLock;
std::vector<std::unique_ptr<SPackState>> gPackStates;

// This thread's state; nullptr when it cannot be had.
SPackState *packState()
{
    thread_local SPackState *mine = nullptr;
    if (mine)
        return mine;
    try {
        auto made = std::make_unique<SPackState>();
        const std::lock_guard guard(gPackStatesLock);
        gPackStates.push_back(std::move(made));
        mine = gPackStates.back().get();
    } catch (const std::bad_alloc &) {
    }
    return mine;
}

// writeBlockRun's bytes for the run, compressed ahead with the thread's own state.
void packBlockRun(const CBlockImage &image, const SBlockRun &run, SPackedRun &out)
{
    out.status = CS_OK;
    out.raw = 0;
    out.bytes.clear();
    SPackState *state = packState();
    if (!state) {
        out.status = CS_NO_MEMORY;
        return;
    }
    std::vector<uint8_t> &pixels = state->pixels;
    codec::BlockPacker &packer = state->packer;
    const sSize grid = image.getRepSize();
    if (grid.x <= 0 || gatherBlockPixels(pixels, image, grid, run.count,
                                         {run.first % grid.x, run.first / grid.x}) == 0) {
        out.status = CS_NO_MEMORY;
        return;
    }
    out.raw = uint32_t(pixels.size());
    std::span<const uint8_t> packed;
    const codec::CodecStatus status = packer.pack(pixels.data(), out.raw, packed);
    if (status == codec::CodecStatus::NoMemory) {
        out.status = CS_NO_MEMORY;
        return;
    }
    // No compressed bytes is a failed write: the reader refuses such a run.
    if (status != codec::CodecStatus::Nothing || packed.empty() ||
        packed.size() > size_t(INT32_MAX)) {
        out.status = CS_WRITE_FAILED;
        return;
    }
    try {
        out.bytes.assign(packed.begin(), packed.end());
    } catch (const std::bad_alloc &) {
        out.status = CS_NO_MEMORY;
    }
}

// What writeBlockRun writes, from a run compressed beforehand: the head knows every length at
// once, so nothing is written twice.
uint8_t writePackedRun(QIODevice &stream, const SPackedRun &run, int32_t count)
{
    if (run.status != CS_OK)
        return run.status;
    const uint32_t packed = uint32_t(run.bytes.size());
    const uint32_t padding = chunkPadding(uint64_t(stream.pos()) + kQziRunHeadSize + packed);
    const uint32_t size = kRunHeadRest + packed + padding;
    if (uint8_t r = writeBytes(stream, runHead(size, 1, count, packed, run.raw)))
        return r;
    const QByteArrayView bytes(run.bytes.data(), qsizetype(packed));
    if (uint8_t r = writeBytes(stream, bytes))
        return r;
    return writeZeros(stream, padding);
}

} // namespace

uint8_t writeLayerBlocks(QIODevice &stream, const CBlockImage &image,
                         const QziLayerProgress &onBand)
{
    const std::vector<SBlockRun> runs = blockRunsOf(image);
    std::vector<SPackedRun> packed;
    int32_t unreported = 0;
    const size_t perBand = runsPerBand();
    for (size_t band = 0; band < runs.size(); band += perBand) {
        const size_t n = std::min(perBand, runs.size() - band);
        // The runs' vectors keep their memory from band to band.
        packed.resize(n);
        // Each run is its own zlib stream: they are compressed in any order, written in theirs.
        bool shortOfMemory = false;
        try {
            parallelRanges(int32_t(n), 1, [&](int32_t begin, int32_t end) {
                for (int32_t i = begin; i < end; ++i)
                    if (runs[band + size_t(i)].allocated)
                        packBlockRun(image, runs[band + size_t(i)], packed[size_t(i)]);
            });
            shortOfMemory = std::any_of(packed.begin(), packed.begin() + ptrdiff_t(n),
                                        [](const SPackedRun &p) { return p.status == CS_NO_MEMORY; });
        } catch (const std::bad_alloc &) {
            shortOfMemory = true;
        }
        // A band's runs held at once want some 32 MiB; short of that (a save right after memory
        // ran out), the band is packed and written one run at a time, in one run's memory.
        if (shortOfMemory) {
            packed.clear();
            packed.shrink_to_fit();
        }
        SPackedRun one;
        for (size_t i = 0; i < n; ++i) {
            const SBlockRun &run = runs[band + i];
            if (run.allocated && shortOfMemory)
                packBlockRun(image, run, one);
            const uint8_t r =
                !run.allocated ? writeBackgroundRun(stream, image, run.first, run.count)
                               : writePackedRun(stream, shortOfMemory ? one : packed[i], run.count);
            if (r != CS_OK)
                return r;
            if (run.allocated)
                unreported += run.count;
        }
        const size_t next = band + n;
        if (onBand && next < runs.size() && unreported >= kQziBlocksPerReport) {
            onBand(runs[next].first, image.blockCount());
            unreported = 0;
        }
    }
    return CS_OK;
}

uint8_t writeLayerChunk(QIODevice &stream, const CLayerData &layer,
                        const QziLayerProgress &onBand)
{
    return writeChunkSafely(stream, [&layer, &onBand](QIODevice &s) -> uint8_t {
        if (!layer.imageTC)
            return CS_BAD_BLOCK_SIZE;
        if (uint8_t r = writeLayerHeader(s, layer, nullptr))
            return r;
        if (layer.imageTC->blockUnit() != kBlockSide)
            return CS_BAD_BLOCK_SIZE;
        return writeLayerBlocks(s, *layer.imageTC, onBand);
    });
}

int32_t writeLayerChunks(QIODevice &stream, TPaper &paper, IPaperProgress *progress)
{
    int32_t written = 0;
    for (int32_t i = 0; i <= paper.MaxLayer(); ++i) {
        const CLayerData *ld = paper.getLayerData(i);
        const QString title = ld ? ld->title : QString();
        setFileProgressMessage(progress, title, true);
        const uint8_t r = ld ? writeLayerChunk(stream, *ld, layerProgressOf(progress))
                             : uint8_t(CS_LAYER_NOT_CREATED);
        // A file that takes no more bytes fails every later layer too: the save as a whole
        // reports it.
        if (r != CS_OK && saveStreamFailed(stream))
            break;
        if (r != CS_OK) {
            showWarning(QStringLiteral("%1 (\"%2\") の保存に失敗しました! (err=%3)")
                            .arg(QStringLiteral("レイヤ"), title)
                            .arg(r));
        } else {
            ++written;
        }
        stepProgress(progress);
    }
    return written;
}

bool saveNativeImage(const QString &path, TPaper &paper, uint32_t flags)
{
    try {
        int steps = 0;
        if (flags & kQziThumbnail)
            ++steps;
        if (flags & kQziLayers)
            steps += paper.getLayerCount();
        if ((flags & kQziMasks) && paper.maskMngr().hasMask())
            steps += paper.maskMngr().getMaskCount();
        std::unique_ptr<IPaperProgress> progress = appOpenProgress(
            steps, QStringLiteral("%1保存中 (%2)").arg(QStringLiteral("画像"), fileNameOnly(path)),
            QString());
        std::unique_ptr<QSaveFile> file = tryCreateSaveStream(path);
        if (!file)
            return false;
        // A file with a failed part is dropped whole: the old file stays as it was.
        return writeParts(*file, paper, flags, progress.get()) && commitSaveFile(*file);
    } catch (...) {
        return false;
    }
}

// ---- loading ----

uint8_t readImageHeader(QIODevice &stream, SImageFileHeader &header)
{
    uint8_t b[sizeof(SImageFileHeader)];
    if (!readExactly(stream, b, sizeof b))
        return CS_READ_FAILED;
    SImageFileHeader h;
    h.tag = getAt<uint32_t>(b, 0);
    h.size = getAt<uint32_t>(b, 4);
    if (h.tag != kTagQPIM)
        return CS_BAD_TAG;
    if (h.size != 48)
        return CS_BAD_SIZE;
    h.width = getAt<int32_t>(b, 8);
    h.height = getAt<int32_t>(b, 12);
    h.version = getAt<uint32_t>(b, 16);
    h.writerMajor = getAt<uint16_t>(b, 20);
    h.writerMinor = getAt<uint16_t>(b, 22);
    h.flags = getAt<uint32_t>(b, 24);
    h.canvasColor = getAt<uint32_t>(b, 28);
    h.activeLayer = getAt<int16_t>(b, 32);
    h.activeMask = getAt<int16_t>(b, 34);
    h.dpi = getAt<uint16_t>(b, 36);
    h.layerCount = getAt<int16_t>(b, 40);
    h.layerTotalNum = getAt<int16_t>(b, 42);
    h.maskCount = getAt<int16_t>(b, 44);
    h.maskTotalNum = getAt<int16_t>(b, 46);
    if (h.version > kQziVersion)
        return CS_BAD_VERSION;
    if (h.width < 1 || h.width > kQziMaxSide || h.height < 1 || h.height > kQziMaxSide)
        return CS_TOO_LARGE;
    header = h;
    return CS_OK;
}

SQziParts promisedParts(const SImageFileHeader &h)
{
    SQziParts p;
    p[eQziPart::thumbnail] = (h.flags & kQziThumbnail) ? 1 : 0;
    // A page has a layer at least: a writer that gave its layers gave one or more.
    if (h.flags & kQziLayers)
        p[eQziPart::layers] = (h.flags & kQziLayerInfo) ? std::max<int32_t>(h.layerCount, 1) : 1;
    // A page may have no mask to write: bit 1 alone promises none.
    if ((h.flags & kQziMasks) && (h.flags & kQziMaskInfo))
        p[eQziPart::masks] = std::max<int32_t>(h.maskCount, 0);
    p[eQziPart::events] = (h.flags & kQziEvents) ? 1 : 0;
    return p;
}

uint8_t readImageHeadSize(QIODevice &stream, sSize &docSize)
{
    SImageFileHeader h;
    const uint8_t r = readImageHeader(stream, h);
    if (r == CS_OK)
        docSize = {h.width, h.height};
    return r;
}

namespace {

SOlyHeader parseLayerRecord(const uint8_t *p)
{
    SOlyHeader h;
    h.index = getAt<int32_t>(p, 0);
    h.flags = getAt<uint16_t>(p, 4);
    h.mode = p[6];
    h.trans = p[7];
    h.blkSize = {getAt<int32_t>(p, 8), getAt<int32_t>(p, 12)};
    h.repSize = {getAt<int32_t>(p, 16), getAt<int32_t>(p, 20)};
    h.imgSize = {getAt<int32_t>(p, 24), getAt<int32_t>(p, 28)};
    h.viewPos = {getAt<int32_t>(p, 32), getAt<int32_t>(p, 36)};
    h.viewSize = {getAt<int32_t>(p, 40), getAt<int32_t>(p, 44)};
    h.bgCol = getAt<uint32_t>(p, 48);
    h.nameLength = getAt<uint16_t>(p, 52);
    h.version = getAt<uint16_t>(p, 54);
    h.dither = p[56];
    h.groupLevel = p[57];
    h.underLyrClip = p[58];
    h.dizSeed = getAt<uint32_t>(p, 60);
    h.linkID = getAt<uint16_t>(p, 64);
    return h;
}

int32_t blocksFor(int32_t side)
{
    return (side + kBlockSide - 1) / kBlockSide;
}

uint8_t checkLayerRecord(const SOlyHeader &h, const TPaper &paper)
{
    if (h.mode > kMaxLayerMode)
        return CS_BAD_SIZE;
    if (h.version > 1)
        return CS_BAD_VERSION;
    const auto sideOk = [](int32_t v) { return v >= 1 && v <= kQziMaxLayerSide; };
    if (!sideOk(h.imgSize.x) || !sideOk(h.imgSize.y) || h.repSize.x != blocksFor(h.imgSize.x) ||
        h.repSize.y != blocksFor(h.imgSize.y))
        return CS_BAD_BLOCK_SIZE;
    // A position beyond the reach any page gives its layers and masks is damage, as an impossible
    // size is; one within it is put on the paper (applyLayerRecord).
    if (!isPossibleMaskPos(h.viewPos))
        return CS_BAD_BLOCK_SIZE;
    const CLayerMngr &lm = paper.layerMngr();
    if (h.index < 0 || !lm.canAddLayer())
        return CS_LAYER_NOT_CREATED;
    return CS_OK;
}

void applyLayerRecord(CLayerData &ld, const SOlyHeader &h, const sSize &paperSize)
{
    // A layer always covers the paper it belongs to: a stored view size other than the paper's
    // (which the preview would reduce pixel by pixel) is taken as the paper's.
    ld.viewSize = paperSize;
    ld.viewPos = h.viewPos;
    ld.checkViewPos(true);
    // An image narrower or lower than the paper cannot cover it; the layer lies on the paper
    // where the document put it (a change of resolution leaves it at the paper's right or
    // bottom edge, the view position below 0), which the correction above would move to the
    // top left: it lies between the two edges.
    if (ld.imageTC) {
        const auto onPaper = [](int32_t stored, int32_t image, int32_t paper) {
            return std::clamp(stored, image - paper, 0);
        };
        if (ld.imageTC->width() < paperSize.x)
            ld.viewPos.x = onPaper(h.viewPos.x, ld.imageTC->width(), paperSize.x);
        if (ld.imageTC->height() < paperSize.y)
            ld.viewPos.y = onPaper(h.viewPos.y, ld.imageTC->height(), paperSize.y);
    }
    ld.maskProtected = h.flags & kOlyProtected;
    if (h.flags & kOlyExtended) {
        ld.ditherEnable = h.flags & kOlyDither;
        ld.dither = h.dither;
        ld.setDitherState(h.dizSeed);
    }
    ld.setGroupLevel(h.groupLevel);
    ld.ChangeUnderLyrClip(h.underLyrClip != 0);
    ld.setLinkIndex(h.linkID);
}

uint8_t readLayerTitle(QIODevice &stream, int64_t count, uint32_t version, QString &title)
{
    if (count <= 0) {
        title.clear();
        return CS_OK;
    }
    return version > 1 ? readWideString(stream, count, title)
                       : readAnsiString(stream, count, title);
}

struct SRunHead
{
    uint32_t size = 0;
    int32_t blockW = 0, blockH = 0;
    uint32_t kind = 0;
    int32_t count = 0;
    uint32_t packed = 0, raw = 0;
};

// Moves the stream on to end, at or after its position. A run ends where its data do or a few
// padding bytes on: those are read past, as a seek would drop the file's read buffer each time.
bool skipTo(QIODevice &stream, int64_t end)
{
    const int64_t gap = end - stream.pos();
    if (gap == 0)
        return true;
    char pad[8];
    if (gap > 0 && gap <= int64_t(sizeof pad))
        return readExactly(stream, pad, gap);
    return stream.seek(end);
}

uint8_t readRunHead(QIODevice &stream, SRunHead &run, int64_t &start, const SQziReadContext &ctx)
{
    start = stream.pos();
    uint8_t b[kQziRunHeadSize];
    if (!readExactly(stream, b, sizeof b))
        return CS_READ_FAILED;
    if (getAt<uint32_t>(b, 0) != kTagQBIM)
        return CS_BAD_TAG;
    run.size = getAt<uint32_t>(b, 4);
    run.blockW = getAt<int32_t>(b, 8);
    run.blockH = getAt<int32_t>(b, 12);
    run.kind = b[16];
    run.count = getAt<int32_t>(b, 20);
    run.packed = getAt<uint32_t>(b, 24);
    run.raw = getAt<uint32_t>(b, 28);
    if (start + kChunkHeaderSize + int64_t(run.size) > ctx.fileSize || run.size < kRunHeadRest)
        return CS_PAST_END;
    if (run.blockW != kBlockSide || run.blockH != kBlockSide)
        return CS_BAD_BLOCK_SIZE;
    if (run.kind != 1 && run.kind != 2)
        return CS_BAD_RUN_KIND;
    if (run.count <= 0)
        return CS_EMPTY_BLOCK_RUN;
    return CS_OK;
}

// A pixel run's checks and its compressed bytes; the stream is left at the run's end.
uint8_t readPixelRun(QIODevice &stream, const SRunHead &run, int64_t runEnd,
                     std::vector<uint8_t> &packed)
{
    if (run.count > kQziRunMaxBlocks || uint64_t(run.count) * kBlockBytes != run.raw ||
        run.packed < 1 || run.packed > run.size - kRunHeadRest)
        return CS_RUN_LENGTHS;
    packed.resize(run.packed);
    if (!readExactly(stream, packed.data(), run.packed))
        return CS_READ_FAILED;
    return skipTo(stream, runEnd) ? uint8_t(CS_OK) : uint8_t(CS_SEEK_FAILED);
}

uint8_t unpackPixelRun(const std::vector<uint8_t> &packed, std::span<uint8_t> blocks)
{
    switch (codec::codecDecompress(packed, blocks)) {
    case codec::CodecStatus::Nothing:
        return CS_OK;
    case codec::CodecStatus::NoMemory: // the unpacker's own state could not be had
        return CS_NO_MEMORY;
    default:
        return CS_BAD_BLOCK_DATA;
    }
}

// Every block committed and given its bytes: the plain placing, which a finished layer's
// shrinkMemory later thins out.
uint8_t placeBlocks(CBlockImage &image, int32_t first, int32_t count, const uint8_t *blocks)
{
    for (int32_t i = 0; i < count; ++i) {
        SBlockPack &pack = image.blockAt(first + i);
        if (!image.commitBlockToOverwrite(pack))
            return CS_NO_BLOCK;
        std::memcpy(pack.vAddr.get(), blocks + size_t(i) * kBlockBytes, kBlockBytes);
    }
    return CS_OK;
}

// The colour of an unpacked block whose pixels are all alike, or nothing.
std::optional<uint32_t> uniformColorOf(const uint8_t *block)
{
    const uint32_t first = getAt<uint32_t>(block, 0);
    for (uint32_t k = 4; k < kBlockBytes; k += 4)
        if (getAt<uint32_t>(block, k) != first)
            return std::nullopt;
    return first;
}

uint8_t placePixelRun(QIODevice &stream, const SRunHead &run, CBlockImage &image, int32_t first,
                      int64_t runEnd)
{
    std::vector<uint8_t> packed;
    if (uint8_t r = readPixelRun(stream, run, runEnd, packed))
        return r;
    std::vector<uint8_t> blocks(size_t(run.count) * kBlockBytes);
    if (uint8_t r = unpackPixelRun(packed, blocks))
        return r;
    return placeBlocks(image, first, run.count, blocks.data());
}

// A colour run's colours, a block's each; the stream is left at the run's end.
uint8_t readColorRun(QIODevice &stream, const SRunHead &run, int64_t runEnd,
                     std::vector<uint8_t> &colors)
{
    const uint64_t bytes = uint64_t(run.count) * 4;
    if (bytes > run.size - kRunHeadRest)
        return CS_RUN_LENGTHS;
    colors.resize(bytes);
    if (!readExactly(stream, colors.data(), int64_t(bytes)))
        return CS_READ_FAILED;
    if (!skipTo(stream, runEnd))
        return CS_SEEK_FAILED;
    return CS_OK;
}

void applyColorRun(CBlockImage &image, int32_t first, int32_t count, const uint8_t *colors)
{
    for (int32_t i = 0; i < count; ++i) {
        SBlockPack &pack = image.blockAt(first + i);
        const uint32_t col = getAt<uint32_t>(colors, size_t(i) * 4);
        pack.bgCol.all = col;
        if (pack.commit) {
            for (uint32_t k = 0; k < kBlockBytes; k += 4)
                putAt<uint32_t>(static_cast<uint8_t *>(pack.vAddr.get()), k, col);
        }
    }
}

uint8_t placeColorRun(QIODevice &stream, const SRunHead &run, CBlockImage &image, int32_t first,
                      int64_t runEnd)
{
    std::vector<uint8_t> colors;
    if (uint8_t r = readColorRun(stream, run, runEnd, colors))
        return r;
    applyColorRun(image, first, run.count, colors.data());
    return CS_OK;
}

} // namespace

// Space for a band's runs unpacked: a run's most blocks for each piece of the band a thread takes
// (a piece's runs unpack one after another into it, and it stays in the cache for the copy into
// the blocks), and the colour each block of a run may have. The bytes are not cleared: each
// run's unpacking writes them before anything reads them.
struct SQziBandSpace
{
    static constexpr size_t kRunBytes = size_t(kQziRunMaxBlocks) * kBlockBytes;

    // Room for the colours of runs runs and for pieces pieces; throws std::bad_alloc when it
    // cannot be had.
    void reserveFor(size_t runs, size_t pieces)
    {
        if (runs * size_t(kQziRunMaxBlocks) > uniform.size())
            uniform.resize(runs * size_t(kQziRunMaxBlocks));
        if (pieces <= scratchPieces)
            return;
        uint8_t *more = allocMaybeLargePages(pieces * kRunBytes);
        if (!more)
            throw std::bad_alloc();
        scratch.reset(more);
        scratchPieces = pieces;
    }
    uint8_t *pieceScratch(size_t i) { return scratch.get() + i * kRunBytes; }
    // Cleared sums of words words for each of pieces pieces (a thumbnail's, see
    // SQziPreviewGather); throws std::bad_alloc when they cannot be had.
    uint32_t *clearedPieceSums(size_t pieces, size_t words)
    {
        if (pieceSums.size() < pieces * words)
            pieceSums.resize(pieces * words);
        std::fill_n(pieceSums.begin(), pieces * words, 0u);
        return pieceSums.data();
    }
    // Run i's blocks' colours, where they have one each.
    std::optional<uint32_t> *runUniform(size_t i)
    {
        return uniform.data() + i * size_t(kQziRunMaxBlocks);
    }

  private:
    struct Free
    {
        void operator()(uint8_t *p) const noexcept { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> scratch;
    std::vector<std::optional<uint32_t>> uniform;
    std::vector<uint32_t> pieceSums;
    size_t scratchPieces = 0;
};

namespace {

// Runs read ahead of their unpacking, which then goes over every thread at once. They are placed
// in file order and stop at the first that fails, as if each had been placed on reading. A
// colour run waits with them: a layer's runs of pixels and of colours alternate, and placing the
// pixel runs at each colour run would leave the threads a run or two at a time.
struct SPendingRun
{
    int32_t first = 0;
    int32_t count = 0;
    bool colors = false;
    std::vector<uint8_t> bytes; // as read: a pixel run's compressed blocks, or a colour run's colours
};

// Where giving memory to a band's blocks stopped: every block of the pixel runs before block
// `block` of run `run` has it; run is the band's size when none failed.
struct SBandTaken
{
    size_t run = 0;
    int32_t block = 0;

    // How many of run i's count blocks hold memory taken for the band.
    int32_t heldIn(size_t i, int32_t count) const { return i < run ? count : i == run ? block : 0; }
};

// Memory for every block of the band's pixel runs, taken in file order on this thread (block
// memory is taken on no other), before the runs are unpacked: the work threads then copy each
// block in while its unpacked bytes are still in their cache. fresh marks the blocks that held
// none before (a block found of one colour, or of a run that is not placed, gives it back
// untouched). Stops at the first block that cannot have memory.
SBandTaken takeBandBlocks(CBlockImage &image, const std::vector<SPendingRun> &band, uint8_t *fresh)
{
    for (size_t i = 0; i < band.size(); ++i) {
        const SPendingRun &run = band[i];
        for (int32_t k = 0; k < run.count && !run.colors; ++k) {
            SBlockPack &pack = image.blockAt(run.first + k);
            fresh[i * size_t(kQziRunMaxBlocks) + size_t(k)] = pack.commit ? 0 : 1;
            if (!image.commitBlockToOverwrite(pack))
                return {i, k};
        }
    }
    return {band.size(), 0};
}

// The memory of the run's blocks when every one was given fresh memory for the band and those
// lie one after another: the run is then unpacked straight into them, sparing the copy from the
// piece's room. A run that fails gives all of it back, as it would its copies; nullptr otherwise.
uint8_t *freshRunMemory(CBlockImage &image, const SPendingRun &run, int32_t held,
                        const uint8_t *fresh)
{
    if (held != run.count || held <= 0)
        return nullptr;
    auto *base = static_cast<uint8_t *>(image.blockAt(run.first).vAddr.get());
    for (int32_t k = 0; k < held; ++k)
        if (!fresh[k] ||
            static_cast<uint8_t *>(image.blockAt(run.first + k).vAddr.get()) !=
                base + size_t(k) * kBlockBytes)
            return nullptr;
    return base;
}

// A piece's part of the thumbnail gathered: its own sums, added to the layer's once the band is
// placed. None where the layer's thumbnail is not gathered.
struct SPieceGather
{
    SQziPreviewGather *preview = nullptr;
    uint32_t *sums = nullptr;
};

// Unpacks a piece of the band's runs into scratch, one after another, and copies each block
// that was given memory in, but for a fresh block of one colour, which is to give it back (its
// colour is noted for the caller). Each block copied in is added to the piece's thumbnail sums
// while its bytes are at hand.
void unpackRunsInto(CBlockImage &image, const std::vector<SPendingRun> &band, size_t begin,
                    size_t end, const SBandTaken &taken, const uint8_t *fresh, uint8_t *scratch,
                    SQziBandSpace &space, std::vector<uint8_t> &status, SPieceGather gather)
{
    for (size_t i = begin; i < end; ++i) {
        const SPendingRun &run = band[i];
        if (run.colors)
            continue;
        const int32_t held = taken.heldIn(i, run.count);
        uint8_t *direct = freshRunMemory(image, run, held, fresh + i * size_t(kQziRunMaxBlocks));
        uint8_t *into = direct ? direct : scratch;
        status[i] = unpackPixelRun(run.bytes, {into, size_t(run.count) * kBlockBytes});
        if (status[i] != CS_OK)
            continue;
        std::optional<uint32_t> *uniform = space.runUniform(i);
        for (int32_t k = 0; k < held; ++k) {
            const uint8_t *from = into + size_t(k) * kBlockBytes;
            uniform[k] = uniformColorOf(from);
            if (!direct && (!uniform[k] || !fresh[i * size_t(kQziRunMaxBlocks) + size_t(k)]))
                std::memcpy(image.blockAt(run.first + k).vAddr.get(), from, kBlockBytes);
            if (gather.sums) {
                gather.preview->plan->addBlock(gather.sums, run.first + k,
                                               reinterpret_cast<const uint32_t *>(from));
                gather.preview->added[size_t(run.first + k)] = 1;
            }
        }
    }
}

// A pixel run's blocks given memory for the band, once the band is unpacked: a placed run's
// fresh blocks of one colour give theirs back and take the colour, as shrinkMemory would leave
// them; a run not placed gives back all its fresh blocks had (they show their colour as before).
void settleRunBlocks(CBlockImage &image, const SPendingRun &run, int32_t held, const uint8_t *fresh,
                     const std::optional<uint32_t> *uniform, bool placed)
{
    for (int32_t k = 0; k < held; ++k) {
        SBlockPack &pack = image.blockAt(run.first + k);
        if (!fresh[k] || (placed && !uniform[k]))
            continue;
        image.decommitBlock(pack);
        if (placed)
            pack.bgCol.all = *uniform[k];
    }
}

// The band's pieces' thumbnail sums, cleared; nullptr (and the thumbnail no longer gathered)
// where they cannot be had.
uint32_t *pieceSumsFor(SQziPreviewGather *preview, SQziBandSpace &space, size_t pieces)
{
    if (!preview || !preview->whole)
        return nullptr;
    try {
        return space.clearedPieceSums(pieces, preview->plan->words());
    } catch (const std::bad_alloc &) {
        preview->whole = false;
        return nullptr;
    }
}

// The band's pieces' sums added to the layer's, when every run of the band was placed.
void addPieceSums(SQziPreviewGather &preview, const uint32_t *pieceSums, size_t pieces, bool placed)
{
    if (!placed) {
        preview.whole = false;
        return;
    }
    const size_t words = preview.plan->words();
    for (size_t p = 0; p < pieces; ++p)
        for (size_t k = 0; k < words; ++k)
            preview.sums[k] += pieceSums[p * words + k];
}

uint8_t placePendingRuns(CBlockImage &image, std::vector<SPendingRun> &band, SQziBandSpace &space,
                         SQziPreviewGather *preview)
{
    // A few pieces a thread, each of whole runs: a piece's scratch is the one given to its first
    // run's place in a grain (pieces are at least a grain apart).
    const int32_t pieces = 4 * workThreads();
    const int32_t grain = std::max<int32_t>(1, (int32_t(band.size()) + pieces - 1) / pieces);
    space.reserveFor(band.size(), (band.size() + size_t(grain) - 1) / size_t(grain));
    std::vector<uint8_t> status(band.size(), CS_OK);
    std::vector<uint8_t> fresh(band.size() * size_t(kQziRunMaxBlocks), 0);
    // Views for most of the blocks the band covers: they are made in large pages.
    if (!band.empty()) {
        int64_t pixelBlocks = 0;
        for (const SPendingRun &run : band)
            pixelBlocks += run.colors ? 0 : run.count;
        if (2 * pixelBlocks > int64_t(band.back().first) + band.back().count - band.front().first)
            image.takeViewsInLargePages();
    }
    const SBandTaken taken = takeBandBlocks(image, band, fresh.data());
    // A piece's blocks' fresh memory (in large pages, in the order taken) is then mostly its
    // own: two threads touching one large page first at once would each have the system clear
    // a page.
    const size_t unpacked = std::min(band.size(), taken.run + 1);
    const size_t unpackedPieces = (unpacked + size_t(grain) - 1) / size_t(grain);
    uint32_t *pieceSums = pieceSumsFor(preview, space, unpackedPieces);
    parallelRanges(int32_t(unpacked), grain, [&](int32_t begin, int32_t end) {
        const size_t piece = size_t(begin / grain);
        const SPieceGather gather{
            preview, pieceSums ? pieceSums + piece * preview->plan->words() : nullptr};
        unpackRunsInto(image, band, size_t(begin), size_t(end), taken, fresh.data(),
                       space.pieceScratch(piece), space, status, gather);
    });
    // Placed in file order up to the first run that fails to unpack or to have memory.
    uint8_t r = CS_OK;
    for (size_t i = 0; i < band.size(); ++i) {
        const SPendingRun &run = band[i];
        if (r == CS_OK)
            r = status[i];
        if (run.colors && r == CS_OK)
            applyColorRun(image, run.first, run.count, run.bytes.data());
        else if (!run.colors)
            settleRunBlocks(image, run, taken.heldIn(i, run.count),
                            fresh.data() + i * size_t(kQziRunMaxBlocks), space.runUniform(i),
                            r == CS_OK);
        if (i == taken.run && r == CS_OK)
            r = CS_NO_BLOCK;
    }
    if (pieceSums)
        addPieceSums(*preview, pieceSums, unpackedPieces, r == CS_OK);
    band.clear();
    return r;
}

} // namespace

namespace {

// A run's head, checked against the image and the blocks that remain; runEnd receives where the
// run ends in the file.
uint8_t readRunStart(QIODevice &stream, const CBlockImage &image, int32_t first, int32_t remaining,
                     SRunHead &run, int64_t &runEnd, const SQziReadContext &ctx)
{
    int64_t start = 0;
    if (uint8_t r = readRunHead(stream, run, start, ctx))
        return r;
    if (image.blockUnit() != kBlockSide || image.getUnitBytes() != kBlockBytes)
        return CS_BAD_BLOCK_SIZE;
    if (run.count > remaining || first < 0 || int64_t(first) + run.count > image.blockCount())
        return CS_RUN_LENGTHS;
    runEnd = start + kChunkHeaderSize + int64_t(run.size);
    return CS_OK;
}

// The next run into the band; the band is placed when full.
uint8_t readRunInto(QIODevice &stream, CBlockImage &image, const SRunHead &run, int64_t runEnd,
                    int32_t first, std::vector<SPendingRun> &band, size_t perBand,
                    SQziBandSpace &space, SQziPreviewGather *preview)
{
    const bool colors = run.kind != 1;
    band.push_back({first, run.count, colors, {}});
    std::vector<uint8_t> &bytes = band.back().bytes;
    if (uint8_t r = colors ? readColorRun(stream, run, runEnd, bytes)
                           : readPixelRun(stream, run, runEnd, bytes)) {
        band.pop_back();
        return r;
    }
    return band.size() < perBand ? uint8_t(CS_OK) : placePendingRuns(image, band, space, preview);
}

} // namespace

uint8_t readBlockRunChunk(QIODevice &stream, CBlockImage &image, int32_t first, int32_t remaining,
                          int32_t &count, const SQziReadContext &ctx)
{
    count = 0;
    SRunHead run;
    int64_t runEnd = 0;
    if (uint8_t r = readRunStart(stream, image, first, remaining, run, runEnd, ctx))
        return r;
    const uint8_t r = run.kind == 1 ? placePixelRun(stream, run, image, first, runEnd)
                                    : placeColorRun(stream, run, image, first, runEnd);
    if (r == CS_OK)
        count = run.count;
    return r;
}

uint8_t readLayerBlocks(QIODevice &stream, CBlockImage &image, const sSize &grid,
                        const SQziReadContext &ctx, const QziLayerProgress &onBand,
                        SQziPreviewGather *preview)
{
    int32_t remaining = grid.x * grid.y;
    int32_t current = 0;
    int32_t unreported = 0;
    const size_t perBand = runsPerReadBand(remaining);
    std::vector<SPendingRun> band;
    if (!ctx.bandSpace)
        ctx.bandSpace = std::make_shared<SQziBandSpace>();
    SQziBandSpace &space = *ctx.bandSpace;
    uint8_t r = CS_OK;
    try {
        while (remaining > 0 && r == CS_OK) {
            SRunHead run;
            int64_t runEnd = 0;
            r = readRunStart(stream, image, current, remaining, run, runEnd, ctx);
            if (r == CS_OK)
                r = readRunInto(stream, image, run, runEnd, current, band, perBand, space, preview);
            // A refused run's count is the file's, unchecked: no sum is made of it.
            if (r != CS_OK)
                break;
            current += run.count;
            remaining -= run.count;
            if (run.kind == 1)
                unreported += run.count;
            // An empty band: every pixel run read so far is unpacked and placed.
            if (onBand && remaining > 0 && band.empty() && unreported >= kQziBlocksPerReport) {
                onBand(current, image.blockCount());
                unreported = 0;
            }
        }
    } catch (...) {
        // The runs read before the failure are kept, as they would have been one by one.
        if (preview)
            preview->whole = false;
        try {
            placePendingRuns(image, band, space, nullptr);
        } catch (...) {
        }
        throw;
    }
    // A run that fails to unpack came before any failure met while reading on.
    const uint8_t placed = placePendingRuns(image, band, space, preview);
    return placed != CS_OK ? placed : r;
}

namespace {

// The gathering of a layer's thumbnail by plan; none (the thumbnail drawn from the image once
// read) without a plan or without memory for its sums.
SQziPreviewGather previewGatherOf(const CSmallenSums *plan, const CBlockImage &image)
{
    SQziPreviewGather g;
    if (!plan)
        return g;
    try {
        g.sums.assign(plan->words(), 0u);
        g.added.assign(size_t(image.blockCount()), 0);
        g.plan = plan;
    } catch (const std::bad_alloc &) {
        return {};
    }
    return g;
}

} // namespace

uint8_t readLayerChunk(QIODevice &stream, TPaper &paper, uint32_t chunkSize, SQziReadContext &ctx)
{
    try {
        if (chunkSize < uint32_t(kLayerRecordSize))
            return CS_BAD_SIZE;
        uint8_t b[kLayerRecordSize];
        if (!readExactly(stream, b, sizeof b))
            return CS_READ_FAILED;
        const SOlyHeader h = parseLayerRecord(b);
        if (uint8_t r = checkLayerRecord(h, paper))
            return r;
        // A layer skipped before this one leaves its place empty: the record goes on top.
        const int32_t at = std::min(h.index, paper.getLayerCount());
        if (at < 0)
            return CS_LAYER_NOT_CREATED;
        const int32_t idx = CreateLayer(paper, at, h.imgSize.x, h.imgSize.y, TLayerMode(h.mode),
                                        h.trans, h.flags & kOlyVisible);
        CLayerData *ld = paper.getLayerData(idx);
        // The record was checked and its place is valid: only memory can fail here.
        if (idx < 0 || !ld || !ld->imageTC)
            return CS_NO_MEMORY;
        applyLayerRecord(*ld, h, paper.m_paperSize);
        QString title;
        if (uint8_t r = readLayerTitle(stream, int64_t(chunkSize) - kLayerRecordSize,
                                       ctx.fileVersion, title))
            return r;
        ld->title = title;
        setFileProgressMessage(ctx.progress, title, false);
        // A layer without its thumbnail is not the page as saved: the open is refused.
        if (!ResizePreview(paper, idx))
            return CS_NO_MEMORY;
        // The thumbnail is gathered from the blocks as they are placed, while they are still in
        // the cache: drawn once the layer is read, it would read the whole layer from memory
        // again.
        const std::unique_ptr<CSmallenSums> plan = ld->previewSums();
        SQziPreviewGather gather = previewGatherOf(plan.get(), *ld->imageTC);
        const uint8_t r = readLayerBlocks(stream, *ld->imageTC, h.repSize, ctx,
                                          layerProgressOf(ctx.progress),
                                          gather.plan ? &gather : nullptr);
        if (r == CS_OK)
            ld->imageTC->shrinkMemory();
        else
            ld->imageTC->setupTraceRect();
        if (r == CS_OK && gather.plan && gather.whole) {
            plan->addRest(gather.sums.data(), *ld->imageTC, gather.added.data());
            plan->draw(*ld->previewTC, gather.sums.data());
        } else {
            ld->updatePreview();
        }
        stepProgress(ctx.progress);
        return r;
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

namespace {

struct SChunkWalk
{
    int32_t unknownCount = 0;
    uint32_t unknownTag = 0;
    bool badEventBlock = false;
    // Whether the chunk just handled was a layer read whole: a block run met next belonged to it
    // (its record counted fewer blocks than it holds), and it was not whole after all.
    bool afterWholeLayer = false;
    // The warning of a layer that the end of the file cut short (-1: none): the warning of the
    // stopped reading says it with the file's name, in its place.
    qsizetype cutLayerWarning = -1;
};

// Whether status says the file ended before what it was reading.
bool isCutShort(uint8_t status)
{
    return status == CS_READ_FAILED || status == CS_SEEK_FAILED || status == CS_PAST_END;
}

// Whether a part's failure was memory running short (a layer or a mask whose checked record
// could not be made, a block that could not be had): the file is not to blame, and the open is
// refused whole instead of salvaged.
bool isShortage(uint8_t status)
{
    switch (status) {
    case CS_NO_MEMORY:
    case CS_NO_BLOCK:
    case CS_MASK_NOT_MADE:
    case CS_MASK_NO_BLOCK:
    case CS_MASK_NOT_ADDED:
        return true;
    default:
        return false;
    }
}

uint8_t readEventChunk(QIODevice &stream, TPaper &paper, int64_t start, SQziReadContext &ctx,
                       SChunkWalk &walk)
{
    setFileProgressMessage(ctx.progress, QStringLiteral("イベントデータ"), false);
    CEventMngr &ev = paper.eventMngr();
    if (!stream.seek(start))
        return CS_SEEK_FAILED;
    const uint8_t r = readNativeEvents(stream, paper, ctx.progress);
    if (isShortage(r))
        return r;
    if (r != CS_OK) {
        if (r == CS_BAD_EVENT_BLOCK) {
            walk.badEventBlock = true;
            ctx.warnings << QStringLiteral("不正なイベントブロックは読み込めません!");
        } else {
            ctx.warnings << QStringLiteral(
                "イベントデータ部の読み込みに失敗しました!\rイベントは破棄されました。");
        }
        ev.stopRecording();
        return r;
    }
    if (!ev.startRecordingContinue(true)) {
        ctx.warnings << QStringLiteral(
            "イベント追記モードに移行できませんでした!\r以降のイベントは記録されません...");
        ev.stopRecording();
    }
    return CS_OK;
}

// Keeps the first failure that lost part of the file.
void noteDamage(SQziReadContext &ctx, uint8_t status)
{
    if (ctx.damage == CS_OK)
        ctx.damage = status;
}

// The part of the file a chunk begins; none for the runs inside a part and for unknown tags.
std::optional<eQziPart> partOf(uint32_t tag)
{
    switch (tag) {
    case kTagQTNL:
        return eQziPart::thumbnail;
    case kTagQLYR:
        return eQziPart::layers;
    case kTagQMSK:
        return eQziPart::masks;
    case kTagQEVP:
    case kTagQEVS:
        return eQziPart::events;
    default:
        return std::nullopt;
    }
}

// Whether the file gave every part its header promised: 0, else 9 when it ended before the first
// part it lacks (nothing of a later part came), or 16 when a later part came in its place.
uint8_t heldToPromises(const SQziReadContext &ctx)
{
    for (int p = 0; p < kQziPartCount; ++p) {
        if (ctx.met.count[p] >= ctx.promised.count[p])
            continue;
        for (int later = p + 1; later < kQziPartCount; ++later)
            if (ctx.met.count[later] > 0)
                return CS_BAD_TAG;
        return CS_READ_FAILED;
    }
    return CS_OK;
}

uint8_t dispatchChunk(QIODevice &stream, TPaper &paper, const SChunkHeader &head, int64_t start,
                      SQziReadContext &ctx, SChunkWalk &walk)
{
    const uint32_t tag = head.tag;
    const bool afterWholeLayer = std::exchange(walk.afterWholeLayer, false);
    if (const std::optional<eQziPart> part = partOf(tag))
        ++ctx.met[*part];
    if (tag == kTagQLYR) {
        const uint8_t r = readLayerChunk(stream, paper, head.size, ctx);
        if (r == CS_OK)
            ++ctx.wholeLayers;
        walk.afterWholeLayer = r == CS_OK;
        if (r != CS_OK && !isShortage(r)) {
            noteDamage(ctx, r);
            if (isCutShort(r) && walk.cutLayerWarning < 0)
                walk.cutLayerWarning = ctx.warnings.size();
            ctx.warnings << QStringLiteral("%1の読み込みに失敗しました! (err=%2)")
                                .arg(QStringLiteral("レイヤ"))
                                .arg(r);
        }
        return r;
    }
    if (tag == kTagQMSK) {
        SMaskProgress mp;
        if (ctx.progress) {
            IPaperProgress *p = ctx.progress;
            mp.setMsg2 = [p](const QString &t) {
                p->setMessage(QStringLiteral("%1をロードしています...").arg(t));
            };
            mp.incStep = [p](int32_t n) { p->step(n); };
        }
        const SMaskReadTarget target{&paper.maskMngr(), paper.m_paperSize,
                                     uint16_t(ctx.fileVersion)};
        uint8_t r;
        try {
            r = readMaskRecord(stream, target, head.size, &mp);
        } catch (const std::bad_alloc &) {
            r = CS_NO_MEMORY;
        } catch (...) {
            r = CS_EXCEPTION;
        }
        if (r != CS_OK && !isShortage(r)) {
            noteDamage(ctx, r);
            ctx.warnings << QStringLiteral("%1の読み込みに失敗しました! (err=%2)")
                                .arg(QStringLiteral("マスク"))
                                .arg(r);
        }
        return r;
    }
    if (tag == kTagQEVP || tag == kTagQEVS) {
        const uint8_t r = readEventChunk(stream, paper, start, ctx, walk);
        if (r != CS_OK)
            noteDamage(ctx, r);
        return r;
    }
    if (tag == kTagQTNL)
        return CS_THUMBNAIL_SKIPPED;
    // A run met outside its layer, mask or events is part of the file that is not on the page
    // (a layer whose record gives fewer blocks than its runs hold is read sheared, and its last
    // runs are met here).
    if (tag == kTagQBIM || tag == kTagQBMK || tag == kTagQBEV) {
        if (tag == kTagQBIM && afterWholeLayer)
            --ctx.wholeLayers;
        const uint8_t r = tag == kTagQBEV && walk.badEventBlock ? uint8_t(CS_BAD_EVENT_BLOCK)
                                                                 : uint8_t(CS_BLOCK_OUT_OF_PLACE);
        noteDamage(ctx, r);
        return r;
    }
    ++walk.unknownCount;
    walk.unknownTag = tag;
    return CS_BAD_TAG;
}

} // namespace

uint8_t readImageChunks(QIODevice &stream, TPaper &paper, SQziReadContext &ctx)
{
    SChunkWalk walk;
    uint8_t status = CS_OK;
    while (stream.pos() < ctx.fileSize) {
        const int64_t start = stream.pos();
        SChunkHeader head;
        if (readChunkHeader(stream, head) != CS_OK) {
            status = CS_READ_FAILED;
            noteDamage(ctx, status);
            break;
        }
        // A chunk that cannot be all there is refused before any of it is read.
        if (start + kChunkHeaderSize + int64_t(head.size) > ctx.fileSize) {
            status = CS_PAST_END;
            noteDamage(ctx, status);
            break;
        }
        status = dispatchChunk(stream, paper, head, start, ctx, walk);
        if (status == CS_OK)
            continue;
        // Short of memory the page is not read on in part: the open is refused.
        if (isShortage(status))
            return CS_NO_MEMORY;
        const uint8_t s = skipChunk(stream, start, head);
        if (s != CS_OK) {
            status = s;
            noteDamage(ctx, status);
            break;
        }
    }
    // A file that reached its end whole may still hold less than its header promised: a file cut
    // where a chunk began reads as if whole.
    if (!isCutShort(status)) {
        if (const uint8_t broken = heldToPromises(ctx)) {
            status = broken;
            noteDamage(ctx, status);
        }
    }
    // Reading stopped at the end of the file: its warning names the file and what was read.
    if (status != CS_OK && walk.cutLayerWarning >= 0)
        ctx.warnings.removeAt(walk.cutLayerWarning);
    if (walk.unknownCount > 0)
        ctx.warnings << QStringLiteral("%1個の未知のデータブロックを無視しました!  (id = %2)")
                            .arg(walk.unknownCount)
                            .arg(chunkTagName(walk.unknownTag));
    return status;
}

namespace {

// Masks after the chunks: an empty one when none was read, else the header's current one with its
// outline and the selection state.
// False when memory runs short.
bool finishMasks(TPaper &paper, const SImageFileHeader &h)
{
    CMaskMngr &masks = paper.maskMngr();
    if (!masks.hasMask()) {
        if (masks.insertMask(0) < 0)
            return false;
        masks.setCurIndex(0);
        masks.resetTotalNum(0); // after the insert, which may count itself
        return true;
    }
    masks.setCurIndex(masks.chkIndex(h.activeMask) ? h.activeMask : 0);
    // A selection with nothing on the paper has no outline: the page opens with it where it was.
    if (masks.createAnts(paper.m_paperSize, -1) == eOutcome::shortOfMemory)
        return false;
    if (h.flags & kQziMaskShown)
        paper.bVisMask = true;
    if (h.flags & kQziMaskEnabled)
        paper.bEnbMask = true;
    return true;
}

// The warning of a reading that had to stop, or of a file that lost part of itself: which file,
// why (the first loss, else what stopped the reading), and, when part of it was lost, what its
// parts said of themselves, how much of the page is there and that a save will ask for a name
// (the salvage keeps no path).
QString stoppedReadingText(const QString &path, uint8_t status, const SQziReadContext &ctx,
                           int32_t layersRead, int32_t layersStored)
{
    const uint8_t why = ctx.damage != CS_OK ? ctx.damage : status;
    QString text = QStringLiteral("%1\r読み込み中にエラーが検出されました! (err=%2)\r%3")
                       .arg(path)
                       .arg(why)
                       .arg(isCutShort(why) ? QStringLiteral("ファイルが途中で切れています")
                                            : QStringLiteral("ファイルの内容が壊れています"));
    if (ctx.damage == CS_OK)
        return text;
    for (const QString &said : ctx.warnings) {
        text += u'\r';
        text += said;
    }
    text += u'\r';
    if (layersStored <= 0)
        text += QStringLiteral("読み込めたのはページの一部だけです。");
    else if (layersRead >= layersStored)
        text += QStringLiteral("レイヤは全 %1 枚とも読み込めました。").arg(layersStored);
    else
        text += QStringLiteral("読み込めたのはレイヤ %1 枚 (全 %2 枚) だけです。")
                    .arg(layersRead)
                    .arg(layersStored);
    text += QStringLiteral("保存するときは新しい名前を尋ねます。");
    return text;
}

uint8_t loadBody(QIODevice &stream, TPaper &paper, const SImageFileHeader &h, const QString &path,
                 SQziReadContext &ctx)
{
    TFlowImage *flow = paper.owner() ? paper.owner()->flow() : nullptr;
    // The paper's buffers take their time on a large paper: the window is repainted between them,
    // its line left empty until the first layer names itself.
    const PaperPulse pulse = [progress = ctx.progress] {
        if (progress)
            progress->setMessage(QString());
    };
    if (!EventEditCreate(paper, path, flow, h.width, h.height, h.dpi,
                         (h.flags & kQziCanvasHidden) != 0, true, pulse))
        return CS_LAYER_NOT_CREATED;
    paper.bVisBGPat = (h.flags & kQziBGPattern) != 0;
    // Anew: the layer just made goes, and so would any a reused document still held.
    while (paper.getLayerCount() > 0)
        DeleteLayer(paper, paper.getLayerCount() - 1);
    changePaperColor(paper, h.canvasColor);
    paper.maskMngr().deleteAll();

    const uint8_t r = readImageChunks(stream, paper, ctx);
    if (isShortage(r))
        return r;
    // A file that lost part of itself is one warning, whatever its parts had to say.
    if (r != CS_OK || ctx.damage != CS_OK) {
        const QString text = stoppedReadingText(path, r, ctx, ctx.wholeLayers,
                                                (h.flags & kQziLayers) ? h.layerCount : 0);
        if (ctx.damage != CS_OK)
            ctx.warnings.clear();
        ctx.warnings << text;
    }
    if (h.flags & kQziLayerInfo)
        paper.layerMngr().setTotalNum(h.layerTotalNum);
    if (h.flags & kQziMaskInfo)
        paper.maskMngr().resetTotalNum(h.maskTotalNum);
    if (paper.getLayerCount() == 0) {
        const int32_t idx = CreateLayer(paper, 0, TLayerMode::LM_STD, 255, true);
        if (CLayerData *ld = paper.getLayerData(idx)) {
            paper.layerMngr().setDefaultCaption(idx, 1);
            ld->imageTC->clearImage(ld->mode);
            ld->updatePreview();
        }
    }
    if (!finishMasks(paper, h))
        return CS_NO_MEMORY;
    // What was salvaged of a damaged file is not that file: it gets no path, so that a save asks
    // for a name instead of replacing the file with less.
    if (ctx.damage != CS_OK)
        paper.m_filename.clear();
    const int32_t active = paper.layerMngr().chkIndex(h.activeLayer) ? h.activeLayer : 0;
    // The work image holds the active layer, or the page is not open whole.
    setActiveLayer(paper, nullptr, active);
    if (flow && !paper.setFlow(*flow, active, true))
        return CS_NO_MEMORY;
    if (IPaperOwner *o = paper.owner()) {
        o->updateLayerView();
        o->updateMaskView();
    }
    // Copying the active layer into the work image and composing the display each take a
    // moment on a large paper: the window is repainted between the two.
    pulse();
    // The display shows the loaded layers (a thumbnail saved next is made from it), unless the
    // caller composes it itself.
    if (ctx.composeDisplay)
        UpdateVRAM(paper, false, false);
    eventBeginRecording(paper);
    return CS_OK;
}

} // namespace

uint8_t loadNativeImage(QIODevice &stream, const QString &path, TPaper &paper, uint8_t *damage,
                        bool composeDisplay)
{
    if (damage)
        *damage = CS_OK;
    try {
        SImageFileHeader h;
        if (uint8_t r = readImageHeader(stream, h))
            return r;
        int steps = 0;
        if (h.flags & kQziLayers)
            steps += std::max<int>(h.layerCount, 0);
        if (h.flags & kQziMasks)
            steps += std::max<int>(h.maskCount, 0);
        SQziReadContext ctx;
        // Whatever ends the reading, the progress window closes before anything is said.
        const auto sayAfterwards = qScopeGuard([&ctx] {
            for (const QString &text : std::as_const(ctx.warnings))
                showWarning(text);
        });
        std::unique_ptr<IPaperProgress> progress = appOpenProgress(
            steps,
            QStringLiteral("%1ロード中 (%2)").arg(QStringLiteral("画像"), fileNameOnly(path)),
            QString());
        ctx.fileSize = stream.size();
        ctx.fileVersion = h.version;
        ctx.promised = promisedParts(h);
        ctx.progress = progress.get();
        ctx.composeDisplay = composeDisplay;
        uint8_t r;
        try {
            r = loadBody(stream, paper, h, path, ctx);
        } catch (const std::bad_alloc &) {
            r = CS_NO_MEMORY;
        }
        progress.reset();
        // Refused for want of memory, the page is not opened at all: what its parts had to say
        // of the file does not matter, and the window tells why it did not open.
        // (The page itself could not be made: CS_LAYER_NOT_CREATED.)
        if (isShortage(r) || r == CS_LAYER_NOT_CREATED) {
            ctx.warnings.clear();
            return r == CS_LAYER_NOT_CREATED ? r : uint8_t(CS_NO_MEMORY);
        }
        if (damage)
            *damage = ctx.damage;
        return r;
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

uint8_t loadNativeImage(const QString &path, TPaper &paper, uint8_t *damage, bool composeDisplay)
{
    if (damage)
        *damage = CS_OK;
    try {
        // The name is encoded here, where a shortage is caught: Qt's own test of the file
        // encodes it where a failed allocation ends the program.
        const QByteArray name = QFile::encodeName(path);
        struct stat st{};
        if (::stat(name.constData(), &st) != 0)
            return CS_FILE_MISSING;
        std::unique_ptr<QFile> file = tryCreateFileStream(path, QIODevice::ReadOnly);
        if (!file)
            return CS_CANNOT_OPEN;
        return loadNativeImage(*file, path, paper, damage, composeDisplay);
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    } catch (...) {
        return CS_EXCEPTION;
    }
}
