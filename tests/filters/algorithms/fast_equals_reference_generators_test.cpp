// The generators' fast forms at sizes where their work is split: the noise made in bands of cell
// rows, the clouds and rocks texture in bands of rows, and the whole filters on pictures large
// enough for several bands, against the serial forms.
#include "filters/algorithms/generator_filters.h"
#include "filters/algorithms/plasma.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace fastref;

namespace {

class FastEqualsReferenceGenerators : public FastEqualsReference
{
};

// The first differing byte of two channels in rows y0 .. y1 - 1 (all by default), "" when they
// are the same.
std::string noiseRowsDifference(const TChannel &a, const TChannel &b, int32_t y0 = 0,
                              int32_t y1 = 1 << 30)
{
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes differ";
    for (int32_t y = std::max(y0, 0); y < std::min(y1, a.height()); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.getColor(x, y) != b.getColor(x, y))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(a.getColor(x, y)) + " vs " + std::to_string(b.getColor(x, y));
    return "";
}

} // namespace

TEST_P(FastEqualsReferenceGenerators, BandedNoiseEqualsTheSerialSteps)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Square and lopsided channels (a level then has cells in one direction only), a line, a
    // point, and sizes where the finest levels split into many bands.
    static const sSize sizes[] = {{1, 1}, {1, 700}, {900, 1}, {3, 40}, {513, 257}, {300, 1030}, {640, 480}};
    for (const sSize size : sizes)
        for (const int threads : {1, 3, 0}) {
            setWorkThreads(threads);
            const uint32_t s = rng();
            // From flat through the dialog's range to contrasts that clamp every draw.
            const float contrast =
                float(pick(rng, {0, 1, 256, 65535}, 0, 70000)) / 256.0f;
            SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y) + " threads " +
                         std::to_string(threads) + " seed " + std::to_string(s) + " contrast " +
                         std::to_string(contrast));
            TPlasma banded, plain;
            banded.bandSteps = true;
            plain.plainSteps = true;
            ASSERT_TRUE(banded.Generate(size.x, size.y, s, contrast));
            ASSERT_TRUE(plain.Generate(size.x, size.y, s, contrast));
            ASSERT_EQ(noiseRowsDifference(banded.channel1(), plain.channel1()), "");
            TPlasma3 banded3, plain3;
            banded3.bandSteps = true;
            plain3.plainSteps = true;
            ASSERT_TRUE(banded3.Generate(size.x, size.y, s, contrast));
            ASSERT_TRUE(plain3.Generate(size.x, size.y, s, contrast));
            ASSERT_EQ(noiseRowsDifference(banded3.channel1(), plain3.channel1()), "");
            ASSERT_EQ(noiseRowsDifference(banded3.channel2(), plain3.channel2()), "");
            ASSERT_EQ(noiseRowsDifference(banded3.channel3(), plain3.channel3()), "");

            // A part's rows alone (a preview): those rows as the whole walk makes them.
            const int32_t y0 = int32_t(rng() % uint32_t(size.y));
            const int32_t y1 = y0 + 1 + int32_t(rng() % uint32_t(size.y - y0));
            SCOPED_TRACE("rows " + std::to_string(y0) + " to " + std::to_string(y1));
            TPlasma part;
            part.bandSteps = true;
            part.needRows(y0, y1);
            ASSERT_TRUE(part.Generate(size.x, size.y, s, contrast));
            ASSERT_EQ(noiseRowsDifference(part.channel1(), plain.channel1(), y0, y1), "");
            TPlasma3 part3;
            part3.bandSteps = true;
            part3.needRows(y0, y1);
            ASSERT_TRUE(part3.Generate(size.x, size.y, s, contrast));
            ASSERT_EQ(noiseRowsDifference(part3.channel1(), plain3.channel1(), y0, y1), "");
            ASSERT_EQ(noiseRowsDifference(part3.channel2(), plain3.channel2(), y0, y1), "");
            ASSERT_EQ(noiseRowsDifference(part3.channel3(), plain3.channel3(), y0, y1), "");
        }
}

