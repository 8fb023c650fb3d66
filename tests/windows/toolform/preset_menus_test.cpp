// The preset lists' menus on a real tool window, opened as the program opens them (through the
// pop-up runner, which here shows nothing and picks an item by its caption), the option view's
// delete button, swatches picked as the active colour and dragged onto the swatch view's buttons.
#include "preset_set_files.h"
#include "toolform_fixture.h"

#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_set_files.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/keys.h"
#include "support/captured_messages.h"
#include "ui/base/drag_manager.h"
#include "ui/base/popup_menu.h"
#include "ui/colour/colour_cells.h"
#include "ui/colour/colour_dialog.h"
#include "ui/controls/item_picker.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "windows/dock/dock_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

using D = TToolDetail;

// What one opening of a menu showed, item by item (separators left out).
struct SMenuSeen
{
    // The order is the menu's own with separators skipped, so an index such as captions[4] counts
    // real items only and does not move when a separator is added.
    QStringList captions;
    // Keyed by caption, so a test looks an item up with at(), which throws when the menu has no
    // item of that caption. Both maps hold the state before the picked item was triggered.
    std::map<QString, bool> enabled, checked;
    // Stays false when the caption is absent or its item is disabled, so a true value also proves
    // that the item was enabled.
    bool chosen = false;

    // A menu without items answers false, so one that was not filled cannot pass for a disabled
    // one.
    bool allDisabled() const
    {
        for (const auto &[caption, on] : enabled)
            if (on)
                return false;
        return !enabled.empty();
    }
};

// Opens the menu as the program does; the runner lets it prepare (aboutToShow), notes its items
// and triggers the enabled item captioned choose, as a click would.
SMenuSeen openMenu(QMenu &menu, const QString &choose = QString())
{
    SMenuSeen seen;
    // The lambda holds seen and choose by reference, so it may only stay installed while this call
    // runs. The runner it replaces is kept to be put back below.
    TPopupMenuRunner previous = installPopupMenuRunner([&](QMenu &m, QPoint) -> QAction * {
        // Emitted before the items are read: what the menu's handlers set on opening has to be in
        // place, or the notes would show the state of an earlier opening.
        Q_EMIT m.aboutToShow();
        QAction *picked = nullptr;
        for (QAction *a : m.actions()) {
            if (a->isSeparator())
                continue;
            seen.captions << a->text();
            seen.enabled[a->text()] = a->isEnabled();
            seen.checked[a->text()] = a->isChecked();
            if (a->text() == choose && a->isEnabled())
                picked = a;
        }
        // Triggered only after the loop, so that a handler that changes the menu or its states
        // does not disturb the walk, and the notes show what the user saw before the click. A
        // checkable item toggles itself in trigger().
        if (picked)
            picked->trigger();
        return picked;
    });
    seen.chosen = execPopupMenu(menu, QPoint()) != nullptr;
    // Put back before returning, since the lambda refers to locals of this function.
    installPopupMenuRunner(previous);
    return seen;
}

// Base of the menu tests: a tool window with its pen sets initialised, questions and warnings
// captured instead of shown, and a temporary folder for set files. Tests reach the brushes through
// the drop-down of the option view.
struct PresetMenus : ToolFormFixture
{
    PresetMenus()
    {
        initialisePenSetFiles();
        resetKeyState();
    }
    // The held keys are state outside the fixture. A test that ends early with Alt down would
    // otherwise hand it to the next one, which is why the constructor resets them as well.
    ~PresetMenus() override { resetKeyState(); }

    int brushes() const { return form->FDrpPenMtd->ItemCount(); }

    CapturedMessages messages;
    PresetSetFiles files;
};

