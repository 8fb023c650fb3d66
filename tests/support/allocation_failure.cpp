// The global operator new and delete of the test program, and malloc, calloc and realloc under
// them, replaced so that a test can make an allocation fail: Qt's own allocations (strings,
// lists, images, the boxes) fail as they do in the program. And the block allocator and raw
// allocation probe that count with them.
#include "support/allocation_failure.h"
#include "support/address_sanitizer.h"

#include "core/base/memory_ops.h"
#include "core/tiles/block_image.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#if defined(KAVRIN_ADDRESS_SANITIZER)
// The C heap's entries run before the sanitizer has mapped its shadow memory (its own start-up
// allocates): they and what they call on that path are left uninstrumented.
#define KAVRIN_BEFORE_SANITIZER __attribute__((no_sanitize_address))
// Until the program's own start, the sanitizer's heap serves every call uncounted: nothing
// instrumented may run before the sanitizer is ready, and nothing is armed before then.
namespace {
bool gProgramStarted = false;
__attribute__((constructor)) void markProgramStarted()
{
    gProgramStarted = true;
}
} // namespace
#define KAVRIN_BEFORE_START(call)                                                                  \
    if (!gProgramStarted)                                                                          \
        return call;
extern "C" {
void *__interceptor_malloc(size_t);
void *__interceptor_calloc(size_t, size_t);
void *__interceptor_realloc(void *, size_t);
void __interceptor_free(void *);
}
#else
#define KAVRIN_BEFORE_SANITIZER
#define KAVRIN_BEFORE_START(call)
#endif

namespace {

using allocation_failure::eFailMode;

std::atomic<bool> gArmed{false};
std::atomic<int64_t> gCount{0};
std::atomic<int64_t> gFailAt{0};
std::atomic<bool> gFromThenOn{false};
std::atomic<int64_t> gInjected{0};

fptrBlockAlloc gPreviousBlockAlloc = nullptr;
fptrAllocFailProbe gPreviousProbe = nullptr;

// Set while the block allocator hands on to the one it replaced: that one's own heap or raw
// allocations are part of the block allocation already counted.
thread_local bool tlInsideBlockAlloc = false;
thread_local bool tlCHeapHeld = false;
thread_local int tlUncounted = 0;
// Set while a failure's stack is printed: the first walk of the stack loads what it needs from
// the heap, uncounted.
thread_local bool tlTracing = false;

// Counts one allocation; true when it is to fail.
KAVRIN_BEFORE_SANITIZER bool countAndFail()
{
    if (!gArmed.load(std::memory_order_relaxed) || tlInsideBlockAlloc || tlUncounted > 0 ||
        tlTracing)
        return false;
    const int64_t n = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
    const int64_t at = gFailAt.load(std::memory_order_relaxed);
    if (at <= 0 || n < at || (n > at && !gFromThenOn.load(std::memory_order_relaxed)))
        return false;
    gInjected.fetch_add(1, std::memory_order_relaxed);
    // KAVRIN_SWEEP_BACKTRACE=1 prints where each failure was made (to find what did not cope).
    static const bool trace = std::getenv("KAVRIN_SWEEP_BACKTRACE") != nullptr;
    if (trace) {
        tlTracing = true;
        void *frames[40];
        const int depth = backtrace(frames, 40);
        static const char line[] = "---- allocation failure made at:\n";
        (void)!write(2, line, sizeof line - 1);
        backtrace_symbols_fd(frames, depth, 2);
        tlTracing = false;
    }
    return true;
}

bool countingBlockAlloc(MemPtr &p, size_t size)
{
    if (countAndFail())
        return false;
    tlInsideBlockAlloc = true;
    const bool ok = gPreviousBlockAlloc(p, size);
    tlInsideBlockAlloc = false;
    return ok;
}

bool countingProbe(size_t)
{
    return countAndFail();
}

// ---- the C heap under the replaced malloc, calloc and realloc: the next definitions along the
// link order (the C library's, or a sanitizer's). Looking them up may itself allocate; those few
// early allocations come from a small arena of the program's own and are never freed.

using MallocFn = void *(*)(size_t);
using CallocFn = void *(*)(size_t, size_t);
using ReallocFn = void *(*)(void *, size_t);
using FreeFn = void (*)(void *);

MallocFn gRealMalloc = nullptr;
CallocFn gRealCalloc = nullptr;
ReallocFn gRealRealloc = nullptr;
FreeFn gRealFree = nullptr;

alignas(std::max_align_t) char gEarlyArena[64 * 1024];
std::atomic<size_t> gEarlyUsed{0};
thread_local bool tlResolving = false;

KAVRIN_BEFORE_SANITIZER void *earlyAlloc(size_t size)
{
    const size_t a = alignof(std::max_align_t);
    const size_t n = (std::max<size_t>(size, 1) + a - 1) / a * a;
    const size_t at = gEarlyUsed.fetch_add(n);
    if (at + n > sizeof gEarlyArena)
        return nullptr;
    return gEarlyArena + at; // static storage: already zero
}

KAVRIN_BEFORE_SANITIZER bool isEarly(const void *p)
{
    return p >= gEarlyArena && p < gEarlyArena + sizeof gEarlyArena;
}

// False while the lookup itself runs (its allocations go to the arena).
KAVRIN_BEFORE_SANITIZER bool resolveHeap()
{
    if (gRealFree)
        return true;
    if (tlResolving)
        return false;
    tlResolving = true;
#if defined(KAVRIN_ADDRESS_SANITIZER)
    // The sanitizer's heap by its own names: it looks its functions up as it starts, before
    // anything else, and a lookup made from inside one of those ends the program.
    gRealMalloc = &__interceptor_malloc;
    gRealCalloc = &__interceptor_calloc;
    gRealRealloc = &__interceptor_realloc;
    gRealFree = &__interceptor_free;
#else
    gRealMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
    gRealCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
    gRealRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
    gRealFree = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
#endif
    tlResolving = false;
    if (!gRealMalloc || !gRealCalloc || !gRealRealloc || !gRealFree)
        std::abort();
    return true;
}

// Uncounted heap memory (what operator new takes once it has counted).
void *rawMalloc(size_t size)
{
    return resolveHeap() ? gRealMalloc(size) : earlyAlloc(size);
}

// Heap memory; nullptr with injected set when the count says this allocation fails.
void *allocate(size_t size, bool &injected)
{
    injected = countAndFail();
    return injected ? nullptr : rawMalloc(size ? size : 1);
}

void *allocateAligned(size_t size, std::align_val_t align, bool &injected)
{
    injected = countAndFail();
    if (injected)
        return nullptr;
    const size_t a = std::max(size_t(align), sizeof(void *));
    const size_t rounded = (std::max<size_t>(size, 1) + a - 1) / a * a;
    return std::aligned_alloc(a, rounded);
}

// As the standard operator new: the new handler is asked while the system has no memory; an
// injected failure throws at once.
template <class F> void *allocateOrThrow(F &&alloc)
{
    for (;;) {
        bool injected = false;
        if (void *p = alloc(injected))
            return p;
        std::new_handler h = std::get_new_handler();
        if (injected || !h)
            throw std::bad_alloc();
        h();
    }
}

} // namespace

