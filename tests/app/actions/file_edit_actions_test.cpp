// The File and Edit menus' actions on real documents of the main window: which of them are
// enabled without a document, during a free transform and without a printer, what the file
// commands do through their scripted dialogs, what the edits do to the document (the delete that
// prefers the selection, the cut that keeps a masked copy, the modified mark), and that what
// they record replays into the same document and undoes and redoes.
#include "app/actions/family_actions_fixture.h"

#include "app/actions/action_table.h"
#include "app/dialogs/new_document_dialog_model.h"
#include "app/shortcuts/shortcut_manager.h"
#include "document/files/clipboard.h"
#include "document/selection/selection_ops.h"
#include "platform/desktop/messages.h"
#include "platform/tablet/wintab.h"
#include "platform/widgets/printing.h"
#include "support/captured_messages.h"
#include "support/sane_config.h"
#include "ui/fields/popup_sliders.h"
#include "ui/forms/base_forms.h"
#include "windows/tablet/wintab32.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>
#include <set>
#include <string>

// Named apart from the other tests of the same program (unity batches).
namespace file_edit_actions_test {

namespace {

using family_actions::DialogAnswerer;
using family_actions::FamilyActionsFixture;

using NameSet = std::set<std::string>;

struct FileEditActions : FamilyActionsFixture
{
    // The File and Edit actions enabled now, by name.
    NameSet enabledFileEdit()
    {
        NameSet on;
        for (const SActionRow &row : actionTable()) {
            const bool fileOrEdit =
                std::strcmp(row.category, "file") == 0 || std::strcmp(row.category, "edit") == 0;
            if (fileOrEdit && enabled(row.name))
                on.insert(row.name);
        }
        return on;
    }

    // The family's own Execute for a name, run without the update in front of it (as when the
    // state changed between the menu's update and the click).
    void runHandler(const char *name)
    {
        for (const SActionHandler &h : fileEditActionHandlers())
            if (std::strcmp(h.name, name) == 0) {
                ASSERT_TRUE(h.execute) << name;
                h.execute(*form, *action(name));
                return;
            }
        FAIL() << "no handler " << name;
    }

    static CBlockVMTC &layerImage(TDrawWindow &w, int32_t idx = -1)
    {
        return *w.paper->getLayerData(idx < 0 ? w.paper->ActiveLayer() : idx)->imageTC;
    }

    static void setClipboardPicture(bool on)
    {
        QClipboard *cb = QGuiApplication::clipboard();
        if (!on) {
            cb->clear();
            return;
        }
        // As another program offers a picture: PNG.
        QImage picture(6, 4, QImage::Format_ARGB32);
        picture.fill(qRgba(10, 200, 30, 255));
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        cb->setMimeData(mime);
    }

    // A selection of all but a border of the paper (select all, then shrink by one step).
    void selectInner()
    {
        ASSERT_TRUE(run("ActSelAll"));
        ASSERT_TRUE(run("ActSelCol1"));
    }

    // A document made as File/New makes it (its recording starts with it), active.
    TDrawWindow *newDocument()
    {
        form->runNewDocumentDialog = [](TNewDocumentValue &v) {
            v.Width = 40;
            v.Height = 30;
            return true;
        };
        EXPECT_TRUE(run("ActFileNew"));
        return form->AC();
    }

    // Answers the next file dialog with path.
    static DialogAnswerer fileChoice(const QString &path)
    {
        return DialogAnswerer(true, [path](QDialog &d) {
            if (auto *f = qobject_cast<QFileDialog *>(&d))
                f->selectFile(path);
        });
    }

