/*
 * Checks how CAppProfile takes its values from a settings store and puts them back, with the
 * environment fixed and the store file in a temporary folder. A typical test stores some values,
 * loads them into a new profile, and compares the fields; the saving tests then write the profile
 * out and read either the file or a second profile loaded from it. The environment is loaded
 * before the sections, because the expected folders, language and window size limit follow from
 * it. The last test instead works on the process-wide gAppProfile, which has to be initialised
 * before loadProfile() or saveProfile() can succeed.
 */
#include "core/profile/app_profile.h"

#include "platform/system/environment.h"
#include "platform/system/registry.h"
#include "platform/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "support/packed_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixed values keep the expected results independent of the machine that runs the tests. Code page
// 932 leads to Japanese, homePath is the default for loadPath, presetPath with "/preset" added is
// the default preset folder, and 1920 x 1080 limits the main window. A change here has to be
// followed in the tests that expect those values.
SStartupEnvironment fixedEnvironment()
{
    SStartupEnvironment env;
    env.localeID = 0x0411;
    env.codePage = 932;
    env.osVersion = 601;
    env.rtcFreq = 1e9;
    env.monitorNum = 2;
    env.screenWidth = 1920;
    env.screenHeight = 1080;
    env.appPath = QStringLiteral("/opt/kavrin");
    env.appName = QStringLiteral("kavrin");
    env.tmpPath = QStringLiteral("/tmp");
    env.presetPath = QStringLiteral("/home/u/.local/share/Trevolt/Kavrin5e");
    env.homePath = QStringLiteral("/home/u");
    return env;
}

// A section is a key directly below kRegistryRoot, so "window" becomes the root, a backslash and
// "window". The name is read as Latin-1, which suits the ASCII names used here.
QString sectionPath(const char *section)
{
    return kRegistryRoot + u'\\' + QLatin1String(section);
}

// Returns the raw bytes, without line-end translation, so a comparison also covers line ends. A
// file that cannot be opened gives the same empty array as an empty file, and so shows up as a
// difference in the caller's comparison.
QByteArray readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every test works on its own store file in a temporary folder, which is also where
// loadProfile() and saveProfile() look.
class AppProfile : public ::testing::Test
{
  protected:
    QString conf() const { return m_dir.filePath(QStringLiteral("Kavrin5.conf")); }

    // Hands back the profile even when loadSections() reports false, so that a test can look at
    // the values left after a failed load. The result itself goes to allKeys, if given.
    CAppProfile loadFrom(const QString &file, bool *allKeys = nullptr)
    {
        CAppProfile p;
        p.loadEnvironment(fixedEnvironment());
        // The store object lives only for this call; every load and save in the fixture opens its
        // own on the path it is given.
        CRegistry store(file);
        const bool ok = p.loadSections(store);
        if (allKeys)
            *allKeys = ok;
        return p;
    }
    CAppProfile load() { return loadFrom(conf()); }

    bool save(CAppProfile &p, const QString &file)
    {
        CRegistry store(file);
        return p.saveSections(store);
    }
    bool save(CAppProfile &p) { return save(p, conf()); }

    // Writes values into one section of the store before a load.
    template <class Fn> void storeValues(const char *section, Fn fn)
    {
        // Having no return value is what allows the ASSERT macros here. A failed one leaves only
        // this helper, so the calling test carries on with its load.
        CRegistry store(conf());
        // The second argument asks for the key to be created, since the file usually does not
        // exist yet at this point.
        std::optional<CRegKey> key = store.openKey(sectionPath(section), true);
        ASSERT_TRUE(key);
        fn(*key);
        // Flushed here so that a write error is reported at the preparation, not as a wrong value
        // in the load that follows.
        ASSERT_TRUE(store.flush());
    }

    // Opens the key without creating it, so looking does not change the store; a section that is
    // absent gives an empty list.
    QStringList valueNames(const char *section)
    {
        CRegistry store(conf());
        std::optional<CRegKey> key = store.openKey(sectionPath(section), false);
        return key ? key->valueNames() : QStringList();
    }

    // Must stay declared before m_config: members are initialised in declaration order, and
    // m_config takes its value from this folder's path. Destruction runs the other way round, so
    // the variable's guard goes before the folder does.
    QTemporaryDir m_dir;
    ScopedEnv m_config{"KAVRIN_CONFIG_DIR", m_dir.path().toUtf8()};
};

} // namespace

