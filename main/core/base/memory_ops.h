// Raw memory helpers: allocation that reports failure instead of throwing, fills, copies, compares.
// Memory from tryGetMem is released with freeMem (or owned by a MemPtr / MemArray, which do so).
// Counts are in bytes unless said otherwise; a count of 0 or less does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Releases memory from tryGetMem (or a block from slabAlloc); the deleter of MemPtr and MemArray.
void freeMem(void *p) noexcept;
struct MemFree
{
    void operator()(void *p) const noexcept { freeMem(p); }
};
// Owning handles to memory from tryGetMem.
using MemPtr = std::unique_ptr<void, MemFree>;
template <class T> using MemArray = std::unique_ptr<T[], MemFree>;

// A buffer of size bytes (contents undefined) aligned to 2 MiB, whose whole 2 MiB pages the system
// is asked to back by large pages where it offers them on request: its first writes then fault
// 2 MiB at a time instead of 4 KiB (a fault is dear on a virtual machine). A last part page
// keeps small pages when it is under half a large page. A hint: the bytes are the same either way.
// Released with std::free; nullptr when it cannot be had.
uint8_t *allocLargePages(size_t size);
// The part of n bytes at address at that allocLargePages asks large pages for (none: size 0).
struct LargePageSpan
{
    uintptr_t from = 0;
    size_t size = 0;
};
LargePageSpan largePageSpan(uintptr_t at, size_t n);
// Sizes from which a buffer is worth taking in large pages (at worst half a large page unused).
inline constexpr size_t kLargePagesFrom = size_t(1) << 20;
// A buffer of size bytes: in large pages from kLargePagesFrom on, else from malloc; released with
// std::free either way. nullptr when it cannot be had (or for 0 bytes).
uint8_t *allocMaybeLargePages(size_t size);

// Allocates size bytes (contents undefined). False and nullptr when the memory cannot be had;
// a size of 0 gives nullptr and true (nothing to allocate).
bool tryGetMem(void *&p, size_t size);
// The same, for an owning handle (any memory it held is released first).
bool tryGetMem(MemPtr &p, size_t size);
// Typed forms: the block as T (sizes still in bytes).
template <class T> bool tryGetMem(T *&p, size_t size)
{
    void *raw = nullptr;
    const bool ok = tryGetMem(raw, size);
    p = static_cast<T *>(raw);
    return ok;
}
template <class T> bool tryGetMem(MemArray<T> &p, size_t size)
{
    p.reset();
    void *raw = nullptr;
    const bool ok = tryGetMem(raw, size);
    p.reset(static_cast<T *>(raw));
    return ok;
}

// A test hook that makes raw allocations fail: when set, it is asked before each allocation of
// tryGetMem, allocLargePages and allocMaybeLargePages, and an answer of true makes that
// allocation fail as if the system had no memory left. nullptr (the default) removes it. Answers
// the previous hook. Set it only while no other thread allocates.
using fptrAllocFailProbe = bool (*)(size_t size);
fptrAllocFailProbe setAllocFailProbe(fptrAllocFailProbe probe);

// A zero-terminated copy of a zero-terminated wide string; nullptr when out of memory.
MemArray<char16_t> wideStrDup(const char16_t *s);

// Sets count bytes to value, one at a time.
void fillBytes(void *buf, uint8_t value, int32_t count);
// Whole 32-bit words of value (in memory order, little-endian), then the remaining 0 to 3 bytes
// with the value's low byte.
void fillLong(void *buf, uint32_t value, int32_t count);
// The same result as fillLong.
void fillLongFast(void *buf, uint32_t value, int32_t count);
// fillLongFast with the byte repeated into all four bytes of the word.
void fillByteAsLong(void *buf, uint8_t value, int32_t count);
// Copies count bytes; the ranges may overlap.
void blockCopyBytes(void *dst, const void *src, int32_t count);
// Word copies, then the remaining 0 to 3 bytes. A forward copy: the ranges may overlap only when
// dst lies below src (a copy that overlaps the other way is done as if through a buffer).
void copyLong(void *dst, const void *src, int32_t count);
void copyLongFast(void *dst, const void *src, int32_t count);
// 0 when equal or count <= 0; at the first differing byte -1 when a's (unsigned) byte is lower,
// else 1.
int32_t compareBytes(const void *a, const void *b, int32_t count);
// Reverses count bytes in place.
void reverseBytes(void *buf, int32_t count);

// A value of a packed little-endian record at byte offset at, read or written whole (the program
// runs little-endian only; memcpy keeps unaligned offsets defined).
template <typename T> T getAt(const uint8_t *p, size_t at)
{
    T v;
    std::memcpy(&v, p + at, sizeof(T));
    return v;
}
template <typename T> void putAt(uint8_t *p, size_t at, T v)
{
    std::memcpy(p + at, &v, sizeof(T));
}
