/*
 * Edits the nib half of a brush parameter: size, shape, density curve, an optional nib image and
 * antialiasing. SetPaintParam fills the controls from a TPaintParam and GetPaintParam writes them
 * back, percentages on screen becoming fractions in the parameter. In between, the controls report
 * to ValueChange, which brings the partner control into line and then calls OnChange. FShapeCH
 * holds the nib image, and its presence decides whether the nib counts as an image or as a drawn
 * shape; the radius and scale fields swap places accordingly. FWorkTC is only the scaled picture
 * of FShapeCH for display and has to be made again when the image or the box changes.
 */
#include "windows/presets/nib_editor_frame.h"

#include "core/codec/image_codec.h"
#include "core/image/canvas.h"
#include "core/image/display_canvas.h"
#include "core/profile/app_profile.h"
#include "document/files/file_types.h"
#include "document/paper/paper.h"
#include "paint/brush/paint_modes.h"
#include "paint/brush/paint_param.h"
#include "platform/desktop/messages.h"
#include "platform/system/paint_threads.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "ui/graphics/appearance.h"
#include "ui/graphics/brush_previews.h"
#include "ui/graphics/glyph_manager.h"
#include "windows/presets/editor_layout.h"
#include "windows/presets/preset_kinds.h"
#include "windows/shell_host.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <cstring>
#include <new>

namespace {

using editor_layout::label;
using editor_layout::u8;

// The curves of the six buttons, left to right: pin top, gamma, rounded top, linear, square,
// circle (the places of the resource's boxes 1 .. 6).
constexpr std::array<TPaintAirMap, 6> kButtonCurves = {
    TPaintAirMap::pamLinear, TPaintAirMap::pamGamma,    TPaintAirMap::pamCircle,
    TPaintAirMap::pamSquare, TPaintAirMap::pamRoundTop, TPaintAirMap::pamPinTop};
// Entry i is the one-based place of kButtonCurves[i], so the two arrays must keep the same order.
// The linear curve, first in the array, has place 4 and ends up at x = 124 + 36 * 3 = 232.
constexpr std::array<int, 6> kButtonBoxes = {4, 2, 6, 5, 3, 1};

} // namespace

// The shape group has to be built first, because it creates NumFlat and NumAdd, which the density
// group attaches to its fields. The create button takes its state from the active paper at this
// moment only; its click handler asks for the paper again.
TFramePenNibEditor::TFramePenNibEditor(QWidget *parent) : QWidget(parent)
{
    resize(352, 384);
    buildShapeGroup();
    buildAirMapGroup();
    buildBitmapGroup();
    BtnShapeCreate->setEnabled(mainForm().activePaper() != nullptr);
    // Runs the starting values through ValueChange so that the trackbars match the numbers and the
    // linear curve is pressed. OnChange is not set yet, so nobody is notified, and NumScale has no
    // effect while the nib is a drawn one.
    for (QObject *s : std::initializer_list<QObject *>{NumRadius, NumScale, NumMinRad, NumAspect,
                                                       NumDegree, FCurveButtons[0]})
        ValueChange(s);
}

TFramePenNibEditor::~TFramePenNibEditor()
{
    // Makes ValueChange return at once if a control still reports while the frame goes down.
    FDestroying = true;
}

// Hooks the new number to ValueChange, which recognises it by its address. A number that gets no
// branch there counts as unknown and raises no OnChange.
TNumMngr *TFramePenNibEditor::number(float lo, float hi, float value)
{
    return editor_layout::number(this, lo, hi, value, [this](QObject *s) { ValueChange(s); });
}

TNumEdit *TFramePenNibEditor::field(QWidget *parent, TNumMngr *num, const char *format, int x, int y)
{
    auto *e = new TNumEdit(parent);
    e->setGeometry(x, y, 48, 20);
    e->setAlignment(taRightJustify);
    e->setFormatString(QString::fromLatin1(format));
    e->setAssociate(num);
    return e;
}

