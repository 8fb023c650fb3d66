/*
 * Holds the main window's actions as one array built at compile time and hands it out whole or row
 * by row. Small constexpr helpers pack the gates and the rows that repeat a pattern, inside a
 * namespace of their own so that the short flag and predicate names stay out of the rest of the
 * program. TMainForm::createActions walks the rows once and makes a TMainAction from each, which
 * keeps the row's address and gives that row to evaluateAction on each update. Nothing here
 * changes at run time, so the functions need no set-up and no order of calls.
 */
#include "app/actions/action_table.h"

#include <cstring>

namespace action_table_rows {

using enum EGatePred;
using namespace gate;

// Packs a gate from a word of flags, joined with |, and up to four predicates; the slots a row
// does not name stay None. Four is the limit: ActLyrNew uses all of them with NotPlaying,
// NotNetwork, NotModalLoop and CanLayerAdd, and a fifth would not compile. The flags travel as 16
// bits, so a flag from bit 16 upwards would be lost on the way in. The flags must come first: a
// gate made of predicates alone still writes 0 for them, as G(0, CanSave) does.
constexpr SActionGate G(uint16_t conds, EGatePred a = None, EGatePred b = None, EGatePred c = None,
                        EGatePred d = None)
{
    // The inner braces fill the predicate slots in the order of the arguments. G(T, CanSave,
    // HasFileName, Modified), the gate of ActFileRevert, becomes the flag word T with the slots
    // CanSave, HasFileName, Modified, None; G(0) becomes a zero word with four times None.
    return SActionGate{conds, {a, b, c, d}};
}

// The filter actions' shared gate.
constexpr SActionGate kFilterGate = G(E101 | T);
// The window arrangement's shared gate.
constexpr SActionGate kArrangeGate = G(V, SeveralWindows);
// Printer set-up, preview and print.
constexpr SActionGate kPrintGate = G(E001 | T, PrinterInstalled);

// The window-category actions without handlers or gate; only their ticks differ.
constexpr SActionRow view(const char *name, const char16_t *caption, uint16_t id, EGatePred tick)
{
    // The tick goes in the sixth field, and the two after it keep the defaults of SActionRow: no
    // caption rule and not hidden. A tick other than None is what makes TMainAction call
    // setCheckable(true), so passing None here would give an item that cannot show whether its
    // window is open. The row for actShowToolBox, for example, comes out as category "window", id
    // 261, gate G(0) and tick ToolBoxVisible. A row that needs a gate, a caption rule or the
    // hidden state is written out in full instead.
    return SActionRow{name, "window", caption, id, G(0), tick};
}

// Fields are filled by position, so a row that sets a late one spells out those before it:
// ActEventWait6 writes None and ECaptionRule::None to reach hidden = true. A bare None is the
// predicate's, hence the qualified caption rule. The name joins a row to its handler by an exact
// comparison, so the mix of "Act" and "act" must stay as it is; createActions also looks up
// ActFilterRepeat and uses the result at once, so that row has to exist. Stored shortcuts refer to
// the ids: do not renumber them. Rows are not sorted by id (160 follows 201, 258 precedes 257).
constexpr SActionRow kRows[] = {
    // ---- file
    {"ActFileNew", "file", u"新規作成(&N)...", 16, G(F | T)},
    {"ActFileNewFromCB", "file", u"クリップボードから新規作成(&B)", 17, G(T, ClipboardImage)},
    {"ActFileOpen", "file", u"開く(&O)...", 18, G(F | T)},
    {"ActEventOpen", "file", u"イベントを開く(&E)...", 19, G(F | T)},
    {"ActFileClose", "file", u"閉じる(&C)", 20, G(W | V)},
    {"ActFileSave", "file", u"上書き保存(&S)", 21, G(0, CanSave)},
    {"ActFileSaveAs", "file", u"名前をつけて保存(&A)...", 22, G(0, CanSave)},
    {"ActEventSaveAs", "file", u"イベントを保存(&V)...", 23, G(0, CanSaveEvent)},
    {"ActFileRevert", "file", u"復帰(&T)", 24, G(T, CanSave, HasFileName, Modified)},
    {"ActFileNewFromTwain32", "file", u"TWAIN32機器から入力(&I)...", 25, G(T)},
    {"ActLyrSaveAs", "file", u"レイヤを保存(&L)...", 26, G(E101 | T)},
    {"ActFileSaveAuto", "file", u"年月日番号でBMP保存(&D)", 27, G(T, CanSave)},
    {"ActFilePrinterSetup", "file", u"用紙設定(&G)...", 28, kPrintGate},
    {"ActFilePrintPreview", "file", u"印刷プレビュー(&W)...", 29, kPrintGate},
    {"ActFilePrint", "file", u"印刷(&P)...", 30, kPrintGate},
    {"ActFileExit", "file", u"終了(&X)", 32, G(0)},
    // ---- edit
    {"ActEditUndo", "edit", u"元に戻す(&U)", 48, G(T, CanUndo)},
    {"ActEditRedo", "edit", u"やり直し(&R)", 49, G(T, CanRedo)},
    {"ActEditCut", "edit", u"切り取り(&T)", 50, G(E001 | T, MaskEnable)},
    {"ActEditCopyLayer", "edit", u"コピー(&C)", 51, G(E011 | T)},
    {"ActEditCopyImage", "edit", u"画像全体をコピー(&Y)", 52, G(E110 | T)},
    {"ActEditPasteNew", "edit", u"貼り付け(&P)", 53, G(W | E001 | T, ClipboardImage)},
    {"ActEditFill", "edit", u"塗りつぶし(&F)", 54, G(W | E101 | T)},
    {"ActEditDelete", "edit", u"消去(&D)", 55, G(W | T, CanDelete)},
    {"ActEditDens2A", "edit", u"輝度->透明度(&L)", 56, G(E101 | T, LayerNotProtected)},
    {"ActEditUndoClear", "edit", u"メモリを解放(&M)...", 57, G(T, CanUndoOrRedo)},
    {"ActEventRecStop", "edit", u"イベント記録の中止(&Q)...", 58, G(W | V | T, EventRecording)},
    {"ActEditShortCutOpt", "edit", u"ショートカットキー設定(&S)...", 59, G(T)},
    {"ActEditPresetFile", "edit", u"プリセットファイルの編集(&P)...", 60, G(T)},
    {"ActEditOpt", "edit", u"環境設定(&N)...", 61, G(T)},
    // ---- image (the canvas colour takes its menu item's caption: no dialog follows)
    {"ActImgSize", "Image", u"画像サイズ(&S)...", 64, G(E001 | T)},
    {"ActImgTrim", "Image", u"切り抜き(&C)", 65, G(S0 | T)},
    {"ActImgReso", "Image", u"画像解像度(&I)...", 66, G(E001 | T)},
    {"ActImgCanvasCol", "Image", u"画像背景色(&B)", 67, G(E001 | T, CanvasShown)},
    {"ActImgFlipH", "Image", u"左右反転(&H)", 68, G(E001 | T)},
    {"ActImgFlipV", "Image", u"上下反転(&V)", 69, G(E001 | T)},
    {"ActImgRot90", "Image", u"90度回転(時計回り)(&9)", 70, G(E001 | T)},
    {"ActImgRot270", "Image", u"90度回転(反時計回り)(&0)", 71, G(E001 | T)},
    {"ActImgRot180", "Image", u"180度回転(&1)", 72, G(E001 | T)},
    {"ActImgInvert", "Image", u"色調反転(&I)", 73, G(E001 | T)},
    // ---- layer
    {"ActLyrNew", "layer", u"新規レイヤ(&N)...", 80,
     G(W | T, NotPlaying, NotNetwork, NotModalLoop, CanLayerAdd)},
    {"ActLyrDup", "layer", u"レイヤを複製(&D)", 81, G(E101 | T)},
    {"ActLyrDel", "layer", u"レイヤを削除(&E)", 82, G(W | E001 | T, CanLayerDelete)},
    {"ActLyrSelDup", "layer", u"選択部分を複製(&C)", 83, G(W | T, CanSplitLayer)},
    {"ActLyrSelNew", "layer", u"選択部分を分離(&W)", 84, G(W | T, CanSplitLayer)},
    {"ActLyrClipUnder", "layer", u"下のレイヤーでクリッピング(&C)", 85, G(E001, CanClipUnder), None,
     ECaptionRule::Clipping},
    {"ActLyrReleaseClipGroup", "layer", u"クリッピンググループの解除", 86, G(E001, ClippingGroup)},
    {"ActLyrMergeClipGroup", "layer", u"クリッピンググループの結合", 87, G(E001, ClippingGroup)},
    {"ActLyrClearA", "layer", u"すべて透明化(&H)", 88, G(E101 | T)},
    {"ActLyrFillA", "layer", u"すべて不透明化(&R)", 89, G(E101 | T)},
    {"ActLyrInvertA", "layer", u"透明部分を反転(&I)", 90, G(E101 | T)},
    {"ActLyrSel2A", "layer", u"選択範囲で置き換え(&S)", 91, G(E001 | T)},
    {"ActLyrProtectA", "layer", u"透明部分を保護(&L)", 92, G(E101 | T, DrawProcNew), ProtectMask},
    {"ActLyrMergeD", "layer", u"下のレイヤと結合(&M)", 93, G(W | E001, CanMergeDown)},
    // The shortcut table names 94 and 95 so; its default Shift+Ctrl+E runs the merge it names.
    {"ActLyrMergeV2", "layer", u"表示レイヤの結合(&S)", 94, G(W | E001, CanMergeVisible)},
    {"ActLyrMergeV", "layer", u"表示レイヤと背景を統合(&F)", 95,
     G(W | E001 | T, CanFlattenVisible)},
    {"actLyrFlipLR", "layer", u"左右反転(&H)", 96, G(E101 | T)},
    {"actLyrFlipTB", "layer", u"上下反転(&V)", 97, G(E101 | T)},
    {"ActLyrRot90", "layer", u"90度回転(時計回り)(&9)", 98, G(E101 | T)},
    {"ActLyrRot270", "layer", u"90度回転(反時計回り)(&0)", 99, G(E101 | T)},
    {"actLyrRot180", "layer", u"180度回転(&1)", 100, G(E101 | T)},
    {"ActLyrRot", "layer", u"回転(&R)...", 101, G(E101 | T)},
    {"ActLyrScale", "layer", u"拡大縮小(&S)...", 102, G(E101 | T)},
    {"ActLyrTrans", "layer", u"自由変形(&T)", 103, G(E101 | T, ActiveLayerVisible)},
    {"ActViewCurLyr", "view", u"選択レイヤ以外隠す(&A)", 104, G(E001 | T, NotOnlyActiveVisible)},
    {"ActViewAllLyr", "view", u"すべて表示(&S)", 105, G(E001 | T, SomeLayerHidden)},
    {"ActViewNoLyr", "view", u"すべて隠す(&H)", 106, G(E001 | T, SomeLayerVisible)},
    {"ActViewFlipLyr", "view", u"表示状態を反転(&R)", 107, G(E001 | T)},
    {"ActLyrTrimOut", "layer", u"表示範囲外を削除(&R)", 108, G(E101 | T, LayerExtends)},
    {"ActLyrOpt", "layer", u"レイヤのプロパティ(&P)...", 109, G(W | E001 | T)},
    {"ActLyrGroupI", "layer", u"下のレイヤとリンク(&L)", 0, G(E001, CanGroupIn)},
    {"ActLyrGroupO", "layer", u"リンク解除(&U)", 0, G(E001, CanGroupOut)},
    {"ActLyrMergeG", "layer", u"リンクグループの結合(&K)", 0, G(E001, CanGroupBind)},
    {"ActLyrGroupDel", "layer", u"リンクグループの削除(&G)", 0, G(W | E001, CanGroupDelete)},
    // ---- selection and masks
    {"ActSelAll", "select", u"すべて選択(&A)", 128, G(E001 | T)},
    {"ActSelCancel", "select", u"選択を解除(&D)", 129, G(S0 | T)},
    {"ActSelInvert", "select", u"選択範囲を反転(&I)", 130, G(S0 | T)},
    {"ActSelColorRange", "select", u"色域指定(&G)...", 131, G(E101 | T)},
    {"ActSelExp1", "select", u"1ピクセル拡張(&X)", 132, G(S1 | T)},
    {"ActSelCol1", "select", u"1ピクセル縮小(&C)", 133, G(S1 | T)},
    {"ActSelExp", "select", u"拡張(&P)...", 134, G(S1 | T)},
    {"ActSelCol2", "select", u"縮小(&O)...", 135, G(S1 | T)},
    {"ActSelTrans", "select", u"自由変形", 136, G(S1 | T)},
    {"ActMaskNew", "select", u"新規マスク(&N)", 137, G(W | E001 | T)},
    {"ActMaskNewFromLyrD", "select", u"レイヤの濃度から新規作成(&E)", 138, G(E001 | T)},
    {"ActMaskNewFromLyrA", "select", u"レイヤの透明部分から新規作成(&W)", 139, G(E001 | T)},
    {"ActMaskDup", "select", u"マスクを複製(&U)", 140, G(W | S0 | T)},
    {"ActMaskDel", "select", u"マスクを削除(&L)", 141, G(W | E001 | T, SeveralMasks)},
    {"ActSelEnable", "select", u"選択範囲を使用(&B)", 142, G(S0 | T), MaskEnabled},
    {"ActMaskTrimOut", "select", u"表示範囲外を削除(&T)", 143, G(S1 | T, ActiveMaskExtends)},
    {"ActMaskOption", "select", u"マスクのプロパティ(&O)...", 144, G(W | E001 | T, HasActiveMask)},
    // ---- filters
    {"actFilterLevels4", "filter", u"レベル補正(&L)...", 161, kFilterGate},
    {"actFilterGamma4", "filter", u"カラーバランス(&B)...", 162, kFilterGate},
    {"actFilterContrast4", "filter", u"明るさ・コントラスト(&C)...", 163, kFilterGate},
    {"actFilterHLS4", "filter", u"色相・彩度(&H)...", 164, kFilterGate},
    {"actFilterMono", "filter", u"グレースケール(&G)", 165, kFilterGate},
    {"actFilterNega", "filter", u"色調反転(&I)", 166, kFilterGate},
    {"actFilterSolarization", "filter", u"ソラリゼーション(&S)", 167, kFilterGate},
    {"actFilterMonotone", "filter", u"モノクロ2階調(&T)...", 168, kFilterGate},
    {"actFilterPoster4", "filter", u"ポスタリゼーション(&P)...", 169, kFilterGate},
    {"actFilterGradateMap", "filter", u"グラデーションマップ(&M)...", 170, kFilterGate},
    {"actFilterBlur", "filter", u"ぼかし(&B)", 171, kFilterGate},
    {"actFilterBlurStrong", "filter", u"ぼかし(強)(&L)", 172, kFilterGate},
    {"actFilterBlurMove4", "filter", u"ぼかし(移動)(&M)...", 173, kFilterGate},
    {"actFilterBlurZoom", "filter", u"ぼかし(ズーム)(&R)...", 174, kFilterGate},
    {"actFilterGauss", "filter", u"ぼかし(ガウス)(&G)...", 175, kFilterGate},
    {"actFilterSharp4", "filter", u"シャープ(&S)", 176, kFilterGate},
    {"actFilterSharpStrong4", "filter", u"シャープ(強)(&H)", 177, kFilterGate},
    {"actFilterSharpCustom4", "filter", u"シャープ(詳細)(&C)...", 178, kFilterGate},
    {"actFilterCloud", "filter", u"雲模様(&C)", 179, kFilterGate},
    {"actFilterCloud2", "filter", u"雲模様2(&2)", 180, kFilterGate},
    {"actFilterRock", "filter", u"雲模様・岩模様(&R)...", 181, kFilterGate},
    {"actFilterPlasma", "filter", u"プラズマ(&P)...", 182, kFilterGate},
    {"actFilterTile", "filter", u"タイル(&T)...", 183, kFilterGate},
    {"actFilterFloor", "filter", u"床(&F)...", 184, kFilterGate},
    {"actFilterLighting", "filter", u"照明(&L)...", 185, kFilterGate},
    {"actFilterTwist", "filter", u"渦巻き(&T)...", 186, kFilterGate},
    {"actFilterWave", "filter", u"波(&W)...", 187, kFilterGate},
    {"actFilterPolar", "filter", u"極座標(&P)...", 188, kFilterGate},
    {"actFilterFlipLR", "filter", u"左右反転(&H)", 189, kFilterGate},
    {"actFilterFlipTB", "filter", u"上下反転(&V)", 190, kFilterGate},
    {"actFilterRot180", "filter", u"180°回転(&1)", 191, kFilterGate},
    {"actFilterRotate4", "filter", u"回転(&R)...", 192, kFilterGate},
    {"actFilterZoom4", "filter", u"拡大・縮小(&S)...", 193, kFilterGate},
    {"actFilterNoise4", "filter", u"ノイズ(&N)...", 194, kFilterGate},
    {"actFilterDifuse", "filter", u"拡散(&D)...", 195, kFilterGate},
    {"actFilterMosaic4", "filter", u"モザイク(&M)...", 196, kFilterGate},
    {"actFilterMedian4", "filter", u"明るさの中間値(&I)...", 197, kFilterGate},
    {"actFilterEmboss4", "filter", u"エンボス(&E)...", 198, kFilterGate},
    {"actFilterFindEdge", "filter", u"輪郭検出(&F)", 199, kFilterGate},
    {"actFilterHalftone", "filter", u"カラーハーフトーン(&H)...", 200, kFilterGate},
    {"actFilterCustom55", "filter", u"カスタム(&C)...", 201, kFilterGate},
    // The repeat does not look at T.
    {"ActFilterRepeat", "filter", u"フィルタの再実行(&L)", 160, G(W | E101, LastFilter), None,
     ECaptionRule::RepeatFilter},
    // ---- view
    {"ActViewZoomI", "view", u"拡大表示(&Z)", 208, G(W | V)},
    {"ActViewZoomO", "view", u"縮小表示(&M)", 209, G(W | V)},
    {"ActViewZoomCancel", "view", u"等倍表示(&A)", 210, G(V, ZoomNotOne)},
    {"ActViewAtcualPixel", "view", u"ウィンドウサイズに合わせる(&F)", 211, G(W, CanZoomAuto)},
    {"ActViewSizeFit", "view", u"ウインドウサイズの調整(&R)", 212, G(W | V, NotMaximized)},
    {"ActViewRot0", "view", u"表示角度をリセット(&E)", 213, G(W)},
    {"ActViewRot90", "view", u"表示角90度(時計回り)(&9)", 214, G(W)},
    {"ActViewRot270", "view", u"表示角90度(反時計回り)(&0)", 215, G(W)},
    {"ActViewRot180", "view", u"表示角180度(&1)", 216, G(W)},
    {"ActViewFlipHor", "view", u"左右反転表示(&2)", 217, G(W), ViewReversed},
    {"ActViewCanvasCol", "view", u"画像背景色(&B)", 218, G(W, CanvasWhite), CanvasShown},
    {"ActViewBGPat", "view", u"画像透明部分(&T)", 219, G(W, CanvasHidden), BGPattern},
    {"ActViewSel", "view", u"選択範囲の境界線(&L)", 220, G(S0), MaskVisible},
    {"ActViewGrid", "view", u"グリッド(&G)", 221, G(W | V), GridVisible},
    {"ActViewAA", "view", u"アンチエイリアス表示(&N)", 222, G(W | V), SmoothZoom},
    {"ActViewSnap", "view", u"スナップ(&N)", 223, G(W | V), Snap},
    {"ActViewSnapGrid", "view", u"グリッド", 224, G(W | V), SnapGrid},
    // ---- replay
    {"ActEventPause", "event", u"イベント再生の一時停止(&P)", 225, G(T, PausablePlay, Playing),
     PlayPaused},
    {"ActEventStep", "event", u"ステップ再生(&S)", 226, G(T, PausablePlay, Playing)},
    {"ActEventWait0", "event", u"ウェイトなし(&N)", 227, G(T), Wait0},
    {"ActEventWait1", "event", u"&1", 228, G(T), Wait1},
    {"ActEventWait2", "event", u"&2", 229, G(T), Wait2},
    {"ActEventWait3", "event", u"&3", 230, G(T), Wait3},
    {"ActEventWait4", "event", u"&4", 231, G(T), Wait4},
    {"ActEventWait5", "event", u"&5", 232, G(T), Wait5},
    {"ActEventWait6", "event", u"&6", 233, G(0), None, ECaptionRule::None, true},
    {"ActEventWait7", "event", u"&7", 234, G(0), None, ECaptionRule::None, true},
    {"ActEventWait8", "event", u"&8", 235, G(0), None, ECaptionRule::None, true},
    {"ActEventWait9", "event", u"&9", 236, G(0), None, ECaptionRule::None, true},
    {"ActEventStop", "event", u"イベント再生の中止(&O)...", 237, G(W | T, Playing)},
    // ---- windows: the shortcut table names 257 side by side and 258 one above the other
    {"actWindowCascade", "window", u"重ねて表示(&C)", 256, kArrangeGate},
    {"actWindowTileHorizontal", "window", u"上下に並べて表示(&H)", 258, kArrangeGate},
    {"actWindowTileVertical", "window", u"左右に並べて表示(&V)", 257, kArrangeGate},
    {"actWindowArrange", "window", u"アイコンの整列(&A)", 259, kArrangeGate},
    {"actWindowMinimizeAll", "window", u"すべてを最小化(&M)", 260, G(V)},
    view("actShowToolBox", u"ツール(&T)", 261, ToolBoxVisible),
    view("actShowCtrlWindow", u"オプション(&O)", 262, OptionShown),
    view("actShowPreviewWindow", u"ナビゲータ(&N)", 263, NavigatorShown),
    view("ActShowInfomationView", u"情報(&I)", 264, InformationShown),
    view("ActShowEventView", u"イベントログ(&E)", 265, EventShown),
    view("actShowColorWindow", u"カラー(&C)", 266, ColorShown),
    view("actShowPalWindow", u"色見本(&S)", 267, SwatchShown),
    view("actShowPenMtdList", u"ブラシリスト(&B)", 268, PenMethodShown),
    view("actShowLayerWindow", u"レイヤ(&L)", 269, LayerShown),
    view("actShowSelectWindow", u"マスク(&M)", 270, MaskShown),
    view("ActShowLoupeWindow", u"ルーペ(&U)", 271, LoupeShown),
    view("actShowQZ5CtrlWindow", u"ストロークオプション(&K)", 272, StrokeOptionShown),
    {"actShowPenNibList", "window", u"ペン先リスト(&I)", 0, G(0), None, ECaptionRule::None, true},
    {"actWindowInitAllPos", "window", u"パレット位置を初期化(&P)", 273, G(0)},
    // ---- help (the start-up writes the three captions again)
    {"actWebHelp", "", u"Webヘルプ(&W)...", 288, G(0)},
    {"actAboutBox", "", u"%1 について(&A)...", 290, G(0)},
    {"actOpenHtmlHelp", "", u"ヘルプ(&H)...", 0, G(0)},
    // ---- hidden windows of older versions, without handlers
    {"actShowPenMethodWin", "window", u"ブラシ設定", 0, G(0), None, ECaptionRule::None, true},
    {"actShowPenShapeWin", "window", u"ペン先設定", 0, G(0), None, ECaptionRule::None, true},
    {"actShowPenWindow", "window", u"旧ペン", 0, G(0), None, ECaptionRule::None, true},
};
// Stops the build when the rows and the count in the header disagree: a 189th row compiles only
// once kActionCount is 189 as well. It counts and does nothing more, so a doubled name passes.
// Names have to be kept unique by hand, because the searches by name, here and in
// TMainForm::findAction, stop at the first match and would not reach the second row.
static_assert(std::size(kRows) == kActionCount);

} // namespace action_table_rows

