// Writing a PSD file: an 8-bit RGB document with its layers (transparency, red, green, blue, each
// PackBits-compressed), the merged image (3 colours and the alpha channels, PackBits), and the
// resources 1005 (resolution), 1024 (target layer), 1006 + 1045 (alpha channel names) and 1036
// (the thumbnail as JPEG), then any resources the caller added. Everything is pulled through the callbacks and built in memory, then
// written through a temporary file.
#include "platform/codec/codec_file.h"
#include "platform/codec/jpeg_codec.h"
#include "platform/codec/psd_internal.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <span>
#include <vector>

namespace codec {

namespace {

// Appends v high byte first, as PSD stores its numbers: 0x1234 becomes 12 34, whatever the byte
// order of the machine. A signed value is cast to uint16_t by the caller, so -1 is written as FF
// FF.
void be16(QByteArray &b, uint16_t v)
{
    b.append(char(v >> 8));
    b.append(char(v));
}
void be32(QByteArray &b, uint32_t v)
{
    be16(b, uint16_t(v >> 16));
    be16(b, uint16_t(v));
}
// Adds zeros until the bytes since from fill a multiple. The distance counts from from and not
// from the start of b, so a field can be aligned relative to itself: with multiple 4, 5 bytes
// after from grow to 8, and 8 stay 8.
void pad(QByteArray &b, qsizetype from, int multiple)
{
    while ((b.size() - from) % multiple)
        b.append('\0');
}

// Appends one image resource. The size field holds the unpadded length, while the padding brings
// out as a whole to an even length; as each call leaves it even, the next resource starts on an
// even offset.
void resource(QByteArray &out, uint16_t id, const QByteArray &data)
{
    out.append("8BIM", 4);
    be16(out, id);
    be16(out, 0); // empty name, padded to even
    be32(out, uint32_t(data.size()));
    out += data;
    pad(out, 0, 2);
}

// Writes a 32-bit count and then the UTF-16 units. The count includes the terminating zero when
// there is one: "ab" terminated gives 3 and six bytes of text. A character outside the basic plane
// counts as two units.
void unicodeString(QByteArray &out, const QString &s, bool terminated)
{
    be32(out, uint32_t(s.size() + (terminated ? 1 : 0)));
    for (QChar c : s)
        be16(out, c.unicode());
    if (terminated)
        be16(out, 0);
}

// One additional information block, its data padded to an even length.
void extraBlock(QByteArray &out, const char *key, const QByteArray &data)
{
    out.append("8BIM", 4);
    out.append(key, 4);
    // The copy is padded before its size is written, so the length here includes the padding byte,
    // unlike in resource(), where the size is that of the bare data.
    QByteArray d = data;
    pad(d, 0, 2);
    be32(out, uint32_t(d.size()));
    out += d;
}

// The rows of a w x h channel as PackBits: the byte counts of every row, and the packed rows in
// bands. Bands of rows are packed apart, through spread; the caller joins them in their order.
struct SPackedRows
{
    // Two bytes for each row, big-endian, sized for all rows before any packing starts. Each band
    // writes only the entries of its own rows, so bands can fill it side by side without a lock.
    QByteArray counts;
    std::vector<QByteArray> bands;
};

// Rows to a band, the unit of work handed to spread. It sets how the work is divided and how large
// the row buffers are, but not the bytes of the file, since the bands are joined in order.
constexpr int64_t kBandRows = 64;

// Packs rows one after another into one band's bytes, writing each row's byte count at counts.
// A row of one byte throughout (the untouched parts of a layer, most of a page) packs the same
// every time: its packed form is made once per value.
class CBandPacker
{
  public:
    explicit CBandPacker(QByteArray &out) : m_out(out) {}

