// Random sessions with filter commands among every other recording operation, replayed every way
// the document plays a recording and as the program's render mode plays the event file: each
// replay equals the live document, and the page saved with its events opens again as it was.
// KAVRIN_RANDOM_SESSIONS raises the number of sessions,
// KAVRIN_RANDOM_SESSION_SEED runs one seed alone. And such sessions short of memory
// (random_short_session.h): KAVRIN_SHORT_SESSIONS=FIRST-LAST runs that range of seeds.
#include "document/edit/edit_ops.h"
#include "document/events/event_replay.h"
#include "filters/commands/filter_replay_rows.h"
#include "filters/commands/older_filter_commands.h"
#include "filter_cases.h"
#include "filter_command_rig.h"
#include "support/fixed_clock.h"
#include "support/random_short_session.h"
#include "support/render_driver.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/render_end.h"
#include "windows/docwin/replay_driving.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using namespace random_session;

// One filter of the table on the active layer, as the filter menu runs it.
bool randomFilter(TPaper &paper, std::mt19937 &rng, std::string &what)
{
    static const std::vector<filter_cases::FilterCase> cases = filter_cases::currentFilterCases();
    const filter_cases::FilterCase &c = cases[rng() % cases.size()];
    what = c.what;
    FakeFilterView view;
    FakeModule mod;
    if (c.fill) {
        const bool prot = paper.getActiveLayerData() && paper.getActiveLayerData()->maskProtected;
        mod.fill = [&c, prot](SFilterParams &p) { c.fill(p, prot); };
        registerFilterModule(c.hdr.code, mod.module());
    }
    TFlowImage &flow = *paper.getActiveFlow();
    const bool ok = c.cmd ? c.cmd(&view, flow, paper.ActiveLayer(), true)
                          : doFilterAlphaViaDensity(&view, flow, paper.ActiveLayer());
    clearFilterModules();
    return ok;
}

// The event file played as render mode plays it: a document window opened on the file, its
// replay driven by the window's timer driver to the end; the first difference from live.
std::string renderReplay(const QString &file, const TPaper &live)
{
    QTemporaryDir out;
    resetRenderSettings();
    resetRenderEnd();
    gRenderMode = true;
    gRenderOutDir = out.path();
    std::string failure;
    {
        std::unique_ptr<TDrawWindow> w = TDrawWindow::Create();
        if (!w)
            return "no window";
        setCurrentDrawWindow(w.get());
        if (!w->openQES(file)) {
            failure = "the window did not open the events";
        } else {
            playWindowReplayToEnd(*w);
            if (w->m_eventPlaying)
                failure = "the render did not end";
            else if (gRenderResultCode != 8)
                failure = "the render ended with " + std::to_string(gRenderResultCode);
            else
                failure = documentDifference(live, *w->paper);
        }
        setCurrentDrawWindow(nullptr);
    }
    resetRenderSettings();
    return failure;
}

} // namespace

TEST(RandomSessionLiveReplay, SessionsWithFiltersReplayEveryWayAndInRenderMode)
{
    initialiseFilters();
    initialiseEventReplay();
    installFilterReplayEntries();
    clearLastFilter();
    clearFilterModules();
    ScopedFixedClock clock(5555);
    Hooks hooks;
    hooks.filter = randomFilter;
    hooks.render = renderReplay;
    DrawnCounts counts;
    int count = 40;
    if (const char *s = std::getenv("KAVRIN_RANDOM_SESSIONS"))
        count = std::max(1, std::atoi(s) / 5);
    uint32_t first = 1, last = uint32_t(count);
    if (const char *one = std::getenv("KAVRIN_RANDOM_SESSION_SEED")) {
        first = last = uint32_t(std::strtoul(one, nullptr, 10));
        count = 1;
    }
    int failures = 0;
    for (uint32_t seed = first; seed <= last && failures < 3; ++seed) {
        const Session s = makeSession(seed * 7 + 100000, 6 + int(seed % 16), true);
        const SRunResult r = runSession(s, seed, hooks, counts);
        if (!r.failure.empty()) {
            ++failures;
            ADD_FAILURE() << failureReport(s, seed, hooks, r.failure);
        }
    }
    clearLastFilter();
    std::cout << "drawn:\n" << counts.text();
    // One seed alone need not draw a filter.
    if (count > 1) {
        EXPECT_GT(counts.get("family filter"), 0);
    }
    EXPECT_EQ(counts.get("replay render mode"), count);
    EXPECT_EQ(counts.get("saved and opened again"), count);
}

// Sessions with filters and the clipboard among every other operation, some steps short of
// memory, on pages whose pictures outgrow a segment of the recording: every failed step leaves the
// state before, the state after or its third end, told once, and the recording goes on to replay
// in render mode too.
TEST(RandomSessionOutOfMemory, SessionsWithFiltersShortOfMemoryReplayInRenderMode)
{
    initialiseFilters();
    initialiseEventReplay();
    installFilterReplayEntries();
    clearLastFilter();
    clearFilterModules();
    // The handlers the program gives its filter menu: a filter that runs short says so.
    SFilterAppHooks handlers;
    handlers.memoryError = [](TPaper &) { err_memHandler(); };
    handlers.stdError = [](TPaper &, const std::exception &e) { err_stdHandler(&e); };
    const SFilterAppHooks outside = installFilterAppHooks(handlers);
    Hooks hooks;
    hooks.filter = randomFilter;
    hooks.render = renderReplay;
    hooks.sizes = shortSessionSizes();
    DrawnCounts counts;
    // The seeds the suite plays unless others are asked for: some that pass today under a loaded
    // machine too (scripts/short-sessions 1 60 --filters plays the others, each on its own).
    const std::vector<uint32_t> seeds = shortSessionSeeds({1, 2});
    playShortSessions(seeds, hooks, counts, [](uint32_t seed) {
        return makeSession(seed * 11 + 700000, 8 + int(seed % 8), true);
    });
    clearLastFilter();
    installFilterAppHooks(outside);
    expectShortSessionsFailed(seeds, counts);
}
