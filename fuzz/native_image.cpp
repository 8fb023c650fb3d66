// Fuzz target of the native layered image reader: the bytes are loaded as a `.qzi` file into one
// headless document, reused for every input (loading makes it anew). Nothing may crash, read
// outside its buffers or hang, and a loaded document always has a layer and a mask. The selection
// commands then run on what was opened, as a person goes on with a page: its outline, invert,
// grow and shrink, cut to the paper, move, all, none; none may overflow a sum of the masks'
// places and sides (scripts/fuzz --overflow builds this target with those checks on).
#include "core/mask/mask_manager.h"
#include "document/events/event_manager.h"
#include "document/files/native_image.h"
#include "format/chunk.h"
#include "document/paper/document_init.h"
#include "document/paper/headless_owner.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "fuzz_document.h"

#include <QBuffer>
#include <QtEndian>

#include <cstdlib>
#include <memory>

namespace {

using fuzz_document::check;
using fuzz_document::Doc;

// Documents and layers of the largest sizes cost their memory, not new paths: inputs that ask for
// more than a small size are left out.
bool smallEnough(const uint8_t *data, size_t size)
{
    constexpr int32_t kSide = 256;
    if (size < 56)
        return true;
    const auto i32 = [&](size_t at) { return qFromLittleEndian<int32_t>(data + at); };
    if (i32(8) > kSide || i32(12) > kSide)
        return false;
    for (size_t at = 56; at + 8 + 32 <= size;) {
        const uint32_t len = qFromLittleEndian<uint32_t>(data + at + 4);
        if (qFromLittleEndian<uint32_t>(data + at) == chunkTag("QLYR") &&
            (i32(at + 8 + 24) > kSide || i32(at + 8 + 28) > kSide))
            return false;
        if (qFromLittleEndian<uint32_t>(data + at) == chunkTag("QMSK") && at + 8 + 40 <= size &&
            (i32(at + 8 + 24) > kSide || i32(at + 8 + 28) > kSide))
            return false;
        at += 8 + size_t(len);
    }
    return true;
}

// Whether every mask lies near the paper: commands that make a mask of the union of the paper and
// a selection far off it ask for memory by the size of that union (and are refused, rightly), which
// costs the run its pace and teaches it nothing more.
bool masksNearPaper(const TPaper &paper)
{
    constexpr int32_t kNear = 1024;
    const CMaskMngr &mm = paper.maskMngr();
    for (int32_t i = 0; i < mm.getMaskCount(); ++i) {
        const sPos p = mm.getMask(i)->viewPos;
        if (p.x < -kNear || p.x > kNear || p.y < -kNear || p.y > kNear)
            return false;
    }
    return true;
}

// One selection command on the opened page, as the menu runs it (without undo: the history only
// doubles the work).
void runMaskCommand(TPaper &paper, int which)
{
    const int32_t idx = paper.ActiveLayer();
    // Those that make a mask of the union of the paper and a selection far off it.
    const bool near = masksNearPaper(paper);
    switch (which) {
    case 0:
        (void)createAnts(paper, &paper.m_paperSize);
        break;
    case 1:
        if (near)
            (void)eventSelectInvert(paper, nullptr, idx, false);
        break;
    case 2:
        if (near)
            (void)eventSelectInflate(paper, nullptr, idx, -1, true, false);
        break;
    case 3:
        if (near)
            (void)eventSelectInflate2(paper, nullptr, idx, -1, false, false);
        break;
    case 4:
        if (near)
            (void)eventSelectCutOutside(paper, nullptr, idx, -1, false);
        break;
    case 5:
        (void)eventSelectAll(paper, nullptr, idx, false);
        (void)eventSelectInvert(paper, nullptr, idx, false);
        break;
    case 6:
        (void)eventSelectDelete(paper, nullptr, idx, false);
        break;
    default:
        (void)eventMoveActiveMask(paper, {7, -5}, false);
        break;
    }
}

// Two of the commands, chosen by a byte of the header that the reader passes over (its reserved
// bytes): a run tries every pair in time, while each input costs little more than its reading.
// Whatever they answer, the page keeps a layer and a mask.
void runMaskCommands(TPaper &paper, uint8_t choice)
{
    const CMaskMngr &mm = paper.maskMngr();
    for (int32_t i = 0; i < mm.getMaskCount(); ++i) {
        const CMaskData *md = mm.getMask(i);
        sRect r;
        (void)md->getMaskRect(r);
        (void)md->getMaskEnbRect(r);
        (void)md->getMaskValue(0, 0);
    }
    runMaskCommand(paper, choice & 7);
    if ((choice >> 3 & 7) != (choice & 7))
        runMaskCommand(paper, choice >> 3 & 7);
    check(paper.getLayerCount() >= 1 && mm.getMaskCount() >= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Doc doc;
    if (!smallEnough(data, size))
        return 0;
    TPaper &paper = *doc.paper;
    paper.eventMngr().stopRecording();
    QBuffer buf;
    buf.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buf.open(QIODevice::ReadOnly);
    if (loadNativeImage(buf, QStringLiteral("fuzz.qzi"), paper) == 0) {
        check(paper.getLayerCount() >= 1 && paper.maskMngr().getMaskCount() >= 1);
        runMaskCommands(paper, data[48]);
    }
    doc.empty();
    return 0;
}
