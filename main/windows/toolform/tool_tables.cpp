/*
 * Holds the constant rows for tool details, menus and buttons, and the small functions that look
 * things up in them or map command, sub-kind and paint mode numbers. Details and buttons are found
 * by using the enum value as the array index, so the order of the rows is part of the data. The
 * menu arrays come before the button rows because each button row refers to its menu by a span.
 * Nothing here changes after start-up, and the command and cursor functions depend on their
 * argument alone.
 */
#include "windows/toolform/tool_tables.h"

#include "paint/brush/paint_modes.h"

namespace {

using D = TToolDetail;
using K = TToolKind;
using G = TqZGlyphType;

// A row's position must equal the value of its detail, because toolDetailToToolKind and
// toolDetailHasOpacity index straight into the array without searching. The last column is what
// CToolState::leave asks about before it stores an opacity: tdFillText keeps one, while
// tdSelectText on the same button does not.
constexpr std::array<SToolDetailRow, kToolDetailCount> kDetails = {{
    {D::tdPencil5, K::tkPencil, G::qgPencil5, true},
    {D::tdPencil4, K::tkPencil, G::qgPencil4, true},
    {D::tdPencil1, K::tkPencil, G::qgPencil1, true},
    {D::tdEraser5, K::tkEraser, G::qgEraser5, true},
    {D::tdSeedEraser, K::tkEraser, G::qgSeedEraser, true},
    {D::tdEraser4, K::tkEraser, G::qgEraser4, true},
    {D::tdEraser1, K::tkEraser, G::qgEraser1, true},
    {D::tdWaterColor5, K::tkWaterColor, G::qgWaterColor5, true},
    {D::tdWaterColor4, K::tkWaterColor, G::qgWaterColor4, true},
    {D::tdWaterColor1, K::tkWaterColor, G::qgWaterColor1, true},
    {D::tdAirBrush5, K::tkAirBrush, G::qgAirBrush5, true},
    {D::tdAirBrush4, K::tkAirBrush, G::qgAirBrush4, true},
    {D::tdAirBrush1, K::tkAirBrush, G::qgAirBrush1, true},
    {D::tdBlur4, K::tkBlurFinger, G::qgBlur4, true},
    {D::tdFingerTip4, K::tkBlurFinger, G::qgFingertip4, true},
    {D::tdSpread4, K::tkBlurFinger, G::qgSpread4, true},
    {D::tdBlur1, K::tkBlurFinger, G::qgBlur1, true},
    {D::tdFingerTip1, K::tkBlurFinger, G::qgFingertip1, true},
    {D::tdBurn4, K::tkBurnDodge, G::qgBurn4, true},
    {D::tdDodge4, K::tkBurnDodge, G::qgDodge4, true},
    {D::tdBurn1, K::tkBurnDodge, G::qgBurn1, true},
    {D::tdDodge1, K::tkBurnDodge, G::qgDodge1, true},
    {D::tdFillRectangle, K::tkFillFigure, G::qgFillRectangle, true},
    {D::tdFillEllipse, K::tkFillFigure, G::qgFillEllipse, true},
    {D::tdFillPolygon, K::tkFillFigure, G::qgFillPolygon, true},
    {D::tdFillLasso, K::tkFillFigure, G::qgFillLasso, true},
    {D::tdSeedFill, K::tkFillGradient, G::qgSeedFill, true},
    {D::tdGradient, K::tkFillGradient, G::qgGradient, true},
    {D::tdSelectRectangle, K::tkSelect, G::qgSelectRectangle, false},
    {D::tdSelectEllipse, K::tkSelect, G::qgSelectEllipse, false},
    {D::tdSelectPolygon, K::tkSelect, G::qgSelectPolygon, false},
    {D::tdSelectLasso, K::tkSelect, G::qgSelectLasso, false},
    {D::tdMagicWand, K::tkMagicWand, G::qgMagicWand, false},
    {D::tdLayerMove, K::tkLayerMove, G::qgMoveLayer, false},
    {D::tdLayerMoveWithSelection, K::tkLayerMove, G::qgMoveLayerWithSelection, false},
    {D::tdFillText, K::tkText, G::qgFillText, true},
    {D::tdSelectText, K::tkText, G::qgSelectText, false},
    {D::tdTrim, K::tkTrim, G::qgCrop, false},
    {D::tdSpuit, K::tkSpuit, G::qgSpuit, false},
    {D::tdGrabberPosition, K::tkGrabber, G::qgGrabber, false},
    {D::tdGrabberRotation, K::tkGrabber, G::qgDegree, false},
    {D::tdZoom, K::tkZoom, G::qgZoom, false},
}};

// Compares each row's detail with its index. A forgotten row is caught as well: the array would
// then end in a zero-filled row, whose detail 0 differs from its index.
constexpr bool detailsInOrder()
{
    for (int i = 0; i < kToolDetailCount; ++i)
        if (int(kDetails[size_t(i)].detail) != i)
            return false;
    return true;
}
// Stops the build when a detail is added to the enum without its row at the same place.
static_assert(detailsInOrder());

// In these menus a caption that ends in 互換 must keep the form "name - version互換", since
// toolMenuItemHint cuts it at " - " to build the hint. Separators repeat the first detail of their
// menu, so a detail alone does not identify an item; test with isMenuSeparator first.
constexpr SToolMenuItem kPencilMenu[] = {
    {"鉛筆", D::tdPencil5}, {"-", D::tdPencil5}, {"鉛筆 - 4互換", D::tdPencil4},
    {"-", D::tdPencil5}, {"鉛筆 - 3互換", D::tdPencil1}};
constexpr SToolMenuItem kEraserMenu[] = {{"消しゴム", D::tdEraser5},
                                         {"マジック消しゴム", D::tdSeedEraser},
                                         {"-", D::tdEraser5},
                                         {"消しゴム - 4互換", D::tdEraser4},
                                         {"-", D::tdEraser5},
                                         {"消しゴム - 3互換", D::tdEraser1}};
constexpr SToolMenuItem kWaterColorMenu[] = {
    {"透明水彩", D::tdWaterColor5}, {"-", D::tdWaterColor5},
    {"透明水彩 - 4互換", D::tdWaterColor4}, {"-", D::tdWaterColor5},
    {"透明水彩 - 3互換", D::tdWaterColor1}};
constexpr SToolMenuItem kAirBrushMenu[] = {
    {"エアーブラシ", D::tdAirBrush5}, {"-", D::tdAirBrush5},
    {"エアーブラシ - 4互換", D::tdAirBrush4}, {"-", D::tdAirBrush5},
    {"エアーブラシ - 3互換", D::tdAirBrush1}};
constexpr SToolMenuItem kBlurFingerMenu[] = {
    {"ぼかし", D::tdBlur4},        {"指先", D::tdFingerTip4},
    {"のばし", D::tdSpread4},      {"-", D::tdBlur4},
    {"ぼかし - 3互換", D::tdBlur1}, {"指先 - 3互換", D::tdFingerTip1}};
constexpr SToolMenuItem kBurnDodgeMenu[] = {{"焼き込み", D::tdBurn4},
                                            {"覆い焼き", D::tdDodge4},
                                            {"-", D::tdBurn4},
                                            {"焼き込み - 3互換", D::tdBurn1},
                                            {"覆い焼き - 3互換", D::tdDodge1}};
constexpr SToolMenuItem kFillFigureMenu[] = {{"矩形塗りつぶし", D::tdFillRectangle},
                                             {"楕円塗りつぶし", D::tdFillEllipse},
                                             {"多角形塗りつぶし", D::tdFillPolygon},
                                             {"自由塗りつぶし", D::tdFillLasso}};
constexpr SToolMenuItem kFillGradientMenu[] = {{"塗りつぶし", D::tdSeedFill},
                                               {"グラデーション", D::tdGradient}};
constexpr SToolMenuItem kSelectMenu[] = {{"矩形選択", D::tdSelectRectangle},
                                         {"楕円選択", D::tdSelectEllipse},
                                         {"多角形選択", D::tdSelectPolygon},
                                         {"自由選択", D::tdSelectLasso}};
constexpr SToolMenuItem kLayerMoveMenu[] = {
    {"レイヤ移動", D::tdLayerMove}, {"レイヤ移動(選択範囲追随)", D::tdLayerMoveWithSelection}};
constexpr SToolMenuItem kTextMenu[] = {{"文字描画", D::tdFillText}, {"文字選択", D::tdSelectText}};

// Two columns of cells, each 27 wide and 21 high: x runs 1 to 28 and 28 to 55, so a right edge is
// also the next cell's left edge. The rows follow on every 21, with a gap of 6 after y 65 and
// after y 134 that sets off the groups. The spans point at the constant arrays above, which live
// as long as the program, so a copied row keeps a valid menu.
const std::array<SToolButtonRow, kToolKindCount> kButtons = {{
    {K::tkPencil, {1, 2, 28, 23}, G::qgPencil5, "鉛筆", kPencilMenu, true},
    {K::tkEraser, {28, 2, 55, 23}, G::qgEraser5, "消しゴム", kEraserMenu, true},
    {K::tkWaterColor, {1, 23, 28, 44}, G::qgWaterColor5, "透明水彩", kWaterColorMenu, true},
    {K::tkAirBrush, {28, 23, 55, 44}, G::qgAirBrush5, "エアーブラシ", kAirBrushMenu, true},
    {K::tkBlurFinger, {1, 44, 28, 65}, G::qgBlur4, "ぼかし / 指先 / のばし", kBlurFingerMenu, true},
    {K::tkBurnDodge, {28, 44, 55, 65}, G::qgBurn4, "焼き込み / 覆い焼き", kBurnDodgeMenu, true},
    {K::tkFillFigure, {1, 71, 28, 92}, G::qgFillRectangle, "図形塗りつぶし", kFillFigureMenu, false},
    {K::tkFillGradient, {28, 71, 55, 92}, G::qgSeedFill, "塗りつぶし / グラデーション",
     kFillGradientMenu, false},
    {K::tkSelect, {1, 92, 28, 113}, G::qgSelectRectangle, "選択", kSelectMenu, false},
    {K::tkMagicWand, {28, 92, 55, 113}, G::qgMagicWand, "自動選択", {}, false},
    {K::tkLayerMove, {1, 113, 28, 134}, G::qgMoveLayer, "レイヤ移動", kLayerMoveMenu, false},
    {K::tkText, {28, 113, 55, 134}, G::qgFillText, "文字", kTextMenu, false},
    {K::tkTrim, {1, 140, 28, 161}, G::qgCrop, "切り抜き", {}, false},
    {K::tkSpuit, {28, 140, 55, 161}, G::qgSpuit, "スポイト", {}, false},
    {K::tkGrabber, {1, 161, 28, 182}, G::qgGrabber, "手のひら", {}, false},
    {K::tkZoom, {28, 161, 55, 182}, G::qgZoom, "ズーム", {}, false},
}};

} // namespace

