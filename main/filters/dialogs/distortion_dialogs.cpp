/*
 * Drives the rotate, scale, polar coordinates, wave and twirl dialogs, from their controls to the
 * parameter records. SetupControls fills the controls, partly or wholly from the shared memos;
 * ControlChanged settles dependent controls and returns a code to the form base; ReadCurParam
 * turns the controls into FCurParam. On OK the base handler runs first and the values then go into
 * the memo. The repeat functions build a record from that memo with no form involved, so the units
 * and signs stored on OK must be the ones the conversions in effect_dialog_values expect.
 */
#include "filters/dialogs/distortion_dialogs.h"

#include "filters/dialogs/dialog_values.h"
#include "filters/dialogs/effect_dialog_values.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {
// A reference, not a copy: the OK handlers write through it and the repeat functions read the same
// store later.
SEffectDialogMemos &memos()
{
    return effectDialogMemos();
}

// -999..999 kept inside -180..180, the trackbar's middle at 0.
SNumFieldSpec wrappedAngleSpec(const char *caption, const char *unit)
{
    // These entry limits are wider than the wrap range set below; narrowing them to 180 would
    // leave nothing to wrap.
    SNumFieldSpec s = fieldSpec(caption, -999, 999, unit);
    s.format = QStringLiteral("%.6g");
    s.wrapMin = -180;
    s.wrapMax = 180;
    s.useCenter = true;
    return s;
}

// 180 divided by pi, for the wave memo, which keeps its phase in radians while the field shows
// degrees.
constexpr double kRadiansToDegrees = 57.295779513082320877;
} // namespace

// ---------------------------------------------------------------------------------------------
// Rotate

TFormRotate4::TFormRotate4(QWidget *owner) : TFilterRecordForm(owner)
{
    setWindowTitle(u8("回転"));
    FieldA = addNumField(this, 12, 8, wrappedAngleSpec("角度(&A)", "°"));
    ButtonR = addButton(this, 240, 100, u8("リセット(&R)"));
    fitClientHeight(130);
}

void TFormRotate4::ReadCurParam()
{
    // The order of the && matters: FltMngr is dereferenced only when Attached() is true, and
    // otherwise the record is built as unprotected.
    FCurParam = rotateRecord(FieldA.num->Value(), Attached() && filterLayerProtected(*FltMngr));
}

void TFormRotate4::SetupControls()
{
    // The remembered angle is not shown; it serves the repeat alone.
    setField(FieldA, 0);
    setPreviewChecked(memos().rotate.preview);
}

uint8_t TFormRotate4::ControlChanged(QObject *Sender)
{
    uint8_t a = 0;
    if (pairedChange(Sender, a))
        return a;
    if (Sender == ButtonR) {
        setField(FieldA, FieldA.num->ValueDefault());
        return 1;
    }
    return 0;
}

void TFormRotate4::ButtonOKClick()
{
    TFormFilter::ButtonOKClick();
    SRotateMemo &m = memos().rotate;
    // Kept with the record's sign, the opposite of the field's: 30 on screen is remembered as -30,
    // and lastRotate copies it without negating again.
    m.angle = FCurParam.data0._float;
    m.flag = FCurParam.data1.b2 != 0;
    m.byte = FCurParam.data1.b3;
    m.preview = PreviewChecked();
}

bool execRotateDialog(sFltObj2 &rec, CFlt4Core &core)
{
    return runFilterDialog<TFormRotate4>(core, rec);
}

