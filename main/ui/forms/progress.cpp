#include "ui/forms/progress.h"

#include "core/image/display_canvas.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/keys.h"
#include "platform/system/clock.h"
#include "platform/widgets/window_fit.h"
#include "ui/graphics/appearance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {
std::function<QString()> &versionCaption()
{
    static std::function<QString()> provider;
    return provider;
}

QLabel *fixedLabel(QWidget *parent, int x, int y, int w, int h)
{
    auto *l = new QLabel(parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// Holds the rest of the program back while a progress window takes the window system's events
// (progress.h says what passes), for as long as it lives.
class CFileWorkGate final : public QObject
{
  public:
    CFileWorkGate(const TProgressDlg &progress, std::vector<TProgressDlg::SHeldMessage> &held)
        : m_progress(progress), m_held(held)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CFileWorkGate() override { QCoreApplication::instance()->removeEventFilter(this); }
    CFileWorkGate(const CFileWorkGate &) = delete;
    CFileWorkGate &operator=(const CFileWorkGate &) = delete;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer)
            return true;
        if (type == QEvent::Close)
            return isProgress(watched) && !m_progress.takesInput();
        if (type == TWindowMessageEvent::eventType()) {
            auto *message = static_cast<TWindowMessageEvent *>(event);
            if (!message->posted())
                return false;
            m_held.push_back({watched, message->message(), message->cursorPos()});
            return true;
        }
        if (!isInput(*event))
            return false;
        noteKeyState(*event);
        if (m_progress.takesInput() && isOwn(watched))
            return false;
        if (isPress(*event))
            QApplication::beep();
        return true;
    }

  private:
    bool isProgress(const QObject *o) const
    {
        return o == &m_progress || o == m_progress.windowHandle();
    }
    // The window or one of its controls.
    bool isOwn(const QObject *o) const
    {
        if (isProgress(o))
            return true;
        const auto *w = qobject_cast<const QWidget *>(o);
        return w && w->window() == &m_progress;
    }
    static bool isInput(const QEvent &e)
    {
        switch (e.type()) {
        case QEvent::Leave:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::InputMethod:
        case QEvent::Shortcut:
            return true;
        default:
            return e.isInputEvent();
        }
    }
    static bool isPress(const QEvent &e)
    {
        switch (e.type()) {
        case QEvent::KeyPress:
            return !static_cast<const QKeyEvent &>(e).isAutoRepeat();
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            return true;
        default:
            return false;
        }
    }

    const TProgressDlg &m_progress;
    std::vector<TProgressDlg::SHeldMessage> &m_held;
};

} // namespace

std::function<QString()> setVersionCaptionProvider(std::function<QString()> provider)
{
    return std::exchange(versionCaption(), std::move(provider));
}

