#include "filters/core/filter_core.h"

#include "core/image/canvas.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/edit/edit_ops.h"
#include "document/paper/paper_host.h"
#include "document/paper/redraw_after_change.h"
#include "document/selection/effect_rect.h"
#include "platform/desktop/cursor.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <exception>
#include <new>
#include <thread>

// ---------------------------------------------------------------------------------------------
// Selection weights and the check

int32_t effectMaskOnLayer(const CMaskData *mask, const sPos *layerPos, int32_t x, int32_t y)
{
    // getMaskValue answers -1 outside the mask image: there the pixel is not selected.
    const int32_t v = mask->getMaskValue(x - layerPos->x, y - layerPos->y);
    return v < 0 ? 0 : v;
}

int32_t effectMaskNone(const CMaskData *, const sPos *, int32_t, int32_t)
{
    return 255;
}

namespace {

bool hasArea(const sRect &r)
{
    return r.x1 > r.x0 && r.y1 > r.y0;
}

bool rectInside(const sRect &inner, const sRect &outer)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

} // namespace

bool checkFlt4Params(const sFlt4Params &p)
{
    if (!p.layerTC || !p.maskData || !p.bkupTC || !p.flowTC || !p.flowCh || !p.fnEffectMask)
        return false;
    if (!hasArea(p.maskRect) || !hasArea(p.dstRect))
        return false;
    const sSize size = p.layerTC->FPSZ();
    return rectInside(p.maskRect, rectFromSize(size)) && rectInside(p.dstRect, p.maskRect) &&
           p.bkupTC->FPSZ() == size && p.flowTC->width() >= size.x &&
           p.flowTC->height() >= size.y;
}

