/*
 * Builds the print preview dialog around a placement model and runs it. The number fields are
 * bound to the model's numbers, so an edit reaches the model, which works out size and offset and
 * calls back through OnRedraw and OnStateChange; the form then repaints the preview and sets its
 * check boxes. The preview is kept in two bitmaps: FImage holds the page on its background, FWork
 * the print area as FOnDrawWork painted it, and BoxPreviewPaint merges them. Callers go through
 * runPrintDialog, which hooks FOnDrawWork before prepare, because prepare already draws.
 */
#include "app/dialogs/print_dialog.h"

#include "app/dialogs/dialog_paint_box.h"
#include "document/edit/edit_ops.h"
#include "platform/desktop/messages.h"
#include "ui/fields/edit_boxes.h"
#include "ui/graphics/appearance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>

#include <initializer_list>
#include <memory>
#include <new>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The closing result of BtnEnd, beside mrOk for the print button. runPrintDialog hands it on to
// its caller, so the number is part of that function's contract.
constexpr int kResultKeep = 8;
constexpr int kImagePanelTop = 280;

// The position of an entry is its meaning: unitOfIndex casts the list index straight to TUnitType,
// so this array and the next must keep the order of that enum and end with mm.
const char *const kLengthUnits[] = {"dot", "inch", "cm", "mm"};
const char *const kImageUnits[] = {"pixel", "inch", "cm", "mm"};
// Index 1 selects psmLogical and index 0 psmPhysical in the CmbScale handler.
const char *const kScaleModes[] = {"%", "論理 %"};

QLabel *label(QWidget *parent, const QString &text, const QRect &r,
              Qt::Alignment align = Qt::AlignLeft)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// N is deduced from the array, so the list cannot run past its entries. The starting index is set
// here, before a caller can connect to the box, so filling it runs no handler.
template <size_t N>
QComboBox *unitList(QWidget *parent, const char *const (&items)[N], const QRect &r, int index)
{
    auto *c = new QComboBox(parent);
    c->setGeometry(r);
    for (const char *item : items)
        c->addItem(u8(item));
    c->setCurrentIndex(index);
    return c;
}

// Binds the field to num by address. The number belongs to the model and has to stay where it is
// for as long as the field is bound.
TNumEdit *numEdit(QWidget *parent, TNumMngr &num, const QRect &r, const QString &format)
{
    auto *e = new TNumEdit(parent);
    e->setGeometry(r);
    e->setAlignment(taRightJustify);
    e->setFormatString(format);
    e->setAssociate(&num);
    return e;
}

QFrame *panel(QWidget *parent, const QRect &r)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    f->setGeometry(r);
    return f;
}

// A check box laid over its panel's top edge, as a group's caption.
QCheckBox *captionCheck(QWidget *parent, const char *caption, int x, int y)
{
    auto *c = new QCheckBox(u8(caption), parent);
    // The filled background hides the stretch of panel frame that runs behind the caption.
    c->setAutoFillBackground(true);
    c->adjustSize();
    c->move(x, y);
    c->setFixedHeight(16);
    return c;
}

// An index of -1, which a combo box gives when nothing is selected, and an index past mm both come
// out as utmm.
TUnitType unitOfIndex(int index)
{
    return index >= 0 && index <= int(utmm) ? TUnitType(index) : utmm;
}

} // namespace

