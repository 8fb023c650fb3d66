// The tool window's widget-free parts: the detail switch's memory, the command table, the slider
// curves and what the option view shows.
#include "windows/toolform/option_view_model.h"
#include "windows/toolform/slider_curves.h"
#include "windows/toolform/tool_state.h"
#include "windows/toolform/tool_tables.h"

#include <gtest/gtest.h>

#include <map>

using D = TToolDetail;
using K = TToolKind;

namespace {

// A shortcut table: the letter of each listed detail.
TKeyOfDetail keysOf(std::map<D, char> letters)
{
    // The map is captured by value, so the returned function still works after the parameter is
    // gone. A detail without a letter gives 0, which the tool state takes as "no key".
    return [letters](D d) -> uint32_t {
        auto it = letters.find(d);
        return it == letters.end() ? 0 : uint32_t(it->second);
    };
}

} // namespace

TEST(ToolFormSwitchState, EveryDetailHasItsButtonAndEveryMenuItemItsButtonsKind)
{
    for (const SToolDetailRow &row : toolDetailRows())
    {
        // The table is indexed by the kind's number, so its rows must stand in the order of
        // TToolKind. A row out of place would give a button another tool's menu.
        const SToolButtonRow &button = toolButtonRows()[size_t(row.kind)];
        EXPECT_EQ(button.kind, row.kind);
        // Each menu detail must map back to the button that offers it; otherwise choosing the item
        // would switch to a different button.
        for (const SToolMenuItem &item : button.menu)
            EXPECT_EQ(toolDetailToToolKind(item.detail), row.kind) << item.caption;
    }
    // Only the select, magic-wand and move families and the view tools go without the opacity.
    EXPECT_TRUE(toolDetailHasOpacity(D::tdFillText));
    // Selecting by text belongs to the select family here, although drawing text has an opacity.
    // The answer goes by the detail, not by what the two tools have in common.
    EXPECT_FALSE(toolDetailHasOpacity(D::tdSelectText));
    EXPECT_FALSE(toolDetailHasOpacity(D::tdMagicWand));
    EXPECT_EQ(toolDetailToGlyphType(D::tdGrabberRotation), TqZGlyphType::qgDegree);
    EXPECT_EQ(initialLastTools()[size_t(K::tkBlurFinger)], D::tdBlur4);
}

// A tool menu item's hint names the tool it selects and the letter that selects it.
TEST(ToolFormSwitchState, MenuItemHintsNameTheToolAndItsLetter)
{
    // Menu entries 0, 2 and 4 are the plain pencil and its two compatible versions, which lets one
    // button cover both forms of caption.
    const SToolButtonRow &pencil = toolButtonRows()[size_t(K::tkPencil)];
    struct Case
    {
        // The caption stays whole before the bar. After it, a "- 4互換" ending moves to the front as
        // "ver4互換の", followed by the tool's name. The letter in brackets appears only for a letter
        // key.
        SToolMenuItem item;
        uint32_t key;
        const char *hint;
    } cases[] = {
        {pencil.menu[0], 'A', "鉛筆|クリック: 鉛筆ツールを選択( A )"},
        {pencil.menu[2], 'A', "鉛筆 - 4互換|クリック: ver4互換の鉛筆ツールを選択( A )"},
        {pencil.menu[4], 'A', "鉛筆 - 3互換|クリック: ver3互換の鉛筆ツールを選択( A )"},
        {{"消しゴム - 3互換", D::tdEraser1}, 'E', "消しゴム - 3互換|クリック: ver3互換の消しゴムツールを選択( E )"},
        {{"レイヤ移動(選択範囲追随)", D::tdLayerMoveWithSelection}, 'V',
         "レイヤ移動(選択範囲追随)|クリック: レイヤ移動(選択範囲追随)ツールを選択( V )"},
        {{"矩形選択", D::tdSelectRectangle}, 0, "矩形選択|クリック: 矩形選択ツールを選択"},
        {{"文字描画", D::tdFillText}, 0x70 /* F1 */, "文字描画|クリック: 文字描画ツールを選択"},
    };
    // F1 has the code 0x70, which is also the character code of a small p. It must not be printed
    // as a letter, so its hint ends like the one for key 0.
    for (const Case &c : cases)
        EXPECT_EQ(toolMenuItemHint(c.item, c.key), QString::fromUtf8(c.hint)) << c.hint;
}