// No file exists at the start, so every value checked is a default. Loading also has an effect on
// the store: it creates the six section keys, which a second CRegistry on the same path then has
// to find.
TEST_F(AppProfile, EmptyStoreGivesTheDefaultsAndCreatesTheKeys)
{
    bool allKeys = false;
    const CAppProfile p = loadFrom(conf(), &allKeys);
    EXPECT_TRUE(allKeys);
    CRegistry store(conf());
    for (const char *section : {"fileIO", "config", "color", "paper", "window", "font"})
        EXPECT_TRUE(store.keyExists(sectionPath(section))) << section;

    // Follows from code page 932 in fixedEnvironment(), not from a stored value.
    EXPECT_EQ(p.langType, eLangType::ltJapanese);
    EXPECT_EQ(p.loadPath, QStringLiteral("/home/u"));
    EXPECT_EQ(p.gradPath, QStringLiteral("/home/u/.local/share/Trevolt/Kavrin5e/preset"));
    EXPECT_EQ(p.FileIODir, 1u);
    EXPECT_EQ(p.jpegQType, 1);
    EXPECT_EQ(p.jpegQuality, 90);
    EXPECT_EQ(p.psdSaveVer, 6);
    EXPECT_EQ(p.psdSaveFlags, 0);
    EXPECT_EQ(p.appVerID, 0);
    EXPECT_EQ(p.gridSize, (sSize{32, 32}));
    EXPECT_EQ(p.undoMax, 100);
    EXPECT_EQ(p.gradRepCnt, 1);
    EXPECT_EQ(p.opaqueLine, 1.0f);
    EXPECT_EQ(p.GridColor, 0x80000000u);
    EXPECT_EQ(p.EnbAutoSize, 7u);
    EXPECT_TRUE(p.UseLastFile);
    EXPECT_FALSE(p.UseOldShortCut);
    EXPECT_EQ(p.colorFG.all, 0u);
    EXPECT_EQ(p.colorBG.all, 0xFFFFFFu);
    for (const sPaperPreset &row : p.paperSizeTbl) {
        EXPECT_EQ(valueOf(row.unit), 0);
        EXPECT_EQ(valueOf(row.dpi), 72);
        EXPECT_EQ(valueOf(row.w), 640.0f);
        EXPECT_EQ(valueOf(row.h), 480.0f);
        EXPECT_FALSE(row.transparent);
    }
    EXPECT_EQ(p.mainWinPos, (sPos{-1, -1}));
    EXPECT_EQ(p.mainWinSize, (sSize{-1, -1}));
    EXPECT_TRUE(p.mainWinMax);
    EXPECT_EQ(p.FloatFormCount, 0);
    EXPECT_TRUE(p.ToolFormParam.Visible);
    EXPECT_EQ(valueOf(p.ToolFormParam.Width), -1);
    for (int i = 0; i < kDockViewCount; ++i) {
        const TDockFloatViewParam &v = p.viewParam(i);
        EXPECT_EQ(valueOf(v.ParentForm), -1) << i;
        EXPECT_EQ(valueOf(v.ViewIndex), -1) << i;
        EXPECT_TRUE(v.Visible) << i;
        EXPECT_EQ(valueOf(v.Height), -1) << i;
    }
    EXPECT_EQ(valueOf(p.NavigatorContains.cx), -1);
    EXPECT_EQ(valueOf(p.NavigatorContains.cy), -1);
    EXPECT_EQ(p.ColorSampler, 3);
    EXPECT_EQ(p.LoupeMagnification, 2);
    EXPECT_EQ(p.PopToneListSize, (sSize{-1, -1}));
    EXPECT_EQ(p.fontCharset, -1);
    EXPECT_TRUE(p.fontUseFont);
    EXPECT_TRUE(p.fontPreview);
    // Not stored: set by every load, or left as created.
    EXPECT_TRUE(p.EnbLblDrag);
    EXPECT_TRUE(p.EnbLblDblClk);
    EXPECT_FALSE(p.fillCenter);
    EXPECT_TRUE(p.fontText.isEmpty());
}

