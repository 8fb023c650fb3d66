// The main window's life: its set-up from the profile, the tool window and its palettes made at
// the first activation and stored with the profile, the modal dialog routine, and closing.
#include "main_form_fixture.h"

#include "app/actions/action_list.h"
#include "app/mainform/main_form.h"
#include "app/mainform/status_bar.h"
#include "app/shortcuts/shortcut_manager.h"
#include "app/shortcuts/shortcut_setup_dialog.h"
#include "document/paper/paper_host.h"
#include "paint/gradient/gradient_manager.h"
#include "platform/desktop/messages.h"
#include "platform/widgets/application.h"
#include "support/address_sanitizer.h"
#include "support/paint_counter.h"
#include "ui/forms/base_forms.h"
#include "ui/forms/progress.h"
#include "ui/controls/gradient_edit.h"
#include "ui/fields/num_mngr.h"
#include "windows/dock/dock_float.h"
#include "windows/presets/gradient_editor.h"
#include "windows/presets/value_dialogs.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPointer>
#include <QMenu>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

#include <deque>
#include <new>
#include <stdexcept>

namespace {

struct MainFormLifecycle : MainFormFixture
{
};

// Questions answered in the order given (Cancel once they run out), each one kept.
class ScriptedQuestions
{
  public:
    explicit ScriptedQuestions(std::deque<int> answers) : m_answers(std::move(answers))
    {
        kavrin::MessageHandlers h;
        h.warning = [this](const QString &t) { shown << t; };
        h.information = [this](const QString &t) { shown << t; };
        h.confirm = [this](const QString &t, int) { return next(t); };
        h.yesNoCancel = [this](const QString &t) { return next(t); };
        h.questionEx = [this](const QString &t, const QString &, const QString &,
                              const QString &, int) { return next(t); };
        m_previous = kavrin::installMessageHandlers(h);
    }
    ~ScriptedQuestions() { kavrin::installMessageHandlers(m_previous); }

    QStringList questions, shown;

  private:
    int next(const QString &text)
    {
        questions << text;
        if (m_answers.empty())
            return kavrin::mrCancel;
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::deque<int> m_answers;
    kavrin::MessageHandlers m_previous;
};

// A dialog that counts how often it was shown.
class CountedDialog : public QDialog
{
  public:
    using QDialog::QDialog;
    int shows = 0;

  protected:
    void showEvent(QShowEvent *e) override
    {
        ++shows;
        QDialog::showEvent(e);
    }
};

// The shortcut setup dialog on screen; any other dialog is closed, so that a test never hangs.
TShortCutSetupForm *shownShortCutDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<TShortCutSetupForm *>(w); d && d->isVisible())
            return d;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            d->reject();
    return nullptr;
}

} // namespace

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
        // The first activation clears it.
        f.initOnFirstActivate();
        EXPECT_FALSE(f.firstRunFlag()) << c.version;
    }
}

TEST_F(MainFormLifecycle, PlacementFromTheProfile)
{
    prof().mainWinMax = false;
    prof().mainWinPos = {10, 20};
    prof().mainWinSize = {500, 400};
    EXPECT_EQ(make().geometry(), QRect(10, 20, 500, 400));
    // A negative stored size keeps the designed one, each side on its own.
    prof().mainWinSize = {-1, 300};
    TMainForm &f = make();
    EXPECT_EQ(f.width(), 1024);
    EXPECT_EQ(f.height(), 300);
    prof().mainWinSize = {-1, -1};
    EXPECT_EQ(make().size(), QSize(1024, 768));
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
    EXPECT_EQ(prof().mainWinPos.y, 20);
}

