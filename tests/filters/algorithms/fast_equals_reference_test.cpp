// Each filter family's fast path against its plain reference (the fixture says over what).
#include "filters/algorithms/adjustment_filters.h"
#include "filters/algorithms/blur_filters.h"
#include "filters/algorithms/distortion_filters.h"
#include "filters/algorithms/floor_filter.h"
#include "filters/algorithms/gen1_filters.h"
#include "filters/algorithms/generator_filters.h"
#include "filters/algorithms/lighting_filter.h"
#include "filters/algorithms/median_filter.h"
#include "filters/algorithms/sharpen_filters.h"
#include "filters/algorithms/texture_filters.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

using namespace fastref;

// Every test here gives expectSameBytes a callback that draws one set of parameters from the
// random generator and returns a label with two runs, the fast filter and its plain reference. The
// drawing is done in the callback, so both runs work from the same captured values and a
// difference in bytes comes from the filters. Where the two take different arguments, the
// reference's lambda rebuilds what the record means: the kernel, the flag for an unchanged picture
// or the refusal. Values known only from the run's setup, such as the layer's protection, are
// written into the record inside the run. The round number picks the variant in tests that cover
// several.
TEST_P(FastEqualsReference, Emboss)
{
    expectSameBytes(
        [](std::mt19937 &rng, int) {
            // Angles past a turn, heights the dialog allows and beyond (whole and half pixels
            // too), amounts from nothing to past the dialog's 500 %.
            const int32_t angle = pick(rng, {0, 45, 90, -90, 180, -180, 360}, -720, 720);
            // The listed heights include 0 and a negative one, so flat and inverted relief are
            // compared as well as the usual kind.
            const float height = pickF(rng, {0.1f, 1.0f, 2.0f, 0.5f, 3.5f, 100.0f, -7.0f, 0.0f},
                                       -120.0f, 120.0f);
            const int32_t amount = pick(rng, {1, 100, 500, 0, -300}, -600, 600);
            // The record's fields are integers, so the height travels as the bit pattern of its
            // float; a plain conversion would turn 0.5 into 0.
            const sFltObj4 rec = obj4(angle, floatBits(height), amount, 0);
            return SFastCase{"emboss " + std::to_string(angle) + " " + std::to_string(height) +
                                 " " + std::to_string(amount),
                             withRecord(fltEmboss, rec, kFltObj4Size),
                             withRecord(fltEmbossReference, rec, kFltObj4Size)};
        },
        8);
}

// The fast side is driven through its record and the reference through the bare deviation, so the
// lambda has to supply what the record's form adds around the blur itself.
TEST_P(FastEqualsReference, Gaussian)
{
    expectSameBytes([](std::mt19937 &rng, int) {
        // From nothing (no change) through the dialog's range to kernels wider than the picture.
        const float sigma = pickF(rng, {0.0f, -1.0f, 0.1f, 0.5f, 1.0f, 2.5f, 60.0f, 250.0f}, 0.0f, 40.0f);
        sFltObj2 rec{};
        rec.data0._float = sigma;
        return SFastCase{"gaussian " + std::to_string(sigma), withRecord(fltGaussianBlur, rec, kFltObj2Size),
                         [sigma](sFlt4Params &p) {
                             // The record's form says "unchanged" for a deviation of 0 or less.
                             p.unchanged = std::isfinite(sigma) && sigma <= 0;
                             // The reference is still called for a deviation of 0 or less, and its
                             // result is what the run returns; for -1 the flag is already true by
                             // then, for 0.1 it is false.
                             return gaussianBlurReference(p, sigma);
                         }};
    });
}

