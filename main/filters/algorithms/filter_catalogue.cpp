/*
 * Joins the three groups' tables into one list and searches them in group order, by name or by
 * function pointer; the first match wins.
 */
#include "filters/algorithms/filter_catalogue.h"

std::vector<SFilterCatalogueEntry> filterCatalogue()
{
    std::vector<SFilterCatalogueEntry> all;
    for (auto group : {filterCatalogueAdjustments(), filterCatalogueDistortions(),
                       filterCatalogueLighting()})
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

const SFilterCatalogueEntry *findFilterEntry(std::string_view name)
{
    // Each group is a span copied by value, but its entries live in a static table, so the
    // returned pointer outlives the loop.
    for (auto group : {filterCatalogueAdjustments(), filterCatalogueDistortions(),
                       filterCatalogueLighting()})
        for (const SFilterCatalogueEntry &e : group)
            if (name == e.name)
                return &e;
    return nullptr;
}

bool appliesInBands(fptrFilter4 fn)
{
    for (auto group :
         {filterCatalogueAdjustments(), filterCatalogueDistortions(), filterCatalogueLighting()})
        for (const SFilterCatalogueEntry &e : group)
            if (e.fn == fn)
                return e.apply == eApplyRun::Bands;
    return false;
}
