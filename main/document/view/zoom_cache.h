// The zoom caches of a document: eight reduced copies of the display image, cache i at the scale
// 2/3, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12 or 1/16 (i = 0 to 7). Reduced and smooth views read the cache
// of their zoom 1:1 instead of resampling the display image, and the navigator reduces from the
// cache nearest its size. Every recomposed box refreshes them over that box only, each level from
// the level of twice its size; between refreshes they match the display image.
#pragma once

#include "core/base/geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class TMTC;
class TPaper;

// The scale of each cache.
extern const std::array<TFraction, 8> kZoomCacheScales;

// Cache i becomes trunc(w s(i)) x trunc(h s(i)) (no pixels when a side is 0).
void resizeZoomCache(TPaper &paper, int32_t w, int32_t h);
// The size of cache i for a w x h paper (a side of 0 or less: the cache stays empty).
sSize zoomCacheSize(int32_t i, int32_t w, int32_t h);
// Every cache filled with 0xFFFFFFFF; pulse, when given, called after each cache filled and
// between the bands of a large one.
void clearZoomCache(TPaper &paper, const std::function<void()> &pulse = {});
// Refreshes every cache over the whole display image, over a box of it, or over a box of another
// source of the display image's size. Averages weigh the colours by alpha while the canvas colour
// is hidden; taps past an uneven edge take the view background colour.
void updateZoomCache(TPaper &paper);
void updateZoomCache(TPaper &paper, const sBox &srcBox);
void updateZoomCache(TPaper &paper, const sBox &srcBox, const TMTC &src);
// updateZoomCache over each of boxes of the display image, with the same pixels: what every box
// refreshes in a level is cut into pieces no two of which share a pixel, and the pieces of two
// levels go to the work threads together, once the levels they read are done.
void updateZoomCache(TPaper &paper, const std::vector<sBox> &boxes);

// The caches refreshed over a box of the display image while the display composes it a band of
// rows at a time: each reduction runs as soon as the rows it reads are final, while they are
// still in the processor's caches. The pixels are those of updateZoomCache over the same box.
class CZoomCacheRefresh
{
  public:
    // Nothing is reduced yet; src is the display image (or a source of its size), borrowed.
    CZoomCacheRefresh(TPaper &paper, const sBox &srcBox, const TMTC &src);
    // The source rows above upTo are final: every row of every level that reads only those (and
    // the rows outside the box) is reduced. INT32_MAX ends the refresh.
    void rowsReady(int32_t upTo);

  private:
    // The rows of level i final so far: all of them below the returned row.
    int32_t levelReady(int32_t i) const;

    TPaper &m_paper;
    const TMTC &m_src;
    bool m_weighted = false;
    uint32_t m_back = 0;
    int32_t m_srcReady = 0;
    std::array<sBox, 8> m_boxes{};
    std::array<int32_t, 8> m_next{}; // the next row of each level's box to reduce
};

// The zoom caches refreshed over srcBox of src while src is written in bands of rows on several
// threads. bandDone(y0, y1), called by the thread that wrote rows y0 up to y1 of the box once they
// are final, reduces the rows of the two levels read from src (two-thirds and halves) that read
// nothing but those rows and rows outside the box; bands are disjoint and may end in any order.
// finish(), on the calling thread after every band, reduces the rows left (those reading across a
// band's edge) and then the smaller levels, which read the two larger ones.
class CZoomCacheBands
{
  public:
    CZoomCacheBands(TPaper &paper, const sBox &srcBox, const TMTC &src);
    void bandDone(int32_t y0, int32_t y1);
    void finish();

  private:
    // The rows of level i (0 or 1) whose source rows all lie within [y0, y1) or outside the box.
    sPos levelRows(int32_t i, int32_t y0, int32_t y1) const;
    void reduceRows(int32_t i, int32_t r0, int32_t r1);

    TPaper &m_paper;
    const TMTC &m_src;
    sBox m_box{};
    bool m_weighted = false;
    uint32_t m_back = 0;
    std::array<sBox, 8> m_boxes{};
    std::vector<int32_t> m_edges; // the first row of every band after the first
    std::mutex m_lock;
};

// The cache whose scale equals the zoom (as reduced fractions) and that has pixels; -1 when none.
int32_t getUseZoomCacheIndex(const TPaper &paper);
bool chkZoomCache(const TPaper &paper);
bool NeedZoomCache(const TPaper &paper);
// Draws box of dst from the cache of the zoom at zoom 1, srcO (a display image position) scaled by
// the cache scale: by TMTC::BltRotationPart or BltReversePart with the canvas colour shown, else
// by bltRotationMix or bltReverseMix. False, nothing drawn, when no cache matches the zoom or the
// view is turned by an angle that is not a multiple of 90 degrees.
bool useZoomCache(TPaper &paper, TMTC &dst, const TMTC &src, float zoom, float rot,
                  const sBox &box, const sPos &srcO);
