/*
 * Keeps the pixel memory of a tiled image block by block and walks areas of it in pieces that stay
 * inside one block. The geometry is set first, then the table is built, and blocks then gain and
 * lose memory through commitBlock and decommitBlock. A commit draws on the open reserve before the
 * installed allocator, and a release goes back by the mirrored route: reserve first, then pool.
 * That reserve is one state shared by the whole process, guarded by a lock and an atomic flag. The
 * walkers clip first, derive a fixed offset between source and destination, and leave the cutting
 * to splitBoxAtBlocks.
 */
#include "core/tiles/block_image.h"

#include "core/base/slab_memory.h"
#include "core/image/dib_core.h"
#include "core/tiles/block_pool.h"
#include "core/tiles/work_threads.h"
#include "platform/desktop/messages.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

const char16_t *const kBlockCommitFailedMessage =
    u"メモリ不足により障害が発生しました！\r以降動作が不安定になるかもしれません...";

namespace {

// Memory a released block left in the pool first, then a block of the slab chunks, then the
// heap; when the system has none to give, the pool's blocks of other sizes go back to it and the
// request is tried once more.
bool defaultBlockAlloc(MemPtr &p, size_t size)
{
    if (takePooledBlock(p, size))
        return true;
    if (void *raw = nullptr; slabAlloc(raw, size)) {
        p.reset(raw);
        return true;
    }
    if (tryGetMem(p, size))
        return true;
    // With an empty pool a trim would free nothing, so a second try has no better chance.
    if (pooledBlockBytes() == 0)
        return false;
    trimBlockPool();
    return tryGetMem(p, size);
}

// Never null, since setBlockAllocator puts the default in place of nullptr; commitBlock and fill
// call it without a test.
fptrBlockAlloc gBlockAlloc = defaultBlockAlloc;

// The open reserve: its block size and the memory it holds. The flag spares the commits and
// releases a lock while no reserve is open.
struct SReserve
{
    // Guards size and blocks. The pointers in blocks are raw but owned, so whoever takes one out
    // must free it or pass it on. A size of 0 means that no reserve is open.
    std::mutex lock;
    size_t size = 0;
    std::vector<void *> blocks;
};
SReserve gReserve;
std::atomic<bool> gReserveOpen{false};

// Gives p (empty) a reserved block of size bytes; false when no open reserve has one.
bool takeReservedBlock(MemPtr &p, size_t size)
{
    if (!gReserveOpen.load(std::memory_order_acquire))
        return false;
    const std::lock_guard<std::mutex> hold(gReserve.lock);
    // The flag was read before the lock was taken, so the reserve may have closed in between.
    // Closing sets size to 0, which matches no real block size, and this test then turns the
    // request away.
    if (gReserve.size != size || gReserve.blocks.empty())
        return false;
    p.reset(gReserve.blocks.back());
    gReserve.blocks.pop_back();
    return true;
}

// Takes p's memory into the open reserve of its size; false, p untouched, when there is none.
bool keepReservedBlock(MemPtr &p, size_t size)
{
    if (!p || !gReserveOpen.load(std::memory_order_acquire))
        return false;
    const std::lock_guard<std::mutex> hold(gReserve.lock);
    if (gReserve.size != size)
        return false;
    try {
        // The pointer is stored while p still owns the memory. If the vector cannot grow, p is
        // unchanged and the caller can release the block elsewhere; releasing p first would leak
        // it.
        gReserve.blocks.push_back(p.get());
    } catch (const std::bad_alloc &) {
        return false;
    }
    static_cast<void>(p.release());
    return true;
}

// Takes every block of blocks into the open reserve of their size (blocks is emptied); false,
// blocks untouched, when there is none.
bool keepReservedBlocks(std::vector<void *> &blocks, size_t size)
{
    if (blocks.empty() || !gReserveOpen.load(std::memory_order_acquire))
        return false;
    const std::lock_guard<std::mutex> hold(gReserve.lock);
    if (gReserve.size != size)
        return false;
    try {
        // A failed insert at the end adds nothing, so the caller still owns the full list and
        // hands it to the pool instead.
        gReserve.blocks.insert(gReserve.blocks.end(), blocks.begin(), blocks.end());
    } catch (const std::bad_alloc &) {
        return false;
    }
    blocks.clear();
    return true;
}

// Block memory from the commit or the release paths: reserved, pooled or freed.
void releaseBlockMemory(MemPtr &p, size_t size)
{
    if (!keepReservedBlock(p, size))
        releaseBlock(p, size);
}

} // namespace

