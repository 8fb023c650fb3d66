// The option view: each control onto the working brush, the seed tools' profile values, the
// gradient attributes, and which controls show for the current tool.
#include "windows/toolform/tool_form.h"
#include "ui/fields/edit_boxes.h"

#include "core/profile/app_profile.h"
#include "paint/brush/paint_param.h"
#include "paint/brush/shape_image_param.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/stroke/stroke.h"
#include "ui/colour/colour_cells.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/controls/pressure_gamma.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/graphics/brush_previews.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/preset_previews.h"
#include "ui/lists/tone_list_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/dock/dock_view.h"
#include "windows/presets/preset_kinds.h"
#include "windows/presets/preset_popup.h"
#include "windows/text/font_window.h"
#include "windows/toolform/option_view_model.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

using P = TPaintParamType;

// The comparison is exact, without a tolerance: a value that went through a percent conversion and
// came back one rounding step off counts as changed.
bool differs(float a, float b)
{
    return a != b;
}

// A TGraphicControl is placed through its own SetBounds, any other widget through Qt's
// setGeometry. The pointer must not be null here, unlike in showIf.
void place(QWidget *w, int l, int t, int width, int height)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(l, t, width, height);
    else
        w->setGeometry(l, t, width, height);
}

// A null widget is passed over, so callers can hand in controls that may not exist.
void showIf(QWidget *w, bool on)
{
    if (w)
        w->setVisible(on);
}

} // namespace

// ---- the brush controls

// The nib size rows and the spacing and effect row, shared by the option view and the replay
// panel (nibY: the radius row's top; brushY: the spacing row's top).
void TToolForm::placeNibAndBrushRows(int nibY, int brushY)
{
    place(FLblNibRadius, 70, nibY, 16, 16);
    // The radius field and the shape scale field take the same rectangle. Which of them is seen is
    // left to applyOptionVisibility, through radiusField and shapeScaleField.
    place(EdtNibRadius, 88, nibY, 42, 16);
    place(EdtNibShpScl, 88, nibY, 42, 16);
    place(FLblRadiusUnit, 132, nibY, 14, 16);
    place(FLblNibMinRad, 70, nibY + 20, 16, 16);
    place(EdtNibMinRad, 88, nibY + 20, 42, 16);
    place(FLblBrushSpace, 2, brushY, 16, 16);
    place(EdtBrushSpace, 20, brushY, 30, 16);
    for (size_t i = 0; i < 3; ++i)
    {
        // Each label and field pair is 50 pixels right of the one before: labels at 54, 104 and
        // 154, fields at 72, 122 and 172.
        place(FLblBrushEfct[i], 54 + int(i) * 50, brushY, 16, 16);
        place(EdtBrushEfct[i], 72 + int(i) * 50, brushY, 30, 16);
    }
}

void TToolForm::autoSaveBrush()
{
    // Without a profile, or with the option off, an edit stays in the working brush until
    // OptionSave stores it.
    if (gAppProfile && gAppProfile->DrawToolAutoSave)
        FDrpPenMtd->SaveAlias();
}

void TToolForm::PaintParamChange(QObject *Sender)
{
    // Setting one control can raise the change event of another. The flag set below makes such
    // nested calls return here, and during a replay the controls are not read as edits at all.
    if (FIsPlay || FState.FPalStat.has(TPaletteState::psPaintParamChange))
        return;
    bool changed = false;
    {
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psPaintParamChange);
        if (Sender == FDrpPenMtd)
        {
            // An empty list has no brush to load, except at a legacy paint level, where the
            // working brush is loaded whatever the item count.
            if (FDrpPenMtd->GetItemCount() > 0 || isLegacyPaintLevel(FDrpPenMtd->PaintLevel()))
            {
                loadControlsFromBrush();
                // The brush list shows every brush: the one chosen is brought into view there.
                if (FLstPenMtd)
                    FLstPenMtd->UpdateDisplayPosition(true);
            }
        }
        else
            changed = writeParamFrom(Sender);
        // Index 0 is the brush's own nib in the pop-up's list, so after a brush change or an edit
        // the next pop-up opens on that one.
        FOldNibIndex = 0;
        // Choosing another brush leaves changed false, so only an edit made through a control can
        // trigger the automatic save.
        if (changed)
            autoSaveBrush();
    }
    UpdateOptionView(true);
    // The text window's preview is drawn with the brush's settings: placed again after they
    // reached the stroke (UpdateOptionView dispatches them), it shows the edit at once.
    if (TFontWindow *font = mainForm().hookedFontWindow())
        font->setDstPos(font->dstPosition());
}

