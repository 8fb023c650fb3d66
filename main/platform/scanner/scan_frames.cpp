/*
 * Turns the byte stream of one scan into a 24-bit picture. For each frame the caller runs
 * beginFrame, feed as often as data comes, then endFrame, until complete() holds and take copies
 * the rows out. The first frame fixes the width and creates the rows; the later passes of a
 * three-pass scan only fill their own channel in those rows. The parameters are checked before
 * anything is sized or indexed by them, and the row code relies on those checks.
 */
#include "platform/scanner/scan_frames.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A row longer than this is not a scanner's: 10000 pixels of three 16-bit samples, with room for
// generous padding.
constexpr int64_t kMaxScanRowBytes = int64_t(codec::kCodecMaxSide) * 6 + 65536;

// The frame format as the source wrote it: a driver may send a value outside the enumeration
// (compressed or vendor formats), which must be looked at as a number before it is used as one.
bool isKnownScanFrame(const SANE_Parameters &p)
{
    int raw = 0;
    // The copy below takes sizeof(raw) bytes, so the build must stop where the enumeration has
    // another size than int.
    static_assert(sizeof(raw) == sizeof(p.format));
    std::memcpy(&raw, &p.format, sizeof(raw));
    return raw >= SANE_FRAME_GRAY && raw <= SANE_FRAME_BLUE;
}

int scanFrameChannels(SANE_Frame f)
{
    return f == SANE_FRAME_RGB ? 3 : 1;
}

bool isSingleColourFrame(SANE_Frame f)
{
    return f == SANE_FRAME_RED || f == SANE_FRAME_GREEN || f == SANE_FRAME_BLUE;
}

// The DIB's byte offset of a colour frame's channel (B, G, R order).
int32_t scanChannelOffset(SANE_Frame f)
{
    return f == SANE_FRAME_RED ? 2 : f == SANE_FRAME_GREEN ? 1 : 0;
}

uint8_t scanChannelBit(SANE_Frame f)
{
    return f == SANE_FRAME_RED ? 1 : f == SANE_FRAME_GREEN ? 2 : 4;
}

// The fewest bytes that hold a row, rounded up to whole bytes: 10 grey pixels of 1 bit give (10 +
// 7) / 8 = 2, and 100 RGB pixels of 16 bits give (4800 + 7) / 8 = 600.
int64_t scanRowBytesNeeded(const SANE_Parameters &p)
{
    return (int64_t(p.pixels_per_line) * scanFrameChannels(p.format) * p.depth + 7) / 8;
}

} // namespace

// The order matters: format, depth and width are settled before the row size is worked out from
// them. A line count of -1 means the height is unknown and passes.
EScanFrameStatus CScanFrameAssembler::checkFirst(const SANE_Parameters &p) const
{
    if (!isKnownScanFrame(p))
        return EScanFrameStatus::Unsupported;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return EScanFrameStatus::Unsupported;
    if (p.pixels_per_line < 1 || p.pixels_per_line > codec::kCodecMaxSide)
        return EScanFrameStatus::TooLarge;
    if (p.lines != -1 && (p.lines < 1 || p.lines > codec::kCodecMaxSide))
        return EScanFrameStatus::TooLarge;
    // The lower bound keeps sample() inside the row for every pixel; a longer row is allowed, and
    // its padding is never read.
    if (p.bytes_per_line < scanRowBytesNeeded(p) || p.bytes_per_line > kMaxScanRowBytes)
        return EScanFrameStatus::BadParameters;
    return EScanFrameStatus::Ok;
}

