/*
 * Fits a document thumbnail into a control, outlines on it the region a view covers, and turns
 * mouse drags there into a new centre or rotation for that view. The setters store one value each
 * and refresh what depends on it: the layout gives the thumbnail's rectangle and scale, these give
 * the outline's corners, and Rebuild composes the result in FImage, which Paint only copies out.
 * Mouse input runs the other way, from pointer to image point or angle, and goes through the same
 * setters, whose callbacks inform the owner. The outline corners are shared state: drawing uses
 * them, and so does the limit on how far a drag may go.
 */
#include "ui/views/navigator_preview.h"

#include "core/image/canvas.h"
#include "ui/fields/mouse_gates.h"
#include "ui/graphics/appearance.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

// ---- geometry

bool previewLayout(sSize control, sSize display, bool useForce, sSize forceSize,
                   float displayScale, TPreviewLayout &layout)
{
    if (display.x <= 0 || display.y <= 0)
        return false;
    // A display of 128 x 256 with a forced size of 32 x 32 gives 16 x 32, or 20 x 36 with the
    // frame. In a 100 x 100 control the rate is then 0.125 and the rectangle runs from (40, 32) to
    // (60, 68).
    int32_t width = control.x, height = control.y;
    if (useForce) {
        int32_t w, h;
        if (display.x < display.y) {
            w = int32_t(std::trunc(double(display.x) * forceSize.x / display.y + 0.5));
            h = forceSize.y;
        } else {
            h = int32_t(std::trunc(double(forceSize.y) * display.y / display.x + 0.5));
            w = forceSize.x;
        }
        w += 4;
        h += 4;
        // A control smaller than the forced size shows the thumbnail at its own size.
        if (control.x >= w && control.y >= h) {
            width = w;
            height = h;
        }
    }
    // Four pixels go to the frame, so a side of at least 5 leaves one inner pixel and keeps both
    // rates above zero.
    width = width < 6 ? 5 : width;
    height = height < 6 ? 5 : height;
    const float a = float(width - 4) / float(display.x);
    const float c = float(height - 4) / float(display.y);
    // The smaller ratio wins so that the whole document fits, and the other side shrinks to match.
    // With 200 x 100 inner pixels and a 400 x 400 display the ratios are 0.5 and 0.25: the rate is
    // 0.25 and the width becomes 104.
    if (a >= c) {
        layout.Rate = c;
        width = std::max(int32_t(std::trunc(float(display.x) * c)) + 4, 5);
    } else {
        layout.Rate = a;
        height = std::max(int32_t(std::trunc(a * float(display.y))) + 4, 5);
    }
    // A view pixel covers 1 / displayScale image pixels. At rate 0.125 and zoom 2 this is 0.0625,
    // so 800 view pixels span 50 control pixels. The caller must pass a scale other than zero.
    layout.BorderRate = layout.Rate / displayScale;
    const int32_t left = (control.x - width) / 2, top = (control.y - height) / 2;
    layout.PreviewRect = sRect{left, top, left + width, top + height};
    return true;
}

std::array<TPointSingle, 4> previewBorder(const sRect &inner, sSize client, sPos centre,
                                          float rate, float borderRate, float cosR, float sinR)
{
    // Corners are offsets from the view's middle, measured between the outermost pixels: a client
    // 101 wide runs from -50 to 50. They are turned about that middle before being scaled and
    // moved to the centre's place on the thumbnail.
    const float hx = float(client.x - 1) / 2, hy = float(client.y - 1) / 2;
    const float mx = float(inner.x0) + float(centre.x) * rate;
    const float my = float(inner.y0) + float(centre.y) * rate;
    const TPointSingle corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    std::array<TPointSingle, 4> out;
    for (int i = 0; i < 4; ++i) {
        const float sx = corners[i].x, sy = corners[i].y;
        out[size_t(i)] = {(cosR * sx - sinR * sy) * borderRate + mx,
                          (sx * sinR + sy * cosR) * borderRate + my};
    }
    return out;
}

