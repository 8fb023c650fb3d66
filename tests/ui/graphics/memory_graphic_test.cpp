/*
 * Checks TMemoryGraphic on small pictures whose pixels can mostly be worked out by hand: sizes,
 * clipping, blending, gradients, frames, transfers, text and tabs. A test usually starts from a
 * known ground, a single background colour or pixels numbered by position, makes a drawing call,
 * and reads pixels back. The returned bool is part of what is checked, since a call with nothing
 * to draw has to report false and leave the ground alone. Glyph shapes depend on the installed
 * fonts, so text is compared with a mask painted by QPainter in the same run, or held to loose
 * bounds.
 */
#include "ui/graphics/appearance.h"
#include "ui/graphics/memory_graphic.h"

#include "core/image/display_canvas.h"
#include "ui/ui_test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr TColor32 kA = makeColor32(10, 20, 30, 255);
constexpr TColor32 kB = makeColor32(200, 150, 100, 255);
// The four bytes all differ, and the alpha is neither 0 nor 255, so an untouched pixel is easily
// told from a drawn one and a lost alpha shows.
constexpr TColor32 kBack = makeColor32(1, 2, 3, 4);

// Each pixel numbered: b = x, g = y, r = 7, a = 9.
void number(TMemoryGraphic &g)
{
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            g.SetPixel(x, y, makeColor32(uint8_t(x), uint8_t(y), 7, 9));
}

// Stops at the first pixel that differs in any channel, alpha included. A picture without pixels
// passes.
bool allPixels(const TMemoryGraphic &g, TColor32 c)
{
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            if (!(*g.Seek(x, y) == c))
                return false;
    return true;
}

} // namespace

TEST(GraphicsMemory, SizesAndPreparedState)
{
    // Before any size is set, reads give a zero pixel and drawing is refused.
    TMemoryGraphic none;
    EXPECT_FALSE(none.Prepared());
    EXPECT_EQ(none.Color(), clWhiteNone32);
    EXPECT_EQ(none.GetPixel(0, 0).bgra, 0u);
    EXPECT_FALSE(none.FillRectangle({0, 0, 1, 1}, kA, blendCopy, blendCopy));

    TMemoryGraphic g(kBack);
    // Sides below 1 are raised to 1 instead of being refused, so this leaves a usable picture of
    // one pixel.
    EXPECT_TRUE(g.SetSize(0, -5));
    EXPECT_EQ(g.Width(), 1);
    EXPECT_EQ(g.Height(), 1);
    EXPECT_EQ(g.GetPixel(0, 0), kBack); // cleared to the background

    // The same size keeps the pixels; a new size clears them whatever ImageCopy says.
    g.SetPixel(0, 0, kA);
    EXPECT_TRUE(g.SetSize(1, 1));
    EXPECT_EQ(g.GetPixel(0, 0), kA);
    EXPECT_TRUE(g.SetSize(3, 2, true));
    EXPECT_TRUE(allPixels(g, kBack));

    // Sides the platform bitmap could not have leave the picture unusable, not half-made.
    TMemoryGraphic big;
    EXPECT_FALSE(big.SetSize(40000, 2));
    EXPECT_FALSE(big.Prepared());
    EXPECT_FALSE(big.SetPixel(0, 0, kA));
    EXPECT_EQ(big.GetScanLine(0), nullptr);
    // A refused size does not spoil the object: the next valid size makes it usable again.
    EXPECT_TRUE(big.SetSize(2, 2));
    EXPECT_TRUE(big.Prepared());
}

TEST(GraphicsMemory, PixelAccessClampsReadsAndRefusesOutsideWrites)
{
    TMemoryGraphic g(10, 10);
    number(g);
    // Reads outside take the nearest edge pixel. (-3, 500) becomes (0, 9), which number filled
    // with 0, 9, 7, 9; px lists blue, green, red, alpha.
    EXPECT_EQ(px(g.GetPixel(-3, 500)), "0,9,7,9");
    EXPECT_EQ(px(g.GetPixel(12, -1)), "9,0,7,9");
    EXPECT_FALSE(g.SetPixel(-1, 3, kA));
    EXPECT_FALSE(g.SetPixel(3, 10, kA));
    // Had the write at (-1, 3) been clamped as reads are, it would have landed on this pixel.
    EXPECT_EQ(px(g.GetPixel(0, 3)), "0,3,7,9");
    EXPECT_EQ(g.GetScanLine(10), nullptr);
    EXPECT_EQ(g.GetScanLine(4), g.Seek(0, 4));
}

