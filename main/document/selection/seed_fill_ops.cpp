#include "document/selection/seed_fill_ops.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/profile/app_profile.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_packets.h"
#include "document/events/event_record_guard.h"
#include "document/events/event_replay.h"
#include "document/files/new_document.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "document/selection/selection_ops.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "paint/fill/flood_fill.h"
#include "paint/fill/seed_fill.h"
#include "platform/codec/block_compress.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <new>

namespace {

using enum udCmdName;

constexpr uint32_t kMergeVersion = 0x30003;

const CAppProfile &prefs()
{
    static const CAppProfile fallback{};
    return gAppProfile ? *gAppProfile : fallback;
}

wandOptTarget targetOf(int32_t v)
{
    return v == 1 ? wandOptTarget::wotVram : wandOptTarget::wotLayer;
}

bool pastLeftOrTop(const CLayerData &ld)
{
    return ld.viewPos.x > 0 || ld.viewPos.y > 0;
}

// The work image bound anew to layer idx (its coverage cleared), grown where it cannot hold the
// layer or the paper (a stroke leaves it at its own layer's size, which may be less than the
// paper's); false when it cannot grow.
bool bindFlow(TPaper &paper, TFlowImage &flow, int32_t idx)
{
    CLayerData *ld = paper.getLayerData(idx);
    const sSize least{std::max(flow.image().width(), paper.m_paperSize.x),
                      std::max(flow.image().height(), paper.m_paperSize.y)};
    return ld && ld->imageTC && flow.fitToLayer(idx, *ld->imageTC, true, least);
}

// The work image bound anew to layer idx for a mark of the paper (its coverage cleared), at the
// layer's size or the paper's where that is larger. An anti-aliased mark grows a pixel past the
// paper's edge wherever the coverage channel goes on: in a work image left larger by another
// layer, or by a step since undone, which a replay never plays, the recorded mark would reach
// where the replaying document's work image does not, and its replay would be refused.
bool bindFlowForMark(TPaper &paper, TFlowImage &flow, int32_t idx)
{
    CLayerData *ld = paper.getLayerData(idx);
    return ld && ld->imageTC && flow.fitToLayer(idx, *ld->imageTC, true, paper.m_paperSize);
}

// The coverage marked in paper coordinates moved to the layer's: pixel p goes to p + viewPos.
bool markToLayer(TChannel &alpha, const CLayerData &ld, const sSize &paperSize)
{
    TChannel tmp;
    if (!tmp.Resize(ld.imageTC->width(), ld.imageTC->height()))
        return false;
    tmp.PixelFill(0);
    alpha.BltPart(tmp, ld.viewPos, {0, 0, paperSize.x, paperSize.y});
    alpha.PixelFill(0);
    tmp.Blt(alpha, 0, 0);
    return true;
}

// Marks the area around the paper position in the work image's coverage channel. False when the
// point fails, the stack overflowed (with the message) or the target cannot be made.
bool markArea(TPaper &paper, TFlowImage &flow, int32_t idx, const sPos &paperPos, bool anti,
              wandOptTarget target, int32_t limit, const CMaskData *limitMask)
{
    std::unique_ptr<TMTC> img = makeViewImage(paper, idx, target);
    if (!img) {
        // The picture the area is found in could not be had.
        err_memHandler();
        return false;
    }
    TChannel &alpha = flow.alpha();
    alpha.PixelFill(0);
    const sRect area{0, 0, paper.m_paperSize.x, paper.m_paperSize.y};
    std::unique_ptr<CSeedFillTC> filler;
    if (CMaskData::hasMask(limitMask))
        filler = std::make_unique<CSeedFillTCWithMask>(SEED_FILL_MAX_SEEDS, *img, alpha, area,
                                                       limitMask->viewPos, *limitMask->maskTC);
    else
        filler = std::make_unique<CSeedFillTCWithAlpha>(SEED_FILL_MAX_SEEDS, *img, alpha, area);
    filler->useAntiAlias = anti;
    if (!filler->isOk()) {
        // The stack of seeds could not be had.
        err_memHandler();
        return false;
    }
    if (!filler->start(paperPos, wandDistanceLimit(limit))) {
        alpha.PixelFill(0);
        return false;
    }
    if (filler->overflow) {
        // Too complex: nothing may be painted, recorded or pushed.
        alpha.PixelFill(0);
        showWarning(seedFillTooComplexMessage());
        return false;
    }
    if (!anti)
        alpha.modifyEdge({0, 0, alpha.width(), alpha.height()}, fillInteriorPixel);
    return true;
}

void paintMark(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &box, bool erase)
{
    if (erase)
        flowBltAlphaEraseMask(paper, flow, stroke, box);
    else
        flowBltAlphaStd(paper, flow, stroke, box);
}

// The fill painted into the work image goes into the layer, all or nothing (the copy has every
// block it changes before it writes any): false, with the warning, the layer as it was and the
// undo record stocked for it taken back, when they cannot be had. What only shows the fill comes
// after, and a part of that which runs short is drawn later.
bool fillIntoLayer(TPaper &paper, TFlowImage &f, int32_t idx, const sBox &box, bool stocked)
{
    bool written;
    try {
        written = bltToLayer(paper, idx, f.image(), box.pos(), box, 255);
    } catch (const std::bad_alloc &) {
        written = false;
    }
    if (!written) {
        if (stocked && paper.undoMngrEx())
            paper.undoMngrEx()->takeBackHeldPush();
        err_memHandler();
        return false;
    }
    CRedrawAfterChange redraw;
    redraw([&] { paper.getLayerData(idx)->imageTC->shrinkMemory(); });
    redraw([&] { refreshView(paper, &f, idx, box, false); });
    return true;
}

// While it lives, the fill's undo record drops nothing of the history (the steps to redo, the
// oldest steps past the limit) until the fill stands: one refused after its record was stocked
// takes the record back and leaves the history as it was.
class CFillUndoHold
{
  public:
    explicit CFillUndoHold(TPaper &paper) : m_undo(paper.undoMngrEx())
    {
        if (m_undo)
            m_undo->holdDrops();
    }
    ~CFillUndoHold()
    {
        if (m_undo)
            m_undo->releaseHeldDrops();
    }
    CFillUndoHold(const CFillUndoHold &) = delete;
    CFillUndoHold &operator=(const CFillUndoHold &) = delete;

