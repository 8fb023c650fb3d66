/*
 * Runs the set-up steps one after another, keeping no state here.
 */
#include "document/paper/document_init.h"

#include "document/files/clipboard.h"
#include "document/paper/layer_blend_table.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "paint/brush/user_blend_modes.h"

void initialiseDocument()
{
    // The cast selects the getLayerModeName overload that writes into a QString.
    installLayerModeNameProc(static_cast<void (*)(TLayerMode, QString &)>(getLayerModeName));
    initialiseDocumentStrokes();
    prepareClipboardPictures();
}
