// Random sessions: from a seed, a session of the operations that record events (strokes of every
// engine, render mode and paint mode with random effects and pressures; fills, figures,
// selections, masks, layers, groups, merges, moves, image and canvas commands, free transforms,
// filters, the clipboard; undo and redo) is played live on a new document, and its recording is replayed in
// every way the program plays one. Each replay must rebuild the live document (every layer's
// pixels and attributes, alpha, masks, the canvas), and the events the replaying document keeps
// must equal the recording byte for byte; and the document saved with its events opens again as
// it was, every event kept. A failing session shrinks to the shortest that still fails.
//
// A session is a list of operations, each its family and a seed of its own: dropping some keeps
// the others' parameters, so shrinking needs no re-generation. An operation whose preconditions
// the document does not meet at its turn is refused and records nothing.
//
// Nothing here needs GoogleTest: the suite test and the fuzz target share it. What lies above the
// document library (the filters, the document window's render mode) comes in as hooks.
#pragma once

#include "core/image/canvas.h"
#include "core/tiles/work_threads.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/edit_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_merge.h"
#include "document/edit/layer_move.h"
#include "document/edit/layer_undo.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/edit/masked_area.h"
#include "document/edit/pasting.h"
#include "document/files/clipboard.h"
#include "document/files/native_image.h"
#include "document/files/new_document.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/selection/colour_range.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/seed_fill_ops.h"
#include "document/selection/selection_grow.h"
#include "document/selection/selection_ops.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/transform/transform_driving.h"
#include "document/undo/undo_manager.h"
#include "paint/brush/pen_records.h"
#include "paint/stroke/stroke.h"
#include "paint/stroke/stroke_placement.h"
#include "platform/desktop/clipboard.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"
#include "support/document_state.h"
#include "support/paper_fakes.h"
#include "support/recorded_stroke.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace random_session {

// The operation families; every one must be drawn by the suite.
enum class Family : uint8_t
{
    Stroke5,
    Stroke4,
    StrokeOldest,
    Attribute,
    Layer,
    Group,
    Merge,
    Move,
    Fill,
    Figure,
    Selection,
    Mask,
    Image,
    Canvas,
    Transform,
    Filter,
    Clipboard,
    Undo,
    Redo,
};
inline constexpr int kFamilyCount = int(Family::Redo) + 1;

inline const char *familyName(Family f)
{
    static const char *const names[kFamilyCount] = {
        "stroke v5", "stroke v4", "stroke oldest", "attribute", "layer", "group",
        "merge",     "move",      "fill",          "figure",    "selection", "mask",
        "image",     "canvas",    "transform",     "filter",    "clipboard", "undo",
        "redo"};
    return names[int(f)];
}

// How often each family is drawn, out of the sum.
inline constexpr std::array<int, kFamilyCount> kFamilyWeights = {
    8, 6, 6, 3, 4, 3, 2, 2, 3, 3, 3, 3, 3, 2, 2, 3, 3, 4, 3};

struct SOp
{
    Family family;
    uint32_t seed;
};
using Session = std::vector<SOp>;

// What was drawn (and applied): each family, each engine's render modes and paint modes, each
// replay way. Keys are readable; the suite asserts the ones it needs and prints them all.
struct DrawnCounts
{
    std::map<std::string, int> n;
    // Never counted as the step's own (a session short of memory fails a step's allocations).
    void add(const std::string &key, int by = 1)
    {
        const allocation_failure::ScopedUncounted mine;
        n[key] += by;
    }
    int get(const std::string &key) const
    {
        const auto it = n.find(key);
        return it == n.end() ? 0 : it->second;
    }
    void merge(const DrawnCounts &o)
    {
        for (const auto &[k, v] : o.n)
            n[k] += v;
    }
    std::string text() const
    {
        std::ostringstream s;
        for (const auto &[k, v] : n)
            s << "  " << k << ": " << v << "\n";
        return s.str();
    }
};

inline const char *renderModeName(ePenRenderMode m)
{
    static const char *const names[] = {"std", "watercolour", "blur", "erase",
                                        "rub single", "rub double", "gamma"};
    return uint8_t(m) < 7 ? names[uint8_t(m)] : "?";
}
inline constexpr int kRenderModeCount = 7;
inline constexpr int kOldestDrawModeCount = int(TDrawMode::DM_MAX_NUM);

// The sizes a session draws: the sides of its first page, the largest side it gives a new
// layer, the canvas or a scaled layer, the widest brush (whose parameter nib stays within 20)
// and the most points of a stroke that is more than a dot; and the client area of the window
// the documents are shown in (the suite's is the headless owner's own). The fuzz target's are
// smaller than the suite's.
struct SSessionSizes
{
    int32_t pageMin = 24, pageMax = 56;
    int32_t maxSide = 80;
    int32_t maxBrush = 24;
    int32_t maxPoints = 40;
    sSize window{640, 480};
};

// What lies above the document library. filter applies one random filter command to the active
// layer live (false when it refused) and names it in what; render plays the event file as the
// program's render mode does and answers the first difference from live (empty: equal).
struct Hooks
{
    std::function<bool(TPaper &paper, std::mt19937 &rng, std::string &what)> filter;
    std::function<std::string(const QString &file, const TPaper &live)> render;
    // Which of kReplayWays to play (bit i: way i); the fuzz target plays one a session.
    unsigned ways = ~0u;
    SSessionSizes sizes;
};

// Whether the version-5 watercolour's second effect may be above 0. Until the replay of held dabs
// reads the image only after they are put, an unpaced replay of such a stroke differs from the
// live one; the generator keeps that effect at 0 while this is false.
inline constexpr bool kWatercolourSecondEffectReplays = true;

// Whether version-4 rub strokes (single and double) may be drawn. About one such stroke in three
// paints pixels live that its replay leaves untouched, in every way of playing; the generator
// leaves those two render modes out of version-4 strokes while this is false.
inline constexpr bool kVersion4RubStrokesReplay = true;

// Whether canvas size and resolution changes of version 0 may be drawn (every layer attribute
// kept live as on replay); the generator records version 1 while this is false.
inline constexpr bool kVersion0CanvasCommandsReplay = true;

// Whether splitting a layer by the selection may be drawn (a copy by the older rule records the
// packet that keeps the copy). Left out while false.
inline constexpr bool kSplitLayerBySelectionReplay = true;

// Whether the engine's render mode is drawn by the generator now.
inline bool renderModeDrawn(bool v5, ePenRenderMode m)
{
    return v5 || kVersion4RubStrokesReplay ||
           (m != ePenRenderMode::PRMODE_RubSingle && m != ePenRenderMode::PRMODE_RubDouble);
}

// ---- generation

inline Session makeSession(uint32_t seed, int length, bool withFilters)
{
    std::mt19937 rng(seed);
    int total = 0;
    for (int i = 0; i < kFamilyCount; ++i)
        total += (Family(i) == Family::Filter && !withFilters) ? 0 : kFamilyWeights[size_t(i)];
    Session s;
    for (int k = 0; k < length; ++k) {
        int pick = int(rng() % uint32_t(total));
        int f = 0;
        for (; f < kFamilyCount; ++f) {
            const int w =
                (Family(f) == Family::Filter && !withFilters) ? 0 : kFamilyWeights[size_t(f)];
            if (pick < w)
                break;
            pick -= w;
        }
        s.push_back({Family(f), uint32_t(rng())});
    }
    return s;
}

