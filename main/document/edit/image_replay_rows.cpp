// The replay rows of pasting, the image commands and the paper changes: each checks its operands
// against the document and calls the operation with undo off.
#include "core/image/canvas.h"
#include "core/mask/mask_manager.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/pasting.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_packets.h"
#include "document/events/event_replay.h"
#include "document/events/image_packet.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using enum udCmdName;

// Passes ok through and merges updt into the manager's playUpdt only on success, so a refused row
// asks for no refresh. The flags are ORed in, which keeps those that earlier rows have already
// requested.
bool changed(CEventMngr &mngr, bool ok, uint16_t updt = updtRefresh | updtLayerWin)
{
    if (ok)
        mngr.playUpdt |= updt;
    return ok;
}

// Shared by the rows that can change the paper's size: resize, resolution, quarter turn and crop.
constexpr uint16_t kPaperChanged = kDocumentPacketUpdt | updtLayerWin | updtSize | updtSelectWin;

// The one-layer kinds by the last two bits of a code: left-right, top-bottom, half turn, invert.
udCmdName kindOfCode(uint8_t code)
{
    // The order is part of the event format, since the low two bits of a recorded code index it
    // directly. Code 34 gives 34 & 3 = 2, a half turn, and code 51 gives 3, an invert.
    static constexpr udCmdName kKinds[4] = {udcnCmdFlipLR, udcnCmdFlipTB, udcnCmdRot180,
                                            udcnCmdNot};
    return kKinds[code & 3];
}

// ---- group 2

bool playResize(CEventMngr &mngr, TPaper &paper, uint8_t, std::span<const uint8_t> body)
{
    SEvCanvasSize c;
    // A body that doesn't read as this record ends the row before the paper is touched.
    if (!readEventRecord(body, c))
        return false;
    return changed(mngr, eventEditResize(paper, nullptr, c.w, c.h, c.place, c.ver, false),
                   kPaperChanged);
}

bool playResolution(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvCanvasResolution c;
    if (!readEventRecord(body, c))
        return false;
    bool ok;
    // The resolution stored with the new size, when the event carries one (checked as read).
    const int32_t dpi = mngr.playInfoResolution;
    if (code == 3)
        ok = eventEditResolutionOld(paper, nullptr, c.w, c.h, c.ver, false, dpi);
    else if (code == 9)
        ok = eventEditResolutionHQ(paper, nullptr, c.w, c.h, c.ver, false, dpi);
    else
        ok = eventEditResolutionHQ2(paper, nullptr, c.w, c.h, c.ver, false, dpi);
    return changed(mngr, ok, kPaperChanged);
}

bool playRotateAll(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t>)
{
    // An empty paper is refused before the turn is tried. Code 4 turns clockwise, code 5 the other
    // way.
    return changed(mngr, paper.getLayerCount() > 0 &&
                             EventEditRotate(paper, nullptr, code == 4, false),
                   kPaperChanged);
}

// The box of a packed record, copied field by field (a reference to it may be misaligned).
template <class R> sBox boxOf(const R &r)
{
    return {r.box.x, r.box.y, r.box.w, r.box.h};
}

bool playCrop(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    bool ok;
    // The two codes carry different records: that of code 6 is read without a version, so 0 is
    // passed in its place. In both branches && keeps c from being used unless it was read.
    if (code == 6) {
        SEvCanvasCrop c;
        ok = readEventRecord(body, c) && eventEditCrop(paper, nullptr, c.idx, boxOf(c), false, 0);
    } else {
        SEvCanvasCropEx c;
        ok = readEventRecord(body, c) &&
             eventEditCrop(paper, nullptr, c.idx, boxOf(c), false, c.ver);
    }
    return changed(mngr, ok, kPaperChanged);
}

