// The main window's new documents (empty, from the dialog, from the clipboard), the overwrite
// save and the launchers of the active document's commands.
#include "app/mainform/main_form.h"

#include "app/documents/new_documents.h"
#include "app/documents/document_windows.h"
#include "app/dialogs/new_document_dialog.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/files/clipboard.h"
#include "document/files/new_document.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"
#include "windows/docwin/draw_window.h"

#include <QMdiSubWindow>

bool defaultNewDocumentDialog(TNewDocumentValue &value)
{
    return showNewDocumentDialog(value);
}

bool TMainForm::newDocument(int32_t width, int32_t height, int32_t dpi, int32_t kind,
                            bool transparent, const QString &name)
{
    TDrawWindow *w = CreateMDIChild(QString());
    if (!w) {
        showWarning(newWindowFailedText());
        return false;
    }
    TPaper &paper = *w->paper;
    TFlowImage *flow = w->flowImage.get();
    startPaintModeQZ5(paper);
    if (!EventEditCreate(paper, name, flow, width, height, dpi, kind != 0, transparent) ||
        !EventLayerActive(paper, flow, 0)) {
        showWarning(newWindowFailedText());
        w->setModifiedFlag(false);
        closeDocument(*w);
        return false;
    }
    w->updateCaption(false);
    w->formSizeCorrect(true);
    QMdiSubWindow *sub = subWindowOf(*w);
    const bool maximised = sub && sub->isMaximized();
    const bool zoomIn = (gAppProfile->EnbAutoSize & 4) == 0;
    if (!maximised || !w->CheckZoomAuto() || !w->ZoomAuto(false, zoomIn))
        w->initScrollPos();
    w->UpdateView(true);
    w->m_bEnabled = true;
    return true;
}

bool TMainForm::newDocumentDialog()
{
    QString proposed;
    TDrawWindow::makeUntitledName(proposed);
    TNewDocumentValue value;
    value.Name = proposed;
    if (!runNewDocumentDialog || !runNewDocumentDialog(value))
        return false;
    if (value.Name.isEmpty())
        value.Name = proposed;
    return newDocument(value.Width, value.Height, value.DPI, 0, value.Transparent, value.Name);
}

bool TMainForm::newDocumentFromClipboard()
{
    TClipboardMiss miss = TClipboardMiss::None;
    std::unique_ptr<TMTC> image = getClipboardImage(&miss);
    if (!image) {
        // Offered only while a picture is announced: one that cannot be read or had is said.
        warnClipboardMiss(miss);
        return false;
    }
    TDrawWindow *w = CreateMDIChild(QString());
    if (!w)
        return false;
    // No path: the document is untitled and its first save asks for a name, as a scan's does.
    if (!w->attachFile(QString(), *image, 0, true, true) || w->paper->getLayerCount() == 0) {
        w->setModifiedFlag(false);
        closeDocument(*w);
        return false;
    }
    startPaintModeQZ5(*w->paper);
    toolForm().setWindow(w);
    return true;
}

bool TMainForm::closeActiveDocument()
{
    TDrawWindow *w = AC();
    if (!w)
        return false;
    closeDocument(*w);
    return true;
}

bool TMainForm::overwriteSave()
{
    TDrawWindow *w = AC();
    // A pending transform is settled before anything is written (doSaveAs asks the same).
    if (!w || w->isStrokingNow() || !w->settlePendingTransform())
        return false;
    if (!w->hasFileName())
        return w->doSaveAs();
    const bool silent = gAppProfile->silentFileIO;
    if (!silent &&
        showConfirm(QStringLiteral("上書き保存してよろしいですか？\r    path = %1").arg(w->filePath),
                    kavrin::cbYes | kavrin::cbNo) != kavrin::mrYes)
        return false;
    if (!w->savePaper(w->filePath, false)) {
        // Which file, and why when the writer could tell (a full disk, a folder that refuses).
        if (!w->saveFailureToldUser())
            showWarning(withSaveFailureReason(
                QStringLiteral("上書き保存に失敗しました！\r    path = %1").arg(w->filePath)));
        return false;
    }
    const QString done = QStringLiteral("上書き保存しました (%1)").arg(w->filePath);
    if (silent)
        outputStatusText(eStatusItem::stiHint, done);
    else
        showInformation(done);
    return true;
}

// The active window when it accepts an edit now (a paused replay included), else nullptr.
static TDrawWindow *editableWindow(const TMainForm &form)
{
    TDrawWindow *w = form.AC();
    return w && w->canAcceptEditCmd(false, false, true) ? w : nullptr;
}

bool TMainForm::resizeActivePaper()
{
    TDrawWindow *w = editableWindow(*this);
    return w && w->resizePaper();
}

bool TMainForm::changeActiveResolution()
{
    TDrawWindow *w = editableWindow(*this);
    return w && w->changeReso();
}

bool TMainForm::changeCanvasColor(uint32_t colour)
{
    TDrawWindow *w = editableWindow(*this);
    if (!w || !w->paper->bVisCanvasCol)
        return false;
    w->changePaperColor(colour);
    return true;
}
