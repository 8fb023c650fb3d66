// Pictures of the program as a person sees it, for people to look at: kavrin-shots OUTDIR writes
//   OUTDIR/main-window.png           the main window with a drawn document, its palette windows
//                                    placed where they float over it
//   OUTDIR/main-window-only.png      the main window alone
//   OUTDIR/tool-window.png           the tool window
//   OUTDIR/palette-views/NN-NAME.png each of the tool window's eleven palette views
//   OUTDIR/<family>/...              the dialogs and palettes kavrin-widgetshots draws, run for
//                                    the families dock, presets, toolform, toolviews, shortcuts,
//                                    document-dialogs, shell-dialogs and filters
// The program starts as main() starts it, offscreen, on a configuration of its own (a first start).
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "app/startup/command_line.h"
#include "app/startup/program.h"
#include "core/profile/app_profile.h"
#include "platform/desktop/messages.h"
#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/toolform/tool_form.h"

#include "tool_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char kUsage[] = "usage: kavrin-shots OUTDIR\n"
                      "  writes OUTDIR/main-window.png, OUTDIR/tool-window.png,\n"
                      "  OUTDIR/palette-views/*.png and, through kavrin-widgetshots beside it,\n"
                      "  OUTDIR/<family>/*.png for the dialogs and palettes of the program\n"
                      "exit 0 done, 1 a picture cannot be made or written, 2 bad arguments\n";

const char *const kFamilies[] = {"dock",      "presets",          "toolform",      "toolviews",
                                 "shortcuts", "document-dialogs", "shell-dialogs", "filters"};

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void sendMouse(QWidget &w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, at, w.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

// One drag of the left button through points, as a person draws with the mouse.
void drawStroke(QWidget &w, const std::vector<QPointF> &points)
{
    sendMouse(w, QEvent::MouseMove, points.front(), Qt::NoButton, Qt::NoButton);
    sendMouse(w, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i)
        sendMouse(w, QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
    settle(10);
}

// A few strokes across the document's view: a wave, a spiral and a line.
void drawPicture(QWidget &view)
{
    const double w = view.width(), h = view.height();
    std::vector<QPointF> wave, spiral, line;
    for (int i = 0; i <= 60; ++i) {
        const double t = i / 60.0;
        wave.emplace_back(w * (0.12 + 0.76 * t), h * (0.3 + 0.12 * std::sin(t * 12.566)));
        const double a = t * 12.566, r = 10 + 60 * t;
        spiral.emplace_back(w * 0.5 + r * std::cos(a), h * 0.62 + r * std::sin(a));
    }
    for (int i = 0; i <= 20; ++i)
        line.emplace_back(w * (0.15 + 0.7 * i / 20.0), h * 0.85);
    for (const auto *stroke : {&wave, &spiral, &line})
        drawStroke(view, *stroke);
}

// The main window with the palette windows painted where they float over it.
QImage desktopPicture(TMainForm &form)
{
    QRect area = form.frameGeometry();
    std::vector<QWidget *> floating;
    TDockFloatManager &m = form.palettes();
    for (int i = 0; i < m.Count(); ++i)
        if (QWidget *f = m.Form(i); f && f->isVisible()) {
            floating.push_back(f);
            area |= f->geometry();
        }
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter p(&out);
    p.drawImage(form.geometry().topLeft() - area.topLeft(), form.grab().toImage());
    for (QWidget *f : floating)
        p.drawImage(f->geometry().topLeft() - area.topLeft(), f->grab().toImage());
    return out;
}

QString fileSafe(QString name)
{
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c == u' ')
            c = u'-';
    return name;
}

// Each view of each palette window, brought to the front of its pane for its picture.
int writeViews(TMainForm &form, const QString &dir)
{
    QDir().mkpath(dir);
    int failed = 0, n = 0;
    TDockFloatManager &m = form.palettes();
    for (int i = 0; i < m.Count(); ++i) {
        TDockFloatForm *f = m.Form(i);
        for (int p = 0; p < f->Count(); ++p) {
            TDockViewManager *pane = f->Pane(p);
            for (int v = 0; v < pane->Count(); ++v) {
                TCustomDockView *view = pane->View(v);
                f->ShowView(pane, view);
                settle(20);
                const QString path = QStringLiteral("%1/%2-%3.png")
                                         .arg(dir)
                                         .arg(++n, 2, 10, QLatin1Char('0'))
                                         .arg(fileSafe(view->Caption()));
                if (!tool::writePicture(view->grab().toImage(), path))
                    ++failed;
                else
                    std::printf("%s\n", qPrintable(path));
            }
        }
    }
    return failed;
}

// The offscreen platform's screen: 1920 x 1080 at 96 dpi.
bool writeScreenConfig(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        tool::fail(path, f.errorString());
        return false;
    }
    f.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,)"
            R"( "screens": [{"name": "shots", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return f.flush();
}

