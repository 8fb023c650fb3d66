// The filters on one 4000 x 3000 picture, held as a layer (with its flow canvas) and as a cv::Mat
// of the same pixels, in the same run: the kernel blurs against cv::blur, the custom sharpen and
// the emboss against cv::filter2D with the same (or a relief) kernel and the same border (the
// edge pixels repeated), the median against cv::medianBlur, the Gaussian against
// cv::GaussianBlur; the resampling filters against cv::resize and cv::warpAffine (scale50:
// fltScale2 to half size, which writes the whole 4000 x 3000 layer (the picture in the middle,
// the rest made transparent), vs a cleared 4000 x 3000 Mat with INTER_AREA into its middle
// 2000 x 1500, the same output on both sides; scale200: fltScale2 to double size vs INTER_LINEAR of the middle quarter,
// both writing 4000 x 3000 pixels; rotate30: fltRotate2 by 30 degrees vs an INTER_LINEAR warp
// about the centre); Find Edges and Invert, which have no OpenCV peer, against their reference
// and memcpy only. Both sides run on one thread and on all threads (OpenCV's count set per run).
// A filter with a plain reference is also timed against it, and every filter against a memcpy of
// the picture (the floor of any filter). The filters without an OpenCV peer (motion and radial
// blur, hue/saturation, noise, diffuse, mosaic, wave, twirl, polar coordinates, the generators
// and lighting) run against their serial reference and memcpy; every filter also runs as the
// live preview does, on a 1600 x 1000 view in the middle of the effect rectangle. Every side makes
// one untimed call of its work before it is first timed, so that no side is timed over a single
// slow first call. Last, the preview step on a whole 1,600 x 1,200 and 4,960 x 7,016 layer (the
// Gaussian and hue/saturation through the filter core, as a dialog previews after its timer)
// beside OpenCV's Gaussian of the same radius and size.
//
// After the table, per filter: "<what> vs opencv (one thread): R" and "(all threads): R" (our
// time over OpenCV's), "<what> vs reference: R" (our all-thread time over the reference's) and
// "<what> vs memcpy: R"; the largest interior channel difference of the Gaussian; last the
// geometric mean of the one-thread ratios, "filters vs opencv (one thread): R". Each filter's
// line "<what> ms (...)" gives its one-thread, all-thread, reference and preview times.
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "filters/algorithms/adjustment_filters.h"
#include "filters/algorithms/blur_filters.h"
#include "filters/algorithms/distortion_filters.h"
#include "filters/algorithms/floor_filter.h"
#include "filters/algorithms/generator_filters.h"
#include "filters/algorithms/lighting_filter.h"
#include "filters/algorithms/median_filter.h"
#include "filters/algorithms/sharpen_filters.h"
#include "filters/algorithms/texture_filters.h"
#include "filters/core/filter_core.h"
#include "filters/core/gauss_kernels.h"
#include "filters/core/pixel_mechanics.h"
#include "paint/gradient/gradient_stops.h"

#include "bench_support.h"
#include "filter_bench_picture.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000;
constexpr float kGaussSigma = 10.0f;

// An opaque picture of smooth gradients with noise, so that the alpha-weighted filters and
// OpenCV's plain ones compute the same thing.
struct Picture : FilterBenchPicture
{
    Picture() : FilterBenchPicture(kW, kH) {}
    cv::Mat mat() const { return cv::Mat(kH, kW, CV_8UC4, pic.buffer()); }
    cv::Mat out;
};

Picture &picture()
{
    static Picture pic;
    return pic;
}

struct Ours
{
    fptrFilter4 fn;
    sFltObj2 rec2{};
    sFltObj4 rec4{};
    sFltObj6 rec6{};
    sFltObjComplex complex{};
    std::shared_ptr<std::vector<uint8_t>> block{}; // what complex.data refers to
    int32_t size = 0;
    const void *record = nullptr; // a record of another type, kept elsewhere
    const void *argp() const
    {
        if (record)
            return record;
        switch (size) {
        case kFltObj2Size:
            return &rec2;
        case kFltObj4Size:
            return &rec4;
        case kFltObj6Size:
            return &rec6;
        case kFltObjComplexSize:
            return &complex;
        default:
            return nullptr;
        }
    }
};