TEST(ToolFormSwitchState, LeavingAndEnteringRememberTheDetailPerButtonPenEndAndLetter)
{
    CToolState s;
    s.FToolMode = D::tdPencil5;
    const auto keys = keysOf({{D::tdPencil5, 'A'}, {D::tdSelectRectangle, 'M'}});
    // Leaving returns the kind left and stores its density, 60 here, under that kind. It also
    // files the detail under its own letter, so A leads back to pencil 5.
    EXPECT_EQ(s.leave(60, keys), K::tkPencil);
    s.FToolMode = D::tdSelectRectangle;
    // The caller sets FToolMode first and then calls enter, which notes the kind for the pen end
    // in use and the detail for its letter.
    s.enter(D::tdSelectRectangle, keys);
    EXPECT_EQ(s.FToolDensities[size_t(K::tkPencil)], 60.0f);
    EXPECT_EQ(s.FLastTool[0], K::tkSelect);
    // The letter memory is indexed from A, so A is entry 0 and M is entry 12.
    EXPECT_EQ(s.FLastToolsEx['A' - 'A'], D::tdPencil5);
    EXPECT_EQ(s.FLastToolsEx['M' - 'A'], D::tdSelectRectangle);

    // While the pen end switches, the kind left is the other end's.
    s.FStylus = TStylusSwitch::ssTail;
    s.FPalStat.include(TPaletteState::psStylusSwitchUpdate);
    EXPECT_EQ(s.leave(100, keys), K::tkSelect);
    EXPECT_EQ(s.FLastTools[size_t(K::tkSelect)], D::tdSelectRectangle);
}

TEST(ToolFormSwitchState, CyclingStepsOnlyOnTheCurrentButtonOutsideASwitch)
{
    CToolState s;
    s.FToolMode = D::tdPencil5;
    s.setNextDetails([](K, D d) { return d == D::tdPencil5 ? D::tdPencil4 : d; });
    EXPECT_EQ(s.detailForKind(K::tkPencil, true), D::tdPencil4);
    // Without the request to cycle, the button gives its current detail. Asking for the eraser
    // next also only recalls its last detail, because the current tool is on another button.
    EXPECT_EQ(s.detailForKind(K::tkPencil, false), D::tdPencil5);
    EXPECT_EQ(s.detailForKind(K::tkEraser, true), D::tdEraser5);
    // While a tool switch is under way the request to cycle is ignored; otherwise one press could
    // step twice.
    s.FPalStat.include(TPaletteState::psToolModeUpdate);
    EXPECT_EQ(s.detailForKind(K::tkPencil, true), D::tdPencil5);
    // The fixed next details of the wand and the view tools.
    EXPECT_EQ(s.nextDetailOf(D::tdGrabberRotation), D::tdGrabberPosition);
    // A detail that is its own successor makes cycling on that button a no-op.
    EXPECT_EQ(s.nextDetailOf(D::tdZoom), D::tdZoom);
}

TEST(ToolFormSwitchState, ASharedLetterGoesToTheGrabberThenTheCurrentDetail)
{
    CToolState s;
    const auto keys = keysOf({{D::tdPencil5, 'H'}, {D::tdGrabberPosition, 'H'},
                              {D::tdGrabberRotation, 'H'}, {D::tdZoom, 'Z'}});
    // Three details share H. Position comes before rotation among the grabbers, and it keeps the
    // letter as long as the current detail does not claim it.
    s.FToolMode = D::tdPencil4; // has no letter: the grabber keeps H
    s.setLastTools(keys);
    EXPECT_EQ(s.FLastToolsEx['H' - 'A'], D::tdGrabberPosition);
    s.FToolMode = D::tdPencil5;
    // The letters have to be worked out again after the current detail changes. Pencil 5 now owns
    // H as the current tool and takes it from the grabber.
    s.setLastTools(keys);
    EXPECT_EQ(s.FLastToolsEx['H' - 'A'], D::tdPencil5);
    EXPECT_EQ(s.detailForKey('Z', K::tkZoom, false), D::tdZoom);
    // No letter, or a letter never chosen: the button's last detail.
    EXPECT_EQ(s.detailForKey('Q', K::tkEraser, false), D::tdEraser5);
    // '5' lies 12 codes below 'A', so using it as an index would reach in front of the letter
    // memory. Keys that are not letters must go straight to the button's last detail.
    EXPECT_EQ(s.detailForKey('5', K::tkAirBrush, false), D::tdAirBrush5);
}

TEST(ToolFormSwitchState, TheGuardExcludesItsStateOnEveryWayOut)
{
    TPaletteStatus st;
    // Throwing leaves the block by the hardest way: only the guard's destructor runs, and it must
    // still take the state out again.
    try
    {
        CPaletteGuard g(st, TPaletteState::psChangeToolMode);
        EXPECT_TRUE(st.has(TPaletteState::psChangeToolMode));
        throw 1;
    }
    catch (int)
    {
    }
    EXPECT_TRUE(st.empty());
    st.include(TPaletteState::psChangeToolMode); // bit 32: the set is wider than 32 bits
    // The 1 is widened before the shift, since shifting a 32-bit value by 32 places is undefined
    // in C++.
    EXPECT_EQ(st.bits(), uint64_t(1) << 32);
}