TFormPrint::TFormPrint(QWidget *owner) : TDialogBaseForm(owner)
{
    setWindowTitle(u8("印刷プレビュー"));
    setClientSize(kClientWidth, kHeightBoth);
    ButtonOK->setText(u8("印刷"));
    BtnEnd = new QPushButton(u8("設定終了(&D)"), this);
    BtnEnd->setGeometry(kClientWidth - 104, 72, 88, 20);
    connect(BtnEnd, &QPushButton::clicked, this, [this] {
        // done comes last, so the dialog closes with kResultKeep whatever result the OK handling
        // may have set.
        ButtonOKClick();
        done(kResultKeep);
    });

    FImage.setColor(clBtnFace32());
    FImage.SetSize(kPrintPreviewSize, kPrintPreviewSize);
    FWork.SetSize(kPrintPreviewSize, kPrintPreviewSize);
    BoxPreview = new TDialogPaintBox(this);
    BoxPreview->setGeometry(8, 8, kPrintPreviewSize, kPrintPreviewSize);
    BoxPreview->OnPaint = [this](QPainter &p) { BoxPreviewPaint(p); };
    BoxPreview->OnMouseDown = [this](QMouseEvent &e) {
        if (e.button() == Qt::LeftButton)
            FModel.BoxPreviewMouseDown(e.position().toPoint());
    };
    BoxPreview->OnMouseMove = [this](QMouseEvent &e) {
        // A move event has no button of its own in Qt, so the held buttons are tested here, where
        // press and release test button().
        if (e.buttons() & Qt::LeftButton)
            FModel.BoxPreviewMouseMove(e.position().toPoint());
    };
    BoxPreview->OnMouseUp = [this](QMouseEvent &e) {
        if (e.button() == Qt::LeftButton)
            FModel.BoxPreviewMouseUp();
    };

    createSizePanel();
    createInfoPanels();
    // The callbacks are hooked once the panels exist, because showState writes to their widgets.
    // The calls below then bring the fresh form in line with the model before prepare has run.
    FModel.OnRedraw = [this] { drawWork(); };
    FModel.OnStateChange = [this] { showState(); };
    showState();
    ChkInfoClick();
    refreshPrinter();
}

void TFormPrint::createSizePanel()
{
    ChkAutoSize = new QCheckBox(u8("自動サイズ調整(&F)"), this);
    ChkAutoSize->setGeometry(264, 8, 220, 18);
    PnlSize = panel(this, QRect(264, 30, 224, 166));
    const QString mm = printEditFormat(utmm);
    // One row of the size panel. The pointers to members let the loop store the widgets it makes
    // in the form's own fields.
    struct SRow
    {
        const char *caption;
        int y;
        QLabel *TFormPrint::*label;
        TNumMngr *num;
        TNumEdit *TFormPrint::*edit;
        QComboBox *TFormPrint::*list;
    };
    const SRow rows[] = {
        {"左(&L)", 8, &TFormPrint::LblX, &FModel.NumX, &TFormPrint::EdtX, &TFormPrint::CmbX},
        {"上(&O)", 34, &TFormPrint::LblY, &FModel.NumY, &TFormPrint::EdtY, &TFormPrint::CmbY},
        {"幅(&W)", 84, &TFormPrint::LblW, &FModel.NumW, &TFormPrint::EdtW, &TFormPrint::CmbW},
        {"高さ(&H)", 110, &TFormPrint::LblH, &FModel.NumH, &TFormPrint::EdtH, &TFormPrint::CmbH},
    };
    for (const SRow &r : rows) {
        this->*r.label = label(PnlSize, u8(r.caption), QRect(8, r.y + 2, 50, 16));
        TNumEdit *edit = this->*r.edit = numEdit(PnlSize, *r.num, QRect(60, r.y, 72, 20), mm);
        QComboBox *list = this->*r.list =
            unitList(PnlSize, kLengthUnits, QRect(136, r.y - 1, 80, 22), int(utmm));
        TNumMngr *num = r.num;
        // The handler outlives rows, so it captures copies of the field and number pointers and
        // not the row.
        connect(list, &QComboBox::currentIndexChanged, this, [this, edit, num](int i) {
            const TUnitType unit = unitOfIndex(i);
            // The format changes before the number does, so that the converted value is written
            // with the new unit's decimals.
            edit->setFormatString(printEditFormat(unit));
            FModel.setPositionUnit(*num, unit);
            num->UpdateAssociates(nullptr);
        });
    }
    ChkCenter = new QCheckBox(u8("中央に配置(&C)"), PnlSize);
    ChkCenter->setGeometry(8, 60, 200, 18);
    LblScale = label(PnlSize, u8("比率(&S)"), QRect(8, 138, 50, 16));
    EdtScale = numEdit(PnlSize, FModel.NumScale, QRect(60, 136, 72, 20), mm);
    CmbScale = unitList(PnlSize, kScaleModes, QRect(136, 135, 80, 22), 0);
    connect(CmbScale, &QComboBox::currentIndexChanged, this, [this](int i) {
        FModel.setScaleMode(i == 1 ? psmLogical : psmPhysical);
    });

    ChkRepeat = new QCheckBox(u8("繰返し(&R)"), this);
    ChkRepeat->setGeometry(264, 204, 120, 18);
    const QString whole = QStringLiteral("%1.0f");
    LblRepeatX = label(this, u8("横(&Z)"), QRect(272, 230, 32, 16));
    EdtRepeatX = numEdit(this, FModel.NumRepeatX, QRect(304, 228, 40, 20), whole);
    LblRepeatY = label(this, u8("縦(&V)"), QRect(376, 230, 32, 16));
    EdtRepeatY = numEdit(this, FModel.NumRepeatY, QRect(408, 228, 40, 20), whole);
    LblRepeatX->setBuddy(EdtRepeatX);
    LblRepeatY->setBuddy(EdtRepeatY);
    label(this, u8("回"), QRect(348, 230, 16, 16))->setBuddy(EdtRepeatX);
    label(this, u8("回"), QRect(452, 230, 16, 16))->setBuddy(EdtRepeatY);

    // showState sets this box too, and setChecked emits toggled when the state changes. FShowing
    // tells the two cases apart, so that a state the model has just reported is not sent back to
    // it as a user's change. The two boxes below follow the same rule.
    connect(ChkAutoSize, &QCheckBox::toggled, this, [this](bool on) {
        if (!FShowing)
            FModel.setAutoSize(on);
    });
    connect(ChkCenter, &QCheckBox::toggled, this, [this](bool on) {
        if (!FShowing)
            FModel.setCenter(on);
    });
    connect(ChkRepeat, &QCheckBox::toggled, this, [this](bool on) {
        if (!FShowing)
            FModel.setRepeat(on);
    });
}

