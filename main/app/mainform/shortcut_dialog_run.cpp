#include "app/mainform/main_form.h"

#include "app/shortcuts/shortcut_manager.h"
#include "app/shortcuts/shortcut_setup_dialog.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/tool_form.h"

#include <QDialog>
#include <QScopeGuard>

bool TMainForm::runShortCutDialog()
{
    if (!FShortCutMngr)
        return false;
    // While the dialog runs, system keys are its own and reach no window; however it ends,
    // they go back to the windows.
    FShortCutMngr->active = true;
    const auto inactive = qScopeGuard([this] { FShortCutMngr->active = false; });
    const int result = showShortCutSetupDialog(*FShortCutMngr);
    if (result != QDialog::Accepted)
        return false;
    setShortCutKey();
    if (FTool) {
        FTool->setLastTools();
        FTool->setNextDetails();
    }
    FShortCutMngr->save();
    if (TDrawWindow *w = AC(); w && w->paper)
        w->dispatchProfile(w->paper->m_visGrid);
    return true;
}