// The stored position is the window frame's, as a window manager places it: put as the inside's,
// the frame (its title bar) went up by its own height, and off the screen once the inside stood
// at the screen's top. Kept across starts, normal or maximised, it stays where it was.
TEST_F(MainFormLifecycle, TheStoredPositionIsTheFramesAcrossRestarts)
{
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        prof().mainWinMax = false;
        prof().mainWinPos = {30, 40};
        prof().mainWinSize = {500, 400};
        for (int start = 0; start < 3; ++start) {
            TMainForm &f = make();
            f.show();
            QApplication::processEvents();
            if (!f.isMaximized()) {
                ASSERT_GT(f.geometry().top(), f.frameGeometry().top()) << "a frame to place";
                EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(30, 40)) << start;
                EXPECT_EQ(f.size(), QSize(500, 400));
            }
            if (maximised && start == 0) {
                f.showMaximized();
                QApplication::processEvents();
            }
            f.savePosition();
            EXPECT_EQ(prof().mainWinMax, maximised);
            EXPECT_EQ(prof().mainWinPos.x, 30) << start;
            EXPECT_EQ(prof().mainWinPos.y, 40) << start;
        }
    }
}

TEST_F(MainFormLifecycle, CaptionMenusAndPanels)
{
    TMainForm &f = make();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Kavrin5.1.04"));
    // The caption is the main window's alone: the window system adds the application's display
    // name to every other window's title ("Kavrin — Kavrin5.1.04" on a question box).
    EXPECT_NE(QGuiApplication::applicationDisplayName(), f.windowTitle());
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

// A file operation's steps move its progress window's bar on, one part after another.
TEST_F(MainFormLifecycle, ProgressWindowStepsAddUp)
{
    make();
    std::unique_ptr<IPaperProgress> progress = appOpenProgress(4, QStringLiteral("c"), QStringLiteral("m"));
    ASSERT_TRUE(progress);
    TProgressDlg *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<TProgressDlg *>(w); d && d->isVisible())
            dlg = d;
    ASSERT_NE(dlg, nullptr);
    progress->step(1);
    progress->step(1);
    EXPECT_EQ(dlg->curValue(), 2);
    EXPECT_EQ(dlg->getPercent(), 50);
    progress->step(2);
    EXPECT_EQ(dlg->getPercent(), 100);
    progress->reset(3);
    EXPECT_EQ(dlg->curValue(), 0);
}

// The progress window belongs to the main window (it stays above it) and opens centred on it.
TEST_F(MainFormLifecycle, ProgressWindowIsCentredOnTheMainWindow)
{
    TMainForm &f = make();
    f.setGeometry(300, 200, 700, 500);
    std::unique_ptr<IPaperProgress> progress = appOpenProgress(2, QStringLiteral("c"), QStringLiteral("m"));
    ASSERT_TRUE(progress);
    TProgressDlg *dlg = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<TProgressDlg *>(w); d && d->isVisible())
            dlg = d;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->parentWidget(), &f);
    const QPoint off = dlg->geometry().center() - f.geometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << ", " << off.y();
}

