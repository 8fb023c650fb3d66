/*
 * Holds one layer: its tiled image, thumbnail, attributes and optional undo history. The layer has
 * no image until createLayer or replaceImage gives it one, and the pixel operations return false
 * or do nothing before that. viewPos is the image pixel lying at the paper's top left corner and
 * viewSize the area shown, so a layer moves by a change of viewPos without its pixels being
 * touched. Drawing and merging choose pixel functions by the layer's mode, then leave the work to
 * the tiled image.
 */
#include "document/paper/layer_data.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "document/paper/layer_blend_table.h"
#include "document/paper/redraw_after_change.h"
#include "document/undo/undo_manager.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <new>

namespace {

int32_t gLayerPreviewMax = 25;
int32_t gLayerUniqueCounter = 0;

constexpr int32_t kMaxGroupLevel = 250;

// Modes for which the core has no background colour fall back to the initial colour of a tiled
// image.
uint32_t modeBgColor(TLayerMode lm)
{
    return getLayerModeBgColor(lm).value_or(CBlockVMTC::kInitColor);
}

} // namespace

int32_t setLayerPreviewMax(int32_t edge)
{
    const int32_t old = gLayerPreviewMax;
    // Thumbnails already made keep their size until their layer's next resizePreview. The old
    // limit is returned so that a caller can put it back.
    gLayerPreviewMax = edge;
    return old;
}

int32_t getLayerPreviewMax()
{
    return gLayerPreviewMax;
}

int32_t resetLayerUniqueID(int32_t counter)
{
    const int32_t old = gLayerUniqueCounter;
    // The constructor counts up before it assigns, so after a reset to 0 the next layer gets ID 1.
    gLayerUniqueCounter = counter;
    return old;
}

namespace {

constexpr int32_t kLayerUndoSteps = 8;

} // namespace

CLayerData::CLayerData(int32_t idx, bool undo) : index(idx)
{
    uniqueID = ++gLayerUniqueCounter;
    // Seeding from the clock makes the dither sequence vary between runs; setDitherState replaces
    // it with a repeatable one.
    randInit(dizRand, timeGetTime(), 0, 255);
    if (undo)
        undoMngr = std::make_unique<CUndoMngr>(kLayerUndoSteps, kLayerUndoSteps);
}

CLayerData::~CLayerData()
{
    destroyLayer();
    undoMngr.reset();
}

void CLayerData::destroyLayer()
{
    visible = false;
    imageTC.reset();
    previewTC.reset();
    // The history is emptied but its manager stays, so a layer created again in this object can
    // still record undo steps.
    disposeUndo();
}

bool CLayerData::createLayer(int32_t w, int32_t h, TLayerMode lm)
{
    std::unique_ptr<CBlockVMTC> img;
    std::unique_ptr<TMTC> preview;
    try {
        img = std::make_unique<CBlockVMTC>(w, h);
        if (!img->isEnable() || !img->PixelFill(modeBgColor(lm)))
            return false;
        preview = std::make_unique<TMTC>();
    } catch (const std::exception &) {
        return false;
    }
    // The thumbnail is had with the image or the layer stays as it was.
    const sSize oldViewSize = viewSize;
    // resizePreview works on the members, so the new thumbnail and view size are put in place
    // first and swapped back if it fails.
    std::swap(previewTC, preview);
    viewSize = {w, h};
    if (!resizePreview()) {
        std::swap(previewTC, preview);
        viewSize = oldViewSize;
        return false;
    }
    imageTC = std::move(img);
    viewPos = {0, 0};
    visible = true;
    maskProtected = false;
    trans = 255;
    mode = lm;
    underLyrClip = false;
    return true;
}

bool CLayerData::createLayer(const CLayerData &ld)
{
    if (!ld.imageTC)
        return false;
    // The first call provides an image of the source's size for copy to fill; copy then replaces
    // the default attributes and view with the source's.
    return createLayer(ld.imageTC->width(), ld.imageTC->height(), ld.mode) && copy(ld);
}

