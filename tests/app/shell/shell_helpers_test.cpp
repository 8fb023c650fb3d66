// Opening files and pages through the desktop, the help pages, the version text and the anchor
// numbering of version-1.1 replays.
#include "app/shell/product.h"
#include "app/shell/shell_helpers.h"
#include "document/events/legacy_replay.h"
#include "support/captured_messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the desktop is asked to open and answers as told.
struct ShellHelpers : ::testing::Test
{
    ShellHelpers()
    {
        // The opener reads answer at each call, so a test can change the desktop's reply halfway
        // through.
        previous = installUrlOpener([this](const QUrl &url) {
            opened.push_back(url);
            return answer;
        });
    }
    // The opener holds this, so it has to be taken out before the fixture is gone.
    ~ShellHelpers() override { installUrlOpener(previous); }

    void touch(const QString &rel)
    {
        // Makes the parent folders first: "help/index.html" needs help to exist, or the open would
        // fail.
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(rel)).path());
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    CapturedMessages boxes;
    std::vector<QUrl> opened;
    bool answer = true;
    UrlOpener previous;
};

// The \r is expected as it stands, because the captured warning is compared before a box turns it
// into a line break.
const QString kHelpWarning = QStringLiteral("ヘルプファイルの表示に失敗しました!\r   file = %1");

TEST_F(ShellHelpers, AMissingFileFailsBeforeTheDesktopIsAsked)
{
    EXPECT_FALSE(shellOpenFile(dir.filePath("none.txt")));
    // The same missing file as a file URL: the check for existence has to see through that form
    // too.
    EXPECT_FALSE(shellOpenFile(QUrl::fromLocalFile(dir.filePath("none.txt")).toString()));
    EXPECT_FALSE(shellOpenFile(QString()));
    EXPECT_TRUE(opened.empty());

    touch("here.txt");
    EXPECT_TRUE(shellOpenFile(dir.filePath("here.txt")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("here.txt")));
    // The desktop's refusal is the answer.
    answer = false;
    // The file exists this time, so the false can come from the opener alone.
    EXPECT_FALSE(shellOpenFile(dir.filePath("here.txt")));
}

TEST_F(ShellHelpers, LocalHelpOpensItsPageOrWarnsWithThePath)
{
    EXPECT_FALSE(openLocalHelp(dir.path()));
    EXPECT_EQ(boxes.warnings, QStringList{kHelpWarning.arg(dir.filePath("help/index.html"))});
    EXPECT_TRUE(opened.empty());

    boxes.clear();
    touch("help/index.html");
    EXPECT_TRUE(openLocalHelp(dir.path()));
    EXPECT_TRUE(boxes.warnings.isEmpty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("help/index.html")));
}

TEST_F(ShellHelpers, WebHelpFallsBackToTheBrowserThenTheLocalHelpThenWarns)
{
    // The folder holds neither index.html nor help/index.html yet, so the address goes to the
    // browser.
    EXPECT_TRUE(openWebHelp(dir.path(), QStringLiteral("https://help.example/kavrin/")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://help.example/kavrin/")));
    EXPECT_TRUE(boxes.warnings.isEmpty());

    // No online address (the build named none): the local help, and the browser is not asked;
    // without it the warning names it.
    opened.clear();
    EXPECT_FALSE(openWebHelp(dir.path(), QString()));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes.warnings, QStringList{kHelpWarning.arg(dir.filePath("help/index.html"))});
    boxes.clear();
    touch("help/index.html");
    EXPECT_TRUE(openWebHelp(dir.path(), QString()));
    EXPECT_TRUE(boxes.warnings.isEmpty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("help/index.html")));
    opened.clear();

    // A page beside the program comes first.
    boxes.clear();
    // help/index.html is still there from the step above and an address is given, so this page
    // wins over both.
    touch("index.html");
    EXPECT_TRUE(openWebHelp(dir.path(), QStringLiteral("https://help.example/kavrin/")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("index.html")));
}

TEST(ShellHelpersVersion, TheVersionTextHasATwoDigitRelease)
{
    // Only the last part is padded: release 4 becomes "04", while 12 below stays as it is and 6
    // and 0 get no zero.
    EXPECT_EQ(makeVersionText(), "5.1.04");
    EXPECT_EQ(makeVersionText(6, 0, 12), "6.0.12");
}

TEST(ShellHelpersAnchors, VersionOneAnchorsTurnFromRowsToColumns)
{
    // Anchors number a 3 by 3 grid, and the turn swaps row and column: 5 is row 1, column 2, and
    // becomes 2 * 3 + 1 = 7. 0 and 8 lie on the diagonal and stay; 9 is outside the grid and gives
    // -1.
    const struct
    {
        uint8_t legacy;
        int32_t anchor;
    } cases[] = {{0, 0}, {1, 3}, {5, 7}, {8, 8}, {3, 1}, {9, -1}};
    // The cast makes a failure print the number, since a uint8_t would be streamed as a character.
    for (const auto &c : cases)
        EXPECT_EQ(legacyAnchorToPgType(c.legacy), c.anchor) << int(c.legacy);
}

} // namespace
