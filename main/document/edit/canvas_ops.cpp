#include "document/edit/canvas_ops.h"

#include "core/mask/mask_manager.h"
#include "core/pixel/blend_modes.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/canvas_geometry.h"
#include "document/edit/convert_all_layers.h"
#include "document/edit/edit_ops.h"
#include "document/edit/geometry_layers.h"
#include "document/edit/scale_layer_image.h"
#include "document/events/event_record_guard.h"
#include "document/files/new_document.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/paper/redraw_after_change.h"
#include "document/selection/mask_preview.h"
#include "document/undo/undo_manager.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

namespace {

using enum udCmdName;

// The new lists of a canvas size or resolution change keep every layer attribute whatever the
// recorded version: the change made in place (without undo, which is how a recording is played)
// keeps them all, and a recording must play back to what its maker saw. The version is only
// recorded.
constexpr bool kKeepEveryAttribute = true;

bool sideOk(int32_t v)
{
    return v >= 1 && v <= kMaxPaperSide;
}

// The undo question when a new list cannot be had: OK goes on in place without undo. The
// question says memory ran short; what the failed attempt noted is not said again.
bool askGoOnWithoutUndo(TPaper &paper)
{
    discardMemoryWarning();
    QString text = QStringLiteral("メモリ不足のため%1は実行できませんがよろしいですか?")
                       .arg(QStringLiteral("アンドゥ"));
    if (paper.owner() && paper.owner()->isModified())
        text = QStringLiteral("%1\r%2").arg(
            text, QStringLiteral("* 実行前にファイルを保存しておくことをおすすめします *"));
    return showConfirm(text, kavrin::cbOk | kavrin::cbCancel) == kavrin::mrOk;
}

// Runs a change of the whole paper. Its steps that can run short of memory come before its point
// of no return, so such a failure leaves the document as it was: the change answers false and
// the person is told. Nothing of the kind leaves the command.
template <class F> bool shortOfMemoryFails(const QString &what, F &&change)
{
    try {
        return change();
    } catch (const std::bad_alloc &) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
}

// The tail every paper change shares: modified, recomposed, the tool window told, the active
// layer activated again (with the work image reloaded).
void afterPaperChange(TPaper &paper, TFlowImage *flow)
{
    paper.setModified(true);
    CRedrawAfterChange redraw;
    redraw([&] { UpdateVRAM(paper, true, true); });
    redraw([&] {
        if (IPaperOwner *o = paper.owner()) {
            o->setDisplaySize(paper.m_paperSize);
            o->updateNavigatorImage();
        }
    });
    redraw([&] { return activateAfterChange(paper, flow, paper.ActiveLayer(), true); });
}

// The largest layer image of a list: the work image's size once the list is in place.
sSize largestLayer(const CLayerMngr &lm)
{
    sSize m{0, 0};
    for (int32_t i = 0; i < lm.getLayerCount(); ++i)
        if (const CLayerData *ld = lm.getLayer(i); ld && ld->imageTC)
            m = {std::max(m.x, ld->imageTC->width()), std::max(m.y, ld->imageTC->height())};
    return m;
}

// The largest of new layer images.
template <class Images> sSize largestImage(const Images &images, auto imageOf)
{
    sSize m{0, 0};
    for (const auto &item : images)
        if (const CBlockVMTC *img = imageOf(item))
            m = {std::max(m.x, img->width()), std::max(m.y, img->height())};
    return m;
}

// A push of a record that keeps a whole old list; when it cannot be kept every undo goes and the
// list is freed with the answer.
template <class T>
void pushListRecord(TPaper &paper, std::unique_ptr<T> &old, udCmdName cn, int32_t n0, int32_t n1,
                    int32_t n2, int32_t n3, SUndoExtras &&extras = {})
{
    if (pushUndo(paper, CUndoObj(old.get()), cn, n0, n1, n2, n3, std::move(extras)))
        static_cast<void>(old.release());
    else if (paper.undoMngrEx())
        paper.undoMngrEx()->cleanAll();
}

uint32_t modeClearColor(TLayerMode lm)
{
    return getLayerModeBgColor(lm).value_or(CBlockVMTC::kInitColor);
}

// A w x h layer image of the mode's neutral colour; nullptr when it cannot be had.
std::unique_ptr<CBlockVMTC> newModeImage(int64_t w, int64_t h, TLayerMode lm)
{
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return nullptr;
    auto img = std::make_unique<CBlockVMTC>(int32_t(w), int32_t(h));
    if (!img->isEnable() || !img->PixelFill(modeClearColor(lm)))
        return nullptr;
    return img;
}

// ---- canvas size in place

// The layer's image grown to hold the new paper (off: where the old paper's origin lands in it),
// as an empty image of the mode's neutral colour, with where the old image goes in it and the
// view position that goes with it. False when the image cannot be had.
bool grownLayerImage(const CLayerData &ld, const sPos &off, const sSize &size,
                     SLayerConversion &step, sPos &oldAt, sPos &viewPos)
{
    const sRect rect = ld.getLayerRect();
    // The new paper in old paper coordinates, and the layer grown to hold it, in 64 bits.
    const int64_t cx0 = -int64_t(off.x), cy0 = -int64_t(off.y);
    const int64_t ux0 = std::min<int64_t>(rect.x0, cx0), uy0 = std::min<int64_t>(rect.y0, cy0);
    const int64_t ux1 = std::max<int64_t>(rect.x1, cx0 + size.x);
    const int64_t uy1 = std::max<int64_t>(rect.y1, cy0 + size.y);
    step.image = newModeImage(ux1 - ux0, uy1 - uy0, ld.mode);
    oldAt = {int32_t(rect.x0 - ux0), int32_t(rect.y0 - uy0)};
    viewPos = {int32_t(cx0 - ux0), int32_t(cy0 - uy0)};
    return step.image != nullptr;
}

// ---- resolution

enum class eResample
{
    smallenHQ, // CBlockVMTC::FilterSmallenHQ
    averageHQ, // area average
    averageHQ2 // area average weighted by alpha
};

bool resampleInto(const CBlockVMTC &src, CBlockVMTC &dst, eResample kind)
{
    if (kind == eResample::smallenHQ)
        return src.FilterSmallenHQ(dst);
    CScaleLayerImage scaler(&src, &dst);
    const sBox from = boxFromSize(src.FPSZ()), to = boxFromSize(dst.FPSZ());
    if (!commitLayerArea(dst, to))
        return false;
    const bool ok =
        kind == eResample::averageHQ2 ? scaler.scale2(from, to) : scaler.scale(from, to);
    return ok && scaler.allStored();
}

// Every layer resampled for the new paper size, and the masks too with masks (those of a
// document where one holds a selection): all of it or, when memory runs short, nothing.
bool changeResolutionInPlace(TPaper &paper, TFlowImage *flow, const sSize &size, eResample kind,
                             bool masks)
{
    if (!sideOk(size.x) || !sideOk(size.y))
        return false;
    const QString what = QStringLiteral("解像度の変更");
    CMaskMngr &mm = paper.maskMngr();
    std::vector<std::unique_ptr<CMaskData>> newMasks;
    std::vector<SLayerConversion> steps;
    std::vector<sPos> viewPositions;
    try {
        if (masks && mm.findLastIndexMaskImage() >= 0) {
            newMasks = mm.makeResizedMasks(size, kind != eResample::smallenHQ);
            if (int32_t(newMasks.size()) != mm.getMaskCount())
                throw std::bad_alloc();
        }
        for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
            CLayerData &ld = *paper.getLayerData(i);
            sSize ns;
            sPos vp;
            if (!zoomedLayerGeometry(ld.imageTC->FPSZ(), ld.viewPos, ld.viewSize, size, ns, vp))
                throw std::bad_alloc();
            steps.push_back({&ld, newModeImage(ns.x, ns.y, ld.mode)});
            viewPositions.push_back(vp);
            if (!steps.back().image)
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc &) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    SPaperBuffers buffers;
    if (!makePaperBuffers(
            paper, flow, size.x, size.y,
            largestImage(steps, [](const SLayerConversion &c) { return c.image.get(); }),
            buffers)) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    const eConversion done = convertAllLayers(
        steps,
        [kind](size_t, const CLayerData &ld, CBlockVMTC &img) {
            return resampleInto(*ld.imageTC, img, kind);
        },
        [&](size_t i, std::unique_ptr<CBlockVMTC> img) {
            steps[i].ld->replaceImage(std::move(img));
            steps[i].ld->viewPos = viewPositions[i];
        });
    if (done != eConversion::done)
        showMemoryWarning(memoryFailureMessage(what));
    if (done == eConversion::unchanged)
        return false;
    if (!newMasks.empty()) {
        mm.replaceAllMasks(newMasks);
        // As the new list made with undo counts its default titles from 1 again: a replay (or
        // a change without undo) then names the next new mask as the live change did.
        mm.resetTotalNum(1);
    }
    CRedrawAfterChange redraw;
    for (SLayerConversion &step : steps) {
        step.ld->viewSize = size;
        redraw([&] { return step.ld->resizePreview(); });
    }
    changePaperSize(paper, buffers);
    redraw([&] { updatePreviewAll(paper); });
    redraw([&] { return remakeAnts(paper); });
    afterPaperChange(paper, flow);
    return true;
}

// The new lists of one generation; masks only when some mask holds a selection.
struct SResoLists
{
    std::unique_ptr<CLayerMngr> layers;
    std::unique_ptr<CMaskMngr> masks;
};

bool eventEditResolution(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, uint16_t ver,
                         bool undo, eResample kind, int32_t dpi)
{
    if (!sideOk(w) || !sideOk(h) || !paperDpiOk(dpi))
        return false;
    const sSize size{w, h};
    const int32_t oldDpi = paper.m_paperDPI;
    const int32_t newDpi = dpi > 0 ? dpi : oldDpi;
    CMaskMngr &mm = paper.maskMngr();
    SResoLists lists;
    const bool withUndo = undo && isUndoEnable(paper);
    if (withUndo) {
        const bool all = kKeepEveryAttribute;
        const CLayerMngr &lm = paper.layerMngr();
        lists.layers = kind == eResample::smallenHQ   ? makeZoomLayer(lm, size, 1, all)
                       : kind == eResample::averageHQ ? makeZoomLayer(lm, size, 2, all)
                                                      : makeZoomLayer2(lm, size, 2, all);
        if (lists.layers && mm.findLastIndexMaskImage() >= 0) {
            lists.masks = kind == eResample::smallenHQ ? mm.makeResizeMngrOld(size)
                                                       : mm.makeResizeMngrHQ(size);
            if (!lists.masks)
                lists.layers.reset();
        }
        if (!lists.layers && !askGoOnWithoutUndo(paper))
            return false;
    }
    SPaperBuffers buffers;
    if (lists.layers && !makeListBuffers(paper, *lists.layers, w, h, buffers)) {
        showMemoryWarning(memoryFailureMessage(QStringLiteral("解像度の変更")));
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo, [&] {
            CEventMngr &ev = paper.eventMngr();
            if (newDpi != oldDpi && !ev.writeInfoResolution(newDpi))
                return false;
            return kind == eResample::smallenHQ   ? ev.pushEventResolutionOld(w, h, ver)
                   : kind == eResample::averageHQ ? ev.pushEventResolutionHQ(w, h, ver)
                                                  : ev.pushEventResolutionHQ2(w, h, ver);
        }))
        return false;
    if (lists.layers) {
        std::unique_ptr<CLayerMngr> old = replaceLayerMngr(paper, buffers, std::move(lists.layers));
        std::unique_ptr<CMaskMngr> oldMasks;
        if (lists.masks)
            oldMasks = replaceMaskMngr(paper, w, h, std::move(lists.masks));
        paper.m_paperDPI = newDpi;
        guard.commit();
        SUndoExtras extras;
        extras.masks = oldMasks.get();
        // The record keeps the resolution of the other side: undo and redo exchange it.
        if (pushUndo(paper, CUndoObj(old.get()), udcnComplexReso, paper.ActiveLayer(), w, h,
                     oldDpi, std::move(extras))) {
            static_cast<void>(old.release());
            static_cast<void>(oldMasks.release());
        } else if (paper.undoMngrEx()) {
            paper.undoMngrEx()->cleanAll();
        }
        afterPaperChange(paper, flow);
    } else {
        // The masks change only when one holds a selection, as with a new list: a replay (in
        // place) must leave them as the recording did.
        if (!changeResolutionInPlace(paper, flow, size, kind, true))
            return false;
        paper.m_paperDPI = newDpi;
        guard.commit();
        EventEditUndoDispose(paper);
    }
    if (IPaperOwner *o = paper.owner())
        o->updateMaskView();
    return true;
}

