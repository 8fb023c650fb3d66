/*
 * Makes the changed copies of a layer list by one shared loop: buildList walks the source layers
 * in order and calls a lambda that turns one old layer into one new one. Inside the lambda,
 * listLayer makes the new layer, its pixels are copied or resampled, viewPos is set, and
 * finishGeometryLayer comes last. A null from the lambda at any stage abandons the whole list, so
 * a caller never receives a partly converted document. The resolution change takes its sizes from
 * zoomedLayerGeometry, while the two paper resizes work out theirs with integer offsets.
 */
#include "document/edit/canvas_geometry.h"

#include "core/tiles/block_layer_image.h"
#include "document/edit/geometry_layers.h"
#include "document/edit/scale_layer_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper_host.h"
#include "platform/system/debug_output.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

constexpr int32_t kNewListCapacity = 24;

// Builds one new layer per old one with make(old layer) and appends it; the list or nullptr.
// Exceptions are caught and reported to the debugger under name.
std::unique_ptr<CLayerMngr>
buildList(const CLayerMngr &mngr, const sSize &S, const char *name,
          const std::function<std::unique_ptr<CLayerData>(const CLayerData &, int32_t)> &make)
{
    try {
        auto out = std::make_unique<CLayerMngr>(kNewListCapacity);
        out->setPaperSize(S.x, S.y);
        // Layers go in at their old index, and insertAt must answer that same index. Any other
        // answer drops the new list together with the layers already in it.
        for (int32_t i = 0; i < mngr.getLayerCount(); ++i) {
            auto ld = make(*mngr.getLayer(i), i);
            if (!ld || out->insertAt(i, ld) != i)
                return nullptr;
        }
        // Set after the loop, when the layers the index refers to are in the list.
        out->setCurIndex(mngr.getCurIndex());
        return out;
    } catch (const std::exception &) {
        // Exceptions not derived from std::exception still pass through to the caller.
        debugOut(QLatin1StringView(name), QStringLiteral(": Exception!"));
        return nullptr;
    }
}

// A new layer of w x h for src; without copyAttr it keeps src's visibility and opacity (the mode
// is the new image's).
std::unique_ptr<CLayerData> listLayer(const CLayerData &src, int64_t w, int64_t h, bool copyAttr)
{
    auto ld = newGeometryLayer(src, w, h);
    if (ld && !copyAttr) {
        ld->visible = src.visible;
        ld->trans = src.trans;
    }
    return ld;
}

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2.
// INT64_MIN stands for a value that cannot be used, which callers must test for.
int64_t floorHalfUp(float v)
{
    // Single per step: the product and the half are each rounded to a Single.
    const float r = v + 0.5f;
    // The limit lies below 2^63, about 9.2e18, so the cast below is always defined; NaN and
    // infinity are caught here too.
    if (!std::isfinite(r) || std::fabs(r) > 4.0e18f)
        return INT64_MIN;
    return int64_t(std::floor(r));
}

std::unique_ptr<CLayerMngr> zoomLayerList(const CLayerMngr &mngr, const sSize &S, int32_t method,
                                          bool copyAttr, bool alphaWeighted)
{
    // Tested before the progress window is asked for, so an unknown method opens nothing.
    if (method != 1 && method != 2)
        return nullptr;
    // May be null, hence the tests before each use. The range is the layer count, and each
    // finished layer advances it by one.
    auto progress = appOpenProgress(mngr.getLayerCount(), QStringLiteral("解像度を変更しています"),
                                    QString());
    auto out = buildList(mngr, S, "makeZoomLayer", [&](const CLayerData &src, int32_t) {
        std::unique_ptr<CLayerData> none;
        if (progress)
            progress->setMessage(QStringLiteral("%1を処理中...").arg(src.title));
        sSize size;
        sPos vp;
        if (!src.imageTC ||
            !zoomedLayerGeometry(src.imageTC->FPSZ(), src.viewPos, src.viewSize, S, size, vp))
            return none;
        auto ld = listLayer(src, size.x, size.y, copyAttr);
        if (!ld)
            return none;
        // alphaWeighted has no say in this branch: makeZoomLayer and makeZoomLayer2 differ for
        // method 2 alone.
        if (method == 1) {
            if (!src.imageTC->FilterSmallenHQ(*ld->imageTC))
                return none;
        } else {
            CScaleLayerImage scaler(src.imageTC.get(), ld->imageTC.get());
            const sBox from = boxFromSize(src.imageTC->FPSZ()), to = boxFromSize(size);
            // The whole destination area is committed before scaling starts, so a refusal ends the
            // work before any pixel is computed.
            if (!commitLayerArea(*ld->imageTC, to))
                return none;
            const bool done = alphaWeighted ? scaler.scale2(from, to) : scaler.scale(from, to);
            // Two separate conditions: the scaler must report success and also that all of its
            // output was stored.
            if (!done || !scaler.allStored())
                return none;
        }
        ld->viewPos = vp;
        if (!finishGeometryLayer(*ld, src, S, copyAttr, mngr.getPreviewSize()))
            return none;
        if (progress)
            progress->step(1);
        return ld;
    });
    if (out)
        out->setTotalNum(mngr.getTotalNum());
    return out;
}

} // namespace

