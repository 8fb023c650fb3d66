// Brush strokes through the document: the begin / add / end operations of each paint level (the
// document window calls those of its document's level; the event player calls the same with undo
// false), their draw procedures, showing each step at once, alpha painting through the flow
// image's coverage channel, the paint levels and their stroke managers, and the document's
// gradient evaluator that the gradient puts read.
//
// Positions are paper coordinates (Single), pressures 0..1; boxes handed in and out are paper
// boxes unless named layer boxes. The begin of a stroke that cannot load the flow image or start
// its manager returns false, records nothing, and its adds and end then do nothing until the next
// begin. With undo the stroke's packets are held by the recorder's withdraw guard from the begin to
// the end: the end stocks the layer box for undo, copies the flow image into the layer, records
// the end, and withdraws the whole stroke when the copy fails.
#pragma once

#include "core/base/geometry.h"
#include "core/pixel/pixel.h"
#include "document/paper/paper.h"
#include "paint/brush/paint_modes.h"
#include "paint/render/dab_raster5.h"

#include <cstdint>
#include <functional>
#include <vector>

class CColorSlotGroup;
class IPaperOwner;
class TFlowImage;
class TPaper;
class TStroke;
struct SGradAttr;

// ---- strokes, levels 1 and 2
bool eventStrokeBegin(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                      bool undo);
// The same starting the stroke as the replay of older event data does (InitBeginStrokeOld).
bool EventStrokeBeginOld(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y,
                         float p, bool undo);
void EventStrokeAdd(TPaper &paper, TFlowImage &flow, TStroke &stroke, float mx, float my,
                    float Press, IPaperOwner *handle, bool undo);
// box: the whole stroke's paper box. False when no stroke runs or the pixels could not be copied.
bool EventStrokeEnd(TPaper &paper, TFlowImage &flow, TStroke &stroke, IPaperOwner *handle,
                    sBox &box, bool undo);

// ---- strokes, level 4 (the version-4 manager)
bool eventStrokeBegin4(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                       bool undo);
void eventStrokeAdd4(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                     IPaperOwner *handle, bool undo);
bool eventStrokeEnd4(TPaper &paper, TFlowImage &flow, TStroke &stroke, IPaperOwner *handle,
                     sBox &box, bool undo);

// ---- strokes, level 5 (the version-5 manager); a point of pressure 0 is drawn smooth + 1 times
bool eventStrokeBegin5(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                       bool undo);
void eventStrokeAdd5(TPaper &paper, TFlowImage &flow, TStroke &stroke, float x, float y, float p,
                     IPaperOwner *handle, bool undo);
bool eventStrokeEnd5(TPaper &paper, TFlowImage &flow, TStroke &stroke, IPaperOwner *handle,
                     sBox &box, bool undo);

// ---- the draw procedures (one per added point) and the installed one
void Draw(TPaper &paper, TFlowImage &flow, TStroke &stroke);
void Draw2(TPaper &paper, TFlowImage &flow, TStroke &stroke);
void Draw4(TPaper &paper, TFlowImage &flow, TStroke &stroke);
void Draw5(TPaper &paper, TFlowImage &flow, TStroke &stroke);
void drawInstalledProc(TPaper &paper, TFlowImage &flow, TStroke &stroke);

// Called with every dab Draw2 puts: the draw mode, the position (flow-image coordinates), the size
// and the alpha. For tests and tools; returns the previous observer.
using Draw2DabObserver =
    std::function<void(TDrawMode mode, float x, float y, float size, float alpha)>;
Draw2DabObserver setDraw2DabObserver(Draw2DabObserver observer);
// The minimum size factor of Draw2 for mode: the table's, or the pen minimum / 100 where the
// table gives none or the stroke carries a version.
float draw2MinimumFactor(TDrawMode mode, const TStroke &stroke);

// ---- showing a step and alpha painting
// effectAlphaPaint, then the box (clipped to the display image) recomposed with the flow image
// as the stroke's layer, the zoom caches refreshed over it and the box painted in wnd.
void showStrokePart(TPaper &paper, TFlowImage &flow, IPaperOwner *wnd, const sBox &box,
                    TStroke &stroke);
