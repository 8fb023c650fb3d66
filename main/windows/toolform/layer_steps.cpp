/*
 * Carries out scripted input on the tool window's layer and mask controls by calling the same
 * handlers that the controls call. The lookup functions first turn the script's names, in any
 * letter case, into the indices that applyLayerStep expects in a step. Those indices are positions
 * in small tables, so the order of the tables here must stay matched. An answer to a delete
 * question has to be stored before the step that asks it, because askDelete fetches it while the
 * click is running.
 */
#include "windows/toolform/layer_steps.h"

#include "paint/brush/user_blend_modes.h"
#include "platform/desktop/keys.h"
#include "platform/system/clock.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/lists/layer_list_views.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/graphics/glyph_manager.h"
#include "windows/docwin/input_script.h"
#include "windows/toolform/tool_form.h"

#include <QTimer>

#include <array>

namespace {

// The position is the blend mode's number, which applyLayerStep casts to TBlendMode, so "Overlay"
// stands for 10. A name must not be moved without the enumeration.
constexpr std::array<const char *, kBlendModeCount> kBlendNames = {
    "Standard",     "Lighten",   "Screen",    "Dodge",      "DodgeLinear", "Darken",
    "Multiple",     "Burn",      "BurnLinear", "BurnLinearNega", "Overlay", "Softlight",
    "Hardlight",    "Vividlight", "Linearlight", "Pinlight", "Difference", "Exclusion",
    "Hue",          "Saturation", "Color",     "Luminosity"};

// In the same order as the labels in labelOf, which pairs the two by index.
constexpr const char *kDragLabels[] = {"LyrDens", "ToolDens", "BrushSpace", "NibRadius",
                                       "NibMinRad", "GradRep"};

// Empty when no answer is waiting, in which case askDelete shows its message box.
std::optional<int> gScriptAnswer;

bool same(QStringView a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QObject *labelOf(TToolForm &f, QStringView name)
{
    QObject *const labels[] = {f.FLblLyrDens, f.FLblOptDens, f.FLblBrushSpace,
                               f.FLblNibRadius, f.FLblNibMinRad, f.FLblGradRep};
    for (size_t i = 0; i < std::size(kDragLabels); ++i)
        if (same(name, kDragLabels[i]))
            return labels[i];
    return nullptr;
}

// The tool window's timers that are due at the moment of the clock.
void tickDueTimers(TToolForm &f)
{
    // The handler compares the time itself, so calling it too early only leaves the timer running.
    if (f.TimerLyrDens->isActive())
        f.TimerLyrDensTimer();
}

} // namespace

// The index is used for the button array of a Drop step and for the cases of a Click step:
// "masknew" gives 2 in both.
std::optional<int32_t> dropButtonFromName(QStringView name)
{
    static constexpr const char *kButtons[] = {"layernew", "layerdelete", "masknew", "maskdelete"};
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (same(name, kButtons[i]))
            return int32_t(i);
    return std::nullopt;
}

std::optional<int32_t> layerButtonFromName(QStringView name)
{
    // 4 lies just past the drop buttons, so a Click step reaches the toggle with it while a Drop
    // step refuses it.
    if (same(name, "protect"))
        return 4;
    return dropButtonFromName(name);
}

bool isLayerFieldName(QStringView name)
{
    return same(name, "LyrDens");
}

bool isDragLabelName(QStringView name)
{
    for (const char *n : kDragLabels)
        if (same(name, n))
            return true;
    return false;
}

// Takes a number or a name: "10", "Overlay" and "bmOverlay" all give 10. A number out of range,
// such as -1, fails at once and is not tried as a name.
std::optional<int32_t> blendModeFromName(QStringView name)
{
    bool ok = false;
    const int n = name.toInt(&ok, 10);
    if (ok)
        return n >= 0 && n < kBlendModeCount ? std::optional(n) : std::nullopt;
    if (name.startsWith(QLatin1String("bm"), Qt::CaseInsensitive))
        name = name.mid(2);
    for (size_t i = 0; i < kBlendNames.size(); ++i)
        if (same(name, kBlendNames[i]))
            return int32_t(i);
    return std::nullopt;
}

// Holds one answer only; a second call replaces one not yet taken.
void setScriptAnswer(int answer)
{
    gScriptAnswer = answer;
}

std::optional<int> takeScriptAnswer()
{
    std::optional<int> a = gScriptAnswer;
    gScriptAnswer.reset();
    return a;
}

// False means that the step could not be carried out: no such tool window, or an unknown button,
// label or step. A step that the window itself turns down still returns true.
bool applyLayerStep(const SInputStep &s)
{
    auto *f = dynamic_cast<TToolForm *>(&mainForm().toolForm());
    if (!f)
        return false;
    switch (eLayerStep(s.num))
    {
    case eLayerStep::Enter:
        f->LayerDensityStart(f->EdtLyrDens);
        return true;
    case eLayerStep::Exit:
        f->LayerDensityEnd(f->EdtLyrDens);
        return true;
    case eLayerStep::Wait: {
        // The clock stands the wait later while the due timers tick, then runs on as before.
        const uint32_t later = timeGetTime() + uint32_t(s.dx);
        // The clock is held at one fixed value. With the last change at 1000 and the clock still
        // there, a wait of 600 makes the handler see 600, enough for the preview; a wait of 300
        // does not.
        MillisecondClock previous = installMillisecondClock([later] { return later; });
        tickDueTimers(*f);
        installMillisecondClock(previous);
        return true;
    }
    case eLayerStep::Blend:
        f->FDrpLyrMode->setBlendMode(TBlendMode(s.dx));
        // The drop-down is passed as the sender because LayerBlendChange applies a mode for no
        // other.
        f->LayerBlendChange(f->FDrpLyrMode);
        return true;
    case eLayerStep::Drop: {
        const bool layer = same(s.name, "layer");
        QObject *source = layer ? static_cast<QObject *>(f->FLstLyr)
                                : static_cast<QObject *>(f->FLstMask);
        QObject *const buttons[] = {f->FBtnLyrNew, f->FBtnLyrDel, f->FBtnMskNew, f->FBtnMskDel};
        if (s.dx < 0 || s.dx >= int32_t(std::size(buttons)))
            return false;
        QObject *target = buttons[s.dx];
        // A refused drop is input the window ignores, not a failed step.
        f->LyrButtonDragDrop(target, source);
        return true;
    }
    case eLayerStep::Click: {
        // Alt is read from the key state at the click, as the buttons do.
        const bool alt = (s.mods & imAlt) != 0 && !isKeyDown(VK_MENU);
        if (alt)
            setKeyDown(VK_MENU, true);
        switch (s.dx)
        {
        case 0: f->BtnLyrNewClick(); break;
        case 1: f->BtnLyrDelClick(); break;
        case 2: f->BtnMskNewClick(); break;
        case 3: f->BtnMskDelClick(); break;
        default:
            // The toggle flips as a press on it does.
            f->FBtnPrtLyrA->setDown(!f->FBtnPrtLyrA->Down());
            break;
        }
        if (alt)
            setKeyDown(VK_MENU, false);
        return true;
    }
    case eLayerStep::Value:
        // The step's degrees field carries the opacity in percent here.
        f->NumLyrDens->SetNumber(nullptr, s.degrees);
        return true;
    case eLayerStep::Drag: {
        QObject *label = labelOf(*f, s.name);
        if (!label)
            return false;
        float p = 0;
        f->LblBeginDrag(label, p);
        for (float v : s.values)
            f->LblDrag(label, v);
        // Without any values the drag ends on p, the value it began with.
        f->LblEndDrag(label, s.values.empty() ? p : s.values.back());
        return true;
    }
    }
    return false;
}
