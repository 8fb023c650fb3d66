// Saving a layered document onto a disk that fills up: the writer stops at the first refused
// write without a box per layer and mask, leaves the old file, and keeps why for the caller's one
// message. The progress window's lines on the way.
#include "document/files/native_image.h"

#include "core/mask/mask_manager.h"
#include "document/paper/headless.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "platform/system/file_stream.h"
#include "support/captured_messages.h"
#include "support/paper_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Two painted layers and two masks with pictures.
struct MaskedDoc
{
    MaskedDoc()
    {
        EXPECT_TRUE(setupHeadlessPaper(paper(), {160, 120}, 0x00FFFFFF, 2));
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t k = 0; k < 400; ++k)
                paper().getLayerData(i)->imageTC->setPixel((k * 37) % 160, (k * 13) % 120,
                                                            0xFF000000u | uint32_t(k * 977 + i));
        CMaskMngr &mm = paper().maskMngr();
        mm.deleteAll();
        for (int32_t i = 0; i < 2; ++i) {
            auto md = std::make_unique<CMaskData>(i, 160, 120);
            for (int32_t y = 10; y < 90; ++y)
                for (int32_t x = 5 + i; x < 100; x += 2)
                    md->maskTC->setPixel(x, y, uint8_t(40 + i));
            md->title = QStringLiteral("マスク%1").arg(i + 1);
            EXPECT_GE(mm.insertMask(i, md), 0);
        }
    }
    TPaper &paper() { return *doc.paper; }
    HeadlessDocument doc;
};

// The progress window's second lines, in order.
struct ProgressLines
{
    struct Fake : IPaperProgress
    {
        explicit Fake(QStringList &l) : lines(l) {}
        void setCaption(const QString &) override {}
        void setMessage(const QString &m) override { lines << m; }
        void reset(int) override {}
        void step(int) override {}
        QStringList &lines;
    };
    ProgressLines()
    {
        SPaperAppHooks hooks;
        hooks.openProgress = [this](int, const QString &, const QString &) {
            return std::unique_ptr<IPaperProgress>(new Fake(lines));
        };
        previous = installPaperAppHooks(hooks);
    }
    ~ProgressLines() { installPaperAppHooks(previous); }
    SPaperAppHooks previous;
    QStringList lines;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(NativeImageSave, EachMaskIsAnnouncedOnceInTheProgressWindow)
{
    QTemporaryDir dir;
    MaskedDoc d;
    ProgressLines progress;
    ASSERT_TRUE(saveNativeImage(dir.filePath("doc.qzi"), d.paper(), kQziLayers | kQziMasks));
    EXPECT_TRUE(progress.lines.contains(QStringLiteral("マスク1を保存しています...")));
    EXPECT_TRUE(progress.lines.contains(QStringLiteral("マスク2を保存しています...")));
    for (const QString &line : progress.lines)
        EXPECT_LE(line.count(QStringLiteral("を保存しています")), 1) << line.toStdString();
}

// Wherever the disk fills up (in the header, the thumbnail, a layer, a mask, the last bytes that
// wait in the buffer), the writer says nothing itself, answers false, notes the full disk and
// leaves the old file.
TEST(NativeImageSave, AFullDiskStopsTheSaveWithoutABoxPerPart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.qzi");
    MaskedDoc d;
    const uint32_t flags = kQziLayers | kQziMasks | kQziThumbnail;
    ASSERT_TRUE(saveNativeImage(path, d.paper(), flags));
    const qint64 whole = QFileInfo(path).size();
    ASSERT_GT(whole, 2000);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old document");
    old.close();

    const int64_t rooms[] = {10, 100, whole / 3, whole * 2 / 3, whole - 1};
    for (const int64_t room : rooms) {
        SCOPED_TRACE(room);
        CapturedMessages msgs;
        clearSaveFailure();
        setSaveStreamFault(ENOSPC, room);
        const bool saved = saveNativeImage(path, d.paper(), flags);
        setSaveStreamFault(0, 0);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(msgs.warnings.isEmpty()) << msgs.warnings.join(" | ").toStdString();
        EXPECT_EQ(lastSaveFailure(), ENOSPC);
        EXPECT_EQ(fileBytes(path), QByteArray("old document"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.qzi"});
    }
}

} // namespace
