// Tool buttons, their menus and the dragged value labels.
#include "toolform_fixture.h"

#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "ui/base/popup_menu.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "windows/toolform/tool_tables.h"
#include "ui/lists/pen_nib_list_view.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using D = TToolDetail;
using K = TToolKind;

// Adds two shortcuts to the shared fixture. Most tests call the form's own handlers directly,
// which skips the event loop; the right-button test alone sends real mouse events to a shown menu.
struct ToolFormButtons : ToolFormFixture
{
    void click(K kind) { f().BtnClick(f().FToolButtons[size_t(kind)]); }
    // Gathers the checked items in menu order, so comparing the result with a one-element vector
    // also proves that no other item is ticked.
    std::vector<QString> ticked(QMenu &menu)
    {
        std::vector<QString> out;
        for (QAction *a : menu.actions())
            if (a->isChecked())
                out.push_back(a->text());
        return out;
    }
};

TEST_F(ToolFormButtons, AMenuTicksTheCurrentDetailOnlyAndItsItemsSwitch)
{
    QMenu &pencil = *f().FToolMenus[size_t(K::tkPencil)];
    f().MenuPopup(&pencil);
    EXPECT_EQ(ticked(pencil), std::vector<QString>{QStringLiteral("鉛筆")});
    // The index runs over all actions of the menu, separators included, so inserting an entry
    // shifts it.
    QAction *older = pencil.actions().at(4);
    f().MenuClick(older);
    EXPECT_EQ(f().ToolMode(), D::tdPencil1);
    // The ticks are compared after another MenuPopup, the handler that stands for opening the
    // menu, and not straight after the switch.
    f().MenuPopup(&pencil);
    EXPECT_EQ(ticked(pencil), std::vector<QString>{QStringLiteral("鉛筆 - 3互換")});
    // The eraser's menu was not opened: nothing of it changed.
    EXPECT_TRUE(ticked(*f().FToolMenus[size_t(K::tkEraser)]).empty());
}

// Every tool menu item carries a "short|long" hint naming its tool and the letter that selects
// it, and follows the shortcuts when they change.
TEST_F(ToolFormButtons, MenuItemsHintTheirToolAndItsCurrentLetter)
{
    // Three details share one letter, so each hint has to look up its own detail; setLastTools
    // then has to run for the menus to take the new letters.
    main().toolKeys = {{D::tdPencil5, 'A'}, {D::tdPencil4, 'A'}, {D::tdPencil1, 'A'}};
    f().setLastTools();
    QMenu &pencil = *f().FToolMenus[size_t(K::tkPencil)];
    struct Case
    {
        int item;
        const char *tip, *status;
    } cases[] = {
        {0, "鉛筆", "クリック: 鉛筆ツールを選択( A )"},
        {2, "鉛筆 - 4互換", "クリック: ver4互換の鉛筆ツールを選択( A )"},
        {4, "鉛筆 - 3互換", "クリック: ver3互換の鉛筆ツールを選択( A )"},
    };
    for (const Case &c : cases) {
        const QAction *a = pencil.actions().at(c.item);
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(c.tip)) << c.tip;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(c.status)) << c.tip;
    }
    // Every item of every menu has one.
    for (QMenu *menu : f().FToolMenus) {
        // An entry of FToolMenus may be null; the empty list then makes the loop skip it.
        for (const QAction *a : menu ? menu->actions() : QList<QAction *>()) {
            if (!a->isSeparator()) {
                EXPECT_TRUE(a->statusTip().startsWith(QStringLiteral("クリック: ")))
                    << a->text().toStdString();
            }
        }
    }
    main().toolKeys = {{D::tdPencil5, 'P'}};
    f().setLastTools();
    EXPECT_EQ(pencil.actions().at(0)->statusTip(), QStringLiteral("クリック: 鉛筆ツールを選択( P )"));
    // tdPencil4 has no entry in the new key table, so its hint loses the whole "( A )" part
    // instead of showing empty brackets.
    EXPECT_EQ(pencil.actions().at(2)->statusTip(), QStringLiteral("クリック: ver4互換の鉛筆ツールを選択"));
}