bool backupLayerImage(std::unique_ptr<CBlockVMTC> &backup, const CBlockVMTC &image)
{
    backup.reset();
    try {
        auto copy = std::make_unique<CBlockVMTC>(image);
        // Only its memory can fail: a copy whose blocks could not be had.
        if (!copy->isEnable())
            throw std::bad_alloc();
        backup = std::move(copy);
        return true;
    } catch (const std::bad_alloc &) {
        // The filter cannot start: the shortage is said in the filter's own words, not in the
        // block memory's that say the program may now be unstable.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}

void refreshAfterFilter(IFilterHost &host, int32_t idx)
{
    host.setModified(true);
    // The filter stands: what only shows it and runs short is drawn later, with the warning.
    CRedrawAfterChange redraw;
    redraw([&] { host.updatePreview(idx); });
    redraw([&] { host.refreshFlow(idx); });
    redraw([&] {
        if (const auto ld = host.layer(idx)) {
            sRect r;
            if (getEffectViewRect(ld->image, ld->viewPos, host.activeMask(), r))
                host.dispatchViewFast(idx, &r, true);
        }
    });
    redraw([&] { host.updateToolViews(); });
}

// ---------------------------------------------------------------------------------------------
// CFlt4Core: set-up

CFlt4Core::CFlt4Core()
{
    InitParams();
}

CFlt4Core::CFlt4Core(IFilterHost &host, int32_t idx, fptrFilter4 fn, bool undo)
{
    InitParams();
    SetParams(host, idx, fn, undo);
}

CFlt4Core::~CFlt4Core() = default;

void CFlt4Core::InitParams()
{
    FHost = nullptr;
    FLayerIndex = -1;
    FLayer = {};
    FMaskData = nullptr;
    FMaskRect = {};
    FBkupTC.reset();
    Push = true;
    FDirty = false;
    DirtyRect = {};
    fnFilter = nullptr;
    FSliced = false;
    DropPendingPreview();
}

bool CFlt4Core::SetParams(IFilterHost &host, int32_t idx, fptrFilter4 fn, bool undo)
{
    FHost = &host;
    FLayerIndex = idx;
    const auto ld = host.layer(idx);
    if (!ld || !ld->image)
        return false;
    FLayer = *ld;
    FMaskData = host.activeMask();
    if (!getEffectRect(FLayer.image, FLayer.viewPos, FMaskData, FMaskRect))
        return false;
    AttachFilter(fn);
    Push = undo;
    if (!backupLayerImage(FBkupTC, *FLayer.image))
        return false;
    return CheckParams();
}

bool CFlt4Core::CheckParams() const
{
    return FHost && FLayer.image && FMaskData && fnFilter && FBkupTC && FLayerIndex >= 0;
}

// ---------------------------------------------------------------------------------------------
// Running the pixel function

bool CFlt4Core::buildFlt4Params(sFlt4Params &p, const sRect *viewRect) const
{
    if (!CheckParams())
        return false;
    p.layerTC = FLayer.image;
    p.layerMode = FLayer.mode;
    p.layerPos = FLayer.viewPos;
    p.layerPrt = FLayer.maskProtected;
    p.maskData = FMaskData;
    p.maskRect = FMaskRect;
    p.bkupTC = FBkupTC.get();
    p.flowTC = FHost->flowCanvas();
    p.flowCh = FHost->flowAlpha();
    p.dstRect = FMaskRect;
    // A view that misses the effect rectangle leaves nothing to write (the intersection may
    // leave the rectangle half clipped when it fails).
    if (viewRect && !rectIntersect(p.dstRect, *viewRect))
        p.dstRect = {};
    p.fnEffectMask = CMaskData::hasMask(FMaskData) ? effectMaskOnLayer : effectMaskNone;
    p.unchanged = false;
    return true;
}

bool CFlt4Core::run(sFlt4Params &params, const void *argp, int32_t args, const sRect *viewRect)
{
    if (!buildFlt4Params(params, viewRect))
        return false;
    bool ok;
    const sRect dst = params.dstRect;
    try {
        if (viewRect || (!FBanded && FBandName.isEmpty()))
            ok = fnFilter(params, argp, args);
        else if (FBanded)
            ok = runInBands(params, argp, args);
        else
            ok = runReporting(params, argp, args);
    } catch (const std::bad_alloc &) {
        // Pieces done on other threads before the shortage wrote their rows: the layer is put
        // back as it was before the command says why it stopped.
        if (hasArea(dst))
            FLayer.image->copyArea(*FBkupTC, dst.p0(), rectToBox(dst));
        throw;
    }
    // A pixel function that stopped for want of memory (a block of the layer, or a buffer of its
    // own) has noted the warning: the filter says it in its own words, not in the block memory's
    // that say the program may now be unstable.
    if (!ok && memoryWarningPending())
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// The banded apply

const char *const CFlt4Core::kProgressCaption = "フィルタを適用しています";
const char *const CFlt4Core::kProgressLine = "%1を処理中...";

int32_t applyBandRows(const sRect &r, int32_t y, int32_t lastRows, uint32_t lastMs, int32_t maxRows)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    // A block row for every work thread: the filters that share out rows keep them all busy.
    const int64_t least = int64_t(kUnit) * workThreads();
    int64_t rows = least;
    if (lastRows > 0)
        rows = lastMs == 0 ? INT32_MAX
                           : std::max(least, int64_t(lastRows) * CFlt4Core::kBandMs / lastMs);
    rows = std::clamp<int64_t>(rows, 1, std::max(maxRows, 1));
    int64_t end = int64_t(y) + rows;
    // Bands of whole block rows share no layer block.
    if (rows >= kUnit)
        end &= ~int64_t(kUnit - 1);
    return int32_t(std::min<int64_t>(end, r.y1) - y);
}

namespace {

// The progress of a banded apply: nothing while the run looks short; once the time spent and
// what the last band's pace says the rest will take pass kProgressAfterMs, the host's progress
// window of one step per row, brought up to the rows done, then a band's rows at a time.
class CBandProgress
{
  public:
    CBandProgress(IFilterHost &host, const sRect &r, const QString &name)
        : m_host(host), m_rows(r.y1 - r.y0), m_name(name), m_start(timeGetTime())
    {
    }

    void bandDone(int32_t done, int32_t bandRows, uint32_t bandMs)
    {
        if (m_window) {
            m_window->step(bandRows);
            return;
        }
        if (done >= m_rows || m_refused)
            return;
        const int64_t rest = int64_t(m_rows - done) * bandMs / std::max(bandRows, 1);
        if (int64_t(timeGetTime() - m_start) + rest <= CFlt4Core::kProgressAfterMs)
            return;
        m_window = m_host.openProgress(m_rows, QString::fromUtf8(CFlt4Core::kProgressCaption),
                                       QString::fromUtf8(CFlt4Core::kProgressLine).arg(m_name));
        m_refused = !m_window;
        if (m_window)
            m_window->catchUp(done);
    }

    // The apply's last band is done: the window goes before the refresh that follows.
    void finish()
    {
        if (m_window)
            m_window->finish();
        m_window.reset();
    }

  private:
    IFilterHost &m_host;
    int32_t m_rows;
    QString m_name;
    uint32_t m_start;
    std::unique_ptr<IPaperProgress> m_window;
    bool m_refused = false; // the host shows none: not asked again
};

} // namespace

bool CFlt4Core::runInBands(sFlt4Params &params, const void *argp, int32_t args)
{
    const sRect r = params.dstRect;
    CBandProgress progress(*FHost, r, FBandName);
    bool unchanged = true;
    int32_t lastRows = 0;
    uint32_t lastMs = 0;
    for (int32_t y = r.y0; y < r.y1;) {
        const int32_t rows = applyBandRows(r, y, lastRows, lastMs, FMaxBandRows);
        sFlt4Params band = params;
        band.dstRect.y0 = y, band.dstRect.y1 = y + rows;
        band.unchanged = false;
        const uint32_t started = timeGetTime();
        if (!fnFilter(band, argp, args)) {
            // What the bands before wrote (and this one may have) goes back: a refused apply
            // leaves the layer as it found it.
            if (y > r.y0)
                FLayer.image->copyArea(*FBkupTC, r.p0(),
                                       sBox{r.x0, r.y0, r.x1 - r.x0, y + rows - r.y0});
            return false;
        }
        // Nothing changed only where no band changed anything.
        unchanged = unchanged && band.unchanged;
        lastRows = rows, lastMs = timeGetTime() - started;
        y += rows;
        progress.bandDone(y - r.y0, rows, lastMs);
    }
    params.unchanged = unchanged;
    progress.finish();
    return true;
}

namespace {

// The progress of an apply that runs whole, from the pixel function's own reports: nothing while
// the run looks short; once the time spent and what the pace so far says the rest will take pass
// kProgressAfterMs, the host's progress window (of at most kRunSteps steps), showing at once what
// is done, then stepped as reports come.
class CRunProgress final : public CFilterProgress
{
  public:
    static constexpr int64_t kRunSteps = 1000;

    CRunProgress(IFilterHost &host, const QString &name, int64_t units)
        : m_host(host), m_name(name), m_total(std::max<int64_t>(units, 1)),
          m_thread(std::this_thread::get_id()), m_start(timeGetTime())
    {
    }

    void plan(int64_t units) override
    {
        if (std::this_thread::get_id() != m_thread)
            return;
        m_total = std::max<int64_t>(units, 1);
        m_done = std::min(m_done, m_total);
    }

    void advance(int64_t units) override
    {
        if (std::this_thread::get_id() != m_thread || units <= 0)
            return;
        m_done = std::min(m_total, m_done + units);
        if (m_window) {
            stepTo(m_done);
            return;
        }
        if (m_refused || m_done >= m_total)
            return;
        const int64_t spent = int64_t(timeGetTime() - m_start);
        const int64_t rest = spent * (m_total - m_done) / m_done;
        if (spent + rest <= CFlt4Core::kProgressAfterMs)
            return;
        m_steps = int32_t(std::min(m_total, kRunSteps));
        m_window = m_host.openProgress(m_steps, QString::fromUtf8(CFlt4Core::kProgressCaption),
                                       QString::fromUtf8(CFlt4Core::kProgressLine).arg(m_name));
        m_refused = !m_window;
        if (m_window)
            stepTo(m_done, true);
    }

    // The run is over: a window that opened shows its end, then goes before the refresh that
    // follows.
    void finish()
    {
        if (!m_window)
            return;
        stepTo(m_total);
        m_window->finish();
        m_window.reset();
    }

  private:
    void stepTo(int64_t done, bool atOnce = false)
    {
        const int32_t to = int32_t(done * m_steps / m_total);
        if (to > m_shown) {
            if (atOnce)
                m_window->catchUp(to - m_shown);
            else
                m_window->step(to - m_shown);
            m_shown = to;
        }
    }

    IFilterHost &m_host;
    QString m_name;
    int64_t m_total;
    int64_t m_done = 0;
    std::thread::id m_thread;
    uint32_t m_start;
    std::unique_ptr<IPaperProgress> m_window;
    int32_t m_steps = 1, m_shown = 0;
    bool m_refused = false; // the host shows none: not asked again
};

} // namespace

bool CFlt4Core::runReporting(sFlt4Params &params, const void *argp, int32_t args)
{
    const sRect &r = params.dstRect;
    CRunProgress progress(*FHost, FBandName, int64_t(r.x1 - r.x0) * (r.y1 - r.y0));
    params.progress = &progress;
    const bool ok = fnFilter(params, argp, args);
    params.progress = nullptr;
    if (ok)
        progress.finish();
    return ok;
}

bool CFlt4Core::Filter(const void *argp, int32_t args, const sRect *viewRect)
{
    sFlt4Params params;
    return run(params, argp, args, viewRect);
}

// ---------------------------------------------------------------------------------------------
// Preview

void CFlt4Core::AddDirtyRect(const sRect &rect)
{
    if (FDirty) {
        rectUnion(DirtyRect, rect);
        FDirty = hasArea(DirtyRect);
    } else {
        DirtyRect = rect;
        FDirty = true;
    }
}

bool CFlt4Core::Recovery(sRect *out)
{
    DropPendingPreview();
    if (!FDirty)
        return false;
    if (FLayer.image && FBkupTC)
        FLayer.image->copyArea(*FBkupTC, DirtyRect.p0(), rectToBox(DirtyRect));
    if (out) {
        *out = DirtyRect;
        rectOffset(*out, -FLayer.viewPos.x, -FLayer.viewPos.y);
    }
    DirtyRect = {};
    FDirty = false;
    return true;
}

bool CFlt4Core::Revert(bool updt)
{
    sRect r;
    if (!Recovery(&r))
        return false;
    if (updt && FHost)
        FHost->dispatchViewFast(FLayerIndex, &r, false);
    return true;
}

bool CFlt4Core::Updates(const void *argp, int32_t args)
{
    WaitCursor wait;
    sRect restored;
    const bool wasRestored = Recovery(&restored);
    // A refused preview still repaints what was just put back, or the window would go on
    // showing the previous preview over a layer that no longer holds it.
    const auto refuse = [&] {
        if (wasRestored && FHost)
            FHost->dispatchViewFast(FLayerIndex, &restored, false);
        return false;
    };
    sRect view;
    if (!CheckParams() || !FHost->viewRect(view))
        return refuse();
    sRect r = view;
    rectOffset(r, FLayer.viewPos.x, FLayer.viewPos.y);
    sRect shown = r;
    const bool meets = rectIntersect(shown, FMaskRect);
    if (!FSliced || !meets) {
        if (!Filter(argp, args, &r))
            return refuse();
        AddDirtyRect(r);
        rectOffset(r, -FLayer.viewPos.x, -FLayer.viewPos.y);
        if (rectIntersect(r, view))
            FHost->dispatchViewFast(FLayerIndex, &r, false);
        return true;
    }
    FSlices = previewSlices(shown, FSlicePixels);
    FSliceArg = argp, FSliceArgs = args;
    const sRect first = FSlices.back();
    FSlices.pop_back();
    if (!Filter(argp, args, &first)) {
        FSlices.clear();
        return refuse();
    }
    // The whole view is dirty from the first slice on: a restore covers what later slices
    // write. The window goes on showing the previous preview where no slice has come yet.
    AddDirtyRect(r);
    sRect d = first;
    rectOffset(d, -FLayer.viewPos.x, -FLayer.viewPos.y);
    if (rectIntersect(d, view))
        FHost->dispatchViewFast(FLayerIndex, &d, false);
    return true;
}

bool CFlt4Core::previewSlice(const sRect &slice)
{
    if (!CheckParams() || !Filter(FSliceArg, FSliceArgs, &slice))
        return false;
    sRect d = slice;
    rectOffset(d, -FLayer.viewPos.x, -FLayer.viewPos.y);
    FHost->dispatchViewFast(FLayerIndex, &d, false);
    return true;
}

bool CFlt4Core::ContinueUpdates()
{
    if (FSlices.empty())
        return false;
    WaitCursor wait;
    const sRect next = FSlices.back();
    FSlices.pop_back();
    if (!previewSlice(next)) {
        DropPendingPreview();
        return false;
    }
    return true;
}

void CFlt4Core::DropPendingPreview()
{
    FSlices.clear();
    FSliceArg = nullptr;
    FSliceArgs = 0;
}

std::vector<sRect> previewSlices(const sRect &r, int64_t slicePixels)
{
    std::vector<sRect> out;
    const int64_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (w <= 0 || h <= 0)
        return out;
    int64_t rows = std::clamp<int64_t>(slicePixels / w, 1, h);
    // The middle slice, then the ones below and above it in turn, growing.
    const int32_t mid0 = std::max(r.y0, r.y0 + int32_t(h / 2) - int32_t(rows / 2));
    const sRect middle{r.x0, mid0, r.x1, int32_t(std::min<int64_t>(r.y1, mid0 + rows))};
    std::vector<sRect> order{middle};
    int32_t below = middle.y1, above = middle.y0;
    while (below < r.y1 || above > r.y0) {
        rows = std::min<int64_t>(rows * kSliceGrowth, h);
        if (below < r.y1) {
            order.push_back({r.x0, below, r.x1, int32_t(std::min<int64_t>(r.y1, below + rows))});
            below = order.back().y1;
        }
        if (above > r.y0) {
            order.push_back({r.x0, int32_t(std::max<int64_t>(r.y0, above - rows)), r.x1, above});
            above = order.back().y0;
        }
    }
    out.assign(order.rbegin(), order.rend());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Apply, event and undo

template <class PushFn> bool CFlt4Core::apply(const void *argp, int32_t args, PushFn push)
{
    WaitCursor wait;
    sFlt4Params params;
    if (!run(params, argp, args, nullptr))
        return false;
    // A filter that changed nothing records no event and pushes no undo.
    if (params.unchanged)
        return true;
    if (Push) {
        // The event goes first: if undo is off and the push fails, the layer stays filtered and
        // a replay must reproduce that change. An event memory refused cannot be replayed: the
        // layer goes back to what it was and the filter is not done (a shortage that leaves the
        // push goes on to the command, which says why).
        const uint32_t refused = FHost->packetsRefusedForMemory();
        try {
            push();
        } catch (const std::bad_alloc &) {
            takeBackFilter();
            throw;
        }
        if (FHost->packetsRefusedForMemory() != refused) {
            takeBackFilter();
            return false;
        }
        PushUndo();
    }
    refreshAfterFilter(*FHost, FLayerIndex);
    return true;
}

void CFlt4Core::takeBackFilter()
{
    DropPendingPreview();
    // An exchange of blocks allocates nothing: it cannot run short where memory just did.
    sRect changed;
    if (FLayer.image && FBkupTC)
        FLayer.image->exchangeBlocks(*FBkupTC, {0, 0}, changed);
    DirtyRect = {};
    FDirty = false;
    // The layer is as it was before the command: neither its thumbnail nor the document's mark
    // of a change was touched by the apply. Only the window may show a preview the dialog put
    // on the layer, which is drawn again as the layer now is.
    CRedrawAfterChange redraw;
    redraw([&] {
        if (const auto ld = FHost->layer(FLayerIndex)) {
            sRect r;
            if (getEffectViewRect(ld->image, ld->viewPos, FHost->activeMask(), r))
                FHost->dispatchViewFast(FLayerIndex, &r, false);
        }
    });
}

bool CFlt4Core::EventFilter(uint8_t code)
{
    return apply(nullptr, 0, [&] { PushEvent(code); });
}

bool CFlt4Core::EventFilter(uint8_t code, const sFltObj2 &rec)
{
    return apply(&rec, kFltObj2Size, [&] { PushEvent(code, rec); });
}

bool CFlt4Core::EventFilter(uint8_t code, const sFltObj4 &rec)
{
    return apply(&rec, kFltObj4Size, [&] { PushEvent(code, rec); });
}

bool CFlt4Core::EventFilter(uint8_t code, const sFltObj6 &rec)
{
    return apply(&rec, kFltObj6Size, [&] { PushEvent(code, rec); });
}

bool CFlt4Core::EventFilter(uint8_t code, const sFltObjComplex &rec)
{
    // The event carries count x eachLen bytes of the block: a shorter block cannot be recorded.
    if (rec.data.size() < size_t(uint16_t(uint32_t(rec.count) * rec.eachLen)))
        return false;
    return apply(&rec, kFltObjComplexSize, [&] { PushEvent(code, rec); });
}

bool CFlt4Core::EventFilter(uint8_t code, const SFltFloor &rec)
{
    return apply(&rec, kFltFloorSize, [&] { PushEvent(code, rec); });
}

bool CFlt4Core::EventFilter(uint8_t code, const sFltObjComplex &rec, const void *argp,
                            int32_t args)
{
    if (rec.data.size() < size_t(uint16_t(uint32_t(rec.count) * rec.eachLen)))
        return false;
    return apply(argp, args, [&] { PushEvent(code, rec); });
}

void CFlt4Core::PushEvent(uint8_t code)
{
    if (FHost)
        FHost->pushEventFilter0(FLayerIndex, FHost->activeMaskIndex(), code);
}

void CFlt4Core::PushEvent(uint8_t code, const sFltObj2 &rec)
{
    if (FHost)
        FHost->pushEventFilter2(FLayerIndex, FHost->activeMaskIndex(), code, rec);
}

void CFlt4Core::PushEvent(uint8_t code, const sFltObj4 &rec)
{
    if (FHost)
        FHost->pushEventFilter4(FLayerIndex, FHost->activeMaskIndex(), code, rec);
}

void CFlt4Core::PushEvent(uint8_t code, const sFltObj6 &rec)
{
    if (FHost)
        FHost->pushEventFilter6(FLayerIndex, FHost->activeMaskIndex(), code, rec);
}

void CFlt4Core::PushEvent(uint8_t code, const sFltObjComplex &rec)
{
    if (FHost)
        FHost->pushEventFilterComplex(FLayerIndex, FHost->activeMaskIndex(), code, rec);
}

void CFlt4Core::PushEvent(uint8_t, const SFltFloor &rec)
{
    // The floor's code is the recorder's own.
    if (FHost)
        FHost->pushEventFilterFloor(FLayerIndex, FHost->activeMaskIndex(), rec);
}

bool CFlt4Core::PushUndo()
{
    if (!FHost || !FBkupTC)
        return false;
    std::unique_ptr<CBlockVMTC> backup = std::move(FBkupTC);
    if (FHost->pushUndo(backup, FLayerIndex, FLayer.uniqueID))
        return true;
    FBkupTC = std::move(backup);
    return false;
}
