// Documents entering the real main window: every file type through openFile, its failures, the
// reload of a file already open, render mode, new documents, the clipboard, the overwrite save
// and the event-file dialog.
#include "../dialogs/scripted_dialog.h"
#include "app/dialogs/jpeg_option_dialog.h"
#include "app/dialogs/new_document_dialog.h"
#include "app/dialogs/new_document_dialog_model.h"
#include "app/documents/document_windows.h"
#include "document/edit/layer_group_ops.h"
#include "document/events/event_manager.h"
#include "document/files/native_image.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_manager.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "documents_fixture.h"
#include "paint/brush/paint_modes.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"
#include "support/block_memory.h"

#include <QApplication>
#include <cerrno>
#include <functional>
#include <QClipboard>
#include <QTest>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QtEndian>

namespace {

struct DocumentsByType : DocumentsFixture
{
};

// The main window that keeps what the replay progress was told.
class CProgressSpy : public TMainForm
{
  public:
    bool updateEventPlayCaption(TDrawWindow *w, uint32_t time, uint32_t total,
                                uint32_t played) override
    {
        const bool shown = TMainForm::updateEventPlayCaption(w, time, total, played);
        if (shown)
            progress.push_back({played, total});
        return shown;
    }
    std::vector<std::pair<uint32_t, uint32_t>> progress;
};

QByteArray fileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString notFound(const QString &path)
{
    return QStringLiteral("ファイルが見つかりません！\r    path = ") + path;
}

} // namespace

TEST_F(DocumentsByType, EveryTypeOpensInAWindowOfItsOwn)
{
    TMainForm &f = make();
    const QString legacyNote = QStringLiteral(
        "qZ1.1 のイベントに追記することは出来ません!\rイベントデータは無視されます...");
    struct Case
    {
        QString path;
        bool keepsPath;  // version-1.1 files become untitled documents
        bool replay;     // a replay keeps the engine its file asks for
        QStringList warnings;
    } cases[] = {
        {copy("native/sample.qzi", "sample.qzi"), true, false, {}},
        {copy("psd/im-rgb-rle.psd", "layers.psd"), true, false, {}},
        {picture("picture.png"), true, false, {}},
        {picture("photo.jpg"), true, false, {}},
        {picture("bitmap.bmp"), true, false, {}},
        {copy("events/strokes.qe5", "strokes.qe5"), true, true, {}},
        {copy("legacy/sample.wpe", "sample.wpe"), false, true, {}},
        {copy("legacy/sample.wpb", "sample.wpb"), false, false, {legacyNote}},
    };
    size_t count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        boxes.clear();
        TDrawWindow *w = f.openFile(c.path);
        ASSERT_TRUE(w);
        EXPECT_EQ(windows().size(), ++count);
        EXPECT_EQ(f.AC(), w);
        EXPECT_EQ(boxes.warnings, c.warnings);
        EXPECT_GT(w->paper->getLayerCount(), 0);
        EXPECT_EQ(recentFiles().value(0), c.path);
        if (c.keepsPath) {
            EXPECT_EQ(w->filePath, c.path);
            EXPECT_EQ(caption(w), QFileInfo(c.path).fileName());
        } else {
            EXPECT_TRUE(w->filePath.isEmpty());
        }
        EXPECT_EQ(w->m_eventPlaying, c.replay);
        if (!c.replay) {
            EXPECT_EQ(w->paper->maxPaintLevel, ePaintLevel::PAINT_LEVEL_qZ5);
            // Opening changes nothing: closing at once asks no question (the sample's layer
            // groups, which opening dissolves, included).
            EXPECT_FALSE(w->isModified());
        }
    }
    // The version-1.1 replay keeps its own level-1 engine.
    EXPECT_NE(windows()[6]->paper->maxPaintLevel, ePaintLevel::PAINT_LEVEL_qZ5);
}

// The window composes a layered file's display once the page is read, which leaves it to the
// window: what is shown, and the zoom caches the view draws from, are what composing the opened
// page anew makes. A page with layer groups (which the open dissolves, recomposing as it goes),
// and the same page saved without them.
TEST_F(DocumentsByType, ALayeredFileOpensToItsComposedDisplay)
{
    TMainForm &f = make();
    const QString grouped = copy("native/sample.qzi", "grouped.qzi");
    const QString flat = file("flat.qzi");
    {
        HeadlessDocument doc;
        doc.paper->eventMngr().stopRecording();
        ASSERT_EQ(loadNativeImage(grouped, *doc.paper), 0);
        ungroupAllLayers(*doc.paper, nullptr);
        ASSERT_TRUE(saveNativeImage(flat, *doc.paper, kQziLayers | kQziThumbnail));
    }
    const auto bytesOf = [](const CDibCore &c) {
        return QByteArray(reinterpret_cast<const char *>(c.buffer()),
                          qsizetype(c.getImageDataBytes()));
    };
    for (const QString &path : {grouped, flat}) {
        SCOPED_TRACE(path.toStdString());
        TDrawWindow *w = f.openFile(path);
        ASSERT_TRUE(w);
        TPaper &p = *w->paper;
        std::vector<QByteArray> shown{bytesOf(p.vram())};
        for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
            shown.push_back(bytesOf(p.zoomCache(i)));
        const TTC &vram = p.vram();
        const uint32_t corner = vram.getColor(0, 0);
        bool drawn = false;
        for (int32_t y = 0; y < vram.height() && !drawn; ++y)
            for (int32_t x = 0; x < vram.width() && !drawn; ++x)
                drawn = vram.getColor(x, y) != corner;
        ASSERT_TRUE(drawn) << "the page shows its layers";
        UpdateVRAMPartReference(p, {0, 0, vram.width(), vram.height()}, true, true);
        EXPECT_TRUE(bytesOf(p.vram()) == shown[0]) << "the display";
        for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
            EXPECT_TRUE(bytesOf(p.zoomCache(i)) == shown[size_t(i) + 1]) << "zoom cache " << i;
    }
}

