/*
 * Checks the list of recent files: its order and maximum, the menu entries it keeps in step with
 * its items, and its saving and loading. Changes to the list show up at once in whatever menu it
 * is attached to, and a click there comes back as a path. The fixture points the configuration
 * directory at a temporary one and turns automatic saving off, so a section is written only where
 * a test means it to be.
 */
#include "ui/forms/mru_list.h"

#include "platform/system/registry.h"
#include "platform/scoped_env.h"
#include "ui/ui_test_support.h"

#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives the menu as strings, with "-" for a separator, so that its whole content and order can be
// compared at once.
QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class FormsRecentFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fileMenu.addAction("Open");
        anchor = fileMenu.addAction("Exit");
        // With automatic saving on, the list would write its section when destroyed.
        list.setAutoSave(false);
        list.setAutoSaveName("Software\\Trevolt\\Kavrin5");
        list.setAutoSaveKey("fileMRU");
        // A width of 0 leaves paths unshortened, so the menu tests can compare whole captions.
        list.setMaxCaptionWidth(0);
    }

    QTemporaryDir dir;
    // Declared after dir, whose path it reads, and before list, so that the list is destroyed
    // while the setting and the directory still exist.
    ScopedEnv config{"KAVRIN_CONFIG_DIR", dir.path().toUtf8()};
    QMenu fileMenu;
    QAction *anchor = nullptr;
    TMRUFileList list;
};

TEST_F(FormsRecentFiles, MostRecentFirstWithinTheMaximum)
{
    list.setMaximum(3);
    // Each insertion at 0 pushes the others down; the fourth moves "/a" past the maximum of 3 and
    // it is dropped.
    for (const char *p : {"/a", "/b", "/c", "/d"})
        list.InsertItem(0, p);
    EXPECT_EQ(list.Items(), (QStringList{"/d", "/c", "/b"}));
    list.InsertItem(0, "/b");
    EXPECT_EQ(list.Items(), (QStringList{"/b", "/d", "/c"}));
    list.InsertItem(2, "/c"); // already there: to the top, the index unused
    EXPECT_EQ(list.Items(), (QStringList{"/c", "/b", "/d"}));
    // Paths that differ in letter case name two files: "/D" is a new entry, and the list's
    // "/d" still opens its own file.
    list.InsertItem(0, "/D");
    EXPECT_EQ(list.Items(), (QStringList{"/D", "/c", "/b"}));
    // A new path does use the index: it lands second, and "/b" falls off the end.
    list.InsertItem(1, "/e");
    EXPECT_EQ(list.Items(), (QStringList{"/D", "/e", "/c"}));
}

TEST_F(FormsRecentFiles, AddReplaceRemove)
{
    // Unlike InsertItem at 0, AddItem puts a new path at the end.
    list.AddItem("/a");
    list.AddItem("/b");
    EXPECT_EQ(list.Items(), (QStringList{"/a", "/b"}));
    list.AddItem("/b"); // present: moved to the top
    EXPECT_EQ(list.Items(), (QStringList{"/b", "/a"}));
    list.ReplaceItem("/A", "/y"); // another file: nothing to replace
    // The new path takes over the old one's place and does not move to the top.
    list.ReplaceItem("/a", "/z");
    EXPECT_EQ(list.Items(), (QStringList{"/b", "/z"}));
    list.ReplaceItem("/missing", "/y");
    list.RemoveItem("/B"); // another file: "/b" stays
    EXPECT_EQ(list.Items(), (QStringList{"/b", "/z"}));
    list.RemoveItem("/b");
    list.RemoveItem("/missing");
    EXPECT_EQ(list.Items(), (QStringList{"/z"}));
    // The maximum is 5 unless set. One entry and six more make seven, so the last two newcomers
    // are dropped and "/z" stays.
    list.AddStrings({"/1", "/2", "/3", "/4", "/5", "/6"});
    EXPECT_EQ(list.Items(), (QStringList{"/z", "/1", "/2", "/3", "/4"}));
    // Lowering the maximum trims the list at once, from the end.
    list.setMaximum(2);
    EXPECT_EQ(list.Items(), (QStringList{"/z", "/1"}));
}

