/*
 * Turns the numbers stored in the profile into values the tool window can work with and back
 * again, and computes window places as plain rectangles. A single bad setting is replaced by a
 * default on reading, whereas a saved layout is accepted or refused as a whole. planDockLayout
 * joins the window, pane and view records into one plan, and layoutOffTheScreens judges that plan
 * together with the tool window's own record. The default placement is worked out from an area and
 * six window sizes alone. Apart from constant tables nothing is kept between calls, so results
 * depend on the arguments only.
 */
#include "windows/toolform/layout_model.h"

#include "windows/toolform/tool_tables.h"

#include <algorithm>
#include <cmath>

namespace {

using D = TToolDetail;
using K = TToolKind;

// One row ties a detail of a button to its bit. The bit numbers are the stored format: changing
// one makes existing profiles decode to another detail, while moving a row within its button
// changes which detail wins when several bits are set.
struct SSubModeBit
{
    K kind;
    int bit;
    D detail;
};

// Per button in the order its bits are tested on restoring: the first one set wins.
constexpr SSubModeBit kSubModeBits[] = {
    {K::tkPencil, 0, D::tdPencil1},
    {K::tkPencil, 21, D::tdPencil4},
    {K::tkEraser, 1, D::tdEraser1},
    {K::tkEraser, 22, D::tdEraser4},
    {K::tkEraser, 2, D::tdSeedEraser},
    {K::tkWaterColor, 3, D::tdWaterColor1},
    {K::tkWaterColor, 23, D::tdWaterColor4},
    {K::tkAirBrush, 4, D::tdAirBrush1},
    {K::tkAirBrush, 24, D::tdAirBrush4},
    {K::tkBlurFinger, 5, D::tdFingerTip4},
    {K::tkBlurFinger, 6, D::tdSpread4},
    {K::tkBlurFinger, 7, D::tdBlur1},
    {K::tkBlurFinger, 25, D::tdBlur4},
    {K::tkBlurFinger, 8, D::tdFingerTip1},
    {K::tkBurnDodge, 9, D::tdDodge4},
    {K::tkBurnDodge, 10, D::tdBurn1},
    {K::tkBurnDodge, 26, D::tdBurn4},
    {K::tkBurnDodge, 11, D::tdDodge1},
    {K::tkFillFigure, 12, D::tdFillEllipse},
    {K::tkFillFigure, 13, D::tdFillPolygon},
    {K::tkFillFigure, 14, D::tdFillLasso},
    {K::tkFillGradient, 15, D::tdGradient},
    {K::tkSelect, 16, D::tdSelectEllipse},
    {K::tkSelect, 17, D::tdSelectPolygon},
    {K::tkSelect, 18, D::tdSelectLasso},
    {K::tkLayerMove, 19, D::tdLayerMoveWithSelection},
    {K::tkText, 20, D::tdSelectText},
};

} // namespace

// lastTools is indexed by tool kind and holds one detail per button, so a button adds at most one
// bit. With the pencil on tdPencil4 and the eraser on tdEraser1, and no other listed detail, the
// result is bit 21 plus bit 1, 0x200002.
uint32_t encodeToolSubMode(const std::array<TToolDetail, kToolKindCount> &lastTools)
{
    uint32_t bits = 0;
    for (const SSubModeBit &b : kSubModeBits)
        if (lastTools[size_t(b.kind)] == b.detail)
            bits |= 1u << b.bit;
    return bits;
}

// Walks the table rather than the bits, so the table order settles a value with several bits of
// one button: bits 0 and 21 both set give tdPencil1. None is also the answer when the button's
// last detail had no bit when it was encoded.
std::optional<TToolDetail> decodeToolSubMode(uint32_t bits, TToolKind kind)
{
    // & binds tighter than &&, so the shifted bit is masked before the two conditions are joined.
    for (const SSubModeBit &b : kSubModeBits)
        if (b.kind == kind && (bits >> b.bit) & 1u)
            return b.detail;
    return std::nullopt;
}

// ---------------------------------------------------------------- cursors

int32_t preciseToolCursor(TToolSubKind kind)
{
    using S = TToolSubKind;
    // The listed kinds keep their standard cursor in the precise row too. A sub kind added later
    // gets the detail cross unless it is listed here.
    switch (kind)
    {
    case S::tskChangePenSize:
    case S::tskLayerDragMove:
    case S::tskLayerKeyMove:
    case S::tskLayerDragMoveWithSelection:
    case S::tskLayerKeyMoveWithSelection:
    case S::tskFillText:
    case S::tskSelectText:
    case S::tskGrabberPosition:
    case S::tskGrabberRotation:
    case S::tskZoomIn:
    case S::tskZoomOut: return standardToolCursor(kind);
    default: return kCursorDetail;
    }
}

