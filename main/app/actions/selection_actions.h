// The Selection menu's handlers: select all, deselect and invert, colour range, growing and
// shrinking, the free transform of the selection, the mask list (new, from a layer, duplicate,
// delete), using the selection for painting, trimming and the mask's properties. Each command
// goes to the active document's recorded selection operations with undo, or to its window.
// Their gates are the action table's; selectionActionHandlers() (action_list.h) lists them.
#pragma once

#include "app/actions/action_list.h"
