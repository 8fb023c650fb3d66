// The layer blocks of a native file are compressed and unpacked over every thread; the one-run-at-a-
// time writer and reader stay the reference, and the two must agree byte for byte and block for
// block, on one thread and on all, on sound and on damaged files.
#include "document/files/native_image.h"

#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/events/event_manager.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "support/allocation_failure.h"
#include "support/block_memory.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// A layer of w x h pixels whose blocks are, at random, unallocated with a random colour (none
// when dense), allocated and flat, or allocated with noise (which compresses to long streams).
std::unique_ptr<CBlockVMTC> randomLayer(std::mt19937 &rng, int32_t w, int32_t h,
                                        bool dense = false)
{
    auto img = std::make_unique<CBlockVMTC>(w, h);
    std::uniform_int_distribution<uint32_t> any;
    for (int32_t i = 0; i < img->blockCount(); ++i) {
        SBlockPack &pack = img->blockAt(i);
        const uint32_t kind = dense ? 1 + any(rng) % 2 : any(rng) % 3;
        // The file keeps the colour of unallocated blocks only.
        if (kind == 0) {
            pack.bgCol.all = any(rng);
            continue;
        }
        if (!img->commitBlock(pack))
            continue;
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        const uint32_t flat = any(rng);
        for (uint32_t k = 0; k < img->getUnitBytes() / 4; ++k)
            px[k] = kind == 1 ? flat : (any(rng) & 0xFF0F0F0Fu);
    }
    return img;
}

// The writer the parallel one replaced: one run compressed and written after another.
uint8_t referenceWriteBlocks(QIODevice &stream, const CBlockImage &image)
{
    const int32_t total = image.blockCount();
    int32_t start = 0;
    for (int32_t i = 0; i <= total; ++i) {
        const bool atEnd = i == total;
        const bool groupAllocated = start < total && image.blockAt(start).commit;
        const bool close = atEnd || image.blockAt(i).commit != groupAllocated ||
                           (groupAllocated && i - start == kQziRunMaxBlocks);
        if (!close || i == start)
            continue;
        const uint8_t r = groupAllocated ? writeBlockRun(stream, image, start, i - start)
                                         : writeBackgroundRun(stream, image, start, i - start);
        if (r != CS_OK)
            return r;
        start = i;
    }
    return CS_OK;
}

// The reader the parallel one replaced: one run read, unpacked and placed after another.
uint8_t referenceReadBlocks(QIODevice &stream, CBlockImage &image, const sSize &grid,
                            const SQziReadContext &ctx)
{
    int32_t remaining = grid.x * grid.y;
    int32_t current = 0;
    while (remaining > 0) {
        int32_t count = 0;
        if (uint8_t r = readBlockRunChunk(stream, image, current, remaining, count, ctx))
            return r;
        current += count;
        remaining -= count;
    }
    return CS_OK;
}

// The blocks' allocation, colours and pixels are the same.
// The file's layer read by the plain reader into ref and by the program's into got: their
// statuses.
std::pair<uint8_t, uint8_t> readBothWays(QByteArray &file, CBlockVMTC &ref, CBlockVMTC &got)
{
    QBuffer refIn(&file), in(&file);
    refIn.open(QIODevice::ReadOnly);
    in.open(QIODevice::ReadOnly);
    SQziReadContext ctx;
    ctx.fileSize = file.size();
    const uint8_t refStatus = referenceReadBlocks(refIn, ref, ref.getRepSize(), ctx);
    return {refStatus, readLayerBlocks(in, got, got.getRepSize(), ctx)};
}

void expectSameBlocks(const CBlockImage &a, const CBlockImage &b)
{
    ASSERT_EQ(a.blockCount(), b.blockCount());
    for (int32_t i = 0; i < a.blockCount(); ++i) {
        const SBlockPack &p = a.blockAt(i), &q = b.blockAt(i);
        ASSERT_EQ(bool(p.commit), bool(q.commit)) << "block " << i;
        ASSERT_EQ(p.bgCol.all, q.bgCol.all) << "block " << i;
        if (p.commit) {
            ASSERT_EQ(std::memcmp(p.vAddr.get(), q.vAddr.get(), a.getUnitBytes()), 0)
                << "block " << i;
        }
    }
}

