// The main window's window events: minimising hides the palettes and restoring shows them; the
// menu bar's menus set bMenuLoop, a pop-up does not; activation and focus re-install the active
// document's tool handlers, before the press that activates the window; a second start is
// answered while a dialog or the hooked loop runs.
#include "main_form_fixture.h"

#include "app/startup/program_runner.h"
#include "app/startup/single_instance.h"
#include "platform/tablet/wintab.h"
#include "windows/dock/dock_float.h"
#include "windows/docwin/input_dispatch.h"
#include "windows/tablet/wintab32.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

struct WindowEvents : MainFormFixture
{
    WindowEvents() { makeShown(); }
};

TEST_F(WindowEvents, MinimiseHidesThePalettesAndRestoreShowsThem)
{
    TDockFloatManager &palettes = form->palettes();
    TDockFloatForm *pal = palettes.AddForm();
    ASSERT_TRUE(pal);
    pal->show();
    form->Tool()->show();
    ASSERT_TRUE(pal->isVisible());
    form->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_TRUE(palettes.Minimized());
    EXPECT_FALSE(pal->isVisible());
    EXPECT_FALSE(form->Tool()->isVisible()) << "the tool window is a palette window too";
    form->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_FALSE(palettes.Minimized());
    EXPECT_TRUE(pal->isVisible());
    EXPECT_TRUE(form->Tool()->isVisible());
}

TEST_F(WindowEvents, MenuBarSetsTheMenuLoopAPopupNot)
{
    ASSERT_FALSE(form->mainMenus().empty());
    QMenu *file = form->mainMenus().front();
    for (QMenu *popup : {form->PopZoom, form->PopReso}) {
        popup->popup(QPoint(10, 10));
        EXPECT_FALSE(form->menuLoop());
        popup->hide();
    }
    file->popup(QPoint(10, 10));
    EXPECT_TRUE(form->menuLoop());
    file->hide();
    EXPECT_FALSE(form->menuLoop());
}

// The user picks another tool in the tool window and comes back: the document works with the
// new tool's handlers from then on.
TEST_F(WindowEvents, AToolChangedInTheToolWindowActsOnReturn)
{
    TDrawWindow *doc = document();
    ASSERT_TRUE(doc);
    QApplication::setActiveWindow(form.get());
    doc->updateEventProcs(false);
    ASSERT_EQ(doc->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLocus)));
    QApplication::setActiveWindow(form->Tool());
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLine);
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(doc->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLine)));
    // Focus alone does it too.
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLocus);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(form.get(), &in);
    EXPECT_EQ(doc->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLocus)));
}

// Under X the window manager activates the main window after the click that asked for it, so
// that press comes to an inactive window. The activation runs before the press (a tool chosen in
// the tool window meanwhile acts on it), and the activation that follows ends nothing: the stroke
// the press began goes on to its release.
TEST_F(WindowEvents, APressOnTheInactiveWindowIsActivatedFirstAndKeepsItsStroke)
{
    TDrawWindow *doc = document({200, 100});
    ASSERT_TRUE(doc);
    QWidget *view = documentWidget();
    ASSERT_TRUE(view);
    QApplication::setActiveWindow(form.get());
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLine);
    doc->updateEventProcs(false);
    QApplication::setActiveWindow(form->Tool());
    ASSERT_FALSE(form->isActiveWindow());
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLocus);

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_TRUE(doc->isStrokingNow()) << "the press ran the line tool's handlers of before";
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(form->isActiveWindow());
    EXPECT_TRUE(doc->isStrokingNow()) << "the activation ended the stroke of the press";
    for (int x = 50; x <= 120; x += 10)
        QTest::mouseMove(view, QPoint(x, 40 + x / 4));
    EXPECT_GT(doc->getStrokingCount(), 2u) << "the moves reached no stroke";
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(120, 70));
    EXPECT_FALSE(doc->isStrokingNow());

    // Once active, a press runs no activation of its own: the tool handlers stay as they are.
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLine);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(doc->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLocus)));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
}

