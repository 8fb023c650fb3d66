#include "document/edit/convert_all_layers.h"

#include "core/base/memory_ops.h"
#include "core/tiles/block_image.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Room kept free beside the reserved blocks for what the rest allocates outside block memory
// (a resampler's rows, previews): taken with the reserve, given back just before the rest.
constexpr size_t kSlackBytes = size_t(16) << 20;

int64_t committedBlocks(const CBlockImage &img)
{
    int64_t n = 0;
    for (int32_t i = 0; i < img.blockCount(); ++i)
        n += img.blockAt(i).commit ? 1 : 0;
    return n;
}

bool tryFill(const fptrConversionFill &fill, size_t i, SLayerConversion &s)
{
    try {
        return fill(i, *s.ld, *s.image);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// The blocks the layers from first on may need beyond what the document holds once the images
// before first are in place: at each layer its whole new image, plus what the layers before it
// kept over what they gave back.
int64_t blocksNeeded(const std::vector<SLayerConversion> &steps, size_t first)
{
    int64_t grown = 0, most = 0;
    for (size_t i = first; i < steps.size(); ++i) {
        const int64_t whole = steps[i].image->blockCount();
        most = std::max(most, grown + whole);
        grown += whole - committedBlocks(*steps[i].ld->imageTC);
    }
    for (size_t i = 0; i < first; ++i)
        most -= committedBlocks(*steps[i].ld->imageTC);
    return most;
}

// Drops what a failed fill wrote: every block uniform in colour again, its memory released.
void clearImage(CBlockVMTC &img, uint32_t colour)
{
    img.PixelFill(colour);
    img.shrinkMemory();
}

} // namespace

eConversion convertAllLayers(std::vector<SLayerConversion> &steps, const fptrConversionFill &fill,
                             const fptrConversionInstall &install)
{
    size_t failed = steps.size();
    for (size_t i = 0; i < steps.size(); ++i) {
        // The caller made the image with every block uniform in one colour.
        const uint32_t colour = steps[i].image->blockAt(0).bgCol.all;
        if (!tryFill(fill, i, steps[i])) {
            clearImage(*steps[i].image, colour);
            failed = i;
            break;
        }
        steps[i].image->shrinkMemory();
    }
    if (failed < steps.size()) {
        // Memory for the worst case of the rest, taken before anything changes.
        CBlockReserve reserve(steps[failed].image->getUnitBytes());
        MemPtr slack;
        if (!reserve.isOpen() || !reserve.fill(blocksNeeded(steps, failed)) ||
            !tryGetMem(slack, kSlackBytes))
            return eConversion::unchanged;
        slack.reset();
        for (size_t i = 0; i < failed; ++i)
            install(i, std::move(steps[i].image));
        bool whole = true;
        for (size_t i = failed; i < steps.size(); ++i) {
            whole = tryFill(fill, i, steps[i]) && whole;
            steps[i].image->shrinkMemory();
            install(i, std::move(steps[i].image));
        }
        return whole ? eConversion::done : eConversion::doneWithLoss;
    }
    for (size_t i = 0; i < steps.size(); ++i)
        install(i, std::move(steps[i].image));
    return eConversion::done;
}
