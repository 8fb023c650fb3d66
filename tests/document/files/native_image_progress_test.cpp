// A large layer keeps the progress window alive between the bands of its blocks, on saving and on
// loading, while the bar still counts one step per layer and the file stays byte for byte the same.
#include "document/files/native_image.h"

#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/events/event_manager.h"
#include "format/chunk.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Fills the image's blocks: every one allocated and flat (dense), or every other one allocated, so
// that the runs are single blocks between colour runs.
void fillBlocks(CBlockImage &img, bool dense)
{
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        SBlockPack &pack = img.blockAt(i);
        if (!dense && i % 2 == 1) {
            pack.bgCol.all = 0x11223344u + uint32_t(i);
            continue;
        }
        ASSERT_TRUE(img.commitBlock(pack));
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        for (uint32_t k = 0; k < img.getUnitBytes() / 4; ++k)
            px[k] = 0xFF000000u | (uint32_t(i * 2654435761u >> 8) ^ (k & 0xFF));
    }
}

// What a layer's progress was told: each report's blocks done, in order.
struct Reports
{
    std::vector<int32_t> done;
    int32_t total = 0;
    QziLayerProgress callback()
    {
        return [this](int32_t d, int32_t t) {
            done.push_back(d);
            total = t;
        };
    }
    // Reports come while the layer is under way, each further on than the last.
    void expectWithinLayer(int32_t blocks, size_t atLeast) const
    {
        ASSERT_GE(done.size(), atLeast);
        EXPECT_EQ(total, blocks);
        for (size_t i = 0; i < done.size(); ++i) {
            EXPECT_GT(done[i], i == 0 ? 0 : done[i - 1]) << "report " << i;
            EXPECT_LT(done[i], blocks) << "report " << i;
        }
    }
};

struct ThreadCount
{
    explicit ThreadCount(int n) { setWorkThreads(n); }
    ~ThreadCount() { setWorkThreads(0); }
};

TEST(NativeLayerProgress, BlocksReportBetweenBandsWithoutChangingTheBytes)
{
    struct Case
    {
        const char *name;
        bool dense;
        size_t atLeast; // reports, from the allocated blocks and kQziBlocksPerReport
    };
    // 128 x 96 blocks: several bands of whole runs when dense; single-block runs otherwise.
    const Case cases[] = {{"dense", true, 2}, {"every other block", false, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int threads : {1, 0}) {
            SCOPED_TRACE(threads);
            const ThreadCount tc(threads);
            CBlockVMTC img(4096, 3072);
            fillBlocks(img, c.dense);

            QBuffer plain, watched;
            plain.open(QIODevice::ReadWrite);
            watched.open(QIODevice::ReadWrite);
            ASSERT_EQ(writeLayerBlocks(plain, img), CS_OK);
            Reports saved;
            ASSERT_EQ(writeLayerBlocks(watched, img, saved.callback()), CS_OK);
            EXPECT_TRUE(plain.data() == watched.data());
            saved.expectWithinLayer(img.blockCount(), c.atLeast);

            watched.seek(0);
            CBlockVMTC back(4096, 3072);
            SQziReadContext ctx;
            ctx.fileSize = watched.size();
            Reports loaded;
            ASSERT_EQ(readLayerBlocks(watched, back, back.getRepSize(), ctx, loaded.callback()),
                      CS_OK);
            loaded.expectWithinLayer(img.blockCount(), c.atLeast);
            for (int32_t i = 0; i < img.blockCount(); ++i) {
                const SBlockPack &p = img.blockAt(i), &q = back.blockAt(i);
                ASSERT_EQ(bool(p.commit), bool(q.commit)) << "block " << i;
                ASSERT_EQ(p.bgCol.all, q.bgCol.all) << "block " << i;
                if (p.commit) {
                    ASSERT_EQ(std::memcmp(p.vAddr.get(), q.vAddr.get(), img.getUnitBytes()), 0)
                        << "block " << i;
                }
            }
        }
    }
}