TEST_F(MainFormLifecycle, TheFirstActivationMakesTheToolWindowAmongThePalettes)
{
    TMainForm &f = make();
    EXPECT_EQ(f.Tool(), nullptr);
    EXPECT_EQ(f.paletteManager(), nullptr);
    f.show();
    // The platform never activates an offscreen window: the first activation comes by itself.
    for (int i = 0; i < 20 && !f.firstActivateDone(); ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(f.firstActivateDone());
    ASSERT_NE(f.Tool(), nullptr);
    EXPECT_EQ(f.palettes().Form(0), f.Tool()) << "the tool window is the first palette window";
    EXPECT_EQ(&f.toolForm(), static_cast<IToolForm *>(f.Tool()));
    EXPECT_EQ(f.Stroke(), f.Tool()->Stroke());
    EXPECT_NE(f.PenRender(), nullptr);
    EXPECT_NE(f.PenRender5(), nullptr);
    EXPECT_EQ(f.ActPaintLevel(), ePaintLevel::PAINT_LEVEL_qZ5);
    // A second activation does not make it again.
    TToolForm *tool = f.Tool();
    f.initOnFirstActivate();
    EXPECT_EQ(f.Tool(), tool);
}

// Warnings at start-up (a damaged shortcut file, a damaged brush set) run loops of their own in
// which the application is activated. That activation ran the first activation before the main
// window was even made, and again from inside the tool window's own set warnings: two tool
// windows with two of every palette, every set warning twice, and with a file to open a crash
// when the second tool window replaced the renderers the opened document painted with.
TEST_F(MainFormLifecycle, WarningsAtStartUpLeaveOneToolWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("preset")));
    const auto junk = [&dir](const QString &name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a set file at all\n");
    };
    junk(QStringLiteral("keyConfig.qsl"));
    junk(QStringLiteral("preset/default.pmt"));
    const QString picture = dir.filePath(QStringLiteral("icon.png"));
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(picture));

    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with a file" : "without a file");
        form.reset();
        prof().presetPath = dir.path();
        prof().penPath = dir.filePath(QStringLiteral("preset"));
        prof().brushFile = dir.filePath(QStringLiteral("preset/default.pmt"));
        // A box activates the application while it is up, as the window system does when the
        // box takes the focus from no window of the program (a box over a box does not).
        QStringList warnings;
        bool boxUp = false;
        kavrin::MessageHandlers boxes;
        boxes.warning = [&warnings, &boxUp](const QString &text) {
            warnings << text;
            TMainForm *m = gMainForm();
            if (!m || boxUp)
                return;
            boxUp = true;
            m->AppActivate();
            boxUp = false;
        };
        const kavrin::MessageHandlers previous = kavrin::installMessageHandlers(boxes);
        form = std::make_unique<TMainForm>(withFile ? QStringList{picture} : QStringList{});
        TMainForm &f = *form;
        EXPECT_EQ(f.Tool(), nullptr) << "nothing of the first activation before the window shows";
        f.show();
        for (int i = 0; i < 50 && !f.firstActivateDone(); ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(f.firstActivateDone());
        f.AppActivate();
        QCoreApplication::processEvents();
        kavrin::installMessageHandlers(previous);

        int toolWindows = 0;
        for (QWidget *w : QApplication::allWidgets())
            toolWindows += dynamic_cast<TToolForm *>(w) ? 1 : 0;
        EXPECT_EQ(toolWindows, 1);
        EXPECT_EQ(f.documentWindows().size(), withFile ? 1u : 0u);
        ASSERT_GE(warnings.size(), 2) << "the shortcut file and the brush set";
        const QSet<QString> once(warnings.cbegin(), warnings.cend());
        EXPECT_EQ(once.size(), warnings.size()) << warnings.join(u'|').toStdString();
    }
}

