// The document the allocation failure sweeps run on: small, yet reaching every branch of the
// whole-document operations. A 100 x 70 paper (several blocks each way) with three layers of
// scattered pixels in every block: the bottom one, the middle one reaching 30 pixels past the
// right edge, the top one clipped to it; a selection, with its ants; a recording with undo, one
// step already made (a negation of the bottom layer) and the middle layer active; the work image
// bound to it and the display composed.
#pragma once

#include "core/mask/mask_manager.h"
#include "document/edit/edit_ops.h"
#include "document/edit/image_commands.h"
#include "document/events/event_manager.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_manager.h"
#include "document/view/composition.h"
#include "support/document_state.h"

#include <memory>
#include <random>
#include <string>

struct SweepDocument
{
    static constexpr sSize kPaper{100, 70};

    SweepDocument() = default;
    ~SweepDocument() { setCurrentDrawWindow(nullptr); }
    SweepDocument(const SweepDocument &) = delete;
    SweepDocument &operator=(const SweepDocument &) = delete;

    TPaper &paper() { return *doc.paper; }
    TFlowImage *flow() { return &doc.flow(); }
    std::string state() { return wholeDocumentState(*doc.paper); }

    HeadlessDocument doc;
};

// Where the sweeps' fixtures number their layers and masks from: apart, so that no mask's number
// is ever a layer's.
constexpr int32_t kSweepLayerIDs = 1000000;
constexpr int32_t kSweepMaskIDs = 2000000;

// nullptr when the document cannot be made. The undo limit is gAppProfile->undoMax.
inline std::unique_ptr<SweepDocument> makeSweepDocument(uint32_t seed = 7)
{
    // Every fixture's layers and masks numbered alike, past the numbers a record's other values
    // take: the records compared name the same ones (and a failed attempt's numbers are not
    // compared).
    resetMaskUniqueID(kSweepMaskIDs);
    resetLayerUniqueID(kSweepLayerIDs);
    auto d = std::make_unique<SweepDocument>();
    TPaper &p = d->paper();
    const sSize S = SweepDocument::kPaper;
    if (!setupHeadlessPaper(p, S, 0xFFFFFF, 3) || !startPaintModeQZ5(p))
        return nullptr;
    std::mt19937 rng(seed);
    p.getLayerData(1)->imageTC = std::make_unique<CBlockVMTC>(S.x + 30, S.y);
    p.getLayerData(2)->underLyrClip = true;
    for (int32_t i = 0; i < 3; ++i) {
        CBlockVMTC &img = *p.getLayerData(i)->imageTC;
        for (int k = 0; k < 1200; ++k)
            img.setPixel(int32_t(rng() % uint32_t(img.width())),
                         int32_t(rng() % uint32_t(img.height())), uint32_t(rng()) | 0x80000000u);
        p.getLayerData(i)->updatePreview();
    }
    CMaskData &md = *p.maskMngr().getActiveMask();
    sBox selected{12, 9, 61, 40};
    if (!md.createMask(S.x, S.y) || !md.maskTC->fillArea(selected, 200) ||
        p.maskMngr().createAnts(S, p.maskMngr().getCurIndex()) != eOutcome::done)
        return nullptr;
    p.maskMngr().updatePreviewAll();
    const int32_t undoMax = gAppProfile->undoMax;
    p.undoMngrEx()->changeLimit(undoMax, undoMax);
    const int32_t depth = eventUndoDepth(undoMax);
    setCurrentDrawWindow(&d->doc.owner);
    if (!p.eventMngr().startRecording(appMainStroke(), appMainToneMngrFor(&p), depth, depth) ||
        !eventLayerNega(p, nullptr, 0, true))
        return nullptr;
    p.layerMngr().setCurIndex(1);
    if (!p.setFlow(*d->flow(), 1, true))
        return nullptr;
    UpdateVRAM(p, true, true);
    return d;
}

// A picture of 50 x 40 with a pattern in every pixel, made once (before a sweep counts): what
// the paste sweeps paste.
inline const TMTC &sweepPastedPicture()
{
    static TMTC tc(50, 40);
    static const bool drawn = [] {
        for (int32_t y = 0; y < tc.height(); ++y)
            for (int32_t x = 0; x < tc.width(); ++x)
                tc.seek32(x, y)->all = 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 6) << 8;
        return true;
    }();
    static_cast<void>(drawn);
    return tc;
}