  private:
    CUndoMngrEx *m_undo;
};

// The fill's undo stock, then the fill into the layer: a stock that cannot be had costs the
// history, not the fill, which stands without its record.
bool stockAndFillIntoLayer(TPaper &paper, TFlowImage &f, int32_t idx, const sBox &box, bool undo)
{
    bool stocked = false, lost = false;
    const CFillUndoHold hold(paper);
    if (undo && isUndoEnable(paper)) {
        sBox stock = box;
        stocked = undoStockPart(paper, idx, stock, udcnImageBox);
        lost = !stocked;
    }
    if (!fillIntoLayer(paper, f, idx, box, stocked))
        return false;
    if (lost)
        disposeUndoAll(paper);
    return true;
}

// The gradient a fill paints with is the working one, whose stops its event carries, as for a
// stroke: not one an earlier gradient stroke or fill left bound. False, with the warning, when
// its copy cannot be had.
bool bindFillGradient(TPaper &paper, const TStroke &stroke)
{
    if (!stroke.m_bUseGradation || paper.isEventPlaying())
        return true;
    try {
        bindCurGradColorGroup(paper);
    } catch (const std::bad_alloc &) {
        err_memHandler();
        return false;
    }
    return true;
}

// Rebinds the work image with force on every way out (which clears its coverage). A load that
// runs short, on its way out of a shortage too, leaves the image holding no layer, and the next
// stroke loads it again.
struct SRebind
{
    TPaper &paper;
    TFlowImage &flow;
    int32_t idx;
    ~SRebind()
    {
        CRedrawAfterChange redraw;
        redraw([&] { paper.setFlow(flow, idx, true); });
    }
};

} // namespace

int32_t wandDistanceLimit(int32_t t)
{
    return 2 * t * t;
}

int32_t floodTolerance(int32_t t)
{
    return std::min(t, 255);
}

