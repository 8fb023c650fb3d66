// The recent files and the window list of the real main window.
#include "app/actions/action_list.h"
#include "app/documents/document_lists.h"
#include "document/events/event_file.h"
#include "document/view/view_geometry.h"
#include "documents_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <functional>

namespace {

struct DocumentLists : DocumentsFixture
{
    // The window menu's document submenu as a user opens it.
    std::vector<QAction *> openWindowList()
    {
        QMenu *menu = form->documentMenu();
        EXPECT_TRUE(menu);
        if (!menu)
            return {};
        emit menu->aboutToShow();
        return form->windowListActions();
    }
};

} // namespace

TEST_F(DocumentLists, RecentFilesKeepNineAndSurviveTheWindow)
{
    TMainForm &f = make();
    QStringList opened;
    for (int i = 0; i < 10; ++i) {
        opened.prepend(picture(QStringLiteral("p%1.png").arg(i)));
        ASSERT_TRUE(f.openFile(opened.front()));
    }
    opened.removeLast();
    EXPECT_EQ(recentFiles(), opened);
    form.reset(); // the list is saved as the window goes
    make(true);
    EXPECT_EQ(recentFiles(), opened) << "read back from \"fileMRU\" by the next main window";
}

TEST_F(DocumentLists, ARecentFileThatIsGoneIsRemovedAfterTheWarning)
{
    TMainForm &f = make();
    const QString kept = picture("kept.png");
    const QString gone = picture("gone.png");
    ASSERT_TRUE(f.openFile(kept));
    ASSERT_TRUE(f.openFile(gone));
    ASSERT_TRUE(f.closeActiveDocument());
    ASSERT_TRUE(QFile::remove(gone));
    // The entry's menu item, as the user clicks it.
    std::vector<TMRUMenuItem *> items = f.fileMRUList()->menuItems();
    QAction *entry = nullptr;
    for (TMRUMenuItem *item : items)
        if (item->FullCaption.endsWith(gone))
            entry = item;
    ASSERT_TRUE(entry);
    entry->trigger();
    EXPECT_EQ(boxes.warnings,
              QStringList{QStringLiteral("ファイルが見つかりません！\r    path = ") + gone});
    EXPECT_EQ(recentFiles(), QStringList{kept});
    // One that is there opens again.
    f.fileMRUListMRUItemClick(kept);
    EXPECT_EQ(windows().size(), 1u);
    EXPECT_EQ(recentFiles(), QStringList{kept});
}

TEST_F(DocumentLists, EveryWindowHasItsOwnEntry)
{
    TMainForm &f = make();
    f.show();
    // The submenu opens the window menu.
    QMenu *menu = f.documentMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(f.mainMenus()[7]->actions().value(0), menu->menuAction());
    EXPECT_EQ(menu->title(), QStringLiteral("ドキュメント(&D)"));
    EXPECT_TRUE(openWindowList().empty());

    // Two documents of one name in two folders, and a third.
    TDrawWindow *a = f.openFile(picture("one/same.png"));
    TDrawWindow *b = f.openFile(picture("two/same.png"));
    TDrawWindow *c = f.openFile(picture("a&b.png"));
    ASSERT_TRUE(a && b && c);
    // Even captions that are exactly equal keep their own windows.
    const QList<QMdiSubWindow *> subs = f.mdiArea().subWindowList(QMdiArea::CreationOrder);
    subs[1]->setWindowTitle(subs[0]->windowTitle());
    std::vector<QAction *> entries = openWindowList();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&1 ") + subs[0]->windowTitle());
    EXPECT_EQ(entries[1]->text(), entries[0]->text().replace(1, 1, QStringLiteral("2")));
    EXPECT_EQ(entries[2]->text(), QStringLiteral("&3 a&&b.png"));
    EXPECT_TRUE(entries[2]->isChecked()) << "the active window is ticked";
    EXPECT_FALSE(entries[0]->isChecked());
    // Below the arrangement commands and their separator, in the menu as it shows.
    const QList<QAction *> items = menu->actions();
    EXPECT_EQ(items.value(0),
              static_cast<QAction *>(f.findAction(QStringLiteral("actWindowCascade"))));
    const qsizetype first = items.indexOf(entries[0]);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(items[first - 1]->isSeparator());
    EXPECT_EQ(items.value(first - 2),
              static_cast<QAction *>(f.findAction(QStringLiteral("actWindowMinimizeAll"))));
    EXPECT_EQ(items.value(first + 1), entries[1]);
    EXPECT_EQ(items.value(first + 2), entries[2]);

    struct Case
    {
        int entry;
        TDrawWindow *window;
    } cases[] = {{0, a}, {1, b}, {2, c}, {0, a}};
    for (const Case &k : cases) {
        entries = openWindowList();
        entries[size_t(k.entry)]->trigger();
        EXPECT_EQ(f.AC(), k.window) << k.entry;
    }

    // A minimised window is restored by its entry.
    subs[1]->showMinimized();
    entries = openWindowList();
    entries[1]->trigger();
    EXPECT_FALSE(subs[1]->isMinimized());
    EXPECT_EQ(f.AC(), b);
    EXPECT_TRUE(openWindowList()[1]->isChecked());

    // A closed window leaves the list when it opens next.
    f.closeActiveDocument();
    entries = openWindowList();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1]->text(), QStringLiteral("&2 a&&b.png"));
}

