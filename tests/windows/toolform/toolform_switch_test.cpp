// The tool switch on a real tool window bound to a document window.
#include "toolform_fixture.h"

#include "core/profile/app_profile.h"
#include "paint/brush/paint_modes.h"
#include "platform/desktop/keys.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/popup_sliders.h"
#include "ui/lists/pen_method_list_view.h"
#include "windows/docwin/input_dispatch.h"

#include <optional>
#include <vector>

using D = TToolDetail;
using K = TToolKind;

// Adds nothing to the fixture; it gives the switch tests a suite name of their own.
struct ToolFormSwitch : ToolFormFixture
{
};

// The body takes no action: it checks the state the fixture leaves behind, which the other tests
// here start from, with the pencil selected and its paint level switched on.
TEST_F(ToolFormSwitch, LeavingTheReplayDisplaySelectsThePencil)
{
    EXPECT_EQ(f().ToolMode(), D::tdPencil5);
    EXPECT_FALSE(f().FIsPlay);
    ASSERT_FALSE(main().switchedLevels.empty());
    EXPECT_EQ(main().switchedLevels.back(), ePaintLevel::PAINT_LEVEL_qZ5);
}

// The 100 shown for a selection belongs to the display alone. Were it written through, the pencil
// would come back at 100 with a density of 1 instead of 60 and 0.6.
TEST_F(ToolFormSwitch, ASelectionToolShowsFullOpacityAndThePencilGetsItsOwnBack)
{
    f().NumToolDens->SetNumber(nullptr, 60);
    f().changeToolDetail(D::tdSelectRectangle);
    EXPECT_EQ(opacity(), 100);
    EXPECT_FALSE(f().EdtToolDens->isEnabled());
    EXPECT_EQ(f().FToolSubMode(), TToolSubKind::tskSelectRectangle);
    f().changeToolDetail(D::tdPencil5);
    EXPECT_FLOAT_EQ(opacity(), 60);
    EXPECT_TRUE(f().EdtToolDens->isEnabled());
    EXPECT_FLOAT_EQ(brush().Density(), 0.6f);
}

// A detail with no opacity field shows 100 but does not keep it: going back to a painting
// detail, of the same button or another, brings that detail's own opacity back.
TEST_F(ToolFormSwitch, ADetailWithoutOpacityGivesThePaintingDetailItsOpacityBack)
{
    struct Case
    {
        const char *name;
        D start;
        float set;
        std::vector<D> switches;
        float expected;
    };
    // In the last row 25 is set on the text tool, then four details without a painting opacity of
    // their own to show follow. If one of them filed its displayed 100, the return to text would
    // show 100 instead of 25.
    const Case cases[] = {
        {"text selection shows full", D::tdFillText, 40, {D::tdSelectText}, 100},
        {"text selection and back", D::tdFillText, 40, {D::tdSelectText, D::tdFillText}, 40},
        {"text selection, pencil, text",
         D::tdFillText,
         40,
         {D::tdSelectText, D::tdPencil5, D::tdFillText},
         40},
        {"pencil and back to text", D::tdFillText, 40, {D::tdPencil5, D::tdFillText}, 40},
        {"selection and back to pencil", D::tdPencil5, 60, {D::tdSelectRectangle, D::tdPencil5}, 60},
        {"layer move with selection and back",
         D::tdFillText,
         25,
         {D::tdSelectText, D::tdLayerMove, D::tdLayerMoveWithSelection, D::tdSelectText,
          D::tdFillText},
         25},
    };
    // The cases share one window and its remembered opacities. Each sets its own value right after
    // choosing its start detail, so what an earlier case left there does not matter.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        f().changeToolDetail(c.start);
        f().NumToolDens->SetNumber(nullptr, c.set);
        for (D d : c.switches)
            f().changeToolDetail(d);
        EXPECT_FLOAT_EQ(opacity(), c.expected);
    }
}

