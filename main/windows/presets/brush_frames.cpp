/*
 * Builds two editing panes, brush settings and stroke options, that load their controls from a
 * TPaintParam with SetPaintParam and write them back with GetPaintParam. Between those calls the
 * controls hold the state, and every number that has a track bar is kept level with it by
 * ValueChange, which then tells the owner through OnChange. A flag held during that mirroring
 * stops the two partners from answering each other. In the brush pane the paint mode comes from
 * whichever drop-down is active, and it decides the effect captions, the effects that are enabled
 * and the built-in icon. The icon is kept as a full copy plus a scaled picture for display, and a
 * separate flag tells the user's own icon from the mode's.
 */
#include "windows/presets/brush_frames.h"

#include "core/codec/image_codec.h"
#include "core/image/canvas.h"
#include "core/profile/app_profile.h"
#include "document/files/file_types.h"
#include "paint/brush/paint_modes.h"
#include "paint/brush/paint_param.h"
#include "paint/presets/method_icons.h"
#include "platform/desktop/messages.h"
#include "platform/system/paint_threads.h"
#include "ui/controls/pressure_gamma.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "ui/graphics/glyph_manager.h"
#include "windows/presets/editor_layout.h"
#include "windows/presets/editor_models.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <new>

namespace {

using editor_layout::label;
using editor_layout::u8;

TNumEdit *field(QWidget *parent, TNumMngr *num, const char *format, int x, int y)
{
    return editor_layout::field(parent, num, format, x, y, 48);
}

TqZGlyphLabel *glyphLabel(QWidget *parent, TqZGlyphType g, int x, int y)
{
    auto *l = new TqZGlyphLabel(parent);
    l->setGlyphType(g);
    l->SetBounds(x, y, 16, 16);
    return l;
}

// The image boxes' sunken frame, filled with the grey of disabled text.
void paintSunkenBox(QPainter &p, const QWidget &box)
{
    const QRect r = box.rect();
    const QPalette &pal = box.palette();
    p.fillRect(r, pal.color(QPalette::Disabled, QPalette::WindowText));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(pal.color(QPalette::Shadow));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence -2 and not -1. In the 88 by 64 icon box this ring runs from x = 1 to 86, just inside
    // the outer lines at 0 and 87, and leaves 84 by 60 pixels for the picture.
    p.drawRect(r.adjusted(1, 1, -2, -2));
}

// An entry's place here is its drop-down index, which CurrentPaintMode and SetPaintParam exchange
// with the paint mode tables. Reordering the captions alone would make them name other modes.
const char *const kPM4Items[kPM4TypeCount] = {
    "鉛筆 - 4互換",   "消しゴム - 4互換", "透明水彩 - 4互換", "エアーブラシ - 4互換", "ぼかし - 4互換",
    "指先 - 4互換",   "のばし - 4互換",   "焼き込み - 4互換", "覆い焼き - 4互換"};
const char *const kPM5Items[kPM5TypeCount] = {"鉛筆", "消しゴム", "透明水彩", "エアーブラシ"};

} // namespace

// ==== the brush settings

TFramePenMtdEditor::TFramePenMtdEditor(QWidget *parent) : QWidget(parent)
{
    resize(352, 384);
    buildGeneralGroup();
    buildBrushGroup();
    buildPressureGroup();
    PM4CmbType->setCurrentIndex(0);
    PM5CmbType->setCurrentIndex(0);
    // The version-5 drop-down sits in the version-4 one's place and is the one shown at first.
    PM5CmbType->setGeometry(PM4CmbType->geometry());
    PM4CmbType->hide();
    FActiveCmbType = PM5CmbType;
    // Nothing has mirrored the starting values yet, so each sender is run once by hand to place
    // the bars and fill in the effect captions and the icon. FActiveCmbType has to be set before
    // this, because the mode is read through it.
    for (QObject *s : std::initializer_list<QObject *>{PM4CmbType, PM5CmbType, NumDensity,
                                                       NumSpace, NumEffect[0], NumEffect[1],
                                                       NumEffect[2]})
        ValueChange(s);
}

// Sets the flag that makes ValueChange return at once, so a control that still notifies during
// teardown reaches neither its partner nor the owner.
TFramePenMtdEditor::~TFramePenMtdEditor()
{
    FDestroying = true;
}

