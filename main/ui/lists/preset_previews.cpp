/*
 * Builds small preset pictures in two layers and paints the finished one. A setter stores its copy
 * of the preset and calls Redraw, which has the subclass draw into FWork and then lays the frames
 * and FWork into FImage; painting only blits FImage. FWork is inset by two pixels on each side,
 * the room the two frames take. The gradient and tone previews render into their own FMTC buffer
 * first and transfer that to FWork, so FMTC has to be sized before anything is drawn in it.
 */
#include "ui/lists/preset_previews.h"

#include "core/base/geometry.h"
#include "core/image/channel.h"
#include "core/scale/scale_image.h"
#include "paint/gradient/gradation.h"
#include "paint/tone/pattern_tiles.h"
#include "paint/tone/tone_maker.h"
#include "ui/graphics/appearance.h"
#include "ui/graphics/brush_previews.h"
#include "ui/lists/tone_list_view.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace {

// Larger tiles are not worth a preview: they would only cost memory.
constexpr int64_t kMaxTileSide = 8192;

// The % operator keeps the sign of v, so a negative remainder is moved up by one period: wrap(-3,
// 8) gets -3 and returns 5. n must be positive; DrawPattern refuses empty tiles before it gets
// here.
int32_t wrap(int32_t v, int32_t n)
{
    const int32_t m = v % n;
    return m < 0 ? m + n : m;
}

// g must lie in 0 to 255, as a larger value would spill into the neighbouring channel. For 0x80
// the result is 0xFF808080, opaque grey.
uint32_t greyPixel(uint32_t g)
{
    return 0xFF000000u | (g << 16) | (g << 8) | g;
}

} // namespace

// ---- TPresetPreview