EScanFrameStatus CScanFrameAssembler::checkNext(const SANE_Parameters &p) const
{
    // Only a three-pass scan has more than one frame, and each colour comes once.
    if (!m_threePass || !isSingleColourFrame(p.format) || (m_channelsDone & scanChannelBit(p.format)))
        return EScanFrameStatus::BadParameters;
    if (const EScanFrameStatus s = checkFirst(p); s != EScanFrameStatus::Ok)
        return s;
    // A later pass writes into the rows of the first, so it must have the same width; its height
    // may be unknown, but a stated one must match the rows already there.
    if (p.pixels_per_line != m_width || p.depth != m_params.depth)
        return EScanFrameStatus::BadParameters;
    if (p.lines != -1 && p.lines != m_height)
        return EScanFrameStatus::BadParameters;
    return EScanFrameStatus::Ok;
}

EScanFrameStatus CScanFrameAssembler::beginFrame(const SANE_Parameters &p)
{
    if (m_inFrame || complete())
        return EScanFrameStatus::BadParameters;
    // Needed ahead of checkNext, which uses the format as an enumerator before it gets to
    // checkFirst.
    if (!isKnownScanFrame(p))
        return EScanFrameStatus::Unsupported;
    const EScanFrameStatus s = m_begun ? checkNext(p) : checkFirst(p);
    if (s != EScanFrameStatus::Ok)
        return s;
    if (!m_begun) {
        m_width = p.pixels_per_line;
        m_knownHeight = p.lines == -1 ? 0 : p.lines;
        m_threePass = isSingleColourFrame(p.format);
        m_begun = true;
    }
    // Set only after the checks, so a frame they refuse leaves the state as it was.
    m_params = p;
    m_lastAnnounced = p.last_frame != 0;
    m_channel = isSingleColourFrame(p.format) ? scanChannelOffset(p.format) : -1;
    m_frameRows = 0;
    try {
        m_partial.clear();
        // With room for a whole row, feed can append without allocating, since it never holds more
        // than one row here.
        m_partial.reserve(size_t(p.bytes_per_line));
    } catch (const std::bad_alloc &) {
        return EScanFrameStatus::NoMemory;
    }
    m_inFrame = true;
    return EScanFrameStatus::Ok;
}

uint8_t CScanFrameAssembler::sample(const uint8_t *row, int32_t i) const
{
    switch (m_params.depth) {
    case 1: {
        // The leftmost pixel is in the highest bit: sample 10 is in byte 1, shifted down by 7 - 2
        // = 5.
        const bool set = (row[i / 8] >> (7 - i % 8)) & 1;
        // Line art: a set bit is black; in colour frames a set bit is the channel at full.
        if (m_params.format == SANE_FRAME_GRAY)
            return set ? 0 : 255;
        return set ? 255 : 0;
    }
    case 16: {
        uint16_t v;
        // Copied rather than read through a cast pointer, as the row need not be aligned for 16
        // bits. A value of 0xABCD becomes 0xAB.
        std::memcpy(&v, row + size_t(i) * 2, 2);
        return uint8_t(v >> 8);
    }
    default:
        return row[i];
    }
}

// Converts one whole source row into the picture's row m_frameRows. Surplus rows of a known height
// are dropped with Ok, so a source that sends too much does not fail the scan.
EScanFrameStatus CScanFrameAssembler::takeRow(const uint8_t *row)
{
    const size_t rowBytes = size_t(m_width) * 3;
    const bool firstFrame = m_channelsDone == 0;
    if (firstFrame) {
        // The first frame makes the rows; a hand scanner's may not grow past the largest side.
        const int32_t limit = m_knownHeight ? m_knownHeight : codec::kCodecMaxSide;
        if (m_frameRows >= limit)
            return m_knownHeight ? EScanFrameStatus::Ok : EScanFrameStatus::TooLarge;
        try {
            // New bytes start at zero, so the channels of passes still to come are black until
            // then.
            m_rows.resize(m_rows.size() + rowBytes, 0);
        } catch (const std::bad_alloc &) {
            return EScanFrameStatus::NoMemory;
        }
        m_height = m_frameRows + 1;
    } else if (m_frameRows >= m_height) {
        return EScanFrameStatus::Ok; // a later pass that runs long: the rest is dropped
    }
    // Taken after the resize, which may move the rows in memory.
    uint8_t *dst = m_rows.data() + size_t(m_frameRows) * rowBytes;
    // A single-colour pass touches one byte in three and leaves what the other passes wrote.
    if (m_channel >= 0) {
        for (int32_t x = 0; x < m_width; ++x)
            dst[size_t(x) * 3 + size_t(m_channel)] = sample(row, x);
    } else if (m_params.format == SANE_FRAME_GRAY) {
        for (int32_t x = 0; x < m_width; ++x)
            std::memset(dst + size_t(x) * 3, sample(row, x), 3);
    } else {
        // The source sends R, G, B and the DIB holds B, G, R, so the first sample goes to offset
        // 2.
        for (int32_t x = 0; x < m_width; ++x) {
            dst[size_t(x) * 3 + 2] = sample(row, x * 3);
            dst[size_t(x) * 3 + 1] = sample(row, x * 3 + 1);
            dst[size_t(x) * 3 + 0] = sample(row, x * 3 + 2);
        }
    }
    ++m_frameRows;
    return EScanFrameStatus::Ok;
}