// Creates all the frame's numbers, including the two that the density group shows. The labels get
// their fields as buddies, so the & letter in a caption moves the focus to the field.
void TFramePenNibEditor::buildShapeGroup()
{
    GrpShape = new QGroupBox(u8("形状"), this);
    GrpShape->setGeometry(0, 0, 352, 108);
    NumRadius = number(0.1f, 200, 1);
    NumRadius->AmountLow = 0.1f;
    NumScale = number(4, 500, 100);
    NumMinRad = number(1, 100, 50);
    NumAspect = number(0, 99, 0);
    NumDegree = number(-360, 360, 0);
    NumDegree->SetWraps(nullptr, true, -180, 180);
    NumFlat = number(0, 100, 0);
    NumAdd = number(0, 100, 0);

    StaticRadius = label(GrpShape, "半径(&R)", 28, 22, 70);
    EdtRadius = field(GrpShape, NumRadius, "%1.1f", 100, 18);
    // Lies exactly over EdtRadius; setDrawnNib shows one of the two and hides the other.
    EdtScale = field(GrpShape, NumScale, "%1.0f", 100, 18);
    EdtScale->hide();
    StaticRadius->setBuddy(EdtRadius);
    LblRadiusUnit = label(GrpShape, "px", 152, 22, 20);
    label(GrpShape, "最小半径(&M)", 192, 22, 80)->setBuddy(EdtMinRad = field(GrpShape, NumMinRad, "%1.0f", 276, 18));
    label(GrpShape, "%", 328, 22, 16);
    label(GrpShape, "扁平率(&O)", 28, 64, 70)->setBuddy(EdtAspect = field(GrpShape, NumAspect, "%1.0f", 100, 60));
    label(GrpShape, "%", 152, 64, 16);
    label(GrpShape, "角度(&N)", 192, 64, 80)->setBuddy(EdtDegree = field(GrpShape, NumDegree, "%1.0f", 276, 60));
    label(GrpShape, u8("°").toUtf8().constData(), 328, 64, 16);

    auto glyphLabel = [this](TqZGlyphType g, int x, int y) {
        auto *l = new TqZGlyphLabel(GrpShape);
        l->setGlyphType(g);
        l->SetBounds(x, y, 16, 16);
        return l;
    };
    auto track = [this](int x, int y, int w, int h) {
        auto *t = new TGraphicTrackbar(GrpShape);
        t->SetBounds(x, y, w, h);
        t->OnChange = [this](QObject *s) { ValueChange(s); };
        return t;
    };
    FLblRadius = glyphLabel(TqZGlyphType::qgNibRadius, 8, 20);
    FTrkRadius = track(28, 40, 144, 12);
    FLblMinRad = glyphLabel(TqZGlyphType::qgNibMinRadius, 172, 20);
    FTrkMinRad = track(192, 40, 152, 12);
    FTrkAspect = track(28, 84, 144, 12);
    FLblDegree = glyphLabel(TqZGlyphType::qgDegree, 172, 62);
    FTrkDegree = track(192, 82, 16, 16);
    FTrkDegree->setOrientation(gtClockWise);
    // The radius track bends toward small radii while the nib is drawn; an image's is linear.
    FTrkRadius->OnInFilter = [this](QObject *, float &p) {
        if (!FShapeCH)
            p = nibRadiusInFilter(p);
    };
    FTrkRadius->OnOutFilter = [this](QObject *, float &p) {
        if (!FShapeCH)
            p = nibRadiusOutFilter(p);
    };
}

void TFramePenNibEditor::buildAirMapGroup()
{
    GrpAirMap = new QGroupBox(u8("濃度分布"), this);
    GrpAirMap->setGeometry(0, 112, 352, 120);
    FAirMapControl = new TAirMapControl(GrpAirMap);
    FAirMapControl->SetBounds(16, 16, 92, 92);
    FAirMapControl->OnChange = [this](QObject *s) { ValueChange(s); };
    for (size_t i = 0; i < kButtonCurves.size(); ++i) {
        auto *b = new TItemButton(GrpAirMap);
        b->setGroupIndex(1);
        b->SetBounds(124 + 36 * (kButtonBoxes[i] - 1), 16, 32, 32);
        const TPaintAirMap curve = kButtonCurves[i];
        // The curve and the button are captured by value because the handler runs long after this
        // pass of the loop has ended.
        b->OnOwnerDraw = [this, curve, b](QObject *, TMemoryGraphic &g) {
            DrawAirMapButton(curve, *b, g);
        };
        b->OnDown = [this](QObject *s) { ValueChange(s); };
        FCurveButtons[i] = b;
    }
    label(GrpAirMap, "平坦(&F)", 144, 64, 60)->setBuddy(EdtFlat = field(GrpAirMap, NumFlat, "%1.0f", 208, 60));
    label(GrpAirMap, "%", 260, 64, 16);
    label(GrpAirMap, "底上げ(&B)", 144, 90, 60)->setBuddy(EdtAdd = field(GrpAirMap, NumAdd, "%1.0f", 208, 86));
    label(GrpAirMap, "%", 260, 90, 16);
    FLblFlat = new TqZGlyphLabel(GrpAirMap);
    FLblFlat->setGlyphType(TqZGlyphType::qgFlat);
    FLblFlat->SetBounds(124, 62, 16, 16);
    FLblAdd = new TqZGlyphLabel(GrpAirMap);
    FLblAdd->setGlyphType(TqZGlyphType::qgAdd);
    FLblAdd->SetBounds(124, 88, 16, 16);
}