bool playSeveralLayers(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t>)
{
    // 16-19 the visible layers, 32-35 all; the several-layer kind is the one-layer kind + 5.
    const udCmdName cn = udCmdName(int(kindOfCode(code)) + 5);
    // The codes of both ranges start at a multiple of four, so kindOfCode works on either and only
    // the comparison with 32 picks the scope. Code 18 half-turns the visible layers, code 34 all
    // of them.
    return changed(mngr,
                   code < 32 ? eventVisLayerCmd(paper, nullptr, cn, false)
                             : eventAllLayerCmd(paper, nullptr, cn, false),
                   kDocumentPacketUpdt | updtLayerWin);
}

// ---- group 4

bool playLayerGeometry(CEventMngr &mngr, TPaper &paper, uint8_t code,
                       std::span<const uint8_t> body)
{
    SEvIdxPair p;
    if (!readEventRecord(body, p) || !paper.getLayerData(p.idx0))
        return false;
    bool ok;
    // Codes 8, 36 and 37 must be tested before the fallback: their low bits are 0, 0 and 1, so
    // kindOfCode would take them for flips.
    if (code == 8)
        ok = eventLayerCutOutside(paper, nullptr, p.idx0, false);
    else if (code == 36 || code == 37)
        ok = eventLayerRotate90(paper, nullptr, p.idx0, code == 36, false);
    else
        ok = eventLayerCmd(paper, nullptr, p.idx0, kindOfCode(code), false);
    return changed(mngr, ok);
}

bool playLayerTransform(CEventMngr &mngr, TPaper &paper, uint8_t code,
                        std::span<const uint8_t> body)
{
    SEvIdxData d;
    if (!readEventRecord(body, d) || !paper.getLayerData(d.idx))
        return false;
    bool ok;
    switch (code) {
    case 38:
        // d1 holds the bit pattern of a float, not a whole number of degrees: 0x42B40000 is 90.0,
        // while a numeric conversion would give 1119092736.
        ok = eventLayerRotate(paper, nullptr, d.idx, std::bit_cast<float>(d.d1), false);
        break;
    case 40:
        ok = eventLayerRotate2(paper, nullptr, d.idx, std::bit_cast<float>(d.d1), false);
        break;
    case 39:
        // Here d1 and d2 are plain integers, the width and height. A value too large for int32_t
        // turns negative and so falls outside the range the zoom accepts.
        ok = eventLayerZoom(paper, nullptr, d.idx, int32_t(d.d1), int32_t(d.d2), false);
        break;
    default:
        ok = eventLayerZoom2(paper, nullptr, d.idx, int32_t(d.d1), int32_t(d.d2), false);
        break;
    }
    return changed(mngr, ok);
}

bool playLayerCmdInSelection(CEventMngr &mngr, TPaper &paper, uint8_t code,
                             std::span<const uint8_t> body)
{
    SEvIdxData d;
    if (!readEventRecord(body, d) || !paper.getLayerData(d.idx))
        return false;
    // The mask as recorded: 0xFFFF is the current one, anything else must exist.
    const int32_t midx = d.d0 == 0xFFFF ? -1 : int32_t(d.d0);
    // Only an explicit mask index is looked up; -1 skips the check because eventLayerCmdEx takes a
    // negative index as the current mask.
    if (midx >= 0 && !paper.maskMngr().chkIndex(midx))
        return false;
    return changed(mngr, eventLayerCmdEx(paper, nullptr, d.idx, midx, kindOfCode(code), d.d1 != 0,
                                         false));
}

// ---- group 12

QString wideName(const QByteArray &bytes)
{
    // Two bytes make one UTF-16 unit, and an odd last byte is dropped: 7 bytes give 3 units. The
    // string starts uninitialized, so the copy below has to fill its whole length.
    QString s(qsizetype(bytes.size() / 2), Qt::Uninitialized);
    std::memcpy(s.data(), bytes.constData(), size_t(s.size()) * 2);
    // The name ends at the first zero unit, so padding or leftovers after a terminator don't
    // become part of it.
    if (const qsizetype end = s.indexOf(QChar(0)); end >= 0)
        s.truncate(end);
    return s;
}

