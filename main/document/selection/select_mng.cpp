/*
 * Keeps selections as coverage channels of the document size, each slot pairing its channel with a
 * small preview and a disabled flag. A polygon is drawn into a slot, read through the borrowed
 * pointers of Select, and wiped again when the slot is disabled. A resize builds its new parts
 * aside before moving them in, so running out of memory leaves the store as it was.
 */
#include "document/selection/select_mng.h"

#include <new>

void TAnts::GetRegion(const TChannel &)
{
    // The outline is not captured: nothing ever draws it.
    m_bufnum = 0;
    m_antbuf.clear();
}

sSize TSelectMng::previewSize(int32_t w, int32_t h)
{
    // The factor is held as a float and the product is not: 48 / 100 as a float lies just
    // below 0.48, so 50 * f truncates to 23 and the preview is 48 x 24 (a float product would
    // round up to 24).
    if (h < w) {
        const float f = 48.0f / float(w);
        // The added 1 keeps the short side from reaching 0: for 4800 x 10 the product is about
        // 0.1, which truncates to 0, and the preview becomes 48 x 1.
        return {kPreviewEdge, int32_t(double(h) * double(f)) + 1};
    }
    const float f = 48.0f / float(h);
    return {int32_t(double(w) * double(f)) + 1, kPreviewEdge};
}

TSelectMng::TSelectMng(int32_t width, int32_t height) : m_width(width), m_height(height)
{
    initSlot(m_select[0], m_width, m_height);
}

// Both callers pass a slot that is thrown away if this throws: one in a store still being
// constructed, or the fresh slot of a pending resize.
void TSelectMng::initSlot(Slot &s, int32_t width, int32_t height)
{
    auto image = std::make_unique<TChannel>();
    if (!image->Resize(width, height))
        throw std::bad_alloc();
    image->PixelFill(0);
    const sSize ps = previewSize(width, height);
    auto preview = std::make_unique<TTC>(ps, false);
    // A constructor has no result to test, so a size other than the requested one is taken as a
    // failed allocation.
    if (preview->width() != ps.x || preview->height() != ps.y)
        throw std::bad_alloc();
    preview->PixelFill(0xFFFFFFFF);
    s.image = std::move(image);
    s.preview = std::move(preview);
    s.ants = std::make_unique<TAnts>();
    s.disabled = true;
}

bool TSelectMng::Resize(int32_t width, int32_t height)
{
    std::unique_ptr<SResized> r = prepareResize(width, height);
    if (!r)
        return false;
    applyResize(*r);
    return true;
}

std::unique_ptr<TSelectMng::SResized> TSelectMng::prepareResize(int32_t width, int32_t height) const
{
    if (width < 1 || height < 1)
        return nullptr;
    try {
        auto r = std::make_unique<SResized>();
        r->width = width;
        r->height = height;
        // With slot 0 active this loop does not run, and the fresh slot carries the whole change.
        for (uint32_t i = 0; i < m_activeSelect; ++i) {
            if (!m_select[i].image) {
                // The null entry keeps list positions equal to slot numbers; applyResize skips it.
                r->channels.emplace_back();
                continue;
            }
            auto ch = std::make_unique<TChannel>();
            if (!ch->Resize(width, height))
                return nullptr;
            // The old selection no longer fits the new size: the slot starts empty.
            ch->PixelFill(0);
            r->channels.push_back(std::move(ch));
        }
        initSlot(r->fresh, width, height);
        return r;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Uses r up: a second call with the same object would leave the active slot without its parts.
// Pointers taken from Select earlier dangle afterwards, because the objects they point to are
// destroyed here.
void TSelectMng::applyResize(SResized &r) noexcept
{
    m_width = r.width;
    m_height = r.height;
    for (uint32_t i = 0; i < m_activeSelect && i < r.channels.size(); ++i)
        if (r.channels[i])
            m_select[i].image = std::move(r.channels[i]);
    m_select[m_activeSelect] = std::move(r.fresh);
}

bool TSelectMng::SelectDisabled(int32_t index) const
{
    return !slotOk(index) || m_select[size_t(index)].disabled;
}

bool TSelectMng::EventSelectPoly(int32_t index, std::span<const sPos> points, TBoolMode)
{
    if (!slotOk(index) || points.size() < 3)
        return false;
    Slot &s = m_select[size_t(index)];
    const TChannel *base = m_select[0].image.get();
    if (!s.image || !s.preview || !base)
        return false;
    // The shape is drawn on a scratch channel, so a failed allocation leaves the slot's selection
    // intact.
    TChannel ch;
    if (!ch.Resize(base->width(), base->height()))
        return false;
    ch.PixelFill(0);
    ch.DrawPolygon(points);
    ch.Blt(*s.image, 0, 0);
    // Solid black only marks the slot as holding a selection; the shape is not drawn in the
    // preview.
    s.preview->PixelFill(0xFF000000);
    s.disabled = false;
    return true;
}

TSelect TSelectMng::Select() const
{
    const Slot &s = m_select[m_activeSelect];
    return {s.image.get(), s.preview.get(), s.ants.get(), s.disabled};
}

bool TSelectMng::EventSelectDisabled(int32_t index)
{
    if (!slotOk(index))
        return false;
    Slot &s = m_select[size_t(index)];
    s.disabled = true;
    // A slot that never got a channel or preview is accepted too and still answers true.
    if (s.image)
        s.image->PixelFill(0);
    if (s.preview)
        s.preview->PixelFill(0xFFFFFFFF);
    return true;
}

const TChannel *TSelectMng::slotImage(int32_t index) const
{
    return slotOk(index) ? m_select[size_t(index)].image.get() : nullptr;
}

const TTC *TSelectMng::slotPreview(int32_t index) const
{
    return slotOk(index) ? m_select[size_t(index)].preview.get() : nullptr;
}
