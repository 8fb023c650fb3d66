// Whole layers turned over (mirrored across, upside down, or both: a half turn), each into a new
// image of its own size: every target, or when memory runs short, none. The image commands and
// the undo and redo of their records share it, so that neither can stop part-way.
#pragma once

#include "document/edit/convert_all_layers.h"
#include "document/undo/undo_types.h"

#include <QString>

#include <vector>

class CLayerData;

// Whether kind (a one-layer kind) turns a layer over: a flip or a half turn, not an inversion.
bool isTurnOverKind(udCmdName kind);

// "メモリ不足により回転の実行に失敗しました！" for a half turn, "…反転…" for a flip.
QString turnOverFailureMessage(udCmdName kind);

// Every target turned over by kind (a one-layer kind), its view position following across the
// paper. unchanged when memory ran short before anything changed. A part-filled result
// (doneWithLoss) is warned about here, as the canvas changes do; unchanged is the caller's to
// report.
eConversion turnOverLayers(const std::vector<CLayerData *> &targets, udCmdName kind);
