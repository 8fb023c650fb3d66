/*
 * Runs the older forms of the filters on one layer and, when asked, records the run as an event
 * and an undo step. Most entries hand runOlder two callables: one that calls the algorithm, and
 * one that packs the parameters into 32-bit cells under a filter code. A few pass straight on to
 * the newer eventFilter functions instead. Codes and cell order are what a recording holds, so
 * changing either breaks the replay of existing recordings.
 */
#include "filters/commands/older_filter_commands.h"

#include "core/tiles/block_layer_image.h"
#include "document/paper/flow_image.h"
#include "document/paper/paper.h"
#include "filters/algorithms/gen1_filters.h"
#include "filters/commands/paper_filter_host.h"
#include "filters/core/filter_core.h"
#include "platform/desktop/cursor.h"

#include <bit>
#include <new>
#include <span>

namespace {
// Says whether runOlder calls shrinkMemory on the layer after the algorithm. Being a scoped enum,
// it cannot be swapped by accident with the bool record beside it in the argument list.
enum class eShrink : bool
{
    no,
    yes,
};

// The pattern of every older entry: backup (the given one or a new one), the algorithm, the
// layer's uniform blocks released where asked, refresh; with record the event (push) and undo.
// A backup made here and not taken by undo is freed on every way out.
template <class Algo, class Push>
bool runOlder(IFilterView *dw, TFlowImage &flow, int32_t idx, FilterBackup &backup, bool record,
              eShrink shrink, Algo algo, Push push)
{
    TPaper *paper = flow.paper();
    if (!paper)
        return false;
    PaperFilterHost host(*paper, flow, dw);
    const std::optional<SFilterLayerView> layer = host.layer(idx);
    if (!layer)
        return false;
    FilterBackup own;
    // A reference, not a copy: the algorithm, the take-back and pushUndo all work on the very
    // holder that owns the backup, be it the caller's or the local one.
    FilterBackup &use = backup ? backup : own;
    // A backup given by the caller is used as it stands; the layer is copied only when that one is
    // empty.
    if (!backup && !backupLayerImage(own, *layer->image))
        return false;
    WaitCursor wait;
    // A refusal by the algorithm ends the run before refresh, event and undo, so nothing is
    // recorded for it.
    if (!algo(*use, *layer, host.activeMask()))
        return false;
    if (shrink == eShrink::yes)
        layer->image->shrinkMemory();
    // Done whether or not the run is recorded, so a replay with record off still refreshes the
    // layer.
    refreshAfterFilter(host, idx);
    if (record) {
        // An event memory refused cannot be replayed: the layer takes its backup's blocks back
        // (nothing allocated) and the filter is not done. A shortage that leaves the push (the
        // copy of a status value written before the event) takes it back too, and goes on to
        // the command, which says why.
        const auto takeBack = [&] {
            sRect changed;
            layer->image->exchangeBlocks(*use, {0, 0}, changed);
            // The refresh above already ran on the filtered pixels, so the restored ones need
            // their own.
            refreshAfterFilter(host, idx);
        };
        // The push returns nothing, so a refusal shows only as a change in this count: 4 before
        // and 5 after means that the event was not stored. It must be read before the push.
        const uint32_t refused = host.packetsRefusedForMemory();
        try {
            push(host, idx, host.activeMaskIndex());
        } catch (const std::bad_alloc &) {
            takeBack();
            throw;
        }
        if (host.packetsRefusedForMemory() != refused) {
            takeBack();
            return false;
        }
        // Comes last, once the event is known to be stored; otherwise an undo step could remain
        // for a filter that was taken back.
        host.pushUndo(use, idx, layer->uniqueID);
    }
    return true;
}

LDATA cell(int32_t v)
{
    LDATA d;
    d.all = v;
    return d;
}
// Stores the float's bit pattern, not its rounded value: 1.0f becomes 0x3F800000. A reader must
// turn the bits back into a float, and no fraction is lost.
LDATA cell(float v)
{
    return cell(std::bit_cast<int32_t>(v));
}

// Makes the push for a filter without parameters. Like its siblings below, it captures by value,
// because the closure runs inside runOlder after this function has returned and its arguments are
// gone.
auto push0(uint8_t code)
{
    return
        [code](IFilterHost &h, int32_t idx, int32_t midx) { h.pushEventFilter0(idx, midx, code); };
}
auto push2(uint8_t code, LDATA a, LDATA b)
{
    return [=](IFilterHost &h, int32_t idx, int32_t midx) {
        sFltObj2 r;
        initFltObj2(r);
        r.data0.all = a.all;
        r.data1.all = b.all;
        h.pushEventFilter2(idx, midx, code, r);
    };
}
auto push4(uint8_t code, LDATA a, LDATA b, LDATA c, LDATA d)
{
    return [=](IFilterHost &h, int32_t idx, int32_t midx) {
        sFltObj4 r;
        initFltObj4(r);
        r.data0.all = a.all;
        r.data1.all = b.all;
        r.data2.all = c.all;
        r.data3.all = d.all;
        h.pushEventFilter4(idx, midx, code, r);
    };
}
// Takes five values, not six, and fills data0 to data4.
auto push6(uint8_t code, LDATA a, LDATA b, LDATA c, LDATA d, LDATA e)
{
    return [=](IFilterHost &h, int32_t idx, int32_t midx) {
        sFltObj6 r;
        initFltObj6(r);
        r.data0.all = a.all;
        r.data1.all = b.all;
        r.data2.all = c.all;
        r.data3.all = d.all;
        r.data4.all = e.all;
        h.pushEventFilter6(idx, midx, code, r);
    };
}

using Layer = const SFilterLayerView &;
using Mask = const CMaskData *;
using Src = const CBlockVMTC &;
} // namespace

