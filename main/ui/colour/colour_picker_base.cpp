// The picker base, the square-and-bar picker and the switch between picker kinds.
#include "document/edit/edit_ops.h"
#include "ui/base/popup_menu.h"
#include "ui/colour/colour_pickers.h"
#include "ui/graphics/appearance.h"

#include <QContextMenuEvent>
#include <QPainter>

#include <numbers>

namespace {

sRect grown(const sRect &r, int32_t n)
{
    return {r.x0 - n, r.y0 - n, r.x1 + n, r.y1 + n};
}

} // namespace

void drawPickerFrames(TMemoryGraphic &g, const sRect &area)
{
    g.DrawRectangle(grown(area, 1), 1, clWindowFrame32(), blendCopy, blendKeep);
    g.DrawRectangle(grown(area, 2), 1, clBtnShadow32(), clBtnHighlight32(), blendCopy, blendKeep);
}

// ---- TCustomColorPicker

TCustomColorPicker::TCustomColorPicker(QWidget *parent)
    : TGraphicControl(parent), FManager(std::make_unique<TColorManager>()), FImage(clBtnFace32()),
      FWork(clBtnFace32())
{
    // Without an appearance manager FPos stays null: BlendMarker then draws nothing and
    // TColorPicker::RebuildImage lays out with a marker width of 11.
    if (gAppearanceManager)
        FPos = gAppearanceManager->GetPosImage(0);
}

TCustomColorPicker::~TCustomColorPicker()
{
    OnChange = nullptr;
}

void TCustomColorPicker::SetBounds(int left, int top, int width, int height)
{
    // The new size must be in place first, because a rebuild lays the picture out from width() and
    // height().
    TGraphicControl::SetBounds(left, top, width, height);
    RebuildImage();
}

void TCustomColorPicker::AttachManager(std::unique_ptr<TColorManager> AManager)
{
    // Neither redraws nor adopts the manager's space into FType; the caller has to trigger a
    // rebuild, as switchColorPickerKind does through SetBounds.
    FManager = std::move(AManager);
}

std::unique_ptr<TColorManager> TCustomColorPicker::DetachManager()
{
    return std::move(FManager);
}

void TCustomColorPicker::setColorSpace(TColorPickerSpace Value)
{
    if (Value == FType || !spaceIn(Value, SupportSpaces()))
        return;
    // Goes to the manager directly instead of through this picker's setColors, so a change of
    // space does not raise OnChange.
    if (FManager) {
        TColorPickerValue v = FManager->Colors();
        v.space = Value;
        FManager->setColors(v);
    }
    // Set before the rebuild, which chooses its fills and axes by FType.
    FType = Value;
    RebuildImage();
    PaintNow();
}

void TCustomColorPicker::setSliderColorChange(bool Value)
{
    FSliderColorChange = Value;
}

TColorPickerValue TCustomColorPicker::Colors() const
{
    return FManager ? FManager->Colors() : TColorPickerValue{};
}

void TCustomColorPicker::setColors(const TColorPickerValue &Value)
{
    if (!FManager)
        return;
    // Taken before the store, after which the two would compare equal. A difference in space alone
    // skips the redraw, since the picture follows FType and Value leaves that as it is, but it is
    // still reported.
    const int difference = compareColorPickerValues(Value, FManager->Colors());
    if (difference == 0)
        return;
    FManager->setColors(Value);
    if (difference == 2) {
        RebuildImage();
        PaintNow();
    }
    Change();
}

QImage TCustomColorPicker::DisplayImage()
{
    if (!ComposeDisplay())
        return {};
    // A deep copy, so later paints into FImage do not alter the returned picture.
    return FImage.image().copy();
}

void TCustomColorPicker::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomColorPicker::PaintNow()
{
    // A picker that was replaced during its own event has no parent any more and is not painted
    // again.
    if (parentWidget() && isVisible())
        repaint();
}

void TCustomColorPicker::Picked()
{
    // The handler runs before the rebuild, so a colour it writes to the manager is already in the
    // new picture. It may also switch the picker kind, in which case the remaining steps run on a
    // picker without a manager.
    Change();
    RebuildImage();
    PaintNow();
}

bool TCustomColorPicker::PreparePictures(int32_t w, int32_t h)
{
    // An unchanged size keeps the allocated work picture and only clears it. Either way the
    // display picture is sized only after the work picture succeeded, and false tells the caller
    // that there is nothing to draw into.
    if (FWork.Width() == w && FWork.Height() == h && FWork.Prepared())
        return FWork.Clear() && FImage.SetSize(w, h);
    return FWork.SetSize(w, h) && FImage.SetSize(w, h);
}

