// The memory a PSD reader asks for while it opens a file: every block requested through operator
// new is measured while a probe is open, so that a count claimed in a small file is seen costing
// memory before the file is found too short for it.
#include "platform/codec/psd_codec.h"

#include "support/psd_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gProbing{false};
std::atomic<size_t> gLargest{0};

// The largest single block asked for between its making and its end.
class LargestAllocation
{
public:
    LargestAllocation()
    {
        gLargest = 0;
        gProbing = true;
    }
    ~LargestAllocation() { gProbing = false; }
    size_t bytes() const { return gLargest; }
};

} // namespace

namespace {

void *throwingAllocation(size_t size)
{
    if (gProbing.load(std::memory_order_relaxed)) {
        size_t seen = gLargest.load(std::memory_order_relaxed);
        while (size > seen && !gLargest.compare_exchange_weak(seen, size))
            ;
    }
    for (;;) {
        if (void *p = std::malloc(size ? size : 1))
            return p;
        std::new_handler h = std::get_new_handler();
        if (!h)
            throw std::bad_alloc();
        h();
    }
}

} // namespace

// Every form that pairs with the replaced delete is replaced with it: a form left to the library
// (or to a sanitizer's allocator) would hand its blocks to free() here.
void *operator new(size_t size) { return throwingAllocation(size); }
void *operator new[](size_t size) { return throwingAllocation(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    try {
        return throwingAllocation(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](size_t size, const std::nothrow_t &t) noexcept
{
    return operator new(size, t);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

using namespace codec;
using namespace psdtest;

// A file of a few hundred bytes whose layer count claims many more records than it holds is
// refused as before, without room made for every layer it claims (32767 layer records come to
// megabytes).
TEST(CodecPsdReaderMemory, ClaimedLayerCountCostsNothingBeforeTheRecordsAreRead)
{
    const QByteArray p = QByteArray(6, char(0x40));
    File file;
    Layer l{0, 0, 2, 3, {{0, rawChannel(p)}, {-1, rawChannel(p)}}};
    l.name = "x";
    file.layers = {l};
    const QByteArray good = file.bytes();
    const qsizetype countAt = layerSectionAt(good) + 4 + 4;
    ASSERT_EQ(getBe16(good, countAt), 1);

    for (const uint16_t count : {uint16_t(0x7FFF), uint16_t(0x8001)}) { // 32767; -32767 with alpha
        QByteArray b = good;
        setBe16(b, countAt, count);
        std::unique_ptr<CPsdFile> f;
        CodecStatus status;
        size_t largest = 0;
        {
            const LargestAllocation probe;
            status = CPsdFile::openBytes(b, f);
            largest = probe.bytes();
        }
        EXPECT_FALSE(succeeded(status)) << count;
        EXPECT_FALSE(f) << count;
        EXPECT_LT(largest, size_t(64 * 1024)) << count << ": a file of " << b.size() << " bytes";
    }
}

} // namespace