// Expands to plain names, so it works only in functions whose parameters are called dw, flow, idx
// and backup.
#define KAVRIN_OLDER_ARGS dw, flow, idx, backup

// ---- generation 1

bool orgEventFilterBlur(KAVRIN_REPLAY_HEAD, bool undo, bool protect)
{
    return eventFilterBlur(KAVRIN_OLDER_ARGS, undo, false, protect);
}

bool orgEventFilterBlurMore(KAVRIN_REPLAY_HEAD, bool undo, bool protect)
{
    return eventFilterBlurMore(KAVRIN_OLDER_ARGS, undo, false, protect);
}

bool orgEventFilterSharpen(KAVRIN_REPLAY_HEAD, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [](Src s, Layer l, Mask m) { return orgFltSharpen(s, l, m); }, push0(8));
}

bool orgEventFilterSharpenMore(KAVRIN_REPLAY_HEAD, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [](Src s, Layer l, Mask m) { return orgFltSharpenMore(s, l, m); }, push0(9));
}

// The algorithm is not handed the backup and works from the layer alone. runOlder still makes one,
// since the take-back and undo need it. Levels, brightness, hue and posterize work the same way.
bool orgEventFilterGrayscale(KAVRIN_REPLAY_HEAD, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [](Src, Layer l, Mask m) { return orgFltGrayscale(l, m); }, push0(20));
}

bool orgEventFilterLevels(KAVRIN_REPLAY_HEAD, bool record, int32_t d0, int32_t d1, int32_t d2,
                          int32_t d3, int32_t d4)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src, Layer l, Mask m) { return orgFltLevels(l, m, d0, d1, d2, d3, d4); },
        push6(16, cell(d0), cell(d1), cell(d2), cell(d3), cell(d4)));
}

bool orgEventFilterColorBalance(KAVRIN_REPLAY_HEAD, bool undo, int32_t d0, int32_t d1, int32_t d2)
{
    return eventFilterColorBalance(KAVRIN_OLDER_ARGS, undo, d0, d1, d2);
}

bool orgEventFilterBrightnessContrast(KAVRIN_REPLAY_HEAD, bool record, int32_t d0, int32_t d1)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src, Layer l, Mask m) { return orgFltBrightnessContrast(l, m, d0, d1); },
        push2(18, cell(d0), cell(d1)));
}

// Three parameters need the four-cell event, so the last cell is filled with 0.
bool orgEventFilterHueSaturation(KAVRIN_REPLAY_HEAD, bool record, int32_t d0, int32_t d1,
                                 int32_t d2)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src, Layer l, Mask m) { return orgFltHueSaturation(l, m, d0, d1, d2); },
        push4(19, cell(d0), cell(d1), cell(d2), cell(0)));
}

bool orgEventFilterPosterize(KAVRIN_REPLAY_HEAD, bool record, int32_t d0)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src, Layer l, Mask m) { return orgFltPosterize(l, m, d0); },
        push2(21, cell(d0), cell(0)));
}

// The event holds the flag first and the amount second, while the algorithm takes them the other
// way round. The flag is recorded as given: a d0 of 2 runs as true and is stored as 2.
bool orgEventFilterNoise(KAVRIN_REPLAY_HEAD, bool record, uint8_t d0, int32_t d1)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src s, Layer l, Mask m) { return orgFltNoise(s, l, m, d1, d0 != 0, 0); },
        push2(22, cell(int32_t(d0)), cell(d1)));
}