inline std::string sessionText(const Session &s, const std::vector<std::string> &trace = {})
{
    std::ostringstream o;
    for (size_t i = 0; i < s.size(); ++i) {
        o << "  " << i << ": " << familyName(s[i].family) << " (op seed " << s[i].seed << ")";
        if (i < trace.size())
            o << ": " << trace[i];
        o << "\n";
    }
    return o.str();
}

// ---- the operations

namespace detail {

inline int32_t pick(std::mt19937 &rng, int32_t lo, int32_t hi) // lo..hi
{
    return lo + int32_t(rng() % uint32_t(hi - lo + 1));
}
inline bool coin(std::mt19937 &rng, int in = 2)
{
    return rng() % uint32_t(in) == 0;
}
inline sSize paperSize(const TPaper &p)
{
    return p.m_paperSize;
}
inline sFPos anyPoint(const TPaper &p, std::mt19937 &rng)
{
    const sSize s = paperSize(p);
    return {float(pick(rng, -40, s.x * 10 + 40)) / 10.0f,
            float(pick(rng, -40, s.y * 10 + 40)) / 10.0f};
}
inline sPos anyPixel(const TPaper &p, std::mt19937 &rng)
{
    const sSize s = paperSize(p);
    return {pick(rng, 0, std::max(0, s.x - 1)), pick(rng, 0, std::max(0, s.y - 1))};
}
inline int32_t anyLayer(const TPaper &p, std::mt19937 &rng)
{
    return pick(rng, 0, p.MaxLayer());
}
inline eMaskAddType anyCombination(std::mt19937 &rng)
{
    using enum eMaskAddType;
    const eMaskAddType all[] = {matNew, matAdd, matSub, matAnd};
    return all[rng() % 4];
}
inline uint32_t anyColour(std::mt19937 &rng)
{
    return uint32_t(rng());
}

// The brush: nib size, colour, opacity, pressure switches, spacing, screentone or gradient, an
// image nib or the parameter nib.
inline void randomBrush(CHeadlessPaperApp &app, const SSessionSizes &sizes, std::mt19937 &rng,
                        DrawnCounts &c)
{
    SPenParam prm;
    initPenParam(prm, int32_t(1 + rng() % uint32_t(std::min(20, sizes.maxBrush))));
    app.render4.changePenParam(prm);
    app.render5.changePenParam(prm);
    TStroke &st = app.stroke;
    st.SetDrawColor(0xFF000000u | uint32_t(rng()));
    st.SetPenWidth(float(1 + rng() % uint32_t(sizes.maxBrush)));
    st.SetPenMin(float(rng() % 100));
    st.m_opaque = float(10 + rng() % 91) / 100.0f;
    st.SetPenIfSize(coin(rng));
    st.SetPenIfTrans(coin(rng));
    st.m_penSpacing = float(2 + rng() % 99) / 50.0f;
    if (app.tones.getCurPat() == nullptr) {
        app.tones.appendPattern(8, 8, 4, 2.0f);
        app.tones.setCurPat(0);
    }
    if (app.grads.count() == 0) {
        app.grads.appendGrad(sRGBA{{0, 0, 0, kCrsKindOwn}}, sRGBA{{255, 255, 255, kCrsKindOwn}});
        app.grads.setCurGrad(0);
    }
    st.m_bUseTone = coin(rng, 5);
    st.m_bUseGradation = !st.m_bUseTone && coin(rng, 5);
    c.add(st.m_bUseTone ? "brush: screentone" : st.m_bUseGradation ? "brush: gradient" : "brush: colour");
    CPenShapeObj &nib = app.nib;
    if (coin(rng, 4)) {
        TChannel img(pick(rng, 1, 16), pick(rng, 1, 16));
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x)
                *img.seek8(x, y) = uint8_t(rng());
        nib.setImage(img, coin(rng));
        nib.enable = true;
        nib.changeZoom(pick(rng, nib.zoomRng.min, nib.zoomRng.max));
        if (coin(rng))
            nib.setID(pick(rng, 1, 6));
        c.add("brush: image nib");
    } else {
        nib.clearImage();
    }
    app.render4.setPenShapeObj(&nib, false, false, false);
    app.render5.setPenShapeObj(&nib, false, false, false);
}

// The version-4 and version-5 paint modes of each engine.
inline TPaintMode anyPaintMode(ePaintLevel level, std::mt19937 &rng)
{
    if (level == ePaintLevel::PAINT_LEVEL_qZ5)
        return TPaintMode(pick(rng, int(TPaintMode::pmPencil5), int(TPaintMode::pmAirBrush5)));
    return TPaintMode(pick(rng, int(TPaintMode::pmPencil4), int(TPaintMode::pmDodge4)));
}

// The renderers' mode: a paint mode's configuration, and now and then any render mode, with
// random effects.
inline void randomRenderMode(CHeadlessPaperApp &app, ePaintLevel level, std::mt19937 &rng,
                             DrawnCounts &c)
{
    const bool v5 = level == ePaintLevel::PAINT_LEVEL_qZ5;
    const std::string engine = v5 ? "engine v5" : "engine v4";
    SPenRenderAttr ra;
    const TPaintMode pm = anyPaintMode(level, rng);
    paintModeToRenderAttr(pm, ra);
    c.add(engine + " paint mode " + std::to_string(int(pm)));
    if (coin(rng, 3))
        ra.renderMode = ePenRenderMode(rng() % kRenderModeCount);
    if (!renderModeDrawn(v5, ra.renderMode))
        ra.renderMode = ePenRenderMode::PRMODE_Std;
    for (int k = 0; k < 3; ++k)
        penRenderAttrSetEffect(ra, k, uint16_t(coin(rng, 4) ? 0 : pick(rng, 0, 100)));
    if (v5 && ra.renderMode == ePenRenderMode::PRMODE_WC && !kWatercolourSecondEffectReplays)
        penRenderAttrSetEffect(ra, 1, 0);
    c.add(engine + " render " + renderModeName(ra.renderMode));
    app.render4.changeRenderAttr(ra, 7);
    app.render5.changeRenderAttr(ra, 7);
}

// Called where an operation's document work starts, after what the tool windows set up for it
// (the paint level, the brush, the colour): a session short of memory arms its failure there.
// Empty: nothing is called.
inline std::function<void()> &documentWorkStarts()
{
    static std::function<void()> f;
    return f;
}

// The end of a tool's setup, as the document window ends it before it runs the tool: the stroke's
// colours and opacity handed to the renderers (which record them), then the document work.
inline void toolSetUp(TPaper &paper)
{
    syncStroke(paper);
    if (documentWorkStarts())
        documentWorkStarts()();
}

