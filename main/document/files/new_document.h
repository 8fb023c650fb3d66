// Giving a document its paper and first layer: a new document, the paper size every re-sizing
// operation sets through changePaperSize, and the canvas colour.
#pragma once

#include "core/base/geometry.h"
#include "document/paper/flow_image.h"
#include "document/selection/select_mng.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TMTC;
class TPaper;
class TTC;

// The largest side of a paper or layer a document is made with.
constexpr int32_t kMaxPaperSide = 10000;
// The zoom caches of a document (TPaper::kZoomCacheCount).
constexpr int32_t kPaperZoomCaches = 8;

// Called between the parts of making a paper (each buffer of the paper's size taken and cleared),
// so that a progress window can show that the work goes on.
using PaperPulse = std::function<void()>;

// A new document of pw x ph with one layer of lw x lh (the paper size, mode multiply and opaque
// with the level-1 procedure); ctp hides the canvas colour, ltp makes the layer transparent
// (newer procedures only). Records the creation and the begin packet, then the document is
// ready. False, nothing recorded, for a size outside 1..kMaxPaperSide, a negative dpi or when the
// layer cannot be made. pulse, when given, is called between the parts of the making.
bool eventEditCreate(TPaper &paper, const QString &name, TFlowImage *flow, int32_t pw, int32_t ph,
                     int32_t lw, int32_t lh, int32_t dpi, bool ctp, bool ltp,
                     const PaperPulse &pulse = {});
// The same with the layer as large as the paper.
bool EventEditCreate(TPaper &paper, const QString &filename, TFlowImage *flow, int32_t x, int32_t y,
                     int32_t dpi, bool ctp, bool ltp, const PaperPulse &pulse = {});
// The level-1 start: a transparent-layer document of width x height at dpi 0.
bool LayerCreate(TPaper &paper, const QString &filename, TFlowImage *flow, int32_t width,
                 int32_t height);
// Records the begin packet.
bool eventBeginRecording(TPaper &paper);
// Every buffer of the paper's size, made for a new size before a change that must not stop
// part-way (the layers already replaced when one of them cannot be had): the display, clipping
// and work images, the zoom caches and the selection channels. Only those whose size changes are
// made; the others stay as they are.
struct SPaperBuffers
{
    SPaperBuffers();
    ~SPaperBuffers();
    SPaperBuffers(SPaperBuffers &&) noexcept;
    SPaperBuffers &operator=(SPaperBuffers &&) noexcept;

    sSize size;
    TFlowImage *flow = nullptr;
    std::unique_ptr<TTC> display;
    std::unique_ptr<TMTC> clipping;
    std::array<std::unique_ptr<TMTC>, kPaperZoomCaches> zoomCaches;
    std::unique_ptr<TFlowImage::SSizeBuffers> work;
    std::unique_ptr<TSelectMng::SResized> select;
    bool made = false;
};
// Makes the buffers of a w x h paper (the work image, nullptr: the window's, for layers that
// reach at most layersMax; an empty layersMax: the paper). False, after nothing changed, when one
// cannot be had; pulse, when given, between the parts.
bool makePaperBuffers(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h,
                      const sSize &layersMax, SPaperBuffers &out, const PaperPulse &pulse = {});
// The paper becomes the buffers' size: the layer list told, the mask previews and panel
// refreshed, the buffers put in place of the work image, the display image, the clipping image,
// the zoom caches and the selection channels, the window's scroll bars reset. Cannot fail.
void changePaperSize(TPaper &paper, SPaperBuffers &buffers);
// Both: the buffers made for the layers the document holds now and put in place. False, nothing
// changed, when a buffer cannot be had.
bool changePaperSize(TPaper &paper, TFlowImage *flow, int32_t w, int32_t h,
                     const PaperPulse &pulse = {});
// The canvas colour only.
void changePaperColor(TPaper &paper, uint32_t col);
// The canvas colour as an edit: recorded and undoable, the display recomposed.
bool EventEditPC(TPaper &paper, uint32_t color, bool undo);
