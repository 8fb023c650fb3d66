// The allocation failure sweep: an operation run on a fresh fixture once for every allocation it
// makes, that allocation failing (allocation_failure.h), until a run completes with no failure
// made. After each run that met a failure:
// - no exception left the operation;
// - the whole state is the state before (the operation answered false and the person was told,
//   by a warning or by the low-memory question), or, where the operation finishes what it
//   started, the state of the run without failure (and the answer of that run), or a third end
//   the test accepts (with a warning);
// - after a failure, the same operation run again without one works and gives the same state as
//   the run without failure.
// Every fault found is a test failure naming the allocation; the counts are returned so that the
// test can print them.
//
// The operation runs as the event dispatch runs a handler: the memory warning it noted is shown
// once it has returned, while the failure is still armed (a lasting shortage leaves it noted, and
// it is shown once memory is back). Where the options give an undo and a redo, the run that met a
// failure and was run again is also undone and redone, and each state compared with the same
// round trip after the run without failure.
//
// By default every allocation up to SSweepOptions::dense is tried, then about
// SSweepOptions::spread more spread over the rest; KAVRIN_SWEEP_FULL=1 tries every one.
#pragma once

#include "platform/desktop/messages.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

struct SSweepOptions
{
    allocation_failure::eFailMode mode = allocation_failure::eFailMode::once;
    // A failure may leave the state of the run without failure (an operation that goes round a
    // failure, or one that finishes what it started).
    bool mayFinish = false;
    // The answer to every question the operation asks (the low-memory question among them).
    int answer = kavrin::mrOk;
    // Allocations tried one by one, and then how many more spread over the rest.
    int64_t dense = 200;
    int64_t spread = 100;
    // Faults reported one by one; the rest are counted.
    int reported = 5;
    // What the warning of a failure says: the memory warnings say it, or an operation's own words
    // where it has them for the shortage (a merge that could not resize its layer, a layer that
    // could not be made, an undo that failed).
    QRegularExpression warning{QStringLiteral(
        "メモリ不足|レイヤ結合ができませんでした|レイヤの初期化に失敗|アンドゥに失敗")};
    // A std::bad_alloc leaving the operation is caught by the command that ran it, which warns
    // (as the program's command runner does); the state it leaves must still be whole.
    bool commandCatches = false;
    // A third end a failure may leave, with a warning, besides the states before and after
    // (given the state found and the state after, or the state before): for example the change
    // made and its undo record lost, or the change refused with what it only draws left for later.
    std::function<bool(const std::string &now, const std::string &after)> alsoAccept;
    std::function<bool(const std::string &now, const std::string &before)> alsoAcceptBefore;
    // The warnings and questions go on to the handlers installed before the sweep (the program's
    // own boxes, answered by the test) once they are recorded.
    bool passOn = false;
    // The operation sends its input through the application's dispatch, which shows a warning
    // once each handler has returned: a box during the operation is no box where memory failed.
    bool throughDispatch = false;
    // The undo and redo of the operation's change, for the round trip after a failure.
    std::function<bool(void *fixture)> undo, redo;
};

struct SSweepCounts
{
    int64_t allocations = 0; // of the run without failure
    int64_t tried = 0;       // runs with one armed
    int64_t failed = 0;      // runs that met their failure
    int64_t leftBefore = 0;  // of those, the ones that left the state before
    int64_t leftAfter = 0;   // and those that left the state after
    int64_t leftOther = 0;   // and those that left the third end the options accept
    int64_t faults = 0;      // runs that broke a rule

    std::string text() const
    {
        std::ostringstream s;
        s << allocations << " allocations, " << tried << " tried, " << failed
          << " met their failure: " << leftBefore << " left the state before, " << leftAfter
          << " the state after, ";
        if (leftOther)
            s << leftOther << " the third end, ";
        s << faults << " faults";
        return s.str();
    }
};

