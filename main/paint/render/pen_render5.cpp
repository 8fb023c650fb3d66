/*
 * Paints single brush dabs into a colour image or a one-channel buffer. A dab call works out the
 * nib's geometry, stores position, size, clipped rectangle and colour in FRenderParam, and hands a
 * descriptor built from that to a rasteriser chosen by nib kind, radius and orientation. Eraser
 * and watercolour dabs first replace the stored colour and then take the same path as a normal
 * dab, so their changes must come before the descriptor is built. startRender comes before a
 * stroke's dabs and endRender after them, because image-nib dabs change the shared nib's zoom.
 * Watercolour colours carry over from dab to dab in the stroke's own work record.
 */
#include "paint/render/pen_render5.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/base/numeric.h"
#include "paint/presets/pen_presets.h"
#include "paint/render/stroke_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr int32_t kMapEntries = 1024; // the version-5 fall-off table

// The row footprint of an oblique nib: t the tangent of the turned axis, g the flatness.
struct Oblique
{
    // These describe an ellipse with half axes 1 and g. The line of slope t through its centre
    // meets it at (u, u·t), and the parallel line y = t·x - q touches it at (v, w). Turned by the
    // nib angle, the first point gives the middle row's half length and the second the farthest
    // row.
    float t, q, u, v, w;
    Oblique(long double tangent, float g)
    {
        t = float(tangent);
        q = float(std::sqrt((long double)t * t + (long double)g * g));
        u = float((long double)g / q);
        v = float((long double)t / q);
        w = float((long double)t * v - q);
    }
};

int32_t clampByte(int32_t v)
{
    return std::clamp(v, 0, 255);
}

} // namespace

// Describes a turned elliptical nib as a stack of rows, or of columns when cols is set: A and B
// are the half lengths along x and y, and s is how far each row's or column's centre shifts per
// step. With flatRate 500, 45 degrees and r 10 it uses rows, with A about 6.32, B about 7.91 and s
// 0.6.
SDabFootprint5 calcFootprint5(const SPenParam &prm, float r)
{
    SDabFootprint5 fp;
    const int32_t flat = prm.flatRate / 10;
    int32_t deg = prm.degree / 10;
    // Angles above 180 become negative, so 270 turns into -90 and the tests on adeg treat both
    // directions of tilt alike.
    if (deg > 180)
        deg -= 360;
    const int32_t adeg = std::abs(deg);
    fp.cols = !((44 < adeg && adeg < 136) || flat > 99);
    if (!(r > 0))
        return fp; // no dab: every length 0
    const float f = float(flat) * r / 100.0f;
    // Upright, level and round nibs need no shift. Leaving here also keeps 90 degrees away from
    // the tangent of the row case and 0 and 180 degrees away from that of the column case, where
    // it would blow up.
    if (deg % 90 == 0 || flat == 100) {
        fp.A = deg % 180 == 0 ? r : f;
        fp.B = deg % 180 == 0 ? f : r;
        return fp;
    }
    const float g = f / r;
    const long double th = deg * kPi / 180.0L;
    const long double sn = std::sin(th), cs = std::cos(th);
    if (!fp.cols) {
        const Oblique o(std::tan(-th), g);
        const float big = float(std::fabs(sn * o.v + cs * o.w));
        float s = float((cs * o.v - sn * o.w) / big);
        // big is an absolute value, so the quotient has lost the sign of the touching point's y.
        // That y is negative for angles up to 90 degrees either way, and the flip restores the
        // true slope.
        if (adeg < 91)
            s = -s;
        fp.s = s;
        fp.A = float(std::fabs(cs * o.u - sn * ((long double)o.u * o.t)) * r);
        fp.B = float((long double)big * r);
    } else {
        const Oblique o(std::tan(kPi / 2 - th), g);
        const float big = float(std::fabs(cs * o.v - sn * o.w));
        float s = float((sn * o.v + cs * o.w) / big);
        // The same repair for columns: the touching point's x is negative for negative angles.
        if (deg < 1)
            s = -s;
        fp.s = s;
        fp.A = float((long double)big * r);
        fp.B = float(std::fabs(sn * o.u + cs * ((long double)o.u * o.t)) * r);
    }
    return fp;
}