// The live preview's part: a 1600 x 1000 view in the middle of the effect rectangle.
constexpr sRect kView{(kW - 1600) / 2, (kH - 1000) / 2, (kW + 1600) / 2, (kH + 1000) / 2};

// Whether a benchmark has had its untimed first call. The library times a benchmark's first
// call alone and, when that one call is slow (first touch of memory, a thread pool or a table
// set up on first use, a busy machine), keeps that single iteration for every repetition: each
// benchmark therefore makes one call of its work before its first timed loop, the same on
// every side, and is then timed over as many iterations as its steady speed asks for.
using WarmFlag = std::shared_ptr<bool>;

WarmFlag warmFlag()
{
    return std::make_shared<bool>(false);
}

// work() once, untimed, on the benchmark's first call.
template <class Work> void warmUp(const WarmFlag &warm, Work work)
{
    if (*warm)
        return;
    work();
    *warm = true;
}

void runOurs(benchmark::State &state, const Ours &o, int threads, const WarmFlag &warm,
             bool view = false)
{
    Picture &pic = picture();
    setWorkThreads(threads);
    const auto once = [&] {
        sFlt4Params p = pic.params();
        if (view)
            p.dstRect = kView;
        return o.fn(p, o.argp(), o.size);
    };
    warmUp(warm, once);
    for (auto _ : state) {
        if (!once())
            state.SkipWithError("the filter refused");
        benchmark::ClobberMemory();
    }
    setWorkThreads(0);
    pic.reset();
}

// The floor of any filter: every pixel of the picture read and written once.
void runMemcpy(benchmark::State &state, const WarmFlag &warm)
{
    Picture &pic = picture();
    std::vector<uint8_t> to(size_t(kW) * kH * 4);
    const auto once = [&] { std::memcpy(to.data(), pic.pic.buffer(), to.size()); };
    warmUp(warm, once);
    for (auto _ : state) {
        once();
        benchmark::ClobberMemory();
    }
}

void runOpenCv(benchmark::State &state, const std::function<void(const cv::Mat &, cv::Mat &)> &f,
               int threads, const WarmFlag &warm)
{
    Picture &pic = picture();
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads > 0 ? threads : -1);
    const cv::Mat src = pic.mat();
    warmUp(warm, [&] { f(src, pic.out); });
    for (auto _ : state) {
        f(src, pic.out);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(before);
}

// The median over four separate channels (OpenCV's large apertures take one channel).
void medianPerChannel(const cv::Mat &src, cv::Mat &dst, int k)
{
    std::vector<cv::Mat> ch;
    cv::split(src, ch);
    for (cv::Mat &c : ch)
        cv::medianBlur(c, c, k);
    cv::merge(ch, dst);
}

int32_t gaussRadius()
{
    std::vector<int32_t> hk(kW), vk(kH);
    int32_t rx = 0, ry = 0;
    makeGaussKernels(hk, vk, kW, kGaussSigma, kH, rx, ry);
    return rx;
}

// The catalogue's remaining filters at settings from the middle of their dialogs.

// Levels: the master channel's input 20..230 with midtone 120 %, output 10..240; the colour
// channels as they are.
sFltObj6 levelsRecord()
{
    sFltObj6 r{};
    r.data0.all = 20;
    r.data1.all = int32_t(120u | 100u << 8 | 100u << 16 | 100u << 24);
    r.data2.all = int32_t(230u | 0xFFFFFF00u);
    r.data3.all = 10;
    r.data4.all = int32_t(240u | 0xFFFFFF00u);
    return r;
}

const CColorSlotGroup &benchGradient()
{
    static const CColorSlotGroup g = [] {
        CColorSlotGroup c;
        c.setColor(0, sRGBA{.all = 0xFF203060u}, 0x10000, 255);
        c.setColor(1, sRGBA{.all = 0xFFF0D080u}, 0x10000, 255);
        c.refresh();
        return c;
    }();
    return g;
}

// A 3 x 3 sharpening kernel in the middle of the 5 x 5 matrix.
const SFltCustom &benchCustomKernel()
{
    static const SFltCustom k = [] {
        SFltCustom c;
        initFltCustom(c);
        c.matrix.fill(0);
        c.matrix[7] = c.matrix[11] = c.matrix[13] = c.matrix[17] = -1;
        c.matrix[12] = 8;
        c.scale = 4;
        c.offset = 0;
        return c;
    }();
    return k;
}

