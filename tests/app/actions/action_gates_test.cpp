// The gates of the 188 actions against this test's own reading of the menus' Update columns:
// with exactly the listed conditions true an action is enabled, with any one of them false it is
// not; E is asked with its row's triple; ticks, captions and hidden actions follow their state.
// Then the main window's answers on real documents.
#include "app/actions/action_gates.h"
#include "app/actions/action_list.h"
#include "app/actions/action_table.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"
#include "windows/toolform/tool_form.h"

#include <QDialog>
#include <QStringList>

#include "support/captured_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// The conditions as tokens: W V T F S0 S1, E with its triple (E101 = netOK, not playOK,
// needPause), and the named predicates.
const std::map<std::string, EGatePred> kPredTokens = {
    {"ClipboardImage", EGatePred::ClipboardImage},
    {"PrinterInstalled", EGatePred::PrinterInstalled},
    {"CanSave", EGatePred::CanSave},
    {"CanSaveEvent", EGatePred::CanSaveEvent},
    {"HasFileName", EGatePred::HasFileName},
    {"Modified", EGatePred::Modified},
    {"CanUndo", EGatePred::CanUndo},
    {"CanRedo", EGatePred::CanRedo},
    {"CanUndoOrRedo", EGatePred::CanUndoOrRedo},
    {"MaskEnable", EGatePred::MaskEnable},
    {"CanDelete", EGatePred::CanDelete},
    {"LayerNotProtected", EGatePred::LayerNotProtected},
    {"EventRecording", EGatePred::EventRecording},
    {"CanvasShown", EGatePred::CanvasShown},
    {"NotPlaying", EGatePred::NotPlaying},
    {"NotNetwork", EGatePred::NotNetwork},
    {"NotModalLoop", EGatePred::NotModalLoop},
    {"CanLayerAdd", EGatePred::CanLayerAdd},
    {"CanLayerDelete", EGatePred::CanLayerDelete},
    {"CanSplitLayer", EGatePred::CanSplitLayer},
    {"ClippingGroup", EGatePred::ClippingGroup},
    {"CanClipUnder", EGatePred::CanClipUnder},
    {"DrawProcNew", EGatePred::DrawProcNew},
    {"CanMergeDown", EGatePred::CanMergeDown},
    {"CanMergeVisible", EGatePred::CanMergeVisible},
    {"CanFlattenVisible", EGatePred::CanFlattenVisible},
    {"ActiveLayerVisible", EGatePred::ActiveLayerVisible},
    {"NotOnlyActiveVisible", EGatePred::NotOnlyActiveVisible},
    {"SomeLayerHidden", EGatePred::SomeLayerHidden},
    {"SomeLayerVisible", EGatePred::SomeLayerVisible},
    {"LayerExtends", EGatePred::LayerExtends},
    {"CanGroupIn", EGatePred::CanGroupIn},
    {"CanGroupOut", EGatePred::CanGroupOut},
    {"CanGroupBind", EGatePred::CanGroupBind},
    {"CanGroupDelete", EGatePred::CanGroupDelete},
    {"ProtectMask", EGatePred::ProtectMask},
    {"SeveralMasks", EGatePred::SeveralMasks},
    {"ActiveMaskExtends", EGatePred::ActiveMaskExtends},
    {"HasActiveMask", EGatePred::HasActiveMask},
    {"MaskEnabled", EGatePred::MaskEnabled},
    {"LastFilter", EGatePred::LastFilter},
    {"ZoomNotOne", EGatePred::ZoomNotOne},
    {"CanZoomAuto", EGatePred::CanZoomAuto},
    {"NotMaximized", EGatePred::NotMaximized},
    {"CanvasWhite", EGatePred::CanvasWhite},
    {"CanvasHidden", EGatePred::CanvasHidden},
    {"PausablePlay", EGatePred::PausablePlay},
    {"Playing", EGatePred::Playing},
    {"ViewReversed", EGatePred::ViewReversed},
    {"BGPattern", EGatePred::BGPattern},
    {"MaskVisible", EGatePred::MaskVisible},
    {"GridVisible", EGatePred::GridVisible},
    {"SmoothZoom", EGatePred::SmoothZoom},
    {"Snap", EGatePred::Snap},
    {"SnapGrid", EGatePred::SnapGrid},
    {"PlayPaused", EGatePred::PlayPaused},
    {"Wait0", EGatePred::Wait0},
    {"Wait1", EGatePred::Wait1},
    {"Wait2", EGatePred::Wait2},
    {"Wait3", EGatePred::Wait3},
    {"Wait4", EGatePred::Wait4},
    {"Wait5", EGatePred::Wait5},
    {"SeveralWindows", EGatePred::SeveralWindows},
    {"ToolBoxVisible", EGatePred::ToolBoxVisible},
    {"OptionShown", EGatePred::OptionShown},
    {"NavigatorShown", EGatePred::NavigatorShown},
    {"InformationShown", EGatePred::InformationShown},
    {"EventShown", EGatePred::EventShown},
    {"ColorShown", EGatePred::ColorShown},
    {"SwatchShown", EGatePred::SwatchShown},
    {"PenMethodShown", EGatePred::PenMethodShown},
    {"LayerShown", EGatePred::LayerShown},
    {"MaskShown", EGatePred::MaskShown},
    {"LoupeShown", EGatePred::LoupeShown},
    {"StrokeOptionShown", EGatePred::StrokeOptionShown},
};