// Bounds the slanted stack, not the ellipse itself, so it may be larger than needed. In the 45
// degree example x gets 6.32 + 0.6 × 7.91, about 11.07, while the ellipse reaches only 7.91.
sFSize footprintHalfExtents(const SDabFootprint5 &fp)
{
    if (fp.cols)
        return {fp.A, fp.B + std::fabs(fp.s) * fp.A};
    return {fp.A + std::fabs(fp.s) * fp.B, fp.B};
}

// ---- construction and settings --------------------------------------------------------------

CPenRender5::CPenRender5(IPenRenderStroke *stroke)
    : FStroke(stroke), FMapObj(std::make_unique<CGradeMapObj5>(kMapEntries)),
      FBitmapShape(std::make_unique<CPenBitmapShape5>(FMapObj.get())),
      FDistanceTable(&sharedDistanceTable()), FAlphaCache(std::make_unique<CDabAlphaCache5>())
{
    // FBitmapShape has been given FMapObj's raw pointer by now. Members are initialised in
    // declaration order, so FMapObj must stay declared before FBitmapShape.
    initPenRenderAttr(FRenderAttr);
}

CPenRender5::~CPenRender5() = default;

// Returns the previous pointer so that a caller can put it back; nothing is freed here.
IPenRenderPaper *CPenRender5::setPaper(IPenRenderPaper *paper)
{
    IPenRenderPaper *old = FPaper;
    FPaper = paper;
    return old;
}

IPenRenderStroke *CPenRender5::setStroke(IPenRenderStroke *stroke)
{
    IPenRenderStroke *old = FStroke;
    FStroke = stroke;
    return old;
}

// The object is kept by pointer and used again by later dabs and by endRender, so it must outlive
// them. An object without an image switches the image nib off but still supplies its parameters,
// attributes and fall-off when asked; null only switches it off.
void CPenRender5::setPenShapeObj(CPenShapeObj *obj, bool map, bool prm, bool atr)
{
    if (obj && obj->hasImage()) {
        FShapeObj = obj;
        FUseBitmap = true;
        FBitmapShape->buildImage(obj, true);
    } else {
        FShapeObj = nullptr;
        FUseBitmap = false;
        FBitmapZoom = 0;
    }
    if (!obj)
        return;
    if (prm)
        changePenParam(obj->penParam);
    if (atr)
        changePenAttr(obj->penAttr);
    if (map)
        changeGradeParam(obj->gradMap);
}

// Nothing is rebuilt on a change, because the footprint is calculated from FPenParam afresh for
// each dab.
bool CPenRender5::changePenParam(const SPenParam &prm)
{
    if (penParamEqual(prm, FPenParam))
        return false;
    FPenParam = prm;
    return true;
}

bool CPenRender5::changePenAttr(const SPenAttr &prm)
{
    if (penAttrEqual(prm, FPenAttr))
        return false;
    FPenAttr = prm;
    return true;
}

bool CPenRender5::changeGradeParam(const SGradeMapParam &prm)
{
    return FMapObj->setParam(prm);
}

bool CPenRender5::changeMode(uint8_t ren, uint8_t shp, int32_t sub, uint8_t rentype)
{
    return penRenderAttrSetMode(FRenderAttr, ren, shp, sub, rentype);
}

bool CPenRender5::changeRenderMode(const SPenRenderAttr &attr)
{
    return changeMode(uint8_t(attr.renderMode), uint8_t(attr.shapeMode), attr.subRenderMode,
                      attr.renderType);
}

bool CPenRender5::changeRenderParam(const SPenRenderAttr &attr, int32_t f)
{
    return penRenderAttrSetParams(FRenderAttr, attr, f);
}

bool CPenRender5::changeRenderAttr(const SPenRenderAttr &attr, int32_t f)
{
    // Both results are stored before they are combined; a direct || would skip the parameters
    // whenever the mode had changed.
    const bool mode = changeRenderMode(attr);
    const bool param = changeRenderParam(attr, f);
    return mode || param;
}

// The foreground colour stored here feeds the watercolour pick-up at the stroke's start, so it
// must be current before startRender. Dabs get their colour as an argument instead.
bool CPenRender5::updatePenColor()
{
    if (!FStroke)
        return false;
    FPenColor.fgCol.all = FStroke->strokeDrawColor();
    FPenColor.bgCol.all = FStroke->strokeBgColor();
    return true;
}

bool CPenRender5::isEnbRender1() const
{
    return (FRenderAttr.renderType & kRenderTypeOneChannel) != 0;
}

