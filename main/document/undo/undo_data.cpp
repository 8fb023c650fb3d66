/*
 * Builds, fills, measures, applies and frees the records that let a document take back an edit and
 * do it again. A setter or a copying method stores pixels, alpha bytes, a command or values; later
 * copyTo, doAlpha or doCmd puts them back into a layer image or a layer manager. Which saved
 * objects a record frees follows from its command, bNowRedo and dataVal1, so these three must
 * agree with where the objects are when the record is destroyed. Memory counting branches on the
 * command as well, so the two switches belong together.
 */
#include "document/undo/undo_data.h"

#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/turn_over.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "platform/system/debug_output.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using enum udCmdName;

uint64_t imageBytes(const std::unique_ptr<CBlockVMTC> &img)
{
    return img ? img->getImageDataBytes() : 0;
}

uint64_t layerBytes(const CLayerData *ld)
{
    return ld ? ld->calcMemSize() : 0;
}

// Summed here in 64 bits: a document may hold more than 4 GiB.
uint64_t layerMngrBytes(const CLayerMngr *mngr)
{
    uint64_t n = 0;
    if (mngr)
        for (int32_t i = 0; i < mngr->getLayerCount(); ++i)
            n += layerBytes(mngr->getLayer(i));
    return n;
}

uint64_t layerListBytes(const TUndoLayerList *list)
{
    uint64_t n = 0;
    if (list)
        for (const auto &ld : *list)
            n += layerBytes(ld.get());
    return n;
}

uint64_t imageArea(const CLayerData *ld)
{
    if (!ld || !ld->imageTC)
        return 0;
    // Both factors are widened before multiplying: 70000 x 70000 is 4,900,000,000, more than 32
    // bits hold.
    return uint64_t(ld->imageTC->width()) * uint64_t(ld->imageTC->height());
}

// A new command that saves objects needs a case here as well as in undoOwnership: the default
// counts it as 0 bytes and the record would look free to keep.
uint64_t complexBytes(const CUndoData &u)
{
    const CUndoObj &obj = u.dataObj;
    switch (u.cmdName) {
    case udcnComplexLayerBindClippingGroup:
    case udcnComplexBindLayerGroup:
    case udcnComplexDelGroupLayers:
    case udcnComplexMoveLayerGroupPos:
    case udcnComplexMoveLayerGroupSelPos:
    case udcnComplexMoveLayerLinkPos:
    case udcnComplexMoveLayerLinkSelPos:
        return layerListBytes(obj.layerList());
    case udcnComplexLayerAndMaskFreeTransform:
        return obj.mask() ? obj.mask()->calcMemSize() : 0;
    case udcnComplexAddLayer:
    case udcnComplexDupLayer:
    case udcnComplexPasteLayer:
        // Until the undo the added layer is in the document and adds nothing here; the deleting
        // commands below are the mirror case.
        return u.bNowRedo ? layerBytes(obj.layer()) : 0;
    case udcnComplexDelLayer:
    case udcnComplexDelLayerGroup:
        return u.bNowRedo ? 0 : layerBytes(obj.layer());
    case udcnComplexMoveLayerPos:
    case udcnComplexMoveLayerSelectPos:
    case udcnComplexReplaceLayer:
        return layerBytes(obj.layer());
    case udcnComplexBindLayer:
        // The first layer counts in both states, the second only until the undo, which is also
        // when the record owns it.
        return layerBytes(obj.layer()) + (u.bNowRedo ? 0 : layerBytes(u.dataLayer2));
    case udcnComplexBindAllLayers:
        return u.dataVal1 == 0 ? layerMngrBytes(obj.layerMngr()) : 0;
    case udcnComplexResize:
    case udcnComplexCrop:
        return layerMngrBytes(obj.layerMngr());
    case udcnComplexReso:
        return layerMngrBytes(obj.layerMngr()) + (u.dataMasks ? u.dataMasks->calcMemSize() : 0);
    case udcnComplexSplitWithMask:
        // The layer while it is out of the document, and always the saved alpha bytes (counted
        // from the block itself when there is one: the layer may be the document's).
        return (u.bNowRedo ? layerBytes(obj.layer()) : 0) +
               (u.dataBytes.empty() ? imageArea(obj.layer()) : u.dataBytes.size());
    default:
        return 0;
    }
}

} // namespace

// ---- the object slot

