// Random sessions short of memory: a random session (random_session.h) played on a page large
// enough that the image packet of a paste needs segments of the recording the stream does not
// have yet, some of its steps run with allocation failing (allocation_failure.h: the heap, malloc
// and the block allocator alike), once at one allocation or from that one on to the step's end.
// Which steps run short, how, and at which of their allocations comes from each step's own seed,
// so that a session shrinks as any other.
//
// Beside the live document runs a twin that never runs short: each step is first made on the
// twin from the same state (the dry run, which also counts the step's allocations), then on the
// live document with its failure armed. After every step that met a failure:
// - the live document is in the state before the step, in the state the twin reached, or in a
//   third end the operation names (the change made with its undo record lost, or with what is only
//   drawn from the document left for later; a copy refused with the clipboard left empty; a free
//   transform refused and cancelled, its drawing made afresh; a stroke, a fill or a figure refused
//   with the work image loaded with its layer), never in a mix; the work image
//   holds what it says it holds;
// - when the step was not done, exactly one memory warning was noted (or the low-memory question
//   was asked), and no warning was shown while allocation was failing;
// - the recorder records on.
// A step whose live end is not the twin's has the twin made again by the steps as they ended
// live, without failure; every following step must then give on the live document what it gives
// on the twin. At the session's end the recording is checked as for every session (replayed
// every way, in render mode, saved with the document and opened again).
//
// The test programs that use this link allocation_failure.cpp.
#pragma once

#include "core/mask/mask_manager.h"
#include "document/edit/edit_ops.h"
#include "document/paper/layer_data.h"
#include "document/selection/selection_ops.h"
#include "document/view/composition.h"
#include "paint/tone/pattern_tiles.h"
#include "platform/desktop/messages.h"
#include "support/allocation_failure.h"
#include "support/allocation_sweep.h"
#include "support/fixed_clock.h"
#include "support/random_session.h"
#include "support/state_ends.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace random_session {

// The sizes of a session short of memory: pages whose whole layer is more than a segment of the
// recording (65536 bytes is 128 x 128 pixels), pictures pasted that size.
inline SSessionSizes shortSessionSizes()
{
    return {.pageMin = 136, .pageMax = 200, .maxSide = 220, .maxBrush = 24, .maxPoints = 24};
}

// How a step runs short, from its seed: one step in two; of those, one in three from the failing
// allocation to the step's end; the failing allocation at a fraction of those the step makes.
struct SShortRun
{
    bool shortRun = false;
    allocation_failure::eFailMode mode = allocation_failure::eFailMode::once;
    uint32_t at = 0; // of 2^32
};

inline SShortRun shortRunOf(const SOp &op)
{
    std::mt19937 rng(op.seed ^ 0x9E3779B9u);
    SShortRun r;
    r.shortRun = rng() % 2 == 0;
    r.mode = rng() % 3 == 0 ? allocation_failure::eFailMode::fromThenOn
                            : allocation_failure::eFailMode::once;
    r.at = uint32_t(rng());
    return r;
}

// Where a step that met its failure left the live document.
enum class eShortEnd : uint8_t
{
    after,       // as the twin: done (or nothing to do)
    before,      // as it was: not done
    undoLost,    // done, the undo manager's records lost
    historyLost, // done, the undo manager's and the recorder's history lost
    drawingLate, // done, what is only drawn left for later
    clipboardLost, // a copy refused, the clipboard left empty
    workFitted,    // a stroke refused, the work image fitted to its layer
    cancelled,     // a free transform refused, then cancelled: its drawing made afresh
    workLoaded,    // a fill or a figure refused, the work image loaded with its layer
};

inline const char *shortEndName(eShortEnd e)
{
    static const char *const names[] = {"done",
                                        "not done",
                                        "done, its undo record lost",
                                        "done, the history lost",
                                        "done, drawing left for later",
                                        "refused, the clipboard left empty",
                                        "refused, the work image fitted to its layer",
                                        "refused, the transform cancelled",
                                        "refused, the work image loaded with its layer"};
    return names[int(e)];
}

