// The tool window's layer and mask views on a real tool window bound to a headless document
// window whose document records: the opacity percentage and byte, the opacity edit with its
// quiet-time preview and its one recorded change, blend mode and protection, the new and delete
// buttons with their question and Alt, drops of list items on the buttons, the menus bound to
// the main window's actions, and the views with no window.
#include "toolform_fixture.h"

#include "document/edit/edit_ops.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper_host.h"
#include "document/selection/selection_ops.h"
#include "document/undo/undo_manager.h"
#include "paint/brush/user_blend_modes.h"
#include "platform/desktop/keys.h"
#include "support/fixed_clock.h"
#include "support/layer_actions.h"
#include "ui/base/drag_manager.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/fields/popup_sliders.h"
#include "ui/lists/layer_list_views.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/input_script.h"
#include "windows/toolform/layer_view_model.h"

#include <QMenu>
#include <QTimer>

namespace {

// Undo and event recording are running before the tool window is bound, so events() and undos()
// start at 0 and count what the test itself changes. Tests call the window's handlers directly and
// then compare the layer, the two counters and the names of the actions that ran.
struct ToolFormLayers : ToolFormFixture
{
    ToolFormLayers()
    {
        initialiseEventReplay();
        prof().undoMax = 100;
        EXPECT_TRUE(dispatchUndoCount(*w->paper));
        EXPECT_TRUE(w->paper->eventMngr().startRecording(
            appMainStroke(), appMainToneMngrFor(w->paper.get()), 64, 64));
        main().active = w.get();
        actions = installLayerActions(main(), w.get());
        // No is the standing answer, so a delete that asks removes nothing until a test sets
        // questionAnswer to mrYes.
        answerQuestions(kavrin::mrNo);
        f().SetWindow(w.get());
    }
    // Tests hold Alt down through setKeyDown, which is not part of the fixture, so the key state
    // is cleared here for the next test.
    ~ToolFormLayers() override { resetKeyState(); }

    TPaper &paper() { return *w->paper; }
    // The raw opacity byte, 0 to 255. The field shows percent, so 40 in the field is 102 here.
    uint8_t activeTrans() { return paper().getActiveLayerData()->trans; }
    uint32_t events() { return paper().eventMngr().eventCnt; }
    int32_t undos() { return paper().undoMngrEx()->getUndoCnt(); }
    // Names of the main window's actions in the order they ran. This is a copy, so a list taken
    // earlier does not grow.
    std::vector<QString> ran() { return main().executedActions; }

    // As a member of the derived fixture it is destroyed before the base's members, so the actions
    // go while the document window they were installed for still exists.
    std::unique_ptr<ScopedLayerActions> actions;
};

} // namespace

TEST(ToolFormLayersModel, OpacityPercentAndByteRoundAsTheFieldShowsThem)
{
    // Scaled by 2.55 and rounded to the nearest byte: 1 % is 2.55 and gives 3, 40 % gives 102.
    // Percentages outside 0 to 100 are clamped, so -5 gives 0 and 130 gives 255.
    struct Case
    {
        float percent;
        uint8_t byte;
    };
    // 50 % must give 128 (a float 2.55 would fall to 127).
    for (const Case &c : {Case{50, 128}, Case{1, 3}, Case{100, 255}, Case{0, 0}, Case{40, 102},
                          Case{-5, 0}, Case{130, 255}})
        EXPECT_EQ(opacityPercentToByte(c.percent), c.byte) << c.percent;
    // The way back also rounds to the nearest: byte 1 is 0.39 % and shows 0, byte 2 is 0.78 % and
    // shows 1. There are more bytes than percentages, so a byte need not survive the trip (1 shows
    // 0, which gives 0); only a percentage does.
    struct Back
    {
        uint8_t byte;
        int32_t percent;
    };
    for (const Back &c : {Back{128, 50}, Back{1, 0}, Back{2, 1}, Back{255, 100}, Back{0, 0},
                          Back{102, 40}})
        EXPECT_EQ(opacityByteToPercent(c.byte), c.percent) << int(c.byte);
    // Every percentage comes back as itself through its byte.
    for (int p = 0; p <= 100; ++p)
        EXPECT_EQ(opacityByteToPercent(opacityPercentToByte(float(p))), p);
}

