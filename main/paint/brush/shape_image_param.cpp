/*
 * Describes a nib as the plain record that previews read, and supplies the fall-off functions and
 * zoom limits that go with it. shapeObjToShapeImageParam empties the record's image, copies
 * geometry and curve values through the pen record accessors, and for an image nib adds an
 * inverted copy of the channel that the record owns. The curves are stateless functions, chosen by
 * the same curve code the record carries.
 */
#include "paint/brush/shape_image_param.h"

#include "core/image/channel.h"
#include "paint/presets/pen_presets.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <cmath>
#include <new>

void initShapeImageParam(TShapeImageParam &p)
{
    p = TShapeImageParam{};
}

void freeShapeImageParam(TShapeImageParam &p)
{
    p.ShapeImageCopy.reset();
    p.ShapeImage = nullptr;
    p.UseShapeImage = false;
    p.ShapeImageScale = 1.0f;
    p.ShapeImageSize = {};
}

std::vector<uint8_t> copyChannelInverted(const TChannel &ch)
{
    std::vector<uint8_t> bytes;
    if (!ch.isEnable())
        return bytes;
    const int32_t w = ch.width(), h = ch.height();
    // No copy: the caller is left without an image, and the person is told.
    if (!stopShortOfMemory([&] { bytes.resize(size_t(w) * size_t(h)); }))
        return {};
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *src = ch.seek8(0, y);
        uint8_t *dst = bytes.data() + size_t(y) * size_t(w);
        // Paint is stored dark in the channel, so 0 becomes 255 (full paint) and 255 becomes 0.
        for (int32_t x = 0; x < w; ++x)
            dst[x] = uint8_t(255 - src[x]);
    }
    return bytes;
}

void shapeObjToShapeImageParam(const CPenShapeObj *nib, TShapeImageParam &p)
{
    if (!nib)
        return;
    // Dropping the old image first means that a nib without an image, or a failed copy below,
    // leaves no pointer to the previous nib's bytes.
    freeShapeImageParam(p);
    p.Radius = nib->RealRadius();
    p.MinRadius = penParamGetMinRate(nib->penParam);
    p.Aspect = penParamGetFlatRate(nib->penParam);
    p.Rotation = penParamGetDegree(nib->penParam);
    p.AirMap = gradeMapToPaintAirMap(nib->gradMap.mapType);
    p.Flat = gradeMapGetFlatRate(nib->gradMap);
    p.Add = gradeMapGetAddRate(nib->gradMap);
    p.UseShapeImage = nib->hasImage();
    p.Digitize = nib->isAntiOff();
    if (p.UseShapeImage) {
        const TChannel &image = *nib->shapeCH;
        auto copy = std::make_shared<std::vector<uint8_t>>(copyChannelInverted(image));
        // Empty means an unusable channel or no memory. The geometry and curve set above stay
        // valid, so the record falls back to a nib without an image.
        if (copy->empty()) {
            p.UseShapeImage = false;
            return;
        }
        p.ShapeImageSize = image.FPSZ();
        p.ShapeImageScale = float(nib->zoomRate) / 100.0f;
        p.ShapeImage = copy->data();
        // Moving the shared pointer does not move the vector, so the address taken just before
        // stays good. Copies of the record share the same bytes.
        p.ShapeImageCopy = std::move(copy);
    }
}

void getShapeImageScaleRange(float &min, float &max, const sSize &size)
{
    const int32_t s = std::min(size.x, size.y);
    const int32_t l = std::max(size.x, size.y);
    // A 100 x 200 image gives 4 / 100 = 0.04 and 512 / 200 = 2.56. A side of zero skips the
    // division and takes the fixed limit.
    min = s > 0 ? std::max(4.0f / float(s), 0.01f) : 0.01f;
    max = l > 0 ? std::min(512.0f / float(l), 5.0f) : 5.0f;
}

namespace {

float curveOne(float)
{
    return 1.0f;
}

float curveLinear(float t)
{
    return 1.0f - t;
}

float curveGamma(float t)
{
    // The exponent makes the curve pass through 0.3 at the half radius.
    static const double kExponent = std::log(0.3) / std::log(0.5);
    return float(std::pow(1.0 - double(t), kExponent));
}

float curveCircle(float t)
{
    // The max keeps a t slightly above 1 at 0 instead of taking the root of a negative number.
    return float(std::sqrt(std::max(0.0, 1.0 - double(t) * double(t))));
}

float curveSquare(float t)
{
    return 1.0f - t * t;
}

float curveRoundTop(float t)
{
    // Falls from 1 to 0 with a flat slope at both ends, passing 0.5 at t = 0.5.
    return 2.0f * t * t * t - 3.0f * t * t + 1.0f;
}

float curvePinTop(float t)
{
    // The circle curve turned round, so strength drops quickly near the centre: t = 0.5 gives
    // about 0.13.
    const double u = 1.0 - double(t);
    return float(1.0 - std::sqrt(std::max(0.0, 1.0 - u * u)));
}

} // namespace

TAirMapCurveFunc getAirMapCurve(TPaintAirMap airMap)
{
    // Only the low seven bits choose; a code matching none of the six cases gives full strength
    // everywhere.
    switch (TPaintAirMap(uint8_t(airMap) & 127)) {
    case TPaintAirMap::pamLinear:
        return curveLinear;
    case TPaintAirMap::pamGamma:
        return curveGamma;
    case TPaintAirMap::pamCircle:
        return curveCircle;
    case TPaintAirMap::pamSquare:
        return curveSquare;
    case TPaintAirMap::pamRoundTop:
        return curveRoundTop;
    case TPaintAirMap::pamPinTop:
        return curvePinTop;
    default:
        return curveOne;
    }
}