// Rows of kUpdateColumns fill this as an aggregate, so a row that gives only a gate leaves tick at
// its default. The two texts are used apart: the gate decides enabled, the tick decides checkable
// and checked.
struct SExpected
{
    // Tokens parted by spaces, which must all hold together. A row without tokens has no
    // condition, so its action has to be enabled even by a source that answers false to
    // everything.
    const char *gate; // the Update column
    // At most one token: the state that ticks the item. A row without one must report itself as
    // not checkable.
    const char *tick = "";
};

// The Update columns of the File, Edit, Image, Layer, Selection, Filter, View, Window and Help
// menus' actions, as written there.
const std::map<std::string, SExpected> kUpdateColumns = {
    {"ActFileNew", {"F T"}},
    {"ActFileNewFromCB", {"ClipboardImage T"}},
    {"ActFileOpen", {"F T"}},
    {"ActEventOpen", {"F T"}},
    {"ActFileClose", {"W V"}},
    {"ActFileSave", {"CanSave"}},
    {"ActFileSaveAs", {"CanSave"}},
    {"ActEventSaveAs", {"CanSaveEvent"}},
    {"ActFileRevert", {"CanSave HasFileName Modified T"}},
    {"ActFileNewFromTwain32", {"T"}},
    {"ActLyrSaveAs", {"E101 T"}},
    {"ActFileSaveAuto", {"CanSave T"}},
    {"ActFilePrinterSetup", {"PrinterInstalled E001 T"}},
    {"ActFilePrintPreview", {"PrinterInstalled E001 T"}},
    {"ActFilePrint", {"PrinterInstalled E001 T"}},
    {"ActFileExit", {""}},
    {"ActEditUndo", {"CanUndo T"}},
    {"ActEditRedo", {"CanRedo T"}},
    {"ActEditCut", {"E001 MaskEnable T"}},
    {"ActEditCopyLayer", {"E011 T"}},
    {"ActEditCopyImage", {"E110 T"}},
    {"ActEditPasteNew", {"W E001 ClipboardImage T"}},
    {"ActEditFill", {"W E101 T"}},
    {"ActEditDelete", {"W CanDelete T"}},
    {"ActEditDens2A", {"E101 LayerNotProtected T"}},
    {"ActEditUndoClear", {"CanUndoOrRedo T"}},
    {"ActEventRecStop", {"W EventRecording V T"}},
    {"ActEditShortCutOpt", {"T"}},
    {"ActEditPresetFile", {"T"}},
    {"ActEditOpt", {"T"}},
    {"ActImgSize", {"E001 T"}},
    {"ActImgTrim", {"S0 T"}},
    {"ActImgReso", {"E001 T"}},
    {"ActImgCanvasCol", {"E001 CanvasShown T"}},
    {"ActImgFlipH", {"E001 T"}},
    {"ActImgFlipV", {"E001 T"}},
    {"ActImgRot90", {"E001 T"}},
    {"ActImgRot270", {"E001 T"}},
    {"ActImgRot180", {"E001 T"}},
    {"ActImgInvert", {"E001 T"}},
    {"ActLyrNew", {"W NotPlaying NotNetwork NotModalLoop CanLayerAdd T"}},
    {"ActLyrDup", {"E101 T"}},
    {"ActLyrDel", {"W E001 CanLayerDelete T"}},
    {"ActLyrSelDup", {"W CanSplitLayer T"}},
    {"ActLyrSelNew", {"W CanSplitLayer T"}},
    {"ActLyrClipUnder", {"E001 CanClipUnder"}},
    {"ActLyrReleaseClipGroup", {"E001 ClippingGroup"}},
    {"ActLyrMergeClipGroup", {"E001 ClippingGroup"}},
    {"ActLyrClearA", {"E101 T"}},
    {"ActLyrFillA", {"E101 T"}},
    {"ActLyrInvertA", {"E101 T"}},
    {"ActLyrSel2A", {"E001 T"}},
    {"ActLyrProtectA", {"E101 DrawProcNew T", "ProtectMask"}},
    {"ActLyrMergeD", {"W E001 CanMergeDown"}},
    {"ActLyrMergeV2", {"W E001 CanMergeVisible"}},
    {"ActLyrMergeV", {"W E001 CanFlattenVisible T"}},
    {"actLyrFlipLR", {"E101 T"}},
    {"actLyrFlipTB", {"E101 T"}},
    {"ActLyrRot90", {"E101 T"}},
    {"ActLyrRot270", {"E101 T"}},
    {"actLyrRot180", {"E101 T"}},
    {"ActLyrRot", {"E101 T"}},
    {"ActLyrScale", {"E101 T"}},
    {"ActLyrTrans", {"E101 T ActiveLayerVisible"}},
    {"ActViewCurLyr", {"E001 NotOnlyActiveVisible T"}},
    {"ActViewAllLyr", {"E001 SomeLayerHidden T"}},
    {"ActViewNoLyr", {"E001 SomeLayerVisible T"}},
    {"ActViewFlipLyr", {"E001 T"}},
    {"ActLyrTrimOut", {"E101 LayerExtends T"}},
    {"ActLyrOpt", {"W E001 T"}},
    {"ActLyrGroupI", {"E001 CanGroupIn"}},
    {"ActLyrGroupO", {"E001 CanGroupOut"}},
    {"ActLyrMergeG", {"E001 CanGroupBind"}},
    {"ActLyrGroupDel", {"W E001 CanGroupDelete"}},
    {"ActSelAll", {"E001 T"}},
    {"ActSelCancel", {"S0 T"}},
    {"ActSelInvert", {"S0 T"}},
    {"ActSelColorRange", {"E101 T"}},
    {"ActSelExp1", {"S1 T"}},
    {"ActSelCol1", {"S1 T"}},
    {"ActSelExp", {"S1 T"}},
    {"ActSelCol2", {"S1 T"}},
    {"ActSelTrans", {"S1 T"}},
    {"ActMaskNew", {"W E001 T"}},
    {"ActMaskNewFromLyrD", {"E001 T"}},
    {"ActMaskNewFromLyrA", {"E001 T"}},
    {"ActMaskDup", {"W S0 T"}},
    {"ActMaskDel", {"W E001 SeveralMasks T"}},
    {"ActSelEnable", {"S0 T", "MaskEnabled"}},
    {"ActMaskTrimOut", {"S1 ActiveMaskExtends T"}},
    {"ActMaskOption", {"W E001 HasActiveMask T"}},
    {"ActFilterRepeat", {"W E101 LastFilter"}},
    {"ActViewZoomI", {"W V"}},
    {"ActViewZoomO", {"W V"}},
    {"ActViewZoomCancel", {"V ZoomNotOne"}},
    {"ActViewAtcualPixel", {"W CanZoomAuto"}},
    {"ActViewSizeFit", {"W NotMaximized V"}},
    {"ActViewRot0", {"W"}},
    {"ActViewRot90", {"W"}},
    {"ActViewRot270", {"W"}},
    {"ActViewRot180", {"W"}},
    {"ActViewFlipHor", {"W", "ViewReversed"}},
    {"ActViewCanvasCol", {"W CanvasWhite", "CanvasShown"}},
    {"ActViewBGPat", {"W CanvasHidden", "BGPattern"}},
    {"ActViewSel", {"S0", "MaskVisible"}},
    {"ActViewGrid", {"W V", "GridVisible"}},
    {"ActViewAA", {"W V", "SmoothZoom"}},
    {"ActViewSnap", {"W V", "Snap"}},
    {"ActViewSnapGrid", {"W V", "SnapGrid"}},
    {"ActEventPause", {"PausablePlay Playing T", "PlayPaused"}},
    {"ActEventStep", {"PausablePlay Playing T"}},
    {"ActEventWait0", {"T", "Wait0"}},
    {"ActEventWait1", {"T", "Wait1"}},
    {"ActEventWait2", {"T", "Wait2"}},
    {"ActEventWait3", {"T", "Wait3"}},
    {"ActEventWait4", {"T", "Wait4"}},
    {"ActEventWait5", {"T", "Wait5"}},
    {"ActEventWait6", {""}},
    {"ActEventWait7", {""}},
    {"ActEventWait8", {""}},
    {"ActEventWait9", {""}},
    {"ActEventStop", {"W Playing T"}},
    {"actWindowCascade", {"SeveralWindows V"}},
    {"actWindowTileHorizontal", {"SeveralWindows V"}},
    {"actWindowTileVertical", {"SeveralWindows V"}},
    {"actWindowArrange", {"SeveralWindows V"}},
    {"actWindowMinimizeAll", {"V"}},
    {"actShowToolBox", {"", "ToolBoxVisible"}},
    {"actShowCtrlWindow", {"", "OptionShown"}},
    {"actShowPreviewWindow", {"", "NavigatorShown"}},
    {"ActShowInfomationView", {"", "InformationShown"}},
    {"ActShowEventView", {"", "EventShown"}},
    {"actShowColorWindow", {"", "ColorShown"}},
    {"actShowPalWindow", {"", "SwatchShown"}},
    {"actShowPenMtdList", {"", "PenMethodShown"}},
    {"actShowLayerWindow", {"", "LayerShown"}},
    {"actShowSelectWindow", {"", "MaskShown"}},
    {"ActShowLoupeWindow", {"", "LoupeShown"}},
    {"actShowQZ5CtrlWindow", {"", "StrokeOptionShown"}},
    {"actShowPenNibList", {""}},
    {"actWindowInitAllPos", {""}},
    {"actWebHelp", {""}},
    {"actAboutBox", {""}},
    {"actOpenHtmlHelp", {""}},
    {"actShowPenMethodWin", {""}},
    {"actShowPenShapeWin", {""}},
    {"actShowPenWindow", {""}},
};

