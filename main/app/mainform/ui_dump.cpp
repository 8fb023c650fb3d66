#include "app/mainform/ui_dump.h"

#include "app/mainform/main_form.h"
#include "platform/desktop/messages.h"
#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSaveFile>
#include <QTimer>

namespace {

// The boxes answered, in order: kind and text.
QStringList &shownBoxes()
{
    static QStringList boxes;
    return boxes;
}

QString field(QString text)
{
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

void record(const char *kind, const QString &text)
{
    shownBoxes() << QStringLiteral("box\t%1\t%2").arg(QLatin1String(kind), field(text));
}

void dumpMenu(QStringList &out, QMenu *menu, int depth)
{
    for (QAction *a : menu->actions()) {
        const QString text = a->isSeparator() ? QStringLiteral("-") : a->text().section(QLatin1Char('\t'), 0, 0);
        // The key text the binding wrote after the tab (the actions carry no Qt shortcut).
        const QString key = a->text().section(QLatin1Char('\t'), 1);
        out << QStringLiteral("menu\t%1\t%2\t%3\t%4\t%5\t%6\t%7")
                   .arg(depth)
                   .arg(field(text), field(key))
                   .arg(int(a->isEnabled()))
                   .arg(int(a->isChecked()))
                   .arg(int(a->isVisible()))
                   .arg(a->objectName());
        if (QMenu *sub = a->menu())
            dumpMenu(out, sub, depth + 1);
    }
}

} // namespace

QString uiDumpPath()
{
    return qEnvironmentVariable("KAVRIN_UI_DUMP");
}

bool uiDumpActive()
{
    return !uiDumpPath().isEmpty();
}

void installUiDumpBoxes()
{
    kavrin::MessageHandlers h;
    h.warning = [](const QString &t) { record("warning", t); };
    h.warningEx = [](const QString &t, void *, const QString &) { record("warning", t); };
    h.information = [](const QString &t) { record("information", t); };
    h.confirm = [](const QString &t, int buttons) {
        record("confirm", t);
        if (buttons & kavrin::cbNo)
            return int(kavrin::mrNo);
        if (buttons & kavrin::cbCancel)
            return int(kavrin::mrCancel);
        return int(kavrin::mrOk);
    };
    h.yesNoCancel = [](const QString &t) {
        record("question", t);
        return int(kavrin::mrNo);
    };
    h.questionEx = [](const QString &t, const QString &, const QString &, const QString &, int) {
        record("question", t);
        return int(kavrin::mrNo);
    };
    kavrin::installMessageHandlers(h);
}

int uiDumpAnswerDialog(QDialog &dialog)
{
    record("dialog", dialog.windowTitle());
    return kavrin::mrCancel;
}

QString uiDumpText(TMainForm &form)
{
    QStringList out;
    out << QStringLiteral("caption\t%1").arg(field(form.windowTitle()));
    form.updateActions(); // every action's state as its menu would show it
    for (QMenu *menu : form.mainMenus()) {
        QAction *a = menu->menuAction();
        out << QStringLiteral("menu\t0\t%1\t\t%2\t%3\t%4\t")
                   .arg(field(a->text()))
                   .arg(int(a->isEnabled()))
                   .arg(int(a->isChecked()))
                   .arg(int(a->isVisible()));
        dumpMenu(out, menu, 1);
    }
    // The palettes come with the first activation's tool window: none before it.
    TDockFloatManager *palettes = form.paletteManager();
    for (int i = 0; palettes && i < palettes->Count(); ++i) {
        TDockFloatForm *p = palettes->Form(i);
        QStringList views;
        for (int k = 0; k < p->Count(); ++k)
            if (TDockViewManager *pane = p->Pane(k))
                for (int j = 0; j < pane->Count(); ++j)
                    if (TCustomDockView *v = pane->View(j))
                        views << field(v->Caption());
        out << QStringLiteral("palette\t%1\t%2\t%3")
                   .arg(field(p->windowTitle()))
                   .arg(int(p->isVisible()))
                   .arg(views.join(QLatin1Char('|')));
    }
    for (QMdiSubWindow *sub : form.mdiArea().subWindowList(QMdiArea::CreationOrder)) {
        auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget());
        TDrawWindow *w = widget ? &widget->window() : nullptr;
        out << QStringLiteral("document\t%1\t%2\t%3")
                   .arg(field(sub->windowTitle()))
                   .arg(field(w ? w->filePath : QString()))
                   .arg(int(sub == form.mdiArea().currentSubWindow()));
    }
    for (int i = 0; i < stiMaxNum; ++i)
        out << QStringLiteral("status\t%1\t%2").arg(i).arg(field(form.statusText(i)));
    out << shownBoxes();
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// The boxes from the index on, added to the end of the written dump.
bool appendUiDumpBoxes(const QString &path, qsizetype from)
{
    const QStringList added = shownBoxes().mid(from);
    if (added.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray text = (added.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return file.write(text) == text.size();
}

} // namespace

bool writeUiDump(TMainForm &form, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(uiDumpText(form).toUtf8());
    if (!file.commit())
        return false;
    return form.grab().save(path + QStringLiteral(".png"), "PNG");
}

void TMainForm::scheduleUiDump()
{
    if (!uiDumpActive())
        return;
    // After the first activation's files: once the loop has nothing else to do.
    QTimer::singleShot(200, this, [this] { dumpAndCloseOnceSettled(); });
}

void TMainForm::dumpAndCloseOnceSettled()
{
    // Every file another start was told was taken is open first, as a person would see it
    // before closing: dumped and closed earlier, the file was shown nowhere. A dialog left up
    // (the player's, a box) is part of what the dump shows, and the close deals with it itself.
    if (m_fileWork > 0 || !handedOverFilesShown()) {
        QTimer::singleShot(kModalPollMs, this, [this] { dumpAndCloseOnceSettled(); });
        return;
    }
    const QString path = uiDumpPath();
    if (writeUiDump(*this, path)) {
        // Closing asks its own questions (unsaved documents, changed preset sets): their
        // lines follow the dump's, so a check sees everything a person would be asked.
        const qsizetype before = shownBoxes().size();
        close();
        if (appendUiDumpBoxes(path, before))
            return;
    }
    // No dump is no success: the program ends with a failure status, not with 0.
    qWarning("kavrin: the ui dump could not be written");
    QCoreApplication::exit(kUiDumpFailed);
}
