// The print dialog's arithmetic, with no widget: where one copy of the image goes on the page and
// how large it is, in printer pixels, shown in the fields' units; automatic fitting, centring,
// repeats, the scale's two modes and their ranges, and dragging the print area in the preview.
// Values are Singles computed in extended precision and rounded when stored, as the dialog's
// own arithmetic is; integers come from Trunc(v + 0.5).
#pragma once

#include "core/base/geometry.h"
#include "platform/widgets/printing.h"
#include "ui/base/units.h"
#include "ui/fields/num_mngr.h"
#include "ui/graphics/colour32.h"
#include "windows/docwin/print_layout.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// Where the dialog learns the printer's facts. Without an installed source the process's current
// printer answers (false when no printer is installed); tests and the shot tool install a fixed
// one. Answers the previous source.
using TPrinterInfoSource = std::function<bool(TPrinterInfo &info)>;
TPrinterInfoSource installPrinterInfoSource(TPrinterInfoSource source);
// The facts of the dialog's printer; false when there is none.
bool dialogPrinterInfo(TPrinterInfo &info);

struct TRangeSingle
{
    float MinValue = 0;
    float MaxValue = 0;
};

enum TPrintPreviewPart : uint8_t
{
    pppNone,
    pppLeftTop,
    pppRightTop,
    pppLeftBottom,
    pppRightBottom,
    pppInner,
};

// The scale list's items: the printed size against the image at its own resolution, and
// printer pixels per image pixel.
enum TPrintScaleMode : uint8_t
{
    psmPhysical = 0,
    psmLogical = 1,
};

// The preview box's side.
inline constexpr int kPrintPreviewSize = 248;

// The unit fields' number formats: whole pixels, five digits of anything else.
QString printEditFormat(TUnitType unit);
// The information labels' formats: whole pixels, two decimals of anything else.
QString printLabelFormat(TUnitType unit);

// The position field: +-25000 mm in unit at dpi, step 1 for pixels and millimetres (0.1 for
// inches and centimetres), showing value (printer pixels) in unit. False, model untouched, for
// percent.
bool setupPositionModel(TNumMngr &model, TUnitType unit, float value, float dpi);
// A size field of a side whose length over the other side's is aspect: 10 mm to 1000 mm for
// both sides (the longer side at most 1000, the shorter at least 10; past 100:1, where both
// cannot hold, the longer side at least 10), in unit at dpi, with the position's steps, showing
// value (printer pixels). False, model untouched, for percent.
bool setupSizeModel(TNumMngr &model, TUnitType unit, float value, float aspect, float dpi);

class CPrintDialogModel
{
  public:
    CPrintDialogModel();
    CPrintDialogModel(const CPrintDialogModel &) = delete;
    CPrintDialogModel &operator=(const CPrintDialogModel &) = delete;

    // ---- the fields (their edits bind to these)
    TNumMngr NumX, NumY, NumW, NumH, NumScale, NumRepeatX, NumRepeatY;

    // ---- state, as the dialog keeps it
    sSize FImageSize;
    int32_t FImagePPI = 0;
    TPrinterInfo FPrinterInfo;
    TPointSingle FPrintOffset;
    TPointSingle FPrintSize;
    TRangeSingle FScaleRange, FPhysicalRange;
    bool FSizeChanging = false;
    bool FPrepared = false;
    bool FAuto = true;
    bool FCenter = true;
    bool FRepeat = false;
    // The lists' units (the item index is the unit) and the scale list's mode.
    TUnitType FUnitX = utmm, FUnitY = utmm, FUnitW = utmm, FUnitH = utmm;
    TPrintScaleMode FScaleMode = psmPhysical;
    // The preview: the page inside the box, the print area, the part held by the pointer.
    sRect FInnerRect;
    sRect FWorkRect;
    TPrintPreviewPart FDragPart = pppNone;
    QPoint FLastPos;

    // Redraw the print area (a change the preview must show).
    std::function<void()> OnRedraw;
    // The check boxes' states changed by the dialog itself (auto, centre, repeat).
    std::function<void()> OnStateChange;

    // The printer's facts anew and the scale's ranges; false without a printer.
    bool refreshPrinter();
    // Takes the placement of a size x ppi image; false (not prepared) for an empty image, no
    // resolution or no printer.
    bool prepare(const TPrintValue &value, sSize size, int32_t ppi);
    // The placement shown; false for an empty image or no resolution.
    bool storeValue(TPrintValue &value) const;

    // The scale of one copy: printer pixels per image pixel (logical), or the printed size over
    // the image's size at its resolution; 1 before preparation.
    float getScale(bool logical) const;
    void fitSize(bool redraw);
    void centerPosition(bool redraw);
    void updateScaleRange();

    // ---- the user's changes
    void setAutoSize(bool on);
    void setCenter(bool on);
    void setRepeat(bool on);
    // A position, size or scale field was changed (by its edit).
    void NumPositionChange(const TNumMngr &num);
    void NumSizeChange(const TNumMngr &num);
    void NumRepeatChange();
    // A unit list was changed: X, Y, W, H by unit, the scale list by mode.
    void setPositionUnit(TNumMngr &num, TUnitType unit);
    void setScaleMode(TPrintScaleMode mode);

    // ---- the preview
    // The page fitted into the box less 8 pixels (its border included), centred.
    sRect paperRect() const;
    // FInnerRect from paperRect; FWorkRect from the placement (nothing before preparation).
    void layoutPreview();
    void BoxPreviewMouseDown(QPoint p);
    void BoxPreviewMouseMove(QPoint p);
    void BoxPreviewMouseUp();
    // The preview painter's quality: 1 while a part is held, else 4.
    int32_t drawQuality() const { return FDragPart != pppNone ? 1 : 4; }

    // The copies across and down, Trunc(v + 0.5) of the repeat fields.
    int32_t repeatX() const;
    int32_t repeatY() const;
    // The image and paper sizes in a unit as their labels show them.
    QString imageSizeText(bool height, TUnitType unit) const;
    QString paperSizeText(bool height, TUnitType unit) const;

  private:
    TUnitType unitOf(const TNumMngr &num) const;
    float dpiOf(const TNumMngr &num) const;
    void redraw();
    void setGuarded(TNumMngr &num, float value);
    void showPositions();
    void showSizes();
    void keepSizeWithinLimits();
    void applyScaleRange();
};
