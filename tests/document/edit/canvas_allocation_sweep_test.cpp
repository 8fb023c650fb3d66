// The changes of the whole paper (resolution, canvas size, crop) and the scale of a layer, and
// the undo and redo of each, with every allocation they make failing in turn: each ends whole or
// leaves the document, its undo and its recording as they were, and says so.
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "support/allocation_failure.h"
#include "support/document_state.h"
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

// A change of the paper's size whose thumbnails cannot be sized for memory stands, their drawing
// left for later: the next redraw of the layers' thumbnails draws them as the change with memory
// to spare did, at the new size, never blank for good.
TEST(CanvasOutOfMemory, ThumbnailsLeftForLaterComeBackWithTheNextRedraw)
{
    LiveReplayApp app;
    const SOperation cases[] = {
        {"image turned right",
         [](SweepDocument &d) { return EventEditRotate(d.paper(), d.flow(), true, true); }},
        {"canvas size",
         [](SweepDocument &d) {
             return eventEditResize(d.paper(), nullptr, 130, 60, int32_t(pgType::pgtC), 1, true);
         }},
        {"resolution, in place",
         [](SweepDocument &d) {
             return eventEditResolutionHQ2(d.paper(), nullptr, 83, 97, 1, false);
         }},
    };
    const auto thumbnails = [](TPaper &p) {
        QString out;
        for (int32_t i = 0; i < p.getLayerCount(); ++i)
            out += document_state::canvasText(*p.getLayerData(i)->previewTC) + QLatin1Char('\n');
        return out.toStdString();
    };
    for (const SOperation &c : cases) {
        SCOPED_TRACE(c.name);
        std::string drawn;
        int64_t allocations = 0;
        {
            const std::unique_ptr<SweepDocument> d = makeSweepDocument();
            ASSERT_TRUE(d);
            allocation_failure::arm(0);
            const bool ok = c.op(*d);
            allocations = allocation_failure::disarm().allocations;
            ASSERT_TRUE(ok);
            drawn = thumbnails(d->paper());
        }
        int leftForLater = 0;
        for (int64_t n = 1; n <= allocations; ++n) {
            const std::unique_ptr<SweepDocument> d = makeSweepDocument();
            ASSERT_TRUE(d);
            allocation_failure::arm(n);
            const bool ok = c.op(*d);
            const bool failed = allocation_failure::disarm().injected > 0;
            discardMemoryWarning();
            if (!ok || !failed || thumbnails(d->paper()) == drawn)
                continue;
            ++leftForLater;
            for (int32_t i = 0; i < d->paper().getLayerCount(); ++i)
                d->paper().getLayerData(i)->updatePreview();
            ASSERT_EQ(thumbnails(d->paper()), drawn) << "allocation " << n;
        }
        EXPECT_GT(leftForLater, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, CanvasOutOfMemorySweep, testing::Range(size_t(0), std::size(kCases)),
                         [](const testing::TestParamInfo<size_t> &info) {
                             return operation_sweep::caseName(kCases[info.param].name);
                         });

} // namespace canvas_allocation_sweep