// For an image nib this is the zoom percent noted by startRender, not the zoom of the latest dab.
// Otherwise the stored radius is in hundredths of a pixel: 1250 gives 12.5.
float CPenRender5::getRadius() const
{
    if (usesBitmap())
        return float(FBitmapZoom);
    return float(FPenParam.radius) / 100.0f;
}

float CPenRender5::getMinRadius() const
{
    if (usesBitmap()) {
        const int32_t lo = FShapeObj->zoomRng.min;
        // radiusMin is in tenths of a percent and the sum is done in whole numbers. With a lowest
        // zoom of 20, a zoom of 100 and radiusMin 255, 20 + 25 × 80 / 100 gives 40.
        return float(lo + (FPenParam.radiusMin / 10) * (FShapeObj->zoomRate - lo) / 100);
    }
    return (float(FPenParam.radius) / 100.0f) * (float(FPenParam.radiusMin) / 1000.0f);
}

float CPenRender5::calcPenSpace(float r, float space) const
{
    // An image nib ignores r, which is a zoom percent there, and uses its size in pixels: image
    // radius 64 at zoom 50 with space 0.25 gives 8.
    if (usesBitmap())
        return space * (float(FShapeObj->imageRadius * FShapeObj->zoomRate) / 100.0f);
    return space * r;
}

// Reports the size left by the last prepared dab, so it is meaningful only after one. FRotateRect
// is 16.16 fixed point, hence fixCeil.
void CPenRender5::getRenderingSize(sSize &sz) const
{
    if (usesBitmap()) {
        sz = {fixCeil(FBitmapShape->FRotateRect.x), fixCeil(FBitmapShape->FRotateRect.y)};
        return;
    }
    sz = {int32_t(std::ceil(FRenderParam.size.x)), int32_t(std::ceil(FRenderParam.size.y))};
}

// ---- the stroke -----------------------------------------------------------------------------

void CPenRender5::startRender(TMTC &dst, float x, float y, float)
{
    if (FPaper && !FPaper->isPaintLevel5())
        return;
    // Each image dab changes the nib's zoom, so the starting value is noted here for endRender to
    // restore.
    FBitmapZoom = usesBitmap() ? FShapeObj->zoomRate : 0;
    FRendering = true;
    if (FRenderAttr.renderMode == ePenRenderMode::PRMODE_WC)
        startWaterColor(dst, x, y);
}

void CPenRender5::endRender()
{
    // Without a matching start, or on a second call, the nib's zoom is left alone.
    if (!FRendering)
        return;
    FRendering = false;
    if (usesBitmap())
        FShapeObj->changeZoom(FBitmapZoom);
}

// Takes the vertical half extent before the horizontal one. A false from the first test leaves
// FRenderParam as it was, while a false from clipping comes after the new values are stored.
bool CPenRender5::setRenderParam(const CDibCore &target, const SStrokeData &locus, uint32_t col,
                                 float hy, float hx)
{
    // Far positions (and lengths) would not fit the 32-bit rectangle: nothing is painted there.
    constexpr float kFar = 1 << 24;
    // The comparisons are written as negations so that NaN fails them too and never reaches the
    // conversions to int.
    if (!(locus.p > 0) || !(std::fabs(locus.x) < kFar) || !(std::fabs(locus.y) < kFar) ||
        !(hx < kFar) || !(hy < kFar))
        return false;
    hx = std::max(hx, 0.1f);
    hy = std::max(hy, 0.1f);
    FRenderParam.pos = {locus.x, locus.y};
    FRenderParam.pres = locus.p;
    FRenderParam.size = {hx, hy};
    // Rounds outwards so that partly covered edge pixels are included: x 10.3 with hx 2.5 spans 7
    // to 13.
    const sRect whole{int32_t(std::floor(locus.x - hx)), int32_t(std::floor(locus.y - hy)),
                      int32_t(std::ceil(locus.x + hx)), int32_t(std::ceil(locus.y + hy))};
    FRenderParam.rect = whole;
    FRenderParam.color.all = col;
    if (!target.clipping(FRenderParam.rect))
        return false;
    // If the unclipped rectangle starts at x -3 and the clipped one at 0, ofs.x is 3.
    FRenderParam.ofs = {FRenderParam.rect.x0 - whole.x0, FRenderParam.rect.y0 - whole.y0};
    return true;
}

// ---- one dab --------------------------------------------------------------------------------