namespace detail {

// A document of a short session, with what it last put on the clipboard and the numbers its
// next layer, mask, nib and tone pattern take: the recording names them by their numbers, so the
// twin numbers its own as the live document does.
struct SIds
{
    int32_t layer = 0, mask = 0, nib = 0, pattern = 0;

    // Puts these in force; answers those that were.
    SIds put() const
    {
        return {resetLayerUniqueID(layer), resetMaskUniqueID(mask), resetPenShapeIdCounter(nib),
                resetPatternIdCounter(pattern)};
    }
};

struct SShortDoc
{
    std::unique_ptr<CHeadlessPaperApp> app; // the tool windows' objects it paints with
    std::unique_ptr<HeadlessDocument> doc;
    SClipboardRecord clip;
    SIds ids;
    TPaper &paper() { return *doc->paper; }
};

// The tool windows' objects of app as the document's application hooks (as its constructor
// installs them).
inline SPaperAppHooks appHooksOf(CHeadlessPaperApp &app)
{
    SPaperAppHooks h;
    h.mainStroke = [&app] { return &app.stroke; };
    h.mainPenRender = [&app] { return &app.render4; };
    h.mainPenRender5 = [&app] { return &app.render5; };
    h.selectedPenShape = [&app] { return &app.nib; };
    h.selectedColorSlotGroup = [&app] { return &app.colors; };
    h.mainToneMngrFor = [&app](const TPaper *p) -> CToneMngr * {
        if (p && p->isEventPlaying())
            return p->eventMngr().playToneMngr.get();
        return &app.tones;
    };
    h.mainGradMngr = [&app] { return &app.grads; };
    return h;
}

// The document's numbering and tool objects in force while it lives.
class CIdScope
{
  public:
    explicit CIdScope(SShortDoc &d)
        : m_doc(d), m_ids(d.ids.put()), m_hooks(installPaperAppHooks(appHooksOf(*d.app)))
    {
    }
    ~CIdScope()
    {
        m_doc.ids = m_ids.put();
        installPaperAppHooks(m_hooks);
    }
    CIdScope(const CIdScope &) = delete;
    CIdScope &operator=(const CIdScope &) = delete;

