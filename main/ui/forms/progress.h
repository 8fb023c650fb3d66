// Progress display: the small window every long file operation shows while it works (repainted
// at once after every change, since the work holds the event loop), and the owner-drawn progress
// bar of the replay panel with its percentage, position or time text.
//
// The window takes the window system's events to show and paint itself, in the middle of the
// work; nothing else of the program runs there. Timers wait (one that fires all the same runs at
// its next interval after the work), posted window messages (a tablet's packets) are posted again
// when the window goes, and a person's input is refused with a beep (keys and buttons still
// noted as up or down): kept for later it landed in whatever the work ended with, a "saved" box
// or a question. The window system's close request of the main window passes, for the main
// window to do once the work is over; the window's own is refused.
#pragma once

#include "core/base/geometry.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/messages.h"
#include "platform/desktop/window_message.h"
#include "ui/base/graphic_control.h"
#include "ui/forms/base_forms.h"
#include "ui/graphics/memory_graphic.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressDlg : public TBaseForm
{
  public:
    explicit TProgressDlg(QWidget *owner = nullptr);
    // Posts again the window messages held back while the window took the window system's
    // events, in the order they came and before any posted after them.
    ~TProgressDlg() override;
    TProgressDlg(const TProgressDlg &) = delete;
    TProgressDlg &operator=(const TProgressDlg &) = delete;

    // Window caption; empty gives the program's version caption.
    void setCaption(const QString &t);
    void setMsg1(const QString &t);
    void setMsg2(const QString &t);
    void setCaptions(const QString &t, const QString &s0, const QString &s1);
    // steps := max(stp, 1), then setStep(val); the percentage.
    int reset(int stp, int val);
    // Shows the dialog (modeless) and repaints it; true.
    bool start(QWidget *owner, int stp, int val);
    // value := v; percentage v * 100 div steps, 100 above 99; shown at once.
    int setStep(int v);
    int incStep(int d) { return setStep(value + d); }
    // The step under way has come done of total: the bar and its percentage move within it
    // (value + done / total of steps), as often as the steps paint; the value stays.
    int setStepPart(int done, int total);
    // incStep, painted now whatever the interval: work that opens the window late catches up
    // with what it has already done, and its next step may be a good part of a second away.
    int catchUp(int d);
    // Hides the window and repaints at once what it covered of its owner's window: the work
    // that follows may hold the event loop, and the window system leaves the window's picture
    // on the screen until the owner repaints.
    void finish();
    int getPercent() const;
    // The least time between two paints the steps make (milliseconds).
    static constexpr uint32_t kPaintInterval = 40;
    // The most start waits for the window system to show the window (milliseconds).
    static constexpr int kShowWaitMs = 250;
    int curValue() const { return value; }

    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;

    // A window message posted to receiver, held back until the work is over.
    struct SHeldMessage
    {
        QPointer<QObject> receiver;
        TMessage message;
        QPoint cursorPos;
    };

    // A person's input to the window and its controls passes (the window of a wait the person
    // may give up); all other input is refused all the same.
    virtual bool takesInput() const { return false; }

  protected:
    // Takes the window system's events once, with the rest of the program held back (above).
    void takeWindowSystemEvents();

  private:
    void placeOver(const QWidget *owner);
    // Takes the window system's events until the window is on the screen.
    void waitUntilShown();
    // value and percent, unpainted.
    void setValue(int v);
    // Paints the dialog now; unless forced, only when kPaintInterval has passed since the last.
    void repaintNow(bool force = false);

    QPointer<QWidget> ownerForm;
    int steps = 1;
    int value = 0;
    int percent = 0;
    bool painted = false;
    uint32_t lastPaint = 0;
    std::vector<SHeldMessage> heldMessages;
    // The work the window shows has not unwound while it takes events: a memory warning noted
    // meanwhile waits for it.
    CMemoryWarningHold heldMemoryWarning;
};

// The window of a wait for another program's clipboard data (platform/desktop/clipboard.h): the
// same held program as a file operation's progress (the windows repaint, nothing else runs), with
// a button that gives the wait up; Esc and the window's close box do too. It shows only once the
// wait has lasted kShowDelayMs, so a quick fetch shows nothing.
class TClipboardWaitDlg : public TProgressDlg
{
  public:
    explicit TClipboardWaitDlg(QWidget *owner = nullptr, int showDelayMs = kShowDelayMs);
    ~TClipboardWaitDlg() override;