// Puts this image into one of another size, shifted by pos, and shifts viewPos equally so that the
// picture stays put on the paper: with viewPos.x 10 and pos.x 5, pixel 10 becomes pixel 15 and the
// new viewPos.x is 15. Of the attributes only the mode is carried over, and the new layer has its
// own unique ID.
std::unique_ptr<CLayerData> CLayerData::createResizeLayer(const sSize &size, const sPos &pos) const
{
    if (!imageTC)
        return nullptr;
    try {
        auto ld = std::make_unique<CLayerData>(index, hasUndo());
        if (!ld->createLayer(size.x, size.y, mode))
            return nullptr;
        ld->viewPos = {viewPos.x + pos.x, viewPos.y + pos.y};
        ld->viewSize = viewSize;
        if (!ld->imageTC->copyArea(*imageTC, pos, imageBox()))
            return nullptr;
        return ld;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The caller receives the previous image, or null if there was none, and owns it. The view and the
// thumbnail are not adjusted to the new image.
std::unique_ptr<CBlockVMTC> CLayerData::replaceImage(std::unique_ptr<CBlockVMTC> tc)
{
    std::swap(imageTC, tc);
    return tc;
}

bool CLayerData::clearImage()
{
    return imageTC && imageTC->clearImage(mode);
}

bool CLayerData::fillAlpha(uint8_t cc)
{
    return imageTC && imageTC->setAlphaAll(cc);
}

bool CLayerData::notAlpha()
{
    // Flipping the top byte inverts alpha and keeps the colour: 255 becomes 0 and 64 becomes 191.
    return imageTC && imageTC->FilterXor(0xFF000000);
}

// ---- preview

bool CLayerData::resizePreview()
{
    return resizePreview(gLayerPreviewMax, gLayerPreviewMax);
}

bool CLayerData::resizePreview(int32_t w, int32_t h)
{
    // A paper without size has no aspect: its thumbnail is one pixel.
    if (viewSize.x <= 0 || viewSize.y <= 0) {
        w = 1;
        h = 1;
    } else if (viewSize.x > viewSize.y) {
        // The longer side keeps its limit and the other follows the aspect, rounded down: a
        // 400x300 view with a limit of 25 gives 25x18. The 64-bit product cannot overflow for
        // large papers.
        h = int32_t(int64_t(w) * viewSize.y / viewSize.x);
    } else {
        w = int32_t(int64_t(h) * viewSize.x / viewSize.y);
    }
    // A very long view would round its short side to 0, as 4000x10 does with a limit of 25.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!previewTC)
        previewTC = std::make_unique<TMTC>();
    if (!previewTC->Resize(w, h))
        return false;
    previewTC->PixelFill(0x00FFFFFF);
    return true;
}

void CLayerData::updatePreview()
{
    if (!imageTC || !previewTC)
        return;
    // A thumbnail whose resize ran short (a change that left its drawing for later) is sized
    // again here; while memory stays short it stays blank, for the next redraw to try.
    if (!previewTC->isEnable() && !resizePreview())
        return;
    // Weighed by alpha, as the document redraws it.
    imageTC->FilterSmallenPart(*previewTC, 0, 0, previewTC->width(), previewTC->height(), viewPos.x,
                               viewPos.y, viewSize.x, viewSize.y, true);
}

std::unique_ptr<CSmallenSums> CLayerData::previewSums() const
{
    if (!imageTC || !previewTC || !previewTC->isEnable())
        return nullptr;
    // Weighed by alpha, as updatePreview draws it. Without memory for the plan the preview is
    // drawn whole as before: gathering it is no reason to refuse anything.
    try {
        // The view rectangle, thumbnail size and alpha weighting have to match those in
        // updatePreview, or the gathered thumbnail would differ from one drawn whole.
        return CSmallenSums::plan(*imageTC, previewTC->FPSZ(), viewPos.x, viewPos.y, viewSize.x,
                                  viewSize.y, true);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void CLayerData::initPreview(bool tp)
{
    if (!previewTC || !previewTC->isEnable())
        return;
    // With tp the alpha bits of the background colour stay as they are; otherwise alpha is forced
    // to 255.
    previewTC->PixelFill(modeBgColor(mode) | (tp ? 0u : 0xFF000000u));
}

// ---- position

bool CLayerData::checkViewPos(bool correct)
{
    if (!imageTC)
        return false;
    // These are the furthest positions at which the view still lies inside the image: 200 for a
    // 1000 pixel wide image and an 800 pixel view. An image smaller than the view gives a negative
    // limit, so the test fails and correction settles on 0.
    const int32_t mx = imageTC->width() - viewSize.x, my = imageTC->height() - viewSize.y;
    const bool inside = viewPos.x >= 0 && viewPos.x <= mx && viewPos.y >= 0 && viewPos.y <= my;
    if (correct) {
        viewPos.x = std::max(0, std::min(viewPos.x, mx));
        viewPos.y = std::max(0, std::min(viewPos.y, my));
    }
    // Tells how the position was before any correction, so false with correct set means that it
    // had to be changed.
    return inside;
}

bool CLayerData::moveParallel(const sPos &ofs)
{
    // Subtracted because viewPos is measured in the image: moving the layer 10 to the right takes
    // viewPos.x from 0 to -10, and getLayerRect then starts at 10. The move stands even when the
    // view leaves the image; the result only reports it.
    viewPos.x -= ofs.x;
    viewPos.y -= ofs.y;
    // The layer has moved: a thumbnail that runs short is drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { updatePreview(); });
    return checkViewPos(false);
}

bool CLayerData::hasExtendSize() const
{
    return imageTC && (imageTC->width() > viewSize.x || imageTC->height() > viewSize.y);
}

void CLayerData::getLayerRect(sRect &r) const
{
    const sBox b = imageBox();
    r = {-viewPos.x, -viewPos.y, b.w - viewPos.x, b.h - viewPos.y};
}

sRect CLayerData::getLayerRect() const
{
    sRect r;
    getLayerRect(r);
    return r;
}

sBox CLayerData::imageBox() const
{
    if (!imageTC)
        return {};
    return {0, 0, imageTC->width(), imageTC->height()};
}

// ---- attributes

void CLayerData::copyAttr(const CLayerData &src)
{
    // index, uniqueID, the view, the pixels and the history are left out, so the target remains a
    // layer of its own. Copying dizRand makes both continue the same dither sequence.
    title = src.title;
    visible = src.visible;
    trans = src.trans;
    maskProtected = src.maskProtected;
    mode = src.mode;
    groupLevel = src.groupLevel;
    dither = src.dither;
    ditherEnable = src.ditherEnable;
    dizRand = src.dizRand;
    underLyrClip = src.underLyrClip;
    linkIndex = src.linkIndex;
}

bool CLayerData::copy(const CLayerData &src)
{
    // The pixels go first, so when they cannot be copied the attributes and view are still the old
    // ones.
    if (!imageTC || !src.imageTC || !imageTC->simpleCopy(*src.imageTC))
        return false;
    copyAllButImage(src);
    // A thumbnail that could not be had is never drawn again: the copy is short of memory too.
    return !(src.previewTC && src.previewTC->isEnable()) || (previewTC && previewTC->isEnable());
}

void CLayerData::copyAllButImage(const CLayerData &src)
{
    if (src.previewTC && src.previewTC->isEnable()) {
        if (!previewTC)
            previewTC = std::make_unique<TMTC>();
        if (previewTC->Resize(src.previewTC->width(), src.previewTC->height()))
            previewTC->copyImage(*src.previewTC);
    }
    copyAttr(src);
    viewPos = src.viewPos;
    viewSize = src.viewSize;
    // A layer made without undo does not gain a history by being copied to.
    if (undoMngr && src.undoMngr)
        undoMngr->copy(*src.undoMngr);
}

int32_t CLayerData::setGroupLevel(int32_t v)
{
    // 300 is stored as 250 and -1 as 0; the return value shows the caller what was kept.
    groupLevel = std::clamp(v, 0, kMaxGroupLevel);
    return groupLevel;
}

void CLayerData::setDitherState(uint32_t val)
{
    randInit(dizRand, val, 0, 255);
}

bool CLayerData::ChangeUnderLyrClip(bool clip)
{
    const bool old = underLyrClip;
    underLyrClip = clip;
    return old;
}

uint32_t CLayerData::calcMemSize() const
{
    uint32_t n = imageTC ? imageTC->getImageDataBytes() : 0;
    if (previewTC)
        n += previewTC->getImageDataBytes();
    return n;
}

// ---- own undo history

bool CLayerData::canUndo() const
{
    return undoMngr && undoMngr->canUndo();
}

bool CLayerData::canRedo() const
{
    return undoMngr && undoMngr->canRedo();
}

void CLayerData::freeUndo()
{
    // Unlike disposeUndo this drops the manager itself, so later pushes return false.
    undoMngr.reset();
}

void CLayerData::disposeUndo()
{
    if (undoMngr)
        undoMngr->cleanAll();
}

uint64_t CLayerData::calcUndoMemSize() const
{
    return undoMngr ? undoMngr->getUsedMemSize() : 0;
}

bool CLayerData::pushImageAll()
{
    sBox box = imageBox();
    return pushImagePart(box);
}

bool CLayerData::pushImagePart(sBox &box)
{
    // To be called before the pixels change, as the history is handed the image as it stands now.
    return undoMngr && imageTC && undoMngr->pushUndo(index, uniqueID, *imageTC, box);
}

bool CLayerData::restoreStep(bool redo, TMTC *view, sRect &r)
{
    if (!undoMngr || !imageTC)
        return false;
    sBox box;
    // The pop writes the stored pixels into the image and reports the area in box. When it fails,
    // r and the view are left alone.
    if (!(redo ? undoMngr->popRedo(*imageTC, box) : undoMngr->popUndo(*imageTC, box)))
        return false;
    if (view)
        imageTC->bltTo(*view, box.pos(), box, 255, false);
    // Right and bottom are exclusive: x 10 with width 5 gives 10 to 15.
    r = {box.x, box.y, box.x + box.w, box.y + box.h};
    return true;
}

bool CLayerData::doUndo(TMTC *view, sRect &r)
{
    return restoreStep(false, view, r);
}

bool CLayerData::doRedo(TMTC *view, sRect &r)
{
    return restoreStep(true, view, r);
}

SOldBltProcs CLayerData::layerOldBltProcs() const
{
    return getOldBltProcs(mode);
}

// ---- output

bool CLayerData::copyTo(TMTC &dst) const
{
    return copyTo(dst, imageBox());
}

bool CLayerData::copyTo(TMTC &dst, const sBox &box) const
{
    // Drawn at the same coordinates with 255 in place of trans, so the layer's own opacity does
    // not enter the copy.
    return imageTC && imageTC->bltTo(dst, box.pos(), box, 255, false);
}

bool CLayerData::bltTo(TMTC &dst, int32_t x, int32_t y) const
{
    return imageTC && imageTC->layerBltTo(dst, *this, {x, y}, imageBox(), false);
}

// x and y serve as both the target position and the corner of the source area, so the part lands
// at its image coordinates; in bltTo they place the whole image.
bool CLayerData::bltPartTo(TMTC &dst, int32_t x, int32_t y, int32_t w, int32_t h) const
{
    return imageTC && imageTC->layerBltTo(dst, *this, {x, y}, {x, y, w, h}, true);
}

bool CLayerData::oldBltTo(TMTC &dst, int32_t x, int32_t y) const
{
    return imageTC && imageTC->layerOldBltTo(dst, *this, {x, y}, imageBox());
}

bool CLayerData::oldBltPartTo(TMTC &dst, int32_t x, int32_t y, int32_t w, int32_t h) const
{
    return imageTC && imageTC->layerOldBltTo(dst, *this, {x, y}, {x, y, w, h});
}

bool CLayerData::oldBltTo(CBlockVMTC &dst, int32_t x, int32_t y) const
{
    return imageTC && imageTC->oldBltTo(dst, *this, {x, y}, imageBox());
}

// ---- merging

bool CLayerData::mixToEx(TMTC &dst, const sPos &pos, const sBox &box, uint32_t ver) const
{
    return mixToEx(dst, pos, box, ver, trans);
}

bool CLayerData::mixToEx(TMTC &dst, const sPos &pos, const sBox &box, uint32_t ver,
                         uint8_t opacity) const
{
    if (!imageTC)
        return false;
    // The target counts as a standard layer. For a multiply layer version 1 finds no pair and
    // takes the general mix below, while version 2 finds pixelMergeMul. An unknown version also
    // takes the general mix, whereas mixWithEx refuses it.
    if (const fptrPixelPut4core fn = findSpecialMergeProc(TLayerMode::LM_STD, mode, ver))
        return imageTC->mixTo(dst, pos, box, 255, opacity, fn);
    sTCMixParam mix;
    if (!makeLayerMixParam(TLayerMode::LM_STD, mode, (ver >> 16) & 1, mix))
        return false;
    return imageTC->mixToEx(dst, pos, box, 255, opacity, mix);
}

bool CLayerData::mixWith(const CLayerData &ld)
{
    // ld's pixel p lies at paper p - ld.viewPos, which is this image's pixel p - ld.viewPos +
    // viewPos.
    return mixWith(ld, {viewPos.x - ld.viewPos.x, viewPos.y - ld.viewPos.y}, ld.imageBox());
}

bool CLayerData::mixWith(const CLayerData &ld, const sPos &pos, const sBox &box)
{
    const fptrPixelPut4core merge = getLayerMergeProc(ld.mode);
    if (!imageTC || !ld.imageTC || !merge)
        return false;
    const bool ok = imageTC->mixWith(*ld.imageTC, pos, box, trans, ld.trans, merge);
    // The old opacity has gone into the mix, and keeping it would apply it a second time when the
    // layer is drawn.
    trans = 255;
    return ok;
}

bool CLayerData::mixWithEx(const CLayerData &ld, const sPos &pos, const sBox &box, uint32_t ver)
{
    // The version is tested here because findSpecialMergeProc gives the same null for an unknown
    // version as for a pair without a function.
    if (!imageTC || !ld.imageTC || specialPairRowCount(ver) < 0)
        return false;
    const SLayerParam *own = getLayerParam(mode);
    if (!own)
        return false;
    bool ok;
    if (const fptrPixelPut4core fn = findSpecialMergeProc(mode, ld.mode, ver)) {
        ok = imageTC->mixWith(*ld.imageTC, pos, box, trans, ld.trans, fn);
    } else {
        sTCMixParam mix;
        // Bit 16 of ver asks for mtfNopSrcTP in the mix flags; it has no effect when a special
        // pair was found.
        if (!makeLayerMixParam(mode, ld.mode, (ver >> 16) & 1, mix))
            return false;
        ok = imageTC->mixWithEx(*ld.imageTC, pos, box, trans, ld.trans, mix);
    }
    trans = 255;
    // A subtract layer stores what it removes; the merged result is turned back into that form.
    if (own->flags & mtfNega)
        imageTC->FilterXor(0x00FFFFFF);
    return ok;
}

bool CLayerData::clipBltToLayer(const CLayerData &src_ld)
{
    const fptrPixelPut4core put = armLayerPut(src_ld);
    if (!imageTC || !src_ld.imageTC || !put)
        return false;
    // Each box joins a layer's view position to its full image size and is not an area within the
    // image: viewPos 5,0 with a 100x80 image is passed as 5,0,100,80.
    const sBox dstBox{viewPos.x, viewPos.y, imageTC->width(), imageTC->height()};
    const sBox srcBox{src_ld.viewPos.x, src_ld.viewPos.y, src_ld.imageTC->width(),
                      src_ld.imageTC->height()};
    return imageTC->clipBltTo(*src_ld.imageTC, dstBox, srcBox, src_ld.trans, put);
}
