/*
 * Stores nib and method collections as set files and reads them back. A set is a fixed-size head
 * followed by one chunk per item; a tip image, an icon or a method's own nib follows its item's
 * chunk as a record of its own, outside the chunk's size. Reading collects the items in a contents
 * struct and touches the manager only once at least one item was read, so a useless file leaves
 * the present list alone. Saving writes a temporary file that takes the place of the old one at
 * the end. The managers reach this code through the procedures that initialisePenSetFiles
 * installs, so it has to run before the first load or save.
 */
#include "paint/presets/pen_set_files.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "paint/set_file_io.h"
#include "platform/system/file_stream.h"
#include "platform/desktop/messages.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

using setfile::get;
using setfile::put;
using setfile::readExactly;

// PSST and PMST open a nib set and a method set; PSHP and PMTD open one nib and one method. A PSHP
// chunk also appears inside a method set, after a method that has its own nib.
constexpr uint32_t kTagPSST = chunkTag("PSST");
constexpr uint32_t kTagPSHP = chunkTag("PSHP");
constexpr uint32_t kTagPMST = chunkTag("PMST");
constexpr uint32_t kTagPMTD = chunkTag("PMTD");

// The values at offset 8 of a nib chunk. The reader refuses any other value with CS_BAD_TYPE.
constexpr uint16_t kNibTypeStd = 0;
constexpr uint16_t kNibTypeImage = 1;

// Asked before a value is cast to its 16-bit field, where the cast alone would silently drop the
// high bits or the sign.
bool fitsU16(int32_t v)
{
    return v >= 0 && v <= 0xFFFF;
}

bool fitsU8(int32_t v)
{
    return v >= 0 && v <= 0xFF;
}

// Each image writer scrambles with a fixed set of parameters of its own.
void setNibImageScramble(SImageRecordDesc &desc)
{
    // Just the scramble fields are set here; writeScrambledImage adds the sizes, the length and
    // the sub type.
    desc.kind = IRK_SCRAMBLED;
    desc.groupLen = 5;
    desc.xorByte = 0xA7;
    desc.strideLess1 = 3;
    desc.extraBytes = 2;
}

void setIconScramble(SImageRecordDesc &desc)
{
    desc.kind = IRK_SCRAMBLED;
    desc.groupLen = 3;
    desc.xorByte = 0x3C;
    desc.strideLess1 = 6;
    desc.extraBytes = 1;
}

