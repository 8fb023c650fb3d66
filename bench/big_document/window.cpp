// The page as a person meets it in the program's window (offscreen): the main window made as the
// program makes it, on a configuration of its own.
//
//   - the page's .qzi and PSD opened through the main window's open (File > Open), until the
//     document has painted, against the headless read of the same file (goal: 1.5 x);
//   - a stroke of the 400 px watercolour brush across the page at the zoom that fits the page,
//     its pointer moving for one second at 125 Hz as a mouse does (a step that is still being
//     drawn when the next is due gives the newest position only, as the window system's motion
//     compression does). The line gives the time from the release to the last update of the
//     screen against one 60 Hz frame; the note the processor time a second of stroke took, the
//     number of updates and the longest wait between two;
//   - one diagonal stroke of that brush across the page, its layer then duplicated 12 times: the
//     rise of the resident size against one copy of the layer's block memory per duplicate.
#include "big_document/big_page.h"

#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/files/native_image.h"
#include "document/files/psd_file.h"
#include "document/paper/document_init.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kWindowW = 1600, kWindowH = 1000;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Processor time of every thread of the process.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs the event loop for ms milliseconds, asleep while nothing is due (as the program's own
// loop is): a loop that polls would count its own polling as the processor time of the step.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Notes when the watched widget painted.
class CPaintWatch : public QObject
{
  public:
    std::vector<Clock::time_point> paints;

  protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            paints.push_back(Clock::now());
        return false;
    }
};

// The main window, made for a row and gone at its end.
struct WindowProgram
{
    QTemporaryDir home;
    std::unique_ptr<TMainForm> form;

