// The preset file editor on sets of its own (the profile's preset folders point into an empty
// test folder, so the left sets are the built-in ones): opening, the panes' display types across
// preset types, the pane menu's states and commands, dragging an item across, the question on
// closing with changed sets, the tool window's sets left alone, and the wheel.
#include "app/dialogs/preset_file_editor.h"

#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "platform/desktop/messages.h"
#include "scripted_dialog.h"
#include "ui/base/popup_menu.h"
#include "ui/fields/drop_down_menu.h"
#include "ui/fields/path_label.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/list_view.h"
#include "ui/lists/preset_previews.h"
#include "windows/shell_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the real preset file editor through its list, pane menus and buttons and checks what its
// two panes show, save and ask about. For each test the fixture puts a fresh global profile, a
// blank headless main form and a scripted question handler in place, and afterwards it puts the
// old profile and handlers back. A test fills answers before the editor closes and reads questions
// afterwards; both are matched by position. File dialogs are answered by a timer that has to be
// armed before the command that opens the dialog. The pane menu helper swaps its own runner in and
// out around one mouse press.
class PresetFileEditor : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The old profile is moved aside, not copied, so gAppProfile is empty until the next line
        // fills it. TearDown moves the same object back.
        m_saved = std::move(gAppProfile);
        gAppProfile = std::make_unique<CAppProfile>();
        CAppProfile &p = *gAppProfile;
        for (QString *folder : {&p.penPath, &p.palPath, &p.gradPath, &p.tonePath, &p.presetPath,
                                &p.appPath})
            *folder = m_dir.path();
        headlessMainForm() = CHeadlessMainForm{};
        kavrin::MessageHandlers handlers;
        // The question is recorded before the answer is picked, so its own index is size - 1 and
        // the first question takes answers[0]. Once the script runs out the reply is Cancel, so
        // with one scripted answer a second question is cancelled.
        handlers.yesNoCancel = [this](const QString &text) {
            questions.push_back(text.toStdString());
            return questions.size() <= answers.size() ? answers[questions.size() - 1]
                                                      : int(kavrin::mrCancel);
        };
        m_messages = kavrin::installMessageHandlers(handlers);
    }
    void TearDown() override
    {
        // The installed handler captures this fixture, so it has to be replaced before the fixture
        // is destroyed.
        kavrin::installMessageHandlers(m_messages);
        headlessMainForm() = CHeadlessMainForm{};
        gAppProfile = std::move(m_saved);
    }

    QString file(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Texts in the order they were asked. Since the count also picks the next answer, a test that
    // opens a second editor clears this list first, to start again at answers[0].
    std::vector<std::string> questions;
    std::vector<int> answers;

  private:
    // The folder and the files saved into it are removed when the fixture is destroyed, so each
    // test starts with an empty one.
    QTemporaryDir m_dir;
    std::unique_ptr<CAppProfile> m_saved;
    kavrin::MessageHandlers m_messages;
};

// What the pane menu offered for one entry.
struct SEntryState
{
    // Both stay false if the press opens no menu, so a test that expects an enabled entry then
    // fails.
    bool enabled = false, visible = false;
};

// Opens the pane menu from a menu button, as a left press does, and chooses entry when enabled.
SEntryState chooseInPaneMenu(TDropDownMenu *button, QAction *entry, bool trigger = true)
{
    SEntryState state;
    const TPopupMenuRunner previous = installPopupMenuRunner([&](QMenu &menu, QPoint) {
        // The popup is not really shown, so its signal is sent by hand. The entry's state is read
        // only after it, because that signal is where a menu can bring its entries up to date.
        emit menu.aboutToShow();
        state = {entry->isEnabled(), entry->isVisible()};
        // A disabled entry, or trigger set to false, ends in the null return below, as when a menu
        // is dismissed without a choice. The state has been noted by then in either case.
        if (trigger && state.enabled) {
            entry->trigger();
            return entry;
        }
        return static_cast<QAction *>(nullptr);
    });
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    installPopupMenuRunner(previous);
    return state;
}

void chooseInNextFileDialog(const QString &path)
{
    // The zero timer fires once an event loop runs, here the one of the modal file dialog. So this
    // function only arms the answer and returns; calling it after the command that opens the
    // dialog would be too late. The path is captured by value, since the caller's string may be
    // gone by then.
    QTimer::singleShot(0, [path] {
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            d->selectFile(path);
            // QFileDialog makes accept() protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog *>(d)->accept();
        }
    });
}

