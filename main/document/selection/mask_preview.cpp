/*
 * Remakes the mask previews, then has the paper's owner update its view.
 */
#include "document/selection/mask_preview.h"

#include "core/mask/mask_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"

bool updateMaskPreview(TPaper &paper)
{
    const bool all = paper.maskMngr().updatePreviewAll();
    // Reached even when all is false; a paper may have no owner.
    if (IPaperOwner *o = paper.owner())
        o->updateMaskView();
    return all;
}
