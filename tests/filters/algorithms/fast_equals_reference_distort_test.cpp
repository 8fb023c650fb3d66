// The quick forms of the wave, twirl, polar coordinates and tiles against their plain walks: the
// shared-per-column work (a twirl pixel takes its mirror's sine and cosine, a tiles row its
// repeating cells), the double arc tangent of the polar coordinates with its extended fallback,
// on pictures large enough for many columns and rows as well as the fixture's odd sizes.
#include "filters/algorithms/distortion_filters.h"
#include "filters/algorithms/generator_filters.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

using namespace fastref;

namespace {

class FastEqualsReferenceDistort : public FastEqualsReference
{
  protected:
    // The quick and the plain run of c on larger pictures: the whole effect rectangle, a view in
    // its middle (as the preview), and a destination along one of its edges; with and without a
    // soft selection; on 1, 3 and all threads.
    void expectSameBytesLarge(const CaseMaker &make, int rounds)
    {
        const uint32_t seed = filtertest::testSeed();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        initialiseFilters();
        static const sSize sizes[] = {{160, 90}, {131, 203}, {300, 2}};
        for (const sSize size : sizes)
            for (int round = 0; round < rounds; ++round) {
                const int threads = round % 3 == 0 ? 1 : (round % 3 == 1 ? 3 : 0);
                setWorkThreads(threads);
                const SFastCase c = make(rng, round);
                const auto src = picture(size.x, size.y, PictureKind(round % 3), rng);
                const auto mask = softMask(size.x, size.y, rng);
                SRunSetup s;
                // Effect rectangles of even and odd widths and heights, off the layer's origin.
                s.effect = round < 2 ? sRect{0, 0, size.x, size.y}
                                     : sRect{int32_t(rng() % 5), int32_t(rng() % 2),
                                             size.x - int32_t(rng() % 4), size.y};
                const sRect &e = s.effect;
                const int32_t w = e.x1 - e.x0, h = e.y1 - e.y0;
                switch (round % 3) {
                case 0:
                    s.dst = e;
                    break;
                case 1:
                    s.dst = sRect{e.x0 + w / 4, e.y0 + h / 4, e.x1 - w / 4, e.y1 - h / 4};
                    break;
                default:
                    s.dst = edgeDestination(e, rng);
                    break;
                }
                s.mask = round % 2 == 1 ? mask.get() : nullptr;
                s.prt = round % 4 == 3;
                ASSERT_NO_FATAL_FAILURE(expectSameRunOf(c, *src, s, size, threads, round));
            }
    }
};

SFastCase twirlCase(std::mt19937 &rng)
{
    sFltObj2 rec = algotest::obj2(0, 0, uint8_t(rng() % 2), 0);
    rec.data0.s0 = int16_t(pick(rng, {1, -1, 90, 999, -999, 32767, -32768}, -720, 720));
    return SFastCase{
        "twirl " + std::to_string(rec.data0.s0) + " sampler " + std::to_string(rec.data0.b2),
        withRecord(fltTwirl, rec, kFltObj2Size), withRecord(fltTwirlReference, rec, kFltObj2Size)};
}

SFastCase polarCase(std::mt19937 &rng)
{
    const uint8_t direction = uint8_t(rng() % 2);
    const bool second = rng() % 2;
    const auto run = [direction](fptrFilter4 fn) {
        return [direction, fn](sFlt4Params &p) {
            const sFltObj2 rec = algotest::obj2(direction, p.layerPrt, 0, 0);
            return fn(p, &rec, kFltObj2Size);
        };
    };
    const std::string what =
        "polar " + std::string(second ? "2 " : "1 ") + std::to_string(direction);
    return second ? SFastCase{what, run(fltPolarCoordinates2), run(fltPolarCoordinates2Reference)}
                  : SFastCase{what, run(fltPolarCoordinates), run(fltPolarCoordinatesReference)};
}

SFastCase waveCase(std::mt19937 &rng)
{
    // Amplitudes past the picture's size wrap more than once.
    const auto byte = [&] { return uint8_t(pick(rng, {0, 1, 255}, 0, 40)); };
    const float phase = pickF(rng, {0.0f, 6.2831853f, -100.0f, 1e6f}, -10.0f, 10.0f);
    const sFltObj2 rec = algotest::obj2(byte(), byte(), byte(), byte(), floatBits(phase));
    const int32_t version = int32_t(rng() % 3);
    return SFastCase{
        "wave version " + std::to_string(version),
        [rec, version](sFlt4Params &p) { return fltWaveCore(p, &rec, kFltObj2Size, version); },
        [rec, version](sFlt4Params &p) {
            return fltWaveReference(p, &rec, kFltObj2Size, version);
        }};
}

SFastCase tilesCase(std::mt19937 &rng)
{
    // Cells whose repeat (size x colours) is shorter and longer than a row, two and three
    // colours, colours of any alpha.
    sFltObj4 rec = algotest::obj4(0, int32_t(rng()), int32_t(rng()), int32_t(rng()));
    rec.data0.b0 = uint8_t(rng() % 2);
    rec.data0.b1 = uint8_t(rng() % 2);
    rec.data0.w1 = uint16_t(pick(rng, {8, 9, 85, 86, 129, 300, 65535}, 8, 200));
    return SFastCase{"tiles shape " + std::to_string(rec.data0.b0) + " colours " +
                         std::to_string(rec.data0.b1 + 2) + " size " + std::to_string(rec.data0.w1),
                     withRecord(fltTiles, rec, kFltObj4Size),
                     withRecord(fltTilesReference, rec, kFltObj4Size)};
}

} // namespace

TEST_P(FastEqualsReferenceDistort, TwirlAndPolar)
{
    expectSameBytes([](std::mt19937 &rng,
                       int round) { return round % 2 == 0 ? twirlCase(rng) : polarCase(rng); },
                    8);
    expectSameBytesLarge([](std::mt19937 &rng,
                            int round) { return round % 2 == 0 ? twirlCase(rng) : polarCase(rng); },
                         12);
}

TEST_P(FastEqualsReferenceDistort, WaveAndTiles)
{
    expectSameBytes([](std::mt19937 &rng,
                       int round) { return round % 2 == 0 ? waveCase(rng) : tilesCase(rng); },
                    8);
    expectSameBytesLarge([](std::mt19937 &rng,
                            int round) { return round % 2 == 0 ? waveCase(rng) : tilesCase(rng); },
                         12);
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceDistort);
