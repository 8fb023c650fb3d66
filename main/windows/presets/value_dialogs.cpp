/*
 * Builds a dialog around one number model and runs it modally for a split count or a selection
 * radius. The field is associated with the model, while the track bar is tied to it by two
 * handlers that copy positions across under one shared flag. The ask functions write the caller's
 * number only after OK, so a cancelled dialog leaves it as it was. The two resize commands share
 * one routine that checks the document's edit gate before any dialog opens, then asks and runs the
 * operation inside the error reporter.
 */
#include "windows/presets/value_dialogs.h"

#include "document/edit/edit_ops.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/selection/selection_grow.h"
#include "platform/desktop/messages.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <exception>
#include <new>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

// ---- TFormValue

TFormValue::TFormValue(QWidget *owner) : TFormValue(owner, TSetup{}) {}

TFormValue::TFormValue(QWidget *owner, const TSetup &setup) : TDialogBaseForm(owner)
{
    setWindowTitle(u8("数値入力"));
    setClientSize(296, 68);

    NumValue = new TNumMngr(this);
    NumValue->beginLoading();
    NumValue->setValueMin(0);
    NumValue->setValueMax(255);
    NumValue->endLoading();
    NumValue->Amount = 1;

    StaticValue = new QLabel(u8("値(&V)"), this);
    StaticValue->setGeometry(16, 20, 90, 16);
    EdtValue = new TNumEdit(this);
    EdtValue->setGeometry(112, 16, 48, 20);
    EdtValue->setAlignment(taRightJustify);
    EdtValue->setFormatString(QStringLiteral("%1.5g"));
    EdtValue->setAssociate(NumValue);
    StaticValue->setBuddy(EdtValue);
    StaticValueUnit = new QLabel(u8("%"), this);
    StaticValueUnit->setGeometry(164, 20, 24, 16);
    BoxValue = new TPaintBox(this);
    BoxValue->setGeometry(16, 42, 160, 12);
    BoxValue->hide(); // a placeholder: the track bar takes its rectangle

    // No change handler is installed yet, so the hook can load a range without reaching the track
    // bar, which does not exist at this point.
    if (setup)
        setup(*this);

    // The parent is taken from the box, so the box's geometry, copied below, is in the right
    // coordinates even if the hook moved it to another parent.
    TrackValue = new TGraphicTrackbar(BoxValue->parentWidget());
    const QRect box = BoxValue->geometry();
    TrackValue->SetBounds(box.x(), box.y(), box.width(), box.height());
    TrackValue->OnChange = [this](QObject *) { TrackValueChange(); };
    NumValue->OnChange = [this](QObject *) { NumValueChange(); };
    // The handlers were attached after the range was loaded, so this first copy to the track bar
    // has to be made by hand.
    NumValueChange();
    setTabOrder(EdtValue, ButtonOK);
}

int TFormValue::roundedValue() const
{
    // Adding a half and cutting the fraction rounds halves up for the positive ranges used here:
    // 2.5 gives 3 and 2.4 gives 2.
    return static_cast<int>(std::trunc(double(NumValue->Value()) + 0.5));
}

void TFormValue::NumValueChange()
{
    // The flag stops the echo: if writing the track bar raises its own change event,
    // TrackValueChange returns at once instead of writing back.
    if (!TrackValue || m_syncing)
        return;
    m_syncing = true;
    TrackValue->setPosition(NumValue->Position());
    m_syncing = false;
}

void TFormValue::TrackValueChange()
{
    if (m_syncing)
        return;
    m_syncing = true;
    NumValue->setPosition(TrackValue->Position());
    m_syncing = false;
}

// ---- derived dialogs

TFormSplit::TFormSplit(QWidget *owner)
    : TFormValue(owner, [](TFormValue &f) {
          // The hook runs inside the base constructor, before the derived part exists, so it may
          // touch base members only.
          f.setWindowTitle(u8("分割"));
          f.StaticValue->setText(u8("分割数(&D)"));
          f.StaticValueUnit->setText(u8("個"));
          f.EdtValue->setFormatString(QStringLiteral("%1.0f"));
          f.NumValue->loadRange(2, 16, 2);
      })
{
}

TFormSelExt::TFormSelExt(QWidget *owner)
    : TFormValue(owner, [](TFormValue &f) {
          f.setWindowTitle(u8("選択範囲の拡張"));
          f.StaticValueUnit->setText(u8("px"));
          f.EdtValue->setFormatString(QStringLiteral("%1.0f"));
          f.NumValue->loadRange(1, kSelectionGrowMax, 1);
      })
{
}

bool askSplitCount(int &ACount, int AMax, QWidget *owner)
{
    if (AMax < 2)
        return false; // the range 2 .. AMax would be empty
    TFormSplit dialog(owner);
    // The limit is only ever lowered: AMax 5 gives 2 to 5, while AMax 40 leaves the upper end at
    // 16.
    if (AMax < dialog.NumValue->ValueMax())
        dialog.NumValue->setValueMax(float(AMax));
    if (doShowModal(dialog) != kavrin::mrOk)
        return false;
    ACount = dialog.roundedValue();
    return true;
}

namespace {

bool askSelectionRadius(int &n, const char *caption)
{
    TFormSelExt dialog;
    // Replaces the title set by the hook, which lets grow and shrink share one dialog class.
    dialog.setWindowTitle(u8(caption));
    dialog.NumValue->setValue(float(n));
    if (doShowModal(dialog) != kavrin::mrOk)
        return false;
    n = dialog.roundedValue();
    return true;
}

using TResizeOp = bool (*)(TPaper &, int32_t, int32_t, int32_t, int32_t, bool);

bool selectionResizeCmd(TPaper &paper, int32_t index, int32_t maskIndex, bool grow)
{
    IPaperOwner *dw = paper.owner();
    // A paper without an owner has no gate and goes straight to the question.
    if (dw && !dw->canAcceptEditCmd(true, false, true))
        return false;
    return runReportingErrors([&] {
        // The radius starts at 1 on each command; the last answer is not remembered.
        int n = 1;
        if (grow ? !askSelectionGrow(n) : !askSelectionShrink(n))
            return false;
        const TResizeOp op = grow ? growSelection : shrinkSelection;
        return op(paper, index, maskIndex, n, 0, true);
    });
}

} // namespace

bool askSelectionGrow(int &n)
{
    return askSelectionRadius(n, "選択範囲の拡張");
}

bool askSelectionShrink(int &n)
{
    return askSelectionRadius(n, "選択範囲の縮小");
}

bool expandSelectionCmd(TPaper &paper, TFlowImage *, int32_t index, int32_t maskIndex)
{
    return selectionResizeCmd(paper, index, maskIndex, true);
}

bool shrinkSelectionCmd(TPaper &paper, TFlowImage *, int32_t index, int32_t maskIndex)
{
    return selectionResizeCmd(paper, index, maskIndex, false);
}