const std::array<SToolDetailRow, kToolDetailCount> &toolDetailRows()
{
    return kDetails;
}

// A value at or past kToolDetailCount has no row and answers tkPencil instead of reading beyond
// the table.
TToolKind toolDetailToToolKind(TToolDetail detail)
{
    return int(detail) < kToolDetailCount ? kDetails[size_t(detail)].kind : TToolKind::tkPencil;
}

// The range test must come first, as it keeps the index inside the table; a detail without a row
// has no opacity.
bool toolDetailHasOpacity(TToolDetail detail)
{
    return int(detail) < kToolDetailCount && kDetails[size_t(detail)].opacity;
}

// Position is the TToolKind value, because CToolState indexes FLastTools by kind. Each entry has
// to be a detail of that very kind, otherwise pressing a button would select a tool of another
// one.
std::array<TToolDetail, kToolKindCount> initialLastTools()
{
    return {D::tdPencil5,       D::tdEraser5,   D::tdWaterColor5,     D::tdAirBrush5,
            D::tdBlur4,         D::tdBurn4,     D::tdFillRectangle,   D::tdSeedFill,
            D::tdSelectRectangle, D::tdMagicWand, D::tdLayerMove,    D::tdFillText,
            D::tdTrim,          D::tdSpuit,     D::tdGrabberPosition, D::tdZoom};
}

