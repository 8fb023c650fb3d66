#include "app/actions/image_layer_actions.h"

#include "app/mainform/main_form.h"
#include "core/base/geometry.h"
#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_merge.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "paint/stroke/stroke.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

namespace {

// The merge version the layer menu's merges of transparent layers pass.
constexpr uint32_t kLayerMergeVersion = 0x30003;

// The active window when it accepts an edit (E(netOK, 0, 1)); nullptr otherwise.
TDrawWindow *editWindow(TMainForm &form, bool netOK)
{
    TDrawWindow *w = form.AC();
    return w && w->canAcceptEditCmd(netOK, false, true) ? w : nullptr;
}

TDrawWindow *localEditWindow(TMainForm &form)
{
    return editWindow(form, false);
}

TDrawWindow *anyEditWindow(TMainForm &form)
{
    return editWindow(form, true);
}

// localEditWindow for the layer commands whose gate lets them show while a free transform runs:
// the transform holds the active layer's image and puts it back when it ends, so a change of the
// layers under it would be lost or mixed up with it, live and in the recording alike. They wait
// for the transform to end.
TDrawWindow *layerEditWindow(TMainForm &form)
{
    return form.canFreeTransform() ? nullptr : localEditWindow(form);
}

// A command that changed the document leaves its window modified, so that closing it asks.
void markChanged(TDrawWindow &w, bool changed)
{
    if (changed)
        w.setModifiedFlag(true);
}

// After a recorded change the window, its preview and the panels show the new document.
void refreshChanged(TDrawWindow &w, bool changed)
{
    if (!changed)
        return;
    w.setModifiedFlag(true);
    w.refreshAfterEvent(false, true, true);
}

// ---- the Image menu

void imgSizeExecute(TMainForm &form, TMainAction &)
{
    form.resizeActivePaper();
}

// The box of the active mask's selection within the paper; empty when none lies on it.
sBox cropBox(const TPaper &paper)
{
    const CMaskData *mask = paper.getActiveMaskData();
    sRect r;
    if (!mask || !mask->getMaskEnbRect(r))
        return {};
    sBox box = rectToBox(r);
    if (!boxIntersect(box, boxFromSize(paper.m_paperSize)))
        return {};
    return box;
}

void imgTrimExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w || !form.canAcceptSelectCmd(false))
        return;
    TPaper &p = *w->paper;
    const sBox box = cropBox(p);
    if (box.w <= 0 || box.h <= 0)
        return;
    // The window is placed for the smaller page as for any change of its size (fitted where
    // fitting applies): left at the old page's size, it showed the new one in its corner.
    if (!w->cropPaper(box))
        return;
    w->setModifiedFlag(true);
    w->invalidateView(false, false);
}

void imgResoExecute(TMainForm &form, TMainAction &)
{
    form.changeActiveResolution();
}

void imgCanvasColExecute(TMainForm &form, TMainAction &)
{
    if (TStroke *stroke = form.Stroke())
        form.changeCanvasColor(stroke->m_drawColor);
}

void paperCmd(TMainForm &form, ePaperCmd cmd, bool refresh)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->doPaperCmd(cmd, refresh));
}

void imgFlipHExecute(TMainForm &form, TMainAction &)
{
    paperCmd(form, ePaperCmd::cmdFlipLR, false);
}

void imgFlipVExecute(TMainForm &form, TMainAction &)
{
    paperCmd(form, ePaperCmd::cmdFlipTB, false);
}

void imgRot90Execute(TMainForm &form, TMainAction &)
{
    paperCmd(form, ePaperCmd::cmdRot90, true);
}

void imgRot270Execute(TMainForm &form, TMainAction &)
{
    paperCmd(form, ePaperCmd::cmdRot270, true);
}

void imgRot180Execute(TMainForm &form, TMainAction &)
{
    paperCmd(form, ePaperCmd::cmdRot180, false);
}

void imgInvertExecute(TMainForm &form, TMainAction &)
{
    paperCmd(form, ePaperCmd::cmdNeg, false);
}

// ---- layers: the list

// Runs a window command that adds or removes layers; it changed the document when the count did.
template <class Op> void layerListCmd(TMainForm &form, Op op)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    const int32_t before = w->paper->getLayerCount();
    op(*w);
    markChanged(*w, w->paper->getLayerCount() != before);
}

void lyrNewExecute(TMainForm &form, TMainAction &)
{
    layerListCmd(form, [](TDrawWindow &w) { w.createLayerDlg(); });
}

void lyrDupExecute(TMainForm &form, TMainAction &)
{
    layerListCmd(form, [](TDrawWindow &w) { w.duplicateLayer(); });
}

void lyrDelExecute(TMainForm &form, TMainAction &)
{
    layerListCmd(form, [](TDrawWindow &w) { w.deleteCurLayer(); });
}

