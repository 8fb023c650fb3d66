// The page as a person meets it in the program's window (offscreen): the main window made as the
// program makes it, on a configuration of its own.
//
//   - the page's .qzi and PSD opened through the main window's open (File > Open), until the
//     document has painted, against the headless read of the same file (goal: 1.5 x);
//   - a stroke of the 400 px watercolour brush across the page at the zoom that fits the page,
//     its pointer moving for one second at 125 Hz as a mouse does (a step that is still being
//     drawn when the next is due gives the newest position only, as the window system's motion
//     compression does). The line gives the time from the release (when the second is up,
//     whether or not the program has caught up with the pointer) to the last update of the
//     screen against one 60 Hz frame; the note the processor time a second of stroke took (goal
//     one core; with its system part and the part of the threads besides the window's), the
//     number of updates and the longest wait between two;
//   - the same stroke with the whole page selected (Select All), as a person paints inside a
//     selection that covers the page: the same goals;
//   - a diagonal of that brush from outside a rectangle selection over most of the page into it,
//     and a stroke across an ellipse selection whose edge fades out, from its soft edge on one
//     side to the other: the same goals (a selection should cost a stroke what its edge costs);
//   - one diagonal stroke of that brush across the page, its layer then duplicated 12 times: the
//     rise of the resident size against one copy of the layer's block memory per duplicate;
//   - one diagonal stroke of that brush across a layer whose every block holds pixels: the rise
//     of the resident size (the stroke's undo record above all) against the memory of the blocks
//     the stroke changed (goal 1.2 x);
//   - a page with full-page layers (the page with six layers painted over the whole of it, as a
//     person's page has them) read headless and opened in the window, against the floor no
//     reader of the file can go below, taken in the same run: every pixel run of the file
//     inflated by libdeflate on all the work threads into memory already touched, plus one first
//     touch of the memory the opened page holds (goal 2 x, in processor time with its system
//     part); the floor's own line sets it beside the file's and pixels' bytes moved at memory
//     speed.
#include "big_document/big_page.h"

#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/files/native_image.h"
#include "document/files/psd_file.h"
#include "document/paper/document_init.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/selection_ops.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_manager.h"
#include "paint/brush/paint_param.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"
#include "ui/fields/num_mngr.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/resource.h>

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

// The system part of it (the kernel's work for the process: page faults, mappings).
double systemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6;
}

// Processor time of the calling thread (the window's, in the stroke rows) alone.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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

// Notes when the watched widget painted, and which paints were of the whole window (a step of the
// marching ants repaints the whole client, every quarter second while a selection shows).
class CPaintWatch : public QObject
{
  public:
    std::vector<Clock::time_point> paints;
    std::vector<bool> whole;

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            paints.push_back(Clock::now());
            const QRect r = static_cast<QPaintEvent *>(e)->region().boundingRect();
            const QSize all = static_cast<QWidget *>(o)->size();
            whole.push_back(int64_t(r.width()) * r.height() * 10 >=
                            int64_t(all.width()) * all.height() * 9);
        }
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
    // KAVRIN_BENCH_KEEP_PAGE=FILE keeps a copy of the page (to open it in the program).
    const QString keep = qEnvironmentVariable("KAVRIN_BENCH_KEEP_PAGE");
    if (!keep.isEmpty() && !QFileInfo::exists(keep))
        QFile::copy(path, keep);
    return path;
}

QString psdFile()
{
    const QString path = pagePath("page.psd");
    if (!QFileInfo::exists(path) && savePsdFile(path, bigPage().paper(), 6, true) != 0)
        std::abort();
    return path;
}