TEST_P(FastEqualsReference, KernelFilters)
{
    // The blurs and sharpens are the alpha-weighted convolution with their kernels.
    static const std::vector<int32_t> ones5(25, 1);
    // Weights are listed row by row. Their sums are 9, 8, 25, 14, 4 and 4, so these kernels all
    // have a positive sum; sums of other signs come from the randomly drawn kernels of the
    // convolution tests.
    static const struct
    {
        const char *name;
        fptrFilter4 fn;
        std::vector<int32_t> k;
    } kernels[] = {
        {"blur", fltBlur, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"blur2", fltBlur2, {0, 1, 0, 1, 4, 1, 0, 1, 0}},
        {"blur more", fltBlurMore, ones5},
        {"blur more2", fltBlurMore2, {1, 2, 1, 2, 2, 2, 1, 2, 1}},
        {"sharpen", fltSharpen, {0, -1, 0, -1, 8, -1, 0, -1, 0}},
        {"sharpen more", fltSharpenMore, {-1, -1, -1, -1, 12, -1, -1, -1, -1}},
    };
    // Find edges is compared with a reference of its own and not with a kernel from the table. It
    // takes no parameters, hence the null record of size 0.
    expectSameBytes([](std::mt19937 &, int) {
        return SFastCase{"find edges", [](sFlt4Params &p) { return fltFindEdges(p, nullptr, 0); },
                         [](sFlt4Params &p) { return fltFindEdgesReference(p, nullptr, 0); }};
    }, 3);
    for (const auto &c : kernels) {
        // The side follows from the number of weights: 25 give 5 and a box from -2, the 9 of the
        // others give 3 and a box from -1, which centres the kernel on its pixel. A kernel of
        // another size added to the table would need this line changed.
        const int32_t side = c.k.size() == 25 ? 5 : 3;
        const sBox box{-(side / 2), -(side / 2), side, side};
        // The runs hold a reference to the table's entry, which outlives them because the table is
        // static; the box is a local of the loop and is copied.
        expectSameBytes([&](std::mt19937 &, int) {
            return SFastCase{c.name, [&c](sFlt4Params &p) { return c.fn(p, nullptr, 0); },
                             [&c, box](sFlt4Params &p) { return convolveKernelReference(p, c.k, box, 0); }};
        }, 3);
    }
}

// The reference is built from the general convolution, so this checks the fast filter's handling
// of the amount (refusal, no change, strength) as well as its sums.
TEST_P(FastEqualsReference, CustomSharpen)
{
    expectSameBytes([](std::mt19937 &rng, int) {
        // Amounts from none (no change) to strengths that wrap the sums, and one refused.
        const float amount = pickF(rng, {0.0f, 0.001f, 1.0f, 100.0f, 1e6f, -1.0f}, 0.0f, 5.0f);
        sFltObj2 rec{};
        rec.data0._float = amount;
        return SFastCase{"custom sharpen " + std::to_string(amount),
                         withRecord(fltSharpenCustom, rec, kFltObj2Size), [amount](sFlt4Params &p) {
                             int32_t k = 0;
                             // A refused amount makes the reference return false before it touches
                             // the flag or a pixel, so the fast filter has to fail for the same
                             // amounts.
                             if (!customSharpenStrength(amount, k))
                                 return false;
                             // A small amount can come out as strength 0 just as 0 itself does.
                             // That counts as success with the picture unchanged, not as a
                             // refusal.
                             p.unchanged = k == 0;
                             // The centre stays 999 and the four direct neighbours get -k, so the
                             // weights sum to 999 - 4k: 599 for k = 100, and -1 for k = 250, from
                             // where on the sum is negative.
                             const std::vector<int32_t> w = {0, -k, 0, -k, 999, -k, 0, -k, 0};
                             // With k at 0 the first half of the condition is already true, so the
                             // run succeeds without convolving; otherwise the convolution's own
                             // result is returned.
                             return k == 0 || convolveKernelReference(p, w, {-1, -1, 3, 3}, 0);
                         }};
    });
}

// This calls the convolution directly, with kernels, offsets and boxes that the fixed filters do
// not use.
TEST_P(FastEqualsReference, AlphaWeightedConvolution)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        // Kernels of ones (summed across first), mixed signs whose weights sum to 0, weights that
        // wrap the sums, offsets, and boxes placed beside the pixel so that some pixels' kernels
        // miss the picture.
        const int32_t side = round % 2 ? 5 : 3;
        // Kind 0 leaves this kernel of ones as it is; the other three kinds overwrite all of it.
        std::vector<int32_t> k(size_t(side * side), 1);
        const int kind = int(rng() % 4);
        if (kind == 1)
            for (int32_t &v : k)
                v = rng() % 3 == 0 ? 0 : pick(rng, {1, -1, 2}, -9, 9);
        else if (kind == 2)
            for (size_t i = 0; i < k.size(); ++i)
                k[i] = i % 2 ? 1 : -1;
        else if (kind == 3)
            for (int32_t &v : k)
                v = pick(rng, {0x7FFFFFF, -0x7FFFFFF, 999}, -100000, 100000);
        // The extremes of 255 either way can push a channel from one end of its range to the
        // other, so clamping after the offset is compared too.
        const int32_t offset = pick(rng, {0, 255, -255}, -100, 100);
        // Two times in three the kernel is centred. Otherwise it lies apart from its pixel: a box
        // of side 3 at x = 30 covers the columns 30 to 32 away, so pixels within 30 columns of the
        // picture's edge on that side find no cell to read.
        const sBox box = rng() % 3 ? sBox{-(side / 2), -(side / 2), side, side}
                                   : sBox{pick(rng, {-40, 30}, -8, 8), pick(rng, {-50, 40}, -8, 8), side, side};
        // The runs copy the weights and the box, because they are called after this callback has
        // returned and its locals are gone.
        return SFastCase{"alpha-weighted convolution kind " + std::to_string(kind) + " offset " +
                             std::to_string(offset) + " at " + std::to_string(box.x) + "," +
                             std::to_string(box.y),
                         [=](sFlt4Params &p) { return convolveKernel(p, k, box, offset); },
                         [=](sFlt4Params &p) { return convolveKernelReference(p, k, box, offset); }};
    });
}

