/*
 * Manages the memory behind a pixel image and the arithmetic shared by its users: size checks,
 * clipping, BMP headers and threaded fills. Two owning blocks hold the pixels and the row offsets,
 * while m_tcd carries raw pointers to them plus the size, so owner and pointer have to change
 * together. An image counts as enabled once both pointers are set. adoptBuffer comes first because
 * it stores the height from which buildRowTable makes the offsets.
 */
#include "core/image/dib_core.h"

#include "core/base/memory_ops.h"
#include "core/base/numeric.h"
#include "core/tiles/work_threads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

// Dots per inch become dots per metre, fraction dropped: 96 gives 9600 / 2.54 = 3779.5, stored as
// 3779.
int32_t dpiToPelsPerMeter(int32_t dpi)
{
    // Extended-precision division in the original; double is exact enough for any dpi.
    return int32_t(std::trunc(double(dpi) * 100.0 / 2.54));
}

void CDibCore::freeMembers()
{
    m_bufferMem.reset();
    m_tableMem.reset();
    m_tcd = TCDataStruct{};
}

bool CDibCore::isEnable() const
{
    return m_tcd.m_pBuffer != nullptr && m_tcd.m_pTable != nullptr;
}

void *CDibCore::seekInside(int32_t x, int32_t y) const
{
    // An image without pixels has no valid coordinate to clamp to, so it answers null here.
    if (!isEnable())
        return nullptr;
    return seek(clampInt(x, 0, width() - 1), clampInt(y, 0, height() - 1));
}

bool CDibCore::clipping(sRect &r) const
{
    return rectClipToSize(r, FPSZ());
}

bool CDibCore::clipping(sBox &box) const
{
    return boxClipToSize(box, FPSZ());
}

bool CDibCore::getBox(sBox &box) const
{
    // The box is filled in even when the answer is false.
    box = {0, 0, width(), height()};
    return isEnable();
}

static uint32_t fillInfoHeader(tagBITMAPINFOHEADER &info, int32_t w, int32_t h, uint16_t bits,
                               uint32_t rowBytes, int32_t dpi)
{
    info = tagBITMAPINFOHEADER{};
    info.biSize = sizeof(tagBITMAPINFOHEADER);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = bits;
    info.biCompression = BI_RGB;
    info.biSizeImage = rowBytes * uint32_t(h);
    info.biXPelsPerMeter = dpiToPelsPerMeter(dpi);
    info.biYPelsPerMeter = info.biXPelsPerMeter;
    return rowBytes;
}

uint32_t CDibCore::setupInfoHeader8(tagBITMAPINFOHEADER &info, uint32_t col, int32_t dpi) const
{
    // BMP rows are padded to a multiple of four bytes: width 5 gives (5 + 3) & ~3 = 8.
    const uint32_t row = (uint32_t(width()) + 3) & ~3u;
    fillInfoHeader(info, width(), height(), 8, row, dpi);
    info.biClrUsed = col;
    return row;
}

uint32_t CDibCore::setupInfoHeader24(tagBITMAPINFOHEADER &info, int32_t dpi) const
{
    return fillInfoHeader(info, width(), height(), 24, (uint32_t(width()) * 3 + 3) & ~3u, dpi);
}

uint32_t CDibCore::setupInfoHeader32(tagBITMAPINFOHEADER &info, int32_t dpi) const
{
    return fillInfoHeader(info, width(), height(), 32, uint32_t(width()) * 4, dpi);
}