// The headless read of a file into a fresh document: median wall and processor seconds of 3,
// and the system part of the processor time of that run.
void headlessRead(const std::function<bool(TPaper &)> &read, double &wall, double &cpu,
                  double *sys = nullptr)
{
    std::vector<std::tuple<double, double, double>> runs;
    for (int i = 0; i < 3; ++i) {
        HeadlessDocument doc;
        doc.paper->eventMngr().stopRecording();
        const double c0 = cpuSeconds(), s0 = systemSeconds();
        const Clock::time_point t0 = Clock::now();
        if (!read(*doc.paper))
            std::abort();
        runs.emplace_back(seconds(t0, Clock::now()), cpuSeconds() - c0, systemSeconds() - s0);
    }
    std::sort(runs.begin(), runs.end());
    wall = std::get<0>(runs[1]);
    cpu = std::get<1>(runs[1]);
    if (sys)
        *sys = std::get<2>(runs[1]);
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
    double systemPerSecond = 0; // of it, the kernel's
    double helpersPerSecond = 0; // of it, every thread but the window's
    int updates = 0;
    double longestGap = 0; // between two updates while the pointer moved, or to the first
    int wholeAfter = 0;    // repaints of the whole window after the release (not the stroke's)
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
    const double c0 = cpuSeconds(), s0 = systemSeconds(), m0 = threadSeconds();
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
    // The hand lets go when the second is up, whether or not the program has caught up with
    // the pointer by then: a program still drawing the moves before it shows the release late.
    const Clock::time_point released =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStroke));
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Whatever the release left for the loop.
    spin(500);
    widget.removeEventFilter(&watch);
    StrokeRun run;
    Clock::time_point last = released;
    Clock::time_point before = t0;
    for (size_t i = 0; i < watch.paints.size(); ++i) {
        const Clock::time_point p = watch.paints[i];
        if (p <= released)
            run.longestGap = std::max(run.longestGap, seconds(before, p));
        before = p;
        // A repaint of the whole window after the release is the ants' step, not the stroke's.
        if (p > released && watch.whole[i]) {
            ++run.wholeAfter;
            continue;
        }
        last = std::max(last, p);
    }
    run.lag = seconds(released, last);
    run.updates = int(watch.paints.size());
    const double span = std::max(seconds(t0, last), 1e-3);
    const double cpu = cpuSeconds() - c0;
    run.cpuPerSecond = cpu / span;
    run.systemPerSecond = (systemSeconds() - s0) / span;
    run.helpersPerSecond = (cpu - (threadSeconds() - m0)) / span;
    return run;
}

// The page opened, its transparent layer on top made the active one, the watercolour brush
// 透明水彩 (its key, as a person picks it) at 400 px and 手ぶれ補正 0, the window maximised
// and the page fitted into it, as a person sees the whole page.
TDrawWindow &watercolourAtFit(WindowProgram &prog)
{
    double wall = 0, cpu = 0;
    TDrawWindow *w = prog.open(qziFile(), wall, cpu);
    CDrawWindowWidget *widget = prog.widgetOf(*w);
    TPaper &p = *w->paper;
    if (!EventLayerActive(p, w->flowImage.get(), p.MaxLayer(), true))
        std::abort();
    widget->setFocus();
    // D steps through the watercolours (透明水彩 and its older engines): pressed until the
    // tool window shows 透明水彩 itself.
    for (int i = 0; i < 4 && mainForm().toolForm().FToolDetail() != TToolDetail::tdWaterColor5;
         ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
        QApplication::sendEvent(widget, &down);
        QApplication::sendEvent(widget, &up);
    }
    if (mainForm().toolForm().FToolDetail() != TToolDetail::tdWaterColor5)
        std::abort();
    mainForm().toolForm().SetPenRadius(200.0f);
    // 手ぶれ補正 0: the stroke follows the pointer as it moves.
    auto *tools = dynamic_cast<TToolForm *>(&mainForm().toolForm());
    if (!tools)
        std::abort();
    tools->NumSmoothLevel->setValue(0);
    if (tools->currentPaintParam()->SmoothLevel() != 0)
        std::abort();
    if (QMdiSubWindow *sub = prog.form->mdiArea().currentSubWindow())
        sub->showMaximized();
    spin(50);
    w->ZoomAuto(false, true);
    spin(50);
    return *w;
}

