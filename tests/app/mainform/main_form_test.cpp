// The main window built for real under the offscreen platform: its set-up from the profile, the
// modal dialog routine and closing.
#include "app/mainform/main_form.h"
#include "app/mainform/status_bar.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "app/startup/program_runner.h"
#include "platform/system/registry.h"
#include "windows/docwin/draw_window.h"
#include "document/paper/layer_manager.h"
#include "windows/docwin/replay_driving.h"
#include "windows/render_settings.h"
#include "support/captured_messages.h"
#include "support/event_goldens.h"
#include "support/window_live_replay.h"

#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a clean process state and one owned main window, then checks how that window
// reads the profile, registers itself as the process's main form, manages document windows and
// runs modal dialogs. A test writes its settings through prof() first and calls make() after,
// because the window takes them up as it is built. document() works on the window make() stored,
// so it needs that call before it. The headless main form and the render settings are shared by
// the process, which is why they are reset on both sides of a test.
struct MainFormFixture : ::testing::Test
{
    MainFormFixture()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    ~MainFormFixture() override
    {
        // The window goes first, while the shared state it was built on is still in place; left to
        // the member's own destruction, it would outlive the two resets below.
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    TMainForm &make()
    {
        // The assignment destroys any earlier window, so a reference from a previous make() must
        // not be used after this.
        form = std::make_unique<TMainForm>();
        return *form;
    }
    // A document window of the frame over a white canvas.
    TDrawWindow *document(sSize canvas = {64, 48})
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        // An ASSERT cannot be used in a function that returns a value, so a failed creation comes
        // back as null and the caller has to check it.
        EXPECT_TRUE(w);
        if (w) {
            EXPECT_TRUE(setupHeadlessPaper(*w->paper, canvas, 0xFFFFFF, 1));
        }
        return w;
    }
    CHeadlessToolForm &tool() { return headlessMainForm().tool; }
    CAppProfile &prof() { return *gAppProfile; }

    // The document's application objects (stroke, renderers) a window without the tool window
    // paints with.
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    // Declared after app, so it would be destroyed before app even without the explicit reset.
    std::unique_ptr<TMainForm> form;
};

struct MainFormLifecycle : MainFormFixture
{
};

} // namespace

// ---- life cycle

TEST_F(MainFormLifecycle, MigratesOlderProfiles)
{
    // Version 10 loses its gradient file and counts as a first run, 15 keeps the file but still
    // counts as one, and 20 passes through unchanged.
    struct Case
    {
        int32_t version;
        bool keepsGradFile;
        bool firstRun;
    } cases[] = {{10, false, true}, {15, true, true}, {20, true, false}};
    for (const Case &c : cases) {
        prof().appVerID = c.version;
        // Written again for each case, since the round with version 10 leaves it empty.
        prof().gradFile = QStringLiteral("sets.qgd");
        TMainForm &f = make();
        EXPECT_EQ(prof().appVerID, 20) << c.version;
        EXPECT_EQ(!prof().gradFile.isEmpty(), c.keepsGradFile) << c.version;
        EXPECT_EQ(f.firstRunFlag(), c.firstRun) << c.version;
        form.reset();
    }
}

