/*
 * Checks how a list of key bindings goes to an XML file and comes back, with a new temporary
 * folder for each test. readShortCutFile and writeShortCutFile report a status number, while load,
 * save, doImport and doExport also show warnings, which the fixture collects in messages. A list
 * filled with the default bindings is the yardstick for the comparisons. The file holds a
 * binding's command, key and modifiers but not its group or category, so a list that was read
 * needs setType before it is compared.
 */
#include "app/shortcuts/shortcut_file.h"

#include "app/shortcuts/shortcut_manager.h"
#include "core/profile/app_profile.h"
#include "platform/desktop/keys.h"
#include "platform/scoped_env.h"
#include "shortcut_test_support.h"
#include "support/captured_messages.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using enum TShortCutMainType;
using enum TShortCutSubType;

namespace {

class ShortCutFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Without this, load() and save() called with no arguments would use the path the
        // constructor chose, outside the test's folder.
        mngr.shortCutPath = path("keyConfig.qsl");
        defaults.initShortCutAll();
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    // A file of the given ShortCut elements.
    QString fileOf(const QByteArray &elements, const QString &name = "test.qsl")
    {
        const QString p = path(name);
        writeBytes(p, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ShortCuts>\n" + elements +
                          "</ShortCuts>\n");
        return p;
    }

    // Groups and categories are compared too, but deletion marks are not. A list that came from a
    // file must have had setType called on it. The ASSERT on the counts leaves this helper before
    // getObj(i) could run past the shorter list; it does not end the calling test.
    static void expectSameEntries(const CShortCutMngr &a, const CShortCutMngr &b)
    {
        ASSERT_EQ(a.count(), b.count());
        for (int i = 0; i < a.count(); ++i) {
            const CShortCutObj &x = *a.getObj(i), &y = *b.getObj(i);
            EXPECT_EQ(x.FCommand, y.FCommand) << i;
            EXPECT_EQ(x.FKey, y.FKey) << i;
            EXPECT_EQ(std::tuple(x.FShift, x.FCtrl, x.FAlt), std::tuple(y.FShift, y.FCtrl, y.FAlt));
            EXPECT_EQ(x.FMainType, y.FMainType) << i;
            EXPECT_EQ(x.FSubType, y.FSubType) << i;
        }
    }

    QTemporaryDir dir;
    CShortCutMngr mngr;
    CShortCutMngr defaults;
    CapturedMessages messages;
};

} // namespace

