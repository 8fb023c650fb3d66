#include "document/stroke/paper_stroke.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/pixel/blend_modes.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_record_guard.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper_host.h"
#include "document/selection/select_mng.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "document/view/zoom_cache.h"
#include "paint/gradient/gradation.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/render/legacy_blur.h"
#include "paint/render/legacy_dabs.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "paint/render/stroke_context.h"
#include "paint/stroke/stroke.h"
#include "paint/stroke/stroke_placement.h"
#include "paint/stroke/stroke_placement4.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace {

// ---- the stroke in progress

void setStroking(TPaper &paper, bool sw)
{
    if (IPaperOwner *o = paper.owner()) {
        o->setNowStroking(sw);
        if (sw)
            o->setCntStroking(0);
    }
}

void countPoint(TPaper &paper)
{
    if (IPaperOwner *o = paper.owner())
        o->setCntStroking(o->cntStroking() + 1);
}

// Any stroke left open is dropped (its packets withdrawn), then the new one starts unrecorded.
void dropOpenStroke(TPaper &paper)
{
    paper.m_strokeRecord.reset();
    paper.m_strokeLive = false;
}

// Whether memory refused one of the stroke's packets since it began.
bool strokeLostPacket(const TPaper &paper)
{
    return paper.m_strokeRecord &&
           paper.eventMngr().packetsRefusedForMemory() != paper.m_strokeRefusedAtBegin;
}

// The page shown from its layers again, without the paint of a stroke that was taken back.
void showLayersAgain(TPaper &paper) noexcept
{
    try {
        UpdateVRAM(paper, false, true);
        if (IPaperOwner *o = paper.owner())
            o->invalidate(false);
    } catch (const std::bad_alloc &) {
        // The page is shown again at the next repaint; the warning is noted already.
    }
}

// A step of the stroke that memory stopped part way: the stroke is dropped whole (its packets
// withdrawn; its undo record is made only at a good end), its paint leaves the work image, which
// holds no layer now, and the coverage, and the page is shown from its layers again.
void abandonStroke(TPaper &paper, TFlowImage &flow) noexcept
{
    ++paper.m_strokesAbandoned;
    // The renderers' stroke ends as at a stroke's end: an image nib gets back the size it had
    // before the dabs sized it by their pressure.
    if (CStrokeMngr5 *m = paper.strokeMngr5())
        m->endStroke();
    if (CStrokeMngr *m = paper.strokeMngr4())
        m->endStroke();
    paper.m_strokeLive = false;
    paper.m_strokeRecord.reset();
    flow.setImageType(eFlowImageType::fitEmpty);
    flow.clearAlpha();
    setStroking(paper, false);
    showMemoryWarning(literalText(kNotDoneMemoryMessage));
    showLayersAgain(paper);
}

// Runs a step of the stroke; one that runs short abandons the stroke and answers false (or
// nothing), so that no shortage leaves the stroke half done.
template <class F> auto unlessShortOfMemory(TPaper &paper, TFlowImage &flow, F &&f)
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        abandonStroke(paper, flow);
        return decltype(f())();
    }
}

// Holds the stroke's packets from here to its end (only while recording with undo) and records
// its begin; false, nothing held, when memory refuses the guard or the begin packet: the stroke
// does not begin.
bool recordStrokeBegin(TPaper &paper, bool undo, float x, float y, float p)
{
    if (!undo || !paper.eventMngr().isRecording())
        return true;
    CEventMngr &ev = paper.eventMngr();
    paper.m_strokeRefusedAtBegin = ev.packetsRefusedForMemory();
    try {
        paper.m_strokeRecord = std::make_unique<CEventRecordGuard>(ev);
    } catch (const std::bad_alloc &) {
        paper.m_strokeRecord.reset();
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    ev.pushEventStrokeBegin(x, y, p);
    if (strokeLostPacket(paper)) {
        paper.m_strokeRecord.reset();
        return false;
    }
    return true;
}

// Loads the stroke's layer into the flow image, at the layer's own size; false when the index
// is bad. An image that memory refuses throws std::bad_alloc: the stroke is refused with the
// memory warning, never without a word.
bool loadStrokeFlow(TPaper &paper, TFlowImage &flow, int32_t idx)
{
    flushHeldDabs(); // no dab of an earlier stroke outlives it (nor the image it was aimed at)

    CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return false;
    if (!flow.fitToLayer(idx, *ld->imageTC))
        throw std::bad_alloc();
    return true;
}

// A paper box moved into layer idx's coordinates and clipped to its image; false when empty.
bool toLayerBox(const TPaper &paper, int32_t idx, sBox &box)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->imageTC)
        return false;
    box.x += ld->viewPos.x;
    box.y += ld->viewPos.y;
    return boxClipToSize(box, {ld->imageTC->width(), ld->imageTC->height()});
}