// Drags the left list's first item into the right list, as the drag manager delivers it.
void dragLeftToRight(TFormPresetFile &f)
{
    f.ListViewL->SelectItem(0, true);
    f.ListViewL->SetLastIndex(0);
    const QPoint into(20, 10);
    bool accept = false;
    f.ListViewR->DragOver(f.ListViewL, into, accept);
    // A failed ASSERT leaves only this helper, before the drop is made; the calling test goes on
    // and sees an unchanged right list.
    ASSERT_TRUE(accept);
    f.ListViewR->DragDrop(f.ListViewL, into);
}

} // namespace

TEST_F(PresetFileEditor, OpensOnBrushesWithTheDefaultSetLeftAndAnEmptySetRight)
{
    TFormPresetFile f;
    f.show();
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("プリセットファイルの編集"));
    EXPECT_EQ(f.size(), QSize(576, 448));
    EXPECT_EQ(f.presetType(), ptPenMtd);
    EXPECT_EQ(f.LstPage->currentRow(), 0);
    EXPECT_EQ(f.LstPage->count(), 5);
    ASSERT_TRUE(f.ListViewL && f.ListViewR);
    EXPECT_GT(f.ListViewL->ItemCount(), 0);
    EXPECT_EQ(f.ListViewL->SelectIndex(), 0);
    EXPECT_EQ(f.ListViewR->ItemCount(), 0);
    // The left list spans x 128 to 338, then comes a gap of 12 before the right one at 350. Both
    // end at y 321, and the preview starts 7 below that.
    EXPECT_EQ(f.ListViewL->geometry(), QRect(128, 30, 210, 291));
    EXPECT_EQ(f.ListViewR->geometry(), QRect(350, 30, 210, 291));
    EXPECT_EQ(f.PreviewR->geometry(), QRect(350, 328, 210, 80));
    // The right pane shows the default nib: the same picture as a fresh preview of the default.
    ASSERT_TRUE(dynamic_cast<TPenNibPreview *>(f.PreviewR));
    TPenNibPreview fresh(&f);
    // The fresh preview gets the same 210 x 80 size as the pane's, because the images are compared
    // whole.
    fresh.SetBounds(0, 0, 210, 80);
    TShapeImageParam shape;
    initShapeImageParam(shape);
    fresh.SetShapeImageParam(shape);
    EXPECT_EQ(f.PreviewR->Image().image(), fresh.Image().image());
    EXPECT_FALSE(f.LblPathR->Modified());
    EXPECT_TRUE(f.ButtonOK->isVisible());
    EXPECT_FALSE(f.ButtonCancel->isVisible());
    EXPECT_EQ(f.ButtonOK->text(), QString::fromUtf8("閉じる"));
}

TEST_F(PresetFileEditor, EachPaneKeepsItsDisplayTypeAsTheListsCanShowIt)
{
    TFormPresetFile f;
    f.show();
    EXPECT_EQ(f.ListViewL->ListType(), lvListS);
    // Small icons chosen in the left brush pane.
    chooseInPaneMenu(f.MenuL, f.MenuDispIconS);
    EXPECT_EQ(f.ListViewL->ListType(), lvIconS);
    EXPECT_EQ(f.FLastListTypes[0], lvIconS);

    // The rows run in order on one form, and the order matters. The left pane has chosen small
    // icons, the right one still has its small list. Nibs and swatches replace what they cannot
    // show, and the last row, back on the brushes, proves that the replacement did not overwrite
    // the choice: small icons return on the left.
    const struct
    {
        TPresetType type;
        TListViewType left, right;
    } cases[] = {
        {ptPenNib, lvListM, lvListM}, // nibs show neither small icons nor a small list
        {ptSwatch, lvListL, lvListS},
        {ptGrad, lvIconS, lvListS},
        {ptPenMtd, lvIconS, lvListS},
    };
    for (const auto &c : cases) {
        // The enum value is used as the row number, so the rows of the page list have to keep the
        // order of TPresetType.
        f.LstPage->setCurrentRow(int(c.type));
        EXPECT_EQ(f.presetType(), c.type);
        EXPECT_EQ(f.ListViewL->ListType(), c.left) << int(c.type);
        EXPECT_EQ(f.ListViewR->ListType(), c.right) << int(c.type);
    }
    // The same rule called directly: for swatches medium icons become the large list, while nibs
    // take them unchanged.
    EXPECT_EQ(presetPaneListType(ptSwatch, lvIconM), lvListL);
    EXPECT_EQ(presetPaneListType(ptPenNib, lvIconM), lvIconM);
}

