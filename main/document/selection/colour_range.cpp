/*
 * Selects the pixels whose colours lie near a list of picked ones, and makes the result a mask
 * that can be recorded, undone and replayed. applyColorRange renders the picks into a channel of
 * its own through renderColorRange and CColorMask, then hands that channel to commitColorRange,
 * which records the event, replaces the mask, stocks the undo and redraws. Replay joins at
 * commitColorRange with the recorded coverage, so nothing is rendered again. The pick list and the
 * preview helpers serve the dialog and change no document.
 */
#include "document/selection/colour_range.h"

#include "core/image/channel.h"
#include "core/image/display_canvas.h"
#include "core/mask/mask_manager.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/pixel.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_packets.h"
#include "document/events/event_record_guard.h"
#include "document/events/event_replay.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/redraw_after_change.h"
#include "document/selection/effect_rect.h"
#include "document/selection/selection_ops.h"
#include "document/view/composition.h"
#include "paint/stroke/stroke.h"
#include "platform/codec/block_compress.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

// For range 50, T is 5000: a distance of 5000 gives x = 0.5 and 255, 6250 gives x = 0.25 and 128,
// and 7500 gives 0.
uint32_t colorRangeFalloff(uint32_t d, uint32_t T)
{
    // A range of 0 makes T zero: only the exact colour counts, and the division below is not
    // reached.
    if (T == 0)
        return d == 0 ? 255 : 0;
    const float x = 1.5f - float(d) / float(T);
    if (x <= 0)
        return 0;
    // With x under 0.5 the product stays below 256, so the ramp meets the full value of 255
    // without a step.
    if (x < 0.5f)
        return uint32_t(std::trunc(512.0f * x));
    return 255;
}

// The count in param is written as it stands, not taken from pcol. The two must agree, or
// unpackColorRange refuses the bytes; commitColorRange makes sure of it with picksMatch.
std::vector<uint8_t> packColorRange(const SColorMask &param, std::span<const SPicCol> pcol)
{
    std::vector<uint8_t> out(sizeof param + pcol.size() * sizeof(SPicCol));
    std::memcpy(out.data(), &param, sizeof param);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!pcol.empty())
        std::memcpy(out.data() + sizeof param, pcol.data(), pcol.size() * sizeof(SPicCol));
    return out;
}

// Both outputs stay untouched when the bytes are refused.
bool unpackColorRange(std::span<const uint8_t> bytes, SColorMask &param,
                      std::vector<SPicCol> &pcol)
{
    if (bytes.size() < sizeof param)
        return false;
    SColorMask p;
    std::memcpy(&p, bytes.data(), sizeof p);
    // The count is bounded before it is multiplied, so a negative one cannot turn into a huge
    // size. Three colours need exactly 20 + 24 = 44 bytes.
    if (p.cnt < 0 || p.cnt > kColorRangeMaxPicks ||
        bytes.size() != sizeof p + size_t(p.cnt) * sizeof(SPicCol))
        return false;
    pcol.resize(size_t(p.cnt));
    if (p.cnt > 0)
        std::memcpy(pcol.data(), bytes.data() + sizeof p, size_t(p.cnt) * sizeof(SPicCol));
    param = p;
    return true;
}

// ---- rendering

void CColorMask::setParam(const SColorMask &param, const CBlockVMTC *src, TChannel *dest,
                          const CMaskData *mask, const sPos &ofsPos)
{
    // Only pointers are kept: the source, the channel and the mask must outlive the call of
    // Rendering.
    m_mode = param.mode;
    m_src = src;
    m_dest = dest;
    m_mask = mask;
    m_mofs = ofsPos;
}