// The work image's box into layer idx, through the blocks it changes alone when they are known.
bool copyStrokeIn(TPaper &paper, int32_t idx, TFlowImage &flow, const sBox &lbox,
                  const std::vector<uint8_t> &changed)
{
    if (changed.empty())
        return bltToLayer(paper, idx, flow.image(), lbox.pos(), lbox, 255);
    return paper.getLayerData(idx)->imageTC->bltChangedFrom(flow.image(), lbox.pos(), lbox,
                                                            changed);
}

// The manager a stroke on layer idx stocks its undo record in: the document's, or at level 1
// the layer's own history (nullptr when there is neither).
CUndoMngr *strokeUndoMngr(TPaper &paper, int32_t idx)
{
    if (CUndoMngrEx *um = paper.undoMngrEx())
        return um;
    CLayerData *ld = paper.getLayerData(idx);
    return ld ? ld->undoMngr.get() : nullptr;
}

// The stroke is taken back: its undo record (when it was stocked in stockedIn, whose drops are
// held), its packets, and its paint in the work image, which no longer holds the layer (the next
// operation loads it afresh), and on the page shown. False.
bool withdrawStroke(TPaper &paper, TFlowImage &flow, CUndoMngr *stockedIn)
{
    if (stockedIn)
        stockedIn->takeBackHeldPush();
    paper.m_strokeRecord.reset();
    flow.setImageType(eFlowImageType::fitEmpty);
    flow.clearAlpha();
    showLayersAgain(paper);
    return false;
}

// While it lives, the stroke's undo record drops nothing of the history it goes to (the redo
// steps, the oldest steps past the limit) until the stroke stands: a stroke withdrawn after its
// record was stocked leaves the history as it was.
class CStrokeUndoHold
{
  public:
    explicit CStrokeUndoHold(CUndoMngr *undo) : m_undo(undo)
    {
        if (m_undo)
            m_undo->holdDrops();
    }
    ~CStrokeUndoHold()
    {
        if (m_undo)
            m_undo->releaseHeldDrops();
    }
    CStrokeUndoHold(const CStrokeUndoHold &) = delete;
    CStrokeUndoHold &operator=(const CStrokeUndoHold &) = delete;

  private:
    CUndoMngr *m_undo;
};

// What the end of every level shares: the undo stock, the end packet, the copy into the layer.
// False, with the stroke's packets withdrawn, its undo record dropped and the work image holding
// no layer, when a packet of the stroke or the copy fails. A stroke whose undo record memory
// refuses is made all the same, and takes every undo step of its history (the document's, or at
// level 1 the layer's own) with it, as every other change that cannot keep its record: the
// history never holds a step without its record.
bool finishStroke(TPaper &paper, TFlowImage &flow, const sBox &box, sBox &lbox, bool &hasBox,
                  bool undo)
{
    flushHeldDabs(); // the copy reads the flow image
    const int32_t idx = flow.layerIdx();
    lbox = box;
    hasBox = toLayerBox(paper, idx, lbox);
    if (strokeLostPacket(paper))
        return withdrawStroke(paper, flow, nullptr);
    bool stocked = false, stocking = false;
    CUndoMngr *const history = strokeUndoMngr(paper, idx);
    const CStrokeUndoHold hold(history);
    // The blocks the copy below changes, found once: the undo record keeps those alone, and the
    // copy looks at no other (a stroke's box may span the page while its line crosses a band).
    std::vector<uint8_t> changed;
    if (undo && hasBox) {
        changed = paper.getLayerData(idx)->imageTC->blocksChangedBy(flow.image(), lbox.pos(), lbox);
        sBox stockBox = lbox;
        stocking = history && history->isUndoEnable();
        stocked = undoStockPart(paper, idx, stockBox, udCmdName::udcnImageStroke, changed);
    } else if (undo && paper.m_strokeRecord) {
        // A stroke that changed no pixel of its layer is still recorded (its packets may carry
        // status the replay needs): it takes one undo step of a single unchanged pixel, so that
        // the next undo stays paired with its own event.
        sBox one{0, 0, 1, 1};
        stocking = history && history->isUndoEnable();
        stocked = undoStockPart(paper, idx, one, udCmdName::udcnImageStroke);
    }
    // The end packet goes in before the pixels, so that a stroke whose end memory refuses leaves
    // the layer as it was.
    if (undo && paper.m_strokeRecord) {
        paper.eventMngr().pushEventStrokeEnd();
        if (strokeLostPacket(paper))
            return withdrawStroke(paper, flow, stocked ? history : nullptr);
    }
    bool copied = !hasBox;
    try {
        copied = copied || copyStrokeIn(paper, idx, flow, lbox, changed);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    }
    if (!copied)
        return withdrawStroke(paper, flow, stocked ? history : nullptr);
    if (paper.m_strokeRecord)
        paper.m_strokeRecord->commit();
    paper.m_strokeRecord.reset();
    if (stocking && !stocked) {
        if (isUsingNewUndo(paper))
            disposeUndoAll(paper);
        else
            history->cleanAll(); // a level-1 layer's own history
    }
    return true;
}