    // Appends one packed row to the band and stores its length in the two bytes at count. All rows
    // given to one packer must have the same w, because the cached forms are looked up by byte
    // value alone.
    void row(const uint8_t *src, size_t w, uint8_t *count)
    {
        const qsizetype at = m_out.size();
        uint32_t n = 0;
        // Comparing the row with itself shifted by one byte is true exactly when each byte equals
        // its neighbour, so the whole row is one value. For w of 1 it compares nothing and the row
        // counts as constant; the w > 0 test guards w - 1 and src[0].
        if (w > 0 && std::memcmp(src, src + 1, w - 1) == 0) {
            QByteArray &packed = m_constant[src[0]];
            // An empty entry means this value has not been packed yet. A packed row of at least
            // one byte is never empty, so emptiness can serve as the marker.
            if (packed.isEmpty())
                psdPackBits(std::span<const uint8_t>(src, w), packed);
            m_out += packed;
            n = uint32_t(packed.size());
        } else {
            // The row is packed straight into the band: it grows by the worst-case size, the
            // packer writes there, and the resize below cuts it back to the n bytes used. The
            // pointer is taken after the resize, as growing may move the data.
            const qsizetype need = at + qsizetype(psdPackBitsBound(w));
            // Doubling the capacity keeps the number of reallocations small over the rows of a
            // band; reserving just what is needed could copy the whole band again for each row.
            if (m_out.capacity() < need)
                m_out.reserve(std::max(need, m_out.capacity() * 2));
            m_out.resize(need);
            n = uint32_t(psdPackBitsTo(std::span<const uint8_t>(src, w),
                                       reinterpret_cast<uint8_t *>(m_out.data()) + at));
            m_out.resize(at + qsizetype(n));
        }
        count[0] = uint8_t(n >> 8);
        count[1] = uint8_t(n);
    }

  private:
    QByteArray &m_out;
    std::array<QByteArray, 256> m_constant;
};

// Packs a whole plane that is already in memory, w bytes to a row without gaps. src must hold w *
// h bytes: nothing is checked here, so the callers compare the buffer size first.
SPackedRows packRows(const uint8_t *src, int64_t w, int64_t h, SPsdWriteCallbacks &cb)
{
    // Rounds up so that the last, shorter band is counted: 130 rows make 3 bands, of 64, 64 and 2
    // rows.
    const int32_t bands = int32_t((h + kBandRows - 1) / kBandRows);
    SPackedRows out;
    // Both containers get their final size before spread. The tasks then write to separate
    // elements, and nothing is reallocated under them.
    out.counts.resize(qsizetype(h) * 2);
    out.bands.resize(static_cast<size_t>(bands));
    cb.spread(bands, [&](int32_t begin, int32_t end) {
        for (int32_t b = begin; b < end; ++b) {
            // A new packer for each band, so its cache of constant rows is not shared between
            // tasks running at the same time.
            CBandPacker packer(out.bands[size_t(b)]);
            const int64_t y1 = std::min(h, (b + 1) * kBandRows);
            for (int64_t y = b * kBandRows; y < y1; ++y)
                packer.row(src + y * w, size_t(w),
                           reinterpret_cast<uint8_t *>(out.counts.data()) + y * 2);
        }
    });
    return out;
}

// The file's pieces, in their order: written one after another, never joined into one array.
using Pieces = std::vector<QByteArray>;

qsizetype piecesSize(const Pieces &pieces)
{
    qsizetype n = 0;
    for (const QByteArray &p : pieces)
        n += p.size();
    return n;
}

// A channel's data appended to out: its compression word and row counts, then its bands;
// answers its length.
qsizetype appendPacked(Pieces &out, SPackedRows &&packed)
{
    QByteArray head;
    be16(head, 1);
    head += packed.counts;
    // The length counts the compression word and the row counts as well as the packed rows, as the
    // layer record wants it. Each band's size is added before the band is moved away.
    qsizetype n = head.size();
    out.push_back(std::move(head));
    for (QByteArray &b : packed.bands) {
        n += b.size();
        out.push_back(std::move(b));
    }
    return n;
}

// The channels of a layer (ids) of w x h pixels, packed a band of rows at a time as the
// callbacks give the rows; false when they fail.
bool packLayerRows(int32_t index, std::span<const int32_t> ids, int64_t w, int64_t h,
                   SPsdWriteCallbacks &cb, std::vector<SPackedRows> &packed)
{
    const size_t channels = ids.size();
    const int32_t bands = int32_t((h + kBandRows - 1) / kBandRows);
    packed.assign(channels, SPackedRows{});
    for (SPackedRows &p : packed) {
        p.counts.resize(qsizetype(h) * 2);
        p.bands.resize(size_t(bands));
    }
    // Shared by all tasks: once one band fails, the others stop before asking for their next band,
    // and the result is false whichever task failed.
    std::atomic<bool> failed = false;
    cb.spread(bands, [&](int32_t begin, int32_t end) {
        // One buffer for each task, reused for its bands: a plane of 64 rows for each channel, one
        // after the other. With 4 channels and a width of 1000 that is 256,000 bytes, however tall
        // the layer is.
        std::vector<uint8_t> rows(channels * size_t(kBandRows) * size_t(w));
        std::vector<uint8_t *> dst(channels);
        for (size_t k = 0; k < channels; ++k)
            dst[k] = rows.data() + k * size_t(kBandRows) * size_t(w);
        for (int32_t b = begin; b < end && !failed; ++b) {
            // The callback gets the half-open range y0 to y1, and its rows land at the start of
            // each plane; hence y - y0 in the source address below, but plain y in the counts,
            // which cover the whole layer.
            const int64_t y0 = b * kBandRows, y1 = std::min(h, y0 + kBandRows);
            if (!cb.layerRows(index, int32_t(y0), int32_t(y1), dst)) {
                failed = true;
                break;
            }
            for (size_t k = 0; k < channels; ++k) {
                CBandPacker packer(packed[k].bands[size_t(b)]);
                for (int64_t y = y0; y < y1; ++y)
                    packer.row(dst[k] + (y - y0) * w, size_t(w),
                               reinterpret_cast<uint8_t *>(packed[k].counts.data()) + y * 2);
            }
        }
    });
    return !failed;
}

// Four zero bytes mean that the caller gave no blend key; layer() then derives one from the mode.
bool keyIsSet(const std::array<char, 4> &k) { return k[0] || k[1] || k[2] || k[3]; }

// Builds the file for one call of buildPieces. It holds references only, so the document info, the
// callbacks and the extra resources must outlive it. Its methods return false on failure and leave
// the reason in status.
struct SWriter
{
    const SPsdDocInfo &doc;
    SPsdWriteCallbacks &cb;
    const std::vector<std::pair<uint16_t, QByteArray>> &extraResources;
    CodecStatus status = CodecStatus::Nothing;

