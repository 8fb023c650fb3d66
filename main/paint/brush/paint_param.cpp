/*
 * Holds the settings of one brush and converts them to and from the other forms a brush takes:
 * legacy pen slots, strokes, method presets, nibs and the renderer's records. Most readers first
 * reset the brush to the defaults of the source's mode and then overwrite what the source carries;
 * the nib reader changes only nib settings, so the others can call it last. The writers for
 * presets and nibs build their parts in local records first. Tip pixels are held inverted relative
 * to the nib's channel. The last functions give names, icon and size limits, which depend on
 * whether a tip image is in use.
 */
#include "paint/brush/paint_param.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/base/numeric.h"
#include "paint/presets/method_icons.h"
#include "paint/presets/pen_presets.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <new>

namespace {

// Trunc(v × scale), each step rounded to Single as the stored values always were.
int32_t truncScaled(float v, float scale)
{
    // Storing the product in a float rounds it before the cut. 0.7f is slightly below 0.7, and its
    // exact product with 1000 would truncate to 699; rounded to Single it is 700.
    const float scaled = v * scale;
    return truncSingle(scaled);
}

int32_t truncRounded(float v)
{
    // Adding a half before truncating rounds non-negative values to the nearest whole number: 2.5
    // becomes 3 and 2.4 becomes 2.
    return truncSingle(v + 0.5f);
}

// An effect value as the 16-bit word of the render attributes.
uint16_t effectWord(float v)
{
    // Clamped before the cast, which would otherwise wrap: 70000 is stored as 65535, not 4464, and
    // a negative value as 0.
    const int32_t t = truncRounded(v);
    return uint16_t(std::clamp(t, 0, 0xFFFF));
}

TInterpolateType toInterpolateType(eInterpolateType t)
{
    // Any value other than iptLinear counts as B-spline, so an unknown one still gives a valid
    // setting.
    return t == eInterpolateType::iptLinear ? TInterpolateType::itLinear
                                            : TInterpolateType::itBSpline;
}

eInterpolateType toStrokeInterpolateType(TInterpolateType t)
{
    return t == TInterpolateType::itLinear ? eInterpolateType::iptLinear
                                           : eInterpolateType::iptBSpline;
}

// Whether a curve has a code of its own in the nib's vocabulary (pamFlat and pamNo have not).
bool isNibCurve(TPaintAirMap m)
{
    // The upper bound also refuses numbers beyond the enumeration; 255 is masked to 127 and fails.
    const uint8_t i = uint8_t(m) & 127;
    return i < uint8_t(TPaintAirMap::pamNo) && i != uint8_t(TPaintAirMap::pamFlat);
}

} // namespace

TPaintParamR getPaintParamDefaults(TPaintMode mode)
{
    using enum TPaintMode;
    // The record brings its own initial values, and the switch changes only what differs for a
    // mode. An invalid mode therefore gets those values with an empty name.
    TPaintParamR r;
    r.ItemName = getPaintModeDefaultName(mode);
    switch (TPaintMode(uint8_t(mode) & 127)) {
    case pmPencil1:
    case pmEraser1:
    case pmWaterColor1:
    case pmBlur2:
        r.AirMap = TPaintAirMap::pamNo;
        break;
    case pmFingerTip1:
    case pmBurn1:
    case pmDodge1:
        r.AirMap = TPaintAirMap::pamRoundTop;
        break;
    case pmPencil5:
    case pmEraser5:
    case pmWaterColor5:
    case pmAirBrush5:
        r.InterpolateType = TInterpolateType::itBSpline;
        r.SmoothLevel = 2;
        break;
    default: // pmAirBrush1, pmBlur1 and the nine version-4 modes
        break;
    }
    return r;
}

TPaintParam::TPaintParam(TPaintMode mode)
{
    // SetDefaultParam leaves the nib's id alone, so it has to be given its start value here.
    FShapeId = -1;
    SetDefaultParam(mode);
}

// The delegated constructor gives each setting a value for the mode of src before Read copies over
// it. Icon and tip image are duplicated, not shared.
TPaintParam::TPaintParam(const TPaintParam &src) : TPaintParam(src.FMode)
{
    Read(src);
}