    QTemporaryDir dir;
};
struct FileEditActionsLiveReplay : FileEditActions
{
};
struct FileEditActionsUndoRedo : FileEditActions
{
};

// The File and Edit actions that need no document.
const NameSet kWithoutDocument = {"ActFileNew",         "ActFileOpen",       "ActEventOpen",
                                  "ActFileNewFromTwain32", "ActFileExit",    "ActEditShortCutOpt",
                                  "ActEditPresetFile",  "ActEditOpt"};

} // namespace

// ---- gates

TEST_F(FileEditActions, WithoutDocumentOnlyTheDocumentFreeCommandsAreEnabled)
{
    setClipboardPicture(false);
    EXPECT_EQ(enabledFileEdit(), kWithoutDocument);

    setClipboardPicture(true);
    ASSERT_TRUE(clipboardHasImage());
    NameSet withPicture = kWithoutDocument;
    withPicture.insert("ActFileNewFromCB");
    EXPECT_EQ(enabledFileEdit(), withPicture);

    // The edits invoked anyway do nothing and break nothing.
    for (const char *name : {"ActEditUndo", "ActEditCut", "ActEditPasteNew", "ActEditDelete",
                             "ActFileSave", "ActFileRevert", "ActEventRecStop"})
        EXPECT_FALSE(run(name)) << name;
    for (const char *name : {"ActEditUndo", "ActEditRedo", "ActEditCut", "ActEditFill",
                             "ActEditDelete", "ActEditDens2A", "ActFileSave", "ActFilePrint"})
        runHandler(name);
    EXPECT_TRUE(form->documentWindows().empty());
    setClipboardPicture(false);
}

TEST_F(FileEditActions, WithADocumentTheEditsFollowItsState)
{
    setClipboardPicture(false);
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    const NameSet on = enabledFileEdit();
    for (const char *name : {"ActFileClose", "ActFileSave", "ActFileSaveAs", "ActEventSaveAs",
                             "ActLyrSaveAs", "ActFileSaveAuto", "ActEditCopyLayer",
                             "ActEditCopyImage", "ActEditFill", "ActEditDelete", "ActEditDens2A",
                             "ActEventRecStop", "ActFileNew", "ActFileOpen"})
        EXPECT_TRUE(on.count(name)) << name;
    // No history, no selection, no picture to paste, never saved.
    for (const char *name : {"ActEditUndo", "ActEditRedo", "ActEditUndoClear", "ActEditCut",
                             "ActEditPasteNew", "ActFileRevert", "ActFileNewFromCB"})
        EXPECT_FALSE(on.count(name)) << name;

    setClipboardPicture(true);
    EXPECT_TRUE(enabled("ActEditPasteNew"));
    EXPECT_TRUE(enabled("ActFileNewFromCB"));
    setClipboardPicture(false);
    selectInner();
    EXPECT_TRUE(enabled("ActEditCut"));
    // A protected transparency leaves no alpha to write.
    w->paper->getActiveLayerData()->maskProtected = true;
    EXPECT_FALSE(enabled("ActEditDens2A"));
    w->paper->getActiveLayerData()->maskProtected = false;
    EXPECT_TRUE(enabled("ActEditDens2A"));
}

TEST_F(FileEditActions, AFreeTransformLeavesOnlyClosingSavingAndExit)
{
    setClipboardPicture(true);
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    selectInner();
    ASSERT_TRUE(run("ActEditFill"));
    ASSERT_TRUE(w->transformSelect());
    ASSERT_TRUE(form->canFreeTransform());

    const NameSet expected = {"ActFileClose", "ActFileSave", "ActFileSaveAs", "ActEventSaveAs",
                              "ActFileExit"};
    EXPECT_EQ(enabledFileEdit(), expected);

    // Delete invoked, by the menu or straight, changes nothing and records nothing.
    const uint32_t events = eventCount(*w);
    const uint32_t inside = layerImage(*w).PixelGet(20, 15);
    EXPECT_FALSE(run("ActEditDelete"));
    runHandler("ActEditDelete");
    EXPECT_EQ(eventCount(*w), events);
    EXPECT_EQ(layerImage(*w).PixelGet(20, 15), inside);
    EXPECT_TRUE(w->isFreeTransform());

    w->transformEnd(false);
    EXPECT_TRUE(enabled("ActEditDelete"));
    setClipboardPicture(false);
}

TEST_F(FileEditActions, WithoutAPrinterPrintingIsOffAndTheSetUpOnlyWarns)
{
    if (printerInstalled())
        GTEST_SKIP() << "this machine has a printer";
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    for (const char *name : {"ActFilePrinterSetup", "ActFilePrintPreview", "ActFilePrint"})
        EXPECT_FALSE(enabled(name)) << name;

    // Reached anyway (the printer went between the menu's update and the click): the warning,
    // and no dialog.
    CapturedMessages boxes;
    DialogAnswerer dialogs(false);
    runHandler("ActFilePrinterSetup");
    EXPECT_EQ(boxes.warnings, QStringList{QStringLiteral(
                                  "プリンタが見つかりません!\rデフォルトプリンタを設定して下さい!!")});
    EXPECT_EQ(dialogs.runs, 0);
}

TEST_F(FileEditActions, RevertNeedsASavedModifiedDocumentAndReadsTheFileAgain)
{
    TDrawWindow *w = newDocument();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActEditFill"));
    ASSERT_TRUE(w->m_bModified);
    EXPECT_FALSE(enabled("ActFileRevert")) << "modified but never saved";

    const QString path = dir.filePath(QStringLiteral("kept.qzi"));
    {
        DialogAnswerer choose = fileChoice(path);
        ASSERT_TRUE(run("ActFileSaveAs"));
    }
    ASSERT_EQ(QFileInfo(w->filePath), QFileInfo(path));
    ASSERT_FALSE(w->m_bModified);
    EXPECT_FALSE(enabled("ActFileRevert")) << "saved and unchanged";

    const uint32_t saved = layerImage(*w).PixelGet(5, 5);
    ASSERT_TRUE(run("ActEditDelete"));
    ASSERT_TRUE(w->m_bModified);
    ASSERT_NE(layerImage(*w).PixelGet(5, 5), saved);
    EXPECT_TRUE(enabled("ActFileRevert"));

    // Asked first; No keeps the changes.
    CapturedMessages boxes;
    boxes.answer = kavrin::mrNo;
    ASSERT_TRUE(run("ActFileRevert"));
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_EQ(form->AC(), w);
    EXPECT_TRUE(w->m_bModified);

    boxes.answer = kavrin::mrYes;
    ASSERT_TRUE(run("ActFileRevert"));
    ASSERT_EQ(form->documentWindows().size(), 1u);
    TDrawWindow *back = form->AC();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->m_bModified);
    EXPECT_EQ(QFileInfo(back->filePath), QFileInfo(path));
    EXPECT_EQ(layerImage(*back).PixelGet(5, 5), saved);
    EXPECT_FALSE(enabled("ActFileRevert"));