sPos previewImagePoint(int32_t x, int32_t y, const sRect &inner, bool reverse,
                       const std::array<TPointSingle, 4> &border, float rate)
{
    const int32_t iw = inner.x1 - inner.x0, ih = inner.y1 - inner.y0;
    float a = float(x - inner.x0), b = float(y - inner.y0);
    // Reversing mirrors the point through the thumbnail's middle on both axes: 30 in a width of
    // 100 becomes 70.
    if (reverse) {
        a = float(iw) - a;
        b = float(ih) - b;
    }
    // The allowance comes from the distance between two opposite corners. If they are 140 apart
    // over a thumbnail 100 wide, lx is 20 and a may run from -20 to 120; at rate 0.5 that is image
    // x from -40 to 240, so callers must accept points outside the image.
    const float lx = std::fabs(std::fabs(border[2].x - border[0].x) - float(iw)) / 2;
    const float ly = std::fabs(std::fabs(border[2].y - border[0].y) - float(ih)) / 2;
    a = std::clamp(a, -lx, float(iw) + lx);
    b = std::clamp(b, -ly, float(ih) + ly);
    return {int32_t(std::trunc(a / rate)), int32_t(std::trunc(b / rate))};
}

float previewPointerAngle(int32_t x, int32_t y, sPos centre, bool counterRotate)
{
    // The x offset goes first, which puts zero below the centre instead of to the right. A pointer
    // level with the centre and to its right gives pi/2 radians, or -pi/2 when counterRotate is
    // set.
    const float angle = std::atan2(float(x - centre.x), float(y - centre.y));
    return counterRotate ? -angle : angle;
}

// ---- the control

TPreviewControl::TPreviewControl(QWidget *parent)
    : TGraphicControl(parent), FImage(true), FBorderColor(clHighlight32())
{
}

TPreviewControl::~TPreviewControl() = default;

sRect TPreviewControl::InnerRect() const
{
    return {FPreviewRect.x0 + 2, FPreviewRect.y0 + 2, FPreviewRect.x1 - 2, FPreviewRect.y1 - 2};
}

sPos TPreviewControl::PreviewCentre() const
{
    return {(FPreviewRect.x0 + FPreviewRect.x1) / 2, (FPreviewRect.y0 + FPreviewRect.y1) / 2};
}

// The base call comes first because UpdateLayout reads width() and height(). The canvas is
// reallocated only for a new size of at least 5 x 5, but OnResize fires on every call, even for a
// plain move.
void TPreviewControl::SetBounds(int left, int top, int width, int height)
{
    TGraphicControl::SetBounds(left, top, width, height);
    if (width >= 5 && height >= 5 && (width != FImage.width() || height != FImage.height())) {
        FImage.Resize(width, height);
        if (UpdateLayout())
            LayoutChanged();
    }
    Resize();
}

void TPreviewControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TPreviewControl::LayoutChanged()
{
    // The inner size is read from FPreviewRect, so UpdateLayout must have stored the new rectangle
    // before this runs.
    FPreview.Resize(std::max(InnerWidth(), 1), std::max(InnerHeight(), 1));
    // Never show what the memory held before the owner draws.
    FPreview.fillAll(clBtnFace32().bgra);
}

// FWindow is a QPointer and turns null when the widget is destroyed, after which Rebuild fills
// with the face colour and Paint draws nothing.
void TPreviewControl::SetWindow(QWidget *Value)
{
    if (Value == FWindow)
        return;
    FWindow = Value;
    Resize();
}

void TPreviewControl::SetClientSize(sSize Value)
{
    if (Value == FClientSize)
        return;
    FClientSize = Value;
    if (UpdateLayout()) {
        LayoutChanged();
        Resize();
    } else {
        // The rectangle is the view's size: a window resized about the same centre reports
        // nothing else, so the picture is redrawn here.
        UpdateBorder();
        UpdatePreview({psModifyBorder});
    }
}

void TPreviewControl::SetDisplaySize(sSize Value)
{
    if (Value == FDisplaySize)
        return;
    FDisplaySize = Value;
    if (UpdateLayout()) {
        LayoutChanged();
        Resize();
    }
}

void TPreviewControl::SetUseForce(bool Value)
{
    if (Value == FUseForce)
        return;
    FUseForce = Value;
    if (UpdateLayout()) {
        LayoutChanged();
        Resize();
    }
}

void TPreviewControl::SetForceSize(sSize Value)
{
    if (Value.x < 5 || Value.y < 5 || Value == FForceSize)
        return;
    FForceSize = Value;
    if (UpdateLayout()) {
        LayoutChanged();
        Resize();
    }
}

// The early return for an equal value also ends the loop when the owner's handler passes the
// reported centre back. The callback comes last, so the handler finds the corners and picture
// already updated.
void TPreviewControl::SetDisplayCenter(sPos Value)
{
    if (Value == FDisplayCenter)
        return;
    FDisplayCenter = Value;
    UpdateBorder();
    UpdatePreview({psModifyBorder});
    if (OnDisplayCenterChange)
        OnDisplayCenterChange(this, Value.x, Value.y);
}

