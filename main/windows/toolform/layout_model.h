// What the tool window keeps in the profile, free of widgets: the last detail of every tool button
// as the bits of ToolSubMode, the cursor rows, the palettes' own settings (navigator, picker,
// lists, event history, loupe) with the checks that make a stored value safe to use, and the
// palette layout: which saved records are usable, the plan the layout is rebuilt from, and the
// places of the default layout.
#pragma once

#include "core/profile/app_profile.h"
#include "core/profile/tool_kinds.h"

#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// ---- ToolSubMode

// The bits of the buttons' last details; a detail without a bit adds none.
uint32_t encodeToolSubMode(const std::array<TToolDetail, kToolKindCount> &lastTools);
// The detail of the button's first listed bit that is set; none when no bit of it is.
std::optional<TToolDetail> decodeToolSubMode(uint32_t bits, TToolKind kind);

// ---- cursors: numbers in the main window's cursor list

inline constexpr int32_t kCursorDetail = 34;   // "CR_DETAIL"
inline constexpr int32_t kCursorFromFile = 38; // the cursor the user's file gave

struct SCursorTable
{
    std::array<int32_t, kPaintModeCount> brush{};
    std::array<int32_t, kToolSubKindCount> tool{};
};
// The precise row: the detail cross wherever the standard row draws a tool of its own kind.
int32_t preciseToolCursor(TToolSubKind kind);
// drawToolCursor 1: every brush shows the detail cross; else the file's cursor when it loaded,
// else the standard row. otherToolCursor 1: the precise row for the other tools.
SCursorTable makeCursorTable(int32_t drawToolCursor, int32_t otherToolCursor, bool fileLoaded);

// ---- the palettes' settings

struct SPaletteSettings
{
    bool navigatorForced = false;
    sSize navigatorSize{32, 32};
    bool counterRotate = false;
    bool listDblClickEdits = false; // OptionListDblClick
    int32_t pickerKind = 0;         // 0 area, 1 sliders, 2 hue ring with area, 3 with sliders
    int32_t pickerSpace = 0;        // TColorPickerSpace
    bool sliderColorChange = true;  // not rgbPalBarFixed
    // TListViewType values; none keeps the list's own.
    std::optional<int32_t> swatchListType, brushListType, layerListType, maskListType;
    int32_t eventCapacity = 5;
    float loupeMagnification = 0.5f;
    bool loupeGrid = true;
};

// The navigator's size limits (those of its size dialog).
inline constexpr int32_t kNavigatorSizeMin = 16, kNavigatorSizeMax = 256;
inline constexpr int32_t kEventCapacityMax = 50;

// A forced size counts only when both sides lie in the navigator's range.
bool navigatorForcedOf(TSizeShort stored);
// 1, 2, 4, 8 give their reciprocal; anything else the default 0.5 (200 %).
float loupeMagnificationOf(int32_t stored);
int32_t storedLoupeMagnification(float magnification);
// Negative: 5; above 50: 50.
int32_t eventCapacityOf(int32_t stored);
// The kind (bits 16-22) outside 0..3 gives 0; a space outside spaceMask gives the lowest space
// in it (spaceMask bit n for space n).
void colorSamplerOf(int32_t stored, uint32_t spaceMask, int32_t &kind, int32_t &space);
int32_t storedColorSampler(int32_t kind, int32_t space);

SPaletteSettings readPaletteSettings(const CAppProfile &p, uint32_t spaceMask = 0x1FF);
void writePaletteSettings(const SPaletteSettings &s, CAppProfile &p);

// ---- the layout

// The eleven views in the order the layout searches them.
enum TDockViewIndex : int
{
    dviOption,
    dviNavigator,
    dviInfomation,
    dviColor,
    dviSwatch,
    dviPenMtd,
    dviLayer,
    dviMask,
    dviEvent,
    dviLoupe,
    dviQZ5Option,
};
// The profile field of a view (by field: the profile's own list has another order).
TDockFloatViewParam &viewParamOf(CAppProfile &p, int view);
const TDockFloatViewParam &viewParamOf(const CAppProfile &p, int view);

bool isValidViewParam(const TDockFloatViewParam &param);
// The first view, in search order, whose record names this place; -1 for none.
int findViewOfParam(const CAppProfile &p, int form, int pane, int index);

// A saved layout as it will be rebuilt: the windows with panes, each pane's views in tab order.
struct SDockPanePlan
{
    std::vector<int> views;
    int32_t activeIndex = -1;
    bool collapsed = false;
};
struct SDockFormPlan
{
    int savedIndex = 0;
    TDockFloatFormParam form;
    std::vector<SDockPanePlan> panes;
};
// The plan of the stored layout, or none when it cannot be used as a whole: no palette window
// stored, a view record invalid, a pane record for another window or pane than its place, a view
// count outside 1..11, or a place no view claims. Views no pane names are not in the plan.
std::optional<std::vector<SDockFormPlan>> planDockLayout(const CAppProfile &p);

// The default layout: the six windows' views (first displayed) and their places. Sizes are
// window sizes, frame included.
inline constexpr int kDefaultFormCount = 6;
const std::array<std::vector<int>, kDefaultFormCount> &defaultLayoutViews();
// Windows 1-4 flush with the client's right edge, stacked from its top, window 4 reaching down to
// its bottom; windows 5 and 6 stacked from the top, ending just left of the leftmost of 1-4.
// sizes: the windows' sizes as their contents make them.
std::array<QRect, kDefaultFormCount>
defaultLayoutRects(const QRect &client, const std::array<QSize, kDefaultFormCount> &sizes);

// Where the default layout goes: the main window's client area as far as it lies on the screen's
// available area; the whole available area when none of the client does (a main window off the
// screen). An empty available area leaves the client as it is.
QRect defaultLayoutArea(const QRect &client, const QRect &available);

// The default layout's places in one area: the tool window at its top-left, the six windows by
// defaultLayoutRects from their natural sizes (window 4 then reaches down to the area's bottom).
struct SDefaultPlacement
{
    QRect area;
    QPoint tool;
    std::array<QSize, kDefaultFormCount> sizes;
    std::array<QRect, kDefaultFormCount> rects;
};
SDefaultPlacement placeDefaultLayout(const QRect &area,
                                     const std::array<QSize, kDefaultFormCount> &sizes);

// Whether a stored layout was made for screens that are not there any more: a window it shows
// (the tool window included) lies wholly outside the available area of every screen. A window
// only partly outside is brought onto the screen instead; one stored without a size is not
// looked at. No screens: it fits.
bool layoutOffTheScreens(const CAppProfile &p, const std::vector<SDockFormPlan> &plan,
                         const std::vector<QRect> &available);
