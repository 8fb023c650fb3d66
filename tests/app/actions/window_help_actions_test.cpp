// The Window and Help menus' actions on the real main window: arranging the document windows of
// the frame, the tool window's and palette views' toggles, the layout reset and the help pages.
#include "app/actions/family_actions_fixture.h"

#include "app/shell/shell_helpers.h"
#include "support/captured_messages.h"
#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <string_view>

namespace {

using family_actions::DialogAnswerer;
using family_actions::FamilyActionsFixture;

struct WindowHelpActions : FamilyActionsFixture
{
    // Creation order keeps an index on the same window whichever one is active or on top, which
    // the comparisons by index and of before with after rely on.
    std::vector<QRect> geometries()
    {
        std::vector<QRect> out;
        for (QMdiSubWindow *sub : form->mdiArea().subWindowList(QMdiArea::CreationOrder))
            out.push_back(sub->geometry());
        return out;
    }
};

constexpr const char *kWindowArrangeActions[] = {"actWindowCascade", "actWindowTileHorizontal",
                                                 "actWindowTileVertical", "actWindowArrange"};

// The view actions with the tool window's view each one toggles.
struct SPaletteViewRow
{
    const char *name;
    int view;
};
// The second column is an index into the tool window's FViews, so each action must stand beside
// the view it toggles. Several names differ from the view they belong to, such as
// actShowCtrlWindow with vwOption.
constexpr SPaletteViewRow kPaletteViewRows[] = {
    {"actShowCtrlWindow", TToolForm::vwOption},
    {"actShowPreviewWindow", TToolForm::vwNavigator},
    {"ActShowInfomationView", TToolForm::vwInfomation},
    {"ActShowEventView", TToolForm::vwEvent},
    {"actShowColorWindow", TToolForm::vwColor},
    {"actShowPalWindow", TToolForm::vwSwatch},
    {"actShowPenMtdList", TToolForm::vwPenMtd},
    {"actShowLayerWindow", TToolForm::vwLayer},
    {"actShowSelectWindow", TToolForm::vwMask},
    {"ActShowLoupeWindow", TToolForm::vwLoupe},
    {"actShowQZ5CtrlWindow", TToolForm::vwQZ5Option},
};

} // namespace

TEST_F(WindowHelpActions, ArrangingNeedsWindows)
{
    // Arranging needs two windows, while minimising them all needs only one. The counts must rise
    // from case to case, because the loop below only opens documents and closes none.
    const struct
    {
        int windows;
        bool arrange, minimise;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
    for (const auto &c : cases) {
        while (int(form->mdiArea().subWindowList().size()) < c.windows)
            ASSERT_TRUE(document());
        for (const char *name : kWindowArrangeActions)
            EXPECT_EQ(enabled(name), c.arrange) << name << " with " << c.windows;
        EXPECT_EQ(enabled("actWindowMinimizeAll"), c.minimise) << c.windows;
        // Invoked anyway, nothing breaks.
        for (const char *name : kWindowArrangeActions)
            run(name);
    }
}

TEST_F(WindowHelpActions, TilingSharesTheWholeClientArea)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document({100 + 10 * i, 80}));
    ASSERT_TRUE(showFrame({800, 600}));
    // One window starts maximised, so the tiling also has to bring it back to normal before it can
    // take its share.
    form->mdiArea().subWindowList().front()->showMaximized();

    ASSERT_TRUE(run("actWindowTileHorizontal"));
    // Three windows share the height of 600 evenly, 200 each, in the order they were created.
    EXPECT_EQ(geometries(),
              (std::vector<QRect>{{0, 0, 800, 200}, {0, 200, 800, 200}, {0, 400, 800, 200}}));
    ASSERT_TRUE(run("actWindowTileVertical"));
    // 800 does not divide by three, so the borders fall at 266 and 533, rounded down from 266.7
    // and 533.3. The widths of 266, 267 and 267 add up to 800 and leave no gap.
    EXPECT_EQ(geometries(),
              (std::vector<QRect>{{0, 0, 266, 600}, {266, 0, 267, 600}, {533, 0, 267, 600}}));
    for (QMdiSubWindow *sub : form->mdiArea().subWindowList())
        EXPECT_FALSE(sub->isMaximized());

    // Minimised windows keep out of the tiling.
    form->mdiArea().subWindowList(QMdiArea::CreationOrder).back()->showMinimized();
    ASSERT_TRUE(run("actWindowTileHorizontal"));
    // The minimised window is the last created, at index 2, so the first two now split the height
    // of 600 into 300 each.
    const std::vector<QRect> g = geometries();
    EXPECT_EQ(g[0], QRect(0, 0, 800, 300));
    EXPECT_EQ(g[1], QRect(0, 300, 800, 300));
}