TPaintParam::TPaintParam(const SPenParamQZ2 &param, TPaintMode mode, bool &result)
    : TPaintParam(mode)
{
    // The legacy record does not say which mode it belongs to, so the caller names it and Read
    // resets to that mode.
    result = Read(param);
}

TPaintParam::TPaintParam(const TStroke &stroke, bool &result)
{
    result = Read(stroke);
}

TPaintParam::TPaintParam(const CPenMethodObj *method, bool &result)
{
    TPaintMode mode{};
    // Without a known mode the constructor stops before any defaults are loaded, so result has to
    // be checked before the brush is used. It also turns false later when the method has no nib.
    result = method && getPenMethodPaintMode(mode, *method);
    if (!result)
        return;
    FShapeId = -1;
    SetDefaultParam(mode);
    result = Read(method);
}

TPaintParam::~TPaintParam() = default;

void TPaintParam::clearAll()
{
    // The tip's pixels, size and flag are dropped together, since the size and radius functions
    // rely on the three agreeing. The scale is not part of this; callers set it themselves.
    FIconImage.reset();
    FUserIcon = false;
    FShapeImage.clear();
    FShapeImage.shrink_to_fit();
    FUseShapeImage = false;
    FShapeImageSize = {};
}

void TPaintParam::SetDefaultParam(TPaintMode mode)
{
    // The level and the two support sets are derived from the mode and must change with it; the
    // supports() checks in the readers and writers depend on that. This also discards the icon and
    // the tip image, so nothing that points into them may be used afterwards.
    FMode = mode;
    FPaintLevel = paintModeToLevel(mode);
    FSupportParams = getSupportParams(mode);
    FSupportAirMaps = getSupportAirMaps(mode);
    clearAll();
    FItemName.clear();
    const TPaintParamR r = getPaintParamDefaults(mode);
    FDensity = r.Density;
    FSpace = r.Space;
    FEffect1 = r.Effect1;
    FEffect2 = r.Effect2;
    FEffect3 = r.Effect3;
    FPrsGamma = r.PrsGamma;
    FPrsDensity = r.PrsDensity;
    FPrsRadius = r.PrsRadius;
    FUseGradient = r.UseGradient;
    FUseTone = r.UseTone;
    FInterpolateType = r.InterpolateType;
    FSmoothLevel = r.SmoothLevel;
    FRadius = r.Radius;
    FMinRadius = r.MinRadius;
    FWholeDrawRadius = r.WholeDrawRadius;
    FHiDensityRadius = r.HiDensityRadius;
    FAspect = r.Aspect;
    FRotation = r.Rotation;
    FAirMap = r.AirMap;
    FFlat = r.Flat;
    FAdd = r.Add;
    FShapeImageScale = r.ShapeImageScale;
    FSmoothEdge = r.SmoothEdge;
    FDigitize = r.Digitize;
    FItemName = r.ItemName;
}

void TPaintParam::copyIcon(const TPaintParam &src)
{
    // Without a user icon null is passed, which clears the copy's icon and lets IconImage() fall
    // back to the icon of the mode.
    SetIconImage(src.FUserIcon ? src.FIconImage.get() : nullptr);
}

bool TPaintParam::Read(const TPaintParam &src)
{
    // Needed because the reset below would wipe the source's icon and tip image before they could
    // be copied.
    if (&src == this)
        return true;
    SetDefaultParam(src.FMode);
    FItemName = src.FItemName;
    FDensity = src.FDensity;
    FSpace = src.FSpace;
    FEffect1 = src.FEffect1;
    FEffect2 = src.FEffect2;
    FEffect3 = src.FEffect3;
    FPrsGamma = src.FPrsGamma;
    FPrsDensity = src.FPrsDensity;
    FPrsRadius = src.FPrsRadius;
    FUseGradient = src.FUseGradient;
    FUseTone = src.FUseTone;
    FRadius = src.FRadius;
    FMinRadius = src.FMinRadius;
    FWholeDrawRadius = src.FWholeDrawRadius;
    FHiDensityRadius = src.FHiDensityRadius;
    FAspect = src.FAspect;
    FRotation = src.FRotation;
    FAirMap = src.FAirMap;
    FFlat = src.FFlat;
    FAdd = src.FAdd;
    FSmoothEdge = src.FSmoothEdge;
    FDigitize = src.FDigitize;
    FSmoothLevel = src.FSmoothLevel;
    FInterpolateType = src.FInterpolateType;
    copyIcon(src);
    if (src.FUseShapeImage) {
        SetShapeImage(src.ShapeImage(), src.FShapeImageSize);
        // Set after the image, as the reset above has put the scale back to its default.
        FShapeImageScale = src.FShapeImageScale;
    } else {
        SetShapeImage(static_cast<const TChannel *>(nullptr));
        FShapeImageScale = 1.0f;
    }
    FShapeId = src.FShapeId;
    return true;
}

