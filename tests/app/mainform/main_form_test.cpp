// The main window built for real under the offscreen platform: its set-up from the profile, the
// modal dialog routine, closing, the timer's throttles and the status bar.
#include "app/mainform/main_form.h"
#include "app/mainform/status_bar.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "app/startup/program_runner.h"
#include "platform/system/registry.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"

#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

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
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    TMainForm &make()
    {
        form = std::make_unique<TMainForm>();
        return *form;
    }
    // A document window of the frame over a white canvas.
    TDrawWindow *document(sSize canvas = {64, 48})
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        EXPECT_TRUE(w);
        if (w) {
            EXPECT_TRUE(setupHeadlessPaper(*w->paper, canvas, 0xFFFFFF, 1));
        }
        return w;
    }
    CHeadlessToolForm &tool() { return headlessMainForm().tool; }
    CAppProfile &prof() { return *gAppProfile; }

    std::unique_ptr<TMainForm> form;
};

struct MainFormLifecycle : MainFormFixture
{
};
struct MainTimer : MainFormFixture
{
};
struct StatusBar : MainFormFixture
{
};

} // namespace

// ---- life cycle

TEST_F(MainFormLifecycle, MigratesOlderProfiles)
{
    struct Case
    {
        int32_t version;
        bool keepsGradFile;
        bool firstRun;
    } cases[] = {{10, false, true}, {15, true, true}, {20, true, false}};
    for (const Case &c : cases) {
        prof().appVerID = c.version;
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
    EXPECT_FALSE(subs[1]->isMaximized());
    EXPECT_EQ(f.AC(), b);
    EXPECT_EQ(f.documentWindows(), (std::vector<TDrawWindow *>{a, b}));
}

TEST_F(MainFormLifecycle, NestedModalDialogs)
{
    TMainForm &f = make();
    QDialog top(&f);
    QDialog stranger(&f);
    int strangerResult = -1, childResult = -1;
    bool childShown = false;
    QTimer::singleShot(0, &top, [&] {
        EXPECT_TRUE(f.InModalShow());
        EXPECT_EQ(f.ModalForm(), &top);
        // Not reachable from the dialog on top: refused unseen.
        strangerResult = f.doShowModal(stranger);
        // A dialog of the top one (an editor's own sub-dialog) shows.
        QDialog child(&top);
        QTimer::singleShot(0, &child, [&] {
            childShown = child.isVisible();
            child.done(1);
        });
        childResult = f.doShowModal(child);
        EXPECT_EQ(f.ModalForm(), &top);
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
    f.initOnFirstActivate();
    ASSERT_NE(f.Tool(), nullptr);
    gRenderMode = true;
    EXPECT_TRUE(f.close());
}

// ---- main timer

TEST_F(MainTimer, WithoutDocumentDoesNothing)
{
    TMainForm &f = make();
    f.Timer1Timer();
    EXPECT_TRUE(tool().calls.empty());
    EXPECT_TRUE(f.statusText(stiResoPanel).isEmpty());
    EXPECT_TRUE(f.mainTimer().isActive());
}

TEST_F(MainTimer, RefreshesPanelsLazily)
{
    TMainForm &f = make();
    uint32_t now = 10000;
    f.clock = [&] { return now; };
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    struct Case
    {
        TPaperMode mode;
        uint32_t advance;     // since the last refresh
        uint32_t strokeAge;   // since the last stroke point
        std::vector<std::string> calls;
    } cases[] = {
        {TPaperMode::PM_NORMAL, 600, 600,
         {"UpdateNavigatorView", "UpdateLayerView", "UpdateMaskView"}},
        {TPaperMode::PM_NORMAL, 500, 600, {}},   // not more than 500 ms since the last
        {TPaperMode::PM_NORMAL, 600, 400, {}},   // the user is drawing
        {TPaperMode::PM_NETWORK, 600, 900, {}},  // network mode waits 1000 ms
        {TPaperMode::PM_NETWORK, 600, 1100, {"UpdateNavigatorView", "UpdateLayerView"}},
        {TPaperMode::PM_SHUTDOWN, 600, 5000, {}},
    };
    for (const Case &c : cases) {
        f.refreshPanelsLazily(w); // sets the time of the last refresh
        tool().calls.clear();
        w->paper->m_paperMode = c.mode;
        now += c.advance;
        f.m_lastStroke() = now - c.strokeAge;
        f.refreshPanelsLazily(w);
        EXPECT_EQ(tool().calls, c.calls) << int(c.mode) << " " << c.advance << " " << c.strokeAge;
        now += 1000;
    }
    w->paper->m_paperMode = TPaperMode::PM_NORMAL;
}

TEST_F(MainTimer, TickWritesTheSizePanel)
{
    TMainForm &f = make();
    document({640, 480});
    f.Timer1Timer();
    EXPECT_EQ(f.statusText(stiResoPanel), QStringLiteral("640 × 480 px"));
    EXPECT_EQ(f.statusText(stiTabletEnabled), QStringLiteral("Off"));
    f.FStatusType = TStatusType::stAll;
    f.outputStatus();
    EXPECT_TRUE(f.statusText(stiResoPanel).startsWith(QStringLiteral("使用メモリ : ")));
}

TEST_F(MainTimer, ProgressAtMostOncePerSecond)
{
    TMainForm &f = make();
    TDrawWindow *w = document();
    EXPECT_TRUE(f.updateEventPlayCaption(w, 1001, 10, 1));
    EXPECT_FALSE(f.updateEventPlayCaption(w, 2001, 10, 2));
    // The menu bar is open: nothing shown, but the time stamp moves on.
    f.setMenuLoop(true);
    EXPECT_TRUE(f.updateEventPlayCaption(w, 2002, 10, 3));
    f.setMenuLoop(false);
    EXPECT_FALSE(f.updateEventPlayCaption(w, 3002, 10, 4));
    EXPECT_TRUE(f.updateEventPlayCaption(w, 3003, 10, 5));
    int progress = 0;
    for (const std::string &c : tool().calls)
        progress += c.rfind("SetPlayProgress", 0) == 0;
    EXPECT_EQ(progress, 2);
}

// ---- status bar

TEST(StatusBarText, MemoryRotationAndSize)
{
    const QString L = QStringLiteral("使用メモリ");
    struct Case
    {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {1024, "使用メモリ : 1024 Bytes"},
        {1025, "使用メモリ : 1.00 KB"},
        {1048576, "使用メモリ : 1024.00 KB"},
        {1048577, "使用メモリ : 1.00 MB"},
        {5ull * 1073741824ull, "使用メモリ : 5.00 GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusMemoryText(L, c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    EXPECT_EQ(statusRotText(90), QStringLiteral("-90.0 °"));
    EXPECT_EQ(statusRotText(0), QStringLiteral("0.0 °"));
    EXPECT_EQ(statusRotText(-0.01f), QStringLiteral("0.0 °"));
    EXPECT_EQ(statusResoText(640, 480), QStringLiteral("640 × 480 px"));
    EXPECT_EQ(statusZoomText(66.666f), QStringLiteral("66.7 %"));
    EXPECT_EQ(longHint(QStringLiteral("short|long text")), QStringLiteral("long text"));
    EXPECT_EQ(longHint(QStringLiteral("only")), QStringLiteral("only"));
}

TEST(StatusBarText, WidthsAndPanelUnderAPoint)
{
    EXPECT_EQ(statusPanelWidths(480)[stiHintPanel], 0);
    EXPECT_EQ(statusPanelWidths(400)[stiHintPanel], 0);
    EXPECT_EQ(statusPanelWidths(1000)[stiHintPanel], 520);
    const auto widths = statusPanelWidths(1000);
    struct Case
    {
        int x;
        uint8_t part;
        int left;
    } cases[] = {{0, 0, 0}, {63, 0, 0}, {64, 1, 64}, {128, 2, 128}, {256, 3, 256},
                 {1000, kNoStatusPart, 1000}};
    for (const Case &c : cases) {
        QRect box;
        EXPECT_EQ(findStatusPart(widths, 20, QPoint(c.x, 5), box), c.part) << c.x;
        if (c.part != kNoStatusPart) {
            EXPECT_EQ(box.left(), c.left) << c.x;
        }
    }
    QRect box;
    EXPECT_EQ(findStatusPart(widths, 20, QPoint(10, 25), box), kNoStatusPart);
}

TEST_F(StatusBar, ClicksWithoutDocumentDoNothing)
{
    TMainForm &f = make();
    f.resize(1000, 600);
    f.show();
    for (int x : {10, 70, 150, 300}) {
        f.StatusBarMouseDown(Qt::LeftButton, QPoint(x, 5));
        EXPECT_FALSE(f.PopZoom->isVisible() || f.PopRotate->isVisible() || f.PopReso->isVisible())
            << x;
    }
    document();
    f.StatusBarMouseDown(Qt::RightButton, QPoint(10, 5));
    EXPECT_FALSE(f.PopZoom->isVisible());
    f.StatusBarMouseDown(Qt::LeftButton, QPoint(10, 5));
    EXPECT_TRUE(f.PopZoom->isVisible());
    f.PopZoom->hide();
}

TEST_F(StatusBar, SizePopupChoosesThePanel)
{
    TMainForm &f = make();
    document({640, 480});
    f.PopReso->actions()[2]->trigger();
    EXPECT_EQ(f.FStatusType, TStatusType::stLayer);
    EXPECT_TRUE(f.statusText(stiResoPanel).startsWith(QStringLiteral("レイヤ : ")));
}

// ---- the real program under the test hook

TEST(MainFormLifecycleProgram, UiDumpOfTheRealProgram)
{
    QTemporaryDir dir;
    CProgramRunner runner(QStringLiteral("kavrin-uidump-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("ui.txt"));
    const SProgramRun r = runner.run({}, dir.path(),
                                     {QStringLiteral("KAVRIN_UI_DUMP=") + dump}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("caption\tKavrin5.1.04"));
    int topMenus = 0, status = 0;
    for (const QString &l : lines) {
        topMenus += l.startsWith(QStringLiteral("menu\t0\t"));
        status += l.startsWith(QStringLiteral("status\t"));
    }
    EXPECT_EQ(topMenus, 9);
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(lines.contains(QStringLiteral("status\t4\tOff")));
    EXPECT_TRUE(QFile::exists(dump + QStringLiteral(".png")));
    CRegistry store(runner.configDir() + QStringLiteral("/Kavrin5.conf"));
    EXPECT_EQ(QFile::exists(runner.configDir() + QStringLiteral("/Kavrin5.conf")), true);
    QFile conf(runner.configDir() + QStringLiteral("/Kavrin5.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("appVerID=20"));
}

TEST(MainFormLifecycleProgram, WithoutTheHookTheWindowStaysOpen)
{
    QTemporaryDir dir;
    CProgramRunner runner(QStringLiteral("kavrin-stays-%1").arg(QCoreApplication::applicationPid()));
    const SProgramRun r = runner.run({}, dir.path(), {}, 3000);
    EXPECT_FALSE(r.finished);
}
