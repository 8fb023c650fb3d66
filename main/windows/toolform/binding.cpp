// The tool window's binding to the active document window and its public operations: the
// sub-kind switch, the brush push into the stroke machinery, the nib size steps and the
// accessors the document and the filters read.
#include "windows/toolform/tool_form.h"

#include <QPushButton>
#include "ui/lists/pen_nib_list_view.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/fields/edit_boxes.h"

#include "core/profile/app_profile.h"
#include "document/edit/layer_group_ops.h"
#include "document/events/event_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/transform/select_transform.h"
#include "paint/brush/paint_param.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "paint/stroke/stroke.h"
#include "paint/stroke/stroke_placement.h"
#include "paint/stroke/stroke_placement4.h"
#include "paint/tone/tone_manager.h"
#include "ui/colour/colour_cells.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/fields/num_mngr.h"
#include "ui/lists/document_list_window.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "windows/docwin/draw_window.h"
#include "ui/views/loupe.h"
#include "windows/presets/preset_kinds.h"
#include "windows/toolform/slider_curves.h"

#include <cmath>

namespace {

// The layer and mask lists see the bound document window through this.
class CDrawWindowLists : public IDocumentListWindow
{
  public:
    // The adapter keeps a plain reference and owns nothing, so it must not outlive the document
    // window it wraps. SetWindow makes one for a bound window and drops it again on its next call.
    explicit CDrawWindowLists(TDrawWindow &w) : FWindow(w) {}
    TPaper *paper() const override { return FWindow.paper.get(); }
    TFlowImage *flowImage() const override { return FWindow.flowImage.get(); }
    bool canAcceptEditCmd(bool netOK, bool playOK, bool needPause) override
    {
        return FWindow.canAcceptEditCmd(netOK, playOK, needPause);
    }
    void refreshAfterEvent(bool a, bool b, bool c) override { FWindow.refreshAfterEvent(a, b, c); }
    bool isKeyOnly() const override { return FWindow.isInKeyOnly(); }
    void updateEventProcs(bool force) override { FWindow.updateEventProcs(force); }
    bool doLayerVisAll(bool vis) override { return FWindow.doLayerVisAll(vis); }
    void doLayerInfoWin() override { FWindow.doLayerInfoWin(); }
    void DoMaskInfoWin() override { FWindow.DoMaskInfoWin(); }

  private:
    TDrawWindow &FWindow;
};

} // namespace

// Binding runs in a fixed order: the views let go of the old window, FWindow changes, the lists
// detach, and only then does the new document fill them. FWindow is set before the readiness test,
// so for a paper that is missing or not ready the form already names the window while its lists
// stay empty. A later call with the same window then completes the binding.
void TToolForm::SetWindow(TDrawWindow *AWnd)
{
    // An opacity edit belongs to the window it began on: it ends there, unrecorded.
    if (AWnd != FWindow)
        cancelLayerDensityEdit();
    // This has to run while FWindow still names the old window. Its answer is kept for
    // bindNavigator, which is reached only once the new document has proved ready.
    const bool grabberKept = unbindViews(AWnd);
    FWindow = AWnd;
    // Both lists were given a bare pointer to the adapter in FListWindow. They must detach before
    // the reset below destroys it, or they would be left with a dangling pointer.
    FLstLyr->Detach();
    FLstMask->Detach();
    FListWindow.reset();
    if (!AWnd)
    {
        SetPlayMode(false);
        // Nothing to magnify: the last document's picture does not stay behind.
        if (FLoupe)
            FLoupe->ClearImage();
        UpdateNavigatorView();
        UpdateLayerView();
        UpdateMaskView();
        return;
    }
    // A document still loading binds at its next activation.
    if (!AWnd->paper || !AWnd->paper->m_ready)
        return;
    // The stroke and renderers take up the tool settings for the new window here. If that window
    // is replaying, the brush push is skipped and just the profile's opacity is saved.
    DispatchPaintParam();
    SetPlayMode(AWnd->m_eventPlaying);
    // From one replay to another the mode stays: the buttons follow this window's replay.
    if (AWnd->m_eventPlaying)
        showReplayButtons();
    bindNavigator(*AWnd, grabberKept);
    // A reference cannot be moved to another window, so a fresh adapter is made for the new one.
    // It has to exist before the two Attach calls take its address.
    FListWindow = std::make_unique<CDrawWindowLists>(*AWnd);
    FLstLyr->Attach(FListWindow.get());
    FLstMask->Attach(FListWindow.get());
    // A new document has no picture yet: the navigator would keep the one of the document
    // shown before.
    if (AWnd->paper->preview().isEnable())
        UpdateNavigatorView();
    else
        FPreviewMakeImage();
    UpdateLayerView();
    UpdateMaskView();
}

