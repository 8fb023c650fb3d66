// The main window's 188 actions as one constant table: name, category, caption, command id,
// gate, and where a row has one its tick mark, caption rule or hidden state. The command ids are
// those keyConfig.qsl stores and the shortcut setup dialog names; nine actions have none (0).
// The handlers that run an action come from the families (action_list.h) by the row's name.
#pragma once

#include "app/actions/action_gates.h"

#include <cstdint>
#include <span>

struct SActionRow
{
    const char *name;        // "ActFileNew"
    const char *category;    // "file", "edit", "Image", "layer", "select", "filter", "view",
                             // "event", "window" or ""
    const char16_t *caption; // the designed caption, with its access key
    uint16_t id;             // the command id (Tag); 0 for none
    SActionGate gate;
    EGatePred tick = EGatePred::None; // the tick mark's state; None: not checkable
    ECaptionRule captionRule = ECaptionRule::None;
    bool hidden = false; // never shown in a menu
};

inline constexpr int kActionCount = 188;

// The rows in the order of the menus' chapters: file, edit, image, layer, selection, filter,
// view and replay, window and help.
std::span<const SActionRow> actionTable();
// The row of a name, or nullptr.
const SActionRow *findActionRow(const char *name);
