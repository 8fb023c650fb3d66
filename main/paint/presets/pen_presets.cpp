/*
 * Builds, fills and copies nib and method presets, and turns grey images and canvases into nib
 * tips and method icons. The constructors reset an object to defaults and then store the given
 * data, which enables it unless a method gets no render attributes; an object that is not enabled
 * can be neither read with getData nor copied from. An image nib keeps its zoom in the radius
 * field, so attaching a tip, changing the zoom and clearing the image all rewrite the radius. A
 * method owns its nib and both icons, and copying a method duplicates them rather than sharing
 * them. Nibs and methods draw their ids from two separate counters.
 */
#include "paint/presets/pen_presets.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/scale/scale_canvas.h"

#include <algorithm>

namespace {

// The id counters of the two classes; ids only need to differ within a run.
int32_t gPenShapeIdCounter = 0;
int32_t gPenMethodIdCounter = 0;

constexpr int32_t kIconMax = 128;
constexpr int32_t kIconSmall = 32;

} // namespace

// The next nib gets counter + 1, since setNewID increments before it takes the value: after
// resetPenShapeIdCounter(0) the first new nib has id 1.
int32_t resetPenShapeIdCounter(int32_t counter)
{
    const int32_t was = gPenShapeIdCounter;
    gPenShapeIdCounter = counter;
    return was;
}

// ---- CPenShapeObj

CPenShapeObj::CPenShapeObj()
{
    reset();
}

CPenShapeObj::CPenShapeObj(const SGradeMapParam *map, const SPenParam *prm, const SPenAttr *atr)
{
    // Defaults come first because setData skips nil parts, which then keep what reset gave them.
    reset();
    setData(map, prm, atr);
}

CPenShapeObj::CPenShapeObj(const SPenShapeData &data)
{
    reset();
    setData(data);
}

CPenShapeObj::~CPenShapeObj() = default;

// Each call takes an id from the counter, so even a short-lived nib uses one up. The name is not
// touched.
void CPenShapeObj::reset()
{
    enable = false;
    setNewID();
    shapeType = ePenShapeType::pstStd;
    initGradeMapParam(gradMap);
    initPenParam(penParam, 10.0f);
    penAttrClear(penAttr);
    releaseImage();
}

// Leaves shapeType and the radius alone; a caller that drops an image for good has to set both, as
// clearImage does.
void CPenShapeObj::releaseImage()
{
    shapeCH.reset();
    zoomRng = {100, 100};
    zoomRate = 100;
    imageRadius = 0;
}

bool CPenShapeObj::setData(const SGradeMapParam *map, const SPenParam *prm, const SPenAttr *atr)
{
    enable = true;
    // A tip already attached stays in shapeCH but no longer counts, since hasImage also asks for
    // pstImage.
    shapeType = ePenShapeType::pstStd;
    setDataOnly(map, prm, atr);
    return true;
}

bool CPenShapeObj::setData(const SPenShapeData &data)
{
    return setData(&data.map, &data.param, &data.attr);
}

void CPenShapeObj::setDataOnly(const SGradeMapParam *map, const SPenParam *prm, const SPenAttr *atr)
{
    if (map)
        gradMap = *map;
    if (prm)
        penParam = *prm;
    if (atr)
        penAttr = *atr;
}

bool CPenShapeObj::getData(SPenShapeData &data) const
{
    if (!enable)
        return false;
    data.map = gradMap;
    data.param = penParam;
    data.attr = penAttr;
    return true;
}

// The source's name and id are not taken. Copying a parameter nib keeps this nib's id, while
// attaching a tip image gives it a new one.
bool CPenShapeObj::copy(const CPenShapeObj &obj)
{
    // Copying an image nib onto itself would lose its zoom: attaching the image resets zoomRate
    // before changeZoom reads it.
    if (&obj == this)
        return enable;
    if (!obj.enable)
        return false;
    switch (obj.shapeType) {
    case ePenShapeType::pstStd:
        releaseImage();
        return setData(&obj.gradMap, &obj.penParam, &obj.penAttr);
    case ePenShapeType::pstImage:
        // Has to come before setImage, which switches the type to pstImage and puts the zoom into
        // the radius just stored.
        setData(&obj.gradMap, &obj.penParam, &obj.penAttr);
        if (obj.shapeCH && !setImage(*obj.shapeCH, false))
            return false;
        // Attaching fitted the zoom to 100, so the source's zoom is set again. A 200 × 100 tip has
        // the range 4 to 256; a source zoom of 150 is accepted and makes the radius 15000.
        changeZoom(obj.zoomRate);
        return true;
    }
    return false;
}

int32_t CPenShapeObj::setNewID()
{
    return setID(++gPenShapeIdCounter);
}

int32_t CPenShapeObj::setID(int32_t id)
{
    const int32_t old = Fid;
    Fid = id;
    return old;
}