TEST_F(MainFormLifecycle, SavingTheProfileStoresTheWindowAndTheToolWindow)
{
    prof().mainWinMax = false;
    prof().mainWinPos = {10, 20};
    prof().mainWinSize = {600, 500};
    TMainForm &f = makeShown();
    // Moved as a user moves it: by its frame.
    f.move(40, 50);
    f.resize(600, 500);
    f.Tool()->move(321, 234);
    ASSERT_TRUE(saveProfile());
    EXPECT_EQ(prof().mainWinPos.x, 40);
    EXPECT_EQ(prof().mainWinPos.y, 50);
    EXPECT_EQ(prof().mainWinSize.x, 600);
    // A packed record: its fields are copied before the comparison takes them by reference.
    const int32_t toolX = prof().ToolFormParam.X, toolY = prof().ToolFormParam.Y;
    EXPECT_EQ(toolX, 321);
    EXPECT_EQ(toolY, 234);
    // Gone, it stores nothing any more.
    form.reset();
    prof().mainWinPos = {1, 2};
    ASSERT_TRUE(saveProfile());
    EXPECT_EQ(prof().mainWinPos.x, 1);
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

// A page larger than the workspace: its window is made as tall as the room above the status bar
// allows, so that its frame and its scroll bars stay in sight. The status bar's top was taken in
// the main window's coordinates, where the menu bar adds its height, and the window's bottom edge
// with the horizontal scroll bar went below the workspace.
TEST_F(MainFormLifecycle, ANewWindowOverALargePageKeepsItsScrollBarsInSight)
{
    prof().childWinMax = false;
    TMainForm &f = make();
    f.resize(1000, 700);
    f.show();
    ASSERT_TRUE(f.statusPanels().isVisible());
    ASSERT_GT(f.menuBar()->height(), 0);
    const QWidget &viewport = *f.mdiArea().viewport();
    const SWorkspace ws = f.workspace();
    // The workspace reads as the main window's client below its menu: the view area, with the
    // status bar at its foot.
    EXPECT_EQ(ws.client.x, viewport.width());
    EXPECT_EQ(ws.statusBarTop, viewport.mapFrom(&f, f.statusPanels().pos()).y());
    EXPECT_EQ(ws.client.y, ws.statusBarTop + ws.statusBarHeight);
    for (const sSize page : {sSize{2480, 3508}, sSize{3508, 2480}, sSize{300, 200}}) {
        SCOPED_TRACE(page.x);
        TDrawWindow *w = document(page);
        ASSERT_TRUE(w);
        w->formSizeCorrect(true);
        QMdiSubWindow *sub = f.mdiArea().currentSubWindow();
        ASSERT_TRUE(sub);
        const QRect frame = sub->geometry();
        EXPECT_GE(frame.top(), 0);
        EXPECT_LE(frame.bottom(), viewport.height() - 1);
        EXPECT_LE(frame.right(), viewport.width() - 1);
        sub->close();
    }
}

// A new document shown maximised is restored to the place and size a new window over its page
// takes, as one made while the windows were not maximised: it came back at the size of its empty
// page, a frame with no room for the picture.
TEST_F(MainFormLifecycle, ANewDocumentMadeMaximisedIsRestoredToItsPage)
{
    prof().childWinMax = false;
    TMainForm &f = makeShown();
    f.resize(1000, 700);
    ASSERT_TRUE(f.newDocument(300, 200, 72, 0, false, QStringLiteral("a")));
    const QRect normal = f.mdiArea().currentSubWindow()->geometry();
    f.mdiArea().currentSubWindow()->close();
    QApplication::processEvents();
    prof().childWinMax = true;
    ASSERT_TRUE(f.newDocument(300, 200, 72, 0, false, QStringLiteral("b")));
    QMdiSubWindow *sub = f.mdiArea().currentSubWindow();
    ASSERT_TRUE(sub && sub->isMaximized());
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(sub->geometry(), normal);
    // Restored once, the frame keeps whatever it is given after.
    sub->setGeometry(QRect(100, 50, 200, 150));
    sub->showMaximized();
    sub->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(sub->geometry(), QRect(100, 50, 200, 150));
}

// A window the user moved or resized, or the frame tiled, stays where it is when its caption is
// refreshed (an activation, a change marking it modified); a zoom that resizes it keeps its left
// and top where they are now. It jumped back to the place it was made at.
TEST_F(MainFormLifecycle, AMovedWindowStaysWhereItWasPut)
{
    prof().childWinMax = false;
    TMainForm &f = makeShown();
    f.resize(1000, 700);
    ASSERT_TRUE(f.newDocument(300, 200, 72, 0, false, QStringLiteral("a")));
    TDrawWindow *w = f.AC();
    QMdiSubWindow *sub = f.mdiArea().currentSubWindow();
    ASSERT_TRUE(w && sub);
    const QRect moved(150, 60, 250, 180);
    sub->setGeometry(moved);
    QApplication::processEvents();
    w->updateCaption(false);
    EXPECT_EQ(sub->geometry(), moved);
    // Tiled by the frame, the same.
    ASSERT_TRUE(f.newDocument(300, 200, 72, 0, false, QStringLiteral("b")));
    f.mdiArea().tileSubWindows();
    QApplication::processEvents();
    const QRect tiled = sub->geometry();
    w->updateCaption(false);
    EXPECT_EQ(sub->geometry(), tiled);
    // Sized to its page again, it keeps its left and top.
    w->formSizeCorrect(false);
    EXPECT_EQ(sub->geometry().topLeft(), tiled.topLeft());
}

// A window that shrinks over another one uncovers it, and the one below paints what it uncovered.
// A repaint made while the window took its new size went to the screen before the frame's own
// change was known: nothing painted the uncovered area again, and the old frame stayed there.
TEST_F(MainFormLifecycle, AWindowThatShrinksLetsTheOneBelowPaintWhatItUncovers)
{
    prof().childWinMax = false;
    TMainForm &f = makeShown();
    f.resize(1000, 700);
    ASSERT_TRUE(f.newDocument(640, 480, 72, 0, false, QStringLiteral("below")));
    QMdiSubWindow *below = f.mdiArea().currentSubWindow();
    ASSERT_TRUE(f.newDocument(640, 480, 72, 0, false, QStringLiteral("above")));
    QMdiSubWindow *above = f.mdiArea().currentSubWindow();
    ASSERT_TRUE(below && above && below != above);
    below->setGeometry(0, 0, 600, 500);
    above->setGeometry(30, 30, 600, 500);
    QApplication::processEvents();

    QWidget *view = below->widget();
    QRegion painted;
    {
        const CPaintCounter count(view);
        above->setGeometry(30, 30, 200, 150);
        QApplication::processEvents();
        painted = count.painted;
    }
    // A point the shrinking uncovered, in the lower window's own coordinates.
    const QPoint uncovered = view->mapFrom(f.mdiArea().viewport(), QPoint(400, 300));
    EXPECT_TRUE(painted.contains(uncovered));
}

TEST_F(MainFormLifecycle, NestedModalDialogs)
{
    TMainForm &f = make();
    QDialog top(&f);
    CountedDialog stranger(&f);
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
            EXPECT_EQ(f.ModalForm(), &child);
            child.done(1);
        });
        childResult = f.doShowModal(child);
        EXPECT_EQ(f.ModalForm(), &top);
        top.done(1);
    });
    EXPECT_EQ(f.doShowModal(top), 1);
    EXPECT_EQ(strangerResult, 2);
    EXPECT_EQ(stranger.shows, 0);
    EXPECT_TRUE(childShown);
    EXPECT_EQ(childResult, 1);
    EXPECT_FALSE(f.InModalShow());
    EXPECT_EQ(f.ModalForm(), nullptr);
    // Free again: the stranger shows now.
    QTimer::singleShot(0, &stranger, [&] { stranger.done(1); });
    EXPECT_EQ(f.doShowModal(stranger), 1);
    EXPECT_EQ(stranger.shows, 1);
}