QByteArray writeWith(uint8_t (*write)(QIODevice &, const CBlockImage &), const CBlockImage &img,
                     int lead, uint8_t &status)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    buf.write(QByteArray(lead, 'x')); // the runs' padding depends on where they start
    status = write(buf, img);
    return buf.data();
}

uint8_t parallelWrite(QIODevice &s, const CBlockImage &img)
{
    return writeLayerBlocks(s, img);
}

struct ThreadCount
{
    explicit ThreadCount(int n) { setWorkThreads(n); }
    ~ThreadCount() { setWorkThreads(0); }
};

struct Shape
{
    int32_t w, h;
};
// One block, a part block, a few runs, and enough runs for more than one band of work.
constexpr Shape kShapes[] = {{1, 1}, {70, 33}, {300, 200}, {2100, 1100}};

TEST(FastEqualsReference, NativeLayerBlocksAreWrittenToTheSameBytes)
{
    std::mt19937 rng(7);
    for (int threads : {1, 0}) {
        ThreadCount tc(threads);
        for (const Shape &s : kShapes) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " threads " << threads);
            const auto img = randomLayer(rng, s.w, s.h);
            const int lead = int(rng() % 4);
            uint8_t refStatus = 0, status = 0;
            const QByteArray ref = writeWith(referenceWriteBlocks, *img, lead, refStatus);
            const QByteArray got = writeWith(parallelWrite, *img, lead, status);
            EXPECT_EQ(status, refStatus);
            EXPECT_EQ(status, CS_OK);
            EXPECT_TRUE(got == ref) << "sizes " << got.size() << " and " << ref.size();
        }
    }
}

// A change to a written file: the offset of the byte changed from the start of the n-th run
// chunk, or the file cut at that point.
struct Damage
{
    const char *name;
    int run;         // which run chunk (-1: none)
    int at;          // offset in that chunk
    bool cut;        // cut the file there instead of changing the byte
};

std::vector<qsizetype> runStarts(const QByteArray &b)
{
    std::vector<qsizetype> starts;
    for (qsizetype at = 0; at + 8 <= b.size();
         at += 8 + qsizetype(qFromLittleEndian<uint32_t>(b.constData() + at + 4)))
        starts.push_back(at);
    return starts;
}

TEST(FastEqualsReference, NativeLayerBlocksAreReadToTheSameImage)
{
    const Damage damages[] = {
        {"sound", -1, 0, false},
        {"first pixel stream broken", 0, 40, false},
        {"a middle stream broken", 5, 60, false},
        {"a late stream broken", 300, 36, false},
        {"a bad tag after good runs", 7, 0, false},
        {"a bad kind", 9, 16, false},
        {"cut inside a run", 12, 50, true},
        {"cut after many runs", 400, 0, true},
    };
    std::vector<std::pair<Shape, bool>> cases;
    for (const Shape &s : kShapes)
        for (bool dense : {false, true})
            cases.emplace_back(s, dense);
    std::mt19937 rng(11);
    for (int threads : {1, 0}) {
        ThreadCount tc(threads);
        for (const auto &[s, dense] : cases) {
            // Dense layers are long runs of pixel runs, read ahead many at a time.
            const auto img = randomLayer(rng, s.w, s.h, dense);
            uint8_t status = 0;
            const QByteArray sound = writeWith(referenceWriteBlocks, *img, 0, status);
            ASSERT_EQ(status, CS_OK);
            const std::vector<qsizetype> starts = runStarts(sound);
            for (const Damage &d : damages) {
                SCOPED_TRACE(testing::Message() << d.name << ", " << s.w << "x" << s.h
                                                << (dense ? " dense" : "") << " threads "
                                                << threads);
                QByteArray file = sound;
                if (d.run >= int(starts.size()))
                    continue;
                if (d.run >= 0) {
                    const qsizetype at = std::min(starts[size_t(d.run)] + d.at, file.size() - 1);
                    if (d.cut)
                        file.truncate(at);
                    else
                        file[at] = char(file[at] ^ 0x5A);
                }
                CBlockVMTC ref(s.w, s.h), got(s.w, s.h);
                const auto [refStatus, gotStatus] = readBothWays(file, ref, got);
                EXPECT_EQ(gotStatus, refStatus);
                // Flat blocks are read without taking memory: nothing is left to release.
                EXPECT_EQ(got.shrinkMemory(), 0);
                ref.shrinkMemory();
                if (d.run < 0) {
                    EXPECT_EQ(refStatus, CS_OK);
                    img->shrinkMemory();
                    expectSameBlocks(got, *img);
                }
                expectSameBlocks(got, ref);
            }
        }
    }
}

