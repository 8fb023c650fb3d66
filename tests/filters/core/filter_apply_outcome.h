// What one apply of a catalogue filter through the core leaves, for the tests that hold one way
// of running it (in bands, with its progress shown) to another.
#pragma once

#include "filters/algorithms/filter_catalogue.h"
#include "filters/core/filter_core.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/filter_default_record.h"
#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace filtertest {

// The core's entry for rec's kind of record.
inline bool applyRecord(CFlt4Core &core, const SFilterCatalogueEntry &e, const SDefaultRecord &rec)
{
    constexpr uint8_t kCode = 1; // the fake host records any code
    switch (e.recordSize) {
    case 0:
        return core.EventFilter(kCode);
    case kFltObj2Size:
        return core.EventFilter(kCode, *static_cast<const sFltObj2 *>(rec.argp));
    case kFltObj4Size:
        return core.EventFilter(kCode, *static_cast<const sFltObj4 *>(rec.argp));
    case kFltObj6Size:
        return core.EventFilter(kCode, *static_cast<const sFltObj6 *>(rec.argp));
    case kFltObjComplexSize:
        return core.EventFilter(kCode, rec.complex);
    case kFltFloorSize:
        return core.EventFilter(kCode, rec.floor);
    default:
        return core.Filter(rec.argp, e.recordSize, nullptr);
    }
}

// The apply's answer, a copy of the layer, the events and undo records it made, and where it left
// the process-wide generator.
struct SApplyOutcome
{
    bool ok = false;
    std::unique_ptr<CBlockVMTC> layer;
    size_t events = 0, undo = 0;
    uint32_t randSeed = 0;

    void take(bool answer, const FakeFilterHost &host)
    {
        ok = answer;
        layer = std::make_unique<CBlockVMTC>(*host.layers[0].image);
        events = host.events.size(), undo = host.undo.size();
        randSeed = gRandSeed;
    }
};

// The two applies left the same bytes, events, undo records and generator.
inline void expectSameOutcome(const SApplyOutcome &a, const SApplyOutcome &b)
{
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(firstDifference(*a.layer, *b.layer), "");
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.undo, b.undo);
    EXPECT_EQ(a.randSeed, b.randSeed);
}

// Every catalogue filter that applies by run has a case among covered.
inline void expectEveryFilterCovered(eApplyRun run, const std::set<std::string> &covered)
{
    for (const SFilterCatalogueEntry &e : filterCatalogue())
        if (e.apply == run) {
            EXPECT_EQ(covered.count(e.name), 1u) << e.name << " has no case";
        }
}

} // namespace filtertest
