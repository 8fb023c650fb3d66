// The message boxes every library may show. The libraries below the user interface cannot open a
// window, so they call these entry points; the application installs the real boxes at start-up
// (and, in render mode, boxes that end the render instead of waiting). Until then warnings and
// information go to standard error and questions take their default answer.
#pragma once

#include <QString>

#include <functional>
#include <new>

namespace kavrin {

// Modal results, numbered as the program stores and compares them.
enum ModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

// Buttons of a confirmation question.
enum ConfirmButtons : int
{
    cbOk = 1,
    cbCancel = 2,
    cbYes = 4,
    cbNo = 8,
};

struct MessageHandlers
{
    std::function<void(const QString &text)> warning;
    std::function<void(const QString &text, void *owner, const QString &caption)> warningEx;
    std::function<void(const QString &text)> information;
    std::function<int(const QString &text, int buttons)> confirm;
    std::function<int(const QString &text)> yesNoCancel;
    // Yes, No and Cancel with the Yes and No buttons' own labels; focused is the result of the
    // button that has the focus.
    std::function<int(const QString &text, const QString &caption, const QString &yesText,
                      const QString &noText, int focused)>
        questionEx;
    // A warning that memory ran short, shown at once. Left empty (as the program leaves it), the
    // text is only noted where the memory failed and shown by the warning handler at
    // flushMemoryWarning, once the operation has unwound.
    std::function<void(const QString &text)> memoryWarning;
};

// Installs the handlers (empty members keep the fallbacks); returns the previous ones so that a
// test can restore them.
MessageHandlers installMessageHandlers(MessageHandlers handlers);

} // namespace kavrin

// A warning that memory ran short. Where memory fails, no window may be built: the heap may be
// exhausted and the toolkit does not survive a failed allocation inside a box. So the text is
// noted without allocating (a literal or a shared string) and shown by flushMemoryWarning once the
// operation has unwound: everything noted before one flush is one shortage and gets one box,
// the last specific text noted (the generic words of a failed block commit only when nothing
// else was said). Safe from any thread.
void showMemoryWarning(const QString &text);
// Shows the memory warning noted since the last flush, if any, through the warning handler, the
// memory reserve given back around it (memory_reserve.h); true when one was shown. The event
// dispatch calls it when a handler has returned; headless callers call it themselves. While the
// box is up its own loop runs handlers: what they note waits for the first flush after it. When
// the shortage lasts (no room for the box, or the box itself runs short) the warning stays
// noted and one line on standard error says so for the shortage; the next try, with the caches
// given back again, waits for a back-off unless something was given back before.
bool flushMemoryWarning();
// Forgets the memory warning noted so far: the operation has told the person of the shortage
// itself (it asks whether to go on without undo).
void discardMemoryWarning();
// Held while a long work runs that takes the window system's events as it goes (a progress
// window): a handler those events run returns inside the work, which has not unwound, so what
// was noted waits for the next flush once no hold is left.
class CMemoryWarningHold
{
  public:
    CMemoryWarningHold();
    ~CMemoryWarningHold();
    CMemoryWarningHold(const CMemoryWarningHold &) = delete;
    CMemoryWarningHold &operator=(const CMemoryWarningHold &) = delete;
};

// The text of a warning kept as a literal, as a string that shares it (nothing allocated).
QString literalText(const char16_t *text);

// The memory warning of an operation refused whole for want of memory, where no more specific
// text names it.
inline constexpr char16_t kNotDoneMemoryMessage[] = u"メモリ不足のため実行できませんでした！";

// Runs f where a widget's handler runs the program's work: a shortage that leaves it is noted as
// the memory warning (the work below is all or nothing) and answers false, so that no
// std::bad_alloc leaves the handler.
template <class F> bool stopShortOfMemory(F &&f)
{
    try {
        f();
        return true;
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}

// Whether a memory warning is noted and not yet shown.
bool memoryWarningPending();
// Whether the warning noted says more than the generic words of a failed block commit: an
// operation that ran short in a step with words of its own leaves them to be shown.
bool specificMemoryWarningPending();

// A modal warning with the default caption.
void showWarning(const QString &text);
// A warning with an owner window (null: the active window) and a caption (empty: the default).
void showWarningEx(const QString &text, void *owner, const QString &caption);
// An information box with an OK button.
void showInformation(const QString &text);
// A question with the given kavrin::ConfirmButtons; returns a kavrin::ModalResult. Without an
// installed handler the answer is the first of Yes, OK offered (else Cancel).
int showConfirm(const QString &text, int buttons);
// Yes/No/Cancel; returns mrYes, mrNo or mrCancel (mrCancel without an installed handler).
int showYesNoCancel(const QString &text);
// A warning-type question with a caption and Yes, No and Cancel buttons, the first two labelled
// yesText and noText; focused (a kavrin::ModalResult) names the button with the focus. Returns
// mrYes, mrNo or mrCancel; without an installed handler the focused button's answer.
int showQuestionEx(const QString &text, const QString &caption, const QString &yesText,
                   const QString &noText, int focused);