void TFormPrint::createInfoPanels()
{
    const int width = kClientWidth - 16;
    PnlImage = panel(this, QRect(8, kImagePanelTop, width, 48));
    ChkImage = captionCheck(this, "画像の情報(&M)", 16, kImagePanelTop - 8);
    // The & in a label's text works as a shortcut through its buddy, so the caption is tied to the
    // unit list, the one control in this pair that takes the focus.
    label(PnlImage, u8("幅(&I)"), QRect(12, 20, 40, 16))
        ->setBuddy(CmbImageW = unitList(PnlImage, kImageUnits, QRect(120, 16, 72, 22), 3));
    LblImageW = label(PnlImage, QString(), QRect(52, 20, 64, 16), Qt::AlignRight);
    label(PnlImage, u8("高さ(&E)"), QRect(204, 20, 44, 16))
        ->setBuddy(CmbImageH = unitList(PnlImage, kImageUnits, QRect(316, 16, 72, 22), 3));
    LblImageH = label(PnlImage, QString(), QRect(248, 20, 64, 16), Qt::AlignRight);
    LblPPI = label(PnlImage, QString(), QRect(400, 20, 60, 16), Qt::AlignRight);
    label(PnlImage, QStringLiteral("dpi"), QRect(464, 20, 30, 16));

    PnlPrinter = panel(this, QRect(8, 336, width, 104));
    ChkPrinter = captionCheck(this, "プリンタの情報(&P)", 16, 328);
    label(PnlPrinter, u8("プリンタ"), QRect(12, 14, 60, 16));
    LblPrinterName = label(PnlPrinter, QString(), QRect(76, 14, 380, 16));
    label(PnlPrinter, u8("サイズ"), QRect(12, 34, 60, 16));
    LblPaperSize = label(PnlPrinter, QString(), QRect(76, 34, 160, 16));
    LblPaperC = label(PnlPrinter, QString(), QRect(248, 34, 80, 16));
    LblOrientation = label(PnlPrinter, QString(), QRect(336, 34, 80, 16));
    label(PnlPrinter, u8("幅(&T)"), QRect(12, 58, 40, 16))
        ->setBuddy(CmbPaperW = unitList(PnlPrinter, kLengthUnits, QRect(120, 54, 72, 22), 3));
    LblPaperW = label(PnlPrinter, QString(), QRect(52, 58, 64, 16), Qt::AlignRight);
    label(PnlPrinter, u8("高さ(&G)"), QRect(204, 58, 44, 16))
        ->setBuddy(CmbPaperH = unitList(PnlPrinter, kLengthUnits, QRect(316, 54, 72, 22), 3));
    LblPaperH = label(PnlPrinter, QString(), QRect(248, 58, 64, 16), Qt::AlignRight);
    label(PnlPrinter, u8("横解像度"), QRect(12, 82, 60, 16));
    LblDpiX = label(PnlPrinter, QString(), QRect(76, 82, 40, 16), Qt::AlignRight);
    label(PnlPrinter, QStringLiteral("dpi"), QRect(120, 82, 30, 16));
    label(PnlPrinter, u8("縦解像度"), QRect(204, 82, 60, 16));
    LblDpiY = label(PnlPrinter, QString(), QRect(268, 82, 40, 16), Qt::AlignRight);
    label(PnlPrinter, QStringLiteral("dpi"), QRect(312, 82, 30, 16));
    BtnSetup = new QPushButton(u8("用紙設定(&A)..."), PnlPrinter);
    BtnSetup->setGeometry(width - 116, 76, 104, 22);
    connect(BtnSetup, &QPushButton::clicked, this, [this] { BtnSetupClick(); });

    // Both boxes are ticked before they are connected, so ChkInfoClick does not run on a
    // half-built form; the constructor calls it afterwards.
    ChkImage->setChecked(true);
    ChkPrinter->setChecked(true);
    for (QCheckBox *c : {ChkImage, ChkPrinter}) {
        // The captions overlap the top 8 pixels of their panels and have to stay in front of them.
        c->raise();
        connect(c, &QCheckBox::toggled, this, [this] { ChkInfoClick(); });
    }
    for (QComboBox *c : {CmbImageW, CmbImageH})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { showImageInfo(); });
    for (QComboBox *c : {CmbPaperW, CmbPaperH})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { showPrinterInfo(); });
}

