// Where a freehand stroke begins and ends: whatever the smoothing level and interpolation, the
// drawn line starts at the press and reaches the release, a resting pointer is caught up while
// the button is still held, and the recording of all of it replays to the same pixels.
#include "docwin_fixture.h"

#include "document/paper/layer_data.h"
#include "paint/brush/pen_records.h"
#include "paint/stroke/stroke_placement.h"
#include "platform/desktop/keys.h"
#include "support/window_live_replay.h"
#include "windows/docwin/input_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

constexpr sSize kCanvas{640, 100};
constexpr sSize kClient{640, 100};
constexpr int kRow = 50;

struct StrokeEnds : DocWinFixture
{
    StrokeEnds()
    {
        TStroke &st = app.stroke;
        st.SetDrawMode(TDrawMode::DM_PEN);
        st.SetDrawColor(0xFF203040u);
        st.SetPenWidth(6.0f);
        SPenParam prm;
        initPenParam(prm, 3.0f);
        app.render5.changePenParam(prm);
        prof().undoMax = 100;
        prof().useAutoScroll = true;
    }
    ~StrokeEnds() override { resetKeyState(); }

    LiveReplayApp app;
};

struct SOptions
{
    int32_t smooth;
    eInterpolateType interpolation;
};

WindowSetup startWith(SOptions o)
{
    return [o](TDrawWindow &w, uint32_t) {
        if (!window_live_replay::plainStart(w, kCanvas, 1, kClient))
            return false;
        CStrokeMngr5 *m = w.paper->strokeMngr5();
        if (!m)
            return false;
        m->setSmoothLevel(o.smooth);
        m->setInterpolateType(o.interpolation);
        return m->getSmoothLevel() == o.smooth;
    };
}

// A drag from x0 to x1 along the row in steps of step client pixels, a tick of the window's
// timers after every other move (points 50 ms apart), a rest of rest ticks, and the release.
QString dragScript(int x0, int x1, int step, int rest)
{
    QString s = QStringLiteral("press L %1 %2\n").arg(x0).arg(kRow);
    int moves = 0;
    for (int x = x0 + step; x <= x1; x += step) {
        s += QStringLiteral("move %1 %2\n").arg(x).arg(kRow);
        if (++moves % 2 == 0)
            s += QStringLiteral("tick\n");
    }
    for (int i = 0; i < rest; ++i)
        s += QStringLiteral("tick\n");
    return s + QStringLiteral("release L %1 %2\n").arg(x1).arg(kRow);
}

// The first and last columns where live differs from start (INT_MAX, INT_MIN when none).
std::pair<int, int> changedColumns(const TPaper &start, const TPaper &live)
{
    int lo = INT_MAX, hi = INT_MIN;
    for (int32_t i = 0; i < live.getLayerCount(); ++i) {
        const CBlockVMTC &a = *start.getLayerData(i)->imageTC;
        const CBlockVMTC &b = *live.getLayerData(i)->imageTC;
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                if (a.getColor(x, y) != b.getColor(x, y)) {
                    lo = std::min(lo, int(x));
                    hi = std::max(hi, int(x));
                }
    }
    return {lo, hi};
}

std::string optionsName(SOptions o)
{
    return "smoothing " + std::to_string(o.smooth) +
           (o.interpolation == eInterpolateType::iptBSpline ? ", B-spline" : ", linear");
}

} // namespace

// A coarse drag (press at 170, 60 px steps 50 ms apart to 470, a rest, the release), a fine one
// in 10 px steps and a click that does not move, at each smoothing level and both
// interpolations: the line covers the press and the release pixels (the click leaves its dot)
// and goes no further than the pen's reach beyond them.
TEST_F(StrokeEnds, LiveReplayALineRunsFromThePressToTheReleaseWhateverTheSmoothing)
{
    struct SDrag
    {
        int x0, x1, step;
    };
    const SDrag drags[] = {{170, 470, 60}, {200, 600, 10}, {300, 300, 10}};
    const int32_t levels[] = {0, 1, 2, 3, 5, 24};
    const int reach = 4; // the pencil's radius of 3 and its soft edge
    for (const SDrag &d : drags)
        for (int32_t level : levels)
            for (eInterpolateType t : {eInterpolateType::iptBSpline, eInterpolateType::iptLinear}) {
                const SOptions o{level, t};
                SCOPED_TRACE(optionsName(o) + ", steps of " + std::to_string(d.step));
                std::pair<int, int> drawn{INT_MAX, INT_MIN};
                expectWindowLiveEqualsReplay(
                    startWith(o), dragScript(d.x0, d.x1, d.step, 4), 1, nullptr, true,
                    [&](const TPaper &start, const TPaper &live) {
                        drawn = changedColumns(start, live);
                    });
                // The canvas fills the client at 1:1, so client and canvas columns agree.
                EXPECT_LE(drawn.first, d.x0);
                EXPECT_GE(drawn.first, d.x0 - reach);
                EXPECT_GE(drawn.second, d.x1);
                EXPECT_LE(drawn.second, d.x1 + reach);
            }
}

// A drag to the right that turns back along its own row. Where the pointer rests at the turn
// for a second the line is brought up to it while the button is still held, so it reaches the
// turn; turned without a rest, the smoothing rounds the turn off short of it, as its average of
// the neighbouring points gives.
TEST_F(StrokeEnds, LiveReplayALineCatchesUpWithAPointerThatRests)
{
    constexpr int kFrom = 100, kTurn = 400, kBack = 250, kStep = 30;
    struct SCase
    {
        SOptions options;
        int restTicks;
        bool reachesTurn;
    };
    const SCase cases[] = {
        {{2, eInterpolateType::iptBSpline}, 10, true}, {{2, eInterpolateType::iptLinear}, 10, true},
        {{5, eInterpolateType::iptBSpline}, 2, true},  {{24, eInterpolateType::iptLinear}, 10, true},
        {{0, eInterpolateType::iptBSpline}, 10, true}, {{2, eInterpolateType::iptBSpline}, 0, false},
        {{5, eInterpolateType::iptLinear}, 1, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(optionsName(c.options) + ", resting " + std::to_string(c.restTicks) +
                     " ticks");
        QString s = QStringLiteral("press L %1 %2\n").arg(kFrom).arg(kRow);
        for (int x = kFrom + kStep; x <= kTurn; x += kStep)
            s += QStringLiteral("move %1 %2\n").arg(x).arg(kRow);
        for (int i = 0; i < c.restTicks; ++i)
            s += QStringLiteral("tick\n");
        for (int x = kTurn - kStep; x >= kBack; x -= kStep)
            s += QStringLiteral("move %1 %2\n").arg(x).arg(kRow);
        s += QStringLiteral("release L %1 %2\n").arg(kBack).arg(kRow);
        std::pair<int, int> drawn{INT_MAX, INT_MIN};
        expectWindowLiveEqualsReplay(startWith(c.options), s, 1, nullptr, true,
                                     [&](const TPaper &start, const TPaper &live) {
                                         drawn = changedColumns(start, live);
                                     });
        EXPECT_LE(drawn.first, kFrom);
        if (c.reachesTurn)
            EXPECT_GE(drawn.second, kTurn);
        else
            EXPECT_LT(drawn.second, kTurn - 10);
    }
}
