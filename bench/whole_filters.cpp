// The filters that apply over the whole effect rectangle at once, on a print-size page (4960 x
// 7016, an opaque picture of gradients with noise), with and without a selection, each as the live
// apply runs it (reporting its progress to a counter) and as a replay runs it (no reports): the
// time of each, and whether the reports cost anything. After the table, per filter:
// "<what> ms: T (reports N)" and "<what> reports vs none: R".
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "filters/algorithms/filter_catalogue.h"
#include "filters/core/filter_core.h"
#include "filters/core/filter_progress.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/dialogs/filter_defaults.h"

#include "bench_support.h"
#include "filter_bench_picture.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Times each filter on one shared page, once with a progress counter attached and once without.
// main registers two benchmarks per entry of cases(); each goes through run, which builds the
// filter's parameter record, calls the filter and leaves its mean time in gMs and its report count
// in gReports. main prints from those maps, so the table must come after the benchmarks have run.
constexpr int kW = 4960, kH = 7016;

struct Page : FilterBenchPicture
{
    CMaskData selection{0, kW, kH};

    Page() : FilterBenchPicture(kW, kH)
    {
        // An ellipse over most of the page, soft at its edge.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The half axes are 45% of the page, so the ellipse spans 5% to 95% of each side,
                // the same box that params gives as maskRect.
                const double dx = (x - kW / 2.0) / (kW * 0.45), dy = (y - kH / 2.0) / (kH * 0.45);
                const double d = dx * dx + dy * dy;
                // Full strength up to d = 0.9, then a linear fall to 0 at d = 1: d = 0.95 gives
                // 127.
                selection.maskTC->setPixel(x, y, d < 0.9 ? 255 : (d < 1 ? int((1 - d) * 2550) : 0));
            }
    }
    sFlt4Params params(bool masked)
    {
        sFlt4Params p = FilterBenchPicture::params();
        if (masked) {
            // Points into the page itself, so the parameters must not outlive it.
            p.maskData = &selection;
            p.maskRect = p.dstRect = sRect{kW * 5 / 100, kH * 5 / 100, kW * 95 / 100, kH * 95 / 100};
            p.fnEffectMask = effectMaskOnLayer;
        }
        return p;
    }
};

// Built on the first call and then shared by all runs. run calls it ahead of its timed loop, so
// the cost of filling the page stays out of the results.
Page &page()
{
    static Page p;
    return p;
}

struct Counter final : CFilterProgress
{
    int reports = 0;
    void plan(int64_t) override {}
    // Counts calls, whatever amount each one carries.
    void advance(int64_t) override { ++reports; }
};

struct Case
{
    // Also the key into gMs and gReports, so it has to be unique among the cases: a repeated text
    // would overwrite the earlier results.
    std::string what;
    std::string fn;
    // Overrides by index of the 32-bit cell in the parameter record; cells not listed keep the
    // filter's default.
    std::map<size_t, uint32_t> cells;
    bool masked;
};

// Indexed by the reporting flag: [0] holds mean milliseconds without reports, [1] with them.
std::map<std::string, double> gMs[2];
std::map<std::string, int> gReports;

void run(benchmark::State &state, const Case &c, bool reporting)
{
    Page &pg = page();
    const SFilterCatalogueEntry *e = findFilterEntry(c.fn);
    std::vector<uint32_t> cells = filterDefaultValues(e->name, {kW, kH, false, 9});
    // at() throws on an index beyond the filter's default cells, so a wrong case can't write
    // outside the record.
    for (const auto &[i, v] : c.cells)
        cells.at(i) = v;
    std::vector<uint8_t> rec(cells.size() * 4);
    std::memcpy(rec.data(), cells.data(), rec.size());
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        sFlt4Params p = pg.params(c.masked);
        Counter counter;
        p.progress = reporting ? &counter : nullptr;
        // The clock is read right around the filter call, which leaves the making of the
        // parameters and the counter out of the mean.
        const auto t0 = std::chrono::steady_clock::now();
        if (!e->fn(p, rec.data(), e->recordSize))
            state.SkipWithError("refused");
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++n;
        // The counter is new in each iteration, so this keeps the count of the last one, not a
        // sum.
        if (reporting)
            gReports[c.what] = counter.reports;
        benchmark::ClobberMemory();
    }
    gMs[reporting][c.what] = total / std::max(n, 1);
}

// Keeps the float's bits rather than its value, since cells are integers: 30.0f is stored as
// 0x41F00000, not 30.
uint32_t single(float f)
{
    return std::bit_cast<uint32_t>(f);
}

const std::vector<Case> &cases()
{
    // Some cells pack several values: 20 | 1 << 8 | 30 << 16 is 0x001E0114, and the page-size tile
    // holds the width in the low 16 bits and the height in the high 16.
    static const std::vector<Case> all = {
        {"motion blur 20 (method 1)", "fltMotionBlur", {{0, 20 | 1 << 8 | 30 << 16}}, false},
        {"motion blur 20 (method 0)", "fltMotionBlur", {{0, 20 | 0 << 8}, {1, single(30)}}, false},
        {"motion blur 100 (method 2)", "fltMotionBlur", {{0, 100 | 2 << 8 | 30 << 16}}, false},
        {"radial blur 20", "fltRadialBlur", {{1, 20}}, false},
        {"radial blur 100", "fltRadialBlur", {{1, 100}}, false},
        {"rotate 30", "fltRotate", {{0, single(30)}, {1, 0x100}}, false},
        {"rotate 30 (older method)", "fltRotate", {{0, single(30)}, {1, 0}}, false},
        {"rotate2 30", "fltRotate2", {{0, single(30)}, {1, 0x100}}, false},
        {"rotate2 30, selection", "fltRotate2", {{0, single(30)}, {1, 0x100}}, true},
        {"rotate 30, selection", "fltRotate", {{0, single(30)}, {1, 0x100}}, true},
        {"clouds", "fltClouds", {}, false},
        {"clouds, selection", "fltClouds", {}, true},
        {"plasma", "fltPlasma", {}, false},
        {"clouds and rocks", "fltCloudsRocks", {}, false},
        {"clouds and rocks, page-size tile", "fltCloudsRocks", {{3, uint32_t(kW) | uint32_t(kH) << 16}}, false},
        {"halftone 8", "fltColorHalftone", {{0, 8}}, false},
        {"halftone 1", "fltColorHalftone", {{0, 1}}, false},
    };
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The page is large, so the iteration count is fixed at two instead of being left to the
    // library to raise.
    for (const Case &c : cases())
        for (const bool reporting : {true, false})
            benchmark::RegisterBenchmark((c.what + (reporting ? " (reports)" : "")).c_str(),
                                         [c, reporting](benchmark::State &s) { run(s, c, reporting); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    for (const Case &c : cases()) {
        std::printf("%s ms: %.0f (reports %d)\n", c.what.c_str(), gMs[1][c.what], gReports[c.what]);
        // A case left out by a benchmark filter has no time and reads as 0, which must not become
        // the divisor. A ratio of 1.05 means the reports cost 5%.
        if (gMs[0][c.what] > 0)
            std::printf("%s reports vs none: %.2f\n", c.what.c_str(), gMs[1][c.what] / gMs[0][c.what]);
    }
    return 0;
}