// Cascading staggers the windows by a title bar's height, all of one size that keeps the stack
// inside the client area, the active one still on top; a caption refresh leaves them there. The
// frame's own cascade made them a few pixels wide.
TEST_F(WindowHelpActions, CascadingStaggersWindowsOfOneSizeThatFitsTheClientArea)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document({100 + 10 * i, 80}));
    ASSERT_TRUE(showFrame({800, 600}));
    QMdiSubWindow *active = form->mdiArea().currentSubWindow();
    ASSERT_TRUE(active);
    form->mdiArea().subWindowList().front()->showMaximized();
    // Set back in case showing another window maximised made that one active; the test needs to
    // know which window must end on top.
    form->mdiArea().setActiveSubWindow(active);

    ASSERT_TRUE(run("actWindowCascade"));
    const QRect client = form->mdiArea().viewport()->rect();
    std::vector<QRect> placed;
    // Stacking order runs from the bottom window to the top one, so placed[0] is the lowest and
    // belongs at the corner of the client area.
    for (QMdiSubWindow *sub : form->mdiArea().subWindowList(QMdiArea::StackingOrder)) {
        EXPECT_FALSE(sub->isMaximized());
        placed.push_back(sub->geometry());
    }
    ASSERT_EQ(placed.size(), 3u);
    // The step is measured from the first two windows, because the height of a title bar depends
    // on the style. It then has to hold for the rest: the third window starts at twice the step,
    // both across and down.
    const int step = placed[1].top() - placed[0].top();
    EXPECT_GT(step, 8);
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].topLeft(), QPoint(int(i) * step, int(i) * step));
        EXPECT_EQ(placed[i].size(), placed[0].size());
        EXPECT_TRUE(client.contains(placed[i])) << i;
    }
    // The checks above would also pass for very narrow windows of equal size, so the width needs a
    // lower limit of its own.
    EXPECT_GT(placed[0].width(), client.width() / 2);
    EXPECT_EQ(form->mdiArea().subWindowList(QMdiArea::StackingOrder).back(), active);
    const std::vector<QRect> before = geometries();
    for (TDrawWindow *w : form->documentWindows())
        w->updateCaption(false);
    EXPECT_EQ(geometries(), before);
}