  private:
    SShortDoc &m_doc;
    SIds m_ids;
    SPaperAppHooks m_hooks;
};

// The recording as it replays: its packets without the status values and object definitions
// that repeat the ones in force. A value the recorder could not keep a copy of for want of memory
// counts as not recorded and is written again the next time (replaying the same), so a session
// that ran short records more bytes than its twin for the same document. Its event counts, the
// bytes of an event left open, then the number of packets kept and a checksum of them.
inline std::string recordingAsReplayed(const TPaper &p)
{
    const CEventMngr &ev = p.eventMngr();
    const std::vector<uint8_t> bytes = recordedBytes(ev, ev.curLength);
    std::map<uint8_t, std::vector<uint8_t>> inForce;      // status code -> last value
    std::set<std::vector<uint8_t>> defined;               // object definitions, whole
    uLong crc = crc32(0L, nullptr, 0);
    uint32_t kept = 0;
    ev.walkPackets(0, ev.curLength, [&](const SEventPacketInfo &k) {
        const auto at = bytes.begin() + std::ptrdiff_t(k.pos);
        const std::vector<uint8_t> packet(at, at + 2 + std::ptrdiff_t(k.bodyLen));
        if (k.hdr.group == 0) {
            const uint8_t c = k.hdr.code;
            if (c == 36 || c == 44 || c == 74) {
                if (!defined.insert(packet).second)
                    return true;
            } else if (auto [it, fresh] = inForce.try_emplace(c, packet); !fresh) {
                if (it->second == packet)
                    return true;
                it->second = packet;
            }
        }
        crc = crc32(crc, packet.data(), uInt(packet.size()));
        ++kept;
        return true;
    });
    std::ostringstream o;
    // An event left open (packets past the last complete one) shows as its bytes.
    o << "events count=" << ev.eventCnt << " undo=" << ev.getUndoCnt()
      << " redo=" << ev.getRedoCnt() << " status=" << int(ev.curStatus)
      << " open=" << (ev.curLength - ev.topEventPos) << " packets=" << kept << " crc=" << std::hex
      << crc;
    return o.str();
}

// The whole state (wholeDocumentState), whether the work image holds what it says it holds, and
// the clipboard; the recording as it replays.
inline std::string shortState(SShortDoc &d)
{
    // The clipping image is scratch, drawn afresh by each composition that needs it: what it holds
    // between steps is whatever the last one left (memory never written, after the first).
    static const std::regex clipping("^(clipping \\d+x\\d+) [0-9a-f]{8}", std::regex::multiline);
    // The paint level is the brush chosen last, which the tool setup of a step that was not done
    // still chose (as the person did).
    static const std::regex level(" draw=\\d+ level=\\d+/\\d+");
    // The work image is a copy of its layer for the next stroke: one that says it holds the layer
    // holds its pixels and a clear coverage (the line added below), and one that holds none is
    // loaded afresh by the next step that paints. Its pixels, coverage and whether it holds the
    // layer tell nothing more (a stroke that did not end leaves it holding none).
    static const std::regex work("^(work \\d+x\\d+) [0-9a-f]{8} (of layer -?\\d+) \\(\\d\\) "
                                 "coverage (\\d+x\\d+) [0-9a-f]{8}",
                                 std::regex::multiline);
    std::string s = std::regex_replace(
        std::regex_replace(std::regex_replace(wholeDocumentState(d.paper()), clipping, "$1"),
                           level, ""),
        work, "$1 $2 coverage $3");
    // A dithering layer draws other noise each time the display is composed whole or in other
    // parts (displayIsNoise): a step that shows the page again from its layers, as a withdrawn
    // stroke does, shows the same picture in other noise.
    static const std::regex display("^(display \\d+x\\d+) [0-9a-f]{8}", std::regex::multiline);
    if (displayIsNoise(d.paper()))
        s = std::regex_replace(s, display, "$1");
    static const std::regex events("^events .*$", std::regex::multiline);
    s = std::regex_replace(s, events, recordingAsReplayed(d.paper()));
    const std::string stale = staleWorkImage(d.paper(), d.doc->flow());
    s += "work image " + (stale.empty() ? std::string("sound") : stale) + "\n";
    return s + "clipboard " + d.clip.text() + "\n";
}

// The drawing the window makes again when it next shows the document: the display composed, every
// preview drawn, the work image loaded with the active layer (with the document's own tools).
inline void redrawAll(SShortDoc &d)
{
    const CIdScope ids(d);
    TPaper &p = d.paper();
    TFlowImage &flow = d.doc->flow();
    UpdateVRAM(p, true, true);
    for (int32_t i = 0; i < p.getLayerCount(); ++i)
        p.getLayerData(i)->updatePreview();
    p.maskMngr().updatePreviewAll();
    p.setFlow(flow, p.ActiveLayer(), true);
}

// The ants made again from the selection, as a free transform's cancel makes them.
inline void makeAntsAgain(SShortDoc &d)
{
    const CIdScope ids(d);
    TPaper &p = d.paper();
    updateAnts(p, p.bEnbMask, p.bVisMask);
}

// Where two recordings part, when they do.
inline std::string recordingsPart(const TPaper &a, const TPaper &b)
{
    const CEventMngr &ea = a.eventMngr(), &eb = b.eventMngr();
    const std::vector<uint8_t> ba = recordedBytes(ea, ea.curLength), bb = recordedBytes(eb, eb.curLength);
    const auto [ia, ib] = std::mismatch(ba.begin(), ba.end(), bb.begin(), bb.end());
    if (ia == ba.end() && ib == bb.end())
        return {};
    std::ostringstream o;
    o << "\n  the recordings part at byte " << (ia - ba.begin()) << " of " << ba.size() << " and "
      << bb.size() << std::hex;
    for (auto p = ia; p != ba.end() && p - ia < 16; ++p)
        o << (p == ia ? ": " : " ") << int(*p);
    o << " /";
    for (auto p = ib; p != bb.end() && p - ib < 16; ++p)
        o << " " << int(*p);
    return o.str();
}

// The third end a failed step left, given the states before, found and of the twin.
inline std::optional<eShortEnd> thirdEnd(Family family, const std::string &before,
                                         const std::string &now, const std::string &after)
{
    using namespace state_ends;
    if (now == before)
        return std::nullopt;
    const std::string doc = withoutDrawing(now);
    if (now == withUndoCleared(after, false))
        return eShortEnd::undoLost;
    if (now == withUndoCleared(after, true))
        return eShortEnd::historyLost;
    if (doc == withoutDrawing(after))
        return eShortEnd::drawingLate;
    if (doc == withoutDrawing(withUndoCleared(after, false)))
        return eShortEnd::undoLost;
    if (doc == withoutDrawing(withUndoCleared(after, true)))
        return eShortEnd::historyLost;
    // The clipboard line is the last: a copy leaves the document as it was, and one refused
    // leaves the clipboard empty (neither the earlier copy nor a part of this one).
    if (family == Family::Clipboard) {
        const auto cut = [](const std::string &s) { return s.substr(0, s.rfind("clipboard ")); };
        if (cut(now) == cut(before) && now.substr(cut(now).size()) == "clipboard empty\n")
            return eShortEnd::clipboardLost;
    }
    // A stroke fits the work image to its layer's size before it paints (its dabs clip at the
    // image's edge), dropping the image it had: one withdrawn after that leaves the image of the
    // new size, holding no layer, and the next step that paints loads it again. Growing the old
    // image back would ask for memory in the middle of the shortage. The twin made again reaches
    // this end by the same fit, so a work image of any other size fails the next step.
    if (family == Family::Stroke4 || family == Family::Stroke5 ||
        family == Family::StrokeOldest) {
        static const std::regex work("^work \\d+x\\d+ of layer -?\\d+ coverage \\d+x\\d+$",
                                     std::regex::multiline);
        std::smatch line;
        if (std::regex_search(now, line, work) &&
            std::regex_replace(before, work, line.str(0)) == now)
            return eShortEnd::workFitted;
    }
    // A fill or a figure loads its layer into the work image before it paints (a seed fill fits
    // the image to it): one refused after that leaves the image holding that layer, or none.
    if ((family == Family::Fill || family == Family::Figure) &&
        state_ends::workOnActiveLayer(now) && state_ends::withWorkOf(before, now) == now)
        return eShortEnd::workLoaded;
    return std::nullopt;
}

// What a free transform's cancel draws: the thumbnail of the layer it lifted (over the whole
// layer), the ants of the selection it restores, the display under the layer.
inline bool drawnByTransformCancel(const std::string &line)
{
    static const std::regex drawn("^(layer \\d+ preview |ants |display )");
    return std::regex_search(line, drawn);
}

// Whether a state is the state before but for what a free transform's cancel draws, each such
// line as before or as drawn afresh from the document (fresh: the state with every thumbnail and
// the display drawn again and the ants made again). A free transform refused for memory stays
// pending until the person cancels it, and the cancel draws the layer's thumbnail whole and the
// ants again from the document restored: a thumbnail refreshed only in part by earlier steps, or
// ants that could not be made, are drawn as the document is.
inline bool beforeDrawnAfresh(const std::string &before, const std::string &now,
                              const std::string &fresh)
{
    const auto lines = [](const std::string &s) {
        std::vector<std::string> out;
        std::istringstream in(s);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    };
    const std::vector<std::string> b = lines(before), n = lines(now), f = lines(fresh);
    if (n.size() != b.size() || f.size() != b.size())
        return false;
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] != b[i] && !(drawnByTransformCancel(n[i]) && n[i] == f[i]))
            return false;
    return true;
}

