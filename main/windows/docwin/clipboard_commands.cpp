// TDrawWindow: Copy and Paste. Every copy makes this program the clipboard's owner; a copy over
// the program's own earlier one does not empty the clipboard but announces the private formats it
// does not supply without data, which blanks their old values.
#include "windows/docwin/draw_window.h"

#include "core/mask/mask_manager.h"
#include "document/edit/edit_ops.h"
#include "document/edit/masked_area.h"
#include "document/edit/pasting.h"
#include "document/files/clipboard.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "document/view/composition.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"
#include "windows/docwin/saving.h"

namespace {

// Empties the clipboard unless this program owns it; answers whether it was emptied.
bool takeClipboard()
{
    if (clipboardOwned())
        return false;
    clipboardEmpty(false);
    return true;
}

// Runs a copy once its source is known to be there. One that fails, or runs short of memory
// part-way (which is said), leaves the clipboard empty: what an earlier copy put there, beside
// what this one put before it failed, would paste as neither.
template <class F> bool copyWhole(F &&copy)
{
    try {
        if (copy())
            return true;
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    }
    try {
        clipboardEmpty(true);
    } catch (const std::bad_alloc &) {
        // Said already: the clipboard cannot be had even to empty it.
    }
    return false;
}

// The work image holds the active layer again on every way out of a layer's copy, so that the
// next stroke starts from it; a load that runs short leaves it holding none, and the next stroke
// loads it.
struct SActiveFlowAgain
{
    TPaper &paper;
    TFlowImage *flow;
    ~SActiveFlowAgain()
    {
        CRedrawAfterChange redraw;
        redraw([&] { RefreshFlow(paper, flow, paper.ActiveLayer(), false); });
    }
};

// A picture of the copy that could not be had: the shortage is said.
bool copyShortOfMemory()
{
    showMemoryWarning(literalText(kNotDoneMemoryMessage));
    return false;
}

} // namespace

bool TDrawWindow::isMaskEnable(int32_t midx) const
{
    if (!paper->bEnbMask)
        return false;
    CMaskMngr &mm = paper->maskMngr();
    const CMaskData *md = midx < 0 ? paper->getActiveMaskData() : mm.getMask(midx);
    return CMaskData::hasMask(md);
}

bool TDrawWindow::copyVramToClipboard()
{
    WaitCursor hourglass;
    const CExportCanvas canvas(*paper);
    return copyWhole([&] {
        const bool emptied = takeClipboard();
        if (!emptied)
            clipboardPromiseLayerAttr();
        TTC &vram = paper->vram();
        sBox box{0, 0, paper->m_paperSize.x, paper->m_paperSize.y};
        if (!isMaskEnable(-1)) {
            if (!emptied)
                clipboardPromiseClipBox();
            return copyImageToClipboard24(vram, box);
        }
        // The alpha steps work on a copy: the display image stays as composed.
        TMTC image(vram);
        if (image.width() != vram.width() || image.height() != vram.height())
            return copyShortOfMemory();
        const CMaskData *md = paper->getActiveMaskData();
        sRect r;
        sBox clip;
        if (md->getMaskEnbRect(r)) {
            clip = rectToBox(r);
            if (!boxClipToSize(clip, paper->m_paperSize))
                clip = sBox{};
        }
        if (clip.w > 0 && clip.h > 0) {
            if (!putClipBoxToClipboard(clip))
                return false;
            image.setAlphaPart(clip, 255);
        } else {
            if (!emptied)
                clipboardPromiseClipBox();
            image.setAlphaAll(255);
        }
        md->effectTo(image);
        return copyImageToClipboard32(image, box);
    });
}

bool TDrawWindow::copyLayerToClipboard(int32_t idx)
{
    if (idx < 0)
        idx = paper->ActiveLayer();
    if (isMaskEnable(-1))
        return copyLayerToClipboardWithMask(idx, -1, nullptr);
    const CLayerData *ld = paper->getLayerData(idx);
    if (!ld || !ld->imageTC)
        return false;
    WaitCursor hourglass;
    TFlowImage *flow = flowImage.get();
    const SActiveFlowAgain again{*paper, flow};
    return copyWhole([&] {
        if (!takeClipboard())
            clipboardPromiseClipBox();
        if (!putLayerAttrToClipboard(*ld))
            return false;
        const sBox whole{0, 0, ld->imageTC->width(), ld->imageTC->height()};
        if (flow->layerIdx() == idx) {
            RefreshFlow(*paper, flow, idx, false);
            return copyImageToClipboard32(flow->image(), whole);
        }
        // Another layer than the one the work image holds (and keeps, for the next stroke) is
        // copied from its own pixels.
        TMTC pixels(whole.w, whole.h);
        if (!pixels.isEnable())
            return copyShortOfMemory();
        return ld->imageTC->bltTo(pixels, 0, 0, 255, false) &&
               copyImageToClipboard32(pixels, whole);
    });
}

bool TDrawWindow::copyLayerToClipboardWithMask(int32_t idx, int32_t midx,
                                               std::unique_ptr<CLayerData> *newld)
{
    if (!isMaskEnable(midx))
        return false;
    if (idx < 0)
        idx = paper->ActiveLayer();
    const CLayerData *ld = paper->getLayerData(idx);
    const CMaskData *md =
        midx < 0 ? paper->getActiveMaskData() : paper->maskMngr().getMask(midx);
    if (!ld || !ld->imageTC || !md)
        return false;
    WaitCursor hourglass;
    std::unique_ptr<CLayerData> copy = createMaskedLayerCopy(*ld, md);
    if (!copy)
        return false;
    TFlowImage *flow = flowImage.get();
    const SActiveFlowAgain again{*paper, flow};
    const bool ok = copyWhole([&] {
        const bool emptied = takeClipboard();
        if (!putLayerAttrToClipboard(*ld))
            return false;
        sRect mr;
        sBox clip;
        if (md->getMaskEnbRect(mr) && rectIntersect(mr, ld->getLayerRect()))
            clip = rectToBox(mr);
        if (clip.w > 0 && clip.h > 0) {
            if (!putClipBoxToClipboard(clip))
                return false;
        } else if (!emptied) {
            clipboardPromiseClipBox();
        }
        const int32_t w = ld->imageTC->width(), h = ld->imageTC->height();
        if (flow->image().width() < w || flow->image().height() < h)
            return false;
        flow->image().PixelFill(0);
        copy->imageTC->bltTo(flow->image(), 0, 0, 255, false);
        return copyImageToClipboard32(flow->image(), sBox{0, 0, w, h});
    });
    if (ok && newld)
        *newld = std::move(copy);
    return ok;
}

bool TDrawWindow::pasteStd()
{
    bool shortOfMemory = false;
    std::unique_ptr<TMTC> image = getClipboardImage(&shortOfMemory);
    if (!image) {
        // A picture that could not be had for memory has its warning noted.
        if (!shortOfMemory)
            showWarning(literalText(kNoClipboardPictureMessage));
        return false;
    }
    const bool ok = eventLayerPaste(*paper, flowImage.get(), paper->ActiveLayer(), *image,
                                    nullptr, nullptr, true);
    updateCaption(false);
    UpdateView(true);
    return ok;
}