// Memory that runs out part way through a band: the blocks given memory before the failure hold
// their pixels, those after it none, exactly as the plain reading leaves them. Every block is
// noise, so that both readings take memory for the same blocks in the same order.
TEST(FastEqualsReference, NativeLayerBlocksRunningOutOfMemoryKeepWhatWasPlaced)
{
    constexpr Shape s{2100, 1100};
    std::mt19937 rng(5);
    CBlockVMTC img(s.w, s.h);
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        SBlockPack &pack = img.blockAt(i);
        ASSERT_TRUE(img.commitBlock(pack));
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        for (uint32_t k = 0; k < img.getUnitBytes() / 4; ++k)
            px[k] = uint32_t(rng()) & 0xFF0F0F0Fu;
    }
    uint8_t status = 0;
    QByteArray file = writeWith(referenceWriteBlocks, img, 0, status);
    ASSERT_EQ(status, CS_OK);
    SQziReadContext ctx;
    ctx.fileSize = file.size();
    // None at all, inside the first run, inside a later run of the first band, in a later band.
    for (int commits : {0, 7, 1000, 2300}) {
        for (int threads : {1, 0}) {
            SCOPED_TRACE(testing::Message() << commits << " blocks, threads " << threads);
            ThreadCount tc(threads);
            QBuffer refIn(&file), in(&file);
            refIn.open(QIODevice::ReadOnly);
            in.open(QIODevice::ReadOnly);
            CBlockVMTC ref(s.w, s.h), got(s.w, s.h);
            uint8_t refStatus = 0, gotStatus = 0;
            {
                ScopedBlockMemoryLimit limit(commits);
                refStatus = referenceReadBlocks(refIn, ref, ref.getRepSize(), ctx);
            }
            {
                ScopedBlockMemoryLimit limit(commits);
                gotStatus = readLayerBlocks(in, got, got.getRepSize(), ctx);
            }
            EXPECT_EQ(refStatus, CS_NO_BLOCK);
            EXPECT_EQ(gotStatus, refStatus);
            expectSameBlocks(got, ref);
        }
    }
}

// Memory short while a band of runs is packed at once (a save right after memory ran out): the
// band is written one run at a time, to the same bytes. Each allocation of the write fails in
// turn: the layer is written whole and the same, or the write says memory ran short (the runs'
// list or the band's table could not be had); never a failure blamed on the file.
TEST(FastEqualsReference, NativeLayerBlocksShortOfMemoryAreWrittenOneRunAtATime)
{
    std::mt19937 rng(11);
    const auto img = randomLayer(rng, 700, 200, true);
    uint8_t status = 0;
    const QByteArray ref = writeWith(referenceWriteBlocks, *img, 0, status);
    ASSERT_EQ(status, CS_OK);
    for (int threads : {1, 0}) {
        ThreadCount tc(threads);
        QByteArray out;
        out.reserve(ref.size() * 2); // the buffer's own growth is not the writer's
        const auto writeFailing = [&](int64_t n, allocation_failure::SArmedRun &run) {
            out.clear();
            QBuffer buf(&out);
            buf.open(QIODevice::WriteOnly);
            uint8_t r = CS_OK;
            allocation_failure::arm(n);
            try {
                r = writeLayerBlocks(buf, *img);
            } catch (const std::bad_alloc &) {
                r = CS_NO_MEMORY;
            }
            run = allocation_failure::disarm();
            return r;
        };
        allocation_failure::SArmedRun clean;
        ASSERT_EQ(writeFailing(0, clean), CS_OK);
        int goneRound = 0;
        for (int64_t n = 1; n <= clean.allocations + 2; ++n) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << clean.allocations
                                            << ", threads " << threads);
            allocation_failure::SArmedRun run;
            const uint8_t r = writeFailing(n, run);
            if (r == CS_NO_MEMORY)
                continue;
            ASSERT_EQ(r, CS_OK);
            ASSERT_TRUE(out == ref) << "sizes " << out.size() << " and " << ref.size();
            goneRound += run.injected > 0;
        }
        EXPECT_GT(goneRound, 0);
    }
}