// Every filter of the four sub-menus and the menu's tail: E(1,0,1) and T.
const char *const kFilterNames[] = {
    "actFilterLevels4",      "actFilterGamma4",       "actFilterContrast4",
    "actFilterHLS4",         "actFilterMono",         "actFilterNega",
    "actFilterSolarization", "actFilterMonotone",     "actFilterPoster4",
    "actFilterGradateMap",   "actFilterBlur",         "actFilterBlurStrong",
    "actFilterBlurMove4",    "actFilterBlurZoom",     "actFilterGauss",
    "actFilterSharp4",       "actFilterSharpStrong4", "actFilterSharpCustom4",
    "actFilterCloud",        "actFilterCloud2",       "actFilterRock",
    "actFilterPlasma",       "actFilterTile",         "actFilterFloor",
    "actFilterLighting",     "actFilterTwist",        "actFilterWave",
    "actFilterPolar",        "actFilterFlipLR",       "actFilterFlipTB",
    "actFilterRot180",       "actFilterRotate4",      "actFilterZoom4",
    "actFilterNoise4",       "actFilterDifuse",       "actFilterMosaic4",
    "actFilterMedian4",      "actFilterEmboss4",      "actFilterFindEdge",
    "actFilterHalftone",     "actFilterCustom55",
};

