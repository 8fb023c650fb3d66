// Documents under a limit on the address space (a shell's `ulimit -v`), each case in a child
// process: a document whose blocks fit is made and painted, one whose blocks do not fails with
// the memory warning, and the process lives on. Address sanitizer builds reserve more address
// space than any limit allows: the cases are skipped.
#include "core/base/slab_memory.h"
#include "core/tiles/block_image.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "support/address_sanitizer.h"
#include "support/captured_messages.h"
#include "support/address_space.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kLimitMiB = size_t(1) << 20;

using kavrin::test::heldAddressSpace;
using kavrin::test::limitAddressSpace;

// A blank document of side x side with the given layers; nullptr when it cannot be made.
std::unique_ptr<HeadlessDocument> blankDocument(int32_t side, int32_t layers)
{
    auto doc = std::make_unique<HeadlessDocument>();
    if (!doc->paper || !setupHeadlessPaper(*doc->paper, {side, side}, 0xFFFFFF, layers))
        return nullptr;
    return doc;
}

// Noise on every channel of every layer, so that every block holds memory of its own; false at
// the first line that could not be written.
bool paintNoise(TPaper &paper)
{
    std::mt19937 rng(7);
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        CBlockVMTC &img = *paper.getLayerData(i)->imageTC;
        std::vector<uint8_t> row(size_t(img.width()));
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t ch = 0; ch < 4; ++ch) {
                for (uint8_t &b : row)
                    b = uint8_t(rng());
                if (img.copyLine(0, y, ch, row.data(), img.width()) != img.width())
                    return false;
            }
    }
    return true;
}

constexpr int32_t kSmallSide = 400, kBigSide = 2000, kBigLayers = 8; // 2.5 MB and 128 MB of blocks

// What went wrong making and painting the small document under the limit ("" when it worked).
std::string smallDocumentFits(HeadlessDocument *small, const CapturedMessages &boxes)
{
    if (!small)
        return "the small document could not be made; ";
    if (!paintNoise(*small->paper))
        return "the small document could not be painted; ";
    if (!boxes.warnings.isEmpty())
        return "a warning for the small document; ";
    return "";
}

// What went wrong painting the big document ("" when it failed with the memory warning).
std::string bigDocumentFails(HeadlessDocument *big, const CapturedMessages &boxes)
{
    if (!big)
        return "the big document could not be made; ";
    if (paintNoise(*big->paper))
        return "the big document was painted; ";
    if (!boxes.warnings.contains(QString::fromUtf16(kBlockCommitFailedMessage)))
        return "no memory warning (" + boxes.warnings.join(u" | ").toStdString() + "); ";
    return "";
}

[[noreturn]] void endLimitedChild(const std::string &wrong)
{
    if (!wrong.empty())
        std::fprintf(stderr, "%s\n", wrong.c_str());
    std::fflush(stderr);
    std::_Exit(wrong.empty() ? 0 : 1);
}

} // namespace

// A limit in force before the program made its first block: the slab still serves the blocks,
// and what does not fit under the limit fails with the warning.
TEST(DocumentShortMemory, ALimitInForceFirstFailsTheDocumentThatDoesNotFitWithAWarning)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Work on this thread alone: a work thread would take room under the limit for its
            // stack and its own heap before the first block.
            setWorkThreads(1);
            limitAddressSpace(heldAddressSpace() + 160 * kLimitMiB);
            const CapturedMessages boxes;
            std::string wrong;
            {
                const std::unique_ptr<HeadlessDocument> small = blankDocument(kSmallSide, 1);
                wrong += smallDocumentFits(small.get(), boxes);
                if (slabStats().blocksInUse == 0)
                    wrong += "no block came from the slab (range " +
                             std::to_string(slabStats().reservedBytes >> 20) + " MiB); ";
            }
            const std::unique_ptr<HeadlessDocument> big = blankDocument(kBigSide, kBigLayers);
            wrong += bigDocumentFails(big.get(), boxes);
            endLimitedChild(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

// A limit set while the program runs, after the slab reserved its range (which the system counts
// against the limit whole): the chunks stop at the limit, so the blocks that do not fit fail with
// the warning instead of taking memory past it.
TEST(DocumentShortMemory, ALimitSetLaterFailsTheBlocksThatDoNotFitWithAWarning)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    if (!slabStats().reserved)
        GTEST_SKIP() << "the system gave no address range";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setWorkThreads(1);
            const std::unique_ptr<HeadlessDocument> small = blankDocument(kSmallSide, 1);
            const std::unique_ptr<HeadlessDocument> big = blankDocument(kBigSide, kBigLayers);
            if (!small || !big)
                endLimitedChild("the documents could not be made");
            const SSlabStats s = slabStats();
            limitAddressSpace(heldAddressSpace() - (s.reservedBytes - s.openBytes) +
                                 64 * kLimitMiB);
            const CapturedMessages boxes;
            std::string wrong = smallDocumentFits(small.get(), boxes);
            wrong += bigDocumentFails(big.get(), boxes);
            endLimitedChild(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}
