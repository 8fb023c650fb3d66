// The main window's openers: a file by its type, the reload of one already open, the open
// dialogs and the recent files.
#include "app/mainform/main_form.h"

#include "app/documents/document_openers.h"
#include "app/documents/document_windows.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_group_ops.h"
#include "document/events/legacy_event_stream.h"
#include "document/files/file_types.h"
#include "document/files/legacy_image.h"
#include "document/files/native_image.h"
#include "document/files/psd_file.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "format/chunk.h"
#include "core/codec/image_codec.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"
#include "platform/system/clock.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/forms/mru_list.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/docwin/render_end.h"
#include "windows/render_settings.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include <array>
#include <new>
#include <utility>

namespace {

const QString kNotAnEventFile = QStringLiteral("イベントファイルとして開くことができません!");

bool isReplayFileType(frmtType t)
{
    return t == frmtQES || t == frmtQE3 || t == frmtQE4 || t == frmtQE5;
}

} // namespace

bool defaultOpenFileDialog(QString &path)
{
    CAppProfile &p = *gAppProfile;
    return execFileDialog(path, ofAllImagesR, QString(), &p.pictLoadExtIdx, &p.loadPath);
}

bool defaultOpenEventDialog(QString &path, bool &stopped, QString &folder)
{
    return execOpenEventDialog(path, stopped, QString(), &gAppProfile->eventLoadExtIdx, &folder);
}

// ---- gates

bool TMainForm::canAcceptFileCmd() const
{
    // One file operation at a time: a queued call (another instance's file, a double click on the
    // frame) that reaches the progress window's events must not start a second in the first.
    if (m_fileWork > 0)
        return false;
    TDrawWindow *w = AC();
    return !w || !w->isInKeyOnly();
}

bool TMainForm::canAcceptOpenFile() const
{
    // A render replays the one file it was given.
    if (gRenderMode && !documentWindows().empty())
        return false;
    return canAcceptFileCmd();
}

// ---- files handed over by another start

void TMainForm::openHandedOverFile(const QString &path)
{
    m_handedOver.push_back(path);
    openHandedOverFilesOnceFree(0);
}

bool TMainForm::busyForHandedOverFiles() const
{
    // Until the first activation the tool window is not there, nor the files of the command line
    // opened, which come first.
    return firstActivate || m_openingHandedOver || m_fileWork > 0 || bModalLoop || bModalShow ||
           QApplication::activeModalWidget() || !canAcceptOpenFile();
}

void TMainForm::openHandedOverFilesOnceFree(int delayMs)
{
    if (m_handOverDue)
        return;
    QTimer::singleShot(delayMs, this, [this] {
        m_handOverDue = false;
        openHandedOverFiles();
    });
    // Once the look is really scheduled: a schedule that ran short leaves none due.
    m_handOverDue = true;
}

void TMainForm::openHandedOverFiles()
{
    while (!m_handedOver.empty()) {
        // Looked at again a moment later: a box or a work that ends lets the loop run again.
        if (busyForHandedOverFiles()) {
            openHandedOverFilesOnceFree(kModalPollMs);
            return;
        }
        const QString path = m_handedOver.front();
        m_handedOver.pop_front();
        bool shortOfMemory = false;
        {
            // Its own loops (a box it shows, its progress) must not start the next one inside it.
            m_openingHandedOver = true;
            const auto opened = qScopeGuard([this] { m_openingHandedOver = false; });
            // Nothing above catches for it but the event dispatch, which knows no file and would
            // leave the files behind it waiting for the next hand-over.
            try {
                openFile(path);
            } catch (const std::bad_alloc &) {
                shortOfMemory = true;
            }
        }
        if (shortOfMemory) {
            showMemoryWarning(openShortOfMemoryText(path));
            // The next file once its box has been shown (when this handler has returned); should
            // even the schedule run short, at once.
            try {
                openHandedOverFilesOnceFree(0);
                return;
            } catch (const std::bad_alloc &) {
                // Said already, by the warning that names the file.
            }
        }
    }
    // A close that waited for them goes ahead now (after the box the last one brought, if any).
    if (std::exchange(m_closeAfterHandedOver, false))
        closeOnceNothingModal();
}

