// The tool buttons, their menus, the dragged value labels and the nib list's menu.
#include "windows/toolform/tool_form.h"

#include <QPushButton>
#include "ui/fields/popup_sliders.h"
#include "ui/fields/edit_boxes.h"

#include "core/profile/app_profile.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/num_mngr.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/views/navigator.h"
#include "windows/docwin/draw_window.h"
#include "windows/presets/preset_kinds.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

// The index of the button is its tool kind, which holds because createToolButtons stores each
// button under its kind. The pencil returned at the end is a filler, so found has to be checked
// before the result is used.
TToolKind buttonToolKind(const std::array<TqZGlyphButton *, kToolKindCount> &buttons,
                         const QObject *sender, bool &found)
{
    for (size_t k = 0; k < buttons.size(); ++k)
        if (buttons[k] == sender)
        {
            found = true;
            return TToolKind(k);
        }
    found = false;
    return TToolKind::tkPencil;
}

} // namespace

// While a free transform runs, a press does not switch tools but asks how to end the transform:
// Yes and No both end it, with true or false, and any other answer leaves it running. Otherwise
// the press goes on to selectToolKind.
void TToolForm::BtnClick(QObject *Sender)
{
    // A switch in progress presses its button itself.
    if (FState.FPalStat.has(TPaletteState::psToolModeUpdate))
        return;
    bool found = false;
    const TToolKind kind = buttonToolKind(FToolButtons, Sender, found);
    if (!found)
        return;
    // A running transform implies a bound window with a paper, as transformer() checks both. That
    // is why FWindow is used below without a test.
    if (freeTransformRunning())
    {
        switch (FWindow->showTransformEndDialog())
        {
        case kavrin::mrYes: FWindow->transformEnd(true); break;
        case kavrin::mrNo: FWindow->transformEnd(false); break;
        default: break;
        }
        UpdateOptionView(true);
        // The tool stays: the pressed button gives way to the current one again.
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psToolModeUpdate);
        // Pressing a button from code can raise OnDown, which leads back to BtnClick. The guard
        // above makes that call return at its first test.
        FToolButtons[size_t(FState.currentKind())]->setDown(true);
        return;
    }
    // Alt counts only if the button's Popup() is false, so the key has no effect on a press that
    // belongs to the menu.
    const bool alt = QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    selectToolKind(kind, alt && !FToolButtons[size_t(kind)]->Popup());
}

// Wired to the grabber and zoom buttons only. In both cases the profile decides whether the
// rotation is reset, and that happens before the zoom is changed.
void TToolForm::BtnDblClick(QObject *Sender)
{
    if (!FWindow)
        return;
    if (Sender == FToolButtons[size_t(TToolKind::tkGrabber)])
    {
        if (gAppProfile && gAppProfile->RotGrabDblClk)
            FWindow->RotToNormal();
        FWindow->ZoomAuto(false, true);
        // The control is painted into the window's view: it shows its new scale and dial with
        // the window's next paint.
        if (!FGrabber->isHidden())
            FWindow->invalidate(false);
    }
    else if (Sender == FToolButtons[size_t(TToolKind::tkZoom)])
    {
        if (gAppProfile && gAppProfile->RotZoomDblClk)
            FWindow->RotToNormal();
        FWindow->changeZoom(1, 1, false);
    }
}

// The item's data is the tool detail that createToolButtons stored as an int.
void TToolForm::MenuClick(QAction *item)
{
    changeToolDetail(TToolDetail(item->data().toInt()));
}

// Check marks are worked out from FToolMode each time a menu opens, so nothing else has to keep
// them in step. Separators are passed over because they carry no detail, and their empty data
// would read as 0.
void TToolForm::MenuPopup(QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            a->setChecked(TToolDetail(a->data().toInt()) == FState.FToolMode);
}

// Drags and double clicks on the labels find their number here, so a new draggable label needs a
// line in this method. The radius label serves two fields and follows the brush: image scale with
// a nib image, radius otherwise. Null for an unknown label makes the handlers do nothing.
TNumMngr *TToolForm::GetNumMngr(QObject *label) const
{
    if (label == FLblOptDens)
        return NumToolDens;
    if (label == FLblBrushSpace)
        return NumBrushSpace;
    for (size_t i = 0; i < 3; ++i)
        if (label == FLblBrushEfct[i])
            return NumBrushEfct[i];
    if (label == FLblNibRadius)
        return usesShapeImage() ? NumNibShpScl : NumNibRadius;
    if (label == FLblNibMinRad)
        return NumNibMinRad;
    if (label == FLblGradRep)
        return NumGradRep;
    if (label == FLblDispScale)
        return NumDispScale;
    if (label == FLblDispRot)
        return NumDispRot;
    // ---- layer and mask views
    if (label == FLblLyrDens)
        return NumLyrDens;
    return nullptr;
}

