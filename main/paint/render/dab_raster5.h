// The per-pixel loops of the version-5 dab: for every pixel a dab touches they work out how much
// of the pixel the nib covers and how far the pixel lies from the dab centre, turn both into an
// alpha through the nib's fall-off table, and hand the pixel to the stroke context
// (gCanvasPutAt for 32-bit images, gChannelPutAt for 8-bit channels) with the alpha
// Round(alpha × pres), which may be 0 for faint edge pixels. They write nothing themselves.
//
// Four rasterisers, each for a canvas and for a channel: rows and columns (standard nibs; the
// footprint's chords run along rows or columns), small dabs (tested point by point) and image
// nibs (read from the nib's alpha map). Coverage is counted on six sub-rows (or sub-columns) per
// pixel from span lengths; the saturated core of a dab is filled without lookups.
#pragma once

#include "core/base/geometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CBlockVCH;
class CGradeMapObj5;
class CPenBitmapShape5;
class TChannel;
class TMTC;

// The footprint of a standard nib: half lengths A (horizontal) and B (vertical) and the shear s
// of the chords. Rows: each horizontal chord's middle lies s × (its y − centre y) to the side of
// the centre, A is the half width of the chord through the centre and B the half height. Columns
// (cols): each vertical chord's middle lies s × (its x − centre x) off the centre, A is the half
// width and B the half height of the chord through the centre. Pixels.
struct SDabFootprint5
{
    float A = 0, B = 0, s = 0;
    bool cols = false;
};

// D[i][j] = sqrt(i² + j²) / 512: the elliptic distance (1.0 on the rim) of two axis distances,
// each scaled so that the footprint's half axis is 512.
inline constexpr int kDistanceTableSide = 513;
using ADistanceTable = std::array<std::array<float, kDistanceTableSide>, kDistanceTableSide>;
std::unique_ptr<ADistanceTable> makeDistanceTable();
// One table for every renderer: it never changes, and making it costs more than a short stroke.
const ADistanceTable &sharedDistanceTable();

// The fall-off alpha of every pair of distance-table indexes, getAlpha(D[i][j]) (0..255), for
// one fall-off table: two table reads and a rounding per pixel become one byte read. Rows are
// filled when first read. The cache follows the map it was last prepared for: prepare() empties
// it when that map's parameters or size differ from those it was filled with (its table is a
// function of both), and answers false when the map cannot be cached (no table, or an entry
// outside 0..255), in which case the caller reads the map itself. A prepare whose rows memory
// refuses throws std::bad_alloc and leaves the cache prepared for no map (the next prepare tries
// again).
class CDabAlphaCache5
{
  public:
    bool prepare(const CGradeMapObj5 &map, const ADistanceTable &distance);
    // Row j (the across index): getAlpha(D[i][j]) for i = 0..512. After a successful prepare.
    const uint8_t *row(size_t j)
    {
        if (!m_filled[j])
            fill(j);
        return &m_alpha[j * kDistanceTableSide];
    }

    // Every row filled, so that the cache is only read from then on (threads may share it).
    void fillAll();
    // Whether prepare(map, distance) would keep the rows as they are and answer true.
    bool preparedFor(const CGradeMapObj5 &map, const ADistanceTable &distance) const;

  private:
    void fill(size_t j);

    const CGradeMapObj5 *m_map = nullptr;
    const ADistanceTable *m_distance = nullptr;
    int32_t m_maxIndex = -1, m_mapType = -1, m_flatRate = 0, m_addRate = 0;
    bool m_usable = false;
    std::vector<uint8_t> m_alpha;
    std::vector<uint8_t> m_filled;
};

// One dab of a standard nib. x, y: the dab position in image pixels (its centre is taken at
// (x + 0.5, y + 0.5)); pres the opacity factor; color the colour (or channel value) put.
struct SDabRaster5
{
    float x = 0, y = 0;
    float pres = 1;
    uint32_t color = 0;
    bool antiOff = false;
    SDabFootprint5 fp;
    const CGradeMapObj5 *map = nullptr;       // required
    const ADistanceTable *distance = nullptr; // required
    // Optional: with a cache the chord rasterisers take their fast path (the same pixels); without
    // one they read map and distance pixel by pixel, as the reference the fast path is tested
    // against.
    CDabAlphaCache5 *alphas = nullptr;
    // The renderer's word that its stroke reads nothing of the image but through the puts of its
    // own dabs (each put reads only the pixel it writes) and through flushHeldDabRows() or
    // flushHeldDabs() before any other read, so that a CDabRowBatch5 may hold the dab back. A
    // mode that reads the image some other way leaves it false.
    bool holdable = false;
};

