#include "core/base/slab_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KAVRIN_SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KAVRIN_SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KAVRIN_SLAB_POISON(p, n) static_cast<void>(0)
#define KAVRIN_SLAB_UNPOISON(p, n) static_cast<void>(0)
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t kChunk = size_t(2) << 20;
constexpr int kMinShift = 10, kMaxShift = 16;
// Empty chunks whose memory is kept, paged in, for the next blocks: a document's blocks come and
// go a few at a time while it is edited, and giving a chunk back only to fault it in again at
// the next stroke would cost more than the memory is worth. The rest goes back at once.
constexpr size_t kKeptEmpty = 8;
// The range asked for when nothing limits the address space.
constexpr size_t kMostReserved = size_t(64) << 30;
// Under a limit on the address space the range takes a quarter of what the limit leaves free,
// the rest stays the heap's; below this a range is not worth its bookkeeping and the heap serves
// every block.
constexpr size_t kLeastReserved = 16 * kChunk;

struct SChunk
{
    uint32_t size = 0;        // the block size it serves; 0 while it serves none
    uint32_t used = 0;        // blocks handed out
    uint32_t fresh = 0;       // the blocks from this index on were never handed out
    void *freed = nullptr;    // blocks given back, each holding the next one's address
    bool withRoom = false;    // listed among its size's chunks with a block to give
    bool open = false;        // readable and writable (else the reservation's PROT_NONE)
};

struct Region
{
    std::mutex lock;
    uint8_t *base = nullptr;
    size_t chunkCount = 0;
    std::vector<SChunk> chunks;                               // those claimed so far
    std::array<std::vector<uint32_t>, kMaxShift + 1> withRoom; // by the size's shift
    std::vector<uint32_t> kept;     // empty, memory held
    std::vector<uint32_t> returned; // empty, memory given back
    size_t blocksInUse = 0;
    size_t chunksOpen = 0;
};

std::atomic<uintptr_t> gBegin{0}, gEnd{0};