bool TPaintParam::Read(const CPenMethodObj *method)
{
    TPaintMode mode{};
    // Tested before the reset, so a method that names no mode leaves the brush as it was.
    if (!method || !getPenMethodPaintMode(mode, *method))
        return false;
    SetDefaultParam(mode);
    FItemName = method->methodName;
    const SPenMethodData &d = method->methodData;
    const SStrokeParam &s = d.strokeParam;
    FUseGradient = d.renderOpt.enbGrad;
    FUseTone = d.renderOpt.enbTone;
    FPrsRadius = s.enbPrsRadius;
    FPrsDensity = s.enbPrsOpaque;
    FWholeDrawRadius = float(s.everyFreqR);
    FHiDensityRadius = float(s.highDensityR);
    FSmoothLevel = s.smooth;
    FInterpolateType = toInterpolateType(s.interpolateType);
    // Presets hold opacity and spacing in thousandths and the pressure gamma in hundredths: 750
    // reads as 0.75 and a gamma of 150 as 1.5.
    FDensity = float(s.opaque) / 1000.0f;
    FSpace = float(s.spacing) / 1000.0f;
    FPrsGamma = float(s.prsGamma) / 100.0f;
    FEffect1 = penRenderAttrGetEffect(d.renderAttr, 0);
    FEffect2 = penRenderAttrGetEffect(d.renderAttr, 1);
    FEffect3 = penRenderAttrGetEffect(d.renderAttr, 2);
    SetIconImage(method->hasIcon() ? method->orgIconTC.get() : nullptr);
    // The nib comes last and decides the result. If it is absent the answer is false, although the
    // stroke settings, name and icon have already been replaced.
    return Read(method->shapeObj.get());
}

bool TPaintParam::Read(const SGradeMapParam *gradeMap, const CPenShapeObj *shape,
                       const SPenRenderAttr &attr, const SStrokeParam &param)
{
    TPaintMode mode{};
    if (!gradeMap || !shape || !renderAttrToPaintMode(attr, mode))
        return false;
    // Gradient, tone, smoothing, interpolation and name are not in these records and stay at the
    // defaults of the mode.
    SetDefaultParam(mode);
    FPrsRadius = param.enbPrsRadius;
    FPrsDensity = param.enbPrsOpaque;
    FWholeDrawRadius = float(param.everyFreqR);
    FHiDensityRadius = float(param.highDensityR);
    FDensity = float(param.opaque) / 1000.0f;
    FSpace = float(param.spacing) / 1000.0f;
    FPrsGamma = float(param.prsGamma) / 100.0f;
    FEffect1 = penRenderAttrGetEffect(attr, 0);
    FEffect2 = penRenderAttrGetEffect(attr, 1);
    FEffect3 = penRenderAttrGetEffect(attr, 2);
    // Must run before the three lines below, because it writes the same curve, flat and add
    // settings from the nib.
    const bool result = Read(shape);
    // The renderer's curve overrides the nib's.
    FAirMap = gradeMapToPaintAirMap(gradeMap->mapType);
    FFlat = gradeMapGetFlatRate(*gradeMap);
    FAdd = gradeMapGetAddRate(*gradeMap);
    return result;
}