// The floor: both planes textured with a 256 x 256 part of the picture, the camera a little
// above the floor, turned and pitched, fog at half the far distance.
const SFltFloor &floorRecord(bool newest)
{
    static TMTC texture(256, 256);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            texture.seek32(x, y)->all = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
    static const auto make = [](int32_t version) {
        SFltFloor rec;
        initFltFloor(rec);
        SFltFloorParam &f = rec.sfloor;
        f.version = version;
        f.x = 0, f.z = 0, f.y = 10.0f, f.head = 0.3f, f.pitch = 0.2f, f.eye2scr = 50;
        f.skyheight = 20, f.alpha = 50, f.farcol.all = 0xFF808080u;
        f.useOrgPic = 0, f.clear = 0, f.drawfar = 1, f.maxfar = 50, f.texEnbFlag = 3;
        f.tex0w = f.tex0h = f.tex1w = f.tex1h = 64;
        rec.stex[0].tc = rec.stex[1].tc = &texture;
        return rec;
    };
    static const SFltFloor older = make(2), current = make(3);
    return newest ? current : older;
}

struct Pair
{
    std::string what;
    Ours ours;
    std::function<void(const cv::Mat &, cv::Mat &)> opencv; // empty: no OpenCV equivalent
    fptrFilter4 reference = nullptr; // the plain form the fast path is held to, if any
};

