// The allocation failure sweep of a document operation and of its undo and redo, on the sweep
// document (sweep_document.h): the ends a failure may leave besides the states before and after,
// and the whole state compared.
#pragma once

#include "document/edit/layer_undo.h"
#include "document/transform/select_transform.h"
#include "document/undo/undo_fixtures.h"
#include "support/allocation_sweep.h"
#include "support/state_ends.h"
#include "support/sweep_document.h"

#include <cctype>
#include <functional>
#include <regex>
#include <string>

namespace operation_sweep {

using DocOp = std::function<bool(SweepDocument &)>;

enum class eStep
{
    change, // the operation itself
    undo,   // its undo, the operation made before
    redo    // its redo, the operation made and undone before
};

struct SOperation
{
    const char *name;
    DocOp op;
    // Made on the fresh document before the operation (a transform started, a mask added).
    DocOp prepare = nullptr;
    // The undo limit; 0 runs the operation without undo (in place where it has that way).
    int32_t undoLimit = 20;
    // The operation records no step of undo of its own (the end of a cancelled transform).
    bool noUndo = false;
};

inline bool undoOnce(SweepDocument &d)
{
    int32_t idx = d.paper().ActiveLayer();
    sRect r{};
    return eventLayerUndo(d.paper(), d.flow(), idx, r);
}

inline bool redoOnce(SweepDocument &d)
{
    int32_t idx = d.paper().ActiveLayer();
    sRect r{};
    return eventLayerRedo(d.paper(), d.flow(), idx, r);
}

using state_ends::withUndoCleared;
using state_ends::withoutDrawing;

// The state with the other list of the undo manager empty: the step taken, the record it hands
// to the other list lost (an undo then cannot be redone, a redo not undone).
inline std::string withOtherListLost(const std::string &s, eStep step)
{
    static const std::regex redoCount("(undo undo=\\d+) redo=\\d+"), undoCount("undo undo=\\d+"),
        redoRecords("^redo record .*\n", std::regex::multiline),
        undoRecords("^undo record .*\n", std::regex::multiline);
    return step == eStep::undo
               ? std::regex_replace(std::regex_replace(s, redoRecords, ""), redoCount, "$1 redo=0")
               : std::regex_replace(std::regex_replace(s, undoRecords, ""), undoCount, "undo undo=0");
}

// The whole state, whether a free transform is pending, and whether the work image holds the
// pixels of the layer it says it holds: a work image left half loaded yet marked as its layer's
// would copy stale pixels into the layer with the next stroke.
inline std::string sweptState(SweepDocument &d)
{
    std::string s = d.state();
    if (d.paper().FFreeTransformer)
        s += "transform pending\n";
    const std::string stale = d.flow() ? staleWorkImage(d.paper(), *d.flow()) : std::string();
    return s + "work image " + (stale.empty() ? std::string("sound") : stale) + "\n";
}

// commandCatches: a std::bad_alloc leaving the operation is caught by the command runner.
// passOn: the warnings and questions go on to the boxes installed before (the program's own).
inline SSweepCounts sweepOperation(const SOperation &c, eStep step, bool commandCatches = false,
                                   allocation_failure::eFailMode mode =
                                       allocation_failure::eFailMode::once,
                                   bool passOn = false)
{
    const undo_test::ScopedUndoMax undoMax(c.undoLimit);
    const auto make = [&]() -> std::unique_ptr<SweepDocument> {
        auto d = makeSweepDocument();
        if (!d)
            return nullptr;
        CapturedMessages quiet;
        if (c.prepare && !c.prepare(*d))
            return nullptr;
        if (step != eStep::change && !c.op(*d))
            return nullptr;
        if (step == eStep::redo && !undoOnce(*d))
            return nullptr;
        return d;
    };
    const auto run = [&](SweepDocument &d) {
        switch (step) {
        case eStep::change:
            return c.op(d);
        case eStep::undo:
            return undoOnce(d);
        case eStep::redo:
            return redoOnce(d);
        }
        return false;
    };
    SSweepOptions opt;
    opt.commandCatches = commandCatches;
    opt.mode = mode;
    opt.passOn = passOn;
    // A change that failed and was made again is undone and redone like the one that never failed.
    if (step == eStep::change && c.undoLimit > 0 && !c.noUndo) {
        opt.undo = [](void *d) { return undoOnce(*static_cast<SweepDocument *>(d)); };
        opt.redo = [](void *d) { return redoOnce(*static_cast<SweepDocument *>(d)); };
    }
    // A failure gone round (block memory given back by the pool, a part made again) ends whole.
    opt.mayFinish = true;
    // The low-memory question is answered Cancel: going on in place is swept with undo off.
    opt.answer = kavrin::mrCancel;
    // The change made with what it only draws left for later, or with a record of undo lost.
    opt.alsoAccept = [step](const std::string &now, const std::string &after) {
        const std::string doc = withoutDrawing(now);
        return doc == withoutDrawing(after) ||
               doc == withoutDrawing(withUndoCleared(after, false)) ||
               doc == withoutDrawing(withUndoCleared(after, true)) ||
               (step != eStep::change && doc == withoutDrawing(withOtherListLost(after, step)));
    };
    // Refused, with what it only draws (the work image's load among it) left for later, or with
    // the work image left loaded with the active layer the operation painted through.
    opt.alsoAcceptBefore = [](const std::string &now, const std::string &before) {
        return withoutDrawing(now) == withoutDrawing(before) ||
               (state_ends::workOnActiveLayer(now) &&
                withoutDrawing(now) == withoutDrawing(state_ends::withWorkOf(before, now)));
    };
    return sweepAllocationFailures(make, run, sweptState, opt);
}

// The change, then its undo and redo, swept; the counts printed under the operation's name.
inline void sweepChange(const SOperation &c, bool commandCatches = false)
{
    const SSweepCounts counts = sweepOperation(c, eStep::change, commandCatches);
    printSweep(c.name, counts);
    EXPECT_GT(counts.failed, 0);
}

inline void sweepUndoAndRedo(const SOperation &c, bool commandCatches = false)
{
    for (const eStep step : {eStep::undo, eStep::redo}) {
        SCOPED_TRACE(step == eStep::undo ? "undo" : "redo");
        const SSweepCounts counts = sweepOperation(c, step, commandCatches);
        printSweep(std::string(c.name) + (step == eStep::undo ? ", undo" : ", redo"), counts);
        EXPECT_GT(counts.failed, 0);
    }
}

// A test name from an operation's name: "canvas size, in place" → "CanvasSizeInPlace".
inline std::string caseName(const char *name)
{
    std::string out;
    bool up = true;
    for (const char *p = name; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (std::isalnum(ch)) {
            out += up ? char(std::toupper(ch)) : char(ch);
            up = false;
        } else {
            up = true;
        }
    }
    return out;
}

} // namespace operation_sweep