// Every control takes the working brush's value; the guard keeps their change events quiet.
void TToolForm::loadControlsFromBrush()
{
    // No guard is set in this method: it relies on PaintParamChange holding psPaintParamChange
    // while it runs.
    const TPaintParam &p = FDrpPenMtd->AliasRef();
    if (p.UseShapeImage())
    {
        // The limits of the scale field depend on the size of the shape image, so they are set for
        // this brush before its scale goes into the field further down.
        const SScaleRange r = nibScaleRangePercent(p.ShapeImageSize());
        NumNibShpScl->SetValues(nullptr, NumNibShpScl->Value(), float(r.min), float(r.max));
    }
    FAspRot->setSupportAspect(p.supports(P::ppAspect));
    FAspRot->setSupportDrop(!isLegacyPaintLevel(p.PaintLevel()));
    FDrpAirMap->setAirMapType(p.SupportAirMaps());
    // The brush keeps fractions and the fields show percent: a density of 0.35 appears as 35, and
    // writeParamFrom divides by 100 on the way back.
    NumToolDens->SetNumber(nullptr, p.Density() * 100.0f);
    EdtToolName->setCaption(p.ItemName());
    NumBrushSpace->SetNumber(nullptr, p.Space() * 100.0f);
    NumBrushEfct[0]->SetNumber(nullptr, p.Effect1());
    NumBrushEfct[1]->SetNumber(nullptr, p.Effect2());
    NumBrushEfct[2]->SetNumber(nullptr, p.Effect3());
    FPrsGam->setGamma(p.PrsGamma());
    NumBrushPresG->SetNumber(nullptr, p.PrsGamma());
    FAspRot->SetShapeImage(p.UseShapeImage(), p.ShapeImageSize(), p.ShapeImageScale() * 100.0f);
    // Aspect runs the other way in the editor: a brush aspect of 0.75 is shown as 25, and
    // writeParamFrom turns 25 back into (100 - 25) / 100 = 0.75. Digitize is inverted too, since
    // the editor takes an anti-alias flag.
    FAspRot->SetParams(p.Radius(), p.MinRadius() * 100.0f, 100.0f - p.Aspect() * 100.0f,
                       p.Rotation(), p.Flat() * 100.0f, p.Add() * 100.0f, !p.Digitize());
    // A brush without air maps but with a smooth edge setting borrows the same drop-down:
    // pamCircle stands for smooth, pamFlat for not smooth. The default case in writeParamFrom
    // reads it back the same way.
    if (p.SupportAirMaps() != TPaintAirMapType::pamtNo)
        FDrpAirMap->setAirMap(p.AirMap());
    else if (p.supports(P::ppSmoothEdge))
        FDrpAirMap->setAirMap(p.SmoothEdge() ? TPaintAirMap::pamCircle : TPaintAirMap::pamFlat);
    FDrpAirMap->setFlat(p.Flat() * 100.0f);
    FDrpAirMap->setAdd(p.Add() * 100.0f);
    // A brush with a shape image is sized by its scale, so the radius field keeps its former
    // number.
    if (!p.UseShapeImage())
        NumNibRadius->SetNumber(nullptr, p.Radius());
    NumNibShpScl->SetNumber(nullptr, p.ShapeImageScale() * 100.0f);
    NumNibMinRad->SetNumber(nullptr, p.MinRadius() * 100.0f);
    FBtnPresDens->setDown(p.PrsDensity());
    FBtnPresSize->setDown(p.PrsRadius());
    FBtnToolAA->setDown(!p.Digitize());
    NumSmoothLevel->SetNumber(nullptr, float(p.SmoothLevel()));
    CheckBSplineEnable->setChecked(p.InterpolateType() == TInterpolateType::itBSpline);
    UpdateGhostSize();
}

