// A PSD layer is placed block by block, giving memory only to blocks that end with pixels of
// their own, over the work threads; the row walk it replaced (every touched block given memory,
// then the image shrunk) is the reference. Both loads must leave the same document: every
// layer's blocks (memory or not, their colour), pixels, previews and the display.
#include "document/files/psd_file.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "support/block_memory.h"
#include "support/captured_messages.h"
#include "support/document_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Layers of noise with every kind of alpha, flat patches (opaque and transparent), untouched
// stretches and a layer wider and taller than the paper, off its corner.
void paintDocument(TPaper &p, std::mt19937 &rng)
{
    const sSize size = p.m_paperSize;
    const int32_t big =
        CreateLayer(p, p.MaxLayer() + 1, size.x + 45, size.y + 37, TLayerMode::LM_STD, 200, true);
    ASSERT_GE(big, 0);
    p.getLayerData(big)->viewPos = {19, 33};
    for (int32_t l = 0; l <= p.MaxLayer(); ++l) {
        CBlockVMTC &img = *p.getLayerData(l)->imageTC;
        const int32_t y0 = int32_t(rng() % 40), y1 = img.height() - int32_t(rng() % 40);
        const uint32_t patch = l % 2 ? 0xFF336699u : 0x00000000u;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < img.width(); ++x) {
                const uint32_t v = uint32_t(rng()), pick = v >> 30;
                const uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 0xFF000000u : v & 0xFF000000u;
                img.setPixel(x, y, (x / 50 + y / 40) % 2 ? alpha | (v & 0xFFFFFF) : patch);
            }
        img.shrinkMemory();
    }
}

// The file loaded by both imports on n threads: the same document.
void expectSameLoads(const QString &path, int threads)
{
    WorkThreadCount tc(threads);
    HeadlessDocument fast, ref;
    fast.paper->eventMngr().stopRecording();
    ref.paper->eventMngr().stopRecording();
    const uint8_t fastStatus = loadPsdFile(path, *fast.paper);
    const uint8_t refStatus = loadPsdFileReference(path, *ref.paper);
    EXPECT_EQ(fastStatus, refStatus);
    expectSameState(documentPixelState(*fast.paper), documentPixelState(*ref.paper));
}

TEST(FastEqualsReference, PsdLayersImportAsTheRowWalk)
{
    const uint32_t seed = 21;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    QTemporaryDir dir;
    for (const sSize size : {sSize{1, 1}, sSize{1, 70}, sSize{70, 1}, sSize{257, 333}}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        HeadlessDocument src;
        ASSERT_TRUE(setupHeadlessPaper(*src.paper, size, 0xFFFFFF, 3));
        paintDocument(*src.paper, rng);
        const QString path = dir.filePath(QStringLiteral("doc.psd"));
        ASSERT_EQ(savePsdFile(path, *src.paper, 6, true), 0);
        for (int threads : {1, 3, 0}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads);
            expectSameLoads(path, threads);
        }
    }
}

// A small document of the layers a page holds: paper, a blank layer, a partly painted one (a
// patch across block edges), a hidden one and a mask.
void paintSmallDocument(TPaper &p)
{
    ASSERT_TRUE(setupHeadlessPaper(p, {150, 110}, 0xFFFFFF, 4));
    for (int32_t y = 0; y < 110; ++y)
        for (int32_t x = 0; x < 150; ++x)
            p.getLayerData(0)->imageTC->setPixel(x, y, 0xFFF0E8E0u);
    for (int32_t y = 29; y < 70; ++y)
        for (int32_t x = 30; x < 97; ++x)
            p.getLayerData(2)->imageTC->setPixel(x, y, uint32_t(0x40 + x) << 24 | uint32_t(y * 997));
    for (int32_t y = 60; y < 110; ++y)
        for (int32_t x = 0; x < 40; ++x)
            p.getLayerData(3)->imageTC->setPixel(x, y, 0xFF203040u);
    p.getLayerData(3)->visible = false;
    for (int32_t l = 0; l < 4; ++l)
        p.getLayerData(l)->imageTC->shrinkMemory();
    auto md = std::make_unique<CMaskData>(0, 150, 110);
    for (int32_t y = 4; y < 50; ++y)
        for (int32_t x = 2; x < 90; ++x)
            md->maskTC->setPixel(x, y, uint8_t(x + y));
    p.maskMngr().deleteAll();
    ASSERT_GE(p.maskMngr().insertMask(0, md), 0);
}