BigRowResult strokeAtFitRow(bool selectAll)
{
    WindowProgram prog;
    TDrawWindow *w = &watercolourAtFit(prog);
    if (selectAll && !prog.form->executeAction(QStringLiteral("ActSelAll")))
        std::abort();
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
    char note[400];
    std::snprintf(note, sizeof note,
                  "zoom %.1f %%, draw mode %d, radius %.0f; %.2f s processor a second of stroke "
                  "(goal 1, of it system %.2f, helper threads %.2f), %d updates, longest wait "
                  "%.3f s, %d whole-window repaints after",
                  double(zoom) * 100.0, mode, double(radius), m.cpuPerSecond, m.systemPerSecond,
                  m.helpersPerSecond, m.updates, m.longestGap, m.wholeAfter);
    return {m.lag, kFrame, "goal", "s", note};
}
const BigRowRegistrar strokeReg(952, "live stroke at fit, watercolour 400 px",
                                [] { return strokeAtFitRow(false); });
const BigRowRegistrar selectedStrokeReg(954, "live stroke at fit in a page-wide selection",
                                        [] { return strokeAtFitRow(true); });

// The page position of a client point, and back: the window at fit neither turns nor mirrors the
// page, so two client points give the linear map.
struct ClientToPage
{
    double x0 = 0, y0 = 0, sx = 1, sy = 1;
    explicit ClientToPage(const TDrawWindow &w)
    {
        sFPos a{}, b{};
        w.convToCanvasPos(a, sPos{0, 0});
        w.convToCanvasPos(b, sPos{1000, 1000});
        x0 = a.x, y0 = a.y;
        sx = (double(b.x) - a.x) / 1000.0, sy = (double(b.y) - a.y) / 1000.0;
    }
    QPointF client(double px, double py) const { return {(px - x0) / sx, (py - y0) / sy}; }
};

// The active selection of the page made to read value(x, y) at every pixel, row by row (the
// uniform tiles given back after), over a rectangle selection of the whole page that makes it.
void writeSelection(TDrawWindow &w, const std::function<uint8_t(int32_t, int32_t)> &value)
{
    TPaper &p = *w.paper;
    const int32_t pw = BigPage::kWidth, ph = BigPage::kHeight;
    if (!eventSelectRect(p, w.flowImage.get(), p.ActiveLayer(), sFPos{0, 0},
                         sFPos{float(pw), float(ph)}, eMaskAddType::matNew, true))
        std::abort();
    CMaskData *mask = p.getActiveMaskData();
    if (!mask || !mask->maskTC)
        std::abort();
    std::vector<uint8_t> row(size_t(pw), 0);
    for (int32_t y = 0; y < ph; ++y) {
        for (int32_t x = 0; x < pw; ++x)
            row[size_t(x)] = value(x, y);
        if (mask->maskTC->copyLine(0, y, row.data(), pw) != pw)
            std::abort();
    }
    mask->maskTC->shrinkMemory();
    updateAnts(p, true, true);
}

