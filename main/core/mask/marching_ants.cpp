/*
 * Turns the borders of a selection into four lists of points and draws them as moving dashes.
 * findEdge scans a channel by rows and by columns: a run of non-zero bytes puts its start in an
 * "on" list and the position just past its end in an "off" list, x lists for rows and y lists for
 * columns. showAnts then maps the points through the view, or an identity view when there is none,
 * and drawList draws a short dash at each. nextPattern between two calls of showAnts makes the
 * dashes move.
 */
#include "core/mask/marching_ants.h"

#include "core/image/channel.h"
#include "core/base/numeric.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// CPointList

CPointList::CPointList(int32_t cap)
{
    // cap counts blocks, not points: only the vector of block owners is reserved, and no point
    // memory is taken yet.
    m_blocks.reserve(size_t(std::max(cap, 0)));
}

bool CPointList::addBlock()
{
    MemArray<sPos> block;
    if (!tryGetMem(block, sizeof(sPos) * kBlockCount) || !block)
        return false;
    std::fill_n(block.get(), kBlockCount, sPos{});
    try {
        m_blocks.push_back(std::move(block));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // posTop and remain change only once the block is stored, so a failed call leaves the list as
    // it was. Growing m_blocks moves the owners, not the points, so pointers from getTable stay
    // valid while points are added.
    posTop = m_blocks.back().get();
    remain = kBlockCount;
    return true;
}

bool CPointList::start()
{
    deleteAll();
    return addBlock();
}

bool CPointList::addPos(const sPos &pos)
{
    // This also serves a list without blocks, where remain is 0.
    if (remain <= 0 && !addBlock())
        return false;
    *posTop++ = pos;
    --remain;
    return true;
}

int32_t CPointList::getTopCount() const
{
    return m_blocks.empty() ? 0 : kBlockCount - remain;
}

int32_t CPointList::getCount() const
{
    if (m_blocks.empty())
        return 0;
    // Blocks before the last are full, since addPos opens a new one only when remain has run out:
    // three blocks with 5 points in the last hold 2 * kBlockCount + 5.
    return getTopCount() + kBlockCount * (int32_t(m_blocks.size()) - 1);
}

const sPos *CPointList::getTable(int32_t idx) const
{
    if (idx < 0 || idx >= int32_t(m_blocks.size()))
        return nullptr;
    return m_blocks[size_t(idx)].get();
}

int32_t CPointList::getTableCount(int32_t idx) const
{
    if (idx < 0 || idx >= int32_t(m_blocks.size()))
        return 0;
    return idx == int32_t(m_blocks.size()) - 1 ? getTopCount() : kBlockCount;
}

bool CPointList::offsetList(const sPos &pos)
{
    if (getCount() == 0)
        return false;
    for (int32_t b = 0; b < int32_t(m_blocks.size()); ++b) {
        sPos *p = m_blocks[size_t(b)].get();
        for (int32_t i = 0, n = getTableCount(b); i < n; ++i) {
            p[i].x += pos.x;
            p[i].y += pos.y;
        }
    }
    return true;
}

int32_t CPointList::deleteAll()
{
    const int32_t n = int32_t(m_blocks.size());
    m_blocks.clear();
    remain = 0;
    posTop = nullptr;
    return n;
}

// ---------------------------------------------------------------------------------------------
// CAntPoints: extraction

CAntPoints::CAntPoints(const IViewTransform *view, uint8_t pat)
    : ownerDW(view), patMask(pat), curMask(pat)
{
}

bool CAntPoints::rewindLists()
{
    bool ok = xonList.start();
    // start stands before && so that each list is emptied even when an earlier one could not get
    // its block.
    ok = xoffList.start() && ok;
    ok = yonList.start() && ok;
    return yoffList.start() && ok;
}

void CAntPoints::clear()
{
    rewindLists();
    viewOfs = {0, 0};
}

bool CAntPoints::hasPoint() const
{
    return xonList.getCount() > 0 && xoffList.getCount() > 0 && yonList.getCount() > 0 &&
           yoffList.getCount() > 0;
}

namespace {

constexpr uint64_t kLowBytes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;

uint64_t load8(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Some byte of v is zero.
bool hasZeroByte(uint64_t v)
{
    // A zero byte becomes 0xFF after the subtraction and keeps its high bit through the mask; 0x01
    // becomes 0x00, and ~v removes bytes that had the high bit from the start. A borrow can mark a
    // wrong byte only above a real zero, so the yes or no is exact.
    return ((v - kLowBytes) & ~v & kHighBits) != 0;
}

} // namespace

bool CAntPoints::findEdge(const TChannel &ch, bool add)
{
    return findEdge(ch, sBox{0, 0, ch.width(), ch.height()}, add);
}

// Bytes outside the area count as unselected, so a run cut by its edge starts or ends there. With
// add, new points follow those already stored. A false result means either that some list gained
// no point or that memory ran out; after a completed scan, m_lastScanShort tells the two apart.
bool CAntPoints::findEdge(const TChannel &ch, sBox area, bool add)
{
    viewOfs = {0, 0};
    m_lastScanShort = false;
    bool ok = add || rewindLists();
    if (!ch.isEnable())
        return false;
    if (!boxClipToSize(area, {ch.width(), ch.height()}))
        area = {};
    // The scan runs over the area alone, in the channel's coordinates: x0..w and y0..h.
    const int32_t x0a = area.x, y0a = area.y;
    const int32_t w = area.x + area.w, h = area.y + area.h;
    const int32_t before[4] = {xonList.getCount(), xoffList.getCount(), yonList.getCount(),
                               yoffList.getCount()};
    // Rows top to bottom, left to right, eight bytes skipped at a time while they all stay on the
    // side of the run the scan is on.
    for (int32_t y = y0a; y < h; ++y) {
        const uint8_t *row = ch.seek8(0, y);
        bool inside = false;
        int32_t x = x0a;
        while (x < w) {
            // The test keeps the load within the area's width. A mixed group moves the scan on by
            // one byte, after which eight bytes are tried again from there.
            if (x + 8 <= w) {
                const uint64_t v = load8(row + x);
                if (inside ? !hasZeroByte(v) : v == 0) {
                    x += 8;
                    continue;
                }
            }
            const bool sel = row[x] != 0;
            if (sel != inside)
                ok = (sel ? xonList : xoffList).addPos({x, y}) && ok;
            inside = sel;
            ++x;
        }
        // A run that reaches the edge has no zero byte to end it, so its end is put at w: with w =
        // 4, the bytes 0 0 5 9 give an on point at x = 2 and an off point at x = 4.
        if (inside)
            ok = xoffList.addPos({w, y}) && ok;
    }
    // Columns, in strips of columns left to right: each row of a strip set against the column
    // states the rows above left (one byte per column, 0 or 1), the changes gathered row by row
    // and then stored column by column, top to bottom.
    constexpr int32_t kStrip = 512;
    struct Change
    {
        int32_t y;
        bool on;
    };
    std::vector<uint8_t> state(kStrip + 8);
    std::vector<std::vector<Change>> columns(kStrip);
    for (int32_t x0 = x0a; x0 < w; x0 += kStrip) {
        const int32_t n = std::min(kStrip, w - x0);
        std::fill(state.begin(), state.end(), uint8_t(0));
        for (int32_t i = 0; i < n; ++i)
            columns[size_t(i)].clear();
        for (int32_t y = y0a; y < h; ++y) {
            const uint8_t *row = ch.seek8(x0, y);
            int32_t i = 0;
            while (i < n) {
                if (i + 8 <= n) {
                    const uint64_t v = load8(row + i), st = load8(state.data() + size_t(i));
                    // Eight columns can be skipped only when none of them changes: all outside
                    // over zero bytes, or all inside over non-zero ones. The second test relies on
                    // state holding exactly 1 for a selected column, whatever the channel's byte
                    // is.
                    if ((st == 0 && v == 0) || (st == kLowBytes && !hasZeroByte(v))) {
                        i += 8;
                        continue;
                    }
                }
                const uint8_t sel = row[i] != 0;
                if (sel != state[size_t(i)]) {
                    columns[size_t(i)].push_back({y, sel != 0});
                    state[size_t(i)] = sel;
                }
                ++i;
            }
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = x0 + i;
            for (const Change &c : columns[size_t(i)])
                ok = (c.on ? yonList : yoffList).addPos({x, c.y}) && ok;
            if (state[size_t(i)])
                ok = yoffList.addPos({x, h}) && ok;
        }
    }
    m_lastScanShort = !ok;
    // Each list must have grown during this scan, so that with add the points of an earlier scan
    // do not make an empty one look successful.
    return ok && xonList.getCount() > before[0] && xoffList.getCount() > before[1] &&
           yonList.getCount() > before[2] && yoffList.getCount() > before[3];
}

// Tests each pixel singly and over the whole channel; the lists get the same points in the same
// order as from findEdge without an area.
bool CAntPoints::findEdgeByPixel(const TChannel &ch, bool add)
{
    viewOfs = {0, 0};
    bool ok = add || rewindLists();
    if (!ch.isEnable())
        return false;
    const int32_t w = ch.width(), h = ch.height();
    const int32_t before[4] = {xonList.getCount(), xoffList.getCount(), yonList.getCount(),
                               yoffList.getCount()};
    // Rows top to bottom, left to right: a run starts at its first non-zero byte and ends at the
    // first zero after it (or at the width).
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = ch.seek8(0, y);
        bool inside = false;
        for (int32_t x = 0; x < w; ++x) {
            const bool sel = row[x] != 0;
            if (sel != inside)
                ok = (sel ? xonList : xoffList).addPos({x, y}) && ok;
            inside = sel;
        }
        if (inside)
            ok = xoffList.addPos({w, y}) && ok;
    }
    // Columns left to right, top to bottom; seek8 follows the channel's row order.
    for (int32_t x = 0; x < w; ++x) {
        bool inside = false;
        for (int32_t y = 0; y < h; ++y) {
            const bool sel = *ch.seek8(x, y) != 0;
            if (sel != inside)
                ok = (sel ? yonList : yoffList).addPos({x, y}) && ok;
            inside = sel;
        }
        if (inside)
            ok = yoffList.addPos({x, h}) && ok;
    }
    return ok && xonList.getCount() > before[0] && xoffList.getCount() > before[1] &&
           yonList.getCount() > before[2] && yoffList.getCount() > before[3];
}

void CAntPoints::nextPattern()
{
    // Rotates the mask right by one bit, 0x0F becoming 0x87, so the dashes move one pixel towards
    // larger x + y and the pattern returns after eight calls.
    curMask = uint8_t((curMask >> 1) | (curMask << 7));
}

// ---------------------------------------------------------------------------------------------
// CAntPoints: drawing

uint32_t CAntPoints::dashColor(int32_t x, int32_t y, uint8_t mask)
{
    // The colour depends only on the pixel's place and the mask, so separately drawn dashes join
    // into one pattern, and a pixel reached from two lists gets the same colour twice. With mask
    // 0xF0, sums 0 to 3 (modulo 8) are black and 4 to 7 white.
    const int32_t b = (x + y) & 7;
    return (mask & (128 >> b)) ? 0x000000u : 0xFFFFFFu;
}

bool CAntPoints::showAnts(IPixelSink &dc, const sBox &box)
{
    if (!hasPoint())
        return false;
    static const CIdentityView identity;
    const IViewTransform &view = ownerDW ? *ownerDW : identity;
    dstDC = &dc;
    clipBox = box;
    // The zoom, sine and cosine are kept in 16.16 fixed point for drawList, where 0x10000 is 1.0.
    // dstDC is set only for the length of this call.
    scale = floatToFix(view.GetZoomScale());
    curSin = floatToFix(view.viewSin());
    curCos = floatToFix(view.viewCos());
    reversed = view.viewReversed();
    drawList(xonList, Axis::X, true);
    drawList(yonList, Axis::Y, true);
    drawList(xoffList, Axis::X, false);
    drawList(yoffList, Axis::Y, false);
    dstDC = nullptr;
    return true;
}

void CAntPoints::drawList(const CPointList &list, Axis axis, bool on)
{
    static const CIdentityView identity;
    const IViewTransform &view = ownerDW ? *ownerDW : identity;
    // Below a zoom of 1.0 a dash is a single pixel. From there on its length follows the zoom:
    // 1.25 gives 1 pixel, 1.375 gives 2 and 2.5 gives 3.
    const bool zoomIn = scale >= 0x10000;
    // Pixels per dash: the zoom rounded up from a fraction of 0.375.
    const int32_t n = zoomIn ? (scale + 0xA000) >> 16 : 1;
    // The dash runs along the border: down a vertical border (x lists), right along a horizontal
    // one (y lists), turned with the view.
    int64_t stepX = axis == Axis::X ? curSin : curCos;
    // The two axes stay at right angles: (sin, cos) for x lists and (cos, -sin) for y lists, which
    // without rotation are (0, 1) and (1, 0). A reversed view mirrors only the x part.
    const int64_t stepY = axis == Axis::X ? curCos : -int64_t(curSin);
    if (reversed)
        stepX = -stepX;
    for (int32_t b = 0; b < list.getTableTotal(); ++b) {
        const sPos *tbl = list.getTable(b);
        for (int32_t k = 0, cnt = list.getTableCount(b); k < cnt; ++k) {
            sPos p = view.convToViewPos(tbl[k]);
            // viewOfs is added after the conversion, so it counts view pixels and is not scaled by
            // the zoom.
            p.x += viewOfs.x;
            p.y += viewOfs.y;
            if (!boxContainsPoint(clipBox, p))
                continue;
            if (!on) { // an off position lies one pixel past its run: put the dash on the run
                const int32_t d = zoomIn ? -1 : 1;
                (axis == Axis::X ? p.x : p.y) += d;
            }
            // The exact position is carried on in ax and ay, so rounding errors do not add up
            // along the dash. At 45 degrees a step is about 0.707: starting from x = 10, the sums
            // 10.707, 11.414 and 12.121 plus 0.375 give the pixels 11, 11 and 12.
            int64_t ax = int64_t(p.x) * 65536, ay = int64_t(p.y) * 65536;
            for (int32_t i = 0; i < n; ++i) {
                dstDC->SetPixel(p.x, p.y, dashColor(p.x, p.y, curMask));
                ax += stepX;
                ay += stepY;
                p.x = int32_t((ax + 0x6000) / 65536); // truncating toward zero
                p.y = int32_t((ay + 0x6000) / 65536);
            }
        }
    }
}