TEST_F(FormsRecentFiles, MenuEntriesBeforeTheAnchorOrInItsSubmenu)
{
    list.setFileMenu(anchor);
    EXPECT_EQ(texts(fileMenu), (QStringList{"Open", "Exit"})); // empty list: nothing added
    list.AddStrings({"/home/u/one.qzi", "/home/u/two.qzi"});
    EXPECT_EQ(texts(fileMenu),
              (QStringList{"Open", "-", "&1 /home/u/one.qzi", "&2 /home/u/two.qzi", "Exit"}));
    list.setUseSubmenu(true);
    list.setInsertSeparator(false);
    list.setSubmenuName("Recent");
    EXPECT_EQ(texts(fileMenu), (QStringList{"Open", "Recent", "Exit"}));
    QMenu *sub = fileMenu.actions()[1]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(texts(*sub), (QStringList{"&1 /home/u/one.qzi", "&2 /home/u/two.qzi"}));
    // The cast is valid because the list itself makes the actions in this submenu; "Open" and
    // "Exit" are plain ones. ItemNumber counts from 1, so index 1 holds number 2.
    auto *second = static_cast<TMRUMenuItem *>(sub->actions()[1]);
    EXPECT_EQ(second->ItemNumber, 2);
    EXPECT_EQ(second->FullCaption, "&2 /home/u/two.qzi");

    // A file menu with entries of its own takes them at its end.
    QMenu recentMenu;
    recentMenu.addAction("Clear");
    QAction holder("Recent files");
    holder.setMenu(&recentMenu);
    list.setUseSubmenu(false);
    // The action given decides the place: one without a menu gets the entries before it, one with
    // a menu gets them inside. Moving also takes the old entries out of fileMenu.
    list.setFileMenu(&holder);
    EXPECT_EQ(texts(fileMenu), (QStringList{"Open", "Exit"}));
    EXPECT_EQ(texts(recentMenu),
              (QStringList{"Clear", "&1 /home/u/one.qzi", "&2 /home/u/two.qzi"}));
    // The list outlives holder and recentMenu, which are local to this test, so it is detached
    // before they go. Only its own entries leave the menu.
    list.setFileMenu(nullptr);
    EXPECT_EQ(texts(recentMenu), (QStringList{"Clear"}));
}

TEST_F(FormsRecentFiles, LongPathsAreShortenedKeepingRootAndName)
{
    const QString path = "/home/someone/pictures/2026/december/sketches/final.qzi";
    list.setFileMenu(anchor);
    list.setInsertSeparator(false);
    list.setMaxCaptionWidth(120);
    list.AddItem(path);
    // With no separator the entry comes right after "Open". Its text is cut to fit, while
    // FullCaption keeps the whole path.
    auto *item = static_cast<TMRUMenuItem *>(fileMenu.actions()[1]);
    EXPECT_EQ(item->FullCaption, "&1 " + path);
    EXPECT_TRUE(item->text().startsWith("&1 /.../")) << item->text().toStdString();
    EXPECT_TRUE(item->text().endsWith("/final.qzi"));
    EXPECT_LT(item->text().size(), item->FullCaption.size());
    // A width of 5 is too narrow even for this short path, which is returned whole all the same.
    EXPECT_EQ(MinimizeName("/a/b.qzi", QFont(), 5), "/a/b.qzi");
}

