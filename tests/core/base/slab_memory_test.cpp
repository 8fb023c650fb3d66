#include "core/base/memory_ops.h"
#include "core/base/slab_memory.h"
#include "support/address_sanitizer.h"
#include "support/allocation_failure.h"
#include "support/address_space.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kChunk = size_t(2) << 20;

// Every byte of a block holds its number, so that two blocks that overlap show it.
void stamp(void *p, size_t size, uint32_t n)
{
    std::vector<uint32_t> words(size / 4, n);
    std::memcpy(p, words.data(), size);
}

bool stamped(const void *p, size_t size, uint32_t n)
{
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), p, size);
    for (const uint32_t w : words)
        if (w != n)
            return false;
    return true;
}

// Pages of [p, p + bytes) the system holds in memory.
size_t residentPages(const void *p, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(const_cast<void *>(p), bytes, in.data()) != 0)
        return 0;
    size_t n = 0;
    for (const unsigned char c : in)
        n += c & 1;
    return n;
}

using kavrin::test::limitAddressSpace;
using kavrin::test::heldAddressSpace;

// Whether the mapping that holds p is advised to take huge pages (its "hg" flag).
bool adviseHugePages(const void *p)
{
    const auto at = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2)
            inside = at >= from && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.find(" hg") != std::string::npos;
    }
    return false;
}

// Ends a child process: 0 when wrong is empty, else 1 with wrong on stderr.
[[noreturn]] void endChild(const std::string &wrong)
{
    if (!wrong.empty())
        std::fprintf(stderr, "%s\n", wrong.c_str());
    std::fflush(stderr);
    std::_Exit(wrong.empty() ? 0 : 1);
}

constexpr size_t kMiB = size_t(1) << 20;

} // namespace

TEST(SlabMemory, HandsOutWholeBlocksOfTheServedSizesAndTakesThemBack)
{
    if (!slabStats().reserved)
        GTEST_SKIP() << "the system gave no address range";
    const size_t before = slabStats().blocksInUse;
    // More blocks than one chunk holds, of three sizes at once.
    for (const size_t size : {size_t(1024), size_t(4096), size_t(65536)}) {
        std::vector<void *> blocks;
        const size_t count = kChunk / size + 7;
        for (size_t i = 0; i < count; ++i) {
            void *p = nullptr;
            ASSERT_TRUE(slabAlloc(p, size)) << size;
            ASSERT_TRUE(slabOwns(p));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % size, 0u);
            stamp(p, size, uint32_t(i));
            blocks.push_back(p);
        }
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(stamped(blocks[i], size, uint32_t(i))) << size << " block " << i;
        EXPECT_EQ(slabStats().blocksInUse, before + count);
        // Half back, then as many again: the freed ones are handed out before fresh ones.
        for (size_t i = 0; i < count; i += 2)
            freeMem(blocks[i]);
        for (size_t i = 0; i < count; i += 2) {
            ASSERT_TRUE(slabAlloc(blocks[i], size));
            stamp(blocks[i], size, uint32_t(i));
        }
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(stamped(blocks[i], size, uint32_t(i))) << size << " block " << i;
        for (void *p : blocks)
            freeMem(p);
        EXPECT_EQ(slabStats().blocksInUse, before);
    }
}

TEST(SlabMemory, OtherSizesAreLeftToTheHeap)
{
    for (const size_t size : {size_t(0), size_t(512), size_t(1000), size_t(4097), size_t(3 << 10),
                              size_t(128) << 10}) {
        void *p = &p;
        EXPECT_FALSE(slabAlloc(p, size)) << size;
        EXPECT_EQ(p, nullptr);
    }
    // Heap memory released through freeMem goes to the heap (the address checker and the heap
    // would both object otherwise).
    void *heap = nullptr;
    ASSERT_TRUE(tryGetMem(heap, 4096));
    EXPECT_FALSE(slabOwns(heap));
    freeMem(heap);
    freeMem(nullptr);
}

TEST(SlabMemory, EmptyChunksGoBackToTheSystem)
{
    if (!slabStats().reserved)
        GTEST_SKIP() << "the system gave no address range";
    slabReleaseEmpty();
    // Twenty chunks' worth, each block written so that its pages are held.
    constexpr size_t kPerChunk = kChunk / 4096;
    std::vector<void *> blocks;
    for (size_t i = 0; i < 20 * kPerChunk; ++i) {
        void *p = nullptr;
        ASSERT_TRUE(slabAlloc(p, 4096));
        stamp(p, 4096, uint32_t(i));
        blocks.push_back(p);
    }
    // Blocks that others hold (a block pool's, those of images still alive) may share a chunk
    // with the first or the last of these and keep it: only the chunks that hold these blocks
    // alone are looked at.
    std::map<const void *, size_t> perChunk;
    for (const void *p : blocks)
        ++perChunk[reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(p) & ~(kChunk - 1))];
    std::vector<const void *> own;
    for (const auto &[chunk, count] : perChunk)
        if (count == kPerChunk)
            own.push_back(chunk);
    ASSERT_GE(own.size(), 10u);
    for (const void *chunk : own)
        ASSERT_GT(residentPages(chunk, kChunk), 0u);
    for (void *p : blocks)
        freeMem(p);
    // A few are kept for the next blocks, the rest went back as they emptied.
    EXPECT_LE(slabStats().chunksKept, 8u);
    slabReleaseEmpty();
    EXPECT_EQ(slabStats().chunksKept, 0u);
    for (size_t i = 0; i < own.size(); ++i)
        EXPECT_EQ(residentPages(own[i], kChunk), 0u) << "chunk " << i;
}

