#include "app/actions/file_edit_actions.h"

#include "app/actions/filter_view.h"
#include "app/dialogs/preferences_dialog.h"
#include "app/dialogs/preset_file_editor.h"
#include "app/mainform/main_form.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/pasting.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "filters/commands/filter_commands.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"
#include "platform/widgets/printing.h"
#include "ui/views/navigator.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/tool_form.h"

#include <QPageSetupDialog>

namespace {

// The active window when it accepts an edit with the given (netOK, playOK, needPause); nullptr
// otherwise.
TDrawWindow *editWindow(TMainForm &form, bool netOK, bool playOK, bool needPause)
{
    TDrawWindow *w = form.AC();
    return w && w->canAcceptEditCmd(netOK, playOK, needPause) ? w : nullptr;
}

// An edit that changed the picture: the document now differs from its file.
void markModified(TDrawWindow &w, bool changed)
{
    if (changed)
        w.setModifiedFlag(true);
}

// ---- File

void fileNewExecute(TMainForm &form, TMainAction &)
{
    form.newDocumentDialog();
}

void fileNewFromCBExecute(TMainForm &form, TMainAction &)
{
    form.newDocumentFromClipboard();
}

void fileOpenExecute(TMainForm &form, TMainAction &)
{
    form.openFileDialog();
}

void eventOpenExecute(TMainForm &form, TMainAction &)
{
    form.openEventFileDialog();
}

void fileCloseExecute(TMainForm &form, TMainAction &)
{
    form.closeActiveDocument();
}

void fileSaveExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    if (w->hasFileName())
        form.overwriteSave();
    else
        w->doSaveAs();
}

void fileSaveAsExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->doSaveAs();
}

void eventSaveAsExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->exportEventDlg();
}

void fileRevertExecute(TMainForm &form, TMainAction &)
{
    // The path is copied: the window it belongs to goes away when the file is read again.
    TDrawWindow *w = form.AC();
    if (!w || !w->hasFileName())
        return;
    // Agreeing to read the file again unmarks the changes so that the window closes without the
    // save question. A window held by a hooked tool refuses to close: asked, it would stay with
    // its changes unmarked, so it is not read again.
    if (w->isToolHooked())
        return;
    form.openFile(QString(w->filePath));
}

void fileScanExecute(TMainForm &form, TMainAction &)
{
    form.newDocumentFromScannerTabletOff();
}

void layerSaveAsExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = editWindow(form, true, false, true))
        w->saveLayer(w->paper->ActiveLayer());
}

void fileSaveAutoExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->saveAutoBmp();
}

void filePrinterSetupExecute(TMainForm &form, TMainAction &)
{
    if (!printerInstalled()) {
        showWarning(QStringLiteral("プリンタが見つかりません!\rデフォルトプリンタを設定して下さい!!"));
        return;
    }
    QPageSetupDialog dialog(&currentPrinter(), &form);
    form.doShowModal(dialog);
}

void filePrintPreviewExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->PrintPreview();
}

void filePrintExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->PrintPaper();
}

void fileExitExecute(TMainForm &form, TMainAction &)
{
    // The close asks about modified documents; a refusal keeps the window.
    form.close();
}

// ---- Edit

// After undo or redo the navigator takes the paper's size (it may have changed) and the grabber
// control, when shown, repaints its place.
void refreshAfterHistory(TMainForm &form, TDrawWindow &w)
{
    TToolForm *tool = form.Tool();
    if (!tool)
        return;
    tool->SetDisplaySize(TToolForm::TViewSender::vsOther, w.paper->m_paperSize.x,
                         w.paper->m_paperSize.y);
    TGrabberControl *grabber = tool->FGrbCtrl();
    if (grabber && grabber->isVisible()) {
        if (QWidget *parent = grabber->parentWidget())
            parent->update(grabber->geometry());
        grabber->update();
    }
}

void editUndoExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    markModified(*w, w->Undo());
    refreshAfterHistory(form, *w);
}

void editRedoExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w)
        return;
    markModified(*w, w->Redo());
    refreshAfterHistory(form, *w);
}

void editCutExecute(TMainForm &form, TMainAction &)
{
    // Mask -1: the active mask. The cut first puts the masked copy on the clipboard and does
    // nothing when that fails.
    TDrawWindow *w = editWindow(form, false, false, true);
    if (!w)
        return;
    const bool cut =
        eventEditCutLayer(*w->paper, w->flowImage.get(), w->paper->ActiveLayer(), -1, true);
    // The recompose leaves the picture of a turned view, or of a zoom that is not a whole
    // number, as it was: it is made again, as Delete makes it.
    if (cut)
        w->refreshAfterEvent(false, true, true);
    markModified(*w, cut);
}

void editCopyLayerExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->copyLayerToClipboard(-1);
}

void editCopyImageExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->copyVramToClipboard();
}

void editPasteNewExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = editWindow(form, false, false, true))
        markModified(*w, eventPasteNewLayer(*w->paper, w->flowImage.get(), true));
}

void editFillExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    TStroke *stroke = form.Stroke();
    if (w && stroke)
        markModified(*w, w->doSelectFill(w->paper->ActiveLayer(), stroke->m_drawColor, true, true));
}

void editDeleteExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w || form.canFreeTransform())
        return;
    TPaper &paper = *w->paper;
    const int32_t active = paper.ActiveLayer();
    // A selection is erased to the canvas colour; without one the whole layer is cleared.
    if (w->canDeleteWithSelect()) {
        markModified(*w, w->doSelectDelete(active, paper.m_canvascolor, true, true));
        return;
    }
    if (!w->canAcceptEditCmd(true, false, true))
        return;
    const bool cleared = EventLayerClear(paper, w->flowImage.get(), active, true);
    w->refreshAfterEvent(false, true, true);
    markModified(*w, cleared);
}

void editDens2AExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (!w || !w->flowImage)
        return;
    CDrawWindowFilterView view(*w, &form);
    markModified(*w, doFilterAlphaViaDensity(&view, *w->flowImage, w->paper->ActiveLayer()));
}

void editUndoClearExecute(TMainForm &form, TMainAction &)
{
    TDrawWindow *w = form.AC();
    if (w && w->canChangeView())
        w->disposeUndoAll();
}

void eventRecStopExecute(TMainForm &form, TMainAction &)
{
    if (TDrawWindow *w = form.AC())
        w->eventStopRecording(true);
}

void editShortCutOptExecute(TMainForm &form, TMainAction &)
{
    form.runShortCutDialog();
}

void editPresetFileExecute(TMainForm &, TMainAction &)
{
    showPresetFileEditor();
}

void editOptExecute(TMainForm &form, TMainAction &)
{
    form.runPreferencesDialog();
}

constexpr SActionHandler kFileEditHandlers[] = {
    {"ActFileNew", fileNewExecute},
    {"ActFileNewFromCB", fileNewFromCBExecute},
    {"ActFileOpen", fileOpenExecute},
    {"ActEventOpen", eventOpenExecute},
    {"ActFileClose", fileCloseExecute},
    {"ActFileSave", fileSaveExecute},
    {"ActFileSaveAs", fileSaveAsExecute},
    {"ActEventSaveAs", eventSaveAsExecute},
    {"ActFileRevert", fileRevertExecute},
    {"ActFileNewFromTwain32", fileScanExecute},
    {"ActLyrSaveAs", layerSaveAsExecute},
    {"ActFileSaveAuto", fileSaveAutoExecute},
    {"ActFilePrinterSetup", filePrinterSetupExecute},
    {"ActFilePrintPreview", filePrintPreviewExecute},
    {"ActFilePrint", filePrintExecute},
    {"ActFileExit", fileExitExecute},
    {"ActEditUndo", editUndoExecute},
    {"ActEditRedo", editRedoExecute},
    {"ActEditCut", editCutExecute},
    {"ActEditCopyLayer", editCopyLayerExecute},
    {"ActEditCopyImage", editCopyImageExecute},
    {"ActEditPasteNew", editPasteNewExecute},
    {"ActEditFill", editFillExecute},
    {"ActEditDelete", editDeleteExecute},
    {"ActEditDens2A", editDens2AExecute},
    {"ActEditUndoClear", editUndoClearExecute},
    {"ActEventRecStop", eventRecStopExecute},
    {"ActEditShortCutOpt", editShortCutOptExecute},
    {"ActEditPresetFile", editPresetFileExecute},
    {"ActEditOpt", editOptExecute},
};

} // namespace

std::span<const SActionHandler> fileEditActionHandlers()
{
    return kFileEditHandlers;
}

// ---- the main window's commands these actions need

TDrawWindow *TMainForm::newDocumentFromScannerTabletOff()
{
    // The scanner's own window takes the pen: the tablet stays closed until the import is done,
    // and opens again however it ended.
    struct TabletBack
    {
        TMainForm &form;
        ~TabletBack()
        {
            form.bDisableTablet = false;
            form.openTablet();
        }
    };
    closeTablet();
    bDisableTablet = true;
    TabletBack back{*this};
    return newDocumentFromScanner();
}

bool TMainForm::runPreferencesDialog()
{
    const bool shown = showPreferencesDialog(AC());
    if (FTool)
        FTool->UpdateSettings();
    return shown;
}
