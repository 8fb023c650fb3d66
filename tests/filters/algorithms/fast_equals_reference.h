// The fixture of the fast-path tests: every filter with a fast path against its plain reference,
// the same bytes on random pictures (mixed, opaque and transparent), with and without a soft
// selection, with protected transparency, random records across their whole ranges and at the
// dialogs' extremes, odd sizes (1 x 1, 1 x N, N x 1, sizes that are no multiple of a vector or a
// block), destinations at the edges of the effect rectangle, on 1, 3 and all threads, at every
// vector level of the processor. A family's cases derive a suite of their own from the fixture
// and instantiate it with INSTANTIATE_EACH_SIMD_LEVEL.
#pragma once

#include "core/pixel/each_simd_level.h"
#include "core/tiles/work_threads.h"
#include "filters/algorithms/algorithm_test_support.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fastref {

using namespace algotest;

// A record made from the generator: the fast run and the reference run of the same record, and
// its description for the failure message.
struct SFastCase
{
    std::string what;
    FilterRun fast, reference;
};
using CaseMaker = std::function<SFastCase(std::mt19937 &rng, int round)>;

enum class PictureKind
{
    mixed,
    opaque,
    transparent,
    sparse // a few pixels in the first block, the other blocks never committed
};

inline std::unique_ptr<CBlockVMTC> picture(int32_t w, int32_t h, PictureKind kind, std::mt19937 &rng)
{
    if (kind == PictureKind::sparse) {
        auto img = std::make_unique<CBlockVMTC>(w, h);
        for (int i = 0; i < 5; ++i)
            img->setPixel(int32_t(rng() % uint32_t(std::min(w, 32))),
                          int32_t(rng() % uint32_t(std::min(h, 32))), rng());
        return img;
    }
    auto img = randomLayer(w, h, rng);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = img->getColor(x, y);
            if (kind == PictureKind::opaque)
                img->setPixel(x, y, c | 0xFF000000u);
            else if (kind == PictureKind::transparent)
                img->setPixel(x, y, c & 0x00FFFFFFu);
        }
    return img;
}

// A destination inside the effect rectangle touching one or two of its edges (or all of it).
inline sRect edgeDestination(const sRect &e, std::mt19937 &rng)
{
    sRect d = randomSubRect(e, rng);
    switch (rng() % 5) {
    case 0:
        return e;
    case 1:
        d.x0 = e.x0;
        break;
    case 2:
        d.x1 = e.x1;
        break;
    case 3:
        d.y0 = e.y0;
        break;
    default:
        d.y1 = e.y1, d.x1 = e.x1;
        break;
    }
    return d;
}

// The fast and the reference run of one setup: the same outcome, the same bytes and, the same
// blocks being committed in the same order, the same trace.
inline void expectSameRun(const SRunResult &fast, const SRunResult &ref)
{
    ASSERT_EQ(fast.ok, ref.ok);
    ASSERT_EQ(fast.unchanged, ref.unchanged);
    ASSERT_EQ(filtertest::firstDifference(*fast.image, *ref.image), "");
    const SRectTracer &tf = fast.image->getTrace(), &tr = ref.image->getTrace();
    ASSERT_EQ(tf.cnt, tr.cnt);
    for (int32_t i = 0; i < tf.cnt; ++i)
        ASSERT_EQ(tf.rects[size_t(i)], tr.rects[size_t(i)]) << "trace " << i;
}

// The case's fast path and its reference run on src with the same setup: the same run, traced
// with the size, thread count and round it was made for.
inline void expectSameRunOf(const SFastCase &c, const CBlockVMTC &src, const SRunSetup &s, sSize size,
                            int threads, int round)
{
    SCOPED_TRACE(c.what + " size " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                 " threads " + std::to_string(threads) + " round " + std::to_string(round));
    const SRunResult fast = runFilter(src, s, c.fast);
    const SRunResult ref = runFilter(src, s, c.reference);
    ASSERT_NO_FATAL_FAILURE(expectSameRun(fast, ref));
}

class FastEqualsReference : public EachSimdLevel
{
  protected:
    void TearDown() override
    {
        setWorkThreads(0);
        EachSimdLevel::TearDown();
    }

    // Every size, thread count and setup for rounds records of make.
    void expectSameBytes(const CaseMaker &make, int rounds = 4)
    {
        const uint32_t seed = filtertest::testSeed();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        initialiseFilters();
        static const sSize sizes[] = {{1, 1}, {1, 13}, {11, 1}, {37, 45}, {70, 97}};
        for (const sSize size : sizes)
            for (const int threads : {1, 3, 0})
                for (int round = 0; round < rounds; ++round) {
                    setWorkThreads(threads);
                    const SFastCase c = make(rng, round);
                    const auto kind = PictureKind(round % 4);
                    const auto src = picture(size.x, size.y, kind, rng);
                    const auto mask = softMask(size.x, size.y, rng);
                    SRunSetup s;
                    s.effect = round == 0 ? sRect{0, 0, size.x, size.y}
                                          : randomSubRect({0, 0, size.x, size.y}, rng);
                    s.dst = edgeDestination(s.effect, rng);
                    s.mask = round % 2 == 1 ? mask.get() : nullptr;
                    s.prt = round % 4 >= 2;
                    ASSERT_NO_FATAL_FAILURE(expectSameRunOf(c, *src, s, size, threads, round));
                }
    }
};

// An older command, which reads a copy of the layer taken before the filter, as a run.
using OlderRun =
    std::function<bool(const CBlockVMTC &, const SFilterLayerView &, const CMaskData *)>;
inline FilterRun olderCommand(OlderRun run)
{
    return [run](sFlt4Params &p) {
        const CBlockVMTC source(*p.layerTC);
        SFilterLayerView view;
        view.image = p.layerTC;
        return run(source, view, p.maskData);
    };
}

// A record run through a pixel function.
template <class R> FilterRun withRecord(fptrFilter4 fn, R rec, int32_t size)
{
    return [fn, rec, size](sFlt4Params &p) { return fn(p, &rec, size); };
}

// A filter that takes no record against its reference.
inline SFastCase withoutRecord(std::string what, fptrFilter4 fast, fptrFilter4 reference)
{
    return SFastCase{std::move(what), withRecord(fast, 0, 0), withRecord(reference, 0, 0)};
}

inline int32_t pick(std::mt19937 &rng, std::initializer_list<int32_t> extremes, int32_t lo, int32_t hi)
{
    if (rng() % 3 == 0)
        return *(extremes.begin() + rng() % extremes.size());
    return lo + int32_t(rng() % uint32_t(hi - lo + 1));
}

inline float pickF(std::mt19937 &rng, std::initializer_list<float> extremes, float lo, float hi)
{
    if (rng() % 3 == 0)
        return *(extremes.begin() + rng() % extremes.size());
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

} // namespace fastref
