// Fuzz target of the event player: arbitrary stream bytes are played into a small headless
// document with every registered row, step by step, until the stream ends, a step fails or a
// step bound is reached. Nothing may crash, read outside its packet or hang.
#include "document/events/event_manager.h"
#include "document/paper/document_init.h"
#include "document/paper/flow_image.h"
#include "document/paper/headless.h"
#include "document/paper/flow_image.h"
#include "document/paper/headless_owner.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "core/mask/mask_manager.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "paint/presets/pen_presets.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "paint/stroke/stroke.h"
#include "paint/tone/tone_manager.h"

#include "core/base/memory_ops.h"
#include "core/tiles/block_image.h"
#include "core/tiles/block_pool.h"
#include "core/tiles/work_threads.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each input may commit this many image blocks; later commits fail as when memory runs out. Every
// operation must survive that, and a stream that grows the paper or a layer stays cheap.
constexpr int kCommitsPerInput = 512;

int &commitsLeft()
{
    static int n = kCommitsPerInput;
    return n;
}

bool budgetAlloc(MemPtr &p, size_t size)
{
    if (commitsLeft() <= 0)
        return false;
    --commitsLeft();
    return tryGetMem(p, size);
}

struct App
{
    App()
    {
        SPaperAppHooks h;
        h.mainStroke = [this] { return &stroke; };
        h.mainPenRender = [this] { return &render4; };
        h.mainPenRender5 = [this] { return &render5; };
        h.selectedPenShape = [this] { return &nib; };
        h.mainToneMngrFor = [this](const TPaper *p) -> CToneMngr * {
            if (p && p->isEventPlaying())
                return p->eventMngr().playToneMngr.get();
            return &tones;
        };
        installPaperAppHooks(h);
        initialiseDocument();
        setBlockAllocator(&budgetAlloc);
        // Released image blocks go straight back to the allocator. Kept in the pool, every input
        // that painted more blocks than any before it would end holding them, and the fuzzer
        // would search the heap for leaks after each one.
        setBlockPoolLimit(0);
        // One work thread: the pictures are tiny, and waking threads for them costs more than
        // it saves (each woken thread also spins a while for more work).
        setWorkThreads(1);
    }
    TStroke stroke{5};
    CPenRender render4{&stroke};
    CPenRender5 render5{&stroke};
    CPenShapeObj nib;
    CToneMngr tones;
};

} // namespace

// Two documents serve every input (making one per input would cost more than playing): a start of
// two layers, and an empty one for streams that make their own canvas. After an input that changed
// the layer list or the paper, the document is made a valid start again.
struct Doc
{
    explicit Doc(bool blank) : m_blank(blank)
    {
        paper = TPaper::Create(&owner);
        if (!paper)
            std::abort();
        owner.attach(*paper);
        if (!startPaintModeQZ5(*paper) || !reset())
            std::abort();
    }
    bool reset()
    {
        // A fresh mask list: masks added by one input would slow every later one.
        paper->swapMaskMngr(std::make_unique<CMaskMngr>(paper.get(), 16));
        paper->bVisMask = paper->bEnbMask = false;
        paper->layerMngr().deleteAll();
        paper->layerMngr().setTotalNum(0);
        if (m_blank) {
            paper->m_ready = false;
            return true;
        }
        if (!setupHeadlessPaper(*paper, {24, 16}, 0xFFFFFF, 2))
            return false;
        // A layer larger than the paper grew the work image: give that memory back.
        owner.flow()->changeSize(true);
        return true;
    }
    // The input left the document as a start should be.
    bool intact()
    {
        const CMaskMngr &mm = paper->maskMngr();
        if (mm.getMaskCount() != 1 || CMaskData::hasMask(mm.getMask(0)))
            return false;
        if (m_blank)
            return paper->getLayerCount() == 0;
        return paper->getLayerCount() == 2 && paper->m_paperSize == sSize{24, 16} &&
               paper->getLayerData(0)->imageTC->FPSZ() == sSize{24, 16} &&
               paper->getLayerData(1)->imageTC->FPSZ() == sSize{24, 16} &&
               owner.flow()->image().FPSZ() == sSize{24, 16};
    }
    CHeadlessPaperOwner owner;
    std::unique_ptr<TPaper> paper;
    bool m_blank;
};

