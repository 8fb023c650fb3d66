// The entry points whose fast path lies in a shared piece (the toolkit's table applications and
// plain convolution, the older Gaussian's buffers, the flips' bands) against the same entry
// point taking the serial form of that piece: the record's arithmetic and the application
// together.
#include "filters/algorithms/adjustment_filters.h"
#include "filters/algorithms/distortion_filters.h"
#include "filters/algorithms/gen2_filters.h"
#include "filters/algorithms/texture_filters.h"
#include "filters/algorithms/adjustment_test_support.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

using namespace fastref;

namespace {

class FastEqualsReferenceCoverage : public FastEqualsReference
{
};

// A record of five bytes per level setting, each channel its own.
sFltObj6 randomLevelsRecord(std::mt19937 &rng)
{
    sFltObj6 r{};
    const auto bytes = [&](std::initializer_list<int32_t> extremes) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= uint32_t(pick(rng, extremes, 0, 255)) << (8 * k);
        return int32_t(v);
    };
    r.data0.all = bytes({0, 255});
    r.data1.all = bytes({0, 1, 100, 255});
    r.data2.all = bytes({0, 255});
    r.data3.all = bytes({0, 255});
    r.data4.all = bytes({0, 255});
    r.data5.all = int32_t(rng() % 2);
    return r;
}

} // namespace

TEST_P(FastEqualsReferenceCoverage, TableAdjustments)
{
    // One gradient for every round: the record refers to it.
    static const std::unique_ptr<CColorSlotGroup> gradient = [] {
        auto g = std::make_unique<CColorSlotGroup>();
        g->setColor(0, sRGBA{.all = 0xFF102030u}, 0x10000, 255);
        g->setColor(1, sRGBA{.all = 0x80F0E0D0u}, 0x10000, 255);
        g->setColor(2, sRGBA{.all = 0x00FF00FFu}, 0x10000, 128);
        g->refresh();
        return g;
    }();
    expectSameBytes(
        [](std::mt19937 &rng, int round) {
            const auto pair = [](const char *name, fptrFilter4 fast, fptrFilter4 ref, auto rec,
                                 int32_t size) {
                return SFastCase{name, withRecord(fast, rec, size), withRecord(ref, rec, size)};
            };
            switch (round % 9) {
            case 0:
                return pair("levels", fltLevels, fltLevelsReference, randomLevelsRecord(rng), kFltObj6Size);
            case 1: {
                // Contrasts at and past the curve's poles (refused) and the linear form.
                sFltObj4 r{};
                r.data0.all = pick(rng, {-100, 0, 100}, -150, 150);
                r.data1.all = pick(rng, {-100, 0, 100, 127}, -150, 150);
                r.data2.all = int32_t(rng() % 2);
                return pair("brightness/contrast", fltBrightnessContrast,
                            fltBrightnessContrastReference, r, kFltObj4Size);
            }
            case 2: {
                sFltObj4 r{};
                r.data0._float = pickF(rng, {0.0f, 1.0f, -1.0f, 10.0f}, 0.1f, 5.0f);
                r.data1._float = pickF(rng, {0.0f, 1.0f}, 0.1f, 5.0f);
                r.data2._float = pickF(rng, {1.0f, 9.99f}, 0.1f, 5.0f);
                return pair("colour balance", fltColorBalance, fltColorBalanceReference, r,
                            kFltObj4Size);
            }
            case 3: {
                sFltObj2 r{};
                r.data0.all = pick(rng, {0, 1, 2, 255, 1000}, 2, 32);
                return pair("posterize", fltPosterize, fltPosterizeReference, r, kFltObj2Size);
            }
            case 4: {
                sFltObj2 r{};
                r.data0.b0 = uint8_t(pick(rng, {0, 1, 255}, 0, 255));
                r.data0.b1 = uint8_t(rng() % 2);
                return pair("binarize", fltBinarize, fltBinarizeReference, r, kFltObj2Size);
            }
            case 5:
                return withoutRecord("invert", fltInvert, fltInvertReference);
            case 6:
                return withoutRecord("grayscale", fltGrayscale, fltGrayscaleReference);
            case 7:
                return withoutRecord("solarize", fltSolarize, fltSolarizeReference);
            default: {
                sFltObjGradientMap r;
                initFltObjGradientMap(r);
                r.crsg = gradient.get();
                r.reverse = rng() % 2;
                r.protect = rng() % 2;
                return pair("gradient map", fltGradientMap, fltGradientMapReference, r,
                            kFltObjGradientMapSize);
            }
            }
        },
        18);
}

TEST_P(FastEqualsReferenceCoverage, FlipsAndHalfTurn)
{
    expectSameBytes([](std::mt19937 &, int round) {
        switch (round % 3) {
        case 0:
            return withoutRecord("flip horizontal", fltFlipHorizontal, fltFlipHorizontalReference);
        case 1:
            return withoutRecord("flip vertical", fltFlipVertical, fltFlipVerticalReference);
        default:
            return withoutRecord("rotate 180", fltRotate180, fltRotate180Reference);
        }
    }, 12);
}