TEST_F(PresetFileEditor, ASwatchPaneNeverOffersSmallIconsOrIcons)
{
    TFormPresetFile f;
    f.show();
    f.setPresetType(ptSwatch);
    for (QAction *entry : {f.MenuDispIconS, f.MenuDispIconM}) {
        const SEntryState s = chooseInPaneMenu(f.MenuR, entry);
        EXPECT_FALSE(s.enabled);
        EXPECT_FALSE(s.visible);
    }
    // Only the state is asked for here; choosing the entry would change the pane's display type.
    const SEntryState large = chooseInPaneMenu(f.MenuR, f.MenuDispIconL, false);
    EXPECT_TRUE(large.enabled && large.visible);
    // A brush pane offers them.
    f.setPresetType(ptPenMtd);
    EXPECT_TRUE(chooseInPaneMenu(f.MenuR, f.MenuDispIconS, false).visible);
}

TEST_F(PresetFileEditor, RevertNeedsAChangedSetWithAFileAndSaveNeedsItems)
{
    TFormPresetFile f;
    f.show();
    f.setPresetType(ptGrad);
    const int n = f.ListViewL->ItemCount();
    // More than one item is needed so that the set still holds something after the single deletion
    // that comes before the revert.
    ASSERT_GT(n, 1);
    EXPECT_FALSE(chooseInPaneMenu(f.MenuR, f.MenuSetSave, false).enabled) << "an empty set";
    EXPECT_TRUE(chooseInPaneMenu(f.MenuL, f.MenuSetSave, false).enabled);
    EXPECT_TRUE(chooseInPaneMenu(f.MenuR, f.MenuSetOpen, false).enabled);
    EXPECT_FALSE(chooseInPaneMenu(f.MenuL, f.MenuSetRevert, false).enabled)
        << "unchanged and without a file";

    // Duplicate and delete, marking the set.
    chooseInPaneMenu(f.MenuL, f.MenuItemDuplicate);
    EXPECT_EQ(f.ListViewL->ItemCount(), n + 1);
    EXPECT_TRUE(f.LblPathL->Modified());
    EXPECT_FALSE(chooseInPaneMenu(f.MenuL, f.MenuSetRevert, false).enabled)
        << "changed, but no file to go back to";
    // The count goes from n to n + 1 and back to n, so the file saved next holds n items, the
    // number the revert has to bring back.
    chooseInPaneMenu(f.MenuL, f.MenuItemDelete);
    EXPECT_EQ(f.ListViewL->ItemCount(), n);

    // Saved to a file and changed again: revert reads it back.
    const QString path = file("left.qgs");
    chooseInNextFileDialog(path);
    chooseInPaneMenu(f.MenuL, f.MenuSetSave);
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(f.LblPathL->Modified());
    // Saving gives the set a file and clears its mark. From here on revert depends only on whether
    // the set has changed since.
    EXPECT_EQ(f.LblPathL->Path(), path);
    EXPECT_FALSE(chooseInPaneMenu(f.MenuL, f.MenuSetRevert, false).enabled) << "unchanged";
    chooseInPaneMenu(f.MenuL, f.MenuItemDelete);
    EXPECT_EQ(f.ListViewL->ItemCount(), n - 1);
    EXPECT_TRUE(chooseInPaneMenu(f.MenuL, f.MenuSetRevert).enabled);
    EXPECT_EQ(f.ListViewL->ItemCount(), n);
    EXPECT_FALSE(f.LblPathL->Modified());
}

TEST_F(PresetFileEditor, AnItemDraggedAcrossMarksTheRightSet)
{
    TFormPresetFile f;
    f.show();
    dragLeftToRight(f);
    EXPECT_EQ(f.ListViewR->ItemCount(), 1);
    EXPECT_TRUE(f.ListViewR->Modified());
    EXPECT_TRUE(f.LblPathR->Modified()) << "the label shows the star";
    EXPECT_FALSE(f.LblPathL->Modified()) << "the left set gave a copy";
    EXPECT_TRUE(chooseInPaneMenu(f.MenuR, f.MenuSetSave, false).enabled);
}