std::unique_ptr<TMTC> makeViewImage(TPaper &paper, int32_t idx, wandOptTarget target)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return nullptr;
    try {
        auto tc = std::make_unique<TMTC>(paper.m_paperSize);
        if (tc->width() != paper.m_paperSize.x || tc->height() != paper.m_paperSize.y)
            return nullptr;
        if (target == wandOptTarget::wotLayer) {
            tc->PixelFill(0);
            ld->imageTC->bltTo(*tc, {-ld->viewPos.x, -ld->viewPos.y}, ld->imageBox(), 255, false);
            return tc;
        }
        // The picture as it is shown, clipping groups and group opacities included: every
        // visible layer composed by its mode and opacity alone let a fill stop at the part of a
        // clipped layer nobody sees. The fill and the wand record the area they found, so their
        // replays do not depend on this picture.
        if (!composeShownPaper(paper, *tc))
            return nullptr;
        return tc;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::unique_ptr<TMTC> makeViewImage2(TPaper &paper, int32_t idx, wandOptTarget target)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return nullptr;
    try {
        auto tc = std::make_unique<TMTC>(paper.m_paperSize);
        if (tc->width() != paper.m_paperSize.x || tc->height() != paper.m_paperSize.y)
            return nullptr;
        tc->PixelFill(0x000000FF);
        for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
            const CLayerData *l = paper.getLayerData(i);
            const bool take = target == wandOptTarget::wotLayer ? i == idx : l && l->visible;
            if (take && l && l->imageTC)
                l->mixToEx(*tc, {-l->viewPos.x, -l->viewPos.y}, l->imageBox(), kMergeVersion);
        }
        return tc;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// ---- seed fill

bool eventSeedFill(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos, bool anti,
                   bool erase, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    TFlowImage *f = flowOrOwner(paper, flow);
    if (!ld || !ld->imageTC || !f)
        return false;
    if (!bindFlowForMark(paper, *f, idx)) {
        // The work image could not be had at the layer's size.
        err_memHandler();
        return false;
    }
    WaitCursor hourglass;
    const sPos pp{pos.x - ld->viewPos.x, pos.y - ld->viewPos.y};
    if (!markArea(paper, *f, idx, pp, anti, targetOf(prefs().fillTarget), prefs().fillLimit,
                  paper.getActiveMaskData()))
        return false;
    if (!pastLeftOrTop(*ld)) {
        // The layer's pixels are the paper's: the mark already lies in layer coordinates.
        return eventSeedFill_Old(paper, f, idx, pos, anti, erase, undo);
    }
    if (!markToLayer(f->alpha(), *ld, paper.m_paperSize)) {
        f->alpha().PixelFill(0);
        err_memHandler();
        return false;
    }
    return eventSeedFillEx(paper, f, idx, pos, ld->viewPos,
                           {ld->imageTC->width(), ld->imageTC->height()}, anti, erase, undo);
}

bool eventSeedFill_Old(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos, bool anti,
                      bool erase, bool undo)
{
    TFlowImage *f = flowOrOwner(paper, flow);
    TStroke *stroke = paper.getActiveStroke();
    if (!f || !stroke || !isIndexValid(paper, idx))
        return false;
    SRebind rebind{paper, *f, idx};
    selectStrokePutProcs(*stroke);
    sRect r;
    if (!f->alpha().findRect(r) || !bindFillGradient(paper, *stroke))
        return false;
    const sBox box{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    // Painted into the work image first: a shortage there leaves the layer, the recording and
    // the history as they were (the work image is loaded again on the way out).
    paintMark(paper, *f, *stroke, box, erase);
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] {
            return paper.eventMngr().pushEventAlpha(
                idx, paper.getActiveMaskIndex(), f->alpha(), pos, uint8_t(eMaskAddType::matNew),
                uint8_t(prefs().fillTarget), uint16_t(prefs().fillLimit), anti ? 1 : 0,
                erase ? 4 : 0);
        }))
        return false;
    if (!stockAndFillIntoLayer(paper, *f, idx, box, undo))
        return false;
    guard.commit();
    return true;
}