bool TCustomColorPicker::ComposeDisplay()
{
    if (!FWork.Prepared() || !FImage.SetSize(FWork.Width(), FWork.Height()))
        return false;
    // Overwrites the whole display picture, which removes the markers of the previous paint; the
    // work picture itself never receives any.
    FImage.BlendImage(0, 0, FWork.Width(), FWork.Height(), FWork, 0, 0, blendCopy, blendKeep);
    return true;
}

void TCustomColorPicker::BlendMarker(sPos P)
{
    if (FPos)
        FImage.BlendImage(P.x, P.y, FPos->Width(), FPos->Height(), *FPos, 0, 0, blendNormal,
                          blendKeep);
}

void TCustomColorPicker::Paint(QPainter &painter)
{
    if (!parentWidget() || !isVisible())
        return;
    // The margin beside a centred picture shows the face colour.
    const TColor32 face = clBtnFace32();
    painter.fillRect(rect(), QColor(face.r, face.g, face.b));
    if (ComposeDisplay())
        FImage.Draw(painter, FMargin.x, FMargin.y, FImage.Width(), FImage.Height(), 0, 0);
}

void TCustomColorPicker::contextMenuEvent(QContextMenuEvent *ev)
{
    bool handled = false;
    // The handler gets the position within the control, the menu below the one on the screen.
    // Without a handler the flag stays false and the menu opens.
    if (OnContextPopup)
        OnContextPopup(this, ev->pos(), handled);
    if (!handled && PopupMenu)
        execPopupMenu(*PopupMenu, ev->globalPos());
}

void TCustomColorPicker::Components(float C[3]) const
{
    familyComponents(Colors(), spaceFamily(FType), C);
}

bool TCustomColorPicker::ApplyComponents(const float C[3])
{
    if (!FManager)
        return false;
    // SetValues reports nothing, so the change is found by comparing the colour before and after.
    // The space is not touched by SetValues and cannot cause a difference.
    const TColorPickerValue before = FManager->Colors();
    FManager->SetValues(C[0], C[1], C[2], FType);
    return compareColorPickerValues(before, FManager->Colors()) != 0;
}

// ---- TColorPicker

TColorPicker::TColorPicker(QWidget *parent) : TCustomColorPicker(parent)
{
    FType = cpHSV;
}

void TColorPicker::setSliderColorChange(bool Value)
{
    // The base only stores the flag; the bar's colours depend on it, hence the rebuild.
    TCustomColorPicker::setSliderColorChange(Value);
    RebuildImage();
    PaintNow();
}

void TColorPicker::RebuildImage()
{
    // Cleared first, so that each early return below leaves the picker without a picture: nothing
    // is composed and presses are ignored.
    FHasPicture = false;
    const int32_t mw = FPos ? FPos->Width() : 11;
    if (!squareBarLayout(width(), height(), mw, FLayout))
        return;
    FMargin = FLayout.margin;
    // The picture is A wide and A - 18 high: for A = 218 it measures 218 x 200, and ComposeDisplay
    // puts the bar's marker at x = 203.
    if (!PreparePictures(FLayout.A, FLayout.A - 18))
        return;
    FHasPicture = true;
    if (spaceFamily(FType) == cfRGB)
        fillRGB();
    else
        fillHSVFamily();
    drawPickerFrames(FWork, FLayout.square);
    drawPickerFrames(FWork, FLayout.bar);
}

void TColorPicker::fillRGB()
{
    // The manager can be missing after DetachManager; the fills then use black.
    const TColor32 c = FManager ? FManager->Color32() : clBlack32;
    const uint8_t R = c.r, G = c.g, B = c.b;
    // The bar's two other components follow the colour, or are 0 for a pure ramp to black.
    const bool scc = FSliderColorChange;
    TColor32 top, bottom, tl, tr, br, bl;
    switch (FType) {
    // With the colour r 200, g 50, b 30 the bar runs from (200, 255, 30) at the top to (200, 0,
    // 30) with the slider option on, and from (0, 255, 0) to black with it off. The square keeps
    // green at 50, with red rising to the right and blue rising upwards.
    case cpGRB:
        top = makeColor32(scc ? B : 0, 255, scc ? R : 0, 255);
        bottom = makeColor32(scc ? B : 0, 0, scc ? R : 0, 255);
        tl = makeColor32(255, G, 0, 255), tr = makeColor32(255, G, 255, 255);
        br = makeColor32(0, G, 255, 255), bl = makeColor32(0, G, 0, 255);
        break;
    case cpBRG:
        top = makeColor32(255, scc ? G : 0, scc ? R : 0, 255);
        bottom = makeColor32(0, scc ? G : 0, scc ? R : 0, 255);
        tl = makeColor32(B, 255, 0, 255), tr = makeColor32(B, 255, 255, 255);
        br = makeColor32(B, 0, 255, 255), bl = makeColor32(B, 0, 0, 255);
        break;
    default: // cpRGB
        top = makeColor32(scc ? B : 0, scc ? G : 0, 255, 255);
        bottom = makeColor32(scc ? B : 0, scc ? G : 0, 0, 255);
        tl = makeColor32(255, 0, R, 255), tr = makeColor32(255, 255, R, 255);
        br = makeColor32(0, 255, R, 255), bl = makeColor32(0, 0, R, 255);
        break;
    }
    // The corner order for the square is top left, top right, bottom right, bottom left.
    FWork.FillRectangle(FLayout.bar, top, bottom, adTopBottom, blendNormal, blendKeep);
    FWork.FillRectangle(FLayout.square, tl, tr, br, bl, blendNormal, blendKeep);
}