bool TPaintParam::Read(const CPenShapeObj *shape)
{
    // There is no reset here: mode, density, effects and the other stroke settings survive, which
    // lets the other readers finish with this call.
    if (!shape)
        return false;
    FDigitize = penAttrIsAntiOff(shape->penAttr);
    FMinRadius = penParamGetMinRate(shape->penParam);
    FAspect = penParamGetFlatRate(shape->penParam);
    FRotation = penParamGetDegree(shape->penParam);
    FAirMap = gradeMapToPaintAirMap(shape->gradMap.mapType);
    FFlat = gradeMapGetFlatRate(shape->gradMap);
    FAdd = gradeMapGetAddRate(shape->gradMap);
    FSmoothEdge = false;
    // For an image nib the size is the zoom percent, 150 giving a scale of 1.5, and FRadius keeps
    // its value. Write for SPenParam puts that same percent in the radius place, so it must not be
    // read as a radius.
    if (shape->hasImage()) {
        SetShapeImage(shape->shapeCH.get());
        FShapeImageScale = float(shape->zoomRate) / 100.0f;
    } else {
        FRadius = penParamGetRadius(shape->penParam);
        SetShapeImage(static_cast<const TChannel *>(nullptr));
        FShapeImageScale = 1.0f;
    }
    FShapeId = shape->id();
    return true;
}

bool TPaintParam::Read(const SPenParamQZ2 &param)
{
    // Resets to the brush's own mode, as the record carries none.
    SetDefaultParam(FMode);
    FDensity = param.opaque;
    FSpace = param.spacing;
    FEffect1 = param.effect;
    FEffect2 = param.env;
    FEffect3 = param.speed;
    FPrsGamma = param.gamma;
    FPrsDensity = param.ifTrans;
    FPrsRadius = param.ifSize;
    FUseGradient = param.useGrad;
    FUseTone = param.useTone;
    FRadius = param.width;
    FMinRadius = param.min / 100.0f;
    // A mode takes either a curve or the smooth edge from the record. Modes with neither, such as
    // pmPencil1 and the two older blurs, keep their default.
    if (supports(TPaintParamType::ppAirMap))
        FAirMap = airMapToPaintAirMap(eAirMap(uint8_t(param.airMap)));
    else if (supports(TPaintParamType::ppSmoothEdge))
        FSmoothEdge = param.ifEdge;
    return true;
}

bool TPaintParam::Read(const TStroke &stroke)
{
    TPaintMode mode = FMode;
    // The lookup yields level-1 modes only, so a stroke painted by a newer engine's brush reads
    // back as the matching older one.
    drawModeToPaintMode(stroke.m_drawMode, mode); // an unknown draw mode keeps the mode
    SetDefaultParam(mode);
    FDensity = stroke.getOpaque();
    FEffect1 = stroke.m_penEffect;
    FEffect2 = stroke.m_penEnv;
    FEffect3 = stroke.m_penSpeed;
    FPrsGamma = stroke.m_penGamma;
    FSmoothEdge = stroke.m_penIfEdge;
    FPrsRadius = stroke.m_penIfSize;
    FPrsDensity = stroke.m_penIfTrans;
    FRadius = stroke.m_penWidth;
    FMinRadius = stroke.m_penMin / 100.0f;
    FSpace = stroke.getPenSpacing();
    return true;
}

bool TPaintParam::Write(TStroke &stroke) const
{
    const TDrawMode dm = paintModeToDrawMode(FMode);
    // An invalid mode has no draw mode and yields 255; the stroke then keeps the one it has.
    if (uint8_t(dm) < uint8_t(TDrawMode::DM_MAX_NUM))
        stroke.SetDrawMode(dm);
    stroke.setOpaque(FDensity);
    stroke.SetPenEffect(FEffect1);
    stroke.SetPenEnv(FEffect2);
    stroke.SetPenGamma(FPrsGamma);
    stroke.SetPenIfEdge(FSmoothEdge);
    stroke.SetPenIfSize(FPrsRadius);
    stroke.SetPenIfTrans(FPrsDensity);
    stroke.SetPenMin(FMinRadius * 100.0f);
    stroke.setPenSpacing(FSpace);
    stroke.SetPenSpeed(FEffect3);
    stroke.SetPenWidth(Radius());
    if (supports(TPaintParamType::ppAirMap)) {
        // pamFlat and pamNo have no air map of the older engines: the stroke keeps its own.
        const eAirMap map = paintAirMapToAirMap(FAirMap);
        if (uint8_t(map) < uint8_t(eAirMap::ABMAP_MAX_NUM))
            stroke.m_abMap = map;
    } else if (supports(TPaintParamType::ppSmoothEdge)) {
        stroke.SetPenIfEdge(FSmoothEdge);
    }
    if (stroke.isGradationSupported())
        stroke.switchGradation(FUseGradient, true);
    if (stroke.isScreenToneSupported())
        stroke.switchScreenTone(FUseTone, true);
    return true;
}

