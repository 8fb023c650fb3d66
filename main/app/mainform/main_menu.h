// The main window's menu bar: nine menus of the actions, with their separators and sub-menus,
// the place of the recent-files list and the list of open document windows. The tree is a
// constant list of lines; the menus show the actions themselves, so captions, enabling, tick
// marks and key texts follow the actions, and each menu updates its actions when it opens.
#pragma once

#include <cstdint>
#include <span>

// One line of the tree. depth 0 opens a menu of the menu bar (item is its caption); deeper lines
// belong to the last line one level up that opened a menu. item is an action's name, "-" for a
// separator, "+caption" for a sub-menu, "@recent" for the recent-files list and "@windows" for
// the window list (both hidden anchors the lists put their entries before).
struct SMainMenuLine
{
    uint8_t depth;
    const char *item;
};

std::span<const SMainMenuLine> mainMenuTree();
