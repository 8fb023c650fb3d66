/*
 * Makes and replays the undo steps for a changed mask state and for a free transform of a layer
 * with its mask. makeSelectionRecord checks what its command needs and fills a record;
 * restoreSelectionRecord picks the restorer by the record's command. Each restorer swaps the
 * record's contents with the document's, so one record serves undo and redo in turn.
 */
#include "document/selection/selection_undo.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "document/selection/selection_ops.h"
#include "document/undo/undo_structure.h"

#include <new>
#include <utility>

namespace {

using enum udCmdName;

// The scan includes the mask about to be replaced, so a kept mask that shares its id is refused
// too.
bool maskIdFree(const CMaskMngr &mm, int32_t id)
{
    for (int32_t i = 0; i < mm.getMaskCount(); ++i)
        if (mm.getMask(i)->uniqueID == id)
            return false;
    return true;
}

// 31: the layer's pixels and the mask at the index are exchanged with the record's.
bool restoreTransform(CUndoData &rec, TPaper &paper)
{
    CLayerData *ld = paper.getLayerData(rec.layerIdx);
    CMaskMngr &mm = paper.maskMngr();
    CMaskData *kept = rec.dataObj.mask();
    // These checks come before the first change, so a refused record leaves both sides whole. The
    // layer's id is compared because another layer may now stand at the index.
    if (!ld || !ld->imageTC || ld->uniqueID != rec.layerID || !rec.image || !kept ||
        rec.pos.x != 0 || rec.pos.y != 0 || !mm.chkIndex(rec.dataVal0) ||
        !maskIdFree(mm, kept->uniqueID) ||
        rec.image->width() != ld->imageTC->width() || rec.image->height() != ld->imageTC->height())
        return false;
    // The record keeps the whole layer at its place: the layer's image and the kept one change
    // places, with nothing copied that could run short part-way.
    rec.image = ld->replaceImage(std::move(rec.image));
    // The manager takes the kept mask here, and the one it displaces is released into the record
    // below; until then rec.dataObj still points at a mask it no longer owns.
    std::unique_ptr<CMaskData> out = mm.replaceAt(rec.dataVal0, std::unique_ptr<CMaskData>(kept));
    mm.renumberIndex();
    rec.dataObj = out.release();
    CRedrawAfterChange redraw;
    redraw([&] { ld->updatePreview(); });
    redraw([&] { return updateAnts(paper, paper.bEnbMask, paper.bVisMask); });
    return true;
}

// 69: the selection enabled and shown as the state kept says; the two states change places.
bool restoreState(CUndoData &rec, TPaper &paper)
{
    // For example, 0x00010000 enables the selection and hides it. The swap below puts the other
    // state in dataVal0 for the next call.
    const int32_t state = rec.dataVal0;
    eventMaskEnable(paper, undoHighHalf(state) != 0, false);
    eventMaskVisible(paper, undoLowHalf(state) != 0, false);
    CRedrawAfterChange ants;
    ants([&] { return updateAnts(paper, paper.bEnbMask, paper.bVisMask); });
    rec.swapValue01();
    return true;
}

} // namespace

bool isSelectionUndoCommand(udCmdName cn)
{
    return cn == udcnComplexLayerAndMaskFreeTransform || cn == udcnMaskState;
}

std::unique_ptr<CUndoData> makeSelectionRecord(TPaper &paper, const CUndoObj &obj, udCmdName cn,
                                               int32_t n0, int32_t n1, int32_t n2, int32_t n3)
{
    const CLayerData *ld = paper.getLayerData(n0);
    auto rec = std::make_unique<CUndoData>(ld ? ld->uniqueID : -1);
    rec->layerIdx = n0;
    if (cn == udcnMaskState) {
        if (!paper.maskMngr().chkIndex(n1))
            return nullptr;
        // The two states go first and the mask index third, unlike the transform record, whose
        // dataVal0 is the mask index.
        rec->setAttr(true, ld ? ld->uniqueID : -1, udDataType::uddtMask, cn, n2, n3, n1, 0);
        if (ld)
            rec->setBox(ld->imageBox());
        return rec;
    }
    CMaskData *md = obj.mask();
    if (cn != udcnComplexLayerAndMaskFreeTransform || !ld || !ld->imageTC || !md ||
        !paper.maskMngr().chkIndex(n1) || !maskIdFree(paper.maskMngr(), md->uniqueID))
        return nullptr;
    const sBox box = ld->imageBox();
    // A copy that cannot be had is a shortage, which the push warns of, not a missing object.
    if (!rec->makeImage(box.w, box.h, *ld->imageTC, {0, 0, box.w, box.h}))
        throw std::bad_alloc();
    const int32_t layerId = ld->uniqueID;
    rec->dataType = udDataType::uddtComplex;
    rec->cmdName = cn;
    rec->layerID = layerId;
    rec->layerIdx = n0;
    rec->dataVal0 = n1;
    rec->dataVal1 = n2;
    rec->dataVal2 = n3;
    rec->setPos(0, 0);
    // Attached last, so when this function returns nullptr or throws, the record has never held
    // the caller's mask.
    rec->dataObj = md;
    return rec;
}

bool restoreSelectionRecord(CUndoData &rec, TPaper &paper, int32_t &idx, sBox &box)
{
    bool ok = false;
    if (rec.cmdName == udcnComplexLayerAndMaskFreeTransform)
        ok = restoreTransform(rec, paper);
    else if (rec.cmdName == udcnMaskState)
        ok = restoreState(rec, paper);
    if (!ok)
        return false;
    // Flipped only after a successful restore, so a refused record keeps its direction.
    rec.bNowRedo = !rec.bNowRedo;
    if (const CLayerData *ld = paper.getLayerData(rec.layerIdx))
        box = ld->imageBox();
    else
        box = boxFromSize(paper.m_paperSize);
    (void)idx;
    return true;
}
