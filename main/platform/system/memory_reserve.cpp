#include "platform/system/memory_reserve.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

struct SReserve
{
    std::mutex lock;
    void *memory = nullptr;
    // The size the program keeps, held or not: a reserve that could not be taken again after a
    // box (memory still short then) is taken at the next chance.
    size_t size = 0;
};

SReserve &reserve()
{
    static SReserve r;
    return r;
}

std::atomic<bool (*)()> gRelief{nullptr};

// Writes a byte of every page, so that the system gives each one to the program now. A memset of
// memory fresh from malloc does not: the compiler folds the two into calloc, which knows fresh
// pages read as zero and leaves them alone, so the reserve was address space and nothing more.
// The writes go through a volatile pointer, which no compiler may fold or leave out. Each write
// is a fault of its own: 64 MiB took 0.17 s and more of every start.
void touchEveryPage(void *memory, size_t size)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    volatile unsigned char *bytes = static_cast<unsigned char *>(memory);
    for (size_t at = 0; at < size; at += page)
        bytes[at] = 0;
}

} // namespace

bool commitPages(void *memory, size_t size, EPageCommit way)
{
    if (!memory || size == 0)
        return true;
#ifdef MADV_POPULATE_WRITE
    if (way == EPageCommit::OneCall) {
        // The whole pages the block lies on: those at its ends are the block's in part, mapped
        // like it, and the call writes nothing in them.
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t first = reinterpret_cast<uintptr_t>(memory) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size + page - 1) & ~(page - 1);
        int r = 0;
        do
            r = madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
        while (r != 0 && errno == EINTR);
        if (r == 0)
            return true;
        // A kernel before 5.14 knows no such call: the pages are written one by one. Any other
        // answer is the system's no (ENOMEM, or EFAULT where a fault would have been a SIGBUS).
        if (errno != EINVAL)
            return false;
    }
#else
    (void)way;
#endif
    touchEveryPage(memory, size);
    return true;
}

bool keepMemoryReserve(size_t size)
{
    SReserve &r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (r.memory)
        return true;
    r.size = size;
    // malloc, not new: the reserve is raw memory the program never reads, and a failure here
    // must not throw from the places that retake it after a shortage.
    void *p = std::malloc(size);
    if (!p)
        return false;
    if (!commitPages(p, size)) {
        std::free(p);
        return false;
    }
    r.memory = p;
    return true;
}

void releaseMemoryReserve()
{
    SReserve &r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    std::free(r.memory);
    r.memory = nullptr;
    r.size = 0;
}

bool memoryReserveHeld()
{
    SReserve &r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    return r.memory != nullptr;
}

void installMemoryRelief(bool (*relief)())
{
    gRelief.store(relief);
}

bool relieveMemory()
{
    bool (*relief)() = gRelief.load();
    return relief && relief();
}

CMemoryReserveLent::CMemoryReserveLent()
{
    relieveMemory();
    SReserve &r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    m_size = r.size;
    std::free(r.memory);
    r.memory = nullptr;
}

CMemoryReserveLent::~CMemoryReserveLent()
{
    if (m_size)
        keepMemoryReserve(m_size);
}

bool shareHeapArenasUnderAddressCap()
{
    rlimit cap{};
    if (getrlimit(RLIMIT_AS, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY)
        return false;
    return mallopt(M_ARENA_MAX, 2) == 1;
}
