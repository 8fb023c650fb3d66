/*
 * Works out where and how large an image is printed on a page, and turns that into number fields,
 * a placement to store and a preview layout. FPrintSize, the size of one copy, and FPrintOffset
 * are held in printer dots, and the fields show them in the chosen units. A field's OnChange
 * updates them, rewrites the dependent fields under FSizeChanging so that these do not answer in
 * turn, and ends in redraw. prepare has to succeed first: until then FPrepared makes the change
 * handlers return at once.
 */
#include "app/dialogs/print_dialog_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Holds the replaceable source of printer data. While it is empty, dialogPrinterInfo falls back to
// getPrinterInfo.
TPrinterInfoSource &printerInfoSource()
{
    static TPrinterInfoSource source;
    return source;
}

using LD = long double;

// Trunc(v + 0.5), as the dialog turns its Singles into whole numbers.
int32_t roundHalfUp(LD v)
{
    // trunc cuts toward zero, so 2.5 gives 3 while a negative offset of -2.7 gives -2.
    return int32_t(std::trunc(v + 0.5L));
}

float toUnit(TUnitType unit, float pixels, float dpi)
{
    return convertUnitValue(utpixel, unit, pixels, dpi);
}

float toPixels(TUnitType unit, float value, float dpi)
{
    return convertUnitValue(unit, utpixel, value, dpi);
}

bool isLengthUnit(TUnitType unit)
{
    return unit == utpixel || unit == utinch || unit == utcm || unit == utmm;
}

float stepOf(TUnitType unit)
{
    return unit == utpixel || unit == utmm ? 1.0f : 0.1f;
}

// Sets a flag for the life of a scope and puts back what it held.
class CGuard
{
  public:
    // The earlier value is remembered, so guards can nest: fitSize holds one while centerPosition
    // opens and closes its own, and the flag stays set until the outer one ends.
    explicit CGuard(bool &flag) : m_flag(flag), m_old(std::exchange(flag, true)) {}
    ~CGuard() { m_flag = m_old; }
    CGuard(const CGuard &) = delete;
    CGuard &operator=(const CGuard &) = delete;

  private:
    bool &m_flag;
    bool m_old;
};

} // namespace

// Returns the source that was installed before, so that the caller can put it back.
TPrinterInfoSource installPrinterInfoSource(TPrinterInfoSource source)
{
    return std::exchange(printerInfoSource(), std::move(source));
}

bool dialogPrinterInfo(TPrinterInfo &info)
{
    if (printerInfoSource())
        return printerInfoSource()(info);
    return getPrinterInfo(info);
}

QString printEditFormat(TUnitType unit)
{
    // The g form keeps five significant digits and drops trailing zeros: 12.5 stays 12.5, and
    // 1234.56 becomes 1234.6. Labels use two fixed decimals instead, so 12.5 reads 12.50.
    return unit == utpixel ? QStringLiteral("%1.0f") : QStringLiteral("%1.5g");
}

QString printLabelFormat(TUnitType unit)
{
    return unit == utpixel ? QStringLiteral("%1.0f") : QStringLiteral("%1.2f");
}

// Loads an offset given in dots into a field, in the field's unit, with a range of 25000 mm either
// way. The range is converted along with the value, so the limits stay the same lengths in
// whichever unit is shown. A unit that is not a length leaves the field alone and returns false.
bool setupPositionModel(TNumMngr &model, TUnitType unit, float value, float dpi)
{
    if (!isLengthUnit(unit))
        return false;
    const float max = convertUnitValue(utmm, unit, 25000, dpi);
    model.Amount = stepOf(unit);
    model.SetValues(nullptr, toUnit(unit, value, dpi), -max, max);
    return true;
}