    // The wait goes on: got bytes of announced (0: none said) so far; the window's events are
    // taken. False once the person has given up.
    bool goesOn(int64_t got, int64_t announced);
    bool gaveUp() const { return FGaveUp; }
    void giveUp() { FGaveUp = true; }
    bool takesInput() const override { return true; }

    QPushButton *BtnCancel = nullptr;
    static constexpr int kShowDelayMs = 400;
    // The wait's texts.
    static constexpr char16_t kWaitCaption[] = u"クリップボード";
    static constexpr char16_t kWaitMessage[] = u"クリップボードの画像を受け取っています...";
    static constexpr char16_t kCancelText[] = u"中止";

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    QPointer<QWidget> FOwner;
    int FShowDelayMs = kShowDelayMs;
    uint32_t FStart = 0;
    bool FGaveUp = false;
    bool FShown = false;
    std::optional<Qt::CursorShape> FCursorBefore;
    bool FCursorSet = false;
};

// The wait installed for the clipboard (setClipboardWait): a TClipboardWaitDlg over the window
// owner() gives (the active one when it gives none) for each fetch; begins and ends are called
// around each fetch (the main window counts it as a file operation, so that a close or a file
// handed over waits for it).
class CClipboardWaitWindow : public IClipboardWait
{
  public:
    CClipboardWaitWindow(std::function<QWidget *()> owner, std::function<void()> begins,
                         std::function<void()> ends);
    ~CClipboardWaitWindow() override;
    void fetchBegins() override;
    void fetchEnds() override;
    bool fetchGoesOn(int64_t got, int64_t announced) override;
    // The window of the fetch under way (null between fetches).
    TClipboardWaitDlg *window() const { return FDlg.get(); }

  private:
    std::function<QWidget *()> FOwner;
    std::function<void()> FBegins, FEnds;
    std::unique_ptr<TClipboardWaitDlg> FDlg;
};

// The caption shown when none is given (the shell installs the version caption); returns the
// previous provider.
std::function<QString()> setVersionCaptionProvider(std::function<QString()> provider);

// Creates, captions and shows the dialog; null when that fails. The caller frees it when done.
std::unique_ptr<TProgressDlg> showProgressDlg(QWidget *AOwner, int Steps, const QString &Msg1,
                                              const QString &Msg2);
// The calls a file operation makes, safe on an absent dialog (they then do nothing and give 0).
void setMsg1(TProgressDlg *dlg, const QString &t);
void setMsg2(TProgressDlg *dlg, const QString &t);
int reset(TProgressDlg *dlg, int stp, int val);
int setStep(TProgressDlg *dlg, int v);
int incStep(TProgressDlg *dlg, int d);

enum TGraphicProgressBarType : uint8_t
{
    gpbPercent,
    gpbPosition,
    gpbPastTime,
    gpbRestTime,
};

// Hours, minutes, seconds and milliseconds of a millisecond count.
struct TSplitTime
{
    uint32_t hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
};
TSplitTime splitMilliseconds(uint32_t ms);

class TGraphicProgressBar : public TGraphicControl
{
  public:
    explicit TGraphicProgressBar(QWidget *parent = nullptr);

    int32_t Position() const { return FFraction.Numerator; }
    void setPosition(int32_t v);
    int32_t PositionMax() const { return FFraction.Denominator; }
    void setPositionMax(int32_t v);
    TGraphicProgressBarType TextType() const { return FTextType; }
    void setTextType(TGraphicProgressBarType v);
    uint32_t StartTime() const { return FStartTime; }
    void setStartTime(uint32_t t) { FStartTime = t; }
    void SetPositions(int32_t APosition, int32_t AMax, uint32_t ATime);

    void SetBounds(int left, int top, int width, int height) override;
    // The text the bar shows now.
    QString Text() const;
    // Milliseconds elapsed since StartTime, and the estimate of those remaining.
    uint32_t elapsedTime() const;
    uint32_t remainingTime() const;
    const TMemoryGraphic &picture() const { return FImage; }

  protected:
    void Paint(QPainter &painter) override;

  private:
    void UpdateImage();

    TMemoryGraphic FImage;
    TFraction FFraction{0, 100};
    uint32_t FStartTime = 0;
    TGraphicProgressBarType FTextType = gpbPercent;
};