// Switches the sub-kind under the psChangeToolMode flag. The calls into the window may lead back
// here, and a nested call finds the flag set and leaves FToolSubMode alone. The result compares
// the requested kind with the one in force on entry, so asking for the current kind returns false.
bool TToolForm::ChangeToolSubMode(TToolSubKind kind, bool forceEnd)
{
    // Taken before the switch overwrites FToolSubMode: the transform test and the return value
    // both need the kind that was in force on entry.
    const TToolSubKind old = FState.FToolSubMode;
    if (!FState.FPalStat.has(TPaletteState::psChangeToolMode))
    {
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psChangeToolMode);
        // The event procedures are updated twice: here under the old sub-kind with the caller's
        // forceEnd, and after the change without force, so that they follow the new sub-kind.
        if (FWindow)
            FWindow->updateEventProcs(forceEnd);
        FState.FToolSubMode = kind;
        if (FWindow)
        {
            FWindow->UpdateControls();
            FWindow->updateEventProcs(false);
        }
    }
    // A transform starting or ending lends or returns the tool: the option view shows its
    // fields, or the tool's own again.
    auto isTransform = [](TToolSubKind k) {
        return k == TToolSubKind::tskTransformSelection || k == TToolSubKind::tskTransformLayer ||
               k == TToolSubKind::tskTransformSelectionWithLayer;
    };
    // The refresh needs a transform on one side of a real change: tskDrawLocus to
    // tskTransformLayer rebuilds the option view, while setting tskTransformLayer again does not.
    // It is left out while psToolModeUpdate marks a tool switch in progress.
    if (kind != old && (isTransform(kind) || isTransform(old)) &&
        !FState.FPalStat.has(TPaletteState::psToolModeUpdate))
        UpdateOptionView(true);
    return kind != old;
}

// Asks the bound window itself and not the form's FIsPlay, which the constructor sets to true
// before any window is bound.
bool TToolForm::GetPlayMode() const
{
    return FWindow && FWindow->m_eventPlaying;
}

bool TToolForm::HasWindow(const QWidget *w) const
{
    return FPalMngr.HasWindow(w);
}

// Settings are loaded before the colours, list selections and views are brought up, so those steps
// work on the loaded state. The stroke may be absent, in which case the colour step is skipped.
void TToolForm::InitFirstTime()
{
    bindLayerMenuActions();
    LoadSettings();
    FAspRot->setRotationUnit(QStringLiteral("°"));
    if (TStroke *s = mainForm().Stroke())
        ChangeColor(*s);
    FDrpPenMtd->SelectItem(0, true);
    FChkGrad->SelectItem(0, true);
    FChkTone->SelectItem(0, true);
    setLastTools();
    setNextDetails();
    // The constructor left FIsPlay true, so this call takes the palettes out of the replay display
    // if no earlier one has done so.
    SetPlayMode(false);
    UpdateNavigatorView();
    UpdateLayerView();
}

// The pointer leads into the method list's current brush and is borrowed, so fetch it again where
// it is needed and do not store it. It is null while the list does not exist, which is why the
// readers below carry fallback values.
TPaintParam *TToolForm::AliasParam() const
{
    return FDrpPenMtd ? &FDrpPenMtd->AliasRef() : nullptr;
}

// The answer is the negation of isLegacyPaintLevel for the tool's paint mode, not a comparison
// with one level. A tool that has no paint mode gives false.
bool TToolForm::IsPaintLevelQZ4() const
{
    TPaintMode mode;
    if (!toolDetailToPaintMode(FState.FToolMode, mode))
        return false;
    return !isLegacyPaintLevel(paintModeToLevel(mode));
}

bool TToolForm::usesShapeImage() const
{
    const TPaintParam *p = AliasParam();
    return p && p->UseShapeImage();
}