bool CPenRender5::prepareImageDab(const CDibCore &target, const SStrokeData &locus, float r,
                                  uint32_t col)
{
    // Here r is a zoom percent, rounded to the nearest whole number. The zoom must be set before
    // makeShape, and makeShape must run before FRotateRect is read for the half extents.
    FShapeObj->changeZoom(int32_t(std::trunc(r + 0.5f)));
    FBitmapShape->makeShape();
    return setRenderParam(target, locus, col, FBitmapShape->FRotateRect.y / 65536.0f,
                          FBitmapShape->FRotateRect.x / 65536.0f);
}

SDabRaster5 CPenRender5::standardDab(const SStrokeData &locus, const SDabFootprint5 &fp) const
{
    SDabRaster5 dab;
    // Opacity comes straight from locus, whereas imageDab reads FRenderParam.pres. An opacity
    // changed in FRenderParam therefore reaches image nibs only.
    dab.x = locus.x, dab.y = locus.y, dab.pres = locus.p;
    dab.color = FRenderParam.color.all;
    dab.antiOff = penAttrIsAntiOff(FPenAttr);
    dab.fp = fp;
    dab.map = FMapObj.get();
    dab.distance = FDistanceTable;
    dab.alphas = FFastChords ? FAlphaCache.get() : nullptr;
    dab.holdable = dabsMayBeHeld();
    return dab;
}

bool CPenRender5::dabsMayBeHeld() const
{
    // A watercolour dab's samples put the held dabs on the rows they read, one row at a time.
    // With a small nib nearly every row is read soon after it is painted, and putting dabs row
    // by row costs more than putting each at once; from this radius on most rows are never read
    // before the flush, which puts them on the work threads. Either way the pixels are the same.
    constexpr int32_t kHeldWaterColourRadius = 1600; // hundredths of a pixel
    // Uses the pen's set radius, not the dab's r, so the answer does not vary with the size of
    // single dabs. For watercolour the limit is 16 pixels.
    return FRenderAttr.renderMode == ePenRenderMode::PRMODE_Std ||
           FRenderAttr.renderMode == ePenRenderMode::PRMODE_Erase ||
           (FRenderAttr.renderMode == ePenRenderMode::PRMODE_WC &&
            FPenParam.radius >= kHeldWaterColourRadius);
}

SImageDab5 CPenRender5::imageDab(const SStrokeData &locus) const
{
    SImageDab5 dab;
    dab.x = locus.x, dab.y = locus.y, dab.pres = FRenderParam.pres;
    dab.color = FRenderParam.color.all;
    dab.antiOff = penAttrIsAntiOff(FPenAttr);
    dab.rect = FRenderParam.rect;
    dab.shape = FBitmapShape.get();
    return dab;
}

bool CPenRender5::render4chPen(TMTC &tc, const SStrokeData &locus, float r, uint32_t col)
{
    // Left at its defaults for an image nib, whose path through renderNormal4ch never reads it.
    SDabFootprint5 fp;
    if (usesBitmap()) {
        if (!prepareImageDab(tc, locus, r, col))
            return false;
    } else {
        fp = calcFootprint5(FPenParam, r);
        const sFSize ext = footprintHalfExtents(fp);
        // A miss does not stop the dab: the rasterisers clip again.
        setRenderParam(tc, locus, col, ext.y, ext.x);
    }
    switch (FRenderAttr.renderMode) {
    case ePenRenderMode::PRMODE_Std:
        renderNormal4ch(tc, locus, r, fp);
        return true;
    case ePenRenderMode::PRMODE_WC:
        renderWaterColor4ch(tc, locus, r, fp);
        return true;
    case ePenRenderMode::PRMODE_Erase:
        renderErase4ch(tc, locus, r, fp);
        return true;
    default:
        return false; // the version-4 renderer's modes
    }
}

// The shared last step of normal, eraser and watercolour dabs. FRenderParam must already hold the
// final colour, since the descriptors copy it.
void CPenRender5::renderNormal4ch(TMTC &tc, const SStrokeData &locus, float r,
                                  const SDabFootprint5 &fp)
{
    if (usesBitmap())
        rasterDabImage5(tc, imageDab(locus));
    else if (r < 1)
        rasterDabSmall5(tc, standardDab(locus, fp));
    else if (fp.cols)
        rasterDabColumns5(tc, standardDab(locus, fp));
    else
        rasterDabRows5(tc, standardDab(locus, fp));
}