    // Records the reason and returns false, so that a method can leave with a single return
    // statement. Each failing path goes through here once; the callers above only pass the false
    // on.
    bool fail(CodecStatus s)
    {
        status = s;
        return false;
    }

    bool thumbnail(QByteArray &res)
    {
        BitmapInfoHeader info;
        std::vector<uint8_t> bits;
        // A caller that gives no thumbnail is no error, unlike one that gives an invalid bitmap,
        // which ends the write with Param.
        if (!cb.thumbnail(info, bits))
            return true; // the file goes without one
        if (!succeeded(checkDib(info, bits)))
            return fail(CodecStatus::Param);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        JpegSaveOptions o;
        o.quality = 80;
        if (CodecStatus s = jpegWriteImage(buf, info, bits, o); !succeeded(s))
            return fail(s);
        // A DIB stored top-down has a negative height, while the resource needs the plain number
        // of rows.
        const int32_t w = info.biWidth, h = std::abs(info.biHeight);
        const uint32_t rowBytes = uint32_t(dibRowBytes(w, 24));
        QByteArray data;
        // A header of 28 bytes goes before the JPEG: six 32-bit values and two 16-bit ones. The
        // row and total sizes describe the uncompressed 24-bit image, the sixth value is the
        // length of the JPEG stream.
        be32(data, 1); // JPEG, RGB
        be32(data, uint32_t(w));
        be32(data, uint32_t(h));
        be32(data, rowBytes);
        be32(data, rowBytes * uint32_t(h));
        be32(data, uint32_t(jpeg.size()));
        be16(data, 24);
        be16(data, 1);
        data += jpeg;
        resource(res, 1036, data);
        return true;
    }

    bool resources(QByteArray &res)
    {
        QByteArray r;
        // Resolution is 16.16 fixed point, so 300 dpi is stored as 0x012C0000. The shift loses
        // nothing because setDocInfo limits both values to 65535.
        be32(r, uint32_t(doc.dpiX) << 16);
        be16(r, 1);
        be16(r, 1);
        be32(r, uint32_t(doc.dpiY) << 16);
        be16(r, 1);
        be16(r, 1);
        resource(res, 1005, r);
        // An active layer outside the document, such as -1, leaves the resource out instead of
        // naming a layer that does not exist.
        if (doc.activeLayer >= 0 && doc.activeLayer < doc.layerCount) {
            QByteArray t;
            be16(t, uint16_t(doc.activeLayer));
            resource(res, 1024, t);
        }
        if (doc.totalChannels > doc.colorChannels) {
            // Both lists are filled in the same loop, so that entry n of each belongs to the same
            // alpha channel.
            QByteArray names, wide;
            for (int32_t c = doc.colorChannels; c < doc.totalChannels; ++c) {
                SPsdAlphaInfo a;
                a.channelNumber = c;
                if (!cb.alphaChannelRecord(a))
                    return fail(CodecStatus::UserData);
                // The name is preceded by a single length byte, so it is cut to the 255 bytes
                // which that can express. The wide list carries the uncut text.
                const QByteArray n = psdAnsiCut(a.name, 255);
                names.append(char(n.size()));
                names += n;
                unicodeString(wide, a.wideName.isEmpty() ? a.name : a.wideName, true);
            }
            resource(res, 1006, names);
            resource(res, 1045, wide);
        }
        // The ids written by this class cannot occur among these, since setResource refuses them;
        // so no id appears twice. The thumbnail follows last.
        for (const auto &[id, data] : extraResources)
            resource(res, id, data);
        return thumbnail(res);
    }

