/*
 * Lists the lighting and floor functions in a constant table and hands it out as a span.
 */
#include "filters/algorithms/filter_catalogue.h"

#include "filters/algorithms/floor_filter.h"
#include "filters/algorithms/lighting_filter.h"

namespace {

// Must keep static storage, because findFilterEntry returns pointers into it.
const SFilterCatalogueEntry kEntries[] = {
    {"fltLighting", fltLighting, kFltObjComplexSize, eApplyRun::Bands},
    {"fltFloor", fltFloor, kFltFloorSize, eApplyRun::Bands},
    {"fltFloor2", fltFloor2, kFltFloorSize, eApplyRun::Bands},
};

} // namespace

std::span<const SFilterCatalogueEntry> filterCatalogueLighting()
{
    return kEntries;
}
