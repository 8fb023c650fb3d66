/*
 * Packs a buffer into one block, a header with tag, raw length and stream length followed by a
 * zlib stream, and unpacks it again. codecCompress and BlockPacker both build the block with
 * packWith; the packer keeps its compressor and buffer between calls, while codecCompress makes
 * new ones and then hands the block to the caller's write or realloc callback. codecDecompress
 * needs the exact raw length as the size of its destination and tests the header before it starts.
 * Results are CodecStatus values, with Nothing meaning success.
 */
#include "platform/codec/block_compress.h"

#include "platform/codec/codec_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace codec {
namespace {

constexpr uint8_t kBlockTag[4] = {'K', 'Z', 'B', '1'};
// Deflate gives at most 1032 bytes per stream byte (a 258-byte match in every two bits); the slack
// covers the smallest streams, whose zlib header and check outweigh their contents.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 4096;

// The compressed block (header and stream) of srcLen bytes at src into out, grown to hold it, by
// compressor c; its length in packedLen.
CodecStatus packWith(libdeflate_compressor *c, const uint8_t *src, uint32_t srcLen,
                     std::unique_ptr<uint8_t[]> &out, size_t &outLen, size_t &packedLen)
{
    const size_t bound = libdeflate_zlib_compress_bound(c, srcLen);
    // Keeps header and stream together within 32 bits, which the length fields and the later casts
    // to uint32_t rely on.
    if (bound > UINT32_MAX - kBlockHeaderBytes)
        return CodecStatus::Range;
    const size_t need = kBlockHeaderBytes + bound;
    // The buffer only grows, so a packer that keeps it allocates again just for a larger bound.
    // Old contents are not carried over, as the block is written afresh.
    if (outLen < need) {
        out.reset(new (std::nothrow) uint8_t[need]);
        // Stays in step with out: after a failed allocation both say there is no buffer, and the
        // next call tries again.
        outLen = out ? need : 0;
        if (!out)
            return CodecStatus::NoMemory;
    }
    static const uint8_t none = 0;
    // Empty input may come with a null src, so the compressor gets the address of a dummy byte
    // instead.
    const size_t streamLen = libdeflate_zlib_compress(c, srcLen != 0 ? src : &none, srcLen,
                                                      out.get() + kBlockHeaderBytes, bound);
    if (streamLen == 0)
        return CodecStatus::Compress;
    // The header is filled last because the stream's length is known only now.
    std::memcpy(out.get(), kBlockTag, 4);
    putLE32(out.get() + 4, srcLen);
    putLE32(out.get() + 8, uint32_t(streamLen));
    packedLen = kBlockHeaderBytes + streamLen;
    return CodecStatus::Nothing;
}

// libdeflate objects have to go back through the library's own free function, not delete.
struct CompressorDeleter
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

struct DecompressorDeleter
{
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>;

// The whole compressed block (header and stream) into `packed`, by a compressor of its own.
CodecStatus packBlock(const uint8_t *src, uint32_t srcLen, std::unique_ptr<uint8_t[]> &packed,
                      size_t &packedLen)
{
    const Compressor c(libdeflate_alloc_compressor(kBlockDeflateLevel));
    if (!c)
        return CodecStatus::NoMemory;
    // Starting from 0 makes packWith allocate, whatever packed held before.
    size_t outLen = 0;
    return packWith(c.get(), src, srcLen, packed, outLen, packedLen);
}

// Sends the block in pieces through buf: 10000 bytes with a bufLen of 4096 go out as 4096, 4096
// and 1808. bufLen must not be 0, or the loop would never advance; codecCompress checks that.
// Pieces written before a failure stay written.
CodecStatus writeThrough(std::span<const uint8_t> packed, uint8_t *buf, uint32_t bufLen,
                         CodecCompressIO &io)
{
    for (size_t done = 0; done < packed.size();) {
        const size_t n = std::min<size_t>(bufLen, packed.size() - done);
        std::memcpy(buf, packed.data() + done, n);
        if (io.write(buf, 1, n) != n)
            return CodecStatus::FileWrite;
        done += n;
    }
    return CodecStatus::Nothing;
}

// buf and bufLen change only once realloc has succeeded. When the block already fits, bufLen keeps
// the buffer's capacity, and the block's length is found in io.count.
CodecStatus storeInto(std::span<const uint8_t> packed, uint8_t *&buf, uint32_t &bufLen,
                      CodecCompressIO &io)
{
    if (packed.size() > bufLen) {
        uint8_t *grown = io.realloc(buf, packed.size());
        if (!grown)
            return CodecStatus::NoMemory;
        buf = grown;
        bufLen = uint32_t(packed.size());
    }
    std::memcpy(buf, packed.data(), packed.size());
    return CodecStatus::Nothing;
}

} // namespace

struct BlockPacker::State
{
    Compressor c;
    std::unique_ptr<uint8_t[]> out;
    size_t outLen = 0;
};

// Both are defined here, after State, because destroying it through m_state needs the complete
// type.
BlockPacker::BlockPacker() = default;
BlockPacker::~BlockPacker() = default;

// The span given back points into the packer's own buffer, so it holds until the next pack or the
// packer's end. It is empty after any failure.
CodecStatus BlockPacker::pack(const uint8_t *src, uint32_t srcLen,
                              std::span<const uint8_t> &packed)
{
    packed = {};
    if (!src && srcLen != 0)
        return CodecStatus::Param;
    if (!m_state) {
        m_state.reset(new (std::nothrow) State);
        if (!m_state)
            return CodecStatus::NoMemory;
    }
    State &st = *m_state;
    // Tested apart from m_state, so a packer whose compressor could not be allocated tries again
    // on the next call.
    if (!st.c)
        st.c.reset(libdeflate_alloc_compressor(kBlockDeflateLevel));
    if (!st.c)
        return CodecStatus::NoMemory;
    size_t n = 0;
    const CodecStatus s = packWith(st.c.get(), src, srcLen, st.out, st.outLen, n);
    if (s == CodecStatus::Nothing)
        packed = {st.out.get(), n};
    return s;
}

CodecStatus codecCompress(const uint8_t *src, uint32_t srcLen, uint8_t *&buf, uint32_t &bufLen,
                          CodecCompressIO &io)
{
    io.count = 0;
    if (!src && srcLen != 0)
        return CodecStatus::Param;
    // Exactly one callback must be set, as it also selects the mode: write sends pieces through
    // buf, realloc makes buf hold the whole block.
    if (bool(io.write) == bool(io.realloc))
        return CodecStatus::Param;
    if (io.write && (!buf || bufLen == 0))
        return CodecStatus::Param;
    // A null buf with length 0 is accepted in this mode; the first realloc then supplies the
    // buffer.
    if (io.realloc && !buf && bufLen != 0)
        return CodecStatus::Param;
    std::unique_ptr<uint8_t[]> block;
    size_t n = 0;
    // The block is completed in memory first, so a failed compression calls neither callback.
    CodecStatus s = packBlock(src, srcLen, block, n);
    const std::span<const uint8_t> packed(block.get(), n);
    if (s == CodecStatus::Nothing)
        s = io.write ? writeThrough(packed, buf, bufLen, io) : storeInto(packed, buf, bufLen, io);
    if (s == CodecStatus::Nothing)
        io.count = uint32_t(n);
    return s;
}

// Judges by the header alone, without unpacking. A stream of 10 bytes may claim up to 10 * 1032 +
// 4096 = 14416 raw bytes; a larger claim is refused.
bool codecBlockMayUnpackTo(std::span<const uint8_t> src, size_t length)
{
    if (src.size() < kBlockHeaderBytes || std::memcmp(src.data(), kBlockTag, 4) != 0)
        return false;
    const uint32_t rawLen = getLE32(src.data() + 4);
    const uint32_t streamLen = getLE32(src.data() + 8);
    // The size test above keeps the subtraction from wrapping, and the product is taken in 64 bits
    // because it can exceed 32. Bytes behind the stream are allowed.
    return rawLen == length && streamLen <= src.size() - kBlockHeaderBytes &&
           rawLen <= uint64_t(streamLen) * kMaxInflateRatio + kInflateSlack;
}

CodecStatus codecDecompress(std::span<const uint8_t> src, std::span<uint8_t> dst)
{
    if (!codecBlockMayUnpackTo(src, dst.size()))
        return CodecStatus::Extract;
    const uint32_t streamLen = getLE32(src.data() + 8);
    // libdeflate unpacks a whole stream into a whole buffer, which is what a block is, in well
    // under half zlib's time (its Adler-32 check included): a page's open is mostly this.
    const Decompressor d(libdeflate_alloc_decompressor());
    if (!d)
        return CodecStatus::NoMemory;
    uint8_t none = 0;
    size_t used = 0, given = 0;
    // This variant reports bytes used and bytes given, and the test below needs both.
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        d.get(), src.data() + kBlockHeaderBytes, streamLen, dst.empty() ? &none : dst.data(),
        dst.size(), &used, &given);
    // Exactly the expected bytes, the whole stream used, its end and check reached.
    const bool exact = result == LIBDEFLATE_SUCCESS && given == dst.size() && used == streamLen;
    return exact ? CodecStatus::Nothing : CodecStatus::Extract;
}

} // namespace codec