CBlockReserve::CBlockReserve(size_t blockBytes)
{
    const std::lock_guard<std::mutex> hold(gReserve.lock);
    // Tested under the lock, so of two reserves being opened at once only one can win. The other
    // keeps m_open false, and its destructor then leaves the winner's blocks alone.
    if (gReserveOpen.load(std::memory_order_acquire) || blockBytes == 0)
        return;
    gReserve.size = blockBytes;
    m_open = true;
    gReserveOpen.store(true, std::memory_order_release);
}

// Closes the reserve and empties it in one locked step. A release that saw the flag still set
// waits for the lock, finds size 0 and takes the pool route, so no block is left behind in a
// closed reserve. The memory itself is handed back after the lock is dropped.
CBlockReserve::~CBlockReserve()
{
    if (!m_open)
        return;
    std::vector<void *> blocks;
    size_t size = 0;
    {
        const std::lock_guard<std::mutex> hold(gReserve.lock);
        gReserveOpen.store(false, std::memory_order_release);
        blocks.swap(gReserve.blocks);
        size = gReserve.size;
        gReserve.size = 0;
    }
    releaseBlocks(blocks, size);
}

// The argument is the total to be held, not an addition: with 3 blocks held, fill(5) allocates
// two, and fill(2) answers true at once. The count is read anew each round, so blocks released
// into the reserve meanwhile count as well.
bool CBlockReserve::fill(int64_t blocks)
{
    if (!m_open)
        return false;
    while (held() < blocks) {
        MemPtr p;
        // Calls the allocator directly, not commitBlock, which would show the memory warning on
        // failure.
        if (!gBlockAlloc(p, gReserve.size) || !p || !keepReservedBlock(p, gReserve.size))
            return false;
    }
    return true;
}

int64_t CBlockReserve::held() const
{
    if (!m_open)
        return 0;
    const std::lock_guard<std::mutex> hold(gReserve.lock);
    return int64_t(gReserve.blocks.size());
}

fptrBlockAlloc setBlockAllocator(fptrBlockAlloc alloc)
{
    // The old pointer is returned so that a caller can put it back afterwards. The pointer is not
    // atomic, so swap it only while no other thread commits blocks.
    const fptrBlockAlloc previous = gBlockAlloc;
    gBlockAlloc = alloc ? alloc : defaultBlockAlloc;
    return previous;
}

bool splitBoxAtBlocks(const sBox &box, int32_t shift, const std::function<bool(const sBox &)> &f)
{
    return splitBoxAtBlocksWith(box, shift, f);
}

bool isWholeBlockPiece(const SBlockPack &pack, const sBox &box)
{
    // Compared with the cut box, not the unit size: in an image 100 wide with blocks of 32, a
    // piece 4 wide at x = 96 spans its block's whole width.
    return box.x == pack.box.x && box.y == pack.box.y && box.w == pack.box.w && box.h == pack.box.h;
}

void boxAlignToBlocks(sBox &box, int32_t shift)
{
    const int32_t mask = (1 << shift) - 1;
    // With shift 5, x = 40 and w = 30 give x0 = 32 and w = (69 >> 5) << 5 = 64, so 32..96 covers
    // the old 40..70. The sizes need the old x and y, which is why those are overwritten last.
    // Negative positions round down too: -5 becomes -32.
    const int32_t x0 = box.x & ~mask, y0 = box.y & ~mask;
    box.w = ((box.x + box.w - x0 + mask) >> shift) << shift;
    box.h = ((box.y + box.h - y0 + mask) >> shift) << shift;
    box.x = x0;
    box.y = y0;
}