void CUndoObj::destroy()
{
    // std::visit needs an overload for each alternative of Value, so a pointer type added there
    // does not compile until its freeing is decided here.
    struct Deleter
    {
        void operator()(std::monostate) const {}
        void operator()(CLayerData *p) const { delete p; }
        void operator()(TUndoLayerList *p) const { delete p; }
        void operator()(CLayerMngr *p) const { delete p; }
        void operator()(CMaskData *p) const { delete p; }
        void operator()(CMaskMngr *p) const { delete p; }
        // The document is only ever referred to.
        void operator()(TPaper *) const {}
    };
    std::visit(Deleter{}, m_value);
    // The freed pointer is forgotten, so a second destroy finds an empty slot and does nothing.
    clear();
}

// The answer holds for one moment only: bNowRedo must be flipped together with the handing over of
// the objects. An added layer, for example, gives obj false while it is in the document and obj
// true once the undo has taken it out. With the flag out of step, the destructor would free a
// layer still in use or leak one. Commands in the default own nothing.
SUndoOwnership undoOwnership(udCmdName cn, bool bNowRedo, int32_t dataVal1)
{
    SUndoOwnership own;
    switch (cn) {
    case udcnComplexLayerBindClippingGroup:
    case udcnComplexLayerAndMaskFreeTransform:
    case udcnComplexMoveLayerPos:
    case udcnComplexMoveLayerSelectPos:
    case udcnComplexReplaceLayer:
    case udcnComplexBindLayerGroup:
    case udcnComplexDelGroupLayers:
    case udcnComplexMoveLayerGroupPos:
    case udcnComplexMoveLayerGroupSelPos:
    case udcnComplexMoveLayerLinkPos:
    case udcnComplexMoveLayerLinkSelPos:
    case udcnComplexResize:
    case udcnComplexCrop:
    case udcnMaskInsert:
    case udcnMaskRemove:
    case udcnMaskReplace:
    case udcnMaskBind:
        own.obj = true;
        break;
    // Taken out of the document by the undo.
    case udcnComplexAddLayer:
    case udcnComplexDupLayer:
    case udcnComplexPasteLayer:
    case udcnComplexSplitWithMask:
    case udcnMaskInsert2:
        own.obj = bNowRedo;
        break;
    // Out of the document until the record is undone.
    case udcnComplexDelLayer:
    case udcnComplexDelLayerGroup:
        own.obj = !bNowRedo;
        break;
    case udcnComplexBindLayer:
        own.obj = true;
        own.layer2 = !bNowRedo;
        break;
    case udcnComplexBindAllLayers:
        own.obj = true;
        // A nonzero dataVal1 marks a saved manager that shares layers with the document; freeing
        // it whole would destroy those too.
        own.detachShared = dataVal1 != 0;
        break;
    case udcnComplexReso:
        own.obj = true;
        own.masks = true;
        break;
    default:
        break;
    }
    return own;
}

// ---- construction and destruction

CUndoData::CUndoData(int32_t id) : layerID(id) {}

CUndoData::CUndoData(int32_t id, sBox &box, udCmdName cn) : layerID(id), cmdName(cn)
{
    // Widening comes first, so that pos, size and the image all describe the same whole blocks. A
    // box with x 10 and w 30 covers 10 to 40 and becomes x 0, w 64.
    boxAlignToBlocks(box);
    setBox(box);
    image = std::make_unique<CBlockVMTC>(box.w, box.h);
}

// The object pointers are left null, since two records owning the same object would free it twice.
// The copied command may still say that an object is owned; the destructor then deletes null
// pointers or an empty slot, which does nothing.
CUndoData::CUndoData(const CUndoData &src)
    : enable(src.enable), pos(src.pos), size(src.size), layerID(src.layerID),
      keptBlocks(src.keptBlocks), dataType(src.dataType), cmdName(src.cmdName),
      dataBytes(src.dataBytes), dataVal0(src.dataVal0), dataVal1(src.dataVal1),
      dataVal2(src.dataVal2), dataVal3(src.dataVal3), dataText(src.dataText),
      dataTables(src.dataTables), dataIds(src.dataIds)
{
    // The images are copied anew (two records never share a block).
    for (auto [dst, from] :
         {std::pair{&image, &src.image}, std::pair{&dataImage, &src.dataImage}}) {
        if (!*from)
            continue;
        *dst = std::make_unique<CBlockVMTC>(**from);
        // Leaving by an exception skips this class's destructor, but the members already built,
        // the first image among them, still free themselves.
        if (!(*dst)->isEnable())
            throw std::bad_alloc();
    }
}