// Loads one printed side, given in dots. aspect is this side divided by the other, so width and
// height pass reciprocal values and get matching limits. For a 2:1 picture the width (aspect 2)
// runs from 20 to 1000 mm and the height (aspect 0.5) from 10 to 500 mm. At 200:1 they run from 10
// to 1000 mm and from 0.05 to 5 mm.
bool setupSizeModel(TNumMngr &model, TUnitType unit, float value, float aspect, float dpi)
{
    if (!isLengthUnit(unit))
        return false;
    // The longer side reaches 1000 mm, the shorter keeps 10 mm. A picture longer than 100:1
    // cannot have both: its longer side keeps the 10 mm instead.
    const bool longer = aspect >= 1;
    const bool elongated = longer ? aspect > 100.0f : aspect < 0.01f;
    const float maxMM = longer ? 1000.0f : float(LD(1000) * aspect);
    const float minMM = longer ? (elongated ? 10.0f : float(LD(10) * aspect))
                               : (elongated ? float(LD(10) * aspect) : 10.0f);
    model.Amount = stepOf(unit);
    model.SetValues(nullptr, toUnit(unit, value, dpi), convertUnitValue(utmm, unit, minMM, dpi),
                    convertUnitValue(utmm, unit, maxMM, dpi));
    return true;
}

// ---- CPrintDialogModel

CPrintDialogModel::CPrintDialogModel()
{
    for (TNumMngr *n : {&NumX, &NumY})
        n->loadRange(-25000, 25000, 0);
    for (TNumMngr *n : {&NumW, &NumH})
        n->loadRange(1, 1000, 1);
    NumScale.loadRange(6.25f, 1600, 100);
    for (TNumMngr *n : {&NumRepeatX, &NumRepeatY})
        n->loadRange(1, 25, 1);
    // Hooked after the ranges are loaded, so that loading runs no handler. The handlers hold this,
    // which ties them to the address of this model.
    NumX.OnChange = [this](QObject *) { NumPositionChange(NumX); };
    NumY.OnChange = [this](QObject *) { NumPositionChange(NumY); };
    NumW.OnChange = [this](QObject *) { NumSizeChange(NumW); };
    NumH.OnChange = [this](QObject *) { NumSizeChange(NumH); };
    NumScale.OnChange = [this](QObject *) { NumSizeChange(NumScale); };
    NumRepeatX.OnChange = [this](QObject *) { NumRepeatChange(); };
    NumRepeatY.OnChange = [this](QObject *) { NumRepeatChange(); };
}

// Numbers are told apart by address, so num has to be one of this model's own members. Whatever is
// not X, Y or W is taken as H.
TUnitType CPrintDialogModel::unitOf(const TNumMngr &num) const
{
    if (&num == &NumX)
        return FUnitX;
    if (&num == &NumY)
        return FUnitY;
    if (&num == &NumW)
        return FUnitW;
    return FUnitH;
}

// Left and width go by the horizontal resolution, the rest by the vertical, as a printer may
// differ between the two.
float CPrintDialogModel::dpiOf(const TNumMngr &num) const
{
    const bool across = &num == &NumX || &num == &NumW;
    return float(across ? FPrinterInfo.DPI.width() : FPrinterInfo.DPI.height());
}

int32_t CPrintDialogModel::repeatX() const
{
    return std::max(roundHalfUp(NumRepeatX.Value()), 1);
}

int32_t CPrintDialogModel::repeatY() const
{
    return std::max(roundHalfUp(NumRepeatY.Value()), 1);
}

// The layout is renewed before the callback, so the listener finds FWorkRect in step with the
// numbers.
void CPrintDialogModel::redraw()
{
    layoutPreview();
    if (OnRedraw)
        OnRedraw();
}

// Sets a number without its change handler acting on it.
void CPrintDialogModel::setGuarded(TNumMngr &num, float value)
{
    CGuard guard(FSizeChanging);
    num.setValue(value);
}

bool CPrintDialogModel::refreshPrinter()
{
    TPrinterInfo info;
    // A printer that names no resolution or no page cannot place anything.
    if (!dialogPrinterInfo(info) || info.DPI.width() <= 0 || info.DPI.height() <= 0 ||
        info.Physical.width() <= 0 || info.Physical.height() <= 0)
        return false;
    // Taken over after the checks, so a failed query keeps the earlier printer data. The scale
    // limits depend on the resolution and are renewed with it.
    FPrinterInfo = info;
    updateScaleRange();
    layoutPreview();
    return true;
}