void posBlockOffset(sPos &p, int32_t shift)
{
    const int32_t mask = (1 << shift) - 1;
    // The mask also gives an offset inside the block for negative positions: with shift 5, -5
    // becomes 27.
    p.x &= mask;
    p.y &= mask;
}

// ---------------------------------------------------------------------------------------------
// Life of the block table

CBlockImage::CBlockImage(int32_t w, int32_t h, uint32_t pixelBytes, int32_t blockShift)
{
    // Must come first, because setupGeometry computes with unitSize. The table is not built here:
    // initBlock is pure virtual, and the descendant's version cannot be reached from this
    // constructor.
    initUnit(blockShift);
    setupGeometry(w, h, pixelBytes);
}

CBlockImage::~CBlockImage()
{
    // Virtual calls made from a destructor stay in this class, so the decommitBlock run here is
    // the base one, not a descendant's override.
    freeAll();
}

void CBlockImage::initUnit(int32_t blockShift)
{
    BLOCK_SHIFT = blockShift;
    BLOCK_UNIT = 1 << blockShift;
    BLOCK_UNIT_MASK = BLOCK_UNIT - 1;
    unitSize = {BLOCK_UNIT, BLOCK_UNIT};
}

void CBlockImage::setupGeometry(int32_t w, int32_t h, uint32_t bytes)
{
    enable = false;
    pixelBytes = bytes;
    unitBytes = uint32_t(unitSize.x) * uint32_t(unitSize.y) * bytes;
    imageSize = {std::max(w, 0), std::max(h, 0)};
    // Rounded up so that a partly filled last block gets a record: width 100 with units of 32
    // gives 131 / 32 = 4 columns.
    repSize = {(imageSize.x + unitSize.x - 1) / unitSize.x,
               (imageSize.y + unitSize.y - 1) / unitSize.y};
    blkArray.clear();
}

bool CBlockImage::buildBlocks()
{
    // Multiplied in 64 bits, as the product of two int32_t sizes can overflow. The upper limit
    // keeps table indices and blockCount within int32_t. An empty image ends here with false and
    // so stays not enabled.
    const int64_t count = int64_t(repSize.x) * repSize.y;
    if (count <= 0 || count > INT32_MAX)
        return false;
    try {
        blkArray.resize(size_t(count));
    } catch (const std::bad_alloc &) {
        blkArray.clear();
        return false;
    }
    for (int32_t by = 0; by < repSize.y; ++by) {
        for (int32_t bx = 0; bx < repSize.x; ++bx) {
            SBlockPack &pack = blkArray[size_t(bx + by * repSize.x)];
            pack.bpos = {bx, by};
            pack.size = unitSize;
            const int32_t x = bx * unitSize.x, y = by * unitSize.y;
            // In an image 100 wide, the fourth block starts at 96 and gets a box 4 wide. Its
            // memory is still a full unit, so every block has the same byte length.
            pack.box = {x, y, std::min(unitSize.x, imageSize.x - x),
                        std::min(unitSize.y, imageSize.y - y)};
            pack.vLength = unitBytes;
            if (!initBlock(pack))
                return false;
        }
    }
    return true;
}

bool CBlockImage::Resize(int32_t w, int32_t h)
{
    // Comes before the new geometry, since the old blocks are handed back by the old unitBytes.
    // pixelBytes survives freeAll and is used again.
    freeAll();
    setupGeometry(w, h, pixelBytes);
    enable = buildBlocks();
    return enable;
}

void CBlockImage::freeAll()
{
    freeBlocks();
    imageSize = {0, 0};
    repSize = {0, 0};
    enable = false;
}

void BlockViewDelete::operator()(CDibCore *view) const noexcept
{
    // A view in the store is only a part of a larger allocation, so its destructor runs but its
    // memory stays until viewStore is reset.
    if (inStore)
        view->~CDibCore();
    else
        delete view;
}

void CBlockImage::ViewStoreFree::operator()(void *p) const noexcept
{
    // Whatever fills viewStore must therefore take its memory from malloc or its relatives.
    std::free(p);
}