// A fill paints with its own opacity, not with the brush's: the stroke the fills read takes the
// tool's field, and the brush's own again when the brush is chosen.
TEST_F(ToolFormSwitch, AFillPaintsWithItsOwnOpacity)
{
    // The reference is taken once and read after each switch, so the test relies on the main form
    // keeping the same stroke object throughout.
    TStroke &stroke = *mainForm().Stroke();
    f().NumToolDens->SetNumber(nullptr, 50);
    ASSERT_FLOAT_EQ(stroke.getOpaque(), 0.5f);
    f().changeToolDetail(D::tdSeedFill);
    // The fill button has had no opacity set yet, so it starts at full, although the pencil was
    // just set to 50.
    EXPECT_FLOAT_EQ(stroke.getOpaque(), 1.0f);
    f().NumToolDens->SetNumber(nullptr, 30);
    EXPECT_FLOAT_EQ(stroke.getOpaque(), 0.3f);
    // The 30 typed for the fill reaches the stroke as 0.3 but must not reach the brush, which
    // still holds the pencil's 0.5.
    EXPECT_FLOAT_EQ(brush().Density(), 0.5f) << "the brush keeps its own";
    f().changeToolDetail(D::tdPencil5);
    EXPECT_FLOAT_EQ(stroke.getOpaque(), 0.5f);
    f().changeToolDetail(D::tdSeedFill);
    EXPECT_FLOAT_EQ(stroke.getOpaque(), 0.3f) << "the fill button's own again";
    f().changeToolDetail(D::tdFillRectangle);
    EXPECT_FLOAT_EQ(stroke.getOpaque(), 1.0f) << "another button, its own opacity";
}

// The fixture already has this pencil selected. Comparing the number of level switches, not just
// the last level, also catches a needless switch to the same level.
TEST_F(ToolFormSwitch, TheCurrentDetailAgainChangesNothing)
{
    f().NumToolDens->SetNumber(nullptr, 40);
    const size_t levels = main().switchedLevels.size();
    const TToolSubKind sub = f().FToolSubMode();
    f().changeToolDetail(D::tdPencil5);
    EXPECT_EQ(main().switchedLevels.size(), levels);
    EXPECT_EQ(opacity(), 40);
    EXPECT_EQ(f().FToolSubMode(), sub);
}

// Opacity is held per button, so the 60 moves along to the other engine and is written to that
// engine's brush as 0.6.
TEST_F(ToolFormSwitch, AnotherEngineOfTheSameButtonKeepsTheOpacityAndSwitchesTheLevel)
{
    f().NumToolDens->SetNumber(nullptr, 60);
    f().changeToolDetail(D::tdPencil4);
    EXPECT_FLOAT_EQ(opacity(), 60);
    EXPECT_FLOAT_EQ(brush().Density(), 0.6f);
    EXPECT_EQ(brush().Mode(), TPaintMode::pmPencil4);
    EXPECT_EQ(main().switchedLevels.back(), ePaintLevel::PAINT_LEVEL_qZ4);
    // The digit in a detail's name is not its paint level: tdWaterColor1 runs on PAINT_LEVEL_qZ2.
    f().changeToolDetail(D::tdWaterColor1);
    EXPECT_EQ(main().switchedLevels.back(), ePaintLevel::PAINT_LEVEL_qZ2);
}

TEST_F(ToolFormSwitch, SmudgingAndToningBrushesHoldTheRadiusTo200)
{
    struct Case
    {
        D detail;
        float max, centre;
    };
    // The order matters: the pencil and air brush follow the limited brushes, so they also show
    // the limit rising from 200 to 500 again. The slider's centre is a tenth of its maximum in
    // each row.
    const Case cases[] = {{D::tdBlur4, 200, 20},   {D::tdDodge1, 200, 20},
                          {D::tdSpread4, 200, 20}, {D::tdPencil5, 500, 50},
                          {D::tdAirBrush1, 500, 50}};
    for (const Case &c : cases)
    {
        f().changeToolDetail(c.detail);
        EXPECT_EQ(f().NumNibRadius->ValueMax(), c.max) << int(c.detail);
        EXPECT_EQ(f().NumNibRadius->ValueCenter(), c.centre) << int(c.detail);
        // The nib editor keeps a maximum of its own, which has to move together with the size
        // field's.
        EXPECT_EQ(f().FAspRot->MaxRadius(), c.max) << int(c.detail);
    }
}