TEST(GraphicsMemory, RectanglesOffThePictureChangeNothing)
{
    TMemoryGraphic g(8, 8, kBack);
    // Right and bottom are exclusive, so the first four rectangles only touch the picture's edges
    // from outside: {-5, 0, 0, 8} ends at column -1. The last lies inside but has no width.
    const sRect outside[] = {
        {-5, 0, 0, 8}, {0, -4, 8, 0}, {8, 0, 12, 8}, {0, 8, 8, 9}, {3, 3, 3, 6}};
    for (const sRect &r : outside) {
        EXPECT_FALSE(g.FillRectangle(r, kA, blendCopy, blendCopy));
        EXPECT_FALSE(g.FillRectangle(r, kA, kB, adLeftRight, blendCopy, blendCopy));
        EXPECT_FALSE(g.DrawRectangle(r, 1, kA, blendCopy, blendCopy));
        EXPECT_FALSE(g.FillCheckBoard(r, {1, 1}, kA, kB, blendCopy, blendCopy));
    }
    EXPECT_TRUE(allPixels(g, kBack));
    // Overlapping the edge draws only inside.
    EXPECT_TRUE(g.FillRectangle({-2, -2, 2, 2}, kA, blendCopy, blendCopy));
    // Only columns and rows 0 and 1 of the rectangle lie in the picture, so (1, 1) is its last
    // pixel and the two neighbours checked next are the first beyond it.
    EXPECT_EQ(g.GetPixel(1, 1), kA);
    EXPECT_EQ(g.GetPixel(2, 1), kBack);
    EXPECT_EQ(g.GetPixel(1, 2), kBack);
}

TEST(GraphicsMemory, BlendProceduresChooseWhatChanges)
{
    const TColor32 half = makeColor32(200, 100, 50, 128);
    struct Case
    {
        TBlendProc rgb, a;
        const char *expected;
    } cases[] = {
        {blendCopy, blendCopy, "200,100,50,128"}, // bytes exactly, alpha included
        {blendCopy, blendKeep, "200,100,50,4"},   // alpha stays
        {blendKeep, blendCopy, "1,2,3,128"},      // colour stays
        // colour weight 128/255 toward the colour, alpha weight 1
        {blendNormal, blendNormal, "100,51,26,128"},
    };
    // In the last case blue is 1 + 199 * 128 / 255 = 100.9, cut to 100; green is 51.2, cut to 51;
    // red is 26.6, cut to 26. Rounding to nearest would give 101 and 27.
    for (const Case &c : cases) {
        TMemoryGraphic g(2, 2, kBack);
        EXPECT_TRUE(g.FillRectangle({0, 0, 2, 2}, half, c.rgb, c.a));
        EXPECT_EQ(px(g.GetPixel(1, 1)), c.expected);
    }
    EXPECT_EQ(blendNormal(200, 100, 0.5f), 150); // truncation of a negative difference
    EXPECT_EQ(blendNormal(0, 255, 1.0f), 255);
    // The difference is -10 * 0.15 = -1.5, cut toward zero to -1, which gives 9. Cutting the sum
    // 8.5 instead would give 8.
    EXPECT_EQ(blendNormal(10, 0, 0.15f), 9);
    EXPECT_EQ(blendMultiply(200, 128, 1.0f), mulDiv255(200, 128));
    // The division is by 255, so full times full stays full. A shift by 8 bits would give 254 here
    // and 127 in the next line.
    EXPECT_EQ(mulDiv255(255, 255), 255);
    EXPECT_EQ(mulDiv255(128, 255), 128);
    EXPECT_EQ(byteWeight(255), 1.0f);
    // The plain colour keeps red in its low byte and the 32-bit pixel keeps blue there, so
    // converting swaps the two ends. Alpha is supplied on the way in and dropped on the way out.
    EXPECT_EQ(colorToColor32(0x00112233, 7).bgra, 0x07332211u);
    EXPECT_EQ(color32ToColor(makeColor32(0x11, 0x22, 0x33, 0x44)), 0x00112233u);
}