// One stroke at the level as the document window drives it, points and pressures random (now and
// then a pressure of 0 inside), a shape stroke now and then.
inline bool stroke(TPaper &paper, CHeadlessPaperApp &app, const SSessionSizes &sizes,
                   ePaintLevel level, std::mt19937 &rng, DrawnCounts &c)
{
    if (!switchPaintLevel(paper, level))
        return false;
    randomBrush(app, sizes, rng, c);
    TStroke &st = *paper.getActiveStroke();
    if (level == ePaintLevel::PAINT_LEVEL_qZ2) {
        const TDrawMode dm = TDrawMode(rng() % kOldestDrawModeCount);
        st.SetDrawMode(dm);
        c.add("engine oldest draw mode " + std::to_string(int(dm)));
    } else {
        st.SetDrawMode(TDrawMode::DM_PEN);
        randomRenderMode(app, level, rng, c);
    }
    TFlowImage &flow = *paper.getActiveFlow();
    // A shape stroke draws its raw points joined straight, as the shape tools draw, and puts the
    // brush back as it found it.
    const bool shape = coin(rng, 5);
    if (shape)
        c.add("stroke: shape");
    struct ShapeScope
    {
        TPaper &paper;
        TStroke &st;
        bool shape;
        SStrokeParam p4{}, p5{};
        eCorrectType correction = eCorrectType::corAvr;
        bool ifSize = false, ifTrans = false;
        ShapeScope(TPaper &pp, TStroke &s, bool sh) : paper(pp), st(s), shape(sh)
        {
            if (!shape)
                return;
            paper.strokeMngr4()->getParam(p4);
            paper.strokeMngr5()->getParam(p5);
            correction = paper.strokeMngr4()->getCorrection();
            ifSize = st.m_penIfSize;
            ifTrans = st.m_penIfTrans;
            if (paper.actPaintLevel == ePaintLevel::PAINT_LEVEL_qZ5) {
                paper.strokeMngr5()->setInterpolateType(eInterpolateType::iptLinear);
                paper.strokeMngr5()->setSmoothLevel(0);
            } else {
                paper.strokeMngr4()->setCorrection(eCorrectType::corRaw);
            }
            st.m_bRawPoint = st.m_bDrawShape = true;
            st.m_penIfSize = st.m_penIfTrans = false;
        }
        ~ShapeScope()
        {
            if (!shape)
                return;
            st.m_bRawPoint = st.m_bDrawShape = false;
            st.m_penIfSize = ifSize;
            st.m_penIfTrans = ifTrans;
            paper.strokeMngr4()->setParam(p4);
            paper.strokeMngr4()->setCorrection(correction);
            paper.strokeMngr5()->setParam(p5);
        }
    } scope(paper, st, shape);
    const int n = coin(rng, 6) ? 1 : pick(rng, 2, std::max(2, sizes.maxPoints));
    const sSize s = paperSize(paper);
    auto point = [&](int i, float &x, float &y, float &p) {
        x = float(pick(rng, -20, s.x * 10 + 20)) / 10.0f;
        y = float(pick(rng, -20, s.y * 10 + 20)) / 10.0f;
        p = (i > 0 && coin(rng, 8)) ? 0.0f : float(rng() % 101) / 100.0f;
    };
    toolSetUp(paper);
    return recorded_stroke::draw(paper, flow, st, level, n, point);
}

inline constexpr int32_t kMaxLayers = 8;

// A name as its dialog hands it over (typed before the operation starts).
inline QString typedName(const QString &pattern, uint32_t n)
{
    const allocation_failure::ScopedUncounted input;
    return pattern.arg(n);
}

inline bool attribute(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = anyLayer(p, rng);
    switch (rng() % 7) {
    case 0:
        what = "opacity";
        return EventLayerTrans(p, idx, uint8_t(rng()), true);
    case 1:
        what = "blend mode";
        return EventLayerMode(p, idx, TLayerMode(rng() % 22), true);
    case 2:
        what = "visibility";
        return EventLayerVisible(p, idx, coin(rng), true);
    case 3:
        what = "transparency protection";
        return eventLayerMaskProtected(p, idx, pick(rng, -1, 1), true);
    case 4:
        what = "dither";
        return eventLayerDither(p, idx, coin(rng), uint8_t(rng()), true);
    case 5:
        what = "show only";
        return eventLayerVisOnly(p, idx, true);
    default:
        what = "show all";
        return eventLayerVisAll(p, idx, coin(rng), true);
    }
}

inline bool layer(TPaper &p, const SSessionSizes &sizes, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = anyLayer(p, rng);
    const sSize s = paperSize(p);
    switch (rng() % 9) {
    case 0:
        what = "add";
        return p.getLayerCount() < kMaxLayers &&
               eventLayerAddEx(p, nullptr, pick(rng, 0, p.getLayerCount()),
                               coin(rng) ? s.x : pick(rng, 1, sizes.maxSide),
                               coin(rng) ? s.y : pick(rng, 1, sizes.maxSide),
                               TLayerMode(coin(rng) ? 0 : rng() % 22), pick(rng, 0, 255),
                               anyColour(rng), QString(), coin(rng, 6) ? false : true, true);
    case 1:
        what = "delete";
        return CanLayerDelete(p) && EventLayerDelete(p, nullptr, idx, true);
    case 2:
        what = "copy";
        return p.getLayerCount() < kMaxLayers && eventLayerCopy(p, nullptr, idx, true);
    case 3:
        what = "reorder";
        return EventLayerInsert(p, nullptr, idx, anyLayer(p, rng), true);
    case 4:
        what = "name";
        return eventLayerName(p, nullptr, idx, typedName(QStringLiteral("層%1"), rng() % 100), true);
    case 5:
        what = "clear";
        return EventLayerClear(p, nullptr, idx, true);
    case 6:
        what = "alpha fill";
        return eventLayerMaskFill(p, nullptr, idx, anyColour(rng), true);
    case 7:
        what = "alpha invert";
        return eventLayerMaskNega(p, nullptr, idx, true);
    default:
        what = "activate";
        return EventLayerActive(p, nullptr, idx);
    }
}

inline bool group(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = anyLayer(p, rng);
    switch (rng() % 8) {
    case 0:
        what = "group in/out";
        return eventLayerGroup(p, nullptr, idx, coin(rng), true);
    case 1:
        what = "link";
        return eventLayerLink(p, idx, anyLayer(p, rng), true);
    case 2:
        what = "clipping";
        return eventLayerClipping(p, idx, true);
    case 3:
        what = "release clipping group";
        return eventReleaseClippingGroup(p, idx, true);
    case 4:
        what = "group delete head";
        return eventLayerGroupDelete(p, nullptr, idx, true);
    case 5: {
        what = "group delete layers";
        const int32_t cnt = getLayerGroupCount(p, idx);
        return cnt > 0 && cnt < p.getLayerCount() && eventGroupDelLayers(p, nullptr, idx, cnt, true);
    }
    case 6: {
        what = "group move in list";
        const int32_t cnt = getLayerGroupCount(p, idx);
        return cnt > 0 && eventLayerGroupInsert(p, nullptr, idx, cnt, anyLayer(p, rng), true);
    }
    default:
        what = "group visibility";
        return eventLayerGroupVisible(p, idx, pick(rng, 1, 3), coin(rng), true);
    }
}