std::vector<Pair> pairs()
{
    Ours blur{fltBlur}, blurMore{fltBlurMore}, sharpen{fltSharpenCustom}, emboss{fltEmboss},
        med2{fltMedian}, med8{fltMedian}, gauss{fltGaussianBlur};
    sharpen.rec2.data0._float = 0.3f, sharpen.size = kFltObj2Size;
    emboss.rec4.data0.all = 45, emboss.rec4.data1._float = 2.0f, emboss.rec4.data2.all = 100;
    emboss.size = kFltObj4Size;
    med2.rec2.data0.b0 = 2, med2.size = kFltObj2Size;
    med8.rec2.data0.b0 = 8, med8.size = kFltObj2Size;
    gauss.rec2.data0._float = kGaussSigma, gauss.size = kFltObj2Size;
    int32_t k = 0;
    customSharpenStrength(0.3f, k);
    // Ours divides by the kernel's sum; filter2D does not.
    const float s = float(999 - 4 * k);
    const cv::Mat sharpenKernel =
        (cv::Mat_<float>(3, 3) << 0, -k / s, 0, -k / s, 999 / s, -k / s, 0, -k / s, 0);
    const cv::Mat relief = (cv::Mat_<float>(3, 3) << -1, -1, 0, -1, 0, 1, 0, 1, 1);
    const int ksize = 2 * gaussRadius() + 1;
    Ours scale50{fltScale2}, scale200{fltScale2}, rotate30{fltRotate2};
    scale50.rec4.data0.all = kW / 2, scale50.rec4.data1.all = kH / 2;
    scale200.rec4.data0.all = kW * 2, scale200.rec4.data1.all = kH * 2;
    scale50.rec4.data2.b1 = scale200.rec4.data2.b1 = 1; // the current method
    scale50.size = scale200.size = kFltObj4Size;
    rotate30.rec2.data0._float = 30, rotate30.rec2.data1.b1 = 1, rotate30.size = kFltObj2Size;
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), 30, 1);
    // The filters without an OpenCV peer, at settings from the middle of their dialogs.
    Ours motion{fltMotionBlur}, radial{fltRadialBlur}, hueSat{fltHueSaturation}, noise{fltNoise},
        diffuse{fltDiffuse}, wave{fltWave2}, twirl{fltTwirl}, polar{fltPolarCoordinates2},
        clouds{fltClouds}, plasma{fltPlasma}, rocks{fltCloudsRocks}, tiles{fltTiles},
        lighting{fltLighting}, mosaic{fltMosaic};
    mosaic.rec2.data0.all = 8, mosaic.size = kFltObj2Size;
    motion.rec2.data0.b0 = 20, motion.rec2.data0.b1 = 1, motion.rec2.data0.s1 = 30;
    radial.rec2.data1.b0 = 20;
    hueSat.rec4.data0.all = 40, hueSat.rec4.data1.all = 20, hueSat.rec4.data2.all = 10;
    noise.rec4.data0.all = 40, noise.rec4.data2.all = 7;
    diffuse.rec4.data0.all = 5, diffuse.rec4.data2.all = 7;
    wave.rec2.data0.all = 0x0A0A0505, wave.rec2.data1._float = 1.0f;
    twirl.rec2.data0.s0 = 90;
    motion.size = radial.size = wave.size = twirl.size = polar.size = kFltObj2Size;
    hueSat.size = noise.size = diffuse.size = clouds.size = plasma.size = tiles.size = kFltObj4Size;
    clouds.rec4.data0.all = int32_t(0xFF000000u), clouds.rec4.data1.all = -1;
    clouds.rec4.data2.all = 7, clouds.rec4.data3.w0 = 256, clouds.rec4.data3.b3 = 255;
    plasma.rec4.data0.all = 7, plasma.rec4.data1.w1 = 256, plasma.rec4.data2.b1 = 255;
    rocks.rec6.data0.all = int32_t(0xFF000000u), rocks.rec6.data1.all = -1;
    rocks.rec6.data2.all = 7, rocks.rec6.data3.w0 = 512, rocks.rec6.data3.w1 = 512;
    rocks.rec6.data4.w0 = 250, rocks.size = kFltObj6Size;
    tiles.rec4.data0.b0 = 0, tiles.rec4.data0.b1 = 1, tiles.rec4.data0.w1 = 40;
    tiles.rec4.data1.all = int32_t(0xFFFF0000u), tiles.rec4.data2.all = int32_t(0x8000FF00u);
    tiles.rec4.data3.all = int32_t(0xFF0000FFu);
    SFltLight light;
    initFltLight(light);
    light.kind = flkSpot, light.power = 100, light.color.all = 0x00FFFFFF, light.range = 100;
    light.posx = 0.3f, light.posy = 0.4f, light.posz = 50, light.theta = 30, light.phi = 45;
    light.wide = 40;
    lighting.block = std::make_shared<std::vector<uint8_t>>(sizeof light);
    std::memcpy(lighting.block->data(), &light, sizeof light);
    initFltObjComplex(lighting.complex, 1, sizeof light);
    lighting.complex.data0.all = 0x00404040, lighting.complex.data1.all = 100;
    lighting.complex.data = *lighting.block;
    lighting.size = kFltObjComplexSize;
    Ours levels{fltLevels}, brightness{fltBrightnessContrast}, balance{fltColorBalance},
        posterize{fltPosterize}, binarize{fltBinarize}, gradientMap{fltGradientMap},
        alphaDensity{fltAlphaViaDensity}, custom{fltCustom}, halftone{fltColorHalftone},
        floor{fltFloor}, floor2{fltFloor2};
    levels.rec6 = levelsRecord(), levels.size = kFltObj6Size;
    brightness.rec4.data0.all = 20, brightness.rec4.data1.all = 30;
    balance.rec4.data0._float = 0.8f, balance.rec4.data1._float = 1.0f;
    balance.rec4.data2._float = 1.25f;
    brightness.size = balance.size = halftone.size = kFltObj4Size;
    posterize.rec2.data0.all = 8, binarize.rec2.data0.all = 128;
    alphaDensity.rec2.data0.all = 0x00FFFFFF;
    posterize.size = binarize.size = alphaDensity.size = kFltObj2Size;
    halftone.rec4.data0.all = 8, halftone.rec4.data1.all = 15, halftone.rec4.data2.all = 75;
    halftone.rec4.data3.all = 0;
    static const sFltObjGradientMap gm = [] {
        sFltObjGradientMap r;
        initFltObjGradientMap(r);
        r.crsg = &benchGradient();
        return r;
    }();
    gradientMap.record = &gm, gradientMap.size = kFltObjGradientMapSize;
    custom.block = std::make_shared<std::vector<uint8_t>>(sizeof(SFltCustom));
    std::memcpy(custom.block->data(), &benchCustomKernel(), sizeof(SFltCustom));
    initFltObjComplex(custom.complex, 1, sizeof(SFltCustom));
    custom.complex.data = *custom.block;
    custom.size = kFltObjComplexSize;
    floor.record = &floorRecord(false), floor2.record = &floorRecord(true);
    floor.size = floor2.size = kFltFloorSize;
    Ours wave1 = wave, wave3 = wave, polar1 = polar, rotate1 = rotate30, scale1 = scale50;
    wave1.fn = fltWave, wave3.fn = fltWave3, polar1.fn = fltPolarCoordinates;
    rotate1.fn = fltRotate, scale1.fn = fltScale;
    return {
        {"blur3", blur, [](const cv::Mat &a, cv::Mat &b) { cv::blur(a, b, cv::Size(3, 3)); }},
        {"blurmore5", blurMore, [](const cv::Mat &a, cv::Mat &b) { cv::blur(a, b, cv::Size(5, 5)); }},
        {"sharpen", sharpen,
         [sharpenKernel](const cv::Mat &a, cv::Mat &b) { cv::filter2D(a, b, -1, sharpenKernel); }},
        {"emboss", emboss,
         [relief](const cv::Mat &a, cv::Mat &b) {
             cv::filter2D(a, b, -1, relief, cv::Point(-1, -1), 127, cv::BORDER_REPLICATE);
         },
         fltEmbossReference},
        {"median r2", med2, [](const cv::Mat &a, cv::Mat &b) { medianPerChannel(a, b, 5); }},
        {"median r8", med8, [](const cv::Mat &a, cv::Mat &b) { medianPerChannel(a, b, 17); }},
        {"scale50", scale50,
         [](const cv::Mat &a, cv::Mat &b) {
             b.create(kH, kW, CV_8UC4);
             b.setTo(cv::Scalar::all(0));
             cv::Mat middle = b(cv::Rect(kW / 4, kH / 4, kW / 2, kH / 2));
             cv::resize(a, middle, middle.size(), 0, 0, cv::INTER_AREA);
         }},
        {"scale200", scale200,
         [](const cv::Mat &a, cv::Mat &b) {
             cv::resize(a(cv::Rect(kW / 4, kH / 4, kW / 2, kH / 2)), b, cv::Size(kW, kH), 0, 0,
                        cv::INTER_LINEAR);
         }},
        {"rotate30", rotate30,
         [turn](const cv::Mat &a, cv::Mat &b) {
             cv::warpAffine(a, b, turn, a.size(), cv::INTER_LINEAR);
         }},
        {"find edges", Ours{fltFindEdges}, {}, fltFindEdgesReference},
        {"invert", Ours{fltInvert}, {}},
        {"gaussian r10", gauss,
         [ksize](const cv::Mat &a, cv::Mat &b) {
             cv::GaussianBlur(a, b, cv::Size(ksize, ksize), kGaussSigma, kGaussSigma,
                              cv::BORDER_REPLICATE);
         }},
        {"motion blur 20", motion, {}, fltMotionBlurReference},
        {"radial blur 20", radial, {}, fltRadialBlurReference},
        {"hue/saturation", hueSat, {}, fltHueSaturationReference},
        {"noise", noise, {}, fltNoiseReference},
        {"diffuse", diffuse, {}, fltDiffuseReference},
        {"mosaic 8", mosaic, {}, fltMosaicReference},
        {"wave", wave, {}, [](sFlt4Params &p, const void *a, int32_t n) { return fltWaveReference(p, a, n, 1); }},
        {"twirl", twirl, {}, fltTwirlReference},
        {"polar", polar, {}, fltPolarCoordinates2Reference},
        {"clouds", clouds, {}, fltCloudsReference},
        {"plasma", plasma, {}, fltPlasmaReference},
        {"clouds and rocks", rocks, {}, fltCloudsRocksReference},
        {"tiles", tiles, {}, fltTilesReference},
        {"lighting", lighting, {}, fltLightingReference},
        // The catalogue's other filters: against their serial references where they have
        // one, and memcpy.
        {"levels", levels, {}, fltLevelsReference},
        {"brightness/contrast", brightness, {}, fltBrightnessContrastReference},
        {"colour balance", balance, {}, fltColorBalanceReference},
        {"posterize", posterize, {}, fltPosterizeReference},
        {"binarize", binarize, {}, fltBinarizeReference},
        {"grayscale", Ours{fltGrayscale}, {}, fltGrayscaleReference},
        {"solarize", Ours{fltSolarize}, {}, fltSolarizeReference},
        {"gradient map", gradientMap, {}, fltGradientMapReference},
        {"alpha via density", alphaDensity, {}, fltAlphaViaDensityReference},
        {"custom", custom, {}, fltCustomReference},
        {"flip horizontal", Ours{fltFlipHorizontal}, {}, fltFlipHorizontalReference},
        {"flip vertical", Ours{fltFlipVertical}, {}, fltFlipVerticalReference},
        {"rotate 180", Ours{fltRotate180}, {}, fltRotate180Reference},
        {"halftone 8", halftone, {}, fltColorHalftoneReference},
        {"floor", floor, {},
         [](sFlt4Params &p, const void *a, int32_t) {
             return fltFloorReference(p, *static_cast<const SFltFloor *>(a), false);
         }},
        {"floor2", floor2, {},
         [](sFlt4Params &p, const void *a, int32_t) {
             return fltFloorReference(p, *static_cast<const SFltFloor *>(a), true);
         }},
        {"sharpen 3x3", Ours{fltSharpen}, {}},
        {"sharpen more", Ours{fltSharpenMore}, {}},
        {"wave (first)", wave1, {},
         [](sFlt4Params &p, const void *a, int32_t n) { return fltWaveReference(p, a, n, 0); }},
        {"wave (third)", wave3, {},
         [](sFlt4Params &p, const void *a, int32_t n) { return fltWaveReference(p, a, n, 2); }},
        {"polar (first)", polar1, {}, fltPolarCoordinatesReference},
        {"rotate30 (first)", rotate1, {}, fltRotateReference},
        {"scale50 (first)", scale1, {}, fltScaleReference},
    };
}

