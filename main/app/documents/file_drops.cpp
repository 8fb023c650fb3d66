// Files dropped on the main window. The document windows and the frame take no drops of their
// own, so a drop anywhere over the main window lands here.
#include "app/mainform/main_form.h"

#include "app/documents/document_windows.h"
#include "app/documents/file_drops.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

QStringList droppedLocalFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

static bool bringsLocalFiles(const QMimeData *data)
{
    return data && data->hasUrls() && !droppedLocalFiles(data->urls()).isEmpty();
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (bringsLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (bringsLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!bringsLocalFiles(data)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    WMDropFiles(droppedLocalFiles(data->urls()));
}

void TMainForm::WMDropFiles(const QStringList &paths)
{
    {
        WaitCursor hourglass;
        for (const QString &given : paths) {
            const QString path = absoluteDocumentPath(given);
            if (!fileExistsOrWarn(path, true))
                continue;
            // An opener that said the file cannot be read has said it for the drop too.
            if (!openFile(path) && !m_openWarnedUnreadable)
                showWarning(unreadableFileText(path));
        }
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}
