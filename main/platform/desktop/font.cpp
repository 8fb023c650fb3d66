/*
 * Chooses font files with fontconfig, draws glyphs with FreeType and reports them in the
 * structures and units of Windows GDI. The constructor builds an ordered list of candidates and
 * makes the first usable one the primary face, which fixes the character height for the faces
 * opened after it. A glyph request walks the candidates in that order, renders into an
 * intermediate coverage picture, turns it where vertical text needs it, and only then converts it
 * to the caller's format. Faces are opened when first needed and stay open until the rasterizer is
 * destroyed, unless they refuse the size.
 */
#include "platform/desktop/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kDefaultEmPixels = 12;
// Heights come from event files too: a character height beyond this is refused, since its glyph
// bitmaps alone would take gigabytes.
constexpr int64_t kMaxEmPixels = 8192;
const char *const kJapaneseFallback = "Noto Sans CJK JP";

// Windows MulDiv: the 64-bit product divided with rounding half away from zero; -1 for c = 0.
int32_t mulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) {
        return -1;
    }
    // Magnitudes are rounded and the sign is put back afterwards: 10 * 96 / 72 gives (960 + 36) /
    // 72 = 13, and -10 gives -13.
    const int64_t p = int64_t(a) * b;
    const int64_t q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
    return int32_t((p < 0) != (c < 0) ? -q : q);
}

// The language fontconfig should prefer for a character set, or nullptr for none.
const char *languageOfCharset(uint8_t charset)
{
    switch (charset) {
    case ANSI_CHARSET:
        return "en";
    case SHIFTJIS_CHARSET:
        return "ja";
    case 129:
    case 130:
        return "ko";
    case 134:
        return "zh-cn";
    case 136:
        return "zh-tw";
    case 161:
        return "el";
    case 162:
        return "tr";
    case 163:
        return "vi";
    case 177:
        return "he";
    case 178:
        return "ar";
    case 186:
        return "lt";
    case 204:
        return "ru";
    case 222:
        return "th";
    case 238:
        return "cs";
    // Character sets without an entry add no language to the pattern.
    default:
        return nullptr;
    }
}

// East Asian wide and full-width characters: the ones a vertical face turns along the line.
bool isWideCodePoint(char32_t c)
{
    // Both ends belong to a range. The half-width forms from 0xFF61 on lie outside, so half-width
    // katakana is not turned.
    static const std::pair<char32_t, char32_t> ranges[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE10, 0xFE19},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
        {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const auto &r) { return c >= r.first && c <= r.second; });
}

// Wide characters that vertical text shows turned (the long-vowel mark, dashes, the wave dash):
// left unturned here, so the renderer's clockwise turn lays them along the column.
bool turnsInVerticalText(char32_t c)
{
    switch (c) {
    case 0x30FC: // ー
    case 0x301C: // 〜
    case 0xFF5E: // ～
    case 0xFF0D: // －
    case 0xFF1D: // ＝
    case 0x2015: // ―
        return true;
    default:
        return false;
    }
}

// The vertical presentation form of punctuation, or 0.
char32_t verticalForm(char32_t c)
{
    static const std::pair<char32_t, char32_t> forms[] = {
        {0x3001, 0xFE11}, {0x3002, 0xFE12}, {0xFF0C, 0xFE10}, {0x300C, 0xFE41}, {0x300D, 0xFE42},
        {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0x3010, 0xFE3B},
        {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},
        {0x3008, 0xFE3F}, {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0xFF1A, 0xFE13},
        {0xFF1B, 0xFE14}, {0xFF01, 0xFE15}, {0xFF1F, 0xFE16}, {0x2026, 0xFE19}, {0x2025, 0xFE30},
    };
    for (const auto &[from, to] : forms) {
        if (from == c) {
            return to;
        }
    }
    return 0;
}

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4,
// unlike mulDiv.
int32_t roundPixels(double v)
{
    return int32_t(std::lrint(v));
}

const TT_OS2 *os2Table(FT_Face face)
{
    const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF, so callers need only test for null.
    return (os2 && os2->version != 0xFFFF) ? os2 : nullptr;
}

