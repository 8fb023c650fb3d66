#include "platform/desktop/messages.h"

#include "platform/system/memory_reserve.h"

#include <atomic>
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
};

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

const char16_t *const kNotDoneMemoryMessage = u"メモリ不足のため実行できませんでした！";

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
    QString text;
    {
        kavrin::SPendingMemoryWarning &p = kavrin::pendingMemoryWarning();
        const std::lock_guard<std::mutex> hold(p.lock);
        text.swap(p.text);
        p.specific = false;
    }
    if (text.isNull())
        return false;
    const CMemoryReserveLent room;
    if (!kavrin::roomForABox()) {
        // The shortage lasts: building the box now would fail inside the toolkit. The warning
        // waits for the next chance, and the words go where they can without a window.
        std::fputs("kavrin: warning: out of memory\n", stderr);
        showMemoryWarning(text);
        return false;
    }
    try {
        showWarning(text);
    } catch (const std::bad_alloc &) {
        std::fputs("kavrin: warning: out of memory\n", stderr);
    }
    return true;
}
