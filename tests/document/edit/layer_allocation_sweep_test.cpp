// The operations on whole layers (turns and flips of the image, of every or every visible layer
// and of one layer, with and without the selection; the merges; the copies of a selection; the
// end of a free transform; the pastes; the moves of layers and of the selection; what the layer
// and mask lists and their keys do) and the undo and redo of each, with every allocation they
// make failing in turn: each ends whole or leaves the document, its histories and its recording
// as they were, and says so. None lets a shortage out: the lists, the tool window's keys and the
// window call them outside any command runner.
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_move.h"
#include "document/edit/layer_merge.h"
#include "document/edit/pasting.h"
#include "document/selection/selection_ops.h"
#include "document/transform/transform_driving.h"
#include "document/transform/transform_rig.h"
#include "support/live_replay.h"
#include "support/operation_sweep.h"
#include "support/random_short_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named: the test sources are compiled together, and their unnamed namespaces with them.
namespace layer_allocation_sweep {

using enum udCmdName;
using operation_sweep::SOperation;

// The merge rule the menus use.
constexpr uint32_t kMergeVersion = 0x30003;

// A free transform of the active layer inside the selection, turned and scaled down, pending.
bool startTransform(SweepDocument &d)
{
    if (!doLayerTransform(d.paper()))
        return false;
    d.paper().FFreeTransformer->changeTransformParam(kTransRotate, 0, 0, 0.4f);
    d.paper().FFreeTransformer->changeTransformParam(kTransHandle, 60, 60, 0);
    return true;
}

// The same of the whole active layer, the selection deleted first.
bool startWholeLayerTransform(SweepDocument &d)
{
    return eventSelectDelete(d.paper(), d.flow(), d.paper().ActiveLayer(), false) &&
           startTransform(d);
}

// The image and its layers turned over (flipped or half turned), all of them or none.
const SOperation kTurnedOver[] = {
    {"image half turned", [](SweepDocument &d) { return EventEdit180(d.paper(), d.flow(), true); }},
    {"image flipped across",
     [](SweepDocument &d) { return EventEditMirror(d.paper(), d.flow(), true); }},
    {"image upside down",
     [](SweepDocument &d) { return EventEditUpsideDown(d.paper(), d.flow(), true); }},
    {"visible layers half turned",
     [](SweepDocument &d) { return EventEdit180(d.paper(), d.flow(), false); }},
    {"visible layers flipped across",
     [](SweepDocument &d) {
         return eventVisLayerCmd(d.paper(), d.flow(), udcnCmdVisFlipLR, true);
     }},
    {"all layers upside down",
     [](SweepDocument &d) {
         return eventAllLayerCmd(d.paper(), d.flow(), udcnCmdVisFlipTB, true);
     }},
};

// The image turned by a quarter: a new paper size, with every layer.
const SOperation kQuarterTurns[] = {
    {"image turned right",
     [](SweepDocument &d) { return EventEditRotate(d.paper(), d.flow(), true, true); }},
    {"image turned left",
     [](SweepDocument &d) { return EventEditRotate(d.paper(), d.flow(), false, true); }},
};

// The end of a pending free transform: applied, or cancelled (which records no step of undo).
const SOperation kTransformEnd[] = {
    {"free transform committed", [](SweepDocument &d) { return doTransformEnd(d.paper(), true); },
     startTransform},
    {"free transform of the whole layer committed",
     [](SweepDocument &d) { return doTransformEnd(d.paper(), true); }, startWholeLayerTransform},
    {"free transform cancelled",
     [](SweepDocument &d) {
         doTransformEnd(d.paper(), false);
         return !d.paper().FFreeTransformer;
     },
     startTransform, 20, true},
};

// One layer turned or flipped, whole or inside the selection: the active layer (its work image
// grows with a quarter turn), and others, which the work image is bound to afterwards.
const SOperation kOneLayerTurns[] = {
    {"one layer turned right",
     [](SweepDocument &d) { return eventLayerRotate90(d.paper(), d.flow(), 1, true, true); }},
    {"one layer half turned",
     [](SweepDocument &d) { return eventLayerCmd(d.paper(), d.flow(), 1, udcnCmdRot180, true); }},
    {"one layer flipped across",
     [](SweepDocument &d) { return eventLayerCmd(d.paper(), d.flow(), 0, udcnCmdFlipLR, true); }},
    {"one layer upside down",
     [](SweepDocument &d) { return eventLayerCmd(d.paper(), d.flow(), 2, udcnCmdFlipTB, true); }},
    {"selection half turned",
     [](SweepDocument &d) { return eventLayerRot180(d.paper(), d.flow(), 1, true); }},
    {"selection flipped across",
     [](SweepDocument &d) { return eventLayerFlipLR(d.paper(), d.flow(), 0, true); }},
};

// The merges: down, of the visible layers, of all into one opaque layer, and of a clipping group.
const SOperation kMerges[] = {
    {"merge down",
     [](SweepDocument &d) {
         return eventLayerBindBelow(d.paper(), d.flow(), 1, kMergeVersion, true);
     }},
    {"merge visible",
     [](SweepDocument &d) {
         return eventBindLayerAll(d.paper(), d.flow(), 1, kMergeVersion, true);
     }},
    {"flatten",
     [](SweepDocument &d) {
         return eventBindLayerAll(d.paper(), d.flow(), 0, kMergeVersion, true);
     }},
    {"clipping group merged",
     [](SweepDocument &d) { return eventBindClippingGroup(d.paper(), 2, true); }},
};

// The copies of a selection: into a new mask, onto an empty one, added into another, and into
// the transparency of a layer.
const SOperation kMaskCopies[] = {
    {"mask duplicated",
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, 0, true); }},
    {"mask copied onto an empty one",
     [](SweepDocument &d) {
         return eventSelectBind(d.paper(), d.flow(), 1, 1, 0, eMaskAddType::matNew, true);
     },
     [](SweepDocument &d) { return eventSelectInsert(d.paper(), d.flow(), 1, 1, false); }},
    {"mask added into another",
     [](SweepDocument &d) {
         return eventSelectBind(d.paper(), d.flow(), 1, 0, 1, eMaskAddType::matAdd, true);
     },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, 0, false); }},
    {"mask copied into the layer's transparency",
     [](SweepDocument &d) { return eventSelectCopyLayerMask(d.paper(), d.flow(), 1, 0, true); }},
};

