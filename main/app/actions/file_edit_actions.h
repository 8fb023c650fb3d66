// The File and Edit menus' handlers: new, open, close, save, revert, scanning, printing and
// quitting; undo and redo, the clipboard, fill and erase, releasing the undo memory, stopping the
// recording and the set-up dialogs. Each command goes to the main window's document operations,
// to the active document window or to its document. Edits that change the picture mark the
// document modified. The gates are the action table's; fileEditActionHandlers() (action_list.h)
// lists the handlers.
#pragma once

#include "app/actions/action_list.h"