// Starts a placement for an image: reads the printer, takes over the switches, derives size and
// offset in dots, then fills the fields. It returns false, with FPrepared off, when the image has
// no size or resolution or the printer gives no usable page.
bool CPrintDialogModel::prepare(const TPrintValue &value, sSize size, int32_t ppi)
{
    FPrepared = false;
    FImageSize = size;
    FImagePPI = ppi;
    const bool image = size.x > 0 && size.y > 0 && ppi > 0;
    const bool printer = refreshPrinter();
    if (!image || !printer)
        return false;
    // Set before the steps below, because fitSize returns early without it and getScale would
    // answer 1.
    FPrepared = true;
    {
        // Guarded, because setting the counts would otherwise run NumRepeatChange while size and
        // offset still belong to the previous placement.
        CGuard guard(FSizeChanging);
        FRepeat = value.RepeatX > 1 || value.RepeatY > 1;
        NumRepeatX.setValue(float(value.RepeatX));
        NumRepeatY.setValue(float(value.RepeatY));
        FAuto = value.Auto;
        // Automatic size centres as well.
        FCenter = value.Center || value.Auto;
    }
    if (OnStateChange)
        OnStateChange();
    const float dx = float(FPrinterInfo.DPI.width()), dy = float(FPrinterInfo.DPI.height());
    if (FAuto) {
        fitSize(false);
    } else {
        // Scale is a fraction of the natural size: 300 pixels at 300 ppi on a 600 dpi printer with
        // Scale 1 give 300 * 600 / 300 = 600 dots, one inch.
        FPrintSize.x = float(LD(size.x) * dx * value.Scale / ppi);
        FPrintSize.y = float(LD(size.y) * dy * value.Scale / ppi);
        // The size has to be settled before centring, which derives the offset from it.
        keepSizeWithinLimits();
        if (FCenter) {
            centerPosition(false);
        } else {
            FPrintOffset.x = convertUnitValue(utmm, utpixel, value.Left, dx);
            FPrintOffset.y = convertUnitValue(utmm, utpixel, value.Top, dy);
        }
    }
    {
        CGuard guard(FSizeChanging);
        showPositions();
        showSizes();
        NumScale.setValue(float(LD(getScale(FScaleMode == psmLogical)) * 100));
    }
    redraw();
    return true;
}

void CPrintDialogModel::showPositions()
{
    setupPositionModel(NumX, FUnitX, FPrintOffset.x, dpiOf(NumX));
    setupPositionModel(NumY, FUnitY, FPrintOffset.y, dpiOf(NumY));
}

// Hands in reciprocal aspects, as setupSizeModel expects. The divisions need an image with both
// sides above zero, which prepare has checked.
void CPrintDialogModel::showSizes()
{
    const float w = float(FImageSize.x), h = float(FImageSize.y);
    setupSizeModel(NumW, FUnitW, FPrintSize.x, w / h, dpiOf(NumW));
    setupSizeModel(NumH, FUnitH, FPrintSize.y, h / w, dpiOf(NumH));
}

void CPrintDialogModel::keepSizeWithinLimits()
{
    CGuard guard(FSizeChanging);
    showSizes();
    // A placement kept from another picture may pass this one's limits: it takes the size the
    // width field had to clamp it to, so that the fields show what is printed.
    const float dx = dpiOf(NumW);
    // The exact comparison works because showSizes passed this same expression to the field: a
    // difference means that the field did not accept the value as it was.
    if (NumW.Value() == toUnit(FUnitW, FPrintSize.x, dx))
        return;
    FPrintSize.x = toPixels(FUnitW, NumW.Value(), dx);
    FPrintSize.y = float(LD(FImageSize.y) * FPrintSize.x / FImageSize.x);
}