// Giving back the empty chunks is what a shortage asks for: it takes no memory, before the
// region was ever made (in a process of its own, where it is not yet) and with chunks kept whose
// ids have no room to be listed.
TEST(SlabMemory, GivingBackEmptyChunksTakesNoMemory)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using allocation_failure::eFailMode;
    EXPECT_EXIT(
        {
            allocation_failure::arm(1, eFailMode::fromThenOn);
            slabReleaseEmpty();
            allocation_failure::disarm();
            std::vector<void *> blocks;
            for (size_t i = 0; i < 3 * kChunk / 4096; ++i)
                if (void *p = nullptr; slabAlloc(p, 4096))
                    blocks.push_back(p);
            for (void *p : blocks)
                freeMem(p);
            const size_t kept = slabStats().chunksKept;
            allocation_failure::arm(1, eFailMode::fromThenOn);
            slabReleaseEmpty();
            allocation_failure::disarm();
            endChild(blocks.empty() || kept > 0 ? "" : "no chunk was kept");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SlabMemory, ThreadsShareTheChunksWithoutLosingABlock)
{
    if (!slabStats().reserved)
        GTEST_SKIP() << "the system gave no address range";
    const size_t before = slabStats().blocksInUse;
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            std::mt19937 rng{uint32_t(t)};
            std::vector<std::pair<void *, uint32_t>> mine;
            for (uint32_t i = 0; i < 4000; ++i) {
                if (!mine.empty() && rng() % 3 == 0) {
                    const size_t k = rng() % mine.size();
                    failures[size_t(t)] += !stamped(mine[k].first, 1024, mine[k].second);
                    freeMem(mine[k].first);
                    mine[k] = mine.back();
                    mine.pop_back();
                    continue;
                }
                void *p = nullptr;
                if (!slabAlloc(p, 1024)) {
                    ++failures[size_t(t)];
                    continue;
                }
                const uint32_t tag = uint32_t(t) << 24 | i;
                stamp(p, 1024, tag);
                mine.emplace_back(p, tag);
            }
            for (const auto &[p, tag] : mine) {
                failures[size_t(t)] += !stamped(p, 1024, tag);
                freeMem(p);
            }
        });
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(slabStats().blocksInUse, before);
}

// A person's limit on the address space, in force before the first block: the range fits inside
// it and leaves most of it to the heap, and a limit too small for a range leaves every block to
// the heap. Each case runs in a fresh process, so that no range exists before its limit.
TEST(SlabMemory, ALimitInForceFirstLeavesMostOfItToTheHeap)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char *name;
        size_t room; // what the limit leaves free
        bool slab;   // blocks come from the slab
    };
    const Case cases[] = {
        {"too small for a range", 16 * kMiB, false},
        {"half a gigabyte", 512 * kMiB, true},
        {"more than a few gigabytes", size_t(6) << 30, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                limitAddressSpace(rlim_t(heldAddressSpace() + c.room));
                void *block = nullptr;
                const bool fromSlab = slabAlloc(block, 65536);
                // Half the room in one piece, never touched: no memory behind it.
                void *heap = std::malloc(c.room / 2);
                std::string wrong;
                if (fromSlab != c.slab)
                    wrong += fromSlab ? "the slab served a block; " : "the slab served none; ";
                if (!heap)
                    wrong += "the heap could not have half the room";
                endChild(wrong);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A limit set after the range was reserved counts all of it, claimed or not: the chunks stop when
// what the process holds outside the unclaimed range reaches the limit, and claims go on once the
// limit is lifted.
TEST(SlabMemory, ALimitSetLaterStopsTheChunks)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    if (!slabStats().reserved)
        GTEST_SKIP() << "the system gave no address range";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void *first = nullptr;
            if (!slabAlloc(first, 65536))
                endChild("no first block");
            constexpr size_t kRoom = 64 * kMiB;
            constexpr size_t kMost = 1024 * kMiB;
            std::vector<void *> blocks;
            blocks.reserve(kMost / 65536);
            const SSlabStats s = slabStats();
            limitAddressSpace(rlim_t(heldAddressSpace() - (s.reservedBytes - s.openBytes) + kRoom));
            // Never written: the blocks cost no memory, whatever the slab hands out.
            for (void *p = nullptr; blocks.size() < kMost / 65536 && slabAlloc(p, 65536);)
                blocks.push_back(p);
            const size_t taken = blocks.size() * 65536;
            limitAddressSpace(RLIM_INFINITY);
            void *after = nullptr;
            const bool again = slabAlloc(after, 65536);
            std::string wrong;
            if (taken < kRoom / 2 || taken > kRoom + 2 * kMiB)
                wrong += std::to_string(taken / kMiB) + " MiB taken under a limit leaving " +
                         std::to_string(kRoom / kMiB) + "; ";
            if (!again)
                wrong += "no block once the limit was lifted";
            endChild(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

// Chunks claimed again after their memory went back keep the huge-page advice, so that their
// first block's fault still pages in the whole chunk.
TEST(SlabMemory, ChunksTakeHugePagesEachTimeTheyAreClaimed)
{
    if (!slabStats().reserved)
        GTEST_SKIP() << "the system gave no address range";
    if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_SKIP() << "the system has no huge pages";
    constexpr size_t kPerChunk = kChunk / 65536;
    for (const char *round : {"first claims", "claimed again"}) {
        SCOPED_TRACE(round);
        std::vector<void *> blocks;
        for (size_t i = 0; i < 12 * kPerChunk; ++i) {
            void *p = nullptr;
            ASSERT_TRUE(slabAlloc(p, 65536));
            blocks.push_back(p);
        }
        for (size_t i = 0; i < blocks.size(); i += kPerChunk)
            EXPECT_TRUE(adviseHugePages(blocks[i])) << "chunk " << i / kPerChunk;
        for (void *p : blocks)
            freeMem(p);
        slabReleaseEmpty();
    }
}