bool orgEventFilterMosaic(KAVRIN_REPLAY_HEAD, bool record, int32_t d0, uint8_t protect)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) { return orgFltMosaic(s, l, m, d0, protect != 0); },
        push2(23, cell(d0), cell(int32_t(protect))));
}

// Only d0 and d1 go into the event; protect does not, so a replay has to get it from elsewhere. d0
// is recorded as an integer and becomes a float only for the algorithm.
bool orgEventFilterMotionBlur(KAVRIN_REPLAY_HEAD, bool record, int32_t d0, float d1,
                              uint8_t protect)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) {
            return orgFltMotionBlur(s, l, m, float(d0), d1, protect != 0);
        },
        push2(2, cell(d0), cell(d1)));
}

bool orgEventFilterRadialBlur(KAVRIN_REPLAY_HEAD, bool record, int32_t d0, int32_t d1, int32_t d2,
                              uint8_t protect)
{
    // Cell 3 carries the layer's transparency protection as it is now.
    LDATA c3 = cell(0);
    // Without a paper or layer the cell stays 0, which does no harm: runOlder makes the same
    // checks and returns false before anything is pushed.
    if (TPaper *paper = flow.paper()) {
        PaperFilterHost host(*paper, flow, dw);
        if (const auto l = host.layer(idx))
            c3.b0 = l->maskProtected ? 1 : 0;
    }
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) {
            return orgFltRadialBlur(s, l, m, float(d0), d1, d2, protect != 0);
        },
        push4(3, cell(d0), cell(d1), cell(d2), c3));
}

// ---- generation 2

bool orgEventFilterSharpenCustom(KAVRIN_REPLAY_HEAD, float amount, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src s, Layer l, Mask m) { return orgFltSharpenCustom(s, l, m, amount); },
        push2(10, cell(amount), cell(0)));
}

bool orgEventFilterGaussianBlur(KAVRIN_REPLAY_HEAD, float radius, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) { return orgFltGaussianBlur(s, l, m, radius); },
        push2(32, cell(radius), cell(0)));
}

// The cells follow this function's parameter order (angle, circle flag, x, y), but the algorithm
// takes x and y first. Keep the two orders apart when editing.
bool orgEventFilterTwist(KAVRIN_REPLAY_HEAD, float angle, uint8_t insideCircle, float xFraction,
                         float yFraction, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src s, Layer l, Mask m) {
            return orgFltTwist(s, l, m, xFraction, yFraction, angle, insideCircle != 0);
        },
        push4(33, cell(angle), cell(int32_t(insideCircle)), cell(xFraction), cell(yFraction)));
}

// The event has angle before distance; the algorithm takes distance before angle.
bool orgEventFilterEmboss(KAVRIN_REPLAY_HEAD, float angle, float distance, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) { return orgFltEmboss(s, l, m, distance, angle); },
        push2(34, cell(angle), cell(distance)));
}

bool orgEventFilterWave(KAVRIN_REPLAY_HEAD, float hAmplitude, float vAmplitude, float hFrequency,
                        float vFrequency, float phase, bool record)
{
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src s, Layer l, Mask m) {
            return orgFltWave(s, l, m, hAmplitude, vAmplitude, hFrequency, vFrequency, phase);
        },
        push6(35, cell(hAmplitude), cell(vAmplitude), cell(hFrequency), cell(vFrequency),
              cell(phase)));
}

// tiles must point to at least six integers: count, shape, size and three colours.
bool orgEventFilterTiles(KAVRIN_REPLAY_HEAD, const int32_t *tiles, bool record)
{
    if (!tiles)
        return false;
    SOrgTiles t;
    t.count = tiles[0];
    t.shape = tiles[1];
    t.size = tiles[2];
    // Entries 3 to 5 are colours packed into integers. Their bits are reinterpreted for the
    // algorithm, while the raw integers go into cells 1 to 3 unchanged.
    for (size_t i = 0; i < 3; ++i)
        t.colors[i] = std::bit_cast<sBGRA>(tiles[3 + i]);
    // Three values share one cell: count 4, shape 1 and size 20 give b0 = 4, b1 = 1 and w1 = 20.
    // The recording matches the run only while count and shape fit 8 bits and size fits 16.
    LDATA c0 = cell(0);
    c0.b0 = uint8_t(t.count);
    c0.b1 = uint8_t(t.shape);
    c0.w1 = uint16_t(t.size);
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) { return orgFltTiles(s, l, m, t); },
        push4(36, c0, cell(tiles[3]), cell(tiles[4]), cell(tiles[5])));
}

