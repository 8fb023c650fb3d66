// The gates of the main window's actions: when an action is enabled, what tick mark it shows,
// how its caption follows the document. A gate is a conjunction of conditions on the active
// document window W:
//   W        a document window is active
//   E(n,p,w) W accepts an edit command with netOK n, playOK p, needPause w (false without W)
//   V        W may change its view (false without W)
//   T        no free transform runs in W
//   S(n)     W accepts a selection command with netOK n: E(n,0,1), a selection, not key-only
//   F        W accepts a file command: there is no W, or W is not key-only
// and of named predicates (the clipboard holds an image, W can be saved, ...). Every condition
// is read through IGateSource: the main window answers it from its active window, tests from a
// table.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Conditions of a gate, as bits. The E bits carry their triple.
namespace gate {
inline constexpr uint16_t W = 1u << 0;
inline constexpr uint16_t V = 1u << 1;
inline constexpr uint16_t T = 1u << 2;
inline constexpr uint16_t S0 = 1u << 3; // S(0)
inline constexpr uint16_t S1 = 1u << 4; // S(1)
inline constexpr uint16_t F = 1u << 5;
inline constexpr uint16_t E = 1u << 6;
inline constexpr uint16_t ENet = 1u << 7;   // E's netOK
inline constexpr uint16_t EPlay = 1u << 8;  // E's playOK
inline constexpr uint16_t EPause = 1u << 9; // E's needPause
inline constexpr uint16_t E001 = E | EPause;
inline constexpr uint16_t E101 = E | ENet | EPause;
inline constexpr uint16_t E011 = E | EPlay | EPause;
inline constexpr uint16_t E110 = E | ENet | EPlay;
} // namespace gate

// The named predicates: the rest of a gate, the tick marks and what the captions read.
enum class EGatePred : uint8_t
{
    None,
    // ---- files and edits
    ClipboardImage,    // the clipboard holds an image
    PrinterInstalled,  // a printer is installed
    CanSave,           // W.canSave
    CanSaveEvent,      // W.canSaveEvent
    HasFileName,       // W has a file name
    Modified,          // W is modified
    CanUndo,           // W.canUndo
    CanRedo,           // W.canRedo
    CanUndoOrRedo,     // W.canUndo or W.canRedo
    MaskEnable,        // W.isMaskEnable(-1): masks on and the active mask has content
    CanDelete,         // W.canDeleteWithSelect or E(1,0,1)
    LayerNotProtected, // the active layer's transparency is not protected
    EventRecording,    // W records events
    // ---- image and layers
    CanvasShown,       // the paper shows its canvas colour (bVisCanvasCol)
    NotPlaying,        // W plays no replay
    NotNetwork,        // the paper is not a network paper
    NotModalLoop,      // the main window runs no hooked modal loop
    CanLayerAdd,       // paper.CanLayerAdd(-1)
    CanLayerDelete,    // more than one layer
    CanSplitLayer,     // paper.canSplitLayerWithMask
    ClippedLayer,      // the active layer is clipped to the one below
    CanClipUnder,      // the active layer has one below to clip to, or is clipped (to release)
    ClippingGroup,     // paper.isClippingGroup(active)
    DrawProcNew,       // paper.isDrawProcNew
    CanMergeDown,      // paper.CanLayerCombLower(active)
    CanMergeVisible,   // paper.canBindLayerAll(top, tp 1, version 0x30003)
    CanFlattenVisible, // paper.canBindLayerAll(top, tp 0, version 1)
    ActiveLayerVisible,
    NotOnlyActiveVisible, // not (at most one layer visible while the active one is)
    SomeLayerHidden,      // fewer visible layers than layers
    SomeLayerVisible,     // at least one visible layer
    LayerExtends,         // the active layer extends beyond the paper
    CanGroupIn,           // paper.canGroup(in True, mk True)
    CanGroupOut,          // paper.canGroup(in False, mk True)
    CanGroupBind,         // paper.canLayerGroupBind(active)
    CanGroupDelete,       // paper.canGroupDelLayers(active)
    ProtectMask,          // the main stroke protects transparency (tick)
    // ---- selection and masks
    SeveralMasks,      // more than one mask
    ActiveMaskExtends, // paper.isActiveMaskExtend
    HasActiveMask,     // an active mask exists
    MaskEnabled,       // the paper's bEnbMask (tick)
    // ---- filters
    LastFilter, // a last filter is remembered
    // ---- view and replay
    ZoomNotOne,   // the display fraction is not 1:1
    CanZoomAuto,  // W.CanZoomAuto
    NotMaximized, // W's window is not maximised
    CanvasWhite,  // the canvas colour is 0xFFFFFF
    CanvasHidden, // the canvas colour is not shown
    PausablePlay, // W.supportEventPlayPause
    Playing,      // W plays a replay
    ViewReversed, // bVisReverse (tick)
    BGPattern,    // bVisBGPat (tick)
    MaskVisible,  // bVisMask (tick)
    GridVisible,  // m_visGrid (tick)
    SmoothZoom,   // W's m_bSmoothZoom (tick)
    Snap,         // W's bSnap (tick)
    SnapGrid,     // W's bSnapGrid (tick)
    PlayPaused,   // W.isEventPlayPaused (tick)
    Wait0,        // the profile's eventWait <= 0 (tick)
    Wait1,        // eventWait == 1
    Wait2,        // 2..4
    Wait3,        // 5..8
    Wait4,        // 9..16
    Wait5,        // above 16
    // ---- windows
    SeveralWindows, // more than one document window
    ToolBoxVisible, // the tool window is visible (tick)
    OptionShown,    // the views' display state is ddsDisplay (ticks)
    NavigatorShown,
    InformationShown,
    EventShown,
    ColorShown,
    SwatchShown,
    PenMethodShown,
    LayerShown,
    MaskShown,
    LoupeShown,
    StrokeOptionShown,
    Count
};