bool makeRotateLastParam(sFltObj2 &rec, CFlt4Core &core)
{
    // Protection is asked of the core at the time of the repeat, since the layer may differ from
    // the one at the last OK. Before a first OK the memo's defaults are used and the result is
    // still true.
    rec = lastRotate(memos().rotate, filterLayerProtected(core));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scale

TFormScale4::TFormScale4(QWidget *owner) : TFilterRecordForm(owner)
{
    setWindowTitle(u8("拡大・縮小"));
    SNumFieldSpec px = fieldSpec("幅(&W)", 0, 10000, "px");
    // Only the percent boxes get a trackbar, so ControlChanged has no branch for a pixel trackbar.
    px.track = false;
    SNumFieldSpec pc = fieldSpec("", 0, 1600, "%");
    pc.format = QStringLiteral("%.6g");
    pc.useCenter = true;
    pc.center = 100;
    FieldW = addNumField(this, 12, 8, px);
    FieldWS = addNumField(this, 12, 32, pc);
    px.caption = u8("高さ(&H)");
    FieldH = addNumField(this, 12, 80, px);
    FieldHS = addNumField(this, 12, 104, pc);
    // The percent boxes open at 100 whatever the range later set.
    FieldWS.num->setValue(100);
    FieldHS.num->setValue(100);
    ChkC = addCheckBox(this, 12, 152, u8("縦横比の固定(&C)"));
    ChkH = addCheckBox(this, 12, 176, u8("左右反転(&F)"));
    ChkV = addCheckBox(this, 12, 200, u8("上下反転(&L)"));
    // Ticking the aspect changes nothing until a size changes.
    ChkC->disconnect(this);
    ButtonR = addButton(this, 240, 100, u8("リセット(&R)"));
    fitClientHeight(130);
}

void TFormScale4::ReadCurParam()
{
    // The record is built from the pixel boxes; the percent boxes reach it only through
    // WidthChanged and HeightChanged, which must keep the pixels current.
    FCurParam = scaleRecord(FieldW.num->Value(), FieldH.num->Value(), ChkH->isChecked(),
                            ChkV->isChecked(), Attached() && filterLayerProtected(*FltMngr));
}

void TFormScale4::SetupControls()
{
    const sRect &r = FltMngr->maskRect();
    FW = float(r.x1 - r.x0);
    FH = float(r.y1 - r.y0);
    // Limits one side to 1600 percent and to 10000 pixels. A side of 1000 gets min(16000, 10000) =
    // 10000 pixels and therefore 1000 percent; a side of 100 gets 1600 pixels and 1600 percent.
    // The percent limit never drops below 100, so the unchanged percentage stays within it.
    const auto setup = [](const SNumField &px, const SNumField &pc, float size) {
        const float mx = std::min(size * 1600 / 100, 10000.0f);
        px.num->SetValues(nullptr, size, 0, mx);
        px.num->setValueDefault(size);
        pc.num->setValueMax(std::clamp(mx * 100 / size, 100.0f, 1600.0f));
        pc.num->setValueDefault(100);
    };
    setup(FieldW, FieldWS, FW);
    setup(FieldH, FieldHS, FH);
    tracksFollow();
    ChkC->setChecked(memos().scale.aspect);
    setPreviewChecked(memos().scale.preview);
}

// Percent and trackbar changes are converted to pixels first and then come through here too. The
// width percent follows from x, the height percent is copied from it, and the height in pixels is
// computed last. With FW 800, FH 600 and the aspect fixed, a width of 400 gives 50 percent for
// both and a height of 300.
void TFormScale4::WidthChanged(float x)
{
    // A linked width may not ask for more percent than the height allows. With FW 100 and FH 2000
    // the height stops at 500 percent, so a width of 1000 is cut to 500 and the height becomes
    // 10000.
    if (ChkC->isChecked())
        x = std::min(x, FW * FieldHS.num->ValueMax() / 100);
    if (FieldW.num->Value() != x)
        FieldW.num->setValue(x);
    // Writing to the box that has the focus would replace what the user is still typing.
    if (!FieldWS.edit->hasFocus())
        FieldWS.num->setValue(x * 100 / FW);
    FieldWS.track->setPosition(FieldWS.num->Position());
    if (ChkC->isChecked()) {
        FieldHS.num->setValue(FieldWS.num->Value());
        FieldHS.track->setPosition(FieldHS.num->Position());
        FieldH.num->setValue(FieldHS.num->Value() * FH / 100);
    }
}

// The mirror of WidthChanged; a change to the cap or the order of steps in one belongs in the
// other, or the linked sides would behave differently.
void TFormScale4::HeightChanged(float y)
{
    if (ChkC->isChecked())
        y = std::min(y, FH * FieldWS.num->ValueMax() / 100);
    if (FieldH.num->Value() != y)
        FieldH.num->setValue(y);
    if (!FieldHS.edit->hasFocus())
        FieldHS.num->setValue(y * 100 / FH);
    FieldHS.track->setPosition(FieldHS.num->Position());
    if (ChkC->isChecked()) {
        FieldWS.num->setValue(FieldHS.num->Value());
        FieldWS.track->setPosition(FieldWS.num->Position());
        FieldW.num->setValue(FieldWS.num->Value() * FW / 100);
    }
}

// Returns 2 for a size change, 1 for a flip or the reset, and 0 for a sender it does not handle.
uint8_t TFormScale4::ControlChanged(QObject *Sender)
{
    if (Sender == FieldW.num)
        WidthChanged(FieldW.num->Value());
    else if (Sender == FieldH.num)
        HeightChanged(FieldH.num->Value());
    else if (Sender == FieldWS.num)
        WidthChanged(FieldWS.num->Value() * FW / 100);
    else if (Sender == FieldHS.num)
        HeightChanged(FieldHS.num->Value() * FH / 100);
    else if (Sender == FieldWS.track) {
        // The trackbar position goes through the percent box first, so the percentage comes from
        // the box's own mapping before it is turned into pixels.
        FieldWS.num->setPosition(FieldWS.track->Position());
        WidthChanged(FieldWS.num->Value() * FW / 100);
    } else if (Sender == FieldHS.track) {
        FieldHS.num->setPosition(FieldHS.track->Position());
        HeightChanged(FieldHS.num->Value() * FH / 100);
    } else if (Sender == ChkH || Sender == ChkV)
        return 1;
    else if (Sender == ButtonR) {
        // With the aspect ticked first, WidthChanged(FW) already brings both sides to 100 percent.
        // The cap does not cut it, because the percent limits are at least 100.
        ChkC->setChecked(true);
        ChkH->setChecked(false);
        ChkV->setChecked(false);
        WidthChanged(FW);
        HeightChanged(FH);
        return 1;
    } else
        return 0;
    return 2;
}

void TFormScale4::ButtonOKClick()
{
    TFormFilter::ButtonOKClick();
    SScaleMemo &m = memos().scale;
    // The sign carries the flip, and a percentage lets the repeat fit a rectangle of another size:
    // 50 percent flipped is kept as -50, which lastScale turns into -150 for a width of 300.
    m.widthPercent = ChkH->isChecked() ? -FieldWS.num->Value() : FieldWS.num->Value();
    m.heightPercent = ChkV->isChecked() ? -FieldHS.num->Value() : FieldHS.num->Value();
    m.aspect = ChkC->isChecked();
    m.preview = PreviewChecked();
}

bool execScaleDialog(sFltObj4 &rec, CFlt4Core &core)
{
    return runFilterDialog<TFormScale4>(core, rec);
}

bool makeScaleLastParam(sFltObj4 &rec, CFlt4Core &core)
{
    const sRect &r = core.maskRect();
    rec = lastScale(memos().scale, r.x1 - r.x0, r.y1 - r.y0, filterLayerProtected(core));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Polar coordinates

TFormPolarCoordinates4::TFormPolarCoordinates4(QWidget *owner) : TFilterRecordForm(owner)
{
    setWindowTitle(u8("極座標"));
    RadM = new QGroupBox(u8("モード"), this);
    RadM->setGeometry(kControlsLeft, kControlsTop, 208, 64);
    RadMItems = new QButtonGroup(this);
    const char *items[] = {"直交座標を極座標に(&R)", "極座標を直交座標に(&O)"};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QRadioButton(u8(items[i]), RadM);
        b->setGeometry(8, 18 + i * 20, 196, 20);
        // The ids are the mode values that go into the record and the memo, so reordering the
        // items would change what a stored mode selects.
        RadMItems->addButton(b, i);
    }
    RadMItems->button(0)->setChecked(true);
    // idClicked reports user clicks but not setChecked, so restoring the mode in SetupControls
    // raises no change through this connection.
    connect(RadMItems, &QButtonGroup::idClicked, this, [this] { ValueChange(RadM); });
    fitClientHeight(kControlsTop + 72);
}

int TFormPolarCoordinates4::ModeIndex() const
{
    // checkedId is -1 when no button is checked; that counts as mode 0.
    return std::max(RadMItems->checkedId(), 0);
}

void TFormPolarCoordinates4::setModeIndex(int i)
{
    // An id outside the group gives a null button, and the current choice stays.
    if (QAbstractButton *b = RadMItems->button(i))
        b->setChecked(true);
}

void TFormPolarCoordinates4::ReadCurParam()
{
    FCurParam = polarRecord(ModeIndex(), Attached() && filterLayerProtected(*FltMngr));
}

void TFormPolarCoordinates4::SetupControls()
{
    setModeIndex(memos().polar.mode);
    setPreviewChecked(memos().polar.preview);
}

uint8_t TFormPolarCoordinates4::ControlChanged(QObject *)
{
    return 1;
}

void TFormPolarCoordinates4::ButtonOKClick()
{
    TFormFilter::ButtonOKClick();
    memos().polar.mode = FCurParam.data0.b0;
    memos().polar.preview = PreviewChecked();
}

bool execPolarCoordinatesDialog(sFltObj2 &rec, CFlt4Core &core)
{
    return runFilterDialog<TFormPolarCoordinates4>(core, rec);
}

bool makePolarCoordinatesLastParam(sFltObj2 &rec, CFlt4Core &core)
{
    rec = lastPolar(memos().polar, filterLayerProtected(core));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Wave

TFormWave4::TFormWave4(QWidget *owner) : TFilterRecordForm(owner)
{
    setWindowTitle(u8("波"));
    FieldH = addNumField(this, kControlsLeft, kControlsTop, fieldSpec("横波の数(&U)", 1, 50));
    FieldV = addNumField(this, kControlsLeft, kControlsTop + kControlsRow,
                         fieldSpec("縦波の数(&N)", 1, 50));
    FieldO = addNumField(this, kControlsLeft, kControlsTop + 2 * kControlsRow,
                         fieldSpec("横波の強さ(&T)", 0, 100));
    FieldE = addNumField(this, kControlsLeft, kControlsTop + 3 * kControlsRow,
                         fieldSpec("縦波の強さ(&S)", 0, 100));
    FieldA = addNumField(this, kControlsLeft, kControlsTop + 4 * kControlsRow,
                         wrappedAngleSpec("位相(&H)", "°"));
    fitClientHeight(292);
}

void TFormWave4::ReadCurParam()
{
    FCurParam = waveRecord(FieldH.num->Value(), FieldV.num->Value(), FieldO.num->Value(),
                           FieldE.num->Value(), FieldA.num->Value());
}

void TFormWave4::SetupControls()
{
    const SWaveMemo &m = memos().wave;
    FieldH.num->setValue(m.hCount);
    FieldV.num->setValue(m.vCount);
    FieldO.num->setValue(m.hStrength);
    FieldE.num->setValue(m.vStrength);
    // Multiplied in double and narrowed last; a remembered 1.5708 shows as about 90.
    FieldA.num->setValue(float(double(m.phase) * kRadiansToDegrees));
    tracksFollow();
    setPreviewChecked(m.preview);
}

uint8_t TFormWave4::ControlChanged(QObject *Sender)
{
    uint8_t a = 0;
    pairedChange(Sender, a);
    return a;
}

void TFormWave4::ButtonOKClick()
{
    TFormFilter::ButtonOKClick();
    SWaveMemo &m = memos().wave;
    // These are the record's rounded bytes, so a count read as 2.5 is remembered as 3. The phase
    // below stays in radians, because lastWave copies the cells unchanged.
    m.hCount = FCurParam.data0.b0;
    m.vCount = FCurParam.data0.b1;
    m.hStrength = FCurParam.data0.b2;
    m.vStrength = FCurParam.data0.b3;
    m.phase = FCurParam.data1._float;
    m.preview = PreviewChecked();
}

bool execWaveDialog(sFltObj2 &rec, CFlt4Core &core)
{
    return runFilterDialog<TFormWave4>(core, rec);
}

// Needs no core: the record depends on the memo alone, not on layer size or protection.
bool makeWaveLastParam(sFltObj2 &rec)
{
    rec = lastWave(memos().wave);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Twirl

TFormTwirl4::TFormTwirl4(QWidget *owner) : TFilterRecordForm(owner)
{
    setWindowTitle(u8("渦巻き"));
    // No wrap range here, unlike the rotate and wave angles: a twirl of 360 degrees is not the
    // same as none.
    SNumFieldSpec s = fieldSpec("回転角(&A)", -999, 999, "°");
    s.useCenter = true;
    FieldA = addNumField(this, kControlsLeft, kControlsTop, s);
    fitClientHeight(292);
}

void TFormTwirl4::ReadCurParam()
{
    FCurParam = twirlRecord(FieldA.num->Value());
}

void TFormTwirl4::SetupControls()
{
    setField(FieldA, float(memos().twirl.angle));
    setPreviewChecked(memos().twirl.preview);
}

uint8_t TFormTwirl4::ControlChanged(QObject *Sender)
{
    uint8_t a = 0;
    pairedChange(Sender, a);
    return a;
}

void TFormTwirl4::ButtonOKClick()
{
    TFormFilter::ButtonOKClick();
    // Rounded the same way as the cell in twirlRecord, so 12.5 is both applied and repeated as 13.
    memos().twirl.angle = roundHalfAway(FieldA.num->Value());
    memos().twirl.preview = PreviewChecked();
}

bool execTwirlDialog(sFltObj2 &rec, CFlt4Core &core)
{
    return runFilterDialog<TFormTwirl4>(core, rec);
}

bool makeTwirlLastParam(sFltObj2 &rec)
{
    rec = lastTwirl(memos().twirl);
    return true;
}
