#include "app/documents/document_windows.h"

#include "platform/desktop/messages.h"

#include <QDir>
#include <QFileInfo>

QString absoluteDocumentPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameDocumentFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return absoluteDocumentPath(a) == absoluteDocumentPath(b);
}

bool fileExistsOrWarn(const QString &path, bool warn)
{
    const QFileInfo info(path);
    if (info.exists() && info.isFile())
        return true;
    if (warn)
        showWarning(QStringLiteral("%1\r    path = %2")
                        .arg(QStringLiteral("ファイルが見つかりません！"), path));
    return false;
}

QString unreadableFileText(const QString &path)
{
    return QStringLiteral("画像ファイルを開くことができませんでした！\r    path = %1").arg(path);
}

QString newWindowFailedText()
{
    return QStringLiteral("新規ウインドウの作成に失敗しました！");
}