// Walks the stream loaded into ev: whether it creates a canvas, and the sides of the canvases
// and layers it creates, resizes, crops, resamples, zooms or moves to, kept below 32 in bytes (the copy of the
// input played). Every layer operation recomposes the canvas over all layers: a side up to the
// 10000 the rows accept would spend most of the run on a few inputs; the unit tests cover the
// large sides and the refusals.
bool walkCreations(const CEventMngr &ev, std::vector<uint8_t> &bytes)
{
    bool creates = false;
    auto smallSide = [&](uint32_t ofs) {
        if (ofs + 4 > bytes.size())
            return;
        bytes[ofs] &= 0x1F;
        std::memset(bytes.data() + ofs + 1, 0, 3);
    };
    // A move grows its layer by the offset: kept within -128..127.
    auto smallOffset = [&](uint32_t ofs) {
        if (ofs + 4 > bytes.size())
            return;
        const int32_t v = int8_t(bytes[ofs]);
        std::memcpy(bytes.data() + ofs, &v, 4);
    };
    ev.walkPackets(0, ev.topEventPos, [&](const SEventPacketInfo &pk) {
        const uint32_t body = pk.pos + 2;
        if (pk.hdr.group == 2 && (pk.hdr.code == 0 || pk.hdr.code == 8)) {
            creates = true;
            for (uint32_t k = 0; k < 4; ++k)
                smallSide(body + 4 * k);
        } else if (pk.hdr.group == 4 &&
                   (pk.hdr.code == 0 || pk.hdr.code == 11 || pk.hdr.code == 14)) {
            smallSide(body + 2);
            smallSide(body + 6);
        } else if (pk.hdr.group == 2 &&
                   (pk.hdr.code == 2 || pk.hdr.code == 3 || pk.hdr.code == 9 ||
                    pk.hdr.code == 12)) {
            smallSide(body + 2); // canvas size and resolution: w, h after two bytes
            smallSide(body + 6);
        } else if (pk.hdr.group == 2 && (pk.hdr.code == 6 || pk.hdr.code == 11)) {
            const uint32_t box = body + (pk.hdr.code == 6 ? 2 : 4); // crop: the box's w, h
            smallSide(box + 8);
            smallSide(box + 12);
        } else if ((pk.hdr.group == 4 &&
                    (pk.hdr.code == 6 || pk.hdr.code == 7 || pk.hdr.code == 12 ||
                     pk.hdr.code == 13 || pk.hdr.code == 66 || pk.hdr.code == 67)) ||
                   (pk.hdr.group == 5 && (pk.hdr.code == 9 || pk.hdr.code == 10))) {
            smallOffset(body + 4); // moves: the offset after the index and a word
            smallOffset(body + 8);
        } else if (pk.hdr.group == 4 && (pk.hdr.code == 39 || pk.hdr.code == 41)) {
            smallSide(body + 4); // layer zoom: w, h after the index and a word
            smallSide(body + 8);
        }
        return true;
    });
    return creates;
}

namespace {
bool startBegun = false;
bool blankBegun = false;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static App app;
    static Doc start(false);
    static Doc blank(true);
    if (size > 65536)
        return 0;
    commitsLeft() = kCommitsPerInput;
    // The stream is loaded into the start's recorder to be walked, then into the chosen one.
    Doc *chosen = &start;
    std::vector<uint8_t> bytes(data, data + size);
    {
        CEventMngr &probe = start.paper->eventMngr();
        if (probe.restart() && probe.writeDataEx(data, uint32_t(size)) == size) {
            probe.setupPlayPos(uint32_t(size), 1);
            if (walkCreations(probe, bytes))
                chosen = &blank;
        }
    }
    Doc &doc = *chosen;
    CEventMngr &ev = doc.paper->eventMngr();
    if (ev.restart() && ev.writeDataEx(bytes.data(), uint32_t(size)) == size) {
        ev.setupPlayPos(uint32_t(size), 1);
        doc.owner.eventPlaying = true;
        setCurrentDrawWindow(&doc.owner);
        // The replay objects are made once (making them is most of the cost of an input); later
        // inputs start over on them as a replay continued after a load would.
        bool &begun = chosen == &start ? startBegun : blankBegun;
        bool ready = true;
        if (!begun) {
            ready = begun = ev.beginPlaying(false) == eEvStartStat::ersOK;
        } else {
            ev.mapToneObj.removeAll();
            ev.mapPenShapeObj.removeAll();
            ev.playPenShapeList.clear();
            ev.evEnbStat.clear();
            ev.evEnbStat.add(enbPlaying);
            ev.curStatus = eEvStat::esPlaying;
        }
        if (ready) {
            for (int step = 0; step < 256; ++step) {
                if (ev.playTopPos >= ev.topEventPos && !ev.evEnbStat.has(enbPlayStroke))
                    break;
                const eEvPlayStat r = ev.playEventSingle();
                if (r == eEvPlayStat::epsError || r == eEvPlayStat::epsEnd)
                    break;
            }
        }
        ev.playStrokeToEnd();
        ev.playError.clear();
        setCurrentDrawWindow(nullptr);
        doc.owner.eventPlaying = false;
    }
    // The start is made again, with a budget of its own, after every input: an input that ends
    // holding more allocations than it freed (pixels it painted, masks it added) makes the fuzzer
    // run it again and search the whole heap for leaks, which took most of the run; and each
    // input then starts from the same document.
    commitsLeft() = kCommitsPerInput;
    if (!doc.reset() || !doc.intact())
        std::abort();
    return 0;
}