TEST(NativeLayerProgress, SmallLayersAreNotReported)
{
    CBlockVMTC img(1024, 1000); // under kQziBlocksPerReport blocks
    fillBlocks(img, true);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    Reports saved, loaded;
    ASSERT_EQ(writeLayerBlocks(buf, img, saved.callback()), CS_OK);
    buf.seek(0);
    CBlockVMTC back(1024, 1000);
    SQziReadContext ctx;
    ctx.fileSize = buf.size();
    ASSERT_EQ(readLayerBlocks(buf, back, back.getRepSize(), ctx, loaded.callback()), CS_OK);
    EXPECT_TRUE(saved.done.empty());
    EXPECT_TRUE(loaded.done.empty());
}

// The progress window's calls, in order; steps are summed.
struct WindowLog
{
    struct Window : IPaperProgress
    {
        explicit Window(WindowLog &l) : log(l) {}
        void setCaption(const QString &) override {}
        void setMessage(const QString &m) override { log.messages << m; }
        void reset(int steps) override { log.resets << steps; }
        void step(int n) override
        {
            log.steps += n;
            log.messages << QStringLiteral("step");
        }
        void within(int done, int total) override
        {
            log.messages << QStringLiteral("within");
            log.parts << QPair<int, int>(done, total);
        }
        WindowLog &log;
    };
    WindowLog()
    {
        SPaperAppHooks hooks;
        hooks.openProgress = [this](int steps, const QString &, const QString &) {
            opened << steps;
            return std::unique_ptr<IPaperProgress>(new Window(*this));
        };
        previous = installPaperAppHooks(hooks);
    }
    ~WindowLog() { installPaperAppHooks(previous); }
    // How often the bar moved between the layer's message and its step; -1 when the line said
    // more than the layer's name (a second figure beside the bar's).
    int withinLayer(const QString &prefix) const
    {
        for (const QString &m : messages)
            if (m.startsWith(prefix) && m != prefix + QStringLiteral("を") +
                                                   (saving ? QStringLiteral("保存しています...")
                                                           : QStringLiteral("ロードしています...")))
                return -1;
        const qsizetype first = messages.indexOf(prefix + QStringLiteral("を") +
                                                 (saving ? QStringLiteral("保存しています...")
                                                         : QStringLiteral("ロードしています...")));
        const qsizetype step = messages.indexOf(QStringLiteral("step"));
        if (first < 0 || step < first)
            return -1;
        int n = 0;
        for (qsizetype i = first + 1; i < step; ++i)
            n += messages[i] == QStringLiteral("within") ? 1 : 0;
        return n;
    }
    SPaperAppHooks previous;
    QList<int> opened, resets;
    QStringList messages;
    QList<QPair<int, int>> parts; // the bar within a step: done of total
    int steps = 0;
    bool saving = true;
};

TEST(NativeLayerProgress, DocumentSaveAndLoadShowALargeLayerGoingOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.qzi"), quiet = dir.filePath("quiet.qzi");
    HeadlessDocument doc;
    ASSERT_TRUE(setupHeadlessPaper(*doc.paper, {4096, 3072}, 0x00FFFFFF, 1));
    CLayerData &layer = *doc.paper->getLayerData(0);
    layer.title = QStringLiteral("大判");
    fillBlocks(*layer.imageTC, true);

    ASSERT_TRUE(saveNativeImage(quiet, *doc.paper, kQziLayers)); // no window
    {
        WindowLog log;
        ASSERT_TRUE(saveNativeImage(path, *doc.paper, kQziLayers));
        EXPECT_EQ(log.opened, QList<int>{1});
        EXPECT_TRUE(log.resets.isEmpty());
        EXPECT_EQ(log.steps, 1);
        EXPECT_GE(log.withinLayer(QStringLiteral("大判")), 2) << log.messages.join('|').toStdString();
    }
    QFile a(path), b(quiet);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());

    HeadlessDocument back;
    back.paper->eventMngr().stopRecording();
    WindowLog log;
    log.saving = false;
    ASSERT_EQ(loadNativeImage(path, *back.paper), CS_OK);
    EXPECT_EQ(log.opened, QList<int>{1});
    EXPECT_TRUE(log.resets.isEmpty());
    EXPECT_EQ(log.steps, 1);
    EXPECT_GE(log.withinLayer(QStringLiteral("大判")), 2) << log.messages.join('|').toStdString();
    const CBlockImage &got = *back.paper->getLayerData(0)->imageTC;
    ASSERT_EQ(got.blockCount(), layer.imageTC->blockCount());
    for (int32_t i = 0; i < got.blockCount(); ++i) {
        const SBlockPack &p = got.blockAt(i), &q = layer.imageTC->blockAt(i);
        ASSERT_TRUE(p.commit && q.commit) << "block " << i;
        ASSERT_EQ(std::memcmp(p.vAddr.get(), q.vAddr.get(), got.getUnitBytes()), 0)
            << "block " << i;
    }
}

} // namespace