// Writes the placement in terms that do not depend on the printer: offsets in millimetres and the
// scale as a fraction of the natural size, whichever scale mode the field shows. Without a usable
// image it returns false and leaves value alone.
bool CPrintDialogModel::storeValue(TPrintValue &value) const
{
    if (FImageSize.x <= 0 || FImageSize.y <= 0 || FImagePPI <= 0)
        return false;
    value.RepeatX = repeatX();
    value.RepeatY = repeatY();
    value.Auto = FAuto;
    value.Center = FAuto || FCenter;
    value.Left = convertUnitValue(utpixel, utmm, FPrintOffset.x, float(FPrinterInfo.DPI.width()));
    value.Top = convertUnitValue(utpixel, utmm, FPrintOffset.y, float(FPrinterInfo.DPI.height()));
    value.Scale = getScale(false);
    return true;
}

// Returns a fraction, which the field shows times 100. With 600 pixels at 300 ppi printed over
// 1200 dots at 600 dpi, the physical scale is 300 * 1200 / (600 * 600) = 1, while the logical one,
// dots per image pixel, is 1200 / 600 = 2. Before prepare it answers 1, as there is nothing to
// divide by.
float CPrintDialogModel::getScale(bool logical) const
{
    if (!FPrepared)
        return 1.0f;
    if (logical)
        return float(LD(FPrintSize.x) / FImageSize.x);
    return float(LD(FImagePPI) * FPrintSize.x / (LD(FImageSize.x) * FPrinterInfo.DPI.width()));
}

// Sizes one copy so that the grid of copies fills the printable area. With 2000 x 3000 printable
// dots, no repeat and a 1000 x 500 image, sx is 2 and sy is 6, so the width takes 2000 dots and
// the height 2 * 500 = 1000. Centring is part of it, as the offset depends on the new size.
// Callers that redraw themselves pass false.
void CPrintDialogModel::fitSize(bool redrawAfter)
{
    if (!FPrepared)
        return;
    {
        CGuard guard(FSizeChanging);
        float pw = float(LD(FPrinterInfo.Printable.width()) / repeatX());
        float ph = float(LD(FPrinterInfo.Printable.height()) / repeatY());
        const float sx = float(LD(pw) / FImageSize.x);
        const float sy = float(LD(ph) / FImageSize.y);
        // The limiting axis fills its space; the other keeps the image's aspect.
        if (sx < sy)
            ph = float(LD(sx) * FImageSize.y);
        else if (sx > sy)
            pw = float(LD(FImageSize.x) * sy);
        FPrintSize = {pw, ph};
        NumW.setValue(toUnit(FUnitW, pw, dpiOf(NumW)));
        NumH.setValue(toUnit(FUnitH, ph, dpiOf(NumH)));
        NumScale.setValue(float(LD(getScale(FScaleMode == psmLogical)) * 100));
        centerPosition(false);
    }
    if (redrawAfter)
        redraw();
}

// Centres the whole block of copies: on a page 2100 dots wide, two columns of 800 start at (2100 -
// 1600) / 2 = 250. A block wider than the page gets a negative offset, so it hangs over equally on
// both sides.
void CPrintDialogModel::centerPosition(bool redrawAfter)
{
    {
        CGuard guard(FSizeChanging);
        // The page's centre, not the printable area's.
        FPrintOffset.x =
            float((LD(FPrinterInfo.Physical.width()) - LD(repeatX()) * FPrintSize.x) / 2);
        FPrintOffset.y =
            float((LD(FPrinterInfo.Physical.height()) - LD(repeatY()) * FPrintSize.y) / 2);
        NumX.setValue(toUnit(FUnitX, FPrintOffset.x, dpiOf(NumX)));
        NumY.setValue(toUnit(FUnitY, FPrintOffset.y, dpiOf(NumY)));
    }
    if (redrawAfter)
        redraw();
}