    // A window a hooked tool holds cannot close: it stays, and so does the mark on its changes.
    ASSERT_TRUE(run("ActEditDelete"));
    ASSERT_TRUE(back->m_bModified);
    back->drawState.set(BDrawStateBit::stHookSysMode);
    const size_t asked = boxes.questions.size();
    runHandler("ActFileRevert");
    EXPECT_EQ(boxes.questions.size(), asked) << "nothing to agree to";
    ASSERT_EQ(form->documentWindows().size(), 1u);
    EXPECT_EQ(form->AC(), back);
    EXPECT_TRUE(back->m_bModified);
    back->drawState.clear(BDrawStateBit::stHookSysMode);
}

// ---- file commands through their dialogs

TEST_F(FileEditActions, NewOpenSaveAndCloseGoThroughTheirDialogs)
{
    CapturedMessages boxes;
    boxes.answer = kavrin::mrYes;
    // New: the dialog's values make the document.
    form->runNewDocumentDialog = [](TNewDocumentValue &v) {
        v.Width = 40;
        v.Height = 30;
        return true;
    };
    ASSERT_TRUE(run("ActFileNew"));
    ASSERT_EQ(form->documentWindows().size(), 1u);
    form->runNewDocumentDialog = [](TNewDocumentValue &) { return false; };
    ASSERT_TRUE(run("ActFileNew"));
    EXPECT_EQ(form->documentWindows().size(), 1u) << "cancelled: no document";

    // Save without a name asks for one.
    TDrawWindow *w = form->AC();
    ASSERT_TRUE(w);
    const QString path = dir.filePath(QStringLiteral("first.qzi"));
    {
        DialogAnswerer choose(true, [&path](QDialog &d) {
            if (auto *f = qobject_cast<QFileDialog *>(&d))
                f->selectFile(path);
        });
        ASSERT_TRUE(run("ActFileSave"));
        EXPECT_EQ(choose.runs, 1);
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(w->filePath), QFileInfo(path));

    // Save with a name overwrites after the question, without a file dialog.
    w->setModifiedFlag(true);
    QFile::remove(path);
    {
        DialogAnswerer none(false);
        boxes.clear();
        ASSERT_TRUE(run("ActFileSave"));
        EXPECT_EQ(none.runs, 0);
        EXPECT_EQ(boxes.questions.size(), 1);
    }
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(w->m_bModified);

    // Save as always asks.
    const QString other = dir.filePath(QStringLiteral("second.qzi"));
    {
        DialogAnswerer choose(true, [&other](QDialog &d) {
            if (auto *f = qobject_cast<QFileDialog *>(&d))
                f->selectFile(other);
        });
        ASSERT_TRUE(run("ActFileSaveAs"));
        EXPECT_EQ(choose.runs, 1);
    }
    EXPECT_TRUE(QFile::exists(other));

    ASSERT_TRUE(run("ActFileClose"));
    EXPECT_TRUE(form->documentWindows().empty());

    // Open: the chosen file in a new window.
    form->runOpenFileDialog = [&path](QString &chosen) {
        chosen = path;
        return true;
    };
    ASSERT_TRUE(run("ActFileOpen"));
    ASSERT_EQ(form->documentWindows().size(), 1u);
    EXPECT_EQ(QFileInfo(form->AC()->filePath), QFileInfo(path));
}

