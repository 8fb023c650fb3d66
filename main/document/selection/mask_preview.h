// The previews of a document's selection masks.
#pragma once

class TPaper;

// Redraws the preview of every mask and the tool window's mask panel; false when a preview
// could not be made (short of memory).
bool updateMaskPreview(TPaper &paper);
