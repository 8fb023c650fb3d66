// The picture the filter benchmarks work on: bench_support's ramp picture of w x h, a layer
// holding it, the layer's backup, the work image and its coverage channel, and no selection.
#pragma once

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "filters/core/filter_core.h"
#include "filters/core/pixel_mechanics.h"

#include "bench_support.h"

struct FilterBenchPicture
{
    FilterBenchPicture(int w, int h)
        : pic{w, h}, layer{w, h}, backup{w, h}, flow{w, h}
    {
        initialiseFilters();
        paintRampPicture(pic);
        flow.copyImage(pic);
        flowCh.Resize(w, h);
        reset();
        backup.copyArea(layer);
    }
    // The layer holds the picture again.
    void reset() { layer.bltFrom(pic, sPos{0, 0}, sBox{0, 0, pic.width(), pic.height()}, 255); }
    // A filter's parameters over the whole layer, without a selection.
    sFlt4Params params()
    {
        sFlt4Params p;
        p.layerTC = &layer;
        p.maskData = &noMask;
        p.maskRect = p.dstRect = {0, 0, pic.width(), pic.height()};
        p.bkupTC = &backup;
        p.flowTC = &flow;
        p.flowCh = &flowCh;
        p.fnEffectMask = effectMaskNone;
        return p;
    }

    TMTC pic;
    CBlockVMTC layer;
    CBlockVMTC backup;
    TMTC flow;
    TChannel flowCh;
    CMaskData noMask{0};
};
