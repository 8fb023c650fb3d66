/*
 * Turns focus, keys, wheel and clipboard actions into start and end notifications and, for
 * numbers, into updates of a bound TNumMngr. Focus events lead to the virtual DoEnter and DoExit;
 * the in-place editors route these through a TEditCapture, which takes the application's handlers
 * at the start and returns them at the end. A hook ends an edit through finish, which stores the
 * result and then calls DoExit, so the owner's OnExit can read it. Text set by code does not reach
 * Change, so a refresh does not write back to the model.
 */
#include "ui/fields/edit_boxes.h"

#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "ui/base/popup_menu.h"
#include "ui/fields/mouse_gates.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcutEvent>
#include <QWheelEvent>

#include <utility>

TCaptureEdit *gCaptureEdit = nullptr;
TCaptureNumEdit *gCaptureNumEdit = nullptr;

// ---- TCustomEditEx

TCustomEditEx::TCustomEditEx(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(taLeftJustify);
}

void TCustomEditEx::setAlignment(TAlignment a)
{
    FAlignment = a;
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight
                            : a == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}

void TCustomEditEx::setMaxLength(int n)
{
    // QLineEdit has no unlimited setting: zero or less becomes 32767, its own default.
    QLineEdit::setMaxLength(n > 0 ? n : 32767);
}

void TCustomEditEx::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TCustomEditEx::DoExit()
{
    if (OnExit)
        OnExit(this);
}

void TCustomEditEx::focusInEvent(QFocusEvent *ev)
{
    QLineEdit::focusInEvent(ev);
    // Coming back from a context menu is not a new start, just as focusOutEvent did not count
    // leaving for it as an end.
    if (ev->reason() != Qt::PopupFocusReason)
        DoEnter();
}

bool TCustomEditEx::focusLossKeepsInput(const QFocusEvent *ev) const
{
    // A context menu takes the focus only for a moment.
    return ev->reason() == Qt::PopupFocusReason;
}

void TCustomEditEx::focusOutEvent(QFocusEvent *ev)
{
    if (!focusLossKeepsInput(ev))
        DoExit();
    QLineEdit::focusOutEvent(ev);
}

// ---- TCustomNumEdit

TCustomNumEdit::TCustomNumEdit(QWidget *parent) : TCustomEditEx(parent)
{
    resize(40, height());
    setMaxLength(16);
    setAlignment(taRightJustify);
    // textEdited reports edits by the user, not setText, so UpdateValues can run inside Change
    // without calling it again.
    connect(this, &QLineEdit::textEdited, this, [this] { Change(); });
    UpdateValues();
}

TCustomNumEdit::~TCustomNumEdit()
{
    rebindNumAssociate(FAssociate, nullptr, this);
}

void TCustomNumEdit::setAssociate(TNumMngr *model)
{
    rebindNumAssociate(FAssociate, model, this);
    UpdateValues();
}

void TCustomNumEdit::setFormatString(const QString &pattern)
{
    if (pattern == FFormatString)
        return;
    FFormatString = pattern;
    UpdateValues();
}

void TCustomNumEdit::UpdateValues()
{
    setText(FAssociate ? formatNumber(FFormatString, FAssociate->Value()) : QStringLiteral("0"));
}

void TCustomNumEdit::StepUp(bool IsShift)
{
    if (!FAssociate)
        return;
    // The typed text goes in first, so the step starts from what the edit shows.
    FAssociate->SetString(this, text(), 10);
    FAssociate->Increment(this, IsShift);
}

void TCustomNumEdit::StepDown(bool IsShift)
{
    if (!FAssociate)
        return;
    FAssociate->SetString(this, text(), 10);
    FAssociate->Decrement(this, IsShift);
}