// Keeps BtnEnd 104 pixels from the right edge, where the constructor put it: at a width of 600 it
// stands at x 496.
void TFormPrint::resizeEvent(QResizeEvent *ev)
{
    TDialogBaseForm::resizeEvent(ev);
    BtnEnd->move(width() - 104, BtnEnd->y());
}

// Copies the model's three switches to the check boxes and locks the fields they rule out. The
// model turns centring on together with automatic size, so the left and top fields are then locked
// as well.
void TFormPrint::showState()
{
    FShowing = true;
    const bool autoSize = FModel.FAuto, centre = FModel.FCenter, repeat = FModel.FRepeat;
    ChkAutoSize->setChecked(autoSize);
    ChkCenter->setChecked(centre);
    ChkRepeat->setChecked(repeat);
    for (QWidget *w : std::initializer_list<QWidget *>{ChkCenter, EdtW, EdtH, EdtScale})
        w->setEnabled(!autoSize);
    EdtX->setEnabled(!centre);
    EdtY->setEnabled(!centre);
    for (QWidget *w : std::initializer_list<QWidget *>{LblRepeatX, LblRepeatY, EdtRepeatX,
                                                        EdtRepeatY})
        w->setEnabled(repeat);
    // The captions lead to what can be changed: the unit lists while the fields are locked.
    LblW->setBuddy(autoSize ? static_cast<QWidget *>(CmbW) : EdtW);
    LblH->setBuddy(autoSize ? static_cast<QWidget *>(CmbH) : EdtH);
    LblScale->setBuddy(autoSize ? static_cast<QWidget *>(CmbScale) : EdtScale);
    LblX->setBuddy(centre ? static_cast<QWidget *>(CmbX) : EdtX);
    LblY->setBuddy(centre ? static_cast<QWidget *>(CmbY) : EdtY);
    FShowing = false;
}

