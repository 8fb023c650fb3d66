// The preferences dialog ("環境設定"): four pages of the profile's user preferences, chosen from
// a list at the left. OK writes every control back into the profile; Cancel leaves it as it was.
// The conversions between controls and profile fields are the free functions below, so that
// they can be checked without a window.
#pragma once

#include "document/files/file_types.h"
#include "ui/fields/num_mngr.h"
#include "ui/forms/base_forms.h"

#include <QString>

#include <array>
#include <cstdint>

class CAppProfile;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDrawWindow;
class TGraphicTrackbar;
class TNumEdit;
class TPickerColorCell;

// The grid opacity field's value for the alpha byte of GridColor: alpha * 100 / 255 (0 shows 0).
float gridOpacityPercent(uint8_t alpha);
// The alpha byte for an opacity in percent: Trunc(value * 255 / 100 + 0.5), within 0..255.
uint8_t gridOpacityAlpha(float percent);
// What a typed set file becomes in the profile: an extension the kind does not accept is
// replaced by the kind's default one (added when there is none); the result only when that file
// exists, else empty.
QString storedSetFile(const QString &typed, TOpenFilterType kind);

class TFormPreference : public TDialogBaseForm
{
  public:
    explicit TFormPreference(CAppProfile &profile, QWidget *owner = nullptr);

    // The controls from the profile, and back; both answer true.
    bool LoadProfile();
    bool SaveProfile();
    // The defaults into the controls; nothing is stored before OK. The opacity keeps its value.
    void BtnInitializeClick();
    // Shows page index (0..3) and selects it in the list.
    void showPage(int index);
    int currentPage() const;

    static constexpr int kPageCount = 4;

    QListWidget *LstPage = nullptr;
    std::array<QWidget *, kPageCount> Pages{};
    QPushButton *BtnInitialize = nullptr;

    // Page 1: tools and palettes.
    QCheckBox *ChkShortCut = nullptr;
    QComboBox *CmbMButtonProc = nullptr;
    TNumMngr NumUndo;
    TNumEdit *EdtUndo = nullptr;
    TGraphicTrackbar *TrkUndo = nullptr;
    QCheckBox *ChkRightButton = nullptr, *ChkUseGrabCtrl = nullptr, *ChkToolFindNext = nullptr,
              *ChkDrawToolAutoSave = nullptr, *ChkAutoFreeHand = nullptr, *ChkExColor = nullptr,
              *ChkGrabToolDblClk = nullptr, *ChkZoomToolDblClk = nullptr,
              *ChkVerticalPopup = nullptr;

    // Page 2: cursors and grid.
    QRadioButton *RadDrawCursorS = nullptr, *RadDrawCursorP = nullptr;
    QLineEdit *EdtCursorPath = nullptr;
    QPushButton *BtnCursorPath = nullptr;
    QCheckBox *ChkBrushGhost = nullptr, *ChkGhostCenter = nullptr;
    QRadioButton *RadOtherCursorT = nullptr, *RadOtherCursorE = nullptr;
    TNumMngr NumGridX, NumGridY, NumGridOpaque;
    TNumEdit *EdtGridX = nullptr, *EdtGridY = nullptr, *EdtGridOpaque = nullptr;
    TGraphicTrackbar *TrkGridX = nullptr, *TrkGridY = nullptr, *TrkGridOpaque = nullptr;
    TPickerColorCell *CelGrid = nullptr;

    // Page 3: canvas and saving.
    QCheckBox *ChkDispScrollBar = nullptr, *ChkDispFullPath = nullptr,
              *ChkUseAutoScroll = nullptr, *ChkForceDisp = nullptr, *ChkAutoSize = nullptr,
              *ChkAutoSizeOnlyEvent = nullptr, *ChkAutoSizeOnlyZoomOut = nullptr,
              *ChkPlayAntiOff = nullptr, *ChkSaveConfirm = nullptr, *ChkPriorityFilePath = nullptr,
              *ChkImageIOOtherPath = nullptr;
    QComboBox *CmbPSD = nullptr;

    // Page 4: the start files.
    std::array<QGroupBox *, 5> GrpSetFiles{};
    QLineEdit *EdtPMT = nullptr, *EdtPSH = nullptr, *EdtOPL = nullptr, *EdtOGS = nullptr,
              *EdtOTS = nullptr;
    QPushButton *BtnPMT = nullptr, *BtnPSH = nullptr, *BtnOPL = nullptr, *BtnOGS = nullptr,
                *BtnOTS = nullptr;
    QCheckBox *ChkUseLastFile = nullptr;
    QComboBox *CmbSaveAsQuit = nullptr;

  protected:
    void ButtonOKClick() override;
    void resizeEvent(QResizeEvent *ev) override;

  private:
    void createPage1(QWidget *page);
    void createPage2(QWidget *page);
    void createPage3(QWidget *page);
    void createPage4(QWidget *page);
    // A trackbar that moves num and follows it.
    TGraphicTrackbar *pairTrackbar(QWidget *parent, TNumMngr &num, const QRect &r);
    void placeButtons();
    void updateEnabling();
    void browseSetFile(QLineEdit *edit, TOpenFilterType kind, const QString &folder,
                       const QString &current);
    void browseCursorFile();

    CAppProfile &FProfile;
    bool FUpdateValue = false;
};

// Runs the dialog on gAppProfile through doShowModal. Whatever its result the tool window then
// rebuilds its cursors and, when window is given, the window takes the profile's grid, undo
// depth and scroll bars. True when the dialog could be made.
bool showPreferencesDialog(TDrawWindow *window);