TEST_F(PresetFileEditor, ClosingAsksAboutEveryChangedSetInPageOrder)
{
    // Left nib set and right brush set changed: the brushes (page 1) are asked about first.
    auto change = [](TFormPresetFile &f) {
        // The drag runs first, while the form is still on the brush page it opens on; after the
        // switch the deletion hits the nib set. When the editor closes, the brushes are no longer
        // on display, yet they have to be asked about too.
        dragLeftToRight(f);
        f.setPresetType(ptPenNib);
        f.ListViewL->DeleteItem(0, true);
    };
    {
        answers = {kavrin::mrCancel};
        docdlg::ScopedDialogDriver<TFormPresetFile> driver([&](TFormPresetFile &f) {
            change(f);
            f.ButtonOK->click();
            EXPECT_TRUE(f.isVisible()) << "Cancel keeps the editor open";
        });
        EXPECT_TRUE(showPresetFileEditor());
        // Cancel on the first set stops the round, so the changed nib set is not asked about.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "\"ブラシ\" は変更されています。\r保存しますか？");
    }
    // With the earlier question still in the list, the next one would take answers[1] instead of
    // answers[0].
    questions.clear();
    {
        answers = {kavrin::mrNo, kavrin::mrNo};
        int result = 0;
        docdlg::ScopedDialogDriver<TFormPresetFile> driver([&](TFormPresetFile &f) {
            change(f);
            f.ButtonOK->click();
            // The form can be reached only inside the driver, so its result is copied out here.
            result = f.result();
        });
        showPresetFileEditor();
        EXPECT_EQ(result, kavrin::mrOk) << "No drops the sets and closes";
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[1], "\"ペン先\" は変更されています。\r保存しますか？");
    }
}

TEST_F(PresetFileEditor, YesSavesTheChangedSetToTheChosenFile)
{
    answers = {kavrin::mrYes};
    const QString path = file("right.qgs");
    int result = 0;
    docdlg::ScopedDialogDriver<TFormPresetFile> driver([&](TFormPresetFile &f) {
        f.setPresetType(ptGrad);
        dragLeftToRight(f);
        // The dragged set has no file yet, so answering Yes opens a save dialog during the click.
        // The answer to that dialog is therefore armed first.
        chooseInNextFileDialog(path);
        f.ButtonOK->click();
        result = f.result();
    });
    showPresetFileEditor();
    EXPECT_EQ(result, kavrin::mrOk);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "\"グラデーション\" は変更されています。\r保存しますか？");
    // A separate manager reads the file back, so the check rests on what was written and not on
    // the editor's memory. The one item is the dragged copy.
    CGradMngr back(false);
    ASSERT_TRUE(back.load(path, false));
    EXPECT_EQ(back.count(), 1);

    // A save dialog cancelled keeps the editor open.
    questions.clear();
    // The answer is Yes again, since answers is unchanged and questions was cleared. This time the
    // save dialog is rejected, which has to count as not saved and keep the form open.
    docdlg::ScopedDialogDriver<TFormPresetFile> cancelled([&](TFormPresetFile &f) {
        f.setPresetType(ptGrad);
        dragLeftToRight(f);
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        f.ButtonOK->click();
        EXPECT_TRUE(f.isVisible());
    });
    showPresetFileEditor();
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(PresetFileEditor, TheToolWindowsSetsAreLeftAlone)
{
    CPenMethodMngr methods;
    CPenShapeMngr nibs;
    TSwatchMngr swatches;
    nibs.makeDefault();
    swatches.MakeDefault();
    // Filling the sets may mark them as changed. The marks are cleared so that the check at the
    // end can only see a change made by the editor.
    nibs.setModified(false);
    swatches.setModified(false);
    CHeadlessToolForm &tool = headlessMainForm().tool;
    tool.penMethods = &methods;
    tool.penNibs = &nibs;
    tool.swatches = &swatches;
    const int nibCount = nibs.count(), swatchCount = swatches.ItemCount();
    {
        // The block destroys the editor before the checks, so they also cover what happens when it
        // closes and goes away.
        TFormPresetFile f;
        f.show();
        for (TPresetType t : {ptPenNib, ptSwatch}) {
            f.setPresetType(t);
            dragLeftToRight(f);
            f.ListViewL->DeleteItem(0, true);
        }
        // Two pages with both panes changed make four sets, hence four times No. A fifth question
        // would be answered with Cancel.
        answers = {kavrin::mrNo, kavrin::mrNo, kavrin::mrNo, kavrin::mrNo};
        f.done(kavrin::mrOk);
    }
    EXPECT_EQ(methods.count(), 0);
    EXPECT_EQ(nibs.count(), nibCount);
    EXPECT_EQ(swatches.ItemCount(), swatchCount);
    EXPECT_FALSE(nibs.Modified() || swatches.Modified() || methods.Modified());
}