// Unlike the alpha-weighted form, this one takes a scale as well as an offset, and both are drawn
// from negative values too.
TEST_P(FastEqualsReference, PlainConvolution)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        // The custom filter's 5 x 5 matrix, scale and offset, some weights zero, sums that wrap.
        std::vector<int32_t> k(25);
        // About a third of the weights are 0, so skipping them must not change the result. One
        // weight of 0x7FFFFFF times a channel of 255 is about 34 thousand million, far past 32
        // bits, so both sides have to wrap alike.
        for (int32_t &v : k)
            v = rng() % 3 == 0 ? 0 : pick(rng, {1, -1, 999, -999, 0x7FFFFFF}, -50, 50);
        // A scale of 0 is among the values, so both sides must treat it the same way instead of
        // dividing by it unguarded.
        const int32_t scale = pick(rng, {1, -1, 0, 9999}, -300, 300);
        const int32_t offset = pick(rng, {0, 255, -255}, -100, 100);
        // Odd rounds centre the matrix. Even rounds use columns -4 to 0 and rows 1 to 5, which
        // leaves out the pixel's own row, so the pixel itself is not among the cells read.
        const sBox box = round % 2 ? sBox{-2, -2, 5, 5} : sBox{-4, 1, 5, 5};
        return SFastCase{"plain convolution scale " + std::to_string(scale),
                         [=](sFlt4Params &p) { return convolvePlain(p, k, box, scale, offset); },
                         [=](sFlt4Params &p) { return convolvePlainReference(p, k, box, scale, offset); }};
    });
}

// Rotation and scaling share a test because their records work alike: one byte for the protection,
// one for the method.
TEST_P(FastEqualsReference, RotateAndScale)
{
    expectSameBytes(
        [](std::mt19937 &rng, int round) {
            // This one value sets the byte in the record and also chooses the entry point below,
            // so the two cannot disagree.
            const uint8_t method = uint8_t(round % 2); // older records, then current ones
            if (rng() % 2) {
                const float angle = pickF(rng, {0.0f, 30.0f, 90.0f, 180.0f, -180.0f, 359.9f, 1e-3f},
                                          -720.0f, 720.0f);
                sFltObj2 rec{};
                rec.data0._float = angle;
                rec.data1.b1 = method;
                // The outer lambda turns an entry point into a run. It is called once for the fast
                // filter and once for the reference, so each run has its own copy of the record.
                const auto run = [rec](fptrFilter4 fn) {
                    return [rec, fn](sFlt4Params &p) mutable {
                        // The protection is a property of the setup that the run is called with,
                        // so it can be filled in only here; the lambda is mutable because it
                        // writes to its copy of the record.
                        rec.data1.b0 = p.layerPrt;
                        return fn(p, &rec, kFltObj2Size);
                    };
                };
                return method ? SFastCase{"rotate2 " + std::to_string(angle), run(fltRotate2),
                                          run(fltRotate2Reference)}
                              : SFastCase{"rotate " + std::to_string(angle), run(fltRotate),
                                          run(fltRotateReference)};
            }
            // Sizes from nothing and mirrors to enlargements past the picture.
            const int32_t c = pick(rng, {0, 1, -1, 37, -37, 500}, -120, 120);
            // Width and height are drawn apart, so one axis may be mirrored, or 0, while the other
            // is enlarged.
            const int32_t e = pick(rng, {0, 1, -1, 45, -45, 500}, -120, 120);
            sFltObj4 rec = obj4(c, e, 0, 0);
            rec.data2.b1 = method;
            const auto run = [rec](fptrFilter4 fn) {
                return [rec, fn](sFlt4Params &p) mutable {
                    // In the scale's record the protection and the method sit in the third field,
                    // because the first two hold the target width and height.
                    rec.data2.b0 = p.layerPrt;
                    return fn(p, &rec, kFltObj4Size);
                };
            };
            const std::string what = " " + std::to_string(c) + "x" + std::to_string(e);
            return method ? SFastCase{"scale2" + what, run(fltScale2), run(fltScale2Reference)}
                          : SFastCase{"scale" + what, run(fltScale), run(fltScaleReference)};
        },
        8);
}

