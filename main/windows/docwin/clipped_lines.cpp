// One-pixel lines over the view cut to the canvas outline or to a rectangle.
#include "windows/docwin/clipped_lines.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

// Draws one-pixel solid or dotted lines straight into a 32-bit image. paintLinesClipped makes a
// CLineStroker for each pen and gives it the runs; strokeRun splits a run into segments, and
// line() cuts each one, converts it to fixed point and steps along its longer axis. pixel() then
// tests the dots, the image, the rectangle and, through insideOutline, the polygon before it
// writes. The last pixel, its direction and the dot offset pass from segment to segment, so the
// segments of a run must be drawn in path order.
bool insideOutline(const QPolygon &outline, int32_t x, int32_t y)
{
    // The winding number of the corner, an edge counted where it crosses the corner's row at or
    // left of the corner; a row through an edge's lower end is not the edge's.
    int64_t winding = 0;
    const qsizetype n = outline.size();
    // The modulo joins the last point to the first. An empty outline never enters the loop, so
    // there is no division by zero and the pixel counts as outside.
    for (qsizetype i = 0; i < n; ++i) {
        QPoint a = outline[i], b = outline[(i + 1) % n];
        if (a.y() == b.y())
            continue;
        // Remembers which way the outline ran before the swap, so that opposite edges cancel.
        int32_t dir = 1;
        if (a.y() > b.y()) {
            std::swap(a, b);
            dir = -1;
        }
        if (y < a.y() || y >= b.y())
            continue;
        // The edge's x at row y, x0 + (y - y0)(x1 - x0)/(y1 - y0), at or left of x.
        if (int64_t(y - a.y()) * (b.x() - a.x()) <= int64_t(x - a.x()) * (b.y() - a.y()))
            winding += dir;
    }
    // For the square (0,0), (4,0), (4,4), (0,4), the pixel (0,1) meets only the left edge and gets
    // -1, inside; (4,1) meets both upright edges and gets 1 - 1 = 0, outside.
    return winding != 0;
}

SLineRun lineRun(const QPoint &a, const QPoint &b)
{
    SLineRun run;
    run.shape = eLineShape::line;
    run.points << a << b;
    return run;
}

namespace {

// The raster painter's one-pixel lines. Ends are in 26.6 fixed point, steps in 16.16; a line
// steps along its longer axis from pixel row (or column) to row, its first one taken and its
// last one not. Where lines of a path meet, a pixel both would paint is painted once, a gap
// left by a turn is filled, and a line turning back on the last one starts half a pixel back.
// The lines are first cut to the image widened by a pixel before and two after, in floating
// point; the pixels outside the image are stepped over (a dotted pen counts them).
enum eDir : int32_t
{
    dirNone = 0,
    dirDown = 1,
    dirUp = 2,
    dirRight = 4,
    dirLeft = 8,
    // These two masks reverse a direction by exclusive or: 1 ^ 3 = 2 turns down into up, 4 ^ 12 =
    // 8 right into left. dirNone or a direction of the other axis gives a value that is no single
    // direction, so it never looks like turning back.
    dirVertical = 3,
    dirHorizontal = 12
};
enum eCaps : int32_t
{
    // The ends are named after the swap in line(): begin is the end with the smaller coordinate,
    // whichever way the path ran.
    capBegin = 1,
    capEnd = 2
};

struct SPixelPoint
{
    int32_t x, y;
};

int32_t swapCaps(int32_t caps)
{
    return ((caps & capBegin) ? capEnd : 0) | ((caps & capEnd) ? capBegin : 0);
}

// A 16.16 quotient. The product is taken in 64 bits because a 26.6 distance of 512 pixels times
// 65536 no longer fits 32. Callers divide by the longer, non-zero extent, so the result stays
// within one pixel per step: 128 over 256 gives 32768, half a pixel.
int32_t fixedDiv(int32_t a, int32_t b)
{
    return int32_t((int64_t(a) * 65536) / b);
}

// Truncates toward zero: 1.5 gives 96 and -0.5 gives -32. Its callers cut the line with clipLine
// first, which keeps v close to the image's own size.
int32_t toFixed(double v)
{
    return int32_t(v * 64);
}

// Keeps a raw pointer to the pixels and a reference to the clip, so both must outlive it. One
// stroker can serve many runs, since strokeRun resets the state carried between segments.
class CLineStroker
{
  public:
    CLineStroker(uchar *bits, const QImage &view, const SViewClip &clip, uint32_t colour,
                 bool dotted)
        : m_bits(bits), m_stride(view.bytesPerLine()), m_clip(clip), m_colour(colour), m_dotted(dotted), m_width(view.width()),
          m_height(view.height()), m_xmin(-1), m_ymin(-1), m_xmax(m_width + 1),
          m_ymax(m_height + 1)
    {
    }

