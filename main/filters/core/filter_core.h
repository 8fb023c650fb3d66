// The filter core: one pixel function bound to one layer for the length of one filter run. The
// core takes a backup of the layer, works out the effect rectangle, runs the pixel function over
// a destination rectangle, keeps the live preview honest by restoring what the last preview
// changed, applies the filter to the whole effect rectangle (in bands of rows, with a progress
// window when that takes long, where the command allows), refreshes the document, records the
// event and pushes the undo entry. It reaches the document and the window through IFilterHost.
//
// The pixel-function contract (fptrFilter4):
// 1. It answers false and changes nothing unless checkFlt4Params passes and args equals the size
//    constant of its own record (0 for filters without one).
// 2. It writes only pixels of layerTC inside dstRect, each weighted by fnEffectMask, and reads its
//    source from bkupTC or flowTC (or, looking at one pixel at a time, the pixel itself).
// 3. What depends on position (centres, grids, random sequences) comes from maskRect, never from
//    dstRect, so that filtering a part of the effect rectangle gives there what the whole gives.
// 4. It keeps the layer's alpha when layerPrt is set.
// 5. A path that changes no pixel at all (an amount of 0, a turn by a multiple of 360 degrees...)
//    sets unchanged and answers true: the core then records nothing and pushes no undo.
// 6. Untrusted records: a value that would divide by zero, make a loop or buffer unbounded, or a
//    non-finite Single makes the function answer false before any pixel is written.
#pragma once

#include "core/base/geometry.h"
#include "core/pixel/blend_modes.h"
#include "document/events/filter_records.h"
#include "filters/core/filter_host.h"
#include "filters/core/filter_progress.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class CBlockVMTC;
class CMaskData;
class TChannel;
class TMTC;

// The weight 0..255 of layer pixel (x, y) under the selection.
using fptrEffectMaskOnLayer = int32_t (*)(const CMaskData *mask, const sPos *layerPos, int32_t x,
                                          int32_t y);

// The mask value at the document position of the layer pixel; 0 outside the mask image.
int32_t effectMaskOnLayer(const CMaskData *mask, const sPos *layerPos, int32_t x, int32_t y);
// 255 everywhere: a selection without content.
int32_t effectMaskNone(const CMaskData *mask, const sPos *layerPos, int32_t x, int32_t y);

// What a pixel function is given.
struct sFlt4Params
{
    CBlockVMTC *layerTC = nullptr;        // the layer image that is written
    TLayerMode layerMode = TLayerMode::LM_STD;
    sPos layerPos;                        // the layer's viewPos
    bool layerPrt = false;                // the layer keeps its transparency
    const CMaskData *maskData = nullptr;  // the active selection
    sRect maskRect;                       // the effect rectangle, layer coordinates
    const CBlockVMTC *bkupTC = nullptr;   // the untouched backup of the layer
    TMTC *flowTC = nullptr;               // the source: the layer's pixels before the filter
    TChannel *flowCh = nullptr;           // the flow image's alpha channel (scratch)
    sRect dstRect;                        // the pixels to write, inside maskRect
    fptrEffectMaskOnLayer fnEffectMask = nullptr;
    bool unchanged = false;               // set by the function: nothing was changed
    // Where a long apply over the whole effect rectangle reports how far it has come (see
    // CFilterProgress); nullptr for previews, bands and replays.
    CFilterProgress *progress = nullptr;
    // The weight of layer pixel (x, y).
    int32_t maskWeight(int32_t x, int32_t y) const { return fnEffectMask(maskData, &layerPos, x, y); }
};

// The pixel function: (params, its record or nullptr, the record's size constant). argp points
// at the record's own type: sFltObj2/4/6, sFltObjComplex (with its block), sFltObjGradientMap or
// SFltFloor.
using fptrFilter4 = bool (*)(sFlt4Params &params, const void *argp, int32_t args);

// Everything set, both rectangles with x1 > x0 and y1 > y0 (a rectangle inverted on both axes is
// refused, though its area product is positive), maskRect inside the layer image, dstRect inside
// maskRect, the backup of the layer's size and the flow canvas at least as large.
bool checkFlt4Params(const sFlt4Params &params);

// A new copy of the image in backup; a copy that could not be had for memory gives false, with
// the memory warning noted, and leaves backup empty.
bool backupLayerImage(std::unique_ptr<CBlockVMTC> &backup, const CBlockVMTC &image);