// How a step ended live.
struct SStepEnd
{
    SOp op;
    eShortEnd end = eShortEnd::after;
    bool antsLost = false; // the ants that could not be made again (no redraw makes them)
    int32_t workLayer = -1; // the layer the work image was left bound to, and its size
    sSize workSize{};
};

// What a step's end asks of the twin made again: the same end, reached without failure.
inline void reachEnd(SShortDoc &d, const SStepEnd &e)
{
    const eShortEnd end = e.end;
    if (e.antsLost)
        d.paper().maskMngr().deleteAnts();
    switch (end) {
    case eShortEnd::undoLost:
        if (CUndoMngrEx *um = d.paper().undoMngrEx())
            um->cleanAll();
        break;
    case eShortEnd::historyLost:
        disposeUndoAll(d.paper());
        break;
    case eShortEnd::clipboardLost:
        d.clip.entries.clear();
        break;
    case eShortEnd::workFitted: {
        const int32_t idx = d.app->stroke.m_drawLayer;
        if (CLayerData *ld = d.paper().getLayerData(idx); ld && ld->imageTC)
            d.doc->flow().fitToLayer(idx, *ld->imageTC);
        break;
    }
    case eShortEnd::workLoaded:
        if (CLayerData *ld = d.paper().getLayerData(e.workLayer); ld && ld->imageTC) {
            const CIdScope ids(d);
            d.doc->flow().fitToLayer(e.workLayer, *ld->imageTC, true, e.workSize);
        }
        break;
    default:
        break;
    }
    if (end != eShortEnd::after && end != eShortEnd::before)
        redrawAll(d);
    if (end == eShortEnd::cancelled)
        makeAntsAgain(d);
}

