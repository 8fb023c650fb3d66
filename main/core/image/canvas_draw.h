// The pen-tip canvas: the canvas area under a brush tip, captured for the smudge-type brushes.
// (The drawing and resampling operations of TMTC are declared with the class in canvas.h.)
#pragma once

#include "core/image/canvas.h"

#include <cstdint>

// A row of the canvas put: col put at (x + i, y) with opacity alpha[i] for i < n, exactly as n
// calls of the put it stands for would put them, in the same order.
using fptrCanvasPutRow = void (*)(TMTC &tc, int32_t x, int32_t y, uint32_t col,
                                  const uint8_t *alpha, int32_t n);
// Names row as the row version of the canvas put put (nullptr: none). exDrawCircle uses it while
// put is the installed put, whatever was installed in between. The row receives opacities cut to
// 0..255, so put must cut them so too.
void setCanvasPutRowProc(fptrCanvasPut put, fptrCanvasPutRow row);

// A TMTC holding the area of another canvas around a tip centre, edges repeated where the area
// reaches beyond that canvas. Reused from dab to dab: init reallocates only when the tip size
// changes.
class CPenTC : public TMTC
{
  public:
    CPenTC() = default;

    // Zeroes iszR, fszR and center (imgBox and fracOfs stay).
    void clear();
    // Tip of radius r at (x, y): half-size ceil(r) + 3, area around trunc(x), trunc(y); then
    // capture(tc). False when the radius is not usable or tc is empty.
    bool init(const TMTC &tc, float x, float y, float r);
    // Resizes to imgBox and copies tc's pixels under it, repeating tc's nearest edge pixel where
    // imgBox reaches beyond tc. False when tc is empty; std::bad_alloc when memory refuses the
    // image.
    bool capture(const TMTC &tc);
    // Offset inside the tip image of a smaller tip of radius r with the same centre; false when
    // it does not fit.
    bool getOffset(sSize &ofs, float r) const;
    // The same for a 16.16 size.
    bool getOffset(sSize &ofs, const sFXSize &fsz) const;

    sBox imgBox;   // the canvas area copied, in canvas coordinates
    sFPos center;  // the tip centre
    sSize iszR;    // integer half-size of the tip image
    sFSize fszR;   // the radius as given
    sFPos fracOfs; // fractional part of the centre
};
