// Fuzz target of live == replay: the input's bytes choose a seed and a session length; the
// random session of that seed is played live on a new document and replayed every way the
// document plays a recording. A replay that differs from the live document, or events the
// replaying document keeps that differ from the recording, abort with the seed and the shortest
// session that still fails.
#include "document/paper/document_init.h"
#include "support/random_session.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_random_session";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app;
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        initialiseDocument();
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    uint32_t seed = 0;
    std::memcpy(&seed, data, std::min<size_t>(size, sizeof seed));
    const int length = size > 4 ? 1 + data[4] % 32 : 12;
    using namespace random_session;
    const Hooks hooks;
    const Session s = makeSession(seed, length, false);
    DrawnCounts counts;
    const SRunResult r = runSession(s, seed, hooks, counts);
    if (!r.failure.empty()) {
        std::fprintf(stderr, "%s\n", failureReport(s, seed, hooks, r.failure).c_str());
        std::abort();
    }
    return 0;
}