EScanFrameStatus CScanFrameAssembler::feed(std::span<const uint8_t> bytes)
{
    if (!m_inFrame)
        return EScanFrameStatus::BadParameters;
    const size_t rowBytes = size_t(m_params.bytes_per_line);
    while (!bytes.empty()) {
        // Takes no more than the current row still lacks. With rows of 600 bytes and 500 held, a
        // chunk of 300 gives 100 to finish the row, and the other 200 start the next.
        const size_t n = std::min(bytes.size(), rowBytes - m_partial.size());
        m_partial.insert(m_partial.end(), bytes.begin(), bytes.begin() + ptrdiff_t(n));
        bytes = bytes.subspan(n);
        if (m_partial.size() == rowBytes) {
            if (const EScanFrameStatus s = takeRow(m_partial.data()); s != EScanFrameStatus::Ok)
                return s;
            m_partial.clear();
        }
    }
    return EScanFrameStatus::Ok;
}

EScanFrameStatus CScanFrameAssembler::endFrame()
{
    if (!m_inFrame)
        return EScanFrameStatus::BadParameters;
    m_inFrame = false;
    // A row cut short by the end of the data is not counted, so it can make the frame Incomplete.
    m_partial.clear();
    const bool firstFrame = m_channelsDone == 0;
    // A known height needs all its rows, an unknown one at least one, and a later pass as many as
    // the first frame made.
    if (firstFrame ? (m_knownHeight ? m_frameRows < m_knownHeight : m_frameRows == 0)
                   : m_frameRows < m_height)
        return EScanFrameStatus::Incomplete;
    // Reached only by a full frame, so a short one never marks its channel as done. Grey and RGB
    // fill all three channels at once: 1 + 2 + 4 = 7.
    if (m_channel >= 0)
        m_channelsDone |= scanChannelBit(m_params.format);
    else
        m_channelsDone = 7;
    return EScanFrameStatus::Ok;
}

bool CScanFrameAssembler::complete() const
{
    return m_begun && !m_inFrame && m_lastAnnounced && m_channelsDone == 7;
}

codec::CodecStatus CScanFrameAssembler::take(codec::CodecImage &img)
{
    if (!complete())
        return codec::CodecStatus::Param;
    // Nothing is the codec's answer for success here; any other status goes back to the caller.
    const codec::CodecStatus s = codec::makeDib(img, m_width, m_height, 24, 0, 0);
    if (s != codec::CodecStatus::Nothing)
        return s;
    const size_t rowBytes = size_t(m_width) * 3;
    // The rows are kept top-down and the DIB is bottom-up, so each target row is looked up from
    // the top. Only the pixel bytes are copied, not the DIB's row padding.
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(codec::dibRowFromTop(img, y), m_rows.data() + size_t(y) * rowBytes, rowBytes);
    return codec::CodecStatus::Nothing;
}