TEST_P(FastEqualsReference, Median)
{
    expectSameBytes([](std::mt19937 &rng, int) {
        // Radii from none to windows far wider than the picture (the dialog's 100 included).
        const int32_t r = pick(rng, {0, 1, 2, 100}, 0, 12);
        const bool keepAlpha = rng() % 2;
        // The radius is stored in a byte, which the largest value drawn, 100, fits; a radius over
        // 255 would be cut here while the reference still got the full number.
        const sFltObj2 rec = obj2(uint8_t(r), keepAlpha, 0, 0);
        return SFastCase{"median " + std::to_string(r), withRecord(fltMedian, rec, kFltObj2Size),
                         [r, keepAlpha](sFlt4Params &p) { return medianFilterReference(p, r, keepAlpha); }};
    }, 3);
}

TEST_P(FastEqualsReference, TableApplications)
{
    // The tone and colour adjustments map each pixel through tables of these three kinds.
    expectSameBytes([](std::mt19937 &rng, int round) {
        // The tables get random words and not smooth curves. Neighbouring entries then differ, and
        // an index that is off by one shows in the result.
        ChannelTable ct;
        LumaTable lt;
        for (size_t i = 0; i < 256; ++i)
            ct[i].all = rng(), lt[i] = rng();
        const bool keep = rng() % 2;
        // The table parameter is a reference, but capturing it by value copies the whole table
        // into the run, so it stays valid after the callback returns. Both parameters are generic
        // because the channel and luma tables differ in type.
        const auto run = [=](auto fn, const auto &table) {
            return [=](sFlt4Params &p) { return fn(p, table, keep); };
        };
        // The three kinds take turns by round and share the same draws, so the sequence of random
        // numbers does not depend on which one is chosen.
        switch (round % 3) {
        case 0:
            return SFastCase{"channel tables", run(applyChannelTables, ct),
                             run(applyChannelTablesReference, ct)};
        case 1:
            return SFastCase{"luma table", run(applyLumaTable, lt), run(applyLumaTableReference, lt)};
        default:
            return SFastCase{"luma colour table", run(applyLumaColourTable, lt),
                             run(applyLumaColourTableReference, lt)};
        }
    }, 6);
}

TEST_P(FastEqualsReference, MotionAndRadialBlur)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        if (round % 2 == 0) {
            // Distances from none to the dialog's 255; the three methods; angles past a turn.
            const uint8_t distance = uint8_t(pick(rng, {0, 1, 2, 255}, 0, 40));
            // The three methods are drawn at random and not tied to the round, since the round
            // already decides between motion and radial blur.
            const uint8_t method = uint8_t(rng() % 3);
            const int32_t degrees = pick(rng, {0, 90, -90, 180, 360, -32768}, -720, 720);
            // The angle is stored twice, as whole degrees and as a float a quarter of a degree
            // larger. For 90 the record holds 90 and 90.25, so a fast path that reads the wrong
            // one of the two gives a different picture.
            sFltObj2 rec = obj2(distance, method, 0, 0, floatBits(float(degrees) + 0.25f));
            // This comes after obj2, which has set the same bytes to 0. All the angles drawn,
            // -32768 included, fit the 16-bit field.
            rec.data0.s1 = int16_t(degrees);
            return SFastCase{"motion " + std::to_string(distance) + " method " +
                                 std::to_string(method) + " " + std::to_string(degrees),
                             withRecord(fltMotionBlur, rec, kFltObj2Size),
                             withRecord(fltMotionBlurReference, rec, kFltObj2Size)};
        }
        // Centres inside, on the edge and far outside the effect rectangle; both samplers.
        sFltObj2 rec = obj2(0, 0, 0, 0);
        // The ends of the 16-bit range put the centre far from the picture, where the distances
        // from centre to pixel are largest and a narrow intermediate value would overflow first.
        rec.data0.s0 = int16_t(pick(rng, {0, -32768, 32767}, -60, 60));
        rec.data0.s1 = int16_t(pick(rng, {0, -32768, 32767}, -60, 60));
        rec.data1.b0 = uint8_t(pick(rng, {0, 1, 100, 255}, 0, 100));
        // The byte takes 0, 1 and 2, so a nonzero value other than 1 is compared too.
        rec.data1.b2 = uint8_t(rng() % 3);
        return SFastCase{"radial " + std::to_string(rec.data1.b0) + " at " +
                             std::to_string(rec.data0.s0) + "," + std::to_string(rec.data0.s1),
                         withRecord(fltRadialBlur, rec, kFltObj2Size),
                         withRecord(fltRadialBlurReference, rec, kFltObj2Size)};
    }, 6);
}