void CBlockImage::freeBlocks()
{
    // The views go with their blocks, so the memory is handed back in one batch without them.
    std::vector<void *> memory;
    try {
        // If this fails the capacity stays 0, the test in the loop never passes, and decommitBlock
        // releases each block singly. Freeing thus works even when memory has run out.
        memory.reserve(blkArray.size());
    } catch (const std::bad_alloc &) {
    }
    for (SBlockPack &pack : blkArray) {
        // Staying within the reserved capacity means push_back never reallocates and cannot throw
        // once vAddr has given up its pointer.
        if (pack.commit && memory.size() < memory.capacity()) {
            memory.push_back(pack.vAddr.release());
            pack.commit = false;
        }
        // Called for every block, including those whose memory was just taken; with commit already
        // false, the base version does nothing for them.
        decommitBlock(pack);
        pack.obj.reset();
    }
    if (!keepReservedBlocks(memory, unitBytes))
        releaseBlocks(memory, unitBytes);
    blkArray.clear();
    blkArray.shrink_to_fit();
    // Only after the table is cleared, since views in the store were destroyed in place just
    // before and needed its memory until then.
    viewStore.reset();
    viewStoreCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Commit and release

bool CBlockImage::commitBlock(SBlockPack &pack)
{
    if (pack.commit)
        return true;
    // An allocator that answers true but leaves vAddr empty counts as a failure, so commit is
    // never true without memory.
    pack.commit =
        (takeReservedBlock(pack.vAddr, pack.vLength) || gBlockAlloc(pack.vAddr, pack.vLength)) &&
        pack.vAddr;
    if (!pack.commit) {
        pack.vAddr.reset();
        showMemoryWarning(literalText(kBlockCommitFailedMessage));
    }
    return pack.commit;
}

bool CBlockImage::decommitBlock(SBlockPack &pack)
{
    // Releasing memory cannot fail here (the platform allocator does not report it), so the
    // warning about a damaged heap has no path to be shown.
    if (pack.commit) {
        pack.commit = false;
        releaseBlockMemory(pack.vAddr, pack.vLength);
    }
    return true;
}

SBlockPack *CBlockImage::seekBlockBP(int32_t x, int32_t y, bool need)
{
    if (!ptInSize(x, y, repSize.x, repSize.y) || blkArray.empty())
        return nullptr;
    // Row by row: in a grid 4 columns wide, column 2 of row 1 is index 6.
    SBlockPack &pack = blkArray[size_t(x + y * repSize.x)];
    // The result is not passed on, so a caller that asked for memory must check pack.commit before
    // writing.
    if (need)
        commitBlock(pack);
    return &pack;
}

const SBlockPack *CBlockImage::seekBlockBP(int32_t x, int32_t y) const
{
    if (!ptInSize(x, y, repSize.x, repSize.y) || blkArray.empty())
        return nullptr;
    return &blkArray[size_t(x + y * repSize.x)];
}

uint32_t CBlockImage::getImageDataBytes() const
{
    uint32_t n = 0;
    for (const SBlockPack &pack : blkArray)
        n += pack.commit ? 1 : 0;
    // Blocks cut by the image edge count in full, as their memory is a whole unit.
    return n * unitBytes;
}

sRect CBlockImage::getValidateBlock() const
{
    // Starts inside out, so that the first committed block replaces all four sides. The right and
    // bottom sides are exclusive: blocks (1, 2) and (3, 2) give (1, 2, 4, 3).
    sRect r{repSize.x, repSize.y, 0, 0};
    for (const SBlockPack &pack : blkArray) {
        if (!pack.commit)
            continue;
        r.x0 = std::min(r.x0, pack.bpos.x);
        r.y0 = std::min(r.y0, pack.bpos.y);
        r.x1 = std::max(r.x1, pack.bpos.x + 1);
        r.y1 = std::max(r.y1, pack.bpos.y + 1);
    }
    return r;
}

bool CBlockImage::clipping(sRect &r) const
{
    return rectClipToSize(r, imageSize);
}

bool CBlockImage::clipping(sBox &box) const
{
    return boxClipToSize(box, imageSize);
}

// ---------------------------------------------------------------------------------------------
// Walkers

bool CBlockImage::filterArea(sBox &box, const fptrBlkFlt &fnFlt)
{
    if (!isEnable() || !clipping(box))
        return false;
    return splitBoxAtBlocks(box, BLOCK_SHIFT, fnFlt);
}

bool CBlockImage::effectAreaTo(const CDibCore &dst, sPos dstPos, sBox srcBox,
                               const fptrBlkEfctTo &fnEffectTo) const
{
    if (!isEnable() || !clipBlt(dst.FPSZ(), imageSize, dstPos, srcBox))
        return false;
    // Taken after clipBlt, which may move both positions. With dstPos.x = 10 and srcBox.x = 40, dx
    // is -30, and a piece at x = 64 lands at 34.
    const int32_t dx = dstPos.x - srcBox.x, dy = dstPos.y - srcBox.y;
    return splitBoxAtBlocks(srcBox, BLOCK_SHIFT, [&](const sBox &piece) {
        return fnEffectTo(sPos{piece.x + dx, piece.y + dy}, piece);
    });
}

bool CBlockImage::effectAreaToParallel(const CDibCore &dst, sPos dstPos, sBox srcBox,
                                       const fptrBlkEfctTo &fnEffectTo) const
{
    if (!isEnable() || !clipBlt(dst.FPSZ(), imageSize, dstPos, srcBox))
        return false;
    const int32_t dx = dstPos.x - srcBox.x, dy = dstPos.y - srcBox.y;
    const int32_t unit = 1 << BLOCK_SHIFT, y1 = srcBox.y + srcBox.h;
    // Band b covers the source rows of block row firstBand + b that lie in the box.
    const int32_t firstBand = srcBox.y >> BLOCK_SHIFT;
    // y1 is exclusive, hence the y1 - 1. With 32-pixel blocks, y = 40 and h = 60 touch block rows
    // 1 to 3, so there are 3 bands: rows 40..64, 64..96 and 96..100.
    const int32_t bands = ((y1 - 1) >> BLOCK_SHIFT) - firstBand + 1;
    // Several threads may write it, but only ever false, so the order of the writes does not
    // matter.
    std::atomic<bool> ok = true;
    // Bands enough for a piece worth a thread: a stroke's narrow box was cut into a piece per
    // band, and every layer of the picture woke every thread for a few thousand pixels.
    const int32_t grain = std::max((rowGrain(srcBox.w, unit) + unit - 1) / unit, 1);
    // The callable refers to locals of this method, and ok is read right after, so this depends on
    // parallelRanges returning only when all ranges are done.
    parallelRanges(bands, grain, [&](int32_t begin, int32_t end) {
        for (int32_t b = begin; b < end; ++b) {
            const int32_t top = std::max(srcBox.y, (firstBand + b) * unit);
            const int32_t bottom = std::min(y1, (firstBand + b + 1) * unit);
            const sBox band{srcBox.x, top, srcBox.w, bottom - top};
            // A false answer ends the walk of its own band; the other bands still run.
            if (!splitBoxAtBlocks(band, BLOCK_SHIFT, [&](const sBox &piece) {
                    return fnEffectTo(sPos{piece.x + dx, piece.y + dy}, piece);
                }))
                ok = false;
        }
    });
    return ok;
}

bool CBlockImage::effectAreaFrom(const CDibCore &src, sPos dstPos, sBox srcBox,
                                 const fptrBlkEfctFrom &fnEffectFrom)
{
    if (!isEnable() || !clipBlt(imageSize, src.FPSZ(), dstPos, srcBox))
        return false;
    // The offset runs the other way here, from destination to source, because the pieces are cut
    // in destination coordinates. Their source boxes may therefore start anywhere in src.
    const int32_t dx = srcBox.x - dstPos.x, dy = srcBox.y - dstPos.y;
    const sBox dstBox{dstPos.x, dstPos.y, srcBox.w, srcBox.h};
    return splitBoxAtBlocks(dstBox, BLOCK_SHIFT, [&](const sBox &piece) {
        return fnEffectFrom(piece.pos(), sBox{piece.x + dx, piece.y + dy, piece.w, piece.h});
    });
}

bool CBlockImage::effectArea(const CBlockImage &src, sPos dstPos, sBox srcBox,
                             const fptrBlkEfct &fnEffect)
{
    // The first cut finds the source's borders with this image's BLOCK_SHIFT, so the two shifts
    // must be equal.
    if (!isEnable() || !src.isEnable() || src.BLOCK_SHIFT != BLOCK_SHIFT ||
        !clipBlt(imageSize, src.imageSize, dstPos, srcBox))
        return false;
    const int32_t dx = dstPos.x - srcBox.x, dy = dstPos.y - srcBox.y;
    return splitBoxAtBlocks(srcBox, BLOCK_SHIFT, [&](const sBox &srcPiece) {
        // The same piece at its destination, cut again at this image's borders.
        const sBox dstPiece{srcPiece.x + dx, srcPiece.y + dy, srcPiece.w, srcPiece.h};
        // With blocks of 32 and dx = 10, source columns 0..32 land on 10..42 and are cut at 32,
        // giving source pieces 0..22 and 22..32. If both offsets are multiples of the block size,
        // this cut leaves the piece whole.
        return splitBoxAtBlocks(dstPiece, BLOCK_SHIFT, [&](const sBox &piece) {
            return fnEffect(piece.pos(), sBox{piece.x - dx, piece.y - dy, piece.w, piece.h});
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Block copies

bool CBlockImage::copyBlock(SBlockPack &dst, const SBlockPack &src)
{
    if (src.commit) {
        // The lengths must match, as the copy below takes src.vLength bytes into dst's memory.
        if (dst.vLength != src.vLength || !commitBlock(dst))
            return false;
        std::memcpy(dst.vAddr.get(), src.vAddr.get(), src.vLength);
    } else {
        decommitBlock(dst);
    }
    // Copied for committed blocks too, so the stored colour is the same on both sides if dst is
    // released later.
    dst.bgCol = src.bgCol;
    return true;
}

bool CBlockImage::simpleCopy(const CBlockImage &src)
{
    if (!isEnable() || !src.isEnable() || src.unitBytes != unitBytes ||
        src.BLOCK_SHIFT != BLOCK_SHIFT)
        return false;
    // Blocks of this image outside the shared part of the grid keep what they hold. A failure
    // part-way leaves the blocks copied so far in place.
    const int32_t cols = std::min(repSize.x, src.repSize.x);
    const int32_t rows = std::min(repSize.y, src.repSize.y);
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < cols; ++i)
            if (!copyBlock(*seekBlockBP(i, j, false), *src.seekBlockBP(i, j)))
                return false;
    return true;
}

bool CBlockImage::simpleCopy(const CBlockImage &src, sPos dpos, sBox box)
{
    if (!isEnable() || !src.isEnable() || src.unitBytes != unitBytes ||
        src.BLOCK_SHIFT != BLOCK_SHIFT || !clipBlt(imageSize, src.imageSize, dpos, box))
        return false;
    // The counts come from the widened box: with 32-pixel blocks, x = 40 and w = 30 copy two
    // columns, starting at block 1.
    boxAlignToBlocks(box, BLOCK_SHIFT);
    const int32_t cols = box.w >> BLOCK_SHIFT, rows = box.h >> BLOCK_SHIFT;
    const int32_t sbx = box.x >> BLOCK_SHIFT, sby = box.y >> BLOCK_SHIFT;
    const int32_t dbx = dpos.x >> BLOCK_SHIFT, dby = dpos.y >> BLOCK_SHIFT;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < cols; ++i) {
            SBlockPack *d = seekBlockBP(dbx + i, dby + j, false);
            const SBlockPack *s = src.seekBlockBP(sbx + i, sby + j);
            // A pair with either block outside its grid is skipped and does not count as a
            // failure.
            if (d && s && !copyBlock(*d, *s))
                return false;
        }
    }
    return true;
}
