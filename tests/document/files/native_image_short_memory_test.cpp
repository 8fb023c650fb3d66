// Opening a layered file short of memory, each allocation of the open failing in turn (every one
// up to a few hundred, then spread over the rest): the page opens whole, as it opens with memory
// to spare, or the open is refused whole as a shortage. Never a salvage of part of the page,
// blamed on the file.
#include "core/profile/app_profile.h"
#include "document/files/native_image.h"
#include "document/selection/selection_ops.h"
#include "format/chunk.h"
#include "support/allocation_sweep.h"
#include "support/captured_messages.h"
#include "support/document_state.h"
#include "support/fixed_clock.h"
#include "support/live_replay.h"
#include "support/sweep_document.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace native_image_short_memory {

// What one open left: its answers, the document's whole state when it opened, what it said.
struct SOpened
{
    uint8_t status = 0;
    uint8_t damage = 0;
    bool threw = false;
    std::string state;
    QStringList warnings;
    allocation_failure::SArmedRun run;
};

// The file opened into a fresh document window, allocation n failing (none for 0), or, lasting,
// every one from n on.
SOpened openFailing(const QString &path, int64_t n,
                    allocation_failure::eFailMode mode = allocation_failure::eFailMode::once)
{
    SOpened out;
    // A warning an earlier step left noted is not this open's.
    flushMemoryWarning();
    HeadlessDocument doc;
    doc.paper->eventMngr().stopRecording();
    CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
    allocation_failure::arm(n, mode);
    try {
        out.status = loadNativeImage(path, *doc.paper, &out.damage);
    } catch (...) {
        out.threw = true;
    }
    out.run = allocation_failure::disarm();
    // What was noted while memory failed is shown once the open has unwound.
    flushMemoryWarning();
    out.warnings = messages.warnings;
    if (!out.threw && out.status == CS_OK)
        out.state = wholeDocumentState(*doc.paper);
    return out;
}

// The sweep document (three layers, one past the page, one clipped; a selection; a recording)
// with a second mask, saved whole.
bool saveSample(const QString &path)
{
    auto d = makeSweepDocument();
    return d && eventSelectDuplicate(d->paper(), d->flow(), 1, 0, true) &&
           saveNativeImage(path, d->paper(), kQziLayers | kQziMasks | kQziThumbnail | kQziEvents);
}

// A refusal for want of memory: no word that the file could not be read, nor of events thrown
// away (the window says why the page did not open as it closes it).
void expectRefusedAsAShortage(const SOpened &o)
{
    EXPECT_TRUE(o.status == CS_NO_MEMORY || o.status == CS_LAYER_NOT_CREATED)
        << "status " << int(o.status);
    for (const QString &w : o.warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("読み込")) || w.contains(QStringLiteral("イベント")))
            << w.toStdString();
}

class NativeImageOutOfMemory : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(saveSample(path));
        clean = openFailing(path, 0);
        ASSERT_FALSE(clean.threw);
        ASSERT_EQ(clean.status, CS_OK);
        ASSERT_EQ(clean.damage, CS_OK);
        ASSERT_TRUE(clean.warnings.isEmpty()) << clean.warnings.join(" / ").toStdString();
    }

    LiveReplayApp app;
    // The begin packet of each open names its time.
    const ScopedFixedUtcClock clock{SSystemTime{2026, 12, 3, 16, 10, 0, 0, 0}};
    QTemporaryDir dir;
    const QString path = dir.filePath("sample.qzi");
    SOpened clean;
};

TEST_F(NativeImageOutOfMemory, AnOpenShortOfMemoryOpensWholeOrIsRefusedAsAShortage)
{

    const int64_t allocations = clean.run.allocations;
    const SSweepOptions opt;
    const int64_t stride = std::max<int64_t>(1, (allocations - opt.dense) / opt.spread);
    int64_t whole = 0, refused = 0;
    for (int64_t n = 1; n <= 4 * allocations + 1000;
         n += (allocation_sweep::sweepFull() || n < opt.dense) ? 1 : stride) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
        const SOpened o = openFailing(path, n);
        ASSERT_FALSE(o.threw);
        if (o.run.injected == 0) {
            EXPECT_TRUE(o.state == clean.state)
                << allocation_sweep::firstDifference(o.state, clean.state);
            break;
        }
        if (o.status == CS_OK) {
            // Opened whole: a failure gone round (a part made again) leaves nothing out.
            ++whole;
            EXPECT_EQ(o.damage, CS_OK);
            EXPECT_TRUE(o.state == clean.state)
                << allocation_sweep::firstDifference(o.state, clean.state);
            continue;
        }
        ++refused;
        expectRefusedAsAShortage(o);
    }
    std::printf("[  sweep   ] open of a layered file: %lld allocations, %lld opened whole, "
                "%lld refused as a shortage\n",
                static_cast<long long>(allocations), static_cast<long long>(whole),
                static_cast<long long>(refused));
    EXPECT_GT(refused, 0);
}

// Memory that stays short from some allocation on (the warning and every retry fail as well):
// the open is refused whole, wherever it stood.
TEST_F(NativeImageOutOfMemory, AnOpenInALastingShortageIsRefusedWhole)
{
    const int64_t allocations = clean.run.allocations;
    for (int64_t n = 1; n <= allocations; n += std::max<int64_t>(1, allocations / 40)) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " on of " + std::to_string(allocations));
        const SOpened o = openFailing(path, n, allocation_failure::eFailMode::fromThenOn);
        ASSERT_FALSE(o.threw);
        expectRefusedAsAShortage(o);
    }
}

} // namespace native_image_short_memory
