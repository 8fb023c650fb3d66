/*
 * Gives a document its paper, its first layer and its canvas colour. A size change runs in two
 * phases: makePaperBuffers allocates whatever can fail into an SPaperBuffers while the document
 * stays as it is, then the changePaperSize that takes those buffers swaps them in. In
 * SPaperBuffers a null pointer means that the document's current image already fits and stays.
 * eventEditCreate builds on this: it sizes the paper, makes layer 0, records the creation and
 * begin packets, and marks the document ready last. EventEditPC changes the colour alone, with its
 * own event record and undo step.
 */
#include "document/files/new_document.h"

#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_record_guard.h"
#include "document/paper/redraw_after_change.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/selection/mask_preview.h"
#include "document/selection/select_mng.h"
#include "document/stroke/paper_stroke.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "document/view/view_present.h"
#include "document/view/zoom_cache.h"
#include "platform/desktop/cursor.h"

#include <new>

namespace {

bool sideOk(int32_t v)
{
    return v >= 1 && v <= kMaxPaperSide;
}

// Layer 0 of a new document, cleared, its alpha and preview by the procedure and ltp.
bool makeFirstLayer(TPaper &paper, int32_t pw, int32_t ph, int32_t lw, int32_t lh, bool ltp)
{
    // The older procedure ignores lw, lh and ltp: its layer takes the paper's size and is opaque
    // even when ltp is true.
    const bool fresh = paper.isDrawProcNew();
    const int32_t idx = fresh ? CreateLayer(paper, 0, lw, lh, TLayerMode::LM_STD, 255, true)
                              : CreateLayer(paper, 0, pw, ph, TLayerMode::LM_MUL, 255, true);
    CLayerData *ld = paper.getLayerData(idx);
    if (!ld)
        return false;
    paper.layerMngr().setDefaultCaption(idx, 1);
    ld->imageTC->clearImage(ld->mode);
    const bool transparent = fresh && ltp;
    ld->imageTC->setAlphaAll(transparent ? 0 : 255);
    ld->imageTC->shrinkMemory();
    ld->initPreview(transparent);
    return true;
}

} // namespace

bool eventEditCreate(TPaper &paper, const QString &name, TFlowImage *flow, int32_t pw, int32_t ph,
                     int32_t lw, int32_t lh, int32_t dpi, bool ctp, bool ltp,
                     const PaperPulse &pulse)
{
    // A dpi of 0 passes, and LayerCreate relies on that.
    if (!sideOk(pw) || !sideOk(ph) || !sideOk(lw) || !sideOk(lh) || dpi < 0)
        return false;
    const WaitCursor wait;
    CEventRecordGuard guard(paper.eventMngr());
    paper.m_filename = name;
    paper.m_paperDPI = dpi;
    paper.bVisCanvasCol = !ctp;
    flow = flowOrOwner(paper, flow);
    if (!changePaperSize(paper, flow, pw, ph, pulse))
        return false;
    clearZoomCache(paper, pulse);
    if (!makeFirstLayer(paper, pw, ph, lw, lh, ltp))
        return false;
    // An empty std::function throws when called, so the optional pulse is tested first.
    if (pulse)
        pulse();
    setActiveLayer(paper, flow, 0, true);
    UpdateVRAM(paper, false, false);
    setGradation(paper, sPos{0, 0}, sPos{pw, 0});
    CEventMngr &ev = paper.eventMngr();
    // The order matters: the creation packet goes first, and the begin packet is pushed only if
    // that succeeded.
    if (!ev.pushEventCreatePaperEx(pw, ph, lw, lh, dpi, ctp, ltp) || !ev.pushEventBegin())
        return false;
    guard.commit();
    // The creation has no undo record: the event history starts in step with the undo history.
    if (ev.isRecording())
        ev.clearUndo();
    // Set only after every step that can return false, so a failed creation does not reach it.
    paper.m_ready = true;
    paper.changeReadyState(true);
    invalidateView(paper, false);
    return true;
}

bool EventEditCreate(TPaper &paper, const QString &filename, TFlowImage *flow, int32_t x, int32_t y,
                     int32_t dpi, bool ctp, bool ltp, const PaperPulse &pulse)
{
    return eventEditCreate(paper, filename, flow, x, y, x, y, dpi, ctp, ltp, pulse);
}