TEST_P(FastEqualsReference, NoiseDiffuseMosaic)
{
    // The random filters: the bands must give every pixel the numbers of the serial walk and
    // leave the process-wide generator where the serial walk leaves it.
    expectSameBytes([](std::mt19937 &rng, int round) {
        // Carries the generator's final state from the fast run to the reference run. It is shared
        // because the two are separate closures that outlive this callback.
        auto seedAfterFast = std::make_shared<uint32_t>(0);
        // The record is taken by value, so each run changes a copy of its own.
        const auto run = [seedAfterFast](auto rec, fptrFilter4 fn, bool fast) {
            return [=](sFlt4Params &p) mutable {
                rec.data3.b2 = p.layerPrt; // the diffuse's recorded protection
                // Both runs start from the same known state, so a filter that returns before using
                // the generator leaves 12345 on both sides and the states still agree.
                gRandSeed = 12345; // overwritten by the record's seed
                const bool ok = fn(p, &rec, kFltObj4Size);
                // The fast run has to come first, since the reference compares against what it
                // stored. The check is an EXPECT because a googletest ASSERT returns without a
                // value and this lambda returns a bool.
                if (fast)
                    *seedAfterFast = gRandSeed;
                else
                    EXPECT_EQ(gRandSeed, *seedAfterFast) << "generator state after the walk";
                return ok;
            };
        };
        // Drawn once and put into both records: the comparison means something only if the two
        // sides walk the same random sequence.
        const int32_t seed = int32_t(rng());
        if (round % 2 == 0) {
            const int32_t amount = pick(rng, {0, 1, 255, 400, -3}, 0, 300);
            const bool grey = rng() % 2;
            sFltObj4 rec = obj4(amount, grey, seed, 0);
            return SFastCase{"noise " + std::to_string(amount) + (grey ? " grey" : " colour"),
                             run(rec, fltNoise, true), run(rec, fltNoiseReference, false)};
        }
        // Even rounds have returned already, so the odd ones alternate: 1 and 5 reach the diffuse,
        // 3 and 7 the mosaic. The mosaic goes through withRecord and so without the check on the
        // generator.
        if (round % 4 == 3) {
            // Cells from a pixel to wider than the picture, and the refused sizes.
            sFltObj2 rec = obj2(0, 0, 0, 0, int32_t(rng() % 2));
            // The largest 32-bit size is included because adding it to a coordinate overflows a
            // signed 32-bit number.
            rec.data0.all = pick(rng, {0, -1, 1, 1000, 0x7FFFFFFF}, 1, 20);
            return SFastCase{"mosaic " + std::to_string(rec.data0.all),
                             withRecord(fltMosaic, rec, kFltObj2Size),
                             withRecord(fltMosaicReference, rec, kFltObj2Size)};
        }
        const int32_t radius = pick(rng, {0, 1, 100, 1000}, 0, 20);
        // Mode 3 lies beyond the drawn range of 0 to 2, so both sides must also agree on a mode
        // outside it.
        const int32_t mode = pick(rng, {0, 1, 2, 3}, 0, 2);
        sFltObj4 rec = obj4(radius, mode, seed, 0);
        rec.data3.b0 = uint8_t(rng() % 2); // normal or directional
        return SFastCase{"diffuse " + std::to_string(radius) + " mode " + std::to_string(mode) +
                             (rec.data3.b0 ? " directional" : " normal"),
                         run(rec, fltDiffuse, true), run(rec, fltDiffuseReference, false)};
    }, 8);
}

TEST_P(FastEqualsReference, Adjustments)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        // One round in three tests alpha via density, with random bits for the first field; the
        // other two go on to hue and saturation.
        if (round % 3 == 2) {
            sFltObj2 rec = obj2(0, 0, 0, 0, int32_t(rng() % 2));
            rec.data0.all = int32_t(rng());
            return SFastCase{"alpha via density", withRecord(fltAlphaViaDensity, rec, kFltObj2Size),
                             withRecord(fltAlphaViaDensityReference, rec, kFltObj2Size)};
        }
        // Shifts past a turn either way, the dialog's -100..100 and lightness the curve refuses.
        const int32_t h = pick(rng, {0, 180, -180, 359, 720}, -720, 720);
        const int32_t sat = pick(rng, {0, 100, -100}, -100, 100);
        // The range ends at 100 either way; 127 and 128 lie beyond it on both sides of the largest
        // signed byte.
        const int32_t l = pick(rng, {0, 100, -100, 127, 128}, -100, 100);
        sFltObj4 rec = obj4(h, sat, l, 0);
        rec.data3.b0 = uint8_t(rng() % 2); // colourise
        // Rounds with remainder 2 have returned above, so the method is 0 or 1 here.
        rec.data3.b1 = uint8_t(round % 3);  // the method
        return SFastCase{"hue/saturation " + std::to_string(h) + " " + std::to_string(sat) + " " +
                             std::to_string(l),
                         withRecord(fltHueSaturation, rec, kFltObj4Size),
                         withRecord(fltHueSaturationReference, rec, kFltObj4Size)};
    }, 6);
}