CUndoData::~CUndoData()
{
    enable = false;
    image.reset();
    dataImage.reset();
    const SUndoOwnership own = undoOwnership(cmdName, bNowRedo, dataVal1);
    // Must run before dataObj.destroy, which deletes the manager with the layers still in it.
    // Popping from the highest index down keeps the lower indices valid, and the layer at index 0
    // stays to be freed with the manager.
    if (own.detachShared) {
        // Those layers are the document's: they leave the saved manager without being freed.
        if (CLayerMngr *mngr = dataObj.layerMngr())
            for (int32_t i = mngr->getMaxIndex(); i >= 1; --i)
                static_cast<void>(mngr->popAt(i).release());
    }
    if (own.obj)
        dataObj.destroy();
    // When the record does not own the object, this only forgets the pointer.
    dataObj.clear();
    if (own.layer2)
        delete dataLayer2;
    dataLayer2 = nullptr;
    if (own.masks)
        delete dataMasks;
    dataMasks = nullptr;
}

// ---- filling

void CUndoData::beginKind(udDataType dt, udCmdName cn)
{
    image.reset();
    enable = true;
    dataType = dt;
    cmdName = cn;
}

void CUndoData::setImage(int32_t idx, int32_t id, std::unique_ptr<CBlockVMTC> tc, const sBox &box,
                         udCmdName cn)
{
    // Has to come before the new image is stored, because beginKind drops the image the record
    // holds.
    beginKind(udDataType::uddtImage, cn);
    image = std::move(tc);
    setBox(box);
    layerIdx = idx;
    layerID = id;
}

// No pixels are saved: the commands are their own inverse, so the box and the command are enough
// to go back.
void CUndoData::setCmd(int32_t id, const sBox &box, udCmdName cn)
{
    beginKind(udDataType::uddtCmd, cn);
    layerID = id;
    setBox(box);
}

void CUndoData::setValue(int32_t id, udCmdName cn, int32_t val0, int32_t val1, int32_t val2,
                         int32_t val3)
{
    beginKind(udDataType::uddtValue, cn);
    layerID = id;
    dataVal0 = val0;
    dataVal1 = val1;
    dataVal2 = val2;
    dataVal3 = val3;
}

// Unlike setValue it does not go through beginKind, so an image already held stays and enable is
// the caller's choice.
void CUndoData::setAttr(bool enb, int32_t id, udDataType dt, udCmdName cn, int32_t val0,
                        int32_t val1, int32_t val2, int32_t val3)
{
    enable = enb;
    layerID = id;
    dataType = dt;
    cmdName = cn;
    dataVal0 = val0;
    dataVal1 = val1;
    dataVal2 = val2;
    dataVal3 = val3;
}

bool CUndoData::setAlpha(int32_t id, const CBlockVMTC &tc, sBox &box, udCmdName cn)
{
    sByteImage bytes;
    // A false return leaves the record as it was, though box may already have been clipped.
    if (!tc.isEnable() || !tc.clipping(box))
        return false;
    // The box stands: its buffer not had is a shortage, not an empty record.
    if (!byteImageAlloc(bytes, box.w, box.h) || !byteImageFromAlpha(bytes, tc, box))
        throw std::bad_alloc();
    // The record is changed only once the bytes have been read, so a shortage above does not leave
    // it half filled.
    beginKind(udDataType::uddtAlpha, cn);
    layerID = id;
    pos = box.pos();
    // The size must match the byte count stored below, or doAlpha refuses the record: 40 x 25 goes
    // with exactly 1000 bytes.
    size = {bytes.w, bytes.h};
    const size_t n = size_t(bytes.w) * size_t(bytes.h);
    dataBytes.assign(bytes.data.get(), bytes.data.get() + n);
    return true;
}

void CUndoData::setBox(const sBox &box)
{
    pos = box.pos();
    size = box.size();
}

int32_t CUndoData::replaceLayerID(int32_t id)
{
    // The parameter is a copy, so after the swap it carries the old id out.
    std::swap(layerID, id);
    return id;
}

// ---- reading and applying

void CUndoData::getBox(sBox &box) const
{
    box = {pos.x, pos.y, size.x, size.y};
    if (image) {
        box.w = image->width();
        box.h = image->height();
    }
}

sBox CUndoData::getBox() const
{
    sBox box;
    getBox(box);
    return box;
}

bool CUndoData::isHeavy() const
{
    return hasImage() || getUpdateType().has(udUpdateFlag::udutHeavy);
}

void CUndoData::swapValue01()
{
    std::swap(dataVal0, dataVal1);
}

