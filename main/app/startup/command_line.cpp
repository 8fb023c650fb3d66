/*
 * Turns the argument list into an SCommandLine and later acts on it. parseCommandLine walks the
 * list once, collecting files and refused switches, while applySwitch stores the accepted ones in
 * their fields; both share the index, so a switch can take the argument after it. Once the struct
 * is complete, applyRenderSettings copies it into the global settings, and reportUnknownSwitches
 * picks standard error or a warning box by renderMode.
 */
#include "app/startup/command_line.h"

#include "platform/desktop/messages.h"
#include "windows/render_settings.h"

#include <cstdio>

#include <optional>

namespace {

bool startsWith(const QString &body, const char *word)
{
    return body.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

bool equals(const QString &body, const char *word)
{
    return body.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The body without its first n letters and then one ":" if there is one.
QString valueAfter(const QString &body, qsizetype n)
{
    QString rest = body.mid(n);
    if (rest.startsWith(QLatin1Char(':')))
        rest.remove(0, 1);
    return rest;
}

// Empty text, trailing letters as in "5s" and numbers too large for an int all give nullopt, so
// callers need a single test.
std::optional<int32_t> integerOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int32_t>(v) : std::nullopt;
}

// The argument after i when it is there and no switch; consumed by moving i on.
QString takeNextValue(const QStringList &args, qsizetype &i)
{
    if (i + 1 >= args.size())
        return {};
    const QString &next = args[i + 1];
    QString body;
    // A switch that follows is left in place: in "-o -png" the folder stays empty and -png is
    // parsed in its turn.
    if (next.isEmpty() || isSwitchArg(next, body))
        return {};
    // i is the loop index of parseCommandLine; without this step the value would be read again as
    // a file to open.
    ++i;
    return next;
}

const char kQualityReason[] = "the JPEG quality must be a whole number from 1 to 100";

// Applies one switch body. False when the switch is unknown; unusable then names why a known
// switch's value cannot be used (and nothing was applied).
bool applySwitch(SCommandLine &cmd, const QString &body, const QStringList &args, qsizetype &i,
                 QString &unusable)
{
    // Only render and viewer must match whole; the other words match as prefixes, so the order of
    // the branches matters. "txt" has to be tested before "t", or "-txt" would be read as a wait
    // of "xt" and refused.
    if (equals(body, "render")) {
        cmd.renderMode = true;
        cmd.viewerMode = false;
    } else if (equals(body, "viewer")) {
        cmd.renderMode = true;
        cmd.viewerMode = true;
    } else if (startsWith(body, "bmp")) {
        cmd.renderBmp = 1;
    } else if (startsWith(body, "jpg")) {
        // Both "jpg:80" and "jpg80" leave "80" here; "jpg:" leaves nothing and counts as "jpg"
        // alone.
        const QString rest = valueAfter(body, 3);
        if (rest.isEmpty()) {
            cmd.renderJpeg = 1;
            return true;
        }
        const std::optional<int32_t> q = integerOf(rest);
        // Tested before either field is written, so a refused "jpg:101" leaves an earlier
        // "-jpg:80" in force.
        if (!q || *q < 1 || *q > 100) {
            unusable = QString::fromLatin1(kQualityReason);
            // The switch is known, so the answer is still true; the caller tells a refused value
            // by the text in unusable.
            return true;
        }
        cmd.renderJpeg = 1;
        cmd.renderJpegQuality = *q;
    } else if (startsWith(body, "png")) {
        cmd.renderPng = 1;
    } else if (startsWith(body, "txt")) {
        cmd.renderTxt = 1;
    } else if (startsWith(body, "o")) {
        QString dir = valueAfter(body, 1);
        if (dir.isEmpty())
            dir = takeNextValue(args, i);
        cmd.renderOutDir = dir;
    } else if (startsWith(body, "t")) {
        const QString rest = valueAfter(body, 1);
        // "-t" and "-t:" both give 10, "-t5" and "-t:5" both give 5.
        const std::optional<int32_t> wait = rest.isEmpty() ? 10 : integerOf(rest);
        if (!wait) {
            unusable = QStringLiteral("the time to wait must be a whole number of seconds");
            return true;
        }
        cmd.viewerWait = *wait;
    } else if (startsWith(body, "w")) {
        QString name = valueAfter(body, 1);
        if (name.isEmpty())
            name = takeNextValue(args, i);
        if (name.isEmpty()) {
            unusable = QStringLiteral("the name of the socket to notify is missing");
            return true;
        }
        cmd.notifySocket = name;
    } else {
        return false;
    }
    return true;
}

} // namespace

bool isSwitchArg(const QString &arg, QString &body)
{
    if (!arg.startsWith(QLatin1Char('-')))
        return false;
    body = arg.startsWith(QLatin1String("--")) ? arg.mid(2) : arg.mid(1);
    return true;
}

SCommandLine parseCommandLine(const QStringList &args)
{
    SCommandLine cmd;
    bool filesOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg.isEmpty())
            continue;
        QString body;
        if (filesOnly || !isSwitchArg(arg, body)) {
            cmd.files << arg;
            continue;
        }
        // Has to come before applySwitch: the body of "--" is empty, matches no word and would be
        // listed as unknown. A lone "-" does end up there.
        if (arg == QLatin1String("--")) {
            filesOnly = true;
            continue;
        }
        QString unusable;
        if (!applySwitch(cmd, body, args, i, unusable))
            cmd.unknown << arg;
        else if (!unusable.isEmpty())
            cmd.unusable.push_back({arg, unusable});
    }
    return cmd;
}

QString unknownSwitchMessage(const QString &arg)
{
    return QStringLiteral("unknown command line switch!\r    arg = %1").arg(arg);
}

void applyRenderSettings(const SCommandLine &cmd)
{
    resetRenderSettings();
    gRenderMode = cmd.renderMode;
    gViewerMode = cmd.viewerMode;
    // The fields hold -1 while not given, which would convert to true; the comparison makes it
    // false.
    gRenderBmp = cmd.renderBmp > 0;
    gRenderJpeg = cmd.renderJpeg > 0;
    gRenderJpegQuality = cmd.renderJpegQuality;
    gRenderPng = cmd.renderPng > 0;
    gRenderTxt = cmd.renderTxt > 0;
    gRenderOutDir = cmd.renderOutDir;
    gViewerWait = cmd.viewerWait;
    gNotifySocket = cmd.notifySocket;
}

void reportUnknownSwitches(const SCommandLine &cmd)
{
    QStringList refused = cmd.unknown;
    // An unusable switch is listed here by its argument alone, so its box has the same text as an
    // unknown one and the reason is not shown.
    if (!cmd.renderMode)
        for (const SCommandLine::SUnusable &u : cmd.unusable)
            refused << u.arg;
    for (const QString &arg : refused) {
        // The message breaks its line with a carriage return, which on a terminal would move back
        // to the line's start and overwrite it. It becomes a space, and simplified() then closes
        // up the indent, giving "unknown command line switch! arg = -foo".
        if (cmd.renderMode)
            std::fprintf(stderr, "kavrin: %s\n",
                         unknownSwitchMessage(arg).replace(QLatin1Char('\r'), QLatin1Char(' '))
                             .simplified()
                             .toLocal8Bit()
                             .constData());
        else
            showWarningEx(unknownSwitchMessage(arg), nullptr, QString());
    }
}