inline bool merge(TPaper &p, std::mt19937 &rng, std::string &what)
{
    if (p.getLayerCount() < 2)
        return false;
    const int32_t idx = pick(rng, 1, p.MaxLayer());
    switch (rng() % 5) {
    case 0:
        what = "merge down";
        return CanLayerCombLower(p, idx) && EventLayerCombLower(p, nullptr, idx, true);
    case 1:
        what = "merge below by version";
        return idx > 0 && eventLayerBindBelow(p, nullptr, idx, uint32_t(rng() % 4), true);
    case 2: {
        what = "merge visible";
        const int32_t tp = coin(rng) ? 0 : 0x30003;
        int32_t top = 0;
        return p.getLayerCount() < kMaxLayers && canBindLayerAll(p, top, tp, 0) &&
               eventBindLayerAll(p, nullptr, tp, uint32_t(rng() % 4), true);
    }
    case 3: {
        what = "merge group";
        const int32_t cnt = getLayerGroupCount(p, idx);
        return cnt > 1 && canLayerGroupBind(p, idx) &&
               eventLayerGroupBind(p, nullptr, idx, cnt, true);
    }
    default:
        what = "merge clipping group";
        return eventBindClippingGroup(p, idx, true);
    }
}

inline bool move(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = anyLayer(p, rng);
    const sPos ofs{pick(rng, -20, 20), pick(rng, -20, 20)};
    const int32_t midx = p.getActiveMaskIndex();
    switch (rng() % 6) {
    case 0:
        what = "move";
        return eventLayerMove(p, nullptr, idx, ofs.x, ofs.y, true);
    case 1:
        what = "move grown";
        return eventLayerMoveEx(p, nullptr, idx, pick(rng, 0, 3), ofs.x, ofs.y, 1, true);
    case 2:
        what = "move with selection";
        return eventLayerSelectMove(p, nullptr, idx, midx, ofs, true);
    case 3:
        what = "move linked";
        return eventLayerLinkMove(p, nullptr, idx, ofs, true);
    case 4: {
        what = "move group";
        const int32_t cnt = getLayerGroupCount(p, idx);
        return cnt > 0 && eventLayerGroupMove(p, nullptr, idx, cnt, ofs, true);
    }
    default:
        what = "move selection";
        return eventMoveActiveMask(p, ofs, true);
    }
}

inline bool fill(TPaper &p, CHeadlessPaperApp &app, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = p.ActiveLayer();
    p.getActiveStroke()->m_drawColor = 0xFF000000u | anyColour(rng);
    app.stroke.m_opaque = float(10 + rng() % 91) / 100.0f;
    toolSetUp(p);
    switch (rng() % 5) {
    case 0:
        what = "fill all";
        return eventFillAll(p, nullptr, idx, anyColour(rng), true, true);
    case 1:
        what = "seed fill";
        return eventSeedFill(p, nullptr, idx, anyPixel(p, rng), coin(rng), coin(rng, 4), true);
    case 2:
        what = "gradient";
        return eventLayerGradation(p, nullptr, idx, anyPoint(p, rng), anyPoint(p, rng),
                                   coin(rng, 4), true);
    case 3:
        what = "seed fill older";
        return eventSeedFill_Old(p, nullptr, idx, anyPixel(p, rng), coin(rng), coin(rng, 4),
                                 true);
    default:
        what = "alpha from colour";
        return eventLayerMaskFill(p, nullptr, idx, anyColour(rng), true);
    }
}

// The points as the tool hands them over (made before the operation starts).
inline std::vector<sFPos> polygon(const TPaper &p, std::mt19937 &rng)
{
    const allocation_failure::ScopedUncounted input;
    std::vector<sFPos> pts(size_t(pick(rng, 3, 7)));
    for (sFPos &q : pts)
        q = anyPoint(p, rng);
    return pts;
}

inline bool figure(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = p.ActiveLayer();
    p.getActiveStroke()->m_drawColor = 0xFF000000u | anyColour(rng);
    toolSetUp(p);
    switch (rng() % 4) {
    case 0:
        what = "rectangle";
        return eventFillRect(p, nullptr, idx, anyPoint(p, rng), anyPoint(p, rng), true, true);
    case 1:
        what = "polygon";
        return eventFillPolygon(p, nullptr, idx, polygon(p, rng), true);
    case 2:
        what = "ellipse";
        return eventFillEllipse(p, nullptr, idx, 1, anyPoint(p, rng), anyPoint(p, rng), true);
    default:
        // The window draws only the newer ellipse: a recording of ours replays code 3 with the
        // newer geometry too, so an older ellipse drawn live could never replay as drawn.
        what = "ellipse";
        return eventFillEllipse(p, nullptr, idx, 1, anyPoint(p, rng), anyPoint(p, rng), true);
    }
}

inline bool selection(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = p.ActiveLayer();
    switch (rng() % 12) {
    case 0:
        what = "select rectangle";
        return eventSelectRect(p, nullptr, idx, anyPoint(p, rng), anyPoint(p, rng),
                               anyCombination(rng), true);
    case 1:
        what = "select polygon";
        return eventSelectPolygon(p, nullptr, idx, polygon(p, rng), anyCombination(rng), true);
    case 2:
        what = "select ellipse";
        (void)rng(); // the draw that chose the geometry, kept so that seeds keep their sessions
        return eventSelectEllipse(p, nullptr, idx, 1, anyPoint(p, rng),
                                  anyPoint(p, rng), anyCombination(rng), true);
    case 3:
        what = "magic wand";
        return eventMagicWand(p, nullptr, idx, anyPixel(p, rng), anyCombination(rng), coin(rng),
                              true);
    case 4:
        what = "select all";
        return eventSelectAll(p, nullptr, idx, true);
    case 5:
        what = "select none";
        return eventSelectDelete(p, nullptr, idx, true);
    case 6:
        what = "invert selection";
        return eventSelectInvert(p, nullptr, idx, true);
    case 7:
        what = "inflate";
        return coin(rng) ? eventSelectInflate(p, nullptr, idx, -1, coin(rng), true)
                         : eventSelectInflate2(p, nullptr, idx, -1, coin(rng), true);
    case 8:
        what = "grow/shrink";
        return coin(rng) ? growSelection(p, idx, -1, pick(rng, 1, 4), pick(rng, 0, 1), true)
                         : shrinkSelection(p, idx, -1, pick(rng, 1, 4), pick(rng, 0, 1), true);
    case 9: {
        what = "colour range";
        SPicCol picks[2];
        for (SPicCol &c : picks)
            c = {0xFF000000u | anyColour(rng), uint8_t(rng() % 2), uint8_t(pick(rng, 1, 255)), 0};
        SColorMask param;
        param.cnt = pick(rng, 1, 2);
        param.isVRAM = uint8_t(rng() % 2);
        return applyColorRange(p, nullptr, idx, -1, param,
                               std::span<const SPicCol>(picks, size_t(param.cnt)), true);
    }
    case 10:
        what = "selection from layer";
        return eventSelectFromLayer(p, nullptr, idx, -1, eMaskLayerConv(rng() % 2),
                                    anyCombination(rng), true);
    default:
        what = "cut outside selection";
        return eventSelectCutOutside(p, nullptr, idx, -1, true);
    }
}