bool eventEditResolutionGuarded(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, uint16_t ver,
                                bool undo, eResample kind, int32_t dpi)
{
    return shortOfMemoryFails(QStringLiteral("解像度の変更"), [&] {
        return eventEditResolution(paper, flow, w, h, ver, undo, kind, dpi);
    });
}

bool changeResolutionInPlaceGuarded(TPaper &paper, TFlowImage *flow, const sSize &size,
                                    eResample kind)
{
    return shortOfMemoryFails(QStringLiteral("解像度の変更"), [&] {
        return changeResolutionInPlace(paper, flow, size, kind, false);
    });
}

} // namespace

void anchorOffset(const sSize &newSize, const sSize &oldSize, sPos &pos, int32_t place)
{
    const int32_t dx = newSize.x - oldSize.x, dy = newSize.y - oldSize.y;
    if (place < 0 || place > 8) {
        pos = {0, 0};
        return;
    }
    // Column by column: left, centre, right; in each top, middle, bottom.
    const int32_t col = place / 3, row = place % 3;
    const int32_t xs[3] = {0, dx / 2, dx}, ys[3] = {0, dy / 2, dy};
    pos = {xs[col], ys[row]};
}

bool makeListBuffers(TPaper &paper, const CLayerMngr &mngr, int32_t w, int32_t h,
                     SPaperBuffers &buffers)
{
    return makePaperBuffers(paper, nullptr, w, h, largestLayer(mngr), buffers);
}

