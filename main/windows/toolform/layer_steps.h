// Input-script steps on the tool window's layer and mask views: an opacity edit entered and
// left, the clock standing later while due palette timers tick, a blend mode chosen, a list item
// dropped on a button, a value label dragged, and the answer to the next question a palette
// command asks.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct SInputStep;

enum class eLayerStep : int32_t
{
    Enter, // name: the field
    Exit,
    Wait,  // dx: milliseconds
    Blend, // dx: the TBlendMode
    Drop,  // name: the list, "layer" or "mask"; dx: the button (dropButtonFromName)
    Drag,  // name: the label; values: the positions
    Click, // dx: the button (layerButtonFromName); mods: imAlt held at the click
    Value, // name: the field; degrees: the value typed
};

// "LyrDens": the fields whose edit a script enters and leaves.
bool isLayerFieldName(QStringView name);
// The labels a script drags: "LyrDens" and the option view's value labels ("ToolDens",
// "BrushSpace", "NibRadius", "NibMinRad", "GradRep").
bool isDragLabelName(QStringView name);
// "layernew", "layerdelete", "masknew", "maskdelete" (any case): 0..3.
std::optional<int32_t> dropButtonFromName(QStringView name);
// The layer and mask views' buttons a script clicks: the four of dropButtonFromName, then
// "protect" (4).
std::optional<int32_t> layerButtonFromName(QStringView name);
// "Multiple", "bmMultiple" (any case) or the number 0..21.
std::optional<int32_t> blendModeFromName(QStringView name);
// False when no tool window answers or the step names nothing it has.
bool applyLayerStep(const SInputStep &step);

// The answer a script gave for the next question a palette command asks (kavrin::mrYes or
// mrNo), taken once; none: the question is really asked.
void setScriptAnswer(int answer);
std::optional<int> takeScriptAnswer();
