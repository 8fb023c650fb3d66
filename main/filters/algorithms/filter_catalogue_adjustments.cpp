#include "filters/algorithms/adjustment_filters.h"
#include "filters/algorithms/blur_filters.h"
#include "filters/algorithms/filter_catalogue.h"
#include "filters/algorithms/median_filter.h"
#include "filters/algorithms/sharpen_filters.h"

namespace {

const SFilterCatalogueEntry kEntries[] = {
    {"fltBlur", fltBlur, 0, eApplyRun::Bands},
    {"fltBlur2", fltBlur2, 0, eApplyRun::Bands},
    {"fltBlurMore", fltBlurMore, 0, eApplyRun::Bands},
    {"fltBlurMore2", fltBlurMore2, 0, eApplyRun::Bands},
    {"fltGaussianBlur", fltGaussianBlur, kFltObj2Size, eApplyRun::Bands},
    // Each pass works on the destination grown by its own reach and reads the pass before it
    // up to twice that far: near the destination's edges a pass reads pixels the one before
    // did not write, so the result there depends on where the destination ends.
    {"fltMotionBlur", fltMotionBlur, kFltObj2Size, eApplyRun::Whole},
    {"fltRadialBlur", fltRadialBlur, kFltObj2Size, eApplyRun::Whole},
    {"fltMedian", fltMedian, kFltObj2Size, eApplyRun::Bands},
    {"fltSharpen", fltSharpen, 0, eApplyRun::Bands},
    {"fltSharpenMore", fltSharpenMore, 0, eApplyRun::Bands},
    {"fltSharpenCustom", fltSharpenCustom, kFltObj2Size, eApplyRun::Bands},
    {"fltFindEdges", fltFindEdges, 0, eApplyRun::Bands},
    {"fltEmboss", fltEmboss, kFltObj4Size, eApplyRun::Bands},
    {"fltLevels", fltLevels, kFltObj6Size, eApplyRun::Bands},
    {"fltHueSaturation", fltHueSaturation, kFltObj4Size, eApplyRun::Bands},
    {"fltBrightnessContrast", fltBrightnessContrast, kFltObj4Size, eApplyRun::Bands},
    {"fltColorBalance", fltColorBalance, kFltObj4Size, eApplyRun::Bands},
    {"fltPosterize", fltPosterize, kFltObj2Size, eApplyRun::Bands},
    {"fltBinarize", fltBinarize, kFltObj2Size, eApplyRun::Bands},
    {"fltInvert", fltInvert, 0, eApplyRun::Bands},
    {"fltGrayscale", fltGrayscale, 0, eApplyRun::Bands},
    {"fltSolarize", fltSolarize, 0, eApplyRun::Bands},
    {"fltGradientMap", fltGradientMap, kFltObjGradientMapSize, eApplyRun::Bands},
    {"fltAlphaViaDensity", fltAlphaViaDensity, kFltObj2Size, eApplyRun::Bands},
};

} // namespace

std::span<const SFilterCatalogueEntry> filterCatalogueAdjustments()
{
    return kEntries;
}