SCursorTable makeCursorTable(int32_t drawToolCursor, int32_t otherToolCursor, bool fileLoaded)
{
    SCursorTable t;
    // The cross is tested first, so it wins over a loaded file. Cross and file cursor are the same
    // for every paint mode; only the standard row differs by mode. The file's cursor does not
    // reach the tool row below.
    for (int m = 0; m < kPaintModeCount; ++m)
        t.brush[size_t(m)] = drawToolCursor == 1 ? kCursorDetail
                             : fileLoaded        ? kCursorFromFile
                                                 : standardBrushCursor(TPaintMode(m));
    for (int k = 0; k < kToolSubKindCount; ++k)
        t.tool[size_t(k)] = otherToolCursor == 1 ? preciseToolCursor(TToolSubKind(k))
                                                 : standardToolCursor(TToolSubKind(k));
    return t;
}

// ---------------------------------------------------------------- the palettes' settings

bool navigatorForcedOf(TSizeShort stored)
{
    // Both limits are included, so 16 and 256 still count. The -1 that writePaletteSettings stores
    // for an unforced size falls below the minimum and reads back as unforced.
    auto inRange = [](int v) { return v >= kNavigatorSizeMin && v <= kNavigatorSizeMax; };
    return inRange(stored.cx) && inRange(stored.cy);
}

float loupeMagnificationOf(int32_t stored)
{
    // The stored number is a divisor: 8 gives 0.125. Since only four values reach the division, a
    // stored 0 cannot divide by zero; it gives 0.5, as 3 or 16 does.
    switch (stored)
    {
    case 1:
    case 2:
    case 4:
    case 8: return 1.0f / float(stored);
    default: return 0.5f;
    }
}

// The way back from loupeMagnificationOf: the reciprocal is rounded to the nearest whole divisor,
// so 0.125 gives trunc(8.5) = 8 and 0.5 gives trunc(2.5) = 2.
int32_t storedLoupeMagnification(float magnification)
{
    // Written as a negation so that NaN, which fails every comparison, is caught along with zero
    // and negative values. The 2 stands for the default 0.5.
    if (!(magnification > 0))
        return 2;
    return int32_t(std::trunc(1.0L / (long double)magnification + 0.5L));
}

int32_t eventCapacityOf(int32_t stored)
{
    // Zero is not treated as missing: it passes through and stays 0.
    if (stored < 0)
        return 5;
    return std::min(stored, kEventCapacityMax);
}

void colorSamplerOf(int32_t stored, uint32_t spaceMask, int32_t &kind, int32_t &space)
{
    // The kind sits above bit 16 and the space in the low byte: 0x20003 gives kind 2 and space 3.
    // The two are checked separately, so a bad kind does not cost a good space.
    kind = (stored >> 16) & 0xFF;
    if (kind > 3)
        kind = 0;
    space = stored & 0xFF;
    // Spaces are numbered 0 to 8, so higher mask bits are dropped. The test space < 9 comes before
    // the shift, which keeps the shift count below the width of the mask.
    spaceMask &= 0x1FF;
    if (space < 9 && (spaceMask >> space) & 1u)
        return;
    // Space 5 with mask 0x0C ends as 2, the lowest bit set. An empty mask leaves 0.
    space = 0;
    for (int s = 0; s < 9; ++s)
        if ((spaceMask >> s) & 1u)
        {
            space = s;
            break;
        }
}

int32_t storedColorSampler(int32_t kind, int32_t space)
{
    // The mask limits the kind to bits 16 to 22, so the sign bit stays clear whatever kind is
    // passed. Kind 3 with space 2 is stored as 0x30002.
    return int32_t((uint32_t(kind) << 16) & 0x7FFFFFu) | (space & 0xFF);
}

// Counterpart of writePaletteSettings: a field added to one needs its inverse in the other. Values
// out of range are corrected here, on reading, so the rest of the program sees only usable ones.
SPaletteSettings readPaletteSettings(const CAppProfile &p, uint32_t spaceMask)
{
    SPaletteSettings s;
    s.navigatorForced = navigatorForcedOf(p.NavigatorContains);
    // An unforced navigator keeps the 32 x 32 of the structure's initializer rather than the
    // rejected numbers.
    if (s.navigatorForced)
        s.navigatorSize = {p.NavigatorContains.cx, p.NavigatorContains.cy};
    s.counterRotate = p.PreviewCounterRotate;
    s.listDblClickEdits = p.OptionListDblClick;
    colorSamplerOf(p.ColorSampler, spaceMask, s.pickerKind, s.pickerSpace);
    // The profile stores the opposite sense of this flag; the negation here matches the one on
    // writing.
    s.sliderColorChange = !p.rgbPalBarFixed;
    // Only 0..9 pass. The -1 written for a list without a type of its own therefore comes back as
    // none.
    auto listType = [](int32_t v) -> std::optional<int32_t> {
        if (v < 0 || v > 9)
            return std::nullopt;
        return v;
    };
    s.swatchListType = listType(p.SwathListType);
    s.brushListType = listType(p.BrushListType);
    s.layerListType = listType(p.LayerListType);
    s.maskListType = listType(p.MaskListType);
    s.eventCapacity = eventCapacityOf(p.EventCapacity);
    s.loupeMagnification = loupeMagnificationOf(p.LoupeMagnification);
    s.loupeGrid = p.LoupeCenter;
    return s;
}

