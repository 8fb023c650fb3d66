#include "document/selection/selection_ops.h"

#include "core/image/channel.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_record_guard.h"
#include "document/edit/masked_area.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/paper/redraw_after_change.h"
#include "document/selection/mask_preview.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/keys.h"

#include <new>

namespace {

using enum udCmdName;

CEventMngr &ev(TPaper &paper)
{
    return paper.eventMngr();
}

void invalidateView(TPaper &paper)
{
    if (IPaperOwner *o = paper.owner())
        o->invalidate(false);
}

int32_t idAt(const CMaskMngr &mm, int32_t midx)
{
    const CMaskData *md = mm.getMask(midx);
    return md ? md->uniqueID : -1;
}

// A record without object; when it cannot be kept all undo goes with it.
void pushMaskValues(TPaper &paper, udCmdName cn, int32_t n0, int32_t n1, int32_t n2, int32_t n3,
                    SUndoExtras &&extras = {})
{
    if (!pushUndo(paper, CUndoObj(), cn, n0, n1, n2, n3, std::move(extras)))
        disposeUndoAll(paper);
}

// A record that takes a mask; the mask is freed with all undo when it cannot be kept.
void pushMaskObject(TPaper &paper, std::unique_ptr<CMaskData> md, udCmdName cn, int32_t n0,
                    int32_t n1, int32_t n2, int32_t n3)
{
    if (md && pushUndo(paper, CUndoObj(md.get()), cn, n0, n1, n2, n3)) {
        md.release(); // the record owns it now
        return;
    }
    disposeUndoAll(paper);
}

// The state kept by the mask-state record: visible in the low half, enabled in the high half.
int32_t maskState(const TPaper &paper)
{
    return (paper.bVisMask ? 1 : 0) + (paper.bEnbMask ? 65536 : 0);
}

// The mask index an operation names: negative means the current mask.
int32_t maskOrCurrent(const TPaper &paper, int32_t midx)
{
    return midx < 0 ? paper.getActiveMaskIndex() : midx;
}

bool maskAddTypeOk(eMaskAddType mat)
{
    return uint8_t(mat) < kMaskAddTypeCount;
}

// What only shows the current mask (its ants, the view, the list's window) drawn again after a
// change has stood, with redraw: a part that runs short is left for later, with the warning.
void redrawCurrentMask(TPaper &paper, CRedrawAfterChange &redraw)
{
    CMaskMngr &mm = paper.maskMngr();
    // A mask left without a selection (an intersection of masks that do not meet) has no ants,
    // which is no shortage.
    redraw([&] { return mm.createAnts(paper.m_paperSize, -1); });
    redraw([&] { invalidateView(paper); });
    redraw([&] { updateSelectWindowAll(paper); });
}

// After a change of the list of masks has stood: midx (in the list) made current, and what only
// shows it left for later when it runs short.
void showMaskAfterChange(TPaper &paper, int32_t midx)
{
    paper.maskMngr().setCurIndex(midx);
    CRedrawAfterChange redraw;
    redrawCurrentMask(paper, redraw);
}

// The layer's image with the selection copied into its transparency, made apart so that a
// shortage part way leaves the layer as it was; nullptr when it cannot be had.
std::unique_ptr<CBlockVMTC> imageWithMaskAlpha(const CLayerData &ld, const CMaskData &md)
{
    // The new image, standing where the layer stands.
    class CImageInPlace final : public IMaskLayer
    {
      public:
        CImageInPlace(const CLayerData &ld, CBlockVMTC &img) : m_ld(ld), m_img(img) {}
        CBlockVMTC *maskLayerImage() const override { return &m_img; }
        sPos maskLayerViewPos() const override { return m_ld.viewPos; }
        sSize maskLayerViewSize() const override { return m_ld.viewSize; }
        QString maskLayerTitle() const override { return m_ld.title; }

      private:
        const CLayerData &m_ld;
        CBlockVMTC &m_img;
    };
    try {
        auto img = std::make_unique<CBlockVMTC>(*ld.imageTC);
        img->setInitColor(ld.imageTC->getInitColor());
        if (!img->isEnable() || md.copyTo(CImageInPlace(ld, *img)) != eOutcome::done)
            return nullptr;
        return img;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// A copy of the mask at midx grown or shrunk by one pixel into an image of size sz, the old one
// placed at (dx, dy) in it.
std::unique_ptr<CMaskData> makeInflatedMask(const CMaskData &md, bool inf, bool wide,
                                            int32_t dx, int32_t dy, const sSize &sz)
{
    auto nm = std::make_unique<CMaskData>(md.index, sz.x, sz.y);
    if (!nm->maskTC || !nm->maskTC->isEnable())
        return nullptr;
    const CBlockVCH *src = md.maskTC.get();
    std::unique_ptr<CBlockVCH> big;
    if (dx != 0 || dy != 0 || sz.x != src->width() || sz.y != src->height()) {
        big = std::make_unique<CBlockVCH>(sz.x, sz.y);
        if (!big->isEnable() || !big->copyArea(*src, dx, dy))
            return nullptr;
        src = big.get();
    }
    bool ok;
    if (!inf)
        ok = nm->maskTC->makeDeflateFast(*src);
    else
        ok = wide ? nm->maskTC->makeInflateFast(*src) : nm->maskTC->makeInflateFast_Old(*src);
    if (!ok)
        return nullptr;
    nm->maskTC->shrinkMemory();
    nm->viewPos = {md.viewPos.x + dx, md.viewPos.y + dy};
    nm->title = md.title;
    return nm;
}

bool inflateCore(TPaper &paper, int32_t idx, int32_t midx, bool inf, bool undo, bool second)
{
    CMaskMngr &mm = paper.maskMngr();
    midx = maskOrCurrent(paper, midx);
    const CMaskData *md = mm.getMask(midx);
    if (!isIndexValid(paper, idx) || !CMaskData::hasMask(md) ||
        (!second && !hasActiveMaskImage(paper)))
        return false;
    WaitCursor hourglass;
    int32_t l = 0, t = 0, r = 0, b = 0;
    if (second) {
        sRect R;
        if (!md->maskTC->findRect(R))
            return false;
        // Sides the selection touches get one more pixel, so growth is not cut off there.
        l = R.x0 == 0, t = R.y0 == 0;
        r = R.x1 == md->maskTC->width(), b = R.y1 == md->maskTC->height();
    }
    std::unique_ptr<CMaskData> nm;
    try {
        nm = makeInflatedMask(*md, inf, second, l, t,
                              {md->maskTC->width() + l + r, md->maskTC->height() + t + b});
        if (nm)
            nm->makePreview(paper.m_paperSize.x, paper.m_paperSize.y);
    } catch (const std::bad_alloc &) {
        nm.reset();
    }
    if (!nm) {
        // The selection is there: only memory (the new mask's blocks) can fail.
        err_memHandler();
        return false;
    }
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] {
            return ev(paper).pushEventSelectCmdData2(idx, midx, inf ? 1 : 0, second ? 1 : 0, 10);
        }) ||
        !mm.replaceMask(midx, nm))
        return false;
    guard.commit();
    if (undo)
        pushMaskReplace(paper, idx, midx, std::move(nm));
    // The selection stands: its outline and thumbnails that run short are drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { return updateSelectWindow(paper, midx); });
    redraw([&] { return updateAnts(paper, true, true); });
    return true;
}

} // namespace

