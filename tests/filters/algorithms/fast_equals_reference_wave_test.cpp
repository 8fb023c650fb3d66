// The quick wave against its plain walk where the quick one changes its way: positions wrapped
// eight at a time in 32 bits (layers up to the widest and tallest that fit, and one pixel past
// them, where the walk wraps in 64 bits), on sizes around the vector width and with positions
// next to the last column and row (where the neighbour wraps to the first).
#include "filters/algorithms/distortion_filters.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

using namespace fastref;

namespace {

class FastEqualsReferenceWave : public FastEqualsReference
{
  protected:
    // Each size of sizes, rounds records of every version: the whole layer or a destination at
    // its edges, with and without a soft selection and protected transparency, on 1, 3 and all
    // threads.
    void expectSameWaves(std::initializer_list<sSize> sizes, int rounds)
    {
        const uint32_t seed = filtertest::testSeed();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        initialiseFilters();
        for (const sSize size : sizes)
            for (int round = 0; round < rounds; ++round) {
                const int threads = round % 3 == 0 ? 1 : (round % 3 == 1 ? 3 : 0);
                setWorkThreads(threads);
                const sFltObj2 rec = waveRecord(rng);
                const int32_t version = round % 3;
                const auto src = picture(size.x, size.y, PictureKind(round % 3), rng);
                const auto mask = softMask(size.x, size.y, rng);
                SRunSetup s;
                s.effect = round % 2 == 0 ? sRect{0, 0, size.x, size.y}
                                          : randomSubRect({0, 0, size.x, size.y}, rng);
                s.dst = round % 4 < 2 ? s.effect : edgeDestination(s.effect, rng);
                s.mask = round % 4 == 1 || round % 4 == 2 ? mask.get() : nullptr;
                s.prt = round % 5 == 4;
                SCOPED_TRACE("wave version " + std::to_string(version) + " counts " +
                             std::to_string(rec.data0.b0) + "," + std::to_string(rec.data0.b1) +
                             " amplitudes " + std::to_string(rec.data0.b2) + "," +
                             std::to_string(rec.data0.b3) + " phase " +
                             std::to_string(rec.data1._float) + " size " + std::to_string(size.x) +
                             "x" + std::to_string(size.y) + " threads " +
                             std::to_string(threads) + " round " + std::to_string(round));
                const SRunResult fast = runFilter(*src, s, [&](sFlt4Params &p) {
                    return fltWaveCore(p, &rec, kFltObj2Size, version);
                });
                const SRunResult ref = runFilter(*src, s, [&](sFlt4Params &p) {
                    return fltWaveReference(p, &rec, kFltObj2Size, version);
                });
                ASSERT_NO_FATAL_FAILURE(expectSameRun(fast, ref));
            }
    }

    // Counts and amplitudes across the dialog's range, both axes waving in most records (an
    // amplitude of 255 wraps a small layer many times over), and phases of any size.
    static sFltObj2 waveRecord(std::mt19937 &rng)
    {
        const auto byte = [&] { return uint8_t(pick(rng, {0, 1, 2, 255}, 1, 60)); };
        const float phase = pickF(rng, {0.0f, -6.2831853f, 3.1415927f, -1e7f}, -20.0f, 20.0f);
        return algotest::obj2(byte(), byte(), byte(), byte(), floatBits(phase));
    }
};

// 21845 x 2^16 x 3 lies below 2^32, 21846 x 2^16 x 3 does not.
TEST_P(FastEqualsReferenceWave, LayersAtTheWidthAndHeightWherePositionsStopFitting)
{
    expectSameWaves({{21845, 3}, {21846, 2}, {2, 21845}, {3, 21846}}, 6);
}

// Sizes around the vector width, one- and two-pixel axes (no right or lower neighbour of their
// own), and a layer large enough for bands and runs across whole blocks.
TEST_P(FastEqualsReferenceWave, SizesAroundTheVectorWidth)
{
    expectSameWaves({{2, 2}, {9, 7}, {16, 16}, {17, 2}, {1, 40}, {40, 1}, {257, 130}}, 10);
}

} // namespace

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceWave);