    void strokeRun(const SLineRun &run)
    {
        // INT_MIN in x means that there is no earlier pixel to join. The dots also start afresh
        // with each run.
        m_lastPixel = {INT_MIN, INT_MIN};
        m_lastDir = dirNone;
        m_lastAxisAligned = false;
        m_patternOffset = 0;
        const QPolygon &p = run.points;
        if (run.shape == eLineShape::line) {
            // A line of no length is its one pixel.
            if (p.size() >= 2 && p[0] == p[1])
                pixel(true, p[0].x(), p[0].y());
            else if (p.size() >= 2)
                line(p[0].x(), p[0].y(), p[1].x(), p[1].y());
            return;
        }
        const qsizetype held = p.size();
        if (held < 2)
            return;
        // A polygon goes back to its first point; a path that ends where it began is closed,
        // and its first line meets its last.
        const bool back = run.shape == eLineShape::polygon && p[0] != p[held - 1];
        // Supplies the closing point of a polygon by index, without building a longer point list.
        // A triangle of 3 points has n = 4, and index 3 gives point 0 again.
        const auto at = [&](qsizetype i) { return i < held ? p[i] : p[0]; };
        const qsizetype n = back ? held + 1 : held;
        if (n > 2 && at(0) == at(n - 1))
            lastPoint(at(n - 2).x(), at(n - 2).y(), at(n - 1).x(), at(n - 1).y());
        // The first segment is drawn after lastPoint has stored the end of the closing one, so
        // line() can treat the corner where the path closes like the others.
        for (qsizetype i = 0; i + 1 < n; ++i)
            line(at(i).x(), at(i).y(), at(i + 1).x(), at(i + 1).y());
    }

  private:
    // The dots of a dotted pen along a line drawn from start to stop (26.6), the pattern one
    // pixel on and one off, carried on from line to line.
    class CDasher
    {
      public:
        CDasher(CLineStroker &s, bool reverse, int32_t start, int32_t stop)
        {
            // line() passes the final pixel range, low end first, even when the path runs the
            // other way; reverse says which end the path starts from.
            const int32_t delta = stop - start;
            if (reverse) {
                // Places the phase so that the path's first pixel, the highest one here, continues
                // the pattern. With offset 0 and 3 pixels it is 128 - 0 - 192 + 32 = -32, wrapped
                // to 96, which is on; the pixels going up are then on, off, on.
                m_offset = kLength - s.m_patternOffset - delta - ((start & 63) - 32);
                m_on = 0;
            } else {
                // start is a whole pixel here, so this adds 32 and samples the middle of a dot:
                // offset 0 gives 32, the first entry, on.
                m_offset = s.m_patternOffset - ((start & 63) - 32);
                m_on = 1;
            }
            // The remainder of a negative number is negative in C++, so it is lifted into 0 to 127
            // before the search below, which relies on that range to stop.
            m_offset %= kLength;
            if (m_offset < 0)
                m_offset += kLength;
            m_index = 0;
            while (m_offset >= kPattern[m_index])
                ++m_index;
            s.m_patternOffset = (s.m_patternOffset + delta) % kLength;
        }
        // m_on flips the parity: a forward line is on in the first entry, a reversed one in the
        // second.
        bool on() const { return ((m_index + m_on) & 1) != 0; }
        // Moves one pixel on. The offset alternates between 32 and 96: 32 + 64 passes 64 and
        // enters the second entry, 96 + 64 = 160 passes 128 and wraps to 32 in the first.
        void adjust()
        {
            m_offset += 64;
            if (m_offset >= kPattern[m_index]) {
                ++m_index;
                if (m_offset >= kLength) {
                    m_offset -= kLength;
                    m_index = 0;
                }
            }
        }