// The comparison is written as a negation so that NaN is refused too. Zoom does not affect the
// thumbnail's placement, so only the border rate is derived again, without a full layout.
void TPreviewControl::SetDisplayScale(float Value)
{
    // A zoom of 0 or below has no view rectangle (and would divide by zero).
    if (Value == FDisplayScale || !(Value > 0))
        return;
    FDisplayScale = Value;
    FBorderRate = FRate / Value;
    UpdateBorder();
    UpdatePreview({psModifyBorder});
}

// The angle is in radians and is not wrapped. Its sine and cosine are kept because the corners are
// recalculated on each centre or zoom change as well.
void TPreviewControl::SetDisplayRotation(float Value)
{
    if (Value == FDisplayRotation)
        return;
    FDisplayRotation = Value;
    FDisplayCos = std::cos(Value);
    FDisplaySin = std::sin(Value);
    UpdateBorder();
    UpdatePreview({psModifyBorder});
    if (OnDisplayRotationChange)
        OnDisplayRotationChange(this, Value);
}

bool TPreviewControl::UpdateLayout()
{
    TPreviewLayout layout{FPreviewRect, FRate, FBorderRate};
    if (!previewLayout({width(), height()}, FDisplaySize, FUseForce, FForceSize, FDisplayScale,
                       layout))
        return false;
    // The rates are stored before the rectangles are compared, since they can change alone: in a
    // 104 x 54 control, going from a 200 x 100 display to 400 x 200 keeps the rectangle but halves
    // the rate from 0.5 to 0.25.
    FRate = layout.Rate;
    FBorderRate = layout.BorderRate;
    if (layout.PreviewRect == FPreviewRect) {
        UpdateBorder();
        return false;
    }
    FPreviewRect = layout.PreviewRect;
    UpdateBorder();
    return true;
}

// Must run after any change to the rectangle, the rates, the client size, the centre or the angle;
// ImagePoint relies on these corners as well as DrawBorder.
void TPreviewControl::UpdateBorder()
{
    FBorderPos = previewBorder(InnerRect(), FClientSize, FDisplayCenter, FRate, FBorderRate,
                               FDisplayCos, FDisplaySin);
}

void TPreviewControl::UpdatePreview(TPreviewStatus AState)
{
    // The new state replaces the old one instead of joining it, as Rebuild consumes it at once.
    FState = AState;
    Rebuild();
    update();
}

void TPreviewControl::Rebuild()
{
    if (!FImage.isEnable())
        return;
    if (!FWindow) {
        FImage.fillAll(clBtnFace32().bgra);
        return;
    }
    if (FState.empty())
        return;
    if (FState.contains(psModifyImage) && OnDrawImage)
        OnDrawImage(this, FPreview, InnerWidth(), InnerHeight());
    // Copying the whole thumbnail again erases the outline drawn last time, so a border-only
    // change needs no call to OnDrawImage.
    const bool copied = FPreview.isEnable();
    if (copied)
        FImage.copyArea(FPreview, sPos{FPreviewRect.x0 + 2, FPreviewRect.y0 + 2},
                        sBox{0, 0, FPreview.width(), FPreview.height()});
    // A copied thumbnail covers the old rectangle: draw it again whatever changed.
    if (copied || FState.contains(psModifyBorder))
        DrawBorder();
    // The frame comes after the outline because the outline may reach past the thumbnail; the
    // fills around it cover whatever sticks out.
    DrawFrame();
    FState = {};
}

void TPreviewControl::DrawBorder()
{
    const uint32_t col = FBorderColor.bgra;
    // Without rotation the edges are horizontal and vertical, so smoothing is used only for a
    // turned view.
    const bool aa = FDisplayRotation != 0;
    for (size_t i = 0; i < 4; ++i) {
        const TPointSingle a = FBorderPos[i], b = FBorderPos[(i + 1) % 4];
        FImage.DrawLine(a.x, a.y, b.x, b.y, col, aa);
    }
    // A dot on the middle of the first edge marks the view's top.
    const float mx = (FBorderPos[0].x + FBorderPos[1].x) / 2;
    const float my = (FBorderPos[0].y + FBorderPos[1].y) / 2;
    // Drawn with the canvas's own put: the one a stroke installed reads the document's mask,
    // which means nothing here and may be gone since.
    const fptrCanvasPut strokePut = setCanvasPutProc(nullptr);
    FImage.exDrawCircle(mx, my, 2, col, 1.0f, true, false);
    // An early return added between the two calls would leave the stroke's put uninstalled.
    setCanvasPutProc(strokePut);
}

