// The View menu's handlers: zoom steps, actual size and fitting, view rotation and mirroring, the
// canvas colour, transparency pattern, selection outline, grid and anti-aliasing switches,
// snapping, and the replay controls (pause, single step, speed, stop). They change only the
// active window's display, except the selection outline, which is recorded. The gates are the
// action table's; viewReplayActionHandlers() (action_list.h) lists the handlers.
#pragma once

#include "app/actions/action_list.h"