void CPrintDialogModel::updateScaleRange()
{
    const int32_t dpi = FPrinterInfo.DPI.width();
    if (FImageSize.x <= 0 || FImageSize.y <= 0 || dpi <= 0)
        return;
    const float shorter = float(std::min(FImageSize.x, FImageSize.y));
    const float longer = float(std::max(FImageSize.x, FImageSize.y));
    // The shorter printed side at least 10 mm, the longer at most 1000 mm; a picture longer
    // than 100:1 cannot have both, and its longer side keeps the 10 mm instead.
    const LD least = longer > 100 * LD(shorter) ? 1000 / LD(longer) : 1000 / LD(shorter);
    // The limits are percentages: 10 mm times 100, divided by the pixels, then turned into dots.
    // With a shorter side of 1000 pixels at 254 dpi that is 1 mm or 10 dots, so 10 %, and 1000
    // pixels at 10 % are 100 dots, which is 10 mm. The physical limits below multiply this by ppi
    // / dpi.
    FPhysicalRange.MinValue = convertUnitValue(utmm, utpixel, float(least), float(dpi));
    FPhysicalRange.MaxValue =
        convertUnitValue(utmm, utpixel, float(100000 / LD(longer)), float(dpi));
    FScaleRange.MinValue = float(LD(FPhysicalRange.MinValue) * FImagePPI / dpi);
    FScaleRange.MaxValue = float(LD(FPhysicalRange.MaxValue) * FImagePPI / dpi);
    applyScaleRange();
}

void CPrintDialogModel::applyScaleRange()
{
    CGuard guard(FSizeChanging);
    const TRangeSingle &r = FScaleMode == psmLogical ? FPhysicalRange : FScaleRange;
    NumScale.Amount = FScaleMode == psmLogical ? 10.0f : 1.0f;
    // The number keeps its old value here, even if the mode has changed; setScaleMode and prepare
    // follow up with the value that belongs to the new range.
    if (r.MinValue <= r.MaxValue)
        NumScale.SetValues(nullptr, NumScale.Value(), r.MinValue, r.MaxValue);
}

// ---- the user's changes

void CPrintDialogModel::setAutoSize(bool on)
{
    // Turning it on redraws through setCenter, so fitSize is told not to. Turning it off keeps the
    // fitted size and leaves centring on, as the starting point for changes by hand.
    FAuto = on;
    if (on) {
        fitSize(false);
        setCenter(true);
    } else {
        redraw();
    }
    if (OnStateChange)
        OnStateChange();
}

void CPrintDialogModel::setCenter(bool on)
{
    // Centring cannot be switched off while the size is automatic. When it is switched off, the
    // offset stays where centring left it.
    FCenter = on || FAuto;
    if (FCenter && FPrepared)
        centerPosition(true);
    if (OnStateChange)
        OnStateChange();
}

void CPrintDialogModel::setRepeat(bool on)
{
    FRepeat = on;
    if (!on) {
        // Set without the guard, so that NumRepeatChange can fit or centre again for the single
        // copy.
        NumRepeatX.setValue(1);
        NumRepeatY.setValue(1);
    }
    if (OnStateChange)
        OnStateChange();
}

// Takes a typed offset over into dots. Under centring or automatic size the offset is derived, so
// the edit is ignored.
void CPrintDialogModel::NumPositionChange(const TNumMngr &num)
{
    if (!FPrepared || FSizeChanging || FCenter || FAuto)
        return;
    const float px = toPixels(unitOf(num), num.Value(), dpiOf(num));
    (&num == &NumX ? FPrintOffset.x : FPrintOffset.y) = px;
    redraw();
}

