#include "core/block_test_support.h"

#include "core/tiles/block_channel.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace blocktest;

namespace {

constexpr size_t kLayerBlockBytes = 32 * 32 * 4;

// Each test starts from an empty pool with room for a few hundred blocks and leaves the
// process's limit as it was.
class BlockPool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        trimBlockPool();
        m_limit = setBlockPoolLimit(size_t(1) << 20);
    }
    void TearDown() override
    {
        setBlockPoolLimit(m_limit);
        trimBlockPool();
    }

  private:
    size_t m_limit = 0;
};

// Commits every block of img, each with a pixel of its own.
void commitAll(CBlockVMTC &img)
{
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        const sBox &b = img.blockAt(i).box;
        ASSERT_TRUE(img.setPixel(b.x, b.y, 0xFF000000u | uint32_t(i)));
    }
}

std::vector<void *> blockMemory(const CBlockImage &img)
{
    std::vector<void *> out;
    for (int32_t i = 0; i < img.blockCount(); ++i)
        out.push_back(img.blockAt(i).vAddr.get());
    return out;
}

} // namespace

TEST_F(BlockPool, AnImageGivesItsBlocksToTheNextInTheirOrder)
{
    std::vector<void *> first;
    {
        CBlockVMTC img(128, 96);
        commitAll(img);
        first = blockMemory(img);
    }
    EXPECT_EQ(pooledBlockBytes(), first.size() * kLayerBlockBytes);
    CBlockVMTC next(128, 96);
    commitAll(next);
    // Block by block the same memory, so the new image lies in memory as the old one did.
    EXPECT_EQ(blockMemory(next), first);
    EXPECT_EQ(pooledBlockBytes(), 0u);
}

TEST_F(BlockPool, PooledMemoryShowsNothingOfItsLastImage)
{
    {
        CBlockVMTC layer(64, 64);
        CBlockVCH mask(64, 64);
        ASSERT_TRUE(layer.fillImage({1, 1, 62, 62}, 0xFF112233));
        sBox inner{1, 1, 62, 62};
        ASSERT_TRUE(mask.fillArea(inner, 0x7F));
        ASSERT_TRUE(layer.setPixel(1, 1, 0xFF445566));
        ASSERT_TRUE(mask.setPixel(1, 1, 0x33));
    }
    ASSERT_GT(pooledBlockBytes(), 0u);
    CBlockVMTC layer(64, 64);
    CBlockVCH mask(64, 64);
    ASSERT_TRUE(layer.setPixel(40, 40, 0xFF000000));
    ASSERT_TRUE(mask.setPixel(40, 40, 0xFF));
    for (const auto &[x, y] : {std::pair{0, 0}, {1, 1}, {63, 63}, {39, 40}}) {
        EXPECT_EQ(layer.getColor(x, y), CBlockVMTC::kInitColor) << x << "," << y;
        EXPECT_EQ(mask.getColor(x, y), 0) << x << "," << y;
    }
}

TEST_F(BlockPool, HoldsNoMoreThanItsLimit)
{
    setBlockPoolLimit(3 * kLayerBlockBytes);
    {
        CBlockVMTC img(128, 128);
        commitAll(img);
    }
    EXPECT_EQ(pooledBlockBytes(), 3 * kLayerBlockBytes);
    {
        // One block released alone finds the pool full as well.
        CBlockVMTC one(32, 32);
        ASSERT_TRUE(one.setPixel(0, 0, 0xFF000000));
        ASSERT_TRUE(one.setPixel(1, 0, 0xFF000001));
        one.decommitBlock(one.blockAt(0));
        CBlockVMTC more(32, 32);
        ASSERT_TRUE(more.setPixel(0, 0, 0xFF000000));
        more.decommitBlock(more.blockAt(0));
    }
    EXPECT_EQ(pooledBlockBytes(), 3 * kLayerBlockBytes);
    setBlockPoolLimit(0);
    EXPECT_EQ(pooledBlockBytes(), 0u);
    {
        CBlockVMTC img(64, 64);
        commitAll(img);
    }
    EXPECT_EQ(pooledBlockBytes(), 0u);
}

// A print-size image's table of blocks goes to the next image of its size; an image of another
// size, or a trimmed pool, takes new memory, and a pool too small keeps none.
TEST_F(BlockPool, AnImageGivesItsBlockTableToTheNextOfItsSize)
{
    constexpr int32_t kW = 4096, kH = 8192; // 32768 blocks: a table of megabytes
    const size_t tableBytes = size_t(kW / 32) * (kH / 32) * sizeof(SBlockPack);
    setBlockPoolLimit(2 * tableBytes);
    const SBlockPack *first = nullptr;
    {
        CBlockVMTC img(kW, kH);
        ASSERT_TRUE(img.isEnable());
        first = &img.blockAt(0);
        ASSERT_TRUE(img.setPixel(kW - 1, kH - 1, 0xFF000000u));
    }
    EXPECT_EQ(pooledBlockBytes(), tableBytes + kLayerBlockBytes);
    {
        CBlockVMTC other(kW, kH - 32);
        EXPECT_NE(&other.blockAt(0), first);
    }
    CBlockVMTC next(kW, kH);
    EXPECT_EQ(&next.blockAt(0), first);
    // The table comes as the last image left it: every block is made anew.
    EXPECT_FALSE(next.blockAt(next.blockCount() - 1).commit);
    EXPECT_EQ(next.getColor(kW - 1, kH - 1), CBlockVMTC::kInitColor);
    trimBlockPool();
    EXPECT_EQ(pooledBlockBytes(), 0u);
    setBlockPoolLimit(tableBytes - 1);
    {
        CBlockVMTC img(kW, kH);
    }
    EXPECT_EQ(pooledBlockBytes(), 0u);
    // The freed tables go back to the system, as after a document's close.
    releaseFreeMemory();
}

TEST_F(BlockPool, MemoryThatRunsOutFailsWithBlocksInThePool)
{
    {
        CBlockVMTC img(128, 128);
        commitAll(img);
    }
    ASSERT_GT(pooledBlockBytes(), 0u);
    // The pool stands aside while an allocator of a test's own runs: what it allows is all there is.
    CBlockVMTC img(128, 128);
    OutOfMemory oom(2);
    EXPECT_FALSE(img.fillImage({1, 1, 126, 126}, 0xFF000000));
    EXPECT_EQ(oom.warnings, 1);
    EXPECT_EQ(img.getImageDataBytes(), 2 * kLayerBlockBytes);
}

#if defined(__SANITIZE_ADDRESS__)
// The address checker sees a released block in the pool as freed memory: a stale view that
// reads it is reported, and a block taken again is the new owner's to read.
TEST_F(BlockPool, TheAddressCheckerReportsAUseOfAPooledBlock)
{
    MemPtr block;
    ASSERT_TRUE(tryGetMem(block, kLayerBlockBytes));
    auto *const stale = static_cast<volatile uint8_t *>(block.get());
    releaseBlock(block, kLayerBlockBytes);
    ASSERT_EQ(pooledBlockBytes(), kLayerBlockBytes);
    EXPECT_DEATH(static_cast<void>(stale[kLayerBlockBytes / 2]), "use-after-poison");
    MemPtr again;
    ASSERT_TRUE(takePooledBlock(again, kLayerBlockBytes));
    EXPECT_EQ(static_cast<volatile uint8_t *>(again.get()), stale);
    stale[0] = 1;
    EXPECT_EQ(stale[0], 1);
}
#endif