// Looks the name up among the filters first, then in the map. A name found in neither comes back
// with the gate "?", which the conditions test refuses, so a row added to the action table without
// a reading here fails instead of passing unchecked.
SExpected expectedOf(const std::string &name)
{
    // The filters share one gate and have no tick, so a list of names is enough for them. The
    // comparison is by content, since name is a std::string.
    for (const char *f : kFilterNames)
        if (name == f)
            return {"E101 T"};
    const auto it = kUpdateColumns.find(name);
    // "?" is no token that set() knows, so it cannot be mistaken for a real gate.
    return it == kUpdateColumns.end() ? SExpected{"?"} : it->second;
}

// Answers every condition from its own fields; E holds only when asked with its triple.
struct TableSource : IGateSource
{
    // Everything starts out false, so a fresh source refuses each symbol and each predicate. T is
    // stored as its own truth, "no transform is running", which is the reverse of what the
    // interface asks.
    bool w = false, v = false, noTransform = false, s0 = false, s1 = false, f = false;
    bool e = false;
    // Holds one triple at a time: setting a second E token would replace the first. That is enough
    // because no row of the map lists more than one.
    std::string eTriple; // "101"
    std::set<EGatePred> truePreds;
    QString filterName;

    bool hasWindow() override { return w; }
    // Turns the three flags into digits, so a call with (true, false, true) asks for "101". With
    // "E001" set, that call gets false although e is true, which catches a row that asks with the
    // wrong triple.
    bool canAcceptEditCmd(bool n, bool p, bool pause) override
    {
        const std::string asked{char('0' + n), char('0' + p), char('0' + pause)};
        return e && asked == eTriple;
    }
    bool canChangeView() override { return v; }
    // Turned round, because the interface asks whether a transform is running while T stands for
    // its absence. A fresh source therefore reports a transform, and a row gated by T is refused
    // until T is set.
    bool canFreeTransform() override { return !noTransform; }
    // The argument picks the strength: false reads S0, true reads S1. The two are separate fields,
    // so an action that asks at the wrong strength gets the wrong answer and fails.
    bool canAcceptSelectCmd(bool net) override { return net ? s1 : s0; }
    bool canAcceptFileCmd() override { return f; }
    bool holds(EGatePred p) override { return truePreds.count(p) == 1; }
    QString lastFilterName() override { return filterName; }