// Clearing FDragLabel first means a refused drag leaves LblDrag with no label to match. An
// accepted one starts from the field's position, bent for the radius and the zoom so that the drag
// moves along the same travel as their sliders.
void TToolForm::LblBeginDrag(QObject *Sender, float &APosition)
{
    FDragLabel = nullptr;
    TNumMngr *m = GetNumMngr(Sender);
    if (!m || !gAppProfile || !gAppProfile->EnbLblDrag)
        return;
    FDragLabel = Sender;
    APosition = m->Position();
    if (Sender == FLblNibRadius && m == NumNibRadius)
        EdtNibRadiusInFilter(Sender, APosition);
    // The view is drawn unsmoothed while its zoom or rotation is dragged; the zoom label moves
    // along the field's bent slider.
    if (Sender == FLblDispScale) {
        DisplayAntiOff(Sender);
        DispScaleInFilter(Sender, APosition);
    } else if (Sender == FLblDispRot) {
        DisplayAntiOff(Sender);
    }
    // ---- layer and mask views: a drag of the opacity label is an opacity edit
    if (Sender == FLblLyrDens)
        LayerDensityStart(Sender);
}

// Undoes the bending of LblBeginDrag before the position is set. The radius test has to match the
// one made there, since the image scale is dragged unbent.
void TToolForm::LblDrag(QObject *Sender, float APosition)
{
    if (Sender != FDragLabel)
        return;
    TNumMngr *m = GetNumMngr(Sender);
    if (!m)
        return;
    if (Sender == FLblNibRadius && m == NumNibRadius)
        EdtNibRadiusOutFilter(Sender, APosition);
    else if (Sender == FLblDispScale)
        DispScaleOutFilter(Sender, APosition);
    else if (Sender == FLblDispRot)
        EdtDispRotOutFilter(Sender, APosition);
    m->setPosition(APosition);
}

void TToolForm::LblEndDrag(QObject *Sender, float)
{
    // Compared before FDragLabel is cleared, so that smoothing is restored only after a drag that
    // LblBeginDrag accepted and switched it off for.
    const bool dragged = Sender == FDragLabel;
    if (dragged)
        FDragLabel = nullptr;
    if (dragged && (Sender == FLblDispScale || Sender == FLblDispRot))
        DisplayAntiRestore(Sender);
    // ---- layer and mask views
    if (Sender == FLblLyrDens)
        LayerDensityEnd(Sender);
}

// Puts the field back to the default it was built with, such as 10 for the brush spacing. The
// profile allows this separately from dragging.
void TToolForm::LblDblClick(QObject *Sender)
{
    TNumMngr *m = GetNumMngr(Sender);
    if (m && gAppProfile && gAppProfile->EnbLblDblClk)
        m->SetNumber(nullptr, m->ValueDefault());
}

// The numbers are the ids createOptionControls gave the menu items: 0 to 7 are handled here, and 8
// to 11 fall through to the set commands. Selection and count are read first because the commands
// may change them.
void TToolForm::MenuPenNibClick(QAction *item)
{
    TPenNibListView &list = *FLstPenNib;
    const int selected = list.GetSelectIndex();
    const int count = list.GetItemCount();
    switch (item->data().toInt())
    {
    case 0: list.CreateItem(true); break;
    // The count is one past the last index as it stood before the copy.
    case 1: list.DuplicateItem(count, selected, true); break;
    case 2:
        if (showConfirm(presetDeleteQuestion(TPresetKind::PenNib),
                        kavrin::cbYes | kavrin::cbNo) == kavrin::mrYes)
            list.DeleteItem(selected, true);
        break;
    case 3: list.EditItemValue(selected); break;
    case 4: list.SetListType(lvIconM); break;
    case 5: list.SetListType(lvIconL); break;
    case 6: list.SetListType(lvListM); break;
    case 7: list.SetListType(lvListL); break;
    default: MenuPenNibSetClick(item->data().toInt()); break; // the set files
    }
    // The index is asked for again because creating or deleting may have moved the selection.
    list.SelectItem(list.GetSelectIndex(), true);
}
