#include "core/image/channel.h"
#include "core/mask/marching_ants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// The same pseudo-random bytes on every machine, from a seed.
struct SNoise
{
    uint32_t seed;
    uint32_t operator()()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
};

std::vector<sPos> positions(const CPointList &list)
{
    std::vector<sPos> v;
    for (int32_t b = 0; b < list.getTableTotal(); ++b)
        for (int32_t i = 0; i < list.getTableCount(b); ++i)
            v.push_back(list.getTable(b)[i]);
    return v;
}

// A w x h channel, all 0 except the given pixels (255).
std::unique_ptr<TChannel> channelWith(int32_t w, int32_t h, std::initializer_list<sPos> on)
{
    auto ch = std::make_unique<TChannel>(w, h);
    ch->PixelFill(0);
    for (const sPos &p : on)
        *ch->seek8(p.x, p.y) = 255;
    return ch;
}

struct FakeView : IViewTransform
{
    float zoom = 1.0f;
    float angle = 0.0f; // radians
    bool reverse = false;
    int32_t factor = 1; // paper to window: p * factor + shift
    sPos shift;

    float GetZoomScale() const override { return zoom; }
    float viewSin() const override { return std::sin(angle); }
    float viewCos() const override { return std::cos(angle); }
    bool viewReversed() const override { return reverse; }
    sPos convToViewPos(const sPos &p) const override
    {
        return {p.x * factor + shift.x, p.y * factor + shift.y};
    }
};

struct Dot
{
    int32_t x, y;
    uint32_t color;
    friend bool operator==(const Dot &, const Dot &) = default;
};

struct FakeSurface : IPixelSink
{
    std::vector<Dot> dots;
    void SetPixel(int32_t x, int32_t y, uint32_t color) override { dots.push_back({x, y, color}); }
};

std::ostream &operator<<(std::ostream &os, const Dot &d)
{
    return os << "(" << d.x << "," << d.y << ":" << std::hex << d.color << std::dec << ")";
}

} // namespace

static std::ostream &operator<<(std::ostream &os, const sPos &p)
{
    return os << "(" << p.x << "," << p.y << ")";
}

TEST(PointList, BlocksOf1024)
{
    CPointList list(16);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.getTopCount(), 0);
    EXPECT_FALSE(list.offsetList({1, 1}));
    ASSERT_TRUE(list.start());
    for (int32_t i = 0; i < 1025; ++i)
        ASSERT_TRUE(list.addPos({i, -i}));
    EXPECT_EQ(list.getCount(), 1025);
    EXPECT_EQ(list.getTableTotal(), 2);
    EXPECT_EQ(list.getTableCount(0), 1024);
    EXPECT_EQ(list.getTableCount(1), 1);
    EXPECT_EQ(list.getTopCount(), 1);
    EXPECT_EQ(list.getTableCount(2), 0);
    EXPECT_EQ(list.getTable(-1), nullptr);
    EXPECT_EQ(list.getTable(1)[0], (sPos{1024, -1024}));
    ASSERT_TRUE(list.offsetList({10, 20}));
    EXPECT_EQ(list.getTable(0)[3], (sPos{13, 17}));
    EXPECT_EQ(list.getTable(1)[0], (sPos{1034, -1004}));
    EXPECT_EQ(list.deleteAll(), 2);
    EXPECT_EQ(list.getCount(), 0);
    ASSERT_TRUE(list.addPos({5, 5})); // a list without blocks gets one
    EXPECT_EQ(list.getCount(), 1);
}

TEST(MarchingAnts, EdgeListsOfASinglePixel)
{
    CAntPoints ants(nullptr, 0xCC);
    ASSERT_TRUE(ants.findEdge(*channelWith(10, 10, {{3, 5}}), false));
    EXPECT_EQ(positions(ants.xon()), (std::vector<sPos>{{3, 5}}));
    EXPECT_EQ(positions(ants.xoff()), (std::vector<sPos>{{4, 5}}));
    EXPECT_EQ(positions(ants.yon()), (std::vector<sPos>{{3, 5}}));
    EXPECT_EQ(positions(ants.yoff()), (std::vector<sPos>{{3, 6}}));
    EXPECT_TRUE(ants.hasPoint());
}