TEST(GraphicsMemory, TwoColourGradientsOfOneAndTwoPixels)
{
    struct Case
    {
        TAppearanceDirection dir;
        sRect rect;
        TColor32 first, second; // at the top or left, then at the bottom or right
    } cases[] = {
        {adTopBottom, {0, 0, 3, 2}, kA, kB},
        {adBottomTop, {0, 0, 3, 2}, kB, kA},
        {adLeftRight, {0, 0, 2, 3}, kA, kB},
        {adRightLeft, {0, 0, 2, 3}, kB, kA},
    };
    for (const Case &c : cases) {
        TMemoryGraphic g(3, 3, kBack);
        EXPECT_TRUE(g.FillRectangle(c.rect, kA, kB, c.dir, blendCopy, blendCopy));
        // Decides which far pixel is read: one in the second row for the vertical directions, one
        // in the second column for the others.
        const bool vertical = c.dir == adTopBottom || c.dir == adBottomTop;
        EXPECT_EQ(g.GetPixel(0, 0), c.first) << int(c.dir);
        EXPECT_EQ(vertical ? g.GetPixel(2, 1) : g.GetPixel(1, 2), c.second) << int(c.dir);

        // One pixel along the axis: the first colour of the direction.
        TMemoryGraphic one(3, 3, kBack);
        // A single pixel along the axis leaves no distance to interpolate over. The colour at
        // position 0 wins, so the reversed directions give kB, the second argument.
        const sRect thin = vertical ? sRect{0, 0, 3, 1} : sRect{0, 0, 1, 3};
        EXPECT_TRUE(one.FillRectangle(thin, kA, kB, c.dir, blendCopy, blendCopy));
        EXPECT_EQ(one.GetPixel(0, 0), c.dir == adTopBottom || c.dir == adLeftRight ? kA : kB);
    }
}

TEST(GraphicsMemory, FourCornerGradientHitsEachCorner)
{
    const TColor32 c0 = makeColor32(0, 0, 0, 255), c1 = makeColor32(255, 0, 0, 255);
    const TColor32 c2 = makeColor32(0, 255, 0, 255), c3 = makeColor32(0, 0, 255, 255);
    TMemoryGraphic g(5, 4, kBack);
    // The colours go clockwise from the top left: c0 top left, c1 top right, c2 bottom right, c3
    // bottom left.
    EXPECT_TRUE(g.FillRectangle({0, 0, 5, 4}, c0, c1, c2, c3, blendCopy, blendCopy));
    EXPECT_EQ(g.GetPixel(0, 0), c0);
    EXPECT_EQ(g.GetPixel(4, 0), c1);
    EXPECT_EQ(g.GetPixel(4, 3), c2);
    EXPECT_EQ(g.GetPixel(0, 3), c3);
    // Column 2 of 0 to 4 is halfway between blue 0 and 255, and 127.5 is cut to 127.
    EXPECT_EQ(px(g.GetPixel(2, 0)), "127,0,0,255");
    // A one-pixel rectangle takes the top-left colour.
    TMemoryGraphic dot(1, 1, kBack);
    // c1 is passed first here, so the result shows that the argument's position decides.
    EXPECT_TRUE(dot.FillRectangle({0, 0, 1, 1}, c1, c0, c2, c3, blendCopy, blendCopy));
    EXPECT_EQ(dot.GetPixel(0, 0), c1);
}