TEST_F(FileEditActions, EventsAreSavedAndOpenedAgain)
{
    TDrawWindow *w = newDocument();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActEditFill"));
    const QString path = dir.filePath(QStringLiteral("recorded.qe5"));
    {
        DialogAnswerer choose = fileChoice(path);
        ASSERT_TRUE(run("ActEventSaveAs"));
        EXPECT_EQ(choose.runs, 1);
    }
    ASSERT_TRUE(QFile::exists(path));

    form->runOpenEventDialog = [&path](QString &chosen, bool &stopped, QString &) {
        chosen = path;
        stopped = true;
        return true;
    };
    CapturedMessages boxes;
    ASSERT_TRUE(run("ActEventOpen"));
    EXPECT_EQ(form->documentWindows().size(), 2u) << boxes.warnings.join(u'|').toStdString();
    EXPECT_TRUE(boxes.warnings.isEmpty());
}

TEST_F(FileEditActions, CopiesLayerSavesAndDatedSavesLeaveTheDocumentAsItWas)
{
    setClipboardPicture(false);
    TDrawWindow *w = newDocument();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActEditFill"));
    const QString path = dir.filePath(QStringLiteral("doc.qzi"));
    {
        DialogAnswerer choose = fileChoice(path);
        ASSERT_TRUE(run("ActFileSaveAs"));
    }
    ASSERT_FALSE(w->m_bModified);
    const uint32_t events = eventCount(*w);
    CapturedMessages boxes;

    // The whole picture and the layer go to the clipboard at the paper's size.
    ASSERT_TRUE(run("ActEditCopyImage"));
    int32_t width = 0, height = 0, bits = 0;
    ASSERT_TRUE(getClipboardDibInfo(width, height, bits));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    setClipboardPicture(false);
    ASSERT_TRUE(run("ActEditCopyLayer"));
    EXPECT_TRUE(clipboardHasImage());

    // The dated picture goes beside the document's file without a dialog.
    {
        DialogAnswerer none(false);
        ASSERT_TRUE(run("ActFileSaveAuto"));
        EXPECT_EQ(none.runs, 0);
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bmp")}).size(), 1);

    // The layer is saved under the name the dialog is given.
    const QString layer = dir.filePath(QStringLiteral("layer.png"));
    {
        DialogAnswerer choose = fileChoice(layer);
        ASSERT_TRUE(run("ActLyrSaveAs"));
        EXPECT_EQ(choose.runs, 1);
    }
    EXPECT_EQ(QImage(layer).size(), QSize(40, 30));

    EXPECT_EQ(eventCount(*w), events) << "nothing of this is recorded";
    EXPECT_FALSE(w->m_bModified);
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    setClipboardPicture(false);
}

TEST_F(FileEditActions, SavingDuringATransformAsksFirstWhetherToApplyIt)
{
    struct SCase
    {
        const char *action;
        int answer;
    };
    // (The dated save is off while a transform is pending.)
    const SCase cases[] = {
        {"ActFileSave", kavrin::mrCancel},   {"ActFileSave", kavrin::mrYes},
        {"ActFileSave", kavrin::mrNo},       {"ActFileSaveAs", kavrin::mrCancel},
        {"ActFileSaveAs", kavrin::mrYes},    {"ActFileSaveAs", kavrin::mrNo},
    };
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    // The document as it is, under the name Save writes to.
    const QString own = dir.filePath(QStringLiteral("doc.png"));
    {
        DialogAnswerer choose = fileChoice(own);
        ASSERT_TRUE(run("ActFileSaveAs"));
    }
    const QImage original(own);
    ASSERT_FALSE(original.isNull());
    const QString as = dir.filePath(QStringLiteral("as.png"));
    gAppProfile->silentFileIO = true; // no overwrite question: only the transform's is asked
    CapturedMessages boxes;
    for (const SCase &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " answered " + std::to_string(c.answer));
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        // The whole layer moved by the arrow keys 3 canvas pixels right and 2 down, still
        // pending.
        ASSERT_TRUE(w->transformLayer());
        for (int32_t vk : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN}) {
            setKeyDown(vk, true);
            w->keyDownMessage(uint32_t(vk), 0);
            setKeyDown(vk, false);
        }
        boxes.clear();
        boxes.answer = c.answer;
        {
            DialogAnswerer choose = fileChoice(as);
            ASSERT_TRUE(run(c.action));
        }
        EXPECT_EQ(boxes.questions, QStringList{QStringLiteral("変形を適用しますか？")});
        const QStringList written = QDir(dir.path()).entryList(QDir::Files);
        if (c.answer == kavrin::mrCancel) {
            EXPECT_TRUE(written.isEmpty()) << written.join(u' ').toStdString();
            EXPECT_TRUE(w->isFreeTransform());
            w->transformEnd(false);
            continue;
        }
        EXPECT_FALSE(w->isFreeTransform());
        ASSERT_EQ(written.size(), 1);
        const QImage saved(dir.filePath(written[0]));
        ASSERT_FALSE(saved.isNull());
        if (c.answer == kavrin::mrNo) {
            EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
                      original.convertToFormat(QImage::Format_RGB32));
            continue;
        }
        // What was saved is the document with the transform applied.
        const QString now = dir.filePath(QStringLiteral("now.png"));
        ASSERT_TRUE(w->savePaper(now, false));
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
                  QImage(now).convertToFormat(QImage::Format_RGB32));
        EXPECT_NE(saved.convertToFormat(QImage::Format_RGB32),
                  original.convertToFormat(QImage::Format_RGB32));
        ASSERT_TRUE(w->Undo());
    }
    gAppProfile->silentFileIO = false;
}