TEST_P(FastEqualsReference, WaveTwirlPolar)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        switch (round % 3) {
        case 0: {
            // Counts and amplitudes from none to the byte's end; phases past a turn.
            const auto byte = [&] { return uint8_t(pick(rng, {0, 1, 255}, 0, 20)); };
            const float phase = pickF(rng, {0.0f, 6.2831853f, -100.0f}, -10.0f, 10.0f);
            const sFltObj2 rec = obj2(byte(), byte(), byte(), byte(), floatBits(phase));
            const int32_t version = int32_t(rng() % 3);
            // The core is called directly with the version as an argument, so all three are
            // covered without going through an entry point for each.
            return SFastCase{"wave version " + std::to_string(version),
                             [rec, version](sFlt4Params &p) {
                                 return fltWaveCore(p, &rec, kFltObj2Size, version);
                             },
                             [rec, version](sFlt4Params &p) {
                                 return fltWaveReference(p, &rec, kFltObj2Size, version);
                             }};
        }
        case 1: {
            sFltObj2 rec = obj2(0, 0, uint8_t(rng() % 2), 0);
            // The angle fills the first two bytes of the field, which obj2 left at 0, and keeps
            // clear of the third, set just above.
            rec.data0.s0 = int16_t(pick(rng, {0, 999, -999, 32767}, -360, 360));
            return SFastCase{"twirl " + std::to_string(rec.data0.s0),
                             withRecord(fltTwirl, rec, kFltObj2Size),
                             withRecord(fltTwirlReference, rec, kFltObj2Size)};
        }
        default: {
            // Direction 2 is outside the two drawn from the range and checks that both sides treat
            // an unknown direction alike.
            const uint8_t direction = uint8_t(pick(rng, {2}, 0, 1));
            const bool second = rng() % 2;
            const auto run = [direction](fptrFilter4 fn) {
                return [direction, fn](sFlt4Params &p) {
                    // The record is built inside the run because its second byte is the protection
                    // of the layer being filtered.
                    const sFltObj2 rec = obj2(direction, p.layerPrt, 0, 0);
                    return fn(p, &rec, kFltObj2Size);
                };
            };
            return second ? SFastCase{"polar2 " + std::to_string(direction), run(fltPolarCoordinates2),
                                      run(fltPolarCoordinates2Reference)}
                          : SFastCase{"polar " + std::to_string(direction), run(fltPolarCoordinates),
                                      run(fltPolarCoordinatesReference)};
        }
        }
    }, 6);
}

TEST_P(FastEqualsReference, Generators)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        // All 32 bits are random, so the colours come with any alpha and not just opaque.
        const auto colour = [&] { return int32_t(rng()); };
        switch (round % 4) {
        case 0: {
            // Modes past the blend table are refused.
            sFltObj4 rec = obj4(colour(), colour(), colour(), 0);
            rec.data3.w0 = uint16_t(pick(rng, {0, 256, 65535}, 0, 1024));
            // 21 is the last mode in the drawn range. 22 is the first past it, and 0x80 has the
            // top bit set, which would turn negative if the byte were read as signed.
            rec.data3.b2 = uint8_t(pick(rng, {0, 21, 22, 0x80}, 0, 21));
            rec.data3.b3 = uint8_t(pick(rng, {0, 255}, 0, 255));
            return SFastCase{"clouds mode " + std::to_string(rec.data3.b2),
                             withRecord(fltClouds, rec, kFltObj4Size),
                             withRecord(fltCloudsReference, rec, kFltObj4Size)};
        }
        case 1: {
            sFltObj4 rec = obj4(colour(), 0, 0, 0);
            rec.data1.b0 = uint8_t(rng() % 2), rec.data1.w1 = uint16_t(pick(rng, {0, 65535}, 0, 1024));
            // The same boundary as for the clouds, 21 against 22, but the mode lies in the third
            // field here.
            rec.data2.b0 = uint8_t(pick(rng, {21, 22}, 0, 21));
            rec.data2.b1 = uint8_t(pick(rng, {0, 255}, 0, 255));
            return SFastCase{"plasma mode " + std::to_string(rec.data2.b0),
                             withRecord(fltPlasma, rec, kFltObj4Size),
                             withRecord(fltPlasmaReference, rec, kFltObj4Size)};
        }
        case 2: {
            // Tiles smaller and larger than the picture; softness on and off.
            sFltObj6 rec{};
            rec.data0.all = colour(), rec.data1.all = colour(), rec.data2.all = colour();
            // A width of 0 is among the values while the height starts at 1, so the empty tile is
            // reached through its width.
            rec.data3.w0 = uint16_t(pick(rng, {0, 1, 1000}, 1, 80));
            rec.data3.w1 = uint16_t(pick(rng, {1, 1000}, 1, 80));
            rec.data4.w0 = uint16_t(pick(rng, {0, 1, 1000}, 0, 500));
            rec.data4.w1 = uint16_t(pick(rng, {0, 1, 255}, 0, 60));
            return SFastCase{"clouds and rocks " + std::to_string(rec.data3.w0) + "x" +
                                 std::to_string(rec.data3.w1),
                             withRecord(fltCloudsRocks, rec, kFltObj6Size),
                             withRecord(fltCloudsRocksReference, rec, kFltObj6Size)};
        }
        default: {
            sFltObj4 rec = obj4(0, colour(), colour(), colour());
            rec.data0.b0 = uint8_t(pick(rng, {2}, 0, 1));
            rec.data0.b1 = uint8_t(pick(rng, {2}, 0, 1));
            // 8 is where the drawn range begins, so 7, 8 and 9 probe both sides of that boundary;
            // 65535 is the most the field holds.
            rec.data0.w1 = uint16_t(pick(rng, {7, 8, 9, 65535}, 8, 40));
            return SFastCase{"tiles shape " + std::to_string(rec.data0.b0) + " size " +
                                 std::to_string(rec.data0.w1),
                             withRecord(fltTiles, rec, kFltObj4Size),
                             withRecord(fltTilesReference, rec, kFltObj4Size)};
        }
        }
    }, 8);
}

