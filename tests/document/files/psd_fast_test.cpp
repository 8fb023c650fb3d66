// PSD channels are packed and decoded over every thread: on one thread the bands run one after
// another exactly as the one-pass writer and reader did, so the file and the document read back
// must not depend on the thread count.
#include "document/files/psd_file.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"
#include "document/events/event_manager.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Noise, flat patches and untouched rows, with every kind of alpha, on a paper tall enough for
// several bands of rows.
void paintNoise(CBlockVMTC &img, sSize size, std::mt19937 &rng)
{
    std::uniform_int_distribution<uint32_t> any;
    const int32_t y0 = int32_t(any(rng) % 40), y1 = size.y - int32_t(any(rng) % 40);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < size.x; ++x) {
            const uint32_t v = any(rng);
            const uint32_t alpha = (v >> 24) % 3 == 0 ? 0xFF000000u : v & 0xFF000000u;
            img.setPixel(x, y, (x / 50 + y / 50) % 2 ? alpha | (v & 0xFFFFFF) : 0xFF336699u);
        }
}

void paintRandomly(TPaper &p, std::mt19937 &rng)
{
    for (int32_t l = 0; l <= p.MaxLayer(); ++l)
        paintNoise(*p.getLayerData(l)->imageTC, p.m_paperSize, rng);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FastEqualsReference, PsdFilesAndTheirLoadDoNotDependOnTheThreadCount)
{
    std::mt19937 rng(5);
    for (const sSize size : {sSize{1, 1}, sSize{257, 333}}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        HeadlessDocument src;
        ASSERT_TRUE(setupHeadlessPaper(*src.paper, size, 0xFFFFFF, 3));
        paintRandomly(*src.paper, rng);
        QTemporaryDir dir;
        QByteArray bytes[2];
        QString state[2];
        for (int i = 0; i < 2; ++i) {
            WorkThreadCount tc(i == 0 ? 1 : 0);
            const QString path = dir.filePath(QStringLiteral("doc%1.psd").arg(i));
            ASSERT_EQ(savePsdFile(path, *src.paper, 6, true), 0);
            bytes[i] = readAll(path);
            // Both loads read the file written on one thread.
            HeadlessDocument back;
            back.paper->eventMngr().stopRecording();
            ASSERT_EQ(loadPsdFile(dir.filePath(QStringLiteral("doc0.psd")), *back.paper), 0);
            state[i] = dumpPaperState(*back.paper);
        }
        EXPECT_FALSE(bytes[0].isEmpty());
        EXPECT_TRUE(bytes[0] == bytes[1]);
        EXPECT_EQ(state[0], state[1]);
    }
}

// The export that packs each layer a band of rows at a time writes the file the whole-channel
// export writes: over untouched layers, rows of one colour committed or not, noise, a hidden
// layer, a mask and the merged transparency, on one thread and on all.
TEST(FastEqualsReference, PsdExportByRowsAsWholeChannels)
{
    std::mt19937 rng(9);
    for (const sSize size : {sSize{1, 1}, sSize{3, 70}, sSize{257, 333}}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        HeadlessDocument src;
        TPaper &p = *src.paper;
        ASSERT_TRUE(setupHeadlessPaper(p, size, 0xFFFFFF, 4));
        // Layer 1 left untouched; layer 2 a band of one colour over noise; layer 3 hidden.
        for (const int32_t l : {0, 2, 3})
            paintNoise(*p.getLayerData(l)->imageTC, size, rng);
        CBlockVMTC &band = *p.getLayerData(2)->imageTC;
        for (int32_t y = size.y / 4; y < size.y / 2; ++y)
            for (int32_t x = 0; x < size.x; ++x)
                band.setPixel(x, y, 0x80112233u);
        p.getLayerData(3)->visible = false;
        auto md = std::make_unique<CMaskData>(0, size.x, size.y);
        for (int32_t y = 0; y < size.y; y += 2)
            md->maskTC->setPixel(y % size.x, y, uint8_t(y * 7));
        p.maskMngr().deleteAll();
        ASSERT_GE(p.maskMngr().insertMask(0, md), 0);
        p.bVisCanvasCol = false;
        QTemporaryDir dir;
        for (const int threads : {1, 0}) {
            WorkThreadCount tc(threads);
            const QString fast = dir.filePath(QStringLiteral("fast.psd"));
            const QString reference = dir.filePath(QStringLiteral("reference.psd"));
            ASSERT_EQ(savePsdFile(fast, p, 6, true), 0);
            ASSERT_EQ(savePsdFileReference(reference, p, 6, true), 0);
            const QByteArray a = readAll(fast), b = readAll(reference);
            EXPECT_FALSE(a.isEmpty());
            EXPECT_TRUE(a == b) << "threads " << threads << ": " << a.size() << " vs " << b.size();
        }
    }
}

} // namespace