TNumMngr *TFramePenMtdEditor::number(float lo, float hi, float value)
{
    return editor_layout::number(this, lo, hi, value, [this](QObject *s) { ValueChange(s); });
}

// Makes a bar that reports to ValueChange. It gets no range here: ValueChange copies Position()
// between bar and number unchanged, so both have to use the same position scale.
TGraphicTrackbar *TFramePenMtdEditor::track(QWidget *parent, int x, int y)
{
    auto *t = new TGraphicTrackbar(parent);
    t->SetBounds(x, y, 144, 12);
    t->OnChange = [this](QObject *s) { ValueChange(s); };
    return t;
}

void TFramePenMtdEditor::buildGeneralGroup()
{
    GrpGeneral = new QGroupBox(u8("一般"), this);
    GrpGeneral->setGeometry(0, 0, 352, 150);
    EdtName = new QLineEdit(GrpGeneral);
    EdtName->setGeometry(84, 18, 252, 20);
    label(GrpGeneral, "名前(&N)", 16, 20, 64)->setBuddy(EdtName);
    connect(EdtName, &QLineEdit::textChanged, this, [this] { ValueChange(EdtName); });

    auto combo = [this](const char *const *items, int n) {
        auto *c = new QComboBox(GrpGeneral);
        c->setGeometry(84, 44, 180, 22);
        for (int i = 0; i < n; ++i)
            c->addItem(u8(items[i]));
        // Connected only after the items are in, because the first item added to an empty combo
        // box becomes current and emits the signal. ValueChange would then reach effect controls
        // that are not built yet.
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { ValueChange(c); });
        return c;
    };
    PM4CmbType = combo(kPM4Items, kPM4TypeCount);
    PM5CmbType = combo(kPM5Items, kPM5TypeCount);
    label(GrpGeneral, "種類(&T)", 16, 47, 64)->setBuddy(PM5CmbType);

    label(GrpGeneral, "アイコン", 16, 76, 64);
    BoxIcon = new TPaintBox(GrpGeneral);
    BoxIcon->setGeometry(84, 74, 88, 64);
    BoxIcon->OnPaint = [this](QPainter &p) { BoxIconPaint(p); };
    BtnIconLoad = new QPushButton(u8("読み込み(&I)..."), GrpGeneral);
    BtnIconLoad->setGeometry(184, 74, 152, 20);
    BtnIconRemove = new QPushButton(u8("取り込み解除(&R)"), GrpGeneral);
    BtnIconRemove->setGeometry(184, 100, 152, 20);
    BtnIconRemove->setEnabled(false);
    connect(BtnIconLoad, &QPushButton::clicked, this, [this] { BtnIconLoadClick(); });
    connect(BtnIconRemove, &QPushButton::clicked, this, [this] { BtnIconRemoveClick(); });
}

void TFramePenMtdEditor::buildBrushGroup()
{
    GrpBrush = new QGroupBox(u8("ブラシ"), this);
    GrpBrush->setGeometry(0, 156, 352, 152);
    NumDensity = number(1, 100, 100);
    NumSpace = number(1, 200, 10);
    for (auto &n : NumEffect)
        n = number(0, 100, 50);

    // One row each: glyph, caption, field, unit, track bar.
    auto row = [this](int y, const char *caption, TNumMngr *num, const char *unit, QLabel **stat,
                      TNumEdit **edit, TGraphicTrackbar **trk) {
        *edit = field(GrpBrush, num, "%1.0f", 120, y);
        *stat = label(GrpBrush, caption, 28, y + 2, 90);
        (*stat)->setBuddy(*edit);
        if (unit)
            label(GrpBrush, unit, 172, y + 2, 16);
        *trk = track(GrpBrush, 192, y + 4);
    };
    // The density and spacing captions never change, so their pointers are dropped. The effect
    // captions are kept in StaticEffect because UpdateModeControls rewrites them for each mode.
    QLabel *unused = nullptr;
    FLblDensity = glyphLabel(GrpBrush, TqZGlyphType::qgDensity, 8, 20);
    row(18, "濃度(&O)", NumDensity, "%", &unused, &EdtDensity, &FTrkDensity);
    FLblSpace = glyphLabel(GrpBrush, TqZGlyphType::qgBrushSpace, 8, 46);
    row(44, "間隔(&S)", NumSpace, "%", &unused, &EdtSpace, &FTrkSpace);
    const char *effects[3] = {"効果1(&1)", "効果2(&2)", "効果3(&3)"};
    for (size_t i = 0; i < 3; ++i) {
        // Continues the 26-pixel pitch of the rows at 18 and 44, giving 70, 96 and 122.
        const int y = 70 + 26 * int(i);
        FLblEffect[i] = glyphLabel(GrpBrush, TqZGlyphType::qgDensity, 8, y + 2);
        row(y, effects[i], NumEffect[i], nullptr, &StaticEffect[i], &EdtEffect[i], &FTrkEffect[i]);
    }
}