// The list of masks: an empty mask put in, and a mask taken out.
const SOperation kMaskList[] = {
    {"mask inserted",
     [](SweepDocument &d) { return eventSelectInsert(d.paper(), d.flow(), 1, 1, true); }},
    {"mask removed",
     [](SweepDocument &d) { return eventSelectRemove(d.paper(), d.flow(), 1, 0, true); },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, 0, false); }},
    {"mask moved",
     [](SweepDocument &d) { return eventSelectMove(d.paper(), d.flow(), 1, 1, 0, true); },
     [](SweepDocument &d) { return eventSelectInsert(d.paper(), d.flow(), 1, 1, false); }},
    // Back to the mask that selects, whose outline is made anew.
    {"mask made current",
     [](SweepDocument &d) { return eventSelectActivate(d.paper(), d.flow(), 1, 0, true); },
     [](SweepDocument &d) {
         return eventSelectInsert(d.paper(), d.flow(), 1, 1, false) &&
                eventSelectActivate(d.paper(), d.flow(), 1, 1, false);
     }},
};

// The selection's presses on another mask in the list (Ctrl, Shift, Alt, Shift+Alt) and the
// bind menu: the other mask combined into the current one.
const SOperation kMaskBinds[] = {
    {"mask taken away from another",
     [](SweepDocument &d) {
         return eventSelectBind(d.paper(), d.flow(), 1, 0, 1, eMaskAddType::matSub, true);
     },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, 0, false); }},
    {"mask multiplied into another",
     [](SweepDocument &d) {
         return eventSelectBind(d.paper(), d.flow(), 1, 0, 1, eMaskAddType::matAnd, true);
     },
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, 0, false); }},
};

// Layer 2 made a member of a group headed by layer 1 (the active one).
bool makeGroup(SweepDocument &d)
{
    return eventLayerGroup(d.paper(), d.flow(), 2, true, false);
}