bool CPenShapeObj::hasImage() const
{
    return shapeType == ePenShapeType::pstImage && shapeCH && shapeCH->isEnable();
}

bool CPenShapeObj::setGradeMapType(eGradeMap t)
{
    if (gradMap.mapType == t)
        return false;
    gradMap.mapType = t;
    return true;
}

bool CPenShapeObj::setRadiusSingle(float v)
{
    // The stored integers are compared, so a change too small to alter the stored value answers
    // False.
    const int32_t old = penParam.radius;
    penParamSetRadius(penParam, v);
    return penParam.radius != old;
}

float CPenShapeObj::getRadiusSingle() const
{
    return penParamGetRadius(penParam);
}

int32_t CPenShapeObj::getRadiusIntX100() const
{
    return penParamGetRadiusRaw(penParam);
}

float CPenShapeObj::getRadiusMinSingle() const
{
    return penParamGetMinRate(penParam);
}

float CPenShapeObj::RealRadius() const
{
    // A tip whose longer side is 200 pixels, at zoom 50, gives 0.5 × 200 / 2 = 50 pixels.
    if (hasImage())
        return float(zoomRate) / 100.0f * float(imageRadius) / 2.0f;
    return getRadiusSingle();
}

bool CPenShapeObj::isAntiOff() const
{
    return penAttrIsAntiOff(penAttr);
}

bool CPenShapeObj::setAntiOff(bool sw)
{
    return penAttrSetAntiOff(penAttr, sw) != sw;
}

// The radius of an image nib is its zoom × 100 and not a size, so the parameters start again from
// the defaults. The curve, the attributes, the id and the enable flag stay.
void CPenShapeObj::clearImage()
{
    releaseImage();
    shapeType = ePenShapeType::pstStd;
    initPenParam(penParam, 10.0f);
}

bool CPenShapeObj::setImage(const TChannel &src, bool ini)
{
    if (!src.isEnable())
        return false;
    // The copy can come out empty although src is not, so it is checked before it replaces the
    // present tip.
    auto copy = std::make_unique<TChannel>(src);
    if (!copy->isEnable())
        return false;
    return attachImage(std::move(copy), ini);
}

bool CPenShapeObj::setImage(const TMTC &tc)
{
    if (!tc.isEnable())
        return false;
    auto grey = std::make_unique<TChannel>(tc.width(), tc.height());
    if (!grey->isEnable())
        return false;
    tc.makeGrayChannel(*grey);
    return attachImage(std::move(grey), false);
}

bool CPenShapeObj::attachImage(std::unique_ptr<TChannel> ch, bool ini)
{
    // The zoom range divides by the sides: an empty tip cannot be a nib.
    if (!ch || !ch->isEnable() || ch->width() <= 0 || ch->height() <= 0)
        return false;
    // Both sides are measured before the move below empties ch.
    const int32_t l = std::max(ch->width(), ch->height());
    const int32_t s = std::min(ch->width(), ch->height());
    releaseImage();
    shapeType = ePenShapeType::pstImage;
    shapeCH = std::move(ch);
    imageRadius = l;
    // Whole-number division. A 1000 × 2 tip gets min 400 / 2 = 200 and max 51200 / 1000 = 51: the
    // zoom first falls to 51, then rises to 200, and changeZoom accepts no value afterwards.
    zoomRng.min = std::max(1, 400 / s);
    zoomRng.max = std::min(500, 51200 / l);
    // A very thin tip can have min above max; the lower bound then wins.
    zoomRate = 100 > zoomRng.max ? zoomRng.max : 100;
    zoomRate = zoomRate < zoomRng.min ? zoomRng.min : zoomRate;
    // With ini the flatness, angle and minimum size are reset as well. The copy and the set reader
    // pass false because they stored those values just before.
    if (ini)
        initPenParam(penParam, float(zoomRate));
    else
        penParam.radius = zoomRate * 100;
    // Reached only for an accepted tip: a refused image leaves the nib and its id as they were.
    setNewID();
    return true;
}

bool CPenShapeObj::changeZoom(int32_t v)
{
    if (!hasImage() || v == zoomRate || v < zoomRng.min || v > zoomRng.max)
        return false;
    zoomRate = v;
    penParam.radius = v * 100;
    return true;
}

// ---- CPenMethodObj

CPenMethodObj::CPenMethodObj()
{
    reset();
}

CPenMethodObj::CPenMethodObj(const SPenRenderAttr *ratr, const SPenRenderOpt *ropt,
                             const SStrokeParam *sprm)
{
    reset();
    setData(ratr, ropt, sprm);
}

CPenMethodObj::CPenMethodObj(const SPenMethodData &data)
{
    reset();
    setData(data);
}

// The new method keeps the id that reset gave it. When src is not enabled, copy changes nothing
// and the method stays not enabled with default values.
CPenMethodObj::CPenMethodObj(const CPenMethodObj &src)
{
    reset();
    copy(src);
}