// Takes the edited number as the master, derives both sides from it in the image's proportions and
// rewrites the other two fields. The edited field itself is not written, so a value being typed is
// not replaced by a converted one. Under automatic size the edit is ignored.
void CPrintDialogModel::NumSizeChange(const TNumMngr &num)
{
    if (!FPrepared || FSizeChanging || FAuto)
        return;
    {
        CGuard guard(FSizeChanging);
        const LD iw = FImageSize.x, ih = FImageSize.y;
        const LD dx = FPrinterInfo.DPI.width(), dy = FPrinterInfo.DPI.height();
        if (&num == &NumW) {
            FPrintSize.x = toPixels(FUnitW, NumW.Value(), float(dx));
            FPrintSize.y = float(ih * FPrintSize.x / iw);
            NumH.setValue(toUnit(FUnitH, FPrintSize.y, float(dy)));
        } else if (&num == &NumH) {
            FPrintSize.y = toPixels(FUnitH, NumH.Value(), float(dy));
            FPrintSize.x = float(iw * FPrintSize.y / ih);
            NumW.setValue(toUnit(FUnitW, FPrintSize.x, float(dx)));
        } else {
            const LD v = NumScale.Value();
            if (FScaleMode == psmLogical) {
                FPrintSize = {float(v * iw / 100), float(v * ih / 100)};
            } else {
                // At 50 %, 1000 pixels of a 100 ppi image on a 200 dpi printer give 50 * 1000 *
                // 200 / (100 * 100) = 1000 dots: five of the natural ten inches.
                FPrintSize = {float(v * iw * dx / (LD(FImagePPI) * 100)),
                              float(v * ih * dy / (LD(FImagePPI) * 100))};
            }
            NumW.setValue(toUnit(FUnitW, FPrintSize.x, float(dx)));
            NumH.setValue(toUnit(FUnitH, FPrintSize.y, float(dy)));
        }
        if (&num != &NumScale)
            NumScale.setValue(float(LD(getScale(FScaleMode == psmLogical)) * 100));
        if (FCenter)
            centerPosition(false);
    }
    redraw();
}

void CPrintDialogModel::NumRepeatChange()
{
    if (!FPrepared || FSizeChanging)
        return;
    // Automatic size has to fit again, since more copies leave less room for one, and fitSize
    // centres too. A placement by hand keeps its size and offset, and the block grows to the right
    // and down.
    if (FAuto)
        fitSize(false);
    else if (FCenter)
        centerPosition(false);
    redraw();
}

// The unit is recorded even before prepare, which then fills the fields with it. The values are
// converted anew from the dots and not from the text shown, so switching units back and forth adds
// up no rounding.
void CPrintDialogModel::setPositionUnit(TNumMngr &num, TUnitType unit)
{
    if (!isLengthUnit(unit))
        return;
    (&num == &NumX   ? FUnitX
     : &num == &NumY ? FUnitY
     : &num == &NumW ? FUnitW
                     : FUnitH) = unit;
    if (!FPrepared)
        return;
    CGuard guard(FSizeChanging);
    if (&num == &NumX || &num == &NumY)
        showPositions();
    else
        showSizes();
}

void CPrintDialogModel::setScaleMode(TPrintScaleMode mode)
{
    // The order matters: applyScaleRange picks its range by the mode, and the new value has to
    // meet the new limits, not those of the old mode.
    FScaleMode = mode;
    if (!FPrepared)
        return;
    updateScaleRange();
    setGuarded(NumScale, float(LD(getScale(mode == psmLogical)) * 100));
}

// ---- the preview

sRect CPrintDialogModel::paperRect() const
{
    // Fits the page into the preview box with 4 pixels free on either side of its longer
    // dimension. A page without dimensions gives a square. The short side keeps at least 3 pixels,
    // so that one is left inside the outline, and the 64-bit sides keep the product from
    // overflowing.
    constexpr int32_t box = kPrintPreviewSize, room = kPrintPreviewSize - 8;
    const int64_t pw = FPrinterInfo.Physical.width(), ph = FPrinterInfo.Physical.height();
    int32_t w = room, h = room;
    if (pw > 0 && ph > 0) {
        if (pw >= ph)
            h = std::max<int32_t>(int32_t(room * ph / pw), 3);
        else
            w = std::max<int32_t>(int32_t(room * pw / ph), 3);
    }
    const int32_t x = (box - w) / 2, y = (box - h) / 2;
    return {x, y, x + w, y + h};
}