std::unique_ptr<CLayerMngr> replaceLayerMngr(TPaper &paper, SPaperBuffers &buffers,
                                             std::unique_ptr<CLayerMngr> mngr)
{
    if (!mngr)
        return nullptr;
    if (CUndoMngrEx *um = paper.undoMngrEx())
        um->replaceOwner(mngr.get());
    std::unique_ptr<CLayerMngr> old = paper.swapLayerMngr(std::move(mngr));
    changePaperSize(paper, buffers);
    return old;
}

std::unique_ptr<CMaskMngr> replaceMaskMngr(TPaper &paper, int32_t w, int32_t h,
                                           std::unique_ptr<CMaskMngr> mngr)
{
    if (!mngr)
        return nullptr;
    std::unique_ptr<CMaskMngr> old = paper.swapMaskMngr(std::move(mngr));
    CMaskMngr &mm = paper.maskMngr();
    CRedrawAfterChange redraw;
    redraw([&] { mm.updatePreviewAll(); });
    // The outline follows the current selection, which the old list may have had off its paper.
    redraw([&] { return mm.createAnts({w, h}, -1); });
    old->deleteAnts();
    if (IPaperOwner *o = paper.owner())
        o->updateMaskView();
    return old;
}

bool moveMask(TPaper &paper, const sPos &pos)
{
    CMaskMngr &mm = paper.maskMngr();
    if (!mm.hasMask())
        return false;
    for (int32_t i = 0; i < mm.getMaskCount(); ++i) {
        CMaskData &md = *mm.getMask(i);
        md.viewPos = {md.viewPos.x - pos.x, md.viewPos.y - pos.y};
    }
    CRedrawAfterChange redraw;
    redraw([&] { return remakeAnts(paper); });
    return true;
}