      private:
        // Running ends in 26.6 and not lengths: the first pixel covers 0 to 63, the second 64 to
        // 127.
        static constexpr int32_t kPattern[2] = {64, 128};
        static constexpr int32_t kLength = 128;
        int32_t m_offset, m_index, m_on;
    };

    // The one place that writes pixels. A solid pen ignores on. The outline test comes last
    // because it walks the whole polygon for each pixel.
    void pixel(bool on, int32_t x, int32_t y)
    {
        if ((m_dotted && !on) || x < 0 || y < 0 || x >= m_width || y >= m_height)
            return;
        if (m_clip.rect && !m_clip.rect->contains(x, y))
            return;
        if (m_clip.outline && !insideOutline(*m_clip.outline, x, y))
            return;
        reinterpret_cast<uint32_t *>(m_bits + qsizetype(y) * m_stride)[x] = m_colour;
    }

    // Cuts the line to the widened image; false when nothing of it is left.
    bool clipLine(double &x1, double &y1, double &x2, double &y2)
    {
        // An end outside is moved along the slope to the bound. With m_xmin = -1, a line from
        // (-11,0) to (9,20) starts at (-1,10) instead. The test of x2 comes first: past it the two
        // x differ, so the division is never by zero.
        if (x1 < m_xmin) {
            if (x2 <= m_xmin)
                return clipped();
            y1 += (y2 - y1) / (x2 - x1) * (m_xmin - x1);
            x1 = m_xmin;
        } else if (x1 > m_xmax) {
            if (x2 >= m_xmax)
                return clipped();
            y1 += (y2 - y1) / (x2 - x1) * (m_xmax - x1);
            x1 = m_xmax;
        }
        if (x2 < m_xmin) {
            // Runs before line() looks at the previous pixel, so a segment whose far end is cut
            // skips the matching against that pixel. m_lastDir stays as it is.
            m_lastPixel.x = INT_MIN;
            y2 += (y2 - y1) / (x2 - x1) * (m_xmin - x2);
            x2 = m_xmin;
        } else if (x2 > m_xmax) {
            m_lastPixel.x = INT_MIN;
            y2 += (y2 - y1) / (x2 - x1) * (m_xmax - x2);
            x2 = m_xmax;
        }
        // Works on the x values already cut above, so the order of the two axes matters to the
        // numbers.
        if (y1 < m_ymin) {
            if (y2 <= m_ymin)
                return clipped();
            x1 += (x2 - x1) / (y2 - y1) * (m_ymin - y1);
            y1 = m_ymin;
        } else if (y1 > m_ymax) {
            if (y2 >= m_ymax)
                return clipped();
            x1 += (x2 - x1) / (y2 - y1) * (m_ymax - y1);
            y1 = m_ymax;
        }
        if (y2 < m_ymin) {
            m_lastPixel.x = INT_MIN;
            x2 += (x2 - x1) / (y2 - y1) * (m_ymin - y2);
            y2 = m_ymin;
        } else if (y2 > m_ymax) {
            m_lastPixel.x = INT_MIN;
            x2 += (x2 - x1) / (y2 - y1) * (m_ymax - y2);
            y2 = m_ymax;
        }
        return true;
    }
    // For a segment wholly outside: the next one has no neighbour to join, so it must not be
    // matched to a pixel from before the gap.
    bool clipped()
    {
        m_lastPixel.x = INT_MIN;
        return false;
    }