// The soft limit on this process's address space; false when there is none.
bool addressSpaceLimit(size_t &limit)
{
    rlimit rl{};
    if (getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return false;
    limit = size_t(rl.rlim_cur);
    return true;
}

// The address space this process holds (what the limit is counted against); 0 when it cannot be
// read. Read without the heap: the region's lock may be held, and the heap may be what is short.
size_t addressSpaceInUse()
{
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    size_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + size_t(text[i] - '0');
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

// How much to reserve: all there is to ask for with no limit, else a part of what the limit
// leaves, so that reserving never takes the room a document's other memory needs.
size_t reservationWanted()
{
    size_t limit = 0;
    if (!addressSpaceLimit(limit))
        return kMostReserved;
    const size_t inUse = addressSpaceInUse();
    if (inUse == 0 || inUse >= limit)
        return 0;
    const size_t part = std::min(kMostReserved, (limit - inUse) / 4) & ~(kChunk - 1);
    return part >= kLeastReserved + kChunk ? part - kChunk : 0;
}

// An address range with no memory behind it: PROT_NONE is charged to nobody, even on a system
// that accounts for every page it promises. Its chunks are opened one at a time as they are
// claimed. The range is cut to whole chunks; a smaller one is tried when the system refuses.
void reserve(Region &r)
{
    for (size_t bytes = reservationWanted(); bytes >= kLeastReserved; bytes /= 2) {
        bytes &= ~(kChunk - 1);
        void *m = mmap(nullptr, bytes + kChunk, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED)
            continue;
        const auto from = reinterpret_cast<uintptr_t>(m);
        const uintptr_t at = (from + kChunk - 1) & ~(kChunk - 1);
        if (at > from)
            munmap(m, at - from);
        if (const uintptr_t tail = from + bytes + kChunk - (at + bytes); tail > 0)
            munmap(reinterpret_cast<void *>(at + bytes), tail);
        r.base = reinterpret_cast<uint8_t *>(at);
        r.chunkCount = bytes / kChunk;
        // Every chunk opened in it takes huge pages, so that its first block's fault pages in
        // the whole chunk; the advice is given again per chunk (a closed one is a new mapping).
        madvise(r.base, bytes, MADV_HUGEPAGE);
        gBegin.store(at, std::memory_order_release);
        gEnd.store(at + bytes, std::memory_order_release);
        return;
    }
}

Region &region()
{
    static Region *const r = [] {
        auto *made = new Region;
        reserve(*made);
        return made;
    }();
    return *r;
}

int shiftOf(size_t size)
{
    for (int s = kMinShift; s <= kMaxShift; ++s)
        if (size == size_t(1) << s)
            return s;
    return -1;
}

uint8_t *chunkStart(const Region &r, uint32_t id)
{
    return r.base + size_t(id) * kChunk;
}

// A limit set after the range was reserved counts the whole range, claimed or not, so the system
// would let the chunks take memory far past it: a chunk is refused when the address space held,
// without the part of the range no chunk uses, would outgrow the limit with it.
bool limitLeavesRoomForChunk(const Region &r)
{
    size_t limit = 0;
    if (!addressSpaceLimit(limit))
        return true;
    const size_t inUse = addressSpaceInUse();
    const size_t unused = (r.chunkCount - r.chunksOpen) * kChunk;
    return inUse == 0 || (inUse > unused ? inUse - unused : 0) + kChunk <= limit;
}

// Makes a closed chunk usable. The system may refuse (it accounts for every page and has none
// left, or the limit above): the chunk stays closed and the claim fails.
bool openChunk(Region &r, uint32_t id)
{
    SChunk &c = r.chunks[id];
    if (c.open)
        return true;
    if (!limitLeavesRoomForChunk(r) ||
        mprotect(chunkStart(r, id), kChunk, PROT_READ | PROT_WRITE) != 0)
        return false;
    madvise(chunkStart(r, id), kChunk, MADV_HUGEPAGE);
    c.open = true;
    ++r.chunksOpen;
    return true;
}

// Gives an empty chunk's memory back and closes it: a fresh PROT_NONE mapping in its place drops
// its pages and their charge at once (PROT_NONE alone would keep the charge of pages once
// touched). Should the system refuse, the pages still go and the chunk stays open.
void closeChunk(Region &r, uint32_t id)
{
    SChunk &c = r.chunks[id];
    if (mmap(chunkStart(r, id), kChunk, PROT_NONE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED) {
        madvise(chunkStart(r, id), kChunk, MADV_DONTNEED);
        return;
    }
    if (c.open) {
        c.open = false;
        --r.chunksOpen;
    }
}

// A chunk's bookkeeping cleared for its next use; whether it is open stays as it is.
void clearChunk(SChunk &c)
{
    const bool open = c.open;
    c = SChunk{};
    c.open = open;
}

// A chunk for blocks of 2^shift bytes: a kept one, a returned one, else the next never used.
// Every list is given room for every chunk first, so that a release never has to allocate.
bool claimChunk(Region &r, int shift, uint32_t &id)
{
    try {
        const size_t most = r.chunks.size() + 1;
        for (std::vector<uint32_t> *list : {&r.kept, &r.returned, &r.withRoom[size_t(shift)]})
            if (list->capacity() < most)
                list->reserve(std::max(most * 2, size_t(16)));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!r.kept.empty()) {
        id = r.kept.back();
        r.kept.pop_back();
    } else if (!r.returned.empty()) {
        if (!openChunk(r, r.returned.back()))
            return false;
        id = r.returned.back();
        r.returned.pop_back();
    } else {
        if (r.chunks.size() >= r.chunkCount)
            return false;
        try {
            r.chunks.emplace_back();
        } catch (const std::bad_alloc &) {
            return false;
        }
        if (!openChunk(r, uint32_t(r.chunks.size() - 1))) {
            r.chunks.pop_back();
            return false;
        }
        id = uint32_t(r.chunks.size() - 1);
    }
    clearChunk(r.chunks[id]);
    r.chunks[id].size = uint32_t(1) << shift;
    // Until a block is handed out nobody may use it: the address checker sees it as freed.
    KAVRIN_SLAB_POISON(chunkStart(r, id), kChunk);
    return true;
}

void listWithRoom(Region &r, uint32_t id, int shift)
{
    SChunk &c = r.chunks[id];
    if (c.withRoom)
        return;
    r.withRoom[size_t(shift)].push_back(id);
    c.withRoom = true;
}

// A chunk whose last block came back: off its size's list, then kept or given back.
void retire(Region &r, uint32_t id, int shift)
{
    std::vector<uint32_t> &list = r.withRoom[size_t(shift)];
    const auto at = std::find(list.begin(), list.end(), id);
    if (at != list.end()) {
        *at = list.back();
        list.pop_back();
    }
    clearChunk(r.chunks[id]);
    if (r.kept.size() < kKeptEmpty) {
        r.kept.push_back(id);
        return;
    }
    closeChunk(r, id);
    r.returned.push_back(id);
}

} // namespace

bool slabAlloc(void *&p, size_t size)
{
    p = nullptr;
    const int shift = shiftOf(size);
    if (shift < 0)
        return false;
    Region &r = region();
    if (!r.base)
        return false;
    const std::lock_guard guard(r.lock);
    std::vector<uint32_t> &list = r.withRoom[size_t(shift)];
    if (list.empty()) {
        uint32_t id = 0;
        if (!claimChunk(r, shift, id))
            return false;
        listWithRoom(r, id, shift);
    }
    const uint32_t id = list.back();
    SChunk &c = r.chunks[id];
    void *block = c.freed;
    if (block) {
        KAVRIN_SLAB_UNPOISON(block, size);
        std::memcpy(&c.freed, block, sizeof(void *));
    } else {
        block = chunkStart(r, id) + size_t(c.fresh++) * size;
        KAVRIN_SLAB_UNPOISON(block, size);
    }
    ++c.used;
    ++r.blocksInUse;
    if (c.used == kChunk / size) {
        list.pop_back();
        c.withRoom = false;
    }
    p = block;
    return true;
}

bool slabOwns(const void *p)
{
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= gBegin.load(std::memory_order_acquire) && a < gEnd.load(std::memory_order_acquire);
}

void slabFree(void *p)
{
    if (!p)
        return;
    Region &r = region();
    const std::lock_guard guard(r.lock);
    const size_t offset = size_t(static_cast<uint8_t *>(p) - r.base);
    const uint32_t id = uint32_t(offset / kChunk);
    // Anything but the start of a block in use is a damaged heap: stop before the lists are.
    if (id >= r.chunks.size() || r.chunks[id].used == 0 ||
        (offset % kChunk) % r.chunks[id].size != 0)
        std::abort();
    SChunk &c = r.chunks[id];
    const int shift = shiftOf(c.size);
    std::memcpy(p, &c.freed, sizeof(void *));
    KAVRIN_SLAB_POISON(p, c.size);
    c.freed = p;
    --c.used;
    --r.blocksInUse;
    if (c.used == 0)
        retire(r, id, shift);
    else
        listWithRoom(r, id, shift);
}

void slabReleaseEmpty()
{
    // This runs when memory is short: with nothing reserved there is no chunk to give back, and
    // no region to make; the room to list the chunks given back is had first, or they stay kept.
    if (gBegin.load(std::memory_order_acquire) == 0)
        return;
    Region &r = region();
    const std::lock_guard guard(r.lock);
    try {
        r.returned.reserve(r.returned.size() + r.kept.size());
    } catch (const std::bad_alloc &) {
        return;
    }
    for (const uint32_t id : r.kept) {
        closeChunk(r, id);
        r.returned.push_back(id);
    }
    r.kept.clear();
}

SSlabStats slabStats()
{
    Region &r = region();
    const std::lock_guard guard(r.lock);
    SSlabStats s;
    s.reserved = r.base != nullptr;
    s.blocksInUse = r.blocksInUse;
    s.chunksKept = r.kept.size();
    for (const SChunk &c : r.chunks)
        s.chunksInUse += c.used > 0;
    s.reservedBytes = r.chunkCount * kChunk;
    s.openBytes = r.chunksOpen * kChunk;
    return s;
}