// Starts from what the destination already holds. A new selection therefore needs a channel filled
// with 0, while a single further pick can be rendered onto an earlier result and gives the same as
// the whole list rendered at once.
bool CColorMask::Rendering(std::span<const SPicCol> pcol)
{
    m_selectCnt = m_lowCnt = m_highCnt = 0;
    // Nothing to read or write counts as done, with all three counters at 0.
    if (!m_src || !m_dest)
        return true;
    const CBlockVCH *limit = CMaskData::hasMask(m_mask) ? m_mask->maskTC.get() : nullptr;
    const int32_t w = std::min(m_src->width(), m_dest->width());
    const int32_t h = std::min(m_src->height(), m_dest->height());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = m_dest->seek8(0, y);
        for (int32_t x = 0; x < w; ++x) {
            // The mask only admits or bars a pixel; its strength does not scale the result. A
            // barred pixel keeps its destination value and enters none of the counts.
            if (limit && limit->pixelGet2(x + m_mofs.x, y + m_mofs.y) == 0)
                continue;
            const uint32_t px = m_src->getColor(x, y);
            const uint32_t a = px >> 24;
            // A pixel of alpha 0 or 1 is not matched against the picks, however near its colour,
            // and its destination byte stays as it was.
            if (a <= 1) {
                ++m_lowCnt;
                continue;
            }
            int32_t c = row[x];
            for (const SPicCol &p : pcol) {
                const uint32_t T = 2u * uint32_t(p.range) * uint32_t(p.range);
                // A partial value grows with transparency: v = 100 at alpha 128 becomes 100 + 100
                // x 127 / 255 = 149. Values of 0 and 255 are left alone.
                uint32_t v = colorRangeFalloff(colorDistSq(p.col, px), T);
                // A see-through pixel is taken more readily.
                if (v > 0 && v < 255 && a < 255)
                    v = std::min<uint32_t>(255, v + v * (255 - a) / 255);
                // Clamping after each pick makes their order matter: from 0, adding 255 and then
                // removing 100 leaves 155, but removing first and adding second leaves 255.
                c = p.sign ? std::min(255, c + int32_t(v)) : std::max(0, c - int32_t(v));
            }
            row[x] = uint8_t(c);
            // A coverage of 1 still counts as low, so the selected count can be 0 although the
            // channel is not wholly empty. A pixel at 255 is counted both as selected and as high.
            if (c > 1)
                ++m_selectCnt;
            else
                ++m_lowCnt;
            if (c == 255)
                ++m_highCnt;
        }
    }
    return true;
}

// ---- document operations

namespace {

// The sign is tested before the cast to size_t, so a negative count cannot pass as a large one.
bool picksMatch(const SColorMask &param, std::span<const SPicCol> pcol)
{
    return param.cnt >= 0 && param.cnt <= kColorRangeMaxPicks && size_t(param.cnt) == pcol.size() &&
           param.isVRAM <= 1;
}

// The display image as a tiled source, every pixel opaque.
std::unique_ptr<CBlockVMTC> opaqueDisplayCopy(const TTC &vram)
{
    auto src = std::make_unique<CBlockVMTC>(vram.width(), vram.height());
    if (!src->isEnable())
        return nullptr;
    // Alpha is forced to 255 because Rendering would otherwise skip the nearly clear pixels and
    // raise the partial values of the translucent ones.
    for (int32_t y = 0; y < vram.height(); ++y)
        for (int32_t x = 0; x < vram.width(); ++x)
            if (!src->setPixel(x, y, vram.getColor(x, y) | 0xFF000000u))
                return nullptr;
    return src;
}

} // namespace

// The picks are added to dest without clearing it, so the caller fills it with 0 first. count is
// written only on true.
bool renderColorRange(TPaper &paper, const CLayerData &ld, TChannel &dest, const CMaskData *mask,
                      const SColorMask &param, std::span<const SPicCol> pcol, int32_t &count)
{
    if (!picksMatch(param, pcol) || !ld.imageTC)
        return false;
    const bool limited = CMaskData::hasMask(mask);
    try {
        std::unique_ptr<CBlockVMTC> copy;
        const CBlockVMTC *src = ld.imageTC.get();
        sPos ofs;
        if (param.isVRAM) {
            copy = opaqueDisplayCopy(paper.vram());
            if (!copy) {
                err_memHandler(); // the copy's blocks could not be had
                return false;
            }
            src = copy.get();
            // The display image starts at the document's origin, so the mask's own view position
            // is the whole shift.
            if (limited)
                ofs = mask->viewPos;
        } else {
            sRect eff;
            // Only the answer is used: it stops the work when the selection is empty or misses the
            // layer. Rendering still walks the whole image.
            if (!getEffectRect(ld.imageTC.get(), ld.viewPos, mask, eff))
                return false;
            // With the layer's viewPos.x at 10 and the mask's at 4 the shift is -6: layer column
            // 20 is limited by mask column 14.
            if (limited)
                ofs = {mask->viewPos.x - ld.viewPos.x, mask->viewPos.y - ld.viewPos.y};
        }
        CColorMask cm;
        cm.setParam(param, src, &dest, limited ? mask : nullptr, ofs);
        cm.Rendering(pcol);
        count = int32_t(cm.m_selectCnt);
        return true;
    } catch (const std::bad_alloc &) {
        err_memHandler();
        return false;
    }
}