    WindowProgram()
    {
        qputenv("KAVRIN_CONFIG_DIR", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("KAVRIN_DATA_DIR", home.filePath(QStringLiteral("data")).toUtf8());
        // No box may wait for a person: a warning goes to standard error.
        kavrin::MessageHandlers quiet;
        quiet.warning = [](const QString &t) { std::fprintf(stderr, "%s\n", qPrintable(t)); };
        quiet.confirm = [](const QString &, int) { return int(kavrin::mrNo); };
        kavrin::installMessageHandlers(quiet);
        // The page's document lives on beside the window: its profile is filled again, not made
        // anew under it.
        if (!gAppProfile)
            initialiseAppProfile();
        loadProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        form = std::make_unique<TMainForm>();
        form->resize(kWindowW, kWindowH);
        form->show();
        form->initOnFirstActivate();
        spin(50);
    }
    ~WindowProgram()
    {
        for (TDrawWindow *w : form->documentWindows())
            close(*w);
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The page is the document the other rows share.
        setCurrentDrawWindow(&bigPage().doc.owner);
    }

    void close(TDrawWindow &w)
    {
        w.setModifiedFlag(false);
        form->closeDocument(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CDrawWindowWidget *widgetOf(TDrawWindow &w) const
    {
        for (QMdiSubWindow *sub : form->mdiArea().subWindowList())
            if (auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget()))
                if (&widget->window() == &w)
                    return widget;
        return nullptr;
    }

    // File > Open of path until the document's widget has painted; the wall and processor
    // seconds it took.
    TDrawWindow *open(const QString &path, double &wall, double &cpu)
    {
        const double c0 = cpuSeconds();
        const Clock::time_point t0 = Clock::now();
        TDrawWindow *w = form->openFile(path);
        CDrawWindowWidget *widget = w ? widgetOf(*w) : nullptr;
        if (!widget)
            std::abort();
        CPaintWatch painted;
        widget->installEventFilter(&painted);
        QElapsedTimer limit;
        limit.start();
        while (painted.paints.empty() && limit.elapsed() < 60000)
            spin(1);
        wall = seconds(t0, Clock::now());
        cpu = cpuSeconds() - c0;
        widget->removeEventFilter(&painted);
        if (painted.paints.empty())
            std::abort();
        return w;
    }
};

QString pagePath(const char *name)
{
    return bigPage().dir.filePath(QString::fromUtf8(name));
}

// The page saved as the window saves it (once, shared with the file rows).
QString qziFile()
{
    const QString path = pagePath("page.qzi");
    if (!QFileInfo::exists(path) &&
        !saveNativeImage(path, bigPage().paper(), kQziLayers | kQziThumbnail | kQziEvents))
        std::abort();
    return path;
}

QString psdFile()
{
    const QString path = pagePath("page.psd");
    if (!QFileInfo::exists(path) && savePsdFile(path, bigPage().paper(), 6, true) != 0)
        std::abort();
    return path;
}

// The headless read of a file into a fresh document: median wall and processor seconds of 3.
void headlessRead(const std::function<bool(TPaper &)> &read, double &wall, double &cpu)
{
    std::vector<std::pair<double, double>> runs;
    for (int i = 0; i < 3; ++i) {
        HeadlessDocument doc;
        doc.paper->eventMngr().stopRecording();
        const double c0 = cpuSeconds();
        const Clock::time_point t0 = Clock::now();
        if (!read(*doc.paper))
            std::abort();
        runs.push_back({seconds(t0, Clock::now()), cpuSeconds() - c0});
    }
    std::sort(runs.begin(), runs.end());
    wall = runs[1].first;
    cpu = runs[1].second;
}

BigRowResult openInWindowRow(const QString &path, const std::function<bool(TPaper &)> &read)
{
    double readWall = 0, readCpu = 0;
    headlessRead(read, readWall, readCpu);
    WindowProgram prog;
    std::vector<std::pair<double, double>> runs;
    for (int i = 0; i < 3; ++i) {
        double wall = 0, cpu = 0;
        TDrawWindow *w = prog.open(path, wall, cpu);
        runs.push_back({wall, cpu});
        prog.close(*w);
    }
    std::sort(runs.begin(), runs.end());
    char note[160];
    std::snprintf(note, sizeof note,
                  "processor %.3f s in the window, %.3f s headless; goal 1.5 x the read",
                  runs[1].second, readCpu);
    return {runs[1].first, readWall, "read", "s", note};
}

BigRowResult qziOpenRow()
{
    return openInWindowRow(qziFile(), [](TPaper &p) { return loadNativeImage(qziFile(), p) == 0; });
}
const BigRowRegistrar qziOpenReg(950, ".qzi open in the window", qziOpenRow);

BigRowResult psdOpenRow()
{
    return openInWindowRow(psdFile(), [](TPaper &p) { return loadPsdFile(psdFile(), p) == 0; });
}
const BigRowRegistrar psdOpenReg(951, "PSD open in the window", psdOpenRow);

// ---- the stroke

struct StrokeRun
{
    double lag = 0;        // release to the last update
    double cpuPerSecond = 0;
    int updates = 0;
    double longestGap = 0; // between two updates while the pointer moved, or to the first
};

// One stroke: pressed at from, moved for a second towards to, released there.
StrokeRun strokeOnce(CDrawWindowWidget &widget, QPointF from, QPointF to)
{
    CPaintWatch watch;
    widget.installEventFilter(&watch);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &e);
    };
    const double c0 = cpuSeconds();
    const Clock::time_point t0 = Clock::now();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    constexpr double kStroke = 1.0, kStep = 0.008;
    double next = kStep;
    for (;;) {
        double t = seconds(t0, Clock::now());
        if (t < next) {
            spin(std::max(1, int((next - t) * 1000)));
            continue;
        }
        t = std::min(t, kStroke);
        const double f = t / kStroke;
        send(QEvent::MouseMove, from + (to - from) * f, Qt::NoButton, Qt::LeftButton);
        if (t >= kStroke)
            break;
        next = t + kStep;
    }
    const Clock::time_point released = Clock::now();
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Whatever the release left for the loop.
    spin(500);
    widget.removeEventFilter(&watch);
    StrokeRun run;
    Clock::time_point last = released;
    Clock::time_point before = t0;
    for (const Clock::time_point &p : watch.paints) {
        if (p <= released)
            run.longestGap = std::max(run.longestGap, seconds(before, p));
        before = p;
        last = std::max(last, p);
    }
    run.lag = seconds(released, last);
    run.updates = int(watch.paints.size());
    run.cpuPerSecond = (cpuSeconds() - c0) / std::max(seconds(t0, last), 1e-3);
    return run;
}