eOutcome remakeAnts(TPaper &paper)
{
    // The outline follows the current selection: one that was off the paper may come onto it
    // (and one on it may leave it, its outline going with no word).
    try {
        return paper.maskMngr().createAnts(paper.m_paperSize, -1);
    } catch (const std::bad_alloc &) {
        // The outline only shows the selection, which stands: it is drawn again later.
        return eOutcome::shortOfMemory;
    }
}

// ---- canvas size

static bool editResizeUnguarded(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h,
                                int32_t place, uint8_t ver, bool undo)
{
    if (!sideOk(w) || !sideOk(h))
        return false;
    sPos offset;
    anchorOffset({w, h}, paper.m_paperSize, offset, place);
    std::unique_ptr<CLayerMngr> mngr;
    if (undo && isUndoEnable(paper)) {
        mngr = makeResizeLayerEx(paper.layerMngr(), offset, {w, h}, kKeepEveryAttribute);
        if (!mngr && !askGoOnWithoutUndo(paper))
            return false;
    }
    SPaperBuffers buffers;
    if (mngr && !makeListBuffers(paper, *mngr, w, h, buffers)) {
        showMemoryWarning(memoryFailureMessage(QStringLiteral("サイズ変更")));
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo,
                     [&] { return paper.eventMngr().pushEventResize(w, h, uint8_t(place), ver); }))
        return false;
    if (mngr) {
        std::unique_ptr<CLayerMngr> old = replaceLayerMngr(paper, buffers, std::move(mngr));
        moveMask(paper, offset);
        guard.commit();
        pushListRecord(paper, old, udcnComplexResize, paper.ActiveLayer(), w, h, place);
        afterPaperChange(paper, flow);
    } else {
        if (!resizeCanvasInPlace(paper, flow, {w, h}, place))
            return false;
        guard.commit();
        EventEditUndoDispose(paper);
    }
    CRedrawAfterChange redraw;
    redraw([&] { return updateMaskPreview(paper); });
    return true;
}