// The six painting tools' menus take the left button only; the others, like context menus,
// let the right button choose too.
TEST_F(ToolFormButtons, OnlyThePaintingToolsMenusRefuseTheRightButton)
{
    struct Case
    {
        K kind;
        int item;
        D chosen;
        bool leftOnly;
    } cases[] = {
        {K::tkPencil, 2, D::tdPencil4, true},    {K::tkEraser, 1, D::tdSeedEraser, true},
        {K::tkBurnDodge, 1, D::tdDodge4, true},  {K::tkSelect, 1, D::tdSelectEllipse, false},
        {K::tkFillGradient, 1, D::tdGradient, false}, {K::tkText, 1, D::tdSelectText, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toolButtonRows()[size_t(c.kind)].leftButtonMenu, c.leftOnly);
        // Every pass starts from a detail that none of the cases chooses, so a refused click shows
        // as tdSpuit still being set.
        f().changeToolDetail(D::tdSpuit);
        QMenu &menu = *f().FToolMenus[size_t(c.kind)];
        QAction *a = menu.actions().at(c.item);
        menu.popup(QPoint(300, 200));
        // The menu has to be on screen before the item's rectangle is read and clicks are sent to
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QPoint at = menu.actionGeometry(a).center();
        QTest::mouseMove(&menu, at);
        QTest::mouseClick(&menu, Qt::RightButton, {}, at);
        // For the pencil menu the right click leaves tdSpuit and the left click below, at the same
        // point, then picks tdPencil4; for the selection menu the right click alone gives
        // tdSelectEllipse.
        EXPECT_EQ(f().ToolMode(), c.leftOnly ? D::tdSpuit : c.chosen) << int(c.kind);
        if (c.leftOnly) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
            EXPECT_EQ(f().ToolMode(), c.chosen) << int(c.kind);
        }
        menu.hide();
    }
}

// The pencil button returns to tdPencil5, its detail from the start, and the eraser button to
// tdEraser4, chosen before the pencil was clicked: each button remembers its own detail.
TEST_F(ToolFormButtons, APlainClickKeepsTheLastDetailOfTheButton)
{
    f().changeToolDetail(D::tdEraser4);
    click(K::tkPencil);
    EXPECT_EQ(f().ToolMode(), D::tdPencil5);
    click(K::tkEraser);
    EXPECT_EQ(f().ToolMode(), D::tdEraser4);
}

TEST_F(ToolFormButtons, InATransformAnyButtonAsksAndNeverSwitches)
{
    struct Case
    {
        int answer;
        bool stillTransforming;
    };
    const Case cases[] = {{kavrin::mrCancel, true}, {kavrin::mrNo, false}, {kavrin::mrYes, false}};
    for (const Case &c : cases)
    {
        // Cancel leaves the transform running, so the second pass reuses it; No ends it, so the
        // third pass has to start a new one.
        if (!w->isFreeTransform())
        {
            ASSERT_TRUE(startTransform());
        }
        answerQuestions(c.answer);
        // Emptied on each pass so that the size check below counts this click's question alone.
        questions.clear();
        const D before = f().ToolMode();
        click(K::tkEraser);
        ASSERT_EQ(questions.size(), 1u) << c.answer;
        EXPECT_EQ(questions[0], QStringLiteral("変形を適用しますか？"));
        EXPECT_EQ(w->isFreeTransform(), c.stillTransforming) << c.answer;
        // Holds for Yes and No too: the click that settles the transform is used up by the
        // question and does not also choose the eraser.
        EXPECT_EQ(f().ToolMode(), before) << c.answer;
        // Puts the former handlers back before the next pass installs its answer.
        kavrin::installMessageHandlers(oldHandlers);
    }
}

TEST_F(ToolFormButtons, DoubleClicksResetTheView)
{
    w->changeZoom(3, 1, false);
    f().BtnDblClick(f().FToolButtons[size_t(K::tkZoom)]);
    EXPECT_FLOAT_EQ(w->paper->GetZoomScale(), 1.0f);
    prof().RotGrabDblClk = true;
    w->dispatchRotate(30, true);
    f().BtnDblClick(f().FToolButtons[size_t(K::tkGrabber)]);
    EXPECT_FLOAT_EQ(w->paper->m_vr, 0.0f);
    EXPECT_NE(w->paper->GetZoomScale(), 3.0f);
}