// The gradient editor's custom split asks for the count in a dialog of its own over the editor.
// Made without an owner, it was refused unseen as a stranger to the dialog on top, and the
// command did nothing; the numbered splits, which ask nothing, worked.
TEST_F(MainFormLifecycle, TheGradientEditorsCustomSplitAsksOverTheEditor)
{
    TMainForm &f = makeShown();
    CGradMngr &set = *f.Tool()->GradMngr();
    ASSERT_GT(set.count(), 0);
    int before = -1, after = -1;
    bool asked = false;
    QTimer::singleShot(0, &f, [&] {
        TFormGradEditor *editor = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = dynamic_cast<TFormGradEditor *>(w); e && e->isVisible())
                editor = e;
        if (!editor) {
            ADD_FAILURE() << "no gradient editor";
            return;
        }
        editor->gradEdit()->setSelectIndex(0);
        before = editor->gradEdit()->Count();
        QTimer::singleShot(0, editor, [&asked] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = dynamic_cast<TFormSplit *>(w); d && d->isVisible()) {
                    asked = true;
                    d->NumValue->setValue(3);
                    d->ButtonOK->click();
                }
        });
        EXPECT_TRUE(editor->ActSplit->isEnabled());
        editor->ActSplit->trigger();
        after = editor->gradEdit()->Count();
        editor->ButtonCancel->click();
    });
    showGradientEditor();
    EXPECT_TRUE(asked);
    EXPECT_GE(before, 2);
    EXPECT_EQ(after, before + 2);
    EXPECT_FALSE(f.InModalShow());
}