// ---- queries

bool hasActiveMask(const TPaper &paper)
{
    return paper.maskMngr().hasActiveMask();
}

bool hasActiveMaskImage(const TPaper &paper)
{
    return CMaskData::hasMask(paper.getActiveMaskData());
}

bool isActiveMaskExtend(const TPaper &paper)
{
    return hasActiveMaskImage(paper) && paper.maskMngr().hasExtendSize(-1);
}

CMaskData *getMaskData(const TPaper &paper, int32_t idx)
{
    return paper.maskMngr().getMask(idx);
}

int32_t getMaskCount(const TPaper &paper)
{
    return paper.maskMngr().getMaskCount();
}

int32_t getViewMaskValue(const TPaper &paper, const sPos &canvasPos)
{
    const CMaskData *md = paper.getActiveMaskData();
    if (!CMaskData::hasMask(md))
        return -1;
    return md->getMaskValue(canvasPos.x, canvasPos.y);
}

eMaskAddType maskAddTypeForKeys(bool shift, bool ctrl, bool alt, bool oldShortcuts)
{
    using enum eMaskAddType;
    if (shift) {
        if (oldShortcuts)
            return ctrl ? matAnd : matAdd;
        return alt ? matAnd : matAdd;
    }
    if (alt)
        return oldShortcuts ? matNew : matSub;
    if (ctrl)
        return oldShortcuts ? matSub : matNew;
    return matNew;
}

eMaskAddType getMaskAddType(const TPaper &paper)
{
    if (!hasActiveMaskImage(paper))
        return eMaskAddType::matNew;
    const bool old = gAppProfile && gAppProfile->UseOldShortCut;
    return maskAddTypeForKeys(isKeyDown(VK_SHIFT), isKeyDown(VK_CONTROL), isKeyDown(VK_MENU), old);
}

// ---- ants and panels