TEST_F(ToolFormLayers, AnOpacityEditRecordsOneChangeFromTheOldValueOrNothing)
{
    // The values below count on a fully opaque layer, since 100 in the field must mean no change.
    ASSERT_EQ(activeTrans(), 255);
    // Down to 40 and back within one edit: nothing recorded, nothing to undo.
    f().LayerDensityStart(f().EdtLyrDens);
    f().NumLyrDens->SetNumber(nullptr, 40);
    f().NumLyrDens->SetNumber(nullptr, 100);
    // The end compares with the opacity the edit opened with. The 40 passed on the way leaves no
    // trace.
    f().LayerDensityEnd(f().EdtLyrDens);
    EXPECT_EQ(activeTrans(), 255);
    EXPECT_EQ(events(), 0u);
    EXPECT_EQ(undos(), 0);

    // Ending at 40: one event, one undo step back to 255.
    f().LayerDensityStart(f().EdtLyrDens);
    f().NumLyrDens->SetNumber(nullptr, 70);
    f().NumLyrDens->SetNumber(nullptr, 40);
    f().LayerDensityEnd(f().EdtLyrDens);
    EXPECT_EQ(activeTrans(), 102);
    EXPECT_EQ(events(), 1u);
    EXPECT_EQ(undos(), 1);
    // Ending must clear both the edit flag and the preview timer, or a late tick would act on an
    // edit that is over.
    EXPECT_FALSE(f().FState.FPalStat.has(TPaletteState::psLayerDensityUpdate));
    EXPECT_FALSE(f().TimerLyrDens->isActive());
    ASSERT_TRUE(w->Undo());
    // One undo goes back to the value before the edit, not to the 70 passed on the way.
    EXPECT_EQ(activeTrans(), 255);
    f().UpdateLayerView();
    EXPECT_EQ(f().NumLyrDens->Value(), 100);
}

TEST_F(ToolFormLayers, ThePreviewWaitsForHalfASecondOfQuietAndRecordsNothing)
{
    // Time moves only through advance(), and the test calls the tick itself, so the limits can be
    // checked to the millisecond without waiting.
    ScopedFixedClock clock(10000);
    f().LayerDensityStart(f().EdtLyrDens);
    f().NumLyrDens->SetNumber(nullptr, 60);
    EXPECT_TRUE(f().TimerLyrDens->isActive());
    clock.advance(300);
    f().TimerLyrDensTimer();
    EXPECT_EQ(activeTrans(), 255) << "shown before the field was quiet";
    // A further change restarts the quiet time.
    f().NumLyrDens->SetNumber(nullptr, 30);
    // By now 799 ms have passed since the first change but only 499 since the second, so a quiet
    // time measured from the first would already show the preview.
    clock.advance(499);
    f().TimerLyrDensTimer();
    EXPECT_EQ(activeTrans(), 255);
    // Exactly 500 ms is enough. The layer then gets 30 %, which is 76.5 and rounds to 77.
    clock.advance(1);
    f().TimerLyrDensTimer();
    EXPECT_EQ(activeTrans(), 77);
    EXPECT_FALSE(f().TimerLyrDens->isActive());
    // The preview writes the layer's opacity without an event or an undo step; those belong to the
    // end of the edit.
    EXPECT_EQ(events(), 0u);
    EXPECT_EQ(undos(), 0);
    // The view keeps the field while the edit runs.
    f().UpdateLayerView();
    EXPECT_EQ(f().NumLyrDens->Value(), 30);
    // The layer already holds 77 from the preview. The end must therefore compare with the 255
    // from the start; against the layer's present value it would find no change and record
    // nothing.
    f().LayerDensityEnd(f().EdtLyrDens);
    EXPECT_EQ(activeTrans(), 77);
    EXPECT_EQ(events(), 1u);
}