// The same small document read whole, by bands, and with one packed row damaged: a layer whose
// channel does not decode is read as the row walk reads it (the channel left out).
TEST(FastEqualsReference, PsdSmallPageImportsAsTheRowWalk)
{
    QTemporaryDir dir;
    HeadlessDocument src;
    paintSmallDocument(*src.paper);
    const QString path = dir.filePath(QStringLiteral("small.psd"));
    ASSERT_EQ(savePsdFile(path, *src.paper, 6, true), 0);
    for (int threads : {1, 3})
        expectSameLoads(path, threads);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // A run of 128 transparent bytes in the blank layer's first row turned into a literal: the
    // row overruns its count.
    const qsizetype at = bytes.indexOf(QByteArray("\x81\x00\xEB\x00", 4));
    ASSERT_GT(at, 0);
    bytes[at] = 0x7F;
    f.seek(0);
    f.write(bytes);
    f.close();
    for (int threads : {1, 3})
        expectSameLoads(path, threads);
}

// Other writers' files: layers off the canvas, no transparency channel, grey and one-bit
// pixels, packed and zipped channels, a file of the merged image only.
TEST(FastEqualsReference, PsdFilesOfOtherWritersImportAsTheRowWalk)
{
    const QDir fixtures(QStringLiteral(KAVRIN_TEST_DATA "/psd"));
    const QStringList files = fixtures.entryList({QStringLiteral("*.psd")});
    ASSERT_GE(files.size(), 5);
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        for (int threads : {1, 0})
            expectSameLoads(fixtures.filePath(f), threads);
    }
}

// The file read in pieces over the threads is the file, whatever the pieces' size against it
// (one byte, a size that leaves a short last piece, more than the whole); a file that cannot be
// read leaves the bytes it was given as they were.
TEST(PsdImport, FileReadInPiecesIsTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bytes.psd"));
    std::mt19937 rng(4);
    for (const qsizetype size : {0, 1, 4096, 10007}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), size);
        f.close();
        for (const int64_t piece : {int64_t(1), int64_t(7), int64_t(4096), int64_t(1) << 20})
            for (int threads : {1, 3}) {
                SCOPED_TRACE(testing::Message() << "piece " << piece << ", threads " << threads);
                WorkThreadCount tc(threads);
                QByteArray got("stale");
                EXPECT_TRUE(readPsdFileBytes(path, got, piece));
                EXPECT_EQ(got, bytes);
            }
    }
    QByteArray kept("kept");
    EXPECT_FALSE(readPsdFileBytes(dir.filePath(QStringLiteral("missing.psd")), kept));
    EXPECT_FALSE(readPsdFileBytes(dir.path(), kept));
    EXPECT_FALSE(readPsdFileBytes(path, kept, 0));
    EXPECT_EQ(kept, QByteArray("kept"));
}

// Block memory that runs out while the layers are placed: the load says so (the row walk took
// the short layers for a success) and the document keeps what it could read.
TEST(PsdImport, MemoryRunningOutWhilePlacingIsAnError)
{
    std::mt19937 rng(9);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.psd"));
    {
        HeadlessDocument src;
        ASSERT_TRUE(setupHeadlessPaper(*src.paper, {130, 90}, 0xFFFFFF, 2));
        paintDocument(*src.paper, rng);
        ASSERT_EQ(savePsdFile(path, *src.paper, 6, true), 0);
    }
    HeadlessDocument back;
    back.paper->eventMngr().stopRecording();
    CapturedMessages messages;
    uint8_t status = 0;
    {
        const ScopedBlockMemoryLimit limit(4);
        status = loadPsdFile(path, *back.paper);
    }
    EXPECT_NE(status, 0);
    EXPECT_TRUE(messages.warnings.join('\n').contains(QStringLiteral("(err=1)")))
        << messages.warnings.join('\n').toStdString();
    EXPECT_GE(back.paper->getLayerCount(), 1);
}

} // namespace