eOutcome createAnts(TPaper &paper, const sSize *psz)
{
    if (psz)
        return paper.maskMngr().createAnts(*psz, -1);
    return paper.maskMngr().createAntsEx(paper.getActiveMaskIndex());
}

void setAntsOfs(TPaper &paper, const sPos &ofs)
{
    paper.maskMngr().setAntsOfs(ofs);
}

sPos getAntsOfs(const TPaper &paper)
{
    sPos ofs;
    paper.maskMngr().getAntsOfs(ofs);
    return ofs;
}

bool showAnts(TPaper &paper, IPixelSink *dc, const sSize &sz)
{
    return paper.bVisMask && paper.maskMngr().showAnts(dc, sz);
}

void walkAnts(TPaper &paper)
{
    paper.maskMngr().walkAnts();
}

bool updateSelectWindow(TPaper &paper, int32_t midx)
{
    CMaskMngr &mm = paper.maskMngr();
    bool drawn = true;
    if (CMaskData *md = mm.getMask(maskOrCurrent(paper, midx)))
        drawn = mm.updatePreview(md);
    if (IPaperOwner *o = paper.owner())
        o->updateMaskView();
    return drawn;
}

void updateSelectWindowAll(TPaper &paper)
{
    if (IPaperOwner *o = paper.owner())
        o->updateMaskView();
}

eOutcome updateAnts(TPaper &paper, bool enb, bool vis)
{
    paper.bEnbMask = enb;
    paper.bVisMask = vis;
    const eOutcome drawn = paper.maskMngr().createAnts(paper.m_paperSize, -1);
    invalidateView(paper);
    return drawn;
}

eOutcome updateAntsFrom(TPaper &paper, const TChannel &image, const sBox &area)
{
    const eOutcome drawn = paper.maskMngr().createAntsOf(paper.m_paperSize, -1, image, area);
    invalidateView(paper);
    return drawn;
}

void pushMaskReplace(TPaper &paper, int32_t idx, int32_t midx, std::unique_ptr<CMaskData> old)
{
    pushMaskObject(paper, std::move(old), udcnMaskReplace, idx, midx,
                   idAt(paper.maskMngr(), midx), 0);
}

// ---- the list commands

namespace {

// All or nothing: the new mask is made whole before it takes the place of the old one.
bool selectAllWhole(TPaper &paper, int32_t idx, bool undo)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC || !hasActiveMask(paper))
        return false;
    WaitCursor hourglass;
    CMaskMngr &mm = paper.maskMngr();
    const int32_t cur = mm.getCurIndex();
    // The whole layer image, which covers the paper and may reach past it.
    const sSize sz{ld->imageTC->width(), ld->imageTC->height()};
    TChannel all;
    if (!all.Resize(sz.x, sz.y)) {
        err_memHandler();
        return false;
    }
    all.PixelFill(255);
    CEventRecordGuard guard(ev(paper));
    std::unique_ptr<CMaskData> old;
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, cur, 20); }))
        return false;
    if (!mm.replaceMask(cur, all, sz, ld->viewPos, old, eMaskAddType::matNew)) {
        // The channel and the index are sound: only memory (the mask's blocks or its thumbnail)
        // can fail.
        err_memHandler();
        return false;
    }
    guard.commit();
    if (undo)
        pushMaskReplace(paper, idx, cur, std::move(old));
    // The selection stands: its outline and thumbnails that run short are drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { return updateAnts(paper, true, true); });
    redraw([&] { return updateSelectWindow(paper, cur); });
    return true;
}

} // namespace

bool eventSelectAll(TPaper &paper, TFlowImage *, int32_t idx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return selectAllWhole(paper, idx, undo); });
}

namespace {

// All or nothing: the empty mask that takes the selection's place is made before anything
// changes; once it stands, its thumbnail that runs short is drawn later, with the warning.
bool selectNoneWhole(TPaper &paper, int32_t idx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    const int32_t cur = mm.getCurIndex();
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, cur, 1); }))
        return false;
    std::unique_ptr<CMaskData> old;
    if (!mm.deleteMask(cur, old))
        return false;
    guard.commit();
    if (undo)
        pushMaskReplace(paper, idx, cur, std::move(old));
    else
        // A change made without a record: no history may step back over it.
        disposeUndoAll(paper);
    mm.deleteAnts();
    CRedrawAfterChange redraw;
    redraw([&] { invalidateView(paper); });
    redraw([&] { return updateSelectWindow(paper, cur); });
    return true;
}

} // namespace

bool eventSelectDelete(TPaper &paper, TFlowImage *, int32_t idx, bool undo)
{
    if (!isIndexValid(paper, idx) || !hasActiveMaskImage(paper))
        return false;
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return selectNoneWhole(paper, idx, undo); });
}