inline bool mask(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = p.ActiveLayer();
    const int32_t count = getMaskCount(p);
    const int32_t midx = pick(rng, 0, std::max(0, count - 1));
    switch (rng() % 11) {
    case 0:
        what = "new mask";
        return count < 6 && eventSelectInsert(p, nullptr, idx, -1, true);
    case 1:
        what = "remove mask";
        return count > 1 && eventSelectRemove(p, nullptr, idx, midx, true);
    case 2:
        what = "duplicate mask";
        return count < 6 && hasActiveMaskImage(p) && eventSelectDuplicate(p, nullptr, idx, -1, true);
    case 3:
        what = "activate mask";
        return eventSelectActivate(p, nullptr, idx, midx, true);
    case 4:
        what = "name mask";
        return eventSelectName(p, nullptr, idx, midx, typedName(QStringLiteral("選択%1"), rng() % 10),
                               true);
    case 5:
        what = "combine masks";
        return eventSelectBind(p, nullptr, idx, midx, pick(rng, 0, std::max(0, count - 1)),
                               anyCombination(rng), true);
    case 6:
        what = "reorder mask";
        return eventSelectMove(p, nullptr, idx, midx, pick(rng, 0, std::max(0, count - 1)), true);
    case 7:
        what = "mask visible/enabled";
        return coin(rng) ? eventMaskVisible(p, coin(rng), true) : eventMaskEnable(p, coin(rng), true);
    case 8:
        what = "alpha from mask";
        return eventSelectCopyLayerMask(p, nullptr, idx, -1, true);
    case 9:
        what = "split layer by selection";
        return kSplitLayerBySelectionReplay && p.getLayerCount() < kMaxLayers &&
               canSplitLayerWithMask(p) &&
               eventSelectSplitLayer(p, nullptr, idx, -1, pick(rng, 0, 1), coin(rng), true);
    default:
        what = "mask from layer";
        return count < 6 && eventSelectFromLayer(p, nullptr, idx, midx, eMaskLayerConv(rng() % 2),
                                                 eMaskAddType::matNew, true);
    }
}

inline bool image(TPaper &p, const SSessionSizes &sizes, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = anyLayer(p, rng);
    static const udCmdName cmds[] = {udCmdName::udcnCmdFlipLR, udCmdName::udcnCmdFlipTB,
                                     udCmdName::udcnCmdNot, udCmdName::udcnCmdRot180,
                                     udCmdName::udcnCmdNotAlpha};
    const udCmdName cn = cmds[rng() % 5];
    switch (rng() % 8) {
    case 0:
        what = "layer command";
        return eventLayerCmd(p, nullptr, idx, cn, true);
    case 1:
        what = "layer command in selection";
        return eventLayerCmdEx(p, nullptr, idx, -1, cn, coin(rng), true);
    case 2:
        what = "turn layer 90";
        return eventLayerRotate90(p, nullptr, idx, coin(rng), true);
    case 3:
        what = "rotate layer";
        return coin(rng) ? eventLayerRotate(p, nullptr, idx, float(pick(rng, -180, 180)), true)
                         : eventLayerRotate2(p, nullptr, idx, float(pick(rng, -180, 180)), true);
    case 4:
        what = "scale layer";
        return coin(rng) ? eventLayerZoom(p, nullptr, idx, pick(rng, 1, sizes.maxSide),
                                          pick(rng, 1, sizes.maxSide), true)
                         : eventLayerZoom2(p, nullptr, idx, pick(rng, 1, sizes.maxSide),
                                           pick(rng, 1, sizes.maxSide), true);
    case 5:
        what = "visible layers command";
        return eventVisLayerCmd(p, nullptr, udCmdName(int(udCmdName::udcnCmdVisFlipLR) + int(rng() % 4)),
                                true);
    case 6:
        what = "trim layer";
        return eventLayerCutOutside(p, nullptr, idx, true);
    default:
        what = "whole image command";
        switch (rng() % 4) {
        case 0:
            return EventEditUpsideDown(p, nullptr, coin(rng));
        case 1:
            return EventEditMirror(p, nullptr, coin(rng));
        case 2:
            return EventEditNegaPosi(p, nullptr, coin(rng));
        default:
            return EventEdit180(p, nullptr, coin(rng));
        }
    }
}

inline uint8_t canvasVersion(std::mt19937 &rng)
{
    const uint8_t v = uint8_t(rng() % 2);
    return kVersion0CanvasCommandsReplay ? v : 1;
}

inline bool canvas(TPaper &p, const SSessionSizes &sizes, std::mt19937 &rng, std::string &what)
{
    const int32_t least = std::min(16, sizes.maxSide);
    const int32_t w = pick(rng, least, sizes.maxSide), h = pick(rng, least, sizes.maxSide);
    const sSize s = paperSize(p);
    switch (rng() % 6) {
    case 0:
        what = "canvas size";
        return eventEditResize(p, nullptr, w, h, pick(rng, 0, 8), canvasVersion(rng), true);
    case 1: {
        what = "crop";
        // A page cropped small before leaves less than four pixels right of or below the
        // corner: the far edge is then the page's own.
        const int32_t l = pick(rng, 0, s.x / 2), t = pick(rng, 0, s.y / 2);
        const int32_t r = pick(rng, std::min(l + 4, s.x), s.x);
        const int32_t b = pick(rng, std::min(t + 4, s.y), s.y);
        return eventEditCrop(p, nullptr, p.ActiveLayer(), {l, t, r, b}, true,
                             uint16_t(pick(rng, 0, 1)));
    }
    case 2:
        what = "resolution";
        return eventEditResolutionOld(p, nullptr, w, h, canvasVersion(rng), true);
    case 3:
        what = "resolution HQ";
        return eventEditResolutionHQ(p, nullptr, w, h, canvasVersion(rng), true);
    case 4:
        what = "resolution HQ2";
        return eventEditResolutionHQ2(p, nullptr, w, h, canvasVersion(rng), true);
    default:
        what = "turn canvas";
        return EventEditRotate(p, nullptr, coin(rng), true);
    }
}

inline bool transform(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const bool layerToo = coin(rng);
    what = layerToo ? "free transform layer" : "free transform selection";
    if (layerToo ? !(canLayerTransform(p) && doLayerTransform(p)) : !doSelectTransform(p))
        return false;
    doTransformKeyMove(p, {float(pick(rng, -12, 12)), float(pick(rng, -12, 12))});
    return doTransformEnd(p, true);
}

// The active layer copied as the edit menu copies it: through the enabled selection when there is
// one (its box beside the picture), with the layer's attributes.
inline bool copyLayer(TPaper &p, int32_t idx)
{
    const CMaskData *md = p.bEnbMask ? p.getActiveMaskData() : nullptr;
    return clipboardCopyLayer(p, p.getActiveFlow(), idx, CMaskData::hasMask(md) ? md : nullptr);
}

// The display copied as a picture (the composed image, without alpha, or with the selection's).
inline bool copyDisplay(TPaper &p)
{
    return clipboardCopyCanvas(p);
}