void TCustomNumEdit::Change()
{
    if (FAssociate) {
        float n = 0;
        TNumberOverflow overflow = noOverflow;
        // The other bound controls follow while the user types; this edit keeps the text while
        // more typing can still bring it into the range (a 1 on the way to 16 over a minimum of
        // 2). Past the end it cannot come back from (above a positive maximum, below a negative
        // minimum, beyond Single) it shows the value taken: the one a preview or an OK applies.
        if (parseNumberText(n, text(), FAssociate->IsSigned(), &overflow)) {
            // With a range of 2 to 100, typing 250 is past: the model takes 100 and the text is
            // rewritten to 100. Typing 1 is not: the model takes 2 and the 1 stays. With a range
            // of -50 to -10, -1 lies above the maximum but is not past, since -12 can still
            // follow; the model takes -10 meanwhile.
            const bool past = (n > FAssociate->ValueMax() && n > 0) ||
                              (n < FAssociate->ValueMin() && n < 0);
            if (n <= FAssociate->ValueMin())
                n = FAssociate->ValueMin();
            if (n >= FAssociate->ValueMax())
                n = FAssociate->ValueMax();
            FAssociate->SetNumber(this, n);
            if (past)
                UpdateValues();
        } else if (overflow != noOverflow) {
            // There is no usable n to clamp here, so the model is told only the side, true for the
            // low one. Text that neither parses nor overflows leaves the model alone; OnChange
            // fires all the same.
            FAssociate->SetOverflow(this, overflow == overflowLow);
            UpdateValues();
        }
    }
    if (OnChange)
        OnChange(this);
}

void TCustomNumEdit::focusOutEvent(QFocusEvent *ev)
{
    // The comparison keeps an untouched edit from rounding its model: 2.6 under the pattern %1.0f
    // shows as 3, and committing that 3 would replace the 2.6. The commit precedes the base call
    // because that one can fire OnExit, whose handlers should find the model up to date.
    if (FAssociate && !focusLossKeepsInput(ev) &&
        text() != formatNumber(FFormatString, FAssociate->Value()))
        FAssociate->SetString(this, text(), 10);
    TCustomEditEx::focusOutEvent(ev);
}

void TCustomNumEdit::keyPressEvent(QKeyEvent *ev)
{
    const bool shift = ev->modifiers() & Qt::ShiftModifier;
    if (ev->key() == Qt::Key_Up)
        StepUp(shift);
    else if (ev->key() == Qt::Key_Down)
        StepDown(shift);
    if (ev->matches(QKeySequence::Paste)) {
        TCustomEditEx::keyPressEvent(ev);
        afterPaste();
        return;
    }
    if (ev->matches(QKeySequence::Cut)) {
        TCustomEditEx::keyPressEvent(ev);
        afterCut();
        return;
    }
    // The keystroke filter: control characters pass, others only when they can be part of a
    // number; a second separator never.
    const QString t = ev->text();
    if (!t.isEmpty() && t.front() >= u' ') {
        const QChar c = t.front();
        const QChar sep = decimalSeparator();
        if (!isNumberChar(c, allowMinus(), true) || (c == sep && text().contains(sep))) {
            ev->accept();
            return;
        }
    }
    TCustomEditEx::keyPressEvent(ev);
}

void TCustomNumEdit::wheelEvent(QWheelEvent *ev)
{
    // Without a model there is nothing to step; the ignored event goes on to the parent.
    if (!FAssociate) {
        ev->ignore();
        return;
    }
    // One step per notch (120 units), however the units arrive; some desktops turn Shift+wheel
    // into a horizontal turn.
    const QPoint d = ev->angleDelta();
    // What is left below one notch is kept between events: three turns of 40 make one step, and
    // one of 300 makes two and leaves 60.
    FWheelDelta += d.y() != 0 ? d.y() : d.x();
    const bool shift = ev->modifiers() & Qt::ShiftModifier;
    while (FWheelDelta >= 120) {
        FWheelDelta -= 120;
        StepUp(shift);
    }
    while (FWheelDelta <= -120) {
        FWheelDelta += 120;
        StepDown(shift);
    }
    ev->accept();
}