// Clears the stroke state however the end is left.
struct SStrokeEndScope
{
    TPaper &paper;
    ~SStrokeEndScope()
    {
        paper.m_strokeLive = false;
        paper.m_strokeRecord.reset();
        setStroking(paper, false);
    }
};

CLayerData *flowLayer(TPaper &paper, const TFlowImage &flow)
{
    CLayerData *ld = paper.getLayerData(flow.layerIdx());
    return ld && ld->imageTC ? ld : nullptr;
}

// The flow image's layer box := the layer's pixels (false without a layer).
bool reloadFlowBox(TPaper &paper, TFlowImage &flow, const sBox &lbox)
{
    CLayerData *ld = flowLayer(paper, flow);
    if (!ld)
        return false;
    ld->imageTC->bltTo(flow.image(), lbox.pos(), lbox, 255, false);
    return true;
}

// The begin shared by levels 4 and 5 once the manager is known.
template <class Mngr>
bool beginManaged(TPaper &paper, TFlowImage &flow, TStroke &stroke, Mngr *mngr, float x, float y,
                  float p, bool undo)
{
    dropOpenStroke(paper);
    if (!mngr || !loadStrokeFlow(paper, flow, stroke.m_drawLayer))
        return false;
    mngr->reset(stroke.m_drawLayer, &flow, &paper, &stroke);
    if (!mngr->start(SStrokeData{x, y, p}))
        return false;
    paper.m_bDirWold = -1;
    prepareStrokeForPaper(stroke, &paper);
    if (!recordStrokeBegin(paper, undo, x, y, p)) {
        // The renderer's stroke began with the start: it ends here, or the image nib's size it
        // keeps would be put back over the person's by whichever stroke end comes next.
        mngr->endStroke();
        return false;
    }
    paper.m_strokeLive = true;
    setStroking(paper, true);
    return true;
}

// One added point of a managed stroke: the point, the draw procedure, the step shown.
template <class Mngr>
void stepManaged(TPaper &paper, TFlowImage &flow, TStroke &stroke, Mngr &mngr,
                 const SStrokeData &sd, IPaperOwner *handle)
{
    mngr.add(sd);
    drawInstalledProc(paper, flow, stroke);
    sBox box;
    mngr.getUpdateBox(box);
    showStrokePart(paper, flow, handle, box, stroke);
}

template <class Mngr>
bool endManaged(TPaper &paper, TFlowImage &flow, TStroke &stroke, Mngr *mngr, IPaperOwner *handle,
                sBox &box, bool undo)
{
    SStrokeEndScope scope{paper};
    if (!paper.m_strokeLive || !mngr)
        return false;
    mngr->getUpdateAllBox(box);
    sBox lbox;
    bool hasBox = false;
    const bool ok = finishStroke(paper, flow, box, lbox, hasBox, undo);
    if (hasBox)
        mngr->clearFlowAlpha(&lbox, false);
    mngr->endStroke();
    if (ok && paper.m_paperMode == TPaperMode::PM_NETWORK)
        showStrokePart(paper, flow, handle, box, stroke);
    return ok;
}

bool beginOlder(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                bool undo, bool old)
{
    dropOpenStroke(paper);
    if (!loadStrokeFlow(paper, flow, stroke.m_drawLayer))
        return false;
    if (old)
        stroke.InitBeginStrokeOld(&paper, x, y, p, flow.image());
    else
        stroke.initBeginStroke(&paper, flow.image(), flow.viewPos, x, y, p);
    paper.m_bDirWold = -1;
    prepareStrokeForPaper(stroke, &paper);
    // Recorded once the begin succeeded; nothing it changed is in the status packets.
    if (!recordStrokeBegin(paper, undo, x, y, p))
        return false;
    paper.m_strokeLive = true;
    setStroking(paper, true);
    return true;
}

// The renderer that decides alpha painting at levels 4 and 5.
bool managerPaintsCoverage(const TPaper &paper)
{
    if (paper.m_fnDraw == eDrawProc::Draw4) {
        const CStrokeMngr *m = paper.strokeMngr4();
        return m && m->getRender() && m->getRender()->isEnbRender1();
    }
    const CStrokeMngr5 *m = paper.strokeMngr5();
    return m && m->getRender() && m->getRender()->isEnbRender1();
}

} // namespace

// ---- IStrokePaper and IStrokePaper4 of the document

bool TPaper::isPaintLevel5() const
{
    return actPaintLevel == ePaintLevel::PAINT_LEVEL_qZ5;
}

TLayerMode TPaper::strokeLayerMode() const
{
    const TStroke *stroke = getActiveStroke();
    return stroke ? getStrokeLM(*this, *stroke) : TLayerMode::LM_STD;
}

