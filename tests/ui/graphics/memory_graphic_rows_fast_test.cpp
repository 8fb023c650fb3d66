// The fast rows of BlendImage and FillRectangle against the plain per-channel puts, at every vector
// level: every pair of the procedures they know, rows of every length from every start (the
// eight-pixel loop and its remainders), every alpha and every difference of channel values.
#include "core/pixel/each_simd_level.h"
#include "ui/graphics/memory_graphic.h"
#include "ui/graphics/memory_graphic_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class FastEqualsReferenceMemoryGraphic : public EachSimdLevel
{
};

// One pair of procedures for a run: rgb serves the three colour channels, a the alpha channel, and
// name labels a failure.
struct SProcs
{
    const char *name;
    TBlendProc rgb, a;
};

// Both fast rows must accept each of these pairs. The tests assert the returned bool as well as
// the pixels, so a pair that stops being accepted fails at once.
const SProcs kKnown[] = {
    {"normal/normal", blendNormal, blendNormal}, {"normal/copy", blendNormal, blendCopy},
    {"normal/keep", blendNormal, blendKeep},     {"copy/copy", blendCopy, blendCopy},
    {"copy/keep", blendCopy, blendKeep},         {"keep/copy", blendKeep, blendCopy},
    {"keep/normal", blendKeep, blendNormal},
};

// Pixels with every alpha and channel values that meet every difference, now and then equal.
std::vector<TColor32> pixels(size_t n, std::mt19937 &rng)
{
    std::vector<TColor32> v(n);
    for (TColor32 &c : v) {
        c.bgra = uint32_t(rng());
        // One pixel in eight has its alpha forced to an end of the range. Random bytes alone would
        // give 0 or 255 only about twice in 256 pixels, and these are the weights that keep or
        // replace a channel whole.
        if (rng() % 8 == 0)
            c.a = rng() % 2 ? 0 : 255;
        if (rng() % 8 == 0)
            c.g = c.b;
    }
    return v;
}

TEST_P(FastEqualsReferenceMemoryGraphic, RowsInPiecesGiveThePlainPuts)
{
    constexpr size_t W = 4096;
    for (const SProcs &procs : kKnown) {
        SCOPED_TRACE(procs.name);
        // Seeding inside the loop gives each pair the same pixels and the same piece lengths, so a
        // failure repeats and can be compared between pairs.
        std::mt19937 rng(11);
        const std::vector<TColor32> under = pixels(W, rng), over = pixels(W, rng);
        std::vector<TColor32> want = under, got = under;
        for (size_t x = 0; x < W;) {
            // Pieces are 1 to 40 pixels, cut to what is left of the row. A piece of 19 is two
            // rounds of eight and 3 left over, and the next one starts 19 pixels further on, so
            // the starts drift over every alignment.
            const int32_t n = std::min<int32_t>(int32_t(W - x), 1 + int32_t(rng() % 40));
            blendRowPlain(want.data() + x, over.data() + x, n, procs.rgb, procs.a);
            ASSERT_TRUE(blendRowFast(got.data() + x, over.data() + x, n, procs.rgb, procs.a));
            x += size_t(n);
        }
        // The row is compared once all its pieces are done. A pixel blended by two neighbouring
        // pieces would have been mixed twice, which shows here as a difference.
        for (size_t i = 0; i < W; ++i)
            ASSERT_EQ(want[i].bgra, got[i].bgra) << "blend at " << i;
        // One colour of each alpha over the same row.
        for (uint32_t a = 0; a < 256; ++a) {
            TColor32 c;
            // The mask empties the top byte, which is the alpha, and the loop's value then goes
            // there. The colour stays random.
            c.bgra = uint32_t(rng()) & 0x00FFFFFFu;
            c.a = uint8_t(a);
            // The start is 0 to 15 and the length 0 to 59, so the last pixel touched is at most
            // 73. Comparing 80 therefore also catches a write past the end. A length of 0 must
            // still return true.
            const int32_t start = int32_t(rng() % 16), n = int32_t(rng() % 60);
            want = under, got = under;
            fillRowPlain(want.data() + start, c, n, procs.rgb, procs.a);
            ASSERT_TRUE(fillRowFast(got.data() + start, c, n, procs.rgb, procs.a));
            for (size_t i = 0; i < 80; ++i)
                ASSERT_EQ(want[i].bgra, got[i].bgra) << "fill alpha " << a << " at " << i;
        }
    }
}

// Every (under, over, alpha) of one channel: the weighted put's rounding at each of them.
TEST_P(FastEqualsReferenceMemoryGraphic, EveryChannelPairAtEveryAlpha)
{
    // The index holds the pair: its low byte is the channel below, its high byte the channel
    // above, which makes 65536 combinations for each alpha.
    std::vector<TColor32> under(256 * 256), over(256 * 256);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t i = 0; i < 256 * 256; ++i) {
            // Multiplying by 0x010101 repeats the value in the three colour bytes. Index 0x0380
            // gives 0x7F808080 below and, at alpha 0x40, 0x40030303 above.
            under[i].bgra = (i & 255) * 0x010101u | 0x7F000000u;
            over[i].bgra = (i >> 8) * 0x010101u | a << 24;
        }
        // The copy has to come before the fast call, because that call blends into under itself.
        // The loop above refills under for the next alpha.
        std::vector<TColor32> want = under;
        blendRowPlain(want.data(), over.data(), int32_t(over.size()), blendNormal, blendNormal);
        ASSERT_TRUE(blendRowFast(under.data(), over.data(), int32_t(over.size()), blendNormal,
                                 blendNormal));
        for (size_t i = 0; i < under.size(); ++i)
            ASSERT_EQ(want[i].bgra, under[i].bgra) << "alpha " << a << " pair " << i;
    }
}