void writePaletteSettings(const SPaletteSettings &s, CAppProfile &p)
{
    // An unforced size is stored as -1 on both sides, which drops the size last used. Sides within
    // the navigator's range of 16..256 fit the profile's 16-bit fields.
    if (s.navigatorForced)
    {
        p.NavigatorContains.cx = int16_t(s.navigatorSize.x);
        p.NavigatorContains.cy = int16_t(s.navigatorSize.y);
    }
    else
    {
        p.NavigatorContains.cx = -1;
        p.NavigatorContains.cy = -1;
    }
    p.PreviewCounterRotate = s.counterRotate;
    p.OptionListDblClick = s.listDblClickEdits;
    p.ColorSampler = storedColorSampler(s.pickerKind, s.pickerSpace);
    p.rgbPalBarFixed = !s.sliderColorChange;
    p.SwathListType = s.swatchListType.value_or(-1);
    p.BrushListType = s.brushListType.value_or(-1);
    p.LayerListType = s.layerListType.value_or(-1);
    p.MaskListType = s.maskListType.value_or(-1);
    p.EventCapacity = s.eventCapacity;
    p.LoupeMagnification = storedLoupeMagnification(s.loupeMagnification);
    p.LoupeCenter = s.loupeGrid;
}

// ---------------------------------------------------------------- the layout

namespace {

// One switch serves both overloads of viewParamOf: with a const profile auto & becomes a const
// reference. The default branch takes dviOption and also any number outside the enum, so a wrong
// index silently reaches the option view's record.
template <class Profile> auto &viewParamField(Profile &p, int view)
{
    switch (view)
    {
    case dviNavigator: return p.NavigatorViewParam;
    case dviInfomation: return p.InfomationViewParam;
    case dviColor: return p.ColorViewParam;
    case dviSwatch: return p.SwatchViewParam;
    case dviPenMtd: return p.BrushListViewParam;
    case dviLayer: return p.LayerViewParam;
    case dviMask: return p.MaskViewParam;
    case dviEvent: return p.EventViewParam;
    case dviLoupe: return p.LoupeViewParam;
    case dviQZ5Option: return p.QZ5OptionViewParam;
    default: return p.OptionViewParam;
    }
}

} // namespace

TDockFloatViewParam &viewParamOf(CAppProfile &p, int view)
{
    return viewParamField(p, view);
}

const TDockFloatViewParam &viewParamOf(const CAppProfile &p, int view)
{
    return viewParamField(p, view);
}

bool isValidViewParam(const TDockFloatViewParam &param)
{
    // Indices count from 0 and a size must be positive. There is no upper limit here: a record
    // naming a window or pane that does not exist passes, and planDockLayout then simply finds no
    // place for the view.
    return param.ParentForm >= 0 && param.ParentPane >= 0 && param.ViewIndex >= 0 &&
           param.Width > 0 && param.Height > 0;
}

int findViewOfParam(const CAppProfile &p, int form, int pane, int index)
{
    // When two records name the same place, the view with the lower TDockViewIndex takes it and
    // the other does not appear under that place.
    for (int v = 0; v < kDockViewCount; ++v)
    {
        const TDockFloatViewParam &param = viewParamOf(p, v);
        if (param.ParentForm == form && param.ParentPane == pane && param.ViewIndex == index)
            return v;
    }
    return -1;
}

