// The replay rows of the player's own families: status, information, the document's control
// packets (begin, end, the object maps) and the layer attributes written straight into the layer.
#include "core/image/canvas.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/events/image_packet.h"
#include "format/layer_header.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "paint/gradient/gradation.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"

#include <cmath>
#include <cstring>

namespace {

// A recorded Single inside the range its setter keeps (NaN is outside every range).
bool inRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

// Packs the colour as 0xRRGGBB with the top byte zero: R 0x12, G 0x34, B 0x56 give 0x123456. A
// value compared with the result must have its own top byte masked off first.
uint32_t rgbOf(sBGR c)
{
    return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | uint32_t(c.B);
}

// A status whose operation is not built yet: refused, naming it.
bool refuseMissing(CEventMngr &mngr, const char *op)
{
    // Returning false here lets a row refuse in one statement; the player finds the reason in
    // playError, for example "EventEditPC is not built yet".
    mngr.playError = QStringLiteral("%1 is not built yet").arg(QString::fromLatin1(op));
    return false;
}

// The last step of the rows that read a fixed record: it saves the record under its element and
// marks that element as present. Rows call it after their checks and changes, so a refused packet
// leaves no stored value behind. The kind is tested before e is used, because a code without an
// element gives no element to store under.
template <class T> bool storeStatus(CEventMngr &mngr, uint8_t code, const T &rec)
{
    bEvEnbF e;
    if (statusElementOf(code, e) != eStatusKind::element)
        return false;
    mngr.storeStatusValue(e, &rec, sizeof rec);
    mngr.evEnbStat.add(e);
    return true;
}

bool playAppStat(CEventMngr &mngr, std::span<const uint8_t> body)
{
    SEvAppStat st;
    if (!readEventRecord(body, st))
        return false;
    // Any extension flag marks a layout this reader does not know, so the record is refused before
    // it is stored.
    if (st.extFlags != 0) {
        showWarning(QStringLiteral("eventMngr::readAppStat: extFlags version error!"));
        return false;
    }
    return storeStatus(mngr, 0, st);
}

bool playPaperColor(CEventMngr &mngr, TPaper &paper, std::span<const uint8_t> body)
{
    SEvPaperColor pc;
    if (!readEventRecord(body, pc))
        return false;
    const uint32_t col = rgbOf(pc.color);
    // The canvas colour may carry bits above the low 24, while rgbOf leaves them zero, so they are
    // masked out. Without the mask an equal colour could look different and call for an edit that
    // changes nothing.
    if ((paper.m_canvascolor & 0xFFFFFF) != col) {
        if (!eventReplayOps().editPC)
            return refuseMissing(mngr, "EventEditPC");
        if (!eventReplayOps().editPC(paper, col))
            return false;
    }
    return storeStatus(mngr, 2, pc);
}

bool playBgColor(CEventMngr &mngr, TPaper &paper, std::span<const uint8_t> body)
{
    SEvBgColor bg;
    if (!readEventRecord(body, bg))
        return false;
    mngr.playStroke->m_bgCol = rgbOf(bg.color);
    // Bit 1 is inverted on its way into the call and bit 2 is passed as it is: flags 0 gives
    // (true, false), flags 3 gives (false, true).
    paper.switchVisCanvasColor(!(bg.flags & 1), (bg.flags & 2) != 0, true);
    return storeStatus(mngr, 3, bg);
}

bool playGradPos(CEventMngr &mngr, TPaper &paper, std::span<const uint8_t> body)
{
    SEvGradPos gp;
    if (!readEventRecord(body, gp))
        return false;
    setGradationFX(paper, sFXPos{gp.fxpos0.x, gp.fxpos0.y}, sFXPos{gp.fxpos1.x, gp.fxpos1.y});
    return storeStatus(mngr, 4, gp);
}

bool playGradType(CEventMngr &mngr, TPaper &paper, std::span<const uint8_t> body)
{
    SEvGradType gt;
    if (!readEventRecord(body, gt))
        return false;
    // A type out of range (a recording without a gradient) leaves the gradient as it is.
    setGradType(paper, gt.kind, gt.map, gt.rep, gt.repCnt);
    // The record is stored as it was read, even when its type was out of range and the gradient
    // stayed as it was.
    return storeStatus(mngr, 5, gt);
}

// Brings the active layer and mask to the recorded target, then points the replay stroke at that
// layer. The order matters: resolve both indices, check them, check that the needed operations are
// installed, and only then activate. A bad mask index or a missing operation is thus found before
// the layer has been switched.
bool playTarget(CEventMngr &mngr, TPaper &paper, std::span<const uint8_t> body)
{
    SEvTrgtObj to;
    if (!readEventRecord(body, to))
        return false;
    const int32_t active = paper.ActiveLayer();
    const int32_t activeMask = paper.getActiveMaskIndex();
    // 0xFFFF stands for whatever is active now. With layer 3 and mask 0 active, a record of layer
    // 0xFFFF and select 2 resolves to layer 3 and mask 2, so just the mask is activated.
    const int32_t layer = to.layer == 0xFFFF ? active : to.layer;
    const int32_t mask = to.select == 0xFFFF ? activeMask : to.select;
    // The mask range is tested only for a mask that differs from the active one, so keeping the
    // current index is accepted whatever its value. The upper bound, getMaxIndex, is itself a
    // valid index.
    if (!paper.getLayerData(layer) ||
        (mask != activeMask && (mask < 0 || mask > paper.maskMngr().getMaxIndex())))
        return false;
    // Activating what is already active changes nothing, so only a different layer or mask is
    // activated, the first target as every later one.
    const bool layerChange = layer != active;
    const bool maskChange = mask != activeMask;
    if (layerChange && !eventReplayOps().layerActive)
        return refuseMissing(mngr, "EventLayerActive");
    if (maskChange && !eventReplayOps().selectActivate)
        return refuseMissing(mngr, "eventSelectActivate");
    if (layerChange) {
        if (!eventReplayOps().layerActive(paper, layer))
            return false;
        mngr.playUpdt |= updtLayerWin;
    }
    if (maskChange) {
        if (!eventReplayOps().selectActivate(paper, mask))
            return false;
        mngr.playUpdt |= updtSelectWin;
    }
    TStroke &st = *mngr.playStroke;
    // Protection belongs to the layer, so it is read from the resolved target and copied into the
    // stroke. The layer window is asked to update only when the stroke's copy really changes.
    const bool prot = paper.getLayerData(layer)->maskProtected;
    if (st.m_bProtectMask != prot) {
        st.m_bProtectMask = prot;
        mngr.playUpdt |= updtLayerWin;
    }
    // The stroke gets the resolved index, while the stored record keeps the raw one, which may
    // still be 0xFFFF.
    st.m_drawLayer = layer;
    return storeStatus(mngr, 8, to);
}

// Bit 1 enables the mask, bit 2 the tone, bit 8 the gradation; bit 4 counts only in older
// recordings. Flags 0x0B (1 + 2 + 8) therefore turns on mask, tone and gradation. The mask comes
// first because it is the part that can be refused, before the stroke is touched.
bool playFlags(CEventMngr &mngr, TPaper &paper, std::span<const uint8_t> body)
{
    SEvFlags fl;
    if (!readEventRecord(body, fl))
        return false;
    const bool enable = (fl.flags & 1) != 0;
    if (enable != paper.bEnbMask) {
        if (!eventReplayOps().maskEnable)
            return refuseMissing(mngr, "eventMaskEnable");
        if (!eventReplayOps().maskEnable(paper, enable))
            return false;
    }
    TStroke &st = *mngr.playStroke;
    st.m_bUseTone = (fl.flags & 2) != 0;
    st.m_bUseGradation = (fl.flags & 8) != 0;
    // Recordings below version 206 carry mask protection in bit 4. It is written to the active
    // layer as well as the stroke, because playTarget later copies the layer's value back into the
    // stroke and would otherwise undo it. From 206 on the bit is ignored here and the layer's own
    // value stands.
    if (mngr.getRecordedVersion() < 206) {
        const bool prot = (fl.flags & 4) != 0;
        st.m_bProtectMask = prot;
        if (CLayerData *ld = paper.getActiveLayerData())
            ld->maskProtected = prot;
    }
    return storeStatus(mngr, 12, fl);
}

// Three independent switches for what the pen varies: 1 size, 2 transparency, 4 edge. Flags 5
// turns size and edge on and transparency off.
bool playPenFlags(CEventMngr &mngr, std::span<const uint8_t> body)
{
    SEvPenFlags pf;
    if (!readEventRecord(body, pf))
        return false;
    TStroke &st = *mngr.playStroke;
    st.SetPenIfSize((pf.flags & 1) != 0);
    st.SetPenIfTrans((pf.flags & 2) != 0);
    st.SetPenIfEdge((pf.flags & 4) != 0);
    return storeStatus(mngr, 13, pf);
}

bool playPenAttr1(CEventMngr &mngr, std::span<const uint8_t> body)
{
    SEvPenAttr pa;
    // All tests run before the first setter, so a refused packet leaves the stroke unchanged. The
    // mode must be below DM_MAX_NUM before the cast to TDrawMode, and an infinite or NaN opacity
    // is refused.
    if (!readEventRecord(body, pa) || pa.mode >= uint8_t(TDrawMode::DM_MAX_NUM) ||
        !std::isfinite(float(pa.opaque)))
        return false;
    TStroke &st = *mngr.playStroke;
    st.SetDrawColor(rgbOf(pa.color));
    st.SetDrawMode(TDrawMode(pa.mode));
    st.m_opaque = pa.opaque;
    return storeStatus(mngr, 16, pa);
}

bool playPenSize(CEventMngr &mngr, std::span<const uint8_t> body)
{
    SEvPenSize sz;
    // The size need only be finite, while the minimum must lie within 0 to 100, both ends
    // included.
    if (!readEventRecord(body, sz) || !std::isfinite(float(sz.size)) || !inRange(sz.min, 0, 100))
        return false;
    mngr.playStroke->SetPenWidth(sz.size);
    mngr.playStroke->SetPenMin(sz.min);
    return storeStatus(mngr, 17, sz);
}

bool playPenEffect(CEventMngr &mngr, std::span<const uint8_t> body)
{
    SEvPenEffect ef;
    // Effect, env and speed run from 0 to 100 and spacing from 0 to 2, ends included; gamma need
    // only be finite. The map number is checked against ABMAP_MAX_NUM before it is cast to
    // eAirMap. One bad field refuses the whole record before any setter runs.
    if (!readEventRecord(body, ef) || ef.gradmap >= uint8_t(eAirMap::ABMAP_MAX_NUM) ||
        !inRange(ef.effect, 0, 100) || !inRange(ef.env, 0, 100) || !inRange(ef.speed, 0, 100) ||
        !std::isfinite(float(ef.gamma)) || !inRange(ef.space, 0, 2))
        return false;
    TStroke &st = *mngr.playStroke;
    st.SetPenEffect(ef.effect);
    st.SetPenEnv(ef.env);
    st.SetPenSpeed(ef.speed);
    st.SetPenGamma(ef.gamma);
    st.m_penSpacing = ef.space;
    st.m_abMap = eAirMap(ef.gradmap);
    return storeStatus(mngr, 18, ef);
}

// Codes 32, 33 and 34 change nothing in the stroke or the paper; their bytes are kept under their
// element. Unlike storeStatus it takes a body of any length, so the size stored is that of the
// body.
bool playStoredOnly(CEventMngr &mngr, uint8_t code, std::span<const uint8_t> body)
{
    bEvEnbF e;
    if (statusElementOf(code, e) != eStatusKind::element)
        return false;
    if (code == 33) {
        // UTF-16 text after its 2-byte length, stored without the length as the recorder
        // stores it.
        if (body.size() < 2)
            return false;
        body = body.subspan(2);
        // Whole UTF-16 units only: 7 remaining bytes give 3 characters, and the odd byte stays out
        // of the text though it is still stored below.
        const size_t chars = body.size() / 2;
        QString text(qsizetype(chars), Qt::Uninitialized);
        // Copied bytewise because the body is a plain byte span with no promise of 16-bit
        // alignment.
        std::memcpy(text.data(), body.data(), chars * 2);
        // The text ends at its first null character: "AB", null, "X" gives "AB". The stored value
        // keeps the bytes after the null too.
        const qsizetype end = text.indexOf(QChar(0));
        mngr.fontText = end >= 0 ? text.left(end) : text;
    }
    mngr.storeStatusValue(e, body.data(), uint32_t(body.size()));
    mngr.evEnbStat.add(e);
    return true;
}

// Keeps the decoded image for a later packet: code 128 fills playTC0, 129 fills playTC1. An
// unreadable image leaves the earlier one in place.
bool playTexture(CEventMngr &mngr, uint8_t code, std::span<const uint8_t> body)
{
    SEvImagePacket pk;
    if (!readImagePacket(body, pk))
        return false;
    (code == 128 ? mngr.playTC0 : mngr.playTC1) = std::move(pk.image);
    return true;
}

} // namespace