// The cases run in order on one window and lean on each other: the third and fourth expect the
// gradient captions that the second one left behind. Reordering them changes what is expected.
TEST_F(PresetMenus, TheOptionMenuNamesTheBrushesOrTheGradientsAndOtherToolsLeaveIt)
{
    struct SCase
    {
        D detail;
        const char *newItem, *duplicate, *revert, *open;
    };
    const SCase cases[] = {
        {D::tdPencil5, "新規ブラシ(&N)...", "ブラシを複製(&D)", "ブラシ集を復帰(&V)...",
         "ブラシ集を置き換え(&O)..."},
        {D::tdGradient, "新規グラデーション(&N)...", "グラデーションを複製(&D)",
         "グラデーション集を復帰(&V)...", "グラデーション集を置き換え(&O)..."},
        // Level 1 and the selection tools have no list here: the last captions stay.
        {D::tdPencil1, "新規グラデーション(&N)...", "グラデーションを複製(&D)",
         "グラデーション集を復帰(&V)...", "グラデーション集を置き換え(&O)..."},
        {D::tdSelectEllipse, "新規グラデーション(&N)...", "グラデーションを複製(&D)",
         "グラデーション集を復帰(&V)...", "グラデーション集を置き換え(&O)..."},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(int(c.detail));
        f().changeToolDetail(c.detail);
        const SMenuSeen seen = openMenu(*f().PopOption);
        // Stops here on another count, because the indexed checks below would read past the end of
        // a shorter list.
        ASSERT_EQ(seen.captions.size(), 9);
        EXPECT_EQ(seen.captions[0], QString::fromUtf8(c.newItem));
        EXPECT_EQ(seen.captions[1], QString::fromUtf8(c.duplicate));
        EXPECT_EQ(seen.captions[4], QString::fromUtf8(c.revert));
        EXPECT_EQ(seen.captions[7], QString::fromUtf8(c.open));
        EXPECT_EQ(seen.captions[8], QStringLiteral("リストのダブルクリックでエディタを起動(&L)"));
    }
    // No list: choosing an item does nothing.
    const int before = f().FDrpGrad->ItemCount();
    // The ellipse selection of the last case is still the tool, while the caption still speaks of
    // gradients. The result is not examined: whether the item is enabled or not, the gradient
    // count must stay.
    openMenu(*f().PopOption, QStringLiteral("グラデーションを複製(&D)"));
    EXPECT_EQ(f().FDrpGrad->ItemCount(), before);
}

// Takes the two conditions apart: a change without a file, then a file without a change, and last
// both together, where the item can be chosen.
TEST_F(PresetMenus, RevertNeedsTheLastFileAndAChangeAndReadsTheFileAgain)
{
    f().changeToolDetail(D::tdPencil5);
    const QString revert = QStringLiteral("ブラシ集を復帰(&V)...");
    const QString path = files.dir.filePath(QStringLiteral("b.pmt"));
    // The path lies in the test's folder but nothing was written there, so with the modified flag
    // set, only the absent file can disable the item.
    f().FPenMtdMngr->setLastPath(files.missing());
    f().FPenMtdMngr->setModified(true);
    EXPECT_FALSE(openMenu(*f().PopOption).enabled.at(revert)) << "no file";
    ASSERT_TRUE(f().SavePMT(path));
    EXPECT_FALSE(openMenu(*f().PopOption).enabled.at(revert)) << "unchanged";

    const int n = brushes();
    // The copy is made in the set too and marks it modified, which is what enables the revert in
    // the next opening. The file still holds the n brushes from before.
    EXPECT_TRUE(openMenu(*f().PopOption, QStringLiteral("ブラシを複製(&D)")).chosen);
    EXPECT_EQ(brushes(), n + 1);
    const SMenuSeen seen = openMenu(*f().PopOption, revert);
    EXPECT_TRUE(seen.chosen);
    EXPECT_EQ(brushes(), n);
    EXPECT_FALSE(f().FPenMtdMngr->Modified());
    // Saving stays on offer for an unmodified set, unlike reverting.
    EXPECT_TRUE(openMenu(*f().PopBrush).enabled.at(QStringLiteral("ブラシ集を保存(&S)...")));
}