TProgressDlg::TProgressDlg(QWidget *owner)
    : TBaseForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Of a fixed size: a window manager draws a resize handle along the bottom edge of a window
    // that can be resized, and offers to maximise it.
    setFixedSize(272, 88);
    Label1 = fixedLabel(this, 16, 12, 240, 13);
    Label2 = fixedLabel(this, 16, 36, 240, 13);
    Label3 = fixedLabel(this, 224, 61, 32, 13);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setText(QStringLiteral("100%"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(16, 60, 205, 15);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
}

TProgressDlg::~TProgressDlg()
{
    // The work went on past the last round of events: the messages posted since then are taken
    // too, so that none of them arrives before one held earlier (a pen's packets in the order
    // they were made).
    {
        const CFileWorkGate gate(*this, heldMessages);
        QCoreApplication::sendPostedEvents(nullptr, TWindowMessageEvent::eventType());
    }
    for (const SHeldMessage &held : heldMessages)
        postWindowMessage(held.receiver, held.message.msg, held.message.wParam,
                          held.message.lParam, held.cursorPos);
}

void TProgressDlg::takeWindowSystemEvents()
{
    const CFileWorkGate gate(*this, heldMessages);
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

void TProgressDlg::repaintNow(bool force)
{
    // A step can be a millisecond of work (a layer of a merge, a block row of a save) while a
    // paint and the window system's round trip take one or two: painting every step made a
    // 0.5 s save a fifth slower. The dialog shows its latest state at most kPaintInterval late,
    // which the eye does not tell from every step.
    const uint32_t now = timeGetTime();
    if (!force && painted && isVisible() && now - lastPaint < kPaintInterval)
        return;
    // The bar repaints itself (and the dialog under it) on every visible change of its value:
    // it is given the step's percentage only here.
    ProgressBar1->setValue(std::max(percent, 0));
    Label3->setText(QString::number(percent) + u'%');
    // The work runs on this thread without returning to the event loop: paint now, and let the
    // window system catch up.
    repaint();
    takeWindowSystemEvents();
    painted = true;
    lastPaint = timeGetTime();
}

void TProgressDlg::setCaption(const QString &t)
{
    setWindowTitle(t.isEmpty() && versionCaption() ? versionCaption()() : t);
    repaintNow(true);
}

void TProgressDlg::setMsg1(const QString &t)
{
    Label1->setText(t);
    repaintNow();
}

void TProgressDlg::setMsg2(const QString &t)
{
    Label2->setText(t);
    repaintNow();
}

void TProgressDlg::setCaptions(const QString &t, const QString &s0, const QString &s1)
{
    setCaption(t);
    setMsg1(s0);
    setMsg2(s1);
}

int TProgressDlg::reset(int stp, int val)
{
    steps = std::max(stp, 1);
    return setStep(val);
}

// Centred on the owner, but kept on the owner's screen: an owner not yet laid out, or one moved
// partly off the screen, must not take the progress out of sight.
void TProgressDlg::placeOver(const QWidget *owner)
{
    const QRect g = owner->frameGeometry();
    const QSize outer = frameGeometry().size(); // the frame is known only once the window exists
    QRect r(g.center() - QPoint(outer.width() / 2, outer.height() / 2), outer);
    const QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width() + 1)));
        r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1)));
    }
    move(r.topLeft());
}

// The window system puts a new window on the screen a moment after it is asked to, and a paint
// before that reaches nothing: the work that follows would leave the window blank (and its owner
// unpainted where the window first appeared) until the next step, which for a filter's band of
// rows can be a good part of a second. The window system's events are taken until the window is
// on the screen, for at most kShowWaitMs; no timer of the program runs meanwhile.
void TProgressDlg::waitUntilShown()
{
    waitUntilOnScreen(*this, kShowWaitMs, [this] { takeWindowSystemEvents(); });
}

bool TProgressDlg::start(QWidget *owner, int stp, int val)
{
    ownerForm = owner;
    reset(stp, val);
    show();
    if (owner)
        placeOver(owner->window());
    waitUntilShown();
    repaintNow(true);
    return true;
}

void TProgressDlg::setValue(int v)
{
    value = v;
    percent = int(int64_t(v) * 100 / steps);
    if (percent > 99)
        percent = 100;
}

int TProgressDlg::setStep(int v)
{
    setValue(v);
    repaintNow();
    return percent;
}

int TProgressDlg::setStepPart(int done, int total)
{
    total = std::max(total, 1);
    done = std::clamp(done, 0, total);
    percent = int((int64_t(value) * total + done) * 100 / (int64_t(steps) * total));
    if (percent > 99)
        percent = 100;
    repaintNow();
    return percent;
}

int TProgressDlg::catchUp(int d)
{
    setValue(value + d);
    repaintNow(true);
    return percent;
}

void TProgressDlg::finish()
{
    if (!isVisible())
        return;
    const QRect covered = frameGeometry();
    hide();
    QWidget *under = ownerForm ? ownerForm->window() : nullptr;
    if (!under || !under->isVisible())
        return;
    const QRect r = QRect(under->mapFromGlobal(covered.topLeft()), covered.size()) & under->rect();
    if (!r.isEmpty())
        under->repaint(r);
    takeWindowSystemEvents();
}

int TProgressDlg::getPercent() const
{
    return std::max(percent, 0);
}

// ---- TClipboardWaitDlg