TEST_P(FastEqualsReference, Lighting)
{
    expectSameBytes([](std::mt19937 &rng, int) {
        // The three kinds (and one refused), positions inside and beyond the area, powers and
        // ambient brightness from nothing to past the dialog's ends.
        SFltLight light;
        // Gives the fields that are not drawn below a defined value before the whole structure is
        // copied as bytes.
        initFltLight(light);
        light.kind = pick(rng, {3}, 0, 2);
        light.power = pick(rng, {0, 100, 200, -50}, 0, 200);
        light.color.all = rng();
        light.range = pick(rng, {0, 1, 1000}, 1, 200);
        light.posx = pickF(rng, {0.0f, 1.0f, -3.0f}, -0.5f, 1.5f);
        light.posy = pickF(rng, {0.0f, 1.0f, 5.0f}, -0.5f, 1.5f);
        light.posz = pick(rng, {0, 100}, -20, 100);
        light.theta = pickF(rng, {0.0f, 90.0f}, -180.0f, 180.0f);
        light.phi = pickF(rng, {0.0f, 90.0f}, -90.0f, 90.0f);
        light.wide = pick(rng, {0, 90, 180}, 1, 90);
        // The light is passed as a block of bytes behind the record. The runs capture this pointer
        // too, so the bytes stay alive as long as either run does.
        auto block = std::make_shared<std::vector<uint8_t>>(sizeof light);
        std::memcpy(block->data(), &light, sizeof light);
        sFltObjComplex rec;
        // The size given here must match the block, which is allocated with the size of the same
        // structure.
        initFltObjComplex(rec, 1, sizeof(SFltLight));
        rec.data0.all = int32_t(rng());
        rec.data1.all = pick(rng, {0, 100, 200}, 0, 200);
        rec.data = *block;
        const auto run = [rec, block](fptrFilter4 fn) {
            return [rec, block, fn](sFlt4Params &p) { return fn(p, &rec, kFltObjComplexSize); };
        };
        return SFastCase{"lighting kind " + std::to_string(light.kind) + " power " +
                             std::to_string(light.power),
                         run(fltLighting), run(fltLightingReference)};
    });
}