TEST_F(FileEditActions, ExitAsksAboutModifiedDocumentsAndCancelKeepsTheWindow)
{
    form->show();
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    w->setModifiedFlag(true);
    CapturedMessages boxes;
    boxes.answer = kavrin::mrCancel;
    ASSERT_TRUE(run("ActFileExit"));
    EXPECT_EQ(boxes.questions.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->documentWindows().size(), 1u);

    // No: the changes are dropped and the window closes.
    boxes.answer = kavrin::mrNo;
    ASSERT_TRUE(run("ActFileExit"));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FileEditActions, TheSetUpDialogsRunWithoutADocument)
{
    ASSERT_TRUE(form->ShortCutMngr());
    // The set-up saves the shortcut file on OK: keep it in the test's folder.
    const QString keys = dir.filePath(QStringLiteral("keyConfig.qsl"));
    form->ShortCutMngr()->shortCutPath = keys;
    {
        DialogAnswerer cancel(false);
        ASSERT_TRUE(run("ActEditShortCutOpt"));
        ASSERT_TRUE(run("ActEditOpt"));
        ASSERT_TRUE(run("ActEditPresetFile"));
        EXPECT_EQ(cancel.runs, 3) << cancel.titles.join(u'|').toStdString();
    }
    EXPECT_FALSE(QFile::exists(keys)) << "cancelled: nothing saved";
    EXPECT_FALSE(form->ShortCutMngr()->active);

    // After the preferences, OK or not, the tool window takes the settings (here the sliders
    // standing upright).
    TToolForm *tool = form->Tool();
    ASSERT_TRUE(tool && tool->EdtToolDens);
    gAppProfile->UseVertSlider = true;
    {
        DialogAnswerer cancel(false);
        ASSERT_TRUE(run("ActEditOpt"));
    }
    EXPECT_EQ(tool->EdtToolDens->Orientation(), gtVertical);
    gAppProfile->UseVertSlider = false;
    {
        DialogAnswerer cancel(false);
        ASSERT_TRUE(run("ActEditOpt"));
    }
    EXPECT_EQ(tool->EdtToolDens->Orientation(), gtHorizontal);

    // OK: the bindings are written again, the file saved, the table no longer marked active.
    bool activeWhileShown = false;
    {
        DialogAnswerer ok(true, [&](QDialog &) { activeWhileShown = form->ShortCutMngr()->active; });
        ASSERT_TRUE(run("ActEditShortCutOpt"));
        EXPECT_EQ(ok.runs, 1);
    }
    EXPECT_TRUE(activeWhileShown);
    EXPECT_FALSE(form->ShortCutMngr()->active);
    EXPECT_TRUE(QFile::exists(keys));
    EXPECT_TRUE(action("ActFileNew")->Caption.contains(QChar(0)));
}