// Going to another document from a maximised one shows it maximised in its place, and the one left
// normal, whichever way the user goes: the title and the menu bar's window buttons belong to the
// document in sight. The new one came up at normal size over the still maximised one, and the
// title and the buttons went on acting on the hidden one.
TEST_F(DocumentLists, SwitchingFromAMaximisedDocumentKeepsTheDocumentsMaximised)
{
    const struct
    {
        const char *how;
        std::function<void(TMainForm &, DocumentLists &, int target)> go;
    } cases[] = {
        {"next", [](TMainForm &f, DocumentLists &, int) { f.mdiNext(); }},
        {"previous", [](TMainForm &f, DocumentLists &, int) { f.mdiPrevious(); }},
        {"window list",
         [](TMainForm &, DocumentLists &t, int target) {
             t.openWindowList()[size_t(target)]->trigger();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        form.reset();
        TMainForm &f = make();
        f.show();
        ASSERT_TRUE(f.openFile(picture("a.png")) && f.openFile(picture("b.png")));
        const QList<QMdiSubWindow *> subs = f.mdiArea().subWindowList(QMdiArea::CreationOrder);
        ASSERT_EQ(subs.size(), 2);
        f.mdiArea().setActiveSubWindow(subs[0]);
        subs[0]->showMaximized();
        ASSERT_TRUE(f.windowTitle().contains(subs[0]->windowTitle()));

        c.go(f, *this, 1);
        QApplication::processEvents();
        EXPECT_EQ(f.mdiArea().currentSubWindow(), subs[1]);
        EXPECT_TRUE(subs[1]->isMaximized());
        EXPECT_FALSE(subs[0]->isMaximized());
        EXPECT_TRUE(f.windowTitle().contains(subs[1]->windowTitle()));
        EXPECT_FALSE(f.windowTitle().contains(subs[0]->windowTitle()));
    }
    // From a normal window the next one stays normal too.
    form.reset();
    TMainForm &f = make();
    f.show();
    ASSERT_TRUE(f.openFile(picture("a.png")) && f.openFile(picture("b.png")));
    for (QMdiSubWindow *sub : f.mdiArea().subWindowList())
        sub->showNormal();
    f.mdiNext();
    for (QMdiSubWindow *sub : f.mdiArea().subWindowList())
        EXPECT_FALSE(sub->isMaximized());
}

// A document that comes up at its normal size over a maximised one, whatever its type: the one
// behind is restored, so that the title names no document out of sight (it kept "[comic1.qzi]"
// while a picture opened after it was the one worked on) and the menu bar's window buttons act on
// none. The profile's rule for the first document is not the program's to change.
TEST_F(DocumentLists, ADocumentOpenedOverAMaximisedOneLeavesItNoTitle)
{
    const struct
    {
        const char *how;
        std::function<bool(TMainForm &, DocumentLists &)> open;
    } cases[] = {
        {"a picture", [](TMainForm &f, DocumentLists &t) { return f.openFile(t.picture("b.png")); }},
        {"a layered picture",
         [](TMainForm &f, DocumentLists &t) {
             return f.openFile(t.copy("psd/im-rgb-rle.psd", QStringLiteral("b.psd")));
         }},
        {"the program's own file",
         [](TMainForm &f, DocumentLists &t) {
             return f.openFile(t.copy("native/sample.qzi", QStringLiteral("b.qzi")));
         }},
        {"a new document",
         [](TMainForm &f, DocumentLists &) {
             return f.newDocument(120, 90, 72, 0, false, QStringLiteral("b"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        form.reset();
        TMainForm &f = make();
        f.show();
        ASSERT_TRUE(f.openFile(copy("native/sample.qzi", QStringLiteral("comic1.qzi"))));
        QMdiSubWindow *comic = f.mdiArea().currentSubWindow();
        comic->showMaximized();
        ASSERT_TRUE(f.windowTitle().contains(QStringLiteral("[comic1.qzi]")));
        prof().childWinMax = true;

        ASSERT_TRUE(c.open(f, *this));
        QApplication::processEvents();
        QMdiSubWindow *opened = f.mdiArea().currentSubWindow();
        ASSERT_NE(opened, comic);
        EXPECT_FALSE(comic->isMaximized());
        EXPECT_FALSE(f.windowTitle().contains(QStringLiteral("comic1.qzi")))
            << f.windowTitle().toStdString();
        EXPECT_EQ(f.windowTitle().contains(opened->windowTitle()), opened->isMaximized());
        EXPECT_TRUE(prof().childWinMax);
    }
}

// A document shown at a size its view was not placed for shows its canvas as a newly opened one
// does, centred in the view: a replay (its window is shown only once its file played, and showed
// the canvas's lower-right quarter beside the margin), and a maximised document that a file opened
// after it restores (its view stayed where the maximised one had it).
TEST_F(DocumentLists, ADocumentShownAtANewSizeShowsItsCanvasCentred)
{
    prof().EnbAutoSize = 0;
    const auto expectCentred = [](QMdiSubWindow *sub) {
        auto *widget = sub ? dynamic_cast<CDrawWindowWidget *>(sub->widget()) : nullptr;
        ASSERT_TRUE(widget);
        TDrawWindow &w = widget->window();
        ASSERT_EQ(w.clnSize, (sSize{widget->width(), widget->height()}));
        int32_t mx = 0, my = 0;
        GetViewCenter(*w.paper, w.clnSize.x, w.clnSize.y, mx, my);
        EXPECT_NEAR(mx, w.paper->m_paperSize.x / 2, 2);
        EXPECT_NEAR(my, w.paper->m_paperSize.y / 2, 2);
    };
    {
        SCOPED_TRACE("a replay");
        prof().childWinMax = false;
        TMainForm &f = make();
        f.resize(1000, 700);
        f.show();
        TDrawWindow *made = f.openFile(picture(QStringLiteral("big.png"), {600, 400}));
        ASSERT_TRUE(made);
        const QString events = file(QStringLiteral("big.qe5"));
        ASSERT_TRUE(exportEventFile(events, *made->paper, true, -1, -1, true));
        ASSERT_TRUE(f.closeDocument(*made));
        ASSERT_TRUE(f.openFile(events));
        QApplication::processEvents();
        expectCentred(f.mdiArea().currentSubWindow());
    }
    {
        SCOPED_TRACE("restored from maximised");
        form.reset();
        prof().childWinMax = true;
        TMainForm &f = make();
        f.resize(1000, 700);
        f.show();
        // Opened maximised, its view placed for the maximised size.
        ASSERT_TRUE(f.openFile(picture(QStringLiteral("a.png"), {600, 400})));
        QMdiSubWindow *first = f.mdiArea().currentSubWindow();
        ASSERT_TRUE(first->isMaximized());
        QApplication::processEvents();
        ASSERT_TRUE(f.openFile(picture(QStringLiteral("b.png"))));
        QApplication::processEvents();
        ASSERT_FALSE(first->isMaximized());
        expectCentred(first);
    }
}

TEST(DocumentListText, NumberedAndAmpersandsKept)
{
    EXPECT_EQ(windowListText(0, QStringLiteral("名称未設定 1")), QStringLiteral("&1 名称未設定 1"));
    EXPECT_EQ(windowListText(8, QStringLiteral("R&D")), QStringLiteral("&9 R&&D"));
}
