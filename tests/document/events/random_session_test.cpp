// Random sessions of every recording operation of the document, played live and replayed in
// every way the document plays a recording: each replay equals the live document and keeps the
// recording byte for byte. KAVRIN_RANDOM_SESSIONS raises the number of sessions,
// KAVRIN_RANDOM_SESSION_SEED runs one seed alone.
// The sessions drive the version-5 stroke manager, whose class the session header uses whole.
#include "paint/stroke/stroke_placement.h"
#include "support/random_session.h"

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
    uint32_t first = 1, last = uint32_t(sessionCount(300));
    if (const char *one = std::getenv("KAVRIN_RANDOM_SESSION_SEED"))
        first = last = uint32_t(std::strtoul(one, nullptr, 10));
    int failures = 0;
    for (uint32_t seed = first; seed <= last && failures < 3; ++seed) {
        const Session s = makeSession(seed, 6 + int(seed % 20), false);
        const SRunResult r = runSession(s, seed, hooks, counts);
        if (!r.failure.empty()) {
            ++failures;
            ADD_FAILURE() << failureReport(s, seed, hooks, r.failure);
        }
    }
    std::cout << "drawn:\n" << counts.text();
    if (first != last) {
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