// ---- scanning with the tablet closed

struct FileEditActionsScan : FileEditActions
{
    // The main window again, now with the test tablet present and its context open.
    bool withTablet()
    {
        form.reset();
        SWintabTestSetup setup;
        setup.present = true;
        setup.virtualScreen = QRect(0, 0, 1920, 1080);
        setWintabTestSetup(setup);
        form = std::make_unique<TMainForm>();
        form->createActions();
        form->initOnFirstActivate();
        return form->Tablet() && form->openTablet() && form->Tablet()->isOpened();
    }
    ~FileEditActionsScan() override
    {
        form.reset();
        resetWintab();
    }
};

TEST_F(FileEditActionsScan, TheTabletIsClosedDuringTheScanAndOpenAgainAfterIt)
{
    ASSERT_TRUE(withTablet());
    // No scanner: the scan fails with its warning, shown while the tablet is closed.
    ScopedSaneConfig empty("dll-empty.conf");
    bool openDuringScan = true;
    kavrin::MessageHandlers h;
    int warnings = 0;
    h.warning = [&](const QString &) {
        ++warnings;
        openDuringScan = form->Tablet()->isOpened();
    };
    const kavrin::MessageHandlers previous = kavrin::installMessageHandlers(h);
    ASSERT_TRUE(run("ActFileNewFromTwain32"));
    kavrin::installMessageHandlers(previous);
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(openDuringScan);
    EXPECT_TRUE(form->documentWindows().empty());
    EXPECT_TRUE(form->Tablet()->isOpened()) << "opened again after a failed scan";
    // The tablet is no longer held off: it closes and opens as usual.
    form->closeTablet();
    EXPECT_TRUE(form->openTablet());
}

// ---- edits

