// Frames to pictures: each sample format, three passes, hand scanners, rows split anywhere, and
// the parameters from outside that must be refused.
#include "platform/scanner/scan_frames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

// Named apart from the other tests of the same program (unity batches).
namespace scan_frames_test {

namespace {

// The row size that the pixels need.
constexpr int32_t kRowOfPixels = INT32_MIN;

// Builds the parameters of a frame. The default row size is a marker far from the values under
// test, because small negative sizes such as -4 must reach the assembler as they are.
SANE_Parameters params(SANE_Frame f, int32_t w, int32_t h, int depth, int32_t bpl = kRowOfPixels,
                       bool last = true)
{
    SANE_Parameters p{};
    p.format = f;
    p.last_frame = last ? SANE_TRUE : SANE_FALSE;
    p.pixels_per_line = w;
    p.lines = h;
    p.depth = depth;
    const int channels = f == SANE_FRAME_RGB ? 3 : 1;
    // Rounds the bits of a row up to whole bytes: two colour pixels of depth 1 need 6 bits, and (6
    // + 7) / 8 gives 1 byte. A single-colour pass counts one channel, like grey.
    p.bytes_per_line = bpl != kRowOfPixels ? bpl : (w * channels * depth + 7) / 8;
    return p;
}

// A frame format outside the enumeration, as a driver may write it.
SANE_Parameters withRawFormat(SANE_Parameters p, int format)
{
    static_assert(sizeof(format) == sizeof(p.format));
    // The bytes are copied because converting a number outside the enumeration's range with a cast
    // is not defined. The sizes must match for this to fill the whole field.
    std::memcpy(&p.format, &format, sizeof(format));
    return p;
}

// Row y of the picture from the top as "B,G,R B,G,R ...".
std::string row(const codec::CodecImage &img, int32_t y)
{
    const uint8_t *r = codec::dibRowFromTop(img.info, img.bits, y);
    std::string s;
    for (int32_t x = 0; x < img.info.biWidth; ++x) {
        if (x)
            s += ' ';
        // Reads three bytes per pixel, so it suits 24-bit pictures only.
        s += std::to_string(r[x * 3]) + ',' + std::to_string(r[x * 3 + 1]) + ',' +
             std::to_string(r[x * 3 + 2]);
    }
    return s;
}

// One frame fed in pieces of `step` bytes.
EScanFrameStatus frame(CScanFrameAssembler &a, const SANE_Parameters &p,
                       const std::vector<uint8_t> &data, size_t step = 1000)
{
    // The first status other than Ok ends the run and is returned, so a refusal by beginFrame
    // means that no data is fed.
    if (EScanFrameStatus s = a.beginFrame(p); s != EScanFrameStatus::Ok)
        return s;
    for (size_t i = 0; i < data.size(); i += step) {
        // The last piece may be shorter: 5 bytes in steps of 3 go in as 3 and then 2.
        const size_t n = std::min(step, data.size() - i);
        if (EScanFrameStatus s = a.feed({data.data() + i, n}); s != EScanFrameStatus::Ok)
            return s;
    }
    return a.endFrame();
}

// Builds the sample as a number, and words() copies it in the machine's own byte order. The tests
// thus hold on either byte order, and the high byte means the high half of the value, not the
// first byte in memory.
uint16_t native16(uint8_t high, uint8_t low)
{
    return uint16_t(high << 8 | low);
}

std::vector<uint8_t> words(std::initializer_list<uint16_t> w)
{
    std::vector<uint8_t> b(w.size() * 2);
    std::memcpy(b.data(), std::data(w), b.size());
    return b;
}

} // namespace

TEST(ScannerAcquireFrames, EachSampleFormatGivesTheSamePixels)
{
    struct Case
    {
        const char *name;
        SANE_Parameters p;
        std::vector<uint8_t> data;
        std::string expected;
    };
    // Expected rows are in B,G,R order while the data comes as R,G,B. In the one-bit colour case
    // the bits 100 011 are two pixels: red alone gives "0,0,255", green with blue gives
    // "255,255,0". In the padded case each row is 4 bytes for 2 pixels, and the 99s must not show
    // up.
    const std::vector<Case> cases = {
        {"gray 8", params(SANE_FRAME_GRAY, 3, 1, 8), {0, 128, 255}, "0,0,0 128,128,128 255,255,255"},
        {"gray 16: the high byte", params(SANE_FRAME_GRAY, 3, 1, 16),
         words({native16(0, 255), native16(128, 1), native16(255, 0)}),
         "0,0,0 128,128,128 255,255,255"},
        {"gray 1: a set bit is black", params(SANE_FRAME_GRAY, 3, 1, 1), {0b10100000},
         "0,0,0 255,255,255 0,0,0"},
        {"colour 8", params(SANE_FRAME_RGB, 2, 1, 8), {10, 20, 30, 40, 50, 60},
         "30,20,10 60,50,40"},
        {"colour 16", params(SANE_FRAME_RGB, 1, 1, 16),
         words({native16(10, 99), native16(20, 0), native16(30, 255)}), "30,20,10"},
        {"colour 1: a set bit is the channel at full", params(SANE_FRAME_RGB, 2, 1, 1),
         {0b10001100}, "0,0,255 255,255,0"},
        {"padded rows", params(SANE_FRAME_GRAY, 2, 2, 8, 4), {1, 2, 99, 99, 3, 4, 99, 99},
         "1,1,1 2,2,2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CScanFrameAssembler a;
        // Feeding one byte at a time splits rows and even 16-bit samples between calls, so the
        // assembler has to carry partial data over.
        ASSERT_EQ(frame(a, c.p, c.data, 1), EScanFrameStatus::Ok);
        ASSERT_TRUE(a.complete());
        codec::CodecImage img;
        // Nothing is the status of success here: the picture is filled and read below.
        ASSERT_EQ(a.take(img), codec::CodecStatus::Nothing);
        EXPECT_EQ(img.info.biBitCount, 24);
        EXPECT_GT(img.info.biHeight, 0) << "bottom-up";
        EXPECT_EQ(row(img, 0), c.expected);
    }
}

TEST(ScannerAcquireFrames, ThreePassesMergeInAnyOrder)
{
    CScanFrameAssembler a;
    ASSERT_EQ(frame(a, params(SANE_FRAME_BLUE, 2, 2, 8, kRowOfPixels, false), {1, 2, 3, 4}),
              EScanFrameStatus::Ok);
    EXPECT_FALSE(a.complete());
    ASSERT_EQ(frame(a, params(SANE_FRAME_RED, 2, 2, 8, kRowOfPixels, false), {10, 20, 30, 40}),
              EScanFrameStatus::Ok);
    // Blue again is not a frame of this scan.
    EXPECT_EQ(a.beginFrame(params(SANE_FRAME_BLUE, 2, 2, 8)), EScanFrameStatus::BadParameters);
    ASSERT_EQ(frame(a, params(SANE_FRAME_GREEN, 2, 2, 8), {5, 6, 7, 8}), EScanFrameStatus::Ok);
    ASSERT_TRUE(a.complete());
    codec::CodecImage img;
    ASSERT_EQ(a.take(img), codec::CodecStatus::Nothing);
    // Blue 1, green 5 and red 10 are the first samples of their passes and make the first pixel.
    // The second row starts at the third sample of each: 3, 7, 30.
    EXPECT_EQ(row(img, 0), "1,5,10 2,6,20");
    EXPECT_EQ(row(img, 1), "3,7,30 4,8,40");
    // Announced as the last frame before all three came: never complete.
    CScanFrameAssembler b;
    // The last-frame flag alone does not complete a scan; with only red present, take() refuses.
    ASSERT_EQ(frame(b, params(SANE_FRAME_RED, 1, 1, 8), {1}), EScanFrameStatus::Ok);
    EXPECT_TRUE(b.lastFrameAnnounced());
    EXPECT_FALSE(b.complete());
    EXPECT_EQ(b.take(img), codec::CodecStatus::Param);
}

TEST(ScannerAcquireFrames, AHandScannerTakesTheWholeRowsThatCame)
{
    CScanFrameAssembler a;
    // A line count of -1 means that the height is not known yet. Rows are 2 bytes, so 5 bytes make
    // two whole rows and the odd fifth byte is left out.
    ASSERT_EQ(frame(a, params(SANE_FRAME_GRAY, 2, -1, 8), {1, 2, 3, 4, 5}, 3),
              EScanFrameStatus::Ok);
    codec::CodecImage img;
    ASSERT_EQ(a.take(img), codec::CodecStatus::Nothing);
    EXPECT_EQ(img.info.biHeight, 2);
    EXPECT_EQ(row(img, 1), "3,3,3 4,4,4");
    // No row at all is no picture; rows past the largest side are refused.
    CScanFrameAssembler none;
    // One byte is less than a row of two.
    EXPECT_EQ(frame(none, params(SANE_FRAME_GRAY, 2, -1, 8), {1}), EScanFrameStatus::Incomplete);
    CScanFrameAssembler endless;
    // One-byte rows, one more than the largest side. The height was not announced, so the excess
    // can only be noticed once data is coming in.
    const std::vector<uint8_t> rows(size_t(codec::kCodecMaxSide) + 1, 0);
    EXPECT_EQ(frame(endless, params(SANE_FRAME_GRAY, 1, -1, 8), rows), EScanFrameStatus::TooLarge);
}

TEST(ScannerAcquireFrames, ParametersFromOutsideAreChecked)
{
    struct Case
    {
        const char *name;
        SANE_Parameters p;
        EScanFrameStatus expected;
    };
    // Only -1 stands for an unknown height, so -2 is refused like 0. Four colour pixels need 12
    // bytes, which makes a row size of 11 one byte short. The huge row size does cover its pixels,
    // so the check needs an upper bound as well as a lower one.
    const std::vector<Case> cases = {
        {"width 0", params(SANE_FRAME_GRAY, 0, 1, 8), EScanFrameStatus::TooLarge},
        {"width over the limit", params(SANE_FRAME_GRAY, 10001, 1, 8), EScanFrameStatus::TooLarge},
        {"height over the limit", params(SANE_FRAME_GRAY, 1, 10001, 8), EScanFrameStatus::TooLarge},
        {"height 0", params(SANE_FRAME_GRAY, 1, 0, 8), EScanFrameStatus::TooLarge},
        {"height -2", params(SANE_FRAME_GRAY, 1, -2, 8), EScanFrameStatus::TooLarge},
        {"depth 4", params(SANE_FRAME_GRAY, 2, 1, 4), EScanFrameStatus::Unsupported},
        {"a compressed frame", withRawFormat(params(SANE_FRAME_GRAY, 2, 1, 8), 11),
         EScanFrameStatus::Unsupported},
        {"a negative frame format", withRawFormat(params(SANE_FRAME_GRAY, 2, 1, 8), -1),
         EScanFrameStatus::Unsupported},
        {"rows shorter than the pixels", params(SANE_FRAME_RGB, 4, 1, 8, 11),
         EScanFrameStatus::BadParameters},
        {"a negative row size", params(SANE_FRAME_GRAY, 4, 1, 8, -4),
         EScanFrameStatus::BadParameters},
        {"a huge row size", params(SANE_FRAME_GRAY, 4, 1, 8, 0x7FFFFFFF),
         EScanFrameStatus::BadParameters},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CScanFrameAssembler a;
        // The refusal has to come from beginFrame itself, before any sample is fed.
        EXPECT_EQ(a.beginFrame(c.p), c.expected);
    }
}

TEST(ScannerAcquireFrames, ShortDataAndExtraFramesAreRefused)
{
    CScanFrameAssembler shortData;
    // The height is announced here, so 3 bytes of 4 make the frame incomplete; the one whole row
    // is not kept as it would be for a hand scanner.
    EXPECT_EQ(frame(shortData, params(SANE_FRAME_GRAY, 2, 2, 8), {1, 2, 3}),
              EScanFrameStatus::Incomplete);
    // Bytes past the frame's rows are dropped.
    CScanFrameAssembler extra;
    ASSERT_EQ(frame(extra, params(SANE_FRAME_GRAY, 1, 1, 8), {7, 8, 9}), EScanFrameStatus::Ok);
    codec::CodecImage img;
    ASSERT_EQ(extra.take(img), codec::CodecStatus::Nothing);
    EXPECT_EQ(row(img, 0), "7,7,7");
    // A grey frame is the only one of its scan.
    CScanFrameAssembler twice;
    // Not marked as the last frame, so the refusal that follows is due to the grey format and not
    // to the flag.
    ASSERT_EQ(frame(twice, params(SANE_FRAME_GRAY, 1, 1, 8, kRowOfPixels, false), {1}), EScanFrameStatus::Ok);
    EXPECT_EQ(twice.beginFrame(params(SANE_FRAME_GRAY, 1, 1, 8)), EScanFrameStatus::BadParameters);
    // A later pass of another size is refused.
    CScanFrameAssembler sizes;
    // The first pass fixes the format for the others. Each attempt below changes one value only,
    // width, height or depth, so each of these checks is tested by itself.
    ASSERT_EQ(frame(sizes, params(SANE_FRAME_RED, 2, 2, 8, kRowOfPixels, false), {1, 2, 3, 4}),
              EScanFrameStatus::Ok);
    EXPECT_EQ(sizes.beginFrame(params(SANE_FRAME_GREEN, 3, 2, 8)), EScanFrameStatus::BadParameters);
    EXPECT_EQ(sizes.beginFrame(params(SANE_FRAME_GREEN, 2, 3, 8)), EScanFrameStatus::BadParameters);
    EXPECT_EQ(sizes.beginFrame(params(SANE_FRAME_GREEN, 2, 2, 16)), EScanFrameStatus::BadParameters);
}

} // namespace scan_frames_test