// The window recomposes after a command; an undo or a redo refreshes on its own.
inline void recomposeBefore(SShortDoc &d, const SOp &op)
{
    if (op.family == Family::Undo || op.family == Family::Redo) {
        setCurrentDrawWindow(&d.doc->owner);
        UpdateVRAM(d.paper(), true, true);
    }
}

// One step on a document as the window runs it, with a failure armed at the nth allocation (0:
// only counted); the clipboard is the document's own. What was armed is answered.
struct SStepRun
{
    bool ok = false;
    bool lastNet = false; // a std::bad_alloc left the operation
    std::string threw;
    allocation_failure::SArmedRun armed;
};

// Whether the family's document work starts after a tool setup (documentWorkStarts).
inline bool hasToolSetup(Family f)
{
    return f == Family::Stroke5 || f == Family::Stroke4 || f == Family::StrokeOldest ||
           f == Family::Fill || f == Family::Figure;
}

// Thrown where the document work starts, when only the tool setup is to be made.
struct SToolSetupOnly
{
};

// n < 0: the step's tool setup only (a step that was not done still set up its tool).
inline SStepRun runStep(SShortDoc &d, const Hooks &hooks, const SOp &op, DrawnCounts &c,
                        int64_t n, allocation_failure::eFailMode mode)
{
    SStepRun r;
    if (n < 0 && !hasToolSetup(op.family))
        return r;
    const CIdScope ids(d);
    d.clip.put();
    setCurrentDrawWindow(&d.doc->owner);
    recomposeBefore(d, op);
    // A stroke, a fill, a figure run short from where their document work starts: the brush and
    // the colour are the tool windows'.
    if (n < 0)
        documentWorkStarts() = [] { throw SToolSetupOnly{}; };
    else if (hasToolSetup(op.family))
        documentWorkStarts() = [n, mode] { allocation_failure::arm(n, mode); };
    else {
        syncStroke(d.paper()); // as the window does before it runs a command
        allocation_failure::arm(n, mode);
    }
    try {
        r.ok = applyOp(d.paper(), *d.app, hooks, op, c);
    } catch (const SToolSetupOnly &) {
    } catch (const std::bad_alloc &) {
        // Caught where the program's event dispatch catches it, its last net, with its warning.
        r.lastNet = true;
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    } catch (const std::exception &e) {
        const allocation_failure::ScopedUncounted notes;
        r.threw = e.what();
    }
    r.armed = allocation_failure::disarm();
    documentWorkStarts() = nullptr;
    // A free transform whose apply ran short stays pending for the person, who cancels it.
    if (d.paper().FFreeTransformer)
        doTransformEnd(d.paper(), false);
    d.clip = SClipboardRecord::take();
    return r;
}