void TColorPicker::fillHSVFamily()
{
    float c[3];
    Components(c);
    const float h = c[0], s = c[1], v = c[2];
    const bool hsv = spaceFamily(FType) == cfHSV;
    // The third component at which a hue is purest: value 1 in HSV, but lightness 0.5 in HSL,
    // where 1 would be white.
    const float full = hsv ? 1.0f : 0.5f;
    const bool scc = FSliderColorChange;
    const sRect &sq = FLayout.square, &bar = FLayout.bar;
    switch (FType) {
    case cpHSV:
    case cpHSL:
        // The square varies the two components other than the hue, so it is drawn at the current
        // hue, while the bar runs through the hues. With the slider option off the bar ignores the
        // colour and shows pure hues.
        FWork.FillSaturationValueRectangle(sq, h, 1, adLeftRight, adBottomTop, blendNormal,
                                           blendKeep, hsv);
        FWork.FillHueRectangle(bar, 0, scc ? s : 1, scc ? v : full, 1, adBottomTop, blendNormal,
                               blendKeep, hsv);
        break;
    case cpSHV:
    case cpSHL:
        FWork.FillHueValueRectangle(sq, 0, s, 1, adLeftRight, adBottomTop, blendNormal, blendKeep,
                                    hsv);
        FWork.FillSaturationRectangle(bar, h, scc ? v : full, 1, adBottomTop, blendNormal,
                                      blendKeep, hsv);
        break;
    default: // cpVHS, cpLHS
        FWork.FillHueSaturationRectangle(sq, 0, v, 1, adLeftRight, adBottomTop, blendNormal,
                                         blendKeep, hsv);
        // With the slider option off the saturation is 0, which makes the bar a plain grey ramp.
        FWork.FillValueRectangle(bar, h, scc ? s : 0, 1, adBottomTop, blendNormal, blendKeep, hsv);
        break;
    }
}

bool TColorPicker::ComposeDisplay()
{
    // The flag is needed besides the base's own test: after a failed layout the work picture may
    // still hold a picture of an earlier size.
    if (!FHasPicture || !TCustomColorPicker::ComposeDisplay())
        return false;
    float c[3];
    Components(c);
    const TSpaceAxes ax = spaceAxes(FType);
    // Hues are radians and must be mapped to a fraction; the other components already are 0..1.
    auto fraction = [&](int i) { return isHueComponent(FType, i) ? hueFraction(c[i]) : c[i]; };
    // The offset of the last pixel, 199 for a side of 200. The final argument of markerOffset is
    // true for the vertical positions, where larger values lie higher.
    const int32_t w = (FLayout.square.x1 - FLayout.square.x0) - 1;
    BlendMarker(
        {markerOffset(fraction(ax.across), w, false), markerOffset(fraction(ax.up), w, true)});
    const int32_t h = (FLayout.bar.y1 - FLayout.bar.y0) - 1;
    BlendMarker({(FLayout.A - 18) + 3, markerOffset(fraction(ax.bar), h, true)});
    return true;
}

void TColorPicker::setColors(const TColorPickerValue &Value)
{
    // Stores the value and, if it differs, notifies once. The loop below adds two notifications
    // even for an equal value, because Picked does not look at what ApplyComponents returned; a
    // handler sees two or three calls in all.
    TCustomColorPicker::setColors(Value);
    if (!FManager)
        return;
    // The bar value, then the square's two, go through as picks of the stored colour would.
    for (int step = 0; step < 2; ++step) {
        float c[3];
        Components(c);
        ApplyComponents(c);
        Picked();
    }
    PaintNow();
}

void TColorPicker::SquarePick(int x, int y)
{
    float c[3];
    // Starts from the full triple, so the component on the bar keeps its value while the square's
    // two are replaced.
    Components(c);
    const TSpaceAxes ax = spaceAxes(FType);
    float across, up;
    squarePick(FLayout.square, x, y, isHueComponent(FType, ax.across), across, up);
    c[ax.across] = across;
    c[ax.up] = up;
    ApplyComponents(c);
    Picked();
}

void TColorPicker::BarPick(int y)
{
    float c[3];
    Components(c);
    const TSpaceAxes ax = spaceAxes(FType);
    c[ax.bar] = barPick(FLayout.bar, y, isHueComponent(FType, ax.bar));
    ApplyComponents(c);
    Picked();
}