// ---- the document windows of the frame

QMdiSubWindow *TMainForm::subWindowOf(const TDrawWindow &w) const
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget()))
            if (&widget->window() == &w)
                return sub;
    return nullptr;
}

TDrawWindow *TMainForm::findDrawWindow(const QString &path) const
{
    for (TDrawWindow *w : documentWindows())
        if (sameDocumentFile(w->filePath, path))
            return w;
    return nullptr;
}

void TMainForm::carryMaximisedFrom(QMdiSubWindow *left, bool wasMaximised)
{
    // The frame's own hand-over is off so that a new document opens normal; a switch between
    // documents keeps the one in sight maximised, so that the title and the menu bar's window
    // buttons are never a hidden one's.
    QMdiSubWindow *now = m_mdi->currentSubWindow();
    if (!left || !now || now == left || !wasMaximised)
        return;
    left->showNormal();
    now->showMaximized();
}

void TMainForm::keepNoMaximisedBehind(QMdiSubWindow *active)
{
    // A document that comes up at its normal size (a new one, or one clicked) over a maximised
    // one: that one is restored, else the title and the menu bar's window buttons went on naming
    // and acting on a document out of sight. The person chose no restore: the profile's rule for
    // the first document stays as it was.
    if (!active || active->isMaximized() || active->isMinimized())
        return;
    const bool firstMaximised = gAppProfile->childWinMax;
    bool restored = false;
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (sub != active && sub->isVisible() && sub->isMaximized()) {
            sub->showNormal();
            restored = true;
            // Its view kept the place it had maximised: placed again once the frame has its
            // normal size (given on the next turn of the loop, after this one's restore).
            QTimer::singleShot(0, sub, [sub] {
                if (auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget()))
                    if (!sub->isMaximized() && !sub->isMinimized())
                        widget->window().placeView();
            });
        }
    gAppProfile->childWinMax = firstMaximised;
    // The frame makes a window it restores the active one: the document that came up stays so.
    if (restored && m_mdi->currentSubWindow() != active)
        m_mdi->setActiveSubWindow(active);
}

void TMainForm::focusDocument(TDrawWindow &w)
{
    QMdiSubWindow *sub = subWindowOf(w);
    if (!sub)
        return;
    if (sub->isMinimized())
        sub->showNormal();
    QMdiSubWindow *left = m_mdi->currentSubWindow();
    const bool wasMaximised = left && left->isMaximized();
    m_mdi->setActiveSubWindow(sub);
    carryMaximisedFrom(left, wasMaximised);
    if (QWidget *widget = sub->widget())
        widget->setFocus();
}

bool TMainForm::closeDocument(TDrawWindow &w)
{
    QMdiSubWindow *sub = subWindowOf(w);
    if (!sub || !sub->close())
        return false;
    // Gone at once, not at the next turn of the loop: the file may be opened again right away
    // and the window list and captions must not count it any more.
    delete sub;
    return true;
}

// ---- the window of a file being read

TDrawWindow *TMainForm::createLoadingChild()
{
    m_beforeLoading = {statusText(stiZoomPanel), statusText(stiRotPanel),
                       statusText(stiResoPanel), toolForm().Window()};
    std::unique_ptr<TDrawWindow> window = TDrawWindow::Create();
    if (!window)
        return nullptr;
    TDrawWindow *w = window.get();
    CDrawWindowWidget::openIn(*m_mdi, std::move(window), false);
    return w;
}

void TMainForm::showLoadedChild(TDrawWindow &w)
{
    QMdiSubWindow *sub = subWindowOf(w);
    if (!sub)
        return;
    if (m_mdi->subWindowList().size() == 1 && gAppProfile->childWinMax)
        sub->showMaximized();
    else if (sub->isMaximized())
        sub->showNormal();
    else
        sub->show();
    m_mdi->setActiveSubWindow(sub);
}

