/*
 * Holds a picture as one top-down block of 32-bit colours and draws into it in software: fills,
 * gradients, frames, blended images, text and tabs. Drawing calls first cut their rectangle to the
 * picture, through CalcDrawRect or clipBoth, and then work on rows or single pixels with two blend
 * procedures, one for colour and one for alpha. Qt lays out the glyphs, whose coverage is blended
 * in here, and small captions are shared by all pictures through one cache. The Draw methods carry
 * the result to a painter or a QImage. An allocation may fail quietly, so Prepared() decides
 * whether there are pixels to work on.
 */
#include "ui/graphics/memory_graphic.h"

#include "core/image/display_canvas.h"
#include "platform/desktop/font.h"
#include "ui/graphics/appearance.h"
#include "ui/graphics/memory_graphic_rows.h"

#include <QFontMetrics>
#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// CreateHandles refuses longer sides. At the limit a row takes 131068 bytes, so the byte count
// FWidth * 4 in image() stays well within an int.
constexpr int32_t kMaxSide = 32767;

// Two-buffer clipping: a negative position on either side moves the other side with it, then the
// size is cut to what both buffers hold.
bool clipBoth(int32_t &DX, int32_t &DY, int32_t &W, int32_t &H, int32_t &SX, int32_t &SY,
              int32_t DMaxW, int32_t DMaxH, int32_t SMaxW, int32_t SMaxH)
{
    // With DX = -3, W = 10 and SX = 0, the first three columns are lost: SX becomes 3, W 7 and DX
    // 0. The source is tested after this, because the shift may already have brought a negative SX
    // back to zero or above.
    if (DX < 0) {
        SX -= DX;
        W += DX;
        DX = 0;
    }
    if (DY < 0) {
        SY -= DY;
        H += DY;
        DY = 0;
    }
    if (SX < 0) {
        DX -= SX;
        W += SX;
        SX = 0;
    }
    if (SY < 0) {
        DY -= SY;
        H += SY;
        SY = 0;
    }
    // Both limits can leave W or H at zero or below, which the return value reports. The arguments
    // have been changed by then, so a caller must not use them after false.
    W = std::min({W, DMaxW - DX, SMaxW - SX});
    H = std::min({H, DMaxH - DY, SMaxH - SY});
    return W > 0 && H > 0;
}