void lyrSplit(TMainForm &form, bool copy)
{
    // The gate asks for no edit state: a replay that plays, a stroke, the key-only state or the
    // main window's modal loop would otherwise take a new layer recorded in the middle of them.
    TDrawWindow *w = anyEditWindow(form);
    if (!w || !canSplitLayerWithMask(*w->paper))
        return;
    TPaper &p = *w->paper;
    refreshChanged(
        *w, eventSelectSplitLayer(p, w->flowImage.get(), p.ActiveLayer(), -1, 1, copy, true));
}

void lyrSelDupExecute(TMainForm &form, TMainAction &)
{
    lyrSplit(form, true);
}

void lyrSelNewExecute(TMainForm &form, TMainAction &)
{
    lyrSplit(form, false);
}

// ---- layers: clipping and transparency

void lyrClipUnderExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = layerEditWindow(form))
        markChanged(*w, w->doLayerClipping());
}

void lyrReleaseClipGroupExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = layerEditWindow(form))
        markChanged(*w, w->doReleaseClippingGroup());
}

void lyrMergeClipGroupExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = layerEditWindow(form))
        markChanged(*w, w->doBindClippingGroup());
}

void lyrClearAExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->fillLayerMask(0));
}

void lyrFillAExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->fillLayerMask(255));
}

void lyrInvertAExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->notLayerMask());
}

void lyrSel2AExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = localEditWindow(form);
    if (!w)
        return;
    TPaper &p = *w->paper;
    refreshChanged(*w, eventSelectCopyLayerMask(p, w->flowImage.get(), p.ActiveLayer(), -1, true));
}

void lyrProtectAExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = anyEditWindow(form);
    if (!w || !w->paper->isDrawProcNew())
        return;
    // Layer -1 and value -1: the active layer's protection toggled.
    markChanged(*w, eventLayerMaskProtected(*w->paper, -1, -1, true));
}

// ---- layers: merges

void lyrMergeDExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = layerEditWindow(form))
        markChanged(*w, w->bindLayerLower(int32_t(kLayerMergeVersion)));
}

// The merges of the visible layers pass their tp and version through unchanged.
void mergeVisible(TMainForm &form, int32_t tp, uint32_t version)
{
    if (TDrawWindow *w = layerEditWindow(form))
        refreshChanged(*w, eventBindLayerAll(*w->paper, w->flowImage.get(), tp, version, true));
}

void lyrMergeV2Execute(TMainForm &form, TMainAction &)
{
    mergeVisible(form, 1, kLayerMergeVersion);
}

void lyrMergeVExecute(TMainForm &form, TMainAction &)
{
    mergeVisible(form, 0, 1);
}

// ---- layers: flips, rotations, scaling, free transform

void layerCmd(TMainForm &form, ePaperCmd cmd)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->doLayerCmd(cmd));
}

void lyrFlipLRExecute(TMainForm &form, TMainAction &)
{
    layerCmd(form, ePaperCmd::cmdFlipLR);
}

void lyrFlipTBExecute(TMainForm &form, TMainAction &)
{
    layerCmd(form, ePaperCmd::cmdFlipTB);
}

void lyrRot180Execute(TMainForm &form, TMainAction &)
{
    layerCmd(form, ePaperCmd::cmdRot180);
}

void lyrRotate90(TMainForm &form, bool right)
{
    TDrawWindow *w = anyEditWindow(form);
    if (!w)
        return;
    TPaper &p = *w->paper;
    refreshChanged(*w, eventLayerRotate90(p, w->flowImage.get(), p.ActiveLayer(), right, true));
}

void lyrRot90Execute(TMainForm &form, TMainAction &)
{
    lyrRotate90(form, true);
}

void lyrRot270Execute(TMainForm &form, TMainAction &)
{
    lyrRotate90(form, false);
}

void lyrRotExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        refreshChanged(*w, w->doLayerRotate());
}

void lyrScaleExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        refreshChanged(*w, w->doLayerZoom());
}

void lyrTransExecute(TMainForm &form, TMainAction &)
{
    // The transform changes nothing until it is applied; its end marks the document.
    TDrawWindow *w = anyEditWindow(form);
    if (!w || !w->transformLayer())
        return;
    IToolForm &tool = form.toolForm();
    tool.UpdateNavigatorView();
    tool.UpdateOptionView(true);
}

// ---- layers: visibility

void viewCurLyrExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = localEditWindow(form))
        refreshChanged(*w, eventLayerVisOnly(*w->paper, w->paper->ActiveLayer(), true));
}

void viewAllLyrExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->doLayerVisAll(true));
}

void viewNoLyrExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        markChanged(*w, w->doLayerVisAll(false));
}

void viewFlipLyrExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = localEditWindow(form);
    if (!w)
        return;
    eventLayerVisFlip(*w->paper, w->paper->ActiveLayer(), true);
    refreshChanged(*w, true);
}

// ---- layers: trimming and properties

void lyrTrimOutExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = anyEditWindow(form);
    if (!w)
        return;
    TPaper &p = *w->paper;
    refreshChanged(*w, eventLayerCutOutside(p, w->flowImage.get(), p.ActiveLayer(), true));
}