// The box is widened even when there is no dst, so the caller sees it changed on failure too. The
// pixels land at (0, 0) and pos is not touched; since the copy back writes at pos, pos must
// already be the corner of the widened box.
bool CUndoData::copyInto(std::unique_ptr<CBlockVMTC> &dst, const CBlockVMTC &src, sBox &box)
{
    boxAlignToBlocks(box);
    return dst && dst->simpleCopy(src, {0, 0}, box);
}

bool CUndoData::copy(const CBlockVMTC &src, sBox &box)
{
    enable = true;
    return copyInto(image, src, box);
}

bool CUndoData::copyKept(const CBlockVMTC &src, sBox &box, std::vector<uint8_t> kept)
{
    // One flag per block is required: an image of 64 x 64 has four blocks and takes four flags.
    if (!image || kept.size() != size_t(image->blockCount()))
        return copy(src, box);
    enable = true;
    boxAlignToBlocks(box);
    if (!image->copyBlocksFrom(src, box.pos(), kept))
        return false;
    // Set only after the copy succeeded, since copyTo reads these flags to choose which blocks to
    // give back.
    keptBlocks = std::move(kept);
    return true;
}

bool CUndoData::copyOptImage(const CBlockVMTC &src, sBox &box)
{
    return copyInto(dataImage, src, box);
}

void CUndoData::releaseUniformBlocks(const std::vector<sPos> &corners)
{
    if (!image || corners.empty())
        return;
    bool released = false;
    // The shrink call stands left of the || so that it runs for each corner; the other way round,
    // the loop would stop shrinking after the first success. Subtracting pos turns layer into
    // image coordinates: with pos (64, 32), corner (96, 32) becomes (32, 0).
    for (const sPos &c : corners)
        released = image->shrinkBlockAt(c.x - pos.x, c.y - pos.y) || released;
    if (released)
        image->setupTraceRect();
}

bool CUndoData::copyTo(CBlockVMTC &dst) const
{
    // A plain copy would also write the blocks that were not kept, which hold no pixels of the
    // layer.
    if (image && !keptBlocks.empty())
        return image->copyBlocksTo(dst, pos, keptBlocks);
    return image && dst.simpleCopy(*image, pos, {0, 0, image->width(), image->height()});
}

bool CUndoData::copyOptImageTo(CBlockVMTC &dst) const
{
    return dataImage &&
           dst.simpleCopy(*dataImage, pos, {0, 0, dataImage->width(), dataImage->height()});
}

// The new image is built aside and moved into dst only when complete, so a failure leaves the
// previous image in place. A copy that fails is treated like a failed allocation.
bool CUndoData::makeInto(std::unique_ptr<CBlockVMTC> &dst, int32_t w, int32_t h,
                         const CBlockVMTC &tc, sBox box)
{
    try {
        auto img = std::make_unique<CBlockVMTC>(w, h);
        if (!img->isEnable() || !img->copyArea(tc, {0, 0}, box))
            throw std::bad_alloc();
        dst = std::move(img);
        return true;
    } catch (const std::bad_alloc &) {
        debugOut(QStringLiteral("CUndoData::makeImage: out of memory!"));
        return false;
    }
}

bool CUndoData::makeImage(int32_t w, int32_t h, const CBlockVMTC &tc, sBox box)
{
    if (!makeInto(image, w, h, tc, box))
        return false;
    enable = true;
    return true;
}

bool CUndoData::makeOptImage(int32_t w, int32_t h, const CBlockVMTC &tc, sBox box)
{
    return makeInto(dataImage, w, h, tc, box);
}

bool CUndoData::doAlpha(CBlockVMTC &tc) const
{
    // Negative sides count as 0; cast directly to size_t they would become huge. The length test
    // below then guarantees that memcpy reads exactly the bytes saved.
    const size_t n = size_t(std::max(size.x, 0)) * size_t(std::max(size.y, 0));
    if (!enable || dataType != udDataType::uddtAlpha || n == 0 || dataBytes.size() != n)
        return false;
    sByteImage bytes;
    if (!byteImageAlloc(bytes, size.x, size.y))
        return false;
    std::memcpy(bytes.data.get(), dataBytes.data(), n);
    return byteImageToAlpha(bytes, tc, {pos.x, pos.y, size.x, size.y});
}

bool CUndoData::doCmd(CLayerData &layer) const
{
    if (dataType != udDataType::uddtCmd || !layer.imageTC)
        return false;
    // The same call serves undo and redo, as applying the command twice gives the first state
    // again.
    return applyLayerCmd(layer, cmdName, *layer.imageTC, getBox());
}