bool CPenRender5::render1chPen(TChannel &ch, const SStrokeData &locus, float r, uint32_t col)
{
    if (usesBitmap()) {
        if (!prepareImageDab(ch, locus, r, col))
            return false;
        rasterDabImage5(ch, imageDab(locus));
        return true;
    }
    const SDabFootprint5 fp = calcFootprint5(FPenParam, r);
    const sFSize ext = footprintHalfExtents(fp);
    setRenderParam(ch, locus, col, ext.y, ext.x);
    // Small dabs go to the small rasteriser below radius 2 here, against radius 1 in the colour
    // path.
    if (r < 2)
        rasterDabSmall5(ch, standardDab(locus, fp));
    else if (fp.cols)
        rasterDabColumns5(ch, standardDab(locus, fp));
    else
        rasterDabRows5(ch, standardDab(locus, fp));
    return true;
}

void CPenRender5::renderErase4ch(TMTC &tc, const SStrokeData &locus, float r,
                                 const SDabFootprint5 &fp)
{
    const TLayerMode mode = FPaper ? FPaper->strokeLayerMode() : TLayerMode::LM_STD;
    const bool keepAlpha = FStroke && FStroke->strokeProtectsTransparency();
    // Without transparency protection the eraser lowers alpha: the base put is swapped for this
    // dab only, and put back however the dab ends.
    std::optional<StrokeColorPutSwap> swap;
    if (!keepAlpha)
        swap.emplace(pixelEraseAlpha);
    // Replaces the colour the caller passed, so an eraser dab does not depend on it. Layer modes
    // without a background colour get 0.
    FRenderParam.color.all = getLayerModeBgColor(mode).value_or(0);
    renderNormal4ch(tc, locus, r, fp);
}

// ---- watercolour ----------------------------------------------------------------------------

sBGRA CPenRender5::pickWaterColor(const TMTC &dst, int32_t x, int32_t y, sBGRA mix) const
{
    // Samples beyond the edge read the nearest edge pixel. An empty image would give clamp an
    // upper bound below its lower one, so both callers test isEnable first.
    x = std::clamp(x, 0, dst.width() - 1);
    y = std::clamp(y, 0, dst.height() - 1);
    // What earlier dabs of the stroke put on this row must be there before it is read.
    flushHeldDabRows(dst, y, y + 1);
    const sBGRA px = *dst.seek32(x, y);
    uint32_t a = px.A;
    if (FPaper)
        a = std::min(FPaper->selectionAlpha(x, y, a), 255u);
    // Where the image is transparent or unselected, mix shows through instead of the pixel's
    // colour. With a 64, mix 200 and pixel 100 the result is (191 × 200 + 64 × 100) / 255 = 174.
    auto channel = [a](uint32_t m, uint32_t p) { return uint8_t(((255 - a) * m + a * p) / 255); };
    sBGRA out{};
    out.B = channel(mix.B, px.B);
    out.G = channel(mix.G, px.G);
    out.R = channel(mix.R, px.R);
    out.A = px.A;
    return out;
}

void CPenRender5::startWaterColor(const TMTC &dst, float x, float y)
{
    if (!FStroke || !dst.isEnable())
        return;
    SWaterColorWork &wc = FStroke->strokeWaterColor();
    flushHeldDabs(); // the pick-up reads the image
    const int32_t x0 = int32_t(std::trunc(x)), y0 = int32_t(std::trunc(y));
    uint32_t sumB = 0, sumG = 0, sumR = 0;
    // Averages an 11 by 11 block centred on the start point, which is why the sums are divided by
    // 121. Transparent places count as the pen's foreground colour.
    for (int32_t i = 0; i <= 10; ++i)
        for (int32_t j = 0; j <= 10; ++j) {
            const sBGRA s = pickWaterColor(dst, x0 + j - 5, y0 + i - 5, FPenColor.fgCol);
            sumB += s.B, sumG += s.G, sumR += s.R;
        }
    wc.firstCol.B = uint8_t(sumB / 121);
    wc.firstCol.G = uint8_t(sumG / 121);
    wc.firstCol.R = uint8_t(sumR / 121);
    wc.penCol.r = float(wc.firstCol.R);
    wc.penCol.g = float(wc.firstCol.G);
    wc.penCol.b = float(wc.firstCol.B);
    wc.blendCol[0] = wc.firstCol;
    // Effect 1 (the stretch) is the share of the picked-up colour kept at the start.
    const int32_t kept = clampByte(int32_t(effect(0)) * 255 / 100);
    pixelPutAlpha(&wc.blendCol[0], FPenColor.fgCol.all, uint32_t(255 - kept));
}