uint32_t TPaper::selectionAlpha(int32_t x, int32_t y, uint32_t a) const
{
    const CMaskData *mask = bEnbMask ? getActiveMaskData() : nullptr;
    if (!CMaskData::hasMask(mask))
        return a;
    const CLayerData *ld = getActiveLayerData();
    const sPos lv = ld ? ld->viewPos : sPos{0, 0};
    return mask->effectMask(x + mask->viewPos.x - lv.x, y + mask->viewPos.y - lv.y, a);
}

sPos TPaper::layerViewPos(int32_t idx) const
{
    const CLayerData *ld = getLayerData(idx);
    return ld ? ld->viewPos : sPos{0, 0};
}

const CBlockVMTC *TPaper::layerImage(int32_t idx) const
{
    const CLayerData *ld = getLayerData(idx);
    return ld ? ld->imageTC.get() : nullptr;
}

int32_t TPaper::playEventFileVersion() const
{
    return m_ownerDW ? m_ownerDW->playEventFileVersion() : 0;
}

// ---- levels 1 and 2

bool eventStrokeBegin(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                      bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        return beginOlder(paper, flow, stroke, x, y, p, undo, false);
    });
}

bool EventStrokeBeginOld(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y,
                         float p, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        return beginOlder(paper, flow, stroke, x, y, p, undo, true);
    });
}

void EventStrokeAdd(TPaper &paper, TFlowImage &flow, TStroke &stroke, float mx, float my,
                    float Press, IPaperOwner *handle, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        if (!paper.m_strokeLive)
            return;
        if (undo && paper.m_strokeRecord)
            paper.eventMngr().pushEventStrokeAdd(mx, my, Press);
        countPoint(paper);
        stroke.AddStroke(mx, my, Press);
        drawInstalledProc(paper, flow, stroke);
        sBox box;
        stroke.GetMinimumMoveRange(box);
        showStrokePart(paper, flow, handle, box, stroke);
    });
}

bool EventStrokeEnd(TPaper &paper, TFlowImage &flow, TStroke &stroke, IPaperOwner *handle,
                    sBox &box, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        SStrokeEndScope scope{paper};
        if (!paper.m_strokeLive)
            return false;
        stroke.GetMinimumStrokeRange(box);
        sBox lbox;
        bool hasBox = false;
        const bool ok = finishStroke(paper, flow, box, lbox, hasBox, undo);
        if (hasBox && isUsingAlphaPaint(paper, stroke))
            flow.alpha().fillBox(lbox, 0);
        if (ok && paper.m_paperMode == TPaperMode::PM_NETWORK)
            showStrokePart(paper, flow, handle, box, stroke);
        return ok;
    });
}

// ---- level 4

bool eventStrokeBegin4(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                       bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        return beginManaged(paper, flow, stroke, paper.strokeMngr4(), x, y, p, undo);
    });
}

void eventStrokeAdd4(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                     IPaperOwner *handle, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        CStrokeMngr *mngr = paper.strokeMngr4();
        if (!paper.m_strokeLive || !mngr)
            return;
        if (undo && paper.m_strokeRecord)
            paper.eventMngr().pushEventStrokeAdd(x, y, p);
        countPoint(paper);
        stepManaged(paper, flow, stroke, *mngr, SStrokeData{x, y, p}, handle);
    });
}

bool eventStrokeEnd4(TPaper &paper, TFlowImage &flow, TStroke &stroke, IPaperOwner *handle,
                     sBox &box, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        return endManaged(paper, flow, stroke, paper.strokeMngr4(), handle, box, undo);
    });
}

// ---- level 5

bool eventStrokeBegin5(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                       bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        return beginManaged(paper, flow, stroke, paper.strokeMngr5(), x, y, p, undo);
    });
}

void eventStrokeAdd5(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                     IPaperOwner *handle, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        CStrokeMngr5 *mngr = paper.strokeMngr5();
        if (!paper.m_strokeLive || !mngr)
            return;
        if (undo && paper.m_strokeRecord)
            paper.eventMngr().pushEventStrokeAdd(x, y, p);
        countPoint(paper);
        // A lifted pen lets the smoothing catch up with the last point.
        const int32_t times = p != 0 ? 1 : mngr->getSmoothLevel() + 1;
        for (int32_t i = 0; i < times; ++i)
            stepManaged(paper, flow, stroke, *mngr, SStrokeData{x, y, p}, handle);
    });
}

bool eventStrokeEnd5(TPaper &paper, TFlowImage &flow, TStroke &stroke, IPaperOwner *handle,
                     sBox &box, bool undo)
{
    return unlessShortOfMemory(paper, flow, [&] {
        return endManaged(paper, flow, stroke, paper.strokeMngr5(), handle, box, undo);
    });
}

// ---- draw procedures