namespace {

// Making the loaded document anew (its display, work image and zoom caches, hundreds of megabytes
// for a large paper) keeps the window alive between its parts, before the first layer is read,
// without putting anything on its line.
TEST(NativeLayerProgress, MakingTheDocumentKeepsTheWindowAlive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.qzi");
    HeadlessDocument doc;
    ASSERT_TRUE(setupHeadlessPaper(*doc.paper, {300, 200}, 0x00FFFFFF, 1));
    doc.paper->getLayerData(0)->title = QStringLiteral("下");
    ASSERT_TRUE(saveNativeImage(path, *doc.paper, kQziLayers));

    HeadlessDocument back;
    back.paper->eventMngr().stopRecording();
    WindowLog log;
    ASSERT_EQ(loadNativeImage(path, *back.paper), CS_OK);
    const qsizetype layer = log.messages.indexOf(QStringLiteral("下をロードしています..."));
    ASSERT_GE(layer, 0) << log.messages.join('|').toStdString();
    // The display, the work image, the clipping image and the zoom cache levels at the least.
    EXPECT_GE(layer, 4) << log.messages.join('|').toStdString();
    for (qsizetype i = 0; i < layer; ++i)
        EXPECT_TRUE(log.messages[i].isEmpty()) << "message " << i;
    // After the last layer, between the work image taking the active layer and the display's
    // composing, the window is repainted once more.
    EXPECT_LT(log.messages.lastIndexOf(QStringLiteral("step")), log.messages.size() - 1)
        << log.messages.join('|').toStdString();
}

} // namespace

namespace {

// The messages before the layer's own when a blank document of side x side is loaded: the beats
// of making its paper.
qsizetype beatsBeforeTheLayer(int32_t side)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.qzi");
    {
        HeadlessDocument doc;
        EXPECT_TRUE(setupHeadlessPaper(*doc.paper, {side, side}, 0x00FFFFFF, 1));
        doc.paper->getLayerData(0)->title = QStringLiteral("下");
        EXPECT_TRUE(saveNativeImage(path, *doc.paper, kQziLayers));
    }
    HeadlessDocument back;
    back.paper->eventMngr().stopRecording();
    WindowLog log;
    EXPECT_EQ(loadNativeImage(path, *back.paper), CS_OK);
    return log.messages.indexOf(QStringLiteral("下をロードしています..."));
}

// A large paper's work image and display (and its larger zoom levels) are filled a band at a
// time, the window kept alive within each fill: a paper of four bands per 32-bit buffer beats at
// least three more times in each of the two than a paper of one band.
TEST(NativeLayerProgress, ALargePaperBeatsWithinTheFillsOfItsBuffers)
{
    const qsizetype oneBand = beatsBeforeTheLayer(2048);
    const qsizetype fourBands = beatsBeforeTheLayer(4096);
    ASSERT_GE(oneBand, 4);
    EXPECT_GE(fourBands - oneBand, 6) << oneBand << " and " << fourBands << " beats";
}

} // namespace
