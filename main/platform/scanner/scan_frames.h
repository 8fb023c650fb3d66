// Builds one picture from the frames a scanner sends for one scan: a grey or colour frame, or a
// red, a green and a blue frame one after the other (three-pass scanners), each of 1, 8 or 16
// bits a sample. The picture is a 24-bit bottom-up DIB, as the codec hands images around:
// - grey is copied into all three channels; a 1-bit grey sample that is set is black, as scanners
//   send line art; a 1-bit colour sample that is set is full intensity;
// - 16-bit samples (in the machine's byte order) keep their high byte;
// - a frame of unknown height (a hand scanner) is taken row by row until the data ends.
// Everything about a frame comes from outside: its parameters are checked before use, sides
// outside 1..kCodecMaxSide are refused, and bytes beyond a frame's size are dropped.
#pragma once

#include "platform/codec/dib.h"

#include <sane/sane.h>

#include <cstdint>
#include <span>
#include <vector>

enum class EScanFrameStatus
{
    Ok,
    // A frame format or bit depth this program cannot take.
    Unsupported,
    // A side outside 1..kCodecMaxSide (a hand scanner's rows too).
    TooLarge,
    // Parameters that contradict themselves or the frames before (row size, sizes, channels).
    BadParameters,
    // The data ended before the frame was full.
    Incomplete,
    NoMemory,
};

class CScanFrameAssembler
{
  public:
    // Takes the parameters of the next frame; the first one fixes the picture's size.
    [[nodiscard]] EScanFrameStatus beginFrame(const SANE_Parameters &p);
    // Bytes of the current frame, split anywhere.
    [[nodiscard]] EScanFrameStatus feed(std::span<const uint8_t> bytes);
    // The current frame's data has ended.
    [[nodiscard]] EScanFrameStatus endFrame();
    // Every frame of the scan is in: the last frame was announced and, for three passes, red,
    // green and blue have all come.
    bool complete() const;
    // Whether the scanner announced the current frame as its last.
    bool lastFrameAnnounced() const { return m_lastAnnounced; }
    int32_t width() const { return m_width; }
    // The rows so far (the known height once the first frame is complete).
    int32_t height() const { return m_height; }
    // The picture, once complete; Param before.
    [[nodiscard]] codec::CodecStatus take(codec::CodecImage &img);

  private:
    EScanFrameStatus checkFirst(const SANE_Parameters &p) const;
    EScanFrameStatus checkNext(const SANE_Parameters &p) const;
    EScanFrameStatus takeRow(const uint8_t *row);
    // Sample i of a row of the current frame, as 0..255.
    uint8_t sample(const uint8_t *row, int32_t i) const;

    SANE_Parameters m_params{};
    bool m_begun = false;
    bool m_inFrame = false;
    bool m_lastAnnounced = false;
    bool m_threePass = false;
    // Red, green and blue frames delivered (bit 0 red, 1 green, 2 blue).
    uint8_t m_channelsDone = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;      // rows of the picture (grows with the first frame's data)
    int32_t m_knownHeight = 0; // the first frame's line count; 0 for a hand scanner
    int32_t m_frameRows = 0;   // rows of the current frame taken so far
    int32_t m_channel = -1;    // the channel a single-colour frame fills (B, G, R offsets)
    std::vector<uint8_t> m_partial; // the current row until it is whole
    std::vector<uint8_t> m_rows;    // the picture's rows, top-down, 3 bytes a pixel, unpadded
};
