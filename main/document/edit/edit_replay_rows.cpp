// The replay rows of the document's creation, the layer-list operations and the layer attributes
// that need an operation: each checks its operands against the document and calls the operation
// with undo off. The status operations of the canvas colour and the active layer are installed
// here too.
#include "document/edit/edit_ops.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_packets.h"
#include "document/events/event_replay.h"
#include "document/files/new_document.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"

#include <QStringDecoder>

#include <cstring>

namespace {

constexpr uint8_t kModeCount = uint8_t(TLayerMode::LM_MAX_NUM);

// The name after a fixed part of size fixed: len bytes, UTF-16 (wide) or Shift_JIS, cut at its
// terminator. False when the name does not lie inside the body.
bool readName(std::span<const uint8_t> body, size_t fixed, size_t len, bool wide, QString &name)
{
    if (fixed > body.size() || len > body.size() - fixed || (wide && len % 2 != 0))
        return false;
    const uint8_t *p = body.data() + fixed;
    if (wide) {
        QString s(qsizetype(len / 2), Qt::Uninitialized);
        std::memcpy(s.data(), p, len);
        name = s;
    } else {
        QStringDecoder dec("Shift_JIS");
        name = dec(QByteArrayView(reinterpret_cast<const char *>(p), qsizetype(len)));
    }
    if (const qsizetype end = name.indexOf(QChar(0)); end >= 0)
        name.truncate(end);
    return true;
}

bool sideOk(int32_t v)
{
    return v >= 1 && v <= kMaxPaperSide;
}

// What every row that changed the layer list asks of the window after the step.
bool layersChanged(CEventMngr &mngr, bool ok)
{
    if (ok)
        mngr.playUpdt |= updtRefresh | updtLayerWin;
    return ok;
}

bool playCreation(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    // A creation only starts a document: one that has layers is not made again.
    if (paper.getLayerCount() > 0)
        return false;
    SEvCanvasCreate2 c{};
    bool ctp = false;
    bool ltp = true;
    if (code == 0) {
        // The older creation packet carries no flags: a document of no resolution whose canvas
        // colour shows through a transparent first layer, as the player's blank start makes it.
        SEvCanvasCreate old;
        if (!readEventRecord(body, old))
            return false;
        c.pw = old.pw;
        c.ph = old.ph;
        c.lw = old.lw;
        c.lh = old.lh;
        c.dpi = 0;
    } else {
        if (!readEventRecord(body, c))
            return false;
        ctp = canvasFlagSet(c.ctp);
        ltp = canvasFlagSet(c.ltp);
    }
    if (!sideOk(c.pw) || !sideOk(c.ph) || !sideOk(c.lw) || !sideOk(c.lh) || c.dpi < 0)
        return false;
    if (!eventEditCreate(paper, paper.m_filename, nullptr, c.pw, c.ph, c.lw, c.lh, c.dpi, ctp,
                         ltp)) {
        // The sizes were sound: the canvas, its first layer or their packets could not be had.
        mngr.playError = literalText(kPlayOutOfMemory);
        return false;
    }
    mngr.playUpdt |= kDocumentPacketUpdt | updtLayerWin | updtSize;
    return true;
}

bool playPaperColor(CEventMngr &mngr, TPaper &paper, uint8_t, std::span<const uint8_t> body)
{
    SEvCanvasColor c;
    if (!readEventRecord(body, c) || !EventEditPC(paper, c.color, false))
        return false;
    mngr.playUpdt |= kDocumentPacketUpdt;
    return true;
}

// 2/24-26: the visibility of all layers. A show or hide that finds nothing to do (a version-36
// stream's older rule) plays as nothing, as it did when it was recorded.
bool playGlobalVis(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvIdxPair p;
    if (!readEventRecord(body, p) || !paper.getLayerData(p.idx0))
        return false;
    if (code == 24)
        eventLayerVisAll(paper, p.idx0, p.idx1 != 0, false);
    else if (code == 25)
        eventLayerVisOnly(paper, p.idx0, false);
    else
        eventLayerVisFlip(paper, p.idx0, false);
    mngr.playUpdt |= kDocumentPacketUpdt;
    return layersChanged(mngr, true);
}

// A new layer of 4/0, 4/11 or 4/14 is active: flag 2 gives its alpha protection and the play
// stroke's, as a target status would. The recorded target layer is not made active first when
// another one is: the add puts the layer at the index the packet carries, takes its group from
// its neighbours and ends by making it active, so which layer was active before leaves no trace.
bool newLayerMade(CEventMngr &mngr, TPaper &paper, uint16_t flags, bool ok)
{
    if (!ok)
        return false;
    const bool prot = (flags & 2) != 0;
    if (CLayerData *ld = paper.getActiveLayerData())
        ld->maskProtected = prot;
    if (mngr.playStroke)
        mngr.playStroke->m_bProtectMask = prot;
    return layersChanged(mngr, true);
}

bool playLayerCreate(CEventMngr &mngr, TPaper &paper, uint8_t, std::span<const uint8_t> body)
{
    SEvLayerCreate c;
    if (!readEventRecord(body, c) || !sideOk(c.w) || !sideOk(c.h) || c.lm >= kModeCount)
        return false;
    return newLayerMade(mngr, paper, c.flags,
                        eventLayerAdd(paper, nullptr, c.idx, c.w, c.h, TLayerMode(c.lm), c.trn,
                                      (c.flags & 1) != 0, false));
}

bool playLayerCreateEx(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvLayerCreateEx c;
    QString name;
    if (!readEventRecord(body, c) || !sideOk(c.w) || !sideOk(c.h) || c.lm >= kModeCount ||
        !readName(body, sizeof c, c.nameLen, code == 14, name))
        return false;
    return newLayerMade(mngr, paper, c.flags,
                        eventLayerAddEx(paper, nullptr, c.idx, c.w, c.h, TLayerMode(c.lm), c.trn,
                                        c.col, name, (c.flags & 1) != 0, false));
}

bool playLayerCmd(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvIdxPair p;
    if (!readEventRecord(body, p) || !paper.getLayerData(p.idx0))
        return false;
    switch (code) {
    case 1:
        return layersChanged(mngr, EventLayerDelete(paper, nullptr, p.idx0, false));
    case 2:
        return layersChanged(mngr, EventLayerClear(paper, nullptr, p.idx0, false));
    case 3:
        return layersChanged(mngr, eventLayerCopy(paper, nullptr, p.idx0, false));
    case 4:
        return layersChanged(mngr, EventLayerInsert(paper, nullptr, p.idx0, p.idx1, false));
    case 24:
        return layersChanged(mngr, eventLayerMaskFill(paper, nullptr, p.idx0, p.idx1, false));
    case 25:
        return layersChanged(mngr, eventLayerMaskNega(paper, nullptr, p.idx0, false));
    default:
        return false;
    }
}

bool playLayerName(CEventMngr &mngr, TPaper &paper, uint8_t code, std::span<const uint8_t> body)
{
    SEvNameHead h;
    QString name;
    if (!readEventRecord(body, h) || !readName(body, sizeof h, h.len, code == 26, name))
        return false;
    return layersChanged(mngr, eventLayerName(paper, nullptr, h.idx, name, false));
}

// 4/20: the attributes the packet carries, as every attribute packet writes them, then the alpha
// protection. The packet names the layer as it was after the change, so the attributes agree
// with the layer and the picture stays; where they do not, the picture is composed again, or the
// view would show the layer as it was until something else recomposed it.
bool playMaskProtected(CEventMngr &mngr, TPaper &paper, uint8_t, std::span<const uint8_t> body)
{
    SEvLayerAttr a;
    bool changed = false;
    if (!readEventRecord(body, a) || !writeLayerAttributes(paper, a, changed))
        return false;
    if (!eventLayerMaskProtected(paper, a.idx, (a.flags & 2) ? 1 : 0, false))
        return false;
    if (changed) {
        UpdateVRAM(paper, false, true);
        PreviewRefresh(paper, false, a.idx);
    }
    return layersChanged(mngr, true);
}

bool playGroupVisible(CEventMngr &mngr, TPaper &paper, uint8_t, std::span<const uint8_t> body)
{
    SEvIdxData d;
    if (!readEventRecord(body, d))
        return false;
    const int32_t cnt = int32_t(d.d1 >> 16);
    return layersChanged(mngr,
                         eventLayerGroupVisible(paper, d.idx, cnt, (d.d1 & 0xFFFF) != 0, false));
}

} // namespace

