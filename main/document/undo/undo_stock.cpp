/*
 * Free functions through which editing operations store an undo step for a document. The pushUndo
 * overloads hand over to the document's undo manager and answer false when it has none. The stock
 * functions instead fall back on the image push of the layer itself in that case, so they work
 * with either arrangement. False also comes back when the index names no layer.
 */
#include "document/undo/undo_stock.h"

#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/undo/undo_data.h"

bool isUsingNewUndo(const TPaper &paper)
{
    // Only the presence of a manager counts: one with an undo limit of 0 still keeps the stock
    // functions off the layer's own push.
    return paper.undoMngrEx() != nullptr;
}

bool isUndoEnable(const TPaper &paper)
{
    return paper.undoMngrEx() && paper.undoMngrEx()->isUndoEnable();
}

bool pushUndo(TPaper &paper, int32_t idx, udCmdName cn)
{
    CLayerData *ld = paper.getLayerData(idx);
    return ld && pushUndo(paper, *ld, cn);
}

bool pushUndo(TPaper &paper, CLayerData &ld, udCmdName cn)
{
    // A local box, so the widening to blocks done by an image command does not reach the caller.
    sBox box = ld.imageBox();
    return pushUndo(paper, ld, box, cn);
}

// An image command widens box in place to whole 32-pixel blocks: x 10 with width 30 becomes x 0
// with width 64. Callers that go on using box must expect the larger area.
bool pushUndo(TPaper &paper, CLayerData &ld, sBox &box, udCmdName cn, SUndoExtras &&extras)
{
    CUndoMngrEx *um = paper.undoMngrEx();
    return um && um->pushUndo(&ld, box, cn, std::move(extras));
}

bool pushUndo(TPaper &paper, CLayerData &ld, int32_t v1, int32_t v2, udCmdName cn,
              SUndoExtras &&extras)
{
    CUndoMngrEx *um = paper.undoMngrEx();
    return um && um->pushUndo(&ld, v1, v2, cn, std::move(extras));
}

bool pushUndo(TPaper &paper, const CUndoObj &obj, udCmdName cn, int32_t n0, int32_t n1, int32_t n2,
              int32_t n3, SUndoExtras &&extras)
{
    CUndoMngrEx *um = paper.undoMngrEx();
    return um && um->pushUndo(obj, cn, n0, n1, n2, n3, std::move(extras));
}

bool UndoStock(TPaper &paper, int32_t index, udCmdName udcn)
{
    CLayerData *ld = paper.getLayerData(index);
    if (!ld)
        return false;
    return isUsingNewUndo(paper) ? pushUndo(paper, *ld, udcn) : ld->pushImageAll();
}

bool undoStockPart(TPaper &paper, int32_t index, sBox &box, udCmdName udcn,
                   std::vector<uint8_t> changedBlocks)
{
    CLayerData *ld = paper.getLayerData(index);
    if (!ld)
        return false;
    // The layer's own push takes no block flags, so changedBlocks has no effect on this path.
    if (!isUsingNewUndo(paper))
        return ld->pushImagePart(box);
    SUndoExtras extras;
    extras.changedBlocks = std::move(changedBlocks);
    return pushUndo(paper, *ld, box, udcn, std::move(extras));
}

bool undoStockPartOfBare(TPaper &paper, int32_t index, sBox &box, udCmdName udcn,
                         const std::vector<sPos> &bare)
{
    if (!undoStockPart(paper, index, box, udcn))
        return false;
    const CLayerData *ld = paper.getLayerData(index);
    CUndoData *record = nullptr;
    // The record just pushed is the newest one; the layer id is compared before it is altered. The
    // list still owns it. Without a manager there is no such record, and the result stays true
    // because the step itself was stored.
    if (ld && paper.undoMngrEx() && paper.undoMngrEx()->getTopUndo(record) &&
        record->layerID == ld->uniqueID)
        record->releaseUniformBlocks(bare);
    return true;
}

bool UndoStockPart(TPaper &paper, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h,
                   udCmdName udcn)
{
    // Callers of this form never see the widened box.
    sBox box{x, y, w, h};
    return undoStockPart(paper, index, box, udcn);
}

bool orgUndoStock(TPaper &paper, int32_t index)
{
    // Fixes the command to the plain image box, for callers that name none.
    return UndoStock(paper, index, udCmdName::udcnImageBox);
}

bool orgUndoStockPart(TPaper &paper, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return UndoStockPart(paper, index, x, y, w, h, udCmdName::udcnImageBox);
}