void TFramePenMtdEditor::buildPressureGroup()
{
    GrpPressure = new QGroupBox(u8("筆圧"), this);
    GrpPressure->setGeometry(0, 312, 352, 68);
    NumGamma = number(0.05f, 6, 1);
    NumGamma->beginLoading();
    NumGamma->setValueDefault(0);
    // The middle of the range 0.05 to 6 would be 3.025, so the centre is set explicitly to 1, the
    // value the field starts with.
    NumGamma->setValueCenter(1);
    NumGamma->endLoading();
    NumGamma->Amount = 0.1f;
    NumGamma->AmountLow = 0.01f;
    NumGamma->AmountHigh = 0.05f;
    NumGamma->UseCenter = true;
    FPrsGamma = new TPressureGamma(GrpPressure);
    FPrsGamma->SetBounds(16, 16, 40, 40);
    FPrsGamma->OnChange = [this](QObject *s) { ValueChange(s); };
    EdtPrsGamma = field(GrpPressure, NumGamma, "%1.2f", 120, 26);
    label(GrpPressure, "ガンマ(&G)", 64, 28, 54)->setBuddy(EdtPrsGamma);
    FLblPrsDensity = glyphLabel(GrpPressure, TqZGlyphType::qgPrsDensity, 180, 18);
    FLblPrsRadius = glyphLabel(GrpPressure, TqZGlyphType::qgPrsRadius, 180, 42);
    ChkPrsDensity = new QCheckBox(u8("濃度変化有効(&P)"), GrpPressure);
    ChkPrsDensity->setGeometry(200, 17, 144, 18);
    ChkPrsRadius = new QCheckBox(u8("サイズ変化有効(&Z)"), GrpPressure);
    ChkPrsRadius->setGeometry(200, 41, 144, 18);
    // clicked is emitted for the user's clicks but not for setChecked, so loading a brush does not
    // report these two boxes as edits.
    connect(ChkPrsDensity, &QCheckBox::clicked, this, [this] { ValueChange(ChkPrsDensity); });
    connect(ChkPrsRadius, &QCheckBox::clicked, this, [this] { ValueChange(ChkPrsRadius); });
}

// ---- values

void TFramePenMtdEditor::ValueChange(QObject *Sender)
{
    // Moving a partner control below calls back into this method, and the flag ends that second
    // call here. A new density thus moves its bar once and reaches OnChange once, instead of
    // bouncing between the two.
    if (FValueUpdate || FDestroying)
        return;
    FValueUpdate = true;
    // Stays true for the name and the two check boxes, which have no partner to update but must
    // still be reported.
    bool known = true;
    if (Sender == PM4CmbType || Sender == PM5CmbType) {
        UpdateModeControls();
        BoxIcon->update();
    } else if (Sender == NumDensity) {
        FTrkDensity->setPosition(NumDensity->Position());
    } else if (Sender == NumSpace) {
        FTrkSpace->setPosition(NumSpace->Position());
    } else if (Sender == FTrkDensity) {
        NumDensity->setPosition(FTrkDensity->Position());
    } else if (Sender == FTrkSpace) {
        NumSpace->setPosition(FTrkSpace->Position());
    } else if (Sender == NumGamma) {
        FPrsGamma->setGamma(NumGamma->Value());
    } else if (Sender == FPrsGamma) {
        NumGamma->setValue(FPrsGamma->Gamma());
    } else if (Sender == EdtName || Sender == ChkPrsDensity || Sender == ChkPrsRadius) {
    } else {
        // Only the effect rows remain. A sender that matches none of them is not reported to the
        // owner.
        known = false;
        for (size_t i = 0; i < 3; ++i)
            if (Sender == NumEffect[i]) {
                FTrkEffect[i]->setPosition(NumEffect[i]->Position());
                known = true;
            } else if (Sender == FTrkEffect[i]) {
                NumEffect[i]->setPosition(FTrkEffect[i]->Position());
                known = true;
            }
    }
    // Released before OnChange, so controls set by the owner's handler still update their
    // partners. Such changes also report again, so a handler that writes back needs a guard of its
    // own.
    FValueUpdate = false;
    if (known && OnChange)
        OnChange(this);
}