// The design units from the top of the cell to its bottom, as the platform measures a positive
// font height: the Windows ascent and descent when the face has them.
double cellUnits(FT_Face face)
{
    if (const TT_OS2 *os2 = os2Table(face); os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        return double(os2->usWinAscent) + os2->usWinDescent;
    }
    // The descender is normally negative, so the subtraction adds the two parts: 800 - (-200) =
    // 1000.
    return double(face->ascender) - face->descender;
}

// One face that may supply glyphs, opened on first use.
struct Candidate
{
    QByteArray file;
    int index = 0;
    FcCharSet *chars = nullptr; // owned; nullptr: coverage unknown, ask the face
    FT_Face face = nullptr;     // owned
    // Set by the first attempt even when it fails, so a file that cannot be opened is not tried
    // again for each character.
    bool opened = false;
    // This flag and the next are set when the font asks for a style the face lacks; renderGlyph
    // then imitates it.
    bool embolden = false;
    bool oblique = false;
};

// A rendered glyph before it is put into the platform's format: coverage 0..255, one byte per
// pixel, top row first; positions in pixels, y up.
struct Rendered
{
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;
    bool blank() const { return width == 0 || rows == 0; }
};

} // namespace

// Owns the FreeType library, the faces and the character sets. primary borrows the face of one
// candidate, and find hands out pointers into the vector, so candidates must not be added or
// removed once resolve has run.
struct CFontRasterizer::Impl
{
    TFont font;
    bool vertical = false;
    QString family;
    FT_Library library = nullptr;
    std::vector<Candidate> candidates;
    FT_Face primary = nullptr;
    FT_F26Dot6 em26 = 0; // character height, 26.6 pixels

    // Faces go before the library: FT_Done_FreeType also destroys the faces still attached to it,
    // and closing one afterwards would touch freed memory. The candidates have no destructor of
    // their own, so their faces and character sets are released here.
    ~Impl()
    {
        for (Candidate &c : candidates) {
            if (c.face) {
                FT_Done_Face(c.face);
            }
            if (c.chars) {
                FcCharSetDestroy(c.chars);
            }
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }

    // The caller owns the pattern returned and must destroy it. An empty foundry leaves the choice
    // of maker open.
    FcPattern *makePattern(const QByteArray &familyName, const QByteArray &foundry = {}) const
    {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8 *>(familyName.constData()));
        if (!foundry.isEmpty()) {
            FcPatternAddString(pattern, FC_FOUNDRY,
                               reinterpret_cast<const FcChar8 *>(foundry.constData()));
        }
        FcPatternAddInteger(pattern, FC_WEIGHT, font.bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, font.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        if (const char *lang = languageOfCharset(font.Charset)) {
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>(lang));
        }
        // Both substitutions must come after the wishes are added and before any matching: the
        // first applies the user's configuration, the second fills in the properties still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        return pattern;
    }