namespace allocation_failure {

void arm(int64_t n, eFailMode mode)
{
    if (gArmed.exchange(false)) {
        setBlockAllocator(gPreviousBlockAlloc);
        setAllocFailProbe(gPreviousProbe);
    }
    gCount.store(0);
    gInjected.store(0);
    gFailAt.store(n);
    gFromThenOn.store(mode == eFailMode::fromThenOn);
    gPreviousBlockAlloc = setBlockAllocator(&countingBlockAlloc);
    gPreviousProbe = setAllocFailProbe(&countingProbe);
    gArmed.store(true);
}

SArmedRun disarm()
{
    if (gArmed.exchange(false)) {
        setBlockAllocator(gPreviousBlockAlloc);
        setAllocFailProbe(gPreviousProbe);
    }
    return {gCount.load(), gInjected.load()};
}

bool isArmed()
{
    return gArmed.load();
}

void holdCHeap(bool hold)
{
    tlCHeapHeld = hold;
}

ScopedUncounted::ScopedUncounted()
{
    ++tlUncounted;
}

ScopedUncounted::~ScopedUncounted()
{
    --tlUncounted;
}

} // namespace allocation_failure

// ---- the replaced operators

void *operator new(size_t size)
{
    return allocateOrThrow([size](bool &injected) { return allocate(size, injected); });
}

void *operator new[](size_t size)
{
    return allocateOrThrow([size](bool &injected) { return allocate(size, injected); });
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    bool injected = false;
    return allocate(size, injected);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    bool injected = false;
    return allocate(size, injected);
}

void *operator new(size_t size, std::align_val_t align)
{
    return allocateOrThrow([=](bool &injected) { return allocateAligned(size, align, injected); });
}

void *operator new[](size_t size, std::align_val_t align)
{
    return allocateOrThrow([=](bool &injected) { return allocateAligned(size, align, injected); });
}

void *operator new(size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    bool injected = false;
    return allocateAligned(size, align, injected);
}

void *operator new[](size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    bool injected = false;
    return allocateAligned(size, align, injected);
}

void operator delete(void *p) noexcept
{
    free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}

// ---- the replaced C heap

extern "C" {

KAVRIN_BEFORE_SANITIZER void *malloc(size_t size)
{
    KAVRIN_BEFORE_START(__interceptor_malloc(size))
    if (!resolveHeap())
        return earlyAlloc(size);
    if (!tlCHeapHeld && countAndFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return gRealMalloc(size);
}

KAVRIN_BEFORE_SANITIZER void *calloc(size_t count, size_t size)
{
    KAVRIN_BEFORE_START(__interceptor_calloc(count, size))
    if (!resolveHeap())
        return count && size > sizeof gEarlyArena / count ? nullptr : earlyAlloc(count * size);
    if (!tlCHeapHeld && countAndFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return gRealCalloc(count, size);
}

KAVRIN_BEFORE_SANITIZER void *realloc(void *p, size_t size)
{
    KAVRIN_BEFORE_START(__interceptor_realloc(p, size))
    if (isEarly(p)) {
        // Arena memory moves to the heap; its old size is unknown, so as much as fits is copied.
        void *q = malloc(size);
        if (q)
            std::memcpy(q, p, std::min<size_t>(size, size_t(gEarlyArena + sizeof gEarlyArena -
                                                             static_cast<char *>(p))));
        return q;
    }
    if (!resolveHeap())
        return earlyAlloc(size);
    // realloc(p, 0) frees.
    if (size != 0 && !tlCHeapHeld && countAndFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return gRealRealloc(p, size);
}

KAVRIN_BEFORE_SANITIZER void free(void *p)
{
    KAVRIN_BEFORE_START(__interceptor_free(p))
    if (!p || isEarly(p))
        return;
    if (resolveHeap())
        gRealFree(p);
}

} // extern "C"