TEST_F(ToolFormSwitch, AutoFreeHandInstallsTheFreehandTable)
{
    // The flag is set before the switch, because it is the change of detail that puts the drawing
    // method back to freehand.
    prof().AutoFreeHand = true;
    {
        // The drawing method is on lines while the eraser is picked.
        f().FDrpSubMode->setSubPaintMode(TSubPaintMode::spmDrawLine);
    }
    EXPECT_EQ(f().FToolSubMode(), TToolSubKind::tskDrawLine);
    f().changeToolDetail(D::tdEraser5);
    EXPECT_EQ(f().FDrpSubMode->SubPaintMode(), TSubPaintMode::spmDrawLocus);
    EXPECT_EQ(f().FToolSubMode(), TToolSubKind::tskDrawLocus);
    // Compares the table's address: the document window must handle input with the freehand
    // group's procedures, not merely show the freehand method in the drop-down.
    EXPECT_EQ(w->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLocus)));
}

TEST_F(ToolFormSwitch, ASharedLetterGoesToTheCurrentDetailAndTheGrabber)
{
    // Three details claim the same letter, but a letter has a single slot in FLastToolsEx, here
    // index 7 for H.
    main().toolKeys = {{D::tdPencil5, 'H'}, {D::tdGrabberPosition, 'H'},
                       {D::tdGrabberRotation, 'H'}};
    f().setLastTools();
    // The current detail wins the slot when it is one of those bound to the letter.
    EXPECT_EQ(f().FState.FLastToolsEx['H' - 'A'], D::tdPencil5);
    f().changeToolDetail(D::tdEraser5);
    f().setLastTools();
    // The eraser has no binding to H, so the slot falls to a grabber detail: the position one,
    // which is listed ahead of the rotation one.
    EXPECT_EQ(f().FState.FLastToolsEx['H' - 'A'], D::tdGrabberPosition);
}

TEST_F(ToolFormSwitch, EachPenEndKeepsItsOwnTool)
{
    f().changeToolDetail(D::tdPencil4);
    f().setStylusSwitch(TStylusSwitch::ssTail);
    // The tail has not been used yet and starts on its default, the eraser, whatever the nib was
    // using.
    EXPECT_EQ(f().ToolMode(), D::tdEraser5);
    f().changeToolDetail(D::tdSeedEraser);
    f().setStylusSwitch(TStylusSwitch::ssNib);
    EXPECT_EQ(f().ToolMode(), D::tdPencil4);
    f().setStylusSwitch(TStylusSwitch::ssTail);
    // The tail returns to the seed eraser chosen while it was active, not to its default.
    EXPECT_EQ(f().ToolMode(), D::tdSeedEraser);
    // The flag that marks a pen end switch must not outlast it, or a later tool change would still
    // run under it.
    EXPECT_FALSE(f().FState.FPalStat.has(TPaletteState::psStylusSwitchUpdate));
}

// Switching the pen end there and back: each switch files the opacity under the tool the other
// end was using (the end itself has already changed when the tool switch runs), and each end
// gets its own opacity back.
TEST_F(ToolFormSwitch, APenEndSwitchedThereAndBackFilesEachOpacityUnderItsOwnTool)
{
    using S = TStylusSwitch;
    f().changeToolDetail(D::tdFillRectangle);
    f().NumToolDens->SetNumber(nullptr, 60);
    f().setStylusSwitch(S::ssTail);
    f().changeToolDetail(D::tdSeedFill);
    // The fill button has no opacity filed yet, so it shows 100 and not the 60 belonging to the
    // nib's rectangle.
    EXPECT_EQ(opacity(), 100);
    f().NumToolDens->SetNumber(nullptr, 30);

    struct Step
    {
        S end;
        D detail;
        float opacity;
    };
    // The third step selects the end that is already active. It must leave the 30 as it is, and
    // the return to the nib must still find 60.
    const Step steps[] = {{S::ssNib, D::tdFillRectangle, 60},
                          {S::ssTail, D::tdSeedFill, 30},
                          {S::ssTail, D::tdSeedFill, 30},
                          {S::ssNib, D::tdFillRectangle, 60}};
    for (const Step &st : steps)
    {
        f().setStylusSwitch(st.end);
        EXPECT_EQ(f().ToolMode(), st.detail) << int(st.end);
        EXPECT_EQ(opacity(), st.opacity) << int(st.end);
    }
    // The opacities are filed by button kind, in percent, not by pen end or by detail: the
    // rectangle's under tkFillFigure, the seed fill's under tkFillGradient.
    EXPECT_EQ(f().FState.FToolDensities[size_t(K::tkFillFigure)], 60);
    EXPECT_EQ(f().FState.FToolDensities[size_t(K::tkFillGradient)], 30);
    EXPECT_EQ(f().FState.FLastTool[size_t(S::ssNib)], K::tkFillFigure);
    EXPECT_EQ(f().FState.FLastTool[size_t(S::ssTail)], K::tkFillGradient);
    EXPECT_TRUE(f().FState.FPalStat.empty());
}