TEST(MarchingAnts, RunsReachingTheEdgeAndScanOrder)
{
    // Row 0: two runs, the second to the last pixel; column 4 runs down to the last row.
    const auto ch = channelWith(5, 3, {{0, 0}, {3, 0}, {4, 0}, {4, 2}});
    CAntPoints ants(nullptr, 0xCC);
    ASSERT_TRUE(ants.findEdge(*ch, false));
    EXPECT_EQ(positions(ants.xon()), (std::vector<sPos>{{0, 0}, {3, 0}, {4, 2}}));
    EXPECT_EQ(positions(ants.xoff()), (std::vector<sPos>{{1, 0}, {5, 0}, {5, 2}}));
    EXPECT_EQ(positions(ants.yon()), (std::vector<sPos>{{0, 0}, {3, 0}, {4, 0}, {4, 2}}));
    EXPECT_EQ(positions(ants.yoff()), (std::vector<sPos>{{0, 1}, {3, 1}, {4, 1}, {4, 3}}));
}

TEST(MarchingAnts, EmptyChannelAndAppending)
{
    CAntPoints ants(nullptr, 0xCC);
    ASSERT_TRUE(ants.findEdge(*channelWith(4, 4, {{1, 1}}), false));
    ants.setViewOfs({7, 7});
    EXPECT_FALSE(ants.findEdge(*channelWith(4, 4, {}), false));
    EXPECT_FALSE(ants.hasPoint());
    EXPECT_EQ(ants.getViewOfs(), (sPos{0, 0}));

    ASSERT_TRUE(ants.findEdge(*channelWith(4, 4, {{1, 1}}), false));
    ASSERT_TRUE(ants.findEdge(*channelWith(4, 4, {{2, 3}}), true));
    EXPECT_EQ(positions(ants.xon()), (std::vector<sPos>{{1, 1}, {2, 3}}));
    // With add, a channel that adds nothing answers false but keeps the outline.
    EXPECT_FALSE(ants.findEdge(*channelWith(4, 4, {}), true));
    EXPECT_EQ(ants.xon().getCount(), 2);
    ants.clear();
    EXPECT_FALSE(ants.hasPoint());
}