int qtTextFlags(uint32_t f)
{
    // Where flags conflict, right wins over centre, bottom over vertical centre, and a single line
    // over word break. With none of them set the text goes to the top left.
    int q = (f & DT_RIGHT) ? Qt::AlignRight : (f & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    q |= (f & DT_BOTTOM) ? Qt::AlignBottom : (f & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    if (f & DT_SINGLELINE)
        q |= Qt::TextSingleLine;
    else if (f & DT_WORDBREAK)
        q |= Qt::TextWordWrap;
    return q;
}

QString elided(const QString &s, const QFontMetrics &fm, uint32_t f, int width)
{
    // The end ellipsis is tested first, so it wins when both flags are set. Without either flag
    // the text stays whole and is cut by the clip alone.
    if (f & DT_END_ELLIPSIS)
        return fm.elidedText(s, Qt::ElideRight, width);
    if (f & DT_PATH_ELLIPSIS)
        return fm.elidedText(s, Qt::ElideMiddle, width);
    return s;
}

// The glyphs' coverage of str laid out in box as DrawText lays it out, over area of the picture
// (rows of area's width, one byte a pixel), clipped to box unless the format says not to. Moved
// by whole pixels, the glyphs cover the same pixels.
std::vector<uint8_t> layOutCoverage(const QString &str, const QFont &font, const QRect &box,
                                    const QRect &area, uint32_t format)
{
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    // QImage reports a shortage of memory as a null image. Throwing turns it into the same failure
    // as a vector that cannot grow, and DrawText catches both in one place.
    if (mask.isNull())
        throw std::bad_alloc();
    mask.fill(Qt::transparent);
    // No clip on the painter (Qt's clip does not survive a shortage of memory): the glyphs are
    // cut to box here, where the picture's own edges do not cut them already.
    {
        QPainter p(&mask);
        // Box and area are both in the picture's coordinates, while the mask starts at 0, 0. The
        // shift puts area's corner on the mask's first pixel.
        p.translate(-area.x(), -area.y());
        p.setFont(font);
        // White on transparent makes the alpha of a mask pixel the glyph's coverage, 0 to 255. The
        // text's real colour comes in later, so one coverage serves every colour.
        p.setPen(Qt::white);
        p.drawText(box, qtTextFlags(format), elided(str, QFontMetrics(font), format, box.width()));
    }
    const bool cut = !(format & DT_NOCLIP);
    // The vector starts out as zeros, so pixels skipped below because they lie outside box count
    // as not covered.
    std::vector<uint8_t> out(size_t(area.width()) * size_t(area.height()));
    for (int32_t y = 0; y < area.height(); ++y) {
        const QRgb *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int32_t x = 0; x < area.width(); ++x)
            if (!cut || box.contains(area.x() + x, area.y() + y))
                out[size_t(y) * size_t(area.width()) + size_t(x)] = uint8_t(qAlpha(m[x]));
    }
    return out;
}

// The glyphs' coverage of captions laid out in a rectangle at the origin, by the text, the font,
// the rectangle's size and the format: a list draws the same captions into its rows at every
// repaint, and laying them out took longer than the rest of the list. A caption drawn anywhere
// takes them from here.
class CCaptionCoverage
{
  public:
    // The w x h coverage (rows of w bytes) of Str laid out as DrawText lays it out.
    const std::vector<uint8_t> &of(const QString &str, const QFont &font, int32_t w, int32_t h,
                                   uint32_t format)
    {
        Key key{str, font, w, h, format};
        const auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            // The clock goes up by one at each look-up, so a larger stamp means a later use. The
            // returned reference holds until the entry is dropped, which a later call may do: use
            // it before asking for another caption.
            it->second.used = ++m_clock;
            return it->second.coverage;
        }
        // Room is made before the new entry goes in, so the map never holds more than kEntries and
        // the newcomer cannot be the one thrown out.
        if (m_entries.size() >= kEntries)
            forgetOldest();
        Entry &e = m_entries[std::move(key)];
        e.used = ++m_clock;
        const QRect box(0, 0, w, h);
        e.coverage = layOutCoverage(str, font, box, box, format);
        return e.coverage;
    }

  private:
    // DrawText sends captions of at most 65536 pixels here, at one byte each, so 512 of them take
    // no more than 32 MiB of coverage.
    static constexpr size_t kEntries = 512;

    // The font itself, not its key: the key is a string built anew at every call, which cost more
    // than the look-up it served.
    struct Key
    {
        QString text;
        QFont font;
        int32_t w, h;
        uint32_t format;
        // A field added to Key joins this comparison by itself but has to be added to KeyHash by
        // hand. The colour and the position are left out on purpose: they do not change the
        // coverage.
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const
        {
            return qHashMulti(0, k.text, k.font, k.w, k.h, k.format);
        }
    };
    struct Entry
    {
        uint64_t used = 0;
        std::vector<uint8_t> coverage;
    };

    // Looks through all entries for the smallest stamp. This costs a full pass, but it runs only
    // when a new caption meets a full cache.
    void forgetOldest()
    {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        if (oldest != m_entries.end())
            m_entries.erase(oldest);
    }

    std::unordered_map<Key, Entry, KeyHash> m_entries;
    uint64_t m_clock = 0;
};

// Captions larger than this are laid out where they are drawn, not kept.
constexpr int64_t kKeptCaptionPixels = 64 * 1024;

CCaptionCoverage &captionCoverage()
{
    // One cache serves all pictures and is made at first use. Its look-ups change the map and the
    // clock without a lock, so they must not run on two threads at once.
    static CCaptionCoverage cache;
    return cache;
}

} // namespace

TMemoryGraphic::TMemoryGraphic() = default;

TMemoryGraphic::TMemoryGraphic(TColor32 AColor) : FColor(AColor) {}

TMemoryGraphic::TMemoryGraphic(int32_t AWidth, int32_t AHeight)
{
    // A constructor cannot hand on SetSize's result. Whoever makes a picture of a given size has
    // to ask Prepared() afterwards, as Draw does with its temporary.
    SetSize(AWidth, AHeight);
}

TMemoryGraphic::TMemoryGraphic(int32_t AWidth, int32_t AHeight, TColor32 AColor) : FColor(AColor)
{
    SetSize(AWidth, AHeight);
}

TMemoryGraphic::~TMemoryGraphic()
{
    DeleteHandles(FImage);
}

void TMemoryGraphic::setWidth(int32_t w)
{
    // A new width goes through SetSize, which does not carry the old pixels over: the picture
    // comes out blank in FColor.
    if (w != FWidth)
        SetSize(w, FHeight);
}

void TMemoryGraphic::setHeight(int32_t h)
{
    if (h != FHeight)
        SetSize(FWidth, h);
}

std::unique_ptr<TColor32[]> TMemoryGraphic::CreateHandles(int32_t W, int32_t H)
{
    // Too large a size and a failed allocation both end as a null pointer, not as an exception.
    // The new pixels hold nothing useful until SetSize clears them.
    if (W < 1 || H < 1 || W > kMaxSide || H > kMaxSide)
        return nullptr;
    return std::unique_ptr<TColor32[]>(new (std::nothrow) TColor32[size_t(W) * size_t(H)]);
}

