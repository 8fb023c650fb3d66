// The apply in bands of rows: every filter the catalogue lets an apply band gives, band by band,
// the bytes and the outcome of its whole run; a long run shows its progress and steps it to the
// end, a short one shows none; a band refused part way leaves the layer as it was; and the bands'
// rows.
#include "filters/core/filter_core.h"

#include "filter_apply_outcome.h"

#include "core/tiles/work_threads.h"
#include "filters/algorithms/filter_catalogue.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/filter_default_record.h"
#include "filters/filter_test_support.h"
#include "support/fixed_clock.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using filtertest::FakeFilterHost;
using filtertest::firstDifference;

namespace {

constexpr int32_t kLayerW = 64, kLayerH = 48;

// The pixel function the core runs: the one under test, counting its calls and keeping each
// call's destination; a clock to move by a number of milliseconds a call, and a call to refuse.
struct SProbe
{
    fptrFilter4 fn = nullptr;
    std::vector<sRect> bands;
    ScopedFixedClock *clock = nullptr;
    uint32_t msPerCall = 0;
    size_t refuseCall = SIZE_MAX;
};
SProbe gProbe;

bool probeFilter(sFlt4Params &p, const void *argp, int32_t args)
{
    gProbe.bands.push_back(p.dstRect);
    if (gProbe.clock)
        gProbe.clock->advance(gProbe.msPerCall);
    if (gProbe.bands.size() - 1 == gProbe.refuseCall)
        return false;
    return gProbe.fn(p, argp, args);
}

// Every selected pixel's colour inverted at its weight: a filter that changes its destination
// and nothing else.
bool invertDst(sFlt4Params &p, const void *, int32_t args)
{
    if (!checkFilterFrame(p, args, 0))
        return false;
    return walkDstRect(p, [](int32_t, int32_t, sBGRA &px, int32_t m) {
        pixelPutAlpha(&px, px.all ^ 0x00FFFFFFu, uint32_t(m));
    });
}

// The layer at an offset; with a selection over part of the document.
void prepareHost(FakeFilterHost &host, bool selection)
{
    filtertest::prepareOffsetLayer(host, selection, kLayerW, kLayerH, 40, 77);
}

// The apply with the record's own overload (the gradient map has none: the command applies it
// through Filter).
uint32_t single(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The cases: a filter by name with the cells that replace its dialog's defaults (those that
// leave the layer as it is, and other paths of the same function).
struct SBandCase
{
    const char *name;
    std::map<size_t, uint32_t> cells;
    bool changesNothing = false;
};

const SBandCase kBandCases[] = {
    {"fltBlur", {}},
    {"fltBlur2", {}},
    {"fltBlurMore", {}},
    {"fltBlurMore2", {}},
    {"fltGaussianBlur", {{0, single(3.5f)}}},
    {"fltGaussianBlur", {{0, single(0.0f)}}, true},
    {"fltMedian", {}},
    {"fltMedian", {{0, 4}}}, // the sliding histograms
    {"fltSharpen", {}},
    {"fltSharpenMore", {}},
    {"fltSharpenCustom", {}},
    {"fltFindEdges", {}},
    {"fltEmboss", {}},
    {"fltLevels", {{0, 20}, {1, 0x6464648Cu}, {2, 0xFFFFFFE6u}, {3, 10}, {4, 0xFFFFFFF0u}}},
    {"fltHueSaturation", {{0, 40}, {1, 30}, {2, uint32_t(-20)}}},
    {"fltHueSaturation", {}, true}, // neutral: copies what is there
    {"fltBrightnessContrast", {{0, 20}, {1, uint32_t(-30)}}},
    {"fltColorBalance", {{0, single(0.5f)}, {1, single(1.5f)}, {2, single(2.2f)}}},
    {"fltPosterize", {}},
    {"fltBinarize", {}},
    {"fltInvert", {}},
    {"fltGrayscale", {}},
    {"fltSolarize", {}},
    {"fltGradientMap", {}},
    {"fltAlphaViaDensity", {}},
    {"fltWave", {}},
    {"fltWave2", {}},
    {"fltWave3", {}},
    {"fltTwirl", {}},
    {"fltPolarCoordinates", {}},
    {"fltPolarCoordinates2", {}},
    {"fltScale", {{0, 30}, {1, uint32_t(-70)}}},
    {"fltScale2", {{0, 30}, {1, uint32_t(-70)}}},
    {"fltFlipHorizontal", {}},
    {"fltFlipVertical", {}},
    {"fltRotate180", {}},
    {"fltTiles", {}},
    {"fltNoise", {}},
    {"fltDiffuse", {}},
    {"fltDiffuse", {{0, 6}, {3, 1}}}, // directional
    {"fltMosaic", {}},
    {"fltMosaic", {{0, 13}}},
    {"fltCustom", {}},
    {"fltLighting", {}},
    {"fltFloor", {}},
    {"fltFloor2", {}},
};

using SApplied = filtertest::SApplyOutcome;

SApplied applyOnce(const SFilterCatalogueEntry &e, const filtertest::SDefaultRecord &rec,
                   bool selection, int32_t bandRows)
{
    FakeFilterHost host(kLayerW, kLayerH, 5);
    prepareHost(host, selection);
    gProbe = {};
    gProbe.fn = e.fn;
    gRandSeed = 0x1234567u; // the random filters leave the process-wide generator moved on
    CFlt4Core core(host, 0, probeFilter, true);
    core.setBandedApply(bandRows > 0, QStringLiteral("test"), bandRows);
    SApplied a;
    a.take(filtertest::applyRecord(core, e, rec), host);
    return a;
}

} // namespace

TEST(BandedApply, EveryBandedFilterGivesTheBytesAndOutcomeOfItsWholeRun)
{
    initialiseFilters();
    ScopedFixedClock clock(1000); // no pace: every band takes the most rows it may
    std::set<std::string> covered;
    for (const SBandCase &c : kBandCases) {
        const SFilterCatalogueEntry *e = findFilterEntry(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        ASSERT_EQ(e->apply, eApplyRun::Bands) << c.name;
        covered.insert(c.name);
        for (const bool selection : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << " selection " << selection);
            const filtertest::SDefaultRecord rec(*e, {42, 33, false, 9}, c.cells);
            const SApplied whole = applyOnce(*e, rec, selection, 0);
            ASSERT_EQ(gProbe.bands.size(), 1u);
            const sRect all = gProbe.bands[0];
            const SApplied banded = applyOnce(*e, rec, selection, 5);
            // Bands of at most five rows, top to bottom, covering the effect rectangle once.
            ASSERT_GT(gProbe.bands.size(), 5u);
            EXPECT_EQ(gProbe.bands.front().y0, all.y0);
            EXPECT_EQ(gProbe.bands.back().y1, all.y1);
            for (size_t i = 0; i < gProbe.bands.size(); ++i) {
                const sRect &b = gProbe.bands[i];
                EXPECT_TRUE(b.x0 == all.x0 && b.x1 == all.x1 && b.y1 - b.y0 <= 5);
                EXPECT_EQ(b.y0, i == 0 ? all.y0 : gProbe.bands[i - 1].y1);
            }
            ASSERT_TRUE(whole.ok);
            // Recorded when it changed something (the gradient map's Filter records nothing).
            const bool records = !c.changesNothing && e->recordSize != kFltObjGradientMapSize;
            ASSERT_EQ(whole.events, records ? 1u : 0u);
            // Recorded (and undoable) exactly when the whole run changed something.
            filtertest::expectSameOutcome(banded, whole);
        }
    }
    // Every function an apply may band is held to its whole run here.
    filtertest::expectEveryFilterCovered(eApplyRun::Bands, covered);
}

// The progress of a banded apply of invertDst on a 64 x 200 layer, its bands of 20 rows, each
// call taking the time the case gives on the test's clock.
TEST(BandedApply, ALongRunShowsItsProgressToTheEndAndAShortOneNone)
{
    struct Case
    {
        const char *what;
        uint32_t msPerCall;
        int32_t bandRows;
        bool hostShows;
        int opened;
    } cases[] = {
        {"long: ten bands of 100 ms", 100, 20, true, 1},
        {"short: ten bands of 10 ms", 10, 20, true, 0},
        {"long but one band: nothing between bands", 2000, INT32_MAX, true, 0},
        {"long, the host shows no window", 100, 20, false, 0},
    };
    // The first band is a block row for each work thread: enough threads that it covers the
    // layer's 200 rows on any machine, so that the one-band case is one band (with fewer cores
    // it was two, and the progress opened between them).
    setWorkThreads((200 + CBlockVMTC::kUnit - 1) / CBlockVMTC::kUnit);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedFixedClock clock(1000);
        FakeFilterHost host(64, 200, 3);
        host.showsProgress = c.hostShows;
        gProbe = {};
        gProbe.fn = invertDst, gProbe.clock = &clock, gProbe.msPerCall = c.msPerCall;
        CFlt4Core core(host, 0, probeFilter, true);
        core.setBandedApply(true, QStringLiteral("ぼかし(ガウス)"), c.bandRows);
        ASSERT_TRUE(core.EventFilter(81));
        EXPECT_EQ(host.progress.opened, c.opened);
        if (c.opened == 1) {
            EXPECT_EQ(host.progress.steps, 200) << "a step a row";
            EXPECT_EQ(host.progress.done, 200) << "stepped to the end";
            // Opened once the first bands said the run is long: it shows them at once.
            EXPECT_GT(host.progress.caughtUp, 0) << "opened at the rows done, shown at once";
            EXPECT_LT(host.progress.caughtUp, 200);
            EXPECT_TRUE(host.progress.finished) << "what it covered shown again before the refresh";
            EXPECT_FALSE(host.progress.open) << "closed when the apply is done";
            EXPECT_EQ(host.progress.caption, QString::fromUtf8(CFlt4Core::kProgressCaption));
            EXPECT_EQ(host.progress.line, QStringLiteral("ぼかし(ガウス)を処理中..."));
        }
        // A host without a window is asked once, not at every band.
        EXPECT_EQ(host.progressAsked, c.hostShows ? c.opened : 1);
        // The progress changes nothing in what is applied and recorded.
        FakeFilterHost plain(64, 200, 3);
        CFlt4Core whole(plain, 0, invertDst, true);
        ASSERT_TRUE(whole.EventFilter(81));
        EXPECT_EQ(firstDifference(*host.layers[0].image, *plain.layers[0].image), "");
        EXPECT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.undo.size(), 1u);
    }
    setWorkThreads(0);
}

