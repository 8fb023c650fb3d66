// The action table against the shortcut table: every action a command id keyConfig.qsl can store,
// every menu command an action.
#include "app/actions/action_table.h"
#include "app/shortcuts/shortcut_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Names and nonzero ids must each be unique across the table. Zero means a row has no command id,
// so it may repeat: nine of the 188 rows have it, leaving 179 distinct ids.
TEST(ActionTable, RowsNamesAndIds)
{
    const auto rows = actionTable();
    ASSERT_EQ(rows.size(), 188u);
    std::set<std::string> names;
    std::set<uint16_t> ids;
    std::set<std::string> withoutId;
    for (const SActionRow &r : rows) {
        EXPECT_TRUE(names.insert(r.name).second) << "name twice: " << r.name;
        if (r.id == 0)
            withoutId.insert(r.name);
        else
            EXPECT_TRUE(ids.insert(r.id).second) << "id twice: " << r.id;
        // This compares addresses, so the lookup has to return the table's own row, and the table
        // has to keep the same storage from call to call.
        EXPECT_EQ(findActionRow(r.name), &r);
    }
    EXPECT_EQ(withoutId, (std::set<std::string>{"ActLyrGroupI", "ActLyrGroupO", "ActLyrMergeG",
                                                "ActLyrGroupDel", "actOpenHtmlHelp",
                                                "actShowPenNibList", "actShowPenMethodWin",
                                                "actShowPenShapeWin", "actShowPenWindow"}));
    EXPECT_EQ(findActionRow("ActNoSuchThing"), nullptr);
}

TEST(ActionTable, IdsAreTheShortCutTablesMenuCommands)
{
    std::set<int> menuCommands;
    // Row 0 and the rows from kFirstToolRow on are left out, as their commands are not expected to
    // have actions.
    for (int row = 1; row < kFirstToolRow; ++row)
        menuCommands.insert(gShortCutCommands[size_t(row)].command);
    std::set<int> actionIds;
    for (const SActionRow &r : actionTable()) {
        if (r.id == 0)
            continue;
        actionIds.insert(r.id);
        // Actions 233 to 236 have an id but must be absent from the shortcut rows, so finding one
        // there fails just as a missing 232 would.
        const bool hiddenSpeed = r.id >= 233 && r.id <= 236;
        EXPECT_EQ(menuCommands.count(r.id) == 1, !hiddenSpeed) << r.name << " " << r.id;
    }
    // The reverse direction: commands 31 and 289 must have no action, so giving either one an
    // action means changing this condition.
    for (int c : menuCommands)
        EXPECT_EQ(actionIds.count(c) == 1, c != 31 && c != 289) << "menu command " << c;
}

// The setup dialog names a command by its row; the action of that id carries the same words.
TEST(ActionTable, TheDialogsNamesMatchTheCaptions)
{
    const std::map<std::string, QString> cases = {
        {"ActLyrMergeV2", QStringLiteral("表示レイヤの結合")},
        {"ActLyrMergeV", QStringLiteral("表示レイヤと背景を統合")},
        {"actWindowTileVertical", QStringLiteral("ドキュメント - 左右に並べて表示")},
        {"actWindowTileHorizontal", QStringLiteral("ドキュメント - 上下に並べて表示")},
        {"ActFileNew", QStringLiteral("新規作成")},
    };
    for (const auto &[name, dialogName] : cases) {
        const SActionRow *r = findActionRow(name.c_str());
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(shortCutCommandName(shortCutRowOfCommand(r->id)), dialogName) << name;
        const QString caption = QString::fromUtf16(r->caption);
        // The caption is cut at its mnemonic, as "画像背景色(&B)" would become "画像背景色"; without a
        // parenthesis indexOf gives -1 and left keeps the whole text. Only the end is compared
        // because the dialog's name may carry a prefix such as "ドキュメント - ".
        EXPECT_TRUE(dialogName.endsWith(caption.left(caption.indexOf(u'(')))) << name;
    }
}

TEST(ActionTable, CategoriesFollowTheIdRanges)
{
    struct Range
    {
        int first, last;
        const char *category;
    };
    // Both bounds are inclusive and no ranges overlap. The view ids 104 to 107 split the layer
    // ids, so 103 and 108 are both "layer".
    const Range ranges[] = {
        {16, 32, "file"},   {48, 61, "edit"},    {64, 73, "Image"},    {80, 103, "layer"},
        {104, 107, "view"}, {108, 109, "layer"}, {128, 144, "select"}, {160, 201, "filter"},
        {208, 224, "view"}, {225, 237, "event"}, {256, 273, "window"}, {288, 290, ""},
    };
    for (const SActionRow &r : actionTable()) {
        if (r.id == 0)
            continue;
        // Reset for each row, so an id in a gap, such as 110, leaves it null and the assertion
        // stops the test before the category is read.
        const Range *in = nullptr;
        for (const Range &g : ranges)
            if (r.id >= g.first && r.id <= g.last)
                in = &g;
        ASSERT_TRUE(in) << r.name;
        EXPECT_STREQ(r.category, in->category) << r.name;
    }
}

TEST(ActionTable, HiddenRowsAndDesignedCaptions)
{
    std::set<std::string> hidden;
    for (const SActionRow &r : actionTable())
        if (r.hidden)
            hidden.insert(r.name);
    // The four pen rows have no id, while the four wait rows do, so being hidden does not depend
    // on lacking an id.
    EXPECT_EQ(hidden,
              (std::set<std::string>{"ActEventWait6", "ActEventWait7", "ActEventWait8",
                                     "ActEventWait9", "actShowPenNibList", "actShowPenMethodWin",
                                     "actShowPenShapeWin", "actShowPenWindow"}));
    const std::map<std::string, QString> captions = {
        {"ActImgCanvasCol", QStringLiteral("画像背景色(&B)")},
        {"ActLyrClipUnder", QStringLiteral("下のレイヤーでクリッピング(&C)")},
        {"ActFilterRepeat", QStringLiteral("フィルタの再実行(&L)")},
        {"actShowPenMethodWin", QStringLiteral("ブラシ設定")},
        {"actShowPenWindow", QStringLiteral("旧ペン")},
    };
    for (const auto &[name, caption] : captions)
        EXPECT_EQ(QString::fromUtf16(findActionRow(name.c_str())->caption), caption) << name;
    // These three rows have id 0, which the range test skips, so their categories are checked by
    // name.
    EXPECT_STREQ(findActionRow("actOpenHtmlHelp")->category, "");
    EXPECT_STREQ(findActionRow("actShowPenWindow")->category, "window");
    EXPECT_STREQ(findActionRow("ActLyrGroupI")->category, "layer");
}

} // namespace
