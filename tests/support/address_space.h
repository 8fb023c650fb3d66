// The address space of the test process, as a cap on it (ulimit -v) counts it: tests make memory
// run short by capping it a given number of bytes above what the process holds.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace kavrin::test {

// The bytes of this process's /proc/self/statm field (0: the address space it holds, 1: what of
// it is resident); a process that cannot read it ends (2).
inline size_t statmBytes(int field)
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages[2] = {0, 0};
    if (!statm || std::fscanf(statm, "%ld %ld", &pages[0], &pages[1]) != 2)
        std::_Exit(2);
    std::fclose(statm);
    return size_t(pages[field]) * size_t(sysconf(_SC_PAGESIZE));
}

// The bytes of address space this process holds.
inline size_t heldAddressSpace()
{
    return statmBytes(0);
}

// The bytes of memory this process has resident (pages the system has given it).
inline size_t residentMemory()
{
    return statmBytes(1);
}

// Caps the address space, for good, at what the process holds and room bytes more.
inline void capAddressSpace(size_t room)
{
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = rlim_t(heldAddressSpace() + room);
    setrlimit(RLIMIT_AS, &cap);
}

// Sets the soft cap only, which the process may lift again (RLIM_INFINITY).
inline void limitAddressSpace(rlim_t bytes)
{
    rlimit lim{};
    getrlimit(RLIMIT_AS, &lim);
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &lim);
}

} // namespace kavrin::test
