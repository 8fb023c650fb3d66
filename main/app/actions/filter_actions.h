// The Filter menu's handlers: one action per filter command and the repeat of the last filter.
// A filter action runs its command on the active document window (through a
// CDrawWindowFilterView), its flow image and its active layer; the command checks the window,
// shows its dialog, applies, records and remembers itself for the repeat. The gates are the
// action table's; filterActionHandlers() (action_list.h) lists the handlers.
#pragma once

#include "app/actions/action_list.h"

// Installs what the filters take from the application: the tool window's colours and the error
// boxes of a failed allocation or another exception. The colours are read from the installed main
// window's tool window when a filter asks.
void installFilterActionHooks();
