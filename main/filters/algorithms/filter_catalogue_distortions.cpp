#include "filters/algorithms/filter_catalogue.h"

#include "filters/algorithms/distortion_filters.h"
#include "filters/algorithms/generator_filters.h"
#include "filters/algorithms/texture_filters.h"

namespace {

const SFilterCatalogueEntry kEntries[] = {
    {"fltWave", fltWave, kFltObj2Size, eApplyRun::Bands},
    {"fltWave2", fltWave2, kFltObj2Size, eApplyRun::Bands},
    {"fltWave3", fltWave3, kFltObj2Size, eApplyRun::Bands},
    {"fltTwirl", fltTwirl, kFltObj2Size, eApplyRun::Bands},
    {"fltPolarCoordinates", fltPolarCoordinates, kFltObj2Size, eApplyRun::Bands},
    {"fltPolarCoordinates2", fltPolarCoordinates2, kFltObj2Size, eApplyRun::Bands},
    // With a selection each call looks up the source over the reach of its rows' footprints,
    // which turned is most of the layer whatever the rows.
    {"fltRotate", fltRotate, kFltObj2Size, eApplyRun::Whole},
    {"fltRotate2", fltRotate2, kFltObj2Size, eApplyRun::Whole},
    {"fltScale", fltScale, kFltObj4Size, eApplyRun::Bands},
    {"fltScale2", fltScale2, kFltObj4Size, eApplyRun::Bands},
    {"fltFlipHorizontal", fltFlipHorizontal, 0, eApplyRun::Bands},
    {"fltFlipVertical", fltFlipVertical, 0, eApplyRun::Bands},
    {"fltRotate180", fltRotate180, 0, eApplyRun::Bands},
    // Each call makes the noise of the whole effect rectangle (or tile) first.
    {"fltClouds", fltClouds, kFltObj4Size, eApplyRun::Whole},
    {"fltPlasma", fltPlasma, kFltObj4Size, eApplyRun::Whole},
    {"fltCloudsRocks", fltCloudsRocks, kFltObj6Size, eApplyRun::Whole},
    {"fltTiles", fltTiles, kFltObj4Size, eApplyRun::Bands},
    {"fltNoise", fltNoise, kFltObj4Size, eApplyRun::Bands},
    {"fltDiffuse", fltDiffuse, kFltObj4Size, eApplyRun::Bands},
    {"fltMosaic", fltMosaic, kFltObj2Size, eApplyRun::Bands},
    // Each call walks the dot spirals over the whole effect rectangle (at radius 1 on a page of
    // 4000 x 4000, a tenth of a second a call).
    {"fltColorHalftone", fltColorHalftone, kFltObj4Size, eApplyRun::Whole},
    {"fltCustom", fltCustom, kFltObjComplexSize, eApplyRun::Bands},
};

} // namespace

std::span<const SFilterCatalogueEntry> filterCatalogueDistortions()
{
    return kEntries;
}