TPaintMode TFramePenMtdEditor::CurrentPaintMode() const
{
    // Decided by the stored pointer and not by isVisible(), which is false for both drop-downs
    // whenever the frame itself is hidden.
    const TBrushTypeList list =
        FActiveCmbType == PM4CmbType ? TBrushTypeList::PM4 : TBrushTypeList::PM5;
    // The list's pencil is the starting value and stands if the lookup leaves the mode unwritten.
    TPaintMode mode = list == TBrushTypeList::PM4 ? TPaintMode::pmPencil4 : TPaintMode::pmPencil5;
    ::CurrentPaintMode(list, FActiveCmbType->currentIndex(), mode);
    return mode;
}

// Brings everything that depends on the mode into line with the active drop-down. A user's icon
// survives a change of mode, while a built-in one is replaced by the new mode's.
void TFramePenMtdEditor::UpdateModeControls()
{
    const TPaintMode mode = CurrentPaintMode();
    const TqZGlyphType glyph = paintModeToGlyphType(mode);
    if (!FUserIcon)
        setIconTC(getPaintModeIcon(mode));
    const std::array<bool, 3> on = supportedEffects(mode);
    for (size_t i = 0; i < 3; ++i) {
        FLblEffect[i]->setGlyphType(glyph);
        // Adds the shortcut digit to the mode's own caption, so the first effect ends in "(&1)"
        // and answers to Alt+1.
        StaticEffect[i]->setText(getEffectLabel(mode, int(i)) + QStringLiteral("(&%1)").arg(int(i) + 1));
        FLblEffect[i]->SetEnabled(on[i]);
        StaticEffect[i]->setEnabled(on[i]);
        EdtEffect[i]->setEnabled(on[i]);
        FTrkEffect[i]->SetEnabled(on[i]);
    }
    BtnIconRemove->setEnabled(FUserIcon);
}

// Loads a brush into the controls. True means only that a brush was given: for one the drop-downs
// cannot show, the controls still hold the previous brush, and GetPaintParam would return that
// one's values. Name and type changes made here also reach OnChange, so the owner must not take
// them for user edits.
bool TFramePenMtdEditor::SetPaintParam(const TPaintParam *AParam)
{
    if (!AParam)
        return false;
    const TPaintParam &p = *AParam;
    TBrushTypeList list{};
    int item = 0;
    // The older engines' brushes have no place in either drop-down: the frame stays as it is.
    if (isLegacyPaintLevel(p.PaintLevel()) || !paintModeTypeItem(p.Mode(), list, item))
        return true;
    QComboBox *shown = list == TBrushTypeList::PM5 ? PM5CmbType : PM4CmbType;
    QComboBox *hidden = shown == PM5CmbType ? PM4CmbType : PM5CmbType;
    hidden->hide();
    shown->show();
    // Must precede setCurrentIndex, whose signal runs UpdateModeControls and reads the mode
    // through this pointer.
    FActiveCmbType = shown;
    shown->setCurrentIndex(item);
    EdtName->setText(p.ItemName());
    // The brush holds fractions and the fields show percent: 0.35 appears as 35, and GetPaintParam
    // divides by 100 again.
    NumDensity->setValue(p.Density() * 100);
    NumSpace->setValue(p.Space() * 100);
    NumEffect[0]->setValue(p.Effect1());
    NumEffect[1]->setValue(p.Effect2());
    NumEffect[2]->setValue(p.Effect3());
    NumGamma->setValue(p.PrsGamma());
    ChkPrsDensity->setChecked(p.PrsDensity());
    ChkPrsRadius->setChecked(p.PrsRadius());
    setIconTC(p.IconImage());
    FUserIcon = p.UserIcon();
    // Called explicitly because an unchanged index emits no signal, and because an earlier signal
    // would have run with the previous brush's FUserIcon.
    UpdateModeControls();
    BoxIcon->update();
    return true;
}

