// The Image and Layer menus' handlers: the whole-image commands (size, resolution, crop to the
// selection, canvas colour, flips, rotations, negative) and the layer commands (new, duplicate,
// delete, splitting the selection off, clipping, transparency, merges, layer flips, rotations,
// scaling and free transform, visibility, trimming, properties, and the four link actions that no
// menu shows). Each runs the active window's command or its document's recorded operation with
// undo; a layer command that changed the document marks the window modified. The gates, the
// clipping caption and the protection tick are the action table's; imageLayerActionHandlers()
// (action_list.h) lists the handlers.
#pragma once

#include "app/actions/action_list.h"