bool playStatusPacket(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    // The rows below dereference playStroke without testing it, so this check must stay ahead of
    // the switch.
    if (!mngr.playStroke)
        return false;
    switch (code) {
    case 0:
        return playAppStat(mngr, body);
    case 2:
        return playPaperColor(mngr, paper, body);
    case 3:
        return playBgColor(mngr, paper, body);
    case 4:
        return playGradPos(mngr, paper, body);
    case 5:
        return playGradType(mngr, paper, body);
    case 8:
        return playTarget(mngr, paper, body);
    case 12:
        return playFlags(mngr, paper, body);
    case 13:
        return playPenFlags(mngr, body);
    case 16:
        return playPenAttr1(mngr, body);
    case 17:
        return playPenSize(mngr, body);
    case 18:
        return playPenEffect(mngr, body);
    case 32:
    case 33:
    case 34:
        return playStoredOnly(mngr, code, body);
    case 128:
    case 129:
        return playTexture(mngr, code, body);
    case 136:
        // Replaces the previous range data as a whole; an empty body leaves it empty.
        mngr.playColorRange.assign(body.begin(), body.end());
        return true;
    default:
        // The paint parameter codes, 36, 37, 40 and 44 to 75, are handled by the manager itself.
        // Since group 0 registers all 256 codes, an unknown one arrives here and fails the step.
        if (code == 36 || code == 37 || code == 40 || (code >= 44 && code <= 75))
            return mngr.playPaintParamStatus(code, body);
        return false;
    }
}