bool TMemoryGraphic::SetSize(int32_t AWidth, int32_t AHeight, bool)
{
    // Sizes below 1 are raised, so SetSize(0, 5) makes a 1 x 5 picture.
    AWidth = std::max(AWidth, 1);
    AHeight = std::max(AHeight, 1);
    // Asking for the present size leaves the pixels as they are; call Clear() when a blank picture
    // is wanted.
    if (AWidth == FWidth && AHeight == FHeight)
        return true;
    DeleteHandles(FImage);
    FImage = CreateHandles(AWidth, AHeight);
    // The size is stored even when the allocation failed, so FWidth and FHeight alone do not prove
    // that there are pixels.
    FWidth = AWidth;
    FHeight = AHeight;
    Clear();
    return Prepared();
}

bool TMemoryGraphic::Clear()
{
    // Copying both colour and alpha replaces what was there, so a translucent FColor is stored as
    // it is and not mixed with the old pixels.
    return FillRectangle({0, 0, FWidth, FHeight}, FColor, blendCopy, blendCopy);
}

bool TMemoryGraphic::GetContains(int32_t X, int32_t Y) const
{
    return Prepared() && X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
}

TColor32 TMemoryGraphic::GetPixel(int32_t X, int32_t Y) const
{
    if (!Prepared())
        return clNone32;
    // Reading outside gives the nearest edge pixel: GetPixel(-5, 2) reads (0, 2). SetPixel is
    // stricter and refuses such a position.
    return *Seek(std::clamp(X, 0, FWidth - 1), std::clamp(Y, 0, FHeight - 1));
}

bool TMemoryGraphic::SetPixel(int32_t X, int32_t Y, TColor32 C)
{
    if (!GetContains(X, Y))
        return false;
    *Seek(X, Y) = C;
    return true;
}

TColor32 *TMemoryGraphic::GetScanLine(int32_t Y) const
{
    return Prepared() && Y >= 0 && Y < FHeight ? Seek(0, Y) : nullptr;
}

QImage TMemoryGraphic::image() const
{
    if (!Prepared())
        return QImage();
    // The QImage does not copy the pixels but looks straight at FImage, and writing through it
    // changes this picture. It must not outlive the graphic or a change of size.
    return QImage(reinterpret_cast<uchar *>(FImage.get()), FWidth, FHeight, FWidth * 4,
                  QImage::Format_ARGB32);
}

bool TMemoryGraphic::CalcDrawRect(int32_t &DX, int32_t &DY, int32_t &DW, int32_t &DH, int32_t SX,
                                  int32_t SY, int32_t SW, int32_t SH) const
{
    if (!Prepared())
        return false;
    // SX to SH are the wanted rectangle and DX to DH the visible part of it. In a picture 100
    // wide, SX = -5 with SW = 20 gives DX = 0 and DW = 15, and SX = 90 with SW = 20 gives DW = 10.
    // False means that nothing is visible.
    DX = SX;
    DY = SY;
    DW = SW;
    DH = SH;
    if (DX < 0) {
        DW += DX;
        DX = 0;
    }
    if (DY < 0) {
        DH += DY;
        DY = 0;
    }
    DW = std::min(DW, FWidth - DX);
    DH = std::min(DH, FHeight - DY);
    return DW >= 1 && DH >= 1;
}

bool TMemoryGraphic::CalcDrawRect(int32_t &DX, int32_t &DY, int32_t &DW, int32_t &DH,
                                  const sRect &R) const
{
    return CalcDrawRect(DX, DY, DW, DH, R.x0, R.y0, R.x1 - R.x0, R.y1 - R.y0);
}

bool TMemoryGraphic::CalcDrawRect(int32_t &DX, int32_t &DY, int32_t &DW, int32_t &DH, sPos P0,
                                  sPos P1) const
{
    // The corners may come in any order, and the far edge is left out: x values 2 and 5 cover
    // columns 2, 3 and 4. Two points sharing an x or a y give an empty rectangle and false.
    return CalcDrawRect(DX, DY, DW, DH, std::min(P0.x, P1.x), std::min(P0.y, P1.y),
                        std::abs(P1.x - P0.x), std::abs(P1.y - P0.y));
}

bool TMemoryGraphic::CalcDrawRect(sRect &DRect, const sRect &SRect) const
{
    int32_t x, y, w, h;
    if (!CalcDrawRect(x, y, w, h, SRect))
        return false;
    DRect = {x, y, x + w, y + h};
    return true;
}