// The same deletion by two routes with the same key state: with Alt held the menu still asks,
// while the button deletes at once. With Alt released the button asks as well.
TEST_F(PresetMenus, TheMenuAlwaysAsksBeforeDeletingTheButtonNotWithAlt)
{
    f().changeToolDetail(D::tdPencil5);
    const QString question = QStringLiteral("選択されたブラシを削除してよろしいですか？");
    const QString del = QStringLiteral("ブラシを削除(&R)...");
    // Copies of the pencil's brush, so that there are brushes to delete (the last one stays).
    for (int i = 0; i < 3; ++i)
        openMenu(*f().PopOption, QStringLiteral("ブラシを複製(&D)"));
    const int n = brushes();
    // One brush at least plus three copies. Two deletions succeed below, so at least two brushes
    // remain and the rule that keeps the last one does not interfere.
    ASSERT_GE(n, 4);
    setKeyDown(VK_MENU, true);
    messages.answer = kavrin::mrNo;
    openMenu(*f().PopOption, del);
    EXPECT_EQ(messages.questions, QStringList{question});
    EXPECT_EQ(brushes(), n);
    messages.answer = kavrin::mrYes;
    openMenu(*f().PopOption, del);
    EXPECT_EQ(brushes(), n - 1);

    // Drops the questions of the two menu openings, so that the list below can only hold what the
    // button asks.
    messages.clear();
    // The handler is called directly with the button as sender. No mouse or key event is involved,
    // so Alt comes from the key state set above.
    f().FBtnToolDel->OnClick(f().FBtnToolDel);
    EXPECT_TRUE(messages.questions.isEmpty()) << "Alt held: no question";
    EXPECT_EQ(brushes(), n - 2);

    setKeyDown(VK_MENU, false);
    messages.answer = kavrin::mrNo;
    f().FBtnToolDel->OnClick(f().FBtnToolDel);
    EXPECT_EQ(messages.questions, QStringList{question});
    EXPECT_EQ(brushes(), n - 2);
}

// Each opening toggles the switch and shows the state from before the click: first checked, then
// the profile is false; next unchecked, then the profile is true again.
TEST_F(PresetMenus, TheDoubleClickSwitchSetsTheEditorCommandOfBothDropDowns)
{
    f().changeToolDetail(D::tdGradient);
    const QString item = QStringLiteral("リストのダブルクリックでエディタを起動(&L)");
    prof().OptionListDblClick = true;
    EXPECT_TRUE(openMenu(*f().PopOption, item).checked.at(item));
    EXPECT_FALSE(prof().OptionListDblClick);
    // The gradient tool is active, yet the brush drop-down has to follow too, or a later change of
    // tool would bring up a list with the old behaviour.
    EXPECT_FALSE(f().FDrpPenMtd->SupportCommand().contains(lvcEditDialog));
    EXPECT_FALSE(f().FDrpGrad->SupportCommand().contains(lvcEditDialog));
    // Only the editor command is taken out of the set; selecting by click has to survive.
    EXPECT_TRUE(f().FDrpGrad->SupportCommand().contains(lvcSelect));

    EXPECT_FALSE(openMenu(*f().PopOption, item).checked.at(item));
    EXPECT_TRUE(prof().OptionListDblClick);
    EXPECT_TRUE(f().FDrpPenMtd->SupportCommand().contains(lvcEditDialog));
    EXPECT_TRUE(f().FDrpGrad->SupportCommand().contains(lvcEditDialog));
}

TEST_F(PresetMenus, WhileTheSelectionIsTransformedTheSetMenusAreDisabled)
{
    // The check before the transformation gives the one after it its meaning: each of the three
    // menus has something enabled as long as nothing is being transformed.
    for (QMenu *menu : {f().PopBrush, f().PopPenNib, f().PopSwatch})
        EXPECT_FALSE(openMenu(*menu).allDisabled());
    ASSERT_TRUE(startTransform());
    for (QMenu *menu : {f().PopBrush, f().PopPenNib, f().PopSwatch}) {
        const SMenuSeen seen = openMenu(*menu);
        EXPECT_TRUE(seen.allDisabled()) << seen.captions.join(' ').toStdString();
    }
}