TEST_F(DocumentsByType, FailuresWarnAndLeaveNoWindow)
{
    TMainForm &f = make();
    const QString unknown = write("unknown.txt", "text");
    const QString missing = file("missing.png");
    const QString wpb3 = write("three.wpb", QByteArray("WPB3") + QByteArray(40, '\0'));
    const QString wpb1 = write("one.wpb", QByteArray("WPB ") + QByteArray(40, '\0'));
    const QString shortLegacy = write("short.wpb", "WP");
    const QString brokenPng = write("broken.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + "garbage");
    const QString brokenQzi = write("broken.qzi", "not a document at all");
    const QString headQzi = write("head.qzi", fileContents(copy("native/sample.qzi", "whole.qzi")).left(30));
    const QString newerQzi = [&] {
        QByteArray b = fileContents(file("whole.qzi"));
        b[16] = char(99); // the header's version
        return write("newer.qzi", b);
    }();
    const QString fakePsd = file("fake.psd");
    QFile::remove(fakePsd);
    QFile::rename(picture("fake.png"), fakePsd);
    const QString headPsd = write("head.psd", fileContents(copy("psd/im-rgb-rle.psd", "whole.psd")).left(40));
    const QString deepPsd = copy("psd/im-16bit.psd", "deep.psd");
    // Flat pictures that cannot be read, each for its own reason.
    const QByteArray png = fileContents(picture("whole.png", {64, 48}));
    const QString halfPng = write("half.png", png.left(png.size() / 2));
    const QString longChunkPng = [&] {
        QByteArray b = png;
        const qsizetype idat = b.indexOf("IDAT") - 4; // the chunk's length before its tag
        b[idat] = char(0x7f);
        return write("long-chunk.png", b);
    }();
    const QString badDataPng = [&] {
        QByteArray b = png;
        b[b.indexOf("IDAT") + 6] ^= char(0x5a); // inside the compressed pixels: the check fails
        return write("bad-data.png", b);
    }();
    const QString emptyPng = write("empty.png", QByteArray());
    const QByteArray events = fileContents(copy("events/layer-session.qe5", "whole.qe5"));
    const QString cutEvents = write("cut.qe5", events.left(events.size() * 2 / 3));
    // Whole, but a byte in the middle of the first segment's packed events changed.
    const QString flippedEvents = [&] {
        QByteArray b = events;
        const qsizetype seg = b.indexOf("QBEV");
        const qsizetype at = seg + 28 + qFromLittleEndian<uint32_t>(b.constData() + seg + 16) / 2;
        b[at] = char(b[at] ^ 0x5a);
        return write("flipped.qe5", b);
    }();
    const QString emptyEvents = write("empty.qe5", QByteArray());
    auto unplayable = [](const QString &path, const QString &why) {
        return QStringLiteral("ファイルエラーによりイベント再生の開始に失敗しました!\r    path = ") +
               path + u'\r' + why;
    };
    const QString folder = file("folder.qzi");
    QDir().mkpath(folder);
    auto unreadable = [](const QString &path, const QString &why) {
        return unreadableFileText(path) + u'\r' + why;
    };
    // The Parts' message, and on a line after it why.
    auto failed = [](const QString &path, int err, const char *why) {
        return QStringLiteral("%1\rのオープンに失敗しました!  (err=%2)\r").arg(path).arg(err) +
               QString::fromUtf8(why);
    };
    struct Case
    {
        QString path;
        QStringList warnings;
    } cases[] = {
        {unknown, {unknown + QStringLiteral(" は未対応の形式です")}},
        {missing, {notFound(missing)}},
        {wpb3, {QStringLiteral("未知の形式です！")}},
        {wpb1,
         {QStringLiteral("not implemented!"),
          failed(wpb1, 1, "この版の .wpb ファイルには対応していません")}},
        // What the loaders refuse without a word is said here.
        {shortLegacy, {unreadableFileText(shortLegacy)}},
        {brokenPng, {unreadable(brokenPng, QStringLiteral("ファイルが途中で切れています"))}},
        {halfPng, {unreadable(halfPng, QStringLiteral("ファイルが途中で切れています"))}},
        {longChunkPng, {unreadable(longChunkPng, QStringLiteral("ファイルが途中で切れています"))}},
        {badDataPng, {unreadable(badDataPng, QStringLiteral("画像データが壊れています"))}},
        {emptyPng, {unreadable(emptyPng, QStringLiteral("ファイルが空です"))}},
        // A replay that cannot start shows no empty window behind its warning.
        {cutEvents, {unplayable(cutEvents, QStringLiteral("ファイルが途中で切れています"))}},
        {flippedEvents, {unplayable(flippedEvents, QStringLiteral("イベントデータが壊れています"))}},
        {emptyEvents, {unplayable(emptyEvents, QStringLiteral("ファイルが空です"))}},
        // A folder is not called missing.
        {folder, {QStringLiteral("フォルダはファイルとして開けません！\r    path = ") + folder}},
        {brokenQzi, {failed(brokenQzi, 9, "Kavrin の画像ファイル (.qzi) ではありません")}},
        {headQzi, {failed(headQzi, 9, "ファイルが途中で切れています")}},
        {newerQzi, {failed(newerQzi, 12, "このプログラムより新しい版で保存されたファイルです")}},
        {fakePsd, {failed(fakePsd, 53, "PSD ファイルとして読める内容ではありません")}},
        {headPsd, {failed(headPsd, 53, "ファイルが途中で切れています")}},
        {deepPsd,
         {failed(deepPsd, 15,
                 "対応していない色の種類か深さです (読めるのは 8 ビットのグレーと RGB、1 ビットの白黒)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        boxes.clear();
        // Nothing of the file shows while its failure is said.
        int windowsAtWarning = 0;
        kavrin::MessageHandlers watch = kavrin::installMessageHandlers({});
        const kavrin::MessageHandlers captured = watch;
        auto noteShownWindows = [&] {
            int shown = 0;
            for (QMdiSubWindow *sub : form->mdiArea().subWindowList())
                shown += sub->isHidden() ? 0 : 1;
            windowsAtWarning = std::max(windowsAtWarning, shown);
        };
        watch.warning = [&](const QString &t) {
            noteShownWindows();
            captured.warning(t);
        };
        watch.warningEx = [&](const QString &t, void *owner, const QString &caption) {
            noteShownWindows();
            captured.warningEx(t, owner, caption);
        };
        kavrin::installMessageHandlers(watch);
        EXPECT_EQ(f.openFile(c.path), nullptr);
        kavrin::installMessageHandlers(captured);
        EXPECT_EQ(boxes.warnings, c.warnings);
        EXPECT_EQ(windowsAtWarning, 0);
        EXPECT_TRUE(windows().empty());
        EXPECT_FALSE(recentFiles().contains(c.path));
    }

    // A file this user may not read. Root reads every file of its own: it is given a link to a
    // file of the system that nobody may read (nothing to see where there is none).
    auto locked = [&](const char *fixture, const QString &name) {
        const QString path = copy(fixture, name);
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (QFile probe(path); probe.open(QIODevice::ReadOnly)) {
            QFile::remove(path);
            QFile::link(QStringLiteral("/proc/sys/vm/compact_memory"), path);
        }
        QFile probe(path);
        return QFileInfo(path).isFile() && !probe.open(QIODevice::ReadOnly) ? path : QString();
    };
    const struct
    {
        QString path;
        std::function<QString(const QString &)> warning;
    } lockedCases[] = {
        {locked("native/sample.qzi", "locked.qzi"),
         [&](const QString &p) { return failed(p, 6, "ファイルを読む権限がありません"); }},
        {locked("psd/pt-nolayers.png", "locked.png"),
         [&](const QString &p) { return unreadable(p, QStringLiteral("ファイルを読む権限がありません")); }},
    };
    for (const auto &c : lockedCases) {
        if (c.path.isEmpty())
            continue;
        SCOPED_TRACE(c.path.toStdString());
        boxes.clear();
        EXPECT_EQ(f.openFile(c.path), nullptr);
        EXPECT_EQ(boxes.warnings, QStringList{c.warning(c.path)});
        EXPECT_TRUE(windows().empty());
    }
}

// A layered file whose blocks cannot be had is refused as a shortage: the refusal, shown once the
// open has unwound, is the last word and says why; none blames the file.
TEST_F(DocumentsByType, ALayeredFileShortOfMemoryIsRefusedAsAShortage)
{
    TMainForm &f = make();
    const QString qzi = copy("native/sample.qzi", "whole.qzi");
    for (const int blocks : {0, 2}) {
        SCOPED_TRACE(blocks);
        // The memory warnings as the program shows them: one box, once the open has unwound,
        // though the progress window takes events on the way.
        CapturedMessages shown(false, CapturedMessages::eMemoryWarnings::deferred);
        {
            const ScopedBlockMemoryLimit limit(blocks);
            EXPECT_EQ(f.openFile(qzi), nullptr);
        }
        EXPECT_TRUE(shown.warnings.isEmpty()) << shown.warnings.join(" / ").toStdString();
        flushMemoryWarning();
        EXPECT_TRUE(windows().empty());
        ASSERT_EQ(shown.warnings.size(), 1) << shown.warnings.join(" / ").toStdString();
        EXPECT_TRUE(shown.warnings.last().startsWith(qzi));
        EXPECT_TRUE(shown.warnings.last().endsWith(QStringLiteral("メモリが足りません")));
        for (const QString &w : shown.warnings)
            EXPECT_FALSE(w.contains(QStringLiteral("読み込")) ||
                         w.contains(QStringLiteral("イベント")))
                << w.toStdString();
    }
}

TEST_F(DocumentsByType, AnOpenFileIsBroughtForwardOrReloaded)
{
    TMainForm &f = make();
    const QString a = picture("a.png", {16, 16}, 0xFF102030);
    const QString b = picture("b.png");
    TDrawWindow *wa = f.openFile(a);
    TDrawWindow *wb = f.openFile(b);
    ASSERT_TRUE(wa && wb);
    EXPECT_EQ(f.AC(), wb);
    EXPECT_EQ(recentFiles(), (QStringList{b, a}));

    // Unmodified: focused, first in the recent files, nothing asked, no new window.
    EXPECT_EQ(f.openFile(a), wa);
    EXPECT_EQ(f.AC(), wa);
    EXPECT_EQ(recentFiles().value(0), a);
    EXPECT_TRUE(boxes.questions.isEmpty());
    EXPECT_EQ(windows().size(), 2u);

    // Modified: No keeps the window and its changes.
    const QString question = a + QStringLiteral("\rに加えられた変更を破棄して再読込していいですか?");
    wa->paper->m_filename = QStringLiteral("changed");
    wa->setModifiedFlag(true);
    boxes.answer = kavrin::mrNo;
    EXPECT_EQ(f.openFile(a), wa);
    EXPECT_EQ(boxes.questions, QStringList{question});
    EXPECT_TRUE(wa->m_bModified);
    EXPECT_EQ(wa->paper->m_filename, QStringLiteral("changed"));
    EXPECT_EQ(windows().size(), 2u);

    // Yes on a window a hooked tool holds: it cannot close, so it stays with its changes marked.
    wa->drawState.set(BDrawStateBit::stHookSysMode);
    boxes.clear();
    boxes.answer = kavrin::mrYes;
    EXPECT_EQ(f.openFile(a), wa);
    EXPECT_TRUE(wa->m_bModified);
    EXPECT_EQ(windows().size(), 2u);
    wa->drawState.clear(BDrawStateBit::stHookSysMode);

    // Yes: the window goes and the file is read again into a new one, unmodified. A free
    // transform pending goes with the other changes: nothing more is asked (neither whether to
    // apply it nor, once applied, whether to save) and the file is not written.
    ASSERT_TRUE(wa->transformLayer());
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    boxes.clear();
    boxes.answer = kavrin::mrYes;
    TDrawWindow *again = f.openFile(a);
    ASSERT_TRUE(again);
    EXPECT_EQ(boxes.questions, QStringList{question});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == bytes) << "the file was written";
    EXPECT_EQ(windows().size(), 2u);
    EXPECT_FALSE(again->m_bModified);
    EXPECT_EQ(again->paper->m_filename, a);
    EXPECT_EQ(f.AC(), again);
}

// The file read again is no longer a picture (cut short by another program): the window and
// its changes stay, the only good copy being the one in memory.
TEST_F(DocumentsByType, AReloadThatCannotReadTheFileKeepsTheDocument)
{
    TMainForm &f = make();
    const QString a = picture("a.png", {16, 16}, 0xFF102030);
    TDrawWindow *wa = f.openFile(a);
    ASSERT_TRUE(wa);
    wa->paper->m_filename = QStringLiteral("changed");
    wa->setModifiedFlag(true);
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray head = file.read(40);
    ASSERT_TRUE(file.resize(0) && file.write(head) == head.size());
    file.close();
    boxes.answer = kavrin::mrYes;
    EXPECT_EQ(f.openFile(a), nullptr);
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows().front(), wa);
    EXPECT_TRUE(wa->m_bModified);
    EXPECT_EQ(wa->paper->m_filename, QStringLiteral("changed"));
}

TEST_F(DocumentsByType, SameFileByItsCanonicalPath)
{
    TMainForm &f = make();
    const QString lower = copy("native/sample.qzi", "a.qzi");
    const QString upper = copy("native/sample.qzi", "A.qzi");
    const QString link = file("link.qzi");
    ASSERT_TRUE(QFile::link(lower, link));
    TDrawWindow *a = f.openFile(lower);
    TDrawWindow *b = f.openFile(upper);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "two files that differ in letter case are two documents";
    // (Opening ungroups the layers of this file, which marks it modified: the reload question
    // is answered No.)
    boxes.answer = kavrin::mrNo;
    EXPECT_EQ(f.openFile(link), a) << "a link opens the document it points to";
    // A relative path is made absolute first.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(f.openFile(QStringLiteral("./sub/../A.qzi")), b);
    QDir::setCurrent(cwd);
    EXPECT_EQ(windows().size(), 2u);
}

TEST_F(DocumentsByType, RenderModeOpensOneFileAndEndsOnAFailure)
{
    gRenderOutDir = dir.path();
    gRenderMode = true;
    {
        TMainForm &f = make();
        const QString a = picture("a.png");
        EXPECT_TRUE(f.openFile(a));
        boxes.clear();
        EXPECT_EQ(f.openFile(picture("b.png")), nullptr);
        EXPECT_TRUE(boxes.warnings.isEmpty()) << "the second file is refused silently";
        EXPECT_EQ(windows().size(), 1u);
        EXPECT_EQ(gRenderResultCode, -1);
        form.reset();
    }
    struct Case
    {
        QString path;
        QString marker;
    } cases[] = {
        {write("bad.txt", "x"), file("bad.bad")},
        // The replay opener ends the render itself; its end is not made a second time.
        {write("broken.qe5", "not events"), file("broken.bad")},
    };
    for (const Case &c : cases) {
        resetRenderEnd();
        TMainForm &f = make();
        EXPECT_EQ(f.openFile(c.path), nullptr);
        EXPECT_EQ(gRenderResultCode, 10);
        EXPECT_TRUE(QFile::exists(c.marker));
        EXPECT_EQ(gRenderMarkerCount, 1);
        form.reset();
    }
}

TEST_F(DocumentsByType, NewDocumentIsRecordedWithItsFirstLayerActive)
{
    TMainForm &f = make();
    ASSERT_TRUE(f.newDocument(640, 480, 72, 0, false, QStringLiteral("名称未設定 7")));
    TDrawWindow *w = f.AC();
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    EXPECT_EQ(p.m_paperSize.x, 640);
    EXPECT_EQ(p.m_paperSize.y, 480);
    EXPECT_EQ(p.m_paperDPI, 72);
    EXPECT_EQ(p.getLayerCount(), 1);
    EXPECT_EQ(p.ActiveLayer(), 0);
    EXPECT_EQ(p.maxPaintLevel, ePaintLevel::PAINT_LEVEL_qZ5);
    EXPECT_GT(p.eventMngr().topEventPos, 0u) << "the creation is recorded";
    EXPECT_TRUE(w->m_bEnabled);
    EXPECT_FALSE(w->hasFileName());
    EXPECT_EQ(caption(w), QStringLiteral("名称未設定 7"));
    EXPECT_TRUE(boxes.warnings.isEmpty());
    // A size the document cannot take: warned, no window.
    EXPECT_FALSE(f.newDocument(0, 480, 72, 0, false, QStringLiteral("x")));
    EXPECT_EQ(boxes.warnings, QStringList{QStringLiteral("新規ウインドウの作成に失敗しました！")});
    EXPECT_EQ(windows().size(), 1u);
}

TEST_F(DocumentsByType, NewWindowsShowTheCanvasCentred)
{
    TMainForm &f = make();
    f.resize(900, 700);
    f.show();
    for (const sSize canvas : {sSize{64, 48}, sSize{640, 480}, sSize{3000, 200}}) {
        SCOPED_TRACE(canvas.x);
        ASSERT_TRUE(f.newDocument(canvas.x, canvas.y, 72, 0, false, QStringLiteral("c")));
        const TDrawWindow &w = *f.AC();
        const sFPos centre = convToViewPos(
            *w.paper, sFPos{float(canvas.x) / 2, float(canvas.y) / 2});
        EXPECT_NEAR(centre.x, float(w.clnSize.x) / 2, 1.0f);
        EXPECT_NEAR(centre.y, float(w.clnSize.y) / 2, 1.0f);
    }
}

TEST_F(DocumentsByType, ClosingAModifiedDocumentSavesOnYes)
{
    TMainForm &f = make();
    const QString path = copy("native/sample.qzi", "kept.qzi");
    TDrawWindow *w = f.openFile(path);
    ASSERT_TRUE(w);
    w->setModifiedFlag(true);
    ASSERT_TRUE(QFile::remove(path));
    boxes.answer = kavrin::mrYes;
    EXPECT_TRUE(f.closeActiveDocument());
    EXPECT_TRUE(windows().empty());
    EXPECT_TRUE(QFile::exists(path)) << "saved under its own path before it closed";
    EXPECT_EQ(boxes.questions.size(), 1);
}

TEST_F(DocumentsByType, NewDocumentDialogProposesTheNextUntitledName)
{
    TMainForm &f = make();
    QStringList proposed;
    struct Case
    {
        bool ok;
        QString name;     // what the user leaves in the name field
        QString caption;  // the document made, empty: none
    } cases[] = {
        {true, QStringLiteral("絵"), QStringLiteral("絵")},
        {true, QString(), QStringLiteral("名称未設定 2")},
        {false, QStringLiteral("never"), QString()},
    };
    for (const Case &c : cases) {
        const size_t before = windows().size();
        f.runNewDocumentDialog = [&](TNewDocumentValue &v) {
            proposed << v.Name;
            v.Name = c.name;
            v.Width = 100;
            v.Height = 80;
            v.DPI = 300;
            v.Transparent = true;
            return c.ok;
        };
        EXPECT_EQ(f.newDocumentDialog(), c.ok);
        if (c.caption.isEmpty()) {
            EXPECT_EQ(windows().size(), before);
            continue;
        }
        ASSERT_EQ(windows().size(), before + 1);
        EXPECT_EQ(caption(f.AC()), c.caption);
        EXPECT_EQ(f.AC()->paper->m_paperSize.x, 100);
        EXPECT_EQ(f.AC()->paper->m_paperDPI, 300);
    }
    EXPECT_EQ(proposed, (QStringList{QStringLiteral("名称未設定 1"), QStringLiteral("名称未設定 2"),
                                     QStringLiteral("名称未設定 3")}));
}

// File/New with the real dialog, filled in and answered as a user does.
TEST_F(DocumentsByType, TheNewDocumentDialogItself)
{
    TMainForm &f = make();
    QApplication::clipboard()->clear();
    for (sPaperPreset &row : prof().paperSizeTbl)
        row = sPaperPreset{utpixel, 72, 640, 480, false};
    struct Case
    {
        bool ok;
        QString name; // typed over the proposal, empty: kept
    } cases[] = {{true, QString()}, {false, QStringLiteral("never")}, {true, QStringLiteral("絵")}};
    QStringList proposed;
    for (const Case &c : cases) {
        const size_t before = windows().size();
        docdlg::ScopedDialogDriver<TFormNew> driver([&](TFormNew &d) {
            proposed << d.EdtFileName->text();
            docdlg::typeInto(*d.EdtWidth, QStringLiteral("120"));
            docdlg::typeInto(*d.EdtHeight, QStringLiteral("90"));
            if (!c.name.isEmpty())
                docdlg::typeInto(*d.EdtFileName, c.name);
            if (c.ok)
                QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
            else
                d.reject();
        });
        EXPECT_EQ(f.newDocumentDialog(), c.ok);
        EXPECT_EQ(driver.runs, 1);
        if (!c.ok) {
            EXPECT_EQ(windows().size(), before);
            continue;
        }
        ASSERT_EQ(windows().size(), before + 1);
        EXPECT_EQ(caption(f.AC()), c.name.isEmpty() ? proposed.back() : c.name);
        EXPECT_EQ(f.AC()->paper->m_paperSize.x, 120);
        EXPECT_EQ(f.AC()->paper->m_paperSize.y, 90);
    }
    ASSERT_EQ(proposed.size(), 3);
    for (const QString &name : proposed)
        EXPECT_TRUE(name.startsWith(QStringLiteral("名称未設定 "))) << name.toStdString();
    EXPECT_NE(proposed[0], proposed[1]) << "each run proposes the next number";
}

TEST_F(DocumentsByType, ClipboardDocumentIsUntitledAndSavesThroughSaveAs)
{
    TMainForm &f = make();
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(f.newDocumentFromClipboard());
    EXPECT_TRUE(windows().empty());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(0xFF00FF00);
    putOnClipboard(image);
    ASSERT_TRUE(f.newDocumentFromClipboard());
    TDrawWindow *w = f.AC();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->paper->m_paperSize.x, 40);
    EXPECT_FALSE(w->hasFileName());
    EXPECT_TRUE(caption(w).startsWith(QStringLiteral("名称未設定 ")));
    // Save asks for a name (the save-as dialog, here cancelled) instead of writing the caption.
    bool asked = false, saving = false;
    QString proposed;
    answerNextFileDialog([&](QFileDialog &d) {
        asked = true;
        saving = d.acceptMode() == QFileDialog::AcceptSave;
        proposed = QFileInfo(d.selectedFiles().value(0)).completeBaseName();
        d.reject();
    });
    EXPECT_FALSE(f.overwriteSave());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(saving);
    EXPECT_EQ(proposed, caption(w)) << "the untitled name is proposed";
    EXPECT_TRUE(boxes.questions.isEmpty());
    EXPECT_FALSE(w->hasFileName());
    EXPECT_FALSE(QFile::exists(caption(w)));
    QGuiApplication::clipboard()->clear();
}

TEST_F(DocumentsByType, OverwriteSave)
{
    TMainForm &f = make();
    EXPECT_FALSE(f.overwriteSave()) << "no document";
    const QString path = copy("native/sample.qzi", "doc.qzi");
    TDrawWindow *w = f.openFile(path);
    ASSERT_TRUE(w);
    const QString done = QStringLiteral("上書き保存しました (%1)").arg(path);
    const QString ask = QStringLiteral("上書き保存してよろしいですか？\r    path = %1").arg(path);
    struct Case
    {
        bool silent;
        int answer;
        bool saved;
        QStringList questions, informations;
        QString hint;
    } cases[] = {
        {true, kavrin::mrNo, true, {}, {}, done},
        {false, kavrin::mrYes, true, {ask}, {done}, QString()},
        {false, kavrin::mrNo, false, {ask}, {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.silent);
        boxes.clear();
        boxes.answer = c.answer;
        f.outputStatusText(eStatusItem::stiHint, QString());
        prof().silentFileIO = c.silent;
        QFile::remove(path);
        EXPECT_EQ(f.overwriteSave(), c.saved);
        EXPECT_EQ(QFile::exists(path), c.saved);
        EXPECT_EQ(boxes.questions, c.questions);
        EXPECT_EQ(boxes.informations, c.informations);
        EXPECT_TRUE(boxes.warnings.isEmpty());
        EXPECT_EQ(f.statusText(stiHintPanel), c.hint);
    }
    // A path of no type the document can be written as: the old file stays as it was.
    const QString text = write("notes.txt", "keep me");
    w->filePath = text;
    boxes.clear();
    prof().silentFileIO = true;
    EXPECT_FALSE(f.overwriteSave());
    EXPECT_EQ(boxes.warnings,
              QStringList{QStringLiteral("上書き保存に失敗しました！\r    path = %1").arg(text)});
    QFile kept(text);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    // A JPEG whose settings the user cancels is not saved, and no failure is reported.
    w->filePath = file(QStringLiteral("doc.jpg"));
    boxes.clear();
    docdlg::ScopedDialogDriver<TFormJpegOption> driver([](TFormJpegOption &d) { d.reject(); });
    EXPECT_FALSE(f.overwriteSave());
    EXPECT_EQ(driver.runs, 1);
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(w->filePath));
}

// An overwrite that fails on a full disk or in a folder that refuses files names the file and
// why, as Save As does, and leaves the file as it was; it used to say only that it failed.
TEST_F(DocumentsByType, AFailedOverwriteSaveNamesTheFileAndWhy)
{
    TMainForm &f = make();
    const QString path = copy("native/sample.qzi", "doc.qzi");
    const QByteArray before = fileContents(path);
    ASSERT_TRUE(f.openFile(path));
    prof().silentFileIO = true;
    const struct
    {
        int error;
        int64_t bytes;
        QString reason;
    } cases[] = {
        {ENOSPC, 64, QStringLiteral("ディスクの空き容量が足りません。")},
        {EACCES, -1, QStringLiteral("この場所に書き込む権限がありません。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        boxes.clear();
        setSaveStreamFault(c.error, c.bytes);
        const bool saved = f.overwriteSave();
        setSaveStreamFault(0, 0);
        EXPECT_FALSE(saved);
        EXPECT_EQ(boxes.warnings,
                  QStringList{QStringLiteral("上書き保存に失敗しました！\r    path = %1\r%2")
                                  .arg(path, c.reason)});
        EXPECT_EQ(fileContents(path), before);
    }
}

TEST_F(DocumentsByType, EventFileDialog)
{
    CProgressSpy &f = make<CProgressSpy>();
    uint32_t now = 100000;
    f.clock = [&] { return now += 2000; }; // the progress shows at most once a second
    prof().loadPath = file("pictures");
    prof().eventPath = file("events");
    const QString events = copy("events/strokes.qe5", "events/strokes.qe5");
    QString startedIn;
    QString answer;
    bool stopped = false;
    f.runOpenEventDialog = [&](QString &path, bool &stop, QString &folder) {
        startedIn = folder;
        path = answer;
        stop = stopped;
        return !answer.isEmpty();
    };
    // Cancelled: nothing.
    prof().FileIODir = 0;
    EXPECT_FALSE(f.openEventFileDialog());
    EXPECT_EQ(startedIn, prof().loadPath);
    // The box that opens the replay stopped: paused, progress at 0 of 100.
    prof().FileIODir = 2;
    answer = events;
    stopped = true;
    ASSERT_TRUE(f.openEventFileDialog());
    EXPECT_EQ(startedIn, prof().eventPath);
    TDrawWindow *w = f.AC();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isEventPlayPaused());
    ASSERT_FALSE(f.progress.empty());
    EXPECT_EQ(f.progress.back(), (std::pair<uint32_t, uint32_t>(0, 100)));
    // Not an event file: the warning; a missing one: only that it is missing; a cut or garbled
    // recording: only the replay's own warning, once.
    QFile whole(events);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString unplayable = CEventMngr::getPlayStartMessage(eEvStartStat::ersErrFile);
    struct Case
    {
        QString path;
        QStringList warnings;
    } cases[] = {
        {picture("p.png"), {QStringLiteral("イベントファイルとして開くことができません!")}},
        {file("gone.qe5"), {notFound(file("gone.qe5"))}},
        {write("events/cut.qe5", bytes.left(bytes.size() / 2)),
         {unplayable + QStringLiteral("\r    path = %1\rファイルが途中で切れています")
                           .arg(file("events/cut.qe5"))}},
        {write("events/noise.qe5", QByteArray(256, '\x5a')),
         {unplayable + QStringLiteral("\r    path = %1\rイベントファイルとして読める内容ではありません")
                           .arg(file("events/noise.qe5"))}},
    };
    for (const Case &c : cases) {
        boxes.clear();
        answer = c.path;
        EXPECT_FALSE(f.openEventFileDialog());
        EXPECT_EQ(boxes.warnings, c.warnings) << boxes.warnings.join(u'|').toStdString();
    }
    EXPECT_EQ(windows().size(), 1u);
}

TEST_F(DocumentsByType, OpenDialogAndDocumentCommands)
{
    TMainForm &f = make();
    f.resize(800, 600);
    f.show();
    const QString a = picture("a.png");
    int asked = 0;
    f.runOpenFileDialog = [&](QString &path) {
        ++asked;
        path = a;
        return true;
    };
    // A double click on the empty frame runs the open dialog; one on a document does not.
    const auto doubleClick = [&](QWidget *target, QPoint pos) {
        QMouseEvent e(QEvent::MouseButtonDblClick, pos, target->mapToGlobal(pos), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
        QCoreApplication::processEvents();
    };
    QWidget *frame = f.mdiArea().viewport();
    doubleClick(frame, QPoint(frame->width() - 5, frame->height() - 5));
    EXPECT_EQ(asked, 1);
    TDrawWindow *w = f.AC();
    ASSERT_TRUE(w);
    QMdiSubWindow *sub = f.mdiArea().currentSubWindow();
    doubleClick(frame, sub->geometry().center());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f.canAcceptFileCmd());
    EXPECT_TRUE(f.canAcceptOpenFile());
    // A keyboard-only operation holds the file commands off.
    w->drawState.set(BDrawStateBit::stKeyOnly);
    EXPECT_FALSE(f.canAcceptFileCmd());
    EXPECT_FALSE(f.canAcceptOpenFile());
    EXPECT_EQ(f.openFile(picture("b.png")), nullptr);
    EXPECT_FALSE(f.changeCanvasColor(0xFF0000));
    w->drawState.clear(BDrawStateBit::stKeyOnly);
    // The canvas colour changes only while it is shown.
    w->paper->bVisCanvasCol = false;
    EXPECT_FALSE(f.changeCanvasColor(0xFF0000));
    w->paper->bVisCanvasCol = true;
    EXPECT_TRUE(f.changeCanvasColor(0xFF0000));
    EXPECT_TRUE(f.closeActiveDocument());
    EXPECT_TRUE(windows().empty());
    EXPECT_FALSE(f.closeActiveDocument());
    EXPECT_FALSE(f.resizeActivePaper());
    EXPECT_FALSE(f.changeActiveResolution());
}

// ---- the real program with files on its command line

#include "app/startup/program_runner.h"

namespace {

QStringList dumpLines(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

QStringList linesOf(const QStringList &lines, const QString &kind)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(kind + QLatin1Char('\t')))
            out << l;
    return out;
}

} // namespace

TEST(DocumentsByTypeProgram, FilesOfTheCommandLine)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(0xFF808080);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("sub/b.bmp"))));
    QFile::copy(QStringLiteral(KAVRIN_TEST_DATA "/events/strokes.qe5"),
                dir.filePath(QStringLiteral("c.qe5")));
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    text.close();
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString a = root + QStringLiteral("/a.png"), b = root + QStringLiteral("/sub/b.bmp"),
                  c = root + QStringLiteral("/c.qe5");
    CProgramRunner runner(
        QStringLiteral("kavrin-documents-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("ui.txt"));
    // Relative paths, as a shell in that folder passes them.
    const SProgramRun r = runner.run({QStringLiteral("a.png"), QStringLiteral("missing.png"),
                                      QStringLiteral("sub/b.bmp"), QStringLiteral("notes.txt"),
                                      QStringLiteral("c.qe5")},
                                     root, {QStringLiteral("KAVRIN_UI_DUMP=") + dump, kOffscreen}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    const QStringList lines = dumpLines(dump);
    EXPECT_EQ(linesOf(lines, QStringLiteral("document")),
              (QStringList{QStringLiteral("document\ta.png\t%1\t0").arg(a),
                           QStringLiteral("document\tb.bmp\t%1\t0").arg(b),
                           QStringLiteral("document\tc.qe5\t%1\t1").arg(c)}));
    const QStringList shown = linesOf(lines, QStringLiteral("box"));
    EXPECT_TRUE(shown.contains(QStringLiteral("box\twarning\tファイルが見つかりません！\\r    path = ") +
                               root + QStringLiteral("/missing.png")))
        << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("box\twarning\t") + root +
                               QStringLiteral("/notes.txt は未対応の形式です")));

    // The next start shows them as its recent files, the last opened first.
    const QString second = dir.filePath(QStringLiteral("ui2.txt"));
    const SProgramRun r2 =
        runner.run({}, root, {QStringLiteral("KAVRIN_UI_DUMP=") + second, kOffscreen}, 60000);
    ASSERT_TRUE(r2.finished) << r2.errText();
    // The entries of the recent-files submenu: the deeper lines right after it.
    QStringList recent;
    int depth = -1;
    for (const QString &l : dumpLines(second)) {
        if (!l.startsWith(QStringLiteral("menu\t")))
            continue;
        const int d = l.section(QLatin1Char('\t'), 1, 1).toInt();
        const QString text = l.section(QLatin1Char('\t'), 2, 2);
        if (depth >= 0 && d <= depth)
            depth = -1;
        if (depth >= 0 && d == depth + 1)
            recent << text;
        if (text == QStringLiteral("最近使用したファイルを開く(&R)") && depth < 0)
            depth = d;
    }
    ASSERT_EQ(recent.size(), 3) << recent.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(recent[0].startsWith(QStringLiteral("&1 ")) && recent[0].endsWith(QStringLiteral("c.qe5")));
    EXPECT_TRUE(recent[1].endsWith(QStringLiteral("b.bmp")));
    EXPECT_TRUE(recent[2].endsWith(QStringLiteral("a.png")));
}

// Every opener's window takes the next place of the cascade, the first one's too.
TEST_F(DocumentsByType, OpenedWindowsCascade)
{
    TMainForm &f = make();
    f.resize(1000, 760);
    f.show();
    ASSERT_TRUE(f.openFile(picture("first.png", {400, 300})));
    ASSERT_TRUE(f.openFile(copy("native/sample.qzi", "second.qzi")));
    ASSERT_TRUE(f.newDocument(64, 48, 72, 0, false, QStringLiteral("third")));
    ASSERT_TRUE(f.openFile(picture("fourth.bmp")));
    const QList<QMdiSubWindow *> subs = f.mdiArea().subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 4);
    const QPoint step = subs[1]->pos() - subs[0]->pos();
    EXPECT_GT(step.x(), 0);
    EXPECT_EQ(step.x(), step.y());
    for (qsizetype i = 2; i < subs.size(); ++i)
        EXPECT_EQ(subs[i]->pos() - subs[i - 1]->pos(), step) << i;
}