void TPreviewControl::DrawFrame()
{
    const uint32_t face = clBtnFace32().bgra;
    const int32_t w = FImage.width(), h = FImage.height();
    const sRect &r = FPreviewRect;
    // Four fills cover the margins above, below, left and right of the rectangle without touching
    // its inside. The two one-pixel boxes that follow make up the 2-pixel frame that InnerRect
    // leaves out.
    FImage.fillBox(0, 0, w, r.y0, face, 255);
    FImage.fillBox(0, r.y1, w, h - r.y1, face, 255);
    FImage.fillBox(0, r.y0, r.x0, r.y1 - r.y0, face, 255);
    FImage.fillBox(r.x1, r.y0, w - r.x1, r.y1 - r.y0, face, 255);
    const sBox frame{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    FImage.drawBox(frame, clBtnShadow32().bgra, clBtnHighlight32().bgra, 255);
    FImage.drawBox(sBox{frame.x + 1, frame.y + 1, frame.w - 2, frame.h - 2},
                   clWindowFrame32().bgra, 255);
}

void TPreviewControl::Paint(QPainter &painter)
{
    if (isVisible() && parentWidget() && FWindow && FImage.isEnable())
        FImage.Flip2HDC(painter, 0, 0);
}

bool TPreviewControl::InsideInner(int x, int y) const
{
    const sRect r = InnerRect();
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

sPos TPreviewControl::ImagePoint(int x, int y) const
{
    return previewImagePoint(x, y, InnerRect(), FReverseMove, FBorderPos, FRate);
}

float TPreviewControl::PointerAngle(int x, int y) const
{
    return previewPointerAngle(x, y, PreviewCentre(), FCounterRotate);
}

bool TPreviewControl::hitTest(QPoint pos) const
{
    // While enabled, the control is hit only on the thumbnail itself, not on its frame or margins.
    return !isEnabled() || InsideInner(pos.x(), pos.y());
}

void TPreviewControl::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                                bool dbl)
{
    TGraphicControl::MouseDown(button, shift, x, y, dbl);
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    // The owner's handler has already run, even for a press that is refused here. A second button
    // pressed during a drag is ignored, so the two drag modes never overlap.
    if (!acceptMouseDown(this) || FDragMove || FDragRotate)
        return;
    if (button == Qt::LeftButton) {
        FLastPosition = {x, y};
        if (!InsideInner(x, y))
            return;
        if (shift & Qt::AltModifier) {
            FDragRotate = true;
            FDraged = false;
            FLastRotation = PointerAngle(x, y);
        } else {
            FDragMove = true;
            // The centre jumps to the pointer on the press itself, with no movement needed.
            SetDisplayCenter(ImagePoint(x, y));
        }
    } else if (button == Qt::RightButton && InsideInner(x, y)) {
        // Qt's implicit grab keeps the mouse with the control until the release.
        FLastPosition = {x, y};
        FDragRotate = true;
        FDraged = false;
        FLastRotation = PointerAngle(x, y);
    }
}

void TPreviewControl::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x,
                                int y)
{
    TGraphicControl::MouseMove(buttons, shift, x, y);
    if (!acceptMouseMove(this))
        return;
    if (FDragMove) {
        SetDisplayCenter(ImagePoint(x, y));
        return;
    }
    if (!FDragRotate)
        return;
    // The threshold is tested only until it is first passed; FDraged then stays set, so returning
    // to the starting point keeps turning the view. With a drag distance of 10, a move of 10
    // pixels is still a click and 11 starts the turn.
    if (!FDraged && ((shift & Qt::AltModifier) || (buttons & Qt::RightButton))) {
        const int threshold = QApplication::startDragDistance();
        FDraged = std::abs(x - FLastPosition.x) > threshold ||
                  std::abs(y - FLastPosition.y) > threshold;
    }
    if (FDraged)
        SetDisplayRotation(FLastRotation - PointerAngle(x, y));
}

void TPreviewControl::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    TGraphicControl::MouseUp(button, shift, x, y);
    // The release of any button ends both kinds of drag. FDraged tells a finished turn, which
    // keeps its angle, from a click, which sets the rotation to 0.
    FDragMove = false;
    if (FDragRotate) {
        FDragRotate = false;
        if (FDraged)
            FDraged = false;
        else
            SetDisplayRotation(0);
    }
    // Called last, so the owner sees the final rotation and no drag in progress.
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}
