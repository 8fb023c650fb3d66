// The tool switch: every way of choosing a tool detail ends in changeToolDetail.
#include "windows/toolform/tool_form.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include "ui/lists/pen_nib_list_view.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/fields/edit_boxes.h"

#include "core/profile/app_profile.h"
#include "paint/brush/paint_param.h"
#include "ui/base/popup_menu.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/lists/pen_method_list_view.h"
#include "windows/docwin/draw_window.h"

namespace {

// The returned function looks the main window up at each call, so it gives the keys in force at
// that moment and not those from when it was made.
TKeyOfDetail keysOfMainForm()
{
    return [](TToolDetail d) { return mainForm().getKeyByToolDetail(d); };
}

// The brushes whose nib is held to a radius of 200 (smudging and tone brushes work on what is
// under them, so a huge nib only slows them down).
bool hasSmallRadiusLimit(TPaintMode mode)
{
    using P = TPaintMode;
    switch (mode)
    {
    case P::pmBlur1: case P::pmBlur2: case P::pmFingerTip1: case P::pmBurn1: case P::pmDodge1:
    case P::pmBlur4: case P::pmFingerTip4: case P::pmSpread4: case P::pmBurn4: case P::pmDodge4:
        return true;
    default:
        return false;
    }
}

// Levels other than pl5 and pl4 all fall to PAINT_LEVEL_qZ2.
ePaintLevel paintLevelOfMode(TPaintMode mode)
{
    switch (paintModeToLevel(mode))
    {
    case TPaintLevel::pl5: return ePaintLevel::PAINT_LEVEL_qZ5;
    case TPaintLevel::pl4: return ePaintLevel::PAINT_LEVEL_qZ4;
    default: return ePaintLevel::PAINT_LEVEL_qZ2;
    }
}

} // namespace

// Leaves the old detail, installs the new one's sub-kind and button, then sets the controls.
// FState is read for the old tool first, because FToolMode is overwritten halfway through.
void TToolForm::changeToolDetail(TToolDetail detail)
{
    if (!FState.switchNeeded(detail))
        return;
    const TToolKind oldKind = toolDetailToToolKind(FState.FToolMode);
    const bool leftOpacity = toolDetailHasOpacity(FState.FToolMode);
    // The opacity field still shows the old tool's value here; further down it may be overwritten
    // for the new one.
    FState.leave(NumToolDens->Value(), keysOfMainForm());
    {
        // While this flag is set FDrpSubModeChange returns at once, so setting the drawing method
        // below does not run that handler's own update. The block closes before UpdateOptionView.
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psToolModeUpdate);
        const bool hasOpacity = toolDetailHasOpacity(detail);
        const TToolKind kind = toolDetailToToolKind(detail);
        const bool kindChanged = kind != oldKind;
        EdtToolDens->SetEnabled(hasOpacity);

        FState.FToolMode = detail;
        // Read only when painting is true.
        TPaintMode mode;
        const bool painting = toolDetailToPaintMode(detail, mode);
        // With AutoFreeHand the drawing method returns to freehand before the sub-kind is
        // picked, so the handler table installed is freehand's too.
        if (painting && gAppProfile && gAppProfile->AutoFreeHand)
            FDrpSubMode->setSubPaintMode(TSubPaintMode::spmDrawLocus);
        const TToolSubKind sub = painting
                                     ? subPaintModeToToolSubKind(FDrpSubMode->SubPaintMode())
                                     : toolDetailToToolSubKind(detail);
        ChangeToolSubMode(sub, true);

        FState.enter(detail, keysOfMainForm());
        TqZGlyphButton *button = FToolButtons[size_t(kind)];
        button->setGlyphType(toolDetailToGlyphType(detail));
        button->setDown(true);

        // A painting tool takes its settings from the brush. One without opacity shows 100.
        // Another tool with opacity gets the value remembered for its kind if the kind changed, or
        // if the detail left had none and so had put 100 in the field; otherwise the field stays
        // as it is.
        if (painting)
        {
            // A pmBlur1 nib gets a limit of 200 with the slider centred on 20; a mode not listed
            // above gets 500 and 50.
            const bool small = hasSmallRadiusLimit(mode);
            const float limit = small ? 200.0f : 500.0f;
            FAspRot->setMaxRadius(limit);
            NumNibRadius->setValueMax(limit);
            NumNibRadius->setWrapMax(limit);
            NumNibRadius->setValueCenter(small ? 20.0f : 50.0f);
            // Another engine reads its brush afresh; the same one keeps the brush being
            // worked on, whose settings the controls show again. Within one button the
            // opacity shown stays and the new brush takes it.
            const float shown = NumToolDens->Value();
            if (FDrpPenMtd->PaintMode() != mode)
                FDrpPenMtd->SetPaintMode(mode);
            else
            {
                CPaletteGuard quiet(FState.FPalStat, TPaletteState::psPaintParamChange);
                loadControlsFromBrush();
            }
            // This must follow the brush load, which can change the field; shown was read before
            // it.
            if (!kindChanged)
                NumToolDens->SetNumber(nullptr, shown);
            mainForm().switchPaintLevel(paintLevelOfMode(mode));
            // Set again after the steps above, so that the state ends on freehand whatever they
            // left in it.
            if (gAppProfile && gAppProfile->AutoFreeHand)
                FState.FToolSubMode = TToolSubKind::tskDrawLocus;
        }
        else if (!hasOpacity)
            NumToolDens->SetNumber(nullptr, 100);
        else if (kindChanged || !leftOpacity)
            NumToolDens->SetNumber(nullptr, FState.FToolDensities[size_t(kind)]);
    }
    UpdateOptionView(true);
}