    void addCandidate(FcPattern *match)
    {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
            return;
        }
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        const QByteArray path(reinterpret_cast<const char *>(file));
        // The fallback may turn up again in the sorted list, and only its first place counts. The
        // index is part of the comparison because one collection file can hold several faces.
        for (const Candidate &c : candidates) {
            if (c.file == path && c.index == index) {
                return;
            }
        }
        Candidate c;
        c.file = path;
        c.index = index;
        FcCharSet *chars = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch) {
            // Takes a reference of its own, since the matched pattern is released before the
            // candidate is.
            c.chars = FcCharSetCopy(chars);
        }
        // The move copies the raw pointers. That is harmless because the local candidate releases
        // nothing when it goes out of scope.
        candidates.push_back(std::move(c));
    }

    // The best match of the family first, then the Japanese fallback, then fontconfig's other
    // choices in its order.
    void resolve()
    {
        // The toolkit's list names a family of several makers "Family [foundry]".
        const TFamilyName requested = splitFoundry(family);
        FcPattern *pattern = makePattern(requested.family.toUtf8(), requested.foundry.toUtf8());
        FcResult result = FcResultNoMatch;
        // FcTrue leaves out fonts that add no characters to those before them, which keeps the
        // list short.
        FcFontSet *sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        if (sorted && sorted->nfont > 0) {
            addCandidate(sorted->fonts[0]);
        }

        FcPattern *japanese = makePattern(kJapaneseFallback);
        if (FcPattern *match = FcFontMatch(nullptr, japanese, &result)) {
            FcChar8 *name = nullptr;
            // Fontconfig answers with its nearest font even when the wanted family is not
            // installed, so the name is compared before the match may go ahead of the user's other
            // fonts.
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
                qstrcmp(reinterpret_cast<const char *>(name), kJapaneseFallback) == 0) {
                addCandidate(match);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(japanese);

        if (sorted) {
            // Starts at 1, since entry 0 already went in ahead of the Japanese fallback.
            for (int i = 1; i < sorted->nfont; ++i) {
                addCandidate(sorted->fonts[i]);
            }
            FcFontSetDestroy(sorted);
        }
        FcPatternDestroy(pattern);
    }

    // Answers the candidate's face, or null when it cannot be opened or sized; later calls repeat
    // the first answer. The style flags are settled here too, before any glyph is rendered.
    FT_Face open(Candidate &c)
    {
        if (c.opened) {
            return c.face;
        }
        c.opened = true;
        if (FT_New_Face(library, c.file.constData(), c.index, &c.face) != 0) {
            c.face = nullptr;
            return nullptr;
        }
        const TT_OS2 *os2 = os2Table(c.face);
        const bool boldFace =
            (c.face->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->usWeightClass >= 600);
        // A weight class of 600 or more counts as bold even without the style flag, so such a face
        // is not thickened twice.
        c.embolden = font.bold() && !boldFace;
        c.oblique = font.italic() && !(c.face->style_flags & FT_STYLE_FLAG_ITALIC);
        // While openPrimary is still searching, em26 is 0 and sizing is left to it, because the
        // height must first be measured on the face. Fallback faces opened later take the agreed
        // height here, and one that refuses it is dropped.
        if (em26 > 0 && !setSize(c.face)) {
            FT_Done_Face(c.face);
            c.face = nullptr;
        }
        return c.face;
    }

    bool setSize(FT_Face face) const
    {
        if (FT_IS_SCALABLE(face)) {
            // At 72 dots per inch a point is one pixel, so em26 counts as pixels; the width of 0
            // means the same as the height.
            return FT_Set_Char_Size(face, 0, em26, 72, 72) == 0;
        }
        // A bitmap face has fixed strikes: take the one nearest the character height.
        int best = -1;
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            // Both sides are in 26.6 pixels. On a tie the earlier strike stays, and without any
            // strike best remains -1 and the sizing fails.
            if (best < 0 || std::llabs(face->available_sizes[i].y_ppem - em26) <
                                std::llabs(face->available_sizes[best].y_ppem - em26)) {
                best = i;
            }
        }
        return best >= 0 && FT_Select_Size(face, best) == 0;
    }

    // The character height from the font's Height, measured on the primary face.
    FT_F26Dot6 emFromHeight(FT_Face face) const
    {
        // A negative Height is the character height itself: -16 gives 16 * 64 = 1024. Widening
        // before the negation keeps the smallest 32-bit value from overflowing.
        if (font.Height < 0) {
            return FT_F26Dot6(-int64_t(font.Height) * 64);
        }
        // A Height of 0 takes the default. Without a scalable outline or a usable cell there is no
        // ratio to apply, so a positive Height then counts as the character height.
        if (font.Height == 0 || !FT_IS_SCALABLE(face) || cellUnits(face) <= 0) {
            return FT_F26Dot6(std::abs(font.Height == 0 ? kDefaultEmPixels : font.Height) * 64);
        }
        // A positive Height covers the whole cell. For Height 20, 1000 units per em and a cell of
        // 1250 units, 20 * 64 * 1000 / 1250 = 1024, a character height of 16 pixels.
        return FT_F26Dot6(std::lrint(font.Height * 64.0 * face->units_per_EM / cellUnits(face)));
    }

    // The first candidate that opens and takes the font's size gives the metrics of the font.
    void openPrimary()
    {
        for (Candidate &c : candidates) {
            FT_Face face = open(c);
            if (!face) {
                continue;
            }
            // Must be measured anew for each face tried, since the ratio of cell to em differs
            // between faces.
            em26 = emFromHeight(face);
            // Too large a height ends the search instead of moving on to the next candidate:
            // primary stays null and the rasterizer is invalid.
            if (em26 > kMaxEmPixels * 64) {
                em26 = 0;
                return;
            }
            if (em26 > 0 && setSize(face)) {
                primary = face;
                // Replaces the requested name, so familyName tells which family was really found.
                family = QString::fromUtf8(face->family_name ? face->family_name : "");
                return;
            }
            // The candidate keeps its opened mark with a null face, so find passes over it later.
            // Resetting em26 stops the next face from being sized with a height measured on this
            // one.
            FT_Done_Face(c.face);
            c.face = nullptr;
            em26 = 0;
        }
    }

    // The face and glyph index that render a code point, by the candidates' order.
    bool find(char32_t code, Candidate *&owner, FT_UInt &glyph)
    {
        for (Candidate &c : candidates) {
            // The character set rules out a font without opening its file. The face still has the
            // last word below, where index 0 means a missing glyph.
            if (c.chars && !FcCharSetHasChar(c.chars, code)) {
                continue;
            }
            FT_Face face = open(c);
            if (!face) {
                continue;
            }
            if (const FT_UInt index = FT_Get_Char_Index(face, code)) {
                owner = &c;
                glyph = index;
                return true;
            }
        }
        return false;
    }

    // Unpacks a FreeType bitmap into rows without padding, one byte per pixel. Pixel modes other
    // than one-bit and grey fail, so out is of use only after true.
    static bool copyCoverage(const FT_Bitmap &bitmap, Rendered &out)
    {
        out.width = int(bitmap.width);
        out.rows = int(bitmap.rows);
        out.coverage.assign(size_t(out.width) * size_t(out.rows), 0);
        const int stride = std::abs(bitmap.pitch);
        for (int r = 0; r < out.rows; ++r) {
            // A negative pitch stores the rows bottom first.
            const int memoryRow = bitmap.pitch >= 0 ? r : out.rows - 1 - r;
            const uint8_t *src = bitmap.buffer + size_t(memoryRow) * size_t(stride);
            uint8_t *dst = out.coverage.data() + size_t(r) * size_t(out.width);
            for (int x = 0; x < out.width; ++x) {
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // Eight pixels share a byte, the leftmost in the highest bit: x = 10 tests
                    // 0x20 in byte 1.
                    dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    // The highest level is num_grays - 1: with 16 levels, 15 * 255 / 15 = 255. The
                    // floor of 2 keeps the divisor from being zero.
                    const int grays = std::max(2, int(bitmap.num_grays));
                    dst[x] = uint8_t(src[x] * 255 / (grays - 1));
                } else {
                    return false;
                }
            }
        }
        return true;
    }

    // Needs a face that find has already opened and sized. The result is copied out because
    // FreeType reuses the glyph slot for the next glyph loaded.
    bool renderGlyph(Candidate &owner, FT_UInt glyph, Rendered &out)
    {
        FT_Face face = owner.face;
        // Bitmaps embedded in a scalable face are passed over, so that its glyphs have the exact
        // size and can be slanted or thickened; a bitmap face has nothing else to offer.
        const FT_Int32 flags = FT_IS_SCALABLE(face) ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
        if (FT_Load_Glyph(face, glyph, flags) != 0) {
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        // Styles are imitated on the outline, so this must come before rendering, which turns the
        // slot into a bitmap. Glyphs from bitmap faces keep their own look.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (owner.oblique) {
                FT_GlyphSlot_Oblique(slot);
            }
            if (owner.embolden) {
                FT_GlyphSlot_Embolden(slot);
            }
        }
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        // Rounds 26.6 to whole pixels: 680 is 10.625 pixels, and (680 + 32) >> 6 = 11.
        out.advance = int((slot->advance.x + 32) >> 6);
        return copyCoverage(slot->bitmap, out);
    }

    // Pixels from the baseline up to the top of the em box of a face.
    double emTop(FT_Face face) const
    {
        const double em = em26 / 64.0;
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
            return face->size->metrics.ascender / 64.0;
        }
        const double scale = em / face->units_per_EM;
        // With an ascent of 880 in 1000 units and 16 pixels per em, the top lies at 14.08 pixels.
        if (const TT_OS2 *os2 = os2Table(face); os2 && os2->sTypoAscender > 0) {
            return os2->sTypoAscender * scale;
        }
        const double height = double(face->ascender) - face->descender;
        // Without that table value, the ascent's share of the face's height is fitted into one em:
        // 900 above and 300 below the baseline give 900 * 16 / 1200 = 12 pixels.
        return height > 0 ? face->ascender * em / height : em;
    }

    // Turns a glyph 90 degrees counter-clockwise into the vertical face's line: the em box's top
    // comes first along the line, and the glyph is centred across it on the line's middle between
    // the font's ascent and descent.
    void turnForVerticalLine(FT_Face face, Rendered &g) const
    {
        TEXTMETRICW tm;
        textMetrics(tm);
        const int top = roundPixels(emTop(face));
        // The middle's height above the baseline: an ascent of 14 and a descent of 4 give 5.
        const int middle = (tm.tmAscent - tm.tmDescent) / 2;
        Rendered t;
        t.width = g.rows;
        t.rows = g.width;
        t.coverage.assign(g.coverage.size(), 0);
        for (int r = 0; r < g.rows; ++r) {
            for (int c = 0; c < g.width; ++c) {
                // Column c becomes row width - 1 - c and row r becomes column r, so the glyph's
                // right edge ends up on top.
                t.coverage[size_t(g.width - 1 - c) * size_t(t.width) + size_t(r)] =
                    g.coverage[size_t(r) * size_t(g.width) + size_t(c)];
            }
        }
        // The gap between the em box's top and the glyph's top becomes the left bearing: 14 - 12 =
        // 2.
        t.left = top - g.top;
        // Puts the middle of the advance on the line's middle. With left 1, width 14, advance 16
        // and middle 5, the top is 1 + 14 - 8 + 5 = 12 and the bottom -2, centred on 5.
        t.top = g.left + g.width - g.advance / 2 + middle;
        t.advance = g.advance;
        g = std::move(t);
    }

    bool render(char32_t code, Rendered &out)
    {
        Candidate *owner = nullptr;
        FT_UInt glyph = 0;
        // A vertical form is used only when some candidate has it. Otherwise find leaves owner
        // null and the plain character is looked up instead.
        if (vertical) {
            if (const char32_t form = verticalForm(code); form && find(form, owner, glyph)) {
                code = form;
            }
        }
        if (!owner && !find(code, owner, glyph)) {
            return false;
        }
        if (!renderGlyph(*owner, glyph, out)) {
            return false;
        }
        // Tests the code after the replacement: the ellipsis 0x2026 is not in the wide ranges, but
        // its form 0xFE19 is, so it is turned only when that form was found.
        if (vertical && isWideCodePoint(code) && !turnsInVerticalText(code)) {
            turnForVerticalLine(owner->face, out);
        }
        return true;
    }

    // Metrics of an outline face from its tables, as the platform derives them.
    void outlineMetrics(FT_Face face, TEXTMETRICW &tm) const
    {
        const double scale = em26 / 64.0 / face->units_per_EM;
        const TT_OS2 *os2 = os2Table(face);
        const double cell = cellUnits(face);
        // The same condition as in cellUnits: ascent and cell must come from the same table, or
        // the descent that textMetrics derives from them would be wrong.
        const bool windowsCell = os2 && os2->usWinAscent + os2->usWinDescent > 0;
        tm.tmAscent = roundPixels((windowsCell ? os2->usWinAscent : face->ascender) * scale);
        tm.tmHeight = roundPixels(cell * scale);
        // The line gap the font asks for, less what the Windows cell already adds over the
        // typographic one.
        const double hheaHeight = double(face->ascender) - face->descender;
        const double lineGap = double(face->height) - hheaHeight;
        // With a face height of 1200, 1000 from ascender to descender and a cell of 1150, 200 -
        // 150 = 50 units remain. A larger cell uses the gap up and gives 0.
        tm.tmExternalLeading = std::max(0, roundPixels((lineGap - (cell - hheaHeight)) * scale));
        const double average =
            (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : face->max_advance_width / 2.0;
        tm.tmAveCharWidth = roundPixels(average * scale);
        tm.tmMaxCharWidth = roundPixels(double(face->bbox.xMax - face->bbox.xMin) * scale);
        if (os2) {
            tm.tmFirstChar = char16_t(os2->usFirstCharIndex);
            tm.tmLastChar = char16_t(os2->usLastCharIndex);
        }
        tm.tmPitchAndFamily = 2 | 4; // vector, TrueType
    }

    static void bitmapMetrics(FT_Face face, TEXTMETRICW &tm)
    {
        const FT_Size_Metrics &m = face->size->metrics;
        tm.tmAscent = int32_t((m.ascender + 32) >> 6);
        // Both parts are rounded before they are added, so the descent taken from the sum later is
        // the rounded one. The face must have a strike selected.
        tm.tmHeight = tm.tmAscent + int32_t((-m.descender + 32) >> 6);
        // One more bit of shift halves the largest advance: 16 pixels are 1024, and (1024 + 32) >>
        // 7 = 8.
        tm.tmAveCharWidth = int32_t((m.max_advance + 32) >> 7);
        tm.tmMaxCharWidth = int32_t((m.max_advance + 32) >> 6);
    }

    // Needs a primary face; the public methods check isValid before they get here. tm is cleared
    // first, so fields a face cannot supply are not left over from the caller.
    void textMetrics(TEXTMETRICW &tm) const
    {
        FT_Face face = primary;
        tm = TEXTMETRICW{};
        if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
            outlineMetrics(face, tm);
        } else {
            bitmapMetrics(face, tm);
        }
        if (!FT_IS_FIXED_WIDTH(face)) {
            tm.tmPitchAndFamily |= 1; // the platform's bit means "variable pitch"
        }
        // Taken as the remainder, so that ascent and descent add up to the height exactly despite
        // rounding.
        tm.tmDescent = tm.tmHeight - tm.tmAscent;
        // The part of the cell beyond the character height: a cell of 20 pixels with an em of 16
        // gives 4. It is negative when the cell is smaller than the em.
        tm.tmInternalLeading = tm.tmHeight - roundPixels(em26 / 64.0);
        tm.tmWeight = font.bold() ? 700 : 400;
        tm.tmItalic = font.italic();
        tm.tmUnderlined = (font.Style & fsUnderline) != 0;
        tm.tmStruckOut = (font.Style & fsStrikeOut) != 0;
        tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = font.PixelsPerInch;
        tm.tmDefaultChar = u'?';
        tm.tmBreakChar = u' ';
        tm.tmCharSet = font.Charset;
        if (font.Charset == DEFAULT_CHARSET) {
            // The platform reports the character set it chose: Japanese when the face has kana.
            tm.tmCharSet = FT_Get_Char_Index(face, 0x3042) ? SHIFTJIS_CHARSET : ANSI_CHARSET;
        }
    }
};