bool eventSeedFillEx(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos,
                     const sPos &ofs, const sSize &sz, bool anti, bool erase, bool undo)
{
    TFlowImage *f = flowOrOwner(paper, flow);
    TStroke *stroke = paper.getActiveStroke();
    CLayerData *ld = paper.getLayerData(idx);
    if (!f || !stroke || !ld || sz.x < 1 || sz.y < 1 || sz.x > kMaxPaperSide ||
        sz.y > kMaxPaperSide)
        return false;
    // The mark goes with the work image's load on every way out, a shortage that leaves this
    // among them: the next stroke would paint through it.
    SRebind rebind{paper, *f, idx};
    sRect r;
    if (!f->alpha().findRect(r) || !bindFillGradient(paper, *stroke))
        return false;
    const sBox box{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    // The coverage is kept aside while the work image is bound to the copy.
    TChannel mark(f->alpha());
    std::unique_ptr<CLayerData> nl;
    try {
        nl = ld->createResizeLayer(sz, {ofs.x - ld->viewPos.x, ofs.y - ld->viewPos.y});
        if (nl)
            nl->copyAttr(*ld);
    } catch (const std::bad_alloc &) {
        nl.reset();
    }
    if (!nl || mark.width() != f->alpha().width()) {
        // The layer and the coverage are there: the copies could not be had.
        err_memHandler();
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] {
            return paper.eventMngr().pushEventAlphaEx(
                idx, paper.getActiveMaskIndex(), mark, pos, ofs, sz,
                uint8_t(eMaskAddType::matNew), uint8_t(prefs().fillTarget),
                uint16_t(prefs().fillLimit), anti ? 1 : 0, erase ? 5 : 2);
        }))
        return false;
    CLayerMngr &lmg = paper.layerMngr();
    std::unique_ptr<CLayerData> old = lmg.replaceLayerData(idx, nl);
    if (!old)
        return false;
    // The copy takes the fill before anything stands: a fill that cannot be painted or put into
    // it puts the layer back, and the packet goes (all or nothing, with the warning).
    bool written = false;
    try {
        if (paper.setFlow(*f, idx, true)) {
            mark.Blt(f->alpha(), 0, 0);
            selectStrokePutProcs(*stroke);
            paintMark(paper, *f, *stroke, box, erase);
            written = bltToLayer(paper, idx, f->image(), box.pos(), box, 255);
        }
    } catch (const std::bad_alloc &) {
        written = false;
    }
    if (!written) {
        static_cast<void>(lmg.replaceLayerData(idx, old));
        err_memHandler();
        return false;
    }
    guard.commit();
    if (undo) {
        // n2 stands for the document: the record only needs it to be there.
        if (pushUndo(paper, CUndoObj(old.get()), udcnComplexReplaceLayer, idx, lmg.index2id(idx),
                     1, 0))
            static_cast<void>(old.release());
        else
            disposeUndoAll(paper);
    }
    CRedrawAfterChange redraw;
    redraw([&] { paper.getLayerData(idx)->imageTC->shrinkMemory(); });
    redraw([&] { refreshView(paper, f, idx, box, false); });
    return true;
}

// ---- magic wand

bool eventMagicWand(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos,
                    eMaskAddType mat, bool anti, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    TFlowImage *f = flowOrOwner(paper, flow);
    if (!ld || !ld->imageTC || !f || uint8_t(mat) >= kMaskAddTypeCount ||
        !paper.maskMngr().hasActiveMask())
        return false;
    if (!bindFlowForMark(paper, *f, idx)) {
        // The work image could not be had at the layer's size.
        err_memHandler();
        return false;
    }
    WaitCursor hourglass;
    const sPos pp{pos.x - ld->viewPos.x, pos.y - ld->viewPos.y};
    // The wand is not limited by the selection.
    if (!markArea(paper, *f, idx, pp, anti, targetOf(prefs().wandTarget), prefs().wandLimit,
                  nullptr))
        return false;
    if (pastLeftOrTop(*ld))
        return eventMagicWandEx(paper, f, idx, pos, {0, 0}, paper.m_paperSize, mat, anti, undo);
    return eventMagicWand_Old(paper, f, idx, pos, mat, anti, undo);
}