// Folds or opens the two information panels. A folded panel keeps 14 pixels, so folding the image
// panel (48 to 14) lifts the printer group by 34: 328 to 294 and 336 to 302. The client heights
// follow the same sums: 448 - 34 = 414 with the printer panel alone, 448 - 90 = 358 with the image
// panel alone, 324 with neither. A changed panel height has to be carried through to these
// numbers.
void TFormPrint::ChkInfoClick()
{
    const bool image = ChkImage->isChecked(), printer = ChkPrinter->isChecked();
    PnlImage->resize(PnlImage->width(), image ? 48 : 14);
    ChkPrinter->move(ChkPrinter->x(), image ? 328 : 294);
    PnlPrinter->setGeometry(PnlPrinter->x(), image ? 336 : 302, PnlPrinter->width(),
                            printer ? 104 : 14);
    PnlImage->setEnabled(image);
    PnlPrinter->setEnabled(printer);
    const int height = image ? (printer ? kHeightBoth : kHeightImage)
                             : (printer ? kHeightPrinter : kHeightNone);
    setClientSize(kClientWidth, height);
}

// The labels and the page are redrawn on failure too. The model then still holds the last printer
// data it accepted, so that is what they show.
bool TFormPrint::refreshPrinter()
{
    const bool ok = FModel.refreshPrinter();
    showPrinterInfo();
    drawPaper();
    return ok;
}

// On success the model has already called showState and drawWork by the time it returns. drawPaper
// still has to follow, because the page may have a new shape, and it ends by painting the print
// area again.
bool TFormPrint::prepare(const TPrintValue &value, sSize size, int32_t ppi)
{
    const bool ok = FModel.prepare(value, size, ppi);
    showImageInfo();
    showPrinterInfo();
    drawPaper();
    return ok;
}

void TFormPrint::showImageInfo()
{
    // Without a positive resolution the pixels cannot be turned into a length, so the labels keep
    // their text.
    if (FModel.FImagePPI <= 0)
        return;
    LblImageW->setText(FModel.imageSizeText(false, unitOfIndex(CmbImageW->currentIndex())));
    LblImageH->setText(FModel.imageSizeText(true, unitOfIndex(CmbImageH->currentIndex())));
    LblPPI->setText(QString::number(FModel.FImagePPI));
}

void TFormPrint::showPrinterInfo()
{
    const TPrinterInfo &info = FModel.FPrinterInfo;
    LblPrinterName->setText(info.DeviceName);
    LblPaperSize->setText(info.FormName);
    // The paper size is held in dots and needs a resolution to become a length; the other labels
    // do not depend on it.
    if (info.DPI.width() > 0 && info.DPI.height() > 0) {
        LblPaperW->setText(FModel.paperSizeText(false, unitOfIndex(CmbPaperW->currentIndex())));
        LblPaperH->setText(FModel.paperSizeText(true, unitOfIndex(CmbPaperH->currentIndex())));
    }
    LblDpiX->setText(QString::number(info.DPI.width()));
    LblDpiY->setText(QString::number(info.DPI.height()));
    // A colour value other than 1 or 2 leaves the label empty.
    LblPaperC->setText(info.Color == 1 ? u8("グレー") : info.Color == 2 ? u8("カラー") : QString());
    LblOrientation->setText(info.Orientation == TPrinterOrientation::poLandscape ? u8("横位置")
                                                                                 : u8("縦位置"));
}