void Draw(TPaper &paper, TFlowImage &flow, TStroke &stroke)
{
    CLayerData *ld = flowLayer(paper, flow);
    if (!ld)
        return;
    SStrokeData p1, p2;
    stroke.getSD(p1, 1);
    stroke.getSD(p2, 2);
    const float g = stroke.m_penGamma;
    if (g != 0) {
        p1.p = pressurePow(p1.p, g);
        p2.p = pressurePow(p2.p, g);
    }
    const sPos v = ld->viewPos;
    stroke.DrawLine(p2.x + float(v.x), p2.y + float(v.y), p2.p, p1.x + float(v.x),
                    p1.y + float(v.y), p1.p, flow.image(), flow.alpha(), *ld->imageTC,
                    getStrokeLM(paper, stroke));
}

void Draw4(TPaper &paper, TFlowImage &flow, TStroke &stroke)
{
    CStrokeMngr *mngr = paper.strokeMngr4();
    if (!mngr)
        return;
    mngr->setTarget(&flow, &paper);
    mngr->setObject(&stroke, true);
    mngr->stroker();
}

void Draw5(TPaper &paper, TFlowImage &flow, TStroke &stroke)
{
    CStrokeMngr5 *mngr = paper.strokeMngr5();
    if (!mngr)
        return;
    mngr->setTarget(&flow, &paper);
    mngr->setObject(&stroke, true);
    mngr->stroker();
}

void drawInstalledProc(TPaper &paper, TFlowImage &flow, TStroke &stroke)
{
    switch (paper.m_fnDraw) {
    case eDrawProc::Draw1:
        Draw(paper, flow, stroke);
        break;
    case eDrawProc::Draw2:
        Draw2(paper, flow, stroke);
        break;
    case eDrawProc::Draw4:
        Draw4(paper, flow, stroke);
        break;
    case eDrawProc::Draw5:
        Draw5(paper, flow, stroke);
        break;
    }
}

// ---- showing and alpha painting

namespace {

// The batch in force (one at a time: the player runs on the GUI thread).
CStrokeShowBatch *gShowBatch = nullptr;

// The box (clipped to the display image) recomposed with the flow image as the stroke's layer.
void composeStrokeImage(TPaper &paper, TFlowImage &flow, const sBox &b)
{
    if (paper.bVisCanvasCol)
        composeStrokeOpaque(paper, flow, b, flow.layerIdx());
    else
        composeStrokeTransparent(paper, flow, b, flow.layerIdx());
}

// The same, the zoom caches refreshed over it and the box painted in wnd.
void showStrokeBox(TPaper &paper, TFlowImage &flow, IPaperOwner *wnd, const sBox &b)
{
    composeStrokeImage(paper, flow, b);
    updateZoomCache(paper, b);
    updateViewPart(paper, wnd, sRect{b.x, b.y, b.x + b.w, b.y + b.h});
}

} // namespace

CStrokeShowBatch::CStrokeShowBatch(TPaper &paper, bool unseen)
    : m_paper(paper), m_unseen(unseen), m_outer(gShowBatch)
{
    gShowBatch = this;
}

CStrokeShowBatch::~CStrokeShowBatch()
{
    try {
        flush();
    } catch (const std::bad_alloc &) {
        // The held dabs are put (that takes no memory), but what the steps gathered cannot be
        // shown: the stroke is dropped as a step that cannot show itself drops it, and the page
        // is shown from its layers again.
        if (m_paper.m_strokeLive && m_flow) {
            abandonStroke(m_paper, *m_flow);
        } else {
            showMemoryWarning(literalText(kNotDoneMemoryMessage));
            showLayersAgain(m_paper);
        }
    }
    gShowBatch = m_outer;
}

void CStrokeShowBatch::flush()
{
    m_dabs.flush();
    if (!m_pending)
        return;
    m_pending = false;
    showBands();
}

void CStrokeShowBatch::gatherBands(const sBox &box)
{
    const int32_t first = box.y >> kBandShift, last = (box.y + box.h - 1) >> kBandShift;
    if (m_bands.size() <= size_t(last))
        m_bands.resize(size_t(last) + 1);
    for (int32_t k = first; k <= last; ++k) {
        SBandSpan &s = m_bands[size_t(k)];
        const int32_t y0 = std::max(box.y, k << kBandShift);
        const int32_t y1 = std::min(box.y + box.h, (k + 1) << kBandShift);
        if (s.x1 <= s.x0) {
            s = {box.x, box.x + box.w, y0, y1};
            continue;
        }
        s = {std::min(s.x0, box.x), std::max(s.x1, box.x + box.w), std::min(s.y0, y0),
             std::max(s.y1, y1)};
    }
}