// With the option on, opacity goes from 30 back to 100 and spacing from 55 back to 10; with it
// off, the same double click leaves opacity at 30.
TEST_F(ToolFormButtons, ALabelDoubleClickResetsItsValueOnlyWhenAllowed)
{
    prof().EnbLblDblClk = true;
    f().NumToolDens->SetNumber(nullptr, 30);
    f().NumBrushSpace->SetNumber(nullptr, 55);
    f().LblDblClick(f().FLblOptDens);
    f().LblDblClick(f().FLblBrushSpace);
    EXPECT_EQ(opacity(), 100);
    EXPECT_EQ(f().NumBrushSpace->Value(), 10);

    prof().EnbLblDblClk = false;
    f().NumToolDens->SetNumber(nullptr, 30);
    f().LblDblClick(f().FLblOptDens);
    EXPECT_EQ(opacity(), 30);
}

TEST_F(ToolFormButtons, DraggingALabelMovesItsValueOnlyWhenAllowed)
{
    prof().EnbLblDrag = false;
    float p = 0;
    // The second argument is an output: when dragging is allowed it receives the value's place on
    // the slider travel, from which the drag continues.
    f().LblBeginDrag(f().FLblBrushSpace, p);
    f().LblDrag(f().FLblBrushSpace, 1.0f);
    f().LblEndDrag(f().FLblBrushSpace, 1.0f);
    EXPECT_EQ(f().NumBrushSpace->Value(), 10);

    prof().EnbLblDrag = true;
    f().LblBeginDrag(f().FLblBrushSpace, p);
    EXPECT_FLOAT_EQ(p, f().NumBrushSpace->Position());
    f().LblDrag(f().FLblBrushSpace, 1.0f);
    f().LblEndDrag(f().FLblBrushSpace, 1.0f);
    // Drag positions are fractions of the travel, so 1.0 lands on the top of the spacing range,
    // 200.
    EXPECT_EQ(f().NumBrushSpace->Value(), 200);
    // The radius label drags along the bent radius travel.
    f().changeToolDetail(D::tdBlur4);
    f().NumNibRadius->SetNumber(nullptr, 100);
    f().LblBeginDrag(f().FLblNibRadius, p);
    // On a straight scale a radius of 100 in 0.1 .. 200 would sit at about 0.5; the bent travel
    // puts it near 0.9, leaving small radii most of the slider.
    EXPECT_NEAR(p, 0.90036f, 1e-3);
}

TEST_F(ToolFormButtons, TheNibMenuAsksBeforeDeleting)
{
    TPenNibListView &nibs = *f().FLstPenNib;
    const int count = nibs.GetItemCount();
    ASSERT_GT(count, 0);
    // Finds an item by the id stored in its data, so the order of the menu doesn't matter; an
    // unknown id gives null.
    auto item = [&](int id) {
        for (QAction *a : f().PopPenNib->actions())
            if (!a->isSeparator() && a->data().toInt() == id)
                return a;
        // The cast is needed because every return of the lambda must deduce the same type, and a
        // bare nullptr would not.
        return static_cast<QAction *>(nullptr);
    };
    f().MenuPenNibClick(item(1)); // duplicate
    EXPECT_EQ(nibs.GetItemCount(), count + 1);
    answerQuestions(kavrin::mrNo);
    f().MenuPenNibClick(item(2));
    EXPECT_EQ(nibs.GetItemCount(), count + 1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("選択されたペン先を削除してよろしいですか？"));
    // Changes just the answer; the handlers installed by answerQuestions above stay in place. The
    // count runs count + 1 after duplicating, the same after No, and count again after Yes.
    questionAnswer = kavrin::mrYes;
    f().MenuPenNibClick(item(2));
    EXPECT_EQ(nibs.GetItemCount(), count);
    f().MenuPenNibClick(item(6));
    EXPECT_EQ(nibs.ListType(), lvListM);
}
