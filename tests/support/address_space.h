// The address space of the test process, as a cap on it (ulimit -v) counts it: tests make memory
// run short by capping it a given number of bytes above what the process holds.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace kavrin::test {

// The bytes of address space this process holds; a process that cannot read it ends (2).
inline size_t heldAddressSpace()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
        std::_Exit(2);
    std::fclose(statm);
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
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