TEST_F(ToolFormLayers, AnEditThatCannotBeCommittedGivesTheOldOpacityBackUnrecorded)
{
    ScopedFixedClock clock(5000);
    // interrupt runs between the preview and the end of the edit, and after puts the window back
    // so that the next case starts from the same state.
    struct Case
    {
        const char *name;
        std::function<void(ToolFormLayers &)> interrupt;
        std::function<void(ToolFormLayers &)> after;
    };
    // The second case binds this window through a reference to the local. Its after step returns
    // to w, so the tool window is no longer bound to it when it is destroyed at the end of the
    // test.
    std::unique_ptr<TDrawWindow> other = makeWindow({64, 48}, 1);
    f().SetWindow(w.get());
    const Case cases[] = {
        {"a replay shown at the end",
         [](ToolFormLayers &t) { t.w->m_eventPlaying = true; },
         [](ToolFormLayers &t) { t.w->m_eventPlaying = false; }},
        {"another window bound", [&](ToolFormLayers &t) { t.f().SetWindow(other.get()); },
         [](ToolFormLayers &t) { t.f().SetWindow(t.w.get()); }},
        {"the window going", [](ToolFormLayers &t) { t.f().SetWindow(nullptr); },
         [](ToolFormLayers &t) { t.f().SetWindow(t.w.get()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f().LayerDensityStart(f().EdtLyrDens);
        f().NumLyrDens->SetNumber(nullptr, 20);
        clock.advance(600);
        f().TimerLyrDensTimer();
        // 20 % is 51. Without a visible preview, finding 255 afterwards would prove nothing, so
        // the test stops here if it is absent.
        ASSERT_EQ(activeTrans(), 51) << "the preview";
        c.interrupt(*this);
        f().LayerDensityEnd(f().EdtLyrDens);
        // activeTrans() reads w's document whichever window is bound, so the old opacity must
        // return to the layer where the edit began, even when the tool window shows another
        // document or none.
        EXPECT_EQ(activeTrans(), 255);
        EXPECT_EQ(events(), 0u);
        EXPECT_EQ(undos(), 0);
        EXPECT_FALSE(f().FState.FPalStat.has(TPaletteState::psLayerDensityUpdate));
        // A view refresh may start the timer again; its tick finds no edit and stops.
        f().TimerLyrDensTimer();
        EXPECT_FALSE(f().TimerLyrDens->isActive());
        EXPECT_EQ(activeTrans(), 255);
        c.after(*this);
        // The view lives again: it shows the layer.
        SetLayerTrans(paper(), paper().ActiveLayer(), 128);
        f().UpdateLayerView();
        EXPECT_EQ(f().NumLyrDens->Value(), 50);
        // Back to opaque, since the next case again expects 255 as the old value.
        SetLayerTrans(paper(), paper().ActiveLayer(), 255);
        f().UpdateLayerView();
    }
}

TEST_F(ToolFormLayers, TheLabelDragIsAnOpacityEdit)
{
    prof().EnbLblDrag = true;
    float p = 0;
    f().LblBeginDrag(f().FLblLyrDens, p);
    EXPECT_TRUE(f().FState.FPalStat.has(TPaletteState::psLayerDensityUpdate));
    // The drag passes a fraction of the full range: 0.25 is 25 %, or 63.75, which rounds to 64.
    // The 0.5 on the way adds no event.
    f().LblDrag(f().FLblLyrDens, 0.5f);
    f().LblDrag(f().FLblLyrDens, 0.25f);
    f().LblEndDrag(f().FLblLyrDens, 0.25f);
    EXPECT_EQ(activeTrans(), 64);
    EXPECT_EQ(events(), 1u);
    EXPECT_FALSE(f().FState.FPalStat.has(TPaletteState::psLayerDensityUpdate));
}

TEST_F(ToolFormLayers, BlendModeAndProtectionRecordOnlyARealChange)
{
    const int32_t active = paper().ActiveLayer();
    // The mode the layer has: nothing.
    f().FDrpLyrMode->setBlendMode(layerModeToBlendMode(paper().getActiveLayerData()->layerMode()));
    // The test calls the change handler itself after setting the drop-down. The mode set was read
    // from the layer, so the check holds whatever mode the layer starts with.
    f().LayerBlendChange(f().FDrpLyrMode);
    EXPECT_EQ(events(), 0u);
    f().FDrpLyrMode->setBlendMode(TBlendMode::bmMultiple);
    f().LayerBlendChange(f().FDrpLyrMode);
    EXPECT_EQ(paper().getLayerData(active)->layerMode(),
              blendModeToLayerMode(TBlendMode::bmMultiple));
    EXPECT_EQ(events(), 1u);
    EXPECT_EQ(undos(), 1);

    // Refused while a replay is shown: the drop-down shows the layer's mode again at once.
    f().FIsPlay = true;
    f().FDrpLyrMode->setBlendMode(TBlendMode::bmScreen);
    f().LayerBlendChange(f().FDrpLyrMode);
    // The refused Screen must not stay visible, or the drop-down would show a mode the layer does
    // not have.
    EXPECT_EQ(f().FDrpLyrMode->BlendMode(), TBlendMode::bmMultiple);
    f().FIsPlay = false;
    EXPECT_EQ(events(), 1u);

    // Protection: one press, one toggle through the action; the view's own write runs nothing.
    f().FBtnPrtLyrA->setDown(true);
    // Pressing the button runs the action, and the action changes the layer.
    EXPECT_TRUE(paper().getLayerData(active)->maskProtected);
    EXPECT_EQ(ran(), std::vector<QString>{QStringLiteral("ActLyrProtectA")});
    EXPECT_EQ(events(), 2u);
    // The refresh sets the button from the layer. If that write ran the action too, protection
    // would toggle back off, so the count of actions must stay at one.
    f().UpdateLayerView();
    EXPECT_EQ(ran().size(), 1u);
    EXPECT_TRUE(f().FBtnPrtLyrA->Down());
}

TEST_F(ToolFormLayers, NewAndDeleteButtonsAskAndHonourAlt)
{
    const int32_t layers = paper().getLayerCount();
    f().BtnLyrNewClick();
    EXPECT_EQ(paper().getLayerCount(), layers + 1);
    // A plain click adds the layer directly, without going through an action of the main window.
    EXPECT_TRUE(ran().empty());
    // With Alt the new-layer dialog's action (cancelled here).
    setKeyDown(VK_MENU, true);
    f().BtnLyrNewClick();
    // Alt is released right after the click, so that the clicks that follow count as plain ones.
    setKeyDown(VK_MENU, false);
    EXPECT_EQ(ran(), std::vector<QString>{QStringLiteral("ActLyrNew")});
    EXPECT_EQ(main().dialogCalls.size(), 1u);
    // The action ran and its dialog was called once, but the cancelled dialog adds no layer.
    EXPECT_EQ(paper().getLayerCount(), layers + 1);

    // No keeps the layer; Yes deletes it; Alt asks nothing.
    f().BtnLyrDelClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("選択されたレイヤを削除してよろしいですか？"));
    EXPECT_EQ(paper().getLayerCount(), layers + 1);
    questionAnswer = kavrin::mrYes;
    f().BtnLyrDelClick();
    EXPECT_EQ(paper().getLayerCount(), layers);
    setKeyDown(VK_MENU, true);
    f().BtnLyrDelClick();
    setKeyDown(VK_MENU, false);
    // Two questions for three clicks: the one with Alt deleted without asking. The count went from
    // layers + 1 to layers with Yes, then to layers - 1.
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(paper().getLayerCount(), layers - 1);
}

TEST_F(ToolFormLayers, MaskDeleteNeedsASecondMask)
{
    // The document starts with a single mask, and the last one must stay.
    ASSERT_EQ(getMaskCount(paper()), 1);
    f().UpdateMaskView();
    EXPECT_FALSE(f().FBtnMskDel->isEnabled());
    // Calling the handler directly gets past the disabled button, so the handler has to refuse by
    // itself, before it asks anything.
    f().BtnMskDelClick();
    EXPECT_TRUE(questions.empty());
    f().BtnMskNewClick();
    EXPECT_EQ(getMaskCount(paper()), 2);
    // The button is enabled without a call to UpdateMaskView here; the click on new must have
    // refreshed it.
    EXPECT_TRUE(f().FBtnMskDel->isEnabled());
    questionAnswer = kavrin::mrYes;
    f().BtnMskDelClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("選択されたマスクを削除してよろしいですか？"));
    EXPECT_EQ(getMaskCount(paper()), 1);
    EXPECT_FALSE(f().FBtnMskDel->isEnabled());
}

TEST_F(ToolFormLayers, DraggedListItemsRunTheirButtonsActions)
{
    // The two views side by side, as two palettes.
    for (int v : {TToolForm::vwLayer, TToolForm::vwMask}) {
        // The views are 224 wide and start at 0 and 300, so they do not overlap and the centre of
        // a button belongs to one view only.
        f().FViews[size_t(v)]->setGeometry(v == TToolForm::vwLayer ? 0 : 300, 0, 224, 200);
        f().FViews[size_t(v)]->show();
    }
    TDragManager &drag = TDragManager::instance();
    // Goes the whole way through the drag manager in screen coordinates, so the drop finds the
    // button by its position.
    auto dropOn = [&](TGraphicControl *source, QWidget *button) {
        EXPECT_TRUE(drag.beginDrag(source));
        const QPoint at = button->mapToGlobal(button->rect().center());
        drag.moveTo(at);
        drag.drop(at);
    };
    const int32_t layers = paper().getLayerCount();
    ASSERT_TRUE(f().LyrButtonDragOver(f().FBtnLyrNew, f().FLstLyr));
    ASSERT_TRUE(f().LyrButtonDragOver(f().FBtnLyrDel, f().FLstLyr));
    dropOn(f().FLstLyr, f().FBtnLyrNew);
    // Dropping a layer on the new button duplicates it, while clicking that button adds a new one.
    EXPECT_EQ(ran(), std::vector<QString>{QStringLiteral("ActLyrDup")});
    EXPECT_EQ(paper().getLayerCount(), layers + 1);
    dropOn(f().FLstLyr, f().FBtnLyrDel);
    EXPECT_EQ(ran().back(), QStringLiteral("ActLyrDel"));
    EXPECT_EQ(paper().getLayerCount(), layers);
    EXPECT_TRUE(questions.empty()) << "a drop on delete asks nothing";
    // A mask item is refused by the layer buttons.
    dropOn(f().FLstMask, f().FBtnLyrNew);
    dropOn(f().FLstMask, f().FBtnLyrDel);
    // Still the two actions from before: neither mask drop ran anything.
    EXPECT_EQ(ran().size(), 2u);
    EXPECT_FALSE(f().LyrButtonDragOver(f().FBtnLyrNew, f().FLstMask));
    EXPECT_FALSE(f().LyrButtonDragOver(f().FBtnMskNew, f().FLstLyr));
}

TEST_F(ToolFormLayers, TheMenusShowTheMainWindowsActions)
{
    // Registered before InitFirstTime so that its caption and state are there when the menus are
    // built.
    main().addAction(QStringLiteral("ActLyrSelDup"), QStringLiteral("選択部分を複製(&C)"),
                     [](QAction &a) { a.setEnabled(false); }, {});
    f().InitFirstTime();
    // Separators are left out here but counted by actions(). That is why the entry at top[3] is
    // found at actions()[4] further down.
    auto items = [](QMenu *m) {
        std::vector<QString> texts;
        for (QAction *a : m->actions())
            if (!a->isSeparator())
                texts.push_back(a->text());
        return texts;
    };
    const std::vector<QString> top = items(f().PopLayer);
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(top[0], QStringLiteral("新規レイヤ(&N)..."));
    // The form's "選択部分を分離(&C)" reads the action's caption.
    EXPECT_EQ(top[3], QStringLiteral("選択部分を複製(&C)"));
    // The menu holds the main window's own QAction and not a copy, so its caption and enabled
    // state are shared.
    EXPECT_EQ(f().PopLayer->actions()[0], main().action(QStringLiteral("ActLyrNew")));
    // An item with no action is the form's, disabled; opening enables by the gates.
    emit f().PopLayer->aboutToShow();
    EXPECT_EQ(f().PopLayer->actions()[4], main().action(QStringLiteral("ActLyrSelDup")));
    EXPECT_FALSE(f().PopLayer->actions()[5]->isEnabled()) << "ActLyrSelNew is missing";
    EXPECT_TRUE(main().action(QStringLiteral("ActLyrNew"))->isEnabled());
    EXPECT_TRUE(main().action(QStringLiteral("ActLyrDel"))->isEnabled());
    EXPECT_TRUE(f().MenuLayerTransform->isEnabled());

    // The display items check the list's type; a click sets it.
    const auto &[textItem, textType] = f().FLayerListTypeItems[0];
    EXPECT_EQ(textItem->text(), QStringLiteral("テキストを表示(&1)"));
    textItem->trigger();
    EXPECT_EQ(f().FLstLyr->ListType(), lvText);
    // Check marks are brought up to date as the menu opens, so the signal is sent again before
    // they are read.
    emit f().PopLayer->aboutToShow();
    EXPECT_TRUE(textItem->isChecked());
    EXPECT_FALSE(f().FLayerListTypeItems[2].first->isChecked());
    ASSERT_EQ(f().FMaskListTypeItems.size(), 7u);
    f().FMaskListTypeItems[3].first->trigger();
    EXPECT_EQ(f().FLstMask->ListType(), lvIconL);

    // Triggering a bound item runs the action.
    main().action(QStringLiteral("ActMaskNew"))->trigger();
    EXPECT_EQ(getMaskCount(paper()), 2);
}

TEST_F(ToolFormLayers, WithNoWindowEveryControlIsOffAndShowsTheDefaults)
{
    // Each control is first moved off its default; otherwise the checks after unbinding would pass
    // without any reset.
    f().FDrpLyrMode->setBlendMode(TBlendMode::bmScreen);
    f().NumLyrDens->SetNumber(nullptr, 30);
    f().FBtnPrtLyrA->setDown(true);
    f().SetWindow(nullptr);
    // Setting the protection button down above may already have run an action, so the test
    // compares with this count and does not expect an empty list.
    const size_t before = ran().size();
    EXPECT_EQ(f().FDrpLyrMode->BlendMode(), TBlendMode::bmStandard);
    EXPECT_EQ(f().NumLyrDens->Value(), 100);
    EXPECT_FALSE(f().FBtnPrtLyrA->Down());
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QWidget *c : {static_cast<QWidget *>(f().FDrpLyrMode), static_cast<QWidget *>(f().FLblLyrDens),
                       static_cast<QWidget *>(f().EdtLyrDens), f().StaticLyrDens,
                       static_cast<QWidget *>(f().FBtnPrtLyrA), static_cast<QWidget *>(f().FBtnLyrNew),
                       static_cast<QWidget *>(f().FBtnLyrDel), static_cast<QWidget *>(f().FLstLyr),
                       static_cast<QWidget *>(f().FBtnMskNew), static_cast<QWidget *>(f().FBtnMskDel),
                       static_cast<QWidget *>(f().FLstMask)})
        EXPECT_FALSE(c->isEnabled());
    // The buttons do nothing without a window.
    f().BtnLyrNewClick();
    f().BtnMskNewClick();
    // Calling the handlers directly gets past the disabled buttons; with no window they must
    // return without running an action.
    EXPECT_EQ(ran().size(), before);
}

