// What the benchmark programs share: running the registered benchmarks and keeping each run's
// time, so that a program can print its ratios after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

// A console reporter that prints, of each benchmark's repetitions, the one of median time, as
// if it had been the only run, and keeps its adjusted real time by benchmark name: one slow
// repetition on a busy machine no longer decides a line. A benchmark with a failed repetition
// shows that failure and keeps no time.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, double> seconds;
    // The repetitions each benchmark runs (the library's flag).
    int repetitions = 1;
    bool ReportContext(const Context &context) override
    {
        // With repetitions the library widens the name column for its aggregate lines
        // ("_median"), which are not printed here: the table keeps its single-run layout.
        Context narrow = context;
        if (repetitions > 1 && narrow.name_field_width > kAggregateSuffixWidth)
            narrow.name_field_width -= kAggregateSuffixWidth;
        return ConsoleReporter::ReportContext(narrow);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> sound;
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue; // the library's aggregates are not printed
            // A repetition that failed shows its error, whatever the others did.
            if (r.error_occurred) {
                ConsoleReporter::ReportRuns({r});
                return;
            }
            sound.push_back(r);
        }
        if (sound.empty())
            return;
        // The lower median of an even count: a run that happened, its columns its own.
        std::sort(sound.begin(), sound.end(), [](const Run &a, const Run &b) {
            return a.GetAdjustedRealTime() < b.GetAdjustedRealTime();
        });
        const Run &median = sound[(sound.size() - 1) / 2];
        ConsoleReporter::ReportRuns({median});
        seconds[median.benchmark_name()] = median.GetAdjustedRealTime();
    }

  private:
    // 1 + the longest statistic name ("stddev", "median").
    static constexpr size_t kAggregateSuffixWidth = 7;
};

// Repetitions of every benchmark when the command line names none.
inline constexpr int kBenchRepetitions = 3;

// Runs the registered benchmarks under the command line's options, printing the usual table, and
// answers each run's time per iteration by benchmark name: the median of kBenchRepetitions
// repetitions unless --benchmark_repetitions says otherwise.
inline std::map<std::string, double> runBenchmarks(int &argc, char **argv)
{
    const std::string flag = "--benchmark_repetitions=";
    int repetitions = kBenchRepetitions;
    bool given = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(flag, 0) == 0) {
            repetitions = std::atoi(argv[i] + flag.size());
            given = true;
        }
    static std::string ours;
    ours = flag + std::to_string(kBenchRepetitions);
    std::vector<char *> args(argv, argv + argc);
    if (!given)
        args.insert(args.begin() + (argc > 0 ? 1 : 0), ours.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // The library takes its flags out; what is left goes back to the caller.
    std::copy(args.begin(), args.begin() + count, argv);
    argc = count;
    RatioReporter reporter;
    reporter.repetitions = repetitions;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.seconds;
}

// ---- progress gaps (bench_support.h)
#include "document/paper/paper_host.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

// The longest wait, in seconds, the progress window of op shows without a sign of work going on (a
// step, or a new message, which repaints the window): from its opening to the first sign, between
// signs, and from the last to its closing. steps gets the number of steps. The progress hook is
// installed for op alone.
inline double longestProgressGap(const std::function<void()> &op, int &steps)
{
    using Clock = std::chrono::steady_clock;
    struct Recorder final : IPaperProgress
    {
        Recorder(double &longest, int &steps) : longest(longest), steps(steps) {}
        ~Recorder() override { mark(); }
        void setCaption(const QString &) override {}
        void setMessage(const QString &) override { mark(); }
        void reset(int) override {}
        void step(int) override
        {
            ++steps;
            mark();
        }
        void mark()
        {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
            last = now;
        }
        double &longest;
        int &steps;
        Clock::time_point last = Clock::now();
    };
    double longest = 0;
    steps = 0;
    // The other hooks stay as they are.
    const SPaperAppHooks was = installPaperAppHooks({});
    SPaperAppHooks hooks = was;
    hooks.openProgress = [&](int, const QString &, const QString &) {
        return std::make_unique<Recorder>(longest, steps);
    };
    installPaperAppHooks(hooks);
    op();
    installPaperAppHooks(was);
    return longest;
}
// ---- end of progress gaps

// The benches' random numbers (xorshift32): fixed sequences from a seed.
inline uint32_t xorshift(uint32_t &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The benches' test picture: opaque soft ramps with a little seeded noise.
template <class Canvas> void paintRampPicture(Canvas &pic, uint32_t seed = 7)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            auto *p = pic.seek32(x, y);
            const uint32_t n = rng() & 31;
            p->B = uint8_t((x >> 4) + n), p->G = uint8_t((y >> 4) + n);
            p->R = uint8_t(((x + y) >> 5) + n), p->A = 255;
        }
}