bool eventEditResize(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, int32_t place,
                     uint8_t ver, bool undo)
{
    return shortOfMemoryFails(QStringLiteral("サイズ変更"), [&] {
        return editResizeUnguarded(paper, flow, w, h, place, ver, undo);
    });
}

namespace {

// Every layer takes its new image (made for all before any changes) as the whole of a
// width x height paper, and the paper takes that size.
bool installWholeImages(TPaper &paper, TFlowImage *flow,
                        std::vector<std::unique_ptr<CBlockVMTC>> &images, int32_t width,
                        int32_t height)
{
    SPaperBuffers buffers;
    if (!makePaperBuffers(paper, flow, width, height, {width, height}, buffers))
        return false;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        CLayerData &ld = *paper.getLayerData(i);
        ld.replaceImage(std::move(images[size_t(i)]));
        ld.viewPos = {0, 0};
        ld.viewSize = {width, height};
        paper.chkOldMaskMode(i, ld.mode);
    }
    CRedrawAfterChange redraw;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i)
        redraw([&] { return paper.getLayerData(i)->resizePreview(); });
    changePaperSize(paper, buffers);
    redraw([&] { updatePreviewAll(paper); });
    afterPaperChange(paper, flow);
    return true;
}

} // namespace

static bool orgResizeUnguarded(TPaper &paper, TFlowImage *flow, int32_t width, int32_t height,
                               int32_t place)
{
    if (!sideOk(width) || !sideOk(height))
        return false;
    const sSize canvas = paper.m_paperSize;
    sPos at;
    anchorOffset({width, height}, canvas, at, place);
    // Every new image first; the layers change only when all exist.
    std::vector<std::unique_ptr<CBlockVMTC>> images;
    const bool tp = paper.isDrawProcNew();
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CLayerData &ld = *paper.getLayerData(i);
        std::unique_ptr<CBlockVMTC> img = newModeImage(width, height, ld.mode);
        if (!img || !img->setAlphaAll(tp ? 0 : 255) ||
            !copyLayerImage(*img, *ld.imageTC, at,
                            {ld.viewPos.x, ld.viewPos.y, canvas.x, canvas.y})) {
            showMemoryWarning(memoryFailureMessage(QStringLiteral("サイズ変更")));
            return false;
        }
        img->shrinkMemory();
        images.push_back(std::move(img));
    }
    if (!installWholeImages(paper, flow, images, width, height)) {
        showMemoryWarning(memoryFailureMessage(QStringLiteral("サイズ変更")));
        return false;
    }
    return true;
}

bool orgEventEditResize(TPaper &paper, TFlowImage *flow, int32_t width, int32_t height,
                        int32_t place)
{
    return shortOfMemoryFails(QStringLiteral("サイズ変更"), [&] {
        return orgResizeUnguarded(paper, flow, width, height, place);
    });
}