// Here the change runs the other way round: the drop-down's paint mode is set, and the detail and
// the pressed button have to follow it. An empty FPalStat afterwards shows that no update state
// was left set.
TEST_F(ToolFormSwitch, ABrushOfAnotherKindSwitchesTheDetail)
{
    f().FDrpPenMtd->SetPaintMode(TPaintMode::pmWaterColor5);
    EXPECT_EQ(f().ToolMode(), D::tdWaterColor5);
    EXPECT_EQ(f().FToolButtons[size_t(K::tkWaterColor)]->Down(), true);
    EXPECT_EQ(f().FToolButtons[size_t(K::tkPencil)]->Down(), false);
    EXPECT_TRUE(f().FState.FPalStat.empty());
}

// Holding the keys of a lent tool shows that tool's cursor before the press: the tool window
// answers what the held keys would lend in its document window.
TEST_F(ToolFormSwitch, HeldKeysShowTheCursorOfTheToolTheyWouldLend)
{
    // Starts from freehand drawing, so that what is reported comes from the held keys and not from
    // the tool itself.
    f().ChangeToolSubMode(TToolSubKind::tskDrawLocus, true);
    struct Case
    {
        const char *name;
        std::vector<int32_t> keys;
        std::optional<TToolSubKind> lent;
    };
    // Each pair names a group and a place in it. Modifiers change which tool Space lends, and Alt
    // or Ctrl+Alt lend one without Space, while Shift alone does not.
    const Case cases[] = {
        {"no key", {}, std::nullopt},
        {"Space", {VK_SPACE}, toolSubKindAt(3, 0)},
        {"Alt+Space", {VK_MENU, VK_SPACE}, toolSubKindAt(3, 1)},
        {"Ctrl+Space", {VK_CONTROL, VK_SPACE}, toolSubKindAt(1, 0)},
        {"Alt", {VK_MENU}, toolSubKindAt(2, 0)},
        {"Ctrl+Alt", {VK_CONTROL, VK_MENU}, toolSubKindAt(3, 2)},
        {"Shift alone lends nothing", {VK_SHIFT}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Key state outlives a case: with Space still down from the row before, the plain Alt row
        // would be read as Alt+Space.
        resetKeyState();
        for (int32_t k : c.keys)
            setKeyDown(k, true);
        EXPECT_EQ(f().temporarySubKind(), c.lent);
        // The cursor is compared only after the window has refreshed its controls for the keys now
        // held.
        w->UpdateControls();
        if (c.lent) {
            EXPECT_EQ(w->cursorNumber(), f().ToolCursors(*c.lent));
        }
    }
    // Once a tool is lent it is the tool window's own sub-kind: nothing more is lent.
    resetKeyState();
    setKeyDown(VK_SPACE, true);
    // Lends the same pair, 3 and 0, that Space stands for in the table above, so Space is held and
    // its tool is already in use.
    ASSERT_TRUE(w->hookTool(3, 0));
    EXPECT_EQ(f().temporarySubKind(), std::nullopt);
    w->unhookTool(false);
    resetKeyState();
    // No document window: nothing.
    f().SetWindow(nullptr);
    // Space lent a tool while the window was bound, so an empty answer here is due to the missing
    // window.
    setKeyDown(VK_SPACE, true);
    EXPECT_EQ(f().temporarySubKind(), std::nullopt);
    resetKeyState();
    // Binds the window again so the fixture finishes with the pair it set up.
    f().SetWindow(w.get());
}