    // Sets one token's condition; false for a token this test does not know.
    bool set(const std::string &token, bool on)
    {
        // The symbols are tried before the named predicates. The E branch needs exactly four
        // characters, so "E101" goes there and stores "101", while longer names such as
        // "EventRecording" fall through to the map. Switching an E token off keeps its triple but
        // clears e, which is enough to refuse.
        if (token == "W")
            w = on;
        else if (token == "V")
            v = on;
        else if (token == "T")
            noTransform = on;
        else if (token == "S0")
            s0 = on;
        else if (token == "S1")
            s1 = on;
        else if (token == "F")
            f = on;
        else if (token.size() == 4 && token[0] == 'E')
            e = on, eTriple = token.substr(1);
        else if (auto it = kPredTokens.find(token); it != kPredTokens.end())
            on ? (void)truePreds.insert(it->second) : (void)truePreds.erase(it->second);
        else
            return false;
        // Reached when one of the branches took the token. A misspelt token returns false above,
        // which lets the caller stop at once instead of testing a condition that was never set.
        return true;
    }
};

std::vector<std::string> tokensOf(const char *text)
{
    std::vector<std::string> out;
    // Skipping empty parts matters for a gate without tokens: split would otherwise yield one
    // empty token, which set() does not know, and the row would fail. "W E001 T" gives three
    // tokens.
    for (const QString &t : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts))
        out.push_back(t.toStdString());
    return out;
}

// A row with n tokens is evaluated n + 1 times: "W E001 T" must be enabled once with all three and
// refused three times with one of them missing. Together this pins the conditions as an "and" of
// exactly those listed.
TEST(ActionGates, EveryRowsConditionsAndNoOthers)
{
    for (const SActionRow &row : actionTable()) {
        const SExpected want = expectedOf(row.name);
        // Has to stop here, since "?" would otherwise be split and handed on as a token.
        ASSERT_STRNE(want.gate, "?") << "no reading for " << row.name;
        const std::vector<std::string> tokens = tokensOf(want.gate);
        // Conditions the row does not list stay false in this source. An action that asks for one
        // of them as well is therefore refused below, and the enabled check reports it.
        TableSource all;
        for (const std::string &t : tokens)
            ASSERT_TRUE(all.set(t, true)) << row.name << ": " << t;
        EXPECT_TRUE(evaluateAction(row, all).enabled) << row.name << " with all of " << want.gate;
        for (const std::string &t : tokens) {
            // A fresh copy of the full set for every token, so that exactly one condition is
            // missing at a time and the failure message names the one the action ignored.
            TableSource one = all;
            // The result needs no check: the same token was accepted when the full set was built.
            one.set(t, false);
            EXPECT_FALSE(evaluateAction(row, one).enabled) << row.name << " without " << t;
        }
    }
}

// The gate's conditions are left false throughout, so this also shows that a tick is worked out
// independently of whether the action is enabled.
TEST(ActionGates, TicksFollowTheirState)
{
    for (const SActionRow &row : actionTable()) {
        const std::string tick = expectedOf(row.name).tick;
        TableSource src;
        const SActionState off = evaluateAction(row, src);
        // Whether an item can be ticked must already be known while its state is off, so it is
        // read from the evaluation in which nothing holds.
        EXPECT_EQ(off.checkable, !tick.empty()) << row.name;
        EXPECT_FALSE(off.checked) << row.name;
        if (tick.empty())
            continue;
        // An unknown token would change nothing here and then fail the check that follows, so the
        // result of set() is not looked at.
        src.set(tick, true);
        EXPECT_TRUE(evaluateAction(row, src).checked) << row.name;
    }
}

// Two rules that differ in what they depend on: the clipping caption changes once edits are
// accepted, the repeat caption as soon as there is a filter name, whether or not the action is
// enabled.
TEST(ActionGates, CaptionRules)
{
    const SActionRow &clip = *findActionRow("ActLyrClipUnder");
    TableSource src;
    // Refused edits leave the designed caption.
    EXPECT_FALSE(evaluateAction(clip, src).captionChanged);
    // E001 and CanClipUnder are together the whole gate of this action, so the caption is now read
    // in its enabled state, first for a layer that is not clipped.
    src.set("E001", true);
    src.truePreds.insert(EGatePred::CanClipUnder);
    SActionState s = evaluateAction(clip, src);
    EXPECT_TRUE(s.captionChanged);
    EXPECT_EQ(s.caption, QStringLiteral("下のレイヤでクリッピング(&C)"));
    // Put in directly because ClippedLayer has no entry in kPredTokens: no gate or tick in the map
    // uses it, it only chooses between the two captions.
    src.truePreds.insert(EGatePred::ClippedLayer);
    EXPECT_EQ(evaluateAction(clip, src).caption, QStringLiteral("クリッピング解除(&R)"));

    const SActionRow &repeat = *findActionRow("ActFilterRepeat");
    TableSource none;
    // Without a last filter's name there is nothing to put into the caption, so it is left alone.
    EXPECT_FALSE(evaluateAction(repeat, none).captionChanged);
    none.filterName = QStringLiteral("ぼかし(ガウス)");
    s = evaluateAction(repeat, none);
    EXPECT_TRUE(s.captionChanged);
    // The accelerator is appended to the name as it stands. This name ends in a bracket of its
    // own, so the result carries two pairs, and the rule must not strip or merge them.
    EXPECT_EQ(s.caption, QStringLiteral("ぼかし(ガウス)(&L)"));
    // The repeat ignores T but not its document.
    EXPECT_FALSE(s.enabled);
}