TEST_F(ShortCutFile, TheDefaultsRoundTripByteForByte)
{
    // -1 is not a result expected here, so the 0 below must have been stored by the call.
    int status = -1;
    ASSERT_TRUE(writeShortCutFile(path("a.qsl"), defaults, status));
    EXPECT_EQ(status, 0);
    const QByteArray first = fileBytes(path("a.qsl"));
    EXPECT_TRUE(first.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ShortCuts>\n"));
    // Keys are written as decimal key codes: 78 is 'N', so these two elements are Ctrl+N for
    // command 16 and Shift+Ctrl+Alt+N for 1364.
    EXPECT_TRUE(first.contains(
        "    <ShortCut Command=\"16\" Key=\"78\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"));
    EXPECT_TRUE(first.contains(
        "<ShortCut Command=\"1364\" Key=\"78\" Shift=\"true\" Ctrl=\"true\" Alt=\"true\"/>"));
    // The space after the name keeps the root element's tag, ShortCuts, out of the count.
    EXPECT_EQ(first.count("<ShortCut "), defaults.count());

    CShortCutMngr read;
    ASSERT_TRUE(readShortCutFile(path("a.qsl"), read, status));
    EXPECT_EQ(status, 0);
    read.setType();
    expectSameEntries(read, defaults);
    ASSERT_TRUE(writeShortCutFile(path("b.qsl"), read, status));
    EXPECT_EQ(fileBytes(path("b.qsl")), first);
}

TEST_F(ShortCutFile, AMissingFileGivesTheDefaultsSilently)
{
    int status = -1;
    EXPECT_FALSE(readShortCutFile(path("none.qsl"), mngr, status));
    EXPECT_EQ(status, 4);
    // A missing file counts as success for load() on the manager's own path, but as failure for
    // load with a path given. Both fill the list with the defaults and neither warns.
    EXPECT_TRUE(mngr.load());
    expectSameEntries(mngr, defaults);
    EXPECT_FALSE(mngr.load(path("none.qsl"), mngr));
    expectSameEntries(mngr, defaults);
    EXPECT_TRUE(messages.warnings.isEmpty());
}

TEST_F(ShortCutFile, BadFilesFailWithStatus9AndLoadTheDefaults)
{
    const QByteArray good = "<ShortCut Command=\"16\" Key=\"81\" Shift=\"false\" Ctrl=\"true\" "
                            "Alt=\"false\"/>\n";
    // The size case is well-formed and its element is good: the spaces alone make 1 MiB, and the
    // tags push it over. The first case has two good elements before the bad one, so a list that
    // kept those two would not match the defaults.
    const struct
    {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"third element without Alt",
         "<?xml version=\"1.0\"?><ShortCuts>" + good + good +
             "<ShortCut Command=\"18\" Key=\"79\" Shift=\"false\" Ctrl=\"true\"/></ShortCuts>"},
        {"a modifier that is no boolean",
         "<ShortCuts><ShortCut Command=\"16\" Key=\"81\" Shift=\"yes\" Ctrl=\"true\" "
         "Alt=\"false\"/></ShortCuts>"},
        {"a key that is no number",
         "<ShortCuts><ShortCut Command=\"16\" Key=\"Q\" Shift=\"false\" Ctrl=\"true\" "
         "Alt=\"false\"/></ShortCuts>"},
        {"an empty command",
         "<ShortCuts><ShortCut Command=\"\" Key=\"81\" Shift=\"false\" Ctrl=\"true\" "
         "Alt=\"false\"/></ShortCuts>"},
        {"not XML", "Command=16 Key=81"},
        {"not well-formed", "<ShortCuts>" + good},
        {"an empty file", ""},
        {"over 1 MiB", "<ShortCuts>" + QByteArray(1024 * 1024, ' ') + good + "</ShortCuts>"},
    };
    for (const auto &c : cases) {
        messages.clear();
        writeBytes(path("bad.qsl"), c.content);
        CShortCutMngr read;
        int status = -1;
        EXPECT_FALSE(readShortCutFile(path("bad.qsl"), read, status)) << c.what;
        EXPECT_EQ(status, 9) << c.what;

        CShortCutMngr loaded;
        EXPECT_FALSE(loaded.load(path("bad.qsl"), loaded)) << c.what;
        expectSameEntries(loaded, defaults);
        EXPECT_EQ(messages.warnings,
                  QStringList{"ショートカット集の読み込みに失敗しました! (err=9)"})
            << c.what;
    }
    // The same through the program's own file.
    messages.clear();
    // Unlike a missing file, a bad one makes load() return false even on the manager's own path,
    // though the list still gets the defaults.
    writeBytes(mngr.shortCutPath, cases[0].content);
    EXPECT_FALSE(mngr.load());
    expectSameEntries(mngr, defaults);
    EXPECT_EQ(messages.warnings.size(), 1);
}

TEST_F(ShortCutFile, BindingsNoTableHoldsAreSkippedAndTheRestLoads)
{
    // Of the seven elements the second and the last survive: Ctrl+Q for 16 and Alt+B for 512.
    // Dropped are the unknown command 999, command 0, and the key codes 0, 300 and 17, the last
    // being the Ctrl key itself. A dropped binding leaves the status at 0, whereas an attribute
    // that cannot be parsed fails the whole file.
    const QString p = fileOf(
        "<ShortCut Command=\"999\" Key=\"81\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
        "<ShortCut Command=\"16\" Key=\"81\" Shift=\"FALSE\" Ctrl=\"True\" Alt=\"0\"/>\n"
        "<ShortCut Command=\"0\" Key=\"82\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
        "<ShortCut Command=\"18\" Key=\"0\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
        "<ShortCut Command=\"18\" Key=\"300\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
        "<ShortCut Command=\"18\" Key=\"17\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
        "<Binding Command=\"512\" Key=\"66\" Shift=\"false\" Ctrl=\"false\" Alt=\"1\"/>\n");
    int status = -1;
    CShortCutMngr read;
    ASSERT_TRUE(readShortCutFile(p, read, status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(read.count(), 2);
    EXPECT_EQ(read.getCommand(0), 16);
    EXPECT_EQ(read.getKey(0), 'Q');
    EXPECT_EQ(read.getshiftState(0), Qt::ControlModifier);
    EXPECT_EQ(read.getObj(0)->FMainType, smOther); // setType gives the groups
    EXPECT_EQ(read.getCommand(1), 512);            // element names are not checked
    EXPECT_EQ(read.getshiftState(1), Qt::AltModifier);

    // Loading replaces what the list held.
    EXPECT_TRUE(mngr.load(p, defaults));
    // The list filled is the second argument, not the manager load is called on, so defaults
    // itself shrinks to two entries.
    EXPECT_EQ(defaults.count(), 2);
    EXPECT_TRUE(messages.warnings.isEmpty());
}

TEST_F(ShortCutFile, NeitherKeylessNorMarkedBindingsAreWritten)
{
    CShortCutMngr view;
    // makeViewList adds a row with key 0 for each keyless command. The writer drops those rows
    // again, which leaves defaults.count(), less the one marked here.
    defaults.makeViewList(view);
    view.setDeleteFlag(0, true); // 16, Ctrl+N
    int status = -1;
    ASSERT_TRUE(writeShortCutFile(path("v.qsl"), view, status));
    const QByteArray bytes = fileBytes(path("v.qsl"));
    EXPECT_EQ(bytes.count("<ShortCut "), defaults.count() - 1);
    EXPECT_FALSE(bytes.contains("Command=\"16\""));
    EXPECT_FALSE(bytes.contains("Command=\"24\"")); // 復帰 has no key

    // Read back, the view list has one empty row for each keyless command again.
    CShortCutMngr read, again;
    ASSERT_TRUE(readShortCutFile(path("v.qsl"), read, status));
    read.makeViewList(again);
    EXPECT_EQ(again.count(), view.count());
    EXPECT_EQ(again.getCommand(0), 16);
    EXPECT_EQ(again.getKey(0), 0);
}

TEST_F(ShortCutFile, AFailedSaveWarnsAndKeepsTheOldFile)
{
    const QString folder = path("presets");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath("keyConfig.qsl");
    ASSERT_TRUE(writeBytes(target, "old"));
    bool saved = true;
    int status = -1;
    {
        ScopedUnwritableFolder unwritable(folder);
        EXPECT_FALSE(writeShortCutFile(target, defaults, status));
        saved = defaults.save(target, defaults);
    }
    // Two writes failed but one warning is expected below: writeShortCutFile reports through
    // status, and save is what shows the message.
    EXPECT_EQ(status, 8);
    EXPECT_FALSE(saved);
    // The box says why on a line of its own (the folder's permissions, or as root the size limit).
    ASSERT_EQ(messages.warnings.size(), 1);
    EXPECT_TRUE(messages.warnings[0].startsWith("ショートカット集の保存に失敗しました! (err=8)\r"))
        << messages.warnings[0].toStdString();
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"keyConfig.qsl"});
}