// A window made maximised is arranged like the others: the place its page was given for its first
// restore was put back once the event loop ran again, over the tiling or the cascade.
TEST_F(WindowHelpActions, AWindowMadeMaximisedStaysWhereTheArrangementPutsIt)
{
    ASSERT_TRUE(showFrame({800, 600}));
    for (const char *name : {"actWindowTileHorizontal", "actWindowCascade"}) {
        SCOPED_TRACE(name);
        // Each arrangement starts from an empty frame, so exactly two windows are arranged.
        // Clearing the modified flag first lets the documents close without a question about
        // saving.
        for (TDrawWindow *w : form->documentWindows()) {
            w->setModifiedFlag(false);
            ASSERT_TRUE(form->closeDocument(*w));
        }
        // With this setting the next new document opens maximised, as the assertions below
        // confirm, together with a stored place for its first restore. That stored place is what
        // could later undo the arrangement.
        gAppProfile->childWinMax = true;
        ASSERT_TRUE(form->newDocument(300, 200, 72, 0, false, QStringLiteral("a")));
        ASSERT_TRUE(form->mdiArea().currentSubWindow()->isMaximized());
        ASSERT_TRUE(form->AC()->placement.restoreBounds);
        // The second document is needed because arranging is disabled for a single window.
        ASSERT_TRUE(document());

        ASSERT_TRUE(run(name));
        // Taken before the event loop runs again, so that anything queued which moves a window
        // shows up as a difference after processEvents.
        const std::vector<QRect> arranged = geometries();
        QCoreApplication::processEvents();
        EXPECT_EQ(geometries(), arranged);
        // The string_view compares the characters; comparing the two pointers would not be
        // reliable.
        if (name == std::string_view("actWindowTileHorizontal"))
            EXPECT_EQ(arranged, (std::vector<QRect>{{0, 0, 800, 300}, {0, 300, 800, 300}}));
        else
            EXPECT_EQ(arranged[0].size(), arranged[1].size());
    }
}

TEST_F(WindowHelpActions, ArrangeLinesUpTheMinimisedWindowsAlongTheBottom)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document());
    ASSERT_TRUE(showFrame({800, 600}));
    ASSERT_TRUE(run("actWindowMinimizeAll"));
    for (QMdiSubWindow *sub : form->mdiArea().subWindowList())
        EXPECT_TRUE(sub->isMinimized());
    ASSERT_TRUE(run("actWindowArrange"));
    // Carries the right end of one window over as the left edge of the next, so the row must have
    // neither gaps nor overlaps and must follow creation order.
    int x = 0;
    for (const QRect &r : geometries()) {
        EXPECT_EQ(r.left(), x);
        // QRect::bottom() is top plus height minus one, so a window touching the lower edge of a
        // 600 pixel area reports 599.
        EXPECT_EQ(r.bottom(), 599);
        x += r.width();
    }
    // Cascading must still be accepted while every window is minimised.
    ASSERT_TRUE(run("actWindowCascade"));
}

TEST_F(WindowHelpActions, ViewTogglesCollapseAndExpandTheirPanes)
{
    TToolForm *tool = form->Tool();
    ASSERT_TRUE(tool);
    for (const SPaletteViewRow &r : kPaletteViewRows) {
        SCOPED_TRACE(r.name);
        TCustomDockView *view = tool->FViews[size_t(r.view)];
        ASSERT_TRUE(view);
        // They work without a document.
        EXPECT_TRUE(enabled(r.name));
        EXPECT_EQ(checked(r.name), view->DisplayState() == ddsDisplay);
        // A view that starts out collapsed or hidden is shown first, so the two toggles below
        // always go from shown to collapsed and back.
        if (view->DisplayState() != ddsDisplay) {
            ASSERT_TRUE(run(r.name));
            ASSERT_EQ(view->DisplayState(), ddsDisplay);
        }
        EXPECT_TRUE(checked(r.name));
        ASSERT_TRUE(run(r.name));
        // The pane's manager and the view's own state are checked separately, since the tick
        // depends on the two agreeing.
        EXPECT_TRUE(view->DockViewManager()->Collapsed());
        EXPECT_EQ(view->DisplayState(), ddsCollapsed);
        EXPECT_FALSE(checked(r.name));
        ASSERT_TRUE(run(r.name));
        EXPECT_FALSE(view->DockViewManager()->Collapsed());
        EXPECT_EQ(view->DisplayState(), ddsDisplay);
        EXPECT_TRUE(checked(r.name));
    }
}