TEST_F(FileEditActions, DeletePrefersTheSelection)
{
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    CBlockVMTC &img = layerImage(*w);
    const uint32_t corner = img.PixelGet(0, 0);
    const uint32_t centre = img.PixelGet(20, 15);

    // With a selection: only the selected part goes, to the canvas colour.
    selectInner();
    ASSERT_TRUE(w->canDeleteWithSelect());
    ASSERT_TRUE(run("ActEditDelete"));
    EXPECT_EQ(img.PixelGet(0, 0), corner) << "outside the selection";
    EXPECT_NE(img.PixelGet(20, 15), centre);
    EXPECT_EQ(img.PixelGet(20, 15) & 0xFFFFFFu, w->paper->m_canvascolor & 0xFFFFFFu);

    // Without one: the whole layer is cleared.
    ASSERT_TRUE(run("ActSelCancel"));
    ASSERT_FALSE(w->canDeleteWithSelect());
    ASSERT_TRUE(run("ActEditDelete"));
    EXPECT_NE(img.PixelGet(0, 0), corner);
    EXPECT_EQ(img.PixelGet(0, 0), img.PixelGet(39, 29));
    EXPECT_EQ(img.PixelGet(0, 0), img.PixelGet(20, 15));

    // A disabled selection counts as none.
    TDrawWindow *v = document({40, 30});
    ASSERT_TRUE(v);
    selectInner();
    ASSERT_TRUE(run("ActSelEnable"));
    ASSERT_FALSE(v->paper->bEnbMask);
    const uint32_t vCorner = layerImage(*v).PixelGet(0, 0);
    ASSERT_TRUE(run("ActEditDelete"));
    EXPECT_NE(layerImage(*v).PixelGet(0, 0), vCorner);
}

TEST_F(FileEditActions, EditsMarkTheDocumentModified)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    selectInner();
    const char *edits[] = {"ActEditFill",     "ActEditCut",  "ActEditPasteNew",
                           "ActEditDelete",   "ActEditDens2A", "ActEditUndo",
                           "ActEditRedo"};
    for (const char *name : edits) {
        w->setModifiedFlag(false);
        ASSERT_TRUE(run(name)) << name;
        EXPECT_TRUE(w->m_bModified) << name;
    }
    // Copying changes nothing.
    w->setModifiedFlag(false);
    ASSERT_TRUE(run("ActEditCopyLayer"));
    ASSERT_TRUE(run("ActEditCopyImage"));
    EXPECT_FALSE(w->m_bModified);
}

TEST_F(FileEditActions, CutKeepsTheMaskedCopyOnTheClipboard)
{
    setClipboardPicture(false);
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    CBlockVMTC &img = layerImage(*w);
    const uint32_t corner = img.PixelGet(0, 0);
    const uint32_t centre = img.PixelGet(21, 15);
    selectInner();
    ASSERT_TRUE(run("ActEditCut"));
    EXPECT_EQ(img.PixelGet(0, 0), corner) << "outside the selection";
    EXPECT_EQ(img.PixelGet(21, 15) >> 24, 0u) << "cut out";
    ASSERT_TRUE(clipboardHasImage());

    // Pasted back: what was cut, and nothing of what lay outside the selection.
    ASSERT_TRUE(run("ActEditPasteNew"));
    ASSERT_EQ(w->paper->getLayerCount(), 2);
    CBlockVMTC &pasted = layerImage(*w);
    ASSERT_NE(&pasted, &img);
    const sPos at = w->paper->getActiveLayerData()->viewPos;
    EXPECT_EQ(pasted.PixelGet(21 - at.x, 15 - at.y), centre);
    EXPECT_EQ(pasted.getColor2(0 - at.x, 0 - at.y) >> 24, 0u);
    setClipboardPicture(false);
}

// The picture a window at a zoom that is not a whole number shows (made apart from the
// layers), pixel by pixel.
std::vector<uint32_t> shownPicture(const TDrawWindow &w)
{
    std::vector<uint32_t> v;
    const TMTC &shown = w.paper->rotation();
    for (int32_t y = 0; y < shown.height(); ++y)
        for (int32_t x = 0; x < shown.width(); ++x)
            v.push_back(shown.getColor(x, y));
    return v;
}

