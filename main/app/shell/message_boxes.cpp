/*
 * Builds the program's message boxes and installs the handlers through which the rest of the
 * program shows them. The make functions only build a box, so its texts and buttons can be
 * examined without running it; the installed handlers run it and turn the clicked button into an
 * mr code. Owners are chosen while a box is built, from the main window registered with
 * setMessageBoxMainWindow among others. A render run installs a different set, whose warnings go
 * to stderr and can end the run instead of waiting for a click.
 */
#include "app/shell/message_boxes.h"

#include "platform/desktop/messages.h"
#include "platform/system/environment.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdio>

namespace {

// A QPointer turns null when the window is destroyed, so a box built during shutdown finds no
// dangling owner here.
QPointer<QWidget> &mainWindow()
{
    static QPointer<QWidget> w;
    return w;
}

// The given window, else the modal dialog in front, else the main window. The active window is
// not the owner: after a click in a palette (a tool window) it is that palette, and a box
// centred on it stood at the screen's edge over the panels.
QWidget *ownerOf(QWidget *given)
{
    if (given)
        return given;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (mainWindow())
        return mainWindow().data();
    // Reached before a main window is registered or after it is gone. This may be null too, which
    // gives a box without an owner.
    return QApplication::activeWindow();
}

struct SButtonResult
{
    QMessageBox::StandardButton button;
    int result;
};
// Read in both directions: execQuestionBox goes from the clicked button to its code,
// makeQuestionExBox from a code to the button to focus.
constexpr SButtonResult kButtonResults[] = {
    {QMessageBox::Yes, kavrin::mrYes},
    {QMessageBox::No, kavrin::mrNo},
    {QMessageBox::Ok, kavrin::mrOk},
    {QMessageBox::Cancel, kavrin::mrCancel},
};

std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, const QString &caption,
                                     const QString &text, QMessageBox::StandardButtons buttons,
                                     QWidget *owner = nullptr)
{
    // The text is set again below with its breaks converted. "\r\n" has to go first: replacing the
    // single "\r" first would turn each pair into two line breaks.
    auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, ownerOf(owner));
    // The program's texts break lines with "\r".
    box->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                     .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    return box;
}

// Yes, else OK, is the button Enter presses.
void setDefaultButton(QMessageBox &box)
{
    // The order of the list is the priority. button() gives null for a button the box lacks, so
    // the loop moves on to the next.
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok})
        if (auto *p = qobject_cast<QPushButton *>(box.button(b))) {
            box.setDefaultButton(p);
            return;
        }
}

void warningToStderr(const QString &text)
{
    // simplified() folds the remaining line breaks and runs of spaces, so each warning takes one
    // line. The converted bytes are a temporary that lives until fprintf returns.
    std::fprintf(stderr, "kavrin: warning: %s\n",
                 QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified()
                     .toLocal8Bit()
                     .constData());
}

// Has the signature of the warningEx handler, whose owner is untyped: a caller must pass a QWidget
// pointer or null, as the cast checks nothing.
void showWarningBox(const QString &text, void *owner, const QString &caption)
{
    makeWarningBox(text, static_cast<QWidget *>(owner), caption)->exec();
}

} // namespace

void setMessageBoxMainWindow(QWidget *window)
{
    mainWindow() = window;
}

QString warningCaption(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    return QStringLiteral("%1 (%2)").arg(QStringLiteral("警告"), gAppTitle);
}

std::unique_ptr<QMessageBox> makeWarningBox(const QString &text, QWidget *owner,
                                            const QString &caption)
{
    return makeBox(QMessageBox::Warning, warningCaption(caption), text, QMessageBox::Ok, owner);
}

std::unique_ptr<QMessageBox> makeYesNoCancelBox(const QString &text)
{
    auto box = makeBox(QMessageBox::Question, gAppTitle, text,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    setDefaultButton(*box);
    // Escape or closing the window counts as Cancel, not as No.
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QMessageBox> makeConfirmBox(const QString &text, int buttons)
{
    QMessageBox::StandardButtons b;
    if (buttons & kavrin::cbYes)
        b |= QMessageBox::Yes;
    if (buttons & kavrin::cbNo)
        b |= QMessageBox::No;
    if (buttons & kavrin::cbOk)
        b |= QMessageBox::Ok;
    if (buttons & kavrin::cbCancel)
        b |= QMessageBox::Cancel;
    // With none of the four bits set the box still gets an OK button, which setDefaultButton then
    // finds.
    if (!b)
        b = QMessageBox::Ok;
    auto box = makeBox(QMessageBox::Question, gAppTitle, text, b);
    setDefaultButton(*box);
    return box;
}

// Cancel keeps its standard text; only Yes and No are renamed. focused is an mr code, not an
// index, and a code that matches no button here leaves the default to Qt.
std::unique_ptr<QMessageBox> makeQuestionExBox(const QString &text, const QString &caption,
                                               const QString &yesText, const QString &noText,
                                               int focused)
{
    auto box = makeBox(QMessageBox::Warning, warningCaption(caption), text,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->button(QMessageBox::Yes)->setText(yesText);
    box->button(QMessageBox::No)->setText(noText);
    box->setEscapeButton(QMessageBox::Cancel);
    for (const SButtonResult &r : kButtonResults)
        if (r.result == focused)
            if (auto *p = qobject_cast<QPushButton *>(box->button(r.button))) {
                box->setDefaultButton(p);
                p->setFocus();
            }
    return box;
}

int execQuestionBox(QMessageBox &box)
{
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // The null check on clicked matters: button() is null for an absent button, so without it an
    // OK-only box closed with no click would match the absent Yes and return mrYes.
    for (const SButtonResult &r : kButtonResults)
        if (clicked && clicked == box.button(r.button))
            return r.result;
    return kavrin::mrCancel;
}

void installShellMessageBoxes()
{
    kavrin::MessageHandlers h;
    h.warning = [](const QString &text) { showWarningBox(text, nullptr, QString()); };
    h.warningEx = showWarningBox;
    h.information = [](const QString &text) {
        makeBox(QMessageBox::Information, gAppTitle, text, QMessageBox::Ok)->exec();
    };
    h.confirm = [](const QString &text, int buttons) {
        // The temporary box lives until the full expression ends, so it is still there while
        // execQuestionBox reads the clicked button, and is destroyed afterwards.
        return execQuestionBox(*makeConfirmBox(text, buttons));
    };
    h.yesNoCancel = [](const QString &text) { return execQuestionBox(*makeYesNoCancelBox(text)); };
    h.questionEx = [](const QString &text, const QString &caption, const QString &yesText,
                      const QString &noText, int focused) {
        return execQuestionBox(*makeQuestionExBox(text, caption, yesText, noText, focused));
    };
    kavrin::installMessageHandlers(std::move(h));
}

void installRenderMessageBoxes(const QString &jobPath)
{
    // jobPath is captured by value because the handler outlives this call.
    auto warn = [jobPath](const QString &text) {
        warningToStderr(text);
        // The window is looked up at each warning, not at installation. With no active window, or
        // one not playing events, the warning is only printed; otherwise renderQuit gets the
        // window's event path, or the job's when that is empty.
        TDrawWindow *w = mainForm().activeWindow();
        if (w && w->m_eventPlaying)
            TDrawWindow::renderQuit(w->eventPath.isEmpty() ? jobPath : w->eventPath, 10);
    };
    kavrin::MessageHandlers h;
    h.warning = warn;
    h.warningEx = [warn](const QString &text, void *, const QString &) { warn(text); };
    kavrin::installMessageHandlers(std::move(h));
}