void CPenRender5::renderWaterColor4ch(TMTC &tc, const SStrokeData &locus, float r,
                                      const SDabFootprint5 &fp)
{
    if (!FStroke || !tc.isEnable()) {
        renderNormal4ch(tc, locus, r, fp);
        return;
    }
    SWaterColorWork &wc = FStroke->strokeWaterColor();
    // How far the dab colour has come in: over effect 3 diameters of the stroke.
    const float reach = float(effect(2)) * (float(FPenParam.radius) / 100.0f) * 2.0f;
    int32_t k = 0x10000;
    // With effect 3 at 5 and a radius of 10 pixels, reach is 100. At progress 25, k is 0x4000 and
    // the dab colour is mixed in at alpha 63. A reach of 0 applies it in full from the first dab.
    if (reach != 0)
        k = std::min(floatToFix(FStroke->strokePenProgress() / reach), 0x10000);
    // Starts again from the stroke's first blend for each dab; mixing into the previous result
    // would make the fade build up.
    wc.blendCol[1] = wc.blendCol[0];
    pixelPutAlpha(&wc.blendCol[1], FRenderParam.color.all, uint32_t(std::max(k, 0) * 255) >> 16);

    const float hx = FRenderParam.size.x, hy = FRenderParam.size.y;
    // Four samples near the ends of the dab's vertical and horizontal axes, each moved on by one
    // pixel: y 20 with hy 5 reads rows 16 and 26.
    const sPos at[4] = {{roundSingle(locus.x), roundSingle(locus.y - hy + 1)},
                        {roundSingle(locus.x), roundSingle(locus.y + hy + 1)},
                        {roundSingle(locus.x - hx + 1), roundSingle(locus.y)},
                        {roundSingle(locus.x + hx + 1), roundSingle(locus.y)}};
    // The samples read what the earlier dabs painted: pickWaterColor puts the held ones on the
    // rows it reads.
    uint32_t sum[3] = {0, 0, 0};
    for (const sPos &p : at) {
        const sBGRA s = pickWaterColor(tc, p.x, p.y, wc.blendCol[1]);
        sum[0] += s.R, sum[1] += s.G, sum[2] += s.B;
    }
    // The running colour moves towards the samples by at most effect 2 / 10 per dab.
    const int32_t m = effect(1);
    const int32_t step = (m << 16) / 10;
    float *chan[3] = {&wc.penCol.r, &wc.penCol.g, &wc.penCol.b};
    for (int c = 0; c < 3; ++c) {
        const int32_t cur = floatToFix(*chan[c]), target = int32_t(sum[c] / 4) << 16;
        // Taking the target itself once it is within one step stops the colour from swinging
        // around it. With effect 2 at 30 the step is 3 levels, so 100 moves towards 110 as 103,
        // 106, 109, 110. With effect 2 at 0 the running colour stays put.
        const int32_t next = std::abs(target - cur) <= step ? target
                             : target > cur                 ? cur + step
                                                            : cur - step;
        *chan[c] = float(next / 65536.0L);
    }
    sBGRA pen{};
    pen.R = uint8_t(clampByte(int32_t(wc.penCol.r)));
    pen.G = uint8_t(clampByte(int32_t(wc.penCol.g)));
    pen.B = uint8_t(clampByte(int32_t(wc.penCol.b)));
    // Effect 2 also sets how strongly the running colour tints this dab: 50 gives alpha 127, and
    // large values stop at 255. Only blendCol[1] is changed, so the next dab's starting blend is
    // unaffected.
    const long double blur = std::trunc(m * 2.55L);
    pixelPutAlpha(&wc.blendCol[1], pen.all, uint32_t(std::min(blur, 255.0L)));

    // Image nibs take their opacity from the stroke, at 35 %.
    const float base = FStroke->strokePenIfTrans() ? locus.p : FStroke->strokeOpaque();
    // 22937 is 0.35 in 16.16, so a base of 1.0 gives about 0.35. Other nibs keep the opacity in
    // locus.
    FRenderParam.pres = float(fixMul(floatToFix(base), 22937) / 65536.0L);
    FRenderParam.color = wc.blendCol[1];
    renderNormal4ch(tc, locus, r, fp);
}