TPresetPreview::TPresetPreview(QWidget *parent)
    : TGraphicControl(parent),
      FImage(clBtnFace32()),
      FWork(clWindow32()),
      FCheckColor1(makeColor32(255, 255, 255, 255)),
      FCheckColor2(makeColor32(204, 204, 204, 255))
{
    setNoStdEvents(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TPresetPreview::~TPresetPreview() = default;

// A move without a change of size keeps the composed image; a new size reallocates both graphics
// and redraws.
void TPresetPreview::SetBounds(int left, int top, int width, int height)
{
    TGraphicControl::SetBounds(left, top, width, height);
    if (FImage.Prepared() && FImage.Width() == width && FImage.Height() == height)
        return;
    FImage.SetSize(std::max(width, 1), std::max(height, 1));
    FWork.SetSize(std::max(width - 4, 1), std::max(height - 4, 1));
    // The corners of a QRect are inclusive, hence the extra -1: a width of 40 gives columns 2 to
    // 37, the 36 columns of FWork.
    FPreviewRect = QRect(QPoint(2, 2), QPoint(width - 2 - 1, height - 2 - 1));
    Redraw();
}

void TPresetPreview::Redraw()
{
    if (FWork.Prepared())
        DrawPreview();
    if (FImage.Prepared())
        DrawImages();
}

void TPresetPreview::DrawPreview()
{
    FWork.Clear();
}

void TPresetPreview::DrawImages()
{
    ++FDrawCount;
    FImage.Clear();
    const int w = FImage.Width(), h = FImage.Height();
    FImage.DrawRectangle({0, 0, w, h}, 1, clBtnShadow32(), blendCopy, blendKeep);
    FImage.DrawRectangle({1, 1, w - 1, h - 1}, 1, clWindow32(), blendCopy, blendKeep);
    // A control of 4 pixels or less shows its frames only.
    if (FPreviewRect.width() > 0 && FPreviewRect.height() > 0) {
        const QRect r = FPreviewRect;
        // The checks go down first so that the transparent parts of FWork let them through.
        // Without them FWork is copied as it is and nothing shows from below.
        if (FUseCheckBoard) {
            FImage.FillCheckBoard(tRectToRect(r), {FCheckSize.width(), FCheckSize.height()},
                                  FCheckColor1, FCheckColor2, blendCopy, blendCopy);
            FImage.BlendImage(r.left(), r.top(), r.width(), r.height(), FWork, 0, 0, blendNormal,
                              blendKeep);
        } else {
            FImage.Copy(r.left(), r.top(), r.width(), r.height(), FWork.Seek(0, 0), 0, 0,
                        FWork.Width(), FWork.Height());
        }
    }
    update();
}

void TPresetPreview::Paint(QPainter &painter)
{
    if (isVisible() && parentWidget() && FImage.Prepared())
        FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

// ---- TPenNibPreview

TPenNibPreview::TPenNibPreview(QWidget *parent) : TPresetPreview(parent)
{
    initShapeImageParam(FShapeImageParam);
}

void TPenNibPreview::SetShapeImageParam(const TShapeImageParam &AShapeImageParam)
{
    FShapeImageParam = AShapeImageParam;
    // The image is copied: the nib it came from may go first.
    const sSize size = AShapeImageParam.ShapeImageSize;
    if (AShapeImageParam.ShapeImage && size.x > 0 && size.y > 0) {
        auto copy = std::make_shared<std::vector<uint8_t>>(
            AShapeImageParam.ShapeImage,
            AShapeImageParam.ShapeImage + size_t(size.x) * size_t(size.y));
        // The pointer aims into the vector held by ShapeImageCopy, so the two have to be set and
        // dropped together. Moving the shared pointer leaves the buffer where it is.
        FShapeImageParam.ShapeImage = copy->data();
        FShapeImageParam.ShapeImageCopy = std::move(copy);
    } else {
        FShapeImageParam.ShapeImage = nullptr;
        FShapeImageParam.ShapeImageCopy.reset();
    }
    Redraw();
}

void TPenNibPreview::DrawPreview()
{
    drawBrushShape(FWork, FShapeImageParam, clWindowText32(), clWindowText32(), true, 1.0f);
}

// ---- TSwatchPreview

TSwatchPreview::TSwatchPreview(QWidget *parent) : TPresetPreview(parent), FColor(clWhite32) {}

void TSwatchPreview::SetColor(TColor32 AColor)
{
    FColor = AColor;
    FColor.a = 255;
    Redraw();
}

// Clear fills with the graphic's own colour, so making the swatch that colour is all the drawing
// needed.
void TSwatchPreview::DrawPreview()
{
    FWork.setColor(FColor);
    FWork.Clear();
}

// ---- TGradientPreview

TGradientPreview::TGradientPreview(QWidget *parent) : TPresetPreview(parent)
{
    initGradAttr(FGradAttr);
    FUseCheckBoard = true;
}

TGradientPreview::~TGradientPreview() = default;

void TGradientPreview::SetGradient(const CGradObj *AGradient, const SGradAttr &Attr)
{
    FGradObj = AGradient ? std::make_unique<CGradObj>(*AGradient) : nullptr;
    FGradAttr = Attr;
    Redraw();
}

void TGradientPreview::DrawPreview()
{
    FWork.Clear();
    const int w = FWork.Width(), h = FWork.Height();
    if (!FMTC.Resize(w, h))
        return;
    if (!FGradObj || !drawGradObjPreview(FMTC, *FGradObj, FGradAttr))
        FMTC.fillAll(0); // transparent: the checker board shows
    // Copied rather than blended, so the alpha of the gradient reaches DrawImages, which needs it
    // to blend over the checks.
    FWork.Copy(0, 0, w, h, reinterpret_cast<const TColor32 *>(FMTC.seek32(0, 0)), 0, 0, w, h);
}

// ---- TTonePreview

TTonePreview::TTonePreview(QWidget *parent)
    : TPresetPreview(parent), FToneMaker(std::make_unique<CToneMaker>())
{
}

TTonePreview::~TTonePreview() = default;

// The copy keeps the dynamic type of the tile, by which DrawPreview chooses between the screen and
// the pattern path.
void TTonePreview::SetTone(const CPat8 *ATone)
{
    FToneObj = ATone ? copyPatternTile(*ATone) : nullptr;
    Redraw();
}

bool TTonePreview::DrawScreenTone()
{
    // The cast holds only because DrawPreview has tested the type with dynamic_cast before
    // calling.
    const auto &tone = static_cast<const CPat8Tone &>(*FToneObj);
    const SToneAttr &a = tone.toneAttr;
    // A ruling of 0 or less has no screen to show.
    if (!(a.line > 0))
        return false;
    // The screen pitch in pixels, with zoom in percent: 600 dpi at 60 lines and zoom 100 gives 10,
    // and zoom 50 gives 5.
    const float pitch = float(tone.zoom) * a.dpi / (a.line * 100.0f);
    if (!FToneMaker->buildTone(a.pattern, pitch, a.degree, a.percent, a.band))
        return false;
    for (int32_t y = 0; y < FMTC.height(); ++y)
        for (int32_t x = 0; x < FMTC.width(); ++x) {
            // Subtracting the offset moves the screen right and down as the offset grows. A tone
            // value of 255 becomes black, or white when Fnega is set.
            const uint32_t v = FToneMaker->getTone(x - tone.ofs.x, y - tone.ofs.y) & 0xFF;
            FMTC.seek32(x, y)->all = greyPixel(tone.Fnega ? v : 255 - v);
        }
    return true;
}

bool TTonePreview::DrawPattern()
{
    const CPat8 &pat = *FToneObj;
    const TChannel *src = pat.channel();
    if (!src || !src->isEnable())
        return false;
    // The product is taken in 64 bits so that a large zoom cannot overflow before the range check.
    // The division drops the fraction: a side of 50 at zoom 75 gives 37.
    const int64_t w = int64_t(src->width()) * pat.zoom / 100;
    const int64_t h = int64_t(src->height()) * pat.zoom / 100;
    // A zoom that leaves no pixel (or far too many) shows white.
    if (w <= 0 || h <= 0 || w > kMaxTileSide || h > kMaxTileSide)
        return false;
    TChannel scaled{int32_t(w), int32_t(h)};
    if (!scaled.isEnable())
        return false;
    const sSize to{int32_t(w), int32_t(h)};
    // A tile that keeps its size is copied row by row, without resampling.
    if (to == src->FPSZ()) {
        for (int32_t y = 0; y < to.y; ++y)
            std::copy_n(src->seek8(0, y), to.x, scaled.seek8(0, y));
    } else {
        CScaleImageCH scaler(src, &scaled);
        scaler.scale(boxFromSize(src->FPSZ()), boxFromSize(to));
    }
    for (int32_t y = 0; y < FMTC.height(); ++y)
        for (int32_t x = 0; x < FMTC.width(); ++x) {
            // Wrapping repeats the tile over the whole preview, also left of and above its offset:
            // with an offset of 3 and a tile 8 wide, column 0 reads tile column 5.
            const uint32_t v = *scaled.seek8(wrap(x - pat.ofs.x, to.x), wrap(y - pat.ofs.y, to.y));
            FMTC.seek32(x, y)->all = greyPixel(pat.Fnega ? v : 255 - v);
        }
    return true;
}

void TTonePreview::DrawPreview()
{
    FWork.Clear();
    const int w = FWork.Width(), h = FWork.Height();
    if (!FMTC.Resize(w, h))
        return;
    bool drawn = false;
    if (FToneObj)
        drawn = dynamic_cast<const CPat8Tone *>(FToneObj.get()) ? DrawScreenTone() : DrawPattern();
    // White is neutral under the multiply below, so a missing or refused tile shows just the
    // background.
    if (!drawn)
        FMTC.fillAll(0xFFFFFFFFu);
    FWork.BlendImage(0, 0, w, h, reinterpret_cast<const TColor32 *>(FMTC.seek32(0, 0)), 0, 0, w, h,
                     blendMultiply, blendKeep);
}