// Gives a view of the rows, not a copy. The array has static storage, so the address of a row
// stays valid until the program ends; TMainAction depends on this, since it stores a pointer to
// its row long after the span it came from is gone. The array is a compile-time constant, so it is
// complete even for a caller that runs during the start-up of other static objects. The order of
// the rows is also the order of the form's m_actions.
std::span<const SActionRow> actionTable()
{
    // The span takes its length from the array's type, so a row added or removed changes what
    // callers see, and what createActions reserves, without an edit here.
    return action_table_rows::kRows;
}

// Finds a row by comparing the whole name, upper and lower case apart. The name must be a
// terminated string and not null, because strcmp reads it at once. The pointer returned leads into
// the constant table: the caller does not free it, may keep it, and has to test it for nullptr
// before use.
const SActionRow *findActionRow(const char *name)
{
    // The loop variable is a reference so that &row is the address of the table's own row; with a
    // copy the function would return a pointer to a local that is already gone. The text is
    // compared, not the pointer, so a name built at run time matches too. "ActFileOpen" is found
    // at the third row, after two comparisons that fail. A row without a name would break the
    // search, so each one carries a string, even the hidden ones.
    for (const SActionRow &row : action_table_rows::kRows)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    // Reached when none of the rows matched. "ActWindowCascade" ends here because the table writes
    // it with a small a, and so does an empty string, since no row has an empty name.
    return nullptr;
}