// How Update writes an action's caption beyond its gate.
enum class ECaptionRule : uint8_t
{
    None,
    // With E(0,0,1): "クリッピング解除(&R)" on a clipped layer, else
    // "下のレイヤでクリッピング(&C)".
    Clipping,
    // With a last filter's name: that name followed by "(&L)".
    RepeatFilter,
};

struct SActionGate
{
    uint16_t conds = 0; // gate:: bits
    std::array<EGatePred, 4> preds{};
};

// What the gate conditions are read from.
class IGateSource
{
  public:
    virtual ~IGateSource() = default;
    virtual bool hasWindow() = 0;                                               // W
    virtual bool canAcceptEditCmd(bool netOK, bool playOK, bool needPause) = 0; // E
    virtual bool canChangeView() = 0;                                           // V
    virtual bool canFreeTransform() = 0;                                        // not T
    virtual bool canAcceptSelectCmd(bool netOK) = 0;                            // S
    virtual bool canAcceptFileCmd() = 0;                                        // F
    virtual bool holds(EGatePred pred) = 0;
    // The last filter's name ("" when none ran).
    virtual QString lastFilterName() = 0;
};

struct SActionRow;

// What Update shows for one action.
struct SActionState
{
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool visible = true;
    bool captionChanged = false;
    QString caption; // the text before the tab, when captionChanged
};

// Whether every condition of the gate holds.
bool gateOpen(const SActionGate &gate, IGateSource &src);
// The row's gate, tick mark, caption rule and visibility.
SActionState evaluateAction(const SActionRow &row, IGateSource &src);

class TMainForm;

// The main window's answers: its active window, its paper, the tool window and the profile.
class CFormGateSource : public IGateSource
{
  public:
    explicit CFormGateSource(TMainForm &form) : m_form(form) {}
    bool hasWindow() override;
    bool canAcceptEditCmd(bool netOK, bool playOK, bool needPause) override;
    bool canChangeView() override;
    bool canFreeTransform() override;
    bool canAcceptSelectCmd(bool netOK) override;
    bool canAcceptFileCmd() override;
    bool holds(EGatePred pred) override;
    QString lastFilterName() override;

  private:
    bool paperHolds(EGatePred pred);
    bool windowHolds(EGatePred pred);
    bool shellHolds(EGatePred pred);
    TMainForm &m_form;
};