// Select all, copy, paste as a new layer, paste into the active layer. A paste with no picture on
// the clipboard is refused.
inline bool clipboard(TPaper &p, std::mt19937 &rng, std::string &what)
{
    const int32_t idx = p.ActiveLayer();
    switch (rng() % 6) {
    case 0:
        what = "select all";
        return eventSelectAll(p, nullptr, idx, true);
    case 1:
    case 2:
        what = "copy layer";
        return copyLayer(p, idx);
    case 3:
        what = "copy image";
        return copyDisplay(p);
    case 4:
        what = "paste as new layer";
        return p.getLayerCount() < kMaxLayers && clipboardHasImage() &&
               eventPasteNewLayer(p, nullptr, true);
    default: {
        what = "paste into layer";
        const std::unique_ptr<TMTC> image = clipboardHasImage() ? getClipboardImage() : nullptr;
        return image && eventLayerPaste(p, nullptr, idx, *image, nullptr, nullptr, true);
    }
    }
}

inline bool undoRedo(TPaper &p, bool redo)
{
    int32_t idx = p.ActiveLayer();
    sRect rect;
    return redo ? eventLayerRedo(p, nullptr, idx, rect) : eventLayerUndo(p, nullptr, idx, rect);
}

} // namespace detail

// Applies one operation live; true when the document took it. Counts what was drawn.
inline bool applyOp(TPaper &paper, CHeadlessPaperApp &app, const Hooks &hooks, const SOp &op,
                    DrawnCounts &c)
{
    using namespace detail;
    std::mt19937 rng(op.seed);
    std::string what;
    {
        // What the session notes of the step is not the step's: the names fit without growing.
        const allocation_failure::ScopedUncounted notes;
        what.reserve(64);
    }
    bool ok = false;
    switch (op.family) {
    case Family::Stroke5:
        ok = stroke(paper, app, hooks.sizes, ePaintLevel::PAINT_LEVEL_qZ5, rng, c);
        break;
    case Family::Stroke4:
        ok = stroke(paper, app, hooks.sizes, ePaintLevel::PAINT_LEVEL_qZ4, rng, c);
        break;
    case Family::StrokeOldest:
        ok = stroke(paper, app, hooks.sizes, ePaintLevel::PAINT_LEVEL_qZ2, rng, c);
        break;
    case Family::Attribute:
        ok = attribute(paper, rng, what);
        break;
    case Family::Layer:
        ok = layer(paper, hooks.sizes, rng, what);
        break;
    case Family::Group:
        ok = group(paper, rng, what);
        break;
    case Family::Merge:
        ok = merge(paper, rng, what);
        break;
    case Family::Move:
        ok = move(paper, rng, what);
        break;
    case Family::Fill:
        ok = fill(paper, app, rng, what);
        break;
    case Family::Figure:
        ok = figure(paper, rng, what);
        break;
    case Family::Selection:
        ok = selection(paper, rng, what);
        break;
    case Family::Mask:
        ok = mask(paper, rng, what);
        break;
    case Family::Image:
        ok = image(paper, hooks.sizes, rng, what);
        break;
    case Family::Canvas:
        ok = canvas(paper, hooks.sizes, rng, what);
        break;
    case Family::Transform:
        ok = transform(paper, rng, what);
        break;
    case Family::Filter:
        ok = hooks.filter && hooks.filter(paper, rng, what);
        break;
    case Family::Clipboard:
        ok = clipboard(paper, rng, what);
        break;
    case Family::Undo:
        ok = undoRedo(paper, false);
        break;
    case Family::Redo:
        ok = undoRedo(paper, true);
        break;
    }
    const allocation_failure::ScopedUncounted notes;
    if (ok) {
        c.add(std::string("family ") + familyName(op.family));
        if (!what.empty())
            c.add(std::string(familyName(op.family)) + ": " + what);
    } else {
        c.add("refused " + std::string(familyName(op.family)) + (what.empty() ? "" : ": " + what));
    }
    return ok;
}

// ---- live and replay

// A dithering layer draws one random sequence over each box it is composed in, and a clipped one
// a sequence seeded by the clock (as the program shows it). A display composed in parts, or from
// the parts a stroke or a group left composed, shows other noise than one composed whole: no two
// compositions of such a display need agree, by a level or two where the layer is not opaque.
inline bool displayIsNoise(TPaper &p)
{
    for (int32_t i = 0; i < p.getLayerCount(); ++i) {
        const CLayerData *ld = p.getLayerData(i);
        if (ld && ld->ditherEnable)
            return true;
    }
    return false;
}

inline constexpr int32_t kUndoMax = 20;

// A new document as the main window makes one: version-5 painting started, then the recorded
// creation (a transparent or opaque first layer, the canvas colour shown or hidden) and the first
// layer active.
inline bool createLive(TPaper &paper, const SSessionSizes &sizes, std::mt19937 &rng)
{
    paper.undoMngrEx()->changeLimit(kUndoMax, kUndoMax);
    if (!paper.eventMngr().startRecording(appMainStroke(), appMainToneMngrFor(&paper),
                                          eventUndoDepth(kUndoMax), eventUndoDepth(kUndoMax)))
        return false;
    startPaintModeQZ5(paper);
    return EventEditCreate(paper, QString(), nullptr,
                           detail::pick(rng, sizes.pageMin, sizes.pageMax),
                           detail::pick(rng, sizes.pageMin, sizes.pageMax), 72, detail::coin(rng),
                           detail::coin(rng, 3)) &&
           EventLayerActive(paper, nullptr, 0);
}

inline std::vector<uint8_t> recordedBytes(const CEventMngr &ev, uint32_t length)
{
    std::vector<uint8_t> bytes(length);
    ev.readDataEx(0, bytes.data(), length);
    return bytes;
}

// What a document put on the clipboard, kept while another document has it: every format with
// its data but the PNG, which is rendered from the bitmap when asked for.
struct SClipboardRecord
{
    std::vector<std::pair<QString, QByteArray>> entries;
    bool operator==(const SClipboardRecord &) const = default;

    static SClipboardRecord take()
    {
        SClipboardRecord r;
        for (const QString &fmt : clipboardFormats())
            if (fmt != kClipFormatPng)
                clipboardReadData(fmt, [&](const QByteArray &data) {
                    r.entries.emplace_back(fmt, data);
                    return true;
                });
        return r;
    }
    void put() const
    {
        clipboardEmpty(true);
        for (const auto &[fmt, data] : entries)
            clipboardSetData(fmt, data);
    }
    bool hasPicture() const
    {
        return std::any_of(entries.begin(), entries.end(),
                           [](const auto &e) { return e.first == kClipFormatBitmap; });
    }
    std::string text() const
    {
        std::string t;
        for (const auto &[fmt, data] : entries)
            t += (t.empty() ? "" : ", ") + fmt.toStdString() + " (" +
                 std::to_string(data.size()) + " bytes, crc " +
                 std::to_string(document_state::crcOf(0, data.constData(), size_t(data.size()))) +
                 ")";
        return t.empty() ? std::string("empty") : t;
    }
};

inline QString stateWithoutUndo(const TPaper &paper)
{
    const QString d = dumpPaperState(paper);
    return d.left(d.lastIndexOf(QStringLiteral("undo undo=")));
}

