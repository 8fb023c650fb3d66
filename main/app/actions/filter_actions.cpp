#include "app/actions/filter_actions.h"

#include "app/actions/filter_view.h"
#include "app/mainform/main_form.h"
#include "document/edit/edit_ops.h"
#include "document/paper/paper.h"
#include "filters/commands/filter_commands.h"
#include "platform/desktop/keys.h"
#include "ui/colour/colour_model.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

void installFilterActionHooks()
{
    SFilterAppHooks hooks;
    // Opaque: the filters use the colours as they stand in the tool window, alpha aside.
    hooks.foregroundColor = [] {
        return colorPickerValueToColor32(mainForm().toolForm().ForegroundColor(), 255);
    };
    hooks.backgroundColor = [] {
        return colorPickerValueToColor32(mainForm().toolForm().BackgroundColor(), 255);
    };
    hooks.memoryError = [](TPaper &) { err_memHandler(); };
    hooks.stdError = [](TPaper &, const std::exception &e) { err_stdHandler(&e); };
    installFilterAppHooks(std::move(hooks));
}

namespace {

// Runs a filter command as the menu does: on w (nullptr: nothing) with its flow image, its active
// layer and noDialog; the main window owns the dialogs.
void runFilterOnWindow(FilterCommand cmd, TDrawWindow *w, QWidget *owner, bool noDialog)
{
    if (!w || !w->flowImage)
        return;
    CDrawWindowFilterView view(*w, owner);
    cmd(&view, *w->flowImage, w->paper->ActiveLayer(), noDialog);
}

// The handlers of one filter action, bound to its command at compile time.
template <FilterCommand Cmd>
void filterExecute(TMainForm &form, TMainAction &)
{
    runFilterOnWindow(Cmd, form.AC(), &form, false);
}

void filterRepeatExecute(TMainForm &form, TMainAction &)
{
    if (!hasLastFilter())
        return;
    // Alt held: the remembered filter's dialog, as its own menu item shows it; else its last
    // values without a dialog.
    runFilterOnWindow(repeatLastFilter, form.AC(), &form, !isKeyDown(VK_MENU));
}

#define KAVRIN_FILTER_ACTION(Name, Command) {Name, filterExecute<Command>}

constexpr SActionHandler kFilterHandlers[] = {
    {"ActFilterRepeat", filterRepeatExecute},
    // 色調補正
    KAVRIN_FILTER_ACTION("actFilterLevels4", doFilterLevels),
    KAVRIN_FILTER_ACTION("actFilterGamma4", doFilterColorBalance),
    KAVRIN_FILTER_ACTION("actFilterContrast4", doFilterBrightnessContrast),
    KAVRIN_FILTER_ACTION("actFilterHLS4", doFilterHueSaturation),
    KAVRIN_FILTER_ACTION("actFilterMono", doFilterGrayscale),
    KAVRIN_FILTER_ACTION("actFilterNega", doFilterInvert),
    KAVRIN_FILTER_ACTION("actFilterSolarization", doFilterSolarize),
    KAVRIN_FILTER_ACTION("actFilterMonotone", doFilterBinarize),
    KAVRIN_FILTER_ACTION("actFilterPoster4", doFilterPosterize),
    KAVRIN_FILTER_ACTION("actFilterGradateMap", doFilterGradientMap),
    // ぼかし・シャープ
    KAVRIN_FILTER_ACTION("actFilterBlur", doFilterBlur),
    KAVRIN_FILTER_ACTION("actFilterBlurStrong", doFilterBlurMore),
    KAVRIN_FILTER_ACTION("actFilterBlurMove4", doFilterMotionBlur),
    KAVRIN_FILTER_ACTION("actFilterBlurZoom", doFilterRadialBlur),
    KAVRIN_FILTER_ACTION("actFilterGauss", doFilterGaussianBlur),
    KAVRIN_FILTER_ACTION("actFilterSharp4", doFilterSharpen),
    KAVRIN_FILTER_ACTION("actFilterSharpStrong4", doFilterSharpenMore),
    KAVRIN_FILTER_ACTION("actFilterSharpCustom4", doFilterSharpenCustom),
    // 描画
    KAVRIN_FILTER_ACTION("actFilterCloud", doFilterClouds),
    KAVRIN_FILTER_ACTION("actFilterCloud2", doFilterClouds2),
    KAVRIN_FILTER_ACTION("actFilterRock", doFilterCloudsRocks),
    KAVRIN_FILTER_ACTION("actFilterPlasma", doFilterPlasma),
    KAVRIN_FILTER_ACTION("actFilterTile", doFilterTiles),
    KAVRIN_FILTER_ACTION("actFilterFloor", doFilterFloor),
    KAVRIN_FILTER_ACTION("actFilterLighting", doFilterLighting),
    // 変形
    KAVRIN_FILTER_ACTION("actFilterTwist", doFilterTwirl),
    KAVRIN_FILTER_ACTION("actFilterWave", doFilterWave),
    KAVRIN_FILTER_ACTION("actFilterPolar", doFilterPolarCoordinates),
    KAVRIN_FILTER_ACTION("actFilterFlipLR", doFilterFlipHorizontal),
    KAVRIN_FILTER_ACTION("actFilterFlipTB", doFilterFlipVertical),
    KAVRIN_FILTER_ACTION("actFilterRot180", doFilterRotate180),
    KAVRIN_FILTER_ACTION("actFilterRotate4", doFilterRotate),
    KAVRIN_FILTER_ACTION("actFilterZoom4", doFilterScale),
    // the menu's tail
    KAVRIN_FILTER_ACTION("actFilterNoise4", doFilterNoise),
    KAVRIN_FILTER_ACTION("actFilterDifuse", doFilterDiffuse),
    KAVRIN_FILTER_ACTION("actFilterMosaic4", doFilterMosaic),
    KAVRIN_FILTER_ACTION("actFilterMedian4", doFilterMedian),
    KAVRIN_FILTER_ACTION("actFilterEmboss4", doFilterEmboss),
    KAVRIN_FILTER_ACTION("actFilterFindEdge", doFilterFindEdges),
    KAVRIN_FILTER_ACTION("actFilterHalftone", doFilterColorHalftone),
    KAVRIN_FILTER_ACTION("actFilterCustom55", doFilterCustom),
};

#undef KAVRIN_FILTER_ACTION

} // namespace

std::span<const SActionHandler> filterActionHandlers()
{
    return kFilterHandlers;
}
