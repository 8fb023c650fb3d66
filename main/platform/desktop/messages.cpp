#include "platform/desktop/messages.h"

#include "platform/system/memory_reserve.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

namespace kavrin {
namespace {

MessageHandlers &handlers()
{
    static MessageHandlers h;
    return h;
}

void toStderr(const char *kind, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", kind, text.toLocal8Bit().constData());
}

// The memory warning noted and not yet shown. Assigning a QString that shares its text allocates
// nothing, so noting is safe where memory has just failed.
struct SPendingMemoryWarning
{
    std::mutex lock;
    QString text;
    bool specific = false;
    // A flush found no room for the box (or the box itself ran short): the shortage lasts. The
    // next full try, with the caches given back again, waits until retryAt unless something was
    // given back before; the back-off doubles from try to try.
    bool waiting = false;
    bool roomless = false; // the last try found no room (else the box itself ran short)
    std::chrono::steady_clock::time_point retryAt;
    std::chrono::milliseconds backOff{0};
    // The line on standard error for this shortage was written.
    bool said = false;

    // The shortage was said (or the operation said it itself): the next one starts afresh.
    void over()
    {
        waiting = false;
        backOff = std::chrono::milliseconds(0);
        said = false;
    }
};

constexpr std::chrono::milliseconds kFirstBackOff(100);
constexpr std::chrono::milliseconds kLongestBackOff(3200);

SPendingMemoryWarning &pendingMemoryWarning()
{
    static SPendingMemoryWarning p;
    return p;
}

std::atomic<int> gMemoryWarningHolds{0};

const char16_t kBlockCommitWords[] = u"以降動作が不安定";

// The generic words of a block that could not be given memory: any other text says more.
bool isGenericMemoryText(const QString &text)
{
    return text.contains(QStringView(kBlockCommitWords));
}

// Whether the heap can give what a box needs to be built (its widgets, text layout and backing
// store take a few megabytes).
bool roomForABox()
{
    constexpr size_t kBoxBytes = size_t(4) << 20;
    // volatile: the compiler may not fold the probe away as an allocation nobody uses.
    void *volatile p = std::malloc(kBoxBytes);
    const bool had = p != nullptr;
    std::free(p);
    return had;
}

} // namespace

MessageHandlers installMessageHandlers(MessageHandlers next)
{
    MessageHandlers previous = handlers();
    handlers() = std::move(next);
    return previous;
}

} // namespace kavrin

using kavrin::handlers;

void showWarning(const QString &text)
{
    if (handlers().warning)
        handlers().warning(text);
    else
        kavrin::toStderr("warning", text);
}

void showWarningEx(const QString &text, void *owner, const QString &caption)
{
    if (handlers().warningEx)
        handlers().warningEx(text, owner, caption);
    else
        showWarning(text);
}

void showInformation(const QString &text)
{
    if (handlers().information)
        handlers().information(text);
    else
        kavrin::toStderr("information", text);
}

int showConfirm(const QString &text, int buttons)
{
    if (handlers().confirm)
        return handlers().confirm(text, buttons);
    if (buttons & kavrin::cbYes)
        return kavrin::mrYes;
    if (buttons & kavrin::cbOk)
        return kavrin::mrOk;
    return kavrin::mrCancel;
}

int showYesNoCancel(const QString &text)
{
    if (handlers().yesNoCancel)
        return handlers().yesNoCancel(text);
    return kavrin::mrCancel;
}

int showQuestionEx(const QString &text, const QString &caption, const QString &yesText,
                   const QString &noText, int focused)
{
    const int answer = handlers().questionEx
                           ? handlers().questionEx(text, caption, yesText, noText, focused)
                           : focused;
    // A box closed any other way (or a bad focus) is a Cancel: it changes nothing.
    return answer == kavrin::mrYes || answer == kavrin::mrNo ? answer : kavrin::mrCancel;
}

QString literalText(const char16_t *text)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(text),
                                qsizetype(std::char_traits<char16_t>::length(text)));
}

void showMemoryWarning(const QString &text)
{
    if (handlers().memoryWarning) {
        handlers().memoryWarning(text);
        return;
    }
    kavrin::SPendingMemoryWarning &p = kavrin::pendingMemoryWarning();
    const bool specific = !kavrin::isGenericMemoryText(text);
    const std::lock_guard<std::mutex> hold(p.lock);
    if (specific || !p.specific) {
        p.text = text;
        p.specific = specific;
    }
}

void discardMemoryWarning()
{
    {
        kavrin::SPendingMemoryWarning &p = kavrin::pendingMemoryWarning();
        const std::lock_guard<std::mutex> hold(p.lock);
        p.text = QString();
        p.specific = false;
        p.over();
    }
    // The shortage has been said; what the failed attempt left cached goes back all the same.
    relieveMemory();
}

bool specificMemoryWarningPending()
{
    kavrin::SPendingMemoryWarning &p = kavrin::pendingMemoryWarning();
    const std::lock_guard<std::mutex> hold(p.lock);
    return p.specific;
}

bool memoryWarningPending()
{
    kavrin::SPendingMemoryWarning &p = kavrin::pendingMemoryWarning();
    const std::lock_guard<std::mutex> hold(p.lock);
    return !p.text.isNull();
}

CMemoryWarningHold::CMemoryWarningHold()
{
    kavrin::gMemoryWarningHolds.fetch_add(1);
}

CMemoryWarningHold::~CMemoryWarningHold()
{
    kavrin::gMemoryWarningHolds.fetch_sub(1);
}

bool flushMemoryWarning()
{
    if (kavrin::gMemoryWarningHolds.load() > 0)
        return false;
    using Clock = std::chrono::steady_clock;
    kavrin::SPendingMemoryWarning &p = kavrin::pendingMemoryWarning();
    bool backingOff = false;
    bool roomless = false;
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        if (p.text.isNull())
            return false;
        backingOff = p.waiting && Clock::now() < p.retryAt;
        roomless = p.roomless;
    }
    // In a lasting shortage the relief is not run again at every event: within the back-off only
    // a probe looks whether room was given back since a try that found none.
    if (backingOff && (!roomless || !kavrin::roomForABox()))
        return false;
    QString text;
    bool specific = false;
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        text.swap(p.text);
        specific = p.specific;
        p.specific = false;
    }
    if (text.isNull())
        return false;
    bool shown = false;
    bool room = false;
    {
        const CMemoryReserveLent lent;
        // With no room the box would fail inside the toolkit: the warning waits.
        room = kavrin::roomForABox();
        if (room) {
            // The box's own loop runs handlers, and a shortage one of them notes waits for the
            // flush after the box is gone instead of stacking a second box on it.
            const CMemoryWarningHold showing;
            try {
                showWarning(text);
                shown = true;
            } catch (const std::bad_alloc &) {
                // The box itself ran short: the warning is still to be said.
            }
        }
    }
    const std::lock_guard<std::mutex> hold(p.lock);
    if (shown) {
        p.over();
        return true;
    }
    // Kept for the next chance, unless what was noted meanwhile says more.
    if (p.text.isNull() || (specific && !p.specific)) {
        p.text = text;
        p.specific = specific;
    }
    p.backOff =
        p.waiting ? std::min(p.backOff * 2, kavrin::kLongestBackOff) : kavrin::kFirstBackOff;
    p.waiting = true;
    p.roomless = !room;
    p.retryAt = Clock::now() + p.backOff;
    // The words go where they can without a window, once for the shortage.
    if (!p.said) {
        p.said = true;
        std::fputs("kavrin: warning: out of memory\n", stderr);
    }
    return false;
}