bool CUndoData::doCmd(CLayerMngr &mngr) const
{
    if (dataType != udDataType::uddtCmd)
        return false;
    // The layers the command turned, by identity: none when every layer was hidden from a
    // visible-layers command.
    std::vector<CLayerData *> targets;
    for (int32_t i = 0; i < mngr.getLayerCount(); ++i) {
        CLayerData &ld = *mngr.getLayer(i);
        // Matching by unique id still finds the layers after they have been reordered; an id no
        // longer in the manager is passed over.
        if (ld.imageTC && std::find(dataIds.begin(), dataIds.end(), ld.uniqueID) != dataIds.end())
            targets.push_back(&ld);
    }
    const udCmdName kind = oneLayerCmd(cmdName);
    bool ok = true;
    if (isTurnOverKind(kind)) {
        // As the command itself: every layer turned back, or none.
        ok = targets.empty() || turnOverLayers(targets, kind) != eConversion::unchanged;
    } else {
        // The call stands before && ok, so the remaining layers are still processed after one has
        // failed.
        for (CLayerData *ld : targets)
            ok = applyLayerCmd(*ld, kind, *ld->imageTC, ld->imageBox()) && ok;
    }
    // The layers are turned: thumbnails that cannot be drawn now are drawn later.
    if (ok) {
        CRedrawAfterChange redraw;
        for (CLayerData *ld : targets)
            redraw([ld] { ld->updatePreview(); });
    }
    return ok;
}

uint64_t CUndoData::getUsedMemSize() const
{
    // A disabled record reports 0 even if it still holds an image.
    if (!enable)
        return 0;
    uint64_t n = imageBytes(image) + imageBytes(dataImage);
    switch (dataType) {
    case udDataType::uddtAlpha:
        if (!dataBytes.empty())
            n += uint64_t(std::max(size.x, 0)) * uint64_t(std::max(size.y, 0));
        break;
    case udDataType::uddtComplex:
        n += complexBytes(*this);
        break;
    case udDataType::uddtMask:
        if (cmdName == udcnMaskInsert2 && dataObj.mask())
            n += dataObj.mask()->calcMemSize();
        break;
    default:
        break;
    }
    return n;
}

// Relies on the whole-image forms lying exactly five above their one-layer commands in the enum,
// in the same order: 12 becomes 7 and 15 becomes 10. Reordering the enum breaks this silently.
udCmdName oneLayerCmd(udCmdName cn)
{
    return cn >= udcnCmdVisFlipLR && cn <= udcnCmdVisRot180 ? udCmdName(int32_t(cn) - 5) : cn;
}

bool applyLayerCmd(CLayerData &layer, udCmdName cn, CBlockVMTC &image, sBox box)
{
    // The whole-image forms act on each layer as the single-layer commands.
    cn = oneLayerCmd(cn);
    switch (cn) {
    case udcnCmdNot:
        // The mask leaves the top byte, the alpha, alone: 0x80123456 becomes 0x80EDCBA9, and a
        // second pass restores it.
        return image.effectXor(box, 0x00FFFFFF);
    case udcnCmdNotAlpha:
        return image.effectXor(box, 0xFF000000);
    case udcnCmdFlipLR:
    case udcnCmdFlipTB:
    case udcnCmdRot180:
        break;
    default:
        return false;
    }
    // Size alone is not enough: turnOverLayers is given the layer and not image, so image must be
    // the layer's own. The sums are taken in 64 bits so that a large box cannot overflow.
    const bool whole = &image == layer.imageTC.get() && box.x <= 0 && box.y <= 0 &&
                       int64_t(box.x) + box.w >= image.width() &&
                       int64_t(box.y) + box.h >= image.height();
    if (whole)
        // Into a new image, so that memory running short leaves the layer as it was.
        return turnOverLayers({&layer}, cn) != eConversion::unchanged;
    const bool ok = cn == udcnCmdFlipLR   ? image.flipLR(box)
                    : cn == udcnCmdFlipTB ? image.flipTB(box)
                                          : image.rot180(box);
    // The layer moves across the paper only with its pixels.
    if (!ok)
        return false;
    // Each test excludes only the other flip, so a half turn passes both and moves x and y. With
    // width 1000, viewPos.x 100 and viewSize.x 300 the new x is 600, and doing it again gives 100.
    if (cn != udcnCmdFlipTB)
        layer.viewPos.x = image.width() - layer.viewPos.x - layer.viewSize.x;
    if (cn != udcnCmdFlipLR)
        layer.viewPos.y = image.height() - layer.viewPos.y - layer.viewSize.y;
    return true;
}