// The event is recorded before the mask is replaced, and the guard is committed only when both
// have succeeded. The undo record and the redrawing come last, when the change already stands.
bool commitColorRange(TPaper &paper, const TChannel &channel, int32_t idx, int32_t maskIdx,
                      const SColorMask &param, std::span<const SPicCol> pcol, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    CMaskMngr &mm = paper.maskMngr();
    // Resolved before recording, so that the packet names the actual mask and not -1.
    if (maskIdx < 0)
        maskIdx = mm.getCurIndex();
    if (!ld || !ld->imageTC || !mm.chkIndex(maskIdx) || !picksMatch(param, pcol))
        return false;
    const sSize sz = param.isVRAM ? sSize{paper.vram().width(), paper.vram().height()}
                                  : sSize{ld->imageTC->width(), ld->imageTC->height()};
    const sPos ofs = param.isVRAM ? sPos{0, 0} : ld->viewPos;
    // The channel may be larger than the source, as the one from applyColorRange can be; sz tells
    // how much of it becomes the mask. A smaller one could not fill the mask.
    if (channel.width() < sz.x || channel.height() < sz.y)
        return false;
    // Declared outside the guard's block because the undo record takes ownership of it after that
    // block has ended.
    std::unique_ptr<CMaskData> old;
    {
        CEventRecordGuard guard(paper.eventMngr());
        if (!recordEvent(paper.eventMngr(), undo, [&] {
                const std::vector<uint8_t> cm = packColorRange(param, pcol);
                return paper.eventMngr().pushEventAlphaColorRange(idx, maskIdx, cm, channel,
                                                                  uint8_t(eMaskAddType::matNew));
            }))
            return false;
        if (!mm.replaceMask(maskIdx, channel, sz, ofs, old, eMaskAddType::matNew)) {
            // The channel, its size and the index are sound: only memory (the mask's blocks or
            // its thumbnail) can fail.
            err_memHandler();
            return false;
        }
        guard.commit();
    }
    if (undo)
        pushMaskReplace(paper, idx, maskIdx, std::move(old));
    CRedrawAfterChange redraw;
    // The answers are returned from the lambdas so that a plain false is noted as well as a thrown
    // bad_alloc; the warning then appears once, when redraw is destroyed.
    redraw([&] { return updateSelectWindow(paper, maskIdx); });
    redraw([&] { return updateAnts(paper, true, true); });
    return true;
}

// Mask maskIdx plays two parts: its present content limits the picks, and the result then replaces
// it. Applying to an existing selection therefore narrows it.
bool applyColorRange(TPaper &paper, TFlowImage *, int32_t idx, int32_t maskIdx,
                     const SColorMask &param, std::span<const SPicCol> pcol, bool undo)
{
    CLayerData *ld = paper.getLayerData(idx);
    CMaskMngr &mm = paper.maskMngr();
    if (maskIdx < 0)
        maskIdx = mm.getCurIndex();
    if (!ld || !ld->imageTC || !mm.chkIndex(maskIdx) || !picksMatch(param, pcol))
        return false;
    WaitCursor hourglass;
    // A channel covering the layer and the display image, as the work image's would.
    TChannel ch;
    // Each side takes the larger extent: a layer of 800 x 600 and a display of 1000 x 500 need
    // 1000 x 600. playColorRange builds its channel by the same rule.
    if (!ch.Resize(std::max(ld->imageTC->width(), paper.vram().width()),
                   std::max(ld->imageTC->height(), paper.vram().height()))) {
        err_memHandler();
        return false;
    }
    ch.PixelFill(0);
    // The display image is refreshed before its colours are read; the layer as source does not
    // need it.
    if (param.isVRAM)
        UpdateVRAM(paper, false, true);
    int32_t count = 0;
    if (!renderColorRange(paper, *ld, ch, mm.getMask(maskIdx), param, pcol, count))
        return false;
    if (count == 0)
        return true; // nothing selected: nothing changes
    return commitColorRange(paper, ch, idx, maskIdx, param, pcol, undo);
}

// ---- the dialog's half

SColorRangeSettings &colorRangeSettings()
{
    // One object for the whole run, handed out by reference: a write through it is seen by the
    // next caller.
    static SColorRangeSettings settings;
    return settings;
}