bool TFramePenMtdEditor::GetPaintParam(TPaintParam *AParam) const
{
    if (!AParam)
        return false;
    TPaintParam &p = *AParam;
    const TPaintMode mode = CurrentPaintMode();
    // Comes before the setters, since a reset after them could undo what they wrote. An effect the
    // mode does not support keeps its default here instead of taking the number left in its
    // disabled field.
    p.SetDefaultParam(mode);
    p.setItemName(EdtName->text());
    p.setDensity(NumDensity->Value() / 100);
    p.setSpace(NumSpace->Value() / 100);
    const std::array<bool, 3> on = supportedEffects(mode);
    if (on[0])
        p.setEffect1(NumEffect[0]->Value());
    if (on[1])
        p.setEffect2(NumEffect[1]->Value());
    if (on[2])
        p.setEffect3(NumEffect[2]->Value());
    p.setPrsGamma(NumGamma->Value());
    p.setPrsDensity(ChkPrsDensity->isChecked());
    p.setPrsRadius(ChkPrsRadius->isChecked());
    // A built-in icon is passed as null, so the brush does not receive a copy of it as its own.
    p.SetIconImage(FUserIcon ? FIconTC.get() : nullptr);
    return true;
}

// ---- the icon

void TFramePenMtdEditor::setIconTC(const TMTC *Value)
{
    if (Value == FIconTC.get())
        return;
    if (!Value) {
        FIconTC.reset(); // the display copy keeps its pixels
        return;
    }
    // Everything is had first: a shortage leaves the frame with the icon it showed.
    auto icon = std::make_unique<TMTC>(*Value);
    // A usable source whose copy is not usable is treated as a memory shortage.
    if (Value->isEnable() && !icon->isEnable())
        throw std::bad_alloc();
    // Takes off the two-pixel frame on each side, leaving 84 by 60. A 200 by 100 picture is scaled
    // by 0.42 to 84 by 42, keeping its proportions.
    const QSize inner = BoxIcon->size() - QSize(4, 4);
    const QImage view = icon->imageView();
    QImage work;
    if (!view.isNull() && !inner.isEmpty()) {
        // Qt scales a large picture over its painting threads, handing out the pieces one at a
        // time: scaled on one of them, it is scaled there whole, and a shortage in the middle
        // unwinds nothing that still scales.
        work = paintOnPaintThread(
            [&] { return view.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation); });
        // Neither the source nor the target size is empty at this point, so a null result means
        // the scaling failed.
        if (work.isNull())
            throw std::bad_alloc();
    }
    // Both members change only after the last step that can throw, so the icon and its display
    // copy stay a matching pair.
    FIconTC = std::move(icon);
    FWorkTC = std::move(work);
}

// Follows an icon change that came from no control with a ValueChange path: refreshes the remove
// button through UpdateModeControls, repaints the box and notifies the owner.
void TFramePenMtdEditor::iconChanged()
{
    UpdateModeControls();
    BoxIcon->update();
    if (OnChange)
        OnChange(this);
}

bool TFramePenMtdEditor::LoadIconFile(const QString &path)
{
    const std::unique_ptr<TMTC> tc = loadImageFile(path, nullptr);
    if (!tc) {
        showWarning(u8("画像ファイルを開くことができませんでした！\r    path = %1").arg(path));
        return false;
    }
    // setIconTC makes its own copy, so the loaded image may be freed on return. The flag is set
    // afterwards, so an exception leaves both the old icon and its flag.
    setIconTC(tc.get());
    FUserIcon = true;
    iconChanged();
    return true;
}

void TFramePenMtdEditor::BtnIconLoadClick()
{
    QString path;
    if (execFileDialog(path, ofGeneralImagesR, gAppProfile ? gAppProfile->loadPath : QString()))
        LoadIconFile(path);
}

void TFramePenMtdEditor::BtnIconRemoveClick()
{
    setIconTC(getPaintModeIcon(CurrentPaintMode()));
    FUserIcon = false;
    iconChanged();
}

