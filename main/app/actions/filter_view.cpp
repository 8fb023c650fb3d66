/*
 * Lets filter commands work on a document window through an interface. The edit gate, visible
 * part, modified flag and smooth zoom come from the window given at construction, while panel
 * refreshes go to the tool window reached through mainForm().
 */
#include "app/actions/filter_view.h"

#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

// Keeps a reference and a bare pointer, so both must outlive the view.
CDrawWindowFilterView::CDrawWindowFilterView(TDrawWindow &window, QWidget *owner)
    : m_window(window), m_owner(owner)
{
}

bool CDrawWindowFilterView::canAcceptEditCmd(bool netOK, bool playOK, bool needPause)
{
    return m_window.canAcceptEditCmd(netOK, playOK, needPause);
}

bool CDrawWindowFilterView::viewRect(sRect &r)
{
    // The window keeps the shown part in document coordinates as it scrolls and zooms.
    r = m_window.viewRect;
    return true;
}

void CDrawWindowFilterView::setModified(bool modified)
{
    m_window.setModifiedFlag(modified);
}

void CDrawWindowFilterView::updateToolViews()
{
    IToolForm &tool = mainForm().toolForm();
    tool.UpdateNavigatorView();
    tool.UpdateLayerView();
}

bool CDrawWindowFilterView::isSmoothZoom() const
{
    return m_window.m_bSmoothZoom;
}