// The layer list's drags and the tool window's up and down keys, its new layer, delete and
// duplicate, and the name typed into it: on the active layer and on another.
const SOperation kLayerList[] = {
    {"layer moved to the top",
     [](SweepDocument &d) { return EventLayerInsert(d.paper(), d.flow(), 0, 2, true); }},
    {"active layer moved down",
     [](SweepDocument &d) { return EventLayerInsert(d.paper(), d.flow(), 1, 0, true); }},
    {"group moved to the bottom",
     [](SweepDocument &d) { return eventLayerGroupInsert(d.paper(), d.flow(), 1, 2, 0, true); },
     makeGroup},
    {"layer moved into a group",
     [](SweepDocument &d) { return eventLayerGroupInsert(d.paper(), d.flow(), 0, 1, 3, true); },
     makeGroup},
    {"active layer deleted",
     [](SweepDocument &d) { return EventLayerDelete(d.paper(), d.flow(), 1, true); }},
    {"layer under the active one deleted",
     [](SweepDocument &d) { return EventLayerDelete(d.paper(), d.flow(), 0, true); }},
    {"active layer duplicated",
     [](SweepDocument &d) { return eventLayerCopy(d.paper(), d.flow(), 1, true); }},
    {"top layer duplicated",
     [](SweepDocument &d) { return eventLayerCopy(d.paper(), d.flow(), 2, true); }},
    {"layer added",
     [](SweepDocument &d) { return eventLayerAdd(d.paper(), d.flow(), TLayerMode(0), true); }},
    {"layer added filled under the active one",
     [](SweepDocument &d) {
         return eventLayerAddEx(d.paper(), d.flow(), 1, 40, 30, TLayerMode(3), 200, 0x80336699u,
                                QString(), true, true);
     }},
    {"layer renamed",
     [](SweepDocument &d) {
         return eventLayerName(d.paper(), d.flow(), 0, QStringLiteral("下塗り"), true);
     }},
    // Their record keeps every layer's visibility, a list of its own.
    {"only the active layer shown",
     [](SweepDocument &d) { return eventLayerVisOnly(d.paper(), 1, true); }},
    {"every layer hidden",
     [](SweepDocument &d) { return eventLayerVisAll(d.paper(), 1, false, true); }},
};

// One layer's attributes, as the layer list and the tool window set them: on the active layer
// and on others. (Not the dither: a dithering layer composes other noise each time.)
const SOperation kAttributes[] = {
    {"layer hidden",
     [](SweepDocument &d) { return EventLayerVisible(d.paper(), 1, false, true); }},
    {"opacity", [](SweepDocument &d) { return EventLayerTrans(d.paper(), 0, 90, true); }},
    {"blend mode",
     [](SweepDocument &d) { return EventLayerMode(d.paper(), 2, TLayerMode(5), true); }},
    {"transparency protected",
     [](SweepDocument &d) { return eventLayerMaskProtected(d.paper(), 1, 1, true); }},
};

// Every layer flagged as clipped to the one below, the bottom one too, as a file may hold them:
// the bottom layer has nothing to clip to, so releasing the group clears its flag first and then
// frees the two above it.
bool flagTheBottomClipped(SweepDocument &d)
{
    d.paper().getLayerData(0)->underLyrClip = true;
    d.paper().getLayerData(1)->underLyrClip = true;
    UpdateVRAM(d.paper(), true, true);
    return true;
}

// A layer put into the group of the one above it, and taken out of it. The group's levels
// change before its packet is written: the withdraw guard and the packet's tables are had
// without leaving the operation, or a shortage there left the levels changed with no record;
// a shortage redrawing the layer afterwards left the operation done with no word. A clipping
// group released, and one whose bottom layer is flagged: that flag is cleared before the
// release's packet is written, with the same hazard. A group deleted (the head with its members,
// and the head alone, its members kept) and a layer clipped: their withdraw guard was had
// outside the operation's care, and the redraw after the change could leave it unsaid. Two
// layers linked: their withdraw guard too.
const SOperation kGroups[] = {
    {"layer put into a group",
     [](SweepDocument &d) { return eventLayerGroup(d.paper(), d.flow(), 2, true, true); }},
    {"layer taken out of its group",
     [](SweepDocument &d) { return eventLayerGroup(d.paper(), d.flow(), 2, false, true); },
     makeGroup},
    {"clipping group released",
     [](SweepDocument &d) { return eventReleaseClippingGroup(d.paper(), 2, true); }},
    {"clipping group of a flagged bottom layer released",
     [](SweepDocument &d) { return eventReleaseClippingGroup(d.paper(), 1, true); },
     flagTheBottomClipped},
    {"group deleted with its members",
     [](SweepDocument &d) { return eventGroupDelLayers(d.paper(), d.flow(), 1, 2, true); },
     makeGroup},
    {"group head deleted, its members kept",
     [](SweepDocument &d) { return eventLayerGroupDelete(d.paper(), d.flow(), 1, true); },
     makeGroup},
    {"layer clipped to the one below",
     [](SweepDocument &d) { return eventLayerClipping(d.paper(), 2, true); }},
    {"layers linked",
     [](SweepDocument &d) { return eventLayerLink(d.paper(), 1, 2, true); }},
};