void TFramePenNibEditor::buildBitmapGroup()
{
    GrpBitmap = new QGroupBox(u8("ビットマップ"), this);
    GrpBitmap->setGeometry(0, 236, 352, 120);
    BoxShape = new TPaintBox(GrpBitmap);
    BoxShape->setGeometry(16, 16, 154, 92);
    BoxShape->OnPaint = [this](QPainter &p) { BoxShapePaint(p); };
    auto button = [this](const char *text, int y) {
        auto *b = new QPushButton(u8(text), GrpBitmap);
        b->setGeometry(184, y, 152, 20);
        return b;
    };
    BtnShapeLoad = button("読み込み(&I)...", 16);
    BtnShapeCreate = button("画像から作成(&S)", 44);
    BtnShapeRemove = button("取り込み解除(&E)", 72);
    // Stays disabled until there is an image to remove. SetShapeTC does not touch this button, so
    // whoever changes the image has to set its state.
    BtnShapeRemove->setEnabled(false);
    connect(BtnShapeLoad, &QPushButton::clicked, this, [this] { BtnShapeLoadClick(); });
    connect(BtnShapeCreate, &QPushButton::clicked, this, [this] { BtnShapeCreateClick(); });
    connect(BtnShapeRemove, &QPushButton::clicked, this, [this] { BtnShapeRemoveClick(); });
    ChkAntiAlias = new QCheckBox(u8("アンチエイリアス有効(&T)"), this);
    ChkAntiAlias->setGeometry(32, 362, 200, 18);
    // Listens to clicked, which Qt emits for the user's action but not for setChecked, so
    // SetPaintParam can set the box without coming back here.
    connect(ChkAntiAlias, &QCheckBox::clicked, this, [this] { ValueChange(ChkAntiAlias); });
}

// ---- values

void TFramePenNibEditor::ValueChange(QObject *Sender)
{
    // Setting a partner control below can call this method again. The flag cuts that off; without
    // it a number and its trackbar would keep answering each other, with rounding on the way.
    if (FValueUpdate || FDestroying)
        return;
    FValueUpdate = true;
    bool known = true;
    // isHidden reads the field's own state, so it tells the mode even while the whole window is
    // not on screen, when isVisible would answer false for both fields.
    const bool drawn = !EdtRadius->isHidden();
    if (Sender == NumRadius) {
        if (drawn)
            FTrkRadius->setPosition(NumRadius->Position());
    } else if (Sender == NumScale) {
        if (!drawn)
            FTrkRadius->setPosition(NumScale->Position());
    } else if (Sender == NumMinRad) {
        FTrkMinRad->setPosition(NumMinRad->Position());
    } else if (Sender == NumAspect) {
        FTrkAspect->setPosition(NumAspect->Position());
    } else if (Sender == NumDegree) {
        FTrkDegree->setPosition(NumDegree->Position());
    } else if (Sender == NumFlat) {
        FAirMapControl->setFlat(NumFlat->Position());
    } else if (Sender == NumAdd) {
        FAirMapControl->setAdd(NumAdd->Position());
    } else if (Sender == FTrkRadius) {
        (drawn ? NumRadius : NumScale)->setPosition(FTrkRadius->Position());
    } else if (Sender == FTrkMinRad) {
        NumMinRad->setPosition(FTrkMinRad->Position());
    } else if (Sender == FTrkAspect) {
        NumAspect->setPosition(FTrkAspect->Position());
    } else if (Sender == FTrkDegree) {
        NumDegree->setPosition(FTrkDegree->Position());
    } else if (Sender == FAirMapControl) {
        // Presses the button of the control's curve and releases the others; if the curve is not
        // among the six, none stays down. The numbers then take over the control's flat and add.
        for (size_t i = 0; i < kButtonCurves.size(); ++i)
            FCurveButtons[i]->setDown(kButtonCurves[i] == FAirMapControl->AirMap());
        NumFlat->setPosition(FAirMapControl->Flat());
        NumAdd->setPosition(FAirMapControl->Add());
    } else if (Sender == ChkAntiAlias) {
    } else {
        // A sender that matches none of the buttons either leaves known false, and OnChange is not
        // called for it.
        known = false;
        for (size_t i = 0; i < FCurveButtons.size(); ++i)
            if (Sender == FCurveButtons[i]) {
                known = true;
                // The control's own report is blocked by the flag during this call, so the button
                // is pressed here and not by the branch for FAirMapControl.
                FCurveButtons[i]->setDown(true);
                FAirMapControl->setAirMap(kButtonCurves[i]);
            }
    }
    // Lowered before OnChange, so a handler that sets values in this frame still gets the partner
    // controls updated.
    FValueUpdate = false;
    if (known && OnChange)
        OnChange(this);
}