// The largest channel difference between our Gaussian and OpenCV's, away from the borders.
int gaussianDifference()
{
    Picture &pic = picture();
    pic.reset();
    sFlt4Params p = pic.params();
    sFltObj2 rec{};
    rec.data0._float = kGaussSigma;
    if (!fltGaussianBlur(p, &rec, kFltObj2Size))
        return 256;
    const int32_t r = gaussRadius();
    cv::Mat theirs;
    cv::GaussianBlur(pic.mat(), theirs, cv::Size(2 * r + 1, 2 * r + 1), kGaussSigma, kGaussSigma,
                     cv::BORDER_REPLICATE);
    int worst = 0;
    for (int y = r; y < kH - r; ++y) {
        const uint8_t *b = theirs.ptr<uint8_t>(y);
        for (int x = r; x < kW - r; ++x) {
            const sBGRA c{.all = pic.layer.getColor(x, y)};
            const uint8_t ours[4] = {c.B, c.G, c.R, c.A};
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, std::abs(int(ours[i]) - int(b[x * 4 + i])));
        }
    }
    pic.reset();
    return worst;
}

// ---- the preview step: what a filter dialog's preview does after its timer, on a whole layer

// The document and window as the filter core sees them, over one layer the window shows whole.
class PreviewHost final : public CUnrecordedFilterHost
{
  public:
    PreviewHost(int32_t w, int32_t h) : image(w, h), flow(w, h), view{0, 0, w, h}
    {
        std::mt19937 rng(11);
        TMTC rows(w, 64);
        for (int32_t y0 = 0; y0 < h; y0 += 64) {
            const int32_t n = std::min(64, h - y0);
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    sBGRA *p = rows.seek32(x, y);
                    const uint32_t v = rng() & 31;
                    p->B = uint8_t((x >> 4) + v), p->G = uint8_t(((y0 + y) >> 4) + v);
                    p->R = uint8_t(((x + y0 + y) >> 5) + v), p->A = 255;
                }
            image.bltFrom(rows, sPos{0, y0}, sBox{0, 0, w, n}, 255);
        }
        flowCh.Resize(w, h);
    }
    std::optional<SFilterLayerView> layer(int32_t idx) override
    {
        if (idx != 0)
            return std::nullopt;
        return SFilterLayerView{&image, TLayerMode::LM_STD, {}, false, 1};
    }
    CMaskData *activeMask() override { return &noMask; }
    int32_t activeMaskIndex() override { return 0; }
    TMTC *flowCanvas() override { return &flow; }
    TChannel *flowAlpha() override { return &flowCh; }
    void refreshFlow(int32_t) override {}
    bool viewRect(sRect &r) override
    {
        r = view;
        return true;
    }

    CBlockVMTC image;
    TMTC flow;
    TChannel flowCh;
    CMaskData noMask{0};
    sRect view;
};