bool TPaintParam::Write(SStrokeParam &param) const
{
    // Gives the fields that a brush does not hold a defined value before the rest is filled in.
    strokeParamInit(param);
    param.enbPrsOpaque = FPrsDensity;
    param.enbPrsRadius = FPrsRadius;
    param.opaque = truncScaled(FDensity, 1000.0f);
    // Spacing is rounded to whole percent and then expressed in thousandths: 0.126 gives 13 and is
    // stored as 130. Finer steps are lost when a preset is written and read back.
    param.spacing = 10 * truncSingle(FSpace * 100.0f + 0.5f);
    param.prsGamma = truncScaled(FPrsGamma, 100.0f);
    param.everyFreqR = truncRounded(FWholeDrawRadius);
    param.highDensityR = truncRounded(FHiDensityRadius);
    param.smooth = FSmoothLevel;
    param.interpolateType = toStrokeInterpolateType(FInterpolateType);
    return true;
}

bool TPaintParam::Write(SPenRenderAttr &attr) const
{
    // The mode's attributes come first and the effects are set on top; a mode without render
    // attributes ends the write here.
    if (!paintModeToRenderAttr(FMode, attr))
        return false;
    penRenderAttrSetEffect(attr, 0, effectWord(FEffect1));
    penRenderAttrSetEffect(attr, 1, effectWord(FEffect2));
    penRenderAttrSetEffect(attr, 2, effectWord(FEffect3));
    return true;
}

bool TPaintParam::Write(CPenMethodObj *method) const
{
    if (!method || !method->shapeObj)
        return false;
    // Every part is made and checked before the method or its nib changes.
    SPenRenderAttr attr;
    SStrokeParam stroke;
    SGradeMapParam map;
    // The map write answers false for pamFlat and pamNo, so a brush with either curve cannot be
    // stored as a preset.
    if (!Write(attr) || !Write(stroke) || !Write(map))
        return false;
    if (!Write(method->shapeObj.get()))
        return false;
    const SPenRenderOpt opt{FUseGradient, FUseTone};
    if (!method->setData(&attr, &opt, &stroke))
        return false;
    // Null when there is no user icon, so that the icon of the mode is not saved as if the user
    // had chosen it.
    method->setIcon(FUserIcon ? FIconImage.get() : nullptr);
    method->methodName = FItemName;
    return true;
}

bool TPaintParam::Write(SPenParam &param) const
{
    initPenParam(param, 10.0f);
    // The radius place does double duty: a round nib stores its radius, an image nib its scale in
    // percent, so a scale of 1.5 is stored as 150.
    if (FUseShapeImage)
        penParamSetRadius(param, FShapeImageScale * 100.0f);
    else
        penParamSetRadius(param, FRadius);
    penParamSetMinRate(param, FMinRadius);
    penParamSetFlatRate(param, FAspect);
    penParamSetDegree(param, FRotation);
    return true;
}

bool TPaintParam::Write(SGradeMapParam &map) const
{
    initGradeMapParam(map);
    gradeMapSetFlatRate(map, FFlat);
    gradeMapSetAddRate(map, FAdd);
    // Only a curve with a nib code gives true. For the others the map is still filled with a
    // usable fallback or an explicit none, and the false return tells callers that the brush's own
    // curve was not stored.
    if (isNibCurve(FAirMap)) {
        map.mapType = paintAirMapToGradeMap(FAirMap);
        return true;
    }
    // pamFlat and pamNo have no nib curve: each engine has its own fallback.
    const bool flat = FAirMap == TPaintAirMap::pamFlat;
    switch (FSupportAirMaps) {
    case TPaintAirMapType::pamt2:
        if (flat) {
            map.mapType = eGradeMap::GMAP_LINEAR;
            // Replaces the flat rate set from FFlat above, so the brush's own flat setting has no
            // influence in this fallback.
            map.flatRate = 900;
        } else {
            map.mapType = eGradeMap(kNoEnumValue);
        }
        break;
    case TPaintAirMapType::pamtNo:
        // These engines offer no choice of curve, so the smooth edge switch decides: on gives the
        // circle curve, off the linear one with a fixed flat rate.
        if (FSmoothEdge) {
            map.mapType = eGradeMap::GMAP_CIRCLE;
        } else {
            map.mapType = eGradeMap::GMAP_LINEAR;
            map.flatRate = 900;
        }
        break;
    default:
        // The newer engines keep the flat and add rates of the brush and change only the curve.
        map.mapType = eGradeMap::GMAP_LINEAR;
        break;
    }
    return false;
}