void TCustomNumEdit::contextMenuEvent(QContextMenuEvent *ev)
{
    // The edit box's own menu, built here so that paste and cut are known to be followed by
    // their commits.
    QMenu menu(this);
    const auto add = [&](const char *caption, const char *name, bool enabled, auto slot) {
        QAction *a = menu.addAction(QCoreApplication::translate("QLineEdit", caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
    };
    const bool writable = !isReadOnly();
    const bool selected = hasSelectedText();
    add("&Undo", "edit-undo", writable && isUndoAvailable(), [this] { undo(); });
    add("&Redo", "edit-redo", writable && isRedoAvailable(), [this] { redo(); });
    menu.addSeparator();
    add("Cu&t", "edit-cut", writable && selected, [this] {
        cut();
        afterCut();
    });
    add("&Copy", "edit-copy", selected, [this] { copy(); });
    add("&Paste", "edit-paste", writable, [this] {
        paste();
        afterPaste();
    });
    add("Delete", "edit-delete", writable && selected, [this] { del(); });
    menu.addSeparator();
    add("Select All", "select-all", !text().isEmpty(), [this] { selectAll(); });
    // The menu lives on the stack, so the runner must not return before it has closed.
    execPopupMenu(menu, ev->globalPos());
}

void TCustomNumEdit::afterPaste()
{
    if (FAssociate)
        FAssociate->SetString(this, text(), 10);
}

void TCustomNumEdit::afterCut()
{
    // Any cut, even of a part of the text, returns the value to its default.
    if (FAssociate)
        FAssociate->Reset(this);
}

// ---- the capture of an in-place edit

void TEditCapture::enter(const std::function<void()> &inheritedEnter)
{
    // An edit can be started twice, by the focus event and by placeInPlaceEditor. A second start
    // would store this capture's own hooks as the old handlers, and exit would then put those
    // back.
    if (FDown)
        return;
    FDown = true;
    // message ignores everything once a numeric edit has its result, so one left over from the
    // previous edit would make this one deaf.
    if (m_numeric)
        FEditResult = 0;
    inheritedEnter();
    FOldMessage = setApplicationOnMessage([this](TMsg &m, bool &h) { message(m, h); });
    FOldShortCut = setApplicationOnShortCut([this](TMsg &m, bool &h) { shortCut(m, h); });
    FOldDeactivate = setApplicationOnDeactivate([this](QObject *s) { deactivate(s); });
}

void TEditCapture::exit(const std::function<void()> &inheritedExit)
{
    if (!FDown)
        return;
    // Cleared before OnExit runs: its handler may hide the editor, and the loss of focus then
    // calls DoExit again, which must find nothing to end.
    FDown = false;
    inheritedExit();
    setApplicationOnMessage(std::exchange(FOldMessage, {}));
    setApplicationOnShortCut(std::exchange(FOldShortCut, {}));
    setApplicationOnDeactivate(std::exchange(FOldDeactivate, {}));
}

void TEditCapture::finish(int result)
{
    // Stored first, because the OnExit handler reached through DoExit decides by it whether to
    // take the text.
    FEditResult = result;
    if (auto *e = dynamic_cast<TCustomEditEx *>(m_editor))
        e->DoExit();
}

void TEditCapture::message(TMsg &Msg, bool &Handled)
{
    if (m_numeric && (FEditResult == kavrin::mrOk || FEditResult == kavrin::mrCancel))
        return;
    switch (Msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Marked as handled, the key does not also type a space or move the focus; keys not named
        // here go on to the editor.
        if (Msg.wParam == VK_TAB || Msg.wParam == VK_RETURN || Msg.wParam == VK_SPACE) {
            Handled = true;
            finish(kavrin::mrOk);
        } else if (Msg.wParam == VK_ESCAPE) {
            Handled = true;
            finish(kavrin::mrCancel);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        if (!m_editor->rect().contains(m_editor->mapFromGlobal(Msg.pt))) {
            Handled = true;
            finish(kavrin::mrOk);
        }
        break;
    default:
        break;
    }
}

void TEditCapture::shortCut(TMsg &Msg, bool &Handled)
{
    Qt::KeyboardModifiers mods;
    if (Msg.event && Msg.event->type() == QEvent::Shortcut) {
        // Only the first chord of the sequence counts: Ctrl+S is swallowed, while F5 or Shift+F5
        // still runs.
        const QKeySequence k = static_cast<QShortcutEvent *>(Msg.event)->key();
        if (!k.isEmpty())
            mods = k[0].keyboardModifiers();
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier))
        Handled = true;
}

void TEditCapture::deactivate(QObject *Sender)
{
    finish(kavrin::mrOk);
    // DoExit put the previous handler back: it hears of the deactivation too.
    if (const TNotifyEvent restored = applicationOnDeactivate())
        restored(Sender);
}

// ---- TCaptureEdit

TCaptureEdit::TCaptureEdit(QWidget *parent) : TCustomEditEx(parent), FCapture(this, false) {}

TCaptureEdit::~TCaptureEdit()
{
    // During an edit the application holds hooks that point into this object; they must be
    // replaced before it goes.
    DoExit();
}

bool TCaptureEdit::focusLossKeepsInput(const QFocusEvent *ev) const
{
    return TCustomEditEx::focusLossKeepsInput(ev) ||
           (Editing() && ev->reason() == Qt::MouseFocusReason);
}

void TCaptureEdit::DoEnter()
{
    FCapture.enter([this] { TCustomEditEx::DoEnter(); });
}

void TCaptureEdit::DoExit()
{
    FCapture.exit([this] { TCustomEditEx::DoExit(); });
}

void TCaptureEdit::enterEvent(QEnterEvent *ev)
{
    TCustomEditEx::enterEvent(ev);
    if (acceptMouseEnter(this))
        setCursor(Qt::IBeamCursor);
}

void TCaptureEdit::leaveEvent(QEvent *ev)
{
    TCustomEditEx::leaveEvent(ev);
    if (acceptMouseLeave(this))
        setCursor(Qt::ArrowCursor);
}

// ---- TCaptureNumEdit

TCaptureNumEdit::TCaptureNumEdit(QWidget *parent) : TCustomNumEdit(parent), FCapture(this, true) {}

TCaptureNumEdit::~TCaptureNumEdit()
{
    // CM_EXIT: typed text is committed, then the edit ends.
    if (Associate() && text() != formatNumber(FormatString(), Associate()->Value()))
        Associate()->SetString(this, text(), 10);
    // Ends a running edit while this class's override can still be reached: a call from the base
    // destructor would no longer get to FCapture.
    DoExit();
}

bool TCaptureNumEdit::focusLossKeepsInput(const QFocusEvent *ev) const
{
    // If a press elsewhere ended the edit here, no result would be set yet, and the number field
    // would take the 0 as a cancel. The edit waits for message, which sets mrOk.
    return TCustomNumEdit::focusLossKeepsInput(ev) ||
           (Editing() && ev->reason() == Qt::MouseFocusReason);
}

void TCaptureNumEdit::DoEnter()
{
    FCapture.enter([this] { TCustomNumEdit::DoEnter(); });
}

void TCaptureNumEdit::DoExit()
{
    FCapture.exit([this] { TCustomNumEdit::DoExit(); });
}

void TCaptureNumEdit::enterEvent(QEnterEvent *ev)
{
    TCustomNumEdit::enterEvent(ev);
    if (acceptMouseEnter(this))
        setCursor(Qt::IBeamCursor);
}

void TCaptureNumEdit::leaveEvent(QEvent *ev)
{
    TCustomNumEdit::leaveEvent(ev);
    if (acceptMouseLeave(this))
        setCursor(Qt::ArrowCursor);
}

// ---- the shared editors

void createCaptureEdits()
{
    // A second call makes nothing new. No parent owns the editors, so freeCaptureEdits has to
    // delete them.
    if (!gCaptureEdit) {
        gCaptureEdit = new TCaptureEdit;
        gCaptureEdit->hide();
    }
    if (!gCaptureNumEdit) {
        gCaptureNumEdit = new TCaptureNumEdit;
        gCaptureNumEdit->hide();
    }
}

void freeCaptureEdits()
{
    // The pointer is cleared after the delete: when the destructor ends a running edit, the
    // field's EndEdit still goes through it.
    delete gCaptureNumEdit;
    gCaptureNumEdit = nullptr;
    delete gCaptureEdit;
    gCaptureEdit = nullptr;
}