TEST_F(WindowHelpActions, AViewHiddenWithItsPaletteWindowIsUnticked)
{
    TToolForm *tool = form->Tool();
    ASSERT_TRUE(tool);
    TCustomDockView *view = tool->FViews[TToolForm::vwLayer];
    ASSERT_TRUE(view && view->DockFloatForm());
    if (view->DisplayState() != ddsDisplay) {
        ASSERT_TRUE(run("actShowLayerWindow"));
    }
    view->DockFloatForm()->hide();
    // A view whose palette window is hidden has a state of its own, distinct from collapsed. One
    // run of the action must bring the window back with the view shown, not collapse the view.
    ASSERT_EQ(view->DisplayState(), ddsParentHide);
    EXPECT_FALSE(checked("actShowLayerWindow"));
    ASSERT_TRUE(run("actShowLayerWindow"));
    EXPECT_EQ(view->DisplayState(), ddsDisplay);
    EXPECT_TRUE(checked("actShowLayerWindow"));
}

TEST_F(WindowHelpActions, ToolBoxFollowsTheToolWindow)
{
    TToolForm *tool = form->Tool();
    ASSERT_TRUE(tool);
    // Shown explicitly, so the first run is known to hide it.
    tool->show();
    EXPECT_TRUE(checked("actShowToolBox"));
    ASSERT_TRUE(run("actShowToolBox"));
    EXPECT_FALSE(tool->isVisible());
    EXPECT_FALSE(checked("actShowToolBox"));
    ASSERT_TRUE(run("actShowToolBox"));
    EXPECT_TRUE(tool->isVisible());
    // The layout reset works at any time and keeps the tool window shown.
    EXPECT_TRUE(enabled("actWindowInitAllPos"));
    ASSERT_TRUE(run("actWindowInitAllPos"));
    EXPECT_TRUE(tool->isVisible());
    // The nib list stays off the menu.
    EXPECT_FALSE(action("actShowPenNibList")->isVisible());
}

TEST_F(WindowHelpActions, HelpPagesAndTheAboutBox)
{
    CapturedMessages messages;
    QStringList opened;
    bool desktopOpens = true;
    // The opener captures opened and desktopOpens by reference. Changing desktopOpens later
    // therefore changes its answer, and the previous opener has to be put back before these locals
    // go away.
    const UrlOpener previous = installUrlOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return desktopOpens;
    });
    // The help page ships beside the program (and this test program lies beside it): both
    // actions show it in the desktop's browser.
    const QString local = QDir(programFolder()).filePath(QStringLiteral("help/index.html"));
    EXPECT_TRUE(QFileInfo::exists(
        QFileInfo(QStringLiteral(KAVRIN_PROGRAM_PATH)).dir().filePath("help/index.html")));
    for (const char *name : {"actOpenHtmlHelp", "actWebHelp"}) {
        SCOPED_TRACE(name);
        opened.clear();
        ASSERT_TRUE(run(name));
        EXPECT_EQ(opened, QStringList{local});
        EXPECT_TRUE(messages.warnings.isEmpty());
    }
    QFile page(local);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"ja\"")));
    // In HTML the ampersand of a caption is written &amp;, so this finds the File menu's caption
    // with its access key mark.
    EXPECT_TRUE(html.contains(QStringLiteral("ファイル(&amp;F)")));
    // The desktop cannot open it: the warning names the page.
    desktopOpens = false;
    for (const char *name : {"actOpenHtmlHelp", "actWebHelp"}) {
        SCOPED_TRACE(name);
        messages.clear();
        // The action still counts as run when the page cannot be opened; the failure shows only in
        // the captured warning.
        ASSERT_TRUE(run(name));
        EXPECT_EQ(messages.warnings,
                  QStringList{QStringLiteral("ヘルプファイルの表示に失敗しました!\r   file = %1")
                                  .arg(local)});
    }
    installUrlOpener(previous);

    // Created only now, so its count covers the about box alone.
    DialogAnswerer ok;
    ASSERT_TRUE(run("actAboutBox"));
    EXPECT_EQ(ok.runs, 1);
}