// The page opened, its transparent layer on top made the active one, the watercolour brush
// (its key, as a person picks it) at 400 px, the window maximised and the page fitted into it,
// as a person sees the whole page.
TDrawWindow &watercolourAtFit(WindowProgram &prog)
{
    double wall = 0, cpu = 0;
    TDrawWindow *w = prog.open(qziFile(), wall, cpu);
    CDrawWindowWidget *widget = prog.widgetOf(*w);
    TPaper &p = *w->paper;
    if (!EventLayerActive(p, w->flowImage.get(), p.MaxLayer(), true))
        std::abort();
    widget->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    QApplication::sendEvent(widget, &down);
    QApplication::sendEvent(widget, &up);
    mainForm().toolForm().SetPenRadius(200.0f);
    if (QMdiSubWindow *sub = prog.form->mdiArea().currentSubWindow())
        sub->showMaximized();
    spin(50);
    w->ZoomAuto(false, true);
    spin(50);
    return *w;
}

BigRowResult strokeAtFitRow()
{
    WindowProgram prog;
    TDrawWindow *w = &watercolourAtFit(prog);
    CDrawWindowWidget *widget = prog.widgetOf(*w);
    TPaper &p = *w->paper;
    IToolForm &tool = mainForm().toolForm();
    const float zoom = p.GetZoomScale();
    const TStroke *stroke = mainForm().Stroke();
    const int mode = stroke ? int(stroke->m_drawMode) : -1;
    const float radius = tool.SelectNibRadius();
    // Across the middle of the page as it shows.
    const QRectF client(0, 0, widget->width(), widget->height());
    const QPointF from(client.width() * 0.25, client.height() * 0.5);
    const QPointF to(client.width() * 0.75, client.height() * 0.5);
    std::vector<StrokeRun> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(strokeOnce(*widget, from, to));
        w->Undo();
        spin(20);
    }
    prog.close(*w);
    std::sort(runs.begin(), runs.end(),
              [](const StrokeRun &a, const StrokeRun &b) { return a.lag < b.lag; });
    const StrokeRun &m = runs[1];
    char note[240];
    std::snprintf(note, sizeof note,
                  "zoom %.1f %%, draw mode %d, radius %.0f; %.2f s processor a second of stroke, "
                  "%d updates, longest wait %.3f s",
                  double(zoom) * 100.0, mode, double(radius), m.cpuPerSecond, m.updates,
                  m.longestGap);
    return {m.lag, kFrame, "goal", "s", note};
}
const BigRowRegistrar strokeReg(952, "live stroke at fit, watercolour 400 px", strokeAtFitRow);

// A layer holding one diagonal stroke of the 400 px watercolour across the page, drawn through
// the window, then duplicated 12 times over (Ctrl+J's command repeated), each copy shown before
// the next: the rise of the resident size against one copy of the layer's block memory per
// duplicate. The stroke's box is the whole page, its line a fraction of it.
BigRowResult windowDuplicatesRow()
{
    WindowProgram prog;
    TDrawWindow &w = watercolourAtFit(prog);
    CDrawWindowWidget *widget = prog.widgetOf(w);
    TPaper &p = *w.paper;
    const QRectF client(0, 0, widget->width(), widget->height());
    strokeOnce(*widget, {client.width() * 0.3, client.height() * 0.05},
               {client.width() * 0.7, client.height() * 0.95});
    spin(50);
    const int32_t idx = p.ActiveLayer();
    const double layerMiB = double(p.getLayerData(idx)->imageTC->getImageDataBytes()) / 1048576.0;
    constexpr int kCopies = 12;
    const double before = residentMiB();
    std::vector<double> times;
    for (int i = 0; i < kCopies; ++i) {
        const Clock::time_point t0 = Clock::now();
        if (!w.duplicateLayer())
            std::abort();
        times.push_back(seconds(t0, Clock::now()));
        spin(20);
    }
    const double rise = residentMiB() - before;
    prog.close(w);
    std::sort(times.begin(), times.end());
    char note[200];
    std::snprintf(note, sizeof note,
                  "layer %d, %.1f MiB of blocks; a duplicate took %.3f s (median), %.3f s at most",
                  idx, layerMiB, times[times.size() / 2], times.back());
    return {rise, kCopies * layerMiB, "goal", "MiB", note};
}
const BigRowRegistrar windowDuplicatesReg(953, "resident rise over 12 duplicates of a stroke",
                                          windowDuplicatesRow);

} // namespace