TEST(GraphicsMemory, FramesDrawTheirSidesExactly)
{
    // Edge 2 on 10 x 6, one colour per side: L left, T top, R right, B bottom.
    const TColor32 L = makeColor32(1, 0, 0, 255), T = makeColor32(2, 0, 0, 255);
    const TColor32 R = makeColor32(3, 0, 0, 255), B = makeColor32(4, 0, 0, 255);
    TMemoryGraphic g(12, 8, clNone32);
    EXPECT_TRUE(g.DrawRectangle({1, 1, 11, 7}, 2, L, T, R, B, blendCopy, blendCopy));
    // The sides do not share the corners evenly. Right owns the whole top right corner and left
    // the whole bottom left one, while the other two are split by row: top above left, and right
    // above bottom.
    const char *expected[8] = {
        "............", //
        ".TTTTTTTTRR.", ".LLTTTTTTRR.", ".LL......RR.", ".LL......RR.",
        ".LLBBBBBBRR.", ".LLBBBBBBBB.", "............",
    };
    for (int y = 0; y < 8; ++y) {
        std::string row;
        // Each side's colour has its own blue value from 1 to 4, which picks its letter. Blue 0 is
        // the untouched ground and gives a dot.
        for (int x = 0; x < 12; ++x)
            row += ".LTRB"[g.GetPixel(x, y).b];
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
    TMemoryGraphic small(5, 5, kBack);
    // Two opposite sides of 3 would overlap in 5 pixels. The frame with four colours then draws
    // nothing, while the one with a single colour can still be drawn.
    EXPECT_FALSE(small.DrawRectangle({0, 0, 5, 5}, 3, L, T, R, B, blendCopy, blendCopy));
    EXPECT_TRUE(allPixels(small, kBack));
    EXPECT_TRUE(small.DrawRectangle({0, 0, 5, 5}, 3, kA, blendCopy, blendCopy)); // needs only E
}

TEST(GraphicsMemory, CheckerBoardStartsWithTheFirstColourAtTheClippedCorner)
{
    TMemoryGraphic g(6, 6, kBack);
    EXPECT_TRUE(g.FillCheckBoard({-1, -1, 6, 6}, {2, 2}, kA, kB, blendCopy, blendCopy));
    EXPECT_EQ(g.GetPixel(0, 0), kA);
    EXPECT_EQ(g.GetPixel(1, 1), kA);
    // The colour follows the sum of the square's column and row. (2, 0) lies in square 1, 0, an
    // odd sum, so it is kB; (2, 2) lies in square 1, 1, an even sum, so it is kA.
    EXPECT_EQ(g.GetPixel(2, 0), kB);
    EXPECT_EQ(g.GetPixel(0, 2), kB);
    EXPECT_EQ(g.GetPixel(2, 2), kA);
    EXPECT_EQ(g.GetPixel(4, 0), kA);
}

// The same copy under another address: it takes the blend per pixel.
uint8_t copyAgain(uint8_t, uint8_t FG, float)
{
    // Background and weight have no say, so the stored channel is exactly the one passed in.
    return FG;
}

TEST(FastEqualsReference, CheckerBoardCopiedGivesTheBlendPerPixel)
{
    // With alpha 0, a put weighted by alpha would leave the ground visible. A copy has to store
    // the colour and its zero alpha as they are.
    const TColor32 clear = makeColor32(10, 20, 30, 0);
    // The rectangles cross the top left edge, lie inside, and cover the whole picture. With
    // squares of 3 x 2 or 8 x 8 some end in a partial square: 11 columns are three squares of 3
    // and 2 columns more.
    for (const sRect r : {sRect{-1, -1, 6, 6}, sRect{2, 1, 13, 9}, sRect{0, 0, 17, 11}}) {
        for (const sSize square : {sSize{1, 1}, sSize{3, 2}, sSize{8, 8}}) {
            TMemoryGraphic fast(17, 11, kBack), walked(17, 11, kBack);
            EXPECT_TRUE(fast.FillCheckBoard(r, square, kA, clear, blendCopy, blendCopy));
            EXPECT_TRUE(walked.FillCheckBoard(r, square, kA, clear, copyAgain, copyAgain));
            for (int32_t y = 0; y < 11; ++y)
                for (int32_t x = 0; x < 17; ++x)
                    ASSERT_EQ(fast.GetPixel(x, y), walked.GetPixel(x, y))
                        << x << "," << y << " in " << r.x0 << "," << r.y0 << " squares "
                        << square.x;
        }
    }
}

TEST(GraphicsMemory, TransfersClipBothBuffersTogether)
{
    // A 4 x 3 source numbered like `number`.
    TColor32 src[12];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src[y * 4 + x] = makeColor32(uint8_t(x), uint8_t(y), 7, 255);
    TMemoryGraphic g(5, 5, kBack);
    // The destination starts left of the picture: the source moves along.
    EXPECT_TRUE(g.Copy(-1, 3, 4, 3, src, 0, 0, 4, 3));
    EXPECT_EQ(px(g.GetPixel(0, 3)), "1,0,7,255");
    EXPECT_EQ(px(g.GetPixel(2, 4)), "3,1,7,255");
    EXPECT_EQ(g.GetPixel(3, 3), kBack);
    // A negative source position moves the destination.
    TMemoryGraphic h(5, 5, kBack);
    // Starting at source (-2, -1) shifts the destination to (2, 1) and leaves 1 x 2 pixels of the
    // 3 x 3 asked for. The untouched columns on both sides are checked too.
    EXPECT_TRUE(h.Copy(0, 0, 3, 3, src, -2, -1, 4, 3));
    EXPECT_EQ(h.GetPixel(1, 0), kBack);
    EXPECT_EQ(px(h.GetPixel(2, 1)), "0,0,7,255");
    EXPECT_EQ(px(h.GetPixel(2, 2)), "0,1,7,255");
    EXPECT_EQ(h.GetPixel(3, 1), kBack);
    // A source start at its width, or in the next line a destination start at the picture's width,
    // leaves no pixels, so the call reports false.
    EXPECT_FALSE(h.Copy(0, 0, 3, 3, src, 4, 0, 4, 3));
    EXPECT_FALSE(h.Copy(5, 0, 3, 3, src, 0, 0, 4, 3));

    TColor32 out[4] = {};
    // Reading from column -1 skips the first column of out. out[1] receives the picture's (0, 3),
    // which the first copy filled, and out[0] stays zero.
    EXPECT_TRUE(g.CopyTo(out, 0, 0, 2, 2, 2, 2, -1, 3));
    EXPECT_EQ(px(out[1]), "1,0,7,255");
    EXPECT_EQ(out[0].bgra, 0u);

    // BlendImage puts each pixel by its own alpha.
    TMemoryGraphic top(2, 1, clNone32);
    top.SetPixel(0, 0, makeColor32(255, 255, 255, 255));
    top.SetPixel(1, 0, makeColor32(255, 255, 255, 0));
    TMemoryGraphic base(2, 1, makeColor32(0, 0, 0, 255));
    // Alpha 255 replaces the black below and alpha 0 leaves it. blendKeep holds the base alpha at
    // 255 in both.
    EXPECT_TRUE(base.BlendImage(0, 0, 2, 1, top, 0, 0, blendNormal, blendKeep));
    EXPECT_EQ(px(base.GetPixel(0, 0)), "255,255,255,255");
    EXPECT_EQ(px(base.GetPixel(1, 0)), "0,0,0,255");
}

TEST(GraphicsMemory, BlendingDrawOntoAnImage)
{
    TMemoryGraphic g(3, 1, clNone32);
    g.SetPixel(0, 0, makeColor32(0, 0, 255, 255));
    g.SetPixel(1, 0, makeColor32(0, 0, 255, 0));
    g.SetPixel(2, 0, makeColor32(0, 0, 255, 128));
    QImage dest(4, 2, QImage::Format_RGB32);
    dest.fill(QColor(0, 0, 0));
    // The image is 4 wide, so of three pixels placed at column 2 only two fit and the third is
    // dropped.
    EXPECT_TRUE(g.Draw(dest, 2, 1, 3, 1, 0, 0, blendNormal, blendKeep));
    EXPECT_EQ(dest.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(dest.pixel(3, 1), qRgb(0, 0, 0));
    EXPECT_EQ(dest.pixel(1, 1), qRgb(0, 0, 0));
    QImage argb(1, 1, QImage::Format_ARGB32);
    argb.fill(QColor(0, 0, 0, 255));
    // Only the half-transparent third pixel is drawn: red becomes 255 * 128 / 255 = 128 over
    // black, and the image stays opaque because its alpha is kept.
    EXPECT_TRUE(g.Draw(argb, 0, 0, 1, 1, 2, 0, blendNormal, blendKeep));
    EXPECT_EQ(argb.pixel(0, 0), qRgba(128, 0, 0, 255));
}

TEST(GraphicsMemory, TextMeasuresWithoutDrawingAndOpaquesOnlyItsRectangle)
{
    QFont font;
    font.setPixelSize(12);
    TMemoryGraphic g(60, 20, clNone32);
    sRect r{2, 3, 3, 4};
    // Measuring keeps the top left corner and moves the right and bottom sides out to fit the
    // text. The bounds below are loose because the exact size depends on the font.
    EXPECT_TRUE(g.DrawText("Hello", r, font, clBlack32, DT_CALCRECT | DT_SINGLELINE));
    EXPECT_EQ(r.x0, 2);
    EXPECT_EQ(r.y0, 3);
    EXPECT_GT(r.x1, 12);
    EXPECT_GT(r.y1, 10);
    EXPECT_TRUE(allPixels(g, clNone32));

    const TColor32 ink = makeColor32(0, 0, 200, 255);
    sRect box{5, 4, 45, 18};
    // Without DT_CALCRECT the call has to leave the rectangle passed to it as it was.
    const sRect before = box;
    EXPECT_TRUE(g.DrawText("Hi", box, font, ink, DT_LEFT | DT_SINGLELINE));
    EXPECT_EQ(box, before);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const TColor32 p = g.GetPixel(x, y);
            const bool inside = x >= 5 && x < 45 && y >= 4 && y < 18;
            // The whole rectangle becomes opaque, even between the glyphs, and nothing outside it
            // changes.
            EXPECT_EQ(p.a, inside ? 255 : 0) << x << "," << y;
            if (!inside) {
                EXPECT_EQ(p.bgra, 0u);
            }
            // The ground has no red, so any red comes from the ink. The count makes sure that
            // glyphs were drawn and not only the alpha.
            inked += p.r > 0;
        }
    EXPECT_GT(inked, 5);
}

// A caption drawn where its rectangle lies (inside the picture, across its edges, centred, to
// the right, unclipped) gives the pixels of the glyphs laid over the whole picture: the picture
// a list draws its rows into is far larger than one caption's rectangle. Drawn again, or
// elsewhere in a rectangle of the same size, it gives them as well.
TEST(GraphicsMemory, TextGivesThePixelsOfTheWholePictureMask)
{
    struct Case
    {
        const char *name;
        sRect box;
        uint32_t format;
        // The same placement as format, in Qt's flags, for the painter that makes the expected
        // mask.
        int qtFlags;
    };
    // The first two boxes are both 106 x 18 with the same format, so the second repeats the first
    // caption at another place.
    const Case cases[] = {
        {"inside",
         {14, 30, 120, 48},
         DT_LEFT | DT_SINGLELINE | DT_VCENTER,
         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
        {"the same elsewhere",
         {3, 7, 109, 25},
         DT_LEFT | DT_SINGLELINE | DT_VCENTER,
         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
        {"across the left and top",
         {-9, -5, 60, 12},
         DT_LEFT | DT_SINGLELINE,
         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine},
        {"across the right and bottom",
         {100, 50, 175, 80},
         DT_RIGHT | DT_SINGLELINE | DT_BOTTOM,
         Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine},
        {"centred, narrower than the text",
         {70, 20, 95, 40},
         DT_CENTER | DT_SINGLELINE | DT_VCENTER,
         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine},
        {"unclipped",
         {70, 20, 95, 40},
         DT_CENTER | DT_SINGLELINE | DT_NOCLIP,
         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine},
    };
    QFont font;
    font.setPixelSize(13);
    const QString text = QStringLiteral("レイヤー 12 Layer");
    const TColor32 ink = makeColor32(30, 90, 200, 255);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryGraphic got(160, 72, kBack), want(160, 72, kBack);
        number(got);
        number(want);
        // DrawText can write to its rectangle, as measuring does, so it gets a copy and c.box
        // stays intact for the mask and the alpha fill.
        sRect box = c.box;
        got.DrawText(text, box, font, ink, c.format);
        // White glyphs on a transparent ground leave their coverage in the mask's alpha, which is
        // all that is read from it.
        QImage mask(160, 72, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            const sRect &b = c.box;
            // The painter lives only in this block, so its drawing is finished before the mask is
            // read.
            QPainter p(&mask);
            p.setFont(font);
            p.setPen(Qt::white);
            // With DT_NOCLIP the glyphs may leave the box, as they do when the text is wider than
            // it.
            if (!(c.format & DT_NOCLIP))
                p.setClipRect(QRect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0));
            p.drawText(QRect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0), c.qtFlags, text);
        }
        int inked = 0;
        for (int32_t y = 0; y < 72; ++y)
            for (int32_t x = 0; x < 160; ++x)
                if (const int cov = qAlpha(mask.pixel(x, y))) {
                    // Coverage is the weight of the ink in the colour channels. Alpha is kept here
                    // and set for the box afterwards.
                    want.PutPixel(x, y, ink, byteWeight(uint32_t(cov)), 0.0f, blendNormal,
                                  blendKeep);
                    ++inked;
                }
        // Only the alpha of clWhite32 is used, since the colour is kept. It covers the box alone,
        // so glyphs outside an unclipped box keep the alpha they had.
        want.FillRectangle(c.box, clWhite32, blendKeep, blendCopy);
        // Guards against passing on two pictures without any text in them.
        EXPECT_GT(inked, 20);
        // A fresh picture drawn from the same arguments must match as well, so the result cannot
        // depend on whether the caption was drawn before.
        TMemoryGraphic again(160, 72, kBack);
        number(again);
        again.DrawText(text, box, font, ink, c.format);
        for (int32_t y = 0; y < 72; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                ASSERT_EQ(got.GetPixel(x, y), want.GetPixel(x, y)) << x << "," << y;
                ASSERT_EQ(again.GetPixel(x, y), want.GetPixel(x, y)) << "again " << x << "," << y;
            }
    }
}

