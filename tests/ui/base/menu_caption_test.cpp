// A command's name in the words that name it, from its menu item's caption.
#include "ui/base/menu_caption.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandName, LeavesOutTheAcceleratorTheEllipsisAndTheKeyText)
{
    const struct
    {
        const char *caption, *name;
    } cases[] = {
        {"下のレイヤと結合(&M)", "下のレイヤと結合"},
        {"画像サイズ(&S)...", "画像サイズ"},
        {"画像解像度(&I)...\tCtrl+Alt+I", "画像解像度"},
        {"印刷...", "印刷"},
        {"&Size", "Size"},
        {"白&&黒(&W)", "白&黒"},
        {"S/HL(&T)", "S/HL"},
        {"RGB", "RGB"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commandName(QString::fromUtf8(c.caption)), QString::fromUtf8(c.name))
            << c.caption;
}

} // namespace
