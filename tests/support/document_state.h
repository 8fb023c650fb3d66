// A document's whole state as text, for tests that hold a fast path to the code it replaced:
// the dump of the document, every layer's blocks (memory or not, and the colour of those
// without), a hash of its pixels and of its preview, and a hash of each display row. And the
// whole state an operation that fails must leave as it was (wholeDocumentState).
#pragma once

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_layer_image.h"
#include "document/events/event_manager.h"
#include "document/paper/flow_image.h"
#include "document/paper/headless.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/select_mng.h"
#include "document/undo/undo_manager.h"
#include "document/view/composition.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

inline QString documentPixelState(const TPaper &p)
{
    QString out = dumpPaperState(p);
    for (int32_t l = 0; l <= p.MaxLayer(); ++l) {
        const CLayerData &ld = *p.getLayerData(l);
        if (!ld.imageTC)
            continue;
        const CBlockVMTC &img = *ld.imageTC;
        for (int32_t i = 0; i < img.blockCount(); ++i) {
            const SBlockPack &b = img.blockAt(i);
            out += QStringLiteral("L%1 b%2 %3\n")
                       .arg(l)
                       .arg(i)
                       .arg(b.commit ? QStringLiteral("memory") : QString::number(b.bgCol.all, 16));
        }
        QByteArray px;
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x) {
                const uint32_t v = img.getColor(x, y);
                px.append(reinterpret_cast<const char *>(&v), 4);
            }
        out += QStringLiteral("L%1 pixels %2\n").arg(l).arg(qHash(px), 0, 16);
        QByteArray pv;
        if (const TMTC *prv = ld.previewTC.get())
            for (int32_t y = 0; y < prv->height(); ++y)
                pv.append(reinterpret_cast<const char *>(prv->seek32(0, y)), prv->width() * 4);
        out += QStringLiteral("L%1 preview %2\n").arg(l).arg(qHash(pv), 0, 16);
    }
    const TMTC &vram = p.vram();
    for (int32_t y = 0; y < vram.height(); ++y) {
        const QByteArray row(reinterpret_cast<const char *>(vram.seek32(0, y)), vram.width() * 4);
        out += QStringLiteral("display row %1 %2\n").arg(y).arg(qHash(row), 0, 16);
    }
    return out;
}

namespace document_state {

// A canvas's size and a CRC-32 of its rows, as "WxH crc".
inline QString canvasText(const CDibCore &c, int32_t rowBytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (c.isEnable())
        for (int32_t y = 0; y < c.height(); ++y)
            crc = crc32(crc, static_cast<const Bytef *>(c.seek(0, y)), uInt(rowBytes));
    return QStringLiteral("%1x%2 %3")
        .arg(c.width())
        .arg(c.height())
        .arg(uint32_t(crc), 8, 16, QLatin1Char('0'));
}

inline QString canvasText(const TMTC &c)
{
    return canvasText(c, c.width() * 4);
}

inline QString canvasText(const TChannel &c)
{
    return canvasText(c, c.width());
}

inline uint32_t crcOf(uLong crc, const void *data, size_t bytes)
{
    return uint32_t(crc32(crc, static_cast<const Bytef *>(data), uInt(bytes)));
}

// A block image's size and a CRC-32 of its pixels as they read ("-" for none).
// Its size and a checksum of its pixels, of those inside `within` only when given.
inline QString blockImageText(const CBlockVMTC *img, std::optional<sSize> within = std::nullopt)
{
    if (!img)
        return QStringLiteral("-");
    uLong crc = crc32(0L, Z_NULL, 0);
    const int32_t w = within ? std::min(img->width(), within->x) : img->width();
    const int32_t h = within ? std::min(img->height(), within->y) : img->height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = img->getColor(x, y);
            crc = crcOf(crc, &v, 4);
        }
    return QStringLiteral("%1x%2 %3").arg(img->width()).arg(img->height()).arg(uint32_t(crc), 8, 16,
                                                                                QLatin1Char('0'));
}

// A layer's unique id as the index of the layer that has it (-1: none has): the ids themselves
// run on from document to document.
inline int32_t layerOfId(const TPaper &p, int32_t id)
{
    for (int32_t l = 0; l <= p.MaxLayer(); ++l)
        if (p.getLayerData(l)->uniqueID == id)
            return l;
    return -1;
}

// A record's value as text: sizes, places and flags as they are; what is as large as the running
// numbers of layers and masks (their unique ids, which run on from document to document and from
// a failed attempt to the next) as "#", and so a value with such a number in its upper half (an
// index and an id packed in halves), which reads negative when the number's low half does.
inline QString recordValueText(int32_t v)
{
    return v >= 1000 || v <= -65536 ? QStringLiteral("#") : QString::number(v);
}

