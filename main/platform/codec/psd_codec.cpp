/*
 * Turns the channel planes of a PSD document or layer into 32-bit DIBs, with helpers for blend
 * keys, layer names and PackBits rows. psdGetImage loads a file's bytes, and psdReadImage opens
 * them as a CPsdFile and lays the merged image's channels into the picture; psdGetLayerImage does
 * this for one layer of an open file. Both start from opaque alpha, overlay one channel at a time
 * and move the finished picture to out at the end, so a failure leaves out empty. psdPackBits and
 * psdPackBitsTo share one packing rule, which psdUnpackBits reverses.
 */
#include <algorithm>
#include "platform/codec/psd_codec.h"

#include "platform/codec/codec_file.h"
#include "platform/codec/psd_internal.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace codec {

namespace {

// The blend keys by layer-mode ordinal (multiply, add, subtract, standard, screen, ...).
constexpr std::array<const char *, 22> kBlendKeys = {
    "mul ", "lddg", "fsub", "norm", "scrn", "over", "hLit", "sLit", "diff", "smud", "dark",
    "lite", "idiv", "div ", "hue ", "sat ", "colr", "lum ", "lbrn", "lLit", "vLit", "pLit",
};
// The index of "norm" in kBlendKeys, so it has to follow any reordering of that table. It is the
// fallback in both directions.
constexpr uint16_t kStandard = 3;

// Takes four characters and no terminator, which is why short keys in the table are padded with
// spaces.
std::array<char, 4> keyOf(const char *s) { return {s[0], s[1], s[2], s[3]}; }

} // namespace

// A mode beyond the table, 22 or more, is written as "norm".
std::array<char, 4> psdBlendKeyOfMode(uint16_t mode)
{
    return keyOf(kBlendKeys[mode < kBlendKeys.size() ? mode : kStandard]);
}

// All keys are tried as they stand before any is tried reversed, so an exact match wins. An
// unknown key becomes the standard mode and would be written back as "norm".
uint16_t psdModeOfBlendKey(const std::array<char, 4> &key)
{
    const std::array<char, 4> reversed = {key[3], key[2], key[1], key[0]};
    for (uint16_t m = 0; m < kBlendKeys.size(); ++m)
        if (keyOf(kBlendKeys[m]) == key)
            return m;
    // Some writers store the key's bytes the other way round ("mron").
    for (uint16_t m = 0; m < kBlendKeys.size(); ++m)
        if (keyOf(kBlendKeys[m]) == reversed)
            return m;
    return kStandard;
}

// Stops at the first zero or at the end of the array, so a name that fills the array needs no
// terminator.
QString SPsdLayerInfo::nameText() const
{
    size_t n = 0;
    while (n < name.size() && name[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(name.data()), qsizetype(n));
}

void SPsdLayerInfo::setName(const QString &text)
{
    // The zeros left behind a shorter name are what ends it for nameText.
    name.fill(0);
    qsizetype n = std::min<qsizetype>(text.size(), qsizetype(name.size()));
    // When the cut would fall inside a surrogate pair, the high half is dropped too, so no lone
    // half is stored.
    if (n == qsizetype(name.size()) && n < text.size() && text[n - 1].isHighSurrogate())
        --n;
    std::memcpy(name.data(), text.utf16(), size_t(n) * 2);
}

// Encodes text as Shift_JIS in at most maxBytes bytes, a whole character at a time: three two-byte
// characters with a limit of 5 give 4 bytes. Where Qt lacks that encoding, Latin-1 is used
// instead.
QByteArray psdAnsiCut(const QString &text, int maxBytes)
{
    QStringEncoder enc("Shift_JIS");
    QStringDecoder dec("Shift_JIS");
    if (!enc.isValid() || !dec.isValid())
        return text.toLatin1().left(maxBytes);
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is encoded as one piece, since neither half means anything alone.
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView piece = QStringView(text).mid(i, len);
        QByteArray ch = enc.encode(piece);
        // A character the code page lacks reads as '?' there (the Unicode name keeps it): the
        // encoder flags some and writes an undefined code for others.
        const QString back = dec.decode(ch);
        // Decoding the bytes again exposes the undefined codes that the encoder did not flag.
        if (enc.hasError() || back.isEmpty() || back.contains(QChar::ReplacementCharacter)) {
            ch = "?";
            // Fresh coders, because an error stays recorded in the old ones and would turn the
            // characters after it into '?' as well.
            enc = QStringEncoder("Shift_JIS");
            dec = QStringDecoder("Shift_JIS");
        }
        if (out.size() + ch.size() > maxBytes)
            break;
        out += ch;
        i += len;
    }
    return out;
}