// Pane records lie one after another across all windows, so one running counter finds them: if
// window 0 has two panes and window 1 has three, window 1 owns slots 2 to 4. The first
// inconsistency gives up the whole plan, since a wrong count would shift the slots of every window
// after it.
std::optional<std::vector<SDockFormPlan>> planDockLayout(const CAppProfile &p)
{
    if (p.FloatFormCount <= 0)
        return std::nullopt;
    // All view records must be valid, including those of views that no pane will name.
    for (int v = 0; v < kDockViewCount; ++v)
        if (!isValidViewParam(viewParamOf(p, v)))
            return std::nullopt;
    std::vector<SDockFormPlan> plan;
    int nextPane = 0;
    const int forms = std::min(p.FloatFormCount, kFloatFormSlots);
    for (int k = 0; k < forms; ++k)
    {
        const TDockFloatFormParam &form = p.FloatForms[size_t(k)];
        // A window without panes uses no pane slot and is left out, but the later windows keep
        // their stored number k, which the pane and view records refer to.
        if (form.PaneCount <= 0)
            continue;
        SDockFormPlan f;
        f.savedIndex = k;
        f.form = form;
        for (int i = 0; i < form.PaneCount; ++i, ++nextPane)
        {
            // Tested before the access, because the pane counts come from the profile and may add
            // up to more than the array holds.
            if (nextPane >= kFloatPaneSlots)
                return std::nullopt;
            const sFloatPaneParam &pane = p.FloatPanes[size_t(nextPane)];
            if (pane.ParentForm != k || pane.PaneIndex != i || pane.ViewCount < 1 ||
                pane.ViewCount > kDockViewCount)
                return std::nullopt;
            SDockPanePlan pp;
            for (int j = 0; j < pane.ViewCount; ++j)
            {
                // Tabs must be numbered without a gap: a pane with three views needs records for
                // index 0, 1 and 2.
                const int view = findViewOfParam(p, k, i, j);
                if (view < 0)
                    return std::nullopt;
                pp.views.push_back(view);
            }
            pp.activeIndex = pane.ActiveView;
            pp.collapsed = pane.Collapse;
            f.panes.push_back(std::move(pp));
        }
        plan.push_back(std::move(f));
    }
    // Can be empty yet present: that happens when the stored windows have no panes at all.
    return plan;
}

const std::array<std::vector<int>, kDefaultFormCount> &defaultLayoutViews()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Position i here belongs to sizes[i] and rects[i] of the placement.
    static const std::array<std::vector<int>, kDefaultFormCount> views = {{
        {dviNavigator, dviInfomation, dviEvent},
        {dviOption},
        {dviColor, dviSwatch, dviPenMtd},
        {dviLayer, dviMask},
        {dviLoupe},
        {dviQZ5Option},
    }};
    return views;
}

std::array<QRect, kDefaultFormCount>
defaultLayoutRects(const QRect &client, const std::array<QSize, kDefaultFormCount> &sizes)
{
    std::array<QRect, kDefaultFormCount> r;
    // QRect::right() is one less than x + width, so the edges are computed from the width and
    // height instead.
    const int right = client.x() + client.width(); // exclusive
    const int bottom = client.y() + client.height();
    int top = client.y();
    int left = right;
    // In a client of 1000 x 800 at 0,0, heights 100, 150 and 200 put window 4 at 450 and stretch
    // it to 350. If the widest of the four is 250, left ends at 750 and windows 5 and 6 end there.
    // A window 4 taller than the remaining space keeps its own height and runs past the bottom.
    for (size_t i = 0; i < 4; ++i)
    {
        QSize s = sizes[i];
        if (i == 3)
            s.setHeight(std::max(s.height(), bottom - top));
        r[i] = QRect(QPoint(right - s.width(), top), s);
        top += s.height();
        left = std::min(left, r[i].x());
    }
    top = client.y();
    for (size_t i = 4; i < kDefaultFormCount; ++i)
    {
        r[i] = QRect(QPoint(left - sizes[i].width(), top), sizes[i]);
        top += sizes[i].height();
    }
    return r;
}

QRect defaultLayoutArea(const QRect &client, const QRect &available)
{
    if (available.isEmpty())
        return client;
    // A client at -500,0 of 1000 x 800 on a screen of 1920 x 1080 leaves 0,0 with 500 x 800.
    const QRect onScreen = client.intersected(available);
    return onScreen.isEmpty() ? available : onScreen;
}

SDefaultPlacement placeDefaultLayout(const QRect &area,
                                     const std::array<QSize, kDefaultFormCount> &sizes)
{
    // The order follows the fields of SDefaultPlacement. The sizes are kept beside the rectangles
    // because the stretched height of window 4 appears only in the rectangles.
    return {area, area.topLeft(), sizes, defaultLayoutRects(area, sizes)};
}

bool layoutOffTheScreens(const CAppProfile &p, const std::vector<SDockFormPlan> &plan,
                         const std::vector<QRect> &available)
{
    if (available.empty())
        return false;
    // A hidden window or one without a size does not count as lost. Overlapping a single screen,
    // however little, is enough to count as on the screens.
    auto offEvery = [&](const TDockFloatFormParam &f) {
        if (!f.Visible || f.Width <= 0 || f.Height <= 0)
            return false;
        const QRect r(f.X, f.Y, f.Width, f.Height);
        return std::none_of(available.begin(), available.end(),
                            [&](const QRect &screen) { return screen.intersects(r); });
    };
    // The tool window has its own record outside the plan and is asked first. One lost window is
    // enough to judge the whole layout as off the screens.
    if (offEvery(p.ToolFormParam))
        return true;
    return std::any_of(plan.begin(), plan.end(),
                       [&](const SDockFormPlan &f) { return offEvery(f.form); });
}