    // Appends one layer's record to records and its channel data to channelData. The file keeps
    // all records ahead of all data, and a reader matches them by order and length alone, so both
    // must grow in the same layer order.
    bool layer(int32_t index, QByteArray &records, Pieces &channelData)
    {
        // Asked once for each layer, before any of its data is fetched.
        if (cb.userBreak())
            return fail(CodecStatus::UserBreak);
        SPsdLayerInfo info;
        info.index = index;
        if (!cb.layerRecord(info))
            return fail(CodecStatus::UserData);
        // Widened before subtracting, since the difference of two 32-bit edges can overflow 32
        // bits. The range check comes before the sizes are used for any allocation.
        const int64_t w = int64_t(info.right) - info.left, h = int64_t(info.bottom) - info.top;
        if (w < 0 || h < 0 || w > kPsdMaxLayerSide || h > kPsdMaxLayerSide || info.channels < 0 ||
            info.channels > 56)
            return fail(CodecStatus::Param);
        be32(records, uint32_t(info.top));
        be32(records, uint32_t(info.left));
        be32(records, uint32_t(info.bottom));
        be32(records, uint32_t(info.right));
        be16(records, uint16_t(info.channels));
        std::vector<int32_t> ids(size_t(info.channels));
        for (int32_t c = 0; c < info.channels; ++c)
            if (!cb.channelId(index, c, ids[size_t(c)]))
                return fail(CodecStatus::UserData);
        std::vector<qsizetype> lengths(ids.size());
        // A layer without pixels still needs an entry for each channel: just the compression word
        // 0 (raw), 2 bytes long. The pixel callbacks are not called for it.
        if (w * h == 0) {
            for (size_t c = 0; c < ids.size(); ++c) {
                QByteArray none;
                be16(none, 0);
                lengths[c] = none.size();
                channelData.push_back(std::move(none));
            }
        } else if (cb.givesLayerRows()) {
            std::vector<SPackedRows> packed;
            // The order is begin, the rows band by band, end. Each step runs only if the one
            // before succeeded, so layerRowsEnd is reached only when all bands are packed.
            if (!cb.layerRowsBegin(info, ids) || !packLayerRows(index, ids, w, h, cb, packed) ||
                !cb.layerRowsEnd(index))
                return fail(CodecStatus::UserData);
            for (size_t c = 0; c < ids.size(); ++c)
                lengths[c] = appendPacked(channelData, std::move(packed[c]));
        } else {
            for (int32_t c = 0; c < info.channels; ++c) {
                SPsdChannelData data;
                data.layerIndex = index;
                data.channelNumber = c;
                data.channelId = ids[size_t(c)];
                data.boxX = info.left;
                data.boxY = info.top;
                data.boxW = int32_t(w);
                data.boxH = int32_t(h);
                if (!cb.layerChannelData(data))
                    return fail(CodecStatus::UserData);
                // Both the size the callback states and the size of the buffer must cover the box,
                // because packRows reads w * h bytes unchecked.
                if (int64_t(data.dataBytes) < w * h || int64_t(data.buffer.size()) < w * h)
                    return fail(CodecStatus::Param);
                lengths[size_t(c)] =
                    appendPacked(channelData, packRows(data.buffer.data(), w, h, cb));
            }
        }
        // The lengths stand in the record but are known only after packing, so the channel data is
        // made first. A negative id such as -1, transparency, becomes FF FF.
        for (size_t c = 0; c < ids.size(); ++c) {
            be16(records, uint16_t(int16_t(ids[c])));
            be32(records, uint32_t(lengths[c]));
        }
        records.append("8BIM", 4);
        const std::array<char, 4> key = keyIsSet(info.key) ? info.key : psdBlendKeyOfMode(info.mode);
        records.append(key.data(), 4);
        records.append(char(info.opacity));
        records.append(char(info.clipping ? 1 : 0));
        records.append(char(info.flags));
        records.append('\0');
        QByteArray extra;
        be32(extra, 0); // no layer mask
        be32(extra, 40); // blending ranges: grey and four channels, each the full range
        // Five pairs of source and destination range, 4 bytes each, make the 40 bytes announced
        // above. 0x0000FFFF puts black at 0 and white at 255.
        for (int i = 0; i < 10; ++i)
            be32(extra, 0x0000FFFF);
        const QString title = info.wideName ? *info.wideName : info.nameText();
        const QByteArray name = psdAnsiCut(title, 255);
        // The padding is measured from the length byte: a name of 4 bytes takes 5 with it and is
        // filled up to 8, one of 7 bytes needs no filling.
        const qsizetype nameAt = extra.size();
        extra.append(char(name.size()));
        extra += name;
        pad(extra, nameAt, 4);
        // Carries the full title in UTF-16, where the name above is limited to 255 bytes of ANSI
        // text.
        QByteArray luni;
        unicodeString(luni, title, false);
        extraBlock(extra, "luni", luni);
        // A negative id means that the layer has none, and the block is left out.
        if (info.layerId >= 0) {
            QByteArray id;
            be32(id, uint32_t(info.layerId));
            extraBlock(extra, "lyid", id);
        }
        be32(records, uint32_t(extra.size()));
        records += extra;
        return true;
    }