TEST_P(FastEqualsReference, Floor)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        // Textures of odd sizes; cameras turned and pitched either way, above and below the
        // planes; clear, far drawing and the original picture on and off; both samplers.
        auto textures = std::make_shared<std::array<std::unique_ptr<CBlockVMTC>, 2>>();
        std::array<std::unique_ptr<TMTC>, 2> canvases;
        // Shared because the record will hold the addresses of these two canvases: the runs copy
        // the pointer, so the canvases neither move nor die while a run can still read them.
        auto tex = std::make_shared<std::array<TMTC, 2>>();
        for (TMTC &t : *tex) {
            const auto layer = randomLayer(1 + int32_t(rng() % 40), 1 + int32_t(rng() % 40), rng);
            t.Resize(layer->width(), layer->height());
            // The random layer is copied pixel by pixel because the record takes a canvas of
            // another type.
            for (int32_t y = 0; y < layer->height(); ++y)
                for (int32_t x = 0; x < layer->width(); ++x)
                    t.seek32(x, y)->all = layer->getColor(x, y);
        }
        SFltFloor rec;
        initFltFloor(rec);
        // A reference into the record, so the assignments below change the record that the runs
        // copy.
        SFltFloorParam &f = rec.sfloor;
        f.version = 3;
        f.x = pick(rng, {0, 10000}, -100, 100);
        f.z = pick(rng, {0, -10000}, -100, 100);
        f.y = pickF(rng, {0.0f, -5.0f}, -5.0f, 40.0f);
        f.head = pickF(rng, {0.0f, 3.14159f}, -1.2f, 1.2f);
        f.pitch = pickF(rng, {0.0f, 1.5f}, -1.2f, 1.2f);
        f.eye2scr = pick(rng, {1, 1000}, 1, 100);
        f.skyheight = pick(rng, {0, 100}, 0, 50);
        f.alpha = pick(rng, {0, 100}, 0, 100);
        f.farcol.all = rng();
        f.useOrgPic = uint8_t(rng() % 2);
        f.clear = uint8_t(rng() % 2);
        f.drawfar = uint8_t(rng() % 2);
        f.maxfar = uint8_t(pick(rng, {0, 100}, 0, 100));
        // Gives 1, 2 or 3 and so never 0: at least one of the two low bits is set.
        f.texEnbFlag = uint8_t(1 + rng() % 3);
        // Texture sizes run from 1 to 64. They are drawn apart from the canvases' own sizes of 1
        // to 40, so the two usually differ.
        f.tex0w = uint16_t(1 + rng() % 64), f.tex0h = uint16_t(1 + rng() % 64);
        f.tex1w = uint16_t(1 + rng() % 64), f.tex1h = uint16_t(1 + rng() % 64);
        // Copying the record copies these pointers and not the pixels, which is why the runs below
        // capture tex although they do not name it in their calls.
        rec.stex[0].tc = &(*tex)[0];
        rec.stex[1].tc = &(*tex)[1];
        // Selects the entry point on the fast side and is passed as a flag to the one reference
        // that serves both.
        const bool newest = round % 2 == 1;
        return SFastCase{newest ? "floor2" : "floor",
                         [rec, tex, newest](sFlt4Params &p) {
                             return (newest ? fltFloor2 : fltFloor)(p, &rec, kFltFloorSize);
                         },
                         [rec, tex, newest](sFlt4Params &p) { return fltFloorReference(p, rec, newest); }};
    }, 6);
}

TEST_P(FastEqualsReference, OlderMotionAndRadialBlur)
{
    // The older commands read a copy of the layer taken before the filter and find their own
    // rectangle from the selection.
    expectSameBytes(
        [&](std::mt19937 &rng, int round) {
            // These commands take the protection as an argument and not from a record, so it is
            // drawn here and fixed for both runs.
            const bool protect = rng() % 2;
            if (round % 2 == 0) {
                const float distance = pickF(rng, {0.0f, 1.0f, 40000.0f}, 0.0f, 12.0f);
                const float angle = pickF(rng, {0.0f, 3.14159f, -1.5708f}, -7.0f, 7.0f);
                return SFastCase{
                    "older motion " + std::to_string(distance) + " " + std::to_string(angle),
                    olderCommand([=](const CBlockVMTC &s, const SFilterLayerView &l, const CMaskData *m) {
                        // The command gets the source copy and the layer as separate arguments, so
                        // it can read original pixels while it writes. The wrapper supplies them
                        // and the selection to both sides.
                        return orgFltMotionBlur(s, l, m, distance, angle, protect);
                    }),
                    olderCommand([=](const CBlockVMTC &s, const SFilterLayerView &l, const CMaskData *m) {
                        return orgFltMotionBlurReference(s, l, m, distance, angle, protect);
                    })};
            }
            const float amount = pickF(rng, {0.0f, 1.0f, 40000.0f}, 0.0f, 12.0f);
            // 1 << 20 and the value after it, 1048576 and 1048577, form a pair on either side of a
            // limit; both lie far outside the picture.
            const int32_t cx = pick(rng, {0, -1, 1 << 20, (1 << 20) + 1}, -10, 80);
            const int32_t cy = pick(rng, {0, 100000}, -10, 100);
            return SFastCase{
                "older radial " + std::to_string(amount) + " at " + std::to_string(cx) + "," +
                    std::to_string(cy),
                olderCommand([=](const CBlockVMTC &s, const SFilterLayerView &l, const CMaskData *m) {
                    return orgFltRadialBlur(s, l, m, amount, cx, cy, protect);
                }),
                olderCommand([=](const CBlockVMTC &s, const SFilterLayerView &l, const CMaskData *m) {
                    return orgFltRadialBlurReference(s, l, m, amount, cx, cy, protect);
                })};
        },
        6);
}

// Creates the runs of the tests above, which are parameterised and would not run without it. A new
// TEST_P on this fixture is included without further change.
INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReference);