namespace allocation_sweep {

inline bool sweepFull()
{
    const char *s = std::getenv("KAVRIN_SWEEP_FULL");
    return s && *s && std::string(s) != "0";
}

// The first line where two states differ.
inline std::string firstDifference(const std::string &got, const std::string &want)
{
    std::istringstream g(got), w(want);
    std::string a, b;
    for (int line = 1;; ++line) {
        const bool moreA = bool(std::getline(g, a)), moreB = bool(std::getline(w, b));
        if (!moreA && !moreB)
            return "no difference";
        if (!moreA || !moreB || a != b)
            return "first difference, line " + std::to_string(line) +
                   ":\n  found:    " + (moreA ? a : "(the end)") +
                   "\n  expected: " + (moreB ? b : "(the end)");
    }
}

inline const std::string kShortOfMemory = "std::bad_alloc";

// The operation run; whether it threw, and what. shownDuring, when given, receives the warnings
// shown while the operation ran, before it returned: a box built where memory failed.
template <class Fixture, class Op>
bool runCaught(Op &op, Fixture &f, bool &ok, std::string &threw,
               const CapturedMessages *messages = nullptr, QStringList *shownDuring = nullptr)
{
    try {
        ok = op(f);
        if (messages && shownDuring)
            *shownDuring = messages->warnings;
        flushMemoryWarning();
        return true;
    } catch (const std::bad_alloc &) {
        threw = kShortOfMemory;
    } catch (const std::exception &e) {
        threw = e.what();
    } catch (...) {
        threw = "an exception";
    }
    ok = false;
    return false;
}

} // namespace allocation_sweep

