// Undo and redo of layer-structure and selection-mask operations, pushed directly on a small
// headless document the way the operations push them: every record brings back the exact state
// (the same layer and mask objects where it keeps them), refuses what it cannot apply without
// changing anything, and owns exactly the objects that are out of the document (a wrong rule shows
// as a leak or a double free under AddressSanitizer).
#include "document/undo/undo_stock.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "document/paper/layer_manager.h"
#include "document/undo/undo_structure.h"
#include "support/captured_messages.h"
#include "support/paper_fakes.h"
#include "undo_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using namespace undo_test;
using enum udCmdName;

// One layer as a test sees it. The defaulted comparison covers the object's address as well as its
// content, so a restore that puts back an equal copy differs from one that puts back the very same
// layer.
struct LayerSnap
{
    const CLayerData *obj;
    int32_t id;
    QString title;
    bool visible;
    bool clip;
    int32_t link;
    int32_t level;
    sPos viewPos;
    // The layer's pixels are copied out, so a snapshot stays valid after the layer is changed or
    // freed.
    std::vector<uint32_t> pixels;
    bool operator==(const LayerSnap &) const = default;
};

// Found by gtest through the argument's namespace, so it has to stay in the same namespace as
// LayerSnap. The pixels are folded into one order-dependent number to keep a failure message
// short; the comparison itself still uses the full vector.
void PrintTo(const LayerSnap &l, std::ostream *os)
{
    uint64_t sum = 0;
    for (uint32_t p : l.pixels)
        sum = sum * 31 + p;
    *os << "{" << l.obj << " id " << l.id << " " << l.title.toStdString() << " vis " << l.visible
        << " clip " << l.clip << " link " << l.link << " level " << l.level << " at " << l.viewPos.x
        << "," << l.viewPos.y << " pixels " << sum << "}";
}

// The mask counterpart of LayerSnap. Its values are samples on a grid, so a change that falls
// between the sampled points does not show.
struct MaskSnap
{
    const CMaskData *obj;
    int32_t id;
    QString title;
    sPos viewPos;
    std::vector<int32_t> values;
    bool operator==(const MaskSnap &) const = default;
};

struct DocSnap
{
    std::vector<LayerSnap> layers;
    std::vector<MaskSnap> masks;
    // The current indices take part when two whole DocSnaps are compared, but not when a test
    // compares just the layers or masks members.
    int32_t curLayer;
    int32_t curMask;
    bool operator==(const DocSnap &) const = default;
};

// A document of three 40 x 30 layers with different pixels (the middle one hidden) and two masks,
// the second holding a selection; undo limits 100 / 100 / 32.
class StructDoc
{
  public:
    // Leaves ok false as soon as a step fails, and the accessors below dereference without
    // checking, so a test has to assert ok before it touches the document.
    StructDoc()
    {
        ok = doc.paper && setupHeadlessPaper(paper(), {40, 30}, 0xFFFFFF, 3);
        if (!ok)
            return;
        um = paper().undoMngrEx();
        for (int32_t i = 0; i < lm().getLayerCount(); ++i) {
            CLayerData &ld = *lm().getLayer(i);
            // The fill moves by 5, 3 per layer and its colour goes 0xFF102030, 0xFF213141,
            // 0xFF324252, so two layers exchanged by mistake give different snapshots.
            ld.imageTC->fillImage({i * 5, i * 3, 9, 7}, 0xFF102030u + uint32_t(i) * 0x111111u);
            // With the middle layer hidden, showing all, showing one and flipping each change at
            // least one flag.
            ld.visible = i != 1;
        }
        const int32_t m = mm().insertMask(1);
        // The index is tested first, so getMask(m) is not reached when the insertion failed.
        ok = m == 1 && mm().getMask(0)->createMask(40, 30) && mm().getMask(m)->createMask(40, 30);
        if (ok)
            for (int32_t y = 4; y < 12; ++y)
                for (int32_t x = 6; x < 20; ++x)
                    *mm().getMask(m)->maskTC->seekPixelAddr(x, y, true) = uint8_t(x * 9 + y);
        // Mask 0 is made current while the operations work on mask 1, so activating mask 1 is a
        // real change.
        mm().setCurIndex(0);
    }

    TPaper &paper() { return *doc.paper; }
    CLayerMngr &lm() { return paper().layerMngr(); }
    CMaskMngr &mm() { return paper().maskMngr(); }
    CLayerData &layer(int32_t i) { return *lm().getLayer(i); }
    int32_t id(int32_t i) { return layer(i).uniqueID; }

    // A true result means the record has taken over what obj hands it; after false the caller
    // still owns it, which is why the operations below delete their raw pointers on that path.
    // Extras are moved in.
    bool push(udCmdName cn, int32_t n0, int32_t n1, int32_t n2, int32_t n3,
              const CUndoObj &obj = {}, SUndoExtras &&extras = {})
    {
        return pushUndo(paper(), obj, cn, n0, n1, n2, n3, std::move(extras));
    }
    // Through the layer list's undo dispatch, as the document undoes.
    bool undo(bool redo = false)
    {
        sRect r;
        udUpdateType ut;
        // idx goes in as the current layer and comes out as the index the restore chose; it is a
        // member so that a test can look at it afterwards.
        idx = lm().getCurIndex();
        return redo ? lm().doRedo(*um, idx, r, ut) : lm().doUndo(*um, idx, r, ut);
    }
    bool redo() { return undo(true); }
    // Straight on the manager: a failed restore leaves the other records alone.
    bool pop(bool redo = false)
    {
        // The box and the null layer argument are not used by the tests; only the result and idx
        // are.
        sBox box;
        idx = lm().getCurIndex();
        return redo ? um->popRedo(idx, nullptr, box) : um->popUndo(idx, nullptr, box);
    }