// 2 and 5 start a document from an image: a layer of the image's size takes the place of layer
// idx's size when they differ.
bool fitFirstLayer(TPaper &paper, int32_t idx, const TMTC &img)
{
    const CLayerData *ld = paper.getLayerData(idx);
    if (ld && ld->imageTC->FPSZ() == img.FPSZ())
        return true;
    // The new layer goes in at position 0, which moves a former first layer to position 1, where
    // the next step deletes it. Creating before deleting means a failed creation leaves the old
    // layer in place.
    if (CreateLayer(paper, 0, img.width(), img.height(), TLayerMode::LM_STD, 255, true) < 0)
        return false;
    // On a paper that had no layer there is nothing at position 1 to delete; the new layer being
    // the only one then counts as success.
    return paper.layerMngr().deleteAt(1) || paper.getLayerCount() == 1;
}

bool playImage(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvImagePacket pk;
    if (!readImagePacket(body, pk))
        return false;
    // hdr, nam and ansi point into locals of this function, so they are valid only during the
    // paste call.
    const SOlyHeader *hdr = pk.hasHeader ? &pk.header : nullptr;
    const int32_t idx = pk.desc.idx;
    const bool wide = code >= 3;
    const QString name = wide ? wideName(pk.name) : QString();
    // The test is on the recorded bytes, not on the decoded text: a name that begins with a zero
    // unit is passed as an empty string, while null means that no name was recorded.
    const QString *nam = pk.name.isEmpty() ? nullptr : &name;
    const QByteArray *ansi = pk.name.isEmpty() ? nullptr : &pk.name;
    bool ok = false;
    switch (code) {
    case 2:
    case 5:
        if (!fitFirstLayer(paper, idx, *pk.image))
            return false;
        // With the size settled, codes 2 and 5 paste into layer idx just as 0 and 3 do.
        [[fallthrough]];
    case 0:
    case 3:
        // Looked up again because fitFirstLayer may have changed the list: it also succeeds when
        // idx named no layer, and its new layer stands at 0.
        if (!paper.getLayerData(idx))
            return false;
        ok = wide ? eventLayerPaste(paper, nullptr, idx, *pk.image, hdr, nam, false)
                  : eventLayerPasteA(paper, nullptr, idx, *pk.image, hdr, ansi, false);
        break;
    case 1:
        ok = eventPasteNewLayerA(paper, nullptr, *pk.image, hdr, ansi, false);
        break;
    default:
        ok = eventPasteNewLayer(paper, nullptr, *pk.image, hdr, nam, false);
        break;
    }
    return changed(mngr, ok, updtRefresh | updtPreview | updtLayerWin);
}

} // namespace

// The codes listed here are the only guard on the handlers' final else and default branches. A
// code added to a list without a branch of its own would run as the last case, for example as a
// crop with a version in playCrop.
void registerImageReplayRows()
{
    registerEventReplay(2, 2, QStringLiteral("canvas size"), playResize);
    for (uint8_t c : {3, 9, 12})
        registerEventReplay(2, c, QStringLiteral("resolution %1").arg(c), playResolution);
    for (uint8_t c : {4, 5})
        registerEventReplay(2, c, QStringLiteral("image turn %1").arg(c), playRotateAll);
    for (uint8_t c : {6, 11})
        registerEventReplay(2, c, QStringLiteral("crop %1").arg(c), playCrop);
    for (uint8_t c : {16, 17, 18, 19, 32, 33, 34, 35})
        registerEventReplay(2, c, QStringLiteral("layers command %1").arg(c), playSeveralLayers);
    for (uint8_t c : {8, 32, 33, 34, 35, 36, 37})
        registerEventReplay(4, c, QStringLiteral("layer geometry %1").arg(c), playLayerGeometry);
    for (uint8_t c : {38, 39, 40, 41})
        registerEventReplay(4, c, QStringLiteral("layer transform %1").arg(c), playLayerTransform);
    for (uint8_t c : {48, 49, 50, 51})
        registerEventReplay(4, c, QStringLiteral("layer command in selection %1").arg(c),
                            playLayerCmdInSelection);
    for (uint8_t c = 0; c <= 5; ++c)
        registerEventReplay(12, c, QStringLiteral("image %1").arg(c), playImage);
}