namespace {

// All or nothing: a selection reaching past the paper is inverted in a copy that covers the
// paper, made before it takes the selection's place.
bool invertWhole(TPaper &paper, int32_t idx, bool undo)
{
    WaitCursor hourglass;
    CMaskMngr &mm = paper.maskMngr();
    const int32_t cur = mm.getCurIndex();
    CEventRecordGuard guard(ev(paper));
    std::unique_ptr<CMaskData> old;
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, cur, 3); }))
        return false;
    if (!mm.invertMaskEx(cur, old)) {
        // There is a selection: only memory (the copy covering the paper) can fail.
        err_memHandler();
        return false;
    }
    guard.commit();
    if (undo) {
        if (old)
            pushMaskReplace(paper, idx, cur, std::move(old));
        else
            pushMaskValues(paper, udcnMaskInvert, idx, cur, idAt(mm, cur), 0);
    }
    // The selection stands: its thumbnails and outline that run short are drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { return updateMaskPreview(paper); });
    redrawCurrentMask(paper, redraw);
    return true;
}

} // namespace

bool eventSelectInvert(TPaper &paper, TFlowImage *, int32_t idx, bool undo)
{
    if (!isIndexValid(paper, idx) || !hasActiveMaskImage(paper))
        return false;
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return invertWhole(paper, idx, undo); });
}

namespace {

// All or nothing: the event taken back when the mask cannot be made current.
bool activateMaskWhole(TPaper &paper, int32_t idx, int32_t midx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    if (midx < 0 || midx > mm.getMaskCount())
        return false;
    const int32_t old = mm.getCurIndex();
    const bool appended = midx == mm.getMaskCount();
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, midx, 5); }))
        return false;
    mm.setCurIndex(midx);
    bool ok = mm.getCurIndex() == midx;
    if (ok && appended && !mm.getMask(midx)->previewTC->isEnable()) {
        // The mask appended got no thumbnail (memory): it goes out again, as a new mask that
        // cannot have one is not made.
        std::unique_ptr<CMaskData> blank;
        mm.removeMask(midx, blank);
        mm.setCurIndex(old);
        err_memHandler();
        ok = false;
    }
    if (ok) {
        guard.commit();
        // Making the index past the list current appends a mask: undo must take it out again,
        // which the insert record does and the activation record would not.
        if (undo && appended)
            pushMaskValues(paper, udcnMaskInsert, idx, midx, idAt(mm, midx),
                           int32_t((uint32_t(midx) << 16) | (uint32_t(old) & 0xFFFF)));
        else if (undo)
            pushMaskValues(paper, udcnMaskActivate, idx, midx, idAt(mm, midx), old);
    }
    // Made current or not, the outline shown is the current mask's: one that runs short is drawn
    // later.
    CRedrawAfterChange redraw;
    redrawCurrentMask(paper, redraw);
    return ok;
}

} // namespace

bool eventSelectActivate(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return activateMaskWhole(paper, idx, midx, undo); });
}

bool eventSelectName(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, const QString &name,
                     bool undo)
{
    CMaskData *md = paper.maskMngr().getMask(midx);
    if (!md)
        return false;
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectName(midx, name); }))
        return false;
    guard.commit();
    if (undo) {
        SUndoExtras extras;
        extras.text = {md->title, name};
        pushMaskValues(paper, udcnMaskName, idx, midx, 0, 0, std::move(extras));
    }
    md->title = name;
    updateSelectWindow(paper, midx);
    return true;
}

namespace {

// All or nothing: the new mask is made whole before it goes into the list.
bool insertMaskWhole(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    if (midx < 0)
        midx = mm.getCurIndex() + 1;
    if (midx > mm.getMaskCount())
        return false;
    const int32_t old = mm.getCurIndex();
    // The new mask takes the next default title: its undo gives the number back.
    SUndoExtras extras;
    extras.maskTitleNum = mm.getTotalNum();
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, midx, 0); }))
        return false;
    int32_t nw;
    try {
        nw = mm.insertMask(midx);
    } catch (const std::bad_alloc &) {
        // The index was checked: only memory (the mask, its name, the list's room) can fail.
        err_memHandler();
        return false;
    }
    if (nw < 0)
        return false;
    guard.commit();
    if (undo)
        pushMaskValues(paper, udcnMaskInsert, idx, nw, idAt(mm, nw),
                       int32_t((uint32_t(nw) << 16) | (uint32_t(old) & 0xFFFF)),
                       std::move(extras));
    showMaskAfterChange(paper, nw);
    return true;
}

} // namespace

bool eventSelectInsert(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return insertMaskWhole(paper, nullptr, idx, midx, undo); });
}