// Hidden and disabled are separate matters: these eight rows list no conditions, so the test of
// the conditions expects them to be enabled although they are not shown.
TEST(ActionGates, HiddenActionsStayHidden)
{
    std::set<std::string> hidden;
    for (const SActionRow &row : actionTable()) {
        TableSource src;
        if (!evaluateAction(row, src).visible)
            hidden.insert(row.name);
    }
    // Comparing whole sets catches both directions, an action that became hidden and one that came
    // back into view.
    EXPECT_EQ(hidden,
              (std::set<std::string>{"ActEventWait6", "ActEventWait7", "ActEventWait8",
                                     "ActEventWait9", "actShowPenNibList", "actShowPenMethodWin",
                                     "actShowPenShapeWin", "actShowPenWindow"}));
}

} // namespace

// ---- the main window's answers on real documents

namespace {

// A main window for each test, shown and through its first activation, but with no document until
// the test asks for one through document(). The tests read it through CFormGateSource, the
// counterpart of TableSource.
struct ActionGatesForm : ::testing::Test
{
    ActionGatesForm()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        // Puts the headless state back to its defaults before the window is built, so nothing an
        // earlier test left there is seen. The destructor does the same for the next test.
        headlessMainForm() = CHeadlessMainForm{};
        form = std::make_unique<TMainForm>();
        form->show();
        form->initOnFirstActivate();
    }
    ~ActionGatesForm() override
    {
        // The window goes first. Left to the member's own destruction it would outlive this body,
        // and would then be torn down after the headless state had been reset.
        form.reset();
        headlessMainForm() = CHeadlessMainForm{};
    }
    // Opens a window and gives its paper 64 by 48 pixels and the asked number of layers. It
    // returns null when no window was made, so callers assert the result before they use it. The
    // new window becomes the active one.
    TDrawWindow *document(int layers)
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        if (w)
            setupHeadlessPaper(*w->paper, {64, 48}, 0xFFFFFF, layers);
        return w;
    }
    std::unique_ptr<TMainForm> form;
};

TEST_F(ActionGatesForm, LayerVisibilityPredicates)
{
    TDrawWindow *w = document(3);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // One source serves all the cases: it is built on the form and has to read the layers anew at
    // each call, because their flags change between the calls.
    CFormGateSource src(*form);
    auto visible = [&](bool a, bool b, bool c) {
        p.getLayerData(0)->visible = a;
        p.getLayerData(1)->visible = b;
        p.getLayerData(2)->visible = c;
    };
    struct Case
    {
        const char *what;
        bool v0, v1, v2;
        // NotOnlyActiveVisible is false in a single state, the active layer shown and the others
        // all hidden. With no layer shown it is true, since showing just the active one would
        // still change something.
        bool notOnlyActive, someHidden, someVisible;
    };
    // The bottom layer (0) is the active one.
    const Case cases[] = {
        {"all visible", true, true, true, true, false, true},
        {"only the active one", true, false, false, false, true, true},
        {"the active one hidden, one other shown", false, true, false, true, true, true},
        {"none", false, false, false, true, true, false},
    };
    // The expectations rest on this: ActiveLayerVisible is compared with v0, the flag of layer 0.
    ASSERT_EQ(p.ActiveLayer(), 0);
    for (const Case &c : cases) {
        visible(c.v0, c.v1, c.v2);
        EXPECT_EQ(src.holds(EGatePred::NotOnlyActiveVisible), c.notOnlyActive) << c.what;
        EXPECT_EQ(src.holds(EGatePred::SomeLayerHidden), c.someHidden) << c.what;
        EXPECT_EQ(src.holds(EGatePred::SomeLayerVisible), c.someVisible) << c.what;
        EXPECT_EQ(src.holds(EGatePred::ActiveLayerVisible), c.v0) << c.what;
    }
}

