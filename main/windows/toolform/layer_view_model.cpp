#include "windows/toolform/layer_view_model.h"

#include "document/edit/layer_attr.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"

#include <algorithm>

uint8_t opacityPercentToByte(float percent)
{
    // Extended precision: 50 x 2.55 must not fall to 127.499... before the half is added.
    const long double v = static_cast<long double>(percent) * 255.0L / 100.0L + 0.5L;
    return uint8_t(std::clamp<long double>(v, 0.0L, 255.0L));
}

int32_t opacityByteToPercent(uint8_t value)
{
    // In integers: trunc((b x 100 + 127.5) / 255) = (b x 200 + 255) / 510.
    return std::clamp((int32_t(value) * 200 + 255) / 510, 0, 100);
}

namespace {

int32_t indexOfLayer(const TPaper &paper, int32_t id)
{
    for (int32_t i = 0; i < paper.getLayerCount(); ++i)
        if (const CLayerData *ld = paper.getLayerData(i); ld && ld->uniqueID == id)
            return i;
    return -1;
}

} // namespace

bool CLayerDensityEdit::start(TDrawWindow &window)
{
    if (running() || !window.paper || !window.canAcceptEditCmd(false, false, true))
        return false;
    const CLayerData *ld = window.paper->getActiveLayerData();
    if (!ld)
        return false;
    FWindow = &window;
    FLayerID = ld->uniqueID;
    FOldLyrDens = ld->trans;
    return true;
}

int32_t CLayerDensityEdit::layerIndex() const
{
    return FWindow && FWindow->paper ? indexOfLayer(*FWindow->paper, FLayerID) : -1;
}

bool CLayerDensityEdit::preview(uint8_t value)
{
    const int32_t idx = layerIndex();
    if (idx < 0 || !FWindow->canAcceptEditCmd(false, false, true))
        return false;
    if (!EventLayerTrans(*FWindow->paper, idx, value, false))
        return false;
    FWindow->refreshAfterEvent(false, false, true);
    return true;
}

CLayerDensityEdit::eEnd CLayerDensityEdit::end(uint8_t value, bool commit)
{
    if (!running())
        return eEnd::None;
    TDrawWindow &w = *FWindow;
    const int32_t idx = layerIndex();
    FWindow = nullptr;
    if (idx < 0)
        return eEnd::Restored;
    TPaper &paper = *w.paper;
    eEnd result = eEnd::Unchanged;
    if (!commit || !w.canAcceptEditCmd(false, false, true))
    {
        // Whatever the previews showed goes: a replay must not meet an opacity it never saw.
        EventLayerTrans(paper, idx, FOldLyrDens, false);
        result = eEnd::Restored;
    }
    else if (value == FOldLyrDens)
        EventLayerTrans(paper, idx, value, false);
    else
    {
        // The previews changed the layer unrecorded: from the old value, one event and one undo
        // step cover the whole edit.
        SetLayerTrans(paper, idx, FOldLyrDens);
        result = EventLayerTrans(paper, idx, value, true) ? eEnd::Recorded : eEnd::Restored;
        if (result == eEnd::Restored)
            EventLayerTrans(paper, idx, FOldLyrDens, false);
    }
    w.refreshAfterEvent(false, false, true);
    return result;
}