    // With objects false, addresses and ids are blanked to null and 0, so two snapshots are equal
    // when the content is, even if a layer was exchanged for a copy.
    DocSnap snap(bool objects = true)
    {
        DocSnap s{{}, {}, lm().getCurIndex(), mm().getCurIndex()};
        for (int32_t i = 0; i < lm().getLayerCount(); ++i) {
            const CLayerData &ld = layer(i);
            s.layers.push_back({objects ? &ld : nullptr, objects ? ld.uniqueID : 0, ld.title,
                                ld.visible, ld.underLyrClip, ld.linkIndex, ld.groupLevel,
                                ld.viewPos, undo_test::pixelsOf(*ld.imageTC)});
        }
        for (int32_t i = 0; i < mm().getMaskCount(); ++i) {
            const CMaskData &md = *mm().getMask(i);
            MaskSnap m{
                objects ? &md : nullptr, objects ? md.uniqueID : 0, md.title, md.viewPos, {}};
            // Every third row and every second column is read: 10 rows of 20 samples, 200 values a
            // mask. The selection made in the constructor covers x 6 to 19 and y 4 to 11, so the
            // grid meets it.
            for (int32_t y = 0; y < 30; y += 3)
                for (int32_t x = 0; x < 40; x += 2)
                    m.values.push_back(md.getMaskValue(x, y));
            s.masks.push_back(std::move(m));
        }
        return s;
    }

    // Members are built in this order and destroyed in reverse: the limit is in force before the
    // document exists and is lifted after it is gone. um merely points into the paper and owns
    // nothing.
    ScopedUndoMax undoMax{100};
    CapturedMessages messages;
    HeadlessDocument doc;
    CUndoMngrEx *um = nullptr;
    int32_t idx = -1;
    bool ok = false;
};

// A layer of the document's size with a mark of its own.
std::unique_ptr<CLayerData> markedLayer(uint32_t colour)
{
    auto ld = std::make_unique<CLayerData>(0, false);
    // Null comes back when the layer cannot be created; the operations pass the result straight on
    // to the layer list.
    if (!ld->createLayer(40, 30, TLayerMode::LM_STD))
        return nullptr;
    ld->imageTC->fillImage({2, 2, 30, 20}, colour);
    ld->visible = true;
    return ld;
}

// ---- every record: the operation as it pushes, then undo, redo, undo again

struct SOperation
{
    // One row of the table: prepare sets the scene, the test takes its first snapshot, then run
    // performs the change and pushes one record. Anything done in prepare is therefore part of the
    // state an undo must return to.
    const char *name;
    // Changes d as the operation does and pushes its record; false when it could not.
    std::function<bool(StructDoc &d)> run;
    // The record brings back equal layers, not the same objects (whole copies exchanged).
    bool sameObjects = true;
    // The state the operation starts from, made before the first look.
    std::function<void(StructDoc &d)> prepare = [](StructDoc &) {};
};

// The insertion comes before the push because the record names a layer by index and id, and a push
// whose id is not in the document is refused. The current index is read first, as it was before
// the insertion.
bool addLayer(StructDoc &d, udCmdName cn)
{
    const int32_t active = d.lm().getCurIndex();
    auto ld = markedLayer(0xFF00FF00u);
    const int32_t at = d.lm().insertLayer(1, ld);
    return at == 1 && d.push(cn, at, d.id(at), active, d.id(active));
}

// The order is the reverse of adding: the push must still find layer 1 in the list, so the removal
// follows it. Releasing the pointer instead of letting it go out of scope leaves the record as the
// one owner.
bool deleteLayer(StructDoc &d)
{
    if (!d.push(udcnComplexDelLayer, 1, d.id(1), d.id(0), 0))
        return false;
    static_cast<void>(d.lm().removeAt(1).release()); // the record keeps it
    return true;
}

bool moveLayer(StructDoc &d)
{
    // Read before the move, while the layer is still at index 0; after it that index holds another
    // layer.
    const int32_t id = d.id(0);
    const int32_t at = d.lm().moveLayer(2, 0);
    return d.push(udcnComplexMoveLayer, 0, at, id, 0);
}

// The push comes first, while both layers are in place. bindLayer then puts a new merged layer at
// index 1 and hands the old lower one out through oldLower. Both that layer and the upper one now
// belong to the record, so both pointers are released; freeing either here would free it twice.
bool mergeDown(StructDoc &d)
{
    if (!d.push(udcnComplexBindLayer, 2, 1, d.id(2), 0))
        return false;
    std::unique_ptr<CLayerData> oldLower;
    if (!d.lm().bindLayer(1, 2, 0, true, &oldLower))
        return false;
    static_cast<void>(oldLower.release());        // the record's
    static_cast<void>(d.lm().popAt(2).release()); // the record's
    d.lm().renumberIndex();
    return true;
}

// Builds the saved list with the merged layer at 0, then exchanges that with the document's layer
// 0. Afterwards the document holds just the merged layer, and the saved list holds the three
// originals at indices 0, 1 and 2, ready to be put back.
bool mergeAll(StructDoc &d)
{
    auto saved = std::make_unique<CLayerMngr>(4);
    auto merged = markedLayer(0xFF445566u);
    if (saved->insertAt(0, merged) != 0)
        return false;
    // The merged-away layers keep their indices in the saved list.
    for (int32_t k = 1; k < 3; ++k) {
        // Index 1 both times: once layer 1 has left, the former layer 2 has moved down to it.
        std::unique_ptr<CLayerData> ld = d.lm().popAt(1);
        saved->insertAt(k, ld);
    }
    d.lm().swapLayer(0, *saved, 0, false);
    // The list has shrunk from three layers to one, so a current index of 1 or 2 would point past
    // its end.
    d.lm().chkCurIndex();
    const int32_t id = d.id(0);
    CLayerMngr *raw = saved.release();
    if (d.push(udcnComplexBindAllLayers, 0, id, 0, 0, raw))
        return true;
    delete raw;
    return false;
}