TEST_P(FastEqualsReferenceGenerators, LargePictures)
{
    // Clouds, plasma (colour and monochrome) and clouds and rocks with tiles from a few pixels to
    // the whole picture, over pictures of several blocks and bands, parts at the edges of the
    // effect rectangle, with and without a selection and protected transparency.
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    initialiseFilters();
    constexpr int32_t w = 330, h = 270;
    const auto mask = softMask(w, h, rng);
    for (int round = 0; round < 12; ++round)
        for (const int threads : {1, 3, 0}) {
            setWorkThreads(threads);
            const auto src = picture(w, h, PictureKind(round % 3), rng);
            SRunSetup s;
            s.effect = round % 4 == 0 ? sRect{0, 0, w, h} : randomSubRect({0, 0, w, h}, rng);
            s.dst = round % 3 == 0 ? s.effect : edgeDestination(s.effect, rng);
            s.mask = round % 2 == 1 ? mask.get() : nullptr;
            s.prt = round % 4 >= 2;
            FilterRun fast, ref;
            std::string what;
            // Rounds 0 and 4 (no selection, no protection) take the usual settings: opaque
            // colours in the standard mode at full opacity.
            const bool usual = round == 0 || round == 4;
            const auto colour = [&] {
                // Opaque colours (the usual ones: a plain store at full weight) or any.
                return int32_t(rng() % 2 ? rng() | 0xFF000000u : rng());
            };
            switch (round % 3) {
            case 0: {
                sFltObj4 rec = algotest::obj4(colour(), colour(), int32_t(rng()), 0);
                rec.data3.w0 = uint16_t(pick(rng, {0, 256, 65535}, 0, 1024));
                rec.data3.b2 = uint8_t(pick(rng, {0, 0x80}, 0, 21));
                rec.data3.b3 = uint8_t(pick(rng, {255}, 0, 255));
                if (usual)
                    rec.data0.all |= int32_t(0xFF000000u), rec.data3.b2 = 0, rec.data3.b3 = 255;
                what = "clouds mode " + std::to_string(rec.data3.b2);
                fast = withRecord(fltClouds, rec, kFltObj4Size);
                ref = withRecord(fltCloudsReference, rec, kFltObj4Size);
                break;
            }
            case 1: {
                sFltObj4 rec = algotest::obj4(int32_t(rng()), 0, 0, 0);
                rec.data1.b0 = uint8_t(rng() % 2);
                rec.data1.w1 = uint16_t(pick(rng, {0, 256, 65535}, 0, 1024));
                rec.data2.b0 = uint8_t(pick(rng, {0}, 0, 21));
                rec.data2.b1 = uint8_t(pick(rng, {255}, 0, 255));
                if (usual)
                    rec.data2.b0 = 0, rec.data2.b1 = 255;
                what = "plasma mode " + std::to_string(rec.data2.b0);
                fast = withRecord(fltPlasma, rec, kFltObj4Size);
                ref = withRecord(fltPlasmaReference, rec, kFltObj4Size);
                break;
            }
            default: {
                sFltObj6 rec{};
                rec.data0.all = colour(), rec.data1.all = colour(), rec.data2.all = int32_t(rng());
                rec.data3.w0 = uint16_t(pick(rng, {1, 7, 512, 65535}, 1, 400));
                rec.data3.w1 = uint16_t(pick(rng, {1, 7, 512, 65535}, 1, 400));
                rec.data4.w0 = uint16_t(pick(rng, {1, 1000}, 1, 500));
                rec.data4.w1 = uint16_t(pick(rng, {0, 1, 255}, 0, 60));
                what = "clouds and rocks " + std::to_string(rec.data3.w0) + "x" +
                       std::to_string(rec.data3.w1) + " softness " + std::to_string(rec.data4.w1);
                fast = withRecord(fltCloudsRocks, rec, kFltObj6Size);
                ref = withRecord(fltCloudsRocksReference, rec, kFltObj6Size);
                break;
            }
            }
            SCOPED_TRACE(what + " threads " + std::to_string(threads) + " round " +
                         std::to_string(round));
            const SRunResult a = runFilter(*src, s, fast), b = runFilter(*src, s, ref);
            ASSERT_NO_FATAL_FAILURE(expectSameRun(a, b));
        }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceGenerators);
