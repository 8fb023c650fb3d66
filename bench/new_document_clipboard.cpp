// KAVRIN_BENCH_NEEDS_X (scripts/bench runs it on an X display of its own)
// The new document dialog (Ctrl+N) beside another program's picture on the X clipboard: from the
// dialog's creation to its first paint with a 75 MB picture held by xclip, against the same with
// nothing on the clipboard, and the time until the picture's size is proposed. The last line gives
// the dialog's time with the picture over its time without.
#include "app/dialogs/new_document_dialog.h"
#include "app/shell/product.h"
#include "platform/desktop/messages.h"

#include "bench_support.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Notes the first paint of a window or any of its children.
class CDialogPainted : public QObject
{
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Runs the loop until done answers true.
template <class Done> void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The dialog created and shown until it has painted; with proposed, also until the size of the
// clipboard's picture has come.
void bmDialog(benchmark::State &state, bool proposed)
{
    for (auto _ : state) {
        CDialogPainted seen;
        qApp->installEventFilter(&seen);
        auto form = std::make_unique<TFormNew>();
        form->show();
        runUntil([&] { return seen.painted; });
        if (proposed)
            runUntil([&] { return form->clipboardSizeKnown(); });
        qApp->removeEventFilter(&seen);
        state.PauseTiming();
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// A PNG of noise of about 75 MB (5000 x 5000, three channels that do not compress).
bool writeNoisePicture(const QString &path)
{
    QImage image(5000, 5000, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int i = 0; i < image.bytesPerLine() / 4; ++i)
            row[i] = random.generate();
    }
    return image.save(path, "PNG", 0);
}

// xclip holding path under image/png until the object goes; true once it offers it (waited for as
// long as it runs).
class CXclipOwner
{
  public:
    bool start(const QString &path)
    {
        m_xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-i"),
                                                 QStringLiteral("-selection"),
                                                 QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                 QStringLiteral("image/png"), path});
        if (!m_xclip.waitForStarted(-1))
            return false;
        for (;;) {
            QProcess targets;
            targets.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                    QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                    QStringLiteral("TARGETS")});
            targets.waitForFinished(-1);
            if (targets.readAllStandardOutput().split('\n').contains("image/png"))
                return true;
            if (m_xclip.state() != QProcess::Running)
                return false;
        }
    }
    ~CXclipOwner()
    {
        m_xclip.kill();
        m_xclip.waitForFinished(-1);
    }

  private:
    QProcess m_xclip;
};

} // namespace

int main(int argc, char **argv)
{
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "bench_new_document_clipboard: runs on an X display\n");
        return 77;
    }
    initialiseProductNames();
    kavrin::MessageHandlers quiet;
    quiet.warning = [](const QString &t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    kavrin::installMessageHandlers(quiet);
    QTemporaryDir work;
    const QString picture = work.filePath(QStringLiteral("noise.png"));
    if (!writeNoisePicture(picture))
        return 1;
    std::printf("picture on the clipboard: %.1f MB\n",
                double(QFileInfo(picture).size()) / (1 << 20));

    QApplication::clipboard()->clear();
    benchmark::RegisterBenchmark("new-document/empty-clipboard", bmDialog, false)
        ->Unit(benchmark::kMillisecond);
    const auto empty = runBenchmarks(argc, argv);

    CXclipOwner owner;
    if (!owner.start(picture))
        return 1;
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark("new-document/75MB-picture-held", bmDialog, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("new-document/75MB-picture-size-proposed", bmDialog, true)
        ->Unit(benchmark::kMillisecond);
    const auto held = runBenchmarks(argc, argv);
    auto timeOf = [](const auto &runs, const std::string &name) {
        for (const auto &[run, seconds] : runs)
            if (run == name || run.rfind(name + '/', 0) == 0)
                return seconds;
        return 0.0;
    };
    const double without = timeOf(empty, "new-document/empty-clipboard");
    const double with = timeOf(held, "new-document/75MB-picture-held");
    if (without <= 0 || with <= 0)
        return 1;
    std::printf("new document dialog with a 75 MB picture held vs none: %.2f\n", with / without);
    return 0;
}