    void line(int32_t ax, int32_t ay, int32_t bx, int32_t by)
    {
        // The steep and the flat branch below mirror each other with x and y exchanged, so a
        // change in one needs its twin in the other, and in lastPoint where the stepping is
        // shared.
        double rx1 = ax, ry1 = ay, rx2 = bx, ry2 = by;
        if (!clipLine(rx1, ry1, rx2, ry2))
            return;
        int32_t x1 = toFixed(rx1), y1 = toFixed(ry1), x2 = toFixed(rx2), y2 = toFixed(ry2);
        const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        // Starts as the previous pixel, so a segment too short to cover a row or column leaves the
        // join state as it found it.
        SPixelPoint last = m_lastPixel;
        int32_t caps = 0;
        // Steep lines take one pixel per row. An exact diagonal goes to the other branch, so here
        // dy is never zero.
        if (dx < dy) {
            int32_t dir = dirDown;
            bool swapped = false;
            // Stepping is always downward; swapped and dir remember that the path ran up.
            if (y1 > y2) {
                swapped = true;
                std::swap(y1, y2);
                std::swap(x1, x2);
                caps = swapCaps(caps);
                dir = dirUp;
            }
            const int32_t xinc = fixedDiv(x2 - x1, y2 - y1);
            // From 26.6 to 16.16 by ten more fraction bits.
            int32_t x = x1 * (1 << 10);
            if ((m_lastDir ^ dirVertical) == dir)
                caps |= swapped ? capEnd : capBegin;
            if (caps & capBegin) {
                y1 -= 32;
                x -= xinc >> 1;
            }
            // Going down to row 3 and straight back up to 0, y2 goes from 192 to 224 and ys from 3
            // to 4. Row 3, where the path turns, is then painted; without this both lines would
            // leave it out.
            if (caps & capEnd)
                y2 += 32;
            // Rows run from y up to but not including ys, whichever way the path ran: 0 to 3 and 3
            // to 0 both cover 0, 1 and 2.
            int32_t y = (y1 + 32) >> 6, ys = (y2 + 32) >> 6;
            const int32_t round = xinc > 0 ? 32 : 0;
            if ((caps & capBegin) && m_lastPixel.y == y + 1)
                ++y;
            if (y != ys) {
                // Brings x to the first row. For (0,0) to (2,4), xinc is 32768 and x starts at 32
                // * 32768 >> 6 = 16384, so the four rows paint x = 0, 0, 1, 1.
                x += ((y * (1 << 6)) + round - y1) * xinc >> 6;
                SPixelPoint first{x >> 16, y};
                last = {(x + (ys - y - 1) * xinc) >> 16, ys - 1};
                // From here first and last follow the path, while y and ys stay in stepping order.
                if (swapped)
                    std::swap(first, last);
                // Less than a quarter of a pixel sideways per row counts as upright.
                const bool axisAligned = std::abs(xinc) < (1 << 14);
                if (m_lastPixel.x > INT_MIN) {
                    // The previous segment already painted this pixel, so it is dropped at the
                    // path's starting end: the far end when swapped, otherwise the near end, where
                    // x must advance together with y.
                    if (first.x == m_lastPixel.x && first.y == m_lastPixel.y) {
                        if (swapped) {
                            --ys;
                        } else {
                            ++y;
                            x += xinc;
                        }
                    } else if (m_lastDir != dir &&
                               (((axisAligned && m_lastAxisAligned) &&
                                 m_lastPixel.x != first.x && m_lastPixel.y != first.y) ||
                                (std::abs(m_lastPixel.x - first.x) > 1 ||
                                 std::abs(m_lastPixel.y - first.y) > 1))) {
                        // A turn left a hole, so the segment grows by one pixel back toward the
                        // previous one.
                        if (swapped) {
                            ++ys;
                        } else {
                            --y;
                            x -= xinc;
                        }
                    } else if (m_lastDir == dir && std::abs(m_lastPixel.x - first.x) <= 1 &&
                               std::abs(m_lastPixel.y - first.y) > 1) {
                        // Shifts the whole segment by half a step, so last has to be worked out
                        // again from the new x.
                        x += xinc >> 1;
                        last.x = swapped ? x >> 16 : (x + (ys - y - 1) * xinc) >> 16;
                    }
                }
                m_lastDir = dir;
                m_lastAxisAligned = axisAligned;
                // Built after the joins have settled y and ys, because it advances the pattern by
                // exactly that length.
                CDasher dasher(*this, swapped, y * (1 << 6), ys * (1 << 6));
                do {
                    pixel(dasher.on(), x >> 16, y);
                    dasher.adjust();
                    x += xinc;
                } while (++y < ys);
            }
        } else {
            // dx is the longer extent here, so zero means a single point, and the division below
            // needs it non-zero.
            if (!dx)
                return;
            int32_t dir = dirRight;
            bool swapped = false;
            if (x1 > x2) {
                swapped = true;
                std::swap(x1, x2);
                std::swap(y1, y2);
                caps = swapCaps(caps);
                dir = dirLeft;
            }
            const int32_t yinc = fixedDiv(y2 - y1, x2 - x1);
            int32_t y = y1 * (1 << 10);
            if ((m_lastDir ^ dirHorizontal) == dir)
                caps |= swapped ? capEnd : capBegin;
            if (caps & capBegin) {
                x1 -= 32;
                y -= yinc >> 1;
            }
            if (caps & capEnd)
                x2 += 32;
            int32_t x = (x1 + 32) >> 6, xs = (x2 + 32) >> 6;
            const int32_t round = yinc > 0 ? 32 : 0;
            if ((caps & capBegin) && m_lastPixel.x == x + 1)
                ++x;
            if (x != xs) {
                y += ((x * (1 << 6)) + round - x1) * yinc >> 6;
                SPixelPoint first{x, y >> 16};
                last = {xs - 1, (y + (xs - x - 1) * yinc) >> 16};
                if (swapped)
                    std::swap(first, last);
                const bool axisAligned = std::abs(yinc) < (1 << 14);
                if (m_lastPixel.x > INT_MIN) {
                    if (first.x == m_lastPixel.x && first.y == m_lastPixel.y) {
                        if (swapped) {
                            --xs;
                        } else {
                            ++x;
                            y += yinc;
                        }
                    } else if (m_lastDir != dir &&
                               (((axisAligned && m_lastAxisAligned) &&
                                 m_lastPixel.x != first.x && m_lastPixel.y != first.y) ||
                                (std::abs(m_lastPixel.x - first.x) > 1 ||
                                 std::abs(m_lastPixel.y - first.y) > 1))) {
                        // In the polygon (0,0), (3,0), (3,3), (0,3), the right side ends at (3,2)
                        // and the bottom, running left, would begin at (2,3). They touch only
                        // diagonally, so xs goes from 3 to 4 and the corner (3,3) is filled.
                        if (swapped) {
                            ++xs;
                        } else {
                            --x;
                            y -= yinc;
                        }
                    } else if (m_lastDir == dir && std::abs(m_lastPixel.x - first.x) <= 1 &&
                               std::abs(m_lastPixel.y - first.y) > 1) {
                        y += yinc >> 1;
                        last.y = swapped ? y >> 16 : (y + (xs - x - 1) * yinc) >> 16;
                    }
                }
                m_lastDir = dir;
                m_lastAxisAligned = axisAligned;
                CDasher dasher(*this, swapped, x * (1 << 6), xs * (1 << 6));
                do {
                    pixel(dasher.on(), x, y >> 16);
                    dasher.adjust();
                    y += yinc;
                } while (++x < xs);
            }
        }
        m_lastPixel = last;
    }