void TColorPicker::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y, bool)
{
    // Without a picture FLayout does not describe anything on screen, so it must not be used for
    // hit testing.
    if (button != Qt::LeftButton || !FHasPicture)
        return;
    // The layout is in picture coordinates, so the margin is taken off first. The right and bottom
    // edges are exclusive: a square from 2 to 202 accepts 2 to 201.
    const int px = x - FMargin.x, py = y - FMargin.y;
    auto inside = [&](const sRect &r) {
        return px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1;
    };
    if (inside(FLayout.square)) {
        FDragPart = cpSquare;
        SquarePick(px, py);
    } else if (inside(FLayout.bar)) {
        FDragPart = cpBar;
        BarPick(py);
    } else {
        FDragPart = cpNone;
    }
}

void TColorPicker::MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y)
{
    // The part is fixed at the press and not tested again, so a drag continues when the pointer
    // leaves it, and the pick functions receive coordinates outside their rectangle.
    if (FDragPart == cpSquare)
        SquarePick(x - FMargin.x, y - FMargin.y);
    else if (FDragPart == cpBar)
        BarPick(y - FMargin.y);
}

void TColorPicker::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int)
{
    // Releasing another button during a drag does not end it.
    if (button == Qt::LeftButton)
        FDragPart = cpNone;
}

// ---- kinds and switching

int GetPickerKind(const TCustomColorPicker *Picker)
{
    if (dynamic_cast<const TSliderColorPicker *>(Picker))
        return 1;
    if (dynamic_cast<const TTriangleColorPicker *>(Picker))
        return 2;
    if (dynamic_cast<const TCircleColorPicker *>(Picker))
        return 3;
    // A null Picker fails each cast and ends here as well, so a caller has to test for null
    // itself.
    return 0;
}

namespace {

std::unique_ptr<TCustomColorPicker> newPickerOfKind(uint8_t kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<TColorPicker>();
    case 1:
        return std::make_unique<TSliderColorPicker>();
    case 2:
        return std::make_unique<TTriangleColorPicker>();
    case 3:
        return std::make_unique<TCircleColorPicker>();
    default:
        return nullptr;
    }
}

} // namespace

bool switchColorPickerKind(TCustomColorPicker *&Picker, uint8_t AKind, uint8_t ASpace)
{
    if (!Picker)
        return false;
    // Nothing else is applied in this case, ASpace included.
    if (GetPickerKind(Picker) == AKind)
        return true;
    TCustomColorPicker *old = Picker;
    QWidget *parent = old->parentWidget();
    std::unique_ptr<TCustomColorPicker> fresh;
    try {
        fresh = newPickerOfKind(AKind);
        if (!fresh)
            return false;
        // Kept hidden until it is complete, so the setters below rebuild its picture without
        // painting it.
        fresh->hide();
        fresh->setParent(parent);
        old->hide();
        // The manager is moved, so the colour carries over exactly, and this must precede
        // setColorSpace, which writes the space into it. From here the old picker has none, which
        // is how the handler below recognises that it must be given back.
        fresh->AttachManager(old->DetachManager());
        // The range is tested on the raw byte before the cast. For 9 or above, or a space the kind
        // lacks, the new picker keeps the space it was constructed with.
        if (ASpace < kColorPickerSpaceCount &&
            spaceIn(TColorPickerSpace(ASpace), fresh->SupportSpaces()))
            fresh->setColorSpace(TColorPickerSpace(ASpace));
        fresh->setSliderColorChange(old->SliderColorChange());
        const QRect g = old->geometry();
        // Rebuilds the picture at its final size, with colour, space and slider option already
        // set.
        fresh->SetBounds(g.x(), g.y(), g.width(), g.height());
        fresh->PopupMenu = old->PopupMenu;
        // The events are copied only now, so none of the steps above can reach the handlers
        // through the new picker.
        fresh->OnClick = old->OnClick;
        fresh->OnChange = old->OnChange;
        fresh->OnContextPopup = old->OnContextPopup;
    } catch (const std::bad_alloc &) {
        // The old picker takes its colour back and stays in place; the person is told why.
        if (fresh && fresh->Manager() && !old->Manager())
            old->AttachManager(fresh->DetachManager());
        // Released before the warning is shown, which returns its memory first.
        fresh.reset();
        old->show();
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    // The old picker may be on the call stack (a switch made from its own event): it leaves
    // the window now and is deleted once control is back in the event loop.
    old->OnChange = nullptr;
    old->setParent(nullptr);
    old->deleteLater();
    // Picker is replaced only on success. The unique_ptr gives up ownership here, and the Qt
    // parent, when there is one, deletes the new picker.
    Picker = fresh.release();
    Picker->show();
    return true;
}