TClipboardWaitDlg::TClipboardWaitDlg(QWidget *owner, int showDelayMs)
    : TProgressDlg(owner), FOwner(owner), FShowDelayMs(showDelayMs)
{
    setFixedSize(272, 120);
    BtnCancel = new QPushButton(QString::fromUtf16(kCancelText), this);
    BtnCancel->setGeometry(180, 88, 76, 24);
    QObject::connect(BtnCancel, &QPushButton::clicked, this, [this] { giveUp(); });
    setCaption(QString::fromUtf16(kWaitCaption));
    setMsg1(QString::fromUtf16(kWaitMessage));
    FStart = timeGetTime();
}

TClipboardWaitDlg::~TClipboardWaitDlg()
{
    if (FCursorSet)
        restoreCursor(FCursorBefore);
    finish();
}

namespace {

QString byteText(int64_t bytes)
{
    if (bytes < (int64_t(1) << 20))
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

bool TClipboardWaitDlg::goesOn(int64_t got, int64_t announced)
{
    if (!FShown && timeGetTime() - FStart >= uint32_t(FShowDelayMs)) {
        FShown = true;
        start(FOwner, 100, 0);
        // The busy cursor of the paste stands over every window: over this one the person
        // points at the button.
        FCursorBefore = setStdCursor(Qt::ArrowCursor);
        FCursorSet = true;
    }
    if (FShown) {
        setMsg2(announced > 0 ? byteText(got) + QStringLiteral(" / ") + byteText(announced)
                              : byteText(got));
        const int total = 1000;
        setStepPart(announced > 0 ? int(std::min<int64_t>(got, announced) * total / announced) : 0,
                    total);
    }
    // The windows repaint, and the button and keys of this one are heard.
    takeWindowSystemEvents();
    return !FGaveUp;
}

void TClipboardWaitDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        giveUp();
        event->accept();
        return;
    }
    TProgressDlg::keyPressEvent(event);
}

void TClipboardWaitDlg::closeEvent(QCloseEvent *event)
{
    // The close box gives the wait up; the window goes with the wait.
    giveUp();
    event->ignore();
}

// ---- CClipboardWaitWindow

CClipboardWaitWindow::CClipboardWaitWindow(std::function<QWidget *()> owner,
                                           std::function<void()> begins, std::function<void()> ends)
    : FOwner(std::move(owner)), FBegins(std::move(begins)), FEnds(std::move(ends))
{
}

CClipboardWaitWindow::~CClipboardWaitWindow() = default;

void CClipboardWaitWindow::fetchBegins()
{
    if (FBegins)
        FBegins();
    QWidget *owner = FOwner ? FOwner() : nullptr;
    if (!owner)
        owner = QApplication::activeWindow();
    FDlg = std::make_unique<TClipboardWaitDlg>(owner);
}

void CClipboardWaitWindow::fetchEnds()
{
    FDlg.reset();
    if (FEnds)
        FEnds();
}

bool CClipboardWaitWindow::fetchGoesOn(int64_t got, int64_t announced)
{
    return !FDlg || FDlg->goesOn(got, announced);
}

std::unique_ptr<TProgressDlg> showProgressDlg(QWidget *AOwner, int Steps, const QString &Msg1,
                                              const QString &Msg2)
{
    try {
        auto dlg = std::make_unique<TProgressDlg>(AOwner);
        dlg->setCaptions(QString(), Msg1, Msg2);
        dlg->start(AOwner, Steps, 0);
        return dlg;
    } catch (...) {
        return nullptr;
    }
}

void setMsg1(TProgressDlg *dlg, const QString &t)
{
    if (dlg)
        dlg->setMsg1(t);
}

void setMsg2(TProgressDlg *dlg, const QString &t)
{
    if (dlg)
        dlg->setMsg2(t);
}

int reset(TProgressDlg *dlg, int stp, int val)
{
    return dlg ? dlg->reset(stp, val) : 0;
}

int setStep(TProgressDlg *dlg, int v)
{
    return dlg ? dlg->setStep(v) : 0;
}

int incStep(TProgressDlg *dlg, int d)
{
    return dlg ? dlg->incStep(d) : 0;
}

// ---- TGraphicProgressBar

TSplitTime splitMilliseconds(uint32_t ms)
{
    TSplitTime t;
    t.hours = ms / 3600000;
    t.minutes = ms % 3600000 / 60000;
    t.seconds = (ms - t.hours * 3600000 - t.minutes * 60000) / 1000;
    t.milliseconds = ms % 1000;
    return t;
}