// The layers from..from+n-1 leave into a list; a new marked layer takes their place.
bool bindIntoOne(StructDoc &d, udCmdName cn, int32_t from, int32_t n)
{
    // The last argument differs by kind: a layer group is named by the id of its layer at from, a
    // clipping group by the index itself. It has to be read before the layers are popped.
    const int32_t asked = cn == udcnComplexBindLayerGroup ? d.id(from) : from;
    // Popping runs from the top down so that the lower indices stay valid, and inserting at the
    // front restores stack order. With from 1 and n 2, layer 2 leaves first, then layer 1, and the
    // list ends as 1, 2.
    auto *list = new TUndoLayerList;
    for (int32_t k = n - 1; k >= 0; --k)
        list->insert(list->begin(), d.lm().popAt(from + k));
    auto merged = markedLayer(0xFF778899u);
    d.lm().insertLayer(from, merged);
    if (d.push(cn, from, n, d.lm().getLayerCount(), asked, list))
        return true;
    // The refused push left the list here; deleting it frees the popped layers with it.
    delete list;
    return false;
}

void makeClip(StructDoc &d)
{
    d.layer(2).underLyrClip = true;
}

// The member count is taken and pushed before the release, since afterwards the layers are no
// longer clipped and could not be counted.
bool releaseClip(StructDoc &d)
{
    if (!d.push(udcnComplexLayerReleaseClippingGroup, 1, 0, d.lm().countClipMember(1), 0))
        return false;
    return d.lm().releaseClipGroup(1);
}

// The copy preserves layer 1 as it was, and the live layer is then repainted and shifted in place.
// The record gets the copy, so an undo exchanges whole layers; this is the one row of the table
// with sameObjects false.
bool replaceLayer(StructDoc &d)
{
    auto copy = std::make_unique<CLayerData>(0, false);
    if (!copy->createLayer(d.layer(1)))
        return false;
    d.layer(1).imageTC->fillImage({0, 0, 40, 30}, 0xFFABCDEFu);
    d.layer(1).viewPos = {3, 4};
    CLayerData *raw = copy.release();
    if (d.push(udcnComplexReplaceLayer, 1, d.id(1), 1, 0, raw))
        return true;
    delete raw;
    return false;
}

// The record needs two things to reverse a split: the alpha of layer 1 from before, and the new
// layer above it. The new layer is in the document when it is pushed, so a refused push has
// nothing to delete here.
bool splitWithMask(StructDoc &d)
{
    SUndoExtras ex;
    CBlockVMTC &img = *d.layer(1).imageTC;
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            ex.bytes.push_back(uint8_t(img.getColor(x, y) >> 24));
    // The top byte of each colour, its alpha, goes in row by row, one byte a pixel. This must
    // finish before fillAlpha(0) below wipes those values.
    auto nl = markedLayer(0xFF001122u);
    // Kept because insertLayer takes the layer out of nl, while the push still needs its address.
    CLayerData *raw = nl.get();
    if (d.lm().insertLayer(2, nl) != 2)
        return false;
    if (!d.layer(1).fillAlpha(0)) // the split takes the selected part's alpha
        return false;
    return d.push(udcnComplexSplitWithMask, 1, d.id(1), 1, 0, raw, std::move(ex));
}

// The record carries the group table twice, from before and after the grouping. initGroupAry runs
// ahead of each reading so that the table reflects the layers as they stand at that moment.
bool groupIn(StructDoc &d)
{
    SUndoExtras ex;
    d.lm().initGroupAry(true);
    ex.tables[0] = d.lm().getGroupAry();
    if (!d.lm().doGroup(2, true, true) || !d.lm().initGroupAry(true))
        return false;
    ex.tables[1] = d.lm().getGroupAry();
    return d.push(udcnComplexLayerGroup, 2, d.id(2), 0, 0, {}, std::move(ex));
}

// Layer 1 heads a group whose member is layer 2.
void makeGroup(StructDoc &d)
{
    d.layer(2).groupLevel = 1;
    // groupLevel was written directly, so the table has to be rebuilt to agree with it.
    d.lm().initGroupAry(true);
}

// Everything the undo needs is gathered while the head is still at index 1: the table, the member
// count and the ids. Afterwards the members, which start at index 2, go down one level, and just
// then is the head removed; removing it first would shift them to index 1.
bool deleteGroupHead(StructDoc &d)
{
    const int32_t members = d.lm().countGroupMember(1, true);
    SUndoExtras ex;
    ex.bytes = d.lm().getGroupAry();
    // Two values share one 32-bit argument, 16 bits each, so an id above that range does not fit
    // whole in its half. The test on ids past sixteen bits covers this packing.
    const int32_t n1 = undoPackHalves(d.id(1), d.id(0));
    const int32_t n2 = undoPackHalves(d.lm().getLayerCount(), members);
    if (!d.push(udcnComplexDelLayerGroup, 1, n1, n2, 0, {}, std::move(ex)))
        return false;
    d.lm().modifyGroup(2, members, -1, true);
    static_cast<void>(d.lm().removeAt(1).release());
    return true;
}

// Popping index 1 twice takes the head and then its member, so push_back already gives stack
// order. The layer count in the push is the one left after both have gone.
bool deleteGroupLayers(StructDoc &d)
{
    auto *list = new TUndoLayerList;
    for (int32_t k = 0; k < 2; ++k)
        list->push_back(d.lm().popAt(1));
    d.lm().renumberIndex();
    d.lm().chkCurIndex();
    if (d.push(udcnComplexDelGroupLayers, 1, 2, d.lm().getLayerCount(), undoPackHalves(0, d.id(0)),
               list))
        return true;
    delete list;
    return false;
}