// Writes the one setting the sender edits when the brush takes it and it differs; true when
// the brush changed.
bool TToolForm::writeParamFrom(QObject *Sender)
{
    // Without a painting tool the brush is not shown: the opacity is then the tool's own.
    TPaintMode mode;
    if (!toolDetailToPaintMode(FState.FToolMode, mode))
        return false;
    TPenMethodListView &d = *FDrpPenMtd;
    // This refers to the working brush itself, so each comparison with the old value has to be
    // made before the write.
    const TPaintParam &p = d.AliasRef();
    // Both helpers write only a setting that the brush supports and that really differs. Their
    // result becomes the method's result, which decides whether PaintParamChange saves the brush.
    auto setF = [&](P t, float now, float v) {
        if (!p.supports(t) || !differs(now, v))
            return false;
        d.SetAliasParam(t, v);
        return true;
    };
    auto setB = [&](P t, bool now, bool v) {
        if (!p.supports(t) || now == v)
            return false;
        d.SetAliasParam(t, v);
        return true;
    };
    if (Sender == NumToolDens)
    {
        // While psToolModeUpdate is set the density is still written to the brush, but the result
        // is false, so no automatic save follows.
        const bool wrote = setF(P::ppDensity, p.Density(), NumToolDens->Value() / 100.0f);
        // The opacity a tool switch shows is no edit of the brush.
        return wrote && !FState.FPalStat.has(TPaletteState::psToolModeUpdate);
    }
    if (Sender == FAspRot)
    {
        // The results are gathered with |= because it always evaluates its right side. With || the
        // first changed setting would keep the later ones from being written.
        bool c = false;
        if (p.UseShapeImage())
            c |= setF(P::ppShapeImage, p.ShapeImageScale(), FAspRot->ShapeScale() / 100.0f);
        else
            c |= setF(P::ppRadius, p.Radius(), FAspRot->Radius());
        c |= setF(P::ppMinRadius, p.MinRadius(), FAspRot->MinRadius() / 100.0f);
        c |= setF(P::ppAspect, p.Aspect(), (100.0f - FAspRot->Aspect()) / 100.0f);
        c |= setF(P::ppRotation, p.Rotation(), FAspRot->Rotation());
        // The number fields follow the editor. Events they might raise are stopped by the guard
        // that PaintParamChange holds.
        NumNibRadius->SetNumber(nullptr, FAspRot->Radius());
        NumNibShpScl->SetNumber(nullptr, FAspRot->ShapeScale());
        NumNibMinRad->SetNumber(nullptr, FAspRot->MinRadius());
        UpdateGhostSize();
        return c;
    }
    if (Sender == FDrpAirMap)
    {
        const TPaintAirMap map = FDrpAirMap->AirMap();
        // What the drop-down means depends on the brush: a plain map, a map with flat and add
        // amounts, or merely the smooth edge switch.
        switch (p.SupportAirMaps())
        {
        case TPaintAirMapType::pamt2: {
            // The comparison comes first, since p could already show the new map after the write.
            // The write itself is unconditional; only the result tells whether it was an edit.
            const bool c = p.AirMap() != map;
            d.SetAliasParam(P::ppAirMap, map);
            return c;
        }
        case TPaintAirMapType::pamt4: {
            const float flat = FDrpAirMap->Flat() / 100.0f, add = FDrpAirMap->Add() / 100.0f;
            const bool c = p.AirMap() != map || p.Flat() != flat || p.Add() != add;
            d.SetAliasParam(P::ppAirMap, map);
            d.SetAliasParam(P::ppFlat, flat);
            d.SetAliasParam(P::ppAdd, add);
            // The nib editor holds its own copy of flat and add. If they differ from the
            // drop-down's, it gets the new pair together with its other values unchanged; if only
            // the map changed, a redraw is enough.
            if (FAspRot->Flat() != FDrpAirMap->Flat() || FAspRot->Add() != FDrpAirMap->Add())
                FAspRot->SetParams(FAspRot->Radius(), FAspRot->MinRadius(), FAspRot->Aspect(),
                                   FAspRot->Rotation(), FDrpAirMap->Flat(), FDrpAirMap->Add(),
                                   FAspRot->AntiAlias());
            else if (c)
                FAspRot->DrawShape();
            return c;
        }
        default:
            // Any map other than pamFlat counts as a smooth edge.
            return setB(P::ppSmoothEdge, p.SmoothEdge(), map != TPaintAirMap::pamFlat);
        }
    }
    if (Sender == NumBrushSpace)
        return setF(P::ppSpace, p.Space(), NumBrushSpace->Value() / 100.0f);
    if (Sender == NumBrushEfct[0])
        return setF(P::ppEffect1, p.Effect1(), NumBrushEfct[0]->Value());
    if (Sender == NumBrushEfct[1])
        return setF(P::ppEffect2, p.Effect2(), NumBrushEfct[1]->Value());
    if (Sender == NumBrushEfct[2])
        return setF(P::ppEffect3, p.Effect3(), NumBrushEfct[2]->Value());
    if (Sender == FPrsGam)
    {
        // The number field beside the curve is brought into line before the brush is written,
        // whether or not the brush takes the gamma.
        NumBrushPresG->SetNumber(nullptr, FPrsGam->Gamma());
        return setF(P::ppPrsGamma, p.PrsGamma(), FPrsGam->Gamma());
    }
    // The nib editor draws its preview from the brush: the brush takes the size first.
    if (Sender == NumNibRadius)
    {
        // With a shape image the radius is not written to the brush and the result is false, yet
        // the editor and the ghost size are refreshed all the same.
        const bool c = !p.UseShapeImage() && setF(P::ppRadius, p.Radius(), NumNibRadius->Value());
        FAspRot->setRadius(NumNibRadius->Value());
        UpdateGhostSize();
        return c;
    }
    if (Sender == NumNibShpScl)
    {
        // The counterpart of the radius case: the scale reaches the brush only when it uses a
        // shape image. A field value of 150 is stored as 1.5.
        const bool c = p.UseShapeImage() &&
                       setF(P::ppShapeImage, p.ShapeImageScale(), NumNibShpScl->Value() / 100.0f);
        FAspRot->setShapeScale(NumNibShpScl->Value());
        UpdateGhostSize();
        return c;
    }
    if (Sender == NumNibMinRad)
    {
        const bool c = setF(P::ppMinRadius, p.MinRadius(), NumNibMinRad->Value() / 100.0f);
        FAspRot->setMinRadius(NumNibMinRad->Value());
        return c;
    }
    if (Sender == FBtnPresDens)
        return setB(P::ppPrsDensity, p.PrsDensity(), FBtnPresDens->Down());
    if (Sender == FBtnPresSize)
        return setB(P::ppPrsRadius, p.PrsRadius(), FBtnPresSize->Down());
    if (Sender == FBtnToolAA)
    {
        // The button means anti-aliasing and the brush stores the opposite, so a pressed button
        // writes Digitize as false.
        const bool c = setB(P::ppDigitize, p.Digitize(), !FBtnToolAA->Down());
        FAspRot->setAntiAlias(FBtnToolAA->Down());
        return c;
    }
    // The level is compared and passed as a float so that it can go through setF like the other
    // numbers.
    if (Sender == NumSmoothLevel)
        return setF(P::ppSmoothLevel, float(p.SmoothLevel()), NumSmoothLevel->Value());
    if (Sender == CheckBSplineEnable)
    {
        const TInterpolateType t =
            CheckBSplineEnable->isChecked() ? TInterpolateType::itBSpline : TInterpolateType::itLinear;
        // The interpolation type is neither a number nor a flag, so the support and difference
        // tests of setF and setB are repeated here by hand.
        if (!p.supports(P::ppInterpolateType) || p.InterpolateType() == t)
            return false;
        d.SetAliasParam(P::ppInterpolateType, t);
        return true;
    }
    // A sender that is not handled above changes nothing and so causes no save.
    return false;
}