// The active layer, which reaches past the page, trimmed to it.
const SOperation kTrim[] = {
    {"layer trimmed to the page",
     [](SweepDocument &d) { return eventLayerCutOutside(d.paper(), d.flow(), 1, true); }},
};

// A picture pasted as a new layer, and into a layer: the active one, whose pixels the work image
// holds, and another.
bool picturePainted(SweepDocument &)
{
    return sweepPastedPicture().width() == 50;
}

const SOperation kPaste[] = {
    {"paste as a new layer",
     [](SweepDocument &d) {
         const QString name = QStringLiteral("貼り付け");
         return eventPasteNewLayer(d.paper(), d.flow(), sweepPastedPicture(), nullptr, &name, true);
     },
     picturePainted},
    {"paste into the active layer",
     [](SweepDocument &d) {
         return eventLayerPaste(d.paper(), d.flow(), 1, sweepPastedPicture(), nullptr, nullptr, true);
     },
     picturePainted},
    {"paste into another layer",
     [](SweepDocument &d) {
         return eventLayerPaste(d.paper(), d.flow(), 0, sweepPastedPicture(), nullptr, nullptr, true);
     },
     picturePainted},
    // Cleared with a step of undo: the copy has to commit the blocks it writes.
    {"paste into a cleared layer",
     [](SweepDocument &d) {
         return eventLayerPaste(d.paper(), d.flow(), 1, sweepPastedPicture(), nullptr, nullptr,
                                true);
     },
     [](SweepDocument &d) {
         return picturePainted(d) && EventLayerClear(d.paper(), d.flow(), 1, true);
     }},
};

// The bottom and the middle layer linked.
bool linkTwo(SweepDocument &d)
{
    CLayerMngr &lm = d.paper().layerMngr();
    return lm.setLinkIndex(0, 1) && lm.setLinkIndex(1, 1);
}

// Layer 2 a member of a group headed by layer 1, as a file opened makes it: the layers know their
// levels, the group table is not built yet.
bool groupAsOpened(SweepDocument &d)
{
    CLayerData *member = d.paper().getLayerData(2);
    return member && member->setGroupLevel(1) == 1;
}

// The moves that grow a layer (the middle one, which the work image holds, grown downwards past
// its image; alone and heading a group), those that only shift, and the selection moved alone.
// A group is known as one without memory: a shortage while building the group table moved the
// head alone, or refused the group's move without a word.
const SOperation kMoves[] = {
    {"active layer moved and grown",
     [](SweepDocument &d) { return eventLayerMove(d.paper(), d.flow(), 1, -10, 5, true); }},
    {"group moved and grown",
     [](SweepDocument &d) { return eventLayerMove(d.paper(), d.flow(), 1, -10, 5, true); },
     makeGroup},
    {"group of an opened file moved and grown",
     [](SweepDocument &d) { return eventLayerMove(d.paper(), d.flow(), 1, -10, 5, true); },
     groupAsOpened},
    {"layer moved as a group of one",
     [](SweepDocument &d) {
         return eventLayerGroupMove(d.paper(), d.flow(), 1, 1, {-10, 5}, true);
     }},
    {"layer moved and grown with the selection",
     [](SweepDocument &d) {
         return eventLayerSelectMove(d.paper(), d.flow(), 1, 0, {-10, 5}, true);
     }},
    {"linked layers moved",
     [](SweepDocument &d) { return eventLayerMove(d.paper(), d.flow(), 0, 6, -4, true); },
     linkTwo},
    {"layer shifted with the selection",
     [](SweepDocument &d) {
         return eventLayerSelectMove(d.paper(), d.flow(), 1, 0, {-10, 0}, true);
     }},
    {"selection moved",
     [](SweepDocument &d) { return eventMoveActiveMask(d.paper(), {7, -3}, true); }},
};