void CStrokeShowBatch::showBands()
{
    const int32_t first = m_box.y >> kBandShift;
    const int32_t last = std::min((m_box.y + m_box.h - 1) >> kBandShift, int32_t(m_bands.size()) - 1);
    // The display image may have changed size since (nothing shows then, as per step).
    const bool shows = m_flow && m_paper.vram().isEnable();
    m_shown.clear();
    for (int32_t k = first; k <= last; ++k) {
        SBandSpan &s = m_bands[size_t(k)];
        sBox b{s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0};
        s = {};
        if (shows && b.w > 0 && boxClipToSize(b, m_paper.vram().FPSZ()))
            m_shown.push_back(b);
    }
    sBox all = m_box;
    if (!shows || m_shown.empty() || !boxClipToSize(all, m_paper.vram().FPSZ()))
        return;
    if (anyLayerDithers(m_paper)) {
        // A dithering layer draws its noise over the box it is given: the one bounding box.
        showStrokeBox(m_paper, *m_flow, m_wnd, all);
        return;
    }
    // Each band refreshes the zoom caches while its pixels are still in the processor's caches.
    // The caches reduce across bands: a band's refresh reads its neighbours' pixels, perhaps
    // before they are composed, but the neighbour's own refresh comes after its composition and
    // rewrites every pixel that depends on it.
    for (const sBox &b : m_shown) {
        composeStrokeImage(m_paper, *m_flow, b);
        updateZoomCache(m_paper, b);
    }
    updateViewPart(m_paper, m_wnd, sRect{all.x, all.y, all.x + all.w, all.y + all.h});
}

bool CStrokeShowBatch::gather(TPaper &paper, TFlowImage &flow, IPaperOwner *wnd, const sBox &box)
{
    if (&paper != &m_paper)
        return false;
    if (m_unseen)
        return true;
    if (m_pending && (m_flow != &flow || m_wnd != wnd))
        flush();
    gatherBands(box);
    if (!m_pending) {
        m_box = box;
    } else {
        const int32_t x0 = std::min(m_box.x, box.x), y0 = std::min(m_box.y, box.y);
        const int32_t x1 = std::max(m_box.x + m_box.w, box.x + box.w);
        const int32_t y1 = std::max(m_box.y + m_box.h, box.y + box.h);
        m_box = {x0, y0, x1 - x0, y1 - y0};
    }
    m_flow = &flow;
    m_wnd = wnd;
    m_pending = true;
    return true;
}

void showStrokePart(TPaper &paper, TFlowImage &flow, IPaperOwner *wnd, const sBox &box,
                    TStroke &stroke)
{
    // Alpha painting rebuilds flow pixels from the coverage: every dab is put before.
    if (gShowBatch && isUsingAlphaPaint(paper, stroke))
        gShowBatch->flushDabs();
    effectAlphaPaint(paper, flow, stroke, box);
    sBox b = box;
    if (!paper.vram().isEnable() || !boxClipToSize(b, paper.vram().FPSZ()))
        return;
    if (gShowBatch && gShowBatch->gather(paper, flow, wnd, b))
        return;
    if (gShowBatch)
        gShowBatch->flushDabs();
    showStrokeBox(paper, flow, wnd, b);
}

bool isUsingAlphaPaint(const TPaper &paper, const TStroke &stroke)
{
    if (paper.m_fnDraw == eDrawProc::Draw1 || paper.m_fnDraw == eDrawProc::Draw2)
        return stroke.m_drawMode == TDrawMode::DM_PEN || stroke.m_drawMode == TDrawMode::DM_BLUR2;
    return managerPaintsCoverage(paper);
}

bool effectAlphaPaint(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &box)
{
    if (!isUsingAlphaPaint(paper, stroke))
        return false;
    sBox lbox = box;
    if (!toLayerBox(paper, flow.layerIdx(), lbox))
        return true;
    if (paper.isDrawProcNew() && paper.m_fnDraw != eDrawProc::Draw2)
        flowBltAlphaQZ4(paper, flow, stroke, lbox);
    else
        flowBltAlphaQZ2(paper, flow, stroke, lbox);
    return true;
}

void flowBltAlphaStd(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox)
{
    if (!reloadFlowBox(paper, flow, lbox))
        return;
    const uint32_t opacity = stroke.OpaqueDWORD();
    if (stroke.m_bUseGradation && paper.grad())
        drawGradationThroughChannel(flow.image(), flow.alpha(), *paper.grad(), gStrokeColorPut,
                                    lbox.pos(), lbox, opacity);
    else
        drawColorThroughChannel(flow.image(), flow.alpha(), lbox.pos(), lbox, stroke.m_drawColor,
                                opacity, false);
}

void flowBltAlphaQZ2(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox)
{
    if (stroke.m_drawMode == TDrawMode::DM_PEN)
        flowBltAlphaStd(paper, flow, stroke, lbox);
    else if (stroke.m_drawMode == TDrawMode::DM_BLUR2)
        flowBltAlphaBlur2(paper, flow, stroke, lbox);
}

void flowBltAlphaQZ4(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox)
{
    flowBltAlphaStd(paper, flow, stroke, lbox);
}