int32_t TFont::size() const
{
    // A Height of -16 at 96 pixels per inch gives 12 points; a positive Height, which measures the
    // cell, gives a negative size.
    return -mulDiv(Height, 72, PixelsPerInch);
}

void TFont::setSize(int32_t points)
{
    // 12 points at 96 pixels per inch give -16, the negative sign making emFromHeight read it as a
    // character height.
    Height = -mulDiv(points, PixelsPerInch, 72);
}

LOGFONTW getLogFont(const TFont &font)
{
    LOGFONTW lf;
    lf.lfHeight = font.Height;
    lf.lfWeight = font.bold() ? 700 : 400;
    lf.lfItalic = font.italic();
    lf.lfUnderline = (font.Style & fsUnderline) != 0;
    lf.lfStrikeOut = (font.Style & fsStrikeOut) != 0;
    lf.lfCharSet = font.Charset;
    // The Windows structure holds 32 units, so a longer name is cut to leave room for the closing
    // zero.
    const qsizetype n = std::min<qsizetype>(font.Name.size(), 31);
    for (qsizetype i = 0; i < n; ++i) {
        lf.lfFaceName[i] = font.Name[i].unicode();
    }
    return lf;
}

TFont fontFromLogFont(const LOGFONTW &lf, int32_t pixelsPerInch)
{
    TFont font;
    // A name that fills the array without a zero ends at the array's end.
    const char16_t *end = std::find(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    font.Name = QString::fromUtf16(lf.lfFaceName, end - lf.lfFaceName);
    font.Charset = lf.lfCharSet;
    font.Height = lf.lfHeight;
    font.PixelsPerInch = pixelsPerInch;
    // Any weight from 600 up becomes bold and the rest regular, so a weight such as 500 comes back
    // from getLogFont as 400.
    font.Style = uint8_t((lf.lfWeight >= 600 ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                         (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
    return font;
}

// "Fixed [misc]" gives "Fixed" and "misc". A name without the space before the bracket, or with an
// empty part, comes back whole with no foundry.
TFamilyName splitFoundry(const QString &name)
{
    const QString trimmed = name.trimmed();
    const qsizetype open = trimmed.lastIndexOf(u'[');
    if (!trimmed.endsWith(u']') || open <= 0)
        return {name, {}};
    const QString family = trimmed.left(open).trimmed();
    const QString foundry = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    if (family.isEmpty() || foundry.isEmpty() || !trimmed.at(open - 1).isSpace())
        return {name, {}};
    return {family, foundry};
}

// index must lie inside text; it moves by two for a surrogate pair and by one otherwise. 0xD842
// 0xDFB7 gives 0x20BB7, while a lone surrogate is returned as it stands.
char32_t nextCodePoint(QStringView text, qsizetype &index)
{
    const char16_t unit = text[index].unicode();
    ++index;
    if (QChar::isHighSurrogate(unit) && index < text.size() &&
        QChar::isLowSurrogate(text[index].unicode())) {
        return QChar::surrogateToUcs4(unit, text[index++].unicode());
    }
    return unit;
}

CFontRasterizer::CFontRasterizer(const TFont &font) : d(std::make_unique<Impl>())
{
    d->font = font;
    // A leading @ asks for the vertical variant, as on Windows, and is removed because fontconfig
    // does not know it.
    d->vertical = font.Name.startsWith(u'@');
    d->family = d->vertical ? font.Name.mid(1) : font.Name;
    if (FT_Init_FreeType(&d->library) != 0) {
        d->library = nullptr;
        // With no library there is nothing to open faces with; primary stays null and isValid
        // answers false.
        return;
    }
    d->resolve();
    d->openPrimary();
}

// Defined where Impl is complete, which unique_ptr needs in order to delete it.
CFontRasterizer::~CFontRasterizer() = default;

bool CFontRasterizer::isValid() const
{
    return d->primary != nullptr;
}

QString CFontRasterizer::familyName() const
{
    return isValid() ? d->family : QString();
}

bool CFontRasterizer::isVertical() const
{
    return d->vertical;
}

double CFontRasterizer::emPixels() const
{
    // Keeps the fraction of the 26.6 value; 0 when no face was usable.
    return d->em26 / 64.0;
}

// Follows GDI's two calls: an empty buffer asks for the size, a second call fills it. The glyph is
// rendered on both, and metrics is written only on success.
uint32_t CFontRasterizer::getGlyphOutline(char32_t code, uint32_t format, GLYPHMETRICS &metrics,
                                          std::span<uint8_t> buffer)
{
    Rendered g;
    if (!isValid() || format != GGO_GRAY8_BITMAP || !d->render(code, g)) {
        return GDI_ERROR;
    }
    GLYPHMETRICS m;
    m.gmCellIncX = int16_t(g.advance);
    if (g.blank()) {
        // A blank glyph such as a space needs no bytes, so 0 is a success here and its advance is
        // still reported.
        m.gmBlackBoxX = m.gmBlackBoxY = 1;
        metrics = m;
        return 0;
    }
    m.gmBlackBoxX = uint32_t(g.width);
    m.gmBlackBoxY = uint32_t(g.rows);
    m.gmptGlyphOrigin.x = g.left;
    m.gmptGlyphOrigin.y = g.top;
    // Rows are padded to a multiple of four bytes: a glyph 10 wide and 8 high has a pitch of 12
    // and needs 96 bytes.
    const size_t pitch = (size_t(g.width) + 3) & ~size_t(3);
    const size_t needed = pitch * size_t(g.rows);
    if (buffer.empty()) {
        metrics = m;
        return uint32_t(needed);
    }
    if (buffer.size() < needed) {
        return GDI_ERROR;
    }
    // Clears the padding too, which the loop below does not write; bytes beyond needed are left
    // alone.
    std::fill(buffer.begin(), buffer.begin() + ptrdiff_t(needed), uint8_t(0));
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.width; ++c) {
            // Coverage 0..255 to the platform's 65 grey levels, rounded.
            const int v = g.coverage[size_t(r) * size_t(g.width) + size_t(c)];
            // Full coverage gives (255 * 64 + 127) / 255 = 64, and 128 gives 32.
            buffer[size_t(r) * pitch + size_t(c)] = uint8_t((v * 64 + 127) / 255);
        }
    }
    metrics = m;
    return uint32_t(needed);
}

bool CFontRasterizer::getCharABCWidths(char32_t first, char32_t last, std::span<ABC> widths)
{
    // The order is checked before the subtraction, which would wrap around in an unsigned type.
    if (!isValid() || last < first || widths.size() < size_t(last - first) + 1) {
        return false;
    }
    for (char32_t c = first; c <= last; ++c) {
        ABC abc;
        Rendered g;
        // A character that cannot be rendered keeps the default widths and does not fail the whole
        // range.
        if (d->render(c, g)) {
            if (g.blank()) {
                abc.abcC = g.advance;
            } else {
                abc.abcA = g.left;
                abc.abcB = uint32_t(g.width);
                // The three parts add up to the advance: left 1, width 9 and advance 12 leave 2.
                // It is negative when the glyph reaches past its advance.
                abc.abcC = g.advance - g.left - g.width;
            }
        }
        widths[c - first] = abc;
    }
    return true;
}

bool CFontRasterizer::getTextMetrics(TEXTMETRICW &metrics) const
{
    if (!isValid()) {
        return false;
    }
    d->textMetrics(metrics);
    return true;
}

bool CFontRasterizer::getOutlineTextMetrics(OUTLINETEXTMETRICW &metrics) const
{
    if (!isValid() || !FT_IS_SCALABLE(d->primary) || d->primary->units_per_EM == 0) {
        return false;
    }
    FT_Face face = d->primary;
    OUTLINETEXTMETRICW otm;
    d->textMetrics(otm.otmTextMetrics);
    const double scale = d->em26 / 64.0 / face->units_per_EM;
    otm.otmEMSquare = face->units_per_EM;
    if (const TT_OS2 *os2 = os2Table(face)) {
        otm.otmAscent = roundPixels(os2->sTypoAscender * scale);
        // Keeps the table's sign, normally negative below the baseline, whereas tmDescent is a
        // distance.
        otm.otmDescent = roundPixels(os2->sTypoDescender * scale);
        // Clamped before the cast, since a negative gap would turn into a huge unsigned number.
        otm.otmLineGap = uint32_t(std::max(0, roundPixels(os2->sTypoLineGap * scale)));
    } else {
        otm.otmAscent = roundPixels(face->ascender * scale);
        otm.otmDescent = roundPixels(face->descender * scale);
        // What the line height leaves after ascent and descent: 1200 - 900 + (-200) = 100 units.
        otm.otmLineGap = uint32_t(
            std::max(0, roundPixels((face->height - face->ascender + face->descender) * scale)));
    }
    metrics = otm;
    return true;
}