// Cancel on the tool window's modified sets keeps the program open, with the documents: a
// document whose question was answered stays, to be asked again.
TEST_F(MainFormLifecycle, CancelOnModifiedSetsKeepsItOpen)
{
    prof().PresetSaveAsQuit = 0; // ask
    TMainForm &f = makeShown();
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    w->setModifiedFlag(true);
    f.Tool()->GradMngr()->setModified(true);
    {
        ScriptedQuestions boxes({kavrin::mrNo, kavrin::mrCancel});
        EXPECT_FALSE(f.close());
        // The document's question, then the first modified set's; Cancel asks no further.
        ASSERT_EQ(boxes.questions.size(), 2);
        EXPECT_TRUE(boxes.questions[0].startsWith(QLatin1Char('"') + w->paper->m_filename));
        EXPECT_TRUE(boxes.questions[1].endsWith(QStringLiteral("は変更されています。\r保存しますか？")));
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.documentWindows(), std::vector<TDrawWindow *>{w});
    {
        // Cancel at the document: the tool window is not asked.
        ScriptedQuestions boxes({kavrin::mrCancel});
        EXPECT_FALSE(f.close());
        EXPECT_EQ(boxes.questions.size(), 1);
    }
    EXPECT_TRUE(f.isVisible());
}

// A close whose question runs short of memory (its box cannot be built) closes nothing: the
// shortage is caught by the event dispatch, and the close it cut short consented to nothing. Else
// the document window went without the question and took its unsaved work with it, and the
// main window hid for good with the documents inside.
TEST_F(MainFormLifecycle, ACloseWhoseQuestionRunsShortClosesNothing)
{
    enum class eClose
    {
        document,
        mainWindow,
        windowManager
    };
    struct SCase
    {
        const char *name;
        eClose how;
    };
    const SCase cases[] = {
        {"the document window's close", eClose::document},
        {"the main window's close", eClose::mainWindow},
        {"the window manager's close of the main window", eClose::windowManager},
    };
    // The dispatch's own objects are lost on the way out (Qt's code releases nothing an
    // exception passes through).
    ScopedLeaksUnreported throughQt;
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        TMainForm &f = makeShown();
        TDrawWindow *w = document();
        ASSERT_TRUE(w);
        w->setModifiedFlag(true);
        const QPointer<QMdiSubWindow> sub = f.mdiArea().currentSubWindow();
        ASSERT_TRUE(sub);
        QStringList asked, warned;
        kavrin::MessageHandlers h;
        h.confirm = [&asked](const QString &text, int) -> int {
            asked << text;
            throw std::bad_alloc();
        };
        h.warning = [&warned](const QString &text) { warned << text; };
        const kavrin::MessageHandlers previous = kavrin::installMessageHandlers(h);
        const int caught = TApplication::caughtByLastNet();
        switch (c.how) {
        case eClose::document:
            EXPECT_FALSE(sub->close());
            break;
        case eClose::mainWindow:
            EXPECT_FALSE(f.close());
            break;
        case eClose::windowManager:
            QWindowSystemInterface::handleCloseEvent(f.windowHandle());
            QApplication::processEvents();
            break;
        }
        kavrin::installMessageHandlers(previous);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QLatin1Char('"') + w->paper->m_filename));
        EXPECT_EQ(TApplication::caughtByLastNet(), caught + 1);
        EXPECT_EQ(warned, QStringList{QString::fromUtf16(kNotDoneMemoryMessage)});
        ASSERT_TRUE(sub) << "the document window is gone";
        EXPECT_TRUE(sub->isVisible());
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.documentWindows(), std::vector<TDrawWindow *>{w});
        EXPECT_TRUE(w->isModified());
    }
}

TEST_F(MainFormLifecycle, RenderModeClosesWithoutTheToolWindow)
{
    TMainForm &f = makeShown();
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    w->setModifiedFlag(true);
    f.Tool()->GradMngr()->setModified(true);
    gRenderMode = true;
    ScriptedQuestions boxes({});
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(boxes.questions.isEmpty());
    EXPECT_FALSE(f.isVisible());
}

