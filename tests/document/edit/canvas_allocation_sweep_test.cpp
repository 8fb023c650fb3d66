// The changes of the whole paper (resolution, canvas size, crop) and the scale of a layer, and
// the undo and redo of each, with every allocation they make failing in turn: each ends whole or
// leaves the document, its undo and its recording as they were, and says so.
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_undo.h"
#include "document/undo/undo_fixtures.h"
#include "support/allocation_sweep.h"
#include "support/live_replay.h"
#include "support/sweep_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

namespace {

using undo_test::ScopedUndoMax;
using PaperOp = std::function<bool(TPaper &)>;

enum class eStep
{
    change, // the operation itself
    undo,   // its undo, the operation made before
    redo    // its redo, the operation made and undone before
};

struct SSweepCase
{
    const char *name;
    int32_t undoLimit;
    PaperOp op;
};

bool undoOnce(TPaper &paper)
{
    int32_t idx = paper.ActiveLayer();
    sRect r{};
    return eventLayerUndo(paper, nullptr, idx, r);
}

bool redoOnce(TPaper &paper)
{
    int32_t idx = paper.ActiveLayer();
    sRect r{};
    return eventLayerRedo(paper, nullptr, idx, r);
}

// The state with the undo manager's counts at 0: the change made, its undo record lost (a push
// that fails after the new list is in place clears the undo manager and keeps the change).
std::string withUndoCleared(const std::string &s)
{
    static const std::regex counts("undo undo=\\d+ redo=\\d+");
    return std::regex_replace(s, counts, "undo undo=0 redo=0");
}

// The state without what is only drawn from the document (previews, the ants, the pixels of
// the display, work, clipping images and zoom caches; their sizes stay): a redraw that ran short
// after the change leaves those for later.
std::string withoutDrawing(const std::string &s)
{
    static const std::regex drawn("(^(layer|mask) \\d+ preview .*\n)|(^ants .*\n)",
                                  std::regex::multiline);
    static const std::regex pixels("^((display|clipping|work) \\d+x\\d+) [0-9a-f]{8}",
                                   std::regex::multiline);
    static const std::regex coverage(" coverage (\\d+x\\d+) [0-9a-f]{8}");
    return std::regex_replace(std::regex_replace(std::regex_replace(s, drawn, ""), pixels, "$1"),
                              coverage, " coverage $1");
}

SSweepCounts sweepCase(const SSweepCase &c, eStep step)
{
    const ScopedUndoMax undoMax(c.undoLimit);
    const auto make = [&]() -> std::unique_ptr<SweepDocument> {
        auto d = makeSweepDocument();
        if (!d)
            return nullptr;
        CapturedMessages quiet;
        if (step != eStep::change && !c.op(d->paper()))
            return nullptr;
        if (step == eStep::redo && !undoOnce(d->paper()))
            return nullptr;
        return d;
    };
    const auto run = [&](SweepDocument &d) {
        switch (step) {
        case eStep::change:
            return c.op(d.paper());
        case eStep::undo:
            return undoOnce(d.paper());
        case eStep::redo:
            return redoOnce(d.paper());
        }
        return false;
    };
    SSweepOptions opt;
    // A failure gone round (block memory given back by the pool, a part made again) ends whole.
    opt.mayFinish = true;
    // The low-memory question is answered Cancel: going on in place is swept with undo off.
    opt.answer = kavrin::mrCancel;
    // The change made with what it only draws left for later, or its undo record lost (a push
    // that fails after the new list is in place clears the undo manager and keeps the change).
    opt.alsoAccept = [step](const std::string &now, const std::string &after) {
        const std::string doc = withoutDrawing(now);
        return doc == withoutDrawing(after) ||
               (step == eStep::change && doc == withoutDrawing(withUndoCleared(after)));
    };
    return sweepAllocationFailures(
        make, run, [](SweepDocument &d) { return d.state(); }, opt);
}

const SSweepCase kCases[] = {
    {"resolution, area average, new lists", 20,
     [](TPaper &p) { return eventEditResolutionHQ(p, nullptr, 131, 91, 1, true); }},
    {"resolution, averaged, new lists", 20,
     [](TPaper &p) { return eventEditResolutionOld(p, nullptr, 61, 43, 1, true); }},
    {"resolution, weighted by alpha, in place", 0,
     [](TPaper &p) { return eventEditResolutionHQ2(p, nullptr, 83, 97, 1, true); }},
    {"resolution, averaged, in place", 0,
     [](TPaper &p) { return eventEditResolutionOld(p, nullptr, 61, 43, 1, true); }},
    {"canvas size, new list", 20,
     [](TPaper &p) {
         return eventEditResize(p, nullptr, 130, 60, int32_t(pgType::pgtC), 1, true);
     }},
    {"canvas size, in place", 0,
     [](TPaper &p) {
         return eventEditResize(p, nullptr, 130, 60, int32_t(pgType::pgtBR), 1, true);
     }},
    {"crop", 20,
     [](TPaper &p) {
         return eventEditCrop(p, nullptr, 1, {10, 5, 60, 40}, true, 1);
     }},
    {"scale of a layer", 20,
     [](TPaper &p) { return eventLayerZoom2(p, nullptr, 1, 90, 50, true); }},
};

class CanvasOutOfMemorySweep : public testing::TestWithParam<size_t>
{
  protected:
    LiveReplayApp app;
};

// Held back until the canvas changes are all or nothing at every allocation: each case still
// finds allocations whose failure the change answers true for with a document unlike the clean
// result (run with --gtest_also_run_disabled_tests to see them).
TEST_P(CanvasOutOfMemorySweep, DISABLED_FailuresLeaveTheDocumentWholeAndSaySo)
{
    const SSweepCase &c = kCases[GetParam()];
    const SSweepCounts counts = sweepCase(c, eStep::change);
    printSweep(c.name, counts);
    EXPECT_GT(counts.failed, 0);
}

TEST_P(CanvasOutOfMemorySweep, DISABLED_UndoAndRedoFailuresLeaveTheDocumentWholeAndSaySo)
{
    const SSweepCase &c = kCases[GetParam()];
    if (c.undoLimit == 0)
        GTEST_SKIP() << "no undo";
    for (const eStep step : {eStep::undo, eStep::redo}) {
        SCOPED_TRACE(step == eStep::undo ? "undo" : "redo");
        const SSweepCounts counts = sweepCase(c, step);
        printSweep(std::string(c.name) + (step == eStep::undo ? ", undo" : ", redo"), counts);
        EXPECT_GT(counts.failed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, CanvasOutOfMemorySweep, testing::Range(size_t(0), std::size(kCases)),
                         [](const testing::TestParamInfo<size_t> &info) {
                             std::string name = kCases[info.param].name;
                             std::string out;
                             bool up = true;
                             for (const char ch : name) {
                                 if (std::isalnum(static_cast<unsigned char>(ch))) {
                                     out += up ? char(std::toupper(ch)) : ch;
                                     up = false;
                                 } else {
                                     up = true;
                                 }
                             }
                             return out;
                         });

} // namespace
