// The progress of the filters that apply over the whole effect rectangle at once: each reports its
// work as it goes, the reports add up to what it planned, and the bytes, the event, the undo and
// the random generator are those of the run without reports; a long run opens the progress window
// at what is done and steps it to the end, a short one or a replay opens none.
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

using filtertest::FakeFilterHost;

namespace {

// The pixel function under test, its reports counted on the way to the core's, each moving the
// test's clock on by msPerReport.
struct SReports final : CFilterProgress
{
    CFilterProgress *inner = nullptr;
    int64_t planned = 0, done = 0;
    int reports = 0;
    bool overshot = false;
    void plan(int64_t units) override
    {
        planned = units;
        inner->plan(units);
    }
    void advance(int64_t units) override
    {
        done += units;
        ++reports;
        overshot = overshot || done > planned;
        if (clock)
            clock->advance(msPerReport);
        inner->advance(units);
    }
    ScopedFixedClock *clock = nullptr;
    uint32_t msPerReport = 0;
};

struct SProbe
{
    fptrFilter4 fn = nullptr;
    SReports reports;
    bool sawProgress = false;
};
SProbe gProbe;

bool probeFilter(sFlt4Params &p, const void *argp, int32_t args)
{
    gProbe.sawProgress = p.progress != nullptr;
    if (p.progress) {
        gProbe.reports.inner = p.progress;
        gProbe.reports.planned = pixelsOf(p.dstRect); // what the core plans
        p.progress = &gProbe.reports;
    }
    return gProbe.fn(p, argp, args);
}

uint32_t single(float f)
{
    return std::bit_cast<uint32_t>(f);
}

constexpr int32_t kLayerW = 64, kLayerH = 320;

// The layer at an offset; with a selection over part of the document.
void prepareHost(FakeFilterHost &host, bool selection)
{
    filtertest::prepareOffsetLayer(host, selection, kLayerW, kLayerH, 300, 78);
}

struct SApplied : filtertest::SApplyOutcome
{
    filtertest::ProgressLog progress;
    int progressAsked = 0;
};

// One apply through the core; with a name the apply reports (as the live command's does).
SApplied applyOnce(const SFilterCatalogueEntry &e, const filtertest::SDefaultRecord &rec,
                   bool selection, const QString &name, ScopedFixedClock *clock, uint32_t msPerReport)
{
    FakeFilterHost host(kLayerW, kLayerH, 6);
    prepareHost(host, selection);
    gProbe = {};
    gProbe.fn = e.fn;
    gProbe.reports.clock = clock, gProbe.reports.msPerReport = msPerReport;
    gRandSeed = 0x7654321u;
    CFlt4Core core(host, 0, probeFilter, true);
    core.setBandedApply(false, name);
    SApplied a;
    a.take(filtertest::applyRecord(core, e, rec), host);
    a.progress = host.progress;
    a.progressAsked = host.progressAsked;
    return a;
}

struct SWholeCase
{
    const char *name;
    std::map<size_t, uint32_t> cells;
};

// Motion blur: distance, method and angle in cell 0 (the Single angle of method 0 in cell 1).
uint32_t motionCell(uint32_t distance, uint32_t method, int16_t angle)
{
    return distance | method << 8 | uint32_t(uint16_t(angle)) << 16;
}

const SWholeCase kWholeCases[] = {
    {"fltMotionBlur", {{0, motionCell(12, 0, 0)}, {1, single(30.0f)}}},
    {"fltMotionBlur", {{0, motionCell(12, 1, -60)}}},
    {"fltMotionBlur", {{0, motionCell(7, 2, 20)}}},
    {"fltRadialBlur", {}},
    {"fltRotate", {{0, single(30.0f)}, {1, 0x100}}},  // the current method
    {"fltRotate", {{0, single(-75.0f)}, {1, 0}}},     // the older one
    {"fltRotate2", {{0, single(30.0f)}, {1, 0x100}}},
    {"fltClouds", {}},
    {"fltPlasma", {}},
    {"fltCloudsRocks", {}},
    {"fltColorHalftone", {{0, 2}}},
};

} // namespace