// Rows and columns: nothing for an empty clipped rectangle.
void rasterDabRows5(TMTC &tc, const SDabRaster5 &dab);
void rasterDabRows5(TChannel &ch, const SDabRaster5 &dab);
void rasterDabColumns5(TMTC &tc, const SDabRaster5 &dab);
void rasterDabColumns5(TChannel &ch, const SDabRaster5 &dab);
// While a CDabRowBatch5 lives, the holdable row dabs (SDabRaster5::holdable) put over a canvas
// with the source-over or the alpha-keeping put (and the fast chords) are held instead of put,
// and put together at flush(): in bands of rows on the work threads, every band putting every dab
// in order over its own rows, so each pixel takes the same puts in the same order as dab by dab.
// Any other dab, one over another image or with the other put, or one whose fall-off cache would
// change flushes the held ones first; so does the batch's end. The held dabs read their fall-off
// from the cache only (filled when they are held). One batch at a time is in force (a new one
// flushes and replaces the outer one until it ends); GUI thread only.
//
// While dabs are held, the image they go to holds the pixels of before them. Nothing may read or
// write that image then, other than the rasterisers here (which flush first or hold too); every
// other reader calls flushHeldDabs() before it reads. So:
// - the held dabs go through the selection's mask, when the stroke's puts are the masked ones,
//   as each would have gone when it was held (a dab wholly outside the selection puts nothing);
// - only dabs marked holdable are held: the renderer marks those of the modes that read nothing
//   (plain and eraser dabs) and those of the watercolour, whose dab samples a few pixels of the
//   image first and then puts a plain dab; its samples call flushHeldDabRows() for the rows they
//   read, which puts the held dabs on those rows alone (the other rows keep waiting: nothing
//   reads them until the next flush);
// - a stroke's begin (loading the layer into the flow image, the watercolour pick-up) and its end
//   (the copy into the layer, the undo stock) flush, so held dabs never outlive their stroke;
// - alpha painting (the flow rebuilt from the coverage) and showing a step (the flow composed
//   onto the display) flush before they read the flow image.
class CDabRowBatch5
{
  public:
    CDabRowBatch5();
    ~CDabRowBatch5();
    CDabRowBatch5(const CDabRowBatch5 &) = delete;
    CDabRowBatch5 &operator=(const CDabRowBatch5 &) = delete;

    // Puts every held dab. Takes no memory it may not have: what cannot be put in bands on the
    // work threads is put on the calling thread, so neither a flush nor the batch's end throws.
    void flush() noexcept;
    // Puts every held dab on the rows y0 up to y1 of tc only, so that those rows may be read; a
    // later flush puts each held dab on the other rows alone, so each pixel still takes its puts
    // once and in order. Everything is put when the held dabs go to another image, or when the
    // rows' lists cannot be had for memory.
    void flushRows(const TMTC &tc, int32_t y0, int32_t y1);
    // False when the dab is not one the batch holds (the caller puts it itself), also when the
    // batch has no room for it: a dab is held whole, or not at all. Throws std::bad_alloc only
    // when the dab's fall-off cache cannot be had.
    bool hold(TMTC &tc, const SDabRaster5 &dab);
    size_t held() const { return m_dabs.size(); }
    // A long stroke played in one step is put in parts of at most this many dabs.
    static constexpr size_t kMaxHeld = 4096;

  private:
    // Fewer than twice this many rows are put on the calling thread alone.
    static constexpr int32_t kBandRows = 8;
    static constexpr int32_t kPiecesPerThread = 4;
    // Cuts the held rows into pieces of about equal work for the threads (m_pieces: the first
    // row of each, then the end).
    void splitRows();
    CDabRowBatch5 *m_outer = nullptr;
    std::vector<int32_t> m_pieces;
    std::vector<int64_t> m_rowWork;
    TMTC *m_target = nullptr;
    bool m_over = true; // the held dabs' put: source-over, or alpha-keeping
    // Under a selection's masked puts: the mask the held dabs go through, and its offset.
    const CBlockVCH *m_mask = nullptr;
    sPos m_maskOffset;
    sSize m_size;
    sPos m_rows; // the rows the held dabs may touch: x up to y
    std::vector<SDabRaster5> m_dabs;
    std::vector<sPos> m_dabRows; // of each held dab: the rows x up to y it may touch
    // Of each row of the target: how many of the first held dabs flushRows has put on it
    // already; m_doneRows lists the rows where that is not 0.
    std::vector<uint32_t> m_doneUpTo;
    std::vector<int32_t> m_doneRows;
    // From the first flushRows on until the flush, the held dabs of each row in order
    // (m_rowDabs), so that a row read finds its dabs without going through every held one; the
    // rows that have any are listed in m_indexedRows.
    bool m_indexed = false;
    std::vector<std::vector<uint32_t>> m_rowDabs;
    std::vector<uint32_t> m_rowDabsDone; // of each row: how many of its m_rowDabs are put
    std::vector<int32_t> m_indexedRows;
    void indexDab(size_t k);
    // Room for one more held dab touching the rows y0 up to y1 in every list it goes to; throws
    // std::bad_alloc with nothing held changed.
    void roomForDab(int32_t y0, int32_t y1);
};

// Puts every dab a CDabRowBatch5 holds now (nothing when none is held): the one entry for
// whatever must read an image that held dabs may be going to.
void flushHeldDabs();
// Puts them on the rows y0 up to y1 of tc alone (see CDabRowBatch5::flushRows): the entry for a
// reader of those rows only.
void flushHeldDabRows(const TMTC &tc, int32_t y0, int32_t y1);

// Small dabs: 6 × 6 point samples per pixel; the footprint is read as a row footprint (chords
// shifting with y) whatever its cols flag says. Nothing when A or B is 0.
void rasterDabSmall5(TMTC &tc, const SDabRaster5 &dab);
void rasterDabSmall5(TChannel &ch, const SDabRaster5 &dab);

// One dab of an image nib over rect (already clipped to the target): for each pixel the map
// value v of its centre relative to (x, y) taken as a pixel corner; when v is not 0 the 16.16
// product h of v × 255 (255 × 65536 with anti-aliasing off) and pres is put as h >> 16 when it is
// at least 1.
struct SImageDab5
{
    float x = 0, y = 0;
    float pres = 1;
    uint32_t color = 0;
    bool antiOff = false;
    sRect rect;
    const CPenBitmapShape5 *shape = nullptr; // required
};
void rasterDabImage5(TMTC &tc, const SImageDab5 &dab);
void rasterDabImage5(TChannel &ch, const SImageDab5 &dab);