// Swaps the radius field in pixels for the scale field in percent or back. ValueChange takes the
// mode from the hidden state set here, so call this before setting a number that should move the
// shared trackbar.
void TFramePenNibEditor::setDrawnNib(bool drawn)
{
    EdtRadius->setVisible(drawn);
    EdtScale->setVisible(!drawn);
    EdtRadius->setHidden(!drawn);
    EdtScale->setHidden(drawn);
    LblRadiusUnit->setText(drawn ? QStringLiteral("px") : QStringLiteral("%"));
}

// Loads the controls from a parameter. Null returns false and changes nothing.
bool TFramePenNibEditor::SetPaintParam(const TPaintParam *AParam)
{
    if (!AParam)
        return false;
    const TPaintParam &p = *AParam;
    setDrawnNib(!p.UseShapeImage());
    SetShapeData(p.UseShapeImage() ? p.ShapeImage() : nullptr, p.ShapeImageSize());
    // Has to follow SetShapeData, which resets the radius to 1 when there is no image. With an
    // image the number keeps its value, since GetPaintParam does not use it then.
    NumRadius->setValue(p.UseShapeImage() ? NumRadius->Value() : p.Radius());
    const SScaleRange r = nibScaleRangePercent(p.ScaleMin(), p.ScaleMax());
    // Replaces the range that SetShapeData derived from the image size with the one from the
    // parameter's own limits. A stored scale of 0.5 shows as 50.
    NumScale->SetValues(nullptr, p.ShapeImageScale() * 100, float(r.min), float(r.max));
    NumMinRad->setValue(p.MinRadius() * 100);
    NumAspect->setValue(numAspectFromAspect(p.Aspect()));
    NumDegree->setValue(p.Rotation());
    NumFlat->setValue(p.Flat() * 100);
    NumAdd->setValue(p.Add() * 100);
    FAirMapControl->setAirMap(p.AirMap());
    // Presses the matching curve button. The call also copies the control's flat and add back into
    // the numbers, so the control must hold the new ones by now, and it raises OnChange, which an
    // owner has to expect during a load.
    ValueChange(FAirMapControl);
    ChkAntiAlias->setChecked(!p.Digitize());
    BoxShape->update();
    BtnShapeRemove->setEnabled(FShapeCH != nullptr);
    return true;
}

