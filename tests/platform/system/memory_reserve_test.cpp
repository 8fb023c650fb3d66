#include "platform/system/memory_reserve.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/address_sanitizer.h"
#include "support/address_space.h"

namespace {

// Under a cap on the address space, sixteen threads that each allocate a little take their
// stacks and little else: a heap arena of their own each would reserve 64 MiB of the cap apiece.
// Without a cap nothing changes. In a fresh child, whose heap has no thread arenas yet.
TEST(MemoryReserve, UnderAnAddressCapThreadsShareTheHeapsArenas)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (shareHeapArenasUnderAddressCap())
                std::_Exit(3); // no cap yet
            kavrin::test::capAddressSpace(size_t(6) << 30);
            if (!shareHeapArenasUnderAddressCap())
                std::_Exit(4);
            constexpr int kThreads = 16;
            const size_t before = kavrin::test::heldAddressSpace();
            std::atomic<int> allocated{0};
            std::atomic<bool> done{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&] {
                    void *volatile p = std::malloc(1000);
                    ++allocated;
                    while (!done)
                        std::this_thread::yield();
                    std::free(p);
                });
            while (allocated < kThreads)
                std::this_thread::yield();
            const size_t grown = kavrin::test::heldAddressSpace() - before;
            done = true;
            for (std::thread &t : threads)
                t.join();
            // Their stacks and one arena more at most, far below an arena each.
            pthread_attr_t attr;
            size_t stack = size_t(8) << 20;
            if (pthread_getattr_default_np(&attr) == 0) {
                pthread_attr_getstacksize(&attr, &stack);
                pthread_attr_destroy(&attr);
            }
            std::_Exit(grown < size_t(kThreads) * (stack + (size_t(16) << 20)) ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// The reserve is memory the program holds, resident, not address space alone: it grows the
// resident memory by its size when taken, gives that back to the system while a box is up, and
// takes it again after. Its writing was folded with its taking into calloc, which leaves fresh
// pages untouched: the 64 MiB grew the resident memory by some 72 kB.
TEST(MemoryReserve, TheReserveIsResidentAndGivenBackWhileLent)
{
    // The sanitizer's heap keeps what is freed for a while before it gives it back.
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    using kavrin::test::residentMemory;
    constexpr size_t kMiB = size_t(1) << 20, kReserve = 64 * kMiB;
    // Other threads of the test program may move the resident memory a little meanwhile.
    constexpr size_t kSlack = 4 * kMiB;
    const size_t before = residentMemory();
    ASSERT_TRUE(keepMemoryReserve(kReserve));
    const size_t held = residentMemory();
    size_t lent = 0;
    {
        const CMemoryReserveLent box;
        lent = residentMemory();
    }
    const size_t again = residentMemory();
    releaseMemoryReserve();
    const size_t released = residentMemory();
    EXPECT_GE(held, before + kReserve - kSlack);
    EXPECT_LE(lent + kReserve, held + kSlack);
    EXPECT_GE(again, lent + kReserve - kSlack);
    EXPECT_LE(released + kReserve, again + kSlack);
}

// Each way of committing a block's pages makes every one of them the program's: the one call of
// newer kernels (which the reserve takes) and the page-by-page writing of older ones, which this
// kernel may never run otherwise.
TEST(MemoryReserve, EachWayOfCommittingMakesEveryPageResident)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    using kavrin::test::residentMemory;
    constexpr size_t kMiB = size_t(1) << 20, kSize = 64 * kMiB, kSlack = 4 * kMiB;
    for (const EPageCommit way : {EPageCommit::OneCall, EPageCommit::PageByPage}) {
        SCOPED_TRACE(way == EPageCommit::OneCall ? "one call" : "page by page");
        // Not page aligned, as the heap gives it: the pages at both ends are committed too.
        void *block = std::malloc(kSize);
        ASSERT_NE(block, nullptr);
        const size_t before = residentMemory();
        EXPECT_TRUE(commitPages(block, kSize, way));
        const size_t after = residentMemory();
        std::free(block);
        EXPECT_GE(after, before + kSize - kSlack);
    }
}

// The reserve is given back around the memory box and taken again after it. When memory is
// still short then it cannot be, and it is taken again after the next box: it was lost for
// good, and every later box of the run had to find its room without it. In a child whose
// address space is capped so that the reserve fits only once the filler has gone.
TEST(MemoryReserve, AReserveThatCouldNotBeTakenAgainIsTakenAfterTheNextBox)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr size_t kMiB = size_t(1) << 20;
            if (!keepMemoryReserve(64 * kMiB))
                std::_Exit(3);
            kavrin::test::capAddressSpace(32 * kMiB);
            void *filler = nullptr;
            {
                const CMemoryReserveLent box;
                // What the box's time took and still holds when it is gone.
                filler = std::malloc(80 * kMiB);
                if (!filler)
                    std::_Exit(4);
            }
            if (memoryReserveHeld())
                std::_Exit(5); // there was room for it after all
            std::free(filler);
            {
                const CMemoryReserveLent box;
            }
            const bool held = memoryReserveHeld();
            releaseMemoryReserve();
            std::_Exit(held ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
