// The Window and Help menus' handlers: arranging the document windows in the frame, showing and
// hiding the tool window and each of its palette views, resetting the palette layout, the help
// pages and the about box. The gates are the action table's; windowHelpActionHandlers()
// (action_list.h) lists the handlers.
#pragma once

#include "app/actions/action_list.h"
