// Memory given back: closing a document with large layers and a history, and discarding the
// history (the "free memory" command), leave the process's resident size where it was before.
// Each case runs in a child process, so that what the test program itself holds or has freed
// earlier does not blur the numbers.
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/edit/edit_ops.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "document/undo/undo_manager.h"
#include "document/undo/undo_stock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "support/address_sanitizer.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr double kLayerMiB = 16;
constexpr int32_t kLayers = 4;

double residentMiB()
{
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs body in a forked child; its answer (true: passed) is the child's exit status. The child
// works on one thread: the parent's work threads do not exist in it.
::testing::AssertionResult inChild(const std::function<bool()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        setWorkThreads(1);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return ::testing::AssertionFailure() << "the child did not finish";
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the child's check failed (see its output)";
    return ::testing::AssertionSuccess();
}

// Every block of every layer holding memory (the pixels differ from block to block).
bool fillLayers(TPaper &paper)
{
    for (int32_t l = 0; l < paper.getLayerCount(); ++l) {
        CBlockVMTC &img = *paper.getLayerData(l)->imageTC;
        for (int32_t i = 0; i < img.blockCount(); ++i) {
            SBlockPack &pack = img.blockAt(i);
            pack.bgCol.all = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            if (!img.commitBlock(pack))
                return false;
        }
    }
    return true;
}

// A document of kLayers full layers with a whole-layer history step for each.
bool makeBigDocument(HeadlessDocument &doc)
{
    TPaper &p = *doc.paper;
    if (!setupHeadlessPaper(p, {kSide, kSide}, 0xFFFFFF, kLayers) || !fillLayers(p)) {
        std::fprintf(stderr, "the document could not be made\n");
        return false;
    }
    if (!p.undoMngrEx())
        return false;
    p.undoMngrEx()->changeLimit(kLayers, kLayers);
    for (int32_t l = 0; l < p.getLayerCount(); ++l)
        if (!orgUndoStock(p, l)) {
            std::fprintf(stderr, "the history could not be kept\n");
            return false;
        }
    return CanLayerUndo(p, 0);
}

bool within(const char *what, double rise, double most)
{
    std::fprintf(stderr, "%s: %.1f MiB (at most %.1f)\n", what, rise, most);
    return rise <= most;
}

TEST(MemoryRelease, ClosingABigDocumentGivesItsMemoryBack)
{
    // The sanitizer keeps freed memory in its quarantine: the resident size says nothing there.
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    EXPECT_TRUE(inChild([] {
        // What the program does once at start-up (Qt's picture formats read among it) is not
        // the document's to give back.
        initialiseDocument();
        const double start = residentMiB();
        double open = 0;
        {
            HeadlessDocument doc;
            if (!makeBigDocument(doc))
                return false;
            open = residentMiB();
        }
        // The document held its layers twice (the layers and the history); a few MiB may stay.
        return within("held while open", open - start, 1e9) &&
               open - start > 2 * kLayers * kLayerMiB &&
               within("left after the close", residentMiB() - start, 8);
    }));
}

TEST(MemoryRelease, DiscardingTheHistoryGivesItsMemoryBack)
{
    // The sanitizer keeps freed memory in its quarantine: the resident size says nothing there.
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    EXPECT_TRUE(inChild([] {
        HeadlessDocument doc;
        if (!makeBigDocument(doc))
            return false;
        const double withHistory = residentMiB();
        disposeUndoAll(*doc.paper);
        if (CanLayerUndo(*doc.paper, 0))
            return false;
        // The history held a copy of every layer; the layers themselves stay.
        const double history = kLayers * kLayerMiB;
        return within("left of the history", residentMiB() - (withHistory - history), 8);
    }));
}

} // namespace