// While one lives for a document, showStrokePart still paints the stroke's pixels at once but
// only gathers the boxes it would show; the batch's end recomposes and refreshes, band of rows by
// band of rows, the columns the boxes cover in that band, and paints their bounding box once. Nothing may be shown between the steps it spans (a fast replay plays a
// packet of points without returning to the event loop): the display image, the zoom caches and
// the window then hold what showing every step would have left. Batches do not nest. The row
// dabs of its steps are held too (CDabRowBatch5) and put together, on the work threads, before
// anything reads the images they go to: the pixels are those of dab-by-dab painting. Only the
// dabs of modes that read nothing but through the batch are held (a watercolour dab's samples put
// the held dabs on the rows they read first); alpha painting, showing a step, and a stroke's begin and end put the held ones first.
class CStrokeShowBatch
{
  public:
    // An unseen batch (a headless render, whose end recomposes the whole display) puts its dabs
    // as any other but shows nothing: the boxes it is given are dropped.
    explicit CStrokeShowBatch(TPaper &paper, bool unseen = false);
    ~CStrokeShowBatch();
    CStrokeShowBatch(const CStrokeShowBatch &) = delete;
    CStrokeShowBatch &operator=(const CStrokeShowBatch &) = delete;

    // Shows what was gathered so far.
    void flush();
    // Puts the held dabs.
    void flushDabs() { m_dabs.flush(); }
    // Takes a box of showStrokePart (already clipped to the display image); false when the batch
    // is not for paper.
    bool gather(TPaper &paper, TFlowImage &flow, IPaperOwner *wnd, const sBox &box);

  private:
    // The rows of a band that the gathered boxes cover, and the columns they cover in it (empty
    // while x1 <= x0). A stroke across the page covers a thin slanted strip of its bounding box.
    struct SBandSpan
    {
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    static constexpr int32_t kBandShift = 4;
    void gatherBands(const sBox &box);
    void showBands();

    TPaper &m_paper;
    TFlowImage *m_flow = nullptr;
    IPaperOwner *m_wnd = nullptr;
    sBox m_box{};
    std::vector<SBandSpan> m_bands; // by band index (row >> kBandShift), within m_box's rows
    std::vector<sBox> m_shown;      // the boxes of the bands at the flush
    bool m_pending = false;
    bool m_unseen = false;
    CStrokeShowBatch *m_outer = nullptr;
    CDabRowBatch5 m_dabs;
};
// Levels 1 and 2: DM_PEN or DM_BLUR2; levels 4 and 5: the active renderer paints coverage.
bool isUsingAlphaPaint(const TPaper &paper, const TStroke &stroke);
// With alpha painting the box (a paper box) of the flow image is rebuilt from the layer and the
// coverage by the level's procedure; answers whether alpha painting is used.
bool effectAlphaPaint(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &box);
// The layer box lbox of the flow image := the layer's, then the stroke colour (or the document
// gradient) through the coverage at the stroke's opacity.
void flowBltAlphaStd(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox);
// Level 2's: by draw mode (DM_PEN std, DM_BLUR2 the second blur, others nothing); level 4's: std.
void flowBltAlphaQZ2(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox);
void flowBltAlphaQZ4(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox);
// The layer box, then the layer mode's background colour through the coverage at the stroke's
// opacity, erasing alpha unless the stroke protects transparency.
void flowBltAlphaEraseMask(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox);
// The second blur over the layer box, weighted by the coverage.
void flowBltAlphaBlur2(TPaper &paper, TFlowImage &flow, TStroke &stroke, const sBox &lbox);

// ---- paint levels
void changeDrawProc(TPaper &paper, eDrawProc fn, ePaintLevel lv);
void setDrawProcLevel1(TPaper &paper);
void setDrawProcLevel2(TPaper &paper);
void setDrawProcLevel4(TPaper &paper);
void setDrawProcLevel5(TPaper &paper);
bool switchPaintLevel(TPaper &paper, ePaintLevel level);
bool startPaintModeQZ5(TPaper &paper);
void closePaintModeQZ5(TPaper &paper);
bool changePaintModeQZ1toQZ2(TPaper &paper);
void dispatchStrokeMngr(TPaper &paper, bool act);
void syncStroke(TPaper &paper);
void resetStrokeManagers(TPaper &paper);
void setActiveObject(TPaper &paper);

// ---- the document gradient
void setGradation(TPaper &paper, sPos p0, sPos p1);
void setGradation(TPaper &paper, sFPos p0, sFPos p1);
void setGradationFX(TPaper &paper, sFXPos p0, sFXPos p1);
void getGradationFX(const TPaper &paper, sFXPos &p0, sFXPos &p1);
void getGradType(const TPaper &paper, SGradAttr &attr);
bool setGradType(TPaper &paper, int32_t gt, int32_t gm, int32_t gr, int32_t rep);
bool dispatchGradType(TPaper &paper);
bool dispatchDefaultGradType(TPaper &paper);
const CColorSlotGroup *getCurGradColorGroup(const TPaper &paper);
// Binds the current colour group (getCurGradColorGroup) to the document gradient, keeping its
// type; without one the gradient keeps its group.
void bindCurGradColorGroup(TPaper &paper);
sRGBA calcGradColor(const TPaper &paper, sPos pos);