// Saving the defaults writes every stored value under its name and type: compared with a
// reviewed copy of the whole file.
TEST_F(AppProfile, SavedDefaultsMatchTheReferenceFile)
{
    // Loading from the missing file fills the profile with defaults; the save then has to write
    // all of them, not only values that differ from a default.
    CAppProfile p = load();
    ASSERT_TRUE(save(p));
    const QString golden = QStringLiteral(KAVRIN_TEST_DATA "/profile/defaults.conf");
    const QByteArray actual = readText(conf());
    const QByteArray expected = readText(golden);
    // On a difference the actual bytes are put beside the reference file, as defaults.conf_actual,
    // to be compared by hand. This is only a help: if that file cannot be opened, the check below
    // still fails.
    if (actual != expected) {
        QFile out(golden + QStringLiteral("_actual"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
    }
    // Compared as std::string so that a failure prints readable text instead of a byte array.
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
}

// Out-of-range numbers go to the nearest limit, not to the default: jpegQuality 150 loads as 100,
// although its default is 90. Fields limited on both sides have a case for each, such as
// psdSaveVer, where 1 becomes 3 and 8 becomes 7.
TEST_F(AppProfile, LoadingClampsOutOfRangeValues)
{
    struct Case
    {
        const char *section, *name;
        int32_t stored;
        // A pointer to member lets one loop check a different field per case; it fits int32_t
        // fields only.
        int32_t CAppProfile::*field;
        int32_t want;
    };
    const Case cases[] = {
        {"fileIO", "jpegQuality", 150, &CAppProfile::jpegQuality, 100},
        {"fileIO", "jpegQLow", -5, &CAppProfile::jpegQLow, 0},
        {"fileIO", "jpegValSmooth", 101, &CAppProfile::jpegValSmooth, 100},
        {"fileIO", "jpegQType", 9, &CAppProfile::jpegQType, 4},
        {"fileIO", "psdSaveVer", 1, &CAppProfile::psdSaveVer, 3},
        {"fileIO", "psdSaveVer", 8, &CAppProfile::psdSaveVer, 7},
        {"config", "mouseMBtnFunc", 12, &CAppProfile::mouseMBtnFunc, 10},
        {"config", "mouseMBtnFunc", -1, &CAppProfile::mouseMBtnFunc, 0},
        {"window", "FloatFormCount", 99, &CAppProfile::FloatFormCount, 16},
        {"window", "FloatFormCount", -3, &CAppProfile::FloatFormCount, 0},
    };
    // The file is kept from case to case. That does no harm, because each case overwrites the one
    // value it reads back.
    for (const Case &c : cases) {
        storeValues(c.section,
                    [&](CRegKey &key) { key.writeInt(QString::fromLatin1(c.name), c.stored); });
        const CAppProfile p = load();
        EXPECT_EQ(p.*c.field, c.want) << c.name << " stored as " << c.stored;
    }
}

// A stored size is kept between 200 pixels and the screen (1920 x 1080 here); -1 means none.
TEST_F(AppProfile, MainWindowSizeIsKeptOnTheScreen)
{
    struct Case
    {
        int32_t w, h;
        sSize want;
    };
    // Width and height are limited separately. 50 x 10 is raised to 200 x 200 and 5000 x 2000 is
    // cut to 1920 x 1080, while -1 passes through unraised even when only one side has it, as in
    // 800 x -1.
    const Case cases[] = {
        {50, 10, {200, 200}},
        {-1, -1, {-1, -1}},
        {5000, 2000, {1920, 1080}},
        {800, -1, {800, -1}},
    };
    for (const Case &c : cases) {
        storeValues("window", [&](CRegKey &key) {
            key.writeInt(QStringLiteral("mainWinW"), c.w);
            key.writeInt(QStringLiteral("mainWinH"), c.h);
        });
        EXPECT_EQ(load().mainWinSize, c.want) << c.w << " x " << c.h;
    }
}

// A value left in the file by hand or by another version, that is not of the field's type, loads
// as the field's default.
TEST_F(AppProfile, ValuesOfTheWrongTypeLoadAsDefaults)
{
    // The file is written as plain text, because the typed write calls used elsewhere could not
    // produce such lines as undoMax= or jpegQuality=high. Well-formed lines stand among them to
    // show that one bad value does not spoil the rest of its section.
    QFile f(conf());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[config]\n"
            "undoMax=\n"
            "opaquePaint=opaque\n"
            "GridColor=4294967295\n"
            "ShortcutMode=yes\n"
            "[fileIO]\n"
            "jpegQuality=high\n"
            "loadPath=/pictures\n"
            "[color]\n"
            "fgCol=-16777216\n"
            "[window]\n"
            "NavigatorContains=99999999999\n"
            "mainWinMax=0\n");
    // Closing writes out QFile's buffer; without it the load, which opens the path separately,
    // could find an incomplete file.
    f.close();
    const CAppProfile p = load();
    EXPECT_EQ(p.undoMax, 100);
    EXPECT_EQ(p.opaquePaint, 1.0f);
    // 4294967295 does not fit a signed 32-bit number but is valid for this unsigned field, so it
    // is kept and not replaced by the default 0x80000000.
    EXPECT_EQ(p.GridColor, 0xFFFFFFFFu);
    // The field's name in the store is ShortcutMode. The text "yes" is not taken as true.
    EXPECT_FALSE(p.UseOldShortCut);
    EXPECT_EQ(p.jpegQuality, 90);
    EXPECT_EQ(p.loadPath, QStringLiteral("/pictures"));
    // A negative number is accepted for a colour and keeps its bit pattern: -16777216 is
    // 0xFF000000 in 32 bits.
    EXPECT_EQ(p.colorFG.all, 0xFF000000u);
    // 99999999999 needs more than 32 bits. The result has all bits set, which agrees with the
    // default of -1 for both cx and cy; keeping just the low 32 bits would have given 1215752191.
    EXPECT_EQ(valueOf(p.NavigatorContains.size), 0xFFFFFFFFu);
    EXPECT_FALSE(p.mainWinMax);
}

// The program's folder is not the person's: the file dialogs' folders start in the home folder
// and the preset folders in the data folder, whether unset or stored pointing into the program's
// folder (as a run that fell back on it wrote them); a folder of the person's own is kept.
TEST_F(AppProfile, FoldersInTheProgramsFolderGiveWayToTheHomeAndDataFolders)
{
    const QString home = QStringLiteral("/home/u");
    const QString presets = QStringLiteral("/home/u/.local/share/Trevolt/Kavrin5e/preset");
    struct Case
    {
        const char *stored; // nullptr: not stored
        QString fileFolder, presetFolder;
    };
    // The comparison has to work on whole folder names. "/opt/kavrin/" and "/opt/kavrin/preset"
    // belong to the program's folder, but "/opt/kavrin-work" is a neighbour that merely starts
    // with the same characters and is kept. An empty string counts as unset.
    const Case cases[] = {
        {nullptr, home, presets},
        {"", home, presets},
        {"/opt/kavrin", home, presets},
        {"/opt/kavrin/", home, presets},
        {"/opt/kavrin/preset", home, presets},
        {"/opt/kavrin-work", "/opt/kavrin-work", "/opt/kavrin-work"},
        {"/home/u/絵", "/home/u/絵", "/home/u/絵"},
    };
    const char *fileFolders[] = {"loadPath", "savePath", "eventPath"};
    // These are names in the store: gradPath2 is the one that loads into the field gradPath.
    const char *presetFolders[] = {"palPath", "tonePath", "gradPath2", "penPath"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(not stored)");
        // Each case starts without a file, so the folders of the case before cannot remain; for
        // nullptr nothing is written afterwards and the values are really missing.
        QFile::remove(conf());
        if (c.stored)
            storeValues("fileIO", [&](CRegKey &key) {
                for (const char *name : fileFolders)
                    regWriteStr(key, QLatin1String(name), QString::fromUtf8(c.stored));
                for (const char *name : presetFolders)
                    regWriteStr(key, QLatin1String(name), QString::fromUtf8(c.stored));
            });
        const CAppProfile p = load();
        for (const QString *f : {&p.loadPath, &p.savePath, &p.eventPath})
            EXPECT_EQ(*f, c.fileFolder);
        for (const QString *f : {&p.palPath, &p.tonePath, &p.gradPath, &p.penPath})
            EXPECT_EQ(*f, c.presetFolder);
    }
}

// All forms share one array of panes, and a form's panes follow those of the forms before it. With
// pane counts of 2, none and 1, form 0 owns panes 0 and 1, form 1 owns nothing, and form 2 owns
// pane 2.
TEST_F(AppProfile, PalettePanesAreNumberedOnOverTheForms)
{
    storeValues("window", [](CRegKey &key) {
        key.writeInt(QStringLiteral("FloatFormCount"), 3);
        key.writeInt(QStringLiteral("FloatForm0PaneCount"), 2);
        key.writeInt(QStringLiteral("FloatForm0X"), 10);
        // Form 1 has no pane count: it keeps its values and has no panes.
        key.writeInt(QStringLiteral("FloatForm1X"), 11);
        key.writeInt(QStringLiteral("FloatForm2PaneCount"), 1);
        key.writeBool(QStringLiteral("FloatForm2Visible"), false);
        // View counts of 100, 101 and 102 tell the panes apart, so a pane read from the wrong
        // number would be noticed.
        for (int n = 0; n < 3; ++n)
            key.writeInt(QStringLiteral("FloatPane%1ViewCount").arg(n), 100 + n);
        key.writeInt(QStringLiteral("FloatPane2ParentForm"), 2);
    });
    const CAppProfile p = load();
    ASSERT_EQ(p.FloatFormCount, 3);
    EXPECT_EQ(valueOf(p.FloatForms[0].PaneCount), 2);
    EXPECT_EQ(valueOf(p.FloatForms[0].X), 10);
    // Form 0 has no stored Visible value, so it takes the default.
    EXPECT_TRUE(p.FloatForms[0].Visible);
    // 11 was stored for this form's X, but without a pane count the form is not read at all and
    // stays at 0.
    EXPECT_EQ(valueOf(p.FloatForms[1].X), 0);
    EXPECT_EQ(valueOf(p.FloatForms[1].PaneCount), 0);
    EXPECT_EQ(valueOf(p.FloatForms[2].PaneCount), 1);
    EXPECT_FALSE(p.FloatForms[2].Visible);
    EXPECT_EQ(valueOf(p.FloatPanes[0].ViewCount), 100);
    EXPECT_EQ(valueOf(p.FloatPanes[1].ViewCount), 101);
    EXPECT_EQ(valueOf(p.FloatPanes[2].ViewCount), 102);
    EXPECT_EQ(valueOf(p.FloatPanes[2].ParentForm), 2);
    // A pane that is read but lacks a stored ActiveView gets the default -1, unlike pane 3 below,
    // which is not read and stays as created.
    EXPECT_EQ(valueOf(p.FloatPanes[0].ActiveView), -1);
    EXPECT_EQ(valueOf(p.FloatPanes[3].ViewCount), 0) << "a pane not read keeps its value";
}

// More forms and panes than the 16 slots: the surplus is ignored on loading and on saving.
TEST_F(AppProfile, PaletteLayoutIsBoundedByItsSlots)
{
    // Asks for 40 forms of 5 panes, 200 panes in all, so that both the form count and the running
    // pane number go past the slots.
    storeValues("window", [](CRegKey &key) {
        key.writeInt(QStringLiteral("FloatFormCount"), 40);
        for (int i = 0; i < 40; ++i)
            key.writeInt(QStringLiteral("FloatForm%1PaneCount").arg(i), 5);
        for (int n = 0; n < 200; ++n)
            key.writeInt(QStringLiteral("FloatPane%1ViewCount").arg(n), n);
    });
    CAppProfile p = load();
    EXPECT_EQ(p.FloatFormCount, 16);
    // The 16 pane slots are given out in form order: forms 0 to 2 take 15, form 3 asks for 5 and
    // gets the last one, and the forms after it get none.
    const int32_t want[] = {5, 5, 5, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(valueOf(p.FloatForms[i].PaneCount), want[i]) << i;
    EXPECT_EQ(valueOf(p.FloatPanes[15].ViewCount), 15);

    // A count too large in memory must not push the save past the slots either. Form 0 now takes
    // all 16, so form 1, which had 5, comes back with none.
    p.FloatForms[0].PaneCount = 30;
    ASSERT_TRUE(save(p));
    const CAppProfile again = load();
    EXPECT_EQ(valueOf(again.FloatForms[0].PaneCount), 16);
    EXPECT_EQ(valueOf(again.FloatForms[1].PaneCount), 0);
}

TEST_F(AppProfile, SavingFewerFormsDeletesTheSurplus)
{
    CAppProfile p = load();
    p.FloatFormCount = 3;
    // The panes are numbered 0 and 1 for form 0, 2 for form 1, and 3 and 4 for form 2, which makes
    // FloatPane4 the last one written.
    const int32_t panes[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i)
        p.FloatForms[i].PaneCount = panes[i];
    ASSERT_TRUE(save(p));
    // Makes sure the surplus exists before it is removed; otherwise its absence later on would
    // prove nothing.
    EXPECT_TRUE(valueNames("window").contains(QStringLiteral("FloatForm2Height")));
    EXPECT_TRUE(valueNames("window").contains(QStringLiteral("FloatPane4Collapse")));

    p.FloatFormCount = 1;
    ASSERT_TRUE(save(p));
    const QStringList names = valueNames("window");
    for (const QString &name : names) {
        // Matching by prefix relies on the small layout used here. "FloatForm1" does not match
        // FloatFormCount, and "FloatPane1" means pane 1 only while no pane numbered 10 or above is
        // written.
        const bool surplusForm = name.startsWith(QStringLiteral("FloatForm1")) ||
                                 name.startsWith(QStringLiteral("FloatForm2"));
        const bool surplusPane = name.startsWith(QStringLiteral("FloatPane")) &&
                                 !name.startsWith(QStringLiteral("FloatPane0")) &&
                                 !name.startsWith(QStringLiteral("FloatPane1"));
        EXPECT_FALSE(surplusForm || surplusPane) << name.toStdString();
    }
    // What belongs to the remaining form has to survive the clean-up: form 0 still has two panes,
    // so pane 1 stays.
    EXPECT_TRUE(names.contains(QStringLiteral("FloatForm0PaneCount")));
    EXPECT_TRUE(names.contains(QStringLiteral("FloatPane1ActiveView")));
    EXPECT_EQ(load().FloatFormCount, 1);
}

// Everything changed in one run comes back in the next one, through the file on disk (loaded
// from a copy at another path, so nothing is shared in memory), and saving it again writes the
// same file.
TEST_F(AppProfile, SaveAndLoadRoundTripThroughTheFile)
{
    CAppProfile p = load();
    p.appVerID = 20;
    // A path outside ASCII, and below it a file name with a comma and a space, check that text is
    // stored so that it reads back unchanged.
    p.loadPath = QStringLiteral("/home/u/絵");
    p.gradFile = QStringLiteral("/home/u/grad, old.qgs");
    p.jpegQuality = 77;
    p.jpegUseSmooth = true;
    p.gridSize = {16, 8};
    // 0.3 has no exact binary form, so the store has to keep enough digits for the very same float
    // to come back.
    p.opaqueFont = 0.3f;
    p.GridColor = 0xFF00FF00u;
    // The top bit is set here and in the colours, which would show up any conversion that loses
    // values above the signed 32-bit range.
    p.ToolSubMode = 0x80000001u;
    p.colorFG.all = 0xFF102030u;
    p.paperSizeTbl[5] = {2, 350, 210.5f, 297.25f, true};
    p.mainWinPos = {-8, 12};
    p.mainWinSize = {1280, 1000};
    p.mainWinMax = false;
    p.FloatFormCount = 2;
    p.FloatForms[0] = {1, false, 5, 6, 7, 8};
    // Form 0 has one pane, so this form's two are panes 1 and 2. That is why FloatPanes[2] is
    // filled in below and expected back.
    p.FloatForms[1] = {2, true, 50, 60, 70, 80};
    p.FloatPanes[0] = {0, 0, 3, 1, true};
    p.FloatPanes[2] = {1, 1, 2, 0, false};
    // The first member, 99, is the pane count, which is not stored for the tool window; the loaded
    // profile is expected to have 0 there.
    p.ToolFormParam = {99, false, 1, 2, 3, 4};
    p.LayerViewParam = {1, 0, 2, false, 200, 300};
    p.NavigatorContains.cx = 120;
    p.NavigatorContains.cy = -1;
    p.PopGradListSize = {321, 123};
    p.fontFace = QStringLiteral("MS UI Gothic");
    p.fontStrikeOut = true;
    ASSERT_TRUE(save(p));

    // Kept for two uses: the sample lines checked next, and the byte comparison with the second
    // save at the end.
    const QByteArray file = readText(conf());
    // These lines fix names and number formats that a round trip alone would not notice: the table
    // row number is part of the name, as in w5, and 0xFF00FF00 is written as the unsigned decimal
    // 4278255360.
    for (const char *line : {"[fileIO]", "jpegQuality=77", "[paper]", "w5=210.5", "transparent5=1",
                             "GridColor=4278255360", "appVerID=20"})
        EXPECT_TRUE(file.contains(line)) << line;

    QTemporaryDir other;
    const QString copy = other.filePath(QStringLiteral("Kavrin5.conf"));
    ASSERT_TRUE(QFile::copy(conf(), copy));
    CAppProfile q = loadFrom(copy);
    EXPECT_EQ(q.appVerID, 20);
    EXPECT_EQ(q.loadPath, p.loadPath);
    EXPECT_EQ(q.gradFile, p.gradFile);
    EXPECT_EQ(q.jpegQuality, 77);
    EXPECT_TRUE(q.jpegUseSmooth);
    EXPECT_EQ(q.gridSize, p.gridSize);
    EXPECT_EQ(q.opaqueFont, 0.3f);
    EXPECT_EQ(q.GridColor, p.GridColor);
    EXPECT_EQ(q.ToolSubMode, p.ToolSubMode);
    EXPECT_EQ(q.colorFG.all, p.colorFG.all);
    EXPECT_EQ(valueOf(q.paperSizeTbl[5].dpi), 350);
    EXPECT_EQ(valueOf(q.paperSizeTbl[5].h), 297.25f);
    EXPECT_TRUE(q.paperSizeTbl[5].transparent);
    EXPECT_EQ(q.mainWinPos, p.mainWinPos);
    EXPECT_EQ(q.mainWinSize, p.mainWinSize);
    EXPECT_FALSE(q.mainWinMax);
    EXPECT_EQ(q.FloatFormCount, 2);
    EXPECT_EQ(valueOf(q.FloatForms[1].Height), 80);
    EXPECT_FALSE(q.FloatForms[0].Visible);
    EXPECT_TRUE(q.FloatPanes[0].Collapse);
    EXPECT_EQ(valueOf(q.FloatPanes[2].ParentForm), 1);
    EXPECT_EQ(valueOf(q.ToolFormParam.PaneCount), 0) << "the tool window's pane count is not stored";
    EXPECT_EQ(valueOf(q.ToolFormParam.Height), 4);
    EXPECT_EQ(valueOf(q.LayerViewParam.Height), 300);
    EXPECT_FALSE(q.LayerViewParam.Visible);
    EXPECT_EQ(valueOf(q.NavigatorContains.cx), 120);
    EXPECT_EQ(valueOf(q.NavigatorContains.cy), -1);
    EXPECT_EQ(q.PopGradListSize, p.PopGradListSize);
    EXPECT_EQ(q.fontFace, p.fontFace);
    EXPECT_TRUE(q.fontStrikeOut);

    QTemporaryDir third;
    const QString again = third.filePath(QStringLiteral("Kavrin5.conf"));
    // Saves the loaded profile to a store that does not exist yet, so the file is made from q
    // alone. Equal bytes also cover the stored fields that are not compared one by one above.
    ASSERT_TRUE(save(q, again));
    EXPECT_EQ(readText(again).toStdString(), file.toStdString());
}

// psdSaveFlags is loaded but never written: it lasts only as long as the store keeps it.
TEST_F(AppProfile, ReadOnlyValuesAreNotWritten)
{
    storeValues("fileIO", [](CRegKey &key) { key.writeInt(QStringLiteral("psdSaveFlags"), 5); });
    CAppProfile p = load();
    EXPECT_EQ(p.psdSaveFlags, 5);
    // The changed 9 is lost on saving, while the stored 5 is still there afterwards: the save
    // neither writes this value nor deletes it.
    p.psdSaveFlags = 9;
    ASSERT_TRUE(save(p));
    EXPECT_EQ(load().psdSaveFlags, 5);
    EXPECT_FALSE(valueNames("fileIO").contains(QStringLiteral("fontText")));
}

// saveToolOpaque() and loadToolOpaque() choose a profile field by tool mode. TOOL_AREAFILL and
// TOOL_FREELINE share opaqueAreaFill. For a mode without a field, loading gives 1 and saving must
// leave the fields of the other cases alone.
TEST_F(AppProfile, OpacityPerToolMode)
{
    using enum TToolMode;
    struct Case
    {
        TToolMode mode;
        float CAppProfile::*field; // nullptr: the mode has no opacity
    };
    const Case cases[] = {
        {TOOL_PEN, &CAppProfile::opaquePaint},
        {TOOL_FILL, &CAppProfile::opaqueSeedFill},
        {TOOL_DRAW, &CAppProfile::opaqueDraw},
        {TOOL_AREAFILL, &CAppProfile::opaqueAreaFill},
        {TOOL_FREELINE, &CAppProfile::opaqueAreaFill},
        {TOOL_LINE, &CAppProfile::opaqueLine},
        {TOOL_TEXT, &CAppProfile::opaqueFont},
        {TOOL_GRAD, &CAppProfile::opaqueGradate},
        {TOOL_ZOOMIN, nullptr},
        {TOOL_SELECT, nullptr},
        {TOOL_MAX_NUM, nullptr},
    };
    for (const Case &c : cases) {
        // A new profile for each case, so that the 0.25 set by an earlier one cannot make a later
        // check pass.
        CAppProfile p = load();
        const CAppProfile before = p;
        p.saveToolOpaque(c.mode, 0.25f);
        if (!c.field) {
            EXPECT_EQ(p.loadToolOpaque(c.mode), 1.0f) << int(c.mode);
            for (const Case &other : cases) {
                if (other.field) {
                    EXPECT_EQ(p.*other.field, before.*other.field) << int(c.mode);
                }
            }
            continue;
        }
        EXPECT_EQ(p.*c.field, 0.25f) << int(c.mode);
        EXPECT_EQ(p.loadToolOpaque(c.mode), 0.25f) << int(c.mode);
    }
}

TEST(AppProfileLanguage, LanguageFromCodePageOrLocale)
{
    struct Case
    {
        uint32_t codePage, localeID;
        eLangType want;
    };
    // Either the code page or the locale is enough: 1252 with locale 1041 is still Japanese. If
    // the two disagree, as with 932 and the Korean locale 1042, Japanese wins. Everything else
    // listed, including 936 with 0x0804, falls back to English.
    const Case cases[] = {
        {932, 0x0409, eLangType::ltJapanese}, {1252, 1041, eLangType::ltJapanese},
        {949, 0x0409, eLangType::ltKorean},   {1252, 1042, eLangType::ltKorean},
        {932, 1042, eLangType::ltJapanese},   {1252, 0x0409, eLangType::ltEnglish},
        {936, 0x0804, eLangType::ltEnglish},
    };
    for (const Case &c : cases)
        EXPECT_EQ(langTypeOf(c.codePage, c.localeID), c.want) << c.codePage << " " << c.localeID;
}

// A store that cannot be written (its file name is taken by a folder): every section takes its
// defaults, and saving reports the failure.
TEST_F(AppProfile, AnUnusableStoreGivesDefaultsAndSavingFails)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("Kavrin5.conf")));
    // Starts as true so that the false expected below must have been set by the load.
    bool allKeys = true;
    CAppProfile p = loadFrom(conf(), &allKeys);
    EXPECT_FALSE(allKeys);
    EXPECT_EQ(p.undoMax, 100);
    EXPECT_EQ(p.gridSize, (sSize{32, 32}));
    EXPECT_EQ(p.opaquePaint, 1.0f);
    EXPECT_EQ(valueOf(p.paperSizeTbl[0].dpi), 72);
    EXPECT_EQ(p.mainWinSize, (sSize{-1, -1}));
    EXPECT_FALSE(save(p));
}