namespace {
// Packs width and height into the two 16-bit halves of one cell, so each must lie in 0 to 65535 to
// be recorded whole.
LDATA cloudsTileCell(const SOrgClouds &c)
{
    LDATA d = cell(0);
    d.w0 = uint16_t(c.tileW);
    d.w1 = uint16_t(c.tileH);
    return d;
}
} // namespace

bool orgEventFilterCloudsRocks(KAVRIN_REPLAY_HEAD, const SOrgCloudsRecord *clouds, bool record)
{
    if (!clouds)
        return false;
    const SOrgClouds &c = clouds->clouds;
    // The algorithm also depends on flow.alpha(), which is not among the cells, so a replay uses
    // the alpha of the flow it runs on.
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) { return orgFltCloudsRocks(s, l, m, c, flow.alpha()); },
        push6(37, cell(std::bit_cast<int32_t>(c.fore)), cell(std::bit_cast<int32_t>(c.back)),
              cell(int32_t(c.seed)), cloudsTileCell(c), cell(c.amplitude)));
}

bool orgEventFilterCloudsRocks2(KAVRIN_REPLAY_HEAD, const SOrgCloudsRecord *clouds,
                                int32_t threshold, bool record)
{
    if (!clouds)
        return false;
    const SOrgClouds &c = clouds->clouds;
    // Code 38 has no cell to spare for the threshold, so it shares one with the amplitude, which
    // here keeps only its low 16 bits; code 37 gives the amplitude a whole cell. The threshold
    // stored is the record's own, while the algorithm uses the argument.
    LDATA c4 = cell(0);
    c4.w0 = uint16_t(c.amplitude);
    c4.w1 = clouds->threshold;
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::yes,
        [&](Src s, Layer l, Mask m) {
            return orgFltCloudsRocks2(s, l, m, threshold, c, flow.alpha());
        },
        push6(38, cell(std::bit_cast<int32_t>(c.fore)), cell(std::bit_cast<int32_t>(c.back)),
              cell(int32_t(c.seed)), cloudsTileCell(c), c4));
}

bool orgEventFilterLighting(KAVRIN_REPLAY_HEAD, const SFltLight *lights, int32_t count,
                            int32_t ambientColor, int32_t ambientBright, bool record)
{
    // Keeps the list's total size in bytes within 16 bits. With a 20-byte light, for example, the
    // limit would be 65535 / 20 = 3276 lights. A count of 0 passes, provided lights is not null.
    if (!lights || count < 0 || count > 0xFFFF / int32_t(sizeof(SFltLight)))
        return false;
    const std::span<const SFltLight> list(lights, size_t(count));
    auto push = [&](IFilterHost &h, int32_t i, int32_t midx) {
        sFltObjComplex r;
        initFltObjComplex(r, uint16_t(count), sizeof(SFltLight));
        r.data0.all = ambientColor;
        r.data1.all = ambientBright;
        // Points at the caller's array without copying it, so lights must stay valid until this
        // call returns.
        r.data = std::span(reinterpret_cast<const uint8_t *>(lights), list.size_bytes());
        h.pushEventFilterComplex(i, midx, 39, r);
    };
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src s, Layer l, Mask m) {
            return orgFltLighting(s, l, m, ambientBright, std::bit_cast<sBGRA>(ambientColor), count,
                                  list);
        },
        push);
}

bool orgEventFilterFloor(KAVRIN_REPLAY_HEAD, const SFltFloor *floor, bool record)
{
    if (!floor)
        return false;
    // The higher version must be tested first: version 3 also satisfies the next test and would
    // end up in eventFilterFloor. Versions 1 and 2 go there, and anything below 1 runs the oldest
    // algorithm here.
    if (floor->sfloor.version >= 3)
        return eventFilterFloor2(KAVRIN_OLDER_ARGS, record, floor);
    if (floor->sfloor.version >= 1)
        return eventFilterFloor(KAVRIN_OLDER_ARGS, record, floor);
    // The whole floor structure goes into an event of its own kind instead of cells, and no filter
    // code is passed.
    return runOlder(
        KAVRIN_OLDER_ARGS, record, eShrink::no,
        [&](Src s, Layer l, Mask m) { return orgFltFloor(s, l, m, *floor); },
        [&](IFilterHost &h, int32_t i, int32_t midx) { h.pushEventFilterFloor(i, midx, *floor); });
}