TEST(MarchingAnts, DashPhases)
{
    CAntPoints ants(nullptr, 0xCC);
    std::vector<int> phases;
    for (int i = 0; i < 5; ++i) {
        phases.push_back(ants.getPattern());
        ants.nextPattern();
    }
    EXPECT_EQ(phases, (std::vector<int>{0xCC, 0x66, 0x33, 0x99, 0xCC}));
    for (const uint8_t pat : {0x01, 0x80, 0xA5, 0xFE}) {
        CAntPoints any(nullptr, pat);
        for (int i = 0; i < 8; ++i)
            any.nextPattern();
        EXPECT_EQ(any.getPattern(), pat);
    }
    // Black where the phase has bit 128 >> ((x + y) and 7): with 0xCC two black, two white.
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < 8; ++x)
        row.push_back(CAntPoints::dashColor(x, 0, 0xCC));
    EXPECT_EQ(row, (std::vector<uint32_t>{0, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(CAntPoints::dashColor(-1, 0, 0x01), 0u); // (-1) and 7 = 7
}

TEST(MarchingAnts, PixelsPerPointFollowTheZoom)
{
    struct Case
    {
        float zoom;
        size_t perPoint;
    };
    for (const Case c : {Case{4.0f, 4}, Case{1.25f, 1}, Case{1.375f, 2}, Case{1.5f, 2},
                         Case{1.0f, 1}, Case{0.5f, 1}, Case{0.25f, 1}}) {
        FakeView view;
        view.zoom = c.zoom;
        CAntPoints ants(&view, 0xCC);
        ASSERT_TRUE(ants.findEdge(*channelWith(10, 10, {{3, 5}}), false));
        FakeSurface surface;
        ASSERT_TRUE(ants.showAnts(surface, {0, 0, 100, 100}));
        EXPECT_EQ(surface.dots.size(), 4 * c.perPoint) << c.zoom;
    }
}

TEST(MarchingAnts, DashesFollowTheBorderAndTheView)
{
    // At 100 % every dash of a single pixel lands on the pixel: the off positions move back.
    CAntPoints ants(nullptr, 0xCC);
    ASSERT_TRUE(ants.findEdge(*channelWith(10, 10, {{3, 5}}), false));
    FakeSurface one;
    ASSERT_TRUE(ants.showAnts(one, {0, 0, 10, 10}));
    const uint32_t c = CAntPoints::dashColor(3, 5, 0xCC);
    EXPECT_EQ(one.dots, (std::vector<Dot>{{3, 5, c}, {3, 5, c}, {3, 5, c}, {3, 5, c}}));

    // At 200 %: x lists run down, y lists right, in the order xon, yon, xoff, yoff; off
    // positions one window pixel back.
    FakeView view;
    view.zoom = 2.0f;
    view.factor = 2;
    CAntPoints big(&view, 0xCC);
    ASSERT_TRUE(big.findEdge(*channelWith(10, 10, {{3, 5}}), false));
    FakeSurface two;
    ASSERT_TRUE(big.showAnts(two, {0, 0, 100, 100}));
    std::vector<sPos> at;
    for (const Dot &d : two.dots) {
        at.push_back({d.x, d.y});
        EXPECT_EQ(d.color, CAntPoints::dashColor(d.x, d.y, 0xCC));
    }
    EXPECT_EQ(at, (std::vector<sPos>{
                      {6, 10}, {6, 11}, {6, 10}, {7, 10}, {7, 10}, {7, 11}, {6, 11}, {7, 11}}));

    // Mirrored: the y-list dashes run left. Below 100 % the off positions move forward.
    view.reverse = true;
    FakeSurface mirrored;
    ASSERT_TRUE(big.showAnts(mirrored, {0, 0, 100, 100}));
    EXPECT_EQ(mirrored.dots[3].x, 5);
    view.reverse = false;
    view.zoom = 0.5f;
    FakeSurface small;
    ASSERT_TRUE(big.showAnts(small, {0, 0, 100, 100}));
    EXPECT_EQ((sPos{small.dots[2].x, small.dots[2].y}), (sPos{9, 10})); // xoff (8, 10) + 1
    EXPECT_EQ((sPos{small.dots[3].x, small.dots[3].y}), (sPos{6, 13})); // yoff (6, 12) + 1

    // A quarter turn: x-list dashes run along (sin, cos) = (1, 0).
    view.zoom = 2.0f;
    view.angle = float(M_PI / 2);
    FakeSurface turned;
    ASSERT_TRUE(big.showAnts(turned, {0, 0, 100, 100}));
    EXPECT_EQ((sPos{turned.dots[1].x, turned.dots[1].y}), (sPos{7, 10}));
}

TEST(MarchingAnts, ClipBoxAndOffset)
{
    CAntPoints ants(nullptr, 0xCC);
    EXPECT_FALSE(ants.showAnts(*std::make_unique<FakeSurface>(), {0, 0, 10, 10}));
    ASSERT_TRUE(ants.findEdge(*channelWith(10, 10, {{3, 5}}), false));
    FakeSurface outside;
    ASSERT_TRUE(ants.showAnts(outside, {0, 0, 3, 10}));
    EXPECT_TRUE(outside.dots.empty());
    ants.setViewOfs({-3, 0});
    FakeSurface moved;
    // Only xoff, at (4, 5) - 3 = (1, 5), lies in the box; its dash moves back to (0, 5) after
    // the test.
    ASSERT_TRUE(ants.showAnts(moved, {1, 0, 3, 10}));
    ASSERT_EQ(moved.dots.size(), 1u);
    EXPECT_EQ(moved.dots[0], (Dot{0, 5, CAntPoints::dashColor(0, 5, 0xCC)}));
}

// ---- findEdge against its byte-by-byte form

// The four lists the fast scan stores equal those of the byte-by-byte one, position for position,
// over widths on both sides of the eight-byte steps and the column strips, with soft values
// (any non-zero byte is selected), full and empty rows and columns, runs reaching the edges, and
// an append onto earlier lists.
TEST(FastEqualsReference, FindEdge)
{
    struct SCase
    {
        const char *name;
        int32_t w, h;
        int32_t kind; // 0 noise, 1 rectangles, 2 everything selected, 3 stripes
    };
    const SCase cases[] = {
        {"noise 1 x 1", 1, 1, 0},      {"noise 7 x 5", 7, 5, 0},
        {"noise 9 x 13", 9, 13, 0},    {"noise 517 x 23", 517, 23, 0},
        {"rectangles 63 x 40", 63, 40, 1}, {"rectangles 1031 x 37", 1031, 37, 1},
        {"all selected 17 x 9", 17, 9, 2}, {"stripes 33 x 31", 33, 31, 3},
    };
    SNoise rnd{12345};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        TChannel ch(c.w, c.h);
        ch.PixelFill(0);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                uint8_t v = 0;
                switch (c.kind) {
                case 0:
                    v = rnd() % 3 == 0 ? uint8_t(rnd() % 256) : 0;
                    break;
                case 1:
                    v = ((x >= 3 && x < c.w / 2 && y >= 2 && y < c.h - 5) ||
                         (x >= c.w / 3 && y >= c.h / 2))
                            ? uint8_t(x % 5 == 0 ? 1 : 255)
                            : 0;
                    break;
                case 2:
                    v = 200;
                    break;
                default:
                    v = (x / 3 + y) % 4 == 0 ? 255 : 0;
                    break;
                }
                *ch.seek8(x, y) = v;
            }
        for (bool add : {false, true}) {
            SCOPED_TRACE(add ? "appended" : "fresh");
            CAntPoints fast(nullptr, 0xCC), plain(nullptr, 0xCC);
            if (add) {
                const auto dot = channelWith(4, 4, {{1, 2}});
                ASSERT_TRUE(fast.findEdgeByPixel(*dot, false));
                ASSERT_TRUE(plain.findEdgeByPixel(*dot, false));
            }
            EXPECT_EQ(fast.findEdge(ch, add), plain.findEdgeByPixel(ch, add));
            EXPECT_EQ(positions(fast.xon()), positions(plain.xon()));
            EXPECT_EQ(positions(fast.xoff()), positions(plain.xoff()));
            EXPECT_EQ(positions(fast.yon()), positions(plain.yon()));
            EXPECT_EQ(positions(fast.yoff()), positions(plain.yoff()));
        }
    }
}