TEST_P(FastEqualsReferenceMemoryGraphic, OtherProceduresAreLeftToThePlainRow)
{
    TColor32 px[3] = {clWhite32, clWhite32, clWhite32};
    // One unknown procedure is enough to decline: here it is the colour one, in the fill below the
    // alpha one.
    EXPECT_FALSE(blendRowFast(px, px, 3, blendMultiply, blendNormal));
    EXPECT_FALSE(fillRowFast(px, clBlack32, 3, blendNormal, blendMultiply));
    EXPECT_EQ(px[0], clWhite32);
}

// The drawing calls over clipped and overlapping regions, the picture drawn onto itself included,
// against the plain puts pixel by pixel.
TEST_P(FastEqualsReferenceMemoryGraphic, BlendImageAndFillRectangleMatchThePlainPuts)
{
    std::mt19937 rng(5);
    constexpr int32_t W = 37, H = 23;
    const auto fillRandom = [&](TMemoryGraphic &g) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                g.Seek(x, y)->bgra = uint32_t(rng());
    };
    // The pixel's own alpha weighs the colour, while the alpha channel has weight 1 and so takes
    // the new alpha whole.
    const auto plainPut = [](TMemoryGraphic &g, int32_t x, int32_t y, TColor32 c) {
        g.PutPixel(x, y, c, byteWeight(c.a), 1.0f, blendNormal, blendNormal);
    };
    // The cases cover a plain full picture, negative starts on either side, a run over the right
    // edge, and shifts that make source and destination overlap when the picture is drawn onto
    // itself.
    struct SCase
    {
        int32_t dx, dy, w, h, sx, sy;
    } cases[] = {{0, 0, W, H, 0, 0},  {-5, 3, 30, 40, 2, -4}, {11, 2, 33, 9, 0, 0},
                 {3, 0, 20, 5, 0, 0}, {0, 1, 20, 5, 9, 0},    {1, 1, W, H, 0, 0}};
    for (const SCase &c : cases) {
        for (const bool self : {false, true}) {
            TMemoryGraphic got(W, H), want(W, H), src(W, H);
            fillRandom(got);
            fillRandom(src);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    *want.Seek(x, y) = *got.Seek(x, y);
            // With self set, source and destination are the same memory, so pixels already written
            // can be read again as source.
            TMemoryGraphic &from = self ? got : src;
            ASSERT_EQ(got.BlendImage(c.dx, c.dy, c.w, c.h, from, c.sx, c.sy, blendNormal,
                                     blendNormal),
                      true);
            // The plain puts in the same order, each reading the source as it then is.
            const TMemoryGraphic &plainFrom = self ? want : src;
            // The clipping is worked out here independently of BlendImage. For {-5, 3, 30, 40, 2,
            // -4} the left side gives dx 0, sx 7, w 25, and the source top gives dy 7, sy 0, h 36,
            // which the picture's height then cuts to 16.
            int32_t dx = c.dx, dy = c.dy, w = c.w, h = c.h, sx = c.sx, sy = c.sy;
            if (dx < 0)
                sx -= dx, w += dx, dx = 0;
            if (sx < 0)
                dx -= sx, w += sx, sx = 0;
            if (dy < 0)
                sy -= dy, h += dy, dy = 0;
            if (sy < 0)
                dy -= sy, h += sy, sy = 0;
            w = std::min({w, W - dx, W - sx});
            h = std::min({h, H - dy, H - sy});
            // The order matters for a picture drawn onto itself. With dx 3 and sx 0, the put at
            // column 6 reads column 3, which already holds the blend from column 0.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    plainPut(want, dx + x, dy + y, *plainFrom.Seek(sx + x, sy + y));
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    ASSERT_EQ(want.Seek(x, y)->bgra, got.Seek(x, y)->bgra)
                        << "blend case " << c.dx << "," << c.dy << " self " << self << " at " << x
                        << "," << y;
        }
        TMemoryGraphic got(W, H), want(W, H);
        fillRandom(got);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                *want.Seek(x, y) = *got.Seek(x, y);
        TColor32 colour;
        colour.bgra = 0x9A3C7E21u;
        // The right and bottom sides are exclusive. The second case becomes {-5, 3, 25, 43}, of
        // which columns 0 to 24 and rows 3 to 22 lie in the picture.
        const sRect r{c.dx, c.dy, c.dx + c.w, c.dy + c.h};
        ASSERT_TRUE(got.FillRectangle(r, colour, blendNormal, blendNormal));
        for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, H); ++y)
            for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, W); ++x)
                plainPut(want, x, y, colour);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                ASSERT_EQ(want.Seek(x, y)->bgra, got.Seek(x, y)->bgra)
                    << "fill case " << c.dx << "," << c.dy << " at " << x << "," << y;
    }
}

} // namespace

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceMemoryGraphic);