std::string nameOf(const testing::TestParamInfo<const SOperation *> &info)
{
    return operation_sweep::caseName(info.param->name);
}

template <size_t N> auto casesOf(const SOperation (&table)[N])
{
    std::vector<const SOperation *> out;
    for (const SOperation &c : table)
        out.push_back(&c);
    return testing::ValuesIn(out);
}

class LayerOutOfMemorySweep : public testing::TestWithParam<const SOperation *>
{
  protected:
    LiveReplayApp app;
};

// A shortage leaving an operation would end the program where a list or a key ran it: none is
// counted as caught.
TEST_P(LayerOutOfMemorySweep, FailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepChange(*GetParam());
}

TEST_P(LayerOutOfMemorySweep, UndoAndRedoFailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepUndoAndRedo(*GetParam());
}

INSTANTIATE_TEST_SUITE_P(TurnedOver, LayerOutOfMemorySweep, casesOf(kTurnedOver), nameOf);
INSTANTIATE_TEST_SUITE_P(QuarterTurns, LayerOutOfMemorySweep, casesOf(kQuarterTurns), nameOf);
INSTANTIATE_TEST_SUITE_P(OneLayerTurns, LayerOutOfMemorySweep, casesOf(kOneLayerTurns), nameOf);
INSTANTIATE_TEST_SUITE_P(Merges, LayerOutOfMemorySweep, casesOf(kMerges), nameOf);
INSTANTIATE_TEST_SUITE_P(MaskCopies, LayerOutOfMemorySweep, casesOf(kMaskCopies), nameOf);
INSTANTIATE_TEST_SUITE_P(MaskList, LayerOutOfMemorySweep, casesOf(kMaskList), nameOf);
INSTANTIATE_TEST_SUITE_P(MaskBinds, LayerOutOfMemorySweep, casesOf(kMaskBinds), nameOf);
INSTANTIATE_TEST_SUITE_P(LayerList, LayerOutOfMemorySweep, casesOf(kLayerList), nameOf);
INSTANTIATE_TEST_SUITE_P(Attributes, LayerOutOfMemorySweep, casesOf(kAttributes), nameOf);
INSTANTIATE_TEST_SUITE_P(Groups, LayerOutOfMemorySweep, casesOf(kGroups), nameOf);
INSTANTIATE_TEST_SUITE_P(Trim, LayerOutOfMemorySweep, casesOf(kTrim), nameOf);
INSTANTIATE_TEST_SUITE_P(Paste, LayerOutOfMemorySweep, casesOf(kPaste), nameOf);

class LastingOutOfMemorySweep : public LayerOutOfMemorySweep
{
};