    // Where the last line of a closed path ends and which way it runs, as if it were drawn.
    void lastPoint(int32_t ax, int32_t ay, int32_t bx, int32_t by)
    {
        // Repeats the cutting and stepping of line() without painting, half-pixel extensions or
        // joins, and without moving the dots.
        double rx1 = ax, ry1 = ay, rx2 = bx, ry2 = by;
        if (!clipLine(rx1, ry1, rx2, ry2))
            return;
        int32_t x1 = toFixed(rx1), y1 = toFixed(ry1), x2 = toFixed(rx2), y2 = toFixed(ry2);
        const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
        if (dx < dy) {
            bool swapped = false;
            if (y1 > y2) {
                swapped = true;
                std::swap(y1, y2);
                std::swap(x1, x2);
            }
            const int32_t xinc = fixedDiv(x2 - x1, y2 - y1);
            int32_t x = x1 * (1 << 10);
            const int32_t y = (y1 + 32) >> 6, ys = (y2 + 32) >> 6;
            const int32_t round = xinc > 0 ? 32 : 0;
            if (y != ys) {
                x += ((y * (1 << 6)) + round - y1) * xinc >> 6;
                // An upward line ends at its lowest row number, the first one stepped; a downward
                // line ends at ys - 1.
                if (swapped) {
                    m_lastPixel = {x >> 16, y};
                    m_lastDir = dirUp;
                } else {
                    m_lastPixel = {(x + (ys - y - 1) * xinc) >> 16, ys - 1};
                    m_lastDir = dirDown;
                }
                m_lastAxisAligned = std::abs(xinc) < (1 << 14);
            }
        } else {
            if (!dx)
                return;
            bool swapped = false;
            if (x1 > x2) {
                swapped = true;
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            const int32_t yinc = fixedDiv(y2 - y1, x2 - x1);
            int32_t y = y1 * (1 << 10);
            const int32_t x = (x1 + 32) >> 6, xs = (x2 + 32) >> 6;
            const int32_t round = yinc > 0 ? 32 : 0;
            if (x != xs) {
                y += ((x * (1 << 6)) + round - x1) * yinc >> 6;
                if (swapped) {
                    m_lastPixel = {x, y >> 16};
                    m_lastDir = dirLeft;
                } else {
                    m_lastPixel = {xs - 1, (y + (xs - x - 1) * yinc) >> 16};
                    m_lastDir = dirRight;
                }
                m_lastAxisAligned = std::abs(yinc) < (1 << 14);
            }
        }
    }

    uchar *const m_bits;
    const qsizetype m_stride;
    const SViewClip &m_clip;
    const uint32_t m_colour;
    const bool m_dotted;
    const int32_t m_width, m_height;
    // Set from m_width and m_height in the constructor, so they must stay declared after them.
    const double m_xmin, m_ymin, m_xmax, m_ymax;
    SPixelPoint m_lastPixel{INT_MIN, INT_MIN};
    int32_t m_lastDir = dirNone;
    bool m_lastAxisAligned = false;
    // In 26.6, from 0 to 127; CDasher advances it once per segment that paints.
    int32_t m_patternOffset = 0;
};

} // namespace

void paintLinesClipped(QImage &view, std::span<const SLineRun> runs,
                       std::span<const SLinePen> pens, const SViewClip &clip)
{
    // pixel() writes whole 32-bit values, so another depth is refused here without painting.
    if (view.isNull() || view.depth() != 32)
        return;
    // Made the view's own (when shared) before a pixel changes.
    uchar *const bits = view.bits();
    if (!bits)
        return;
    // Later pens paint over earlier ones: a solid pen followed by a dotted one along the same run
    // leaves the two colours alternating.
    for (const SLinePen &pen : pens) {
        CLineStroker stroker(bits, view, clip, 0xFF000000u | pen.colour, pen.dotted);
        for (const SLineRun &run : runs)
            stroker.strokeRun(run);
    }
}