TEST_F(ActionGatesForm, ViewAndShellPredicates)
{
    // Made before there is a document and kept through the whole test, so the later answers show
    // that the active window is looked up at the time of the call.
    CFormGateSource src(*form);
    // Without a document every predicate of a window is false, T and F hold.
    EXPECT_FALSE(src.hasWindow());
    EXPECT_FALSE(src.canAcceptEditCmd(true, true, false));
    EXPECT_FALSE(src.canChangeView());
    EXPECT_FALSE(src.canFreeTransform());
    EXPECT_TRUE(src.canAcceptFileCmd());
    EXPECT_FALSE(src.holds(EGatePred::MaskEnabled));
    EXPECT_FALSE(src.holds(EGatePred::SmoothZoom));

    const struct
    {
        // The waits need not match a menu step exactly: -5 ticks the same item as 0, 10 the same
        // as 16, and 17 already goes on to the last one.
        int32_t wait;
        EGatePred ticked;
    } waits[] = {{-5, EGatePred::Wait0}, {0, EGatePred::Wait0}, {1, EGatePred::Wait1},
                 {3, EGatePred::Wait2},  {8, EGatePred::Wait3}, {10, EGatePred::Wait4},
                 {16, EGatePred::Wait4}, {17, EGatePred::Wait5}};
    const EGatePred all[] = {EGatePred::Wait0, EGatePred::Wait1, EGatePred::Wait2,
                             EGatePred::Wait3, EGatePred::Wait4, EGatePred::Wait5};
    // Each wait is held against all six predicates, so the test fails when two items are ticked at
    // once as well as when none is.
    for (const auto &c : waits) {
        gAppProfile->eventWait = c.wait;
        for (EGatePred pred : all)
            EXPECT_EQ(src.holds(pred), pred == c.ticked) << c.wait;
    }

    TDrawWindow *w = document(1);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    EXPECT_TRUE(src.canAcceptEditCmd(true, false, true));
    EXPECT_FALSE(src.holds(EGatePred::ZoomNotOne));
    // Written straight into the paper, without the zoom commands, so the predicate has to take it
    // from there.
    p.FDisplayFraction = {2, 1};
    EXPECT_TRUE(src.holds(EGatePred::ZoomNotOne));
    EXPECT_TRUE(src.holds(EGatePred::CanvasWhite));
    // One step away from white in one channel: the comparison is exact, with no tolerance. The
    // canvas colour has no say in whether the canvas is shown, as the next two checks confirm.
    p.m_canvascolor = 0xFFFFFE;
    EXPECT_FALSE(src.holds(EGatePred::CanvasWhite));
    EXPECT_TRUE(src.holds(EGatePred::CanvasShown));
    EXPECT_FALSE(src.holds(EGatePred::CanvasHidden));
    EXPECT_FALSE(src.holds(EGatePred::SeveralWindows));
    // No selection yet: S refuses at either strength.
    EXPECT_FALSE(src.canAcceptSelectCmd(false));
    EXPECT_FALSE(src.canAcceptSelectCmd(true));
    // Needed just for the count: one open document is not several, two are.
    ASSERT_TRUE(document(1));
    EXPECT_TRUE(src.holds(EGatePred::SeveralWindows));
    // The tool window is up with its views.
    EXPECT_EQ(src.holds(EGatePred::ToolBoxVisible), form->Tool()->isVisible());
}

// A command that runs short of memory where nothing below it caught that: the action answers that
// it did not run, the person is told, naming the command as its menu item reads without the
// accelerator and the ellipsis, and the program goes on.
TEST_F(ActionGatesForm, ACommandShortOfMemoryStopsWithAWarning)
{
    const SActionRow *row = findActionRow("ActFileNew");
    ASSERT_TRUE(row);
    // Stands in for the real command and does nothing but throw. It is static, so it outlives the
    // action that is given its address.
    static const SActionHandler failing{
        "ActFileNew", [](TMainForm &, TMainAction &) { throw std::bad_alloc(); }, nullptr};
    TMainAction action(*row, &failing, nullptr);
    // Has to exist before Execute runs, so that the warning raised there is collected.
    CapturedMessages messages;
    // Starts as true, so the false expected below can only have come from Execute.
    bool ran = true;
    EXPECT_NO_THROW(ran = action.Execute(*form));
    EXPECT_FALSE(ran);
    // The caption 新規作成(&N)... loses "(&N)" and the dots and leaves 新規作成 in the sentence. Comparing
    // the whole list also proves that there was one warning and no more.
    EXPECT_EQ(messages.warnings,
              QStringList{QStringLiteral("メモリ不足により新規作成の実行に失敗しました！")});
}