// Memory that stays short from some allocation to the end. An attribute's record of undo is
// refused with the rest: the attribute is set (its record lost) or not, never the record lost
// without it. A new layer has the work image grown for it before its record stands, or the step
// is refused whole: grown only when the new layer was made active, memory that stayed short left
// the work image holding the layer it held under that layer's old index, which now names the new
// layer, and the next stroke there would start from the other layer's pixels.
TEST_P(LastingOutOfMemorySweep, LastingFailuresLeaveTheDocumentWholeAndSaySo)
{
    const SOperation &c = *GetParam();
    const SSweepCounts counts = operation_sweep::sweepOperation(
        c, operation_sweep::eStep::change, false, allocation_failure::eFailMode::fromThenOn);
    printSweep(std::string(c.name) + ", lasting", counts);
    EXPECT_GT(counts.failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Attributes, LastingOutOfMemorySweep, casesOf(kAttributes), nameOf);
INSTANTIATE_TEST_SUITE_P(Groups, LastingOutOfMemorySweep, casesOf(kGroups), nameOf);
// A paste into a layer has every block it writes before its record of undo: refused, it leaves
// the layer and its history as they were. Its record stocked first, memory that stayed short
// then took the history with the refused record and refused the copy too.
INSTANTIATE_TEST_SUITE_P(Paste, LastingOutOfMemorySweep, casesOf(kPaste), nameOf);

class MoveOutOfMemorySweep : public LayerOutOfMemorySweep
{
};

// A move whose layers, event or work image cannot be had is refused whole; once it stands, the
// thumbnails, the ants, the display and the work image's load that run short are drawn later,
// with the warning, and nothing leaves it.
TEST_P(MoveOutOfMemorySweep, FailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepChange(*GetParam());
}

// The undo of a grown move gives the layer its smaller image back and the redo the grown one: the
// work image is fitted to them, its new image had before the step changes anything, or the step is
// refused whole. A shortage while fitting it afterwards left it of the size before the step.
TEST_P(MoveOutOfMemorySweep, UndoAndRedoFailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepUndoAndRedo(*GetParam());
}

INSTANTIATE_TEST_SUITE_P(, MoveOutOfMemorySweep, casesOf(kMoves), nameOf);

// The work image fitted to the narrow bottom layer, as a stroke on it leaves it, after the step.
bool fitWorkToTheBottomLayer(SweepDocument &d)
{
    return EventLayerActive(d.paper(), d.flow(), 0) &&
           d.flow()->fitToLayer(0, *d.paper().getLayerData(0)->imageTC);
}

// Steps whose undo or redo binds the work image, fitted since to a narrower layer, to the wide
// middle one: put back in the list, or made active by the undo of its attribute.
const SOperation kWorkGrowingSteps[] = {
    {"wide active layer deleted",
     [](SweepDocument &d) {
         return EventLayerDelete(d.paper(), d.flow(), 1, true) && fitWorkToTheBottomLayer(d);
     }},
    {"wide layer's opacity",
     [](SweepDocument &d) {
         return EventLayerTrans(d.paper(), 1, 90, true) && fitWorkToTheBottomLayer(d);
     }},
};

class WorkGrowingUndoOutOfMemorySweep : public LayerOutOfMemorySweep
{
};

// The work image grows to hold the wider layer the step binds it to, its new image had before
// the step changes anything, or the step is refused whole. Grown afterwards, a shortage left it
// narrower than its layer and still taken for it.
TEST_P(WorkGrowingUndoOutOfMemorySweep, UndoAndRedoFailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepUndoAndRedo(*GetParam());
}

INSTANTIATE_TEST_SUITE_P(, WorkGrowingUndoOutOfMemorySweep, casesOf(kWorkGrowingSteps), nameOf);

// A layer added or duplicated below the one the work image holds, and larger than the work image
// (fitted to the narrow top layer for the duplicate).
const SOperation kWorkGrowingAdds[] = {
    {"layer added under the held one, taller than the work image",
     [](SweepDocument &d) {
         return eventLayerAddEx(d.paper(), d.flow(), 0, 40, 90, TLayerMode(0), 255, 0x80336699u,
                                QString(), true, true);
     }},
    {"wide layer duplicated under the held one",
     [](SweepDocument &d) { return eventLayerCopy(d.paper(), d.flow(), 1, true); },
     [](SweepDocument &d) {
         return EventLayerActive(d.paper(), d.flow(), 2) &&
                d.flow()->fitToLayer(2, *d.paper().getLayerData(2)->imageTC);
     }},
};

INSTANTIATE_TEST_SUITE_P(WorkGrowingAdds, LayerOutOfMemorySweep, casesOf(kWorkGrowingAdds),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(WorkGrowingAdds, LastingOutOfMemorySweep, casesOf(kWorkGrowingAdds),
                         nameOf);

// Merges whose layer is wider than the work image, fitted to the narrow bottom layer: the work
// image is grown for the merged layer before the merge stands, or the merge is refused whole.
// Grown only when the merged layer was made active, a shortage there left it narrower than the
// layer it is taken for, unsaid.
const SOperation kWorkGrowingMerges[] = {
    {"visible layers merged over the narrow work image",
     [](SweepDocument &d) {
         return eventBindLayerAll(d.paper(), d.flow(), 0, kMergeVersion, true);
     },
     fitWorkToTheBottomLayer},
    {"wide layer merged down into the narrow one held",
     [](SweepDocument &d) {
         return eventLayerBindBelow(d.paper(), d.flow(), 1, kMergeVersion, true);
     },
     fitWorkToTheBottomLayer},
};

INSTANTIATE_TEST_SUITE_P(WorkGrowingMerges, LayerOutOfMemorySweep, casesOf(kWorkGrowingMerges),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(WorkGrowingMerges, LastingOutOfMemorySweep, casesOf(kWorkGrowingMerges),
                         nameOf);

class TransformEndOutOfMemorySweep : public LayerOutOfMemorySweep
{
};

// A commit short of memory keeps the transform pending as it was, a cancel keeps it with the
// lifted pixels; past the point of no return only what is drawn waits. The window ends a
// transform from its keys and its tool window, outside the command runner: nothing may leave.
TEST_P(TransformEndOutOfMemorySweep, FailuresLeaveTheDocumentWholeAndSaySo)
{
    operation_sweep::sweepChange(*GetParam(), false);
}

TEST_P(TransformEndOutOfMemorySweep, UndoAndRedoFailuresLeaveTheDocumentWholeAndSaySo)
{
    const SOperation &c = *GetParam();
    if (c.noUndo)
        GTEST_SKIP() << "no step of undo";
    operation_sweep::sweepUndoAndRedo(c);
}

INSTANTIATE_TEST_SUITE_P(, TransformEndOutOfMemorySweep, casesOf(kTransformEnd), nameOf);

// A commit refused for memory keeps the transform pending; the person cancels it, and the cancel
// draws the layer's thumbnail over the whole layer and the ants again from the restored document.
// After earlier steps left the thumbnail drawn only in part and the ants unmade, the document is
// as before and only that drawing differs, each part as a redraw from the document makes it: the
// random sessions short of memory take this as the step not done.
TEST(TransformCancelShortOfMemory, DrawsTheLayerAndTheSelectionAfreshOverWhatEarlierStepsLeft)
{
    const CHeadlessPaperApp app;
    CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
    for (const bool wholeLayer : {false, true}) {
        SCOPED_TRACE(wholeLayer ? "whole layer" : "inside the selection");
        auto d = makeSweepDocument();
        ASSERT_TRUE(d);
        TPaper &p = d->paper();
        if (wholeLayer) {
            ASSERT_TRUE(eventSelectDelete(p, d->flow(), p.ActiveLayer(), false));
        }
        // The thumbnail as a refresh of a part left it, the ants as a shortage left them.
        CLayerData &ld = *p.getActiveLayerData();
        ASSERT_TRUE(ld.previewTC && ld.previewTC->isEnable());
        ld.previewTC->PixelFill(0x11111111);
        p.maskMngr().deleteAnts();
        const std::string before = d->state();
        ASSERT_TRUE(startTransform(*d));
        doTransformKeyMove(p, {5, -3});
        allocation_failure::arm(1, allocation_failure::eFailMode::fromThenOn);
        const bool applied = doTransformEnd(p, true);
        allocation_failure::disarm();
        flushMemoryWarning();
        EXPECT_EQ(messages.warnings.size(), 1);
        messages.clear();
        ASSERT_FALSE(applied);
        ASSERT_TRUE(p.FFreeTransformer) << "a refused commit keeps the transform pending";
        doTransformEnd(p, false);
        ASSERT_FALSE(p.FFreeTransformer);
        const std::string now = d->state();
        EXPECT_EQ(state_ends::withoutDrawing(now), state_ends::withoutDrawing(before));
        EXPECT_NE(ld.previewTC->getColor(0, 0), 0x11111111u) << "the thumbnail drawn again";
        EXPECT_EQ(p.maskMngr().hasAnts(), !wholeLayer) << "the ants made again";
        // Drawn afresh: every thumbnail and the display from the document, the ants again.
        for (int32_t i = 0; i < p.getLayerCount(); ++i)
            p.getLayerData(i)->updatePreview();
        p.maskMngr().updatePreviewAll();
        UpdateVRAM(p, true, true);
        updateAnts(p, p.bEnbMask, p.bVisMask);
        EXPECT_TRUE(random_session::detail::beforeDrawnAfresh(before, now, d->state()))
            << "before:\n" << before << "now:\n" << now;
    }
}

// A lift refused for memory has changed nothing the person sees: the layer, the selection and its
// ants stay exactly as they were (the ants are not drawn again, which short of memory would only
// lose them), with one warning. Every allocation of the lift fails in turn, once and from then on.
TEST(TransformLiftShortOfMemory, ARefusedLiftLeavesTheLayerTheSelectionAndItsAntsAsTheyWere)
{
    using allocation_failure::eFailMode;
    const CHeadlessPaperApp app;
    CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
    const struct
    {
        const char *name;
        bool (*start)(TPaper &);
    } lifts[] = {{"layer inside the selection", doLayerTransform},
                 {"selection", doSelectTransform}};
    for (const auto &lift : lifts)
        for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn}) {
            SCOPED_TRACE(std::string(lift.name) +
                         (mode == eFailMode::once ? ", once" : ", from then on"));
            int64_t allocations = 0;
            {
                auto d = makeSweepDocument();
                ASSERT_TRUE(d);
                ASSERT_TRUE(d->paper().maskMngr().hasAnts());
                allocation_failure::arm(0);
                ASSERT_TRUE(lift.start(d->paper()));
                allocations = allocation_failure::disarm().allocations;
            }
            ASSERT_GT(allocations, 0);
            int refused = 0;
            for (int64_t n = 1; n <= allocations; ++n) {
                SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                             std::to_string(allocations));
                auto d = makeSweepDocument();
                ASSERT_TRUE(d);
                TPaper &p = d->paper();
                const std::string before = d->state();
                messages.clear();
                allocation_failure::arm(n, mode);
                bool started = false, lastNet = false;
                try {
                    started = lift.start(p);
                } catch (const std::bad_alloc &) {
                    // Before the tool is made: the window's last net warns.
                    lastNet = true;
                }
                const bool failed = allocation_failure::disarm().injected > 0;
                if (lastNet)
                    showMemoryWarning(literalText(kNotDoneMemoryMessage));
                flushMemoryWarning();
                if (started) {
                    ASSERT_TRUE(p.FFreeTransformer);
                    doTransformEnd(p, false);
                    ASSERT_FALSE(p.FFreeTransformer);
                    const std::string now = state_ends::withoutDrawing(d->state());
                    EXPECT_TRUE(now == state_ends::withoutDrawing(before))
                        << allocation_sweep::firstDifference(now,
                                                             state_ends::withoutDrawing(before));
                    continue;
                }
                ASSERT_TRUE(failed);
                ++refused;
                EXPECT_FALSE(p.FFreeTransformer);
                const std::string now = d->state();
                EXPECT_TRUE(now == before) << allocation_sweep::firstDifference(now, before);
                EXPECT_TRUE(p.maskMngr().hasAnts()) << "the ants of the selection kept";
                EXPECT_EQ(messages.warnings.size(), 1)
                    << messages.warnings.join(" / ").toStdString();
            }
            EXPECT_GT(refused, 0);
        }
}