namespace {

// All or nothing: the copy is made whole before it goes into the list.
bool duplicateMaskWhole(TPaper &paper, int32_t idx, int32_t midx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    midx = maskOrCurrent(paper, midx);
    if (!mm.chkIndex(midx))
        return false;
    const int32_t old = mm.getCurIndex();
    CEventRecordGuard guard(ev(paper));
    // The copy goes in before its original, at the same index.
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, midx, 4); }))
        return false;
    int32_t nw;
    try {
        nw = mm.duplicateMask(midx);
    } catch (const std::bad_alloc &) {
        nw = -1;
    }
    if (nw < 0) {
        // The index was checked: only memory (the copy's tile table or blocks) can fail.
        err_memHandler();
        return false;
    }
    guard.commit();
    if (undo)
        pushMaskValues(paper, udcnMaskInsert, idx, nw, idAt(mm, nw),
                       int32_t((uint32_t(nw) << 16) | (uint32_t(old) & 0xFFFF)));
    showMaskAfterChange(paper, nw);
    return true;
}

} // namespace

bool eventSelectDuplicate(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return duplicateMaskWhole(paper, idx, midx, undo); });
}

namespace {

// All or nothing: the mask leaves the list only once the packet stands.
bool removeMaskWhole(TPaper &paper, int32_t idx, int32_t midx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    midx = maskOrCurrent(paper, midx);
    if (mm.getMaskCount() <= 1 || !mm.chkIndex(midx))
        return false;
    const int32_t old = mm.getCurIndex();
    CEventRecordGuard guard(ev(paper));
    std::unique_ptr<CMaskData> md;
    // The current index stays (the list fixes it only past its end), and the list's current
    // mask is made current again: removing a mask above the current one leaves the selection
    // that limits painting as it was.
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, midx, 2); }) ||
        !mm.removeMask(midx, md))
        return false;
    guard.commit();
    if (undo) {
        const int32_t id = md->uniqueID;
        pushMaskObject(paper, std::move(md), udcnMaskRemove, idx, midx, id,
                       int32_t((uint32_t(old) & 0xFFFF) | (uint32_t(mm.getCurIndex()) << 16)));
    }
    showMaskAfterChange(paper, mm.getCurIndex());
    return true;
}

} // namespace

bool eventSelectRemove(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return removeMaskWhole(paper, idx, midx, undo); });
}

namespace {

// All or nothing: the mask cut to the paper is made whole before it takes the old one's place.
bool cutOutsideWhole(TPaper &paper, int32_t idx, int32_t midx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    CEventRecordGuard guard(ev(paper));
    std::unique_ptr<CMaskData> old;
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, midx, 6); }))
        return false;
    if (!mm.cutOutside(midx, old)) {
        // The mask reaches past the paper: only memory (the cut copy) can fail.
        err_memHandler();
        return false;
    }
    guard.commit();
    if (undo)
        pushMaskReplace(paper, idx, midx, std::move(old));
    showMaskAfterChange(paper, midx);
    // The cut mask's thumbnail, which memory may have refused while it was made.
    CRedrawAfterChange redraw;
    redraw([&] { return updateSelectWindow(paper, midx); });
    return true;
}

} // namespace

bool eventSelectCutOutside(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    midx = maskOrCurrent(paper, midx);
    sRect inside;
    // Nothing to cut: no selection, or one lying within the paper.
    if (!mm.chkIndex(midx) || !CMaskData::hasMask(mm.getMask(midx)) ||
        mm.getMaskRect(mm.getMask(midx), inside))
        return false;
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return cutOutsideWhole(paper, idx, midx, undo); });
}

namespace {

// All or nothing: the mask moves only once the packet stands.
bool moveMaskWhole(TPaper &paper, int32_t idx, int32_t midxDst, int32_t midxSrc, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    if (!mm.chkIndex(midxDst) || !mm.chkIndex(midxSrc) || midxDst == midxSrc)
        return false;
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] {
            return ev(paper).pushEventSelectCmdData2(idx, midxSrc, uint32_t(midxDst), 0, 7);
        }))
        return false;
    const int32_t nw = mm.moveMask(midxDst, midxSrc);
    if (nw < 0)
        return false;
    guard.commit();
    if (undo)
        pushMaskValues(paper, udcnMaskMove, idx, midxSrc, nw, idAt(mm, nw));
    showMaskAfterChange(paper, nw);
    return true;
}

} // namespace

bool eventSelectMove(TPaper &paper, TFlowImage *, int32_t idx, int32_t midxDst, int32_t midxSrc,
                     bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return moveMaskWhole(paper, idx, midxDst, midxSrc, undo); });
}