void TToolForm::ToolAntiAliasChange(QObject *Sender)
{
    using D = TToolDetail;
    // One button serves both kinds of tool: the seed tools keep their anti-alias flag in the
    // profile, the others in the working brush.
    const D t = FState.FToolMode;
    if (t == D::tdSeedEraser || t == D::tdSeedFill || t == D::tdMagicWand)
        SeedParamChange(Sender);
    else
        PaintParamChange(Sender);
}

// ---- seed tools

void TToolForm::SeedParamChange(QObject *)
{
    // ReedSeedParam holds this flag while it fills the controls. Without it, setting the range
    // first could raise an event that writes the not yet loaded check box and button states over
    // the stored profile values.
    if (FState.FPalStat.has(TPaletteState::psSeedRangeUpdate) || !gAppProfile)
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psSeedRangeUpdate);
    using D = TToolDetail;
    CAppProfile &prof = *gAppProfile;
    // The field's value is rounded to the nearest whole number, so 12.6 is stored as 13.
    const int32_t limit = int32_t(std::lround(NumSeedRange->Value()));
    const int32_t target = ChkSeedUseAll->isChecked() ? 1 : 0;
    const bool aa = FBtnToolAA->Down();
    // Seed eraser and seed fill share one set of values and the magic wand has its own. With other
    // tools nothing is stored.
    if (FState.FToolMode == D::tdSeedEraser || FState.FToolMode == D::tdSeedFill)
    {
        prof.fillLimit = limit;
        prof.fillTarget = target;
        prof.fillAntiAlias = aa;
    }
    else if (FState.FToolMode == D::tdMagicWand)
    {
        prof.wandLimit = limit;
        prof.wandTarget = target;
        prof.wandAntiAlias = aa;
    }
}

void TToolForm::ReedSeedParam()
{
    if (!gAppProfile)
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psSeedRangeUpdate);
    const CAppProfile &prof = *gAppProfile;
    // Every tool but the wand is given the fill values, so this should run for seed tools only;
    // UpdateOptionView calls it under that condition.
    const bool wand = FState.FToolMode == TToolDetail::tdMagicWand;
    NumSeedRange->SetNumber(nullptr, float(wand ? prof.wandLimit : prof.fillLimit));
    // Any non-zero target shows as checked, while SeedParamChange stores just 1 or 0.
    ChkSeedUseAll->setChecked((wand ? prof.wandTarget : prof.fillTarget) != 0);
    FBtnToolAA->setDown(wand ? prof.wandAntiAlias : prof.fillAntiAlias);
}

// ---- gradients and tones

void TToolForm::GradientChange(QObject *Sender)
{
    // The two gradient lists select in each other. The flag stops the second list's change event
    // from starting the round again.
    if (FState.FPalStat.has(TPaletteState::psGradientUpdate))
        return;
    {
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psGradientUpdate);
        if (FChkGrad->GetItemCount() > 0)
        {
            // The list that was touched is the source and the other follows. A sender other than
            // the drop-down makes FChkGrad the source.
            if (Sender == FDrpGrad)
                FChkGrad->SelectItem(FDrpGrad->GetSelectIndex(), false);
            else
                FDrpGrad->SelectItem(FChkGrad->GetSelectIndex(), false);
            // The attributes are read from FChkGrad, so this waits until its selection has been
            // brought into line.
            ReadGradAttr();
        }
    }
    UpdateOptionView(true);
}

void TToolForm::GradAttrChange(QObject *)
{
    // ReadGradAttr sets this flag as well, so buttons being loaded one by one are not taken for an
    // edit with half of them still in the old state.
    if (FState.FPalStat.has(TPaletteState::psGradAttrUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psGradAttrUpdate);
    SGradButtons b;
    b.line = FBtnGradLine->Down();
    b.radial = FBtnGradRad->Down();
    b.circle = FBtnGradCir->Down();
    b.ret = FBtnGradRet->Down();
    b.infinite = FBtnGradInf->Down();
    b.remind = FBtnGradRemind->Down();
    // The cast drops any fraction: 3.9 repeats become 3.
    b.repCount = int32_t(NumGradRep->Value());
    // The attribute is rebuilt from all the buttons at once, whichever of them was clicked, then
    // goes both to the working gradient and to the preview.
    const SGradAttr attr = gradAttrFromButtons(b);
    FChkGrad->SetAliasAttr(attr);
    FPrevGrad->SetGradient(FChkGrad->AliasRef(), attr);
}

void TToolForm::ReadGradAttr()
{
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psGradAttrUpdate);
    // Whether a special gradient is in use affects the button states, so it is asked for along
    // with the attribute.
    const bool special = FGradMngr->isUsingSpecialGrad();
    const SGradButtons b = gradButtonsFromAttr(FChkGrad->AliasAttr(), special);
    FBtnGradLine->setDown(b.line);
    FBtnGradRad->setDown(b.radial);
    FBtnGradCir->setDown(b.circle);
    FBtnGradRet->setDown(b.ret);
    FBtnGradInf->setDown(b.infinite);
    FBtnGradRemind->SetEnabled(b.remindEnabled);
    FBtnGradRemind->setDown(b.remind);
    NumGradRep->SetNumber(nullptr, float(b.repCount));
    FPrevGrad->SetGradient(FChkGrad->AliasRef(), FChkGrad->AliasAttr());
}

