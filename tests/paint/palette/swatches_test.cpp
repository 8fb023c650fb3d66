/*
 * Checks the swatch manager from its built-in palette through editing, saving and loading in
 * several file formats to the search for a default palette. The tests write real files into a
 * temporary folder that lives as long as the fixture, and compare swatches mostly as one line of
 * text. Load and Save answer a bool and warn with an error number, while LoadCode and SaveCode
 * return that number itself. The fixture's recorder gathers warnings and answers questions, so a
 * test that expects exact warnings from one load after another clears the list in between.
 */
#include "paint/palette/swatches.h"

#include "paint/colour_file_test_support.h"
#include "paint/paint_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// Gives each swatch as r,g,b,a with one space between swatches, and an empty string for an empty
// palette. The fourth byte is included because the file formats differ in whether they keep it.
std::string swatchText(const TSwatchMngr &m)
{
    std::string s;
    for (int32_t i = 0; i < m.ItemCount(); ++i) {
        const TColor32 c = m.GetItem(i)->FColor;
        s += (i ? " " : "") + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
             std::to_string(c.b) + "," + std::to_string(c.a);
    }
    return s;
}

class SwatchTest : public testing::Test
{
  protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Three colours, the last with a 4th byte, and a layout.
    void fill(TSwatchMngr &m)
    {
        m.InsertItem(-1, colour32(1, 2, 3));
        m.InsertItem(-1, colour32(200, 100, 50));
        m.InsertItem(-1, colour32(255, 0, 128, 2));
        // Neither size equals sSize{}, so a format that drops the layout can be told from one that
        // keeps it.
        m.setItemSize({20, 24});
        m.setRepeatSize({10, 6});
    }

    // LoadDefault takes its search folders from this profile and writes palPath and palFile back
    // to it.
    ProfileScope m_profile;
    // Answers Yes to questions, until a test creates a recorder of its own.
    MessageRecorder m_messages{kavrin::mrYes};
    QTemporaryDir m_dir;
};

// An .aco file: RGB red, CMYK without ink (white), grey 5000, in this order.
QByteArray acoWithCmyk()
{
    // Numbers are big-endian pairs: version 1, three colours, then ten bytes per colour with the
    // colour space first and four components after it. 0x1388 is 5000, which loads as 127 because
    // 5000 of 10000 is half of 255, rounded down.
    return bytesOf({0, 1, 0,    3,                                        //
                    0, 0, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,    //
                    0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, //
                    0, 8, 0x13, 0x88, 0,    0,    0,    0,    0,    0});
}

} // namespace

TEST_F(SwatchTest, BuiltInPalette)
{
    TSwatchMngr m;
    ASSERT_TRUE(m.MakeDefault());
    ASSERT_EQ(m.ItemCount(), 256);
    // The index packs three bits of red, three of green and two of blue, red lowest. Entry 3 * 8 +
    // 2 has red step 2 and green step 3, so 2 * 255 / 7 gives 73 and 3 * 255 / 7 gives 109; entry
    // 64 is the first blue step of three, 255 / 3 = 0x55.
    const struct
    {
        int i, r, g, b;
    } cases[] = {
        {0, 0, 0, 0},         {1, 36, 0, 0},           {7, 255, 0, 0},
        {8, 0, 36, 0},        {3 * 8 + 2, 73, 109, 0}, {64, 0, 0, 0x55},
        {255, 255, 255, 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.i);
        const TSwatchItem &item = *m.GetItem(c.i);
        // Comparing the packed value checks the fourth byte along with the three colour
        // components.
        EXPECT_EQ(item.FColor.bgra, colour32(c.r, c.g, c.b).bgra);
        EXPECT_EQ(item.FName, "Undefined");
    }
}

TEST_F(SwatchTest, InsertingAndDeleting)
{
    TSwatchMngr m;
    int notes = 0;
    m.OnChange = [&](TSwatchMngr &) { ++notes; };
    fill(m);
    TSwatchItem named{colour32(9, 9, 9), "nine"};
    EXPECT_TRUE(m.InsertItem(1, named));
    EXPECT_EQ(swatchText(m), "1,2,3,0 9,9,9,0 200,100,50,0 255,0,128,2");
    EXPECT_EQ(m.GetItem(1)->FName, "nine");
    EXPECT_TRUE(m.InsertItem(17, named)) << "an invalid index appends";
    EXPECT_EQ(m.ItemCount(), 5);
    // Five swatches have gone in by now, three of them through fill. The test asks for at least
    // one note each and leaves open whether setting the layout notifies too.
    EXPECT_GE(notes, 5);
    m.setModified(false);
    // With five swatches the last index is 4, so 5 is the first invalid one. The flag was cleared
    // just before to show that a refused delete does not mark the palette as changed.
    EXPECT_FALSE(m.DeleteItem(5));
    EXPECT_FALSE(m.Modified());
    EXPECT_TRUE(m.DeleteItem(0));
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(m.ItemCount(), 4);
    EXPECT_EQ(m.GetItem(4), nullptr);
}