TEST_F(PresetFileEditor, ReadingAFileIntoAPaneLeavesTheToolWindowsChoiceAlone)
{
    // The tool window's own sets, so that a report about them would have somewhere to go.
    CGradMngr gradients(true);
    TSwatchMngr swatches;
    CHeadlessToolForm &tool = headlessMainForm().tool;
    tool.gradients = &gradients;
    tool.swatches = &swatches;
    TFormPresetFile f;
    f.show();
    for (TPresetType t : {ptGrad, ptSwatch}) {
        SCOPED_TRACE(int(t));
        f.setPresetType(t);
        const QString path = file(t == ptGrad ? "set.qgs" : "set.qpl");
        chooseInNextFileDialog(path);
        chooseInPaneMenu(f.MenuL, f.MenuSetSave);
        ASSERT_TRUE(QFileInfo(path).isFile());
        const int n = f.ListViewL->ItemCount();

        chooseInNextFileDialog(path);
        chooseInPaneMenu(f.MenuR, f.MenuSetOpen);
        EXPECT_EQ(f.ListViewR->ItemCount(), n);
        chooseInNextFileDialog(path);
        chooseInPaneMenu(f.MenuR, f.MenuSetAppend);
        EXPECT_EQ(f.ListViewR->ItemCount(), 2 * n);
        // The right set now holds 2n - 1 items. Revert has to give n, the content of the file, and
        // not the 2n items that the append had produced.
        f.ListViewR->DeleteItem(0, true);
        EXPECT_TRUE(chooseInPaneMenu(f.MenuR, f.MenuSetRevert).enabled);
        EXPECT_EQ(f.ListViewR->ItemCount(), n);
        EXPECT_TRUE(tool.loadedSets.empty()) << "the tool window was told of a set not its own";
    }
    // The managers are locals of this test, so the tool form lets go of them before they are
    // destroyed.
    tool.gradients = nullptr;
    tool.swatches = nullptr;
}

TEST_F(PresetFileEditor, TheWheelScrollsTheListUnderThePointer)
{
    TFormPresetFile f;
    f.show();
    f.setPresetType(ptSwatch); // hundreds of swatches: the left list scrolls
    chooseInPaneMenu(f.MenuR, f.MenuDispListS);
    ASSERT_TRUE(f.ListViewL->ScrollEnabled());
    // The focus is put on the right list on purpose: a wheel routed by focus instead of by the
    // pointer would scroll the wrong list.
    f.ListViewR->setFocus();
    const int before = f.ListViewL->FirstRow();
    auto wheel = [&](QWidget *target, QPoint at) {
        const QPoint global = target->mapToGlobal(at);
        // An angle delta of -120 is one notch of a common mouse wheel, turned towards the user,
        // and moves the list down by one row.
        QWheelEvent ev(QPointF(at), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &ev);
    };
    wheel(f.ListViewL, QPoint(50, 50));
    EXPECT_EQ(f.ListViewL->FirstRow(), before + 1);
    EXPECT_EQ(f.ListViewR->FirstRow(), 0);

    // A disabled list gets no wheel of its own: the form passes it on.
    f.ListViewL->setEnabled(false);
    // The same spot in the left list as before, now given in the form's coordinates: a list at
    // (128, 30) makes it (178, 80). Each of the two wheel events adds one row, hence before + 2.
    wheel(&f, f.ListViewL->geometry().topLeft() + QPoint(50, 50));
    EXPECT_EQ(f.ListViewL->FirstRow(), before + 2);
}