bool TMemoryGraphic::Copy(int32_t DX, int32_t DY, int32_t W, int32_t H, const TColor32 *Src,
                          int32_t SX, int32_t SY, int32_t SMaxW, int32_t SMaxH)
{
    if (!Prepared() || !Src || !clipBoth(DX, DY, W, H, SX, SY, FWidth, FHeight, SMaxW, SMaxH))
        return false;
    // SMaxW is both the limit for clipping and the distance between source rows, so the rows must
    // follow each other without gaps. With SMaxW = 10, SX = 2 and SY = 3 the copy starts at
    // Src[32].
    for (int32_t y = 0; y < H; ++y)
        std::copy_n(Src + SX + size_t(SY + y) * SMaxW, W, Seek(DX, DY + y));
    return true;
}

bool TMemoryGraphic::CopyTo(TColor32 *Dst, int32_t DX, int32_t DY, int32_t W, int32_t H,
                            int32_t DMaxW, int32_t DMaxH, int32_t SX, int32_t SY) const
{
    if (!Prepared() || !Dst || !clipBoth(DX, DY, W, H, SX, SY, DMaxW, DMaxH, FWidth, FHeight))
        return false;
    for (int32_t y = 0; y < H; ++y)
        std::copy_n(Seek(SX, SY + y), W, Dst + DX + size_t(DY + y) * DMaxW);
    return true;
}

bool TMemoryGraphic::BlendImage(int32_t DX, int32_t DY, int32_t W, int32_t H,
                                const TMemoryGraphic &Src, int32_t SX, int32_t SY,
                                TBlendProc BlendRGB, TBlendProc BlendA)
{
    if (!Src.Prepared())
        return false;
    return BlendImage(DX, DY, W, H, Src.FImage.get(), SX, SY, Src.FWidth, Src.FHeight, BlendRGB,
                      BlendA);
}

bool TMemoryGraphic::BlendImage(int32_t DX, int32_t DY, int32_t W, int32_t H, const TColor32 *Ptr,
                                int32_t SX, int32_t SY, int32_t SMaxW, int32_t SMaxH,
                                TBlendProc BlendRGB, TBlendProc BlendA)
{
    if (!Prepared() || !Ptr || !clipBoth(DX, DY, W, H, SX, SY, FWidth, FHeight, SMaxW, SMaxH))
        return false;
    for (int32_t y = 0; y < H; ++y) {
        const TColor32 *s = Ptr + SX + size_t(SY + y) * SMaxW;
        TColor32 *d = Seek(DX, DY + y);
        // A false from blendRowFast hands the whole row to blendRowPlain, so it must come before
        // any pixel of d has been changed, or the row would be blended twice.
        if (!blendRowFast(d, s, W, BlendRGB, BlendA))
            blendRowPlain(d, s, W, BlendRGB, BlendA);
    }
    return true;
}

bool TMemoryGraphic::FillRectangle(const sRect &ARect, TColor32 AColor, TBlendProc BlendRGB,
                                   TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    if (!CalcDrawRect(DX, DY, DW, DH, ARect))
        return false;
    for (int32_t y = DY; y < DY + DH; ++y) {
        TColor32 *d = Seek(DX, y);
        if (!fillRowFast(d, AColor, DW, BlendRGB, BlendA))
            fillRowPlain(d, AColor, DW, BlendRGB, BlendA);
    }
    return true;
}