// The scan of an area alone gives the whole channel's lists when everything outside the area is
// 0: areas at odd offsets, flush with the channel's edges, wider than the channel (clipped),
// runs reaching the area's right and bottom edges, across the column strips; an empty area or
// one holding nothing gives false and empty lists, as a channel of zeros does.
TEST(FastEqualsReference, FindEdgeOverAnArea)
{
    struct SCase
    {
        const char *name;
        int32_t w, h;
        sBox area;
    };
    const SCase cases[] = {
        {"inside at odd offsets", 61, 47, {5, 3, 21, 17}},
        {"flush with the top-left", 40, 30, {0, 0, 13, 9}},
        {"flush with the bottom-right", 40, 30, {27, 21, 13, 9}},
        {"wider than the channel", 37, 29, {-4, -2, 60, 50}},
        {"across the column strips", 1100, 12, {300, 1, 777, 10}},
        {"one byte", 9, 9, {4, 4, 1, 1}},
        {"empty", 20, 20, {3, 3, 0, 5}},
    };
    SNoise rnd{777};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        TChannel ch(c.w, c.h);
        ch.PixelFill(0);
        sBox in = c.area;
        const bool any = boxClipToSize(in, {c.w, c.h});
        if (any)
            for (int32_t y = in.y; y < in.y + in.h; ++y)
                for (int32_t x = in.x; x < in.x + in.w; ++x) {
                    // Noise with the area's last column and row always selected.
                    const bool edge = x == in.x + in.w - 1 || y == in.y + in.h - 1;
                    *ch.seek8(x, y) = edge || rnd() % 3 == 0 ? uint8_t(1 + rnd() % 255) : 0;
                }
        for (bool add : {false, true}) {
            SCOPED_TRACE(add ? "appended" : "fresh");
            CAntPoints fast(nullptr, 0xCC), plain(nullptr, 0xCC);
            if (add) {
                const auto dot = channelWith(4, 4, {{1, 2}});
                ASSERT_TRUE(fast.findEdgeByPixel(*dot, false));
                ASSERT_TRUE(plain.findEdgeByPixel(*dot, false));
            }
            fast.setViewOfs({3, 4});
            const bool found = fast.findEdge(ch, c.area, add);
            EXPECT_EQ(found, plain.findEdgeByPixel(ch, add));
            EXPECT_EQ(found, any);
            EXPECT_EQ(fast.getViewOfs(), (sPos{0, 0}));
            EXPECT_EQ(positions(fast.xon()), positions(plain.xon()));
            EXPECT_EQ(positions(fast.xoff()), positions(plain.xoff()));
            EXPECT_EQ(positions(fast.yon()), positions(plain.yon()));
            EXPECT_EQ(positions(fast.yoff()), positions(plain.yoff()));
        }
    }
}
