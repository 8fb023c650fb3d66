// Saving by type: the native writer's flags, the refused and unknown types, the modified flag,
// flattened pictures of a document hiding its canvas colour, the automatic name by the date, and
// a failed save that keeps the old file.
#include "core/image/canvas.h"
#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/files/native_image.h"
#include "document/paper/flow_image.h"
#include "document/paper/paper.h"
#include "platform/system/file_stream.h"
#include "support/fixed_clock.h"
#include "ui/forms/mru_list.h"
#include "windows/docwin/saving.h"

#include "doc_commands_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// While it lives, every save stream fails as the disk or folder named does.
struct SaveFault
{
    SaveFault(int error, int64_t bytes) { setSaveStreamFault(error, bytes); }
    ~SaveFault() { setSaveStreamFault(0, 0); }
    SaveFault(const SaveFault &) = delete;
    SaveFault &operator=(const SaveFault &) = delete;
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A disk that fills up after a few hundred bytes, and a folder that takes no file at all.
struct SFaultCase
{
    const char *name;
    int error;
    int64_t bytes;
    QString reason;
};
const SFaultCase kFaults[] = {
    {"full disk", ENOSPC, 300, QStringLiteral("ディスクの空き容量が足りません。")},
    {"read-only folder", EACCES, -1, QStringLiteral("この場所に書き込む権限がありません。")},
};

struct Saving : DocCmdFixture
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(Saving, NativeFlagsFollowMasksAndEvents)
{
    struct SCase
    {
        bool activeMask, secondMask, events;
        uint32_t flags;
    };
    const SCase cases[] = {
        {false, false, false, 5},
        {true, false, false, 7},
        {false, false, true, 13},
        {true, false, true, 15},
        {false, true, false, 7}, // two masks, none active
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.flags);
        auto w = makeWindow({64, 48});
        ASSERT_TRUE(w);
        // A new document records from its start.
        if (!c.events)
            w->paper->eventMngr().stopRecording();
        CMaskMngr &mm = w->paper->maskMngr();
        mm.deleteAll();
        if (c.activeMask)
            select(*w->paper, {{1, 1, 255}});
        if (c.secondMask) {
            for (int i = 0; i < 2; ++i) {
                auto md = std::make_unique<CMaskData>(i);
                mm.insertAt(mm.getMaskCount(), md);
            }
            mm.setCurIndex(-1);
        }
        EXPECT_EQ(w->nativeSaveFlags(), c.flags);
    }
}

TEST_F(Saving, TypesTheProgramCannotWriteAreRefusedWithTheirMessage)
{
    auto w = makeWindow({64, 48});
    ASSERT_TRUE(w);
    const QString wpb = path(QStringLiteral("a.wpb")), odd = path(QStringLiteral("a.xyz"));
    EXPECT_FALSE(w->savePaper(wpb, true));
    EXPECT_FALSE(w->savePaper(odd, true));
    EXPECT_EQ(messages.warnings,
              QStringList({QStringLiteral("この形式での保存はサポートしていません!"),
                           QStringLiteral("%1 は未対応の形式です").arg(odd)}));
    EXPECT_FALSE(QFile::exists(wpb));
    EXPECT_FALSE(QFile::exists(odd));
    EXPECT_TRUE(main().fileMRUList()->Items().isEmpty());
}

TEST_F(Saving, OnlyTheNativeFormatClearsTheModifiedFlag)
{
    auto w = createdWindow({64, 48});
    ASSERT_TRUE(w);
    w->setModifiedFlag(true);
    const QString bmp = path(QStringLiteral("a.bmp"));
    EXPECT_TRUE(w->savePaper(bmp, true));
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(messages.informations.last(), QStringLiteral("画像をビットマップで保存しました"));
    const QString qzi = path(QStringLiteral("a.qzi"));
    EXPECT_TRUE(w->savePaper(qzi, true));
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(messages.informations.last(), QStringLiteral("%1 として保存しました").arg(qzi));
    // The last save heads the recent files.
    EXPECT_EQ(main().fileMRUList()->Items().value(0), qzi);
    // The native file reads back.
    auto v = makeWindow({8, 8});
    EXPECT_EQ(loadNativeImage(qzi, *v->paper), 0);
    EXPECT_EQ(v->paper->m_paperSize, (sSize{64, 48}));
}

TEST_F(Saving, AFlattenedPictureOfAHiddenCanvasColourIsComposedOnWhite)
{
    auto w = makeWindow({16, 8});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // A transparent layer over a hidden grey canvas colour.
    p.getLayerData(0)->imageTC->PixelFill(0x00000000);
    p.getLayerData(0)->imageTC->setPixel(2, 2, 0xFF0000FF);
    p.m_canvascolor = 0x808080;
    p.bVisCanvasCol = false;
    UpdateVRAM(p, true, true);
    const QString png = path(QStringLiteral("a.png"));
    EXPECT_TRUE(w->savePaper(png, false));
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(16, 8));
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_FALSE(p.bVisCanvasCol);
    EXPECT_EQ(p.m_canvascolor, 0x808080u);
    EXPECT_TRUE(messages.informations.isEmpty()); // no dialog asked for
}

