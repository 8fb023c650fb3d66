// The layer view's arithmetic and its opacity edit, free of widgets: the percentage the field
// shows against the byte the document stores, and the edit that previews each value without a
// record and ends as one recorded change from the old opacity to the new one.
#pragma once

#include <cstdint>

class TDrawWindow;

// trunc(p x 255 / 100 + 0.5) limited to 0..255 (50 % is 128).
uint8_t opacityPercentToByte(float percent);
// trunc(b x 100 / 255 + 0.5) limited to 0..100 (128 is 50 %).
int32_t opacityByteToPercent(uint8_t value);

// One opacity edit of the active layer of a window. The layer is held by its uniqueID, so a
// preview or the end still reaches it when the list changed under the edit, and does nothing
// when it is gone.
class CLayerDensityEdit
{
  public:
    enum class eEnd : uint8_t
    {
        None,      // no edit ran
        Recorded,  // one event and one undo step from the old opacity to the new
        Unchanged, // the value ended where it began: nothing recorded
        Restored,  // it could not be committed: the old opacity is back, nothing recorded
    };

    // Starts on the window's active layer when the window accepts edits.
    bool start(TDrawWindow &window);
    bool running() const { return FWindow != nullptr; }
    TDrawWindow *window() const { return FWindow; }
    uint8_t oldValue() const { return FOldLyrDens; }
    // The layer's index now, -1 when it is gone (or no edit runs).
    int32_t layerIndex() const;
    // Shows value on the layer without a record; false when nothing could be shown.
    bool preview(uint8_t value);
    // Ends the edit at value; commit false: the old opacity comes back unrecorded.
    eEnd end(uint8_t value, bool commit);
    // Ends the edit with the old opacity back, unrecorded.
    void cancel() { end(FOldLyrDens, false); }

  private:
    TDrawWindow *FWindow = nullptr;
    int32_t FLayerID = 0;
    uint8_t FOldLyrDens = 255;
};