bool TPaintParam::Write(SPenAttr &attr) const
{
    penAttrClear(attr);
    attr.antiOff = FDigitize ? 1 : 0;
    return true;
}

bool TPaintParam::Write(CPenShapeObj *shape) const
{
    if (!shape)
        return false;
    // Everything that can fail is done first, so that a failed write leaves the nib as it was.
    SPenParam param;
    SPenAttr attr;
    SGradeMapParam map;
    // As in the method writer, a curve without a nib code stops the write here, before the nib is
    // touched.
    if (!Write(param) || !Write(attr) || !Write(map))
        return false;
    std::unique_ptr<TChannel> tip;
    if (FUseShapeImage) {
        const sSize sz = FShapeImageSize;
        // The buffer has to cover the whole image before rows are copied from it. The product is
        // taken in size_t, since two large int32_t sides could overflow.
        if (sz.x <= 0 || sz.y <= 0 || FShapeImage.size() < size_t(sz.x) * size_t(sz.y))
            return false;
        tip = std::make_unique<TChannel>(sz.x, sz.y);
        // A channel that could not get its memory reports itself as not enabled.
        if (!tip->isEnable())
            return false;
        for (int32_t y = 0; y < sz.y; ++y) {
            const uint8_t *src = FShapeImage.data() + size_t(y) * size_t(sz.x);
            uint8_t *dst = tip->seek8(0, y);
            // Undoes the inversion made when the image was read: a stored 200 goes back as 55.
            for (int32_t x = 0; x < sz.x; ++x)
                dst[x] = uint8_t(255 - src[x]);
        }
    }
    // The old image goes first, so a nib that had one becomes a plain nib when the brush uses
    // none.
    shape->clearImage();
    shape->setData(&map, &param, &attr);
    if (tip) {
        // Ownership of the new channel passes to the nib, and tip is empty from here on.
        shape->attachImage(std::move(tip), false);
        shape->changeZoom(truncRounded(FShapeImageScale * 100.0f));
    }
    shape->setID(FShapeId);
    return true;
}

bool TPaintParam::Write(SPenParamQZ2 &param) const
{
    // The record is not reset first, so fields that are not assigned here keep what the caller had
    // in them.
    param.opaque = FDensity;
    param.spacing = FSpace;
    param.effect = FEffect1;
    param.env = FEffect2;
    param.speed = FEffect3;
    param.gamma = FPrsGamma;
    param.ifTrans = FPrsDensity;
    param.ifSize = FPrsRadius;
    param.useGrad = FUseGradient;
    param.useTone = FUseTone;
    param.width = Radius();
    param.min = FMinRadius * 100.0f;
    if (supports(TPaintParamType::ppAirMap))
        param.airMap = int32_t(uint8_t(paintAirMapToAirMap(FAirMap)) & 0x7F);
    else if (supports(TPaintParamType::ppSmoothEdge))
        param.ifEdge = FSmoothEdge;
    return true;
}

TShapeImageParam TPaintParam::GetShapeImageParam() const
{
    TShapeImageParam p;
    p.Radius = FRadius;
    p.MinRadius = FMinRadius;
    p.Aspect = FAspect;
    p.Rotation = FRotation;
    p.AirMap = FAirMap;
    p.Flat = FFlat;
    p.Add = FAdd;
    p.UseShapeImage = FUseShapeImage;
    // The pixels are lent, not copied: the pointer holds only until the brush's tip image is
    // replaced or cleared, or the brush is destroyed.
    p.ShapeImage = ShapeImage();
    p.ShapeImageSize = FShapeImageSize;
    p.ShapeImageScale = FShapeImageScale;
    p.Digitize = FDigitize;
    return p;
}