CColorPickList::eUpdate CColorPickList::pick(uint32_t col, ePicMode mode, int32_t tolerance)
{
    // Tested before the mode, so a transparent pick does not clear the list even in modeNomal.
    if ((col >> 24) == 0)
        return eUpdate::none;
    // At least 1, so that T is not zero for a picked colour, and at most 255 to fit the byte.
    const uint8_t range = uint8_t(std::clamp(tolerance, 1, 255));
    if (mode == ePicMode::modeNomal) {
        m_list.assign(1, SPicCol{col, 1, range, 0});
        return eUpdate::full;
    }
    const uint8_t sign = mode == ePicMode::modePlus ? 1 : 0;
    eUpdate upd = eUpdate::incremental;
    // Alpha is ignored in the comparison, but the kind is not: one colour may stand in the list
    // both as adding and as removing.
    const auto same = std::find_if(m_list.begin(), m_list.end(), [&](const SPicCol &p) {
        return (p.col & 0xFFFFFF) == (col & 0xFFFFFF) && p.sign == sign;
    });
    if (same != m_list.end()) {
        m_list.erase(same);
        // The dropped entry's share cannot be taken back out of clamped coverage, so the preview
        // has to start over.
        upd = eUpdate::full;
    }
    // Checked after the drop, so picking a listed colour again works in a full list: 256 entries
    // become 255 and then 256.
    if (int32_t(m_list.size()) >= kColorRangeMaxPicks) {
        showWarning(QStringLiteral("これ以上%1を追加できません！").arg(QStringLiteral("色")));
        return upd == eUpdate::full ? upd : eUpdate::none;
    }
    m_list.push_back(SPicCol{col, sign, range, 0});
    return upd;
}

bool CColorPickList::setLastTolerance(int32_t tolerance)
{
    if (m_list.empty())
        return false;
    m_list.back().range = uint8_t(std::clamp(tolerance, 1, 255));
    return true;
}

void CColorPickList::reset(uint32_t strokeColor, int32_t tolerance)
{
    m_list.assign(1, SPicCol{strokeColor, 1, uint8_t(std::clamp(tolerance, 1, 255)), 0});
}

// The count comes from the list itself, so this record and entries() taken together satisfy
// picksMatch.
SColorMask CColorPickList::param(bool isVRAM) const
{
    SColorMask p;
    p.cnt = int32_t(m_list.size());
    p.isVRAM = isVRAM ? 1 : 0;
    return p;
}