TEST(ToolFormKeysTable, CommandsMapOntoTheirButtonsAndActions)
{
    struct Case
    {
        int32_t command;
        TToolKeyAction action;
        K kind;
        int32_t value;
    };
    // Densities rise by 10 with each command from 1344, so 1353 is the tenth and gives 100; 1354,
    // right after it, is already a brush step. Actions that concern no button leave the kind at
    // tkPencil, which means nothing there.
    const Case cases[] = {
        {512, TToolKeyAction::SelectTool, K::tkPencil, 0},
        {547, TToolKeyAction::SelectTool, K::tkWaterColor, 0},
        {608, TToolKeyAction::SelectTool, K::tkBlurFinger, 0},
        {800, TToolKeyAction::SelectTool, K::tkZoom, 0},
        {1344, TToolKeyAction::ToolDensity, K::tkPencil, 10},
        {1353, TToolKeyAction::ToolDensity, K::tkPencil, 100},
        {1354, TToolKeyAction::BrushStep, K::tkPencil, -1},
        {816, TToolKeyAction::ExchangeColors, K::tkPencil, 0},
        {1361, TToolKeyAction::LayerDown, K::tkPencil, 0},
    };
    for (const Case &c : cases)
    {
        // Action, kind and value are compared together, since a command mapped to the right action
        // could still carry the wrong button or amount.
        const SToolKeyCommand k = toolKeyCommand(c.command);
        EXPECT_EQ(k.action, c.action) << c.command;
        EXPECT_EQ(k.kind, c.kind) << c.command;
        EXPECT_EQ(k.value, c.value) << c.command;
    }
    // Gaps inside a tool's block and commands the tool window does not know.
    for (int32_t none : {515, 546, 1358, 1364, 100})
        EXPECT_EQ(toolKeyCommand(none).action, TToolKeyAction::None) << none;
}

TEST(ToolFormBindingCurves, TheCurvesKeepTheirFixedPointsAndInvertEachOther)
{
    // Radius 100 over 0.1..200 sits at 0.90036 of the slider.
    EXPECT_NEAR(radiusInFilter((100 - 0.1f) / 199.9f), 0.90036f, 1e-5);
    // 100 % of an image nib sits in the middle for both ranges the field takes.
    for (float lo : {1.0f, 13.0f})
        EXPECT_NEAR(shapeScaleInFilter((100 - lo) / (500 - lo), lo, 500), 0.5f, 1e-6) << lo;
    // A range without 100 % inside stays linear (no division by zero).
    EXPECT_FLOAT_EQ(shapeScaleInFilter(0.3f, 100, 500), 0.3f);
    // Here the range is empty, so high minus low is 0. The position must come back as it went in,
    // as it does when 100 is merely the lower end.
    EXPECT_FLOAT_EQ(shapeScaleInFilter(0.3f, 100, 100), 0.3f);
    // The points include both ends as well as values inside, so the curves must return 0 and 1
    // exactly enough too. A slider set from a value and read again must not drift.
    for (float p : {0.0f, 0.1f, 0.37f, 0.5f, 0.8f, 1.0f})
    {
        EXPECT_NEAR(radiusOutFilter(radiusInFilter(p)), p, 1e-5) << p;
        // The low end and the high end have to be the same in both calls, because the shape of the
        // curve depends on them.
        EXPECT_NEAR(shapeScaleOutFilter(shapeScaleInFilter(p, 13, 500), 13, 500), p, 1e-5) << p;
    }
    EXPECT_FLOAT_EQ(radiusInFilter(-1), 0);
    EXPECT_FLOAT_EQ(radiusInFilter(2), 1);
}

TEST(ToolFormTransformCurve, TheScaleSliderHasHundredPercentInTheMiddle)
{
    // Positions are linear over 0..1600 %.
    EXPECT_FLOAT_EQ(transformScaleInFilter(100.0f / 1600), 0.5f);
    // 0.5 comes out as 0.0625 of the range, and 0.0625 * 1600 is 100. The ends are 100 / 16 = 6.25
    // and 100 * 16 = 1600, so each half of the slider covers a factor of 16.
    EXPECT_FLOAT_EQ(transformScaleOutFilter(0.5f) * 1600, 100.0f);
    EXPECT_FLOAT_EQ(transformScaleOutFilter(0) * 1600, 6.25f);
    EXPECT_FLOAT_EQ(transformScaleOutFilter(1) * 1600, 1600.0f);
    // 0 % cannot be shown below the 6.25 % end.
    EXPECT_FLOAT_EQ(transformScaleInFilter(0), 0);
    // 0 % is left out of this round trip: it goes in as position 0, which comes out as 6.25 %.
    for (float v : {6.25f, 50.0f, 100.0f, 400.0f, 1600.0f})
        EXPECT_NEAR(transformScaleOutFilter(transformScaleInFilter(v / 1600)) * 1600, v, 1e-3) << v;
}