void TToolForm::ToneChange(QObject *)
{
    if (FState.FPalStat.has(TPaletteState::psToneUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psToneUpdate);
    // The tone is not copied anywhere here; a change only sends the current settings on, and with
    // an empty list there is nothing to send.
    if (FChkTone->GetItemCount() > 0)
        DispatchPaintParam();
}

void TToolForm::ToolNameChange(QObject *)
{
    // UpdateOptionView sets this flag while it fills the name field, so showing a name is not
    // taken for renaming the item.
    if (FState.FPalStat.has(TPaletteState::psToolNameUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psToolNameUpdate);
    const QString name = EdtToolName->Caption();
    // The name belongs to whichever drop-down is shown. isVisibleTo asks about visibility relative
    // to the option view, so the answer holds even while the view itself is hidden.
    if (FDrpPenMtd->isVisibleTo(FOptionView))
    {
        const TPaintParam &p = FDrpPenMtd->AliasRef();
        // An unchanged name is not written, which also avoids a needless automatic save.
        if (p.supports(P::ppItemName) && p.ItemName() != name)
        {
            FDrpPenMtd->SetAliasParam(P::ppItemName, name);
            autoSaveBrush();
        }
    }
    else if (FDrpGrad->isVisibleTo(FOptionView))
    {
        const int idx = FDrpGrad->GetSelectIndex();
        // The index is checked before the name is read, since the list may have no valid
        // selection.
        if (FDrpGrad->IsValidIndex(idx) && FDrpGrad->GetItemName(idx) != name)
            FDrpGrad->SetItemName(idx, name);
    }
}

// ---- lists and the nib pop-up

void TToolForm::FLstPenMtdChange(QObject *)
{
    const int idx = FLstPenMtd->GetSelectIndex();
    CPenMethodObj *method = FLstPenMtd->GetPenMtdObjRef(idx);
    TPaintMode mode;
    // Without a selected brush, or for one that has no paint mode, the drop-down stays as it is.
    // The mode variable is used only after the call has filled it.
    if (!method || !getPenMethodPaintMode(mode, *method))
        return;
    // The mode is set before the selection index is read, so the index passed to SelectItem is the
    // drop-down's own under the new mode, not the index in this list.
    FDrpPenMtd->SetPaintMode(mode);
    FDrpPenMtd->SelectItem(FDrpPenMtd->GetSelectIndex(), true);
    FDrpPenMtd->UpdateDisplayPosition(true);
}

void TToolForm::FLstPenNibChange(QObject *)
{
    const int idx = FLstPenNib->GetSelectIndex();
    // With no nib selected the brush keeps its shape, though the index is still remembered and the
    // save still runs if enabled.
    if (const CPenShapeObj *nib = FLstPenNib->GetSelectItemRef())
        FDrpPenMtd->SetAliasShape(nib);
    FOldNibIndex = idx;
    autoSaveBrush();
}

// The nib editor's picture: the brush's nib in the editor's body colours, at the scale the
// document is shown (a replay shows the replayed brush).
void TToolForm::FAspRotDrawPreview(QObject *)
{
    if (!FPenMtdMngr || !FOptionView)
        return;
    // A replay draws from its own parameters, otherwise the working brush is used. Either may be
    // missing, and then the picture is left alone.
    const TPaintParam *p = FIsPlay ? FPlayParam.get() : AliasParam();
    if (!p)
        return;
    DrawShape(*p, FAspRot->Preview(), FAspRot->BodyHeavy(), FAspRot->BodyLight(),
              FAspRot->Gradient(), FAspRot->DisplayScale());
}

void TToolForm::FAspRotShowPopup(QObject *, int X, int Y)
{
    // Only one nib pop-up is open at a time; a further request is ignored until the close handler
    // clears this pointer.
    if (FPopPenNib)
        return;
    TPresetPopupForm *popup =
        createPenNibPopup(this, FPenNibMngr.get(), FPenNibObj.get(), FOldNibIndex);
    if (!popup)
        return;
    FPopPenNib = popup;
    // FOldNibIndex may be reset by PaintParamChange, so the index at opening is kept apart for a
    // cancel.
    FNibPopupOpenIndex = FOldNibIndex;
    // A nib picked in the pop-up goes onto the working brush at once as a trial. Nothing is saved
    // here; saving or undoing waits for the close.
    if (auto *list = dynamic_cast<TPenNibListView *>(popup->ListView()))
        list->OnChange = [this, list](QObject *) {
            if (const CPenShapeObj *nib = list->GetSelectItemRef())
                FDrpPenMtd->SetAliasShape(nib);
        };
    popup->OnPopupClose = [this](QObject *s) { FPopPenNibPopupClose(s); };
    // The editor gives the point under its drop arrow on the screen already.
    popup->ShowPopUp(X, Y, nullptr);
}

void TToolForm::FPopPenNibPopupClose(QObject *)
{
    TPresetPopupForm *popup = FPopPenNib.data();
    if (!popup)
        return;
    auto *list = dynamic_cast<TPenNibListView *>(popup->ListView());
    const bool kept = popup->PopupResult() == 1;
    // If the pop-up opened at 0 and the user moved to 5, confirming remembers 5 and cancelling
    // returns to 0. A missing list also falls back to the opening index.
    FOldNibIndex = kept && list ? list->GetSelectIndex() : FNibPopupOpenIndex;
    // Cancelled: the brush takes back the nib the pop-up opened on. That index is the pop-up
    // list's, whose first item is the brush's own nib as it was, so that list answers for it.
    if (!kept && list)
        if (const CPenShapeObj *nib = list->GetItemRef(popup->OldIndex()))
            FDrpPenMtd->SetAliasShape(nib);
    // A nib kept is saved as one picked from the nib list is: unsaved, the next reload of the
    // brush took the old nib back.
    if (kept)
        autoSaveBrush();
    popup->OnPopupClose = nullptr;
    // Cleared at once so that FAspRotShowPopup can open a new pop-up before the deferred deletion
    // has run.
    FPopPenNib = nullptr;
    // The pop-up is still inside its own close: it goes once that has returned.
    popup->deleteLater();
    // The nib may have changed or been put back, so the brush settings are sent on in both cases.
    DispatchPaintParam();
}

void TToolForm::OptionSave(QObject *)
{
    FDrpPenMtd->SaveAlias();
    // At a legacy level the saved brush is written straight into the stroke, if there is one;
    // other levels go through the usual dispatch.
    if (isLegacyPaintLevel(FDrpPenMtd->PaintLevel()))
    {
        if (TStroke *s = mainForm().Stroke())
            FDrpPenMtd->AliasRef().Write(*s);
    }
    else
        DispatchPaintParam();
}

// ---- what the view shows

void TToolForm::UpdateOptionView(bool redraw)
{
    // Placing and filling the controls may raise events that lead back here; the flag ends such
    // nested calls. A replay keeps the view to itself.
    if (FIsPlay || FState.FPalStat.has(TPaletteState::psOptionUpdate))
        return;
    // With redraw false only the settings are sent on and the controls keep their state.
    if (!redraw)
    {
        DispatchPaintParam();
        return;
    }
    {
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psOptionUpdate);
        SOptionViewInput in;
        in.detail = FState.FToolMode;
        in.freeTransform = freeTransformRunning();
        const TPaintParam &p = FDrpPenMtd->AliasRef();
        in.support = p.SupportParams();
        in.brushLevel = p.PaintLevel();
        in.shapeImage = p.UseShapeImage();
        in.brushHasAirMaps = p.SupportAirMaps() != TPaintAirMapType::pamtNo;
        in.drawToolAutoSave = gAppProfile && gAppProfile->DrawToolAutoSave;
        in.specialGradient = FGradMngr->isUsingSpecialGrad();
        const SToolClasses c = classifyTool(in.detail);
        // The new and delete buttons act on the gradient list for gradient tools and on the brush
        // list otherwise, so their permissions are asked of the matching list.
        if (c.gradient)
        {
            const int sel = FDrpGrad->GetSelectIndex();
            in.canAppend = FDrpGrad->CanAppendItem(FDrpGrad, sel);
            in.canDelete = FDrpGrad->CanDeleteItem(sel);
        }
        else
        {
            const int sel = FDrpPenMtd->GetSelectIndex();
            in.canAppend = FDrpPenMtd->CanAppendItem(FDrpPenMtd, sel);
            in.canDelete = FDrpPenMtd->CanDeleteItem(sel);
        }
        const SOptionViewState s = optionViewState(in);
        if (c.seed)
            ReedSeedParam();
        if (c.rectEllipse && gAppProfile)
        {
            // The filled rectangle and ellipse have their own centre and aspect options; the
            // remaining tools of this class use the selection pair.
            const bool fill = in.detail == TToolDetail::tdFillRectangle ||
                              in.detail == TToolDetail::tdFillEllipse;
            CheckCenter->setChecked(fill ? gAppProfile->fillCenter : gAppProfile->selectCenter);
            CheckAspectRock->setChecked(fill ? gAppProfile->fillAspectRock
                                             : gAppProfile->selectAspectRock);
        }
        {
            CPaletteGuard nameGuard(FState.FPalStat, TPaletteState::psToolNameUpdate);
            if (c.gradient)
            {
                // An invalid selection empties the name field instead of asking the list for a
                // name it does not have.
                const int sel = FDrpGrad->GetSelectIndex();
                EdtToolName->setCaption(FDrpGrad->IsValidIndex(sel) ? FDrpGrad->GetItemName(sel)
                                                                    : QString());
            }
            else if (c.painting)
                EdtToolName->setCaption(p.ItemName());
        }
        placeOptionControls(s);
        applyOptionVisibility(s);
        FOptionView->SetPopupMenu(s.popOption ? PopOption : nullptr);
        FOptionView->setCaption(s.caption);
        UpdateQZ5OptionView();
    }
    // This comes after the block so that psOptionUpdate is released before the settings go out.
    DispatchPaintParam();
}

void TToolForm::UpdateQZ5OptionView()
{
    TPaintMode mode;
    // The order matters: mode is filled only when the first call succeeds, and && keeps it from
    // being read otherwise.
    const bool on = toolDetailToPaintMode(FState.FToolMode, mode) &&
                    paintModeToLevel(mode) == TPaintLevel::pl5 && !freeTransformRunning();
    // Only direct children are switched, and children that are not widgets, such as layouts, are
    // skipped.
    for (QObject *o : FQZ5OptionView->children())
        if (auto *w = qobject_cast<QWidget *>(o))
            w->setVisible(on);
}

void TToolForm::placeOptionControls(const SOptionViewState &s)
{
    // Every control is placed, whatever the tool. Many rectangles overlap, because controls of
    // different tools share the same space and applyOptionVisibility decides which are seen.
    const int W = FOptionView->width();
    // The opacity field with its glyph label before it and "%" after it.
    auto placeOpacity = [&](int left, int top) {
        place(FLblOptDens, left, top, 16, 16);
        place(EdtOptDens, left + 18, top, 37, 16);
        place(FLblDensUnit, left + 57, top, 14, 16);
    };
    switch (s.opacityPlace)
    {
    case TOpacityPlace::TopRight:
        // With a view 200 wide the label starts at 127, the field spans 145 to 182 and the unit
        // 184 to 198, which leaves 2 pixels at the right edge.
        placeOpacity(W - 73, 2);
        place(FBtnToolAA, W - 20, 22, 18, 16);
        break;
    case TOpacityPlace::BelowTolerance:
        placeOpacity(4, 44);
        place(FBtnToolAA, 92, 24, 18, 16);
        break;
    case TOpacityPlace::TopLeft:
        // The move button covers 2 to 22 from the top, so the opacity row starts at 26 when that
        // button is shown.
        placeOpacity(4, s.moveOK ? 26 : 4);
        break;
    }
    // Painting tools: brush, name and item buttons along the top, the nib editor below with
    // its fields beside it. The name field is as tall as a line of its font needs; the rows
    // under it move down by what it grew.
    const int nameH = editFieldHeight(EdtToolName->font(), 16);
    // If the name field comes out 20 high, down is 4 and the nib editor moves from 42 to 46. Every
    // row below the name must add this amount or it will run into the field.
    const int down = nameH - 16;
    place(FDrpPenMtd, 2, 2, W - 78, 20);
    place(FDrpGrad, 2, 2, W - 78, 20);
    place(EdtToolName, 2, 22, W - 96, nameH);
    place(FBtnToolSave, W - 92, 22, 18, 16);
    place(FBtnToolNew, W - 72, 22, 18, 16);
    place(FBtnToolDel, W - 52, 22, 18, 16);
    place(FAspRot, 2, 42 + down, 64, 64);
    place(FDrpSubMode, 70, 42 + down, 34, 20);
    place(FDrpAirMap, 106, 42 + down, 34, 20);
    // Clear of the radius unit before it.
    place(FPrsGam, 148, 42 + down, 40, 40);
    place(FBtnPresDens, W - 20, 64 + down, 18, 16);
    place(FBtnPresSize, W - 20, 84 + down, 18, 16);
    // The minimum radius row ends at 102 + down and the nib editor at 106 + down, so a spacing row
    // at 110 + down clears both.
    placeNibAndBrushRows(66 + down, 110 + down);
    // Gradient: kind buttons and repeat count under the drop-down and the name.
    int x = 2;
    for (TqZGlyphButton *b :
         {FBtnGradLine, FBtnGradRad, FBtnGradCir, FBtnGradRet, FBtnGradInf, FBtnGradRemind})
    {
        // Buttons 20 wide in steps of 22 start at 2, 24, 46, 68, 90 and 112.
        place(b, x, 42 + down, 20, 18);
        x += 22;
    }
    place(FLblGradRep, 2, 64 + down, 16, 16);
    place(EdtGradRep, 20, 64 + down, 40, 16);
    place(FPrevGrad, 2, 86 + down, W - 4, 20);
    // Seed tools.
    place(FLblSeedRange, 4, 4, 84, 16);
    place(EdtSeedRange, 90, 4, 50, 16);
    place(ChkSeedUseAll, 4, 24, 84, 16);
    // Move tools and figure shapes.
    place(BtnMoveOK, 2, 2, W - 4, 20);
    // The check boxes land at 46 below the move button and its opacity row, which ends at 42, or
    // at 44 without them.
    const int checksTop = s.moveOK ? 26 : 24;
    place(CheckAspectRock, 4, checksTop + 20, 100, 16);
    place(CheckCenter, 104, checksTop + 20, 100, 16);
    // The cast is unchecked, so FLblRadiusUnit has to be created as a QLabel.
    static_cast<QLabel *>(FLblRadiusUnit)->setText(s.radiusUnit);
}

void TToolForm::applyOptionVisibility(const SOptionViewState &s)
{
    const TPaintParam &p = FDrpPenMtd->AliasRef();
    for (QWidget *w : {static_cast<QWidget *>(FLblOptDens), static_cast<QWidget *>(EdtOptDens),
                       FLblDensUnit})
        showIf(w, s.opacity);
    showIf(EdtToolName, s.name);
    EdtToolName->SetEnabled(s.nameEditable);
    showIf(FBtnToolNew, s.itemButtons);
    showIf(FBtnToolDel, s.itemButtons);
    FBtnToolNew->SetEnabled(s.newEnabled);
    FBtnToolDel->SetEnabled(s.deleteEnabled);
    showIf(FBtnToolAA, s.antiAlias);
    for (QWidget *w : FTransformRows)
        showIf(w, s.transformRows);
    showIf(BtnTransformApply, s.transformRows);
    showIf(BtnTransformCancel, s.transformRows);
    // The transform buttons are disabled as well as hidden when their rows are not in use.
    BtnTransformApply->setEnabled(s.transformRows);
    BtnTransformCancel->setEnabled(s.transformRows);

    // When the state asks for it, the tools, the lists and the views named below are locked
    // together, and the next update without that request releases them.
    const bool enabled = !s.othersDisabled;
    for (TqZGlyphButton *b : FToolButtons)
        b->SetEnabled(enabled);
    FToolCell->SetEnabled(enabled);
    FChkGrad->SetEnabled(enabled);
    FChkTone->SetEnabled(enabled);
    for (int v : {vwLayer, vwMask, vwEvent, vwSwatch, vwPenMtd, vwColor})
        if (FViews[size_t(v)])
            FViews[size_t(v)]->setEnabled(enabled);
    for (TqZGlyphButton *b : FBtnColSamp)
        if (b)
            b->SetEnabled(enabled);

    showIf(FDrpPenMtd, s.brushDropDown);
    showIf(FDrpSubMode, s.subModeDropDown);
    showIf(FDrpAirMap, s.airMap);
    FDrpAirMap->SetEnabled(s.airMapEnabled);
    showIf(FBtnPresDens, s.presDensity);
    showIf(FBtnToolSave, s.save);
    FBtnToolSave->SetEnabled(s.saveEnabled);
    showIf(FAspRot, s.aspectRotation);
    showIf(FPrsGam, s.pressureCurve);
    showIf(FLblBrushSpace, s.space);
    showIf(EdtBrushSpace, s.space);
    for (size_t i = 0; i < 3; ++i)
    {
        showIf(FLblBrushEfct[i], s.effect[i]);
        showIf(EdtBrushEfct[i], s.effect[i]);
        // Glyph and hint are refreshed only for effects that are shown, since their meaning comes
        // from the current tool and brush.
        if (s.effect[i])
        {
            TPaintMode mode;
            // The paint mode itself is not needed; the call only tests that the tool paints before
            // its glyph is used.
            if (toolDetailToPaintMode(FState.FToolMode, mode))
                FLblBrushEfct[i]->setGlyphType(toolDetailToGlyphType(FState.FToolMode));
            const QString hint = p.GetEffectHint(int(i));
            FLblBrushEfct[i]->setHint(hint);
            EdtBrushEfct[i]->setHint(hint);
        }
    }
    showIf(FBtnPresSize, s.presSize);
    showIf(FLblNibMinRad, s.minRadius);
    showIf(EdtNibMinRad, s.minRadius);
    showIf(FLblNibRadius, s.radiusLabel);
    showIf(EdtNibRadius, s.radiusField);
    showIf(EdtNibShpScl, s.shapeScaleField);
    // The radius and the shape scale share one unit label, so it shows when either field does;
    // placeOptionControls sets its text.
    showIf(FLblRadiusUnit, s.radiusField || s.shapeScaleField);

    for (QWidget *w : {static_cast<QWidget *>(FDrpGrad), static_cast<QWidget *>(FBtnGradLine),
                       static_cast<QWidget *>(FBtnGradRad), static_cast<QWidget *>(FBtnGradCir),
                       static_cast<QWidget *>(FBtnGradRet), static_cast<QWidget *>(FBtnGradInf),
                       static_cast<QWidget *>(FBtnGradRemind), static_cast<QWidget *>(FLblGradRep),
                       static_cast<QWidget *>(EdtGradRep), static_cast<QWidget *>(FPrevGrad)})
        showIf(w, s.gradientControls);
    showIf(FLblSeedRange, s.tolerance);
    showIf(EdtSeedRange, s.tolerance);
    showIf(ChkSeedUseAll, s.tolerance);
    showIf(BtnMoveOK, s.moveOK);
    showIf(CheckAspectRock, s.squareCenter);
    showIf(CheckCenter, s.squareCenter);
    // These two buttons stay hidden for every tool, whatever the state says.
    showIf(FBtnUseGrad, false);
    showIf(FBtnUseTone, false);
}
