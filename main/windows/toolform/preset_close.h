// What the tool window decides when a modified preset set is saved at shut-down, free of any
// widget: the question, whether to overwrite the last file unasked, and the order in which the
// sets are offered. The asking and the saving are injected, so every path can be tested.
#pragma once

#include "windows/presets/preset_kinds.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// The five sets in the order they are offered for saving at shut-down.
inline constexpr std::array<TPresetKind, 5> kPresetCloseOrder = {
    TPresetKind::PenMethod, TPresetKind::PenNib, TPresetKind::Swatch, TPresetKind::Gradient,
    TPresetKind::Tone};

// The name a set goes by in the question ("ブラシ集", "ペン先集", "色見本", "グラデーション集",
// "トーン集"); empty for Other.
QString presetSetName(TPresetKind kind);
// "\"<name>\" は変更されています。\r保存しますか？"
QString presetModifiedQuestion(const QString &name);

// The profile's PresetSaveAsQuit: ask (0), overwrite the last file silently (1), never save (2).
enum TPresetSaveAsQuit : int32_t
{
    psqAsk = 0,
    psqOverwrite = 1,
    psqNever = 2,
};

// One set's save, as the tool window carries it out.
struct SPresetSaveSteps
{
    QString name;                            // the set's name in the question
    std::function<bool()> lastFileExists;    // a file exists at the set's last path
    std::function<bool()> saveToLast;        // writes the set over its last file
    std::function<int(const QString &)> ask; // Yes / No / Cancel (kavrin::mr… answers)
    std::function<bool()> saveAs;            // the save dialog at the last path, then the save
};

// Saves one modified set. With overWrite an existing last file is written unasked; without one
// the question is asked as with confirm. Asked: No answers True (nothing saved, closing goes on),
// Cancel or anything else False; Yes runs saveAs. Neither flag: saveAs directly.
bool decidePresetSave(const SPresetSaveSteps &steps, bool overWrite, bool confirm);

// The shut-down walk: with psqNever True at once; else for each modified set in
// kPresetCloseOrder savePreset(kind, overWrite, confirm), the first False ends the walk with
// False. Any stored value other than 1 or 2 asks.
bool decidePresetClose(int32_t presetSaveAsQuit, const std::function<bool(TPresetKind)> &modified,
                       const std::function<bool(TPresetKind, bool, bool)> &savePreset);