// The result is four layers: the bottom one, the head at 1, its member at 2 and a plain layer at 3
// for the group to be moved past.
void makeGroupUnderATop(StructDoc &d)
{
    auto top = markedLayer(0xFF334455u);
    d.lm().insertLayer(3, top);
    makeGroup(d);
}

bool moveGroup(StructDoc &d)
{
    // Read before the move because the head may take on another level where it lands; the push
    // packs the old and the new level together.
    const int32_t oldLevel = d.layer(1).groupLevel;
    const int32_t at = d.lm().moveLayers(4, 1, 2);
    if (at < 0)
        return false;
    return d.push(udcnComplexMoveLayerGroup, undoPackHalves(1, 4),
                  undoPackHalves(oldLevel, d.layer(at).groupLevel), undoPackHalves(d.id(at), 2),
                  at);
}

// Exercises both ways a group member can be recorded. The head is shifted in place, so its slot in
// the list stays null and the offset is all that is kept of its move; the member is exchanged for
// a copy, so slot 1 holds the original object.
bool moveGroupPosition(StructDoc &d)
{
    const sPos ofs{3, -2};
    auto *list = new TUndoLayerList(2);
    d.layer(1).moveParallel(ofs);
    // The member is exchanged for a moved copy; the list keeps the layer as it was.
    auto moved = std::make_unique<CLayerData>(0, false);
    moved->createLayer(d.layer(2));
    moved->viewPos = {7, 7};
    (*list)[1] = d.lm().replaceLayerData(2, moved);
    SUndoExtras ex;
    ex.offset = ofs;
    if (d.push(udcnComplexMoveLayerGroupPos, 1, 2, 0, 0, list, std::move(ex)))
        return true;
    delete list;
    return false;
}

bool link(StructDoc &d)
{
    // linkLayer overwrites both numbers, so the old ones are saved first. The push comes second in
    // the condition and does not run when the linking failed.
    const int32_t l0 = d.layer(0).linkIndex, l2 = d.layer(2).linkIndex;
    return d.lm().linkLayer(0, 2) && d.push(udcnComplexLinkLayer, 0, l0, 2, l2);
}

bool moveLinked(StructDoc &d)
{
    const sPos ofs{-4, 5};
    for (int32_t i : {0, 2})
        d.layer(i).moveParallel(ofs);
    // Three null slots: no layer was exchanged, so the offset alone has to bring layers 0 and 2
    // back.
    auto *list = new TUndoLayerList(3);
    SUndoExtras ex;
    ex.offset = ofs;
    if (d.push(udcnComplexMoveLayerLinkPos, 0, 0, 0, 0, list, std::move(ex)))
        return true;
    delete list;
    return false;
}

// The push must come before the change. Its arguments carry no flags, so what was visible earlier
// can only be read from the document at the moment of the push.
bool visibility(StructDoc &d, udCmdName cn, const std::function<void(CLayerMngr &)> &change)
{
    if (!d.push(cn, 2, 0, 0, 0))
        return false;
    change(d.lm());
    return true;
}

// ---- masks

bool maskInsert(StructDoc &d, bool kept)
{
    // The current mask from before goes into the record along with the new one, since the
    // insertion also makes the new mask current.
    const int32_t before = d.mm().getCurIndex();
    const int32_t at = d.mm().insertMask(1);
    if (at < 0)
        return false;
    d.mm().setCurIndex(at);
    CMaskData *md = d.mm().getMask(at);
    // The two kinds differ in whether the record is given the mask's address. Either way the mask
    // is in the document now, so nothing is freed when the push is refused.
    return d.push(kept ? udcnMaskInsert2 : udcnMaskInsert, 0, at, md->uniqueID,
                  undoPackHalves(before, at), kept ? CUndoObj(md) : CUndoObj());
}

bool maskRemove(StructDoc &d)
{
    const int32_t before = d.mm().getCurIndex();
    std::unique_ptr<CMaskData> old;
    if (!d.mm().removeMask(1, old))
        return false;
    const int32_t id = old->uniqueID;
    CMaskData *raw = old.release();
    // The current index is read again here because removing a mask can change it; both the earlier
    // and the later value are recorded.
    if (d.push(udcnMaskRemove, 0, 1, id, undoPackHalves(before, d.mm().getCurIndex()), raw))
        return true;
    delete raw;
    return false;
}

// Despite its name, deleteMask leaves a mask at index 1, whose id is read for the push, and hands
// the previous one out through old. The number of masks stays the same.
bool maskReplace(StructDoc &d)
{
    std::unique_ptr<CMaskData> old;
    if (!d.mm().deleteMask(1, old))
        return false;
    CMaskData *raw = old.release();
    if (d.push(udcnMaskReplace, 0, 1, d.mm().getMask(1)->uniqueID, 0, raw))
        return true;
    delete raw;
    return false;
}

// bindMask passes a displaced mask out through old, which the record takes over. The way the masks
// were combined is stored as the last argument.
bool maskBind(StructDoc &d)
{
    std::unique_ptr<CMaskData> old;
    if (!d.mm().bindMask(0, 1, old, eMaskAddType::matAdd))
        return false;
    CMaskData *raw = old.release();
    if (d.push(udcnMaskBind, 0, 1, 0, int32_t(eMaskAddType::matAdd), raw))
        return true;
    delete raw;
    return false;
}

bool maskRename(StructDoc &d)
{
    SUndoExtras ex;
    // Old title first, new title second, so that one record serves both directions.
    ex.text = {d.mm().getMask(1)->title, QStringLiteral(u"境界")};
    d.mm().getMask(1)->title = ex.text[1];
    return d.push(udcnMaskName, 0, 1, 0, 0, {}, std::move(ex));
}

