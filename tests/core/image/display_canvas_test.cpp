/*
 * Draws on a display canvas whose last row comes first in memory while its coordinates still count
 * from the top, then checks the result through several routes out. Pixels go in through fills,
 * frames, copies and loaded files, and come back by coordinate, as saved bytes or as upright Qt
 * images. Painter routes also need a device context, so several tests repeat a call on a canvas
 * made without one and expect nothing drawn. Two tests cut memory short, one by capping a child
 * process and one by failing chosen allocations, to show that a copy is either whole or absent.
 */
#include "core/image/display_canvas.h"

#include "core/image_test_support.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "support/address_sanitizer.h"
#include "support/allocation_failure.h"
#include "support/address_space.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Red alone is enough here because the canvas is filled white before the text is drawn: a blended
// edge pixel counts once its red falls below 128.
bool isInk(const sBGRA &p)
{
    return p.R < 128;
}
} // namespace

TEST(DisplayCanvas, RowsRunBottomUpAndStartCleared)
{
    TTC tc(3, 2, true);
    ASSERT_TRUE(tc.isEnable());
    EXPECT_EQ(tc.seek(0, 1), tc.buffer());
    // Row 0 lies one row into the block: 3 pixels of 4 bytes each make 12 bytes.
    EXPECT_EQ(static_cast<uint8_t *>(tc.seek(0, 0)), tc.buffer() + 12);
    // The step is counted in pixels, not bytes, and is negative because the next row down lies
    // earlier in memory.
    EXPECT_EQ(tc.getSkipLineSize(), -3);
    EXPECT_FALSE(tc.isTopDown());
    EXPECT_EQ(canvasPixels(tc), std::vector<uint32_t>(6, 0));
    EXPECT_TRUE(tc.hasDC());
}

TEST(DisplayCanvas, ResizeSizesAndTheDeviceContext)
{
    TTC tc;
    EXPECT_TRUE(tc.Resize(0, 0)); // the size already matches: no pixels made
    EXPECT_FALSE(tc.isEnable());
    // A zero side is raised to 1 when pixels are made, so 0 x 5 becomes 1 x 5.
    EXPECT_TRUE(tc.Resize(0, 5));
    EXPECT_EQ(tc.FPSZ(), (sSize{1, 5}));
    EXPECT_TRUE(tc.isEnable());
    // 70000 x 70000 is 4.9 billion pixels, more than a 32-bit count holds. The failed call also
    // gives up the 1 x 5 pixels made before, so the canvas is no longer usable.
    EXPECT_FALSE(tc.Resize(70000, 70000));
    EXPECT_FALSE(tc.isEnable());

    TTC plain(4, 4, false);
    EXPECT_TRUE(plain.isEnable());
    EXPECT_FALSE(plain.hasDC());
    EXPECT_TRUE(plain.makeDC(4, 4)); // also for an unchanged size
    EXPECT_TRUE(plain.hasDC());
    EXPECT_EQ(plain.FPSZ(), (sSize{4, 4}));
    // Once the context exists, asking again for the same size must keep the block, or pointers
    // taken from it earlier would dangle.
    const uint8_t *block = plain.buffer();
    EXPECT_TRUE(plain.makeDC(4, 4));
    EXPECT_EQ(plain.buffer(), block);
}

