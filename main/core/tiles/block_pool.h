// Block memory kept after its block is released, for the next block of the same size: images that
// come and go together (a merge's layers and its result, a stroke's work images) hand their memory
// to one another instead of going back to the system allocator, and the memory is already paged in.
// The pool holds at most blockPoolLimit() bytes; memory released beyond that goes back at once.
// Every function is safe from any thread.
#pragma once

#include "core/base/memory_ops.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Gives p (released first) a pooled block of exactly size bytes; false, p empty, when the pool has
// none. The contents are whatever the last owner left.
bool takePooledBlock(MemPtr &p, size_t size);
// Takes p's memory, size bytes, into the pool, or frees it when the pool is full; p is empty after.
void releaseBlock(MemPtr &p, size_t size);
// The same for many blocks of one size under one lock; blocks is emptied (its memory is owned).
void releaseBlocks(std::vector<void *> &blocks, size_t size);
// Frees every pooled block (memory ran short, or the program wants it back).
void trimBlockPool();
// Frees every pooled block, then hands the allocator's free memory back to the system (a
// document closed, its history discarded): freed blocks otherwise stay in the allocator's free
// lists, resident, for the process's lifetime.
void releaseFreeMemory();
// Bytes held by the pool now.
size_t pooledBlockBytes();
// The most the pool holds; 0 turns pooling off (what it holds is freed). Returns the old limit.
size_t setBlockPoolLimit(size_t bytes);
size_t blockPoolLimit();

// The block tables of released images, kept for the next image of the same size: a print-size
// layer's table is megabytes, and memory the system hands out anew is faulted in page by page on
// its first use, which took longer than the rest of making a layer. A few tables are kept (within
// the pool's limit, counted in pooledBlockBytes); trimBlockPool frees them with the blocks.
// A kept table of exactly bytes bytes, else new memory (allocMaybeLargePages); nullptr when none
// can be had.
void *takeBlockTable(size_t bytes);
// Keeps p, a table of bytes bytes from takeBlockTable, or frees it.
void releaseBlockTable(void *p, size_t bytes) noexcept;

// The standard allocator's work with takeBlockTable and releaseBlockTable: an image's table of
// blocks.
template <class T> struct BlockTableAllocator
{
    using value_type = T;
    static_assert(alignof(T) <= alignof(std::max_align_t));
    BlockTableAllocator() = default;
    template <class U> BlockTableAllocator(const BlockTableAllocator<U> &) noexcept {}
    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        void *p = takeBlockTable(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) noexcept { releaseBlockTable(p, n * sizeof(T)); }
    template <class U> bool operator==(const BlockTableAllocator<U> &) const noexcept
    {
        return true;
    }
};