// Unpacks one row, which must fill dst and use up src. A header of 0 to 127 copies that many bytes
// plus one, -1 to -127 repeats the next byte 1 - n times, and -128 does nothing: FE AA is -2, so
// AA three times. On false, dst may be partly written.
bool psdUnpackBits(std::span<const uint8_t> src, std::span<uint8_t> dst)
{
    size_t s = 0, o = 0;
    while (o < dst.size()) {
        if (s >= src.size())
            return false;
        const int8_t n = int8_t(src[s++]);
        if (n >= 0) {
            const size_t len = size_t(n) + 1;
            // Compared with what is left rather than by adding to s or o, so the test cannot
            // overflow.
            if (len > src.size() - s || len > dst.size() - o)
                return false;
            std::memcpy(dst.data() + o, src.data() + s, len);
            s += len;
            o += len;
        } else if (n != -128) {
            const size_t len = size_t(1 - n);
            if (s >= src.size() || len > dst.size() - o)
                return false;
            std::memset(dst.data() + o, src[s++], len);
            o += len;
        }
    }
    // Some writers end a row with no-op headers (-128); anything else left over is an error.
    while (s < src.size() && src[s] == 0x80)
        ++s;
    return s == src.size();
}

// Appends the packed row to out and returns the number of bytes added. The row 5 5 5 7 8 8 becomes
// FE 05 02 07 08 08: a repeat of three, then three literals, since a pair inside a literal stretch
// does not break it.
uint32_t psdPackBits(std::span<const uint8_t> row, QByteArray &out)
{
    const qsizetype start = out.size();
    const size_t n = row.size();
    size_t i = 0;
    while (i < n) {
        // A run of three or more equal bytes is worth a repeat.
        size_t run = 1;
        // 128 is the longest run one header can hold, as -127; a longer one goes on in the next
        // packet.
        while (i + run < n && run < 128 && row[i + run] == row[i])
            ++run;
        // A pair that starts a packet at the row's end costs two bytes as a repeat and three as
        // literals.
        if (run >= 3 || (run == 2 && i + run == n)) {
            out.append(char(int8_t(1 - int(run))));
            out.append(char(row[i]));
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three.
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            if (i + lit + 2 < n && row[i + lit] == row[i + lit + 1] &&
                row[i + lit] == row[i + lit + 2])
                break;
            ++lit;
        }
        // lit is at least 1 here, because three equal bytes at i would have been taken as a run
        // above. The header is therefore 0 to 127.
        out.append(char(lit - 1));
        out.append(reinterpret_cast<const char *>(row.data() + i), qsizetype(lit));
        i += lit;
    }
    return uint32_t(out.size() - start);
}

namespace {

// The length of the run of equal bytes at p[i], at most 128: eight bytes compared at a time.
size_t runAt(const uint8_t *p, size_t i, size_t n)
{
    // i must be below n: p[i] is read at once, and the run counts it from the start.
    const size_t limit = std::min<size_t>(n - i, 128);
    const uint8_t v = p[i];
    // The byte copied into all eight places of the word: 2A becomes 2A2A2A2A2A2A2A2A.
    const uint64_t same = 0x0101010101010101ull * v;
    size_t run = 1;
    for (uint64_t word; run + 8 <= limit; run += 8) {
        // memcpy because the address need not be aligned. A word that differs ends this loop, and
        // the byte loop below finds the exact end: a run of 12 reaches 9 here and 12 there.
        std::memcpy(&word, p + i + run, 8);
        if (word != same)
            break;
    }
    while (run < limit && p[i + run] == v)
        ++run;
    return run;
}

} // namespace