void flowBltAlphaEraseMask(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox)
{
    if (!reloadFlowBox(paper, flow, lbox))
        return;
    const uint32_t bg = getLayerModeBgColor(getStrokeLM(paper, stroke)).value_or(0x00FFFFFF);
    selectEraseRounding(paper);
    StrokeColorPutSwap swap(stroke.m_bProtectMask ? gStrokeColorPut : pixelEraseAlpha);
    drawColorThroughChannel(flow.image(), flow.alpha(), lbox.pos(), lbox, bg, stroke.OpaqueDWORD(),
                            false);
}

void flowBltAlphaBlur2(TPaper &paper, TFlowImage &flow, TStroke &, const sBox &lbox)
{
    CLayerData *ld = flowLayer(paper, flow);
    if (ld)
        applyBlur2Box(flow.image(), *ld->imageTC, flow.alpha(), lbox, nullptr);
}

// ---- paint levels

void changeDrawProc(TPaper &paper, eDrawProc fn, ePaintLevel lv)
{
    // Level-1 layers keep their own histories.
    if (fn == eDrawProc::Draw1)
        paper.freeUndoMngrEx();
    paper.m_fnDraw = fn;
    paper.maxPaintLevel = std::max(paper.maxPaintLevel, lv);
    paper.actPaintLevel = lv;
}

void setDrawProcLevel1(TPaper &paper)
{
    changeDrawProc(paper, eDrawProc::Draw1, ePaintLevel::PAINT_LEVEL_qZ1);
}

void setDrawProcLevel2(TPaper &paper)
{
    changeDrawProc(paper, eDrawProc::Draw2, ePaintLevel::PAINT_LEVEL_qZ2);
}

void setDrawProcLevel4(TPaper &paper)
{
    changeDrawProc(paper, eDrawProc::Draw4, ePaintLevel::PAINT_LEVEL_qZ4);
}

void setDrawProcLevel5(TPaper &paper)
{
    changeDrawProc(paper, eDrawProc::Draw5, ePaintLevel::PAINT_LEVEL_qZ5);
}

bool switchPaintLevel(TPaper &paper, ePaintLevel level)
{
    if (level > paper.maxPaintLevel)
        return false;
    switch (level) {
    case ePaintLevel::PAINT_LEVEL_qZ2:
        paper.m_fnDraw = eDrawProc::Draw2;
        paper.strokeMngr = eActiveStrokeMngr::mngr4;
        break;
    case ePaintLevel::PAINT_LEVEL_qZ4:
        paper.m_fnDraw = eDrawProc::Draw4;
        paper.strokeMngr = eActiveStrokeMngr::mngr4;
        break;
    case ePaintLevel::PAINT_LEVEL_qZ5:
        paper.m_fnDraw = eDrawProc::Draw5;
        paper.strokeMngr = eActiveStrokeMngr::mngr5;
        break;
    default:
        return false;
    }
    dispatchStrokeMngr(paper, false);
    paper.actPaintLevel = level;
    return true;
}

bool startPaintModeQZ5(TPaper &paper)
{
    if (paper.maxPaintLevel == ePaintLevel::PAINT_LEVEL_qZ5)
        return true;
    TStroke *stroke = paper.getActiveStroke();
    try {
        paper.setStrokeMngr5(std::make_unique<CStrokeMngr5>(stroke, paper.getActivePenRender5()));
        paper.setStrokeMngr4(std::make_unique<CStrokeMngr>(stroke, paper.getActivePenRender()));
    } catch (const std::bad_alloc &) {
    }
    const bool both = paper.strokeMngr4() && paper.strokeMngr5();
    if (both)
        paper.maxPaintLevel = ePaintLevel::PAINT_LEVEL_qZ5;
    switchPaintLevel(paper, appMainPaintLevel());
    dispatchStrokeMngr(paper, true);
    if (paper.strokeMngr4())
        paper.strokeMngr4()->setObject(stroke, false);
    if (paper.strokeMngr5())
        paper.strokeMngr5()->setObject(stroke, false);
    return both;
}

void closePaintModeQZ5(TPaper &paper)
{
    if (paper.strokeMngr == eActiveStrokeMngr::none)
        return;
    paper.setStrokeMngr4(nullptr);
    paper.setStrokeMngr5(nullptr);
    paper.strokeMngr = eActiveStrokeMngr::none;
    paper.maxPaintLevel = ePaintLevel::PAINT_LEVEL_qZ2;
    paper.actPaintLevel = std::min(paper.actPaintLevel, ePaintLevel::PAINT_LEVEL_qZ2);
    // The managers' draw procedures have nothing left to draw with.
    if (paper.m_fnDraw == eDrawProc::Draw4 || paper.m_fnDraw == eDrawProc::Draw5)
        paper.m_fnDraw = eDrawProc::Draw2;
}

