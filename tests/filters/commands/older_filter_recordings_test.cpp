// Filter packets of older recordings played by the event player: the filters that compare a
// recorded protection state with the layer's play as the older versions drew them (without alpha
// protection) on a protected layer, and the replay goes on; the second clouds-and-rocks
// generation reads only the low half of its amplitude cell.
#include "document/events/event_replay.h"
#include "document/events/older_recording_rig.h"
#include "filters/commands/filter_replay_rows.h"
#include "filters/core/pixel_mechanics.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>

namespace older_rec {
namespace {

// A filter packet of group 33, 34 or 35: layer, two reserved bytes, the cells.
template <size_t N> OlderStream &filterPacket(OlderStream &s, uint8_t g, uint8_t code,
                                              uint16_t idx, const std::array<int32_t, N> &cells)
{
    std::vector<uint8_t> body(4 + 4 * N, 0);
    std::memcpy(body.data(), &idx, 2);
    std::memcpy(body.data() + 4, cells.data(), 4 * N);
    return s.raw(g, code, body.data(), body.size());
}

constexpr int32_t kW = 8, kH = 8;

// Version 2.05: an opaque white layer, protected through the flags status as recordings before
// 2.06 protect the active layer, with a black block in its upper left.
OlderStream olderStart(bool protect)
{
    OlderStream s;
    s.version(2, 5);
    SEvCanvasCreate2 c;
    c.pw = c.lw = kW;
    c.ph = c.lh = kH;
    c.ltp = 0xFF; // opaque layer
    s.packet(2, 8, c);
    SEvFlags fl;
    fl.flags = protect ? 4 : 0;
    s.packet(0, 12, fl);
    SEvPenAttr pa;
    pa.opaque = 100;
    s.packet(0, 16, pa);
    SEvFillFigure f;
    f.p0 = {0, 0};
    f.p1 = {3, 2};
    return s.packet(6, 1, f);
}

struct Picture
{
    std::array<uint32_t, kW * kH> px{};
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y * kW + x)]; }
};

Picture pictureOf(OlderReplay &r)
{
    Picture p;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            p.px[size_t(y * kW + x)] = r.pixel(0, x, y);
    return p;
}

void setUpFilters()
{
    // The player's own rows first: they refuse every filter code until the entries come.
    initialiseEventReplay();
    initialiseFilters();
    installFilterReplayEntries();
}

} // namespace

// Scale to (-width, height) mirrors the layer left to right and rotate by 90 degrees turns it
// about its centre: a destination pixel (x, y) takes the start's (W - 1 - x, y) and (y, H - 1 - x).
// On a protected layer of a 2.05 recording both run as on an unprotected one, and the opacity
// packet after them still plays.
TEST(OlderFilterRecordings, ProtectionCheckingFiltersPlayUnprotectedAndTheReplayGoesOn)
{
    setUpFilters();
    struct Case
    {
        const char *what;
        uint8_t g, code;
        std::array<int32_t, 4> cells;
        int32_t (*srcX)(int32_t x, int32_t y);
        int32_t (*srcY)(int32_t x, int32_t y);
    };
    const Case cases[] = {
        {"scale", 34, 57, {-kW, kH, 0, 0}, [](int32_t x, int32_t) { return kW - 1 - x; },
         [](int32_t, int32_t y) { return y; }},
        {"rotate", 33, 58, {std::bit_cast<int32_t>(90.0f), 0, 0, 0},
         [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return kH - 1 - x; }},
    };
    for (const Case &c : cases)
        for (bool protect : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (protect ? " protected" : " unprotected"));
            auto before = playOlder(olderStart(protect));
            ASSERT_TRUE(before->finished) << before->error.toStdString();
            ASSERT_EQ(before->layer(0).maskProtected, protect);
            const Picture start = pictureOf(*before);
            ASSERT_NE(start.at(0, 0), start.at(kW - 1, kH - 1));

            OlderStream s = olderStart(protect);
            if (c.g == 33)
                filterPacket<2>(s, c.g, c.code, 0, {c.cells[0], c.cells[1]});
            else
                filterPacket<4>(s, c.g, c.code, 0, c.cells);
            SEvLayerAttr a;
            a.trans = 128;
            a.flags = 1 | (protect ? 2 : 0);
            s.packet(4, 17, a);
            auto r = playOlder(s);
            ASSERT_TRUE(r->finished) << r->error.toStdString();
            EXPECT_EQ(r->layer(0).trans, 128);
            EXPECT_EQ(r->layer(0).maskProtected, protect);
            const Picture out = pictureOf(*r);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    ASSERT_EQ(out.at(x, y), start.at(c.srcX(x, y), c.srcY(x, y)))
                        << "(" << x << ", " << y << ")";
        }
}

// Code 37's record holds the low half of cell 4 as the amplitude: a high half changes nothing.
TEST(OlderFilterRecordings, CloudsAndRocksTakeTheLowHalfOfTheAmplitudeCell)
{
    setUpFilters();
    const auto play = [](int32_t d4) {
        OlderStream s = olderStart(false);
        // Colours, seed, tile 4 x 4, amplitude.
        filterPacket<6>(s, 35, 37, 0, {int32_t(0xFF000000), int32_t(0xFFFFFFFF), 1234, 0x00040004, d4, 0});
        auto r = playOlder(s);
        EXPECT_TRUE(r->finished) << r->error.toStdString();
        return pictureOf(*r).px;
    };
    const auto low = play(40);
    EXPECT_EQ(play(0x00030000 + 40), low);
    EXPECT_NE(play(41), low);
}

} // namespace older_rec