TEST_F(Saving, TheAutomaticNameIsTheDateNumberedFromTwo)
{
    ScopedFixedUtcClock clock(SSystemTime{2025, 3, 1, 3, 12, 0, 0, 0});
    const QString first = makeAutoBmpFileName(dir.path());
    EXPECT_EQ(first, path(QStringLiteral("2025-03-03.bmp")));
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(makeAutoBmpFileName(dir.path()), path(QStringLiteral("2025-03-03(2).bmp")));
    QFile(path(QStringLiteral("2025-03-03(2).bmp"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(makeAutoBmpFileName(dir.path()), path(QStringLiteral("2025-03-03(3).bmp")));

    // The window's command saves there, beside its own file.
    auto w = makeWindow({8, 8});
    w->filePath = path(QStringLiteral("doc.qzi"));
    EXPECT_TRUE(w->saveAutoBmp());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("2025-03-03(3).bmp"))));
}

TEST_F(Saving, AFailedSaveKeepsTheOldFileAndWarns)
{
    auto w = makeWindow({16, 8});
    ASSERT_TRUE(w);
    // A name so long that no temporary file can be made beside it.
    const QString target = path(QString(248, u'a') + QStringLiteral(".bmp"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old bytes");
    }
    EXPECT_FALSE(w->savePaper(target, true));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old bytes"));
    // The reason follows the message.
    EXPECT_EQ(messages.warnings,
              QStringList(QStringLiteral("%1\rの保存に失敗しました!\rファイル名が長すぎます。")
                              .arg(target)));
}

// Two windows must not own one file: the second one's save would write over the first one's, and
// a close of either would then ask nothing about the work it lost.
TEST_F(Saving, SaveAsOntoAFileOpenInAnotherWindowIsRefused)
{
    auto a = makeWindow({16, 8});
    auto b = makeWindow({16, 8});
    ASSERT_TRUE(a && b);
    const QString target = path(QStringLiteral("a.png"));
    main().fileAnswer = target;
    ASSERT_TRUE(a->doSaveAs()) << messages.warnings.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(a->filePath, target);
    messages.clear();
    const QByteArray saved = fileBytes(target);
    // The same file by another spelling of its path.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    main().fileAnswer = path(QStringLiteral("sub/../a.png"));
    EXPECT_FALSE(b->doSaveAs());
    EXPECT_EQ(fileBytes(target), saved);
    EXPECT_TRUE(b->filePath.isEmpty());
    EXPECT_EQ(messages.warnings.size(), 1);
    // A window saves onto its own file as before.
    main().fileAnswer = target;
    EXPECT_TRUE(a->doSaveAs());
}

TEST_F(Saving, ACancelledJpegDialogSaysNothing)
{
    auto w = makeWindow({16, 8});
    ASSERT_TRUE(w);
    const QString jpg = path(QStringLiteral("a.jpg"));
    EXPECT_FALSE(w->savePaper(jpg, true));
    EXPECT_TRUE(messages.warnings.isEmpty());
    EXPECT_FALSE(QFile::exists(jpg));
    main().jpegAnswer = TJpegSaveOption{0, 90, 0, false, false};
    EXPECT_TRUE(w->savePaper(jpg, true));
    EXPECT_EQ(QImage(jpg).size(), QSize(16, 8));
}

TEST_F(Saving, ALayerIsSavedWithItsAlphaAsBmpOrPng)
{
    auto w = makeWindow({16, 8}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    p.getLayerData(0)->imageTC->setPixel(1, 1, 0x80FF0000);
    const QString png = path(QStringLiteral("layer.png"));
    EXPECT_TRUE(w->saveLayer(png, 0));
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(16, 8));
    EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0x80);
    EXPECT_EQ(messages.informations.last(), QStringLiteral("レイヤを保存しました"));
    EXPECT_FALSE(w->saveLayer(path(QStringLiteral("layer.jpg")), 0));
    EXPECT_EQ(messages.warnings.last(), QStringLiteral("jpg は未対応の形式です"));
    // The work image is the active layer's again.
    EXPECT_EQ(w->flow()->layerIdx(), p.ActiveLayer());
}

} // namespace