static bool resizeInPlaceUnguarded(TPaper &paper, TFlowImage *flow, const sSize &size,
                                   int32_t place)
{
    if (!sideOk(size.x) || !sideOk(size.y))
        return false;
    const QString what = QStringLiteral("サイズ変更");
    sPos offset;
    anchorOffset(size, paper.m_paperSize, offset, place);
    std::vector<SLayerConversion> steps;
    std::vector<sPos> oldAt, viewPositions;
    try {
        for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
            steps.emplace_back();
            oldAt.emplace_back();
            viewPositions.emplace_back();
            if (!grownLayerImage(*paper.getLayerData(i), offset, size, steps.back(), oldAt.back(),
                                 viewPositions.back()))
                throw std::bad_alloc();
            steps.back().ld = paper.getLayerData(i);
        }
    } catch (const std::bad_alloc &) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    SPaperBuffers buffers;
    if (!makePaperBuffers(
            paper, flow, size.x, size.y,
            largestImage(steps, [](const SLayerConversion &c) { return c.image.get(); }),
            buffers)) {
        showMemoryWarning(memoryFailureMessage(what));
        return false;
    }
    const eConversion done = convertAllLayers(
        steps,
        [&](size_t i, const CLayerData &ld, CBlockVMTC &img) {
            return copyLayerImage(img, *ld.imageTC, oldAt[i], ld.imageBox());
        },
        [&](size_t i, std::unique_ptr<CBlockVMTC> img) {
            CLayerData &ld = *steps[i].ld;
            ld.replaceImage(std::move(img));
            ld.viewPos = viewPositions[i];
            ld.viewSize = size;
        });
    if (done != eConversion::done)
        showMemoryWarning(memoryFailureMessage(what));
    if (done == eConversion::unchanged)
        return false;
    CRedrawAfterChange redraw;
    for (const SLayerConversion &step : steps)
        redraw([&] { return step.ld->resizePreview(); });
    changePaperSize(paper, buffers);
    redraw([&] { updatePreviewAll(paper); });
    moveMask(paper, offset);
    afterPaperChange(paper, flow);
    return true;
}

bool resizeCanvasInPlace(TPaper &paper, TFlowImage *flow, const sSize &size, int32_t place)
{
    return shortOfMemoryFails(QStringLiteral("サイズ変更"),
                              [&] { return resizeInPlaceUnguarded(paper, flow, size, place); });
}

// ---- crop

static bool cropUnguarded(TPaper &paper, TFlowImage *flow, int32_t idx, const sBox &box, bool undo,
                          uint16_t ver)
{
    if (!sideOk(box.w) || !sideOk(box.h) || !isIndexValid(paper, idx))
        return false;
    std::unique_ptr<CLayerMngr> mngr =
        makeResizeLayer(paper.layerMngr(), box.pos(), {box.w, box.h}, ver != 0);
    SPaperBuffers buffers;
    if (!mngr || !makeListBuffers(paper, *mngr, box.w, box.h, buffers)) {
        showMemoryWarning(memoryFailureMessage(QStringLiteral("切り抜き")));
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo,
                     [&] { return paper.eventMngr().pushEventCropEx(idx, box, ver); }))
        return false;
    std::unique_ptr<CLayerMngr> old = replaceLayerMngr(paper, buffers, std::move(mngr));
    moveMask(paper, {-box.x, -box.y});
    guard.commit();
    if (undo) {
        SUndoExtras extras;
        extras.offset = box.pos();
        pushListRecord(paper, old, udcnComplexCrop, idx, box.w, box.h, 0, std::move(extras));
    }
    afterPaperChange(paper, flow);
    if (IPaperOwner *o = paper.owner())
        o->updateCaption(false);
    return true;
}

bool eventEditCrop(TPaper &paper, TFlowImage *flow, int32_t idx, const sBox &box, bool undo,
                   uint16_t ver)
{
    return shortOfMemoryFails(QStringLiteral("切り抜き"),
                              [&] { return cropUnguarded(paper, flow, idx, box, undo, ver); });
}

// ---- resolution

bool eventEditResolutionOld(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, uint16_t ver,
                            bool undo, int32_t dpi)
{
    return eventEditResolutionGuarded(paper, flow, w, h, ver, undo, eResample::smallenHQ, dpi);
}

bool eventEditResolutionHQ(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, uint16_t ver,
                           bool undo, int32_t dpi)
{
    return eventEditResolutionGuarded(paper, flow, w, h, ver, undo, eResample::averageHQ, dpi);
}

