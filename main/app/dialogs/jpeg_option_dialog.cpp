/*
 * Runs the JPEG settings dialog, which shows and edits a model built on the application profile.
 * The number edits are bound to the model's numbers directly; the level list, sliders and check
 * boxes pass their changes to it and are set again by showModel when the model reports a change.
 * m_showing keeps that refresh from coming back as input. OK writes the profile, and
 * showJpegOptionDialog then hands the chosen options to the caller.
 */
#include "app/dialogs/jpeg_option_dialog.h"

#include "app/dialogs/image_size_dialog_fields.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "platform/desktop/messages.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/trackbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <new>

using namespace sizedlg;

namespace {

TNumEdit *addNumEdit(QWidget *parent, TNumMngr &num, const QRect &r)
{
    auto *edit = new TNumEdit(parent);
    edit->setGeometry(r);
    edit->setAlignment(taRightJustify);
    edit->setFormatString(QStringLiteral("%1.0f"));
    edit->setAssociate(&num);
    return edit;
}

TGraphicTrackbar *addTrack(QWidget *parent, const QRect &r)
{
    auto *track = new TGraphicTrackbar(parent);
    track->SetBounds(r.x(), r.y(), r.width(), r.height());
    return track;
}

// A small caption under a slider: left, centred on x or right-aligned at x.
void addEndLabel(QWidget *parent, const QString &text, int x, int y, Qt::Alignment align)
{
    const int w = 48;
    // x is the left edge, the centre or the right edge, depending on align: with x = 120 a centred
    // label spans 96..144, with x = 228 a right-aligned one starts at 180.
    const int left = align == Qt::AlignLeft ? x : align == Qt::AlignRight ? x - w : x - w / 2;
    QLabel *label = addLabel(parent, text, QRect(left, y, w, 14));
    label->setAlignment(align | Qt::AlignVCenter);
}

} // namespace

TFormJpegOption::TFormJpegOption(CAppProfile &profile, QWidget *owner)
    : TDialogBaseForm(owner), FModel(profile)
{
    setWindowTitle(u8("JPEG 設定"));
    setClientSize(kClientWidth, kClientHeight);
    const int left = 12, right = 228; // the sliders' span

    LabelQ = addLabel(this, u8("品質(&Q)"), QRect(left, 12, 64, 16));
    CmbC = new QComboBox(this);
    CmbC->setGeometry(80, 8, 88, 22);
    for (const char *name : kJpegLevelNames)
        CmbC->addItem(u8(name));
    LabelQ->setBuddy(CmbC);
    EditQ = addNumEdit(this, FModel.NumQ, QRect(176, 9, 52, 20));
    TrackQ = addTrack(this, QRect(left, 34, right - left, 16));
    TrackQ->setCenterLine(true);
    // Both filters change the value in place through the reference. TrackS is given none here.
    TrackQ->OnInFilter = [](QObject *, float &p) { p = TrackQInFilter(p); };
    TrackQ->OnOutFilter = [](QObject *, float &s) { s = TrackQOutFilter(s); };
    addEndLabel(this, u8("最低"), left, 50, Qt::AlignLeft);
    addEndLabel(this, u8("標準"), (left + right) / 2, 50, Qt::AlignHCenter);
    addEndLabel(this, u8("最高"), right, 50, Qt::AlignRight);

    LabelS = addLabel(this, u8("スムーズ(&S)"), QRect(left, 74, 80, 16));
    EditS = addNumEdit(this, FModel.NumS, QRect(176, 71, 52, 20));
    LabelS->setBuddy(EditS);
    TrackS = addTrack(this, QRect(left, 96, right - left, 16));
    addEndLabel(this, u8("なし"), left, 112, Qt::AlignLeft);
    addEndLabel(this, u8("最大"), right, 112, Qt::AlignRight);

    ChkG = new QCheckBox(u8("モノクロ(&G)"), this);
    ChkG->setGeometry(left, 134, 96, 18);
    ChkP = new QCheckBox(u8("プログレッシブ(&P)"), this);
    ChkP->setGeometry(112, 134, 124, 18);

    // The controls take the model's state before their handlers exist, so setting them up does not
    // feed anything back to the model.
    showModel();
    FModel.OnValueChange = [this] { showModel(); };
    // A change that arrives while showModel runs is the model's own value coming back, so this
    // handler and the ones below ignore it.
    connect(CmbC, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_showing)
            FModel.selectLevel(i);
    });
    TrackQ->OnChange = [this](QObject *) {
        if (!m_showing)
            FModel.setTrackQ(TrackQ->Position());
    };
    TrackS->OnChange = [this](QObject *) {
        if (!m_showing)
            FModel.setTrackS(TrackS->Position());
    };
    connect(ChkG, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            FModel.setGrayscale(on);
    });
    connect(ChkP, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            FModel.setProgressive(on);
    });

    setTabOrder(CmbC, EditQ);
    setTabOrder(EditQ, EditS);
    setTabOrder(EditS, ChkG);
    setTabOrder(ChkG, ChkP);
    setTabOrder(ChkP, ButtonOK);
}

void TFormJpegOption::showModel()
{
    // Qt's setters signal during the call, so the flag has to cover them all. It is cleared by
    // hand at the end: a return added in between would leave the list, sliders and boxes ignored.
    // EditQ and EditS are absent because they are bound to their numbers.
    m_showing = true;
    CmbC->setCurrentIndex(FModel.level());
    TrackQ->setPosition(FModel.trackQ());
    TrackS->setPosition(FModel.trackS());
    ChkG->setChecked(FModel.grayscale());
    ChkP->setChecked(FModel.progressive());
    m_showing = false;
}

void TFormJpegOption::ButtonOKClick()
{
    TDialogBaseForm::ButtonOKClick(); // commits a number still being typed
    // This is the form's only call that writes the profile, and it comes second so that the last
    // typed number is included.
    FModel.writeProfile();
}

// value is output only: the dialog starts from the profile, not from what the caller passes in. It
// stays untouched unless the dialog ends with OK.
bool showJpegOptionDialog(TJpegSaveOption &value)
{
    if (!gAppProfile)
        return false;
    try {
        auto form = std::make_unique<TFormJpegOption>(*gAppProfile);
        if (doShowModal(*form) != kavrin::mrOk)
            return false;
        value = form->model().CurValue();
        return true;
    } catch (const std::bad_alloc &) {
        // The dialog could not be had: nothing is done, and the person is told why.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}