// The frame's outline is drawn on this thread whatever its length. Handed to a pool of threads
// (as the painter's raster engine hands the spans of a long line), each part asks for memory, and
// one refused unwinds the drawing under the parts still running: a frame across the window then
// made more allocations than a small one, and failing those crashed or wrote over freed memory.
TEST(TransformFrameShortOfMemory, AFrameOfAnySizeIsDrawnWithTheSameAllocations)
{
    const auto allocationsOf = [](const sRect &painted) -> int64_t {
        HeadlessDocument doc;
        if (!doc.paper || !transform_rig::startPaper(*doc.paper, {600, 600}))
            return -1;
        transform_rig::paintPattern(*doc.paper, 0, painted);
        if (!doLayerTransform(*doc.paper))
            return -1;
        TMTC surface(700, 700);
        surface.PixelFill(0xFF336699u);
        allocation_failure::arm(0);
        doc.paper->FFreeTransformer->drawDc(&surface);
        const int64_t n = allocation_failure::disarm().allocations;
        // XOR: drawn again, the surface is as it was.
        doc.paper->FFreeTransformer->drawDc(&surface);
        for (int32_t y = 0; y < surface.height(); ++y)
            for (int32_t x = 0; x < surface.width(); ++x)
                if (surface.getColor(x, y) != 0xFF336699u)
                    return -2;
        return n;
    };
    const int64_t small = allocationsOf({290, 290, 300, 300});
    const int64_t large = allocationsOf({5, 5, 595, 595});
    ASSERT_GE(small, 0);
    EXPECT_EQ(large, small);
}

} // namespace layer_allocation_sweep
