// The Gaussian, the kernel filters and the emboss against their plain references on pictures
// large enough for several bands of block rows, rings of source rows that wrap many times and
// rows that are no multiple of any vector width.
#include "filters/algorithms/blur_filters.h"
#include "filters/algorithms/gen2_filters.h"
#include "filters/algorithms/sharpen_filters.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

using namespace fastref;

class FastEqualsReferenceKernel : public fastref::FastEqualsReference
{
  protected:
    // The fast and plain runs of make's records on w x h pictures of every kind, on 1, 3 and all
    // threads, the destination at the effect rectangle's edges, with and without a soft
    // selection and protected transparency.
    void expectSameBytesLarge(const CaseMaker &make, std::initializer_list<sSize> sizes, int rounds)
    {
        const uint32_t seed = filtertest::testSeed();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        initialiseFilters();
        for (const sSize size : sizes)
            for (const int threads : {1, 3, 0})
                for (int round = 0; round < rounds; ++round) {
                    setWorkThreads(threads);
                    const SFastCase c = make(rng, round);
                    const auto src = picture(size.x, size.y, PictureKind(round % 3), rng);
                    const auto mask = softMask(size.x, size.y, rng);
                    SRunSetup s;
                    const sRect whole{0, 0, size.x, size.y};
                    s.effect = round % 3 == 0 ? whole : randomSubRect(whole, rng);
                    s.dst = round % 2 == 0 ? s.effect : edgeDestination(s.effect, rng);
                    s.mask = round % 4 == 1 ? mask.get() : nullptr;
                    s.prt = round % 4 == 3;
                    ASSERT_NO_FATAL_FAILURE(expectSameRunOf(c, *src, s, size, threads, round));
                }
    }
};

TEST_P(FastEqualsReferenceKernel, GaussianOnLargePictures)
{
    // Deviations from a pixel or two (short rings wrapping often) to kernels taller than a band
    // and wider than the picture.
    expectSameBytesLarge(
        [](std::mt19937 &rng, int) {
            const float sigma = pickF(rng, {0.3f, 1.0f, 4.5f, 10.0f, 33.0f, 150.0f}, 0.2f, 25.0f);
            sFltObj2 rec{};
            rec.data0._float = sigma;
            return SFastCase{"gaussian " + std::to_string(sigma),
                             withRecord(fltGaussianBlur, rec, kFltObj2Size),
                             [sigma](sFlt4Params &p) { return gaussianBlurReference(p, sigma); }};
        },
        {{333, 290}, {45, 611}}, 4);
}

TEST_P(FastEqualsReferenceKernel, EmbossOnLargePictures)
{
    // Whole, half and odd heights (squares on and between pixels), amounts whose results Single
    // arithmetic gives and ones it does not (the table then), both signs.
    expectSameBytesLarge(
        [](std::mt19937 &rng, int) {
            const int32_t angle = pick(rng, {0, 45, 90, 135, -30, 200}, -360, 360);
            const float height = pickF(rng, {1.0f, 2.0f, 0.5f, 3.3f, -2.0f, 40.0f}, -10.0f, 10.0f);
            const int32_t amount = pick(rng, {100, 30, 45, 250, 500, -170, 1}, -600, 600);
            const sFltObj4 rec = algotest::obj4(angle, floatBits(height), amount, 0);
            return SFastCase{"emboss " + std::to_string(angle) + " " + std::to_string(height) +
                                 " " + std::to_string(amount),
                             withRecord(fltEmboss, rec, kFltObj4Size),
                             withRecord(fltEmbossReference, rec, kFltObj4Size)};
        },
        {{333, 290}, {45, 611}}, 4);
}