namespace {

// File > Save Events into a folder that refuses it says so as the other saves do, with why; an
// old file of that name stays.
TEST_F(Saving, AnEventSaveThatFailsSaysWhyAndKeepsTheOldFile)
{
    for (const SFaultCase &c : kFaults) {
        SCOPED_TRACE(c.name);
        messages.warnings.clear();
        auto w = createdWindow({64, 48});
        ASSERT_TRUE(w);
        const QString target = path(QStringLiteral("events.qe5"));
        writeBytes(target, "old events");
        main().eventFileAnswer = target;
        {
            SaveFault fault(c.error, c.bytes);
            EXPECT_FALSE(w->exportEventDlg());
        }
        EXPECT_EQ(messages.warnings,
                  QStringList(QStringLiteral("%1\rの保存に失敗しました!\r%2").arg(target, c.reason)));
        EXPECT_EQ(fileBytes(target), QByteArray("old events"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"events.qe5"});
        // The recording goes on, and a save that can write now succeeds.
        messages.warnings.clear();
        EXPECT_TRUE(w->exportEventDlg());
        EXPECT_TRUE(messages.warnings.isEmpty());
        EXPECT_NE(fileBytes(target), QByteArray("old events"));
    }
}

// A failed save names the file and why, whichever the writer: the PSD box keeps its own first
// line (the format and the writer's code) and names the file after it; a folder that is there
// but makes no file is not called missing.
TEST_F(Saving, AFailedSaveNamesTheFileAndWhy)
{
    const QString failed = QStringLiteral("%1\rの保存に失敗しました!\r%2");
    // The writer's code is its own (the disk filled within the library or at the flush).
    const QString psdFailed =
        QStringLiteral("PSD の保存に失敗しました! \\(err=\\d+\\)\r    path = %1\r%2");
    const QString full = QStringLiteral("ディスクの空き容量が足りません。");
    const struct
    {
        const char *name;
        QString target;
        int error; // of the disk, 0 none
        QString box; // a pattern
    } cases[] = {
        {"native into a system folder", QStringLiteral("/proc/kavrin-save-test.qzi"), 0,
         failed.arg(QRegularExpression::escape(QStringLiteral("/proc/kavrin-save-test.qzi")),
                    QStringLiteral("保存先のフォルダには新しいファイルを作れません。"))},
        {"native into a missing folder", path(QStringLiteral("no/such/doc.qzi")), 0,
         failed.arg(QRegularExpression::escape(path(QStringLiteral("no/such/doc.qzi"))),
                    QStringLiteral("保存先のフォルダがありません。"))},
        {"PSD onto a full disk", path(QStringLiteral("doc.psd")), ENOSPC,
         psdFailed.arg(QRegularExpression::escape(path(QStringLiteral("doc.psd"))), full)},
    };
    gAppProfile->psdSaveVer = 6; // a version the PSD writer takes
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.warnings.clear();
        auto w = createdWindow({64, 48});
        ASSERT_TRUE(w);
        {
            SaveFault fault(c.error, c.error != 0 ? 64 : 0);
            EXPECT_FALSE(w->savePaper(c.target, true));
        }
        ASSERT_EQ(messages.warnings.size(), 1);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.box))
                        .match(messages.warnings.first())
                        .hasMatch())
            << messages.warnings.first().toStdString();
        EXPECT_FALSE(QFile::exists(c.target));
    }
}

// A native save onto a full disk is one box that says the disk is full, not one per layer and
// mask; the old file, the document's name and its modified flag stay.
TEST_F(Saving, ANativeSaveOntoAFullDiskIsOneBoxWithTheReason)
{
    for (const SFaultCase &c : kFaults) {
        SCOPED_TRACE(c.name);
        messages.warnings.clear();
        auto w = createdWindow({200, 150});
        ASSERT_TRUE(w);
        CMaskMngr &mm = w->paper->maskMngr();
        for (int i = 0; i < 2; ++i) {
            auto md = std::make_unique<CMaskData>(i, 200, 150);
            md->title = QStringLiteral("マスク%1").arg(i + 1);
            mm.insertAt(mm.getMaskCount(), md);
        }
        for (int32_t y = 0; y < 150; y += 2)
            for (int32_t x = 0; x < 200; x += 3)
                w->paper->getLayerData(0)->imageTC->setPixel(x, y, uint32_t(x * 7919 + y * 31));
        const QString target = path(QStringLiteral("doc.qzi"));
        writeBytes(target, "old document");
        w->filePath = target;
        w->paper->m_filename = target;
        w->setModifiedFlag(true);
        {
            SaveFault fault(c.error, c.bytes);
            EXPECT_FALSE(w->savePaper(target, true));
        }
        EXPECT_EQ(messages.warnings,
                  QStringList(QStringLiteral("%1\rの保存に失敗しました!\r%2").arg(target, c.reason)));
        EXPECT_EQ(fileBytes(target), QByteArray("old document"));
        EXPECT_TRUE(w->isModified());
        EXPECT_EQ(w->paper->m_filename, target);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.qzi"});
    }
}

} // namespace