// The part of an area record's pixels that lies on its layer (from the record's corner): the
// blocks it copied reach past the layer's edges, and what they hold there is no pixel of the
// layer (a uniform block and a written one with the same pixels differ there).
inline std::optional<sSize> recordInsideLayer(const TPaper &p, const CUndoData &r)
{
    const int32_t l = layerOfId(p, r.layerID);
    const CLayerData *ld = l >= 0 ? p.getLayerData(l) : nullptr;
    if (r.dataType != udDataType::uddtImage || !ld || !ld->imageTC)
        return std::nullopt;
    return sSize{std::max(ld->imageTC->width() - r.pos.x, 0),
                 std::max(ld->imageTC->height() - r.pos.y, 0)};
}

// One undo record: what it restores and a checksum of everything it keeps to do so.
inline QString undoRecordText(const TPaper &p, const CUndoData &r)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crcOf(crc, r.dataBytes.data(), r.dataBytes.size());
    for (const std::vector<uint8_t> &t : r.dataTables)
        crc = crcOf(crc, t.data(), t.size());
    for (const int32_t id : r.dataIds) {
        const int32_t l = layerOfId(p, id);
        crc = crcOf(crc, &l, sizeof l);
    }
    // Not the texts: a default mask title carries a running number that a failed attempt has
    // moved on, as it moves the numbers of layers and masks.
    return QStringLiteral("enable=%1 redo=%2 kind=%3 cmd=%4 at=%5,%6 size=%7x%8 layer=%9 of=%10 "
                          "values=%11,%12,%13,%14 data=%15 image=%16 second=%17")
        .arg(int(r.enable))
        .arg(int(r.bNowRedo))
        .arg(int(r.dataType))
        .arg(int(r.cmdName))
        .arg(r.pos.x)
        .arg(r.pos.y)
        .arg(r.size.x)
        .arg(r.size.y)
        .arg(r.layerIdx)
        .arg(layerOfId(p, r.layerID))
        .arg(recordValueText(r.dataVal0))
        .arg(recordValueText(r.dataVal1))
        .arg(recordValueText(r.dataVal2))
        .arg(recordValueText(r.dataVal3))
        .arg(uint32_t(crc), 8, 16, QLatin1Char('0'))
        .arg(blockImageText(r.image.get(), recordInsideLayer(p, r)))
        .arg(blockImageText(r.dataImage.get()));
}

inline QString undoListText(const TPaper &p, const char *name, const CUndoList &list)
{
    QString out;
    for (int32_t i = 0; i < list.count(); ++i)
        if (const CUndoData *r = list.getAt(i))
            out += QStringLiteral("%1 %2 %3\n")
                       .arg(QLatin1String(name))
                       .arg(i)
                       .arg(undoRecordText(p, *r));
    return out;
}

} // namespace document_state