// Goes both ways for each list: the type set on the list must show as the check mark, and the item
// chosen in the menu must set the type and carry the mark at the next opening.
TEST_F(PresetMenus, TheDisplayItemOfTheListTypeIsChecked)
{
    struct SCase
    {
        QMenu *menu;
        TqZListView *list;
        TListViewType start;
        const char *checked, *choose;
        TListViewType chosen;
    };
    const SCase cases[] = {
        {f().PopBrush, f().FLstPenMtd, lvListS, "リスト(小)を表示(&5)", "アイコンを表示(&3)",
         lvIconM},
        {f().PopPenNib, f().FLstPenNib, lvIconL, "アイコン(大)を表示(&2)...", "リストを表示(&3)...",
         lvListM},
        {f().PopSwatch, f().FLstSwt, lvIconM, "アイコンを表示(&3)", "リストを表示(&5)", lvListS},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.checked);
        c.list->SetListType(c.start);
        const SMenuSeen seen = openMenu(*c.menu);
        // Walks over the whole menu, so a second check mark on another display item, or on an item
        // that has nothing to do with the display, fails as well.
        for (const auto &[caption, on] : seen.checked)
            EXPECT_EQ(on, caption == QString::fromUtf8(c.checked)) << caption.toStdString();
        EXPECT_TRUE(openMenu(*c.menu, QString::fromUtf8(c.choose)).chosen);
        EXPECT_EQ(c.list->ListType(), c.chosen);
        EXPECT_TRUE(openMenu(*c.menu).checked.at(QString::fromUtf8(c.choose)));
    }
}

TEST_F(PresetMenus, ANewSwatchIsTheChosenColourOpaque)
{
    f().Stroke()->SetDrawColor(0x00336699u); // B 0x99, G 0x66, R 0x33, no alpha
    const int n = f().FLstSwt->ItemCount();
    // Queued before the menu is opened, because the item runs a modal dialog and openMenu does not
    // return until it closes. The timer fires in the dialog's own event loop and accepts it with
    // Return; without it the test would hang there.
    QTimer::singleShot(0, [] {
        if (auto *form = dynamic_cast<TColorPickerForm *>(QApplication::activeModalWidget()))
            QTest::keyClick(form, Qt::Key_Return);
    });
    EXPECT_TRUE(openMenu(*f().PopSwatch, QStringLiteral("新規カラー(&N)...")).chosen);
    ASSERT_EQ(f().FLstSwt->ItemCount(), n + 1);
    // The new swatch is appended, so its index is the count from before.
    const TSwatchItem *item = f().FSwatchMngr->GetItem(n);
    ASSERT_TRUE(item);
    const TColor32 c = item->FColor;
    // The drawing colour was set with alpha 0, yet the swatch is stored with 255, while the three
    // colour parts come through unchanged.
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.r, 0x33);
    EXPECT_EQ(c.g, 0x66);
    EXPECT_EQ(c.b, 0x99);
}

// The swatch view shown, with a few swatches of its own.
struct PresetMenusSwatchDrag : PresetMenus
{
    PresetMenusSwatchDrag()
    {
        // Loaded without appending, so the view holds exactly the three swatches of the file, and
        // the tests count on from 3.
        EXPECT_TRUE(f().LoadQPL(files.swatches(), false));
        // The view gets a size and is shown, since the tests aim real mouse events at the
        // rectangles of its items.
        view()->resize(220, 130);
        view()->show();
    }
    ~PresetMenusSwatchDrag() override
    {
        // The drag manager is one shared instance that outlives the fixture. A test that stops
        // between startDrag and dropOn would otherwise leave its drag running for the next one.
        if (TDragManager::instance().dragging())
            TDragManager::instance().cancel();
    }
    QWidget *view() { return f().FViews[TToolForm::vwSwatch]; }
    TSwatchListView &list() { return *f().FLstSwt; }

