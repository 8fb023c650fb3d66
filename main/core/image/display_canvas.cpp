/*
 * Builds a 32-bit canvas with bottom-up rows, draws into it and presents it, leaving the drawing
 * itself to QPainter on upright QImages. Resize makes the pixels and sets m_hasDC from m_makeDC;
 * while m_hasDC is false, the drawing and Flip2 methods do nothing. drawFrame, fillTriangle and
 * drawText hand a lambda to paint, which copies an area out, draws and copies it back, while copy
 * combines pixels in place. The Flip2 methods show what presentImage returns.
 */
#include "core/image/display_canvas.h"

#include "platform/system/debug_output.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {
// The ternary raster operation `code` (its truth table over pattern, source and destination,
// bit (p << 2 | s << 1 | d)) on whole 32-bit values.
uint32_t rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    // Adds up one term for each set bit of code. SRCCOPY's 0xCC has bits 2, 3, 6 and 7 set, the
    // four cases with s = 1, so r comes out as s whatever p and d hold; SRCINVERT's 0x66 gives s ^
    // d.
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (code >> i & 1)
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

// The drawing colour of an sBGRA value (its layout is that of QRgb); alpha is not used.
QColor drawColour(uint32_t col)
{
    return QColor(QRgb(col | 0xFF000000u));
}

// Right wins over centre, bottom over vertical centre and single line over word break. The
// ellipsis flags are not handled here: drawText shortens the string before it is laid out.
int textFlags(uint32_t frmt)
{
    int f = (frmt & DT_RIGHT)    ? Qt::AlignRight
            : (frmt & DT_CENTER) ? Qt::AlignHCenter
                                 : Qt::AlignLeft;
    f |= (frmt & DT_BOTTOM)    ? Qt::AlignBottom
         : (frmt & DT_VCENTER) ? Qt::AlignVCenter
                               : Qt::AlignTop;
    if (frmt & DT_SINGLELINE)
        f |= Qt::TextSingleLine;
    else if (frmt & DT_WORDBREAK)
        f |= Qt::TextWordWrap;
    if (frmt & DT_NOCLIP)
        f |= Qt::TextDontClip;
    return f;
}
} // namespace

TTC::TTC(bool makeDC) : m_makeDC(makeDC) {}

TTC::TTC(const sSize &sz, bool mk) : m_makeDC(mk)
{
    Resize(sz.x, sz.y);
}

TTC::TTC(int32_t x, int32_t y, bool mk) : m_makeDC(mk)
{
    Resize(x, y);
}

TTC::~TTC()
{
    freeMembers();
}

void TTC::freeMembers()
{
    m_hasDC = false;
    TMTC::freeMembers();
}

bool TTC::Resize(int32_t x, int32_t y)
{
    return Resize(x, y, FillPulse());
}

bool TTC::Resize(int32_t x, int32_t y, const FillPulse &pulse)
{
    // An unchanged size keeps the pixels, uncleared. Any other size frees them first, so a failure
    // leaves an empty canvas and not the former one.
    if (x == width() && y == height())
        return true;
    freeMembers();
    x = x < 2 ? 1 : x;
    y = y < 2 ? 1 : y;
    size_t bytes = 0;
    if (imageBytes(x, y, 4, bytes)) {
        DibBlock mem = allocBlock(bytes);
        if (mem) {
            // Cleared, as the pixels of a new device-independent bitmap are.
            if (!pulse)
                std::memset(mem.get(), 0, bytes);
            // fillInBands works on the adopted block, so clearing in bands can only follow this
            // call.
            adoptBuffer(std::move(mem), x, y);
            if (pulse)
                fillInBands(
                    1, [](uint8_t *at, size_t n) { std::memset(at, 0, n); }, pulse);
            if (buildRowTable(x * 4, true)) {
                m_hasDC = m_makeDC;
                return true;
            }
        }
    }
    freeMembers();
    debugOut(QStringLiteral("TTC::Resize: caught an exception!\n"));
    return false;
}

void TTC::swapPixels(TTC &other) noexcept
{
    CDibCore::swapPixels(other);
    std::swap(m_hasDC, other.m_hasDC);
}

bool TTC::makeDC(int32_t w, int32_t h)
{
    if (isEnable() && m_hasDC && w == width() && h == height())
        return true;
    // Resize returns at once for an unchanged size, so a canvas of the right size but without a
    // device context must be emptied first to be rebuilt.
    freeMembers();
    m_makeDC = true;
    return Resize(w, h);
}

// ---- presenting ----------------------------------------------------------------------------

QImage TTC::presentImage() const
{
    if (!isEnable())
        return {};
    QImage img(width(), height(), QImage::Format_RGB32);
    if (img.isNull()) // out of memory
        return {};
    for (int32_t y = 0; y < height(); ++y) {
        auto *d = reinterpret_cast<uint32_t *>(img.scanLine(y));
        // seek32 goes through the row table, which sets the rows upright: y = 0 reads the last row
        // of the block. Format_RGB32 expects 0xFF in the top byte, so the canvas's own alpha is
        // replaced.
        const sBGRA *s = seek32(0, y);
        for (int32_t x = 0; x < width(); ++x)
            d[x] = s[x].all | 0xFF000000u;
    }
    return img;
}

void TTC::Flip2HDC(QPainter &dc, int32_t x, int32_t y) const
{
    if (!m_hasDC || !isEnable())
        return;
    dc.save();
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.drawImage(x, y, presentImage());
    dc.restore();
}