struct PreviewSize
{
    int32_t w, h;
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
constexpr PreviewSize kPreviewSizes[] = {{1600, 1200}, {4960, 7016}};

// How a preview step is timed: the whole view at once (as a dialog without slices does), or in
// slices, either until the first slice is shown or until the last one is.
enum class StepKind
{
    whole,
    firstSlice,
    allSlices
};

// The preview after its timer, as the dialog asks it of the core: the previous preview undone,
// the filter over what the window shows. The parameters alternate between two values, as a
// slider's do, so that no step finds its work already done.
void runPreviewStep(benchmark::State &state, PreviewSize size, fptrFilter4 fn, const sFltObj2 *a2,
                    const sFltObj2 *b2, const sFltObj4 *a4, const sFltObj4 *b4, StepKind kind,
                    const WarmFlag &warm)
{
    PreviewHost host(size.w, size.h);
    CFlt4Core core(host, 0, fn, false);
    if (!core.CheckParams()) {
        state.SkipWithError("the core refused the layer");
        return;
    }
    core.setSlicedPreview(kind != StepKind::whole);
    bool odd = false;
    const auto once = [&] {
        odd = !odd;
        const bool ok = a2 ? core.Updates(odd ? a2 : b2, kFltObj2Size)
                           : core.Updates(odd ? a4 : b4, kFltObj4Size);
        if (kind == StepKind::allSlices)
            while (core.ContinueUpdates()) {
            }
        return ok;
    };
    warmUp(warm, once);
    for (auto _ : state) {
        if (!once())
            state.SkipWithError("the preview refused");
        benchmark::ClobberMemory();
    }
}

// OpenCV's Gaussian of the same radius over a picture of the same size.
void runOpenCvGaussianOf(benchmark::State &state, PreviewSize size, const WarmFlag &warm)
{
    cv::Mat src(size.h, size.w, CV_8UC4), dst;
    cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(255));
    std::vector<int32_t> hk(size_t(size.w)), vk(size_t(size.h));
    int32_t rx = 0, ry = 0;
    makeGaussKernels(hk, vk, size.w, kGaussSigma, size.h, rx, ry);
    const auto once = [&] {
        cv::GaussianBlur(src, dst, cv::Size(2 * rx + 1, 2 * ry + 1), kGaussSigma, kGaussSigma,
                         cv::BORDER_REPLICATE);
    };
    warmUp(warm, once);
    for (auto _ : state) {
        once();
        benchmark::ClobberMemory();
    }
}