const SOperation kOperations[] = {
    {"add", [](StructDoc &d) { return addLayer(d, udcnComplexAddLayer); }},
    {"duplicate", [](StructDoc &d) { return addLayer(d, udcnComplexDupLayer); }},
    {"paste", [](StructDoc &d) { return addLayer(d, udcnComplexPasteLayer); }},
    {"delete", deleteLayer},
    {"move in the stack", moveLayer},
    {"merge down", mergeDown},
    {"merge all", mergeAll},
    {"bind a clipping group",
     [](StructDoc &d) { return bindIntoOne(d, udcnComplexLayerBindClippingGroup, 1, 2); }},
    {"bind a layer group",
     [](StructDoc &d) { return bindIntoOne(d, udcnComplexBindLayerGroup, 0, 3); }},
    {"release a clipping group", releaseClip, true, makeClip},
    {"replace a layer", replaceLayer, false},
    {"split with the mask", splitWithMask},
    {"into a group", groupIn},
    {"delete a group head", deleteGroupHead, true, makeGroup},
    {"delete a group's layers", deleteGroupLayers, true, makeGroup},
    {"move a group", moveGroup, true, makeGroupUnderATop},
    {"move a group's position", moveGroupPosition, true, makeGroup},
    {"link", link},
    {"move linked layers", moveLinked, true,
     [](StructDoc &d) { static_cast<void>(d.lm().linkLayer(0, 2)); }},
    {"show only one",
     [](StructDoc &d) {
         return visibility(d, udcnComplexVisOnlyLayer, [](CLayerMngr &l) { l.visOnly(2); });
     }},
    {"show all",
     [](StructDoc &d) {
         // Only layer 1 changes here, as the other two start out visible.
         return visibility(d, udcnComplexVisAllLayer, [](CLayerMngr &l) { l.visAll(true); });
     }},
    {"flip visibility",
     [](StructDoc &d) {
         // The flip turns visible, hidden, visible into hidden, visible, hidden.
         return visibility(d, udcnComplexVisFlipLayer, [](CLayerMngr &l) { l.visFlip(); });
     }},
    {"group visibility",
     [](StructDoc &d) {
         return visibility(d, udcnComplexVisLayerGroup,
                           [](CLayerMngr &l) { l.changeVis(1, 2, false); });
     }},
    {"insert a mask", [](StructDoc &d) { return maskInsert(d, false); }},
    {"insert a kept mask", [](StructDoc &d) { return maskInsert(d, true); }},
    {"remove a mask", maskRemove},
    {"replace a mask", maskReplace},
    {"activate a mask",
     [](StructDoc &d) {
         // Nothing but the current mask index changes, so this row differs from its starting state
         // only through curMask in the snapshot.
         d.mm().setCurIndex(1);
         return d.push(udcnMaskActivate, 0, 1, d.mm().getMask(1)->uniqueID, 0);
     }},
    {"move a mask in the list",
     [](StructDoc &d) {
         // The mask from index 1 is expected at 0, so the id pushed is read there after the move.
         return d.mm().moveMask(0, 1) == 0 &&
                d.push(udcnMaskMove, 0, 1, 0, d.mm().getMask(0)->uniqueID);
     }},
    {"invert a mask",
     [](StructDoc &d) {
         // No mask is handed over: inverting a second time gives the old values back.
         return d.mm().invertMask(1) &&
                d.push(udcnMaskInvert, 0, 1, d.mm().getMask(1)->uniqueID, 0);
     }},
    {"move a mask's position",
     [](StructDoc &d) {
         d.mm().getMask(1)->viewPos.x -= 6;
         d.mm().getMask(1)->viewPos.y -= -2;
         // The record carries the amounts subtracted, 6 and -2. A mask at 0, 0 would now stand at
         // -6, 2, and adding the amounts returns it.
         return d.push(udcnMaskMovePos, 0, 1, 6, -2);
     }},
    {"bind masks", maskBind},
    {"rename a mask", maskRename},
};

TEST(StructuralUndo, EveryRecordUndoesToTheStateBeforeAndRedoesToTheStateAfter)
{
    // Each record is left once undone and once redone when the document and its histories are
    // freed: what it owns in either state is freed once.
    for (const SOperation &op : kOperations)
        for (bool endRedone : {false, true}) {
            SCOPED_TRACE(op.name);
            StructDoc d;
            ASSERT_TRUE(d.ok);
            op.prepare(d);
            // Two views of one state: the first demands the same objects, the second just equal
            // content, for the row whose layers are exchanged for copies.
            const DocSnap before = d.snap(), beforeContent = d.snap(false);
            ASSERT_TRUE(op.run(d));
            ASSERT_EQ(d.um->getUndoCnt(), 1);
            const DocSnap after = d.snap(), afterContent = d.snap(false);
            // Guards the rest of the test: an operation that changed nothing would pass every
            // comparison below.
            ASSERT_NE(afterContent, beforeContent);

            ASSERT_TRUE(d.undo());
            EXPECT_EQ(d.um->getUndoCnt(), 0);
            EXPECT_EQ(d.um->getRedoCnt(), 1);
            if (op.sameObjects) {
                EXPECT_EQ(d.snap().layers, before.layers);
            }
            EXPECT_EQ(d.snap(false).layers, beforeContent.layers);
            // Masks are compared as objects for every row, so an undone replacement must bring
            // back the original mask itself, not an equal one.
            EXPECT_EQ(d.snap().masks, before.masks);

            ASSERT_TRUE(d.redo());
            EXPECT_EQ(d.um->getUndoCnt(), 1);
            if (op.sameObjects) {
                EXPECT_EQ(d.snap().layers, after.layers);
            }
            EXPECT_EQ(d.snap(false).layers, afterContent.layers);
            EXPECT_EQ(d.snap().masks, after.masks);

            // Records applied in place come back as themselves: the same again.
            ASSERT_TRUE(d.undo());
            // The second undo catches a record that was altered by its own first round trip, such
            // as one that failed to take back an object on the redo.
            EXPECT_EQ(d.snap(false).layers, beforeContent.layers);
            EXPECT_EQ(d.snap().masks, before.masks);
            if (endRedone) {
                ASSERT_TRUE(d.redo());
                EXPECT_EQ(d.snap(false).layers, afterContent.layers);
            }
            EXPECT_TRUE(d.messages.warnings.isEmpty());
        }
}