// After a filter has changed layer idx: the window marked modified, the layer's thumbnail, the
// flow image refreshed from the layer, the effect rectangle repainted, the tool views updated.
void refreshAfterFilter(IFilterHost &host, int32_t idx);

class CFlt4Core
{
  public:
    CFlt4Core();
    // The core for layer idx of the host's document; callers ask CheckParams.
    CFlt4Core(IFilterHost &host, int32_t idx, fptrFilter4 fn, bool undo);
    CFlt4Core(const CFlt4Core &) = delete;
    CFlt4Core &operator=(const CFlt4Core &) = delete;
    // Frees the backup if the core still owns it.
    ~CFlt4Core();

    void InitParams();
    // Binds the layer, the active mask and the effect rectangle, attaches fn, takes the backup.
    // False for a bad layer, an empty selection or one that misses the layer, or a backup that
    // could not be made.
    bool SetParams(IFilterHost &host, int32_t idx, fptrFilter4 fn, bool undo);
    bool CheckParams() const;
    void AttachFilter(fptrFilter4 fn) { fnFilter = fn; }

    // The pixel function over the effect rectangle, cut to viewRect (layer coordinates) when
    // given.
    bool Filter(const void *argp, int32_t args, const sRect *viewRect);
    // The live preview over the part of the effect rectangle the window shows. With sliced
    // previews a large view is filtered a slice of rows at a time, from the middle of the view
    // outwards: the first slice here, the others on ContinueUpdates. argp must then stay as it
    // is until the preview is finished or dropped (Recovery drops it).
    bool Updates(const void *argp, int32_t args);
    // The next slice of a sliced preview, shown; false when none is left (or it was refused,
    // which drops the rest).
    bool ContinueUpdates();
    bool PreviewPending() const { return !FSlices.empty(); }
    // Drops the slices not yet filtered (what was shown stays, and stays in DirtyRect).
    void DropPendingPreview();
    // Slices a large preview; only for a pixel function that writes on any part of the effect
    // rectangle what it writes there on the whole and reads no pixel that another part wrote.
    // The first slice, through the middle of the view, covers at most slicePixels pixels (the
    // default about 20 ms of a costly filter); the slices after it grow (previewSlices), so that a
    // large view takes a few slices, not one each 20 ms: each slice costs its own start and its
    // own repaint.
    static constexpr int64_t kSlicePixels = int64_t(1) << 21;
    void setSlicedPreview(bool on, int64_t slicePixels = kSlicePixels)
    {
        FSliced = on;
        FSlicePixels = slicePixels;
    }
    // Applies (EventFilter, and Filter without a view rectangle) in bands of rows from the top,
    // so that a long apply can show how far it has come: once the bands so far say the whole
    // takes longer than kProgressAfterMs, the host's progress window opens (its line names the
    // filter by name) and advances band by band. Only for a pixel function that writes on any
    // part of the effect rectangle what it writes there on the whole, reads no pixel that
    // another part wrote, and changes nothing on a part only where it changes nothing on the
    // whole (appliesInBands). A band holds at most maxBandRows rows. With bands off but a name
    // given, the apply runs whole and the pixel function's own reports (sFlt4Params::progress)
    // open the same window once the run looks long.
    void setBandedApply(bool on, const QString &name = {}, int32_t maxBandRows = INT32_MAX)
    {
        FBanded = on;
        FBandName = name;
        FMaxBandRows = std::max(maxBandRows, 1);
    }
    // The time a band is meant to take (a shorter one leaves the progress window painted more
    // often, a longer one costs less in the work threads' waits between bands).
    static constexpr uint32_t kBandMs = 250;
    static constexpr uint32_t kProgressAfterMs = 500;
    // The caption of that window and its line ("%1" the filter's name).
    static const char *const kProgressCaption;
    static const char *const kProgressLine;
    void AddDirtyRect(const sRect &rect);
    // Copies the backup back over what previews changed; out receives that rectangle in document
    // coordinates. False, nothing done, when no preview is pending.
    bool Recovery(sRect *out);
    // Recovery, then repaints the restored rectangle when updt is set.
    bool Revert(bool updt);
    // The applied filter taken back whole (its event was refused): the layer gets its backup's
    // blocks, and the window shows it again.
    void takeBackFilter();