bool TMemoryGraphic::FillRectangle(const sRect &ARect, TColor32 C0, TColor32 C1,
                                   TAppearanceDirection Dir, TBlendProc BlendRGB, TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    if (!CalcDrawRect(DX, DY, DW, DH, ARect))
        return false;
    const bool reversed = Dir == adBottomTop || Dir == adRightLeft;
    const TColor32 first = reversed ? C1 : C0;
    const TColor32 second = reversed ? C0 : C1;
    const bool vertical = Dir == adTopBottom || Dir == adBottomTop;
    // The gradient runs over the visible part, not over ARect: if half the rectangle hangs
    // outside, both end colours still show inside the picture.
    const int32_t n = vertical ? DH : DW;
    // Dividing by n - 1 puts the second colour exactly on the last pixel: five steps fall at 0,
    // 0.25, 0.5, 0.75 and 1. A single row or column would divide by zero and takes the first
    // colour instead.
    const float s = n < 2 ? 1.0f : float(1.0 / double(n - 1));
    auto colourAt = [&](int32_t i) { return lerpColor32(first, second, float(double(i) * s)); };
    if (vertical) {
        for (int32_t y = 0; y < DH; ++y) {
            const TColor32 c = colourAt(y);
            const float w = byteWeight(c.a);
            for (int32_t x = DX; x < DX + DW; ++x)
                PutPixel(x, DY + y, c, w, 1.0f, BlendRGB, BlendA);
        }
        return true;
    }
    std::vector<TColor32> row;
    try {
        // Across, the colours are the same in every row, so they are worked out once. If there is
        // no memory for them the method gives up before it has changed a pixel.
        row.resize(size_t(n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        row[size_t(i)] = colourAt(i);
    for (int32_t y = DY; y < DY + DH; ++y)
        for (int32_t x = 0; x < DW; ++x)
            PutPixel(DX + x, y, row[size_t(x)], byteWeight(row[size_t(x)].a), 1.0f, BlendRGB,
                     BlendA);
    return true;
}

bool TMemoryGraphic::FillRectangle(const sRect &ARect, TColor32 C0, TColor32 C1, TColor32 C2,
                                   TColor32 C3, TBlendProc BlendRGB, TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    if (!CalcDrawRect(DX, DY, DW, DH, ARect))
        return false;
    // C0 to C3 go clockwise from the top left. Each row mixes its left end from C0 and C3 and its
    // right end from C1 and C2, then runs between the two. A side one pixel long keeps the factor
    // 0 and so avoids the division by zero.
    const float sv = DH == 1 ? 0.0f : float(1.0 / double(DH - 1));
    const float sh = DW == 1 ? 0.0f : float(1.0 / double(DW - 1));
    for (int32_t k = 0; k < DH; ++k) {
        const float tk = float(double(k) * sv);
        const TColor32 left = lerpColor32(C0, C3, tk);
        const TColor32 right = lerpColor32(C1, C2, tk);
        for (int32_t j = 0; j < DW; ++j) {
            const TColor32 c = lerpColor32(left, right, float(double(j) * sh));
            PutPixel(DX + j, DY + k, c, byteWeight(c.a), 1.0f, BlendRGB, BlendA);
        }
    }
    return true;
}

bool TMemoryGraphic::FillCheckBoard(const sRect &ARect, sSize ASize, TColor32 ACol1, TColor32 ACol2,
                                    TBlendProc BlendRGB, TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    // Square sizes below 1 are refused because the remainders below would divide by zero.
    if (ASize.x < 1 || ASize.y < 1 || !CalcDrawRect(DX, DY, DW, DH, ARect))
        return false;
    // Copied, every pixel takes its square's colour: the lists put a board under every row
    // they draw, and the blend per channel took most of the time.
    const bool copy = BlendRGB == blendCopy && BlendA == blendCopy;
    for (int32_t k = 0; k < DH; ++k) {
        // The squares are counted from the visible corner, which always starts with ACol1. With
        // ASize.x = 4, columns 0 to 3 are first and 4 to 7 second; where row and column agree the
        // pixel takes ACol1.
        const bool firstRow = k % (2 * ASize.y) < ASize.y;
        TColor32 *row = Seek(DX, DY + k);
        for (int32_t j = 0; j < DW; ++j) {
            const bool firstCol = j % (2 * ASize.x) < ASize.x;
            const TColor32 c = firstRow == firstCol ? ACol1 : ACol2;
            if (copy)
                row[j] = c;
            else
                PutPixel(DX + j, DY + k, c, byteWeight(c.a), 1.0f, BlendRGB, BlendA);
        }
    }
    return true;
}

bool TMemoryGraphic::DrawRectangle(const sRect &ARect, int32_t EdgeWidth, TColor32 AColor,
                                   TBlendProc BlendRGB, TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    // The frame goes round the visible part, so a rectangle that hangs over the picture's border
    // still gets an edge along it.
    if (!CalcDrawRect(DX, DY, DW, DH, ARect) || DW < EdgeWidth || DH < EdgeWidth)
        return false;
    // The four-colour drawing below checks 2E; the one-colour frame only needs E.
    const int32_t E = EdgeWidth;
    const float w = byteWeight(AColor.a);
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = std::max(y0, DY); y <= std::min(y1, DY + DH - 1); ++y)
            for (int32_t x = std::max(x0, DX); x <= std::min(x1, DX + DW - 1); ++x)
                PutPixel(x, y, AColor, w, 1.0f, BlendRGB, BlendA);
    };
    // Each bar stops one pixel short of the next one's corner. For a 5 x 4 frame of width 1 that
    // makes 4 + 4 + 3 + 3 = 14 pixels, each drawn once, so a translucent colour is not blended
    // twice there.
    if (DW >= 2) {
        fill(DX, DY, DX + DW - 2, DY + E - 1);
        fill(DX + 1, DY + DH - E, DX + DW - 1, DY + DH - 1);
    }
    if (DH >= 2) {
        fill(DX, DY + 1, DX + E - 1, DY + DH - 1);
        fill(DX + DW - E, DY, DX + DW - 1, DY + DH - 2);
    }
    return true;
}

bool TMemoryGraphic::DrawRectangle(const sRect &ARect, int32_t EdgeWidth, TColor32 CTopLeft,
                                   TColor32 CBottomRight, TBlendProc BlendRGB, TBlendProc BlendA)
{
    return DrawRectangle(ARect, EdgeWidth, CTopLeft, CTopLeft, CBottomRight, CBottomRight, BlendRGB,
                         BlendA);
}

bool TMemoryGraphic::DrawRectangle(const sRect &ARect, int32_t EdgeWidth, TColor32 CLeft,
                                   TColor32 CTop, TColor32 CRight, TColor32 CBottom,
                                   TBlendProc BlendRGB, TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    const int32_t E = EdgeWidth;
    // Opposite edges have their own colours, so there must be room for both side by side.
    if (!CalcDrawRect(DX, DY, DW, DH, ARect) || DW < 2 * E || DH < 2 * E)
        return false;
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, TColor32 c) {
        const float w = byteWeight(c.a);
        for (int32_t y = std::max(y0, DY); y <= std::min(y1, DY + DH - 1); ++y)
            for (int32_t x = std::max(x0, DX); x <= std::min(x1, DX + DW - 1); ++x)
                PutPixel(x, y, c, w, 1.0f, BlendRGB, BlendA);
    };
    // At width 1 the top-left corner takes CTop, the top-right CRight, the bottom-right CBottom
    // and the bottom-left CLeft. In wider frames the bars overlap in the corners and the sides are
    // drawn last, so this order shows.
    if (DW >= 2) {
        fill(DX, DY, DX + DW - 2, DY + E - 1, CTop);
        fill(DX + 1, DY + DH - E, DX + DW - 1, DY + DH - 1, CBottom);
    }
    if (DH >= 2) {
        fill(DX, DY + 1, DX + E - 1, DY + DH - 1, CLeft);
        fill(DX + DW - E, DY, DX + DW - 1, DY + DH - 2, CRight);
    }
    return true;
}