// Renders the part of the preview that stays put during a drag: a bevel two pixels wide round the
// box, then the page with a black outline and a white inside. Changes to the placement go through
// drawWork alone.
void TFormPrint::drawPaper()
{
    FImage.Clear();
    const sRect box{0, 0, kPrintPreviewSize, kPrintPreviewSize};
    FImage.DrawRectangle(box, 1, clBtnShadow32(), clBtnHighlight32(), blendCopy, blendCopy);
    FImage.DrawRectangle({1, 1, box.x1 - 1, box.y1 - 1}, 1, cl3DDkShadow32(), cl3DLight32(),
                         blendCopy, blendCopy);
    // This sets FInnerRect, which the white fill below uses, so it has to run first.
    FModel.layoutPreview();
    const sRect page = FModel.paperRect();
    FImage.DrawRectangle(page, 1, clBlack32, blendCopy, blendCopy);
    FImage.FillRectangle(FModel.FInnerRect, clWhite32, blendCopy, blendCopy);
    drawWork();
}

// Has the caller's painter draw the print area into FWork, in the same coordinates as FImage. The
// rectangle spans the whole block of repeated copies, and the column and row counts go along so
// that the painter can divide it.
void TFormPrint::drawWork()
{
    if (!FModel.FPrepared)
        return;
    FModel.layoutPreview();
    const sRect r = FModel.FWorkRect;
    FWork.Clear();
    if (FOnDrawWork)
        FOnDrawWork(this, FWork, r, sSize{FModel.repeatX(), FModel.repeatY()},
                    FModel.drawQuality());
    // The print area is opaque whatever the painter left, and framed just outside.
    FWork.FillRectangle(r, clBlack32, blendKeep, blendCopy);
    FWork.DrawRectangle({r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1}, 1, clHighlight32(), blendCopy,
                        blendCopy);
    BoxPreview->update();
}

void TFormPrint::BoxPreviewPaint(QPainter &painter)
{
    if (!BoxPreview->isVisible())
        return;
    const sRect &in = FModel.FInnerRect;
    // FImage still holds the print area from the last paint. The page is made white again first,
    // or a dragged area would leave its earlier positions behind.
    FImage.FillRectangle(in, clWhite32, blendCopy, blendKeep);
    // Copying just the inner page rectangle cuts off whatever part of the print area hangs over
    // the page's edge.
    FImage.BlendImage(in.x0, in.y0, in.x1 - in.x0, in.y1 - in.y0, FWork, in.x0, in.y0, blendNormal,
                      blendKeep);
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

// Lets the user change the page setup and carries the placement over. It is stored first, while
// the old resolution is still known, because offsets are kept in dots: 10 mm is 100 dots at 254
// dpi but 200 at 508. prepare then works the dots out again for the new page. A dismissed setup
// dialog leaves the placement as it was.
void TFormPrint::BtnSetupClick()
{
    TPrintValue value;
    if (!FModel.storeValue(value))
        return;
    QPageSetupDialog dialog(&currentPrinter(), this);
    if (doShowModal(dialog) != QDialog::Accepted)
        return;
    refreshPrinter();
    prepare(value, FModel.FImageSize, FModel.FImagePPI);
}

int32_t runPrintDialog(TPrintValue &value, const sSize &size, int32_t ppi,
                       const TFormPrintDrawEvent &onDrawWork)
{
    constexpr int32_t cancelled = kavrin::mrCancel;
    // Asked before the form is built, so that no dialog appears without a printer. The answer
    // itself is not used further; prepare queries the printer again.
    TPrinterInfo probe;
    if (!dialogPrinterInfo(probe))
        return cancelled;
    // The form lives inside the try block, so by the time the handler shows its warning the form
    // has been destroyed and its memory given back.
    try {
        auto form = std::make_unique<TFormPrint>();
        form->FOnDrawWork = onDrawWork;
        if (!form->prepare(value, size, ppi))
            return cancelled;
        const int result = doShowModal(*form);
        if (result != kavrin::mrOk && result != kResultKeep)
            return cancelled;
        // storeValue fills a copy, and value is assigned after it has succeeded, so a failure
        // leaves the caller's placement untouched.
        TPrintValue stored = value;
        if (!form->storeValue(stored))
            return cancelled;
        value = stored;
        return result;
    } catch (const std::bad_alloc &) {
        // The dialog could not be had: nothing is done, and the person is told why.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return cancelled;
    }
}
