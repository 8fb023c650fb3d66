// The selection commands a menu, a key, a click or a drag runs (select all, select none, the
// selection inverted, a rectangle, a polygon or an ellipse selected, the selection grown by a pixel
// or by a width, a selection made from a layer or from a colour range, the magic wand, the fill,
// the start of a free transform of the layer), with every allocation they make failing in turn:
// each ends whole or leaves the document, its histories and its recording as they were, and says
// that memory ran short. A shortage that leaves one is caught by the menu's command runner or the
// window's event dispatch, which say so.
#include "document/edit/layer_list_ops.h"
#include "document/selection/colour_range.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/seed_fill_ops.h"
#include "document/selection/selection_grow.h"
#include "document/selection/selection_ops.h"
#include "document/transform/select_transform.h"
#include "document/transform/transform_driving.h"
#include "support/live_replay.h"
#include "support/operation_sweep.h"

#include <gtest/gtest.h>

#include <vector>

// Named: the test sources are compiled together, and their unnamed namespaces with them.
namespace selection_allocation_sweep {

using operation_sweep::SOperation;

// A point inside the sweep document's selection, on pixels of the active layer.
constexpr sPos kInside{30, 20};

// The active layer's image reaching 30 pixels past the paper's left edge: the fill makes the layer
// anew at its size (the copy of the layer a fill past the left or top edge replaces it with).
bool pastTheLeftEdge(SweepDocument &d)
{
    d.paper().getLayerData(1)->viewPos = {30, 0};
    return d.paper().setFlow(*d.flow(), 1, true);
}

// The selection moved 40 pixels right, past the paper's right edge, which it then reaches past.
bool reachingPastTheRightEdge(SweepDocument &d)
{
    sRect r;
    return eventMoveActiveMask(d.paper(), {-40, 0}, true) &&
           !d.paper().maskMngr().getMaskRect(d.paper().getActiveMaskData(), r);
}

// The whole of the active layer selected, which reaches 30 pixels past the paper's right edge:
// the mask is larger than the paper.
bool largerThanThePaper(SweepDocument &d)
{
    return eventSelectAll(d.paper(), d.flow(), 1, true) && isActiveMaskExtend(d.paper());
}

const SOperation kSelections[] = {
    {"select all", [](SweepDocument &d) { return eventSelectAll(d.paper(), d.flow(), 1, true); }},
    // Its empty mask's thumbnail is made anew: one that memory refused was left blank, unsaid.
    {"select none",
     [](SweepDocument &d) { return eventSelectDelete(d.paper(), d.flow(), 1, true); }},
    {"selection inverted",
     [](SweepDocument &d) { return eventSelectInvert(d.paper(), d.flow(), 1, true); }},
    // A selection reaching past the paper is first made to cover it: that copy that memory
    // refused was a refusal without a word.
    {"selection reaching past the paper inverted",
     [](SweepDocument &d) { return eventSelectInvert(d.paper(), d.flow(), 1, true); },
     [](SweepDocument &d) { return reachingPastTheRightEdge(d); }},
    {"selection grown by a pixel",
     [](SweepDocument &d) { return eventSelectInflate2(d.paper(), d.flow(), 1, -1, true, true); }},
    {"selection shrunk by a pixel",
     [](SweepDocument &d) { return eventSelectInflate2(d.paper(), d.flow(), 1, -1, false, true); }},
    {"selection grown by a width",
     [](SweepDocument &d) { return growSelection(d.paper(), 1, -1, 3, 0, true); }},
    {"selection shrunk by a width",
     [](SweepDocument &d) { return shrinkSelection(d.paper(), 1, -1, 2, 0, true); }},
    {"selection from the layer's lightness",
     [](SweepDocument &d) {
         return eventSelectFromLayer(d.paper(), d.flow(), 1, 0, eMaskLayerConv::mlcValue,
                                     eMaskAddType::matNew, true);
     }},
    {"selection from the layer's transparency",
     [](SweepDocument &d) {
         return eventSelectFromLayer(d.paper(), d.flow(), 1, 0, eMaskLayerConv::mlcMask,
                                     eMaskAddType::matNew, true);
     }},
    {"selection from a colour range",
     [](SweepDocument &d) {
         const SPicCol everything{0xFF808080u, 1, 255, 0};
         SColorMask param;
         param.cnt = 1;
         return applyColorRange(d.paper(), d.flow(), 1, -1, param, {&everything, 1}, true);
     }},
    {"rectangle selected",
     [](SweepDocument &d) {
         return eventSelectRect(d.paper(), d.flow(), 1, {4.f, 5.f}, {40.f, 30.f},
                                eMaskAddType::matNew, true);
     }},
    {"polygon selected",
     [](SweepDocument &d) {
         const sFPos pts[] = {{3.f, 4.f}, {44.f, 9.f}, {20.f, 35.f}};
         return eventSelectPolygon(d.paper(), d.flow(), 1, pts, eMaskAddType::matNew, true);
     }},
    {"ellipse added to the selection",
     [](SweepDocument &d) {
         return eventSelectEllipse(d.paper(), d.flow(), 1, 1, {2.f, 3.f}, {41.f, 33.f},
                                   eMaskAddType::matAdd, true);
     }},
    {"ellipse taken from the selection",
     [](SweepDocument &d) {
         return eventSelectEllipse(d.paper(), d.flow(), 1, 1, {2.f, 3.f}, {41.f, 33.f},
                                   eMaskAddType::matSub, true);
     }},
    {"selection moved",
     [](SweepDocument &d) { return eventMoveActiveMask(d.paper(), {3, -2}, true); }},
    // Each switch answers its new state: refused, the state it had.
    {"selection disabled", [](SweepDocument &d) { return !eventMaskEnable(d.paper(), false, true); }},
    {"selection hidden", [](SweepDocument &d) { return !eventMaskVisible(d.paper(), false, true); }},
    // The mask list's own commands.
    {"mask added", [](SweepDocument &d) { return eventSelectInsert(d.paper(), d.flow(), 1, -1, true); }},
    {"mask duplicated",
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, -1, true); }},
    {"mask removed",
     [](SweepDocument &d) { return eventSelectRemove(d.paper(), d.flow(), 1, 0, true); },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, -1, true); }},
    {"mask made current",
     [](SweepDocument &d) { return eventSelectActivate(d.paper(), d.flow(), 1, 1, true); },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, -1, true); }},
    {"mask made current past the end of the list",
     [](SweepDocument &d) { return eventSelectActivate(d.paper(), d.flow(), 1, 1, true); }},
    {"mask moved in the list",
     [](SweepDocument &d) { return eventSelectMove(d.paper(), d.flow(), 1, 0, 1, true); },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, -1, true); }},
    {"masks combined",
     [](SweepDocument &d) {
         return eventSelectBind(d.paper(), d.flow(), 1, 0, 1, eMaskAddType::matSub, true);
     },
     [](SweepDocument &d) {
         return eventSelectDuplicate(d.paper(), d.flow(), 1, -1, true) &&
                eventSelectInflate2(d.paper(), d.flow(), 1, -1, false, true);
     }},
    {"mask renamed",
     [](SweepDocument &d) {
         return eventSelectName(d.paper(), d.flow(), 1, 0, QStringLiteral("選択の名前"), true);
     }},
    {"mask reaching past the paper cut to it",
     [](SweepDocument &d) { return eventSelectCutOutside(d.paper(), d.flow(), 1, -1, true); },
     [](SweepDocument &d) { return largerThanThePaper(d); }},
    {"mask into the layer's transparency",
     [](SweepDocument &d) { return eventSelectCopyLayerMask(d.paper(), d.flow(), 1, -1, true); }},
    {"magic wand",
     [](SweepDocument &d) {
         return eventMagicWand(d.paper(), d.flow(), 1, kInside, eMaskAddType::matNew, false, true);
     }},
    {"flood-fill wand",
     [](SweepDocument &d) {
         return eventMagicWand2(d.paper(), d.flow(), 1, kInside, eMaskAddType::matNew, true, true,
                                0, 20);
     }},
    {"fill",
     [](SweepDocument &d) {
         return eventSeedFill(d.paper(), d.flow(), 1, kInside, false, false, true);
     }},
    {"fill of a layer reaching past the paper's left edge",
     [](SweepDocument &d) {
         // The point in the layer's coordinates, kInside on the paper.
         return eventSeedFill(d.paper(), d.flow(), 1, {kInside.x + 30, kInside.y}, false, false,
                              true);
     },
     [](SweepDocument &d) { return pastTheLeftEdge(d); }},
    // The work image bound to the bottom layer by its turn: the fill of the active layer loads
    // that one into it before it paints, and a fill refused leaves it loaded so.
    {"fill of the layer active while the work image holds another",
     [](SweepDocument &d) {
         return eventFillAll(d.paper(), d.flow(), 1, 0xFF2060A0u, true, true);
     },
     [](SweepDocument &d) {
         return eventLayerRotate90(d.paper(), d.flow(), 0, true, false) &&
                d.flow()->layerIdx() == 0 && d.paper().ActiveLayer() == 1;
     }},
    {"layer split by the selection",
     [](SweepDocument &d) {
         return eventSelectSplitLayer(d.paper(), d.flow(), 1, -1, 0, false, true);
     },
     [](SweepDocument &d) {
         d.paper().bEnbMask = true;
         return true;
     }},
    // The same of a cleared layer: the fill has to commit the copy's blocks.
    {"fill of a cleared layer reaching past the paper's left edge",
     [](SweepDocument &d) {
         return eventSeedFill(d.paper(), d.flow(), 1, {kInside.x + 30, kInside.y}, false, false,
                              true);
     },
     [](SweepDocument &d) {
         return EventLayerClear(d.paper(), d.flow(), 1, false) && pastTheLeftEdge(d);
     }},
    // A fill refused takes its undo record back and keeps the step that was there to redo; into
    // a cleared layer, whose blocks it has to commit.
    {"fill of a cleared layer with a step to redo",
     [](SweepDocument &d) {
         return eventSeedFill(d.paper(), d.flow(), 1, kInside, false, false, true);
     },
     [](SweepDocument &d) {
         return EventLayerClear(d.paper(), d.flow(), 1, false) && eventLayerName(d.paper(), d.flow(), 1, QStringLiteral("塗り"), true) &&
                operation_sweep::undoOnce(d);
     }},
    // Text set into the selection: the text tool renders it into the work image's coverage,
    // which the selection takes (and which is cleared, taken or not).
    {"text selected",
     [](SweepDocument &d) {
         d.flow()->alpha().fillBox(3, 4, 25, 12, 255);
         return d.flow()->layerIdx() == 1 &&
                eventSelectText(d.paper(), d.flow(), 1, nullptr, true);
     }},
    // The selection's own free transform, turned and scaled down, applied.
    {"free transform of the selection applied",
     [](SweepDocument &d) { return doTransformEnd(d.paper(), true); },
     [](SweepDocument &d) {
         d.doc.owner.client = {0, 0};
         if (!doSelectTransform(d.paper()))
             return false;
         d.paper().FFreeTransformer->changeTransformParam(kTransRotate, 0, 0, 0.4f);
         d.paper().FFreeTransformer->changeTransformParam(kTransHandle, 60, 60, 0);
         return true;
     }},
    // Its frame is drawn on no window: Qt's thread pool, to which Qt hands parts of a large XOR,
    // does not survive one of Qt's own allocations failing there.
    {"free transform of the layer started",
     [](SweepDocument &d) { return doLayerTransform(d.paper()); },
     [](SweepDocument &d) {
         d.doc.owner.client = {0, 0};
         return true;
     },
     20, true},
};

std::string nameOf(const testing::TestParamInfo<const SOperation *> &info)
{
    return operation_sweep::caseName(info.param->name);
}

std::vector<const SOperation *> cases()
{
    std::vector<const SOperation *> out;
    for (const SOperation &c : kSelections)
        out.push_back(&c);
    return out;
}

class SelectionOutOfMemorySweep : public testing::TestWithParam<const SOperation *>
{
  protected:
    LiveReplayApp app;
};

TEST_P(SelectionOutOfMemorySweep, FailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepChange(*GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(, SelectionOutOfMemorySweep, testing::ValuesIn(cases()), nameOf);

} // namespace selection_allocation_sweep