    // Appends the layer section to out.
    bool layers(Pieces &out)
    {
        QByteArray head;
        // Without layers the section is only its own length, zero.
        if (doc.layerCount <= 0) {
            be32(head, 0);
            out.push_back(std::move(head));
            return true;
        }
        QByteArray records;
        Pieces channelData;
        // A negative count tells the reader that the first alpha channel of the merged image is
        // its transparency: 3 layers are written as -3, FF FD. The limit of 32767 in setDocInfo
        // keeps the count within 16 bits.
        be16(records, uint16_t(int16_t(doc.mergedAlpha ? -doc.layerCount : doc.layerCount)));
        for (int32_t i = 0; i < doc.layerCount; ++i)
            if (!layer(i, records, channelData))
                return false;
        // The layer info must have an even length. With 1001 bytes it is announced as 1002, and
        // the section as 1010: 4 for the inner length, 1002, and 4 for the empty global mask. The
        // filling byte itself goes into tail.
        const qsizetype info = records.size() + piecesSize(channelData);
        const qsizetype padded = info + info % 2;
        be32(head, uint32_t(padded + 8)); // the section: the info's length, it, no global mask
        be32(head, uint32_t(padded));
        out.push_back(std::move(head));
        out.push_back(std::move(records));
        for (QByteArray &p : channelData)
            out.push_back(std::move(p));
        QByteArray tail;
        if (info % 2)
            tail.append('\0');
        be32(tail, 0); // no global layer mask
        out.push_back(std::move(tail));
        return true;
    }

    // Appends the merged image to out: the counts of every channel, then the rows of every channel.
    bool merged(Pieces &out)
    {
        const int64_t w = doc.width, h = doc.height, plane = w * h;
        // All channels are kept packed until the end, because the file has one compression word
        // and then the row counts of every channel before the first packed row.
        std::vector<SPackedRows> channels;
        for (int32_t c = 0; c < doc.totalChannels; ++c) {
            SPsdChannelData data;
            data.channelNumber = c;
            // Colour channels carry their index as id; the alpha channels all get -1 and are told
            // apart by channelNumber.
            data.channelId = c < doc.colorChannels ? c : -1;
            data.boxW = doc.width;
            data.boxH = doc.height;
            if (!cb.documentChannelData(data))
                return fail(CodecStatus::UserData);
            if (int64_t(data.dataBytes) < plane || int64_t(data.buffer.size()) < plane)
                return fail(CodecStatus::Param);
            channels.push_back(packRows(data.buffer.data(), w, h, cb));
        }
        QByteArray head;
        be16(head, 1);
        for (const SPackedRows &p : channels)
            head += p.counts;
        out.push_back(std::move(head));
        for (SPackedRows &p : channels)
            for (QByteArray &b : p.bands)
                out.push_back(std::move(b));
        return true;
    }