// Every function the catalogue applies whole reports its work as it goes, in reports that add up
// to what it planned, and with them opens the progress window on a long run and steps it to the
// end; what it writes, records and leaves in the generator is what the run without reports gives.
TEST(WholeRunProgress, EveryWholeFilterReportsItsWorkAndKeepsItsBytes)
{
    initialiseFilters();
    setWorkThreads(1); // pieces of a few rows: several reports even on a small layer
    std::set<std::string> covered;
    for (const SWholeCase &c : kWholeCases) {
        const SFilterCatalogueEntry *e = findFilterEntry(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        ASSERT_EQ(e->apply, eApplyRun::Whole) << c.name;
        covered.insert(c.name);
        for (const bool selection : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << " selection " << selection);
            const filtertest::SDefaultRecord rec(*e, {kLayerW, kLayerH, false, 9}, c.cells);
            ScopedFixedClock clock(1000);
            const SApplied plain = applyOnce(*e, rec, selection, QString(), &clock, 0);
            ASSERT_TRUE(plain.ok);
            EXPECT_FALSE(gProbe.sawProgress) << "a replay's apply reports nothing";
            ASSERT_EQ(plain.events, 1u) << "the case changes the layer";
            const SApplied shown = applyOnce(*e, rec, selection, QStringLiteral("f"), &clock, 400);
            ASSERT_TRUE(gProbe.sawProgress);
            const SReports &r = gProbe.reports;
            EXPECT_GE(r.reports, 3);
            EXPECT_FALSE(r.overshot) << r.done << " of " << r.planned;
            EXPECT_EQ(r.done, r.planned) << "the reports add up to the plan";
            // A report every 400 ms: the window opens at the first ones and ends full.
            EXPECT_EQ(shown.progress.opened, 1);
            EXPECT_LT(shown.progress.caughtUp, shown.progress.steps);
            EXPECT_EQ(shown.progress.done, shown.progress.steps);
            EXPECT_TRUE(shown.progress.finished);
            EXPECT_FALSE(shown.progress.open);

            filtertest::expectSameOutcome(shown, plain);
        }
    }
    filtertest::expectEveryFilterCovered(eApplyRun::Whole, covered);
    setWorkThreads(0);
}

namespace {

// A pixel function that plans 1000 units and reports them in ten parts of 100, inverting its
// destination.
bool tenReports(sFlt4Params &p, const void *, int32_t args)
{
    if (!checkFilterFrame(p, args, 0))
        return false;
    progressPlan(p.progress, 1000);
    for (int i = 0; i < 10; ++i)
        progressAdvance(p.progress, 100);
    return walkDstRect(p, [](int32_t, int32_t, sBGRA &px, int32_t m) {
        pixelPutAlpha(&px, px.all ^ 0x00FFFFFFu, uint32_t(m));
    });
}

} // namespace

// The window of an apply that reports from inside its pixel function: opened once the pace says
// the run is long, showing what is done at once, stepped to the end and closed; none for a short
// run, none asked again of a host that has none, none for an apply without a name (a replay).
TEST(WholeRunProgress, ALongReportedRunShowsItsProgressToTheEndAndAShortOneNone)
{
    struct Case
    {
        const char *what;
        uint32_t msPerReport;
        bool named, hostShows;
        int opened, asked;
    } cases[] = {
        {"long: ten reports of 100 ms", 100, true, true, 1, 1},
        {"short: ten reports of 10 ms", 10, true, true, 0, 0},
        {"long, the host shows no window", 100, true, false, 0, 1},
        {"long, but a replay", 100, false, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedFixedClock clock(1000);
        FakeFilterHost host(64, 200, 3);
        host.showsProgress = c.hostShows;
        gProbe = {};
        gProbe.fn = tenReports;
        gProbe.reports.clock = &clock, gProbe.reports.msPerReport = c.msPerReport;
        CFlt4Core core(host, 0, probeFilter, true);
        core.setBandedApply(false, c.named ? QStringLiteral("雲模様") : QString());
        ASSERT_TRUE(core.EventFilter(81));
        EXPECT_EQ(host.progress.opened, c.opened);
        EXPECT_EQ(host.progressAsked, c.asked);
        if (c.opened == 1) {
            // 100 ms for a tenth: the rest says a second, and the window opens at once.
            EXPECT_EQ(host.progress.steps, 1000);
            EXPECT_EQ(host.progress.caughtUp, 100) << "opened at what is done, shown at once";
            EXPECT_EQ(host.progress.done, 1000) << "stepped to the end";
            EXPECT_TRUE(host.progress.finished);
            EXPECT_FALSE(host.progress.open);
            EXPECT_EQ(host.progress.caption, QString::fromUtf8(CFlt4Core::kProgressCaption));
            EXPECT_EQ(host.progress.line, QStringLiteral("雲模様を処理中..."));
        }
        EXPECT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.undo.size(), 1u);
    }
}