TEST(DisplayCanvas, PresentedImageShowsPixelZeroAtTheTopLeft)
{
    TTC tc(4, 3, true);
    tc.fillAll(0xFF000000);
    EXPECT_TRUE(tc.setColor(0, 0, 0x00FF0000, 255)); // written through the canvas operations
    sBox corner{3, 2, 1, 1};
    tc.fillBox(corner, 0x000000FF);

    const QImage shown = tc.presentImage();
    ASSERT_EQ(shown.size(), QSize(4, 3));
    EXPECT_EQ(shown.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(3, 2), 0xFF0000FFu); // opaque: alpha is not shown
    EXPECT_EQ(shown.pixel(0, 2), 0xFF000000u);

    // Onto a surface at (2, 1), and with autosize at (0, 0) whatever the position.
    QImage surface(6, 5, QImage::Format_RGB32);
    surface.fill(Qt::white);
    tc.Flip2IMAGE(surface, 2, 1, false);
    EXPECT_EQ(surface.pixel(2, 1), 0xFFFF0000u);
    // The canvas's last pixel (3, 2) moved by (2, 1) lands on (5, 3), while (1, 1) lies left of
    // the drawn area and stays white.
    EXPECT_EQ(surface.pixel(5, 3), 0xFF0000FFu);
    EXPECT_EQ(surface.pixel(1, 1), 0xFFFFFFFFu);
    QImage same(4, 3, QImage::Format_RGB32);
    tc.Flip2IMAGE(same, 2, 1, true);
    EXPECT_EQ(same, shown);
    QImage twice(8, 6, QImage::Format_RGB32);
    tc.Flip2IMAGE(twice, 0, 0, true);
    // Stretching 4 x 3 to 8 x 6 turns each pixel into a 2 x 2 block, so (1, 1) still shows canvas
    // pixel (0, 0) and (7, 5) shows (3, 2).
    EXPECT_EQ(twice.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(twice.pixel(7, 5), 0xFF0000FFu);

    QImage target(4, 3, QImage::Format_ARGB32);
    {
        // The inner scope ends the painter before the image is read, so its drawing is finished by
        // then.
        QPainter p(&target);
        tc.Flip2HDC(p, 0, 0);
    }
    EXPECT_EQ(target.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(tc.imageView().pixel(0, 0), 0xFFFF0000u);

    // This canvas holds red pixels but has no context, so the flip draws nothing and the surface
    // keeps its white.
    TTC noDC(4, 3, false);
    noDC.fillAll(0xFFFF0000);
    surface.fill(Qt::white);
    noDC.Flip2IMAGE(surface, 0, 0, true);
    EXPECT_EQ(surface.pixel(0, 0), 0xFFFFFFFFu);
}

// The upright copies of a bottom-up canvas that memory cannot hold are null images, and what
// draws through them draws nothing: run in a child process capped a little above the canvas itself.
// An address-sanitized build reserves more address space than the cap allows: skipped there.
TEST(DisplayCanvas, AnUprightCopyMemoryCannotHoldIsNullNotACrash)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    // The threadsafe style starts the test program anew for the child instead of carrying on from
    // a plain fork, so threads already running here can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The canvas takes 10000 x 10000 x 4 = 400,000,000 bytes and is made before the cap. An
    // upright copy needs as much again, far beyond the 100 MiB of headroom. Exit code 2 means the
    // canvas itself could not be made, 1 that some route did not report the shortage, and 0 that
    // all four did.
    EXPECT_EXIT(
        {
            TTC tc(10000, 10000, true);
            if (!tc.isEnable())
                std::_Exit(2);
            kavrin::test::capAddressSpace(size_t(100) << 20);
            QImage target(8, 8, QImage::Format_RGB32);
            QPainter p(&target);
            const bool held = tc.imageView().isNull() && tc.presentImage().isNull() &&
                              !tc.paint({0, 0, 10000, 10000}, [](QPainter &) {}) &&
                              tc.bltDIB(p, 0, 0) == 0;
            std::_Exit(held ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DisplayCanvas, CanvasOperationsAndFilesAgreeWithATopDownCanvas)
{
    TMTC top;
    numberCanvas(top, 5, 3);
    TTC bottom(5, 3, true);
    ASSERT_TRUE(bottom.copyArea(0, 0, top));
    EXPECT_EQ(canvasPixels(bottom), canvasPixels(top));
    TMTC copy(bottom);
    EXPECT_EQ(canvasPixels(copy), canvasPixels(top));

    QTemporaryDir dir;
    ASSERT_TRUE(top.saveBitmap32(dir.filePath("a.bmp"), 72));
    ASSERT_TRUE(bottom.saveBitmap32(dir.filePath("b.bmp"), 72));
    // Equal bytes show that the row order in memory does not reach the file.
    EXPECT_EQ(readFileBytes(dir.filePath("a.bmp")), readFileBytes(dir.filePath("b.bmp")));

    TTC loaded(1, 1, true);
    ASSERT_TRUE(loaded.loadBitmap(dir.filePath("a.bmp"), nullptr));
    // The loaded rows stand upside down compared with the canvas that was saved, so the flip has
    // to come before the comparison.
    ASSERT_TRUE(loaded.flipTB());
    EXPECT_EQ(canvasPixels(loaded), canvasPixels(top));
    EXPECT_TRUE(loaded.hasDC());
}

TEST(DisplayCanvas, FramesAndTrianglesLandOnCanvasCoordinates)
{
    TTC tc(6, 5, true);
    tc.fillAll(0xFFFFFFFF);
    // The right and bottom edges are exclusive: {1, 1, 5, 4} frames columns 1 to 4 and rows 1 to
    // 3. The pixels come out opaque although the colour's top byte is 0.
    tc.drawFrame(sRect{1, 1, 5, 4}, 0x00FF0000);
    const std::vector<std::string> want = {"......", ".RRRR.", ".R..R.", ".RRRR.", "......"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(tc.seek32(x, y)->all == 0xFFFF0000u, want[y][x] == 'R') << x << "," << y;

    tc.fillAll(0xFFFFFFFF);
    const sPos tri[3] = {{0, 0}, {4, 0}, {0, 4}};
    // All three corners belong to the triangle. Its long side runs where x + y = 4, so (4, 4) lies
    // beyond it and (5, 0) is one past the corner.
    tc.fillTriangle(tri, 0x000000FF);
    EXPECT_EQ(tc.getColor(0, 0), 0xFF0000FFu);
    EXPECT_EQ(tc.getColor(4, 0), 0xFF0000FFu);
    EXPECT_EQ(tc.getColor(0, 4), 0xFF0000FFu);
    EXPECT_EQ(tc.getColor(1, 1), 0xFF0000FFu);
    EXPECT_EQ(tc.getColor(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(tc.getColor(5, 0), 0xFFFFFFFFu);

    bool ran = false;
    // The box starts at x = 6, just past the last column of a canvas 6 wide, so nothing is left
    // after clipping and the callback must not run.
    EXPECT_FALSE(tc.paint({6, 0, 2, 2}, [&](QPainter &) { ran = true; }));
    EXPECT_FALSE(ran);
    TTC noDC(3, 3, false);
    EXPECT_FALSE(noDC.paint({0, 0, 2, 2}, [&](QPainter &) { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(DisplayCanvas, TextStaysInsideItsBoxAndAlignsRight)
{
    TTC tc(120, 30, true);
    tc.fillAll(0xFFFFFFFF);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    // The box covers columns 10 to 109 and rows 5 to 24. The halves meet at column 60, so the
    // alignment check needs the text to be narrower than 50 pixels.
    const sBox box{10, 5, 100, 20};
    tc.drawText(font, box, QStringLiteral("WWW"), 0);
    int inkLeft = 0, inkRight = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool ink = isInk(*tc.seek32(x, y));
            const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            if (!inside)
                outside += ink;
            else if (x < box.x + box.w / 2)
                inkLeft += ink;
            else
                inkRight += ink;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inkLeft, 0); // right aligned by default
    EXPECT_GT(inkRight, 0);
}

TEST(DisplayCanvas, CopyWithRasterOperations)
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, 0xFF00FF00);
    img.setPixel(1, 0, 0x80123456);
    TTC tc(3, 1, true);
    tc.fillAll(0xFF0000FF);
    tc.copy(img, 1, 0, SRCCOPY);
    // The copy starts at column 1, so column 0 keeps its fill. The source alpha 0x80 is stored as
    // it is and blends nothing.
    EXPECT_EQ(canvasPixels(tc), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0x80123456}));
    tc.fillAll(0x0F0F0F0F);
    tc.copy(img, {0, 0}, SRCINVERT);
    EXPECT_EQ(tc.getColor(0, 0), 0x0F0F0F0Fu ^ 0xFF00FF00u);
    // A second XOR with the same picture cancels the first, which also gives the AND below a known
    // 0x0F0F0F0F to start from.
    tc.copy(img, {0, 0}, SRCINVERT);
    EXPECT_EQ(tc.getColor(0, 0), 0x0F0F0F0Fu);
    tc.copy(img, {0, 0}, SRCAND);
    EXPECT_EQ(tc.getColor(1, 0), 0x0F0F0F0Fu & 0x80123456u);
    tc.copy(img, {0, 0}, NOTSRCCOPY);
    // The old canvas value plays no part here, and all four bytes are inverted, alpha included.
    EXPECT_EQ(tc.getColor(0, 0), ~0xFF00FF00u);
}

// A large premultiplied picture is converted before it is combined, work Qt spreads over its
// painting threads, handing out one piece at a time and then waiting for them. Memory running
// short at any allocation of the copy raises the shortage with the canvas untouched (no piece
// converts after the copy gave up), or the copy is whole.
TEST(DisplayCanvas, AShortageWhileALargePictureIsCopiedRaisesItWithTheCanvasUntouched)
{
    constexpr int w = 600, h = 400;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<QRgb *>(img.scanLine(y))[x] =
                qPremultiply(qRgba(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, (x + y) & 0xFF));
    // Premultiplying loses precision, so the expected pixels come from Qt's conversion of the same
    // image, not from the formula above.
    const QImage want = img.convertToFormat(QImage::Format_ARGB32);
    TTC tc(w, h, true);
    ASSERT_TRUE(tc.isEnable());
    // Compares every pixel either with the converted picture or with the fill value, so a partly
    // written canvas fails both ways.
    const auto holds = [&](bool whole) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (tc.seek32(x, y)->all !=
                    (whole ? reinterpret_cast<const uint32_t *>(want.constScanLine(y))[x]
                           : 0x12345678u))
                    return false;
        return true;
    };
    // Armed with 0, no allocation fails: this run completes and only counts how many allocations a
    // copy makes.
    allocation_failure::arm(0);
    tc.copy(img, 0, 0, SRCCOPY);
    const int64_t allocations = allocation_failure::disarm().allocations;
    ASSERT_TRUE(holds(true));
    for (const auto mode :
         {allocation_failure::eFailMode::once, allocation_failure::eFailMode::fromThenOn}) {
        const char *how = mode == allocation_failure::eFailMode::once ? "" : " and on";
        // Going two past the count also covers runs in which the copy may finish before the
        // failure point is reached.
        for (int64_t n = 1; n <= allocations + 2; ++n) {
            // The canvas is refilled before arming, so each round starts from the same known
            // pixels and the fill can't use up the failure.
            tc.fillAll(0x12345678);
            bool raised = false;
            allocation_failure::arm(n, mode);
            try {
                tc.copy(img, 0, 0, SRCCOPY);
            } catch (const std::bad_alloc &) {
                raised = true;
            }
            // Disarmed before the check, because building a failure message may itself allocate.
            allocation_failure::disarm();
            EXPECT_TRUE(holds(!raised)) << "allocation " << n << how << " of " << allocations
                                        << (raised ? ": raised, touched" : ": copied, not whole");
        }
    }
}

// The upright copy of a bottom-up canvas may go into the memory of an earlier copy: it holds the
// canvas as it is now, row for row, and never writes into an image someone else still holds.
TEST(DisplayCanvas, AnUprightCopyReusesOnlyAnImageNoOneElseHolds)
{
    TTC tc(5, 3, true);
    tc.fillAll(0xFF102030);
    tc.seek32(0, 0)->all = 0xFFFF0000; // the top left
    QImage first = tc.imageView(QImage(), QImage::Format_RGB32);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    EXPECT_EQ(first.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(first.pixel(4, 2), 0xFF102030u);

    tc.fillAll(0xFF405060);
    // The address is noted before the move, since the moved-from image no longer gives access to
    // it.
    const uchar *memory = first.constBits();
    // Moving hands over the only reference, which is what allows the copy to be written into the
    // same memory.
    QImage second = tc.imageView(std::move(first), QImage::Format_RGB32);
    EXPECT_EQ(second.constBits(), memory) << "its own memory again";
    EXPECT_EQ(second.pixel(0, 0), 0xFF405060u);
    EXPECT_EQ(second.pixel(4, 2), 0xFF405060u);

    // Copying a QImage shares its pixels, so from here on writing into that memory would change
    // both images.
    const QImage kept = second; // shared now
    tc.fillAll(0xFF708090);
    const QImage third = tc.imageView(second, QImage::Format_RGB32);
    EXPECT_EQ(third.pixel(2, 1), 0xFF708090u);
    EXPECT_EQ(kept.pixel(2, 1), 0xFF405060u) << "a shared image is left as it was";
    // Another format or size takes fresh memory.
    EXPECT_EQ(tc.imageView(third, QImage::Format_ARGB32).pixel(2, 1), 0xFF708090u);
}