void registerEditReplayRows()
{
    for (uint8_t c : {0, 8})
        registerEventReplay(2, c, QStringLiteral("canvas creation %1").arg(c), playCreation);
    registerEventReplay(2, 1, QStringLiteral("canvas colour"), playPaperColor);
    for (uint8_t c : {24, 25, 26})
        registerEventReplay(2, c, QStringLiteral("all layers' visibility %1").arg(c),
                            playGlobalVis);
    registerEventReplay(4, 0, QStringLiteral("layer add"), playLayerCreate);
    for (uint8_t c : {11, 14})
        registerEventReplay(4, c, QStringLiteral("layer add filled %1").arg(c), playLayerCreateEx);
    for (uint8_t c : {1, 2, 3, 4, 24, 25})
        registerEventReplay(4, c, QStringLiteral("layer command %1").arg(c), playLayerCmd);
    for (uint8_t c : {19, 26})
        registerEventReplay(4, c, QStringLiteral("layer name %1").arg(c), playLayerName);
    registerEventReplay(4, 20, QStringLiteral("layer protection"), playMaskProtected);
    registerEventReplay(5, 16, QStringLiteral("group visibility"), playGroupVisible);

    SEvReplayOps &ops = eventReplayOps();
    ops.editPC = [](TPaper &paper, uint32_t color) { return EventEditPC(paper, color, false); };
    ops.layerActive = [](TPaper &paper, int32_t layer) {
        return EventLayerActive(paper, nullptr, layer);
    };
}