namespace {

// All or nothing: the combined mask is made whole before it takes the place of the old one.
bool bindMaskWhole(TPaper &paper, int32_t idx, int32_t dst, int32_t src, eMaskAddType mat,
                   bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    if (!mm.chkIndex(dst) || !mm.chkIndex(src) || !maskAddTypeOk(mat) ||
        !mm.canBindMask(dst, src, mat))
        return false;
    WaitCursor hourglass;
    CEventRecordGuard guard(ev(paper));
    std::unique_ptr<CMaskData> old;
    if (!recordEvent(ev(paper), undo, [&] {
            return ev(paper).pushEventSelectCmdData2(idx, src, uint32_t(dst), uint32_t(mat), 9);
        }))
        return false;
    bool bound;
    try {
        bound = mm.bindMask(dst, src, old, mat);
    } catch (const std::bad_alloc &) {
        bound = false;
    }
    if (!bound) {
        // What it combines is there: only memory (a copy's tile table or blocks) can fail.
        err_memHandler();
        return false;
    }
    guard.commit();
    if (undo)
        pushMaskObject(paper, std::move(old), udcnMaskBind, idx, src, dst, int32_t(mat));
    showMaskAfterChange(paper, dst);
    return true;
}

} // namespace

bool eventSelectBind(TPaper &paper, TFlowImage *, int32_t idx, int32_t dst, int32_t src,
                     eMaskAddType mat, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return bindMaskWhole(paper, idx, dst, src, mat, undo); });
}

bool eventSelectFromLayer(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx,
                          eMaskLayerConv mlc, eMaskAddType mad, bool undo)
{
    CMaskMngr &mm = paper.maskMngr();
    midx = maskOrCurrent(paper, midx);
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !mm.chkIndex(midx) || !maskAddTypeOk(mad) || uint8_t(mlc) > 1)
        return false;
    WaitCursor hourglass;
    std::unique_ptr<CMaskData> md;
    try {
        md = std::make_unique<CMaskData>(mm.getMaskCount());
        const bool ok = mlc == eMaskLayerConv::mlcValue ? md->createMaskFromValue(*ld, true)
                                                        : md->createMaskFromLayerMask(*ld);
        // The layer is there: only memory (the mask's blocks, the list's room) can fail.
        if (!ok || !mm.reserve(1))
            throw std::bad_alloc();
    } catch (const std::bad_alloc &) {
        err_memHandler();
        return false;
    }
    const int32_t old = mm.getCurIndex();
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] {
            return ev(paper).pushEventSelectCmdData2(idx, midx, uint32_t(mlc), 0, 22);
        }))
        return false;
    CMaskData *raw = md.get();
    const int32_t pos = mm.insertMask(midx + 1, md);
    if (pos < 0)
        return false;
    guard.commit();
    if (undo && !pushUndo(paper, CUndoObj(raw), udcnMaskInsert2, idx, pos, raw->uniqueID,
                          int32_t((uint32_t(old) & 0xFFFF) | (uint32_t(pos) << 16))))
        disposeUndoAll(paper);
    // The selection is made: what only shows it is drawn again later when it runs short.
    CRedrawAfterChange redraw;
    redraw([&] { showMaskAfterChange(paper, pos); });
    redraw([&] { return updateAnts(paper, true, true); });
    return true;
}

bool eventSelectInflate(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool inf,
                        bool undo)
{
    return inflateCore(paper, idx, midx, inf, undo, false);
}

bool eventSelectInflate2(TPaper &paper, TFlowImage *, int32_t idx, int32_t midx, bool inf,
                         bool undo)
{
    return inflateCore(paper, idx, midx, inf, undo, true);
}

namespace {

// All or nothing: the layer's new transparency is made whole before it replaces the old.
bool copyMaskIntoLayerWhole(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    const CMaskData *md = paper.maskMngr().getMask(maskOrCurrent(paper, midx));
    if (!ld || !ld->imageTC || !md)
        return false;
    std::unique_ptr<CBlockVMTC> img = imageWithMaskAlpha(*ld, *md);
    if (!img) {
        err_memHandler();
        return false;
    }
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventSelectCmd(idx, midx, 21); }))
        return false;
    if (undo) {
        // The old alpha is kept before it changes; without it nothing may change.
        sBox box = ld->imageBox();
        if (isUndoEnable(paper) && !pushUndo(paper, *ld, box, udcnAlphaFill)) {
            err_memHandler();
            return false;
        }
    }
    guard.commit();
    ld->replaceImage(std::move(img));
    CRedrawAfterChange redraw;
    // A work image holding the layer holds its old transparency: it loads the layer again, or
    // is left holding none of it for the next stroke to load.
    if (TFlowImage *f = flowOrOwner(paper, flow);
        f && f->imageType() == eFlowImageType::fitActiveLayer && f->layerIdx() == idx)
        redraw([&] { return paper.setFlow(*f, idx, true); });
    redraw([&] { refreshView(paper, flow, idx, false); });
    redraw([&] { UpdateVRAM(paper, true, true); });
    return true;
}

} // namespace

