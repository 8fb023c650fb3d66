// The program's start-up as a person waits for it: from the libraries' set-up on a fresh
// configuration (an empty configuration and preset folder each time, a first start) to the main
// window's first paint, against a bare QMainWindow with a QMdiArea and a menu bar shown the same
// way. Offscreen. The last line gives the real start-up's time over the bare window's.
//
// The memory reserve the program takes before its window (memory_reserve.h) is timed beside it:
// the start with it and without, and the reserve itself, taken in one call and written page by
// page, against one mapping of the same size that the system fills as it is made (MAP_POPULATE),
// the least that committing those pages can cost.
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "app/startup/command_line.h"
#include "app/startup/program.h"
#include "platform/desktop/messages.h"
#include "platform/system/memory_reserve.h"

#include "bench_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/mman.h>

namespace {

// Notes the first paint of a window or any of its children.
class CFirstPaint : public QObject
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

// Shows w and runs the loop until it has painted (at most 10 s); false when it never did.
bool showUntilPainted(QWidget &w)
{
    CFirstPaint seen;
    qApp->installEventFilter(&seen);
    w.show();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (seen.painted)
            loop.quit();
    });
    poll.start(0);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&seen);
    return seen.painted;
}

void dropDeleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// withReserve: the start takes the memory reserve first, as runProgram does.
void startProgram(benchmark::State &state, bool withReserve)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<QTemporaryDir>();
        qputenv("KAVRIN_CONFIG_DIR", home->filePath(QStringLiteral("config")).toUtf8());
        qputenv("KAVRIN_DATA_DIR", home->filePath(QStringLiteral("data")).toUtf8());
        state.ResumeTiming();

        // What runProgram does for an ordinary start, up to the window on screen.
        if (withReserve && !keepMemoryReserve()) {
            state.SkipWithError("no memory for the reserve");
            return;
        }
        const SCommandLine cmd = parseCommandLine({});
        applyRenderSettings(cmd);
        initialiseLibraries();
        startApplication();
        std::unique_ptr<QWidget> form = createMainForm(cmd);
        if (!form || !showUntilPainted(*form)) {
            state.SkipWithError("the main window never painted");
            return;
        }

        state.PauseTiming();
        form.reset();
        dropDeleted();
        home.reset();
        releaseMemoryReserve();
        state.ResumeTiming();
    }
}

void bmProgram(benchmark::State &state)
{
    startProgram(state, false);
}

void bmProgramWithReserve(benchmark::State &state)
{
    startProgram(state, true);
}

// The reserve as the program takes it (in one call where the kernel has one).
void bmReserve(benchmark::State &state)
{
    for (auto _ : state) {
        if (!keepMemoryReserve()) {
            state.SkipWithError("no memory for the reserve");
            return;
        }
        state.PauseTiming();
        releaseMemoryReserve();
        state.ResumeTiming();
    }
}

// The same block from the heap, its pages written one by one (the way of older kernels).
void bmReservePageByPage(benchmark::State &state)
{
    for (auto _ : state) {
        void *p = std::malloc(kDefaultMemoryReserve);
        if (!p || !commitPages(p, kDefaultMemoryReserve, EPageCommit::PageByPage)) {
            state.SkipWithError("no memory for the reserve");
            return;
        }
        state.PauseTiming();
        std::free(p);
        state.ResumeTiming();
    }
}

// One mapping of the reserve's size, filled by the system as it is made.
void bmPopulatedMapping(benchmark::State &state)
{
    for (auto _ : state) {
        void *p = mmap(nullptr, kDefaultMemoryReserve, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED) {
            state.SkipWithError("no memory for the mapping");
            return;
        }
        state.PauseTiming();
        munmap(p, kDefaultMemoryReserve);
        state.ResumeTiming();
    }
}

void bmBareWindow(benchmark::State &state)
{
    static const char *const kMenus[] = {"ファイル(&F)", "編集(&E)",     "画像(&I)",
                                         "レイヤ(&L)",   "選択範囲(&S)", "フィルタ(&T)",
                                         "表示(&V)",     "ウインドウ(&W)", "ヘルプ(&H)"};
    for (auto _ : state) {
        auto w = std::make_unique<QMainWindow>();
        w->resize(1024, 768);
        w->setCentralWidget(new QMdiArea(w.get()));
        w->menuBar()->setNativeMenuBar(false);
        for (const char *m : kMenus)
            w->menuBar()->addMenu(QString::fromUtf8(m));
        w->setStatusBar(new QStatusBar(w.get()));
        if (!showUntilPainted(*w)) {
            state.SkipWithError("the bare window never painted");
            return;
        }
        state.PauseTiming();
        w.reset();
        dropDeleted();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Trevolt"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavrin"));
    initialiseProductNames();
    // No box may wait for a person: a warning goes to standard error.
    kavrin::MessageHandlers quiet;
    quiet.warning = [](const QString &t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
    kavrin::installMessageHandlers(quiet);
    // A few starts, each on a fresh configuration: one alone is at the mercy of the machine.
    benchmark::RegisterBenchmark("startup/program", bmProgram)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/program-with-reserve", bmProgramWithReserve)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/bare-qt-window", bmBareWindow)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/reserve", bmReserve)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/reserve-page-by-page", bmReservePageByPage)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("startup/populated-mapping", bmPopulatedMapping)
        ->Unit(benchmark::kMillisecond);
    const auto t = runBenchmarks(argc, argv);
    // A run's name carries its settings after the registered one ("startup/program/iterations:5");
    // its time is in the unit of its lines (milliseconds).
    auto timeOf = [&](const std::string &name) {
        for (const auto &[run, seconds] : t)
            if (run == name || run.rfind(name + '/', 0) == 0)
                return seconds;
        return 0.0;
    };
    const double program = timeOf("startup/program"), bare = timeOf("startup/bare-qt-window");
    const double withReserve = timeOf("startup/program-with-reserve");
    const double reserve = timeOf("startup/reserve"), byPage = timeOf("startup/reserve-page-by-page");
    const double mapping = timeOf("startup/populated-mapping");
    if (program <= 0 || bare <= 0)
        return 1;
    if (withReserve > 0)
        std::printf("start with the reserve vs without: %.2f (%+.1f ms)\n", withReserve / program,
                    withReserve - program);
    if (reserve > 0 && byPage > 0 && mapping > 0)
        std::printf("reserve vs populated mapping: %.2f (page by page: %.2f)\n", reserve / mapping,
                    byPage / mapping);
    // The line scripts read last.
    std::printf("startup vs bare qt window: %.2f\n", program / bare);
    return 0;
}
