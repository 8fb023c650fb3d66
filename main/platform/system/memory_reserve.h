// Memory held back for the moment memory runs out. The program keeps a reserve from its start:
// memory the system has given it (every page written once, so resident), not address space alone.
// Before it shows the warning of a shortage, the reserve is given back to the system so that the
// box has room to be built even when the operation that ran short left the heap nearly full, and
// whatever ran short: a cap on the address space, a limit on what may be committed or on what may
// be resident. It is taken again once the box is gone (or at the next chance, when memory is still
// short then).
#pragma once

#include <cstddef>

// Room for the box and for the file dialog, lent while it is up so that a page can be saved once
// memory has run short: under X the dialog takes some 32 MiB (its folder-listing thread's stack,
// the font file of its list, its icons), and all of it at once.
inline constexpr size_t kDefaultMemoryReserve = size_t(64) << 20;

// Takes the reserve: size bytes from the heap (a block that large is a mapping of its own, which
// freeing gives back to the system whole), every page of it given to the program now, so that
// the resident memory of the program grows by size. True when held; false when the system has
// not the memory (the block is freed again). A reserve already held is kept.
bool keepMemoryReserve(size_t size = kDefaultMemoryReserve);
// How a block's pages are given to the program now, each one its own and writable. In one call
// where the kernel has it (madvise's MADV_POPULATE_WRITE, Linux 5.14): a tenth of the time of
// one fault per page, which every start and every memory box paid for the reserve. Page by page
// (a byte of each written) where it has not, and for the tests of that way.
enum class EPageCommit
{
    OneCall,
    PageByPage,
};
// Commits the pages of [memory, memory + size). False when the system refused them (the one
// call answers it; a page written under a shortage is the system's to deal with, as any is).
bool commitPages(void *memory, size_t size, EPageCommit way = EPageCommit::OneCall);

// Gives the reserve back for good; nothing when none is held.
void releaseMemoryReserve();
bool memoryReserveHeld();

// What the program keeps cached for speed (freed blocks pooled for the next image, empty slab
// chunks, the allocator's free lists) given back to the system once a shortage is over: a failed
// operation leaves what it had taken there, and the box, the save and whatever the person does
// next need it. The relief answers whether it had anything to give. The lower libraries' relief
// is installed at start-up; none by default.
void installMemoryRelief(bool (*relief)());
// Runs the installed relief; whether it gave anything back. Only where no allocator lock is held
// (once an operation has unwound): the relief takes the pool's and the slab's.
bool relieveMemory();

// The reserve given back (the caches with it) for the lifetime of the object, and taken again
// after it when the program keeps one, also when it could not be taken again the last time (a
// program that keeps none is left without).
class CMemoryReserveLent
{
  public:
    CMemoryReserveLent();
    ~CMemoryReserveLent();
    CMemoryReserveLent(const CMemoryReserveLent &) = delete;
    CMemoryReserveLent &operator=(const CMemoryReserveLent &) = delete;

  private:
    size_t m_size = 0;
};

// Under a cap on the address space (ulimit -v), the C heap's threads share two arenas. By
// default it gives each thread an arena of its own, up to eight a core, and each reserves 64 MiB
// of address space however little it holds: on eight cores the work threads and Qt's took half
// of a 2.5 GB cap before a page was open. The pixels live in blocks of their own, so two arenas
// cost no speed. Called at start-up, before the threads start; nothing without a cap. Answers
// whether the arenas were limited.
bool shareHeapArenasUnderAddressCap();