// The first difference between two documents (every layer's pixels, alpha included, and
// attributes, the masks, the canvas); empty when they agree.
inline std::string documentDifference(const TPaper &a, const TPaper &b)
{
    // The paint level is left out: it is the brush the user chose last, which the recording
    // carries only with each stroke (after an undone stroke the two may stand apart).
    auto state = [](const TPaper &p) {
        QString d = stateWithoutUndo(p);
        d.replace(QRegularExpression(QStringLiteral(" draw=\\d+ level=\\d+/\\d+")), QString());
        return d;
    };
    const QString sa = state(a), sb = state(b);
    std::string pixel;
    for (int32_t i = 0; i < std::min(a.getLayerCount(), b.getLayerCount()) && pixel.empty(); ++i) {
        const CBlockVMTC &ia = *a.getLayerData(i)->imageTC;
        const CBlockVMTC &ib = *b.getLayerData(i)->imageTC;
        if (ia.width() != ib.width() || ia.height() != ib.height())
            continue;
        int differ = 0;
        for (int32_t y = 0; y < ia.height(); ++y)
            for (int32_t x = 0; x < ia.width(); ++x)
                if (ia.getColor(x, y) != ib.getColor(x, y) && differ++ == 0) {
                    std::ostringstream s;
                    s << "layer " << i << " pixel (" << x << ", " << y << "): " << std::hex
                      << ia.getColor(x, y) << " live, " << ib.getColor(x, y) << " replayed"
                      << std::dec;
                    pixel = s.str();
                }
        if (differ)
            pixel += " (" + std::to_string(differ) + " pixels of the layer differ)";
    }
    if (!pixel.empty())
        return pixel;
    if (sa != sb) {
        const QStringList la = sa.split('\n'), lb = sb.split('\n');
        for (qsizetype i = 0; i < std::min(la.size(), lb.size()); ++i)
            if (la[i] != lb[i])
                return "state line " + std::to_string(i) + ": live \"" + la[i].toStdString() +
                       "\", replayed \"" + lb[i].toStdString() + "\"";
        return "state length: live " + std::to_string(la.size()) + " lines, replayed " +
               std::to_string(lb.size());
    }
    if (a.getActiveMaskIndex() != b.getActiveMaskIndex())
        return "active mask";
    return {};
}

// The ways the program plays a recording.
struct SReplayWay
{
    const char *name;
    bool fromFile; // through an exported event file, else straight from memory
    bool paced;    // step by step, each point its own step; else the batched path renders use
    int threads;
};
inline constexpr SReplayWay kReplayWays[] = {
    {"memory, paced, 1 thread", false, true, 1},
    {"memory, unpaced, 8 threads", false, false, 8},
    {"file, unpaced, 1 thread", true, false, 1},
    {"file, paced, 8 threads", true, true, 8},
};

// Plays what doc's recorder holds from its creation to the end; an error text or empty.
inline std::string playToEnd(HeadlessDocument &doc, bool paced)
{
    CEventMngr &ev = doc.paper->eventMngr();
    doc.owner.eventPlaying = true;
    setCurrentDrawWindow(&doc.owner);
    startPaintModeQZ5(*doc.paper);
    std::string error;
    if (ev.beginPlaying(true) != eEvStartStat::ersOK) {
        error = "the replay did not begin: " + ev.playError.toStdString();
    } else {
        ev.setPlayWait(paced);
        for (int guard = 0;; ++guard) {
            const eEvPlayStat r = ev.playEventSingle();
            if (r == eEvPlayStat::epsEnd ||
                (r == eEvPlayStat::epsContinue && ev.playTopPos >= ev.topEventPos &&
                 !ev.evEnbStat.has(enbPlayStroke)))
                break;
            if (r != eEvPlayStat::epsContinue || guard > 10000000) {
                error = "replay step failed: " + ev.playError.toStdString();
                break;
            }
        }
    }
    doc.owner.eventPlaying = false;
    setCurrentDrawWindow(nullptr);
    return error;
}

struct SRunResult
{
    std::string failure; // empty: every replay equals the live document
    int applied = 0;
    std::vector<std::string> trace; // what each operation drew

};

// The document saved as a native file with its events and opened again: the first difference
// from live, or a lost event (empty: equal).
inline std::string savedFileDifference(TPaper &live, const SSessionSizes &sizes, const QString &path)
{
    if (!saveNativeImage(path, live, kQziLayers | kQziMasks | kQziEvents))
        return "the document could not be saved with its events";
    HeadlessDocument back;
    back.owner.client = sizes.window;
    back.paper->eventMngr().stopRecording(); // as the window does before it opens a file
    uint8_t damage = 0;
    if (const uint8_t code = loadNativeImage(path, *back.paper, &damage); code != 0 || damage != 0)
        return "the saved file did not open again (" + std::to_string(code) + ", damage " +
               std::to_string(damage) + ")";
    // The opened document records on after the file's events.
    const CEventMngr &ev = live.eventMngr(), &evB = back.paper->eventMngr();
    if (evB.eventCnt < ev.eventCnt || evB.topEventPos < ev.topEventPos ||
        recordedBytes(evB, ev.topEventPos) != recordedBytes(ev, ev.topEventPos))
        return "the saved file keeps " + std::to_string(evB.eventCnt) + " events in " +
               std::to_string(evB.topEventPos) + " bytes, the recording " +
               std::to_string(ev.eventCnt) + " in " + std::to_string(ev.topEventPos);
    const std::string differ = documentDifference(live, *back.paper);
    return differ.empty() ? differ : "opened again, " + differ;
}