// The body is a 4-byte length followed by that information. Just codes 17 (system time) and 18
// (resolution) are taken in, and only when the length matches the expected type exactly; other
// information is passed over and still counts as played. Code 18 thus needs length 4 and a body of
// at least 8 bytes.
bool playInfoPacket(CEventMngr &mngr, TPaper &, uint8_t code, std::span<const uint8_t> body)
{
    uint32_t len = 0;
    if (!readEventU32(body, 0, len))
        return false;
    if (code == 17 && len == sizeof(SSystemTime) && body.size() >= 4 + sizeof(SSystemTime))
        std::memcpy(&mngr.infoSysTime, body.data() + 4, sizeof(SSystemTime));
    if (code == 18 && len == sizeof(int32_t) && body.size() >= 4 + sizeof(int32_t)) {
        int32_t dpi = 0;
        std::memcpy(&dpi, body.data() + 4, sizeof dpi);
        // A resolution the document cannot hold would be saved as another.
        if (!paperDpiOk(dpi))
            return false;
        mngr.playInfoResolution = dpi;
    }
    return true;
}

bool playDocumentControl(CEventMngr &mngr, TPaper &, uint8_t code, std::span<const uint8_t>)
{
    if (code == 254) {
        // A begin packet empties the tone and pen shape maps and the pen shape list, so objects
        // from an earlier recording cannot be found by the packets that follow.
        mngr.mapToneObj.removeAll();
        mngr.mapPenShapeObj.removeAll();
        mngr.playPenShapeList.clear();
        return true;
    }
    if (code == 255) {
        // The end packet just raises the flag; nothing is stopped or released here.
        mngr.evEnbStat.add(enbPlayEnding);
        return true;
    }
    return false;
}