// Maps dots to preview pixels. With 200 pixels for 2000 dots the factor is 0.1, so an offset of
// 250 lands 25 pixels in and two columns of 800 take 160. The inner page rectangle is set even
// before prepare, so that an empty page can be drawn.
void CPrintDialogModel::layoutPreview()
{
    const sRect page = paperRect();
    FInnerRect = {page.x0 + 1, page.y0 + 1, page.x1 - 1, page.y1 - 1};
    if (!FPrepared)
        return;
    const float sx = float(LD(FInnerRect.x1 - FInnerRect.x0) / FPrinterInfo.Physical.width());
    const float sy = float(LD(FInnerRect.y1 - FInnerRect.y0) / FPrinterInfo.Physical.height());
    // At least one pixel, so that a tiny print area can still be seen and grabbed.
    const int32_t w = std::max(roundHalfUp(LD(FPrintSize.x) * sx * repeatX()), 1);
    const int32_t h = std::max(roundHalfUp(LD(FPrintSize.y) * sy * repeatY()), 1);
    const int32_t left = FInnerRect.x0 + roundHalfUp(LD(FPrintOffset.x) * sx);
    const int32_t top = FInnerRect.y0 + roundHalfUp(LD(FPrintOffset.y) * sy);
    FWorkRect = {left, top, left + w, top + h};
}

// Finds what was grabbed. The corner zones are 11 pixels square and centred on the frame drawn
// just outside the area, from x0 - 6 to x0 + 4 on the left. They are tested before the inside, so
// they win where they overlap it. A centred area cannot be grabbed by its inside.
void CPrintDialogModel::BoxPreviewMouseDown(QPoint p)
{
    FDragPart = pppNone;
    FLastPos = p;
    const sRect &r = FWorkRect;
    const struct
    {
        int32_t x, y;
        TPrintPreviewPart part;
    } corners[] = {
        {r.x0 - 6, r.y0 - 6, pppLeftTop},
        {r.x1 - 5, r.y0 - 6, pppRightTop},
        {r.x0 - 6, r.y1 - 5, pppLeftBottom},
        {r.x1 - 5, r.y1 - 5, pppRightBottom},
    };
    for (const auto &c : corners)
        if (p.x() >= c.x && p.x() < c.x + 11 && p.y() >= c.y && p.y() < c.y + 11) {
            FDragPart = c.part;
            return;
        }
    if (!FCenter && p.x() >= r.x0 && p.x() < r.x1 && p.y() >= r.y0 && p.y() < r.y1)
        FDragPart = pppInner;
}

void CPrintDialogModel::BoxPreviewMouseMove(QPoint p)
{
    if (FPrepared && FDragPart != pppNone && !FAuto) {
        {
            CGuard guard(FSizeChanging);
            if (!FCenter) {
                // Every part moves the whole area; the page's scale is the same both ways.
                const LD k = LD(FPrinterInfo.Physical.width()) / (FInnerRect.x1 - FInnerRect.x0);
                // k is the number of dots per preview pixel: with 2000 dots over 200 pixels, a
                // move of 3 pixels adds 30 dots.
                FPrintOffset.x = float(FPrintOffset.x + (p.x() - FLastPos.x()) * k);
                FPrintOffset.y = float(FPrintOffset.y + (p.y() - FLastPos.y()) * k);
                showPositions();
            }
        }
        redraw();
    }
    // Kept up to date even when nothing is dragged, so that the next move is measured from here.
    FLastPos = p;
}

void CPrintDialogModel::BoxPreviewMouseUp()
{
    // Cleared before the redraw, so that the area is painted once more with the drag over.
    FDragPart = pppNone;
    redraw();
}

// Uses the image's own resolution, so this is the natural size and not the printed one: 600 pixels
// at 300 ppi read 2.00 inches.
QString CPrintDialogModel::imageSizeText(bool height, TUnitType unit) const
{
    const float px = float(height ? FImageSize.y : FImageSize.x);
    return formatNumber(printLabelFormat(unit), toUnit(unit, px, float(FImagePPI)));
}

// The full page, margins included, measured with the resolution of its own axis.
QString CPrintDialogModel::paperSizeText(bool height, TUnitType unit) const
{
    const float px = float(height ? FPrinterInfo.Physical.height() : FPrinterInfo.Physical.width());
    const float dpi = float(height ? FPrinterInfo.DPI.height() : FPrinterInfo.DPI.width());
    return formatNumber(printLabelFormat(unit), toUnit(unit, px, dpi));
}