float TToolForm::SelectNibRadius() const
{
    const TPaintParam *p = AliasParam();
    if (!p)
        return 0;
    return p->UseShapeImage() ? p->ShapeImageScale() * 100.0f : p->Radius();
}

float TToolForm::SelectNibRealRadius() const
{
    const TPaintParam *p = AliasParam();
    return p ? p->RealRadius() : 0.0f;
}

// The fallbacks here and in SelectNibRealRadiusMax, 0.1 and 500, equal the limits NumNibRadius is
// built with.
float TToolForm::SelectNibRealRadiusMin() const
{
    const TPaintParam *p = AliasParam();
    return p ? p->RealRadiusMin() : 0.1f;
}

float TToolForm::SelectNibRealRadiusMax() const
{
    const TPaintParam *p = AliasParam();
    return p ? p->RealRadiusMax() : 500.0f;
}

const CColorSlotGroup *TToolForm::SelectColorSlotGroupRef() const
{
    return FChkGrad ? FChkGrad->AliasCSGRef() : nullptr;
}

// The three colour getters answer with a default value while the cell does not exist. The setters
// below need the cell to be there.
TColorPickerValue TToolForm::ForegroundColor() const
{
    return FToolCell ? FToolCell->ForegroundColor() : TColorPickerValue{};
}

TColorPickerValue TToolForm::BackgroundColor() const
{
    return FToolCell ? FToolCell->BackgroundColor() : TColorPickerValue{};
}

TColorPickerValue TToolForm::SelectColor() const
{
    return FToolCell ? FToolCell->SelectColor() : TColorPickerValue{};
}

void TToolForm::setSelectColor(const TColorPickerValue &value)
{
    FToolCell->setSelectColor(value);
}

// The colour views, the stroke and the profile follow the cell (a programmatic set fires no
// change of the cell's own).
void TToolForm::setForegroundColor(const TColorPickerValue &value)
{
    FToolCell->setForegroundColor(value);
    // The cast names the QObject overload with no sender. InitFirstTime uses another overload,
    // which takes the stroke.
    ChangeColor(static_cast<QObject *>(nullptr));
}

void TToolForm::setBackgroundColor(const TColorPickerValue &value)
{
    FToolCell->setBackgroundColor(value);
    ChangeColor(static_cast<QObject *>(nullptr));
}

void TToolForm::ExChangeColors()
{
    // Kept aside because the next line overwrites the foreground with the background.
    const TColorPickerValue fore = FToolCell->ForegroundColor();
    FToolCell->setForegroundColor(FToolCell->BackgroundColor());
    FToolCell->setBackgroundColor(fore);
}

void TToolForm::SetPenRadius(float value)
{
    (usesShapeImage() ? NumNibShpScl : NumNibRadius)->SetNumber(nullptr, value);
}

void TToolForm::UpdateGhostSize()
{
    // Rounded up so that a fraction of a pixel still gets room: a real radius of 12.3 at a display
    // scale of 1.5 is 18.45, which makes a square of 19.
    const int32_t side = int32_t(std::ceil(SelectNibRealRadius() * FAspRot->DisplayScale()));
    FGhost = {side, side};
}

// The two halves are independent: the brush goes out only to a window that is not replaying, while
// the opacity is saved for the current tool whenever a profile exists, even with no window bound.
void TToolForm::DispatchPaintParam()
{
    if (FWindow && !FWindow->m_eventPlaying)
        ApplyPaintParam();
    // The small addition puts the saved fraction just above the field's percentage: 50 is saved as
    // about 0.50001. At 100 the sum would be 1.00001, so min holds it to 1.
    if (gAppProfile)
        gAppProfile->saveToolOpaque(toolDetailToToolMode(FState.FToolMode),
                                    std::min(NumToolDens->Value() / 100.0f + 0.00001f, 1.0f));
}