// A stroke at fit as in strokeAtFitRow over a selection that select() makes, from and to given
// as fractions of the page; its line as strokeAtFitRow's.
BigRowResult selectionStrokeRow(const std::function<void(TDrawWindow &)> &select, QPointF from,
                                QPointF to)
{
    WindowProgram prog;
    TDrawWindow *w = &watercolourAtFit(prog);
    select(*w);
    spin(50);
    CDrawWindowWidget *widget = prog.widgetOf(*w);
    const ClientToPage map(*w);
    const QPointF a = map.client(from.x() * BigPage::kWidth, from.y() * BigPage::kHeight);
    const QPointF b = map.client(to.x() * BigPage::kWidth, to.y() * BigPage::kHeight);
    // The median of three strokes, each undone; with the mask read pixel by pixel (the
    // reference walk) for comparison, then as the program reads it.
    const auto median = [&](bool fast) {
        setFullMaskPuts(fast);
        std::vector<StrokeRun> runs;
        for (int i = 0; i < 3; ++i) {
            runs.push_back(strokeOnce(*widget, a, b));
            w->Undo();
            spin(20);
        }
        setFullMaskPuts(true);
        std::sort(runs.begin(), runs.end(),
                  [](const StrokeRun &x, const StrokeRun &y) { return x.lag < y.lag; });
        return runs[1];
    };
    const StrokeRun ref = median(false);
    const StrokeRun m = median(true);
    const float zoom = w->paper->GetZoomScale();
    prog.close(*w);
    char note[500];
    std::snprintf(note, sizeof note,
                  "zoom %.1f %%; %.2f s processor a second of stroke (goal 1, of it system %.2f, "
                  "helper threads %.2f), %d updates, longest wait %.3f s, %d whole-window repaints "
                  "after; the mask read pixel by pixel: %.3f s after the release, %.2f s "
                  "processor a second",
                  double(zoom) * 100.0, m.cpuPerSecond, m.systemPerSecond, m.helpersPerSecond,
                  m.updates, m.longestGap, m.wholeAfter, ref.lag, ref.cpuPerSecond);
    return {m.lag, kFrame, "goal", "s", note};
}

// A rectangle selection over most of the page (a margin of an eighth of it on every side), and
// a diagonal from near the page's corner outside it to the page's middle, crossing its edge a
// fifth of the way (some 4000 pixels of stroke in the second).
BigRowResult rectangleEdgeStrokeRow()
{
    return selectionStrokeRow(
        [](TDrawWindow &w) {
            TPaper &p = *w.paper;
            const float pw = BigPage::kWidth, ph = BigPage::kHeight;
            if (!eventSelectRect(p, w.flowImage.get(), p.ActiveLayer(),
                                 sFPos{pw * 0.125f, ph * 0.125f}, sFPos{pw * 0.875f, ph * 0.875f},
                                 eMaskAddType::matNew, true))
                std::abort();
            // Its outline shows, as after the selection tool.
            updateAnts(p, true, true);
        },
        {0.03, 0.03}, {0.5, 0.5});
}
const BigRowRegistrar rectangleEdgeStrokeReg(954, "live stroke at fit across a selection's edge",
                                             rectangleEdgeStrokeRow);

// An ellipse selection over most of the page whose edge fades out over its outer 15 % (a soft
// band some 300 pixels wide), and a stroke across its middle from the soft band on one side to
// the soft band on the other.
BigRowResult softEllipseStrokeRow()
{
    return selectionStrokeRow(
        [](TDrawWindow &w) {
            const double cx = BigPage::kWidth * 0.5, cy = BigPage::kHeight * 0.5;
            const double rx = BigPage::kWidth * 0.4, ry = BigPage::kHeight * 0.4;
            constexpr double kSoft = 0.15;
            writeSelection(w, [&](int32_t x, int32_t y) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double v = std::clamp((1.0 - d) / kSoft, 0.0, 1.0);
                return uint8_t(std::lround(v * 255.0));
            });
        },
        {0.14, 0.5}, {0.86, 0.5});
}
const BigRowRegistrar softEllipseStrokeReg(954, "live stroke at fit in a soft-edged ellipse",
                                           softEllipseStrokeRow);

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