namespace {

bool wandCommit(TPaper &paper, TFlowImage &f, int32_t idx, const sPos &pos, const sPos &ofs,
                const sSize &sz, eMaskAddType mat, bool anti, bool undo, bool ex)
{
    SRebind rebind{paper, f, idx};
    CMaskMngr &mm = paper.maskMngr();
    const int32_t cur = mm.getCurIndex();
    if (!mm.hasActiveMask() || uint8_t(mat) >= kMaskAddTypeCount || f.alpha().width() < sz.x ||
        f.alpha().height() < sz.y)
        return false;
    std::unique_ptr<CMaskData> old;
    {
        CEventRecordGuard guard(paper.eventMngr());
        if (!recordEvent(paper.eventMngr(), undo, [&] {
                CEventMngr &ev = paper.eventMngr();
                return ex ? ev.pushEventAlphaEx(idx, cur, f.alpha(), pos, ofs, sz, uint8_t(mat),
                                                uint8_t(prefs().wandTarget),
                                                uint16_t(prefs().wandLimit), anti ? 1 : 0, 3)
                          : ev.pushEventAlpha(idx, cur, f.alpha(), pos, uint8_t(mat),
                                              uint8_t(prefs().wandTarget),
                                              uint16_t(prefs().wandLimit), anti ? 1 : 0, 1);
            }))
            return false;
        if (!mm.replaceMask(cur, f.alpha(), sz, ofs, old, mat)) {
            // The coverage is sound: only memory (the mask's blocks or its thumbnail) can fail.
            err_memHandler();
            return false;
        }
        guard.commit();
    }
    if (undo)
        pushMaskReplace(paper, idx, cur, std::move(old));
    // The selection stands: its outline and thumbnails that run short are drawn later.
    CRedrawAfterChange redraw;
    redraw([&] { return updateAnts(paper, true, true); });
    redraw([&] { return updateSelectWindow(paper, cur); });
    return true;
}

} // namespace

bool eventMagicWand_Old(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos,
                       eMaskAddType mat, bool anti, bool undo)
{
    TFlowImage *f = flowOrOwner(paper, flow);
    const CLayerData *ld = paper.getLayerData(idx);
    if (!f || !ld || !ld->imageTC)
        return false;
    return wandCommit(paper, *f, idx, pos, ld->viewPos,
                      {ld->imageTC->width(), ld->imageTC->height()}, mat, anti, undo, false);
}

bool eventMagicWandEx(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos,
                      const sPos &ofs, const sSize &sz, eMaskAddType mat, bool anti, bool undo)
{
    TFlowImage *f = flowOrOwner(paper, flow);
    if (!f || !isIndexValid(paper, idx) || sz.x < 1 || sz.y < 1)
        return false;
    return wandCommit(paper, *f, idx, pos, ofs, sz, mat, anti, undo, true);
}

// ---- flood fill

namespace {

int32_t orPreference(int32_t v, int32_t pref)
{
    return v < 0 ? pref : v;
}

// Marks the flood area around pos (layer coordinates) in the work image's channel, in layer
// coordinates. The filler is made by make; its version comes back in ver.
bool floodMark(TPaper &paper, TFlowImage &f, int32_t idx, const sPos &pos, bool anti,
               wandOptTarget target, const std::function<std::unique_ptr<CAbstractFloodFiller>(
                                          const TMTC &, TChannel &)> &make,
               uint16_t &ver)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld)
        return false;
    std::unique_ptr<TMTC> img = makeViewImage2(paper, idx, target);
    if (!img) {
        // The picture the area is found in could not be had.
        err_memHandler();
        return false;
    }
    f.alpha().PixelFill(0);
    try {
        std::unique_ptr<CAbstractFloodFiller> filler = make(*img, f.alpha());
        filler->FIsAntiAlias = anti;
        ver = filler->getVersion();
        if (!filler->FloodFill({pos.x - ld->viewPos.x, pos.y - ld->viewPos.y})) {
            f.alpha().PixelFill(0);
            return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        f.alpha().PixelFill(0);
        err_memHandler();
        return false;
    }
}

} // namespace

bool eventFloodFill(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos, bool anti,
                    bool erase, bool undo, int32_t target, int32_t limit)
{
    CLayerData *ld = paper.getLayerData(idx);
    TFlowImage *f = flowOrOwner(paper, flow);
    TStroke *stroke = paper.getActiveStroke();
    const CMaskData *md = paper.getActiveMaskData();
    if (!ld || !ld->imageTC || !f || !stroke)
        return false;
    // With a selection the seed must lie on it.
    if (CMaskData::hasMask(md) && md->getMaskValue(pos.x - ld->viewPos.x, pos.y - ld->viewPos.y) <= 0)
        return false;
    if (!bindFlow(paper, *f, idx))
        return false;
    WaitCursor hourglass;
    SRebind rebind{paper, *f, idx};
    target = orPreference(target, prefs().fillTarget);
    const int32_t tol = floodTolerance(orPreference(limit, prefs().fillLimit));
    const sRect area{0, 0, paper.m_paperSize.x, paper.m_paperSize.y};
    uint16_t ver = 0;
    const bool marked = floodMark(
        paper, *f, idx, pos, anti, targetOf(target),
        [&](const TMTC &img, TChannel &ch) -> std::unique_ptr<CAbstractFloodFiller> {
            if (CMaskData::hasMask(md))
                return std::make_unique<CQLFloodFillerWithMask>(img, ch, ld->viewPos, md->viewPos,
                                                                area, uint8_t(tol), *md->maskTC);
            return std::make_unique<CQLFloodFiller>(img, ch, ld->viewPos, area, uint8_t(tol));
        },
        ver);
    sRect r;
    if (!marked || !f->alpha().findRect(r) || !bindFillGradient(paper, *stroke))
        return false;
    const sBox box{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    // Painted into the work image first: a shortage there leaves the layer, the recording and
    // the history as they were (the work image is loaded again on the way out).
    selectStrokePutProcs(*stroke);
    paintMark(paper, *f, *stroke, box, erase);
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] {
            return paper.eventMngr().pushEventFillCmd(idx, pos, uint8_t(target), uint8_t(tol),
                                                      anti ? 1 : 0, 0, erase ? 8 : 7, ver);
        }))
        return false;
    if (!stockAndFillIntoLayer(paper, *f, idx, box, undo))
        return false;
    guard.commit();
    return true;
}

