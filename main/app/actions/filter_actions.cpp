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
template <FilterCommand Cmd> void filterExecute(TMainForm &form, TMainAction &)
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

constexpr SActionHandler kFilterHandlers[] = {
    {"ActFilterRepeat", filterRepeatExecute},
    // 色調補正
    {"actFilterLevels4", filterExecute<doFilterLevels>},
    {"actFilterGamma4", filterExecute<doFilterColorBalance>},
    {"actFilterContrast4", filterExecute<doFilterBrightnessContrast>},
    {"actFilterHLS4", filterExecute<doFilterHueSaturation>},
    {"actFilterMono", filterExecute<doFilterGrayscale>},
    {"actFilterNega", filterExecute<doFilterInvert>},
    {"actFilterSolarization", filterExecute<doFilterSolarize>},
    {"actFilterMonotone", filterExecute<doFilterBinarize>},
    {"actFilterPoster4", filterExecute<doFilterPosterize>},
    {"actFilterGradateMap", filterExecute<doFilterGradientMap>},
    // ぼかし・シャープ
    {"actFilterBlur", filterExecute<doFilterBlur>},
    {"actFilterBlurStrong", filterExecute<doFilterBlurMore>},
    {"actFilterBlurMove4", filterExecute<doFilterMotionBlur>},
    {"actFilterBlurZoom", filterExecute<doFilterRadialBlur>},
    {"actFilterGauss", filterExecute<doFilterGaussianBlur>},
    {"actFilterSharp4", filterExecute<doFilterSharpen>},
    {"actFilterSharpStrong4", filterExecute<doFilterSharpenMore>},
    {"actFilterSharpCustom4", filterExecute<doFilterSharpenCustom>},
    // 描画
    {"actFilterCloud", filterExecute<doFilterClouds>},
    {"actFilterCloud2", filterExecute<doFilterClouds2>},
    {"actFilterRock", filterExecute<doFilterCloudsRocks>},
    {"actFilterPlasma", filterExecute<doFilterPlasma>},
    {"actFilterTile", filterExecute<doFilterTiles>},
    {"actFilterFloor", filterExecute<doFilterFloor>},
    {"actFilterLighting", filterExecute<doFilterLighting>},
    // 変形
    {"actFilterTwist", filterExecute<doFilterTwirl>},
    {"actFilterWave", filterExecute<doFilterWave>},
    {"actFilterPolar", filterExecute<doFilterPolarCoordinates>},
    {"actFilterFlipLR", filterExecute<doFilterFlipHorizontal>},
    {"actFilterFlipTB", filterExecute<doFilterFlipVertical>},
    {"actFilterRot180", filterExecute<doFilterRotate180>},
    {"actFilterRotate4", filterExecute<doFilterRotate>},
    {"actFilterZoom4", filterExecute<doFilterScale>},
    // the menu's tail
    {"actFilterNoise4", filterExecute<doFilterNoise>},
    {"actFilterDifuse", filterExecute<doFilterDiffuse>},
    {"actFilterMosaic4", filterExecute<doFilterMosaic>},
    {"actFilterMedian4", filterExecute<doFilterMedian>},
    {"actFilterEmboss4", filterExecute<doFilterEmboss>},
    {"actFilterFindEdge", filterExecute<doFilterFindEdges>},
    {"actFilterHalftone", filterExecute<doFilterColorHalftone>},
    {"actFilterCustom55", filterExecute<doFilterCustom>},
};

} // namespace

std::span<const SActionHandler> filterActionHandlers()
{
    return kFilterHandlers;
}
