/*
 * Turns a list of patterns into the bytes of a tone set and back. Saving goes from
 * writeToneSetFile through writeToneSet to writePattern and gives up at the first error; loading
 * goes from readToneSetFile through readToneSet to readPatChunk and makePattern, and can step over
 * a pattern it cannot use. Both directions pass through SPatRecord, so patRecordBytes and
 * patRecordFromBytes must keep the same offsets. Patterns already read stay in the caller's
 * SToneSetContents even when a code is returned, so the code and the list have to be looked at
 * together.
 */
#include "paint/tone/tone_set_file.h"

#include "core/image/channel.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "paint/set_file_io.h"
#include "paint/tone/pattern_tiles.h"
#include "platform/system/file_stream.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using setfile::get;
using setfile::put;
using setfile::readExactly;

constexpr uint32_t kTagPTST = chunkTag("PTST");
constexpr uint32_t kTagQPAT = chunkTag("QPAT");

// Resets the whole record first, so callers set kind and add their own flags afterwards. nameLen
// stays 0 here and is filled by patChunk.
void fillPatCommon(SPatRecord &rec, const CPat8 &pat)
{
    rec = SPatRecord{};
    rec.bpp = 8;
    rec.version = kPatRecordVersion;
    rec.flags = pat.Fnega ? kPatRecNegative : 0;
    rec.zoom = pat.zoom;
    rec.ofsX = pat.ofs.x;
    rec.ofsY = pat.ofs.y;
    rec.width = pat.size.x;
    rec.height = pat.size.y;
}