TEST(GraphicsMemory, TabImageMeasureAndDrawing)
{
    TMemoryGraphic g(80, 18, clNone32);
    sRect r{5, 5, 6, 6};
    // Measuring a tab does not keep the corner it was given: the left side goes to 0 and the
    // bottom to 18.
    EXPECT_TRUE(g.DrawTabImage("Layers", r, DT_CALCRECT | DT_SINGLELINE, tsNone));
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y1, 18);
    sRect text{0, 0, 1, 1};
    QFont font;
    // The width comparison holds only if the text is measured in the font the tab uses, so the
    // interface font is picked here too.
    pickInterfaceFont(font, 128);
    g.DrawText("Layers", text, font, clWindowText32(), DT_CALCRECT | DT_SINGLELINE);
    // The text was measured from column 0, so its right side is its width, and the tab adds 21
    // columns to that.
    EXPECT_EQ(r.x1, text.x1 + 21);

    sRect tab{0, 0, 60, 18};
    EXPECT_TRUE(g.DrawTabImage("A", tab, DT_SINGLELINE, tsNone));
    // Column 20 is away from the tab's left end, so these checks see the frame's straight rows.
    EXPECT_EQ(g.GetPixel(20, 0), clWindowFrame32());
    EXPECT_EQ(g.GetPixel(20, 17), clBtnHighlight32()); // the inactive tab's closing rows
    EXPECT_EQ(g.GetPixel(20, 16), clWindowFrame32());
    EXPECT_EQ(g.GetPixel(8, 0), clWindowFrame32()); // the left end from the tab picture
    TMemoryGraphic a(60, 18, clNone32);
    EXPECT_TRUE(a.DrawTabImage("A", tab, DT_SINGLELINE, tsActive));
    EXPECT_EQ(a.GetPixel(20, 1), clBtnHighlight32());
    EXPECT_EQ(a.GetPixel(20, 17), clBtnFace32()); // open at the bottom
}