    // The apply over the whole effect rectangle, then refresh, event and undo (with Push).
    bool EventFilter(uint8_t code);
    bool EventFilter(uint8_t code, const sFltObj2 &rec);
    bool EventFilter(uint8_t code, const sFltObj4 &rec);
    bool EventFilter(uint8_t code, const sFltObj6 &rec);
    bool EventFilter(uint8_t code, const sFltObjComplex &rec);
    bool EventFilter(uint8_t code, const SFltFloor &rec);
    // The same for a pixel function whose argument is not what is recorded: applied with argp,
    // recorded as rec.
    bool EventFilter(uint8_t code, const sFltObjComplex &rec, const void *argp, int32_t args);

    void PushEvent(uint8_t code);
    void PushEvent(uint8_t code, const sFltObj2 &rec);
    void PushEvent(uint8_t code, const sFltObj4 &rec);
    void PushEvent(uint8_t code, const sFltObj6 &rec);
    void PushEvent(uint8_t code, const sFltObjComplex &rec);
    void PushEvent(uint8_t code, const SFltFloor &rec);
    // Hands the backup to the undo entry; the core keeps it when the push fails.
    bool PushUndo();

    // Record the event and push undo after applying.
    bool Push = true;

    IFilterHost *host() const { return FHost; }
    int32_t layerIndex() const { return FLayerIndex; }
    const SFilterLayerView &layerView() const { return FLayer; }
    CMaskData *maskData() const { return FMaskData; }
    const sRect &maskRect() const { return FMaskRect; }
    const CBlockVMTC *backup() const { return FBkupTC.get(); }
    bool isDirty() const { return FDirty; }
    const sRect &dirtyRect() const { return DirtyRect; }

  private:
    // Fills params (false when CheckParams fails).
    bool buildFlt4Params(sFlt4Params &params, const sRect *viewRect) const;
    // Builds the params and runs the pixel function; params tells whether anything changed.
    bool run(sFlt4Params &params, const void *argp, int32_t args, const sRect *viewRect);
    // The pixel function over params' destination band by band (see setBandedApply); a band it
    // refuses ends the run with false, the rows written so far restored from the backup.
    bool runInBands(sFlt4Params &params, const void *argp, int32_t args);
    // The pixel function over params' whole destination at once, with the progress window
    // driven by the function's own reports (params.progress).
    bool runReporting(sFlt4Params &params, const void *argp, int32_t args);
    // The apply shared by the overloads: push(this) records the event.
    template <class Push> bool apply(const void *argp, int32_t args, Push push);

    IFilterHost *FHost = nullptr;
    int32_t FLayerIndex = -1;
    SFilterLayerView FLayer;
    CMaskData *FMaskData = nullptr;
    sRect FMaskRect;
    std::unique_ptr<CBlockVMTC> FBkupTC;
    bool FDirty = false;
    sRect DirtyRect;
    fptrFilter4 fnFilter = nullptr;
    // The sliced preview: whether previews slice, the slices left (layer coordinates, the next
    // last) and the record they run with.
    bool FSliced = false;
    int64_t FSlicePixels = kSlicePixels;
    std::vector<sRect> FSlices;
    const void *FSliceArg = nullptr;
    int32_t FSliceArgs = 0;
    // The banded apply: whether the apply runs in bands, the filter's name for the progress
    // window, and the most rows a band holds.
    bool FBanded = false;
    QString FBandName;
    int32_t FMaxBandRows = INT32_MAX;
    // One slice filtered and shown; false when the filter refused it.
    bool previewSlice(const sRect &slice);
};

// The rows of the band of a banded apply that starts at row y of r: a block row for each work
// thread, or when a band has run (lastRows in lastMs) what its pace does in about
// CFlt4Core::kBandMs if that is more; whole block rows ending on a block-row boundary once a band
// is a block row or more, at most maxRows, never past r.y1.
int32_t applyBandRows(const sRect &r, int32_t y, int32_t lastRows, uint32_t lastMs,
                      int32_t maxRows);

// The rows of r cut into slices, in the order they are filtered last first: the slice through
// the middle of r, of at most slicePixels pixels (at least one row), is filtered first, then the
// others alternately below and above it, each kSliceGrowth times as many rows as the one before
// it on its side.
constexpr int32_t kSliceGrowth = 4;
std::vector<sRect> previewSlices(const sRect &r, int64_t slicePixels);