// Edit/Shortcut keys: while the dialog runs the table is active (Alt keys stop at the shortcuts);
// OK binds the new key to its action and saves the file; Cancel changes and saves nothing.
TEST_F(MainFormLifecycle, TheShortcutDialogBindsAndSavesOnOkOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMainForm &f = makeShown();
    ASSERT_TRUE(document());
    CShortCutMngr &table = *f.ShortCutMngr();
    table.shortCutPath = dir.filePath(QStringLiteral("keyConfig.qsl"));
    TMainAction *fileNew = f.findAction(QStringLiteral("ActFileNew"));
    ASSERT_TRUE(fileNew);
    const uint16_t ctrlN = fileNew->ShortCut;
    ASSERT_EQ(ctrlN, uint16_t('N' | 0x4000));
    constexpr uint16_t kCtrlF11 = 0x7A | 0x4000;
    constexpr uint16_t kFileNew = 16;
    struct Case
    {
        bool ok;
        uint16_t shortCut;
        bool saved;
    } cases[] = {{false, ctrlN, false}, {true, kCtrlF11, true}};
    for (const Case &c : cases) {
        bool active = false, shown = false;
        QTimer::singleShot(0, &f, [&] {
            TShortCutSetupForm *d = shownShortCutDialog();
            if (!d) {
                ADD_FAILURE() << "no shortcut dialog";
                return;
            }
            active = table.active;
            shown = f.InModalShow();
            d->selectRow(0);
            EXPECT_EQ(d->model().rows().front().name, QStringLiteral("新規作成"));
            QTest::keyClick(d->valueListEditor, Qt::Key_F11, Qt::ControlModifier);
            QTest::mouseClick(c.ok ? d->ButtonOK : d->ButtonCancel, Qt::LeftButton);
            if (d->isVisible())
                d->reject();
        });
        EXPECT_EQ(f.runShortCutDialog(), c.ok);
        EXPECT_TRUE(active) << c.ok;
        EXPECT_TRUE(shown) << "through doShowModal";
        EXPECT_FALSE(table.active) << c.ok;
        EXPECT_EQ(fileNew->ShortCut, c.shortCut) << c.ok;
        uint16_t command = 0;
        EXPECT_EQ(table.getCommandFromKey(0x7A, false, true, false, command) && command == kFileNew,
                  c.ok);
        EXPECT_EQ(QFileInfo::exists(table.shortCutPath), c.saved) << c.ok;
    }
    // A dialog that fails on the way leaves the table's keys to the windows again.
    const ModalRunner previous = installModalRunner([&](QDialog &) -> int {
        EXPECT_TRUE(table.active);
        throw std::runtime_error("inside the dialog");
    });
    EXPECT_THROW(f.runShortCutDialog(), std::runtime_error);
    installModalRunner(previous);
    EXPECT_FALSE(table.active);

    // The saved file holds the new key.
    CShortCutMngr saved;
    ASSERT_TRUE(saved.load(table.shortCutPath, saved));
    uint16_t command = 0;
    EXPECT_TRUE(saved.getCommandFromKey(0x7A, false, true, false, command));
    EXPECT_EQ(command, kFileNew);
}

namespace {

// The widgets raised, in order.
class RaiseLog : public QObject
{
  public:
    std::vector<QObject *> raised;

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::ZOrderChange)
            raised.push_back(o);
        return false;
    }
};

} // namespace

// A later start calls the window to the front while a question of the window is open (a
// hand-over's open may be asking one): the question is raised again after the window, since
// without a window manager nothing else keeps it above.
TEST_F(MainFormLifecycle, ComingToTheFrontKeepsAnOpenQuestionAboveTheWindow)
{
    TMainForm &f = make();
    f.show();
    QDialog question(&f);
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &question);
    RaiseLog log;
    f.installEventFilter(&log);
    question.installEventFilter(&log);
    f.comeToFront();
    ASSERT_FALSE(log.raised.empty());
    EXPECT_EQ(log.raised.front(), &f);
    EXPECT_EQ(log.raised.back(), &question);
    question.hide();
    // Without a question only the window comes up.
    log.raised.clear();
    f.comeToFront();
    EXPECT_EQ(log.raised, std::vector<QObject *>{&f});
}