void TPaintParam::SetIconImage(const TMTC *image)
{
    // Handing the brush its own icon must do nothing, because the reset below would destroy it
    // before it was copied.
    if (image == FIconImage.get() && image)
        return;
    FIconImage.reset();
    if (image && image->isEnable()) {
        FIconImage = std::make_unique<TMTC>(*image);
        // A copy that could not get its memory is dropped. The flag below follows from whether an
        // icon is left, so the two agree.
        if (!FIconImage->isEnable())
            FIconImage.reset();
    }
    FUserIcon = FIconImage != nullptr;
}

void TPaintParam::SetShapeImage(const TChannel *image)
{
    FShapeImage.clear();
    FShapeImage.shrink_to_fit();
    FUseShapeImage = false;
    FShapeImageSize = {};
    if (!image)
        return;
    FShapeImage = copyChannelInverted(*image);
    // An empty result leaves the brush in the cleared state set above, without a tip image.
    if (FShapeImage.empty())
        return;
    FShapeImageSize = image->FPSZ();
    FUseShapeImage = true;
}

void TPaintParam::SetShapeImage(const uint8_t *image, const sSize &size)
{
    // Setting the image the brush already holds must do nothing, as clearing would free the pixels
    // about to be copied.
    if (image && image == ShapeImage() && size == FShapeImageSize)
        return;
    FShapeImage.clear();
    FShapeImage.shrink_to_fit();
    FUseShapeImage = false;
    FShapeImageSize = {};
    if (!image || size.x <= 0 || size.y <= 0)
        return;
    // No copy: the brush is left without an image, and the person is told.
    if (!stopShortOfMemory(
            [&] { FShapeImage.assign(image, image + size_t(size.x) * size_t(size.y)); }))
        return;
    // Size and flag are set only once the pixels are in place, so a failed copy leaves a brush
    // without an image rather than one with a size and no data.
    FShapeImageSize = size;
    FUseShapeImage = true;
}

QString TPaintParam::GetEffectName(int kind) const
{
    return getEffectName(FMode, kind);
}

QString TPaintParam::GetEffectHint(int kind) const
{
    const QString name = GetEffectName(kind);
    // Both places are filled in a single call, so a percent sign inside the name is not taken for
    // a placeholder. The text before the bar is the bare name, the text after it the longer
    // phrase.
    return QStringLiteral("%1|%2の変更").arg(name, name);
}

const TMTC *TPaintParam::IconImage() const
{
    // The brush keeps ownership of the icon; the pointer is good until the icon is next changed.
    if (FUserIcon && FIconImage)
        return FIconImage.get();
    return getPaintModeIcon(FMode);
}

namespace {

int32_t longerSide(const sSize &sz)
{
    return std::max(sz.x, sz.y);
}

} // namespace

float TPaintParam::RealRadius() const
{
    // Half the longer side of the scaled image: 200 by 120 pixels at scale 0.5 give 0.5 × 200 ×
    // 0.5 = 50.
    if (FUseShapeImage)
        return FShapeImageScale * float(longerSide(FShapeImageSize)) * 0.5f;
    return FRadius;
}

float TPaintParam::RealRadiusMin() const
{
    if (!FUseShapeImage)
        return 0.1f;
    float min = 0, max = 0;
    // The permitted scales depend on the image size. The smallest one goes through the same
    // formula as RealRadius(), so the two can be compared directly.
    getShapeImageScaleRange(min, max, FShapeImageSize);
    return min * float(longerSide(FShapeImageSize)) * 0.5f;
}

float TPaintParam::RealRadiusMax() const
{
    if (!FUseShapeImage)
        return 500.0f;
    float min = 0, max = 0;
    getShapeImageScaleRange(min, max, FShapeImageSize);
    // Same formula with the largest permitted scale; for a 200 pixel side a limit of 2 would mean
    // a radius of 200.
    return max * float(longerSide(FShapeImageSize)) * 0.5f;
}

float TPaintParam::ScaleMin() const
{
    // Without an image there is no size to derive a range from, so fixed limits apply, here and in
    // ScaleMax().
    if (!FUseShapeImage)
        return 0.01f;
    float min = 0, max = 0;
    getShapeImageScaleRange(min, max, FShapeImageSize);
    return min;
}

float TPaintParam::ScaleMax() const
{
    if (!FUseShapeImage)
        return 5.0f;
    float min = 0, max = 0;
    // The call delivers both ends of the range; only the upper one is used here.
    getShapeImageScaleRange(min, max, FShapeImageSize);
    return max;
}