TEST(BandedApply, ABandRefusedPartWayLeavesTheLayerAsItWas)
{
    ScopedFixedClock clock(1000);
    for (const bool selection : {false, true}) {
        SCOPED_TRACE(selection);
        FakeFilterHost host(kLayerW, kLayerH, 8);
        prepareHost(host, selection);
        const CBlockVMTC original(*host.layers[0].image);
        const int refreshes = host.flowRefreshes;
        gProbe = {};
        gProbe.fn = invertDst, gProbe.refuseCall = 3;
        CFlt4Core core(host, 0, probeFilter, true);
        core.setBandedApply(true, QStringLiteral("test"), 4);
        EXPECT_FALSE(core.EventFilter(81));
        EXPECT_EQ(gProbe.bands.size(), 4u) << "no band after the refused one";
        EXPECT_EQ(firstDifference(*host.layers[0].image, original), "");
        EXPECT_TRUE(host.events.empty());
        EXPECT_TRUE(host.undo.empty());
        EXPECT_EQ(host.flowRefreshes, refreshes) << "nothing refreshed after the refusal";
    }
}

TEST(BandedApply, BandsAreWholeBlockRowsPacedByTheLastBand)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    setWorkThreads(2);
    const int32_t first = kUnit * workThreads();
    struct Case
    {
        sRect r;
        int32_t y, lastRows;
        uint32_t lastMs;
        int32_t maxRows, rows;
    } cases[] = {
        // The first band: a block row for each thread, ending on a block row's boundary.
        {{0, 0, 10, 1000}, 0, 0, 0, INT32_MAX, first},
        {{0, 5, 10, 1000}, 5, 0, 0, INT32_MAX, first - 5},
        {{0, 5, 10, 20}, 5, 0, 0, INT32_MAX, 15}, // never past the end
        // Then what the last band's pace does in kBandMs (64 rows in 50 ms, 320 in 250), when
        // that is more.
        {{0, 0, 10, 1000}, 64, 64, 50, INT32_MAX, 64 * int32_t(CFlt4Core::kBandMs) / 50},
        {{0, 0, 10, 1000}, 64, 64, 600, INT32_MAX, first},   // slow: still a block row a thread
        {{0, 0, 10, 1000}, 64, 64, 0, INT32_MAX, 1000 - 64}, // too quick to time: the rest
        // At most maxRows; fewer than a block row are not aligned.
        {{0, 0, 10, 1000}, 64, 64, 0, 100, 96},
        {{0, 3, 10, 1000}, 3, 0, 0, 5, 5},
        {{0, 3, 10, 1000}, 8, 5, 900, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " last " << c.lastRows << " in "
                                        << c.lastMs << " max " << c.maxRows);
        EXPECT_EQ(applyBandRows(c.r, c.y, c.lastRows, c.lastMs, c.maxRows), c.rows);
    }
    setWorkThreads(0);
}