// A new document of the session (the same from the same seed and numbers); false when it could
// not be made.
inline bool newShortDoc(SShortDoc &d, uint32_t seed, const Hooks &hooks, const SIds &first)
{
    d.clip = {};
    // The tools go after their document and before the new ones come: each puts back the hooks
    // it found, so they come and go in turn. They number what they make with the document.
    d.doc.reset();
    d.app.reset();
    {
        const SIds outside = first.put();
        d.app = std::make_unique<CHeadlessPaperApp>();
        d.ids = outside.put();
    }
    const CIdScope ids(d);
    d.doc = std::make_unique<HeadlessDocument>();
    if (!d.doc->paper)
        return false;
    d.doc->owner.client = hooks.sizes.window;
    setCurrentDrawWindow(&d.doc->owner);
    std::mt19937 rng(seed);
    const bool made = createLive(*d.doc->paper, hooks.sizes, rng);
    setCurrentDrawWindow(nullptr);
    return made;
}

} // namespace detail

// Plays the session short of memory beside its twin, then checks its recording; the first fault
// found. The counts gain "short: ..." figures: steps run short, failures met, each end.
inline SRunResult runShortSession(const Session &s, uint32_t seed, const Hooks &hooks,
                                  DrawnCounts &c)
{
    using namespace detail;
    using allocation_failure::eFailMode;
    SRunResult out;
    const CHeadlessPaperApp outer; // the hooks in force around the session, put back at its end
    CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
    messages.answer = kavrin::mrCancel; // the low-memory question: no going on without undo
    // The recording's times and the allocation counts the same on the twin as live.
    const ScopedFixedClock clock(4242);
    const ScopedFixedUtcClock date(SSystemTime{2024, 5, 3, 9, 12, 30, 0, 0});
    struct Threads
    {
        int before = workThreads();
        ~Threads() { setWorkThreads(before); }
    } threads;
    setWorkThreads(1);
    clipboardEmpty(true);

    // Both documents number what they make on from where the process is; their layers and masks
    // from where a state shows their numbers as such ("#"): a step that was not done may have
    // taken numbers that the twin, which never made it, did not.
    SIds first = SIds{}.put();
    first.layer = std::max(first.layer, 1000000);
    first.mask = std::max(first.mask, 2000000);
    first.put();
    SShortDoc live, twin;
    if (!newShortDoc(live, seed, hooks, first) || !newShortDoc(twin, seed, hooks, first)) {
        out.failure = "the new document could not be made";
        return out;
    }
    c.add("short: sessions");
    std::vector<SStepEnd> ends; // each step as it ended live
    const auto remakeTwin = [&] {
        newShortDoc(twin, seed, hooks, first);
        DrawnCounts ignore;
        for (const SStepEnd &e : ends) {
            const bool notDone = e.end == eShortEnd::before || e.end == eShortEnd::workFitted ||
                                 e.end == eShortEnd::cancelled || e.end == eShortEnd::workLoaded;
            runStep(twin, hooks, e.op, ignore, notDone ? -1 : 0, eFailMode::once);
            reachEnd(twin, e);
        }
    };
    const auto fault = [&](size_t k, const SOp &op, const std::string &what) {
        if (out.failure.empty())
            out.failure = "step " + std::to_string(k) + " (" + familyName(op.family) + ", " +
                          (out.trace.empty() ? std::string() : out.trace.back()) + "): " + what;
    };

    for (size_t k = 0; k < s.size() && out.failure.empty(); ++k) {
        const SOp &op = s[k];
        const SShortRun sr = shortRunOf(op);
        for (SShortDoc *d : {&live, &twin}) {
            const CIdScope ids(*d);
            recomposeBefore(*d, op);
        }
        const std::string before = shortState(live);
        if (shortState(twin) != before) {
            fault(k, op, "before the step the twin differs: " +
                             allocation_sweep::firstDifference(shortState(twin), before) +
                             recordingsPart(twin.paper(), live.paper()));
            break;
        }
        // The dry run.
        messages.clear();
        DrawnCounts ignore;
        const SStepRun dry = runStep(twin, hooks, op, ignore, 0, eFailMode::once);
        flushMemoryWarning();
        const std::string after = shortState(twin);
        const QStringList dryWarnings = messages.warnings;
        // The live step, short where its seed says so.
        messages.clear();
        const int64_t n = sr.shortRun && dry.armed.allocations > 0
                              ? 1 + int64_t(uint64_t(sr.at) * uint64_t(dry.armed.allocations) >> 32)
                              : 0;
        DrawnCounts one;
        if (std::getenv("KAVRIN_SWEEP_BACKTRACE"))
            std::cerr << "---- live step " << k << " (" << familyName(op.family) << ")\n";
        const SStepRun run = runStep(live, hooks, op, one, n, sr.mode);
        const qsizetype shownArmed = messages.warnings.size();
        const bool noted = memoryWarningPending();
        flushMemoryWarning();
        const QStringList memory = messages.warnings.mid(shownArmed);
        const bool asked = !messages.questions.isEmpty();
        const std::string now = shortState(live);
        {
            std::string line;
            for (const auto &[key, v] : one.n)
                line += (line.empty() ? "" : "; ") + key;
            if (n > 0)
                line += "; short at " + std::to_string(n) + " of " +
                        std::to_string(dry.armed.allocations) +
                        (sr.mode == eFailMode::fromThenOn ? " on" : "");
            out.trace.push_back(line);
        }
        c.merge(one);
        c.add("short: steps");
        if (n > 0)
            c.add("short: steps run short");
        if (dry.ok)
            out.applied += 1;
        if (!dry.threw.empty() || dry.lastNet) {
            fault(k, op, "the step threw with memory to spare: " +
                             (dry.lastNet ? std::string("std::bad_alloc") : dry.threw));
            break;
        }
        if (run.armed.injected == 0) {
            // Memory to spare (or the failure was past the step's last allocation): as the twin.
            if (now != after)
                fault(k, op, (ends.empty() ? std::string() : "after a step short of memory, ") +
                                 std::string("the step gives what it does not give in a session "
                                             "without the shortage: ") +
                                 allocation_sweep::firstDifference(now, after) +
                                 recordingsPart(live.paper(), twin.paper()));
            ends.push_back({op, eShortEnd::after});
            continue;
        }
        c.add("short: failed steps");
        c.add(std::string("short: failed steps, ") +
              (sr.mode == eFailMode::fromThenOn ? "from then on" : "once"));
        if (!run.threw.empty())
            fault(k, op, "an exception left the operation: " + run.threw);
        if (run.lastNet) {
            c.add("short: caught by the last net");
            for (const auto &[key, v] : one.n)
                if (key.rfind(std::string(familyName(op.family)) + ": ", 0) == 0 ||
                    key.rfind("engine", 0) == 0)
                    c.add("short: caught by the last net, " + key);
        }
        if (shownArmed > 0 && messages.warnings.mid(0, shownArmed) != dryWarnings)
            fault(k, op, "a warning was shown while allocation was failing: " +
                             messages.warnings.first().toStdString());
        if (!live.paper().eventMngr().isRecording())
            fault(k, op, "the recorder stopped");
        eShortEnd end;
        // A step that had nothing to change and one that was not done leave the same state: the
        // answer tells them apart.
        if (now == after && !(after == before && run.ok != dry.ok)) {
            end = eShortEnd::after;
            if (run.ok != dry.ok)
                fault(k, op, "the step was done and answered that it was not");
        } else if (now == before) {
            end = eShortEnd::before;
            if (run.ok)
                fault(k, op, "the step changed nothing and answered that it was done");
        } else if (const std::optional<eShortEnd> third = thirdEnd(op.family, before, now, after)) {
            end = *third;
        } else if (op.family == Family::Transform && !run.ok &&
                   beforeDrawnAfresh(before, now, [&] {
                       redrawAll(live);
                       makeAntsAgain(live);
                       return shortState(live);
                   }())) {
            end = eShortEnd::cancelled;
        } else {
            fault(k, op, std::string("the step left neither the state before nor the state after (") +
                             (run.ok ? "answered done" : "answered not done") +
                             "); against the state before, " +
                             allocation_sweep::firstDifference(now, before) +
                             "\n  against the state after, " +
                             allocation_sweep::firstDifference(now, after) +
                             "\n  against the state after with the history lost, " +
                             allocation_sweep::firstDifference(
                                 now, state_ends::withUndoCleared(after, true)));
            break;
        }
        c.add(std::string("short: ") + shortEndName(end));
        out.trace.back() += std::string("; ") + shortEndName(end);
        if (end != eShortEnd::after && end != eShortEnd::before)
            c.add("short: third ends");
        // Not done, or only in part: the person is told once. Done whole, nothing to tell.
        if (end != eShortEnd::after && !(dry.ok == false && end == eShortEnd::before)) {
            if (memory.size() > 1)
                fault(k, op, std::to_string(memory.size()) + " warnings for one shortage: " +
                                 memory.join(QStringLiteral(" / ")).toStdString());
            else if (memory.isEmpty() && !asked)
                fault(k, op, std::string(shortEndName(end)) + " without a word" +
                                 (noted ? "" : " (no memory warning noted)"));
        }
        // Drawing left for later may have lost the ants, which no redraw makes again.
        ends.push_back({op, end,
                        end != eShortEnd::after && end != eShortEnd::before &&
                            !live.paper().maskMngr().hasAnts() &&
                            twin.paper().maskMngr().hasAnts(),
                        live.doc->flow().layerIdx(), live.doc->flow().image().FPSZ()});
        if (end != eShortEnd::after && end != eShortEnd::before)
            redrawAll(live);
        if (end != eShortEnd::after)
            remakeTwin();
    }
    setCurrentDrawWindow(nullptr);
    if (!out.failure.empty())
        return out;
    const CIdScope ids(live);
    twin.doc.reset();
    checkRecording(*live.doc, hooks, c, out);
    return out;
}