CPenMethodObj::~CPenMethodObj() = default;

void CPenMethodObj::reset()
{
    enable = false;
    setNewID();
    initPenRenderAttr(methodData.renderAttr);
    methodData.renderOpt = SPenRenderOpt{};
    strokeParamInit(methodData.strokeParam);
    shapeObj.reset();
    orgIconTC.reset();
    curIconTC.reset();
}

bool CPenMethodObj::setData(const SPenRenderAttr *ratr, const SPenRenderOpt *ropt,
                            const SStrokeParam *sprm)
{
    // The values stored earlier are kept; just the flag drops.
    if (!ratr) {
        enable = false;
        return false;
    }
    enable = true;
    methodData.renderAttr = *ratr;
    if (ropt)
        methodData.renderOpt = *ropt;
    if (sprm)
        methodData.strokeParam = *sprm;
    return true;
}

bool CPenMethodObj::setData(const SPenMethodData &data)
{
    return setData(&data.renderAttr, &data.renderOpt, &data.strokeParam);
}

bool CPenMethodObj::getData(SPenMethodData &data) const
{
    if (!enable)
        return false;
    data = methodData;
    return true;
}

bool CPenMethodObj::copy(const CPenMethodObj &obj)
{
    if (&obj == this)
        return enable;
    if (!obj.enable)
        return false;
    // From here on this method is changed, even when the nib's copy below fails and the answer is
    // False. An icon that cannot be made does not fail the copy.
    methodName = obj.methodName;
    setIcon(obj.orgIconTC.get());
    setData(obj.methodData);
    if (obj.shapeObj)
        return setShape(*obj.shapeObj);
    // A copy of a method without a nib has none either.
    shapeObj.reset();
    return true;
}

int32_t CPenMethodObj::setNewID()
{
    return setID(++gPenMethodIdCounter);
}

int32_t CPenMethodObj::setID(int32_t id)
{
    const int32_t old = Fid;
    Fid = id;
    return old;
}

bool CPenMethodObj::hasShape() const
{
    return shapeObj && shapeObj->enable;
}

bool CPenMethodObj::getShape(SPenShapeData &shp) const
{
    return hasShape() && shapeObj->getData(shp);
}

// A null obj is accepted and leaves the method without a nib. The attached nib brings its own id,
// whereas setShape fills the nib already there.
bool CPenMethodObj::attachShape(std::unique_ptr<CPenShapeObj> obj)
{
    shapeObj = std::move(obj);
    return true;
}

bool CPenMethodObj::setShape(const CPenShapeObj &obj)
{
    if (!shapeObj)
        shapeObj = std::make_unique<CPenShapeObj>();
    return shapeObj->copy(obj);
}

bool CPenMethodObj::setShape(const SPenShapeData &shp)
{
    if (!shapeObj)
        shapeObj = std::make_unique<CPenShapeObj>();
    // The nib becomes pstStd, even if it had a tip image until now.
    return shapeObj->setData(shp);
}

bool CPenMethodObj::hasIcon() const
{
    return orgIconTC && orgIconTC->isEnable() && curIconTC && curIconTC->isEnable();
}

bool CPenMethodObj::setIcon(const TMTC *tc)
{
    // The source may be our own full-size icon: keep it alive until the copies are made.
    std::unique_ptr<TMTC> oldOrg = std::move(orgIconTC);
    // Both icons are gone from here on, so nil clears them and a failed copy leaves none.
    curIconTC.reset();
    if (!tc || !tc->isEnable() || tc->width() <= 0 || tc->height() <= 0)
        return true;
    // Small images are not enlarged: 100 × 40 is copied as it is, while 256 × 64 becomes 128 × 32.
    if (tc->width() <= kIconMax && tc->height() <= kIconMax) {
        orgIconTC = std::make_unique<TMTC>(*tc);
        if (!orgIconTC->isEnable())
            orgIconTC.reset();
    } else {
        const sSize fit{kIconMax, kIconMax};
        orgIconTC = makeScaledCanvas(fit, *tc, true, 0, false);
    }
    if (!orgIconTC)
        return false;
    const sSize small{kIconSmall, kIconSmall};
    // Scaled from the full-size icon, which may already be a reduced tc.
    curIconTC = makeScaledCanvas(small, *orgIconTC, false, 0, true);
    return curIconTC != nullptr;
}

bool getPenMethodPaintMode(TPaintMode &mode, const CPenMethodObj &method)
{
    return renderAttrToPaintMode(method.methodData.renderAttr, mode);
}

TPenMethodType getPenMethodType(const CPenMethodObj &method)
{
    TPaintMode mode{};
    if (!getPenMethodPaintMode(mode, method))
        return TPenMethodType(kNoEnumValue);
    return paintModeToMethodType(mode);
}