// Everything of a document that an operation changes and a failed one must leave as it was:
// dumpPaperState (paper size and resolution, layers with their pixels, masks, undo counts), each
// layer's and mask's preview, the display, clipping and work images (sizes and pixels, and what
// the work image holds), the selection channels' size, the zoom caches' sizes, and the event
// stream (lengths, event and undo counts, a checksum of its bytes).
inline std::string wholeDocumentState(TPaper &p)
{
    using document_state::canvasText;
    QString out = dumpPaperState(p);
    for (int32_t l = 0; l <= p.MaxLayer(); ++l)
        if (const TMTC *prv = p.getLayerData(l)->previewTC.get())
            out += QStringLiteral("layer %1 preview %2\n").arg(l).arg(canvasText(*prv));
    const CMaskMngr &mm = p.maskMngr();
    for (int32_t i = 0; i < mm.getMaskCount(); ++i)
        if (const TTC *prv = mm.getMask(i)->previewTC.get())
            out += QStringLiteral("mask %1 preview %2\n").arg(i).arg(canvasText(*prv));
    // The outline's points, not only whether there are any: outlines left over from the
    // selection before are as wrong as none.
    const CAntPoints &ants = mm.getAnts();
    out += QStringLiteral("ants %1 %2 %3 %4 %5\n")
               .arg(int(mm.hasAnts()))
               .arg(ants.xon().getCount())
               .arg(ants.xoff().getCount())
               .arg(ants.yon().getCount())
               .arg(ants.yoff().getCount());
    out += QStringLiteral("display %1\n").arg(canvasText(p.vram()));
    out += QStringLiteral("clipping %1\n").arg(canvasText(p.clipTempTC()));
    if (const TFlowImage *flow = p.getActiveFlow())
        out += QStringLiteral("work %1 of layer %2 (%3) coverage %4\n")
                   .arg(canvasText(flow->image()))
                   .arg(flow->layerIdx())
                   .arg(int(flow->imageType()))
                   .arg(canvasText(flow->alpha()));
    if (p.m_select) {
        out += QStringLiteral("selection channels %1x%2 active=%3\n")
                   .arg(p.m_select->width())
                   .arg(p.m_select->height())
                   .arg(p.m_select->activeSelect());
        for (int32_t i = 0; i < TSelectMng::kSlotCount; ++i)
            if (const TChannel *ch = p.m_select->slotImage(i))
                out += QStringLiteral("selection %1 %2 disabled=%3\n")
                           .arg(i)
                           .arg(canvasText(*ch))
                           .arg(int(p.m_select->SelectDisabled(i)));
    }
    if (const CUndoMngrEx *um = p.undoMngrEx())
        out += document_state::undoListText(p, "undo record", um->getUndoList()) +
               document_state::undoListText(p, "redo record", um->getRedoList());
    if (const IPaperOwner *o = p.owner())
        out += QStringLiteral("modified %1\n").arg(int(o->isModified()));
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
        out += QStringLiteral("zoom cache %1 %2x%3\n")
                   .arg(i)
                   .arg(p.zoomCache(i).width())
                   .arg(p.zoomCache(i).height());
    CEventMngr &ev = p.eventMngr();
    std::vector<uint8_t> bytes(ev.curLength);
    if (!bytes.empty())
        ev.readDataEx(0, bytes.data(), ev.curLength);
    out += QStringLiteral("events length=%1 top=%2 count=%3 undo=%4 redo=%5 status=%6 crc=%7\n")
               .arg(ev.curLength)
               .arg(ev.topEventPos)
               .arg(ev.eventCnt)
               .arg(ev.getUndoCnt())
               .arg(ev.getRedoCnt())
               .arg(int(ev.curStatus))
               .arg(uint32_t(crc32(0L, bytes.data(), uInt(bytes.size()))), 8, 16, QLatin1Char('0'));
    return out.toStdString();
}

// Two states line by line: the first line that differs is the failure.
inline void expectSameState(const QString &got, const QString &want)
{
    if (got == want)
        return;
    const QStringList a = got.split('\n'), b = want.split('\n');
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        ASSERT_EQ(a[i].toStdString(), b[i].toStdString()) << "line " << i;
    ASSERT_EQ(a.size(), b.size());
}

// Whether the work image holds the pixels of the layer it is bound to, as it must between
// operations: a stroke or a fill on that layer takes them from it without loading it again.
// Empty when it does.
inline std::string staleWorkImage(TPaper &paper, TFlowImage &flow)
{
    const CLayerData *ld = paper.getLayerData(flow.layerIdx());
    if (!ld || flow.imageType() != eFlowImageType::fitActiveLayer)
        return {};
    const CBlockVMTC &img = *ld->imageTC;
    const TMTC &w = flow.image();
    for (int32_t y = 0; y < std::min(img.height(), w.height()); ++y)
        for (int32_t x = 0; x < std::min(img.width(), w.width()); ++x)
            if (img.getColor(x, y) != w.getColor(x, y)) {
                std::ostringstream s;
                s << "work image of layer " << flow.layerIdx() << ", pixel (" << x << ", " << y
                  << "): " << std::hex << w.getColor(x, y) << ", the layer " << img.getColor(x, y);
                return s.str();
            }
    // The coverage channel is clear between steps: a stroke or fill adds to what it holds.
    const TChannel &a = flow.alpha();
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (*a.seek8(x, y) != 0) {
                std::ostringstream s;
                s << "coverage of the work image, pixel (" << x << ", " << y
                  << "): " << int(*a.seek8(x, y));
                return s.str();
            }
    return {};
}

// The display image's first pixel that a full composition changes: an undo or a redo refreshes
// what it changed, and the window shows the display image as it is. Empty when it is current.
inline std::string staleDisplay(TPaper &paper)
{
    const TMTC &vram = paper.vram();
    std::vector<uint32_t> shown;
    for (int32_t y = 0; y < vram.height(); ++y)
        shown.insert(shown.end(), reinterpret_cast<const uint32_t *>(vram.seek32(0, y)),
                     reinterpret_cast<const uint32_t *>(vram.seek32(0, y)) + vram.width());
    UpdateVRAM(paper, true, true);
    for (int32_t y = 0; y < vram.height(); ++y)
        for (int32_t x = 0; x < vram.width(); ++x)
            if (const uint32_t now = vram.seek32(x, y)->all,
                was = shown[size_t(y) * size_t(vram.width()) + size_t(x)];
                now != was) {
                std::ostringstream s;
                s << "display pixel (" << x << ", " << y << ") " << std::hex << was
                  << " left stale, composed " << now;
                return s.str();
            }
    return {};
}
