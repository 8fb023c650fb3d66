/*
 * Hands each diagnostic line to the installed sink, or to a Qt logging category while the sink is
 * empty, and swallows whatever is thrown on the way.
 */
#include "platform/system/debug_output.h"

#include <QLoggingCategory>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcDebugOut, "kavrin.debug", QtWarningMsg)

DebugSink &currentSink()
{
    // Built on first use, so a line written during static initialisation finds it ready.
    static DebugSink sink;
    return sink;
}

} // namespace

void debugOut(const QString &text) noexcept
{
    try {
        if (const DebugSink &sink = currentSink())
            sink(text);
        else
            qCDebug(lcDebugOut).noquote() << text;
    } catch (...) {
    }
}

void debugOut(QLatin1StringView prefix, const QString &text) noexcept
{
    try {
        QString line(prefix);
        line += text;
        debugOut(line);
    } catch (...) {
    }
}

DebugSink setDebugSink(DebugSink sink)
{
    return std::exchange(currentSink(), std::move(sink));
}