// Carries the current brush from the method list to the places that paint with it: the form's
// stroke, the nib object, the stroke manager of the paper and both renderers. A replaying window
// is left alone, so the tool window's brush does not replace what the replay is using.
void TToolForm::ApplyPaintParam()
{
    if (!FWindow || FWindow->m_eventPlaying)
        return;
    TPaintParam &p = FDrpPenMtd->AliasRef();
    p.Write(*FStroke);
    // A tool that is no brush (a fill, a gradient, a figure fill, the text) paints with its own
    // opacity field, which never writes the brush: with only the brush written the stroke kept
    // the brush's opacity.
    if (TPaintMode mode; !toolDetailToPaintMode(FState.FToolMode, mode))
        FStroke->setOpaque(NumToolDens->Value() / 100.0f);
    // The two check boxes are applied after the brush has been written to the stroke, so their
    // state is the last one set.
    FStroke->switchGradation(FChkGrad->Checked(), false);
    FStroke->switchScreenTone(FChkTone->Checked(), false);
    SStrokeParam strokeParam{};
    SPenParam penParam{};
    SPenAttr penAttr{};
    SGradeMapParam gradeMap{};
    SPenRenderAttr renderAttr{};
    p.Write(strokeParam);
    p.Write(penParam);
    p.Write(penAttr);
    p.Write(gradeMap);
    p.Write(renderAttr);
    // The nib object is filled before the renderers receive its address below. The form keeps
    // ownership, so it has to stay alive as long as they use it.
    p.Write(FPenNibObj.get());
    if (TPaper *paper = FWindow->paper.get())
    {
        // Only the stroke manager that matches the paper's active level gets the parameters. A
        // paper at another level, or one whose manager is not there, gets none here.
        if (paper->actPaintLevel == ePaintLevel::PAINT_LEVEL_qZ4 && paper->strokeMngr4())
            paper->strokeMngr4()->setParam(strokeParam);
        else if (paper->actPaintLevel == ePaintLevel::PAINT_LEVEL_qZ5 && paper->strokeMngr5())
            paper->strokeMngr5()->setParam(strokeParam);
    }
    // Both renderers get the same five settings whatever the paper's level, each if it exists. A
    // new setting has to be added to both blocks to keep them equal.
    if (CPenRender5 *r = appMainPenRender5())
    {
        r->changePenAttr(penAttr);
        r->changePenParam(penParam);
        r->changeRenderAttr(renderAttr, 7);
        r->changeGradeParam(gradeMap);
        r->setPenShapeObj(FPenNibObj.get(), false, false, false);
    }
    if (CPenRender *r = appMainPenRender())
    {
        r->changePenAttr(penAttr);
        r->changePenParam(penParam);
        r->changeRenderAttr(renderAttr, 7);
        r->changeGradeParam(gradeMap);
        r->setPenShapeObj(FPenNibObj.get(), false, false, false);
    }
}

// Nib size steps: the minimum radius by one increment with Shift, else the slider position of
// the radius (or nib-image scale) field by 0.05 along its bent travel.
bool TToolForm::SetPenNibSizeNext(bool Shift)
{
    if (Shift)
    {
        NumNibMinRad->Increment(nullptr, false);
        return true;
    }
    const bool shape = usesShapeImage();
    TNumMngr *m = shape ? NumNibShpScl : NumNibRadius;
    float p = m->Position();
    // The filters change p in place: the in filter turns the model's position into slider travel,
    // and the out filter turns it back for setPosition. The step has to lie between the two, as
    // adding 0.05 to the unbent position would step along a different scale.
    shape ? EdtNibShpSclInFilter(nullptr, p) : EdtNibRadiusInFilter(nullptr, p);
    p += 0.05f;
    shape ? EdtNibShpSclOutFilter(nullptr, p) : EdtNibRadiusOutFilter(nullptr, p);
    m->setPosition(p);
    return true;
}

// The mirror of SetPenNibSizeNext. Field choice, filters and step size have to stay the same in
// both, or a step down would no longer answer a step up.
bool TToolForm::SetPenNibSizePrev(bool Shift)
{
    if (Shift)
    {
        NumNibMinRad->Decrement(nullptr, false);
        return true;
    }
    const bool shape = usesShapeImage();
    TNumMngr *m = shape ? NumNibShpScl : NumNibRadius;
    float p = m->Position();
    shape ? EdtNibShpSclInFilter(nullptr, p) : EdtNibRadiusInFilter(nullptr, p);
    p -= 0.05f;
    shape ? EdtNibShpSclOutFilter(nullptr, p) : EdtNibRadiusOutFilter(nullptr, p);
    m->setPosition(p);
    return true;
}

