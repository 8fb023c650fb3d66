// The Window and Help menus' handlers: arranging the document windows in the frame, showing and
// hiding the tool window and each of its palette views, resetting the palette layout, the help
// pages and the about box. The gates are the action table's; windowHelpActionHandlers()
// (action_list.h) lists the handlers.
#pragma once

#include "app/actions/action_list.h"

class QMdiArea;

// The frame's arrangements. The tilings share the whole client area among the windows that are
// not minimised (a maximised one is restored first), in the order they were opened: full-width
// rows one above another, or full-height columns side by side.
void tileSubWindowsHorizontally(QMdiArea &area);
void tileSubWindowsVertically(QMdiArea &area);
// The minimised windows in a row along the bottom of the client area, from the left.
void arrangeMinimizedSubWindows(QMdiArea &area);