// The rule of psdPackBits, written straight to memory. The caller must provide room for the worst
// case, one extra byte for each started 128: 300 bytes without repeats take 303. Returns the bytes
// written, 0 for an empty row.
size_t psdPackBitsTo(std::span<const uint8_t> row, uint8_t *out)
{
    uint8_t *o = out;
    const uint8_t *p = row.data();
    const size_t n = row.size();
    size_t i = 0;
    while (i < n) {
        const size_t run = runAt(p, i, n);
        if (run >= 3 || (run == 2 && i + run == n)) {
            *o++ = uint8_t(int8_t(1 - int(run)));
            *o++ = p[i];
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2])
                break;
            ++lit;
        }
        *o++ = uint8_t(lit - 1);
        std::memcpy(o, p + i, lit);
        o += lit;
        i += lit;
    }
    return size_t(o - out);
}

// Both stand where Impl is a complete type, which creating and deleting it requires.
CPsdFile::CPsdFile() : d(std::make_unique<Impl>()) {}
CPsdFile::~CPsdFile() = default;

// Accepts 1-bit bitmaps, 8-bit grey and 24-bit colour. bitsPerPixel covers all colour channels
// together, so three channels of 16 bits, 48 in all, are refused; other image types get 0 colours
// and fail.
bool psdTypeIsReadable(const SPsdDocInfo &doc)
{
    if (doc.imageType == kPsdImageBitmap)
        return doc.colorChannels == 1 && doc.bitsPerPixel == 1;
    const int32_t colours = doc.imageType == kPsdImageGrey     ? 1
                            : doc.imageType == kPsdImageColour ? 3
                                                               : 0;
    return colours > 0 && doc.colorChannels == colours && doc.bitsPerPixel == 8 * colours;
}

CodecStatus psdGetLayerImage(const CPsdFile &file, int32_t index, CodecImage &out)
{
    out = CodecImage{};
    SPsdDocInfo doc;
    SPsdLayerInfo info;
    if (CodecStatus s = file.getDocInfo(doc); !succeeded(s))
        return s;
    if (CodecStatus s = file.getLayerInfo(index, info); !succeeded(s))
        return s;
    if (!psdTypeIsReadable(doc))
        return CodecStatus::ColorMode;
    const int32_t w = info.right - info.left, h = info.bottom - info.top;
    // A layer with an empty box has no pixels to give, which is reported apart from a failure to
    // read.
    if (w <= 0 || h <= 0)
        return CodecStatus::NoData;
    CodecImage img;
    if (CodecStatus s = makeDib(img, w, h, 32, 0, 0, kPsdMaxLayerSide); !succeeded(s))
        return s;
    // Opaque to begin with, for layers that have no transparency channel.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *p = dibRowFromTop(img, y);
        for (int32_t x = 0; x < w; ++x)
            p[x * 4 + 3] = 255;
    }
    // A grey or bitmap document's one colour channel is every colour.
    const bool oneColour = doc.colorChannels == 1;
    SPsdChannelData data;
    for (int32_t c = 0; c < info.channels; ++c) {
        data.layerIndex = index;
        data.channelNumber = c;
        if (CodecStatus s = file.getLayerChannel(data); !succeeded(s))
            return s;
        // The id, not the loop index, says what the plane holds. Planes are skipped unless their
        // box matches the layer's, since the copy below steps through them by w.
        const int32_t id = data.channelId;
        // User masks have a box of their own and no byte of the picture.
        if (id < kPsdTransparency || id >= doc.colorChannels || data.boxW != w || data.boxH != h)
            continue;
        // The plane is one byte per pixel, top row first, without padding. DIB pixels run B, G, R,
        // A, so colour id 0 goes to byte 2 and id 2 to byte 0.
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *p = dibRowFromTop(img, y);
            const uint8_t *src = data.buffer.data() + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x, p += 4) {
                if (id == kPsdTransparency)
                    p[3] = src[x];
                else if (oneColour)
                    p[0] = p[1] = p[2] = src[x];
                else
                    p[2 - id] = src[x];
            }
        }
    }
    out = std::move(img);
    return CodecStatus::Nothing;
}

namespace {

// A merged image with a transparency channel holds its colours laid on white: take the white
// back out by each pixel's alpha (a fully transparent pixel keeps what it has).
void unmatteFromWhite(CodecImage &img, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *p = dibRowFromTop(img, y);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            const int32_t a = p[3];
            // Alpha 0 would divide by zero below, and at 255 there is no white to remove.
            if (a == 0 || a == 255)
                continue;
            for (int k = 0; k < 3; ++k) {
                // The stored value is colour * a / 255 + 255 - a, solved here for the colour; a /
                // 2 rounds the division. With alpha 128 a stored 200 gives 73 * 255 = 18615, then
                // 18679 / 128 = 145. Values darker than the white share allows turn negative and
                // are clamped to 0.
                const int32_t c = (int32_t(p[k]) - 255 + a) * 255;
                p[k] = uint8_t(std::clamp((c + a / 2) / a, 0, 255));
            }
        }
    }
}

} // namespace

