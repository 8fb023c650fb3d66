// The filters' view of a document window: the edit gate, the part the window shows, the modified
// flag, the tool window's navigator and layer views, the smooth-zoom setting, and the main window
// as the owner of the filter dialogs. The filter actions make one around each command they run.
#pragma once

#include "filters/commands/paper_filter_host.h"

class QWidget;
class TDrawWindow;

class CDrawWindowFilterView : public IFilterView
{
  public:
    // window and owner are borrowed; owner may be nullptr (the dialogs then have none).
    CDrawWindowFilterView(TDrawWindow &window, QWidget *owner);

    bool canAcceptEditCmd(bool netOK, bool playOK, bool needPause) override;
    bool viewRect(sRect &r) override;
    void setModified(bool modified) override;
    void updateToolViews() override;
    bool isSmoothZoom() const override;
    QWidget *dialogOwner() const override { return m_owner; }

  private:
    TDrawWindow &m_window;
    QWidget *m_owner;
};