    // The whole file as pieces; empty on a failure.
    bool file(Pieces &out)
    {
        // The resources are built first because their total length stands in front of them in the
        // header.
        QByteArray res;
        if (!resources(res))
            return false;
        QByteArray head;
        head.append("8BPS", 4);
        be16(head, 1);
        head.append(6, '\0');
        be16(head, uint16_t(doc.totalChannels));
        be32(head, uint32_t(doc.height));
        be32(head, uint32_t(doc.width));
        be16(head, 8);
        be16(head, 3); // RGB
        be32(head, 0); // no colour mode data
        be32(head, uint32_t(res.size()));
        head += res;
        out.push_back(std::move(head));
        // Layers come before the merged image in the file, and the order of these calls is the
        // order of the pieces. On failure the pieces so far are dropped, so a caller cannot write
        // half a file.
        if (!layers(out) || !merged(out)) {
            out.clear();
            return false;
        }
        return true;
    }
};

// The file's pieces built through the callbacks.
CodecStatus buildPieces(const CPsdFile::Impl &d, SPsdWriteCallbacks &callbacks, Pieces &out)
{
    out.clear();
    // setDocInfo must have succeeded once before anything can be written.
    if (!d.hasDocInfo)
        return CodecStatus::Setup;
    try {
        SWriter w{d.doc, callbacks, d.extraResources};
        return w.file(out) ? CodecStatus::Nothing : w.status;
    } catch (const std::bad_alloc &) {
        out.clear();
        return CodecStatus::NoMemory;
    }
}

} // namespace

// Checks everything before storing, so a refused info leaves the earlier one in force. The writer
// relies on these limits: the casts of layer count and resolution to 16 bits, and three 8-bit
// colour channels.
CodecStatus CPsdFile::setDocInfo(const SPsdDocInfo &info)
{
    if (info.width < 1 || info.height < 1 || info.width > kCodecMaxSide ||
        info.height > kCodecMaxSide || info.colorChannels != 3 || info.bitsPerPixel != 24 ||
        info.totalChannels < 3 || info.totalChannels > kPsdMaxWriteChannels ||
        info.layerCount < 0 || info.layerCount > 32767 || info.dpiX < 0 || info.dpiY < 0 ||
        info.dpiX > 65535 || info.dpiY > 65535)
        return CodecStatus::Param;
    d->doc = info;
    d->hasDocInfo = true;
    return CodecStatus::Nothing;
}

CodecStatus CPsdFile::setVersion(int32_t version)
{
    if (version < 3 || version > 7)
        return CodecStatus::Param;
    d->version = version;
    return CodecStatus::Nothing;
}

CodecStatus CPsdFile::setResource(uint16_t id, const QByteArray &data)
{
    // These ids are produced by SWriter itself from the document info and the callbacks; accepting
    // them would put the same resource into the file twice.
    if (id == 1005 || id == 1006 || id == 1024 || id == 1036 || id == 1045)
        return CodecStatus::Param;
    auto &extra = d->extraResources;
    const auto it = std::find_if(extra.begin(), extra.end(),
                                 [id](const auto &r) { return r.first == id; });
    // Setting an id again replaces its data in place, so the resources keep the order in which
    // they were first added.
    if (it != extra.end())
        it->second = data;
    else
        extra.emplace_back(id, data);
    return CodecStatus::Nothing;
}

CodecStatus CPsdFile::writeBytes(QByteArray &out, SPsdWriteCallbacks &callbacks)
{
    out.clear();
    Pieces pieces;
    if (CodecStatus s = buildPieces(*d, callbacks, pieces); !succeeded(s))
        return s;
    try {
        // The total is known, so one allocation is enough. Pieces and joined array exist together
        // here, which takes about twice the file's size; write() avoids that by sending the pieces
        // one by one.
        out.reserve(piecesSize(pieces));
        for (const QByteArray &p : pieces)
            out += p;
    } catch (const std::bad_alloc &) {
        out.clear();
        return CodecStatus::NoMemory;
    }
    return CodecStatus::Nothing;
}

CodecStatus CPsdFile::write(const QString &path, SPsdWriteCallbacks &callbacks)
{
    Pieces pieces;
    // Everything is built before saveFileThrough is called, so a failing callback or a user break
    // ends the write before any file is touched.
    if (CodecStatus s = buildPieces(*d, callbacks, pieces); !succeeded(s))
        return s;
    return saveFileThrough(path, [&](QIODevice &dev) {
        for (const QByteArray &p : pieces)
            if (!writeExactly(dev, p.constData(), p.size()))
                return CodecStatus::FileWrite;
        return CodecStatus::Nothing;
    });
}

} // namespace codec
