// The parts of a change after its point of no return that only redraw what the document now
// holds (previews, ants, the display, the work image's load): one that runs short of memory is
// left for a later redraw, and the person is told that the program may be unstable, as when
// block memory fails. The change itself stands.
#pragma once

#include "core/base/outcome.h"
#include "core/tiles/block_image.h"
#include "platform/desktop/messages.h"

#include <new>
#include <type_traits>

class CRedrawAfterChange
{
  public:
    CRedrawAfterChange() = default;
    CRedrawAfterChange(const CRedrawAfterChange &) = delete;
    CRedrawAfterChange &operator=(const CRedrawAfterChange &) = delete;
    ~CRedrawAfterChange()
    {
        if (m_short)
            showMemoryWarning(literalText(kBlockCommitFailedMessage));
    }
    // A part answering false, or shortOfMemory, could not be had either; one that found nothing
    // to draw is done.
    template <class F> void operator()(F &&part) noexcept
    {
        try {
            if constexpr (std::is_same_v<decltype(part()), bool>) {
                if (!part())
                    m_short = true;
            } else if constexpr (std::is_same_v<decltype(part()), eOutcome>) {
                if (!stood(part()))
                    m_short = true;
            } else {
                part();
            }
        } catch (const std::bad_alloc &) {
            m_short = true;
        }
    }
    void failed() { m_short = true; }

  private:
    bool m_short = false;
};