// Needs no fixture: the parser works on text alone, without a window.
TEST(ToolFormLayersSteps, ScriptLinesParseAndBadOnesNameTheirLine)
{
    struct Case
    {
        const char *line;
        // Only a part of the message; the line number in front of it is checked separately.
        const char *error; // nullptr: parses
    };
    // Names are matched without regard to case (lyrdens), and a blend mode may be given with or
    // without its bm prefix or as a number. The pair 21 and 22 marks the edge of the accepted
    // numbers.
    const Case cases[] = {
        {"palette enter LyrDens", nullptr},
        {"palette exit lyrdens", nullptr},
        {"palette wait 600", nullptr},
        {"palette blend Multiple", nullptr},
        {"palette blend bmScreen", nullptr},
        {"palette blend 21", nullptr},
        {"palette drop layer layernew", nullptr},
        {"palette drop mask layerdelete", nullptr},
        {"palette drag LyrDens 0.5 0.25 1", nullptr},
        {"palette click layerdelete alt", nullptr},
        {"palette click protect", nullptr},
        {"palette value LyrDens 40", nullptr},
        {"answer yes", nullptr},
        {"answer no", nullptr},
        {"palette enter ToolName", "unknown field \"ToolName\""},
        {"palette wait -1", "outside"},
        {"palette blend Sepia", "unknown blend mode \"Sepia\""},
        {"palette blend 22", "unknown blend mode \"22\""},
        {"palette drop swatch layernew", "drop takes layer or mask"},
        {"palette drop layer trash", "unknown button \"trash\""},
        {"palette drag Nowhere 0.5", "unknown label \"Nowhere\""},
        {"palette drag LyrDens half", "is not a number"},
        {"palette click layernew shift ctrl", "at most"},
        {"answer maybe", "answer takes yes or no"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<SInputStep> steps;
        QString error;
        const QString script = QStringLiteral("tick\n\n") + QString::fromUtf8(c.line);
        const bool ok = parseInputScript(script, steps, error);
        EXPECT_EQ(ok, c.error == nullptr) << error.toStdString();
        if (c.error) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("line 3: "))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        }
    }
    // The other palette steps still reach the tool window's own.
    std::vector<SInputStep> steps;
    QString error;
    // Must succeed before steps[0] and steps[1] are read, since a failed parse need not leave two
    // steps.
    ASSERT_TRUE(parseInputScript(QStringLiteral("palette value ToolDens 30\npalette click apply"),
                                 steps, error));
    EXPECT_EQ(steps[0].kind, eInputStepKind::Palette);
    EXPECT_EQ(steps[1].kind, eInputStepKind::Palette);
}