bool eventEditResolutionHQ2(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h, uint16_t ver,
                            bool undo, int32_t dpi)
{
    return eventEditResolutionGuarded(paper, flow, w, h, ver, undo, eResample::averageHQ2, dpi);
}

static bool orgResolutionUnguarded(TPaper &paper, TFlowImage *flow, int32_t width, int32_t height)
{
    if (!sideOk(width) || !sideOk(height))
        return false;
    std::vector<std::unique_ptr<CBlockVMTC>> images;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CLayerData &ld = *paper.getLayerData(i);
        std::unique_ptr<CBlockVMTC> img = newModeImage(width, height, ld.mode);
        if (!img || !ld.imageTC->FilterSmallenHQ(*img)) {
            showMemoryWarning(memoryFailureMessage(QStringLiteral("解像度の変更")));
            return false;
        }
        images.push_back(std::move(img));
    }
    if (!installWholeImages(paper, flow, images, width, height)) {
        showMemoryWarning(memoryFailureMessage(QStringLiteral("解像度の変更")));
        return false;
    }
    if (IPaperOwner *o = paper.owner())
        o->updateMaskView();
    return true;
}

bool orgEventEditResolution(TPaper &paper, TFlowImage *flow, int32_t width, int32_t height)
{
    return shortOfMemoryFails(QStringLiteral("解像度の変更"),
                              [&] { return orgResolutionUnguarded(paper, flow, width, height); });
}

bool changeResolutionOldInPlace(TPaper &paper, TFlowImage *flow, const sSize &size)
{
    return changeResolutionInPlaceGuarded(paper, flow, size, eResample::smallenHQ);
}

bool changeResolutionHQInPlace(TPaper &paper, TFlowImage *flow, const sSize &size)
{
    return changeResolutionInPlaceGuarded(paper, flow, size, eResample::averageHQ);
}

bool changeResolutionHQ2InPlace(TPaper &paper, TFlowImage *flow, const sSize &size)
{
    return changeResolutionInPlaceGuarded(paper, flow, size, eResample::averageHQ2);
}

// ---- trim

namespace {

// All or nothing: the trimmed layer is made whole before it takes the place of the old one; a
// shortage there says so. After the change stood, only the drawing may run short.
bool cutLayerOutside(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    if (!ld || !ld->hasExtendSize())
        return false;
    const WaitCursor wait;
    const sSize S = paper.m_paperSize;
    std::unique_ptr<CLayerData> nl = newGeometryLayer(*ld, S.x, S.y);
    // The page's size is a valid layer's: only memory can fail here.
    if (!nl ||
        !copyLayerImage(*nl->imageTC, *ld->imageTC, {0, 0},
                        {ld->viewPos.x, ld->viewPos.y, ld->viewSize.x, ld->viewSize.y}) ||
        !finishGeometryLayer(*nl, *ld, S)) {
        if (undo)
            showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    CEventRecordGuard guard(paper.eventMngr());
    if (!recordEvent(paper.eventMngr(), undo,
                     [&] { return paper.eventMngr().pushEventLayerCmd(idx, idx, 8); }))
        return false;
    CLayerMngr &lmg = paper.layerMngr();
    std::unique_ptr<CLayerData> old = lmg.replaceLayerData(idx, nl);
    if (!old)
        return false;
    guard.commit();
    if (undo) {
        if (pushUndo(paper, CUndoObj(old.get()), udcnComplexReplaceLayer, idx, lmg.index2id(idx), 1,
                     0))
            static_cast<void>(old.release());
        else
            disposeUndoAll(paper);
    }
    paper.setModified(true);
    CRedrawAfterChange redraw;
    redraw([&] {
        if ((flow = flowOrOwner(paper, flow)))
            paper.setFlow(*flow, idx, true);
    });
    redraw([&] { dispatchView(paper, idx); });
    return true;
}

} // namespace

bool eventLayerCutOutside(TPaper &paper, TFlowImage *flow, int32_t idx, bool undo)
{
    return refusedShortOfMemory(undo, kNotDoneMemoryMessage,
                                [&] { return cutLayerOutside(paper, flow, idx, undo); });
}
