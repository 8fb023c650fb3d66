// kavrin-scan: one acquisition from a scanner without any dialog, as the program's import makes
// it, and the first picture written out.
//
//   kavrin-scan [--device NAME] [--set OPTION=VALUE]... -o OUT.png
//
// The device is NAME (exit 2 when it does not open), else the default source the program keeps,
// else the first one libsane lists. Each --set gives a scanner option a value (in order, right after the device opens):
// "yes"/"no" for switches, numbers, or text ("--set mode=Color --set resolution=150").
// Prints "images<TAB>n" and "size<TAB>WxH" of the first image, then writes it.
// Exit codes: 0 done, 1 bad arguments, 2 no scanner library, no scanner or not NAME, 3 no image
// (cancelled, failed, an option refused), 4 the picture cannot be written.
#include "platform/codec/dib.h"
#include "platform/scanner/scanner_acquire.h"
#include "tool_support.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

const char kUsage[] =
    "usage: kavrin-scan [--device NAME] [--set OPTION=VALUE]... -o OUT.png\n"
    "  Scans once without dialogs and writes the first image.\n"
    "  exit 0 done, 1 bad arguments, 2 no scanner, 3 no image, 4 not written\n";

enum ExitCode
{
    kDone = 0,
    kBadArguments = 1,
    kNoScanner = 2,
    kNoImage = 3,
    kWriteFailed = 4,
};

struct Options
{
    QString device;
    std::vector<std::pair<QString, QString>> settings;
    QString out;
};

const char *parse(const QStringList &args, Options &o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--device")) {
            if (!hasValue)
                return "--device needs a name";
            o.device = args[++i];
        } else if (a == QLatin1String("--set")) {
            if (!hasValue)
                return "--set needs OPTION=VALUE";
            const QString s = args[++i];
            const qsizetype eq = s.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return "--set needs OPTION=VALUE";
            o.settings.emplace_back(s.left(eq), s.mid(eq + 1));
        } else if (a == QLatin1String("-o")) {
            if (!hasValue)
                return "-o needs a file";
            o.out = args[++i];
        } else {
            return "unknown argument";
        }
    }
    return o.out.isEmpty() ? "-o OUT.png is required" : nullptr;
}

// The image upright and opaque.
QImage pictureOf(TDib dib)
{
    const int32_t w = dibWidth(dib), h = dibHeight(dib);
    QImage picture(w, h, QImage::Format_ARGB32);
    if (picture.isNull() ||
        codec::bmpConv32(dib->info, dib->bits, w, h,
                         std::span<uint8_t>(picture.bits(), size_t(picture.sizeInBytes()))) !=
            codec::CodecStatus::Nothing)
        return {};
    return picture;
}

} // namespace

int main(int argc, char **argv)
{
    tool::startTool("kavrin-scan");
    Options o;
    if (const std::optional<int> code =
            tool::readPictureToolArguments(argc, argv, kUsage, kBadArguments, parse, o))
        return *code;
    tool::useOffscreenUnlessSet();
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    CScannerLayer &layer = scannerLayer();
    layer.setHideUI(true);
    layer.setSourceOverride(o.device);
    layer.setPresetOptions(o.settings);
    layer.twainAcquireImages(nullptr, 0);
    // The layer falls back to the first device when the chosen one does not open; a device
    // named here is meant, not another.
    if (!o.device.isEmpty() && !layer.devices().empty() && layer.openedSource() != o.device) {
        tool::fail(o.device, QStringLiteral("no such scanner (or it cannot be opened)"));
        return kNoScanner;
    }
    const int32_t n = layer.twainImageCount();
    std::printf("images\t%d\n", n);
    if (n == 0) {
        if (layer.devices().empty()) {
            tool::fail(QStringLiteral("no scanner"));
            return kNoScanner;
        }
        tool::fail(QStringLiteral("no image"));
        return kNoImage;
    }
    const TDib first = layer.twainImageAt(0);
    std::printf("size\t%dx%d\n", dibWidth(first), dibHeight(first));
    std::fflush(stdout);
    const QImage picture = pictureOf(first);
    if (picture.isNull() || !tool::writePicture(picture, o.out))
        return kWriteFailed;
    return kDone;
}