// The application losing the focus closes the tablet context (another program may use the pen)
// and getting it back opens it again; either way the document's tool handlers are installed anew.
TEST_F(WindowEvents, TheApplicationsStateOpensAndClosesTheTablet)
{
    SWintabTestSetup setup;
    setup.present = true;
    setWintabTestSetup(setup);
    prof().ignoreTablet = false;
    makeShown();
    TDrawWindow *doc = document();
    ASSERT_TRUE(doc && form->Tablet());
    ASSERT_TRUE(form->Tablet()->isEnable());
    doc->updateEventProcs(false);
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLine);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(form->Tablet()->isOpened());
    EXPECT_EQ(doc->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLine)));
    form->Tool()->SetToolSubMode(TToolSubKind::tskDrawLocus);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(form->Tablet()->isOpened());
    EXPECT_EQ(doc->eventProcs, &eventProcTable(toolSubKindGroup(TToolSubKind::tskDrawLocus)));
    form.reset();
    resetWintab();
}

// A second start asks the running instance and hands it its file while a dialog shows, and
// while the hooked loop runs: it is answered from within either loop and ends, and its file opens
// once the loop is over. Opened inside it, its questions and warnings came over the dialog.
TEST_F(WindowEvents, TheInstanceQueryIsAnsweredInADialogAndInTheHookedLoop)
{
    const QString name =
        QStringLiteral("kavrin-mainform-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_EQ(checkSingleInstance({}, name), kInstanceFirst);
    QTemporaryDir dir;
    // The files handed over are real pictures: each opens in a document window of its own.
    for (const char *name : {"a.png", "b.png"}) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::white);
        ASSERT_TRUE(picture.save(QDir(dir.path()).filePath(QString::fromLatin1(name))));
    }
    auto opened = [&] {
        QStringList paths;
        for (TDrawWindow *w : form->documentWindows())
            paths << w->filePath;
        return paths;
    };
    CProgramRunner runner(name);
    // Starts the second program from inside the running loop, gives an open inside the loop
    // the time to happen, notes what is open, then ends the dialog.
    auto secondStart = [&](QDialog &dialog, const QString &file, SProgramRun &run,
                           QStringList &openInside) {
        QTimer::singleShot(0, &dialog, [&, file] {
            run = runner.run({file}, dir.path(), {}, 20000);
            spinUntil([] { return false; }, 500);
            openInside = opened();
            dialog.done(1);
        });
    };
    const QString a = QDir(dir.path()).filePath(QStringLiteral("a.png"));
    const QString b = QDir(dir.path()).filePath(QStringLiteral("b.png"));
    SProgramRun inDialog, inHooked;
    QStringList openInDialog, openInHooked;
    QDialog dialog(form.get());
    secondStart(dialog, QStringLiteral("a.png"), inDialog, openInDialog);
    EXPECT_EQ(form->doShowModal(dialog), 1);
    EXPECT_TRUE(openInDialog.isEmpty()) << openInDialog.join(u' ').toStdString();
    EXPECT_TRUE(spinUntil([&] { return opened() == QStringList{a}; }));
    QDialog hooked(form.get());
    secondStart(hooked, QStringLiteral("b.png"), inHooked, openInHooked);
    EXPECT_EQ(form->showModalWithHook(hooked), 1);
    EXPECT_EQ(openInHooked, QStringList{a});
    EXPECT_TRUE(spinUntil([&] { return opened() == (QStringList{a, b}); }));
    releaseInstanceMutex();

    EXPECT_TRUE(inDialog.finished);
    EXPECT_EQ(inDialog.exitCode, 0) << inDialog.errText();
    EXPECT_TRUE(inHooked.finished);
    EXPECT_EQ(inHooked.exitCode, 0) << inHooked.errText();
}

} // namespace