// The buffer starts zeroed, so the word at 8 and everything from 16 on need no put;
// readToneSetHead refuses a set whose word at 8 is not 0. The size field leaves out the chunk
// header. The pattern count fits 16 bits because writeToneSet has refused longer lists.
QByteArray toneSetHead(const SToneSetItems &set)
{
    QByteArray bytes(kToneSetHeadSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint32_t>(p, 0, kTagPTST);
    put<uint32_t>(p, 4, kToneSetHeadSize - kChunkHeaderSize);
    put<uint16_t>(p, 10, kToneSetVersion);
    put<uint16_t>(p, 12, uint16_t(set.patterns.size()));
    put<uint16_t>(p, 14, uint16_t(std::max(set.current, 0)));
    return bytes;
}

// The QPAT chunk of one pattern: header, record, UTF-16 name, padding.
QByteArray patChunk(SPatRecord rec, const QString &name)
{
    // size() counts UTF-16 units, two bytes each. A name of 3 units takes 6 bytes and 2 of
    // padding, so the size field written below is 72 + 6 + 2 = 80.
    const uint32_t nameBytes = uint32_t(name.size()) * 2;
    rec.nameLen = uint16_t(nameBytes);
    const uint32_t padding = chunkPadding(nameBytes);
    QByteArray bytes(qsizetype(kChunkHeaderSize + kPatRecordSize + nameBytes + padding), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint32_t>(p, 0, kTagQPAT);
    put<uint32_t>(p, 4, kPatRecordSize + nameBytes + padding);
    const QByteArray record = patRecordBytes(rec);
    std::memcpy(p + kChunkHeaderSize, record.constData(), kPatRecordSize);
    for (qsizetype i = 0; i < name.size(); ++i) {
        put<uint16_t>(p, int(kChunkHeaderSize + kPatRecordSize + 2 * i), name.at(i).unicode());
    }
    return bytes;
}

// Writes the chunk and then the tile's image record straight behind it, where readPatChunk expects
// it. A pattern that cannot be stored is refused before any of its own bytes go out, though
// earlier patterns are already in the stream.
uint8_t writePattern(QIODevice &stream, const CPatObj &pat)
{
    const auto *plain = dynamic_cast<const CPat8 *>(&pat);
    // The null test must come first, as the next one goes through plain. The longest name that
    // passes has 32767 units (65534 bytes), which keeps nameLen within its 16 bits.
    if (!plain || !plain->channel()->isEnable() || pat.name().size() * 2 > 0xFFFF) {
        return CS_ITEM_NOT_WRITABLE;
    }
    SPatRecord rec;
    // A screentone passes the CPat8 cast above as well, so this second cast is what tells the two
    // kinds apart.
    const auto *tone = dynamic_cast<const CPat8Tone *>(&pat);
    if (tone) {
        fillPatToneRecord(rec, *tone);
    } else {
        fillPatRecord(rec, *plain);
    }
    if (const uint8_t code = writeBytes(stream, patChunk(rec, pat.name())); code != CS_OK) {
        return code;
    }
    const TChannel &tile = *plain->channel();
    SImageRecordDesc desc;
    setWriterScramble(desc);
    desc.subType = tone ? IRS_TONE_CELL : IRS_NIB_SHAPE;
    desc.srcWidth = desc.width = tile.width();
    desc.srcHeight = desc.height = tile.height();
    desc.rawLen = tile.getImageDataBytes();
    return writeImageRecord(stream, desc, std::span(tile.buffer(), desc.rawLen));
}

// Reads just the name's own bytes. The padding behind them is left to the seek in readPatChunk.
uint8_t readPatName(QIODevice &stream, const SPatRecord &rec, QString &name)
{
    if (rec.nameLen == 0) {
        name.clear();
        return CS_OK;
    }
    // Records before version 2 hold the name in ANSI, later ones in UTF-16; nameLen counts bytes
    // in both cases.
    return rec.version >= 2 ? readWideString(stream, rec.nameLen, name)
                            : readAnsiString(stream, rec.nameLen, name);
}

// A pattern made from a record and its tile.
uint8_t makePattern(const std::shared_ptr<CToneMaker> &maker, const SPatRecord &rec,
                    const QString &name, const TChannel &tile, std::unique_ptr<CPatObj> &out)
{
    const sPos ofs{rec.ofsX, rec.ofsY};
    std::unique_ptr<CPat8> pat;
    if (rec.kind == 0) {
        pat = makePatternOfTile(tile, rec.zoom, &ofs);
    } else if (rec.kind == 1) {
        SToneAttr attr;
        initToneAttr(attr);
        readPatToneAttr(rec, attr);
        attr.name = name;
        // The numbers come straight from the file, so they are tested before a tone is built from
        // them.
        if (!isToneAttrUsable(attr)) {
            return CS_BAD_TYPE;
        }
        pat = makeScreenTone(attr, maker, false, &tile);
        if (pat) {
            // makeScreenTone is not given the offset, unlike makePatternOfTile above, so it is set
            // here.
            pat->ofs = ofs;
        }
    } else {
        return CS_BAD_TYPE;
    }
    if (!pat) {
        return CS_ITEM_NOT_ADDED;
    }
    // The limits come from the pattern's own zoom range, so the clamp has to wait until the
    // pattern exists.
    pat->zoom = clampPatternZoom(*pat, rec.zoom);
    pat->setName(name);
    pat->Fnega = (rec.flags & kPatRecNegative) != 0;
    out = std::move(pat);
    return CS_OK;
}

// One QPAT chunk whose header (at start) was read and lies inside the stream, and the image record
// that follows it. imageLength receives the image record's length once it is known.
uint8_t readPatChunk(QIODevice &stream, int64_t start, const SChunkHeader &head,
                     const std::shared_ptr<CToneMaker> &maker, std::unique_ptr<CPatObj> &out,
                     int64_t &imageLength)
{
    if (head.size < uint32_t(kPatRecordSize)) {
        return kToneChunkTooShort;
    }
    uint8_t bytes[kPatRecordSize];
    if (!readExactly(stream, bytes, sizeof bytes)) {
        return CS_READ_FAILED;
    }
    const SPatRecord rec = patRecordFromBytes(bytes);
    // Keeps the name inside its chunk; otherwise reading it would run into the image record. A
    // size of 80 with a nameLen of 10 fails, since 72 + 10 = 82.
    if (head.size < uint32_t(kPatRecordSize) + rec.nameLen) {
        return kToneChunkTooShort;
    }
    QString name;
    if (const uint8_t code = readPatName(stream, rec, name); code != CS_OK) {
        return code;
    }
    // Counted from start and not from the bytes read, so it passes the padding and anything else
    // at the chunk's end. With start 32 and size 80 the image record is looked for at 120.
    if (!stream.seek(start + kChunkHeaderSize + head.size)) {
        return CS_READ_FAILED;
    }
    if (rec.bpp != 8) {
        return CS_BAD_TYPE;
    }
    if (rec.version >= 3) {
        return CS_BAD_VERSION;
    }
    SImageRecordDesc desc;
    std::unique_ptr<TChannel> tile;
    // The tile's size comes from this image record; the width and height in the pattern record are
    // not consulted. imageLength goes back to readToneSet so that it can step over the image when
    // the pattern fails.
    if (const uint8_t code = readChannelRecord(stream, desc, tile, imageLength); code != CS_OK) {
        return code;
    }
    return makePattern(maker, rec, name, *tile, out);
}

uint8_t readToneSetHead(QIODevice &stream, SToneSetContents &out)
{
    uint8_t head[kToneSetHeadSize];
    if (!readExactly(stream, head, sizeof head)) {
        return CS_READ_FAILED;
    }
    if (const uint8_t code = checkChunkIdSize(std::span<const uint8_t>(head, sizeof head), kTagPTST,
                                              kToneSetHeadSize - kChunkHeaderSize);
        code != CS_OK) {
        return code;
    }
    if (get<uint16_t>(head, 8) != 0) {
        return CS_BAD_TYPE;
    }
    out.version = get<uint16_t>(head, 10);
    // Lower versions pass, 0 included.
    if (out.version > kToneSetVersion) {
        return CS_BAD_VERSION;
    }
    out.announced = get<uint16_t>(head, 12);
    out.current = get<uint16_t>(head, 14);
    return out.announced == 0 ? CS_NOTHING_SAVED : CS_OK;
}

} // namespace

void fillPatRecord(SPatRecord &rec, const CPat8 &pat)
{
    fillPatCommon(rec, pat);
    rec.kind = 0;
    // Added with |= to keep the negative bit: a negative plain pattern ends with 0x102.
    rec.flags |= kPatRecPlain;
}

// The common part has to run first because it clears the flags; a negative tone with genName then
// ends with 0x3.
void fillPatToneRecord(SPatRecord &rec, const CPat8Tone &tone)
{
    fillPatCommon(rec, tone);
    rec.kind = 1;
    const SToneAttr &a = tone.toneAttr;
    if (a.genName) {
        rec.flags |= kPatRecGenName;
    }
    rec.pattern = a.pattern;
    rec.dpi = a.dpi;
    rec.line = a.line;
    rec.percent = a.percent;
    rec.degree = a.degree;
    rec.band = a.band;
}

void readPatToneAttr(const SPatRecord &rec, SToneAttr &attr)
{
    attr.genName = (rec.flags & kPatRecGenName) != 0;
    // The stored shape number may lie outside the known ones, so it is converted; the other values
    // are copied as they are and left to isToneAttrUsable in makePattern.
    attr.pattern = tonePatTypeOf(rec.pattern);
    attr.dpi = rec.dpi;
    attr.line = rec.line;
    attr.percent = rec.percent;
    attr.degree = rec.degree;
    attr.band = rec.band;
}

// Each field is put at its fixed offset. The gaps at 32 to 39 and 64 to 71 come from the zeroed
// buffer, so whatever zero1 and zero2 hold is not written.
QByteArray patRecordBytes(const SPatRecord &rec)
{
    QByteArray bytes(kPatRecordSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint16_t>(p, 0, rec.bpp);
    put<uint16_t>(p, 2, rec.kind);
    put<uint16_t>(p, 4, rec.nameLen);
    put<uint16_t>(p, 6, rec.version);
    put<uint32_t>(p, 8, rec.flags);
    put<int32_t>(p, 12, rec.zoom);
    put<int32_t>(p, 16, rec.ofsX);
    put<int32_t>(p, 20, rec.ofsY);
    put<int32_t>(p, 24, rec.width);
    put<int32_t>(p, 28, rec.height);
    put<int32_t>(p, 40, rec.pattern);
    put<float>(p, 44, rec.dpi);
    put<float>(p, 48, rec.line);
    put<float>(p, 52, rec.percent);
    put<float>(p, 56, rec.degree);
    put<int32_t>(p, 60, rec.band);
    return bytes;
}

// Checks neither length nor values: p must point at a whole record, and readPatChunk and
// makePattern judge the fields. The two gaps are not read, so zero1 and zero2 stay zero.
SPatRecord patRecordFromBytes(const uint8_t *p)
{
    SPatRecord rec;
    rec.bpp = get<uint16_t>(p, 0);
    rec.kind = get<uint16_t>(p, 2);
    rec.nameLen = get<uint16_t>(p, 4);
    rec.version = get<uint16_t>(p, 6);
    rec.flags = get<uint32_t>(p, 8);
    rec.zoom = get<int32_t>(p, 12);
    rec.ofsX = get<int32_t>(p, 16);
    rec.ofsY = get<int32_t>(p, 20);
    rec.width = get<int32_t>(p, 24);
    rec.height = get<int32_t>(p, 28);
    rec.pattern = get<int32_t>(p, 40);
    rec.dpi = get<float>(p, 44);
    rec.line = get<float>(p, 48);
    rec.percent = get<float>(p, 52);
    rec.degree = get<float>(p, 56);
    rec.band = get<int32_t>(p, 60);
    return rec;
}

// lo is at most 100 and hi at least 100, which gives std::clamp the ordered bounds it requires. A
// range of 10 to 400 becomes 10 to 200, so a zoom of 250 gives 200; a range of 0 to 50 becomes 1
// to 100.
int32_t clampPatternZoom(const CPatObj &pat, int32_t zoom)
{
    const sRange range = pat.getZoomRange();
    const int32_t lo = std::max(1, std::min(range.min, 100));
    const int32_t hi = std::clamp(range.max, 100, 200);
    return std::clamp(zoom, lo, hi);
}

uint8_t writeToneSet(QIODevice &stream, const SToneSetItems &set)
{
    if (set.patterns.empty()) {
        return CS_NOTHING_SAVED;
    }
    // The head stores the count in 16 bits, so a longer list would be announced with a wrong
    // number.
    if (set.patterns.size() > 0xFFFF) {
        return CS_ITEM_NOT_WRITABLE;
    }
    // Other exceptions pass through to the caller; writeToneSetFile turns them into CS_EXCEPTION.
    // After an error the stream may hold part of a set.
    try {
        if (const uint8_t code = writeBytes(stream, toneSetHead(set)); code != CS_OK) {
            return code;
        }
        for (const CPatObj *pat : set.patterns) {
            if (const uint8_t code = writePattern(stream, *pat); code != CS_OK) {
                return code;
            }
        }
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    }
    return CS_OK;
}

uint8_t writeToneSetFile(const QString &path, const SToneSetItems &set)
{
    // Tested before the save stream is made, so an empty list does not touch the target.
    if (set.patterns.empty()) {
        return CS_NOTHING_SAVED;
    }
    const auto readsWhole = [](QIODevice &old) {
        SToneSetContents contents; // a maker of its own: the list's keeps its state
        // The code alone is not enough: readToneSet also returns CS_OK after skipping patterns,
        // for instance with 5 announced and 4 read.
        return readToneSet(old, std::make_shared<CToneMaker>(), contents) == CS_OK &&
               contents.patterns.size() == contents.announced;
    };
    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(path);
    if (!stream) {
        return CS_CANNOT_CREATE;
    }
    QSaveFile &file = *stream;
    uint8_t code = CS_OK;
    // Catching here makes sure that cancelWriting below is reached and the half-written set is
    // dropped.
    try {
        code = writeToneSet(file, set);
    } catch (...) {
        code = CS_EXCEPTION;
    }
    if (code != CS_OK) {
        file.cancelWriting();
        return code;
    }
    // A set file there that does not read whole is kept beside before the new one replaces it.
    code = setfile::commitKeepingDamagedSetFile(path, kTagPTST, readsWhole,
                                                [&] { return commitSaveFile(file); });
    if (code != CS_OK) {
        file.cancelWriting();
    }
    return code;
}

uint8_t readToneSet(QIODevice &stream, const std::shared_ptr<CToneMaker> &maker,
                    SToneSetContents &out)
{
    if (const uint8_t code = readToneSetHead(stream, out); code != CS_OK) {
        return code;
    }
    const int64_t end = stream.size();
    int32_t expected = out.announced;
    // expected falls only when a pattern is read, so after a skipped one the loop goes on to the
    // end of the stream.
    while (expected > 0 && stream.pos() < end) {
        const int64_t start = stream.pos();
        SChunkHeader head;
        if (readChunkHeader(stream, head) != CS_OK) {
            return CS_READ_FAILED;
        }
        // Compared in 64 bits, so a huge size cannot wrap. It also keeps the seek to next within
        // the stream.
        if (int64_t(head.size) > end - start - kChunkHeaderSize) {
            return kToneChunkPastEnd;
        }
        // Chunks with another tag are passed over by this position alone. It lies at least a
        // header further on, so the loop always advances.
        int64_t next = start + kChunkHeaderSize + head.size;
        if (head.tag == kTagQPAT) {
            std::unique_ptr<CPatObj> pat;
            int64_t imageLength = 0;
            uint8_t code = CS_OK;
            try {
                code = readPatChunk(stream, start, head, maker, pat, imageLength);
            } catch (...) {
                // An exception costs this one pattern; the loop goes on with the next chunk.
                code = CS_EXCEPTION;
            }
            if (code == CS_OK) {
                out.patterns.push_back(std::move(pat));
                --expected;
                continue; // the stream stands behind the image record
            }
            if (code == CS_READ_FAILED && imageLength == 0) {
                return CS_READ_FAILED; // the stream ends inside the image record's head
            }
            // Past the image record too when it was measured and lies inside the stream; else
            // the next round meets it as a chunk of its own.
            if (imageLength > 0 && next + imageLength <= end) {
                next += imageLength;
            }
        }
        // Needed after a failed pattern too, because reading may have stopped anywhere inside it.
        if (!stream.seek(next)) {
            return CS_READ_FAILED;
        }
    }
    // CS_OK promises at least one pattern, not all of them; callers compare patterns.size() with
    // announced.
    return out.patterns.empty() ? CS_NOTHING_SAVED : CS_OK;
}

uint8_t readToneSetFile(const QString &path, const std::shared_ptr<CToneMaker> &maker,
                        SToneSetContents &out)
{
    return setfile::readSetFile(path, [&](QFile &file) { return readToneSet(file, maker, out); });
}