void TTC::Flip2HWND(QPaintDevice &hw, int32_t x, int32_t y, bool autosize) const
{
    if (!m_hasDC || !isEnable())
        return;
    QPainter p(&hw);
    if (!p.isActive())
        return;
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage img = presentImage();
    if (!autosize)
        p.drawImage(x, y, img);
    else if (hw.width() == width() && hw.height() == height())
        p.drawImage(0, 0, img);
    else
        p.drawImage(QRect(0, 0, hw.width(), hw.height()), img); // nearest neighbour
}

void TTC::Flip2IMAGE(QImage &image, int32_t x, int32_t y, bool autosize) const
{
    Flip2HWND(image, x, y, autosize);
}

// ---- drawing -------------------------------------------------------------------------------

bool TTC::paint(const sBox &area, const std::function<void(QPainter &)> &draw)
{
    // Only the copy b is clipped; draw keeps canvas coordinates, because the translation below
    // puts canvas pixel (b.x, b.y) at (0, 0) of tmp. If draw throws, the copy back is not reached
    // and the canvas keeps its pixels.
    sBox b = area;
    if (!m_hasDC || !isEnable() || !clipping(b))
        return false;
    // The area is drawn upright in a scratch image and copied back, so that the painter's
    // pixel conventions hold exactly on the bottom-up rows.
    QImage tmp(b.w, b.h, QImage::Format_RGB32);
    if (tmp.isNull()) // out of memory
        return false;
    for (int32_t j = 0; j < b.h; ++j)
        std::memcpy(tmp.scanLine(j), seek32(b.x, b.y + j), size_t(b.w) * 4);
    {
        QPainter p(&tmp);
        p.translate(-b.x, -b.y);
        draw(p);
    }
    for (int32_t j = 0; j < b.h; ++j)
        std::memcpy(seek32(b.x, b.y + j), tmp.constScanLine(j), size_t(b.w) * 4);
    return true;
}

void TTC::copy(const QImage &img, int32_t x, int32_t y, uint32_t rop)
{
    sPos dpos{x, y};
    sBox box{0, 0, img.width(), img.height()};
    if (!m_hasDC || !isEnable() || img.isNull() ||
        !clipBlt(FPSZ(), {img.width(), img.height()}, dpos, box))
        return;
    const QImage src = argb32Picture(img);
    if (src.isNull())
        throw std::bad_alloc();
    const uint8_t code = uint8_t(rop >> 16);
    // clipBlt has moved both sides together: an image placed at x = -3 is read from box.x = 3 and
    // written from dpos.x = 0.
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *d = seek32(dpos.x, dpos.y + j);
        const auto *s = reinterpret_cast<const uint32_t *>(src.constScanLine(box.y + j)) + box.x;
        for (int32_t i = 0; i < box.w; ++i)
            d[i].all = rop3(code, 0xFFFFFFFFu, s[i], d[i].all); // the default brush is white
    }
}

void TTC::drawFrame(const sRect &r, uint32_t col)
{
    const int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (w <= 0 || h <= 0)
        return;
    // The right and bottom edges of r are exclusive: for (2, 3, 6, 8) the lines lie at y = 3 and 7
    // and at x = 2 and 5. They are drawn from the unclipped r, so a side outside the canvas is
    // lost, not moved to its border.
    paint(rectToBox(r), [&](QPainter &p) {
        const QColor c = drawColour(col);
        p.fillRect(r.x0, r.y0, w, 1, c);
        p.fillRect(r.x0, r.y1 - 1, w, 1, c);
        p.fillRect(r.x0, r.y0, 1, h, c);
        p.fillRect(r.x1 - 1, r.y0, 1, h, c);
    });
}

void TTC::drawFrame(const sBox &box, uint32_t col)
{
    drawFrame(boxToRect(box), col);
}

void TTC::fillTriangle(std::span<const sPos, 3> pos, uint32_t color)
{
    // The box's far edges are exclusive, hence the + 1: points (1, 1), (5, 1) and (1, 4) need the
    // box from (1, 1) to (6, 5), or paint would cut off the outline at x = 5 and y = 4.
    sRect bb{pos[0].x, pos[0].y, pos[0].x + 1, pos[0].y + 1};
    for (const sPos &q : pos) {
        bb.x0 = std::min(bb.x0, q.x);
        bb.y0 = std::min(bb.y0, q.y);
        bb.x1 = std::max(bb.x1, q.x + 1);
        bb.y1 = std::max(bb.y1, q.y + 1);
    }
    paint(rectToBox(bb), [&](QPainter &p) {
        const QColor c = drawColour(color);
        p.setPen(QPen(c, 0));
        p.setBrush(c);
        const QPoint pts[3] = {{pos[0].x, pos[0].y}, {pos[1].x, pos[1].y}, {pos[2].x, pos[2].y}};
        p.drawPolygon(pts, 3);
    });
}

void TTC::drawText(const QFont &font, const sBox &box, const QString &str, uint32_t frmt)
{
    // DT_LEFT is 0, so passing it alone also selects this right-aligned default.
    if (frmt == 0)
        frmt = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    paint(box, [&](QPainter &p) {
        p.setFont(font);
        p.setPen(Qt::black);
        QString text = str;
        // The text is cut to the width of the whole box, not of its part on the canvas, so
        // clipping does not change the wording. With both flags set, the end is cut.
        if (frmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS))
            text = QFontMetrics(font).elidedText(
                str, (frmt & DT_END_ELLIPSIS) ? Qt::ElideRight : Qt::ElideMiddle, box.w);
        p.drawText(QRect(box.x, box.y, box.w, box.h), textFlags(frmt), text);
    });
}