TEST(ToolFormOptionsModel, TheMatrixOfDetailsAndTransform)
{
    // The same input is carried through the three stages below, so each one adds a flag to those
    // already set.
    SOptionViewInput in;
    in.support = getSupportParams(TPaintMode::pmPencil5);
    in.brushLevel = TPaintLevel::pl5;
    in.canAppend = true;
    SOptionViewState s = optionViewState(in);
    EXPECT_TRUE(s.opacity && s.name && s.nameEditable && s.brushDropDown && s.qz5Options);
    EXPECT_TRUE(s.newEnabled && !s.deleteEnabled);
    EXPECT_EQ(s.radiusUnit, QStringLiteral("px"));
    EXPECT_EQ(s.caption, QStringLiteral("鉛筆"));
    EXPECT_TRUE(s.popOption);
    EXPECT_EQ(s.opacityPlace, TOpacityPlace::TopRight);

    // A nib image shows the scale field in percent instead of the radius.
    in.shapeImage = true;
    // The state is worked out afresh from the input. The scale field and the radius field must
    // never show together, as they share one unit label.
    s = optionViewState(in);
    EXPECT_TRUE(s.shapeScaleField && !s.radiusField);
    EXPECT_EQ(s.radiusUnit, QStringLiteral("%"));

    // A free transform leaves only its rows, and names the view after itself.
    in.freeTransform = true;
    // The nib image is still set here, so this also shows that the transform takes precedence over
    // what the brush would show.
    s = optionViewState(in);
    EXPECT_TRUE(s.transformRows && s.othersDisabled);
    EXPECT_FALSE(s.opacity || s.name || s.brushDropDown || s.antiAlias || s.aspectRotation);
    EXPECT_EQ(s.caption, QStringLiteral("自由変形"));
}

TEST(ToolFormOptionsModel, EachToolClassShowsItsOwnRows)
{
    struct Case
    {
        D detail;
        // The rows expected for the detail, in the order in which the checks below compare them.
        bool opacity, tolerance, gradient, moveOK, squareCenter, popOption, qz5;
    };
    const Case cases[] = {
        {D::tdSeedFill, true, true, false, false, false, false, false},
        {D::tdMagicWand, false, true, false, false, false, false, false},
        {D::tdGradient, true, false, true, false, false, true, false},
        {D::tdSelectEllipse, false, false, false, true, true, false, false},
        {D::tdFillRectangle, true, false, false, false, true, false, false},
        {D::tdLayerMove, false, false, false, true, false, false, false},
        {D::tdPencil4, false, false, false, false, false, true, false},
        {D::tdPencil1, false, false, false, false, false, false, false},
    };
    for (const Case &c : cases)
    {
        // Only the detail is set, with no brush behind it. That is why pencil 4 shows no opacity
        // here, though pencil 5 did with its support parameters filled in; the fills and the
        // gradient show theirs from the detail alone.
        SOptionViewInput in;
        in.detail = c.detail;
        const SOptionViewState s = optionViewState(in);
        EXPECT_EQ(s.opacity, c.opacity) << int(c.detail);
        EXPECT_EQ(s.tolerance, c.tolerance) << int(c.detail);
        EXPECT_EQ(s.gradientControls, c.gradient) << int(c.detail);
        EXPECT_EQ(s.moveOK, c.moveOK) << int(c.detail);
        // Square and centre go with dragging out a shape, whether selected or filled, while the
        // move option goes with selections and layers. The ellipse selection is the case that has
        // both.
        EXPECT_EQ(s.squareCenter, c.squareCenter) << int(c.detail);
        EXPECT_EQ(s.popOption, c.popOption) << int(c.detail);
        EXPECT_EQ(s.qz5Options, c.qz5) << int(c.detail);
    }
}

TEST(ToolFormOptionsModel, ALegacyBrushHasAReadOnlyNameAndNoItemButtons)
{
    SOptionViewInput in;
    // Detail, level and support parameters describe the same brush, so they are set to match.
    // Level 1 makes the difference from the level 5 pencil, whose name could be edited.
    in.detail = D::tdPencil1;
    in.brushLevel = TPaintLevel::pl1;
    in.support = getSupportParams(TPaintMode::pmPencil1);
    const SOptionViewState s = optionViewState(in);
    // The name row stays visible so the user can see which brush is in use; only editing it and
    // the item buttons are withheld.
    EXPECT_TRUE(s.name);
    EXPECT_FALSE(s.nameEditable);
    EXPECT_FALSE(s.itemButtons);
    EXPECT_FALSE(s.qz5Options);
}