bool eventMagicWand2(TPaper &paper, TFlowImage *flow, int32_t idx, const sPos &pos,
                     eMaskAddType mat, bool anti, bool undo, int32_t target, int32_t limit)
{
    CLayerData *ld = paper.getLayerData(idx);
    TFlowImage *f = flowOrOwner(paper, flow);
    CMaskMngr &mm = paper.maskMngr();
    if (!ld || !ld->imageTC || !f || uint8_t(mat) >= kMaskAddTypeCount || !mm.hasActiveMask())
        return false;
    if (!bindFlow(paper, *f, idx)) {
        // The work image could not be had at the layer's size.
        err_memHandler();
        return false;
    }
    WaitCursor hourglass;
    SRebind rebind{paper, *f, idx};
    target = orPreference(target, prefs().wandTarget);
    const int32_t tol = floodTolerance(orPreference(limit, prefs().wandLimit));
    const sSize sz{ld->imageTC->width(), ld->imageTC->height()};
    const sRect area{0, 0, sz.x, sz.y};
    uint16_t ver = 0;
    if (!floodMark(paper, *f, idx, pos, anti, targetOf(target),
                   [&](const TMTC &img, TChannel &ch) -> std::unique_ptr<CAbstractFloodFiller> {
                       return std::make_unique<CQLFloodFiller>(img, ch, ld->viewPos, area,
                                                               uint8_t(tol));
                   },
                   ver))
        return false;
    const int32_t cur = mm.getCurIndex();
    std::unique_ptr<CMaskData> old;
    {
        CEventRecordGuard guard(paper.eventMngr());
        if (!recordEvent(paper.eventMngr(), undo, [&] {
                return paper.eventMngr().pushEventFillCmd(idx, pos, uint8_t(target),
                                                          uint8_t(tol), anti ? 1 : 0,
                                                          uint8_t(mat), 9, ver);
            }))
            return false;
        if (!mm.replaceMask(cur, f->alpha(), sz, ld->viewPos, old, mat)) {
            // The coverage is sound: only memory (the mask's blocks or its thumbnail) can fail.
            err_memHandler();
            return false;
        }
        guard.commit();
    }
    if (undo)
        pushMaskReplace(paper, idx, cur, std::move(old));
    CRedrawAfterChange redraw;
    redraw([&] { return updateAnts(paper, true, true); });
    redraw([&] { return updateSelectWindow(paper, cur); });
    return true;
}

// ---- replay of the coverage packets

