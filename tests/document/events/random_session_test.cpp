// Random sessions of every recording operation of the document, played live and replayed in
// every way the document plays a recording: each replay equals the live document and keeps the
// recording byte for byte, and the page saved with its events opens again as it was.
// KAVRIN_RANDOM_SESSIONS raises the number of sessions,
// KAVRIN_RANDOM_SESSION_SEED runs one seed alone.
// And sessions short of memory (random_short_session.h): KAVRIN_SHORT_SESSIONS=FIRST-LAST runs
// that range of seeds (scripts/short-sessions runs each seed in its own process).
// The sessions drive the version-5 stroke manager, whose class the session header uses whole.
#include "paint/stroke/stroke_placement.h"
#include "support/random_short_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using namespace random_session;

int sessionCount(int base)
{
    if (const char *s = std::getenv("KAVRIN_RANDOM_SESSIONS"))
        return std::max(1, std::atoi(s));
    return base;
}

} // namespace

TEST(RandomSessionLiveReplay, EverySessionReplaysToTheLiveDocumentEveryWay)
{
    const Hooks hooks;
    DrawnCounts counts;
    // The suite's range, then seeds met beyond it that found a fault (kept as they were found).
    std::vector<uint32_t> seeds;
    if (const char *one = std::getenv("KAVRIN_RANDOM_SESSION_SEED")) {
        seeds.push_back(uint32_t(std::strtoul(one, nullptr, 10)));
    } else {
        for (uint32_t seed = 1; seed <= uint32_t(sessionCount(300)); ++seed)
            seeds.push_back(seed);
        seeds.insert(seeds.end(), {614933});
    }
    int failures = 0;
    for (const uint32_t seed : seeds) {
        if (failures >= 3)
            break;
        const Session s = makeSession(seed, 6 + int(seed % 20), false);
        const SRunResult r = runSession(s, seed, hooks, counts);
        if (!r.failure.empty()) {
            ++failures;
            ADD_FAILURE() << failureReport(s, seed, hooks, r.failure);
        }
    }
    std::cout << "drawn:\n" << counts.text();
    if (failures == 0) {
        EXPECT_EQ(counts.get("saved and opened again"), int(seeds.size()));
    }
    if (seeds.size() > 1) {
        for (int f = 0; f < kFamilyCount; ++f)
            if (Family(f) != Family::Filter) {
                EXPECT_GT(counts.get(std::string("family ") + familyName(Family(f))), 0)
                    << familyName(Family(f)) << " never applied";
            }
        for (int m = 0; m < kRenderModeCount; ++m) {
            const char *name = renderModeName(ePenRenderMode(m));
            EXPECT_GT(counts.get(std::string("engine v5 render ") + name), 0) << name;
            if (renderModeDrawn(false, ePenRenderMode(m))) {
                EXPECT_GT(counts.get(std::string("engine v4 render ") + name), 0) << name;
            }
        }
        for (int m = 0; m < kOldestDrawModeCount; ++m)
            EXPECT_GT(counts.get("engine oldest draw mode " + std::to_string(m)), 0) << m;
    }
}


// Sessions with the clipboard among the other operations, on pages whose pictures outgrow a
// segment of the recording, some steps short of memory: every failed step leaves the state before,
// the state after or the third end it names, says so once and builds no box while memory fails,
// the recording goes on, and the steps after give what they give without the shortage.
TEST(RandomSessionOutOfMemory, EveryFailedStepLeavesBeforeAfterOrItsThirdEndAndTheRecordingGoesOn)
{
    Hooks hooks;
    hooks.sizes = shortSessionSizes();
    DrawnCounts counts;
    // The seeds the suite plays unless others are asked for: some that pass today under a loaded
    // machine too, then seeds met beyond them that found a fault (645983: a selection reaching
    // past the paper inverted without a word when memory refused its copy). The work threads
    // allocate as well, so where the failing allocation lands can change with the load;
    // scripts/short-sessions plays the rest, each in its own process.
    const std::vector<uint32_t> seeds =
        shortSessionSeeds({7, 8, 9, 14, 15, 17, 21, 23, 42, 44, 72, 76, 78, 174, 236, 645983});
    playShortSessions(seeds, hooks, counts, [](uint32_t seed) {
        return makeSession(seed * 13 + 500000, 8 + int(seed % 8), false);
    });
    expectShortSessionsFailed(seeds, counts);
}