bool LayerCreate(TPaper &paper, const QString &filename, TFlowImage *flow, int32_t width,
                 int32_t height)
{
    // make_unique runs before the assignment, so when it throws m_select still holds what it held.
    // The try covers this allocation only, not the creation below.
    try {
        paper.m_select = std::make_unique<TSelectMng>(width, height);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    return EventEditCreate(paper, filename, flow, width, height, 0, false, true);
}

bool eventBeginRecording(TPaper &paper)
{
    return paper.eventMngr().pushEventBegin();
}

// The header only forward-declares TPaper and so repeats the count. The loops here use one index
// for both the document's caches and SPaperBuffers::zoomCaches, so the two must agree.
static_assert(kPaperZoomCaches == TPaper::kZoomCacheCount);

// Defaulted here rather than in the header, where TTC and TMTC are incomplete types that
// unique_ptr could not delete.
SPaperBuffers::SPaperBuffers() = default;
SPaperBuffers::~SPaperBuffers() = default;
SPaperBuffers::SPaperBuffers(SPaperBuffers &&) noexcept = default;
SPaperBuffers &SPaperBuffers::operator=(SPaperBuffers &&) noexcept = default;

namespace {

// A new canvas of w x h in img, unless cur is already that size; false when it cannot be had.
template <class Canvas>
bool makeCanvas(const Canvas &cur, int32_t w, int32_t h, std::unique_ptr<Canvas> &img)
{
    // Success with img left null tells changePaperSize to keep the current canvas.
    if (cur.isEnable() && cur.width() == w && cur.height() == h)
        return true;
    img = std::make_unique<Canvas>();
    return img->Resize(w, h);
}

bool makeBuffersOrThrow(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h,
                        const sSize &layersMax, SPaperBuffers &out, const PaperPulse &pulse)
{
    const auto beat = [&pulse] {
        if (pulse)
            pulse();
    };
    // Clears leftovers of an earlier use, so that a pointer set below always belongs to this size
    // and made starts false.
    out = SPaperBuffers();
    out.size = {w, h};
    if (paper.m_select) {
        out.select = paper.m_select->prepareResize(w, h);
        if (!out.select)
            return false;
        beat();
    }
    if ((out.flow = flowOrOwner(paper, flow))) {
        // With layersMax 3000 x 2000 on a 1000 x 1000 paper the work image is prepared for 3000 x
        // 2000. If either side is 0, as in 0 x 500, the paper's size is used.
        const bool haveLayers = layersMax.x > 0 && layersMax.y > 0;
        out.work = std::make_unique<TFlowImage::SSizeBuffers>();
        if (!out.flow->prepareSize(haveLayers ? layersMax : out.size, true, *out.work, pulse))
            return false;
        beat();
    }
    const TTC &vram = paper.vram();
    if (!vram.isEnable() || vram.width() != w || vram.height() != h) {
        out.display = std::make_unique<TTC>(vram.makesDC());
        if (!out.display->Resize(w, h, pulse))
            return false;
    }
    beat();
    if (!makeCanvas(paper.clipTempTC(), w, h, out.clipping))
        return false;
    beat();
    for (int32_t i = 0; i < kPaperZoomCaches; ++i) {
        const auto [cw, ch] = zoomCacheSize(i, w, h);
        TMTC &cache = paper.zoomCache(i);
        // An empty cache object, not null: null would keep the old cache, with pixels of the
        // former size.
        if (cw <= 0 || ch <= 0)
            out.zoomCaches[size_t(i)] = std::make_unique<TMTC>(); // the cache empties
        else if (!makeCanvas(cache, cw, ch, out.zoomCaches[size_t(i)]))
            return false;
    }
    beat();
    out.made = true;
    return true;
}

} // namespace

bool makePaperBuffers(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, const sSize &layersMax,
                      SPaperBuffers &out, const PaperPulse &pulse)
{
    // A thrown bad_alloc and a refused resize end the same way: the buffers made so far are freed
    // and made is false.
    try {
        if (makeBuffersOrThrow(paper, flow, w, h, layersMax, out, pulse))
            return true;
    } catch (const std::bad_alloc &) {
    }
    out = SPaperBuffers();
    return false;
}

void changePaperSize(TPaper &paper, SPaperBuffers &buffers)
{
    // Buffers whose making failed, or that were already used, change nothing.
    if (!buffers.made)
        return;
    const auto [w, h] = buffers.size;
    paper.m_paperSize = {w, h};
    paper.layerMngr().setPaperSize(w, h);
    if (paper.m_select && buffers.select)
        paper.m_select->applyResize(*buffers.select);
    if (buffers.flow && buffers.work)
        buffers.flow->applySize(*buffers.work);
    if (buffers.display)
        paper.vram().swapPixels(*buffers.display);
    if (buffers.clipping)
        paper.clipTempTC().swapPixels(*buffers.clipping);
    for (int32_t i = 0; i < kPaperZoomCaches; ++i)
        if (buffers.zoomCaches[size_t(i)])
            paper.zoomCache(i).swapPixels(*buffers.zoomCaches[size_t(i)]);
    // Frees the images swapped out above before the redraw starts, and clears made so that a
    // second call does nothing.
    buffers = SPaperBuffers();
    // Redrawn from what the document holds: a refresh that runs short is made again later.
    CRedrawAfterChange redraw;
    redraw([&] { return updateMaskPreview(paper); });
    redraw([&] {
        if (IPaperOwner *o = paper.owner())
            o->resetScrollBars();
    });
}

bool changePaperSize(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, const PaperPulse &pulse)
{
    // Measured from the layers held now, since they can reach beyond the paper and the work image
    // is sized for them.
    sSize layersMax{};
    paper.getMaxSize(layersMax);
    SPaperBuffers buffers;
    if (!makePaperBuffers(paper, flow, w, h, layersMax, buffers, pulse))
        return false;
    changePaperSize(paper, buffers);
    return true;
}

// Stores the value without recording, undo or redraw; the caller recomposes the display, as
// EventEditPC does.
void changePaperColor(TPaper &paper, uint32_t col)
{
    paper.m_canvascolor = col;
}

// A failed event record stops the edit before the colour changes. A failed undo push does not: the
// edit goes on and the undo history is disposed of, so no history remains that lacks this step.
bool EventEditPC(TPaper &paper, uint32_t color, bool undo)
{
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo,
                     [&] { return paper.eventMngr().pushEventPaperColor(color); }))
        return false;
    guard.commit();
    // Pushed before the change: the record takes the old colour from the document.
    if (undo &&
        !pushUndo(paper, CUndoObj(&paper), udCmdName::udcnValuePaperColor, int32_t(color), 0, 0, 0))
        disposeUndoAll(paper);
    changePaperColor(paper, color);
    UpdateVRAM(paper, true, true);
    return true;
}