TEST(StructuralUndo, AddUndoneTakesTheSameLayerOutAndMakesTheGivenIndexCurrent)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    d.lm().setCurIndex(2);
    auto ld = markedLayer(0xFF00FF00u);
    CLayerData *added = ld.get();
    ASSERT_EQ(d.lm().insertLayer(1, ld), 1);
    // The index 2 is the current layer's place before the insertion; its id is read at 3, where
    // the new layer at 1 has pushed it.
    ASSERT_TRUE(d.push(udcnComplexAddLayer, 1, added->uniqueID, 2, d.id(3)));
    ASSERT_TRUE(d.pop());
    EXPECT_EQ(d.lm().findLayer(added->uniqueID), -1);
    EXPECT_EQ(d.lm().getCurIndex(), 2);
    // An undone add reports the given index, and the redo reports the place of the layer that came
    // back.
    EXPECT_EQ(d.idx, 2);
    ASSERT_TRUE(d.pop(true));
    EXPECT_EQ(d.lm().getLayer(1), added);
    EXPECT_EQ(d.idx, 1);
}

TEST(StructuralUndo, MergeDownUndoneKeepsTheMergedLayerForTheRedo)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    CLayerData *lower = &d.layer(1), *upper = &d.layer(2);
    ASSERT_TRUE(mergeDown(d));
    CLayerData *merged = &d.layer(1);
    ASSERT_NE(merged, lower);
    // The merged layer is a new object that carries on the lower layer's id, so an id alone cannot
    // tell the two apart; the tests compare addresses.
    EXPECT_EQ(merged->uniqueID, lower->uniqueID);

    ASSERT_TRUE(d.pop());
    EXPECT_EQ(d.lm().getLayer(1), lower);
    EXPECT_EQ(d.lm().getLayer(2), upper);
    EXPECT_EQ(d.idx, 2);
    const CUndoData *rec = nullptr;
    ASSERT_TRUE(d.um->getTopRedo(const_cast<CUndoData *&>(rec)));
    // After the undo the merged layer is out of the document and the record holds it. The redo
    // puts back this same object instead of merging again.
    EXPECT_EQ(rec->dataObj.layer(), merged);

    ASSERT_TRUE(d.pop(true));
    EXPECT_EQ(d.lm().getLayerCount(), 2);
    EXPECT_EQ(d.lm().getLayer(1), merged);
    EXPECT_EQ(d.idx, 1);
}

TEST(StructuralUndo, ShowOnlyOneUndoneAndRedoneTwice)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    // Matches the constructor, which hides the middle layer.
    const std::vector<bool> before{true, false, true};
    ASSERT_TRUE(d.push(udcnComplexVisOnlyLayer, 1, 0, 0, 0));
    ASSERT_TRUE(d.lm().visOnly(1));
    const auto vis = [&] {
        std::vector<bool> v;
        for (int32_t i = 0; i < 3; ++i)
            v.push_back(d.layer(i).visible);
        return v;
    };
    const std::vector<bool> after = vis();
    EXPECT_EQ(after, (std::vector<bool>{false, true, false}));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(d.pop());
        EXPECT_EQ(vis(), before);
        ASSERT_TRUE(d.pop(true));
        EXPECT_EQ(vis(), after);
    }
}

TEST(StructuralUndo, LinkUndoneAndRedoneLeavesBothLinkNumbersAsAfterTheLink)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(link(d));
    const int32_t n = d.layer(0).linkIndex;
    // Zero stands for an unlinked layer, so the new link must have a positive number.
    ASSERT_GT(n, 0);
    ASSERT_TRUE(d.pop());
    EXPECT_EQ(d.layer(0).linkIndex, 0);
    EXPECT_EQ(d.layer(2).linkIndex, 0);
    EXPECT_EQ(d.idx, 0);
    ASSERT_TRUE(d.pop(true));
    EXPECT_EQ(d.layer(0).linkIndex, n);
    EXPECT_EQ(d.layer(2).linkIndex, n);
}

// ---- refusals

TEST(StructuralUndo, KindsWhoseOperationIsNotBuiltAreRefused)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    for (udCmdName cn :
         {udcnComplexLayerAndMaskFreeTransform, udcnComplexMoveLayerSelectPos,
          udcnComplexMoveLayerGroupSelPos, udcnComplexMoveLayerLinkSelPos, udcnComplexRot90All,
          udcnComplexResize, udcnComplexReso, udcnComplexCrop}) {
        SCOPED_TRACE(cmdNumber(cn));
        // The layer named is a real one, so the refusal comes from the kind and not from a bad id.
        EXPECT_FALSE(d.push(cn, 0, d.id(0), 0, 0));
    }
    EXPECT_EQ(d.um->getUndoCnt(), 0);
}

// A manager that stores hand-made records, as a later operation would push them.
class StoringUndoMngr : public CUndoMngrEx
{
  public:
    // Gives tests a way past the checks in pushUndo: store calls storeRecord directly, so a kind
    // that a push refuses can still be placed on the undo list.
    explicit StoringUndoMngr(TPaper &paper) : CUndoMngrEx(&paper, &paper.layerMngr(), 100, 100, 32)
    {
    }
    bool store(udDataType dt, udCmdName cn, int32_t id)
    {
        auto rec = std::make_unique<CUndoData>(id);
        rec->setAttr(true, id, dt, cn, 0, 0, 0, 0);
        return storeRecord(rec);
    }
};