CodecStatus psdReadImage(const QByteArray &bytes, CodecImage &out)
{
    out = CodecImage{};
    std::unique_ptr<CPsdFile> f;
    if (CodecStatus s = CPsdFile::openBytes(bytes, f); !succeeded(s))
        return s;
    SPsdDocInfo doc;
    if (CodecStatus s = f->getDocInfo(doc); !succeeded(s))
        return s;
    if (!psdTypeIsReadable(doc))
        return CodecStatus::ColorMode;
    const bool bitmap = doc.imageType == kPsdImageBitmap;
    const int32_t ppm = pelsPerMeterFromDpi(doc.dpiX);
    CodecImage img;
    if (CodecStatus s = makeDib(img, doc.width, doc.height, 32, ppm, pelsPerMeterFromDpi(doc.dpiY));
        !succeeded(s))
        return s;
    // Alpha starts opaque and stays so unless a merged alpha channel is read below.
    for (int32_t y = 0; y < doc.height; ++y) {
        uint8_t *p = dibRowFromTop(img, y);
        for (int32_t x = 0; x < doc.width; ++x)
            p[x * 4 + 3] = 255;
    }
    SPsdChannelData ch;
    const int32_t colours = doc.imageType == kPsdImageColour ? 3 : 1;
    // The colour channels come first; with mergedAlpha the one right after them is the alpha.
    for (int32_t c = 0; c < colours + (doc.mergedAlpha ? 1 : 0); ++c) {
        ch.channelNumber = c;
        // The document may hold fewer channels than that; the rest of the picture keeps its
        // starting values.
        if (c >= doc.totalChannels)
            break;
        if (CodecStatus s = f->getDocChannel(ch); !succeeded(s))
            return s;
        for (int32_t y = 0; y < doc.height; ++y) {
            uint8_t *p = dibRowFromTop(img, y);
            for (int32_t x = 0; x < doc.width; ++x, p += 4) {
                if (bitmap) {
                    // Bitmap rows are packed to whole bytes, highest bit first: at width 10 a row
                    // takes 2 bytes, and x = 10 - 1 = 9 is bit 6 of the second.
                    const uint8_t bits = ch.buffer[size_t(y) * size_t((doc.width + 7) / 8) + size_t(x / 8)];
                    const uint8_t v = (bits >> (7 - x % 8)) & 1 ? 0 : 255; // 1 is black
                    p[0] = p[1] = p[2] = v;
                    continue;
                }
                const uint8_t v = ch.buffer[size_t(y) * size_t(doc.width) + size_t(x)];
                if (c == colours)
                    p[3] = v;
                else if (colours == 1)
                    p[0] = p[1] = p[2] = v;
                else
                    p[2 - c] = v;
            }
        }
    }
    // The last test repeats the loop's own limit: without an alpha channel actually read there is
    // nothing to take out.
    if (doc.mergedAlpha && !bitmap && colours < doc.totalChannels)
        unmatteFromWhite(img, doc.width, doc.height);
    out = std::move(img);
    return CodecStatus::Nothing;
}

CodecStatus psdGetImage(const QString &path, CodecImage &out, int32_t &docWidth, int32_t &docHeight)
{
    out = CodecImage{};
    docWidth = docHeight = 0;
    QFile file;
    if (CodecStatus s = openForReading(path, file); !succeeded(s))
        return s;
    const QByteArray bytes = file.readAll();
    // readAll does not report an error itself, so a short read shows only in the size.
    if (bytes.size() != file.size())
        return CodecStatus::FileRead;
    const CodecStatus s = psdReadImage(bytes, out);
    if (succeeded(s)) {
        // Filled in on success only; after a failure both sides stay 0.
        docWidth = out.info.biWidth;
        docHeight = std::abs(out.info.biHeight);
    }
    return s;
}

CodecStatus psdGetImage(const QString &path, CodecImage &out)
{
    int32_t w = 0, h = 0;
    return psdGetImage(path, out, w, h);
}

} // namespace codec