TEST_P(FastEqualsReferenceKernel, KernelFiltersOnLargePictures)
{
    // The fixed kernels, the custom sharpen's strengths, Find Edges, and kernels whose weights
    // repeat (summed before they are weighed), are -1, wrap the sums or sum to 0, with offsets.
    using Kernel = std::vector<int32_t>;
    static const struct
    {
        const char *name;
        fptrFilter4 fn;
        Kernel k;
    } fixed[] = {
        {"blur", fltBlur, Kernel(9, 1)},
        {"blur2", fltBlur2, {0, 1, 0, 1, 4, 1, 0, 1, 0}},
        {"blur more", fltBlurMore, Kernel(25, 1)},
        {"blur more2", fltBlurMore2, {1, 2, 1, 2, 2, 2, 1, 2, 1}},
        {"sharpen", fltSharpen, {0, -1, 0, -1, 8, -1, 0, -1, 0}},
        {"sharpen more", fltSharpenMore, {-1, -1, -1, -1, 12, -1, -1, -1, -1}},
    };
    expectSameBytesLarge(
        [](std::mt19937 &rng, int round) {
            const int kind = int(rng() % 4);
            if (kind == 3)
                return SFastCase{"find edges", [](sFlt4Params &p) { return fltFindEdges(p, nullptr, 0); },
                                 [](sFlt4Params &p) { return fltFindEdgesReference(p, nullptr, 0); }};
            if (kind == 0) {
                const auto &c = fixed[rng() % std::size(fixed)];
                const int32_t side = c.k.size() == 25 ? 5 : 3;
                const sBox box{-(side / 2), -(side / 2), side, side};
                return SFastCase{c.name, [&c](sFlt4Params &p) { return c.fn(p, nullptr, 0); },
                                 [&c, box](sFlt4Params &p) { return convolveKernelReference(p, c.k, box, 0); }};
            }
            if (kind == 1) {
                const float amount = pickF(rng, {0.3f, 1.0f, 5.0f, 1e6f}, 0.0f, 3.0f);
                int32_t k = 0;
                customSharpenStrength(amount, k);
                sFltObj2 rec{};
                rec.data0._float = amount;
                const Kernel w = {0, -k, 0, -k, 999, -k, 0, -k, 0};
                return SFastCase{"custom sharpen " + std::to_string(amount),
                                 withRecord(fltSharpenCustom, rec, kFltObj2Size), [w, k](sFlt4Params &p) {
                                     p.unchanged = k == 0;
                                     return k == 0 || convolveKernelReference(p, w, {-1, -1, 3, 3}, 0);
                                 }};
            }
            const int32_t side = round % 2 ? 5 : 3;
            Kernel k(size_t(side * side));
            const int32_t values[] = {-1, 1, 3, pick(rng, {0x7FFFFFF, -999}, -300, 300)};
            for (int32_t &v : k)
                v = rng() % 4 == 0 ? 0 : values[rng() % 4];
            const int32_t offset = pick(rng, {0, 255, -255, 1 << 20}, -100, 100);
            const sBox box{-(side / 2), -(side / 2), side, side};
            return SFastCase{"kernel offset " + std::to_string(offset),
                             [=](sFlt4Params &p) { return convolveKernel(p, k, box, offset); },
                             [=](sFlt4Params &p) { return convolveKernelReference(p, k, box, offset); }};
        },
        {{333, 290}, {45, 611}}, 8);
}

namespace {

// The older command's Gaussian reads a copy of the layer taken before the filter and finds its own
// rectangle from the selection.
FilterRun olderGaussian(float radius, bool protect, bool fast)
{
    return [=](sFlt4Params &p) {
        const CBlockVMTC source(*p.layerTC);
        SFilterLayerView view;
        view.image = p.layerTC;
        view.maskProtected = protect;
        return fast ? orgFltGaussianBlur(source, view, p.maskData, radius)
                    : orgFltGaussianBlurReference(source, view, p.maskData, radius);
    };
}

SFastCase olderGaussianCase(std::mt19937 &rng, std::initializer_list<float> extremes, float hi)
{
    const float radius = pickF(rng, extremes, 0.0f, hi);
    const bool protect = rng() % 2;
    return SFastCase{"older gaussian " + std::to_string(radius), olderGaussian(radius, protect, true),
                     olderGaussian(radius, protect, false)};
}

} // namespace

TEST_P(FastEqualsReferenceKernel, OlderGaussian)
{
    // Radii from none (a copy) and below zero to kernels wider than the picture, and NaN.
    expectSameBytes([](std::mt19937 &rng, int) {
        return olderGaussianCase(rng, {0.0f, -2.0f, 0.3f, 1.0f, 60.0f, std::nanf("")}, 12.0f);
    });
    expectSameBytesLarge([](std::mt19937 &rng, int) { return olderGaussianCase(rng, {0.5f, 3.0f}, 6.0f); },
                         {{150, 140}}, 2);
}

// The emboss's edge samples leave out the fraction handler: mixing a colour with itself at any
// covered part keeps every byte.
TEST(EmbossEdgeSamples, MixingAColourWithItselfKeepsIt)
{
    std::mt19937 rng(52);
    std::vector<float> parts = {0.0f, 1e-30f, 1.0f / 65536.0f, 0.25f, 0.5f, std::nextafter(1.0f, 0.0f)};
    for (int i = 0; i < 2000; ++i)
        parts.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
    for (const float t : parts)
        for (uint32_t v = 0; v < 256; ++v) {
            const sBGRA c{.all = v | (255 - v) << 8 | ((v * 7) & 0xFF) << 16 | 0x80000000u};
            sBGRA out = c;
            mixColour(out, c, t);
            ASSERT_EQ(out.all, c.all) << "part " << t << " value " << v;
        }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceKernel);