bool CDibCore::imageBytes(int32_t x, int32_t y, uint32_t bpp, size_t &bytes)
{
    if (x < 0 || y < 0)
        return false;
    // Widened before multiplying, since a 32-bit product could wrap and pass the limit below. On
    // refusal bytes is left untouched.
    const uint64_t n = uint64_t(x) * uint64_t(y) * bpp;
    if (n > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    bytes = size_t(n);
    return true;
}

void CDibCore::fillInBands(uint32_t unitBytes,
                           const std::function<void(uint8_t *, size_t)> &fill,
                           const FillPulse &pulse)
{
    uint8_t *const base = buffer();
    const size_t total = base ? size_t(getImageDataBytes()) : 0;
    // The pieces handed to the threads: whole units, and whole large pages of memory to fault in
    // (a large buffer starts on one). A large page touched by two threads at once would have the
    // system clear a page for each and keep only one.
    const size_t piece = std::max<size_t>(size_t(2) << 20, unitBytes);
    for (size_t band = 0; band < total; band += kFillPulseBytes) {
        // The pulse runs strictly between bands, not before the first or after the last, and may
        // be empty.
        if (band != 0 && pulse)
            pulse();
        const size_t end = std::min(total, band + kFillPulseBytes);
        // Rounded up so that a remainder gets its own piece: 5 MiB in 2 MiB pieces makes 3, and
        // the min below shortens the last.
        const auto pieces = int32_t((end - band + piece - 1) / piece);
        parallelRanges(pieces, 1, [&](int32_t first, int32_t last) {
            const size_t from = band + size_t(first) * piece;
            const size_t to = std::min(end, band + size_t(last) * piece);
            fill(base + from, to - from);
        });
    }
}

DibBlock CDibCore::allocBlock(size_t bytes)
{
    return DibBlock(allocMaybeLargePages(bytes));
}

// The row table is left as it was, so a change of size or row length needs buildRowTable
// afterwards.
void CDibCore::adoptBuffer(DibBlock mem, int32_t x, int32_t y)
{
    m_bufferMem = std::move(mem);
    m_tcd.m_pBuffer = m_bufferMem.get();
    m_tcd.m_dwWidth = x;
    m_tcd.m_dwHeight = y;
}

void CDibCore::swapPixels(CDibCore &other) noexcept
{
    // Pointers and owners swap together; otherwise one image would point into memory the other
    // frees.
    std::swap(m_tcd, other.m_tcd);
    std::swap(m_bufferMem, other.m_bufferMem);
    std::swap(m_tableMem, other.m_tableMem);
}

DibBlock CDibCore::releaseBuffer()
{
    // Size and row table stay, but the null pointer makes isEnable false.
    m_tcd.m_pBuffer = nullptr;
    return std::move(m_bufferMem);
}

bool CDibCore::buildRowTable(int32_t rowBytes, bool bottomUp)
{
    const int32_t h = m_tcd.m_dwHeight;
    m_tableMem.reset();
    m_tcd.m_pTable = nullptr;
    // No rows is a success without a table, so the image stays disabled.
    if (h <= 0)
        return true;
    m_tableMem.reset(new (std::nothrow) int32_t[size_t(h)]);
    if (!m_tableMem)
        return false;
    // Entries are byte offsets: 3 rows of 4 bytes give 8, 4, 0 bottom-up and 0, 4, 8 top-down.
    for (int32_t y = 0; y < h; ++y)
        m_tableMem[y] = (bottomUp ? h - 1 - y : y) * rowBytes;
    m_tcd.m_pTable = m_tableMem.get();
    return true;
}

bool dibIsEnable(const CDibCore *image)
{
    return image != nullptr && image->isEnable();
}

namespace {
// One axis of clipBlt: an origin o with length len, clipped to [0, limit), moving the partner
// origin p by what is cut from the front. 64-bit arithmetic so that extreme boxes cannot wrap.
bool clipAxis(int32_t limit, int32_t &o, int32_t &p, int32_t &len)
{
    int64_t o64 = o, p64 = p, l64 = len;
    if (o64 >= limit || o64 + l64 <= 0)
        return false;
    // With limit 10, o = -3, p = 5 and len = 8 become o = 0, p = 8 and len = 5.
    if (o64 < 0) {
        l64 += o64;
        p64 -= o64;
        o64 = 0;
    }
    if (o64 + l64 > limit)
        l64 = limit - o64;
    if (l64 <= 0 || p64 > std::numeric_limits<int32_t>::max())
        return false;
    o = int32_t(o64);
    p = int32_t(p64);
    len = int32_t(l64);
    return true;
}
} // namespace

bool clipBlt(const sSize &dstSize, const sSize &srcSize, sPos &dpos, sBox &box)
{
    // The source is clipped first, then the target with the roles swapped. For 10-wide images,
    // box.x = -2, w = 8, dpos.x = -3 becomes 0, 6, -1 and then 1, 5, 0. On false, dpos and box may
    // already be partly changed.
    return clipAxis(srcSize.x, box.x, dpos.x, box.w) && clipAxis(srcSize.y, box.y, dpos.y, box.h) &&
           clipAxis(dstSize.x, dpos.x, box.x, box.w) && clipAxis(dstSize.y, dpos.y, box.y, box.h);
}