CLayerData *writeLayerAttributes(TPaper &paper, const SEvLayerAttr &a, bool &changed)
{
    CLayerData *ld = paper.getLayerData(a.idx);
    if (!ld || a.mode >= uint8_t(TLayerMode::LM_MAX_NUM))
        return nullptr;
    const TLayerMode mode = TLayerMode(a.mode);
    const bool visible = (a.flags & 1) != 0;
    const bool clip = (a.flags & 4) != 0;
    // Must be worked out before the assignments below, which overwrite the old values it compares
    // with. When null is returned it is not set, so callers initialise it.
    changed = ld->mode != mode || ld->trans != a.trans || ld->visible != visible ||
              ld->underLyrClip != clip;
    ld->mode = mode;
    ld->trans = a.trans;
    ld->visible = visible;
    ld->ChangeUnderLyrClip(clip);
    return ld;
}

bool playLayerAttr(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvLayerAttr a;
    SEvLayerDither d;
    // Code 21 uses a longer record that wraps the common attributes and adds dithering. Its
    // attributes are copied into a, so both forms share the path below.
    if (code == 21) {
        if (!readEventRecord(body, d))
            return false;
        a = d.attr;
    } else if (!readEventRecord(body, a)) {
        return false;
    }
    bool changed = false;
    CLayerData *ld = writeLayerAttributes(paper, a, changed);
    if (!ld)
        return false;
    // Runs after the null test because it writes through ld. These fields are not covered by
    // changed, and the view is refreshed below whatever changed says.
    if (code == 21) {
        ld->ditherEnable = (a.flags & 0x10) != 0;
        ld->dither = d.dither;
        ld->setDitherState(d.randState);
    }
    UpdateVRAM(paper, false, true);
    PreviewRefresh(paper, false, a.idx);
    mngr.playUpdt |= updtRefresh | updtLayerWin;
    return true;
}

