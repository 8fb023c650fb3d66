#include "core/tiles/block_pool.h"

#include "core/base/slab_memory.h"

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KAVRIN_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KAVRIN_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KAVRIN_POOL_POISON(p, n) static_cast<void>(0)
#define KAVRIN_POOL_UNPOISON(p, n) static_cast<void>(0)
#endif

#include <algorithm>
#include <array>
#include <mutex>
#include <new>

namespace {

// A quarter of a gigabyte, and never more than an eighth of the machine's memory: sixteen
// 2048 x 2048 layers, enough to carry a merge's layers over to the next merge.
size_t defaultLimit()
{
    constexpr size_t kMost = size_t(256) << 20;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMost;
    return std::min(kMost, size_t(pages) * size_t(pageSize) / 8);
}

// The pool keeps a few block sizes (the layer and mask images use one or two); a size that finds
// no class of its own is not pooled.
struct SizeClass
{
    size_t size = 0;
    std::vector<void *> free;
};

// A released block table: its memory and size.
struct Table
{
    void *p = nullptr;
    size_t size = 0;
};

struct Pool
{
    std::mutex lock;
    std::array<SizeClass, 4> classes;
    // Two tables: a layer deleted and the next one made, or an image and its copy.
    std::array<Table, 2> tables;
    size_t bytes = 0;
    size_t limit = defaultLimit();

    // The class of size; with make, an unused class is claimed for it. nullptr when none.
    SizeClass *find(size_t size, bool make)
    {
        for (SizeClass &c : classes)
            if (c.size == size)
                return &c;
        if (make)
            for (SizeClass &c : classes)
                if (c.size == 0) {
                    c.size = size;
                    return &c;
                }
        return nullptr;
    }

    // Keeps block when there is room; false when the caller must free it.
    bool keep(SizeClass &c, void *block)
    {
        if (bytes + c.size > limit)
            return false;
        try {
            c.free.push_back(block);
        } catch (...) {
            return false;
        }
        bytes += c.size;
        // A block in the pool belongs to nobody: the address checker reports a use of it as it
        // would a use of freed memory.
        KAVRIN_POOL_POISON(block, c.size);
        return true;
    }

    void freeAll()
    {
        for (SizeClass &c : classes) {
            for (void *p : c.free) {
                KAVRIN_POOL_UNPOISON(p, c.size);
                freeMem(p);
            }
            c.free.clear();
            c.free.shrink_to_fit();
            c.size = 0;
        }
        for (Table &t : tables) {
            KAVRIN_POOL_UNPOISON(t.p, t.size);
            std::free(t.p);
            t = {};
        }
        bytes = 0;
    }
};

// Made once and never destroyed: images that live until the very end of the process release
// their blocks into it. Made in place, so that an image whose first release comes while memory
// runs short (a destructor, which may not fail) finds it all the same.
Pool &pool()
{
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool *const p = new (storage) Pool;
    return *p;
}

} // namespace

bool takePooledBlock(MemPtr &p, size_t size)
{
    p.reset();
    Pool &pl = pool();
    const std::lock_guard guard(pl.lock);
    SizeClass *c = pl.find(size, false);
    if (!c || c->free.empty())
        return false;
    KAVRIN_POOL_UNPOISON(c->free.back(), size);
    p.reset(c->free.back());
    c->free.pop_back();
    pl.bytes -= size;
    return true;
}

void releaseBlock(MemPtr &p, size_t size)
{
    if (!p)
        return;
    Pool &pl = pool();
    {
        const std::lock_guard guard(pl.lock);
        if (SizeClass *c = pl.find(size, true); c && pl.keep(*c, p.get())) {
            static_cast<void>(p.release());
            return;
        }
    }
    p.reset();
}

void releaseBlocks(std::vector<void *> &blocks, size_t size)
{
    Pool &pl = pool();
    size_t kept = 0;
    {
        const std::lock_guard guard(pl.lock);
        // Kept last first, so that they are taken again in the order they were given.
        if (SizeClass *c = pl.find(size, true))
            while (kept < blocks.size() && pl.keep(*c, blocks[blocks.size() - 1 - kept]))
                ++kept;
    }
    for (size_t i = kept; i < blocks.size(); ++i)
        freeMem(blocks[blocks.size() - 1 - i]);
    blocks.clear();
}

void *takeBlockTable(size_t bytes)
{
    if (bytes >= kLargePagesFrom) {
        Pool &pl = pool();
        const std::lock_guard guard(pl.lock);
        for (Table &t : pl.tables)
            if (t.p && t.size == bytes) {
                void *p = t.p;
                KAVRIN_POOL_UNPOISON(p, bytes);
                pl.bytes -= bytes;
                t = {};
                return p;
            }
    }
    return allocMaybeLargePages(bytes);
}

void releaseBlockTable(void *p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes >= kLargePagesFrom) {
        Pool &pl = pool();
        const std::lock_guard guard(pl.lock);
        for (Table &t : pl.tables)
            if (!t.p && pl.bytes + bytes <= pl.limit) {
                t = {p, bytes};
                pl.bytes += bytes;
                KAVRIN_POOL_POISON(p, bytes);
                return;
            }
    }
    std::free(p);
}

void trimBlockPool()
{
    Pool &pl = pool();
    const std::lock_guard guard(pl.lock);
    pl.freeAll();
}

void releaseFreeMemory()
{
    trimBlockPool();
    slabReleaseEmpty();
    malloc_trim(0);
}

size_t pooledBlockBytes()
{
    Pool &pl = pool();
    const std::lock_guard guard(pl.lock);
    return pl.bytes;
}

size_t setBlockPoolLimit(size_t bytes)
{
    Pool &pl = pool();
    const std::lock_guard guard(pl.lock);
    const size_t old = pl.limit;
    pl.limit = bytes;
    if (pl.bytes > bytes)
        pl.freeAll();
    return old;
}

size_t blockPoolLimit()
{
    Pool &pl = pool();
    const std::lock_guard guard(pl.lock);
    return pl.limit;
}