TEST_F(SwatchTest, EveryFormatRoundTrips)
{
    // Only .qpl brings back the fourth byte 2 of the last swatch, and .aco alone loses the layout.
    // The upper-case name shows that the extension is matched without regard to case.
    const struct
    {
        const char *name;
        const char *colours; // what comes back
        bool layout;
    } cases[] = {
        {"p.qpl", "1,2,3,0 200,100,50,0 255,0,128,2", true},
        {"p.pcs", "1,2,3,0 200,100,50,0 255,0,128,0", true},
        {"P.TXT", "1,2,3,0 200,100,50,0 255,0,128,0", true},
        {"p.aco", "1,2,3,0 200,100,50,0 255,0,128,0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSwatchMngr out;
        fill(out);
        ASSERT_TRUE(out.Save(path(c.name)));
        EXPECT_EQ(out.LastPath(), path(c.name));
        EXPECT_FALSE(out.Modified());

        TSwatchMngr in;
        // This swatch must be gone after the load, because false as the second argument replaces
        // the palette instead of adding to it.
        in.InsertItem(-1, colour32(7, 7, 7));
        ASSERT_TRUE(in.Load(path(c.name), false));
        EXPECT_EQ(swatchText(in), c.colours);
        EXPECT_EQ(in.LastPath(), path(c.name));
        EXPECT_FALSE(in.Modified());
        EXPECT_EQ(in.ItemSize(), c.layout ? (sSize{20, 24}) : sSize{});
        EXPECT_EQ(in.RepeatSize(), c.layout ? (sSize{10, 6}) : sSize{});
    }
    EXPECT_TRUE(m_messages.warnings.isEmpty()) << m_messages.warnings.join('\n').toStdString();
}

TEST_F(SwatchTest, AppendingAddsAfterTheSwatchesInPlace)
{
    TSwatchMngr out;
    fill(out);
    ASSERT_TRUE(out.Save(path("p.qpl")));
    TSwatchMngr in;
    in.InsertItem(-1, colour32(7, 7, 7));
    // The insert above has set the flag, so it is cleared to prove that the appending load sets it
    // again. A replacing load leaves it clear, since the palette then equals its file.
    in.setModified(false);
    ASSERT_TRUE(in.Load(path("p.qpl"), true));
    EXPECT_EQ(swatchText(in), "7,7,7,0 1,2,3,0 200,100,50,0 255,0,128,2");
    EXPECT_TRUE(in.Modified());
}

TEST_F(SwatchTest, LoadsThatFailLeaveTheSwatchesAsTheyWere)
{
    ASSERT_TRUE(writeFileBytes(path("colors.bmp"), "BM"));
    ASSERT_TRUE(writeFileBytes(path("bad.qpl"), "QPAX and more bytes than a header"));
    ASSERT_TRUE(writeFileBytes(path("empty.txt"), "ROWS 2\r\n"));
    ASSERT_TRUE(writeFileBytes(path("v2.aco"), bytesOf({0, 2, 0, 0})));
    // Code 15 stands for an extension that is not handled, 4 for a file that is not there and 37
    // for contents that give no palette. Only the last kind warns before Load adds its own
    // message.
    const struct
    {
        const char *name;
        int32_t code;
        QStringList warnings;
    } cases[] = {
        {"colors.bmp", 15, {}},
        {"missing.qpl", 4, {}},
        {"bad.qpl", 37, {"パレットファイルのロードに失敗しました！"}},
        {"empty.txt", 37, {"扱えないパレットデータ形式でした！"}},
        {"v2.aco", 37, {"Invalid ACO version!", "扱えないパレットデータ形式でした！"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSwatchMngr m;
        fill(m);
        m.setLastPath("/before.qpl");
        m.setModified(false);
        m_messages.warnings.clear();
        // LoadCode runs first because it adds only the detailed warnings. Load then repeats them
        // and puts the summary with the code last, which is why only the last entry is checked
        // after it.
        EXPECT_EQ(m.LoadCode(path(c.name), false), c.code);
        EXPECT_EQ(m_messages.warnings, c.warnings);
        EXPECT_FALSE(m.Load(path(c.name), false));
        EXPECT_EQ(m_messages.warnings.last(),
                  QStringLiteral("色見本の読み込みに失敗しました! (err=%1)").arg(c.code));
        EXPECT_EQ(swatchText(m), "1,2,3,0 200,100,50,0 255,0,128,2");
        EXPECT_EQ(m.ItemSize(), (sSize{20, 24}));
        EXPECT_EQ(m.LastPath(), "/before.qpl");
        EXPECT_FALSE(m.Modified());
    }
}

TEST_F(SwatchTest, ShortBinaryPaletteLoadsWhatIsThereAndWarns)
{
    // The header takes 20 bytes, with its numbers stored low byte first. The 52 counts what
    // follows the first eight bytes, 12 of header and 10 * 4 of colours, and the 10 is the
    // announced count. Only seven colours follow, hence three are reported missing.
    QByteArray b =
        bytesOf({'Q', 'P', 'A', 'L', 52, 0, 0, 0, 8, 8, 16, 16, 10, 0, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 7; ++i) {
        b += bytesOf({i, i, i, 0});
    }
    ASSERT_TRUE(writeFileBytes(path("short.qpl"), b));
    TSwatchMngr m;
    ASSERT_TRUE(m.Load(path("short.qpl"), false));
    EXPECT_EQ(m.ItemCount(), 7);
    EXPECT_EQ(m_messages.warnings, QStringList{"3個のパレットが読み込めませんでした！"});

    // Colours beyond the count are not the palette's: the announced ones load, without a word.
    QByteArray more =
        bytesOf({'Q', 'P', 'A', 'L', 20, 0, 0, 0, 8, 8, 16, 16, 2, 0, 0, 0, 0, 0, 0, 0});
    // Three colours follow a header that announces two, so the third must be ignored.
    for (int i = 0; i < 3; ++i) {
        more += bytesOf({i, i, i, 0});
    }
    ASSERT_TRUE(writeFileBytes(path("more.qpl"), more));
    m_messages.warnings.clear();
    TSwatchMngr longer;
    ASSERT_TRUE(longer.Load(path("more.qpl"), false));
    EXPECT_EQ(swatchText(longer), "0,0,0,0 1,1,1,0");
    EXPECT_TRUE(m_messages.warnings.isEmpty());
}

// Both palette formats that announce their count (.qpl and .aco) cut at every colour's boundary
// and inside one: the whole colours before the cut load and the rest is said missing; with none
// before it the load fails and the swatches stay as they were.
TEST_F(SwatchTest, PalettesCutAtEveryColourLoadWhatIsWholeAndSayTheRest)
{
    struct Format
    {
        // The head is the number of bytes before the first colour, and colour the bytes each one
        // takes.
        const char *ext;
        qsizetype head, colour;
    } const formats[] = {{".qpl", 20, 4}, {".aco", 4, 10}};
    for (const Format &f : formats) {
        TSwatchMngr out;
        fill(out);
        const QString whole = path(QStringLiteral("whole") + f.ext);
        ASSERT_TRUE(out.Save(whole));
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Proves that nothing follows the colours, 32 bytes for .qpl and 34 for .aco; the
        // arithmetic on the cuts below relies on it.
        ASSERT_EQ(bytes.size(), f.head + 3 * f.colour);
        const QStringList colours = {"1,2,3", "200,100,50", "255,0,128"};
        // The cuts begin right after the header and stop one byte short of the full size, so the
        // count can be read and at least one colour is incomplete.
        for (qsizetype cut = f.head; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << f.ext << " cut at " << cut);
            const QString cutPath = path(QStringLiteral("cut") + f.ext);
            ASSERT_TRUE(writeFileBytes(cutPath, bytes.left(cut)));
            // Integer division drops a colour that was cut inside. A .qpl cut at 27 has (27 - 20)
            // / 4 = 1 whole colour, so two are reported missing.
            const int whole = int((cut - f.head) / f.colour);
            TSwatchMngr m;
            m.InsertItem(-1, colour32(7, 7, 7));
            m.setModified(false);
            m_messages.warnings.clear();
            const int32_t code = m.LoadCode(cutPath, false);
            if (whole == 0) {
                EXPECT_EQ(code, 37);
                EXPECT_EQ(m_messages.warnings,
                          QStringList{QStringLiteral("扱えないパレットデータ形式でした！")});
                EXPECT_EQ(swatchText(m), "7,7,7,0");
                continue;
            }
            EXPECT_EQ(code, 0);
            ASSERT_EQ(m.ItemCount(), whole);
            for (int i = 0; i < whole; ++i) {
                const TColor32 c = m.GetItem(i)->FColor;
                // The fourth byte is left out because .aco does not bring it back.
                EXPECT_EQ(QStringLiteral("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b), colours[i]);
            }
            EXPECT_EQ(m_messages.warnings,
                      QStringList{QStringLiteral("%1個のパレットが読み込めませんでした！").arg(3 - whole)});
        }
    }
}

TEST_F(SwatchTest, CmykColoursMayBeDroppedOnRequest)
{
    ASSERT_TRUE(writeFileBytes(path("cmyk.aco"), acoWithCmyk()));
    TSwatchMngr yes;
    ASSERT_TRUE(yes.Load(path("cmyk.aco"), false));
    EXPECT_EQ(
        m_messages.questions,
        QStringList{"CMYKパレットは正常に色を変換できません！\rCMYKパレットは破棄してよいですか？ "
                    "(3色中1色)"});
    // The colour space shows in the fourth byte after loading: 0 for RGB, 2 for grey and 3 for
    // CMYK.
    EXPECT_EQ(swatchText(yes), "255,0,0,0 127,127,127,2");

    // Takes over from the fixture's recorder and answers No, which keeps the CMYK colour.
    MessageRecorder no(kavrin::mrNo);
    TSwatchMngr kept;
    ASSERT_TRUE(kept.Load(path("cmyk.aco"), false));
    EXPECT_EQ(swatchText(kept), "255,0,0,0 255,255,255,3 127,127,127,2");

    // Only CMYK colours, all dropped: nothing to load, the swatches stay.
    ASSERT_TRUE(
        writeFileBytes(path("only.aco"), bytesOf({0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})));
    // The recorder that answers No is still alive here, so a newer one is needed to get Yes again.
    MessageRecorder drop(kavrin::mrYes);
    TSwatchMngr m;
    fill(m);
    EXPECT_EQ(m.LoadCode(path("only.aco"), false), 37);
    EXPECT_EQ(m.ItemCount(), 3);
}

TEST_F(SwatchTest, FailedSavesKeepTheOldFile)
{
    TSwatchMngr m;
    fill(m);
    ASSERT_TRUE(m.Save(path("p.aco")));
    ASSERT_TRUE(m.Save(path("p.qpl")));
    const QByteArray oldAco = readFileBytes(path("p.aco"));
    const QByteArray oldQpl = readFileBytes(path("p.qpl"));

    // More colours than an .aco file can count.
    TSwatchMngr big;
    // One more than 65535, the largest number that fits the two-byte count of an .aco file.
    for (int i = 0; i < 65536; ++i) {
        big.InsertItem(-1, colour32(i & 255, 0, 0));
    }
    m_messages.warnings.clear();
    EXPECT_FALSE(big.Save(path("p.aco")));
    EXPECT_EQ(m_messages.warnings, QStringList{"パレットファイルの保存に失敗しました! (err=64)"});
    EXPECT_EQ(readFileBytes(path("p.aco")), oldAco);
    // After a failed save the palette still counts as unsaved and does not adopt the path.
    EXPECT_TRUE(big.Modified());
    EXPECT_EQ(big.LastPath(), "");

    // A full disk.
    {
        // The inner braces end the full disk before the old file is read back and the next saves
        // are tried.
        FullDiskScope full(64);
        EXPECT_EQ(big.SaveCode(path("p.qpl")), kPaletteWriteFailed);
    }
    EXPECT_EQ(readFileBytes(path("p.qpl")), oldQpl);

    // The saves use the same codes as the loads for an unknown extension and for a palette without
    // colours. A folder that does not exist is reported as a write failure.
    EXPECT_EQ(big.SaveCode(path("p.bmp")), 15);
    TSwatchMngr empty;
    EXPECT_EQ(empty.SaveCode(path("p.qpl")), 37);
    EXPECT_EQ(big.SaveCode(path("no/such/folder/p.qpl")), kPaletteWriteFailed);
    EXPECT_EQ(readFileBytes(path("p.qpl")), oldQpl);
}

TEST_F(SwatchTest, DefaultPaletteFromThePresetFolders)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("preset"));
    {
        TSwatchMngr source;
        fill(source);
        ASSERT_TRUE(source.Save(path("preset/default.qpl")));
    }
    // The search looks for preset/default.qpl below presetPath. palPath names a folder that was
    // never made, so the search has to move on and then point the profile at what it found.
    m_profile->presetPath = m_dir.path();
    m_profile->palPath = path("elsewhere");
    TSwatchMngr m;
    ASSERT_TRUE(m.LoadDefault(false));
    EXPECT_EQ(m.ItemCount(), 3);
    EXPECT_EQ(m_profile->palPath, path("preset"));
    EXPECT_EQ(m_profile->palFile, path("preset/default.qpl"));

    m_profile->presetPath = path("none");
    m_profile->appPath = path("none");
    // The first search left the found folder and file in the profile, and they would be found
    // again if they were not cleared.
    m_profile->palPath.clear();
    m_profile->palFile.clear();
    TSwatchMngr none;
    EXPECT_FALSE(none.LoadDefault(false));
    TSwatchMngr built;
    // True asks for the built-in palette when no file turns up. It has no file behind it, so both
    // the last path and palFile stay empty.
    EXPECT_TRUE(built.LoadDefault(true));
    EXPECT_EQ(built.ItemCount(), 256);
    EXPECT_EQ(built.LastPath(), "");
    EXPECT_EQ(m_profile->palFile, "");
}