TEST_P(FastEqualsReferenceCoverage, Halftone)
{
    // Radii from one pixel to dots far larger than the picture (past the point where the
    // distances are worked out for every pixel), angles of either sign and past a turn.
    expectSameBytes([](std::mt19937 &rng, int) {
        const int32_t radius = pick(rng, {0, 1, 2, 1 << 20, (1 << 20) + 1, 1 << 28}, 1, 24);
        const auto angle = [&] { return pick(rng, {0, 45, -45, 90, 360, 725}, -400, 400); };
        const sFltObj4 rec = algotest::obj4(radius, angle(), angle(), angle());
        return SFastCase{"halftone " + std::to_string(radius),
                         withRecord(fltColorHalftone, rec, kFltObj4Size),
                         withRecord(fltColorHalftoneReference, rec, kFltObj4Size)};
    }, 8);
}

TEST_P(FastEqualsReferenceCoverage, HalftoneOverManyChunksAndWithoutACanvas)
{
    // One-pixel dots over a picture of tens of thousands of dots per ink (inked in several
    // chunks), then with the canvas refused (the dots drawn into the layer itself).
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    initialiseFilters();
    constexpr int32_t w = 260, h = 200;
    const auto mask = softMask(w, h, rng);
    for (const bool canvas : {true, false}) {
        const fptrHalftoneCanvasMaker old = canvas ? nullptr : setHalftoneCanvasMaker(
            [](TMTC &, int32_t, int32_t) { return false; });
        for (const int threads : {1, 3, 0}) {
            setWorkThreads(threads);
            const auto src = picture(w, h, PictureKind(threads % 3), rng);
            SRunSetup s;
            s.effect = {0, 0, w, h};
            s.dst = threads == 3 ? edgeDestination(s.effect, rng) : s.effect;
            s.mask = threads == 0 ? mask.get() : nullptr;
            const int32_t radius = 1 + int32_t(rng() % 2);
            const sFltObj4 rec = algotest::obj4(radius, int32_t(rng() % 90), 45, -30);
            SCOPED_TRACE("radius " + std::to_string(radius) + " threads " + std::to_string(threads) +
                         (canvas ? "" : " without a canvas"));
            const SRunResult a = runFilter(*src, s, withRecord(fltColorHalftone, rec, kFltObj4Size));
            const SRunResult b = runFilter(*src, s, withRecord(fltColorHalftoneReference, rec, kFltObj4Size));
            ASSERT_NO_FATAL_FAILURE(expectSameRun(a, b));
        }
        if (!canvas)
            setHalftoneCanvasMaker(old);
    }
}

TEST_P(FastEqualsReferenceCoverage, Custom)
{
    expectSameBytes([](std::mt19937 &rng, int round) {
        // Kernels of small and large weights (sums that wrap), divisors of either sign (0 is
        // refused) and offsets past a byte.
        auto custom = std::make_shared<SFltCustom>();
        initFltCustom(*custom);
        const int32_t reach = round % 2 ? 9 : 1 << 20;
        for (int32_t &w : custom->matrix)
            w = rng() % 3 == 0 ? 0 : int32_t(rng() % uint32_t(2 * reach + 1)) - reach;
        custom->scale = pick(rng, {0, 1, -1, 1 << 30}, -40, 40);
        custom->offset = pick(rng, {0, 255, -255, 1000}, -100, 100);
        const auto run = [custom](fptrFilter4 fn) {
            return [custom, fn](sFlt4Params &p) {
                sFltObjComplex r;
                initFltObjComplex(r, 1, sizeof(SFltCustom));
                r.data = std::span(reinterpret_cast<const uint8_t *>(custom.get()), sizeof(SFltCustom));
                return fn(p, &r, kFltObjComplexSize);
            };
        };
        return SFastCase{"custom scale " + std::to_string(custom->scale), run(fltCustom),
                         run(fltCustomReference)};
    });
}

TEST_P(FastEqualsReferenceCoverage, OlderGaussian)
{
    // The older command reads a copy of the layer taken before the filter; radii from nothing
    // (a copy) through wide ones, protected or not.
    expectSameBytes([](std::mt19937 &rng, int) {
        const float radius = pickF(rng, {0.0f, -1.0f, 0.5f, 30.0f}, 0.1f, 8.0f);
        const bool protect = rng() % 2;
        const auto older = [radius, protect](bool fast) {
            return [=](sFlt4Params &p) {
                const CBlockVMTC backup(*p.layerTC);
                SFilterLayerView view;
                view.image = p.layerTC;
                view.maskProtected = protect;
                return (fast ? orgFltGaussianBlur : orgFltGaussianBlurReference)(backup, view,
                                                                               p.maskData, radius);
            };
        };
        return SFastCase{"older gaussian " + std::to_string(radius), older(true), older(false)};
    });
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceCoverage);