const std::array<SToolButtonRow, kToolKindCount> &toolButtonRows()
{
    return kButtons;
}

bool isMenuSeparator(const SToolMenuItem &item)
{
    // Both characters are tested, so a caption that merely starts with a dash stays an item. An
    // empty caption fails on the first test and the second character is not read.
    return item.caption[0] == '-' && item.caption[1] == 0;
}

QString toolMenuItemHint(const SToolMenuItem &item, uint32_t key)
{
    const QString caption = QString::fromUtf8(item.caption);
    // "鉛筆 - 4互換": the tool of an older version's engine.
    static const QString older = QStringLiteral(" - ");
    // The position is -1 when the caption has no " - ". The test for more than 0 below rejects
    // that and also a caption with nothing before the dash.
    const qsizetype dash = caption.indexOf(older);
    QString tool = caption;
    if (dash > 0 && caption.endsWith(QStringLiteral("互換"))) {
        // The 5 is the three characters of " - " plus the two of 互換. For "鉛筆 - 4互換", 8 characters
        // with the dash text at 2, this takes 8 - 2 - 5 = 1 character from position 5: "4".
        const QString version = caption.mid(dash + older.size(), caption.size() - dash - 5);
        // Both places are filled by one call, so a percent sign inside the version text could not
        // be taken for the second place.
        tool = QStringLiteral("ver%1互換の%2").arg(version, caption.left(dash));
    }
    QString hint = caption + QStringLiteral("|クリック: ") + tool + QStringLiteral("ツールを選択");
    // The same range as shortcutLetterIndex; key 0, a detail without a shortcut, therefore adds
    // nothing.
    if (key >= 'A' && key <= 'Z')
        hint += QStringLiteral("( %1 )").arg(QChar(char16_t(key)));
    return hint;
}

