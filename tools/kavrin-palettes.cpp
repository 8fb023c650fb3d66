// kavrin-palettes: the tool window and its palette windows as the program lays them out at start,
// from the profile in the store: a 760 x 560 main window at (0, 0), the tool window made and set
// up as at the first activation, then the placement of every window, pane and view printed.
#include "tool_support.h"

#include "core/profile/app_profile.h"
#include "paint/presets/method_icons.h"
#include "ui/base/system_colours.h"
#include "ui/base/user_interface.h"
#include "windows/dock/dock_float.h"
#include "windows/shell_host.h"
#include "windows/toolform/dock_views.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

// Prints and optionally pictures the tool window and its palettes. main sets up the colours,
// interface, icons and profile first, because the tool form takes its layout from them when it is
// made. The form is then reset if asked, left to settle, listed by printLayout, grabbed by
// writeShots and saved, in that order, so all three steps see the same layout. The shared headless
// main form holds a pointer to the tool form, which has to be cleared before the form is freed.
const char *const kUsage =
    "usage: kavrin-palettes [--reset] [--shots DIR] [--save]\n"
    "  Lays out the tool window and its palette windows from the stored profile over a\n"
    "  760 x 560 main window at (0, 0) and prints each window, pane and view.\n"
    "  --reset       the default layout instead of the stored one\n"
    "  --shots DIR   writes a picture of every window into DIR (tool.png, window-K.png)\n"
    "  --save        stores the layout and the tool settings back into the profile\n"
    "  exit: 0 done, 1 bad arguments, 2 a picture not written, 3 the store not written\n";

// Runs the event loop for about ms milliseconds, in slices of at most 20. With 0 the loop body is
// skipped and just the deferred deletions below are carried out.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves deleteLater objects alone when no event loop is running, so they are
    // deleted here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void printWindow(const char *what, const QWidget &w)
{
    std::printf("%s %d,%d %dx%d visible %d\n", what, w.x(), w.y(), w.width(), w.height(),
                int(w.isVisible()));
}

// The windows, panes and views; answers the counts.
void printLayout(TToolForm &form)
{
    printWindow("tool", form);
    const TDockFloatManager &palettes = form.FPalMngr;
    int windows = 0, panes = 0, views = 0;
    // Slot k is printed as window k - 1. An empty slot is skipped but keeps its number: with forms
    // in slots 1 and 3 the listing shows window 0 and window 2, and the total says 2 windows.
    // writeShots numbers its files the same way.
    for (int k = 1; k < palettes.Count(); ++k)
    {
        const TDockFloatForm *f = palettes.Form(k);
        if (!f)
            continue;
        printWindow(qPrintable(QStringLiteral("window %1").arg(k - 1)), *f);
        ++windows;
        for (int i = 0; i < f->Count(); ++i)
        {
            const TDockViewManager *p = f->Pane(i);
            QStringList captions;
            for (int j = 0; j < p->Count(); ++j)
                captions << p->View(j)->Caption();
            std::printf("  pane %d views %d active %d collapsed %d: %s\n", i, p->Count(),
                        p->ActiveIndex(), int(p->Collapsed()),
                        qPrintable(captions.join(u'|')));
            ++panes;
            views += p->Count();
        }
    }
    std::printf("palettes: %d windows, %d panes, %d views\n", windows, panes, views);
}

// Answers how many pictures could not be written; a failure does not stop the remaining ones.
int writeShots(TToolForm &form, const QString &dir)
{
    int failed = 0;
    auto shoot = [&](QWidget &w, const QString &name) {
        const bool hidden = !w.isVisible();
        if (hidden)
            w.show(); // a hidden window is drawn as it would show
        // The show and layout events have to be handled before the grab.
        settle(30);
        const QString path = dir + u'/' + name;
        if (tool::writePicture(w.grab().toImage(), path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failed;
        // Visibility is put back, so a later --save finds the windows as they were.
        if (hidden)
            w.hide();
    };
    shoot(form, QStringLiteral("tool.png"));
    for (int k = 1; k < form.FPalMngr.Count(); ++k)
        if (TDockFloatForm *f = form.FPalMngr.Form(k))
            shoot(*f, QStringLiteral("window-%1.png").arg(k - 1));
    return failed;
}

} // namespace

int main(int argc, char **argv)
{
    tool::startTool("kavrin-palettes");
    QStringList args = tool::toolArguments(argc, argv);
    if (tool::asksForHelp(args))
        return tool::printHelp(kUsage);
    // The plain switches are taken out first, wherever they stand, so "--shots --save DIR" still
    // finds DIR behind --shots.
    const bool reset = args.removeAll(QStringLiteral("--reset")) > 0;
    const bool save = args.removeAll(QStringLiteral("--save")) > 0;
    QString shots;
    if (const int i = int(args.indexOf(QStringLiteral("--shots"))); i >= 0)
    {
        if (i + 1 >= args.size() || args[i + 1].startsWith(u'-'))
        {
            tool::fail(QStringLiteral("--shots needs a folder"));
            return tool::usageError(kUsage, 1);
        }
        shots = args[i + 1];
        args.remove(i, 2);
    }
    // A second --shots also ends here, since just the first was removed.
    if (!args.isEmpty())
    {
        tool::fail(QStringLiteral("unknown argument %1").arg(args.first()));
        return tool::usageError(kUsage, 1);
    }
    // Qt picks its platform when QApplication is constructed, so this has to come before it.
    tool::useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!shots.isEmpty() && (!QDir().mkpath(shots) || !QFileInfo(shots).isDir()))
    {
        tool::fail(shots, QStringLiteral("the folder cannot be made"));
        return 1;
    }
    installSysColorTable(fixedSysColorTable());
    initialiseUserInterface();
    initialiseMethodIcons();
    initialiseAppProfile();
    loadProfile();

    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 760, 560);
    // The main window is never shown, so its rectangle is given by hand; keep it equal to the
    // geometry above.
    headlessMainForm().clientScreenRect = QRect(0, 0, 760, 560);
    TToolForm *form = createToolForm(mainWindow);
    headlessMainForm().setToolForm(form, form->Stroke());
    form->InitFirstTime();
    if (reset)
        form->ResetPosition(nullptr);
    settle(50);
    printLayout(*form);

    int status = 0;
    if (!shots.isEmpty() && writeShots(*form, shots) > 0)
        status = 2;
    // Runs even after a failed picture, and its status 3 then replaces 2. After --reset it is the
    // default layout that is stored.
    if (save && !(form->SaveSettings() && saveProfile()))
    {
        tool::fail(QStringLiteral("the profile was not stored"));
        status = 3;
    }
    headlessMainForm().setToolForm(nullptr, nullptr);
    freeToolForm(form);
    // Deletions the form left pending are done while the icons and interface still exist.
    settle(0);
    finaliseMethodIcons();
    finaliseUserInterface();
    finaliseAppProfile();
    return status;
}