// A chunk of head, record of recordSize bytes (filled by the caller at chunk offsets), the name in
// UTF-16 and zero padding; 20 when the name does not fit its 16-bit length.
uint8_t namedChunk(uint32_t tag, int32_t recordSize, const QString &name, QByteArray &bytes)
{
    // QString counts UTF-16 units, two bytes each, so the longest name that fits has 32767 units
    // (65534 bytes).
    const uint32_t nameBytes = uint32_t(name.size()) * 2;
    if (nameBytes > 0xFFFF) {
        return CS_ITEM_NOT_WRITABLE;
    }
    // The size counts the record, the name and the padding but not the chunk's own 8-byte head.
    const uint32_t size = uint32_t(recordSize) + nameBytes + chunkPadding(nameBytes);
    // Filled with zeros, so the padding and any record field the caller does not set are zero in
    // the file.
    bytes = QByteArray(qsizetype(kChunkHeaderSize + size), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint32_t>(p, 0, tag);
    put<uint32_t>(p, 4, size);
    // Offset 10 holds the name length in both nib and method records. It counts bytes, not
    // characters, and leaves out the padding.
    put<uint16_t>(p, 10, uint16_t(nameBytes));
    for (qsizetype i = 0; i < name.size(); ++i) {
        put<uint16_t>(p, int(kChunkHeaderSize + recordSize + 2 * i), name.at(i).unicode());
    }
    return CS_OK;
}

// ---- nibs

uint8_t nibChunkBytes(const CPenShapeObj &nib, QByteArray &bytes)
{
    const bool image = nib.shapeType == ePenShapeType::pstImage;
    // An image nib must really have its tip, since writeNibUnsafe dereferences shapeCH afterwards;
    // a nib of neither known type is refused as well.
    if (image ? !nib.hasImage() : nib.shapeType != ePenShapeType::pstStd) {
        return CS_ITEM_NOT_WRITABLE;
    }
    const int32_t zoom = image ? nib.zoomRate : 0;
    const int32_t zoomMin = image ? nib.zoomRng.min : 0;
    const int32_t zoomMax = image ? nib.zoomRng.max : 0;
    // All the values that go into 16-bit fields. The radius is held × 100, so 655.35 pixels
    // (65535) still fits and 655.36 does not; a negative value, such as an angle below zero, is
    // refused too.
    const int32_t words[] = {nib.gradMap.flatRate,
                             nib.gradMap.addRate,
                             nib.penParam.radius,
                             nib.penParam.radiusMin,
                             nib.penParam.flatRate,
                             nib.penParam.degree,
                             zoom,
                             zoomMin,
                             zoomMax};
    if (!std::all_of(std::begin(words), std::end(words), fitsU16)) {
        return CS_ITEM_NOT_WRITABLE; // refused rather than cut to 16 bits
    }
    if (const uint8_t code = namedChunk(kTagPSHP, kNibRecordSize, nib.name(), bytes)) {
        return code;
    }
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    // Offsets count from the chunk's tag, so the record itself begins at 8. nibFields reads the
    // same offsets and has to be changed together with these lines.
    put<uint16_t>(p, 8, image ? kNibTypeImage : kNibTypeStd);
    put<uint16_t>(p, 12, kNibRecordVersion);
    put<uint16_t>(p, 24, uint8_t(nib.gradMap.mapType));
    put<uint16_t>(p, 28, uint16_t(nib.gradMap.flatRate));
    put<uint16_t>(p, 30, uint16_t(nib.gradMap.addRate));
    put<uint16_t>(p, 48, uint16_t(nib.penParam.radius));
    put<uint16_t>(p, 50, uint16_t(nib.penParam.radiusMin));
    put<uint16_t>(p, 52, uint16_t(nib.penParam.flatRate));
    put<uint16_t>(p, 54, uint16_t(nib.penParam.degree));
    put<uint32_t>(p, 72, uint32_t(nib.penAttr.antiOff));
    // For a nib without an image these three are zero.
    put<uint16_t>(p, 96, uint16_t(zoom));
    put<uint16_t>(p, 100, uint16_t(zoomMin));
    put<uint16_t>(p, 102, uint16_t(zoomMax));
    return CS_OK;
}

// An image record of all of img's pixels, scrambled with setScramble's parameters.
uint8_t writeScrambledImage(QIODevice &stream, const CDibCore &img,
                            void (*setScramble)(SImageRecordDesc &), uint16_t subType)
{
    SImageRecordDesc desc;
    // Called first, on a fresh description; the image's own values are filled in around its
    // result.
    setScramble(desc);
    desc.subType = subType;
    desc.srcWidth = desc.width = img.width();
    desc.srcHeight = desc.height = img.height();
    desc.rawLen = img.getImageDataBytes();
    // The span points into img's own buffer, so img must stay alive and unchanged until the record
    // is written.
    return writeImageRecord(stream, desc, std::span<const uint8_t>(img.buffer(), desc.rawLen));
}

uint8_t writeNibTip(QIODevice &stream, const TChannel &tip)
{
    return writeScrambledImage(stream, tip, setNibImageScramble, IRS_NIB_SHAPE);
}

// Builds the whole chunk before writing a byte, so a nib that cannot be stored puts nothing in the
// stream. Exceptions pass through; the callers turn them into codes with guarded.
uint8_t writeNibUnsafe(QIODevice &stream, const CPenShapeObj &nib)
{
    QByteArray bytes;
    if (const uint8_t code = nibChunkBytes(nib, bytes)) {
        return code;
    }
    if (const uint8_t code = writeBytes(stream, bytes)) {
        return code;
    }
    return nib.shapeType == ePenShapeType::pstImage ? writeNibTip(stream, *nib.shapeCH)
                                                    : uint8_t(CS_OK);
}

// The fields of a PSHP record (offsets from the chunk's tag, as in the header).
struct SNibFields
{
    uint16_t type = 0, nameLen = 0, version = 0;
    uint16_t curve = 0, mapFlat = 0, mapAdd = 0;
    uint16_t radius = 0, radiusMin = 0, flatRate = 0, degree = 0;
    uint32_t antiOff = 0;
    // The zoom range at offsets 100 and 102 is not read back: attachImage works it out again from
    // the tip's sides.
    uint16_t zoom = 0;
};

// p: the chunk from its tag, so that offsets read as in the layout.
SNibFields nibFields(const uint8_t *p)
{
    SNibFields f;
    f.type = get<uint16_t>(p, 8);
    f.nameLen = get<uint16_t>(p, 10);
    f.version = get<uint16_t>(p, 12);
    f.curve = get<uint16_t>(p, 24);
    f.mapFlat = get<uint16_t>(p, 28);
    f.mapAdd = get<uint16_t>(p, 30);
    f.radius = get<uint16_t>(p, 48);
    f.radiusMin = get<uint16_t>(p, 50);
    f.flatRate = get<uint16_t>(p, 52);
    f.degree = get<uint16_t>(p, 54);
    f.antiOff = get<uint32_t>(p, 72);
    f.zoom = get<uint16_t>(p, 96);
    return f;
}

// Makes a nib with a new id, as the file holds none. Null means that the tip was refused as empty.
std::unique_ptr<CPenShapeObj> makeNib(const SNibFields &f, const QString &name,
                                      std::unique_ptr<TChannel> tip)
{
    auto nib = std::make_unique<CPenShapeObj>();
    SGradeMapParam map;
    // The curve takes two bytes in the file, but only the low one is used.
    map.mapType = eGradeMap(uint8_t(f.curve));
    map.flatRate = f.mapFlat;
    map.addRate = f.mapAdd;
    // The order of the struct differs from that of the file, where radiusMin comes straight after
    // radius.
    const SPenParam param{f.radius, f.flatRate, f.degree, f.radiusMin};
    const SPenAttr attr{int32_t(f.antiOff)};
    // Has to precede attachImage, because setData turns the nib into a pstStd one.
    nib->setData(&map, &param, &attr);
    if (tip) {
        if (!nib->attachImage(std::move(tip), false)) {
            return nullptr;
        }
        // For an image nib the radius read from the file gives way to the zoom: attachImage and
        // changeZoom both store zoom × 100 there.
        if (f.zoom != nib->zoomRate) {
            nib->changeZoom(f.zoom); // a zoom outside the tip's range keeps the fitted one
        }
    }
    nib->setName(name);
    return nib;
}

// Reads `nameLen` bytes of name, wide or in the code page, then moves to the chunk's end.
uint8_t readChunkName(QIODevice &stream, uint16_t nameLen, bool wide, int64_t chunkEnd,
                      QString &name)
{
    // Without a name the string stays empty and only the move to the chunk's end is left to do.
    if (nameLen > 0) {
        const uint8_t code =
            wide ? readWideString(stream, nameLen, name) : readAnsiString(stream, nameLen, name);
        if (code != CS_OK) {
            return code;
        }
    }
    // Skips the padding, and leaves the stream where a tip image or icon record would begin.
    return stream.seek(chunkEnd) ? CS_OK : CS_READ_FAILED;
}

// The record of a chunk whose head was read: checks the size against the record and the stream,
// reads the record to chunk + 8 (the head bytes there are left as they are). The caller checks
// the name length.
uint8_t readChunkRecord(QIODevice &stream, uint32_t chunkSize, int32_t recordSize, uint8_t *chunk)
{
    // Also guards the callers' unsigned chunkSize - recordSize, which would wrap round to a huge
    // number for a shorter chunk.
    if (chunkSize < uint32_t(recordSize)) {
        return kPenSetRecordTooLong;
    }
    // A sequential device cannot tell its size, so the check is left out there and a short read
    // shows up below.
    if (!stream.isSequential() && stream.pos() + int64_t(chunkSize) > stream.size()) {
        return kPenSetChunkPastEnd;
    }
    // The record lands behind the 8 head bytes, so its byte 16 is found at offset 24 as in the
    // layout.
    return readExactly(stream, chunk + kChunkHeaderSize, recordSize) ? CS_OK : CS_READ_FAILED;
}

// ---- methods

uint32_t methodFlags(const CPenMethodObj &method)
{
    const SPenMethodData &d = method.methodData;
    uint32_t flags = 0;
    // The reader decides by these two flags whether an icon and a nib follow the chunk, so they
    // must be set by the same tests that writeMethodUnsafe uses to write them.
    flags |= method.hasShape() ? kMethodHasNib : 0;
    flags |= method.hasIcon() ? kMethodHasIcon : 0;
    // Only these two bits of renderType are stored; methodData rebuilds renderType from them
    // alone.
    flags |= (d.renderAttr.renderType & kRenderTypeOneChannel) ? kMethodRenderTypeBit0 : 0;
    flags |= (d.renderAttr.renderType & kRenderTypeVersion5) ? kMethodRenderTypeBit4 : 0;
    flags |= d.renderOpt.enbGrad ? kMethodEnbGrad : 0;
    flags |= d.renderOpt.enbTone ? kMethodEnbTone : 0;
    flags |= d.strokeParam.enbPrsRadius ? kMethodEnbPrsRadius : 0;
    flags |= d.strokeParam.enbPrsOpaque ? kMethodEnbPrsOpaque : 0;
    return flags;
}

uint8_t methodChunkBytes(const CPenMethodObj &method, QByteArray &bytes)
{
    const SPenRenderAttr &ra = method.methodData.renderAttr;
    const SStrokeParam &sp = method.methodData.strokeParam;
    // The stroke values that go into 16-bit fields; smooth has a single byte and is checked on its
    // own, so 256 is refused there.
    const int32_t words[] = {sp.opaque, sp.prsGamma, sp.spacing, sp.everyFreqR, sp.highDensityR};
    if (!std::all_of(std::begin(words), std::end(words), fitsU16) || !fitsU8(sp.smooth)) {
        return CS_ITEM_NOT_WRITABLE; // refused rather than cut to their fields
    }
    if (const uint8_t code = namedChunk(kTagPMTD, kMethodRecordSize, method.methodName, bytes)) {
        return code;
    }
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint16_t>(p, 12, kMethodRecordVersion);
    put<uint32_t>(p, 16, methodFlags(method));
    p[24] = uint8_t(ra.renderMode);
    p[25] = ra.subRenderMode;
    p[26] = uint8_t(ra.shapeMode);
    // The three parameters are stored as whole 32-bit values, whatever meaning the render mode
    // gives them.
    put<int32_t>(p, 28, ra.param1.all);
    put<int32_t>(p, 32, ra.param2.all);
    put<int32_t>(p, 36, ra.param3.all);
    put<uint16_t>(p, 48, uint16_t(sp.opaque));
    put<uint16_t>(p, 50, uint16_t(sp.prsGamma));
    put<uint16_t>(p, 52, uint16_t(sp.spacing));
    put<uint16_t>(p, 54, uint16_t(sp.everyFreqR));
    put<uint16_t>(p, 56, uint16_t(sp.highDensityR));
    p[58] = uint8_t(sp.smooth);
    p[59] = uint8_t(sp.interpolateType);
    return CS_OK;
}

uint8_t writeIcon(QIODevice &stream, const TMTC &icon)
{
    return writeScrambledImage(stream, icon, setIconScramble, IRS_METHOD_ICON);
}

uint8_t writeMethodUnsafe(QIODevice &stream, const CPenMethodObj &method)
{
    // The icon goes before the nib, the order in which readMethodChunk expects them. The chunk's
    // flags were set from the same state of the method, so the method must not change between the
    // two steps.
    QByteArray bytes;
    if (const uint8_t code = methodChunkBytes(method, bytes)) {
        return code;
    }
    if (const uint8_t code = writeBytes(stream, bytes)) {
        return code;
    }
    if (method.hasIcon()) {
        // Only the full-size icon is stored; setIcon makes the small one again on reading.
        if (const uint8_t code = writeIcon(stream, *method.orgIconTC)) {
            return code;
        }
    }
    return method.hasShape() ? writeNibUnsafe(stream, *method.shapeObj) : uint8_t(CS_OK);
}

// p: the chunk from its tag.
SPenMethodData methodData(const uint8_t *p)
{
    const uint32_t flags = get<uint32_t>(p, 16);
    SPenMethodData d;
    // Fields that the record does not hold keep these initial values.
    initPenRenderAttr(d.renderAttr);
    d.renderOpt = SPenRenderOpt{};
    strokeParamInit(d.strokeParam);
    SPenRenderAttr &ra = d.renderAttr;
    ra.renderMode = ePenRenderMode(p[24]);
    ra.subRenderMode = p[25];
    ra.shapeMode = ePenShapeMode(p[26]);
    // Turns the file's flag bits back into renderType, the reverse of methodFlags.
    ra.renderType = uint8_t(((flags & kMethodRenderTypeBit0) ? kRenderTypeOneChannel : 0) |
                            ((flags & kMethodRenderTypeBit4) ? kRenderTypeVersion5 : 0));
    ra.param1.all = get<int32_t>(p, 28);
    ra.param2.all = get<int32_t>(p, 32);
    ra.param3.all = get<int32_t>(p, 36);
    d.renderOpt.enbGrad = (flags & kMethodEnbGrad) != 0;
    d.renderOpt.enbTone = (flags & kMethodEnbTone) != 0;
    SStrokeParam &sp = d.strokeParam;
    sp.enbPrsRadius = (flags & kMethodEnbPrsRadius) != 0;
    sp.enbPrsOpaque = (flags & kMethodEnbPrsOpaque) != 0;
    sp.opaque = get<uint16_t>(p, 48);
    sp.prsGamma = get<uint16_t>(p, 50);
    sp.spacing = get<uint16_t>(p, 52);
    sp.everyFreqR = get<uint16_t>(p, 54);
    sp.highDensityR = get<uint16_t>(p, 56);
    sp.smooth = p[58];
    sp.interpolateType = eInterpolateType(p[59]);
    return d;
}

// The icon record at the stream position. One that cannot be read is left out: the stream moves
// past it by its size when that is known and lies inside the stream, else back to where it began.
// extra grows by what was passed.
void readMethodIcon(QIODevice &stream, std::unique_ptr<TMTC> &icon, int64_t &extra)
{
    // Kept because a failed read can stop anywhere inside the record.
    const int64_t start = stream.pos();
    int64_t length = 0;
    if (readImageRecord(stream, icon, &length) == CS_OK) {
        extra += length;
        return;
    }
    // The method is then made without an icon, instead of failing as it does for a nib.
    icon.reset();
    if (length > 0 && start + length <= stream.size() && stream.seek(start + length)) {
        extra += length;
        return;
    }
    // Nothing is added to extra here. The position is the end of the method's chunk, so
    // readSetChunks goes on from the same place if no nib is read.
    stream.seek(start);
}

// The method's own nib: a PSHP head, its chunk and tip image. extra grows by the head once it is
// a PSHP head, and by the chunk and image record as far as they were measured.
uint8_t readMethodNib(QIODevice &stream, int64_t &extra, std::unique_ptr<CPenShapeObj> &nib)
{
    SChunkHeader head;
    if (const uint8_t code = readChunkHeader(stream, head)) {
        return code;
    }
    if (const uint8_t code = checkChunkId(head, kTagPSHP)) {
        return code; // not counted: the next round meets that chunk as what it is
    }
    // Counted before the chunk is read, so a nib that turns out unreadable is still passed over.
    // With a chunk size of 120 and a tip record of 500 bytes extra grows by 8 + 120 + 500 = 628.
    extra += kChunkHeaderSize + int64_t(head.size);
    int64_t tipLength = 0;
    const uint8_t code = readNibChunk(stream, head.size, tipLength, nib);
    // Added before the code is answered: a tip that fails after it was measured must be passed
    // too.
    extra += tipLength;
    return code;
}

// Expects the chunk's head to have been read and the stream to stand at its record. extraLength
// becomes the length of the icon and nib records behind the chunk, also when the answer is an
// error, so that readSetChunks can step over them; method is set on success only.
uint8_t readMethodChunk(QIODevice &stream, uint32_t chunkSize, int64_t &extraLength,
                        std::unique_ptr<CPenMethodObj> &method)
{
    extraLength = 0;
    const int64_t chunkEnd = stream.pos() + int64_t(chunkSize);
    uint8_t p[kChunkHeaderSize + kMethodRecordSize] = {};
    if (const uint8_t code = readChunkRecord(stream, chunkSize, kMethodRecordSize, p)) {
        return code;
    }
    const uint16_t nameLen = get<uint16_t>(p, 10);
    const uint16_t version = get<uint16_t>(p, 12);
    const uint32_t flags = get<uint32_t>(p, 16);
    // readChunkRecord has already refused chunks shorter than the record, so the subtraction
    // cannot wrap.
    if (nameLen > chunkSize - uint32_t(kMethodRecordSize)) {
        return kPenSetRecordTooLong;
    }
    QString name;
    // From version 3 on the name is UTF-16, before that in the code page.
    if (const uint8_t code = readChunkName(stream, nameLen, version >= 3, chunkEnd, name)) {
        return code;
    }
    // Versions up to 3 are read. A newer method is dropped without looking at its icon or nib, so
    // extraLength stays 0.
    if (version >= 4) {
        return CS_BAD_VERSION;
    }
    std::unique_ptr<TMTC> icon;
    if (flags & kMethodHasIcon) {
        readMethodIcon(stream, icon, extraLength);
    }
    std::unique_ptr<CPenShapeObj> nib;
    if (flags & kMethodHasNib) {
        // An unreadable nib costs the whole method, while an unreadable icon costs just the icon.
        if (const uint8_t code = readMethodNib(stream, extraLength, nib)) {
            return code;
        }
    }
    // The constructor enables the method and gives it a new id.
    auto obj = std::make_unique<CPenMethodObj>(methodData(p));
    obj->methodName = name;
    // A nil icon is fine here and leaves the method without one; a failure to scale it is not an
    // error either.
    obj->setIcon(icon.get());
    if (nib) {
        obj->attachShape(std::move(nib));
    }
    method = std::move(obj);
    return CS_OK;
}

// ---- sets

QByteArray setHead(uint32_t tag, int32_t count, int32_t current)
{
    QByteArray bytes(kPenSetHeadSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    put<uint32_t>(p, 0, tag);
    // As in the item chunks, the size leaves out the 8 bytes of tag and size.
    put<uint32_t>(p, 4, kPenSetHeadSize - kChunkHeaderSize);
    put<uint16_t>(p, 8, kPenSetVersion);
    put<uint16_t>(p, 12, uint16_t(count));
    // With no current item (-1) index 0 is stored.
    put<uint16_t>(p, 14, uint16_t(std::clamp(current, 0, count - 1)));
    return bytes;
}

uint8_t methodSetHead(const CPenMethodMngr &mngr, QByteArray &bytes)
{
    bytes = setHead(kTagPMST, mngr.count(), mngr.curIndex());
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    uint32_t flags = 0;
    if (mngr.isSubIndexValid()) {
        // Without the flag the field stays 0, which would otherwise read as the first method.
        flags |= kMethodSetSubIndex;
        put<uint16_t>(p, 20, uint16_t(mngr.subIndex()));
    }
    if (mngr.bEnbShortcut()) {
        const auto &table = mngr.shortcutTbl();
        flags |= kMethodSetShortcuts;
        // The head has no value for "no method": a slot beyond a byte keeps its low byte, and
        // the save says which method it will name (slotsBeyondAByte).
        for (size_t i = 0; i < table.size(); ++i) {
            p[22 + i] = uint8_t(table[i]);
        }
    }
    put<uint32_t>(p, 16, flags);
    return CS_OK;
}

// Runs a reader or writer, turning exceptions into codes.
template <class F> uint8_t guarded(F &&f)
{
    // Running out of memory gets a code of its own, and any other exception becomes CS_EXCEPTION.
    // What f wrote or collected before the exception stays as it is.
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

// The 32-byte head of a set: its count and current index into announced and current, and the
// whole head into head for the method set's own fields.
uint8_t readSetHead(QIODevice &stream, uint32_t tag, uint8_t (&head)[kPenSetHeadSize],
                    uint16_t &announced, uint16_t &current)
{
    if (!readExactly(stream, head, kPenSetHeadSize)) {
        return CS_READ_FAILED;
    }
    const std::span<const uint8_t> bytes(head, kPenSetHeadSize);
    if (const uint8_t code = checkChunkIdSize(bytes, tag, kPenSetHeadSize - kChunkHeaderSize)) {
        return code;
    }
    // Equal and older versions are read on; newer ones are refused.
    if (get<uint16_t>(head, 8) > kPenSetVersion) {
        return CS_BAD_VERSION;
    }
    announced = get<uint16_t>(head, 12);
    current = get<uint16_t>(head, 14);
    // The count and the current index are set even for an empty set, which is answered as an error
    // so that the caller stops before the chunks.
    return announced == 0 ? CS_NOTHING_SAVED : CS_OK;
}

// The chunk loop of both sets: items of itemTag are read by readItem until `announced` were taken
// or the stream ends; other chunks, and items that cannot be read (with the records they
// consumed), are passed by their sizes.
template <class Item, class ReadItem>
uint8_t readSetChunks(QIODevice &stream, uint32_t itemTag, int32_t announced,
                      std::vector<std::unique_ptr<Item>> &items, ReadItem readItem)
{
    // The items taken before an error stay in items, and this lets a damaged file still yield its
    // intact beginning.
    const int64_t end = stream.size();
    while (int32_t(items.size()) < announced && stream.pos() < end) {
        const int64_t start = stream.pos();
        SChunkHeader head;
        if (readChunkHeader(stream, head) != CS_OK) {
            return CS_READ_FAILED;
        }
        // The size is compared in 64 bits with what is left after the head. With 100 bytes left
        // from start, a chunk may claim at most 92.
        if (int64_t(head.size) > end - start - kChunkHeaderSize) {
            return kPenSetChunkPastEnd;
        }
        // Worked out from the start of the chunk and not from where readItem stopped, so an item
        // that fails halfway cannot put the loop out of step.
        int64_t next = start + kChunkHeaderSize + int64_t(head.size);
        if (head.tag == itemTag) {
            std::unique_ptr<Item> item;
            int64_t extra = 0;
            // An item that cannot be read is no error for the set; it shows up later as the gap
            // between the announced count and the items taken.
            if (readItem(stream, head.size, extra, item) == CS_OK) {
                items.push_back(std::move(item));
            }
            // Records that claim more than the stream holds end the set.
            next = std::min(end, next + extra);
        }
        if (!stream.seek(next)) {
            return CS_READ_FAILED;
        }
    }
    // A stream that ends early at a chunk border still answers CS_OK with fewer items than
    // announced.
    return items.empty() ? CS_NOTHING_SAVED : CS_OK;
}

// The shortcut slots that name a method beyond what a byte holds, each as "slot: method" (both
// numbered from 1) with the method the slot's low byte names once the file is read back.
std::vector<std::pair<int32_t, int32_t>> slotsBeyondAByte(const CPenMethodMngr &mngr)
{
    std::vector<std::pair<int32_t, int32_t>> beyond;
    if (mngr.bEnbShortcut()) {
        const auto &table = mngr.shortcutTbl();
        for (size_t i = 0; i < table.size(); ++i) {
            if (!fitsU8(table[i])) {
                // Index 300 is the 301st method; its low byte is 300 - 256 = 44, so the slot will
                // name the 45th.
                beyond.emplace_back(int32_t(i) + 1, int32_t(uint8_t(table[i])) + 1);
            }
        }
    }
    return beyond;
}

// The save's one warning for those slots: which they are, and what each names after a reload.
QString slotsBeyondAByteWarning(const std::vector<std::pair<int32_t, int32_t>> &beyond)
{
    QStringList numbers, after;
    for (size_t i = 0; i < beyond.size(); ++i) {
        numbers << QString::number(beyond[i].first);
        // The word for the slots stands before the first entry alone, and the rest begin with
        // their number.
        after << QStringLiteral("%1%2 は%3番目")
                     .arg(i == 0 ? QStringLiteral("ショートカット ") : QString())
                     .arg(beyond[i].first)
                     .arg(beyond[i].second);
    }
    // The three texts go in with a single arg call, so a percent sign inside one of them is not
    // taken for a placeholder.
    return QStringLiteral("%1のショートカット %2 は256番目より後ろのブラシを指すため、"
                          "ファイルを読み込むと%3のブラシを指します。")
        .arg(CPenMethodMngr::setName(), numbers.join(QStringLiteral(", ")),
             after.join(QStringLiteral("、")));
}

// Counts items that were announced but not taken: 5 announced and 3 read warns of 2. Nothing is
// shown when none is missing.
void warnMissing(int32_t missing, const QString &setName)
{
    if (missing > 0) {
        showWarning(QStringLiteral("%1個の%2が読み込めませんでした！").arg(missing).arg(setName));
    }
}

// Opens path for reading: 0, 4 when it does not exist, 6 when it cannot be opened.
uint8_t openSetFile(const QString &path, std::unique_ptr<QFile> &file)
{
    // An empty path counts as a missing file.
    if (path.isEmpty() || !QFile::exists(path)) {
        return CS_FILE_MISSING;
    }
    file = tryCreateFileStream(path, QIODevice::ReadOnly);
    return file ? CS_OK : CS_CANNOT_OPEN;
}

// Whether the stream holds a whole set: read without an error, every announced item taken.
bool nibSetReadsWhole(QIODevice &stream)
{
    // Reads into a set of its own and leaves the managers alone, though the nibs made on the way
    // still use up ids. The count is compared as well, because CS_OK alone allows for skipped
    // items.
    SNibSetContents set;
    return readNibSetStream(stream, set) == CS_OK && set.nibs.size() == set.announced;
}

bool methodSetReadsWhole(QIODevice &stream)
{
    SMethodSetContents set;
    return readMethodSetStream(stream, set) == CS_OK && set.methods.size() == set.announced;
}

// Saves through a temporary file: writeSet writes the set into it. A file at path that does not
// read whole is kept beside first (isWhole tells).
template <class Mngr, class WriteSet, class IsWhole>
uint8_t saveSetFile(const QString &path, Mngr &mngr, uint32_t tag, WriteSet writeSet,
                    IsWhole isWhole)
{
    // Tested before the file is opened, so saving an empty list leaves an existing file as it is.
    if (mngr.count() == 0) {
        return CS_NOTHING_SAVED;
    }
    const std::unique_ptr<QSaveFile> file = tryCreateSaveStream(path);
    if (!file) {
        return CS_CANNOT_CREATE;
    }
    if (const uint8_t code = writeSet(*file, mngr)) {
        // Without a commit QSaveFile leaves the file at path untouched, so a set that fails
        // halfway does not damage the earlier one.
        file->cancelWriting();
        return code;
    }
    if (const uint8_t code = setfile::commitKeepingDamagedSetFile(
            path, tag, isWhole, [&] { return commitSaveFile(*file); })) {
        file->cancelWriting();
        return code;
    }
    // The path and the flag change only after the commit; after a failed save the manager still
    // counts as modified.
    mngr.setLastPath(path);
    mngr.setModified(false);
    return CS_OK;
}

} // namespace

void initialisePenSetFiles()
{
    // Installing an empty set hands back the present procedures, so the dialogs that the user
    // interface may have installed survive. Until the second install below no procedures are in
    // place, and no load or save may run in between.
    SPenPresetFileProcs procs = installPenPresetFileProcs({});
    procs.readNibSet = [](const QString &path, CPenShapeMngr &mngr, bool append) {
        return int(readNibSet(path, mngr, append));
    };
    procs.writeNibSet = [](const QString &path, CPenShapeMngr &mngr) {
        return int(writeNibSet(path, mngr));
    };
    procs.readMethodSet = [](const QString &path, CPenMethodMngr &mngr, bool append) {
        return int(readMethodSet(path, mngr, append));
    };
    procs.writeMethodSet = [](const QString &path, CPenMethodMngr &mngr) {
        return int(writeMethodSet(path, mngr));
    };
    installPenPresetFileProcs(std::move(procs));
}

uint8_t writeNibChunk(QIODevice &stream, const CPenShapeObj &nib)
{
    // The guard sits inside, so writeChunkSafely sees a code and not an exception when writing the
    // nib fails.
    return writeChunkSafely(
        stream, [&](QIODevice &s) { return guarded([&] { return writeNibUnsafe(s, nib); }); });
}

// Expects the stream just behind the chunk's head. extraLength covers the tip image record that
// follows the chunk and stays 0 for a parameter nib. nib is set on success only. Serves nib sets
// directly and a method's own nib through readMethodNib.
uint8_t readNibChunk(QIODevice &stream, uint32_t chunkSize, int64_t &extraLength,
                     std::unique_ptr<CPenShapeObj> &nib)
{
    extraLength = 0;
    const int64_t chunkEnd = stream.pos() + int64_t(chunkSize);
    uint8_t chunk[kChunkHeaderSize + kNibRecordSize] = {};
    if (const uint8_t code = readChunkRecord(stream, chunkSize, kNibRecordSize, chunk)) {
        return code;
    }
    const SNibFields f = nibFields(chunk);
    if (f.nameLen > chunkSize - uint32_t(kNibRecordSize)) {
        return kPenSetRecordTooLong;
    }
    QString name;
    // Nib names are UTF-16 from version 2 on, one version earlier than those of methods.
    if (const uint8_t code = readChunkName(stream, f.nameLen, f.version >= 2, chunkEnd, name)) {
        return code;
    }
    // Versions up to 2 are read; the tip of a newer nib is not measured.
    if (f.version >= 3) {
        return CS_BAD_VERSION;
    }
    std::unique_ptr<TChannel> tip;
    if (f.type == kNibTypeImage) {
        SImageRecordDesc desc;
        // The tip is needed, unlike a method's icon: without it the nib is given up.
        if (const uint8_t code = readChannelRecord(stream, desc, tip, extraLength)) {
            return code;
        }
    } else if (f.type != kNibTypeStd) {
        return CS_BAD_TYPE;
    }
    auto made = makeNib(f, name, std::move(tip));
    // Happens when the tip image was read but has no pixels.
    if (!made) {
        return CS_BAD_TYPE;
    }
    nib = std::move(made);
    return CS_OK;
}

uint8_t writeNibSetStream(QIODevice &stream, const CPenShapeMngr &mngr)
{
    if (mngr.count() == 0) {
        return CS_NOTHING_SAVED;
    }
    // The head keeps the count in 16 bits.
    if (mngr.count() > 0xFFFF) {
        return CS_ITEM_NOT_WRITABLE;
    }
    return guarded([&] {
        if (const uint8_t code =
                writeBytes(stream, setHead(kTagPSST, mngr.count(), mngr.curIndex()))) {
            return code;
        }
        for (int32_t i = 0; i < mngr.count(); ++i) {
            // One nib that cannot be written ends the whole set; saveSetFile then throws the
            // temporary file away.
            if (const uint8_t code = writeNibChunk(stream, *mngr.getObj(i))) {
                return code;
            }
        }
        // The cast gives all returns of the lambda the same type.
        return uint8_t(CS_OK);
    });
}

uint8_t writeMethodSetStream(QIODevice &stream, const CPenMethodMngr &mngr)
{
    if (mngr.count() == 0) {
        return CS_NOTHING_SAVED;
    }
    if (mngr.count() > 0xFFFF) {
        return CS_ITEM_NOT_WRITABLE;
    }
    return guarded([&] {
        QByteArray head;
        if (const uint8_t code = methodSetHead(mngr, head)) {
            return code;
        }
        if (const uint8_t code = writeBytes(stream, head)) {
            return code;
        }
        for (int32_t i = 0; i < mngr.count(); ++i) {
            const CPenMethodObj &method = *mngr.getObj(i);
            // Here the outer guarded catches what writeMethodUnsafe throws, so an exception passes
            // through writeChunkSafely on its way.
            const uint8_t code = writeChunkSafely(
                stream, [&](QIODevice &s) { return writeMethodUnsafe(s, method); });
            if (code != CS_OK) {
                return code;
            }
        }
        return uint8_t(CS_OK);
    });
}

// On an error out still holds the head's values and the nibs read up to then; readNibSet relies on
// this to keep them.
uint8_t readNibSetStream(QIODevice &stream, SNibSetContents &out)
{
    return guarded([&] {
        uint8_t head[kPenSetHeadSize];
        if (const uint8_t code = readSetHead(stream, kTagPSST, head, out.announced, out.current)) {
            return code;
        }
        return readSetChunks(stream, kTagPSHP, out.announced, out.nibs, readNibChunk);
    });
}

uint8_t readMethodSetStream(QIODevice &stream, SMethodSetContents &out)
{
    return guarded([&] {
        uint8_t head[kPenSetHeadSize];
        if (const uint8_t code = readSetHead(stream, kTagPMST, head, out.announced, out.current)) {
            return code;
        }
        // These are plain copies from the head. The sub index and the slots mean something only
        // when their flag bits are set, which readMethodSet checks.
        out.flags = get<uint32_t>(head, 16);
        out.subIndex = get<uint16_t>(head, 20);
        // The slots are single bytes from offset 22 on, as methodSetHead wrote them.
        std::memcpy(out.shortcuts.data(), head + 22, out.shortcuts.size());
        return readSetChunks(stream, kTagPMTD, out.announced, out.methods, readMethodChunk);
    });
}

uint8_t writeNibSet(const QString &path, CPenShapeMngr &mngr)
{
    return saveSetFile(path, mngr, kTagPSST, writeNibSetStream, nibSetReadsWhole);
}

uint8_t writeMethodSet(const QString &path, CPenMethodMngr &mngr)
{
    const auto cut = slotsBeyondAByte(mngr);
    const uint8_t code =
        saveSetFile(path, mngr, kTagPMST, writeMethodSetStream, methodSetReadsWhole);
    // Warned after a successful save only, since the shortened slots matter once the file exists.
    // The manager in memory keeps its full indices.
    if (code == CS_OK && !cut.empty()) {
        showWarning(slotsBeyondAByteWarning(cut));
    }
    return code;
}

uint8_t readNibSet(const QString &path, CPenShapeMngr &mngr, bool append)
{
    std::unique_ptr<QFile> file;
    if (const uint8_t code = openSetFile(path, file)) {
        return code;
    }
    SNibSetContents set;
    const uint8_t code = readNibSetStream(*file, set);
    // Nothing usable was read, so the manager keeps its list even when it was to be replaced.
    if (set.nibs.empty()) {
        return code;
    }
    if (!append) {
        mngr.reset();
    }
    int32_t added = 0;
    for (auto &nib : set.nibs) {
        added += mngr.appendShape(std::move(nib)) >= 0 ? 1 : 0;
    }
    // Appending keeps the current nib and the last path of the set already there.
    if (!append) {
        // The inner max keeps clamp's bounds in order if no nib could be added; setCurIndex then
        // refuses index 0.
        mngr.setCurIndex(std::clamp<int32_t>(set.current, 0, std::max(mngr.count() - 1, 0)));
        mngr.setLastPath(path);
    }
    // Adding items marked the manager modified. A freshly loaded set equals its file and is
    // cleared again, while an appended one differs from it.
    mngr.setModified(append);
    warnMissing(int32_t(set.announced) - int32_t(set.nibs.size()), CPenShapeMngr::setName());
    mngr.setKeptFromDamagedFile(code != CS_OK);
    // The nibs are in the list by now, but the damage is still reported to the caller.
    if (code != CS_OK) {
        return code;
    }
    return added == int32_t(set.nibs.size()) ? CS_OK : CS_ITEM_NOT_ADDED;
}

uint8_t readMethodSet(const QString &path, CPenMethodMngr &mngr, bool append)
{
    std::unique_ptr<QFile> file;
    if (const uint8_t code = openSetFile(path, file)) {
        return code;
    }
    SMethodSetContents set;
    const uint8_t code = readMethodSetStream(*file, set);
    if (set.methods.empty()) {
        return code;
    }
    // Done only after the file has yielded a method, so a failed load does not empty the list.
    if (!append) {
        mngr.reset();
    }
    int32_t added = 0;
    for (auto &method : set.methods) {
        added += mngr.appendMethod(std::move(method)) >= 0 ? 1 : 0;
    }
    if (!append) {
        // The indices below are checked against the list, so they can be set only after the
        // methods were added.
        const int32_t last = std::max(mngr.count() - 1, 0);
        mngr.setCurIndex(std::clamp<int32_t>(set.current, 0, last));
        if (set.flags & kMethodSetSubIndex) {
            // Without need, an index beyond the list changes nothing instead of being pulled into
            // it.
            mngr.setSubIndex(set.subIndex, false);
        }
        if (set.flags & kMethodSetShortcuts) {
            // With 20 methods last is 19, so a slot holding 44 comes to name the 20th method,
            // while 7 stays as it is.
            const auto &sc = set.shortcuts;
            // Slots name list indices: one beyond the list would name no method.
            mngr.setShortcutIdx(std::min<int32_t>(sc[0], last), std::min<int32_t>(sc[1], last),
                                std::min<int32_t>(sc[2], last), std::min<int32_t>(sc[3], last),
                                std::min<int32_t>(sc[4], last));
        }
        mngr.setLastPath(path);
    }
    // The additions and the slots may have set the flag, so its final value is given here, after
    // them.
    mngr.setModified(append);
    warnMissing(int32_t(set.announced) - int32_t(set.methods.size()), CPenMethodMngr::setName());
    mngr.setKeptFromDamagedFile(code != CS_OK);
    if (code != CS_OK) {
        return code;
    }
    // A method that the manager refused is reported by the code alone; warnMissing counts just
    // those that could not be read.
    return added == int32_t(set.methods.size()) ? CS_OK : CS_ITEM_NOT_ADDED;
}
