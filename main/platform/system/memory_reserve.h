// Memory held back for the moment memory runs out. The program keeps a reserve from its start;
// before it shows the warning of a shortage, the reserve is given back so that the box has room
// to be built even when the operation that ran short left the heap nearly full, and it is taken
// again once the box is gone (or at the next chance, when memory is still short then).
#pragma once

#include <cstddef>

inline constexpr size_t kDefaultMemoryReserve = size_t(16) << 20;

// Takes the reserve (size bytes, touched so that it is really the program's); true when held.
// A reserve already held is kept.
bool keepMemoryReserve(size_t size = kDefaultMemoryReserve);
// Gives the reserve back; nothing when none is held.
void releaseMemoryReserve();
bool memoryReserveHeld();

// The reserve given back for the lifetime of the object, and taken again after it when one was
// held before (a program that keeps none is left without).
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