    // Starts dragging swatch i; false when no drag began.
    bool startDrag(int i)
    {
        const QPoint at = list().GetItemRect(i).center();
        QTest::mousePress(&list(), Qt::LeftButton, {}, at);
        // One pixel further than Qt's drag distance, measured from the press, so that the move
        // counts as a drag and not as a shaky click. The button stays pressed until dropOn
        // releases it.
        QTest::mouseMove(&list(), at + QPoint(QApplication::startDragDistance() + 1, 0));
        return TDragManager::instance().dragging();
    }
    void dropOn(TqZGlyphButton *button)
    {
        // The drop position is given to the manager directly in global coordinates, with no mouse
        // move to the button. The release afterwards ends the press that startDrag began on the
        // list.
        TDragManager::instance().drop(button->mapToGlobal(button->rect().center()));
        QTest::mouseRelease(&list(), Qt::LeftButton);
    }
    // The index must exist, as the item is used unchecked. The value includes alpha, so
    // comparisons with it cover the opacity too.
    uint32_t colour(int i) { return f().FSwatchMngr->GetItem(i)->FColor.bgra; }
};

TEST_F(PresetMenusSwatchDrag, AClickedSwatchBecomesTheActiveColourEverywhere)
{
    struct Case
    {
        const char *name;
        TTwinColorCellPart active;
        int swatch;
    };
    const Case cases[] = {
        {"foreground", tccForegroundColor, 1},
        {"background", tccBackgroundColor, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both parts start from the same grey, 90 or 0x5A in each component, which no swatch of
        // the file has. The part that is not active must still read 0x5A5A5A after the click.
        TColorPickerValue grey;
        color32ToColorPickerValue(makeColor32(90, 90, 90, 255), grey);
        f().setForegroundColor(grey);
        f().FToolCell->setBackgroundColor(grey);
        f().FToolCell->setActivePart(c.active);
        // Alpha is masked off, because the stroke's colours are compared as plain 24-bit values.
        // For the foreground case swatch 1 is green, so picked is 0x00FF00.
        const uint32_t picked = colour(c.swatch) & 0xFFFFFFu, other = 0x5A5A5Au;
        QTest::mouseClick(&list(), Qt::LeftButton, {}, list().GetItemRect(c.swatch).center());

        const bool fg = c.active == tccForegroundColor;
        EXPECT_EQ(colorPickerValueToColor32(f().SelectColor(), 255).bgra & 0xFFFFFFu, picked);
        EXPECT_EQ(f().Stroke()->strokeDrawColor(), fg ? picked : other);
        EXPECT_EQ(f().Stroke()->strokeBgColor(), fg ? other : picked);
        // The profile keeps the colour with full alpha: the green of the first case is stored as
        // 0xFF00FF00.
        EXPECT_EQ((fg ? prof().colorFG : prof().colorBG).all, picked | 0xFF000000u);
        EXPECT_EQ(colorPickerValueToColor32(f().FColorCell->SelectColor(), 255).bgra & 0xFFFFFFu,
                  picked)
            << "the colour view follows";
        EXPECT_EQ(list().ItemCount(), 3) << "picking adds nothing";
    }
}

TEST_F(PresetMenusSwatchDrag, TheBinIsLiveOnlyDuringADragAndTakesTheSwatchUnasked)
{
    EXPECT_FALSE(f().FBtnSwtDel->isEnabled());
    // Read before the drag: once swatch 1 is gone, the one at index 2 moves up to index 1, which
    // shows that the dragged swatch was removed and not a neighbour.
    const uint32_t second = colour(2);
    ASSERT_TRUE(startDrag(1));
    EXPECT_TRUE(f().FBtnSwtDel->isEnabled());
    dropOn(f().FBtnSwtDel);
    EXPECT_FALSE(f().FBtnSwtDel->isEnabled());
    EXPECT_EQ(list().ItemCount(), 2);
    EXPECT_EQ(colour(1), second);
    EXPECT_TRUE(messages.questions.isEmpty());
}

// The same button does two things: a swatch dropped on it is copied to the end of the list, and a
// plain click appends the active colour. The count goes from 3 to 4 to 5.
TEST_F(PresetMenusSwatchDrag, ADropOnNewDuplicatesToTheEndAndAClickAppendsTheActiveColour)
{
    const uint32_t first = colour(0);
    ASSERT_TRUE(startDrag(0));
    dropOn(f().FBtnSwtNew);
    ASSERT_EQ(list().ItemCount(), 4);
    EXPECT_EQ(colour(3), first);
    EXPECT_FALSE(f().FBtnSwtDel->isEnabled());

    TColorPickerValue active;
    color32ToColorPickerValue(makeColor32(10, 20, 30, 255), active);
    f().setSelectColor(active);
    f().FBtnSwtNew->OnClick(f().FBtnSwtNew);
    ASSERT_EQ(list().ItemCount(), 5);
    EXPECT_EQ(colour(4), makeColor32(10, 20, 30, 255).bgra);
}

} // namespace