// The figures of short sessions, as the suite prints them.
inline std::string shortFigures(const DrawnCounts &c)
{
    std::ostringstream o;
    o << c.get("short: sessions") << " sessions short of memory, " << c.get("short: steps")
      << " steps, " << c.get("short: steps run short") << " run short, "
      << c.get("short: failed steps") << " failed steps, "
      << c.get("short: failed steps, from then on") << " of them from then on; "
      << c.get(std::string("short: ") + shortEndName(eShortEnd::before)) << " not done, "
      << c.get(std::string("short: ") + shortEndName(eShortEnd::after)) << " done, "
      << c.get("short: third ends") << " third ends";
    return o.str();
}

// The seeds of the sessions short of memory: KAVRIN_SHORT_SESSIONS=FIRST-LAST (or one seed), or
// KAVRIN_RANDOM_SESSION_SEED, else the suite's own.
inline std::vector<uint32_t> shortSessionSeeds(std::vector<uint32_t> suite)
{
    uint32_t first = 0, last = 0;
    if (const char *one = std::getenv("KAVRIN_RANDOM_SESSION_SEED")) {
        first = last = uint32_t(std::strtoul(one, nullptr, 10));
    } else if (const char *range = std::getenv("KAVRIN_SHORT_SESSIONS")) {
        char *end = nullptr;
        first = uint32_t(std::strtoul(range, &end, 10));
        last = std::max(first, *end == '-' ? uint32_t(std::strtoul(end + 1, nullptr, 10)) : first);
    }
    if (first == 0)
        return suite;
    std::vector<uint32_t> asked;
    for (uint32_t seed = first; seed <= last; ++seed)
        asked.push_back(seed);
    return asked;
}

// Plays the session makeSession gives for each seed short of memory, each failure reported with
// its shortest failing session; after three failures the rest are left. A seed alone may meet no
// failure (scripts/short-sessions runs each in its own process): more than one must.
template <class MakeSession>
void playShortSessions(const std::vector<uint32_t> &seeds, const Hooks &hooks, DrawnCounts &counts,
                       MakeSession &&makeSession)
{
    int failures = 0;
    for (const uint32_t seed : seeds) {
        if (failures >= 3)
            break;
        const Session s = makeSession(seed);
        const SRunResult r = runShortSession(s, seed, hooks, counts);
        if (!r.failure.empty()) {
            ++failures;
            ADD_FAILURE() << failureReport(s, seed, hooks, r.failure, runShortSession);
        }
    }
}

inline void expectShortSessionsFailed(const std::vector<uint32_t> &seeds, const DrawnCounts &counts)
{
    std::cout << "drawn:\n" << counts.text() << shortFigures(counts) << "\n";
    if (seeds.size() > 1) {
        EXPECT_GT(counts.get("short: failed steps"), 0);
    }
}

} // namespace random_session
