// Fuzz target of live == replay: the input's bytes choose a seed, a session length and a way of
// replaying; the random session of that seed is played live on a new document and replayed that
// way. A replay that differs from the live document, or events the replaying document keeps that
// differ from the recording, abort with the seed and the shortest session that still fails.
//
// Every operation of a session is drawn from the same families as the suite's, on smaller
// pictures: a page of 12 to 24 pixels a side (the suite's 24 to 56) whose layers, canvas and
// scaled layers stay within 32 (80), painted with brushes up to 8 pixels wide (24) in strokes of
// up to 10 points (40), shown in a window of 64 x 64 (640 x 480: each document fills a view
// buffer that size). Every pixel an operation touches is painted live, replayed, recomposed
// and compared under the sanitizers, and a stroke laid densely puts thousands of dabs, so the
// pictures' sizes and the strokes' lengths set the pace.
#include "document/paper/document_init.h"
#include "support/random_session.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The suite's test programs count allocations and fail them on demand; a fuzz target keeps the
// sanitizer's heap and counts none, so the session's uncounted stretches are nothing here.
allocation_failure::ScopedUncounted::ScopedUncounted() = default;
allocation_failure::ScopedUncounted::~ScopedUncounted() = default;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_random_session";
    static char *argv[] = {name, nullptr};
    // Made once and never destroyed: at exit the fuzzer's own handlers run after Qt's statics are
    // gone, and an application destroyed then reads freed state.
    static QGuiApplication *app = nullptr;
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        initialiseDocument();
        app = new QGuiApplication(argc, argv);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    uint32_t seed = 0;
    std::memcpy(&seed, data, std::min<size_t>(size, sizeof seed));
    // Short sessions, each replayed one way (the input's sixth byte chooses it): the suite's
    // sessions play every way; here many more sessions are tried in the time.
    const int length = size > 4 ? 1 + data[4] % 4 : 3;
    using namespace random_session;
    Hooks hooks;
    hooks.ways = 1u << (size > 5 ? data[5] % std::size(kReplayWays) : 0);
    hooks.sizes = {.pageMin = 12,
                   .pageMax = 24,
                   .maxSide = 32,
                   .maxBrush = 8,
                   .maxPoints = 10,
                   .window = {64, 64}};
    const Session s = makeSession(seed, length, false);
    DrawnCounts counts;
    const SRunResult r = runSession(s, seed, hooks, counts);
    if (!r.failure.empty()) {
        std::fprintf(stderr, "%s\n", failureReport(s, seed, hooks, r.failure).c_str());
        std::abort();
    }
    return 0;
}