void TFramePenMtdEditor::BoxIconPaint(QPainter &p)
{
    paintSunkenBox(p, *BoxIcon);
    // Both tests are needed: setIconTC(nullptr) drops the icon but leaves FWorkTC filled, and an
    // icon without pixels leaves FWorkTC null.
    if (FIconTC && !FWorkTC.isNull())
        p.drawImage(2, 2, FWorkTC);
}

// ==== the stroke options

TFrameStrokeOpt::TFrameStrokeOpt(QWidget *parent) : QWidget(parent)
{
    resize(352, 384);
    GroupInterpolate = new QGroupBox(u8("補正"), this);
    GroupInterpolate->setGeometry(0, 0, 352, 68);
    NumSmoothLevel = new TNumMngr(this);
    NumSmoothLevel->beginLoading();
    NumSmoothLevel->setValueMin(0);
    NumSmoothLevel->setValueMax(24);
    NumSmoothLevel->setValueDefault(2);
    NumSmoothLevel->setValue(2);
    NumSmoothLevel->endLoading();
    // Assigned after the starting values, so setting those does not run ValueChange while the bar
    // does not exist yet. The bar is therefore aligned by hand below.
    NumSmoothLevel->OnChange = [this](QObject *s) { ValueChange(s); };
    EdtSmoothLevel = field(GroupInterpolate, NumSmoothLevel, "%1.0f", 120, 16);
    StaticSmoothLevel = label(GroupInterpolate, "手ぶれ補正(&S)", 16, 18, 100);
    StaticSmoothLevel->setBuddy(EdtSmoothLevel);
    FTrkSmoothLevel = new TGraphicTrackbar(GroupInterpolate);
    FTrkSmoothLevel->SetBounds(16, 40, 152, 12);
    FTrkSmoothLevel->OnChange = [this](QObject *s) { ValueChange(s); };
    FTrkSmoothLevel->setPosition(NumSmoothLevel->Position());
    CheckInterpolate = new QCheckBox(u8("曲線補間(&I)"), GroupInterpolate);
    CheckInterpolate->setGeometry(192, 28, 144, 18);
    connect(CheckInterpolate, &QCheckBox::clicked, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

TFrameStrokeOpt::~TFrameStrokeOpt()
{
    FDestroying = true;
}

// Mirrors the smoothing number and its bar under the same kind of guard as the brush frame, but
// reports to the owner whatever the sender was.
void TFrameStrokeOpt::ValueChange(QObject *Sender)
{
    if (FValueUpdate || FDestroying)
        return;
    FValueUpdate = true;
    if (Sender == NumSmoothLevel)
        FTrkSmoothLevel->setPosition(NumSmoothLevel->Position());
    else if (Sender == FTrkSmoothLevel)
        NumSmoothLevel->setPosition(FTrkSmoothLevel->Position());
    FValueUpdate = false;
    if (OnChange)
        OnChange(this);
}

bool TFrameStrokeOpt::SetPaintParam(const TPaintParam *AParam)
{
    if (!AParam)
        return false;
    NumSmoothLevel->setValue(float(AParam->SmoothLevel()));
    FTrkSmoothLevel->setPosition(NumSmoothLevel->Position());
    // The box knows two states: any type other than itBSpline shows as unchecked, and
    // GetPaintParam then writes itLinear.
    CheckInterpolate->setChecked(AParam->InterpolateType() == TInterpolateType::itBSpline);
    return true;
}

bool TFrameStrokeOpt::GetPaintParam(TPaintParam *AParam) const
{
    if (!AParam)
        return false;
    AParam->setSmoothLevel(smoothLevelFromNumber(NumSmoothLevel->Value()));
    AParam->setInterpolateType(CheckInterpolate->isChecked() ? TInterpolateType::itBSpline
                                                             : TInterpolateType::itLinear);
    return true;
}

// Disabling also clears the level and the check box, and enabling does not bring them back. Call
// SetPaintParam after enabling to show the brush's values again; a GetPaintParam while disabled
// reads the cleared ones.
void TFrameStrokeOpt::SetControlEnabled(bool enable)
{
    if (!enable) {
        NumSmoothLevel->setValue(0);
        CheckInterpolate->setChecked(false);
    }
    CheckInterpolate->setEnabled(enable);
    FTrkSmoothLevel->SetEnabled(enable);
    StaticSmoothLevel->setEnabled(enable);
}
