/*
 * Builds and runs two small number dialogs, one for a maximum width and height and one for the
 * number of log lines shown. In the size dialog each number model is tied to an edit field and a
 * track bar, and ValueChange carries a change from model to bar or back. The show functions load
 * the caller's values, run the dialog modally and write rounded results back only on OK.
 */
#include "windows/toolform/size_count_dialogs.h"

#include "platform/desktop/messages.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Adding a half and truncating rounds positive values to the nearest whole: 143.5 gives 144 and
// 143.4 gives 143.
int32_t roundedValue(const TNumMngr &m)
{
    return int32_t(std::trunc(double(m.Value()) + 0.5));
}

} // namespace

// ---- TFormForce

TFormForce::TFormForce(QWidget *owner) : TDialogBaseForm(owner)
{
    setWindowTitle(u8("最大サイズの指定"));
    setClientSize(320, 96);

    // Each row holds the addresses of the form's members, so one loop can build both rows and fill
    // in the pointers.
    struct SRow
    {
        const char *caption;
        int top;
        QLabel **label;
        TNumEdit **edit;
        TNumMngr **model;
        TPaintBox **box;
    };
    const SRow rows[] = {{"幅(&W)", 12, &LblWidth, &EdtWidth, &NumWidth, &BoxWidth},
                         {"高さ(&H)", 52, &LblHeight, &EdtHeight, &NumHeight, &BoxHeight}};
    for (const SRow &r : rows) {
        auto *m = new TNumMngr(this);
        m->loadRange(16, 256, 16);
        m->beginLoading();
        m->setValueCenter(144);
        m->endLoading();
        m->Amount = 1;
        *r.model = m;
        auto *label = new QLabel(u8(r.caption), this);
        label->setGeometry(12, r.top + 2, 56, 16);
        auto *edit = new TNumEdit(this);
        edit->setGeometry(72, r.top, 48, 20);
        edit->setAlignment(taRightJustify);
        edit->setFormatString(QStringLiteral("%1.0f"));
        edit->setAssociate(m);
        // The buddy makes the label's mnemonic, such as Alt+W, move the focus to the field.
        label->setBuddy(edit);
        (new QLabel(QStringLiteral("px"), this))->setGeometry(124, r.top + 2, 24, 16);
        auto *box = new TPaintBox(this);
        box->setGeometry(12, r.top + 22, 148, 12);
        box->hide(); // a placeholder: the track bar takes its rectangle
        *r.label = label;
        *r.edit = edit;
        *r.box = box;
    }

    for (auto [box, track] : {std::pair{BoxWidth, &TrkWidth}, std::pair{BoxHeight, &TrkHeight}}) {
        auto *t = new TGraphicTrackbar(box->parentWidget());
        const QRect g = box->geometry();
        t->SetBounds(g.x(), g.y(), g.width(), g.height());
        t->OnChange = [this](QObject *s) { ValueChange(s); };
        *track = t;
    }
    // The models are hooked up only once both bars exist; the two calls below then bring the bars
    // to the models' starting positions.
    NumWidth->OnChange = [this](QObject *s) { ValueChange(s); };
    NumHeight->OnChange = [this](QObject *s) { ValueChange(s); };
    ValueChange(NumWidth);
    ValueChange(NumHeight);
    setTabOrder(EdtWidth, EdtHeight);
    setTabOrder(EdtHeight, ButtonOK);
}

TFormForce::~TFormForce()
{
    // The track bars go before the form, so that no change of theirs reaches a half-gone form.
    delete TrkWidth;
    delete TrkHeight;
    TrkWidth = TrkHeight = nullptr;
}

void TFormForce::ValueChange(QObject *Sender)
{
    // Setting the other control reports a change in turn, and the flag stops that from bouncing
    // back. The null tests cover construction, while only one bar exists.
    if (FChanging || !TrkWidth || !TrkHeight)
        return;
    FChanging = true;
    // The destructor clears the flag however the function is left, so a later change is never
    // blocked.
    struct SReset
    {
        bool &flag;
        ~SReset() { flag = false; }
    } reset{FChanging};
    if (Sender == NumWidth)
        TrkWidth->setPosition(NumWidth->Position());
    else if (Sender == NumHeight)
        TrkHeight->setPosition(NumHeight->Position());
    else if (Sender == TrkWidth)
        NumWidth->setPosition(TrkWidth->Position());
    else if (Sender == TrkHeight)
        NumHeight->setPosition(TrkHeight->Position());
}

bool showMaxSizeDialog(sSize &size)
{
    // Cancelling leaves size untouched.
    TFormForce dialog;
    dialog.NumWidth->setValue(float(size.x));
    dialog.NumHeight->setValue(float(size.y));
    if (doShowModal(dialog) != kavrin::mrOk)
        return false;
    size = {roundedValue(*dialog.NumWidth), roundedValue(*dialog.NumHeight)};
    return true;
}

// ---- TFormLogCount

TFormLogCount::TFormLogCount(QWidget *owner)
    : TFormValue(owner, [](TFormValue &f) {
          // The set-up is handed to the base constructor as a function, so the constructor's own
          // body stays empty.
          f.setWindowTitle(u8("ログの表示数"));
          f.StaticValue->setText(u8("表示数(&L)"));
          f.StaticValueUnit->setText(u8("行"));
          f.EdtValue->setFormatString(QStringLiteral("%1.0f"));
          f.NumValue->loadRange(0, 50, 10);
          f.NumValue->beginLoading();
          f.NumValue->setValueCenter(25);
          f.NumValue->endLoading();
      })
{
}

bool showLogCountDialog(int32_t &count)
{
    TFormLogCount dialog;
    // The limits repeat the 0 to 50 given to loadRange above; change both together.
    dialog.NumValue->SetValues(nullptr, float(count), 0, 50);
    if (doShowModal(dialog) != kavrin::mrOk)
        return false;
    count = dialog.roundedValue();
    return true;
}