TEST(GraphicsMemory, RoundRectangleCutsTheCorners)
{
    TMemoryGraphic g(8, 8, clNone32);
    EXPECT_TRUE(g.DrawRoundRectangle({0, 0, 8, 8}, 1, clWhite32, blendCopy, blendCopy));
    EXPECT_EQ(g.GetPixel(0, 0).bgra, 0u);
    EXPECT_EQ(px(g.GetPixel(2, 0)), "255,255,255,255");
    // blendCopy takes the colour whatever the weight, so this pixel is fully white and not half.
    EXPECT_EQ(px(g.GetPixel(1, 1)), "255,255,255,255"); // corner pixels put at half weight
    // Only the outline is drawn; the inside keeps its ground.
    EXPECT_EQ(g.GetPixel(3, 3).bgra, 0u);
}

TEST(GraphicsMemory, BitmapHeaderDescribesTopDownRows)
{
    tagBITMAPINFOHEADER bmi;
    EXPECT_TRUE(TMemoryGraphic::GetBitmapInfo(bmi, 7, 3));
    EXPECT_EQ(bmi.biSize, 40u);
    // In a Windows bitmap header a negative height means that the first row in memory is the top
    // one.
    EXPECT_EQ(bmi.biHeight, -3);
    EXPECT_EQ(bmi.biBitCount, 32);
    // 7 * 3 pixels of 4 bytes make 84. Rows of 32-bit pixels need no padding.
    EXPECT_EQ(bmi.biSizeImage, 84u);
    // A zero side is refused here, while SetSize raises it to 1.
    EXPECT_FALSE(TMemoryGraphic::GetBitmapInfo(bmi, 0, 3));
}