TEST(StructuralUndo, ARecordOfAKindWhoseOperationIsNotBuiltIsDroppedUnapplied)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    // A second manager over the same paper, declared after the document so that it is destroyed
    // before it. The document's own history is not involved.
    StoringUndoMngr um(d.paper());
    const DocSnap before = d.snap();
    for (udCmdName cn : {udcnComplexLayerAndMaskFreeTransform}) {
        SCOPED_TRACE(cmdNumber(cn));
        ASSERT_TRUE(um.store(getUndoCmdDataType(cn), cn, d.id(0)));
        int32_t idx = 0;
        sBox box;
        EXPECT_FALSE(um.popUndo(idx, &d.layer(0), box));
        EXPECT_EQ(um.getUndoCnt(), 0);
        // The record was not moved to the redo list either: a restore that fails drops it for
        // good.
        EXPECT_EQ(um.getRedoCnt(), 0);
    }
    EXPECT_EQ(d.snap(), before);
}

TEST(StructuralUndo, PushesNamingWhatIsNotThereStoreNothing)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    const int32_t gone = d.id(2) + 1000;
    EXPECT_FALSE(d.push(udcnComplexAddLayer, 1, gone, 0, d.id(0)));
    EXPECT_FALSE(d.push(udcnComplexDelLayer, 1, gone, d.id(0), 0));
    EXPECT_FALSE(d.push(udcnComplexMoveLayer, 0, 1, gone, 0));
    // Layer 7 here and layer 9 below lie past the three layers, and mask 5 past the two masks.
    EXPECT_FALSE(d.push(udcnComplexVisOnlyLayer, 7, 0, 0, 0));
    EXPECT_FALSE(d.push(udcnComplexLinkLayer, 0, 0, 9, 0));
    // Index 1 exists and so does the id, but the id belongs to mask 0; the two must agree.
    EXPECT_FALSE(d.push(udcnMaskActivate, 0, 1, d.mm().getMask(0)->uniqueID, 0));
    EXPECT_FALSE(d.push(udcnMaskInvert, 0, 5, 0, 0));
    // A list that does not hold the count it is said to: the caller keeps it.
    TUndoLayerList list;
    list.push_back(markedLayer(0xFF000001u));
    // Says two layers while the list holds one. The list lives on the stack, so a push that took
    // it over would end in freeing memory that was never allocated on the heap.
    EXPECT_FALSE(d.push(udcnComplexDelGroupLayers, 1, 2, 3, 0, &list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(d.um->getUndoCnt(), 0);
}

// A record whose layer or mask is no longer what it names: the restore changes nothing and the
// record goes, the older records stay.
struct SBrokenRestore
{
    // run makes a valid change and record, then spoil alters the document behind the history's
    // back so that the record no longer fits.
    const char *name;
    std::function<bool(StructDoc &d)> run;
    std::function<void(StructDoc &d)> spoil;
};

const SBrokenRestore kBroken[] = {
    {"added layer gone", [](StructDoc &d) { return addLayer(d, udcnComplexAddLayer); },
     [](StructDoc &d) { d.lm().deleteLayer(1); }},
    {"moved layer gone", moveLayer, [](StructDoc &d) { d.lm().deleteLayer(2); }},
    {"merged layer replaced", mergeDown,
     [](StructDoc &d) {
         auto other = markedLayer(0xFF123456u);
         // Index 1 stays occupied, but by a layer other than the merged one, so a check of the
         // index alone would not notice.
         d.lm().replaceLayerData(1, other);
     }},
    {"layer to make active gone",
     [](StructDoc &d) {
         makeGroup(d);
         return deleteGroupLayers(d);
     },
     [](StructDoc &d) { d.lm().deleteLayer(0); }},
    {"inserted mask with another id", [](StructDoc &d) { return maskInsert(d, false); },
     [](StructDoc &d) {
         // Another mask is put at the same index, leaving the id as the only sign that it is not
         // the recorded one.
         std::unique_ptr<CMaskData> md;
         d.mm().removeMask(1, md);
         d.mm().insertMask(1);
     }},
    {"inverted mask with another id",
     [](StructDoc &d) {
         return d.mm().invertMask(1) &&
                d.push(udcnMaskInvert, 0, 1, d.mm().getMask(1)->uniqueID, 0);
     },
     [](StructDoc &d) { d.mm().moveMask(0, 1); }},
    {"renamed mask gone", maskRename,
     [](StructDoc &d) {
         // The rename record names its mask by index with no id, and after this removal one mask
         // is left, so index 1 no longer exists.
         std::unique_ptr<CMaskData> md;
         d.mm().removeMask(1, md);
     }},
};

TEST(StructuralUndo, AFailingRestoreChangesNothingAndDropsOnlyItsRecord)
{
    for (const SBrokenRestore &c : kBroken) {
        SCOPED_TRACE(c.name);
        StructDoc d;
        ASSERT_TRUE(d.ok);
        // An older record of another kind, pushed first, which must still be there after the one
        // above it has failed.
        ASSERT_TRUE(d.push(udcnValueLayerTrans, 0, 0, 0, 0, &d.layer(0)));
        ASSERT_TRUE(c.run(d));
        c.spoil(d);
        const DocSnap spoilt = d.snap();
        // Uses pop, not undo, because the manager alone drops just the failed record.
        EXPECT_FALSE(d.pop());
        EXPECT_EQ(d.snap(), spoilt);
        EXPECT_EQ(d.um->getUndoCnt(), 1);
        EXPECT_EQ(d.um->getRedoCnt(), 0);
        EXPECT_EQ(d.um->getUndoList().getAt(0)->cmdName, udcnValueLayerTrans);
    }
}

TEST(StructuralUndo, ARefusedRedoChangesNothingAndDropsTheRecord)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(addLayer(d, udcnComplexAddLayer));
    ASSERT_TRUE(d.pop());
    // Another layer now carries the id of the one the redo would put back.
    const CUndoData *rec = d.um->getRedoList().getAt(0);
    ASSERT_NE(rec, nullptr);
    // Putting the layer back would now give the document two layers with one id, so the redo has
    // to refuse.
    d.layer(0).setUniqueID(rec->layerID);
    const DocSnap before = d.snap();
    EXPECT_FALSE(d.pop(true));
    EXPECT_EQ(d.snap(), before);
    EXPECT_EQ(d.um->getRedoCnt(), 0);
}