TEST_F(MainFormLifecycle, PlacementFromTheProfile)
{
    prof().mainWinMax = false;
    prof().mainWinPos = {10, 20};
    prof().mainWinSize = {500, 400};
    EXPECT_EQ(make().geometry().size(), QSize(500, 400));
    // The designed width is measured from a window built with both sizes negative, so the test
    // holds no fixed number. The next window then shows that width and height fall back
    // separately: -1 gives the designed width while 300 is still used as the height.
    const int designed = [&] {
        prof().mainWinSize = {-1, -1};
        return make().width();
    }();
    // A negative stored width keeps the designed one, however narrow the screen makes it.
    prof().mainWinSize = {-1, 300};
    TMainForm &f = make();
    EXPECT_EQ(f.width(), designed);
    EXPECT_EQ(f.height(), 300);
    // Maximised: the stored size is ignored, left and top stay the restore position.
    prof().mainWinMax = true;
    prof().mainWinSize = {300, 200};
    TMainForm &m = make();
    EXPECT_TRUE(m.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(m.normalGeometry().topLeft(), QPoint(10, 20));
    EXPECT_NE(m.normalGeometry().size(), QSize(300, 200));
    // Saving while maximised must store the restore position, so x stays 10 and is not replaced by
    // the maximised window's left edge.
    m.savePosition();
    EXPECT_TRUE(prof().mainWinMax);
    EXPECT_EQ(prof().mainWinPos.x, 10);
}

TEST_F(MainFormLifecycle, CaptionMenusAndPanels)
{
    TMainForm &f = make();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Kavrin5.1.04"));
    QStringList captions;
    for (QMenu *m : f.mainMenus())
        captions << m->title();
    EXPECT_EQ(captions, (QStringList{"ファイル(&F)", "編集(&E)", "画像(&I)", "レイヤ(&L)",
                                     "選択範囲(&S)", "フィルタ(&T)", "表示(&V)",
                                     "ウインドウ(&W)", "ヘルプ(&H)"}));
    EXPECT_EQ(f.PopZoom->actions().size(), 17);
    EXPECT_EQ(f.statusText(stiTabletEnabled), QStringLiteral("Off"));
    EXPECT_EQ(f.statusText(stiTabletType), QStringLiteral("タブレット 1"));
    EXPECT_TRUE(f.mainTimer().isActive());
    EXPECT_EQ(f.mainTimer().interval(), 250);
    EXPECT_EQ(&mainForm(), static_cast<IMainForm *>(&f));
    form.reset();
    // Destroyed, it hands the process back to the headless main window.
    EXPECT_EQ(&mainForm(), static_cast<IMainForm *>(&headlessMainForm()));
}

TEST_F(MainFormLifecycle, OnlyTheFirstDocumentIsMaximised)
{
    prof().childWinMax = true;
    TMainForm &f = make();
    f.show();
    TDrawWindow *a = document();
    ASSERT_TRUE(a);
    EXPECT_TRUE(f.mdiArea().subWindowList().value(0)->isMaximized());
    TDrawWindow *b = document();
    ASSERT_TRUE(b);
    const QList<QMdiSubWindow *> subs = f.mdiArea().subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 2);
    // By default Qt maximises a subwindow activated after a maximised one; the second document
    // must not inherit that state.
    EXPECT_FALSE(subs[1]->isMaximized());
    EXPECT_EQ(f.AC(), b);
    EXPECT_EQ(f.documentWindows(), (std::vector<TDrawWindow *>{a, b}));
}

TEST_F(MainFormLifecycle, NestedModalDialogs)
{
    TMainForm &f = make();
    QDialog top(&f);
    QDialog stranger(&f);
    // Starting at -1 tells a dialog call that never ran from one that returned 1 or 2.
    int strangerResult = -1, childResult = -1;
    bool childShown = false;
    // doShowModal blocks, so this body is queued beforehand and runs inside the event loop of the
    // call on top further down.
    QTimer::singleShot(0, &top, [&] {
        EXPECT_TRUE(f.InModalShow());
        EXPECT_EQ(f.ModalForm(), &top);
        // Not reachable from the dialog on top: refused unseen.
        strangerResult = f.doShowModal(stranger);
        // A dialog of the top one (an editor's own sub-dialog) shows.
        QDialog child(&top);
        // Queued for the same reason: it fires once the child's own loop runs, records that the
        // child is visible and ends it with 1.
        QTimer::singleShot(0, &child, [&] {
            childShown = child.isVisible();
            child.done(1);
        });
        childResult = f.doShowModal(child);
        // Closing the child makes top the current modal form again, not null.
        EXPECT_EQ(f.ModalForm(), &top);
        // Ends the outer loop; without it doShowModal(top) would not return.
        top.done(1);
    });
    EXPECT_EQ(f.doShowModal(top), 1);
    EXPECT_EQ(strangerResult, 2);
    EXPECT_TRUE(childShown);
    EXPECT_EQ(childResult, 1);
    EXPECT_FALSE(f.InModalShow());
    EXPECT_EQ(f.ModalForm(), nullptr);
}

TEST_F(MainFormLifecycle, RenderModeClosesWithoutTheToolWindow)
{
    TMainForm &f = make();
    // Called directly because the window is never shown here, so no activation would create the
    // tool window.
    f.initOnFirstActivate();
    ASSERT_NE(f.Tool(), nullptr);
    gRenderMode = true;
    EXPECT_TRUE(f.close());
}