void TMainForm::discardLoadingChild(TDrawWindow &w)
{
    w.setModifiedFlag(false);
    closeDocument(w);
    // The document's making bound the tool window to it and its going cleared the status bar's
    // panels: both belong to the window that stayed active.
    outputStatusText(eStatusItem::stiZoom, m_beforeLoading.zoom);
    outputStatusText(eStatusItem::stiRot, m_beforeLoading.rot);
    outputStatusText(eStatusItem::stiReso, m_beforeLoading.reso);
    TDrawWindow *before = m_beforeLoading.toolWindow;
    const std::vector<TDrawWindow *> open = documentWindows();
    if (before && std::find(open.begin(), open.end(), before) != open.end() &&
        toolForm().Window() != before)
        toolForm().setWindow(before);
    UpdateEnable(AC() != nullptr);
}

// A replay's window whose file could not be played: closed without the save question.
static void discardWindow(TMainForm &form, TDrawWindow &w)
{
    w.setModifiedFlag(false);
    form.closeDocument(w);
}

// A loader's failure status: said with why, and the window made for the file goes again.
static TDrawWindow *refuseLoaded(TMainForm &form, TDrawWindow &w, const QString &path, int status,
                                 bool shortage = false)
{
    form.discardLoadingChild(w);
    const QString text =
        openFailedText(path, status, openFailureReason(path, fileTypeOfPath(path), status));
    // Refused for want of memory, the refusal is the one box of the shortage: it is said in
    // place of what the reading noted on its way (a layer that could not be added, a block).
    if (shortage)
        showMemoryWarning(text);
    else
        showWarning(text);
    return nullptr;
}

// A document opened from a layered file: it paints with the newest engine, bound to the tool window.
static TDrawWindow *bindOpened(TMainForm &form, TDrawWindow *w)
{
    startPaintModeQZ5(*w->paper);
    form.toolForm().setWindow(w);
    return w;
}

// ---- openFile

TDrawWindow *TMainForm::openFile(const QString &given)
{
    const QString path = absoluteDocumentPath(given);
    m_openKeepsNoPath = false;
    m_openWarnedUnreadable = false;
    if (!fileExistsOrWarn(path, true))
        return nullptr;
    if (!canAcceptOpenFile())
        return nullptr;
    TDrawWindow *reloaded = findDrawWindow(path);
    if (TDrawWindow *open = reloaded) {
        m_fileMRU->InsertItem(0, path);
        focusDocument(*open);
        if (!open->m_bModified)
            return open;
        const QString question =
            QStringLiteral("%1\rに加えられた変更を破棄して再読込していいですか?").arg(path);
        if (showConfirm(question, kavrin::cbYes | kavrin::cbNo) != kavrin::mrYes)
            return open;
    }
    WaitCursor hourglass;
    // An open may be asked for outside any handler (at start-up, a file handed over), where the
    // events its windows send would show a shortage's warning before the open has said its own.
    const CMemoryWarningHold oneBox;
    const frmtType type = fileTypeOfPath(path);
    // The file is read before the window it replaces goes: a file that can no longer be read
    // (cut short, overwritten by another program) leaves the document and its changes.
    TDrawWindow *w = dispatchOpen(path);
    if (w && reloaded && !closeReloaded(*reloaded)) {
        // A window that refuses to close (a hooked tool holds it) stays, its changes marked;
        // the new one goes again.
        closeDocument(*w);
        focusDocument(*reloaded);
        return reloaded;
    }
    if (w) {
        finishOpen(*w, path, type);
        return w;
    }
    // A replay opener that ended the render already gave its own code (12: image data).
    if (gRenderMode && gRenderResultCode < 0)
        TDrawWindow::renderQuit(path, 10);
    return nullptr;
}

bool TMainForm::closeReloaded(TDrawWindow &open)
{
    // The changes were given up, a pending free transform with them: it is discarded unasked, as
    // an unchanged document's close does, and the flag is cleared so that the close asks nothing
    // more (applying the transform would have asked to save it).
    open.transformEnd(false);
    open.setModifiedFlag(false);
    if (closeDocument(open))
        return true;
    open.setModifiedFlag(true);
    return false;
}