bool changePaintModeQZ1toQZ2(TPaper &paper)
{
    setDrawProcLevel2(paper);
    // The level-1 selection store has no use at the newer levels.
    paper.m_select.reset();
    if (!paper.undoMngrEx() && !paper.createUndoMngrEx())
        return false;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        if (CLayerData *ld = paper.getLayerData(i))
            ld->fillAlpha(255);
    }
    if (IPaperOwner *o = paper.owner())
        o->clearFlowAlphaOfImage();
    paper.maxPaintLevel = ePaintLevel::PAINT_LEVEL_qZ2;
    paper.actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ2;
    return startPaintModeQZ5(paper);
}

void dispatchStrokeMngr(TPaper &paper, bool act)
{
    paper.eventMngr().updateStrokeMngr();
    if (act && !paper.isEventPlaying())
        syncStroke(paper);
}

void syncStroke(TPaper &paper)
{
    if (paper.strokeMngr == eActiveStrokeMngr::none || paper.isEventPlaying())
        return;
    if (paper.strokeMngr4())
        paper.strokeMngr4()->syncStroke();
    if (paper.strokeMngr5())
        paper.strokeMngr5()->syncStroke();
}

void resetStrokeManagers(TPaper &paper)
{
    CStrokeMngr *m4 = paper.strokeMngr4();
    CStrokeMngr5 *m5 = paper.strokeMngr5();
    if (!m4 || !m5)
        return;
    m4->setRender(nullptr);
    m4->setObject(nullptr, false);
    m5->setRender(nullptr);
    m5->setObject(nullptr, false);
}

void setActiveObject(TPaper &paper)
{
    CStrokeMngr *m4 = paper.strokeMngr4();
    CStrokeMngr5 *m5 = paper.strokeMngr5();
    if (!m4 || !m5)
        return;
    m4->setRender(paper.getActivePenRender());
    m5->setRender(paper.getActivePenRender5());
    m4->setObject(paper.getActiveStroke(), false);
    m5->setObject(paper.getActiveStroke(), false);
}

// ---- the document gradient

void setGradation(TPaper &paper, sPos p0, sPos p1)
{
    setGradationFX(paper, sFXPos{int32_t(uint32_t(p0.x) << 16), int32_t(uint32_t(p0.y) << 16)},
                   sFXPos{int32_t(uint32_t(p1.x) << 16), int32_t(uint32_t(p1.y) << 16)});
}

void setGradation(TPaper &paper, sFPos p0, sFPos p1)
{
    setGradationFX(paper, sFXPos{floatToFix(p0.x), floatToFix(p0.y)},
                   sFXPos{floatToFix(p1.x), floatToFix(p1.y)});
}

void setGradationFX(TPaper &paper, sFXPos p0, sFXPos p1)
{
    if (CGradation *g = paper.grad())
        g->setPos(p0, p1);
}

void getGradationFX(const TPaper &paper, sFXPos &p0, sFXPos &p1)
{
    if (const CGradation *g = paper.grad())
        g->getPosFX(p0, p1);
}

void getGradType(const TPaper &paper, SGradAttr &attr)
{
    if (const CGradation *g = paper.grad())
        attr = g->gradAttr;
}

bool setGradType(TPaper &paper, int32_t gt, int32_t gm, int32_t gr, int32_t rep)
{
    CGradation *g = paper.grad();
    if (!g)
        return false;
    bindCurGradColorGroup(paper);
    return g->setGradType(gt, gm, gr, rep);
}

void bindCurGradColorGroup(TPaper &paper)
{
    CGradation *g = paper.grad();
    // Without a gradient set (headless, or none chosen yet) the evaluator keeps its group.
    const CColorSlotGroup *group = g ? getCurGradColorGroup(paper) : nullptr;
    if (!group)
        return;
    // The player's group lives as long as the document and its stops change as the replay reads
    // them; the set's working gradient can be freed under the document, so that one is copied.
    if (paper.isEventPlaying())
        g->setGradGroup(group);
    else
        paper.holdGradGroup(*group);
}

bool dispatchGradType(TPaper &paper)
{
    const CGradMngr *gm = appMainGradMngr();
    const CGradObj *grad = gm ? gm->getModGrad() : nullptr;
    if (!grad)
        return dispatchDefaultGradType(paper);
    const SGradAttr &a = grad->attr;
    return setGradType(paper, a.gradType, a.gradMap, a.gradRep, a.gradRepCnt);
}

bool dispatchDefaultGradType(TPaper &paper)
{
    const SGradAttr a;
    return setGradType(paper, a.gradType, a.gradMap, a.gradRep, a.gradRepCnt);
}

const CColorSlotGroup *getCurGradColorGroup(const TPaper &paper)
{
    if (paper.isEventPlaying())
        return paper.eventMngr().getPlayGradGroup();
    const CGradMngr *gm = appMainGradMngr();
    const CGradObj *grad = gm ? gm->getModGrad() : nullptr;
    return grad ? grad->crsg.get() : nullptr;
}

sRGBA calcGradColor(const TPaper &paper, sPos pos)
{
    const CGradation *g = paper.grad();
    return g ? g->getColor(pos) : sRGBA{.all = 0};
}
