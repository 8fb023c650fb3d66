// The print dialog ("印刷プレビュー"): the image placed on the printer's page, automatically fitted
// or sized and positioned by hand, repeated in columns and rows, with a preview of the page in
// which the print area can be dragged. Its arithmetic is the model's (print_dialog_model.h); the
// form shows the model and hands the user's changes to it.
#pragma once

#include "app/dialogs/print_dialog_model.h"
#include "ui/forms/base_forms.h"
#include "ui/graphics/memory_graphic.h"
#include "windows/shell_host.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TDialogPaintBox;
class TNumEdit;

class TFormPrint : public TDialogBaseForm
{
  public:
    explicit TFormPrint(QWidget *owner = nullptr);

    CPrintDialogModel &model() { return FModel; }
    bool prepare(const TPrintValue &value, sSize size, int32_t ppi);
    bool storeValue(TPrintValue &value) const { return FModel.storeValue(value); }
    // The printer's facts anew: the scale's ranges, the printer labels and the page.
    bool refreshPrinter();

    const TMemoryGraphic &Image() const { return FImage; }
    const TMemoryGraphic &Work() const { return FWork; }

    // The preview's painter (the document window's); quality 1 while the user drags, else 4.
    TFormPrintDrawEvent FOnDrawWork;

    static constexpr int kClientWidth = 600;
    // The client heights with both information panels, the image's only, the printer's only,
    // and neither.
    static constexpr int kHeightBoth = 448, kHeightImage = 358, kHeightPrinter = 414,
                         kHeightNone = 324;

    TDialogPaintBox *BoxPreview = nullptr;
    QPushButton *BtnEnd = nullptr;
    QCheckBox *ChkAutoSize = nullptr;
    QFrame *PnlSize = nullptr;
    QLabel *LblX = nullptr, *LblY = nullptr, *LblW = nullptr, *LblH = nullptr,
           *LblScale = nullptr;
    TNumEdit *EdtX = nullptr, *EdtY = nullptr, *EdtW = nullptr, *EdtH = nullptr,
             *EdtScale = nullptr;
    QComboBox *CmbX = nullptr, *CmbY = nullptr, *CmbW = nullptr, *CmbH = nullptr,
              *CmbScale = nullptr;
    QCheckBox *ChkCenter = nullptr;
    QCheckBox *ChkRepeat = nullptr;
    QLabel *LblRepeatX = nullptr, *LblRepeatY = nullptr;
    TNumEdit *EdtRepeatX = nullptr, *EdtRepeatY = nullptr;

    QCheckBox *ChkImage = nullptr;
    QFrame *PnlImage = nullptr;
    QLabel *LblImageW = nullptr, *LblImageH = nullptr, *LblPPI = nullptr;
    QComboBox *CmbImageW = nullptr, *CmbImageH = nullptr;

    QCheckBox *ChkPrinter = nullptr;
    QFrame *PnlPrinter = nullptr;
    QLabel *LblPrinterName = nullptr, *LblPaperSize = nullptr, *LblPaperW = nullptr,
           *LblPaperH = nullptr, *LblDpiX = nullptr, *LblDpiY = nullptr, *LblPaperC = nullptr,
           *LblOrientation = nullptr;
    QComboBox *CmbPaperW = nullptr, *CmbPaperH = nullptr;
    QPushButton *BtnSetup = nullptr;

    void ChkInfoClick();
    void BtnSetupClick();

  protected:
    void resizeEvent(QResizeEvent *ev) override;

  private:
    void createSizePanel();
    void createInfoPanels();
    void showState();
    void showImageInfo();
    void showPrinterInfo();
    void drawPaper();
    void drawWork();
    void BoxPreviewPaint(QPainter &painter);

    // Goes before the form's children; its numbers let go of the fields bound to them.
    CPrintDialogModel FModel;
    TMemoryGraphic FImage, FWork;
    bool FShowing = false;
};

// The print dialog for a size x ppi image over value's placement: 1 print, 8 keep the placement
// without printing (value holds it on both), 2 cancelled, no printer, an image that cannot be
// placed or a placement that cannot be stored (value untouched).
int32_t runPrintDialog(TPrintValue &value, const sSize &size, int32_t ppi,
                       const TFormPrintDrawEvent &onDrawWork);
