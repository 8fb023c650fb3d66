// The changes of the whole paper (resolution, canvas size, crop) and the scale of a layer, and
// the undo and redo of each, with every allocation they make failing in turn: each ends whole or
// leaves the document, its undo and its recording as they were, and says so.
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "support/live_replay.h"
#include "support/operation_sweep.h"

#include <gtest/gtest.h>

// Named: the test sources are compiled together, and their unnamed namespaces with them.
namespace canvas_allocation_sweep {

using operation_sweep::SOperation;

const SOperation kCases[] = {
    {"resolution, area average, new lists",
     [](SweepDocument &d) { return eventEditResolutionHQ(d.paper(), nullptr, 131, 91, 1, true); }},
    {"resolution, averaged, new lists",
     [](SweepDocument &d) { return eventEditResolutionOld(d.paper(), nullptr, 61, 43, 1, true); }},
    {"resolution, weighted by alpha, in place",
     [](SweepDocument &d) { return eventEditResolutionHQ2(d.paper(), nullptr, 83, 97, 1, true); },
     nullptr, 0},
    {"resolution, averaged, in place",
     [](SweepDocument &d) { return eventEditResolutionOld(d.paper(), nullptr, 61, 43, 1, true); },
     nullptr, 0},
    {"canvas size, new list",
     [](SweepDocument &d) {
         return eventEditResize(d.paper(), nullptr, 130, 60, int32_t(pgType::pgtC), 1, true);
     }},
    {"canvas size, in place",
     [](SweepDocument &d) {
         return eventEditResize(d.paper(), nullptr, 130, 60, int32_t(pgType::pgtBR), 1, true);
     },
     nullptr, 0},
    {"crop",
     [](SweepDocument &d) { return eventEditCrop(d.paper(), nullptr, 1, {10, 5, 60, 40}, true, 1); }},
    {"scale of a layer",
     [](SweepDocument &d) { return eventLayerZoom2(d.paper(), nullptr, 1, 90, 50, true); }},
};

class CanvasOutOfMemorySweep : public testing::TestWithParam<size_t>
{
  protected:
    LiveReplayApp app;
};

TEST_P(CanvasOutOfMemorySweep, FailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepChange(kCases[GetParam()]);
}

TEST_P(CanvasOutOfMemorySweep, UndoAndRedoFailuresLeaveTheDocumentWholeAndSaySo)
{
    const SOperation &c = kCases[GetParam()];
    if (c.undoLimit == 0)
        GTEST_SKIP() << "no undo";
    operation_sweep::sweepUndoAndRedo(c);
}

INSTANTIATE_TEST_SUITE_P(, CanvasOutOfMemorySweep, testing::Range(size_t(0), std::size(kCases)),
                         [](const testing::TestParamInfo<size_t> &info) {
                             return operation_sweep::caseName(kCases[info.param].name);
                         });

} // namespace canvas_allocation_sweep