bool TMemoryGraphic::DrawRoundRectangle(const sRect &ARect, int32_t EdgeWidth, TColor32 AColor,
                                        TBlendProc BlendRGB, TBlendProc BlendA)
{
    int32_t DX, DY, DW, DH;
    if (!CalcDrawRect(DX, DY, DW, DH, ARect))
        return false;
    const int32_t E = EdgeWidth;
    const float w = byteWeight(AColor.a);
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = std::max(y0, DY); y <= std::min(y1, DY + DH - 1); ++y)
            for (int32_t x = std::max(x0, DX); x <= std::min(x1, DX + DW - 1); ++x)
                PutPixel(x, y, AColor, w, 1.0f, BlendRGB, BlendA);
    };
    // The bars keep two pixels away from each corner, so a side needs at least five pixels to have
    // anything left to draw.
    if (DW > 4) {
        fill(DX + 2, DY, DX + DW - 3, DY + E - 1);
        fill(DX + 2, DY + DH - E, DX + DW - 3, DY + DH - 1);
    }
    if (DH > 4) {
        fill(DX, DY + 2, DX + E - 1, DY + DH - 3);
        fill(DX + DW - E, DY + 2, DX + DW - 1, DY + DH - 3);
    }
    // The corners of the whole picture get half-weight pixels (the frame is drawn over all of it).
    const int32_t W = FWidth, H = FHeight;
    const sPos corners[12] = {{0, 1},     {1, 0},         {1, 1},         {0, H - 2},
                              {1, H - 1}, {1, H - 2},     {W - 2, 0},     {W - 1, 1},
                              {W - 2, 1}, {W - 1, H - 2}, {W - 2, H - 1}, {W - 2, H - 2}};
    // In a picture one pixel high H - 2 is -1, so each position is tested before it is drawn.
    for (const sPos &p : corners)
        if (GetContains(p.x, p.y))
            PutPixel(p.x, p.y, AColor, 0.5f, 1.0f, BlendRGB, BlendA);
    return true;
}