// Tries the tool ranges first, then the single commands, and answers action None for a number that
// matches nothing. The ranges do not overlap each other or the later numbers, so the order of the
// tests does not affect the result.
SToolKeyCommand toolKeyCommand(int32_t command)
{
    using A = TToolKeyAction;
    struct SToolRange
    {
        // Both ends are included; a lone command repeats its number, as in 704 to 704. Gaps count
        // too: 544, 545 and 547 select tkWaterColor, while 546 falls through to None.
        int32_t first, last;
        K kind;
    };
    // Tool commands come in blocks of 16 with the variant in the low bits; only the listed
    // variants belong to the tool window.
    static constexpr SToolRange kToolCommands[] = {
        {512, 514, K::tkPencil},       {528, 531, K::tkEraser},     {544, 545, K::tkWaterColor},
        {547, 547, K::tkWaterColor},   {560, 562, K::tkAirBrush},   {576, 577, K::tkBlurFinger},
        {592, 593, K::tkBlurFinger},   {608, 608, K::tkBlurFinger}, {624, 625, K::tkBurnDodge},
        {640, 641, K::tkBurnDodge},    {656, 659, K::tkFillFigure}, {672, 673, K::tkFillGradient},
        {688, 691, K::tkSelect},       {704, 704, K::tkMagicWand},  {720, 721, K::tkLayerMove},
        {736, 737, K::tkText},         {752, 752, K::tkTrim},       {768, 768, K::tkSpuit},
        {784, 784, K::tkGrabber},      {800, 800, K::tkZoom},
    };
    // The variant is dropped: 512, 513 and 514 all give tkPencil with value 0. The result names a
    // button, not a detail.
    for (const SToolRange &r : kToolCommands)
        if (command >= r.first && command <= r.last)
            return {A::SelectTool, r.kind, 0};
    // Kind and value keep their defaults, tkPencil and 0, which mean nothing for this action.
    if (command == 816)
        return {A::ExchangeColors};
    // Ten commands in steps of ten percent: 1344 gives 10, 1350 gives 70 and 1353 gives 100. The
    // pencil only fills the kind field so that the value can follow it.
    if (command >= 1344 && command <= 1353)
        return {A::ToolDensity, K::tkPencil, (command - 1343) * 10};
    // The two pairs run in opposite directions: for the brush the lower number steps back, for the
    // nib size the lower number is the next one. 1358 and 1359 lie between the cases and answer
    // None.
    switch (command)
    {
    case 1354: return {A::BrushStep, K::tkPencil, -1};
    case 1355: return {A::BrushStep, K::tkPencil, 1};
    case 1356: return {A::NibSizeNext};
    case 1357: return {A::NibSizePrev};
    case 1360: return {A::LayerUp};
    case 1361: return {A::LayerDown};
    case 1362: return {A::SelectLayerAbove};
    case 1363: return {A::SelectLayerBelow};
    default: return {};
    }
}

// Dragged and keyed layer moves share one cursor, with or without the selection, as do both text
// tools and both grabber modes. Sub-kinds not listed, tskDrawLocus among them, get 5.
int32_t standardToolCursor(TToolSubKind kind)
{
    using S = TToolSubKind;
    switch (kind)
    {
    case S::tskSeedFill: return 21;
    case S::tskSeedErase: return 13;
    case S::tskMagicWand: return 22;
    case S::tskLayerDragMove:
    case S::tskLayerKeyMove:
    case S::tskLayerDragMoveWithSelection:
    case S::tskLayerKeyMoveWithSelection: return 26;
    case S::tskFillText:
    case S::tskSelectText: return 27;
    case S::tskSpuitForeground: return 28;
    case S::tskGrabberPosition:
    case S::tskGrabberRotation: return 31;
    case S::tskZoomIn: return 32;
    case S::tskZoomOut: return 33;
    default: return 5;
    }
}

// The engine versions of one tool share a cursor: pmPencil1, pmPencil4 and pmPencil5 all give 12.
int32_t standardBrushCursor(TPaintMode mode)
{
    using P = TPaintMode;
    // Without a default case a compiler can warn when a new paint mode is not handled here.
    switch (mode)
    {
    case P::pmPencil1: case P::pmPencil4: case P::pmPencil5: return 12;
    case P::pmEraser1: case P::pmEraser4: case P::pmEraser5: return 13;
    case P::pmWaterColor1: case P::pmWaterColor4: case P::pmWaterColor5: return 14;
    case P::pmAirBrush1: case P::pmAirBrush4: case P::pmAirBrush5: return 15;
    case P::pmBlur1: case P::pmBlur2: case P::pmBlur4: return 16;
    case P::pmFingerTip1: case P::pmFingerTip4: return 17;
    case P::pmSpread4: return 18;
    case P::pmBurn1: case P::pmBurn4: return 19;
    case P::pmDodge1: case P::pmDodge4: return 20;
    }
    // Reached only by a value that none of the cases names; it gets the pencil's cursor.
    return 12;
}