// The reverse of SetPaintParam. Null returns false; otherwise each percentage is divided by 100,
// so a minimum radius of 50 is stored as 0.5.
bool TFramePenNibEditor::GetPaintParam(TPaintParam *AParam) const
{
    if (!AParam)
        return false;
    TPaintParam &p = *AParam;
    // Only one of radius and scale carries the size: an image is stored with radius 1 and its
    // scale, a drawn nib with its radius and scale 1. The unused one is written too, so nothing is
    // left over from the parameter's former nib.
    if (FShapeCH) {
        p.setRadius(1);
        p.setShapeImageScale(NumScale->Value() / 100);
        p.SetShapeImage(FShapeCH.get()); // stored inverted again
    } else {
        p.setRadius(NumRadius->Value());
        p.setShapeImageScale(1);
        // The cast gives the null a type, so the call goes to the same kind of argument as the
        // image above.
        p.SetShapeImage(static_cast<const TChannel *>(nullptr));
    }
    p.setMinRadius(NumMinRad->Value() / 100);
    p.setAspect(aspectFromNumAspect(NumAspect->Value()));
    p.setRotation(NumDegree->Value());
    p.setAirMap(FAirMapControl->AirMap());
    p.setFlat(NumFlat->Value() / 100);
    p.setAdd(NumAdd->Value() / 100);
    p.setDigitize(!ChkAntiAlias->isChecked());
    return true;
}

// ---- the nib picture

void TFramePenNibEditor::replaceImage(std::unique_ptr<TChannel> ch)
{
    // The picture first: a shortage leaves the frame with the nib it had.
    QImage work = workPicture(ch.get());
    // From here on the new nib counts. It must be in place before NumRadius is set, because that
    // moves the radius track, whose filters test FShapeCH.
    FShapeCH = std::move(ch);
    setDrawnNib(FShapeCH == nullptr);
    if (!FShapeCH)
        NumRadius->setValue(1);
    FWorkTC = std::move(work);
    BoxShape->update();
}

// Takes a stored nib of one byte per pixel, row after row without padding. Null data or an empty
// size removes the image and still returns true. The current scale value is passed on with the new
// range.
bool TFramePenNibEditor::SetShapeData(const uint8_t *Data, const sSize &Size)
{
    if (!Data || Size.x <= 0 || Size.y <= 0) {
        replaceImage(nullptr);
        return true;
    }
    auto ch = std::make_unique<TChannel>(Size.x, Size.y);
    // The stored form is the inverse of the one kept here: 0 becomes 255 and 200 becomes 55.
    // GetPaintParam turns it round again, so loading and storing leaves the image as it was. The
    // index is computed in size_t so that a large image does not overflow 32 bits.
    for (int32_t y = 0; y < Size.y; ++y)
        for (int32_t x = 0; x < Size.x; ++x)
            *ch->seek8(x, y) = uint8_t(255 - Data[size_t(y) * size_t(Size.x) + size_t(x)]);
    const SScaleRange r = nibScaleRangePercent(Size);
    NumScale->SetValues(nullptr, NumScale->Value(), float(r.min), float(r.max));
    replaceImage(std::move(ch));
    return true;
}

// Makes the nib from a picture by converting it to grey. Null removes the image and returns true;
// an empty picture or a failed conversion returns false before anything in the frame has changed.
bool TFramePenNibEditor::SetShapeTC(const TMTC *TC)
{
    if (!TC) {
        replaceImage(nullptr);
        return true;
    }
    if (TC->width() <= 0 || TC->height() <= 0)
        return false;
    auto ch = std::make_unique<TChannel>(TC->width(), TC->height());
    if (ch->width() != TC->width() || ch->height() != TC->height() ||
        !TC->toGrayChannel(*ch, {0, 0}, {0, 0, TC->width(), TC->height()}))
        return false;
    // The rounded range: a scale the whole-percent zoom of the stored nib can hold.
    const SScaleRange r = nibScaleRangePercent(sSize{ch->width(), ch->height()});
    // A new picture starts at 100 percent, unlike a nib from a parameter, which keeps its scale.
    NumScale->SetValues(nullptr, 100, float(r.min), float(r.max));
    replaceImage(std::move(ch));
    return true;
}

// Only a file that cannot be read brings up the warning; a picture that SetShapeTC refuses just
// returns false. In both cases the former nib, the remove button and the owner are left alone.
bool TFramePenNibEditor::LoadShapeFile(const QString &path)
{
    const std::unique_ptr<TMTC> tc = loadImageFile(path, nullptr);
    if (!tc) {
        showWarning(u8("画像ファイルを開くことができませんでした！\r    path = %1").arg(path));
        return false;
    }
    if (!SetShapeTC(tc.get()))
        return false;
    BoxShape->update();
    BtnShapeRemove->setEnabled(true);
    // Called explicitly because a new image may leave every number as it was, and then no control
    // would report the change.
    if (OnChange)
        OnChange(this);
    return true;
}