// A cut or a paste that left that picture as it was showed the one from before it.
TEST_F(FileEditActions, CutAndPasteShowAtAReducedZoom)
{
    setClipboardPicture(false);
    ASSERT_TRUE(showFrame({800, 600}));
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    w->changeZoom(1, 2, false);
    w->UpdateView(true);
    selectInner();
    for (const char *name : {"ActEditCut", "ActEditPasteNew"}) {
        const std::vector<uint32_t> before = shownPicture(*w);
        ASSERT_TRUE(run(name)) << name;
        const std::vector<uint32_t> shown = shownPicture(*w);
        w->UpdateView(true);
        ASSERT_FALSE(shownPicture(*w).empty());
        EXPECT_EQ(shown, shownPicture(*w)) << name << " left the window showing the old picture";
        if (std::string(name) == "ActEditCut") {
            EXPECT_NE(before, shown) << "the cut shows";
        }
    }
    setClipboardPicture(false);
}

TEST_F(FileEditActions, MemoryReleaseAndStopRecordingAskFirst)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActEditFill"));
    ASSERT_TRUE(enabled("ActEditUndoClear"));
    CapturedMessages boxes;
    boxes.answer = kavrin::mrNo;
    ASSERT_TRUE(run("ActEditUndoClear"));
    EXPECT_EQ(boxes.questions.size(), 1);
    EXPECT_TRUE(w->canUndo());
    boxes.answer = kavrin::mrYes;
    ASSERT_TRUE(run("ActEditUndoClear"));
    EXPECT_FALSE(w->canUndo());
    EXPECT_FALSE(enabled("ActEditUndoClear"));

    ASSERT_TRUE(enabled("ActEventRecStop"));
    boxes.clear();
    // OK to the warning; anything but Yes to saving the events first.
    boxes.answer = kavrin::mrOk;
    ASSERT_TRUE(run("ActEventRecStop"));
    EXPECT_FALSE(boxes.questions.isEmpty());
    EXPECT_FALSE(w->isEventRecording());
    EXPECT_FALSE(enabled("ActEventRecStop"));
    EXPECT_FALSE(enabled("ActEventSaveAs"));
}

// ---- recordings

namespace {

// Every recording action of the family, on a selection made by the selection menu.
constexpr const char *kRecordingScript[] = {
    "ActSelAll",       "ActSelCol1",    "ActEditFill",   "ActEditCut",
    "ActEditPasteNew", "ActEditDelete", "ActEditDens2A", "ActSelCancel",
    "ActEditDelete",
};

} // namespace

TEST_F(FileEditActionsLiveReplay, RecordedEditsReplayEqual)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    for (const char *name : kRecordingScript) {
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(name)) << name;
        EXPECT_GT(eventCount(*w), before) << name << " records";
    }
    EXPECT_EQ(replayDifference(*w), "");
    EXPECT_EQ(undoRedoDifference(*w), "");
}

TEST_F(FileEditActionsUndoRedo, TheActionsUndoEverythingAndRedoIt)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    const CBlockVMTC &bottom = layerImage(*w, 0);
    const uint32_t start = bottom.PixelGet(20, 15);
    for (const char *name : kRecordingScript)
        ASSERT_TRUE(run(name)) << name;
    const int32_t layers = w->paper->getLayerCount();
    const uint32_t done = layerImage(*w, w->paper->ActiveLayer()).PixelGet(20, 15);

    EXPECT_FALSE(enabled("ActEditRedo"));
    int undone = 0;
    while (enabled("ActEditUndo") && undone < 100) {
        ASSERT_TRUE(run("ActEditUndo"));
        ++undone;
    }
    EXPECT_GT(undone, 0);
    EXPECT_FALSE(enabled("ActEditUndo"));
    EXPECT_TRUE(enabled("ActEditRedo"));
    EXPECT_EQ(w->paper->getLayerCount(), 2);
    EXPECT_EQ(layerImage(*w, 0).PixelGet(20, 15), start);

    int redone = 0;
    while (enabled("ActEditRedo") && redone < 100) {
        ASSERT_TRUE(run("ActEditRedo"));
        ++redone;
    }
    EXPECT_EQ(redone, undone);
    EXPECT_EQ(w->paper->getLayerCount(), layers);
    EXPECT_EQ(layerImage(*w, w->paper->ActiveLayer()).PixelGet(20, 15), done);
    EXPECT_EQ(undoRedoDifference(*w), "");
}

} // namespace file_edit_actions_test