// The six symbols as the main window reads them off its active window, in the states that
// decide them, and an action gated by each one (and T) following what the window says.
TEST_F(ActionGatesForm, SymbolsFollowTheActiveWindowsState)
{
    TDrawWindow *w = document(1);
    ASSERT_TRUE(w);
    // Gives the window a selection. Without it S0 and S1 would be refused in every state, and
    // their columns would show nothing about the states themselves.
    ASSERT_TRUE(form->findAction(QStringLiteral("ActSelAll"))->Execute(*form));
    CFormGateSource src(*form);
    QDialog textWindow;
    struct Case
    {
        const char *what;
        // enter brings the window into the state and leave takes it back. The same window runs
        // through all the cases, so a leave that forgot something would spoil the ones after it.
        std::function<void()> enter, leave;
        // The expected answers in the order they are checked. A playing replay accepts only E110
        // of the four triples: the others either do not allow playing or, like E011, need it
        // paused. Once it is paused, E011 is accepted too.
        bool e001, e101, e011, e110, v, s0, s1, f;
    };
    const Case cases[] = {
        {"plain", [] {}, [] {}, true, true, true, true, true, true, true, true},
        {"network paper", [w] { w->paper->m_paperMode = TPaperMode::PM_NETWORK; },
         [w] { w->paper->m_paperMode = TPaperMode::PM_NORMAL; }, false, true, false, true, true,
         false, true, true},
        {"replay playing", [w] { w->m_eventPlaying = true; }, [w] { w->m_eventPlaying = false; },
         false, false, false, true, true, false, false, true},
        {"replay paused",
         [w] {
             // A paused replay still counts as playing, so both flags are set, and leave has to
             // clear both.
             w->m_eventPlaying = true;
             w->m_eventPaused = true;
         },
         [w] { w->m_eventPlaying = w->m_eventPaused = false; }, false, false, true, true, true,
         false, false, true},
        {"key only", [w] { w->drawState.set(BDrawStateBit::stKeyOnly); },
         [w] { w->drawState.clear(BDrawStateBit::stKeyOnly); }, false, false, false, false, false,
         false, false, false},
        {"text window's loop", [&] { ASSERT_TRUE(form->beginHookedModal(textWindow)); },
         [&] { form->endHookedModal(); }, false, false, false, false, true, false, false, true},
    };
    // An action of each symbol: the gate is that symbol and T.
    auto on = [&](const char *name) {
        // Update works the action's state out afresh and returns whether it is enabled, so each
        // call reflects the window as it is at that moment.
        return form->findAction(QString::fromLatin1(name))->Update(*form);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        EXPECT_TRUE(src.hasWindow());
        // The arguments spell the triple of the column: (false, false, true) is E001. The next
        // three lines follow the same pattern.
        EXPECT_EQ(src.canAcceptEditCmd(false, false, true), c.e001);
        EXPECT_EQ(src.canAcceptEditCmd(true, false, true), c.e101);
        EXPECT_EQ(src.canAcceptEditCmd(false, true, true), c.e011);
        EXPECT_EQ(src.canAcceptEditCmd(true, true, false), c.e110);
        EXPECT_EQ(src.canChangeView(), c.v);
        EXPECT_EQ(src.canAcceptSelectCmd(false), c.s0);
        EXPECT_EQ(src.canAcceptSelectCmd(true), c.s1);
        EXPECT_EQ(src.canAcceptFileCmd(), c.f);
        // No case starts a transform, so T holds throughout and the actions below can be compared
        // with their symbol alone.
        EXPECT_FALSE(src.canFreeTransform());
        EXPECT_EQ(on("ActSelAll"), c.e001);
        EXPECT_EQ(on("actFilterBlur"), c.e101);
        EXPECT_EQ(on("ActSelCancel"), c.s0);
        EXPECT_EQ(on("ActSelExp1"), c.s1);
        EXPECT_EQ(on("ActFileNew"), c.f);
        // This one is gated by W and V and not by T, which is why it stays enabled during the
        // transform further down.
        EXPECT_EQ(on("ActViewZoomI"), c.v);
        // The checks above do not leave the loop when they fail, so the state is undone even then
        // and the next case starts from the plain window.
        c.leave();
    }

    // A free transform: T fails, and with it every action it gates, the file commands too;
    // the view's own actions stay.
    ASSERT_TRUE(w->transformSelect());
    // Asked of the source and of the form itself, since both have to report the same transform.
    EXPECT_TRUE(src.canFreeTransform());
    EXPECT_TRUE(form->canFreeTransform());
    for (const char *name : {"ActSelAll", "actFilterBlur", "ActSelExp1", "ActFileNew"})
        EXPECT_FALSE(on(name)) << name;
    EXPECT_TRUE(on("ActViewZoomI"));
    // T holds again as soon as the transform has ended, with nothing else needed before the file
    // commands come back.
    w->transformEnd(false);
    EXPECT_FALSE(src.canFreeTransform());
    EXPECT_TRUE(on("ActFileNew"));

    // The gates read the active window: a second, plain one without a selection.
    ASSERT_TRUE(document(1));
    // The new window has taken over as the active one. The first still has its selection, so an S1
    // that held now would mean the gates were reading the wrong window.
    EXPECT_NE(form->AC(), w);
    EXPECT_FALSE(src.canAcceptSelectCmd(true));
    EXPECT_FALSE(on("ActSelCancel"));
}

} // namespace
