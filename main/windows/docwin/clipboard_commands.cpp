// TDrawWindow: Copy and Paste. The copies themselves are the document's (document/files/clipboard.h).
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

// Carries pixels between the document and the clipboard: the canvas, a layer or a layer cut by a
// mask goes out, and a clipboard image comes in through eventLayerPaste. A negative layer or mask
// index stands for the active one. copyLayerToClipboard asks isMaskEnable about the active mask
// and passes the work to copyLayerToClipboardWithMask when that mask applies, so an ordinary layer
// copy follows the mask too.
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
    // Not read again, but it has to stay a named local: its lifetime then spans the copy and ends
    // when the function returns.
    const CExportCanvas canvas(*paper);
    return clipboardCopyCanvas(*paper);
}

bool TDrawWindow::copyLayerToClipboard(int32_t idx)
{
    if (idx < 0)
        idx = paper->ActiveLayer();
    if (isMaskEnable(-1))
        return copyLayerToClipboardWithMask(idx, -1, nullptr);
    WaitCursor hourglass;
    return clipboardCopyLayer(*paper, flowImage.get(), idx, nullptr);
}

bool TDrawWindow::copyLayerToClipboardWithMask(int32_t idx, int32_t midx,
                                               std::unique_ptr<CLayerData> *newld)
{
    if (!isMaskEnable(midx))
        return false;
    if (idx < 0)
        idx = paper->ActiveLayer();
    const CMaskData *md =
        midx < 0 ? paper->getActiveMaskData() : paper->maskMngr().getMask(midx);
    if (!md)
        return false;
    WaitCursor hourglass;
    return clipboardCopyLayer(*paper, flowImage.get(), idx, md, newld);
}

bool TDrawWindow::pasteStd()
{
    TClipboardMiss miss = TClipboardMiss::None;
    std::unique_ptr<TMTC> image = getClipboardImage(&miss);
    if (!image) {
        // miss brings the reason out of getClipboardImage. The paper has not been handed to the
        // paste yet, so there is nothing to refresh on this way out.
        warnClipboardMiss(miss);
        return false;
    }
    const WaitCursor hourglass;
    const bool ok = eventLayerPaste(*paper, flowImage.get(), paper->ActiveLayer(), *image,
                                    nullptr, nullptr, true);
    updateCaption(false);
    UpdateView(true);
    return ok;
}
