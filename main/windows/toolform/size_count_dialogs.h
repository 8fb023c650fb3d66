// The tool window's two small dialogs: the navigator's largest picture size (TFormForce) and the
// number of lines the event view shows (TFormLogCount). Each runs from one function that fills
// the caller's value only on OK.
#pragma once

#include "core/base/geometry.h"
#include "windows/presets/value_dialogs.h"

class QLabel;
class QObject;
class TGraphicTrackbar;
class TNumEdit;
class TNumMngr;
class TPaintBox;

class TFormForce : public TDialogBaseForm
{
  public:
    explicit TFormForce(QWidget *owner = nullptr);
    ~TFormForce() override;

    // A field's value moves its track bar, a track bar moves its field; never both ways at once.
    void ValueChange(QObject *Sender);

    QLabel *LblWidth = nullptr, *LblHeight = nullptr;
    TNumEdit *EdtWidth = nullptr, *EdtHeight = nullptr;
    TNumMngr *NumWidth = nullptr, *NumHeight = nullptr;
    TPaintBox *BoxWidth = nullptr, *BoxHeight = nullptr;
    TGraphicTrackbar *TrkWidth = nullptr, *TrkHeight = nullptr;

  private:
    bool FChanging = false;
};

class TFormLogCount : public TFormValue
{
  public:
    explicit TFormLogCount(QWidget *owner = nullptr);
};

// The largest navigator picture; on OK size takes the two values rounded. False: cancelled,
// size untouched.
bool showMaxSizeDialog(sSize &size);
// The event view's line count, 0..50; on OK count takes the value rounded.
bool showLogCountDialog(int32_t &count);