void TFramePenNibEditor::BtnShapeLoadClick()
{
    QString path;
    if (execFileDialog(path, ofGeneralImagesR, gAppProfile ? gAppProfile->loadPath : QString()))
        LoadShapeFile(path);
}

void TFramePenNibEditor::BtnShapeCreateClick()
{
    TPaper *paper = mainForm().activePaper();
    // The paper is asked for again, since the one that enabled the button may be gone. SetShapeTC
    // converts its pixels into a channel of the frame's own, so later drawing on the paper does
    // not alter the nib.
    if (!paper || !SetShapeTC(&paper->vram()))
        return;
    BoxShape->update();
    BtnShapeRemove->setEnabled(true);
    if (OnChange)
        OnChange(this);
}

void TFramePenNibEditor::BtnShapeRemoveClick()
{
    // Goes back to a drawn nib of radius 1.
    SetShapeTC(nullptr);
    BoxShape->update();
    BtnShapeRemove->setEnabled(false);
    if (OnChange)
        OnChange(this);
}

QImage TFramePenNibEditor::workPicture(const TChannel *ch) const
{
    // Leaves two pixels on each side for the border that BoxShapePaint draws. The 154 x 92 box
    // gives 150 x 88, into which a 300 x 100 nib is scaled as 150 x 50.
    const QSize inner = BoxShape->size() - QSize(4, 4);
    if (!ch || inner.width() < 1 || inner.height() < 1)
        return {};
    QImage grey(ch->width(), ch->height(), QImage::Format_Grayscale8);
    // Qt reports a failed allocation as a null image. Throwing keeps that apart from the empty
    // result for no nib, and lets replaceImage stop before it changes anything.
    if (grey.isNull())
        throw std::bad_alloc();
    // Copied row by row because QImage pads its lines to four bytes: a nib 150 wide takes 152
    // bytes a line, and one block copy would slant the picture.
    for (int32_t y = 0; y < ch->height(); ++y)
        std::memcpy(grey.scanLine(y), ch->seek8(0, y), size_t(ch->width()));
    // Qt converts and scales a large picture over its painting threads, handing out the pieces
    // one at a time: scaled on one of them, it is scaled there whole, and a shortage in the
    // middle unwinds nothing that still scales.
    QImage work = paintOnPaintThread(
        [&] { return grey.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation); });
    if (work.isNull())
        throw std::bad_alloc();
    return work;
}

void TFramePenNibEditor::rebuildWork()
{
    FWorkTC = workPicture(FShapeCH.get());
    BoxShape->update();
}

// Paints a sunken border, dark at the top and left and light at the bottom and right, with an
// outline one pixel further in. The picture starts at (2, 2) and is not centred, so the background
// shows to its right or below where the proportions differ.
void TFramePenNibEditor::BoxShapePaint(QPainter &p)
{
    const QRect r = BoxShape->rect();
    p.fillRect(r, palette().color(QPalette::Disabled, QPalette::WindowText));
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::Shadow));
    // Qt's drawRect reaches one pixel past the rectangle's width and height, hence -2 and not -1:
    // in a box 154 wide the outline runs from 1 to 152.
    p.drawRect(r.adjusted(1, 1, -2, -2));
    if (!FWorkTC.isNull())
        p.drawImage(2, 2, FWorkTC);
}

void TFramePenNibEditor::resizeEvent(QResizeEvent *ev)
{
    QWidget::resizeEvent(ev);
    // Five pixels is the smallest side that leaves one inside the border. Below that the former
    // picture is kept rather than replaced by an empty one.
    if (BoxShape && BoxShape->width() >= 5 && BoxShape->height() >= 5)
        rebuildWork();
}

void TFramePenNibEditor::DrawAirMapButton(TPaintAirMap curve, TItemButton &button,
                                          TMemoryGraphic &image)
{
    image.Clear();
    // Disabled wins over hovering, so a disabled button does not light up under the mouse.
    const TColor32 colour = !button.isEnabled() ? clGrayText32()
                            : button.underMouse() ? clHighlight32()
                                                  : clWindowText32();
    drawAirMapProfile(image, {2, 2, image.Width() - 2, image.Height() - 2}, curve, 0, 0, colour);
}