TEST_F(FormsRecentFiles, ClickReportsThePathAndMayRemoveIt)
{
    QStringList clicked;
    list.OnMRUItemClick = [&](QObject *, const QString &f) { clicked << f; };
    list.setFileMenu(anchor);
    list.AddStrings({"/x", "/y"});
    // The actions are "Open", the separator, "/x" and "/y". The handler gets the bare path without
    // its number, and the entry is then removed, as RemoveOnClick is on by default.
    fileMenu.actions()[3]->trigger(); // "&2 /y"
    EXPECT_EQ(clicked, (QStringList{"/y"}));
    EXPECT_EQ(list.Items(), (QStringList{"/x"}));
    EXPECT_EQ(texts(fileMenu), (QStringList{"Open", "-", "&1 /x", "Exit"}));
    list.setRemoveOnClick(false);
    fileMenu.actions()[2]->trigger();
    EXPECT_EQ(clicked, (QStringList{"/y", "/x"}));
    EXPECT_EQ(list.Items(), (QStringList{"/x"}));
}

TEST_F(FormsRecentFiles, SaveAndLoadRoundTrip)
{
    list.AddStrings({"/one", "/two", "/three"});
    ASSERT_TRUE(list.Save());
    TMRUFileList again;
    again.setAutoSave(false);
    // A leading backslash names the same section, so this list finds what the other one saved.
    again.setAutoSaveName("\\Software\\Trevolt\\Kavrin5");
    again.setAutoSaveKey("fileMRU");
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Items(), (QStringList{"/one", "/two", "/three"}));
    // An empty list saves an empty section and loads an empty menu.
    TMRUFileList empty;
    empty.setAutoSave(false);
    empty.setAutoSaveName("Software\\Trevolt\\Kavrin5");
    empty.setAutoSaveKey("fileMRU");
    // This has to clear the three paths saved above, or the Load below would bring them back.
    ASSERT_TRUE(empty.Save());
    empty.setFileMenu(anchor);
    ASSERT_TRUE(empty.Load());
    EXPECT_TRUE(empty.Items().isEmpty());
    EXPECT_EQ(texts(fileMenu), (QStringList{"Open", "Exit"}));
    TMRUFileList unnamed;
    unnamed.setAutoSave(false);
    unnamed.setAutoSaveKey("");
    EXPECT_FALSE(unnamed.Save());
    EXPECT_FALSE(unnamed.Load());
}

TEST_F(FormsRecentFiles, AutoSaveOnDestructionAndLoadAfterSetUp)
{
    {
        // Automatic saving is on by default, so leaving this block destroys the list and writes
        // the section.
        TMRUFileList saving;
        saving.setAutoSaveName("Software\\Trevolt\\Kavrin5");
        saving.setAutoSaveKey("fileMRU");
        saving.AddItem("/kept");
    }
    TMRUFileList loading;
    loading.setAutoSaveName("Software\\Trevolt\\Kavrin5");
    loading.setAutoSaveKey("fileMRU");
    // Loads from the section named above, so the name and key must be set first.
    loading.Loaded();
    EXPECT_EQ(loading.Items(), (QStringList{"/kept"}));
    // Keeps the destructor from writing the section again.
    loading.setAutoSave(false);
}

TEST_F(FormsRecentFiles, HandWrittenSectionIsReadSafely)
{
    {
        // The block ends before the list loads, so the key and the store are closed by then.
        CRegistry store;
        std::optional<CRegKey> key = store.openKey("Software\\Trevolt\\Kavrin5\\fileMRU", true);
        ASSERT_TRUE(key);
        // Written out of order, with a repeat, a path in other letter case (another file) and
        // more than the maximum.
        key->writeString("path5", "/f");
        key->writeString("path0", "/a");
        key->writeString("path10", "/k");
        key->writeString("path2", "/c");
        key->writeString("path1", "/A");
        key->writeString("path3", "/c");
        key->writeString("other", "/not-a-path-entry");
        key->writeString("path4", "/e");
        key->writeString("path6", "/g");
        key->writeString("path7", "/h");
        key->writeString("path8", "/i");
        key->writeString("path9", "/j");
        ASSERT_TRUE(store.flush());
    }
    // Entries are taken by number and not as text, which would put path10 before path2 and let
    // "/k" in. The repeated "/c" in path3 uses up none of the four places, so "/e" from path4
    // still fits.
    list.setMaximum(4);
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.Items(), (QStringList{"/a", "/A", "/c", "/e"}));
}
