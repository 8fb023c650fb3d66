// A change that gives every layer of the document a new image where memory may allow only one new
// image at a time beside the old ones (the in-place canvas size and resolution): all of it is
// done, or nothing.
//
// First each new image is filled while every old one stays; when all fit, all are put in place.
// When memory runs short at a layer, the images filled so far are kept and block memory for the
// worst case of the rest (every remaining new image wholly committed, less what each replaced old
// image gives back) is set aside before anything changes. When it cannot be had, nothing has
// changed. When it can, the filled images are put in place (the old images' memory going into
// what was set aside) and the rest are filled and put in place one by one from it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CBlockVMTC;
class CLayerData;

// One layer's part: its new image, made by the caller (all its blocks uniform) before the change.
struct SLayerConversion
{
    CLayerData *ld = nullptr;
    std::unique_ptr<CBlockVMTC> image;
};

enum class eConversion
{
    done,      // every layer has its new image
    unchanged, // memory ran short before anything changed
    // Every layer has its new image, but one could not be filled whole after the point of no
    // return: only a small allocation outside block memory can cause it.
    doneWithLoss,
};

// Writes the new image of layer i from its current image; false when memory runs short.
using fptrConversionFill = std::function<bool(size_t i, const CLayerData &ld, CBlockVMTC &image)>;
// Puts the new image of layer i in place of its image (the old one freed) with the geometry that
// goes with it; cannot fail.
using fptrConversionInstall = std::function<void(size_t i, std::unique_ptr<CBlockVMTC> image)>;

eConversion convertAllLayers(std::vector<SLayerConversion> &steps, const fptrConversionFill &fill,
                             const fptrConversionInstall &install);