// What the layer properties dialog can change of a layer.
struct SLayerLook
{
    QString title;
    uint8_t trans = 0;
    bool ditherEnable = false;
    uint8_t dither = 0;
    TLayerMode mode{};
    sPos viewPos;
    sSize imageSize;
    bool operator==(const SLayerLook &) const = default;
};

SLayerLook layerLook(const TPaper &paper)
{
    const CLayerData *ld = paper.getActiveLayerData();
    if (!ld)
        return {};
    SLayerLook look{ld->title,
                    ld->layerTrans(),
                    ld->layerDitherEnable(),
                    ld->layerDither(),
                    ld->layerMode(),
                    ld->viewPos,
                    {}};
    if (ld->imageTC)
        look.imageSize = {ld->imageTC->width(), ld->imageTC->height()};
    return look;
}

void lyrOptExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    const SLayerLook before = layerLook(*w->paper);
    if (w->doLayerInfoWin())
        markChanged(*w, !(layerLook(*w->paper) == before));
}

// ---- layers: links (no menu shows them)

void lyrGroup(TMainForm &form, bool in)
{
    TDrawWindow *w = layerEditWindow(form);
    if (!w)
        return;
    TPaper &p = *w->paper;
    refreshChanged(*w, eventLayerGroup(p, w->flowImage.get(), p.ActiveLayer(), in, true));
}

void lyrGroupIExecute(TMainForm &form, TMainAction &)
{
    lyrGroup(form, true);
}

void lyrGroupOExecute(TMainForm &form, TMainAction &)
{
    lyrGroup(form, false);
}

void lyrMergeGExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = layerEditWindow(form);
    if (!w || !canLayerGroupBind(*w->paper, w->paper->ActiveLayer()))
        return;
    TPaper &p = *w->paper;
    refreshChanged(*w, eventLayerGroupBind(p, w->flowImage.get(), p.ActiveLayer(),
                                           getActiveLayerGroupCount(p), true));
}

void lyrGroupDelExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = layerEditWindow(form);
    if (!w || !canGroupDelLayers(*w->paper, w->paper->ActiveLayer()))
        return;
    TPaper &p = *w->paper;
    refreshChanged(*w, eventGroupDelLayers(p, w->flowImage.get(), p.ActiveLayer(),
                                           getActiveLayerGroupCount(p), true));
}

constexpr SActionHandler kImageLayerHandlers[] = {
    {"ActImgSize", imgSizeExecute},
    {"ActImgTrim", imgTrimExecute},
    {"ActImgReso", imgResoExecute},
    {"ActImgCanvasCol", imgCanvasColExecute},
    {"ActImgFlipH", imgFlipHExecute},
    {"ActImgFlipV", imgFlipVExecute},
    {"ActImgRot90", imgRot90Execute},
    {"ActImgRot270", imgRot270Execute},
    {"ActImgRot180", imgRot180Execute},
    {"ActImgInvert", imgInvertExecute},
    {"ActLyrNew", lyrNewExecute},
    {"ActLyrDup", lyrDupExecute},
    {"ActLyrDel", lyrDelExecute},
    {"ActLyrSelDup", lyrSelDupExecute},
    {"ActLyrSelNew", lyrSelNewExecute},
    {"ActLyrClipUnder", lyrClipUnderExecute},
    {"ActLyrReleaseClipGroup", lyrReleaseClipGroupExecute},
    {"ActLyrMergeClipGroup", lyrMergeClipGroupExecute},
    {"ActLyrClearA", lyrClearAExecute},
    {"ActLyrFillA", lyrFillAExecute},
    {"ActLyrInvertA", lyrInvertAExecute},
    {"ActLyrSel2A", lyrSel2AExecute},
    {"ActLyrProtectA", lyrProtectAExecute},
    {"ActLyrMergeD", lyrMergeDExecute},
    {"ActLyrMergeV2", lyrMergeV2Execute},
    {"ActLyrMergeV", lyrMergeVExecute},
    {"actLyrFlipLR", lyrFlipLRExecute},
    {"actLyrFlipTB", lyrFlipTBExecute},
    {"ActLyrRot90", lyrRot90Execute},
    {"ActLyrRot270", lyrRot270Execute},
    {"actLyrRot180", lyrRot180Execute},
    {"ActLyrRot", lyrRotExecute},
    {"ActLyrScale", lyrScaleExecute},
    {"ActLyrTrans", lyrTransExecute},
    {"ActViewCurLyr", viewCurLyrExecute},
    {"ActViewAllLyr", viewAllLyrExecute},
    {"ActViewNoLyr", viewNoLyrExecute},
    {"ActViewFlipLyr", viewFlipLyrExecute},
    {"ActLyrTrimOut", lyrTrimOutExecute},
    {"ActLyrOpt", lyrOptExecute},
    {"ActLyrGroupI", lyrGroupIExecute},
    {"ActLyrGroupO", lyrGroupOExecute},
    {"ActLyrMergeG", lyrMergeGExecute},
    {"ActLyrGroupDel", lyrGroupDelExecute},
};

} // namespace

std::span<const SActionHandler> imageLayerActionHandlers()
{
    return kImageLayerHandlers;
}