// The recording of a live session checked: a closing step recorded as the user's next one would,
// the packets walked, then replayed every way the hooks ask for, in render mode, and saved with
// the document and opened again. The first failure goes to out.
inline void checkRecording(HeadlessDocument &live, const Hooks &hooks, DrawnCounts &c,
                           SRunResult &out)
{
    // Choosing a layer is recorded only with the next command: a recorded step closes the
    // session, as the user's next one would.
    setCurrentDrawWindow(&live.owner);
    const int32_t active = live.paper->ActiveLayer();
    if (!EventLayerTrans(*live.paper, active, live.paper->getLayerData(active)->trans, true)) {
        setCurrentDrawWindow(nullptr);
        out.failure = "the closing step was refused";
        return;
    }
    setCurrentDrawWindow(nullptr);
    CEventMngr &ev = live.paper->eventMngr();
    if (ev.walkPackets(0, ev.topEventPos, nullptr).end != TEventWalkEnd::Clean) {
        out.failure = "the live recording does not walk cleanly";
        return;
    }
    const std::vector<uint8_t> bytes = recordedBytes(ev, ev.topEventPos);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.qe5"));
    bool needsFile = bool(hooks.render);
    for (size_t i = 0; i < std::size(kReplayWays); ++i)
        needsFile |= (hooks.ways >> i & 1u) && kReplayWays[i].fromFile;
    if (needsFile && !exportEventFile(path, *live.paper, true, -1, -1, true)) {
        out.failure = "the live recording could not be exported";
        return;
    }

    for (size_t wayIndex = 0; wayIndex < std::size(kReplayWays); ++wayIndex) {
        if (!(hooks.ways >> wayIndex & 1u))
            continue;
        const SReplayWay &way = kReplayWays[wayIndex];
        setWorkThreads(way.threads);
        HeadlessDocument doc;
        doc.owner.client = hooks.sizes.window;
        CEventMngr &evB = doc.paper->eventMngr();
        if (way.fromFile) {
            if (loadEventFile(path, *doc.paper) != 0) {
                out.failure = std::string(way.name) + ": the exported file did not load";
                return;
            }
        } else if (!evB.restart() ||
                   evB.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size()) {
            out.failure = std::string(way.name) + ": the recording could not be loaded";
            return;
        } else {
            evB.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
        }
        // The loaded events: the recording, and from a file its closing packet after it.
        const std::vector<uint8_t> loaded = recordedBytes(evB, evB.curLength);
        std::string failure;
        if (loaded.size() < bytes.size() ||
            !std::equal(bytes.begin(), bytes.end(), loaded.begin()) ||
            (!way.fromFile && loaded.size() != bytes.size()))
            failure = "the loaded events differ from the recording";
        if (failure.empty())
            failure = playToEnd(doc, way.paced);
        if (failure.empty())
            failure = documentDifference(*live.paper, *doc.paper);
        if (failure.empty() && recordedBytes(evB, evB.curLength) != loaded)
            failure = "the events the replaying document keeps differ from the recording (" +
                      std::to_string(evB.curLength) + " bytes, loaded " +
                      std::to_string(loaded.size()) + ")";
        c.add(std::string("replay ") + way.name);
        if (!failure.empty())
            out.failure += (out.failure.empty() ? "" : "\n  ") + std::string(way.name) + ": " + failure;
    }
    if (!out.failure.empty())
        return;
    if (hooks.render) {
        const std::string failure = hooks.render(path, *live.paper);
        c.add("replay render mode");
        if (!failure.empty()) {
            out.failure = "render mode: " + failure;
            return;
        }
    }
    const std::string saved =
        savedFileDifference(*live.paper, hooks.sizes, dir.filePath(QStringLiteral("live.qzi")));
    c.add("saved and opened again");
    if (!saved.empty())
        out.failure = "saved with its events: " + saved;
}

// Plays the session live, then replays it every way; the first failure found.
inline SRunResult runSession(const Session &s, uint32_t seed, const Hooks &hooks, DrawnCounts &c)
{
    SRunResult out;
    CHeadlessPaperApp app;
    CapturedMessages messages;
    struct Threads
    {
        int before = workThreads();
        ~Threads() { setWorkThreads(before); }
    } threads;
    setWorkThreads(1 + int(seed % 8));
    // What an earlier session put on the clipboard is not this one's to paste.
    clipboardEmpty(true);

    HeadlessDocument live;
    if (!live.paper) {
        out.failure = "no document";
        return out;
    }
    live.owner.client = hooks.sizes.window;
    setCurrentDrawWindow(&live.owner);
    std::mt19937 rng(seed);
    if (!createLive(*live.paper, hooks.sizes, rng)) {
        setCurrentDrawWindow(nullptr);
        out.failure = "the new document could not be made";
        return out;
    }
    for (const SOp &op : s) {
        setCurrentDrawWindow(&live.owner);
        DrawnCounts one;
        // The window recomposes after a command; an undo or a redo refreshes on its own.
        const bool step = op.family == Family::Undo || op.family == Family::Redo;
        if (step)
            UpdateVRAM(*live.paper, true, true);
        const bool applied = applyOp(*live.paper, app, hooks, op, one);
        out.applied += applied;
        if (applied && step && out.failure.empty() && !displayIsNoise(*live.paper)) {
            const std::string stale = staleDisplay(*live.paper);
            if (!stale.empty())
                out.failure = std::string(familyName(op.family)) + " of " +
                              (out.trace.empty() ? std::string("?") : out.trace.back()) + ": " +
                              stale;
        }
        // Between operations the work image holds the layer it is bound to: what a step left
        // stale there reaches the next one that draws without loading the layer again.
        if (out.failure.empty()) {
            const std::string stale = staleWorkImage(*live.paper, live.flow());
            if (!stale.empty())
                out.failure = std::string(familyName(op.family)) + ": " + stale;
        }
        c.merge(one);
        std::string line;
        for (const auto &[k, v] : one.n)
            line += (line.empty() ? "" : "; ") + k;
        out.trace.push_back(line);
    }
    if (!out.failure.empty()) {
        setCurrentDrawWindow(nullptr);
        return out;
    }
    checkRecording(live, hooks, c, out);
    return out;
}

// How a session is run: runSession, or another mode of it.
using SessionRunner =
    std::function<SRunResult(const Session &, uint32_t, const Hooks &, DrawnCounts &)>;

// The shortest session found that still fails (operations dropped one chunk at a time while the
// failure stays), with its failure.
inline std::pair<Session, std::string> shrink(const Session &s, uint32_t seed, const Hooks &hooks,
                                             const SessionRunner &run = runSession)
{
    Session best = s;
    DrawnCounts ignore;
    std::string failure = run(best, seed, hooks, ignore).failure;
    for (size_t chunk = std::max<size_t>(1, best.size() / 2); chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < best.size();) {
            Session trial = best;
            trial.erase(trial.begin() + ptrdiff_t(at),
                        trial.begin() + ptrdiff_t(std::min(trial.size(), at + chunk)));
            const std::string f = run(trial, seed, hooks, ignore).failure;
            if (!f.empty()) {
                best = std::move(trial);
                failure = f;
            } else {
                at += chunk;
            }
        }
        if (chunk == 1)
            break;
    }
    return {best, failure};
}

// The report of a failing seed: the seed, the shrunk session and its failure.
// KAVRIN_RANDOM_SESSION_NO_SHRINK=1 reports the session whole (many seeds run by hand).
inline std::string failureReport(const Session &s, uint32_t seed, const Hooks &hooks,
                                 const std::string &firstFailure,
                                 const SessionRunner &run = runSession)
{
    if (const char *no = std::getenv("KAVRIN_RANDOM_SESSION_NO_SHRINK"); no && *no && *no != '0') {
        // Played once more for what each step drew and how it ended.
        DrawnCounts ignore;
        return "seed " + std::to_string(seed) + " fails: " + firstFailure + "\n" +
               sessionText(s, run(s, seed, hooks, ignore).trace);
    }
    const auto [shortest, failure] = shrink(s, seed, hooks, run);
    DrawnCounts ignore;
    const SRunResult again = run(shortest, seed, hooks, ignore);
    std::ostringstream o;
    o << "seed " << seed << " fails: " << firstFailure << "\nshortest failing session ("
      << shortest.size() << " of " << s.size() << " operations), failing with: " << failure
      << "\n";
    for (size_t i = 0; i < shortest.size(); ++i)
        o << "  " << i << ": " << familyName(shortest[i].family) << " (op seed "
          << shortest[i].seed << "): " << (i < again.trace.size() ? again.trace[i] : "") << "\n";
    return o.str();
}

} // namespace random_session
