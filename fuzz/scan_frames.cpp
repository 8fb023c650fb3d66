// Fuzz target of the scanner's frame assembly: any bytes, read as a sequence of frames, each its
// parameters (format, depth, last-frame flag, width, height and row size as a scanner reports
// them) followed by a length and that many bytes of data, fed in pieces.
#include "platform/scanner/scan_frames.h"

#include <cstdint>
#include <cstring>

namespace {

struct Reader
{
    const uint8_t *p;
    size_t left;
    bool take(void *dst, size_t n)
    {
        if (left < n)
            return false;
        std::memcpy(dst, p, n);
        p += n;
        left -= n;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The format as a driver writes it: a plain number, one of them outside the enumeration (a
    // vendor format). It goes into the parameters byte for byte, as the driver's data does; the
    // assembler reads it as a number before it trusts it.
    static const int formats[] = {SANE_FRAME_GRAY, SANE_FRAME_RGB,  SANE_FRAME_RED,
                                  SANE_FRAME_GREEN, SANE_FRAME_BLUE, 11};
    static const int depths[] = {1, 8, 16, 4};
    Reader r{data, size};
    CScanFrameAssembler a;
    for (int frames = 0; frames < 8; ++frames) {
        uint8_t kind = 0, piece = 0;
        int16_t w = 0, h = 0, pad = 0;
        uint16_t length = 0;
        if (!r.take(&kind, 1) || !r.take(&w, 2) || !r.take(&h, 2) || !r.take(&pad, 2) ||
            !r.take(&piece, 1) || !r.take(&length, 2))
            break;
        SANE_Parameters p{};
        const int format = formats[kind % 6];
        static_assert(sizeof(format) == sizeof(p.format));
        std::memcpy(&p.format, &format, sizeof(format));
        p.depth = depths[(kind >> 3) % 4];
        p.last_frame = (kind >> 5) & 1;
        p.pixels_per_line = w;
        p.lines = h;
        const int channels = format == SANE_FRAME_RGB ? 3 : 1;
        p.bytes_per_line = (int32_t(w) * channels * p.depth + 7) / 8 + pad;
        if (a.beginFrame(p) != EScanFrameStatus::Ok)
            continue;
        const size_t n = length < r.left ? length : r.left;
        const size_t step = piece ? piece : 1;
        for (size_t i = 0; i < n; i += step)
            if (a.feed({r.p + i, i + step < n ? step : n - i}) != EScanFrameStatus::Ok)
                break;
        r.p += n;
        r.left -= n;
        (void)a.endFrame();
    }
    codec::CodecImage img;
    if (a.complete() && a.take(img) == codec::CodecStatus::Nothing) {
        // The picture is as large as the scan said and readable to its last byte.
        volatile uint8_t sum = 0;
        for (uint8_t b : img.bits)
            sum = uint8_t(sum + b);
    }
    return 0;
}