int runWidgetShots(const QString &outDir)
{
    const QString tool =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kavrin-widgetshots");
    if (!QFileInfo(tool).isExecutable()) {
        tool::fail(tool, QStringLiteral("not built: the dialogs' pictures are left out"));
        return 1;
    }
    QStringList args{outDir};
    for (const char *family : kFamilies)
        args << QString::fromLatin1(family);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        tool::fail(tool, QStringLiteral("did not finish"));
        return 1;
    }
    return p.exitCode() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    tool::startTool("kavrin-shots");
    const QStringList args = tool::toolArguments(argc, argv);
    if (tool::asksForHelp(args))
        return tool::printHelp(kUsage);
    if (args.size() != 1 || args[0].startsWith(u'-'))
        return tool::usageError(kUsage, 2);
    const QString outDir = QDir(args[0]).absolutePath();
    if (!QDir().mkpath(outDir)) {
        tool::fail(outDir, QStringLiteral("the folder cannot be made"));
        return 1;
    }
    // A first start: configuration and preset folder of this run alone.
    QTemporaryDir home;
    // Offscreen on a desktop-sized screen, so that the main window keeps its designed size and
    // the palette windows find their places beside it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString screen = home.filePath(QStringLiteral("screen.json"));
        if (!writeScreenConfig(screen))
            return 1;
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toUtf8());
    }
    qputenv("KAVRIN_CONFIG_DIR", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("KAVRIN_DATA_DIR", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("KAVRIN_INSTANCE_NAME", QStringLiteral("kavrin-shots-%1")
                                        .arg(QCoreApplication::applicationPid())
                                        .toUtf8());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Trevolt"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavrin"));
    initialiseProductNames();
    // Nobody is there to close a box: its text goes to standard error.
    kavrin::MessageHandlers quiet;
    quiet.warning = [](const QString &t) { tool::fail(t); };
    kavrin::installMessageHandlers(quiet);

    const SCommandLine cmd = parseCommandLine({});
    applyRenderSettings(cmd);
    initialiseLibraries();
    startApplication();
    std::unique_ptr<QWidget> made = createMainForm(cmd);
    auto *form = static_cast<TMainForm *>(made.get());
    form->move(0, 0);
    form->show();
    for (int i = 0; i < 200 && !form->firstActivateDone(); ++i)
        settle(10);
    if (!form->firstActivateDone()) {
        tool::fail(QStringLiteral("the main window never finished its start"));
        return 1;
    }

    // A new document of 640 x 480, as File > New makes it, drawn on with the mouse.
    QString untitled;
    TDrawWindow::makeUntitledName(untitled);
    if (!form->newDocument(640, 480, 72, 0, false, untitled) || !form->AC()) {
        tool::fail(QStringLiteral("no document window could be made"));
        return 1;
    }
    TDrawWindow *doc = form->AC();
    QMdiSubWindow *sub = form->mdiArea().currentSubWindow();
    auto *view = sub ? dynamic_cast<CDrawWindowWidget *>(sub->widget()) : nullptr;
    if (!view) {
        tool::fail(QStringLiteral("the document window has no view"));
        return 1;
    }
    // Beside the palette windows, as a person would place it, so that none covers the drawing.
    QRect palettes;
    for (int i = 0; i < form->palettes().Count(); ++i)
        if (QWidget *f = form->palettes().Form(i); f && f->isVisible() && f != form->Tool())
            palettes |= f->geometry();
    const QPoint right = form->mdiArea().viewport()->mapFromGlobal(QPoint(palettes.right() + 12, 0));
    sub->resize(700, 540);
    sub->move(std::max(0, std::min(right.x(), form->mdiArea().viewport()->width() - sub->width())),
              12);
    doc->UpdateView(true);
    settle(50);
    drawPicture(*view);
    settle(300); // the main timer refreshes the palettes

    int failed = 0;
    auto write = [&](const QImage &picture, const QString &name) {
        const QString path = outDir + u'/' + name;
        if (!tool::writePicture(picture, path))
            ++failed;
        else
            std::printf("%s\n", qPrintable(path));
    };
    write(desktopPicture(*form), QStringLiteral("main-window.png"));
    write(form->grab().toImage(), QStringLiteral("main-window-only.png"));
    if (TToolForm *tf = form->Tool())
        write(tf->grab().toImage(), QStringLiteral("tool-window.png"));
    failed += writeViews(*form, outDir + QStringLiteral("/palette-views"));

    made.reset();
    settle(10);
    failed += runWidgetShots(outDir);
    return failed ? 1 : 0;
}