sBox colorRangeSourceArea(const TPaper &paper, int32_t idx, bool isVRAM)
{
    const CLayerData *ld = paper.getLayerData(idx);
    const sSize disp = paper.m_paperSize;
    if (!ld || !ld->imageTC)
        return {0, 0, disp.x, disp.y};
    const sPos pos = isVRAM ? sPos{0, 0} : ld->viewPos;
    const sSize size = isVRAM ? disp : sSize{ld->imageTC->width(), ld->imageTC->height()};
    const CMaskData *md = paper.getActiveMaskData();
    sRect eff;
    const bool effOk = getEffectRect(ld->imageTC.get(), ld->viewPos, md, eff);
    // The area keeps its size and is moved into the paper: 400 wide at 700 on a paper of 1000 goes
    // to 600. The inner max keeps the upper bound from falling below 0 when the area is wider than
    // the paper, as std::clamp requires.
    if (CMaskData::hasMask(md) && effOk)
        return {std::clamp(pos.x, 0, std::max(0, disp.x - size.x)),
                std::clamp(pos.y, 0, std::max(0, disp.y - size.y)), size.x, size.y};
    // An empty selection, or one beside the layer, shows the whole area.
    if (!effOk)
        return {pos.x, pos.y, size.x, size.y};
    if (isVRAM) // the effect rectangle in paper coordinates
        eff = {eff.x0 - ld->viewPos.x, eff.y0 - ld->viewPos.y, eff.x1 - ld->viewPos.x,
               eff.y1 - ld->viewPos.y};
    // Clamping the corners one by one gives an empty box, not a negative one, when the rectangle
    // lies outside: 120 to 150 against 0 to 100 becomes 100 to 100. colorRangePreviewSize answers
    // such an area with 1 x 1.
    const int32_t x0 = std::clamp(eff.x0, pos.x, pos.x + size.x);
    const int32_t y0 = std::clamp(eff.y0, pos.y, pos.y + size.y);
    const int32_t x1 = std::clamp(eff.x1, pos.x, pos.x + size.x);
    const int32_t y1 = std::clamp(eff.y1, pos.y, pos.y + size.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// An area of 800 x 600 gives 192 x 144. One of 1000 x 1 would truncate to a height of 0 and is
// held at 1.
sSize colorRangePreviewSize(const sSize &area)
{
    constexpr int32_t kEdge = 192;
    if (area.x <= 0 || area.y <= 0)
        return {1, 1};
    if (area.x >= area.y)
        return {kEdge, std::max(1, int32_t(double(area.y) / double(area.x) * kEdge))};
    return {std::max(1, int32_t(double(area.x) / double(area.y) * kEdge)), kEdge};
}

void makeColorRangePreview(const TMTC &source, const TChannel &ch, int32_t display, TMTC &out)
{
    // Only the part common to all three is written; the rest of out keeps its pixels.
    const int32_t w = std::min({source.width(), ch.width(), out.width()});
    const int32_t h = std::min({source.height(), ch.height(), out.height()});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t s = ch.getColor(x, y);
            if (display == 0) {
                out.seek32(x, y)->all = 0xFF000000u | (s << 16) | (s << 8) | s;
                continue;
            }
            sBGRA *px = out.seek32(x, y);
            // The background goes in first, since the source is then blended over it with the
            // coverage as its opacity.
            px->all = display == 1 ? 0xFFFFFFFFu : 0xFF000000u;
            pixelPutSrcAlpha(px, source.getColor(x, y), s);
        }
}

// ---- replay

namespace {

// 13/32: the recorded coverage committed again with the parameters of the status before it.
bool playColorRange(CEventMngr &mngr, TPaper &paper, uint8_t, std::span<const uint8_t> body)
{
    SEvAlpha a;
    SColorMask param;
    std::vector<SPicCol> pcol;
    uint32_t len = 0;
    const std::vector<uint8_t> &st = mngr.playColorRange;
    if (!readEventRecord(body, a) || st.size() < 4)
        return false;
    // The status holds a 4-byte length and then the packed record: two colours give a length of 36
    // in 40 bytes.
    std::memcpy(&len, st.data(), 4);
    if (len != st.size() - 4 ||
        !unpackColorRange(std::span<const uint8_t>(st).subspan(4), param, pcol))
        return false;
    const CLayerData *ld = paper.getLayerData(a.idx);
    // 0xFFFF stands for the current mask, which commitColorRange looks up from -1.
    const int32_t midx = a.midx == 0xFFFF ? -1 : int32_t(a.midx);
    if (!ld || !ld->imageTC || (midx >= 0 && !paper.maskMngr().chkIndex(midx)))
        return false;
    const int32_t w = std::max(ld->imageTC->width(), paper.vram().width());
    const int32_t h = std::max(ld->imageTC->height(), paper.vram().height());
    const sBox b = a.box;
    // The box must lie within the channel. Its far edges are tested by subtraction, and its area
    // in 64 bits, so that large recorded values cannot overflow. The packed data may be followed
    // by padding, which must end exactly with the body.
    if (b.x < 0 || b.y < 0 || b.w <= 0 || b.h <= 0 || b.w > w - b.x || b.h > h - b.y ||
        uint64_t(b.w) * uint64_t(b.h) != a.bytes || a.packed > a.padded ||
        sizeof a + size_t(a.padded) != body.size())
        return false;
    std::vector<uint8_t> raw;
    TChannel ch;
    try {
        raw.resize(a.bytes);
        if (!ch.Resize(w, h))
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Nothing is the status taken as success here. Only the packed bytes are passed on, without
    // the padding.
    if (codec::codecDecompress(body.subspan(sizeof a, a.packed), raw) != codec::CodecStatus::Nothing)
        return false;
    // The packet carries only the box, so everything around it has to be 0.
    ch.PixelFill(0);
    for (int32_t y = 0; y < b.h; ++y)
        std::memcpy(ch.seek8(b.x, b.y + y), raw.data() + size_t(y) * size_t(b.w), size_t(b.w));
    // Without undo, so that replaying adds no event or undo record of its own.
    if (!commitColorRange(paper, ch, a.idx, midx, param, pcol, false))
        return false;
    mngr.playUpdt |= updtRefresh | updtSelectWin;
    return true;
}

} // namespace

void registerColourRangeReplayRows()
{
    registerEventReplay(13, 32, QStringLiteral("colour-range selection"), playColorRange);
}
