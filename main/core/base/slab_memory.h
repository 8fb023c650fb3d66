// Memory for the image blocks: equal pieces of 1 KiB to 64 KiB, carved out of 2 MiB chunks of one
// reserved address range that the system is asked to back with huge pages. A page of forty layers
// commits a few hundred thousand blocks; from the heap each of them cost a page fault or two and
// a walk of the allocator's bins, from a chunk the first block's fault pages in the other 511.
// A chunk serves one block size; once none of its blocks is in use it is kept for the next
// blocks (a few of them) or its memory goes back to the system.
//
// The range holds no memory until a chunk is claimed, so that a system that accounts for every
// page it promises charges only the chunks in use; under a limit on the address space it takes a
// part of what the limit leaves (none when that is small), the rest is the heap's.
//
// A size that is not a power of two in that span, a range that is full or absent, or a chunk the
// system will not back (or that a limit on the address space set later leaves no room for)
// answers false: the caller takes the memory from the heap. freeMem tells the two apart by
// address, so whoever releases a block need not know where it came from. Every function is safe
// from any thread.
#pragma once

#include <cstddef>

// p = a block of size bytes (contents undefined); false, p nullptr, when no chunk can serve it.
bool slabAlloc(void *&p, size_t size);
// True when p lies in the reserved range (it came from slabAlloc).
bool slabOwns(const void *p);
// Takes back a block from slabAlloc.
void slabFree(void *p);
// Gives the memory of every chunk with no block in use back to the system.
void slabReleaseEmpty();

struct SSlabStats
{
    size_t blocksInUse = 0;
    size_t chunksInUse = 0;  // chunks with a block in use
    size_t chunksKept = 0;   // chunks with none, whose memory is still held
    bool reserved = false;   // the address range exists
    size_t reservedBytes = 0; // its size
    size_t openBytes = 0;     // its chunks made usable (in use or kept); the rest holds nothing
};
SSlabStats slabStats();