namespace {

// Unpacks the coverage of a packet into the work image's channel bound to layer idx.
bool loadCoverage(TPaper &paper, TFlowImage &f, int32_t idx, std::span<const uint8_t> body,
                  size_t head, sBox b, uint32_t padded, uint32_t bytes, uint32_t packed)
{
    if (!bindFlow(paper, f, idx))
        return false;
    TChannel &alpha = f.alpha();
    if (b.x < 0 || b.y < 0 || b.w <= 0 || b.h <= 0 || b.w > alpha.width() - b.x ||
        b.h > alpha.height() - b.y || uint64_t(b.w) * uint64_t(b.h) != bytes ||
        packed > padded || head + size_t(padded) != body.size())
        return false;
    std::vector<uint8_t> raw;
    try {
        raw.resize(bytes);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (codec::codecDecompress(body.subspan(head, packed), raw) != codec::CodecStatus::Nothing)
        return false;
    for (int32_t y = 0; y < b.h; ++y)
        std::memcpy(alpha.seek8(b.x, b.y + y), raw.data() + size_t(y) * size_t(b.w),
                    size_t(b.w));
    return true;
}

// The recorded mask must be the current one.
bool currentMask(const TPaper &paper, uint16_t midx)
{
    return midx == 0xFFFF || int32_t(midx) == paper.getActiveMaskIndex();
}

bool playCoverage(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    TFlowImage *f = paper.getActiveFlow();
    SEvAlpha a;
    // The packet's fields are packed: positions are copied out before they are passed on.
    if (!readEventRecord(body, a))
        return false;
    const sBox box = a.box;
    const sPos seed = a.seed;
    if (!f || !isIndexValid(paper, a.idx) || !currentMask(paper, a.midx) ||
        a.mt >= kMaskAddTypeCount ||
        !loadCoverage(paper, *f, a.idx, body, sizeof a, box, a.padded, a.bytes, a.packed)) {
        if (f && isIndexValid(paper, a.idx))
            paper.setFlow(*f, a.idx, true);
        return false;
    }
    const bool ok = code == 1 ? eventMagicWand_Old(paper, f, a.idx, seed, eMaskAddType(a.mt),
                                                  a.op2 != 0, false)
                              : eventSeedFill_Old(paper, f, a.idx, seed, a.op2 != 0, code == 4,
                                                 false);
    if (ok)
        mngr.playUpdt |= code == 1 ? (updtRefresh | updtSelectWin) : updtRefresh;
    return ok;
}

bool playCoverageEx(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    TFlowImage *f = paper.getActiveFlow();
    SEvAlphaEx a;
    if (!readEventRecord(body, a))
        return false;
    const sBox box = a.box;
    const sPos seed = a.seed, ofs = a.ofs;
    if (!f || !isIndexValid(paper, a.idx) || !currentMask(paper, a.midx) ||
        a.mt >= kMaskAddTypeCount || a.w < 1 || a.h < 1 || a.w > kMaxPaperSide ||
        a.h > kMaxPaperSide ||
        !loadCoverage(paper, *f, a.idx, body, sizeof a, box, a.padded, a.bytes, a.packed)) {
        if (f && isIndexValid(paper, a.idx))
            paper.setFlow(*f, a.idx, true);
        return false;
    }
    const bool ok = code == 3 ? eventMagicWandEx(paper, f, a.idx, seed, ofs, {a.w, a.h},
                                                 eMaskAddType(a.mt), a.op2 != 0, false)
                              : eventSeedFillEx(paper, f, a.idx, seed, ofs, {a.w, a.h},
                                                a.op2 != 0, code == 5, false);
    if (ok)
        mngr.playUpdt |= uint32_t(updtRefresh) | uint32_t(updtLayerWin) | (code == 3 ? uint32_t(updtSelectWin) : 0u);
    return ok;
}

// 6/7-9: the flood fills fill again from the recorded seed and options.
bool playFloodFill(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvFloodFill b;
    if (!readEventRecord(body, b) || !isIndexValid(paper, b.idx) || b.target > 1 || b.anti > 1 ||
        b.mat >= kMaskAddTypeCount)
        return false;
    const sPos seed = b.seed;
    const bool ok = code == 9 ? eventMagicWand2(paper, nullptr, b.idx, seed, eMaskAddType(b.mat),
                                                b.anti != 0, false, b.target, b.limit)
                              : eventFloodFill(paper, nullptr, b.idx, seed, b.anti != 0,
                                               code == 8, false, b.target, b.limit);
    if (ok)
        mngr.playUpdt |= code == 9 ? (updtRefresh | updtSelectWin) : updtRefresh;
    return ok;
}

} // namespace

void registerSeedFillReplayRows()
{
    for (uint8_t c : {7, 8, 9})
        registerEventReplay(6, c, QStringLiteral("flood fill %1").arg(c), playFloodFill);
    for (uint8_t c : {0, 1, 4})
        registerEventReplay(13, c, QStringLiteral("seed fill coverage %1").arg(c), playCoverage);
    for (uint8_t c : {2, 3, 5})
        registerEventReplay(13, c, QStringLiteral("seed fill coverage %1").arg(c),
                            playCoverageEx);
}
