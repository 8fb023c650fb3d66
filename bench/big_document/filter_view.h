// The document window as the filter commands of the big-document rows see it, headless: it accepts
// every command and shows either nothing (no preview) or the whole page, as a window does at the
// zoom that fits the page.
#pragma once

#include "core/pixel/pixel.h"
#include "document/paper/paper.h"
#include "filters/commands/paper_filter_host.h"

#include <optional>

class BenchFilterView : public IFilterView
{
  public:
    explicit BenchFilterView(TPaper &paper, std::optional<sRect> shown = std::nullopt)
        : m_paper(paper), m_shown(shown)
    {
    }
    bool canAcceptEditCmd(bool, bool, bool) override { return true; }
    bool viewRect(sRect &r) override
    {
        if (m_shown)
            r = *m_shown;
        return m_shown.has_value();
    }
    void setModified(bool modified) override { m_paper.setModified(modified); }
    void updateToolViews() override {}
    bool isSmoothZoom() const override { return false; }

  private:
    TPaper &m_paper;
    std::optional<sRect> m_shown;
};