// A layer written while every allocation fails, on threads that have not written before: the
// write says memory ran short. A thread's own packing state registered with the C library at its
// first use, and a registration that found no memory ended the program. In a fresh process, whose
// threads have packed nothing yet.
TEST(FastEqualsReference, NativeLayerBlocksWrittenShortOfMemoryOnFreshThreadsEndNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // From each of the write's first allocations on (the runs' list, the band's table, the
    // threads' first packing).
    for (int64_t n = 1; n <= 12; ++n) {
        EXPECT_EXIT(
            {
                setWorkThreads(8);
                (void)workThreads();
                std::mt19937 rng(3);
                const auto img = randomLayer(rng, 700, 200, true);
                QByteArray out;
                out.reserve(8 << 20);
                QBuffer buf(&out);
                buf.open(QIODevice::WriteOnly);
                uint8_t r = CS_OK;
                allocation_failure::arm(n, allocation_failure::eFailMode::fromThenOn);
                try {
                    r = writeLayerBlocks(buf, *img);
                } catch (const std::bad_alloc &) {
                    r = CS_NO_MEMORY;
                }
                allocation_failure::disarm();
                std::_Exit(r == CS_NO_MEMORY ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << "allocation " << n;
    }
}

// A document reopened holds each layer as the plain reading leaves it once the layer is thinned
// (every block placed, then those of one colour released): here the layers saved, thinned.
// A layer large enough for its views' places to be over a megabyte, two blocks of three holding
// pixels: the reader has those places taken in large pages before the first views are made, and
// reads the same blocks as the plain reading, in one band of runs or in many.
TEST(FastEqualsReference, NativeLayerBlocksMostlyHoldingPixelsAreReadToTheSameImage)
{
    constexpr Shape s{137 * 32, 137 * 32};
    CBlockVMTC img(s.w, s.h);
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        SBlockPack &pack = img.blockAt(i);
        if (i % 3 == 0) {
            pack.bgCol.all = 0x80000000u | uint32_t(i);
            continue;
        }
        ASSERT_TRUE(img.commitBlock(pack));
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        for (uint32_t k = 0; k < img.getUnitBytes() / 4; ++k)
            px[k] = 0xFF000000u | ((k * 2654435761u >> 8) ^ uint32_t(i));
    }
    uint8_t status = 0;
    QByteArray file = writeWith(parallelWrite, img, 0, status);
    ASSERT_EQ(status, CS_OK);
    for (int threads : {1, 0}) {
        SCOPED_TRACE(threads);
        ThreadCount tc(threads);
        CBlockVMTC ref(s.w, s.h), got(s.w, s.h);
        ASSERT_EQ(readBothWays(file, ref, got), std::make_pair(uint8_t(CS_OK), uint8_t(CS_OK)));
        expectSameBlocks(got, ref);
        expectSameBlocks(got, img);
    }
}

TEST(FastEqualsReference, NativeDocumentReopensToTheThinnedLayers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.qzi");
    HeadlessDocument saved;
    ASSERT_TRUE(setupHeadlessPaper(*saved.paper, {300, 200}, 0x00336699, 3));
    std::mt19937 rng(3);
    for (int32_t l = 0; l < 3; ++l) {
        CBlockVMTC &img = *saved.paper->getLayerData(l)->imageTC;
        // Noise in some blocks, flat colours (one of them the blank one) held in others.
        const std::unique_ptr<CBlockVMTC> src = randomLayer(rng, 300, 200);
        ASSERT_TRUE(img.simpleCopy(*src));
        for (int32_t y = 32; y < 64; ++y)
            for (int32_t x = 64 * l; x < 64 * l + 64; ++x)
                img.setPixel(x, y, l == 1 ? img.getColor(x, y) : 0xFF102030u + uint32_t(l));
    }
    ASSERT_TRUE(saveNativeImage(path, *saved.paper, kQziLayers));
    for (int threads : {1, 0}) {
        ThreadCount tc(threads);
        SCOPED_TRACE(threads);
        HeadlessDocument back;
        back.paper->eventMngr().stopRecording();
        ASSERT_EQ(loadNativeImage(path, *back.paper), CS_OK);
        ASSERT_EQ(back.paper->getLayerCount(), 3);
        for (int32_t l = 0; l < 3; ++l) {
            SCOPED_TRACE(l);
            CBlockVMTC &want = *saved.paper->getLayerData(l)->imageTC;
            want.shrinkMemory();
            expectSameBlocks(*back.paper->getLayerData(l)->imageTC, want);
        }
    }
}

// The offset of the n-th pixel run chunk of a written file (its chunks from the 48-byte head on:
// tag, size, then size bytes; a pixel run has kind 1 at byte 16), or -1.
qsizetype pixelRunAt(const QByteArray &b, int n)
{
    for (qsizetype at = 48; at + 8 <= b.size();
         at += 8 + qsizetype(qFromLittleEndian<uint32_t>(b.constData() + at + 4))) {
        if (std::memcmp(b.constData() + at, "QBIM", 4) == 0 && b[at + 16] == 1 && n-- == 0)
            return at;
    }
    return -1;
}

// A layer's thumbnail is gathered from the blocks as the reader places them, a band at a time
// over the threads: on a page of several bands it comes out as the thumbnail the read layer
// draws whole. A layer whose read fails part way (a broken run in a later band) has the
// thumbnail of what was read.
TEST(FastEqualsReference, NativeDocumentReopensWithTheThumbnailsItsLayersDraw)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.qzi"), broken = dir.filePath("broken.qzi");
    constexpr sSize size{2048, 2400};
    HeadlessDocument saved;
    ASSERT_TRUE(setupHeadlessPaper(*saved.paper, size, 0x00336699, 2));
    std::mt19937 rng(9);
    for (int32_t l = 0; l < 2; ++l)
        ASSERT_TRUE(saved.paper->getLayerData(l)->imageTC->simpleCopy(
            *randomLayer(rng, size.x, size.y, true)));
    ASSERT_TRUE(saveNativeImage(path, *saved.paper, kQziLayers));
    {
        QFile sound(path), out(broken);
        ASSERT_TRUE(sound.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QByteArray bytes = sound.readAll();
        const qsizetype run = pixelRunAt(bytes, 280);
        ASSERT_GT(run, 0);
        bytes[run + kQziRunHeadSize + 30] = char(bytes[run + kQziRunHeadSize + 30] ^ 0x5A);
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    for (const QString &file : {path, broken})
        for (int threads : {1, 2}) {
            ThreadCount tc(threads);
            SCOPED_TRACE(testing::Message() << file.toStdString() << ", threads " << threads);
            HeadlessDocument back;
            back.paper->eventMngr().stopRecording();
            const auto status = loadNativeImage(file, *back.paper);
            if (file == path) {
                ASSERT_EQ(status, CS_OK);
            }
            ASSERT_GE(back.paper->getLayerCount(), 1);
            for (int32_t l = 0; l < back.paper->getLayerCount(); ++l) {
                SCOPED_TRACE(l);
                CLayerData &ld = *back.paper->getLayerData(l);
                ASSERT_TRUE(ld.previewTC && ld.previewTC->isEnable());
                const TMTC read(*ld.previewTC);
                ld.updatePreview();
                ASSERT_EQ(read.FPSZ(), ld.previewTC->FPSZ());
                for (int32_t y = 0; y < read.height(); ++y)
                    for (int32_t x = 0; x < read.width(); ++x)
                        ASSERT_EQ(read.seek32(x, y)->all, ld.previewTC->seek32(x, y)->all)
                            << x << ", " << y;
            }
        }
}

} // namespace