void registerPreviewSteps()
{
    static sFltObj2 gaussA{}, gaussB{};
    gaussA.data0._float = kGaussSigma, gaussB.data0._float = kGaussSigma - 0.1f;
    static sFltObj4 hueA{}, hueB{};
    hueA.data0.all = 40, hueA.data1.all = 20, hueA.data2.all = 10;
    hueB = hueA, hueB.data0.all = 41;
    const std::pair<StepKind, const char *> kinds[] = {
        {StepKind::whole, ""}, {StepKind::firstSlice, " first slice"}, {StepKind::allSlices, " all slices"}};
    for (const PreviewSize &size : kPreviewSizes) {
        const std::string n = size.name();
        for (const auto &[kind, suffix] : kinds) {
            benchmark::RegisterBenchmark(("preview step/gaussian r10 " + n + suffix).c_str(),
                                         [size, kind, w = warmFlag()](benchmark::State &s) {
                                             runPreviewStep(s, size, fltGaussianBlur, &gaussA, &gaussB,
                                                            nullptr, nullptr, kind, w);
                                         })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("preview step/hue/saturation " + n + suffix).c_str(),
                                         [size, kind, w = warmFlag()](benchmark::State &s) {
                                             runPreviewStep(s, size, fltHueSaturation, nullptr, nullptr,
                                                            &hueA, &hueB, kind, w);
                                         })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("opencv/gaussian r10 " + n).c_str(),
                                     [size, w = warmFlag()](benchmark::State &s) {
                                         runOpenCvGaussianOf(s, size, w);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

// "preview step <filter> <size>[ first slice| all slices]: ours ms, OpenCV's Gaussian ms,
// ratios": ours over OpenCV's Gaussian of the same radius and size, then ours over the 100 ms
// the step may take. Without a suffix the view is filtered at once; "first slice" is what the
// window shows first of a preview in slices, "all slices" the whole of it.
void printPreviewSteps(const std::map<std::string, double> &seconds)
{
    const auto ms = [&](const std::string &name) {
        const auto it = seconds.find(name);
        return it == seconds.end() ? -1.0 : it->second;
    };
    for (const PreviewSize &size : kPreviewSizes) {
        const std::string n = size.name();
        const double cv = ms("opencv/gaussian r10 " + n);
        for (const char *what : {"gaussian r10", "hue/saturation"})
            for (const char *suffix : {"", " first slice", " all slices"}) {
                const double ours = ms(std::string("preview step/") + what + " " + n + suffix);
                if (ours < 0)
                    continue;
                std::printf("preview step %s %s%s: %.1f ms, opencv gaussian %.1f ms, vs opencv: "
                            "%.2f, vs goal (100 ms): %.2f\n",
                            what, n.c_str(), suffix, ours, cv, cv > 0 ? ours / cv : -1.0, ours / 100.0);
            }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<Pair> all = pairs();
    const auto add = [](const std::string &name, std::function<void(benchmark::State &)> f) {
        benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond);
    };
    for (const Pair &pr : all) {
        add("ours-1thread/" + pr.what,
            [o = pr.ours, w = warmFlag()](benchmark::State &s) { runOurs(s, o, 1, w); });
        add("ours/" + pr.what,
            [o = pr.ours, w = warmFlag()](benchmark::State &s) { runOurs(s, o, 0, w); });
        add("preview/" + pr.what,
            [o = pr.ours, w = warmFlag()](benchmark::State &s) { runOurs(s, o, 0, w, true); });
        if (pr.opencv) {
            add("opencv-1thread/" + pr.what,
                [f = pr.opencv, w = warmFlag()](benchmark::State &s) { runOpenCv(s, f, 1, w); });
            add("opencv/" + pr.what,
                [f = pr.opencv, w = warmFlag()](benchmark::State &s) { runOpenCv(s, f, 0, w); });
        }
        if (pr.reference) {
            Ours ref = pr.ours;
            ref.fn = pr.reference;
            add("reference/" + pr.what,
                [ref, w = warmFlag()](benchmark::State &s) { runOurs(s, ref, 1, w); });
        }
    }
    add("memcpy", [w = warmFlag()](benchmark::State &s) { runMemcpy(s, w); });
    registerPreviewSteps();
    const std::map<std::string, double> seconds = runBenchmarks(argc, argv);
    const auto ratio = [&](const std::string &ours, const std::string &other) {
        const auto o = seconds.find(ours), c = seconds.find(other);
        return o == seconds.end() || c == seconds.end() || c->second <= 0 ? -1.0 : o->second / c->second;
    };
    double logSum = 0;
    int counted = 0;
    for (const Pair &pr : all) {
        const std::string &w = pr.what;
        const double one = pr.opencv ? ratio("ours-1thread/" + w, "opencv-1thread/" + w) : -1.0;
        if (pr.opencv) {
            std::printf("%s vs opencv (one thread): %.2f\n", w.c_str(), one);
            std::printf("%s vs opencv (all threads): %.2f\n", w.c_str(),
                        ratio("ours/" + w, "opencv/" + w));
        }
        if (pr.reference)
            std::printf("%s vs reference: %.3f\n", w.c_str(), ratio("ours/" + w, "reference/" + w));
        std::printf("%s vs memcpy: %.2f\n", w.c_str(), ratio("ours/" + w, "memcpy"));
        if (seconds.find("ours/" + w) == seconds.end())
            continue; // left out by the command line's filter
        const auto ms = [&](const std::string &name) {
            const auto it = seconds.find(name);
            return it == seconds.end() ? -1.0 : it->second; // the benchmarks' unit is ms
        };
        std::printf("%s ms (one thread, all threads, reference, 1600 x 1000 preview): %.0f %.0f %.0f %.1f\n",
                    w.c_str(), ms("ours-1thread/" + w), ms("ours/" + w), ms("reference/" + w),
                    ms("preview/" + w));
        if (one > 0)
            logSum += std::log(one), ++counted;
    }
    printPreviewSteps(seconds);
    std::printf("largest interior channel difference of the gaussian: %d\n", gaussianDifference());
    std::printf("filters vs opencv (one thread): %.2f\n", counted ? std::exp(logSum / counted) : -1.0);
    return 0;
}