// make() answers a fresh fixture (a std::unique_ptr), operation(fixture) runs the operation and
// answers whether it did its work, state(fixture) answers the whole state as text.
template <class Make, class Op, class State>
SSweepCounts sweepAllocationFailures(Make make, Op operation, State state,
                                     const SSweepOptions &opt = {})
{
    using namespace allocation_failure;
    using namespace allocation_sweep;
    SSweepCounts counts;
    const auto fault = [&](int64_t n, const std::string &what) {
        if (++counts.faults <= opt.reported)
            ADD_FAILURE() << "allocation " << n << " of " << counts.allocations
                          << " failing: " << what;
    };

    // A warning an earlier test left noted is not this operation's.
    discardMemoryWarning();
    // The run without failure: what every other must come to, and how many allocations it makes.
    std::string after, afterUndo, afterRedo;
    bool cleanAnswer = false;
    {
        auto f = make();
        if (!f) {
            ADD_FAILURE() << "the fixture could not be made";
            return counts;
        }
        CapturedMessages messages(opt.passOn, CapturedMessages::eMemoryWarnings::deferred);
        messages.answer = opt.answer;
        std::string threw;
        arm(0);
        const bool ran = runCaught(operation, *f, cleanAnswer, threw);
        counts.allocations = disarm().allocations;
        if (!ran) {
            ADD_FAILURE() << "the operation threw with memory to spare: " << threw;
            return counts;
        }
        if (!cleanAnswer || !messages.warnings.isEmpty()) {
            ADD_FAILURE() << "the operation failed with memory to spare: "
                          << messages.warnings.join(QStringLiteral(" / ")).toStdString();
            return counts;
        }
        after = state(*f);
        if (opt.undo && opt.redo) {
            afterUndo = opt.undo(f.get()) ? state(*f) : "the undo failed";
            afterRedo = opt.redo(f.get()) ? state(*f) : "the redo failed";
        }
    }
    // Undone and redone after a failure, the fixture must come where the run without one came.
    const auto roundTrip = [&](auto &f, int64_t n) {
        if (!opt.undo || !opt.redo)
            return;
        const std::string undone = opt.undo(&f) ? state(f) : "the undo failed";
        if (undone != afterUndo)
            fault(n, "undone after the failure, the state differs: " +
                         firstDifference(undone, afterUndo));
        const std::string redone = opt.redo(&f) ? state(f) : "the redo failed";
        if (redone != afterRedo)
            fault(n, "redone after the failure, the state differs: " +
                         firstDifference(redone, afterRedo));
    };

    const bool full = sweepFull();
    const int64_t stride =
        std::max<int64_t>(1, (counts.allocations - opt.dense) / std::max<int64_t>(1, opt.spread));
    const int64_t limit = 4 * counts.allocations + 1000;
    for (int64_t n = 1;; n += (full || n < opt.dense) ? 1 : stride) {
        if (n > limit) {
            ADD_FAILURE() << "allocation " << n << " still fails: the sweep does not end";
            break;
        }
        auto f = make();
        if (!f) {
            ADD_FAILURE() << "the fixture could not be made";
            break;
        }
        const std::string before = state(*f);
        CapturedMessages messages(opt.passOn, CapturedMessages::eMemoryWarnings::deferred);
        messages.answer = opt.answer;
        bool ok = false;
        std::string threw;
        arm(n, opt.mode);
        QStringList shownDuring;
        const bool ran = runCaught(operation, *f, ok, threw, &messages, &shownDuring);
        const SArmedRun run = disarm();
        // Memory back: a warning a lasting shortage held back is shown now.
        flushMemoryWarning();
        ++counts.tried;
        const std::string now = state(*f);
        if (run.injected == 0) {
            // Past the last allocation: the run is whole.
            if (!ran || ok != cleanAnswer || now != after)
                fault(n, "a run without failure differs from the first: " +
                             firstDifference(now, after));
            break;
        }
        ++counts.failed;
        // Nothing below the window opens a box where memory failed: it is noted, and shown once
        // the operation has returned, once for the shortage.
        if (!opt.throughDispatch && !shownDuring.filter(opt.warning).isEmpty())
            fault(n, "a box was built while the operation ran short: " +
                         shownDuring.join(QStringLiteral(" / ")).toStdString());
        else if (messages.warnings.filter(opt.warning).size() > 1)
            fault(n, "one shortage, several boxes: " +
                         messages.warnings.join(QStringLiteral(" / ")).toStdString());
        // Caught by the command, with its warning.
        const bool caught = !ran && opt.commandCatches && threw == kShortOfMemory;
        if (!ran && !caught) {
            fault(n, "the operation threw: " + threw);
            continue;
        }
        if (now == after && opt.mayFinish) {
            ++counts.leftAfter;
            if (ok != cleanAnswer)
                fault(n, "the operation finished, and answered that it failed");
            roundTrip(*f, n);
            continue;
        }
        const bool told = caught || !messages.warnings.filter(opt.warning).isEmpty() ||
                          !messages.questions.filter(opt.warning).isEmpty();
        if (now != before && ((opt.alsoAccept && opt.alsoAccept(now, after)) ||
                              (opt.alsoAcceptBefore && opt.alsoAcceptBefore(now, before)))) {
            ++counts.leftOther;
            if (!told)
                fault(n, "the operation lost part of its work without a word: " + firstDifference(now, after));
            continue;
        }
        if (now != before) {
            fault(n, std::string(ok ? "answered true" : "answered false") +
                         " and left neither the state before nor the state after; against "
                         "the state before, " +
                         firstDifference(now, before) + "\nagainst the state after, " +
                         firstDifference(now, after));
            continue;
        }
        ++counts.leftBefore;
        if (ok) {
            fault(n, "the operation changed nothing and answered true");
            continue;
        }
        if (!told) {
            fault(n, "the operation failed without a word of memory: " +
                         messages.warnings.join(QStringLiteral(" / ")).toStdString());
            continue;
        }
        // The next operation works.
        messages.clear();
        bool again = false;
        if (!runCaught(operation, *f, again, threw) || again != cleanAnswer || state(*f) != after) {
            fault(n, "the same operation, run again after the failure, did not do its work: " +
                         firstDifference(state(*f), after));
            continue;
        }
        roundTrip(*f, n);
    }
    return counts;
}

// The counts on the test's output, under its name.
inline void printSweep(const std::string &name, const SSweepCounts &counts)
{
    std::printf("[  sweep   ] %s: %s\n", name.c_str(), counts.text().c_str());
    std::fflush(stdout);
}
