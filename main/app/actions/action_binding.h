// The binding of the shortcut table to the main window's actions: every action's caption shows
// the first key of its command after a tab, its ShortCut word takes that key, further keys of the
// command become secondary shortcuts; a pressed key runs the action of its command.
#pragma once

#include <cstdint>
#include <span>

class CShortCutMngr;
class TMainAction;

// Whether a key with these modifiers may act as a menu shortcut: BackSpace, Enter, Insert and
// Delete only with a modifier; keys outside the 16-bit range never.
bool canUseAsShortCut(uint32_t key, bool shift, bool ctrl, bool alt);

// The platform shortcut word: virtual key | 0x2000 Shift | 0x4000 Ctrl | 0x8000 Alt; 0 for a key
// that does not fit its low byte.
uint16_t shortCutWord(uint16_t key, bool shift, bool ctrl, bool alt);

// Copies the table's keys into the actions, in list order. An empty table changes nothing.
// Entries with command 0 bind nothing (the actions without a command id keep no key).
void bindShortCutKeys(std::span<TMainAction *const> actions, const CShortCutMngr &mngr);

// The action a key runs: the first action tagged with the key's command; nullptr for an empty
// table, a key that may not act as a shortcut, a key without a command or with command 0, and
// for Enter.
TMainAction *actionForKey(std::span<TMainAction *const> actions, const CShortCutMngr &mngr,
                          uint32_t key, bool shift, bool ctrl, bool alt);