TDrawWindow *TMainForm::dispatchOpen(const QString &path)
{
    switch (fileTypeOfPath(path)) {
    case frmtWPB:
        return openLegacyImageFile(path);
    case frmtWPE:
        return openLegacyEventFile(path);
    case frmtQZI:
        return openNativeImageFile(path);
    case frmtQES:
    case frmtQE3:
    case frmtQE4:
    case frmtQE5:
        return openEventFile(path);
    case frmtBMP:
    case frmtJPEG:
    case frmtPNG:
        return openImageFile(path);
    case frmtPSD:
        return openPsdFile(path);
    default:
        showWarning(QStringLiteral("%1 は未対応の形式です").arg(path));
        return nullptr;
    }
}

void TMainForm::finishOpen(TDrawWindow &w, const QString &path, frmtType type)
{
    // The version-1.1 files become untitled documents: they cannot be written back.
    if (type != frmtWPB && type != frmtWPE && !m_openKeepsNoPath) {
        w.filePath = path;
        w.paper->m_filename = path;
    }
    w.updateCaption(false);
    if (!w.m_eventPlaying)
        startPaintModeQZ5(*w.paper);
    m_fileMRU->InsertItem(0, path);
}

// ---- the openers

TDrawWindow *TMainForm::openLegacyImageFile(const QString &path)
{
    std::array<uint8_t, 4> head{};
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) ||
            file.read(reinterpret_cast<char *>(head.data()), 4) != 4) {
            showWarning(unreadableFileText(path));
            m_openWarnedUnreadable = true;
            return nullptr;
        }
    }
    const int32_t version = legacyImageSignature(head);
    if (version == 0) {
        showWarning(QStringLiteral("未知の形式です！"));
        return nullptr;
    }
    TDrawWindow *w = createLoadingChild();
    if (!w)
        return nullptr;
    if (!w->eventPacket)
        w->eventPacket = std::make_unique<TEventPacket>();
    const bool loaded = version == 1
                            ? LoadFromFile(*w->paper, w->flowImage.get(), path)
                            : LoadFromFile2(*w->paper, w->flowImage.get(), path, *w->eventPacket);
    if (!loaded)
        return refuseLoaded(*this, *w, path, 1);
    showLoadedChild(*w);
    showWarning(QStringLiteral("qZ1.1 のイベントに追記することは出来ません!\r"
                               "イベントデータは無視されます..."));
    w->eventPacket->EventClear();
    w->eventStopRecording(false);
    w->afterLoadFile();
    return bindOpened(*this, w);
}

TDrawWindow *TMainForm::openNativeImageFile(const QString &path)
{
    TDrawWindow *w = createLoadingChild();
    if (!w)
        return nullptr;
    w->eventStopRecording(false);
    uint8_t damage = 0;
    // afterLoadFile composes the whole display with its zoom caches: the load leaves it to it.
    const uint8_t status = loadNativeImage(path, *w->paper, &damage, false);
    if (status != 0)
        return refuseLoaded(*this, *w, path, status,
                            status == CS_NO_MEMORY || status == CS_LAYER_NOT_CREATED);
    // Memory that ran out on the way leaves no salvage worth a window: the open fails with why.
    if (damage == CS_NO_MEMORY || damage == CS_LAYER_NOT_CREATED)
        return refuseLoaded(*this, *w, path, damage, true);
    // What could not be read is not written over the file by a later save: the salvage is an
    // untitled document with a name of its own.
    m_openKeepsNoPath = damage != 0;
    if (m_openKeepsNoPath)
        TDrawWindow::makeUntitledName(w->paper->m_filename);
    ungroupAllLayers(*w->paper, w->flowImage.get());
    disposeUndoAll(*w->paper);
    // Dissolving the groups is how the file is shown here, not a change made to it.
    w->setModifiedFlag(false);
    showLoadedChild(*w);
    w->afterLoadFile();
    return bindOpened(*this, w);
}

TDrawWindow *TMainForm::openPsdFile(const QString &path)
{
    TDrawWindow *w = createLoadingChild();
    if (!w)
        return nullptr;
    w->eventStopRecording(false);
    const uint8_t status = loadPsdFile(path, *w->paper);
    if (status != 0)
        return refuseLoaded(*this, *w, path, status);
    showLoadedChild(*w);
    w->afterLoadFile();
    return bindOpened(*this, w);
}