TGraphicProgressBar::TGraphicProgressBar(QWidget *parent)
    : TGraphicControl(parent), FImage(clBtnFace32())
{
}

void TGraphicProgressBar::setPosition(int32_t v)
{
    if (v != FFraction.Numerator) {
        FFraction.Numerator = v;
        UpdateImage();
    }
}

void TGraphicProgressBar::setPositionMax(int32_t v)
{
    if (v != FFraction.Denominator) {
        FFraction.Denominator = v;
        UpdateImage();
    }
}

void TGraphicProgressBar::setTextType(TGraphicProgressBarType v)
{
    if (v != FTextType) {
        FTextType = v;
        UpdateImage();
    }
}

void TGraphicProgressBar::SetPositions(int32_t APosition, int32_t AMax, uint32_t ATime)
{
    FStartTime = ATime;
    FFraction = {APosition, AMax};
    UpdateImage();
}

void TGraphicProgressBar::SetBounds(int left, int top, int width, int height)
{
    TGraphicControl::SetBounds(left, top, width, height);
    if (width != FImage.Width() || height != FImage.Height()) {
        FImage.SetSize(std::max(width, 4), std::max(height, 4));
        UpdateImage();
    }
}

uint32_t TGraphicProgressBar::elapsedTime() const
{
    return timeGetTime() - FStartTime;
}

uint32_t TGraphicProgressBar::remainingTime() const
{
    if (Position() <= 0)
        return 0;
    // A 64-bit product: the 32-bit one overflows after a few minutes of a long replay.
    const int64_t rest =
        int64_t(elapsedTime()) * (int64_t(PositionMax()) - Position()) / Position();
    return uint32_t(std::clamp<int64_t>(rest, 0, UINT32_MAX));
}

QString TGraphicProgressBar::Text() const
{
    auto timeText = [](const char *format, uint32_t ms) {
        const TSplitTime t = splitMilliseconds(ms);
        return QString::asprintf(format, t.hours, t.minutes, t.seconds, t.milliseconds);
    };
    switch (FTextType) {
    case gpbPercent: {
        const float r = PositionMax() == 0 ? 32767.0f : float(Position()) / float(PositionMax());
        return QString::asprintf("%1.2f%%", std::clamp(double(r) * 100, 0.0, 100.0));
    }
    case gpbPosition:
        return QString::asprintf("%d / %d", Position(), PositionMax());
    case gpbPastTime:
        return timeText("経過: %u:%2.2u:%2.2u.%3.3u", elapsedTime());
    case gpbRestTime:
        return timeText("残り: %u:%2.2u:%2.2u.%3.3u", remainingTime());
    }
    return QString();
}

void TGraphicProgressBar::UpdateImage()
{
    if (!FImage.Prepared() || FImage.Width() < 4 || FImage.Height() < 4)
        return;
    const int32_t W = FImage.Width(), H = FImage.Height();
    FImage.DrawRectangle({0, 0, W, H}, 1, clGrayText32(), blendCopy, blendKeep);
    FImage.DrawRectangle({1, 1, W - 1, H - 1}, 1, clWindow32(), blendCopy, blendKeep);
    const sRect inner{2, 2, W - 2, H - 2};
    FImage.FillRectangle(inner, clBtnFace32(), blendCopy, blendKeep);
    const float r = PositionMax() == 0 ? 32767.0f : float(Position()) / float(PositionMax());
    const double cols = std::trunc(double(r) * (inner.x1 - inner.x0) + 0.5);
    if (cols > 0) // a ratio above 1 runs on to the picture's edge (clipped there)
        FImage.FillRectangle(
            {inner.x0, inner.y0, inner.x0 + int32_t(std::min(cols, 65536.0)), inner.y1},
            clHighlightHalf32(), blendNormal, blendKeep);
    sRect textRect = inner;
    FImage.DrawText(Text(), textRect, font(), clWindowText32(),
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    update();
}

void TGraphicProgressBar::Paint(QPainter &painter)
{
    FImage.Draw(painter, 0, 0, width(), height(), 0, 0);
}