// ---- whole ids

TEST(StructuralUndo, IdsPastSixteenBitsAreNotTakenForTheirLowHalf)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    // Layer 0 carries k, the group head (layer 1) carries 65536 + k.
    const int32_t k = 7;
    // With k = 7 the other id is 65543, or 0x10007, whose low 16 bits are 7 again. Packed into
    // halves the two ids look alike.
    d.layer(0).setUniqueID(k);
    d.layer(1).setUniqueID(65536 + k);
    CLayerData *head = &d.layer(1), *bottom = &d.layer(0);
    makeGroup(d);
    ASSERT_TRUE(deleteGroupHead(d));
    // The record's own layerID keeps the full 65543, even though the push received just a half of
    // it.
    EXPECT_EQ(d.um->getUndoList().getAt(0)->layerID, 65536 + k);
    ASSERT_TRUE(d.pop());
    EXPECT_EQ(d.lm().getLayer(1), head);
    EXPECT_EQ(d.lm().getLayer(0), bottom);
    EXPECT_EQ(d.layer(2).groupLevel, 1);
    ASSERT_TRUE(d.pop(true));
    EXPECT_EQ(d.lm().getLayer(0), bottom);
    EXPECT_EQ(d.lm().findLayer(65536 + k), -1);

    // A packed half that does not match the layer at the index is refused.
    EXPECT_FALSE(d.push(udcnComplexDelLayerGroup, 0, k + 1, 1, 0));

    // Deleting the layer of id k does not find the one of 65536 + k, and the other way round.
    StructDoc e;
    ASSERT_TRUE(e.ok);
    // A search comparing low halves from the bottom would stop at layer 1 when asked for 65543,
    // which is really at 2.
    e.layer(1).setUniqueID(k);
    e.layer(2).setUniqueID(65536 + k);
    CLayerData *high = &e.layer(2);
    ASSERT_TRUE(e.push(udcnComplexDelLayer, 2, 65536 + k, e.id(0), 0));
    static_cast<void>(e.lm().removeAt(2).release());
    ASSERT_TRUE(e.pop());
    EXPECT_EQ(e.lm().getLayer(2), high);
    EXPECT_EQ(e.layer(1).uniqueID, k);
}

// ---- trimming and ownership

TEST(StructuralUndo, MaskPushesAreTrimmedLikeEveryPush)
{
    StructDoc d;
    ASSERT_TRUE(d.ok);
    const int32_t id = d.mm().getMask(1)->uniqueID;
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(d.push(udcnMaskActivate, 0, 1, id, 0));
    // 132 is the limit of 100 plus the further 32, so 18 of the 150 pushes have been dropped.
    EXPECT_EQ(d.um->getUndoCnt(), 132);
}

TEST(StructuralUndo, ALayerOutOfTheDocumentIsFreedByTheRecordThatHoldsItOnly)
{
    // The counter is shared, so it is reset before the first counted layer is made.
    destroyedLayers() = 0;
    {
        StructDoc d;
        ASSERT_TRUE(d.ok);
        auto counted = std::make_unique<CountedLayer>();
        ASSERT_TRUE(counted->createLayer(40, 30, TLayerMode::LM_STD));
        // Taken now because ownership moves to ld and then to the layer list.
        const int32_t id = counted->uniqueID;
        std::unique_ptr<CLayerData> ld = std::move(counted);
        ASSERT_EQ(d.lm().insertLayer(3, ld), 3);
        ASSERT_TRUE(d.push(udcnComplexAddLayer, 3, id, 0, d.id(0)));
        ASSERT_TRUE(d.pop()); // the record holds it now
        EXPECT_EQ(destroyedLayers(), 0);
        // The undone add was waiting on the redo list and held the layer; dropping that record
        // destroys it, which makes the count 1.
        ASSERT_TRUE(d.push(udcnComplexVisFlipLayer, 0, 0, 0, 0)); // clears the redo list
        EXPECT_EQ(destroyedLayers(), 1);

        // Deleted, undone (back in the document), then the history cleared: the document keeps
        // it.
        auto second = std::make_unique<CountedLayer>();
        ASSERT_TRUE(second->createLayer(40, 30, TLayerMode::LM_STD));
        const int32_t id2 = second->uniqueID;
        ld = std::move(second);
        ASSERT_EQ(d.lm().insertLayer(3, ld), 3);
        ASSERT_TRUE(d.push(udcnComplexDelLayer, 3, id2, d.id(0), 0));
        static_cast<void>(d.lm().removeAt(3).release());
        ASSERT_TRUE(d.pop());
        // The undone deletion is on the redo list at this point and its layer is back in the
        // document, so clearing the history must leave the count at 1.
        d.um->cleanAll();
        EXPECT_EQ(destroyedLayers(), 1);
        EXPECT_EQ(d.lm().findLayer(id2), 3);
    }
    // The closing scope frees the document and with it the second layer. Two counted layers, two
    // destructions: a leak would give fewer and a double free more.
    EXPECT_EQ(destroyedLayers(), 2);
}

} // namespace