TDrawWindow *TMainForm::openImageFile(const QString &path)
{
    int32_t dpi = 0;
    MopixDllErr err = MOPIXDLLERR_NOTHING;
    std::unique_ptr<TMTC> image = loadImageFile(path, &dpi, &err);
    if (!image) {
        showWarning(unreadablePictureText(path, err));
        m_openWarnedUnreadable = true;
        return nullptr;
    }
    // The picture is read already: its window shows at once, as a new document's does, so that
    // the attaching sizes and zooms it where it is shown.
    TDrawWindow *w = createLoadingChild();
    if (!w)
        return nullptr;
    showLoadedChild(*w);
    if (!w->attachFile(path, *image, dpi, false, false) || w->paper->getLayerCount() == 0) {
        discardLoadingChild(*w);
        // A shortage has its own warning noted, shown once the open has unwound.
        if (!memoryWarningPending())
            showWarning(unreadableFileText(path));
        m_openWarnedUnreadable = true;
        return nullptr;
    }
    return bindOpened(*this, w);
}

TDrawWindow *TMainForm::openLegacyEventFile(const QString &path)
{
    TDrawWindow *w = CreateMDIChild(QString());
    if (!w) {
        showWarning(newWindowFailedText());
        return nullptr;
    }
    if (!w->openWPE(path)) {
        discardWindow(*this, *w);
        showWarning(kNotAnEventFile);
        return nullptr;
    }
    toolForm().UpdateNavigatorView();
    if (TStroke *s = Stroke())
        m_thenColor = s->m_drawColor;
    w->eventPlayStartTime = clock();
    UpdateEnable(true);
    return w;
}

TDrawWindow *TMainForm::openEventFile(const QString &path)
{
    // Unseen until the replay has started: a file that cannot be played leaves no empty window
    // behind its warning.
    TDrawWindow *w = createLoadingChild();
    if (!w) {
        showWarning(newWindowFailedText());
        return nullptr;
    }
    // openQES reports its own failures.
    if (!w->openQES(path)) {
        discardLoadingChild(*w);
        return nullptr;
    }
    showLoadedChild(*w);
    // The view was placed for the window unseen: placed again for the size it is shown at (it
    // showed the canvas's lower-right quarter beside the margin).
    w->placeView();
    toolForm().UpdateNavigatorView();
    if (TStroke *s = Stroke())
        m_thenColor = s->m_drawColor;
    w->eventPlayStartTime = clock();
    UpdateEnable(true);
    return w;
}

// ---- the dialogs and the recent files

bool TMainForm::openFileDialog()
{
    QString path;
    if (!runOpenFileDialog || !runOpenFileDialog(path))
        return false;
    return openFile(path) != nullptr;
}

bool TMainForm::openEventFileDialog()
{
    if (!canAcceptOpenFile())
        return false;
    CAppProfile &p = *gAppProfile;
    QString &folder = (p.FileIODir & 2) != 0 ? p.eventPath : p.loadPath;
    QString path;
    bool stopped = false;
    if (!runOpenEventDialog || !runOpenEventDialog(path, stopped, folder))
        return false;
    path = absoluteDocumentPath(path);
    if (!fileExistsOrWarn(path, true))
        return false;
    TDrawWindow *w = nullptr;
    bool warned = false;
    const frmtType type = fileTypeOfPath(path);
    if (type == frmtWPE) {
        w = openLegacyEventFile(path);
        warned = true; // it said so itself
    } else if (isReplayFileType(type)) {
        w = openEventFile(path);
        warned = true; // it said so itself
        if (w && stopped)
            w->pauseEventPlay(true);
    }
    if (!w) {
        if (!warned)
            showWarning(kNotAnEventFile);
        return false;
    }
    updateEventPlayCaption(w, clock(), 100, 0);
    return true;
}

void TMainForm::fileMRUListMRUItemClick(const QString &path)
{
    if (!openFile(path))
        m_fileMRU->RemoveItem(path);
}