bool eventSelectCopyLayerMask(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage, [&] {
        return copyMaskIntoLayerWhole(paper, flow, idx, midx, undo);
    });
}

bool canSplitLayerWithMask(const TPaper &paper)
{
    const CLayerData *ld = paper.getActiveLayerData();
    return paper.bEnbMask && ld && ld->visible && hasActiveMaskImage(paper);
}

bool eventSelectSplitLayer(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx,
                           int32_t ver, bool copy, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    CLayerMngr &lm = paper.layerMngr();
    const CMaskData *md = paper.maskMngr().getMask(maskOrCurrent(paper, midx));
    if (!ld || !ld->imageTC || !CMaskData::hasMask(md) || !paper.bEnbMask || !ld->visible ||
        ver < 0 || ver > 1 || !lm.canAddLayer())
        return false;
    WaitCursor hourglass;
    SUndoExtras extras;
    std::unique_ptr<CLayerData> nl;
    try {
        // The source's alpha before the change, kept by the record.
        sByteImage alpha;
        sBox whole = ld->imageBox();
        if (undo && (!byteImageFromAlpha(alpha, *ld->imageTC, whole) || !alpha.data)) {
            err_memHandler();
            return false;
        }
        if (undo)
            extras.bytes.assign(alpha.data.get(),
                                alpha.data.get() + size_t(alpha.w) * size_t(alpha.h));
        nl = createMaskedLayerCopy(*ld, md);
        if (!nl)
            return false;
        // The erase that moves the area out of the source comes after the record: every block
        // it writes is had now.
        if (!lm.reserve(1) || (!copy && !haveMaskedAreaBlocks(*ld, md))) {
            err_memHandler();
            return false;
        }
    } catch (const std::bad_alloc &) {
        err_memHandler();
        return false;
    }
    CEventRecordGuard guard(ev(paper));
    // The older rule's own packet has no copy flag and plays as a move: a copy by that rule
    // takes the newer packet, which carries both the rule and the copy.
    if (!recordEvent(ev(paper), undo, [&] {
            return ver == 0 && !copy ? ev(paper).pushEventSelectCmd(idx, midx, 11)
                                     : ev(paper).pushEventSelectCmdData2(
                                           idx, midx, uint32_t(ver) | (copy ? 0x10000u : 0), 0,
                                           24);
        }))
        return false;
    // The new layer goes in first: should that fail, the source has not been touched.
    const int32_t srcId = ld->uniqueID;
    CLayerData *added = nl.get();
    const int32_t at = lm.insertLayer(idx + 1, nl);
    if (at < 0)
        return false;
    guard.commit();
    if (!copy)
        eraseMaskedArea(*ld, md, ver);
    if (undo && !pushUndo(paper, CUndoObj(added), udcnComplexSplitWithMask, idx, srcId,
                          maskOrCurrent(paper, midx), 0, std::move(extras)))
        disposeUndoAll(paper);
    CRedrawAfterChange redraw;
    redraw([&] { return activateAfterChange(paper, flow, at, true); });
    redraw([&] { UpdateVRAM(paper, true, true); });
    return true;
}

bool eventEditCutLayer(TPaper &paper, TFlowImage *flow, int32_t idx, int32_t midx, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    const CMaskData *md = paper.maskMngr().getMask(maskOrCurrent(paper, midx));
    if (!ld || !ld->imageTC || !CMaskData::hasMask(md) || !paper.bEnbMask)
        return false;
    WaitCursor hourglass;
    // The erase comes after the record: every block it writes is had now, before the
    // clipboard takes the area.
    if (!haveMaskedAreaBlocks(*ld, md)) {
        err_memHandler();
        return false;
    }
    if (undo) {
        IPaperOwner *o = paper.owner();
        if (!o || !o->copyLayerToClipboardWithMask(idx, midx))
            return false;
    }
    CEventRecordGuard guard(ev(paper));
    if (!recordEvent(ev(paper), undo, [&] { return ev(paper).pushEventLayerCmd(idx, midx, 9); }))
        return false;
    if (undo && isUndoEnable(paper)) {
        sBox box = ld->imageBox();
        if (!pushUndo(paper, *ld, box, udcnAlphaFill))
            return false;
    }
    guard.commit();
    eraseMaskedArea(*ld, md, 0);
    EventLayerActive(paper, flow, idx, true);
    UpdateVRAM(paper, true, true);
    return true;
}