void TToolForm::EdtNibRadiusInFilter(QObject *, float &APosition)
{
    APosition = radiusInFilter(APosition);
}

void TToolForm::EdtNibRadiusOutFilter(QObject *, float &APosition)
{
    APosition = radiusOutFilter(APosition);
}

// Unlike the radius filters, this curve takes the field's limits as arguments, so changing the
// range of NumNibShpScl also changes how its slider bends.
void TToolForm::EdtNibShpSclInFilter(QObject *, float &APosition)
{
    APosition = shapeScaleInFilter(APosition, NumNibShpScl->ValueMin(), NumNibShpScl->ValueMax());
}

void TToolForm::EdtNibShpSclOutFilter(QObject *, float &APosition)
{
    APosition = shapeScaleOutFilter(APosition, NumNibShpScl->ValueMin(), NumNibShpScl->ValueMax());
}

std::optional<TToolSubKind> TToolForm::temporarySubKind() const
{
    return FWindow ? FWindow->keyTemporarySubKind() : std::nullopt;
}

// Gives the paint mode as a number, or nothing for a tool without one. ApplyPaintParam uses the
// same test to decide whether the tool's own opacity applies.
std::optional<int32_t> TToolForm::brushEngine() const
{
    TPaintMode mode;
    if (!toolDetailToPaintMode(FState.FToolMode, mode))
        return std::nullopt;
    return int32_t(mode);
}

QString TToolForm::gradientHint(int role) const
{
    switch (role)
    {
    case ghrLblGradRep: return FLblGradRep->hint();
    case ghrEdtGradRep: return EdtGradRep->hint();
    case ghrBtnGradInf: return FBtnGradInf->hint();
    case ghrBtnGradLine: return FBtnGradLine->hint();
    case ghrBtnGradRad: return FBtnGradRad->hint();
    case ghrBtnGradCir: return FBtnGradCir->hint();
    case ghrBtnGradRet: return FBtnGradRet->hint();
    case ghrBtnGradRemind: return FBtnGradRemind->hint();
    default: return {};
    }
}

void TToolForm::enableMoveOK(bool enabled)
{
    BtnMoveOK->setEnabled(enabled);
}

void TToolForm::setOptionViewCaption(const QString &text)
{
    FOptionView->setCaption(text);
}

bool TToolForm::freeTransformRunning() const
{
    return transformer() != nullptr;
}

// Null without a window, without a paper or without a running transform. The paper owns the
// object, so the pointer is borrowed and must not be kept past the end of the transform.
TSelectTransform *TToolForm::transformer() const
{
    return FWindow && FWindow->paper ? FWindow->paper->FFreeTransformer.get() : nullptr;
}

// The hooks capture the form by reference, so they must not be called once it is gone. They ask
// the form at call time, and therefore follow later changes of stroke, nib or gradient without
// being set again.
void toolFormPaperHooks(TToolForm &form, SPaperAppHooks &hooks)
{
    hooks.mainStroke = [&form] { return form.Stroke(); };
    hooks.selectedPenShape = [&form] { return form.SelectPenNibObjRef(); };
    hooks.selectedColorSlotGroup = [&form] { return form.SelectColorSlotGroupRef(); };
    hooks.mainGradMngr = [&form] { return form.GradMngr(); };
    // A replaying document paints with the tones its recording brought, not the tool window's.
    hooks.mainToneMngrFor = [&form](const TPaper *p) -> CToneMngr * {
        // The replay's manager is handed over as it is: if it is null, null is returned and the
        // window's own tones are not used in its place.
        if (p && p->isEventPlaying())
            return p->eventMngr().playToneMngr.get();
        return form.ToneMngr();
    };
    // ---- layer and mask views, event play
    hooks.setPlayPenMtd = [&form](const SPlayPenMtd &v) { form.SetPlayPenMtd(v); };
    // A change in a document that is not the one bound here must not redraw this list, hence the
    // comparison of papers. The row number is ignored and the list is drawn whole.
    hooks.refreshLayerRow = [&form](TPaper &paper, int32_t) {
        if (form.Window() && form.Window()->paper.get() == &paper)
            form.FLstLyr->DrawItems();
    };
}