void TToolForm::selectToolKind(TToolKind kind, bool cycle)
{
    changeToolDetail(FState.detailForKind(kind, cycle));
}

void TToolForm::selectToolByKey(uint32_t key, TToolKind kind, bool cycle)
{
    changeToolDetail(FState.detailForKey(key, kind, cycle));
}

void TToolForm::setLastTools()
{
    FState.setLastTools(keysOfMainForm());
    UpdateToolMenuHints();
}

// Menu entries and actions are paired by index, separators included: in item, separator, item the
// second item is number 2 in both lists. The shorter list ends the loop.
void TToolForm::UpdateToolMenuHints()
{
    const TKeyOfDetail keyOf = keysOfMainForm();
    for (const SToolButtonRow &row : toolButtonRows()) {
        QMenu *menu = FToolMenus[size_t(row.kind)];
        if (!menu)
            continue;
        const QList<QAction *> actions = menu->actions();
        for (size_t i = 0; i < row.menu.size() && i < size_t(actions.size()); ++i)
            if (!isMenuSeparator(row.menu[i]))
                setActionHint(*actions[qsizetype(i)],
                              toolMenuItemHint(row.menu[i], keyOf(row.menu[i].detail)));
    }
}

void TToolForm::setNextDetails()
{
    FState.setNextDetails(
        [](TToolKind k, TToolDetail d) { return mainForm().getNextTool(k, d); });
}

// Handles a drawing method picked by the user; during a tool switch changeToolDetail sets the
// sub-kind itself.
void TToolForm::FDrpSubModeChange(QObject *)
{
    if (FState.FPalStat.has(TPaletteState::psToolModeUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psToolModeUpdate);
    FState.FToolSubMode = subPaintModeToToolSubKind(FDrpSubMode->SubPaintMode());
    if (FWindow)
        FWindow->UpdateControls();
}

// The list already holds the new mode here, so when the detail maps back to that mode
// changeToolDetail reloads the controls and does not set the mode again.
void TToolForm::FDrpPenMtdChangePaintMode(QObject *)
{
    changeToolDetail(paintModeToToolDetail(FDrpPenMtd->PaintMode()));
}

void TToolForm::setStylusSwitch(TStylusSwitch value)
{
    if (value == FState.FStylus)
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psStylusSwitchUpdate);
    // Set before the switch, so that code run by changeToolDetail already sees the new value, and
    // it stays set even if no switch is needed.
    FState.FStylus = value;
    // Two lookups: the stylus value gives the tool kind last used with it, and that kind gives its
    // last detail.
    changeToolDetail(FState.FLastTools[size_t(FState.FLastTool[size_t(value)])]);
}