void paintFullLayer(CBlockVMTC &img, uint32_t seed)
{
    for (int32_t k = 0; k < img.blockCount(); ++k) {
        SBlockPack &pack = img.blockAt(k);
        if (!img.commitBlock(pack))
            std::abort();
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const uint32_t gx = uint32_t(pack.box.x + x), gy = uint32_t(pack.box.y + y);
                const uint32_t grain = ((gx * 7 + gy * 13 + seed) * 2654435761u) >> 30;
                const uint32_t r = (gx * 255 / 4960 + grain) & 0xFF;
                const uint32_t g = (gy * 255 / 7016 + seed * 40) & 0xFF;
                const uint32_t b = ((gx + gy) * 255 / 11976 + grain) & 0xFF;
                px[y * 32 + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
    }
    img.setupTraceRect();
}

namespace {

// The blocks of two images of one size that read differently somewhere.
int64_t changedBlocks(const CBlockVMTC &a, const CBlockVMTC &b)
{
    int64_t n = 0;
    std::vector<uint32_t> ua(1024), ub(1024);
    for (int32_t k = 0; k < a.blockCount(); ++k) {
        const SBlockPack &pa = a.blockAt(k), &pb = b.blockAt(k);
        const void *da = pa.vAddr.get(), *db = pb.vAddr.get();
        if (!pa.commit)
            std::fill(ua.begin(), ua.end(), pa.bgCol.all), da = ua.data();
        if (!pb.commit)
            std::fill(ub.begin(), ub.end(), pb.bgCol.all), db = ub.data();
        n += std::memcmp(da, db, 4096) != 0;
    }
    return n;
}

// One diagonal stroke of the 400 px watercolour drawn through the window on a layer whose every
// block holds pixels: the rise of the resident size against the memory of the blocks it changed.
// The stroke's box is the page; the stroke changes a band of blocks along its line, and what its
// undo keeps of the layer is those blocks' former pixels.
BigRowResult strokeResidentRow()
{
    WindowProgram prog;
    TDrawWindow &w = watercolourAtFit(prog);
    CDrawWindowWidget *widget = prog.widgetOf(w);
    TPaper &p = *w.paper;
    CBlockVMTC &layer = *p.getLayerData(p.ActiveLayer())->imageTC;
    paintFullLayer(layer, 3);
    if (!EventLayerActive(p, w.flowImage.get(), p.ActiveLayer(), true))
        std::abort();
    const CBlockVMTC before(layer);
    spin(50);
    const QRectF client(0, 0, widget->width(), widget->height());
    const double start = residentMiB();
    const double undoStart = double(p.undoMngrEx()->getUsedMemSize()) / 1048576.0;
    strokeOnce(*widget, {client.width() * 0.3, client.height() * 0.05},
               {client.width() * 0.7, client.height() * 0.95});
    spin(50);
    const double rise = residentMiB() - start;
    const double undoRise = double(p.undoMngrEx()->getUsedMemSize()) / 1048576.0 - undoStart;
    const int64_t changed = changedBlocks(before, layer);
    const double changedMiB = double(changed) * layer.getUnitBytes() / 1048576.0;
    const int32_t blocks = layer.blockCount();
    prog.close(w);
    char note[200];
    std::snprintf(note, sizeof note,
                  "%lld of %d blocks changed (%.1f MiB); the undo record %.1f MiB; goal 1.2 x",
                  static_cast<long long>(changed), blocks, changedMiB, undoRise);
    return {rise, 1.2 * changedMiB, "goal", "MiB", note};
}
const BigRowRegistrar strokeResidentReg(955, "resident rise of a diagonal on a full layer",
                                        strokeResidentRow);

// ---- a page with full-page layers

constexpr int kFullLayers = 6;

// The page with six full-page layers added, saved as the window saves it (once).
QString fullPageFile(int64_t &pixelBytes)
{
    static int64_t bytes = 0;
    const QString path = pagePath("page-full.qzi");
    if (!QFileInfo::exists(path)) {
        HeadlessDocument doc;
        doc.paper->eventMngr().stopRecording();
        TPaper &p = *doc.paper;
        if (loadNativeImage(qziFile(), p) != 0)
            std::abort();
        for (int i = 0; i < kFullLayers; ++i) {
            const int32_t at = 1 + i * (p.getLayerCount() - 1) / kFullLayers;
            if (!eventLayerAdd(p, nullptr, at, BigPage::kWidth, BigPage::kHeight, TLayerMode(0),
                               255, true, false))
                std::abort();
            paintFullLayer(*p.getLayerData(at)->imageTC, uint32_t(i));
        }
        for (int32_t l = 0; l < p.getLayerCount(); ++l)
            bytes += p.getLayerData(l)->imageTC->getImageDataBytes();
        if (!saveNativeImage(path, p, kQziLayers | kQziThumbnail | kQziEvents))
            std::abort();
        setCurrentDrawWindow(&bigPage().doc.owner);
    }
    pixelBytes = bytes;
    return path;
}

// The page's bytes moved at memory speed: the file's bytes (read from the page cache first) and
// then its pixels' bytes copied through memory the process already holds, on one thread, so that
// no page is faulted in while the clock runs. What no reading of the page can go below.
double memorySpeedSeconds(const QString &path, int64_t pixelBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray file = f.readAll();
    constexpr size_t kChunk = size_t(64) << 20;
    std::vector<uint8_t> from(kChunk, 1), to(kChunk, 2);
    volatile uint8_t sink = 0;
    const auto move = [&](const uint8_t *src, int64_t bytes, bool wrap) {
        for (int64_t done = 0; done < bytes; done += int64_t(kChunk)) {
            const size_t n = size_t(std::min<int64_t>(bytes - done, int64_t(kChunk)));
            std::memcpy(to.data(), wrap ? src : src + done, n);
            sink = sink + to[n / 2];
        }
    };
    return medianSeconds(3, [&] {
        move(reinterpret_cast<const uint8_t *>(file.constData()), file.size(), false);
        move(from.data(), pixelBytes, true);
    });
}

// The floor of reading the page: processor seconds (with the system part) and wall seconds.
struct SOpenFloor
{
    double wall = 0, cpu = 0, sys = 0;
    double inflateWall = 0, inflateCpu = 0;
    int64_t runs = 0, rawBytes = 0;
    int64_t blockBytes = 0, heldBytes = 0; // the page's blocks, and all it holds once open
};

// A compressed pixel run of the file: its zlib stream and its unpacked size.
struct SFileRun
{
    const uint8_t *stream = nullptr;
    size_t packed = 0, raw = 0;
};

template <class T> T readLE(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Every pixel run of the file, walking its chunks from the 48-byte file head on (a chunk: tag,
// size, then size bytes) up to the events. A pixel run's head is kQziRunHeadSize bytes (kind 1
// at byte 16, the packed and raw sizes at 24 and 28); its packed bytes are a 12-byte block head
// (tag, raw size, stream size) and the zlib stream.
std::vector<SFileRun> pixelRunsOf(const QByteArray &file)
{
    const auto tag = [](const char *t) { return readLE<uint32_t>(reinterpret_cast<const uint8_t *>(t)); };
    const uint32_t qbim = tag("QBIM"), qevp = tag("QEVP"), qevs = tag("QEVS");
    const auto *b = reinterpret_cast<const uint8_t *>(file.constData());
    const size_t n = size_t(file.size());
    std::vector<SFileRun> runs;
    size_t at = 48;
    while (at + 8 <= n) {
        const uint32_t t = readLE<uint32_t>(b + at), size = readLE<uint32_t>(b + at + 4);
        if (t == qevp || t == qevs || at + 8 + size > n)
            break;
        if (t == qbim && b[at + 16] == 1) {
            const uint32_t packed = readLE<uint32_t>(b + at + 24);
            const uint32_t raw = readLE<uint32_t>(b + at + 28);
            const uint8_t *block = b + at + kQziRunHeadSize;
            const uint32_t streamLen = readLE<uint32_t>(block + 8);
            if (packed < 12 || streamLen > packed - 12) {
                std::fprintf(stderr, "bad run at %zu: packed %u stream %u\n", at, packed, streamLen);
                std::abort();
            }
            runs.push_back({block + 12, streamLen, raw});
        }
        at += 8 + size;
    }
    return runs;
}

// The floor, the median of three: the runs inflated on all the work threads, each into its own
// part of a buffer of all of them touched before the clock starts, then heldBytes of fresh
// memory touched once a page (the kernel's first touch of what the page holds, in large pages
// as the program's blocks are), also on all the work threads.
SOpenFloor openFloor(const QString &path, int64_t heldBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray file = f.readAll();
    const std::vector<SFileRun> runs = pixelRunsOf(file);
    std::vector<size_t> offset(runs.size() + 1, 0);
    for (size_t i = 0; i < runs.size(); ++i)
        offset[i + 1] = offset[i] + runs[i].raw;
    std::vector<uint8_t> out(offset.back(), 1);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (size_t(heldBytes) + page - 1) / page;
    std::vector<SOpenFloor> tries;
    for (int i = 0; i < 3; ++i) {
        SOpenFloor r;
        const double c0 = cpuSeconds(), s0 = systemSeconds();
        const Clock::time_point t0 = Clock::now();
        parallelRanges(int32_t(runs.size()), 16, [&](int32_t begin, int32_t end) {
            libdeflate_decompressor *d = libdeflate_alloc_decompressor();
            if (!d)
                std::abort();
            for (int32_t k = begin; k < end; ++k) {
                const SFileRun &run = runs[size_t(k)];
                size_t got = 0;
                if (libdeflate_zlib_decompress(d, run.stream, run.packed, out.data() + offset[size_t(k)],
                                               run.raw, &got) != LIBDEFLATE_SUCCESS ||
                    got != run.raw) {
                    std::fprintf(stderr, "run %d does not inflate: %zu of %zu\n", k, got, run.raw);
                    std::abort();
                }
            }
            libdeflate_free_decompressor(d);
        });
        r.inflateWall = seconds(t0, Clock::now());
        r.inflateCpu = cpuSeconds() - c0;
        // In large pages where the system gives them, as the program's block memory asks: the
        // range starts on a large page, and each large page is touched by one thread (two
        // touching one at once would each have the system clear a page).
        constexpr size_t kLarge = size_t(2) << 20;
        const size_t mapped = pages * page + kLarge;
        void *held = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (held == MAP_FAILED)
            std::abort();
        auto *bytes = reinterpret_cast<volatile uint8_t *>(
            (reinterpret_cast<uintptr_t>(held) + kLarge - 1) & ~uintptr_t(kLarge - 1));
        madvise(const_cast<uint8_t *>(bytes), pages * page, MADV_HUGEPAGE);
        const size_t perLarge = kLarge / page;
        parallelRanges(int32_t((pages + perLarge - 1) / perLarge), 1, [&](int32_t begin, int32_t end) {
            const size_t last = std::min(pages, size_t(end) * perLarge);
            for (size_t q = size_t(begin) * perLarge; q < last; ++q)
                bytes[q * page] = 1;
        });
        r.wall = seconds(t0, Clock::now());
        r.cpu = cpuSeconds() - c0;
        r.sys = systemSeconds() - s0;
        munmap(held, mapped);
        r.runs = int64_t(runs.size());
        r.rawBytes = int64_t(offset.back());
        tries.push_back(r);
    }
    std::sort(tries.begin(), tries.end(),
              [](const SOpenFloor &a, const SOpenFloor &b) { return a.cpu < b.cpu; });
    return tries[1];
}

// The memory of the opened page's layers' blocks.
int64_t heldPixelBytes(TPaper &p)
{
    int64_t bytes = 0;
    for (int32_t l = 0; l < p.getLayerCount(); ++l)
        bytes += p.getLayerData(l)->imageTC->getImageDataBytes();
    return bytes;
}

// The floor of the page with full-page layers, taken once a run (the read and the open share it).
const SOpenFloor &fullPageFloor()
{
    static std::optional<SOpenFloor> floor;
    if (!floor) {
        int64_t pixelBytes = 0;
        const QString path = fullPageFile(pixelBytes);
        // What the open page holds: its blocks, and with them its display, its tables of blocks
        // and its thumbnails, counted as the resident memory the open adds and the close gives
        // back (what either leaves behind is not the page's).
        int64_t blockBytes = 0;
        double added = 0, givenBack = 0;
        {
            auto doc = std::make_unique<HeadlessDocument>();
            doc->paper->eventMngr().stopRecording();
            const double before = residentMiB();
            if (const auto r = loadNativeImage(path, *doc->paper); r != 0) {
                std::fprintf(stderr, "the page does not open: %d\n", int(r));
                std::abort();
            }
            const double opened = residentMiB();
            blockBytes = heldPixelBytes(*doc->paper);
            doc.reset();
            added = opened - before;
            givenBack = opened - residentMiB();
        }
        const int64_t pageBytes = int64_t(std::min(added, givenBack) * 1048576.0);
        setCurrentDrawWindow(&bigPage().doc.owner);
        floor = openFloor(path, std::max(blockBytes, pageBytes));
        floor->blockBytes = blockBytes;
        floor->heldBytes = std::max(blockBytes, pageBytes);
    }
    return *floor;
}

BigRowResult fullPageFloorRow()
{
    int64_t pixelBytes = 0;
    const QString path = fullPageFile(pixelBytes);
    const SOpenFloor &f = fullPageFloor();
    const double bound = memorySpeedSeconds(path, pixelBytes);
    char note[320];
    std::snprintf(note, sizeof note,
                  "%lld runs, %.0f MiB inflated in %.3f s (processor %.3f s), %.0f MiB the open page "
                  "holds touched (%.0f MiB of blocks); processor %.3f s, of it system %.3f s; "
                  "against the bytes moved at memory speed",
                  static_cast<long long>(f.runs), double(f.rawBytes) / 1048576.0, f.inflateWall,
                  f.inflateCpu, double(f.heldBytes) / 1048576.0, double(f.blockBytes) / 1048576.0,
                  f.cpu, f.sys);
    return {f.wall, bound, "memory", "s", note};
}
const BigRowRegistrar fullPageFloorReg(956, ".qzi of full-page layers, floor of a reader",
                                       fullPageFloorRow);

BigRowResult fullPageReadRow()
{
    int64_t pixelBytes = 0;
    const QString path = fullPageFile(pixelBytes);
    const SOpenFloor &f = fullPageFloor();
    double wall = 0, cpu = 0, sys = 0;
    headlessRead([&](TPaper &p) { return loadNativeImage(path, p) == 0; }, wall, cpu, &sys);
    setCurrentDrawWindow(&bigPage().doc.owner);
    char note[240];
    std::snprintf(note, sizeof note,
                  "%.1f MB file, %.0f MiB of pixels; processor with system part, system %.3f s; "
                  "wall %.3f s, the floor's %.3f s; goal 2 x",
                  double(QFileInfo(path).size()) / 1e6, double(pixelBytes) / 1048576.0, sys, wall,
                  f.wall);
    return {cpu, f.cpu, "floor", "s", note};
}
const BigRowRegistrar fullPageReadReg(957, ".qzi of full-page layers read headless",
                                      fullPageReadRow);

BigRowResult fullPageOpenRow()
{
    int64_t pixelBytes = 0;
    const QString path = fullPageFile(pixelBytes);
    const SOpenFloor &f = fullPageFloor();
    WindowProgram prog;
    std::vector<std::tuple<double, double, double>> runs;
    for (int i = 0; i < 3; ++i) {
        double wall = 0, cpu = 0;
        const double sys0 = systemSeconds();
        TDrawWindow *w = prog.open(path, wall, cpu);
        runs.emplace_back(cpu, wall, systemSeconds() - sys0);
        prog.close(*w);
    }
    std::sort(runs.begin(), runs.end());
    const auto [cpu, wall, sys] = runs[1];
    char note[200];
    std::snprintf(note, sizeof note,
                  "processor with system part, system %.3f s; wall %.3f s, the floor's %.3f s; "
                  "goal 2 x",
                  sys, wall, f.wall);
    return {cpu, f.cpu, "floor", "s", note};
}
const BigRowRegistrar fullPageOpenReg(958, ".qzi of full-page layers open in the window",
                                      fullPageOpenRow);

} // namespace