// These registration functions are defined beside the operations they replay; declaring them here
// spares this file their headers.
void registerStrokeReplayRows(); // event_replay_strokes.cpp
void registerEditReplayRows();   // document/edit/edit_replay_rows.cpp
void registerImageReplayRows();  // document/edit/image_replay_rows.cpp
void registerLayerStructureReplayRows(); // document/edit/layer_structure_replay_rows.cpp
void registerSelectionReplayRows(); // document/selection/selection_replay_rows.cpp
void registerFigureReplayRows();    // document/selection/figure_fill_ops.cpp
void registerColourRangeReplayRows(); // document/selection/colour_range.cpp
void registerSeedFillReplayRows();    // document/selection/seed_fill_ops.cpp
void registerTransformReplayRows();   // document/transform/transform_driving.cpp
void registerSelectDeleteReplayRow(); // document/selection/select_delete.cpp
void registerTextReplayRows();        // document/edit/text_commit.cpp

// Fills the table for this family, then lets the other families add their rows. Groups 0 and 1
// register every code and leave it to the handler to judge the code, while groups 2 and 4 register
// only the codes listed.
void registerOwnReplayRows()
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int c = 0; c < 256; ++c) {
        registerEventReplay(0, uint8_t(c), QStringLiteral("status %1").arg(c), playStatusPacket);
        registerEventReplay(1, uint8_t(c), QStringLiteral("information %1").arg(c), playInfoPacket);
    }
    registerEventReplay(2, 254, QStringLiteral("begin"), playDocumentControl);
    registerEventReplay(2, 255, QStringLiteral("end"), playDocumentControl);
    for (uint8_t c : {16, 17, 18, 21, 52, 53})
        registerEventReplay(4, c, QStringLiteral("layer attribute %1").arg(c), playLayerAttr);
    registerStrokeReplayRows();
    registerEditReplayRows();
    registerImageReplayRows();
    registerLayerStructureReplayRows();
    registerSelectionReplayRows();
    registerFigureReplayRows();
    registerColourRangeReplayRows();
    registerSeedFillReplayRows();
    registerTransformReplayRows();
    registerSelectDeleteReplayRow();
    registerTextReplayRows();
    const QString filters = QStringLiteral("no filter replay entry is installed");
    // Gives the reason to 5 groups of 256 codes, 1280 packets in all. No function is registered
    // for them here, so a recording that holds such a packet fails at that step with this text.
    for (uint8_t g : {32, 33, 34, 35, 38})
        for (int c = 0; c < 256; ++c)
            refuseEventReplay(g, uint8_t(c), filters);
}
