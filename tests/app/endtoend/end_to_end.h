// The whole program in the test's process, as a person meets it: the main window built exactly as
// main() builds it (profile, shortcut file, tool window, palettes) under the offscreen platform,
// on a configuration and preset folder of the test's own (a first start), driven only through
// what a person has: menu items, shortcut keys, pointer and tablet events on the document, the
// palettes' buttons and the dialogs' fields and buttons. Message boxes are captured.
#pragma once

#include "app/mainform/main_form.h"
#include "support/captured_messages.h"

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class CDrawWindowWidget;
class QAbstractButton;
class QAction;
class QLineEdit;
class QMenu;
class QWidget;

namespace endtoend {

// Runs the event loop until done() holds or timeoutMs pass; answers done().
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000);
// Lets the event loop run for ms (timers, posted events, deferred deletes).
void settle(int ms = 50);

// A caption without its mnemonic marks and its shortcut text: "新規作成(&N)...\tCtrl+N" gives
// "新規作成(N)...".
QString plainCaption(const QString &caption);

// ---- dialogs

// Answers the next modal dialog that opens: from inside the dialog's own loop, waits for a
// visible modal dialog (up to timeoutMs) and hands it to answer, which fills it and presses a
// button. The arming outlives the call that opens the dialog.
class CDialogAnswer
{
  public:
    using Answer = std::function<void(QDialog &)>;
    // every: answers each dialog that opens until the arming ends, not only the next one.
    explicit CDialogAnswer(Answer answer, int timeoutMs = 5000, bool every = false);
    ~CDialogAnswer();
    CDialogAnswer(const CDialogAnswer &) = delete;
    CDialogAnswer &operator=(const CDialogAnswer &) = delete;

    bool answered() const;
    // The caption of the dialog answered (the last one, answering every dialog).
    QString title() const;
    // How many dialogs were answered.
    int count() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Chooses the item with the plain caption from the next pop-up menu that opens (a drop-down's
// list, a context menu), by clicking it.
class CMenuAnswer
{
  public:
    explicit CMenuAnswer(const QString &caption, int timeoutMs = 5000);
    ~CMenuAnswer();
    CMenuAnswer(const CMenuAnswer &) = delete;
    CMenuAnswer &operator=(const CMenuAnswer &) = delete;
    bool chosen() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The button of a dialog (or any widget) whose caption is text, without its mnemonic marks;
// nullptr when none is there.
QAbstractButton *findButton(QWidget &root, const QString &text);
// Clicks that button; false when it is not there or disabled.
bool pressButton(QWidget &root, const QString &text);
// The line edit a label whose caption is text is the buddy of; nullptr when none.
QLineEdit *fieldOf(QWidget &root, const QString &label);
// Types text into a field as a person does: select all, type (Japanese through the input
// method), Tab away.
void typeInto(QLineEdit &field, const QString &text);
// A file dialog answered by typing path into its file-name field and pressing Return.
void chooseFile(QDialog &fileDialog, const QString &path);
// The extension a file dialog's chosen file type names ("pmt" for "... (*.pmt)"), or empty.
QString chosenSuffix(QDialog &fileDialog);

// ---- the running program

class CProgram
{
  public:
    // A fresh home (configuration and preset folders, a work folder) for one or more starts.
    CProgram();
    ~CProgram();

    // Starts the program as main() does, with args as its command line; waits for the first
    // activation (tool window and palettes made). Fails the test when it does not come.
    TMainForm &start(const QStringList &args = {});
    // Quits as a person does: closes the main window from inside the application's loop
    // (documents and tool window are asked; the loop's end closes every other window), then
    // saves the profile as the program does after its loop, and destroys the window.
    // False when the close was refused (the window stays).
    bool quit();
    // Destroys the window without asking (a test's clean-up).
    void kill();
    bool running() const { return m_form != nullptr; }
    TMainForm &form() { return *m_form; }

    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataDir() const { return m_home.filePath(QStringLiteral("data")); }
    QString workDir() const { return m_home.filePath(QStringLiteral("work")); }
    QString workFile(const QString &name) const { return workDir() + u'/' + name; }

    // ---- what a person does

    // The menu item at the path of captions (plain captions, see plainCaption), menus opened
    // as a person opens them so that their enabling is up to date; nullptr when not there.
    QAction *menuItem(const QStringList &path);
    // Clicks it; false when it is missing or disabled.
    bool clickMenu(const QStringList &path);
    // The menu item of the action named name (for items whose caption follows the state, as
    // the filter repeat's does), clicked after its menu opened; false when missing or disabled.
    bool clickMenuItemNamed(const QString &name);
    // A key with modifiers, pressed where the focus is (the active document when there is one).
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // File > New through its menu item, the dialog answered with size (and OK); the new
    // document's window, nullptr when none came.
    TDrawWindow *newDocument(QSize size);
    // File > Save As by its key (Ctrl+Shift+S), the save dialog answered with path; more
    // dialogs that follow (a format's options) are answered by extra. True when the file is
    // there afterwards.
    bool saveAs(const QString &path, const std::function<void(QDialog &)> &extra = {});
    // File > Open through its menu item, the open dialog answered with path; the window the
    // file opened in, nullptr when none.
    TDrawWindow *openThroughMenu(const QString &path);
    // File > Close by its key (Ctrl+W).
    void closeDocument();
    // The active document's widget; nullptr when none.
    CDrawWindowWidget *documentWidget() const;
    std::vector<TDrawWindow *> documents() const { return m_form->documentWindows(); }
    // A mouse drag with the left button along points (widget coordinates).
    void mouseStroke(const std::vector<QPointF> &points);
    // A pen stroke: press, moves and release with the given pressures (one per point).
    void tabletStroke(const std::vector<QPointF> &points, const std::vector<double> &pressures);
    // Files dragged from a file manager and dropped on the main window.
    void dropFiles(const QStringList &paths);
    // A left-button drag on any widget: pressed at grab (widget coordinates), moved by delta
    // in a few steps, released.
    void drag(QWidget &w, QPoint grab, QPoint delta);
    // Where a point of the active document's canvas shows in its view (widget coordinates), as
    // a person sees it: the canvas sits inside the view's margins, scrolled and zoomed.
    QPointF onCanvas(QPointF canvas) const;
    // The palette view whose caption is text; nullptr when none.
    QWidget *paletteView(const QString &caption) const;

    CapturedMessages &messages() { return *m_messages; }

  private:
    // What a desktop does where the offscreen platform does not: the main window is active again
    // when no window is (after a dialog closed), before keys, clicks and pen touches reach it.
    void desktopActivates();

    QTemporaryDir m_home;
    std::unique_ptr<CapturedMessages> m_messages;
    std::unique_ptr<TMainForm> m_form;
    QByteArray m_savedConfig, m_savedData, m_savedInstance;
};

// ---- what a person sees

// The document's composition as the window's screen surface shows it.
QImage documentSurface(const CDrawWindowWidget &w);
// The document's composed picture as it would be written to an image file.
QImage documentPicture(TDrawWindow &w);
// Pixels that differ between two images of one size (-1 when the sizes differ).
int differingPixels(const QImage &a, const QImage &b);

} // namespace endtoend