TEST_F(ShortCutFile, TheFileLivesInThePresetFolder)
{
    // The global profile is moved aside, so gAppProfile is null for the first check. The EXPECT
    // macros do not leave the test on failure, so the line that moves it back is still reached.
    std::unique_ptr<CAppProfile> saved = std::move(gAppProfile);
    const ScopedEnv data("KAVRIN_DATA_DIR", QFile::encodeName(path("data")));
    EXPECT_EQ(CShortCutMngr().shortCutPath, path("data/keyConfig.qsl")); // no profile yet
    gAppProfile = std::make_unique<CAppProfile>();
    EXPECT_EQ(CShortCutMngr().shortCutPath, path("data/keyConfig.qsl")); // not loaded yet
    gAppProfile->presetPath = path("presets");
    EXPECT_EQ(CShortCutMngr().shortCutPath, path("presets/keyConfig.qsl"));
    gAppProfile = std::move(saved);
}

TEST_F(ShortCutFile, SaveMakesThePresetFolder)
{
    mngr.shortCutPath = path("a/b/keyConfig.qsl");
    mngr.initShortCutAll();
    EXPECT_TRUE(mngr.save());
    CShortCutMngr read;
    read.shortCutPath = mngr.shortCutPath;
    EXPECT_TRUE(read.load());
    read.setType();
    expectSameEntries(read, defaults);
}

TEST_F(ShortCutFile, ImportAndExportGoThroughTheFileDialog)
{
    defaults.shortCutPath = mngr.shortCutPath;
    defaults.setDeleteFlag(0, true);
    {
        ScopedShortCutFileDialog dialog(path("export.qsl"));
        EXPECT_TRUE(defaults.doExport());
        EXPECT_EQ(dialog.kinds, QList<TOpenFilterType>{ofShortCutW});
        EXPECT_EQ(dialog.defaultNames, QStringList{mngr.shortCutPath});
    }
    EXPECT_FALSE(fileBytes(path("export.qsl")).contains("Command=\"16\""));
    {
        ScopedShortCutFileDialog dialog(path("export.qsl"));
        EXPECT_TRUE(mngr.doImport(mngr));
        EXPECT_EQ(dialog.kinds, QList<TOpenFilterType>{ofShortCutR});
    }
    EXPECT_EQ(mngr.count(), defaults.count() - 1);
    {
        ScopedShortCutFileDialog cancelled{QString()};
        EXPECT_FALSE(mngr.doImport(mngr));
        // A cancelled import returns false and leaves the list it was given empty, so a caller
        // that needs the old entries must pass another list.
        EXPECT_EQ(mngr.count(), 0);
        EXPECT_FALSE(defaults.doExport());
    }
    EXPECT_TRUE(messages.warnings.isEmpty());
}