bool zoomedLayerGeometry(const sSize &imageSize, const sPos &viewPos, const sSize &viewSize,
                         const sSize &S, sSize &newSize, sPos &newViewPos)
{
    if (viewSize.x <= 0 || viewSize.y <= 0 || S.x <= 0 || S.y <= 0)
        return false;
    // With a view 1000 wide and S.x 1500 the ratio is 1.5: an image 1201 wide becomes 1802 (1801.5
    // rounded up), and a view position of 101 becomes 152.
    const float rx = float(S.x) / float(viewSize.x), ry = float(S.y) / float(viewSize.y);
    const int64_t w = floorHalfUp(float(imageSize.x) * rx);
    const int64_t h = floorHalfUp(float(imageSize.y) * ry);
    int64_t x = floorHalfUp(float(viewPos.x) * rx), y = floorHalfUp(float(viewPos.y) * ry);
    // An unusable width or height is INT64_MIN and already fails the test for w or h <= 0;
    // positions may be negative, so they need their own test.
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX || x == INT64_MIN || y == INT64_MIN)
        return false;
    // Size and position are rounded separately in Single, so the view could end past the image
    // edge. Where the image is narrower than the paper the position turns negative: w 300 with S.x
    // 500 gives at most -200.
    if (x + S.x > w)
        x = w - S.x;
    if (y + S.y > h)
        y = h - S.y;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return false;
    // The results are written only here, so a false answer leaves the caller's variables as they
    // were.
    newSize = {int32_t(w), int32_t(h)};
    newViewPos = {int32_t(x), int32_t(y)};
    return true;
}

std::unique_ptr<CLayerMngr> makeResizeLayerEx(const CLayerMngr &mngr, const sPos &offset,
                                              const sSize &S, bool copyAttr)
{
    if (S.x <= 0 || S.y <= 0)
        return nullptr;
    auto out = buildList(mngr, S, "makeResizeLayerEx", [&](const CLayerData &src, int32_t) {
        std::unique_ptr<CLayerData> none;
        if (!src.imageTC)
            return none;
        // The new paper in old paper coordinates, and the layer grown to hold it; in 64 bits,
        // since an offset from outside can put either far from the other.
        const int64_t cx0 = -int64_t(offset.x), cy0 = -int64_t(offset.y);
        // For example, offset.x 100 and S.x 800 put the new paper at -100..700 in old coordinates.
        // A layer at 0..500 then grows to -100..700, its image is copied in at column 100, and its
        // viewPos.x is 0.
        const int64_t cx1 = cx0 + S.x, cy1 = cy0 + S.y;
        const sRect rect = src.getLayerRect();
        const int64_t ux0 = std::min<int64_t>(rect.x0, cx0), uy0 = std::min<int64_t>(rect.y0, cy0);
        const int64_t ux1 = std::max<int64_t>(rect.x1, cx1), uy1 = std::max<int64_t>(rect.y1, cy1);
        auto ld = listLayer(src, ux1 - ux0, uy1 - uy0, copyAttr);
        if (!ld || !copyLayerImage(*ld->imageTC, *src.imageTC,
                                   {int32_t(rect.x0 - ux0), int32_t(rect.y0 - uy0)},
                                   src.imageBox()))
            return none;
        // The new paper's corner measured from the grown layer's corner. It is never negative,
        // because the layer's box was extended to include the paper.
        ld->viewPos = {int32_t(cx0 - ux0), int32_t(cy0 - uy0)};
        if (!finishGeometryLayer(*ld, src, S, copyAttr, mngr.getPreviewSize()))
            return none;
        return ld;
    });
    if (out)
        out->setTotalNum(mngr.getTotalNum());
    return out;
}

std::unique_ptr<CLayerMngr> makeResizeLayer(const CLayerMngr &mngr, const sPos &origin,
                                            const sSize &S, bool copyAttr)
{
    return buildList(mngr, S, "makeResizeLayer", [&](const CLayerData &src, int32_t) {
        std::unique_ptr<CLayerData> none;
        if (!src.imageTC)
            return none;
        auto ld = listLayer(src, S.x, S.y, copyAttr);
        // Image pixel viewPos lies at the old paper's origin. With origin.x 100 and viewPos.x 20
        // the image is placed at -120, so its column 120 becomes column 0 of the new layer.
        const sPos at{-origin.x - src.viewPos.x, -origin.y - src.viewPos.y};
        if (!ld || !copyLayerImage(*ld->imageTC, *src.imageTC, at, src.imageBox()))
            return none;
        // The new layer is exactly the paper's size, so its view starts at its own corner.
        ld->viewPos = {0, 0};
        if (!finishGeometryLayer(*ld, src, S, copyAttr, mngr.getPreviewSize()))
            return none;
        return ld;
    });
}

std::unique_ptr<CLayerMngr> makeZoomLayer(const CLayerMngr &mngr, const sSize &S, int32_t method,
                                          bool copyAttr)
{
    return zoomLayerList(mngr, S, method, copyAttr, false);
}

std::unique_ptr<CLayerMngr> makeZoomLayer2(const CLayerMngr &mngr, const sSize &S, int32_t method,
                                           bool copyAttr)
{
    return zoomLayerList(mngr, S, method, copyAttr, true);
}