namespace {

// Follows one file through the menu: save n nibs, duplicate one for n + 1, revert to n, then
// append the file for 2n. Each step relies on the last path and the count that the one before
// left.
TEST_F(PresetMenus, TheNibMenusSetItemsSaveRevertAndAppendTheNibSet)
{
    const QString path = files.dir.filePath(QStringLiteral("nibs.psh"));
    int opened = 0;
    whenFileDialogOpens([&](QFileDialog &d) { chooseFile(d, path); }, opened);
    EXPECT_TRUE(openMenu(*f().PopPenNib, QStringLiteral("ペン先集を保存(&S)...")).chosen);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(f().FPenNibMngr->LastPath(), path);
    const int n = f().FPenNibMngr->count();
    const QString revert = QStringLiteral("ペン先集を復帰(&V)...");
    EXPECT_FALSE(openMenu(*f().PopPenNib).enabled.at(revert)) << "unchanged since saved";

    openMenu(*f().PopPenNib, QStringLiteral("ペン先を複製(&D)..."));
    ASSERT_EQ(f().FPenNibMngr->count(), n + 1);
    EXPECT_TRUE(openMenu(*f().PopPenNib, revert).chosen);
    EXPECT_EQ(f().FPenNibMngr->count(), n);

    // Each call serves a single dialog, so it is armed again for the append. The counter runs on,
    // hence 2 below. Reverting opened no dialog of its own.
    whenFileDialogOpens([&](QFileDialog &d) { chooseFile(d, path); }, opened);
    EXPECT_TRUE(openMenu(*f().PopPenNib, QStringLiteral("ペン先集を追加(&A)...")).chosen);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(f().FPenNibMngr->count(), 2 * n);
    EXPECT_TRUE(messages.warnings.isEmpty());
}

} // namespace

namespace {

// The pencil's drop-down keeps at least one brush: delete is offered once there is a second.
TEST_F(PresetMenus, TheItemEntriesFollowWhatTheListAllows)
{
    f().changeToolDetail(D::tdPencil5);
    const QString del = QStringLiteral("ブラシを削除(&R)...");
    // Deletes through the list itself, which avoids the menu's question, until only the one brush
    // that has to stay is left.
    while (brushes() > 1)
        f().FDrpPenMtd->DeleteItem(f().FDrpPenMtd->SelectIndex(), true);
    SMenuSeen seen = openMenu(*f().PopOption);
    EXPECT_FALSE(seen.enabled.at(del));
    EXPECT_TRUE(seen.enabled.at(QStringLiteral("ブラシを複製(&D)")));
    EXPECT_TRUE(seen.enabled.at(QStringLiteral("ブラシを編集(&E)...")));
    openMenu(*f().PopOption, QStringLiteral("ブラシを複製(&D)"));
    ASSERT_EQ(brushes(), 2);
    EXPECT_TRUE(openMenu(*f().PopOption).enabled.at(del));
    // The button obeys the same test: with one brush left it deletes nothing and asks nothing.
    messages.answer = kavrin::mrYes;
    // Two brushes are left at this point, so this click still deletes one, with Yes as the
    // prepared answer. Only the click after it meets the limit.
    f().FBtnToolDel->OnClick(f().FBtnToolDel);
    ASSERT_EQ(brushes(), 1);
    messages.clear();
    f().FBtnToolDel->OnClick(f().FBtnToolDel);
    EXPECT_EQ(brushes(), 1);
    EXPECT_TRUE(messages.questions.isEmpty());
}

} // namespace