bool eventSelectText(TPaper &paper, TFlowImage *flow, int32_t idx, const sBox *, bool undo)
{
    const CLayerData *ld = paper.getLayerData(idx);
    TFlowImage *f = flowOrOwner(paper, flow);
    CMaskMngr &mm = paper.maskMngr();
    if (!ld || !ld->imageTC || !f || !mm.hasActiveMask())
        return false;
    const sSize sz{ld->imageTC->width(), ld->imageTC->height()};
    if (f->alpha().width() < sz.x || f->alpha().height() < sz.y)
        return false;
    const int32_t cur = mm.getCurIndex();
    std::unique_ptr<CMaskData> old;
    bool ok = false;
    try {
        ok = mm.replaceMask(cur, f->alpha(), sz, ld->viewPos, old, getMaskAddType(paper));
    } catch (const std::bad_alloc &) {
    }
    f->clearAlpha();
    if (!ok) {
        // The coverage is sound: only memory (the mask's blocks or its thumbnail) can fail.
        err_memHandler();
        return false;
    }
    if (undo)
        pushMaskReplace(paper, idx, cur, std::move(old));
    CRedrawAfterChange redraw;
    redraw([&] { return updateAnts(paper, true, true); });
    redraw([&] { return updateSelectWindow(paper, cur); });
    return true;
}

// ---- state of the selection

namespace {

bool setMaskFlag(TPaper &paper, bool sw, bool undo, bool enable)
{
    CMaskMngr &mm = paper.maskMngr();
    bool &flag = enable ? paper.bEnbMask : paper.bVisMask;
    const int32_t before = maskState(paper);
    const bool now = mm.hasActiveMask() ? sw : flag;
    const int32_t bit = enable ? 65536 : 1;
    const int32_t after = (before & ~bit) | (now ? bit : 0);
    const int32_t layer = paper.ActiveLayer(), cur = mm.getCurIndex();
    if (undo) {
        // Recorded even when nothing changes, as the command was given; a packet that cannot be
        // written leaves the flag as it was.
        CEventRecordGuard guard(ev(paper));
        if (!recordEvent(ev(paper), undo, [&] {
                return ev(paper).pushEventSelectCmdData2(layer, cur, uint32_t(before),
                                                         uint32_t(after), enable ? 14 : 13);
            }))
            return flag;
        guard.commit();
    }
    flag = now;
    if (undo)
        pushMaskValues(paper, udcnMaskState, layer, cur, before, after);
    if (!enable)
        invalidateView(paper);
    return flag;
}

} // namespace

bool eventMaskVisible(TPaper &paper, bool sw, bool undo)
{
    return setMaskFlag(paper, sw, undo, false);
}

bool eventMaskEnable(TPaper &paper, bool sw, bool undo)
{
    return setMaskFlag(paper, sw, undo, true);
}

bool eventMoveActiveMask(TPaper &paper, const sPos &ofs, bool undo)
{
    CMaskData *md = paper.getActiveMaskData();
    if (!CMaskData::hasMask(md) || (ofs.x == 0 && ofs.y == 0))
        return false;
    // A move (a replayed one too) that would carry the selection beyond the reach of any page is
    // not made: the page could not be read back.
    const auto reachable = [](int32_t pos, int32_t by) {
        const int64_t to = int64_t(pos) - by;
        return to >= -kMaskMaxPos && to <= kMaskMaxPos;
    };
    if (!reachable(md->viewPos.x, ofs.x) || !reachable(md->viewPos.y, ofs.y))
        return false;
    const int32_t layer = paper.ActiveLayer(), cur = paper.getActiveMaskIndex();
    try {
        CEventRecordGuard guard(ev(paper));
        if (!recordEvent(ev(paper), undo, [&] {
                return ev(paper).pushEventSelectCmdData2(layer, cur, uint32_t(ofs.x),
                                                         uint32_t(ofs.y), 8);
            }))
            return false;
        guard.commit();
    } catch (const std::bad_alloc &) {
        // Nothing has moved yet, and the recording is as it was.
        err_memHandler();
        return false;
    }
    md->viewPos.x -= ofs.x;
    md->viewPos.y -= ofs.y;
    if (undo)
        pushMaskValues(paper, udcnMaskMovePos, layer, cur, ofs.x, ofs.y);
    // The selection has moved: its outline and thumbnails that run short are drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { return updateMaskPreview(paper); });
    redraw([&] { return paper.maskMngr().createAnts(paper.m_paperSize, -1); });
    redraw([&] { return updateSelectWindow(paper, cur); });
    invalidateView(paper);
    return true;
}