// The process-wide profile: the windows store their state through the installed hooks, main
// window first, before anything is written; the migrated settings version is what is saved.
TEST_F(AppProfile, SaveProfileAsksTheWindowsFirst)
{
    // This folder becomes presetPath, and the palette folder is expected below it, in "preset".
    ScopedEnv data("KAVRIN_DATA_DIR", "/srv/presets");
    // Drops a profile that may be left over in the process. Without one, saving and loading must
    // both report failure.
    finaliseAppProfile();
    EXPECT_FALSE(saveProfile());
    EXPECT_FALSE(loadProfile());
    initialiseAppProfile();
    ASSERT_TRUE(loadProfile());
    EXPECT_EQ(gAppProfile->appVerID, 0);
    EXPECT_EQ(gAppProfile->presetPath, QStringLiteral("/srv/presets"));
    EXPECT_EQ(gAppProfile->palPath, QStringLiteral("/srv/presets/preset"));
    gAppProfile->appVerID = 20;

    // The hooks note their calls here, which shows both that each ran once and in which order.
    std::vector<std::string> calls;
    installProfileSaveHooks({
        [&](CAppProfile &p) {
            calls.push_back("main");
            p.mainWinMax = false;
            p.mainWinPos = {30, 40};
        },
        [&](CAppProfile &p) {
            calls.push_back("tool");
            p.FloatFormCount = 1;
            p.FloatForms[0].PaneCount = 1;
            p.brushFile = QStringLiteral("/srv/presets/mine.pmt");
        },
    });
    EXPECT_TRUE(saveProfile());
    // The hooks hold a reference to the local vector calls, so they are taken out before it goes
    // out of scope.
    installProfileSaveHooks({});
    EXPECT_EQ(calls, (std::vector<std::string>{"main", "tool"}));

    // Replaces the profile with an empty one, so that the values checked after the next load can
    // only come from the store, including those the hooks set during the save.
    initialiseAppProfile();
    EXPECT_EQ(gAppProfile->appVerID, 0) << "a new profile starts empty";
    ASSERT_TRUE(loadProfile());
    EXPECT_EQ(gAppProfile->appVerID, 20);
    EXPECT_FALSE(gAppProfile->mainWinMax);
    EXPECT_EQ(gAppProfile->mainWinPos, (sPos{30, 40}));
    EXPECT_EQ(gAppProfile->FloatFormCount, 1);
    EXPECT_EQ(gAppProfile->brushFile, QStringLiteral("/srv/presets/mine.pmt"));
    // Leaves no process-wide profile behind for tests that run later.
    finaliseAppProfile();
    EXPECT_FALSE(gAppProfile);
}