bool TMemoryGraphic::DrawText(const QString &Str, sRect &ARect, const QFont &AFont, TColor32 AColor,
                              uint32_t DTFormat)
{
    if (!Prepared())
        return false;
    const QFontMetrics fm(AFont);
    if (DTFormat & DT_CALCRECT) {
        const bool wrap = (DTFormat & DT_WORDBREAK) && !(DTFormat & DT_SINGLELINE);
        // Without word break the width is set to 1048576, far beyond any caption, so that lines
        // break only where the text itself breaks them.
        const int width = wrap ? std::max(ARect.x1 - ARect.x0, 1) : 1 << 20;
        const QRect r = (DTFormat & DT_SINGLELINE)
                            ? QRect(0, 0, fm.horizontalAdvance(Str), fm.height())
                            : fm.boundingRect(QRect(0, 0, width, 1 << 20),
                                              qtTextFlags(DTFormat & ~(DT_RIGHT | DT_CENTER |
                                                                       DT_VCENTER | DT_BOTTOM)),
                                              Str);
        // Measuring draws nothing and moves only the right and bottom edges; the caller's top-left
        // corner stays.
        ARect.x1 = ARect.x0 + r.width();
        ARect.y1 = ARect.y0 + r.height();
        return r.height() > 0;
    }
    const sRect box = ARect; // the caller's rectangle stays as it was
    const int32_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    // The glyphs reach the clip, or all of the picture unclipped. A list draws a caption into
    // each row of a picture of all its rows: a mask of the whole picture for each cost more than
    // the rest of the list, and its captions are kept laid out.
    const QRect clip(box.x0, box.y0, std::max(bw, 0), std::max(bh, 0));
    QRect area(0, 0, FWidth, FHeight);
    if (!(DTFormat & DT_NOCLIP))
        area &= clip;
    if (area.isEmpty()) {
        FillRectangle(box, clWhite32, blendKeep, blendCopy);
        return true;
    }
    // Unclipped text may reach outside its box, which a coverage of the box alone could not hold,
    // so it is laid out afresh. A box of 400 x 163 is kept, one of 400 x 164 is not. The 64-bit
    // product cannot overflow for huge boxes.
    const bool keep = !(DTFormat & DT_NOCLIP) && int64_t(bw) * bh <= kKeptCaptionPixels;
    std::vector<uint8_t> laidOut;
    const std::vector<uint8_t> *cov = &laidOut;
    QRect covArea = area; // the picture's pixels cov covers
    try {
        if (keep) {
            cov = &captionCoverage().of(Str, AFont, bw, bh, DTFormat);
            // A kept coverage holds the whole box, even where that lies outside the picture, so
            // its origin is clip's and not area's.
            covArea = clip;
        } else {
            laidOut = layOutCoverage(Str, AFont, QRect(box.x0, box.y0, bw, bh), area, DTFormat);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    // For a box 40 wide at x = -5, y = 20, the visible row 22 starts at index 2 * 40 + 5 = 85,
    // past the five hidden columns. QRect's bottom and right are the last pixels inside, hence the
    // <= in both loops.
    for (int32_t y = area.top(); y <= area.bottom(); ++y) {
        const uint8_t *c = &(*cov)[size_t(y - covArea.y()) * size_t(covArea.width()) +
                                   size_t(area.left() - covArea.x())];
        for (int32_t x = area.left(); x <= area.right(); ++x, ++c)
            if (*c)
                PutPixel(x, y, AColor, byteWeight(*c), 0.0f, blendNormal, blendKeep);
    }
    // The glyphs left the alpha alone. This gives the whole box the alpha of clWhite32 and keeps
    // its colours.
    FillRectangle(box, clWhite32, blendKeep, blendCopy);
    return true;
}

bool TMemoryGraphic::DrawTabImage(const QString &Str, sRect &ARect, uint32_t DTFormat,
                                  TTabState Active)
{
    QFont font;
    pickInterfaceFont(font, SHIFTJIS_CHARSET);
    if (DTFormat & DT_CALCRECT) {
        ARect = {0, 0, 1, 1};
        const bool ok = DrawText(Str, ARect, font, clWindowText32(), DTFormat);
        ARect.y1 = 18;
        // A text 50 wide gives a tab 71 wide. It starts at column 11 and ends before 61, while the
        // right end piece starts at 71 - 9 = 62, so the two do not meet.
        ARect.x1 += 21;
        return ok;
    }
    sRect r;
    if (!CalcDrawRect(r, ARect))
        return false;
    ARect = r;
    ARect.y1 = ARect.y0 + 18;
    // The tab is built from the picture's own top-left corner; of ARect only the right edge
    // matters from here on.
    const int32_t right = ARect.x1;
    for (int32_t row = 0; row < 18; ++row) {
        const TColor32 c = row == 0                         ? clWindowFrame32()
                           : row == 1 && Active == tsActive ? clBtnHighlight32()
                                                            : clBtnFace32();
        if (!FillRectangle({9, row, right - 1, row + 1}, c, blendCopy, blendCopy))
            return false;
    }
    sRect caption{11, 2, right - 2, 17};
    if (!DrawText(Str, caption, font, clWindowText32(), DTFormat))
        return false;
    const TMemoryGraphic *tab =
        gAppearanceManager ? gAppearanceManager->GetTabImage(Active) : nullptr;
    // The tab image holds both ends side by side, nine columns each. They go on after the caption,
    // whose box reaches under the right one, and cover any text there. Without an image the result
    // is false, though the middle and the caption are already drawn.
    if (!tab || !BlendImage(0, 0, 9, 18, *tab, 0, 0, blendCopy, blendCopy) ||
        !BlendImage(right - 9, 0, 9, 18, *tab, 9, 0, blendCopy, blendCopy))
        return false;
    // Only a tab that is not active gets this bottom line. It comes last because it crosses both
    // the caption's lowest row and the right end piece.
    if (Active != tsActive) {
        if (!FillRectangle({9, 17, right - 1, 18}, clBtnHighlight32(), blendCopy, blendCopy) ||
            !FillRectangle({9, 16, right - 1, 17}, clWindowFrame32(), blendCopy, blendCopy))
            return false;
    }
    return true;
}

bool TMemoryGraphic::Draw(QPainter &DC, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX,
                          int32_t SY) const
{
    if (!Prepared() || W <= 0 || H <= 0)
        return false;
    // Only the region is converted; the colour bytes stay as they are, alpha is not shown.
    const QImage region = image().copy(QRect(SX, SY, W, H)).convertToFormat(QImage::Format_RGB32);
    DC.drawImage(QRect(DX, DY, W, H), region);
    return true;
}

bool TMemoryGraphic::Draw(QImage &DC, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX,
                          int32_t SY, TBlendProc BlendRGB, TBlendProc BlendA) const
{
    if (!Prepared() || DC.isNull() || W <= 0 || H <= 0)
        return false;
    const QImage::Format format = DC.format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32)
        return false;
    // The destination area into a temporary, the region blended onto it, and back.
    TMemoryGraphic temp(W, H, clNone32);
    if (!temp.Prepared())
        return false;
    // The view shares temp's memory, so what is copied in through it is what BlendImage then
    // blends onto, and the result is read back through it.
    QImage tempView = temp.image();
    {
        int32_t dx = 0, dy = 0, w = W, h = H, sx = DX, sy = DY;
        // Parts of the area outside DC stay clNone32 in temp; the second clipping below keeps them
        // from being written back.
        if (clipBoth(dx, dy, w, h, sx, sy, W, H, DC.width(), DC.height()))
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(tempView.scanLine(dy + y) + dx * 4, DC.constScanLine(sy + y) + sx * 4,
                            size_t(w) * 4);
    }
    temp.BlendImage(0, 0, W, H, *this, SX, SY, BlendRGB, BlendA);
    int32_t dx = DX, dy = DY, w = W, h = H, sx = 0, sy = 0;
    if (!clipBoth(dx, dy, w, h, sx, sy, DC.width(), DC.height(), W, H))
        return false;
    for (int32_t y = 0; y < h; ++y) {
        uchar *d = DC.scanLine(dy + y) + dx * 4;
        std::memcpy(d, tempView.constScanLine(sy + y) + sx * 4, size_t(w) * 4);
        // Qt expects the unused byte of an RGB32 pixel to be 0xFF, and blending may have left
        // another alpha there.
        if (format == QImage::Format_RGB32)
            for (int32_t x = 0; x < w; ++x)
                d[x * 4 + 3] = 0xFF;
    }
    return true;
}

bool TMemoryGraphic::Draw(QPainter &DC, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX,
                          int32_t SY, TBlendProc BlendRGB, TBlendProc BlendA) const
{
    if (!Prepared() || W <= 0 || H <= 0)
        return false;
    QPaintDevice *dev = DC.device();
    // Writing into the image directly passes by the painter, so it is done only when painter and
    // image coordinates are the same. The painter's clip and opacity have no effect on this path.
    if (dev && dev->devType() == QInternal::Image && DC.deviceTransform().isIdentity()) {
        QImage &img = *static_cast<QImage *>(dev);
        if (img.format() == QImage::Format_ARGB32 || img.format() == QImage::Format_RGB32)
            return Draw(img, DX, DY, W, H, SX, SY, BlendRGB, BlendA);
    }
    // For other targets the painter mixes by the picture's alpha, and BlendRGB and BlendA are not
    // used.
    DC.drawImage(QRect(DX, DY, W, H), image(), QRect(SX, SY, W, H));
    return true;
}

bool TMemoryGraphic::GetBitmapInfo(tagBITMAPINFOHEADER &BMI, int32_t W, int32_t H)
{
    BMI = tagBITMAPINFOHEADER{};
    BMI.biSize = 40;
    BMI.biWidth = W;
    BMI.biHeight = -H; // top-down rows
    BMI.biPlanes = 1;
    BMI.biBitCount = 32;
    BMI.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so a 16 x 8 picture takes 512 bytes. The header is
    // filled in even when a zero side makes the result false.
    BMI.biSizeImage = uint32_t(W) * uint32_t(H) * 4;
    return W != 0 && H != 0;
}
