/*
 * Runs the whole application inside the test process and works it as a person would, with
 * synthetic mouse, pen, key, menu and drop events. A CProgram points the environment at folders of
 * its own, start() brings the main window up, and quit() or kill() takes it down again. Modal
 * dialogs and popup menus hold up the call that opened them, so CDialogAnswer and CMenuAnswer are
 * set up beforehand and answer from a polling timer that fires inside the loop of the dialog or
 * menu. Input helpers end by running the event loop for a moment, so that queued work is done
 * before the test looks at the result. The picture helpers at the end give copies that can be
 * compared pixel by pixel.
 */
#include "app/endtoend/end_to_end.h"

#include "app/shell/message_boxes.h"
#include "app/shell/product.h"
#include "app/startup/command_line.h"
#include "app/startup/program.h"
#include "app/startup/single_instance.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/render_settings.h"
#include "core/image/canvas.h"
#include "core/base/geometry.h"
#include "windows/docwin/draw_window.h"
#include "document/view/outside_picture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QFileDialog>
#include <QRegularExpression>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace endtoend {

// Asks done() at once, then every 5 ms from a nested event loop, so the application keeps working
// during the wait. The condition is called repeatedly and should have no side effects. It is asked
// a last time after the loop, so one that came true just as the time ran out still counts.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // The nested loop above leaves alone the deleteLater() requests made at the caller's own loop
    // level. Naming the event type delivers them, so objects dropped before the call are gone when
    // it returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reduces a caption to the text a test writes: the shortcut after the tab goes, then the mnemonic
// marks. "開く(&O)...\tCtrl+O" becomes "開く(O)...", and "A && &B" becomes "A & B", the second "&" of
// a pair being skipped so that it is not taken for a mnemonic.
QString plainCaption(const QString &caption)
{
    QString text = caption.section(u'\t', 0, 0);
    // "&&" stands for a plain "&"; a lone "&" marks the mnemonic.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// ---- dialogs

struct CDialogAnswer::State
{
    Answer answer;
    QTimer poll;
    // Dialogs to leave alone: those open at construction and, with every set, those already
    // answered. A QPointer turns null when its dialog is deleted, so a later dialog at the same
    // address is not mistaken for it.
    QList<QPointer<QDialog>> before;
    bool every = false;
    // Stays true once a first dialog was answered; with every set, count tells how many there
    // were.
    bool answered = false;
    int count = 0;
    QString title;
};

// Must be constructed before the action that opens the dialog, since a modal dialog's exec() does
// not return until it is closed. The answer then runs from the poll timer, inside the dialog's own
// loop. Without every, one dialog is answered and the polling ends.
CDialogAnswer::CDialogAnswer(Answer answer, int timeoutMs, bool every)
    : m_state(std::make_shared<State>())
{
    m_state->every = every;
    m_state->answer = std::move(answer);
    // Dialogs already open (the one the answered dialog is opened from) are not the next one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            m_state->before << d;
    // The callbacks hold the state weakly: the timer is a member of State, so a callback owning
    // State would keep both alive for ever.
    std::weak_ptr<State> weak = m_state;
    QObject::connect(&m_state->poll, &QTimer::timeout, [weak] {
        // The strong reference lasts for the whole call, so the state outlives an answer during
        // which the CDialogAnswer itself is destroyed.
        std::shared_ptr<State> s = weak.lock();
        if (!s || (s->answered && !s->every))
            return;
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || s->before.contains(d))
            return;
        // Noted before the answer is called, because the answer may run event loops of its own and
        // the same dialog must not be taken twice.
        s->answered = true;
        ++s->count;
        if (!s->every)
            s->poll.stop();
        else
            s->before << d; // answered once; the next one is another dialog
        // Read before the answer runs, which may close the dialog and have it deleted.
        s->title = d->windowTitle();
        s->answer(*d);
    });
    m_state->poll.start(10);
    // Running out of time just ends the polling and reports nothing: the test learns of it from
    // answered(). With the timer as context, the call is dropped if the state is destroyed first.
    QTimer::singleShot(timeoutMs, &m_state->poll, [weak] {
        if (std::shared_ptr<State> s = weak.lock())
            s->poll.stop();
    });
}

CDialogAnswer::~CDialogAnswer()
{
    // The answer may refer to local variables of the test, so no poll may call it once this
    // object's scope has ended.
    m_state->poll.stop();
}

bool CDialogAnswer::answered() const
{
    return m_state->answered;
}

QString CDialogAnswer::title() const
{
    return m_state->title;
}

int CDialogAnswer::count() const
{
    return m_state->count;
}

struct CMenuAnswer::State
{
    QString caption;
    QTimer poll;
    bool chosen = false;
};

// The caption is compared with plainCaption() of each item, so it is given without mnemonic or
// shortcut. An item that is absent or disabled is waited for until the timeout, and the menu stays
// open meanwhile.
CMenuAnswer::CMenuAnswer(const QString &caption, int timeoutMs) : m_state(std::make_shared<State>())
{
    m_state->caption = caption;
    std::weak_ptr<State> weak = m_state;
    QObject::connect(&m_state->poll, &QTimer::timeout, [weak] {
        std::shared_ptr<State> s = weak.lock();
        if (!s || s->chosen)
            return;
        // Looks at the popup open now and at its own items; submenus are not entered.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && plainCaption(a->text()) == s->caption && a->isEnabled()) {
                // Set before the click, whose command may run further event loops in which this
                // callback must not choose again.
                s->chosen = true;
                s->poll.stop();
                // A click on the item's rectangle, rather than a trigger of the action, lets the
                // menu close and report the choice through its own mouse handling.
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                  menu->actionGeometry(a).center());
                // The click may have closed the menu and deleted its actions, so the loop does not
                // go on over them.
                return;
            }
    });
    m_state->poll.start(10);
    QTimer::singleShot(timeoutMs, &m_state->poll, [weak] {
        if (std::shared_ptr<State> s = weak.lock())
            s->poll.stop();
    });
}

CMenuAnswer::~CMenuAnswer()
{
    m_state->poll.stop();
}

bool CMenuAnswer::chosen() const
{
    return m_state->chosen;
}

// Searches all descendants and gives the first visible match. Hidden buttons, such as those on a
// page not shown, are passed over even when their text is the same.
QAbstractButton *findButton(QWidget &root, const QString &text)
{
    for (QAbstractButton *b : root.findChildren<QAbstractButton *>())
        if (b->isVisible() && plainCaption(b->text()) == text)
            return b;
    return nullptr;
}

// True means that the click was sent to an enabled button, not that it had an effect. The button
// is not touched afterwards, as the click may have destroyed its dialog.
bool pressButton(QWidget &root, const QString &text)
{
    QAbstractButton *b = findButton(root, text);
    if (!b || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Finds the field through the label's buddy, the link a mnemonic follows. A matching label whose
// buddy is something other than a QLineEdit is skipped and the search goes on.
QLineEdit *fieldOf(QWidget &root, const QString &label)
{
    for (QLabel *l : root.findChildren<QLabel *>())
        if (plainCaption(l->text()) == label)
            if (auto *edit = qobject_cast<QLineEdit *>(l->buddy()))
                return edit;
    return nullptr;
}

// Replaces the field's text by typing. The closing Tab moves the focus away, so a field that takes
// its value when editing finishes gets it then.
void typeInto(QLineEdit &field, const QString &text)
{
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Backspace);
    for (QChar c : text) {
        // ASCII goes in as key presses, the rest as input-method commits: "6" (U+0036) is a key,
        // "幅" (U+5E45) a commit.
        if (c.unicode() < 0x80) {
            QTest::keyClick(&field, c.toLatin1());
        } else {
            // Japanese text arrives from the input method as committed text, not as key presses.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(&field, &commit);
        }
    }
    QTest::keyClick(&field, Qt::Key_Tab);
}

namespace {

// Whether a file type of a file dialog ("PSD (*.psd *.pdd)") takes the file name.
bool typeTakes(const QString &type, const QString &fileName)
{
    // Takes the patterns from inside the parentheses: "PSD (*.psd *.pdd)" gives "*.psd" and
    // "*.pdd". Each must match the whole name, without regard to case, so "A.PSD" is taken and
    // "a.psd.txt" is not. A type without parentheses takes nothing.
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
    for (auto m = patterns.globalMatch(type); m.hasNext();)
        for (const QString &p : m.next().captured(1).split(u' ', Qt::SkipEmptyParts))
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                   QRegularExpression::CaseInsensitiveOption)
                    .match(fileName)
                    .hasMatch())
                return true;
    return false;
}

// Picks the first file type that takes the file name in the dialog's type list, moving through
// the list with the arrow keys as a person does, when the type shown does not take it (the
// dialog lists only files of its type and opens no other).
void chooseTypeFor(QFileDialog &dialog, const QString &fileName)
{
    if (typeTakes(dialog.selectedNameFilter(), fileName))
        return;
    const QStringList types = dialog.nameFilters();
    const auto wanted = std::find_if(types.begin(), types.end(),
                                     [&](const QString &t) { return typeTakes(t, fileName); });
    // The type list of Qt's own file dialog, found by its object name. If it is missing or no type
    // fits, the type stays as it is, and chooseFile() then reports a dialog that keeps its button
    // disabled.
    auto *list = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (wanted == types.end() || !list)
        return;
    const int target = int(wanted - types.begin());
    list->setFocus();
    // One key press moves one row, so going from row 0 to row 3 takes three Downs. The guard ends
    // the loop after as many presses as there are types, should the list not follow the keys.
    for (int guard = 0; list->currentIndex() != target && guard < types.size(); ++guard)
        QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    // The listing follows the new type on its next turn of the loop.
    settle(50);
}

} // namespace

// Works on the dialog's inner widgets by their object names. The type is settled before the name
// is entered, so that a change of type cannot alter the name afterwards. A failed assertion leaves
// this function only: the caller goes on with the dialog still open.
void chooseFile(QDialog &fileDialog, const QString &path)
{
    auto *name = fileDialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name) << "no file-name field in " << fileDialog.windowTitle().toStdString();
    if (auto *d = qobject_cast<QFileDialog *>(&fileDialog))
        chooseTypeFor(*d, QFileInfo(path).fileName());
    // The whole path at once: typed key by key, the field's completer would pick its own.
    name->setFocus();
    name->setText(path);
    // The button is found by its role, as its text differs between opening and saving.
    auto *box = fileDialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(box);
    QPushButton *ok = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            ok = qobject_cast<QPushButton *>(b);
    // The dialog reads its folder in the background: its button waits for the file to be listed.
    ASSERT_TRUE(ok && spinUntil([ok] { return ok->isEnabled(); }, 3000))
        << "the file dialog refuses " << path.toStdString() << " (its field reads "
        << name->text().toStdString() << (QFileInfo::exists(path) ? ", there" : ", missing")
        << ", " << fileDialog.windowTitle().toStdString() << ", its type "
        << (qobject_cast<QFileDialog *>(&fileDialog)
                ? qobject_cast<QFileDialog *>(&fileDialog)->selectedNameFilter().toStdString()
                : std::string("?"))
        << ")";
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Gives the first suffix of the type shown: in "PSD (*.psd *.pdd)" the "*." is at 5, and reading
// from 7 up to the space gives "psd". "*.*" gives an empty string, because the character after the
// dot is no letter or digit.
QString chosenSuffix(QDialog &fileDialog)
{
    auto *d = qobject_cast<QFileDialog *>(&fileDialog);
    if (!d)
        return {};
    const QString filter = d->selectedNameFilter();
    const qsizetype star = filter.indexOf(QLatin1String("*."));
    if (star < 0)
        return {};
    QString suffix;
    for (qsizetype i = star + 2; i < filter.size() && filter[i].isLetterOrNumber(); ++i)
        suffix += filter[i];
    return suffix;
}

// ---- the running program

namespace {

QByteArray swapEnv(const char *name, const QString &value)
{
    const QByteArray old = qgetenv(name);
    qputenv(name, value.toUtf8());
    return old;
}

// An empty old value stands for a variable that was not set, so it is removed rather than set to
// nothing.
void restoreEnv(const char *name, const QByteArray &old)
{
    if (old.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, old);
}

// Numbers the CProgram objects of this process. With the process id it makes the instance name
// unique, as in "kavrin-e2e-4711-0" and then "kavrin-e2e-4711-1", so that tests running side by
// side do not take each other for a running instance.
std::atomic<int> g_instance{0};

} // namespace

CProgram::CProgram()
{
    QDir home(m_home.path());
    home.mkpath(QStringLiteral("config"));
    home.mkpath(QStringLiteral("work"));
    // The preset folder is left for the program to make, as on a first start.
    m_savedConfig = swapEnv("KAVRIN_CONFIG_DIR", configDir());
    m_savedData = swapEnv("KAVRIN_DATA_DIR", dataDir());
    m_savedInstance =
        swapEnv("KAVRIN_INSTANCE_NAME", QStringLiteral("kavrin-e2e-%1-%2")
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(g_instance++));
}

CProgram::~CProgram()
{
    // The main window goes first, so whatever it does while being destroyed still finds the test's
    // folders in the environment.
    kill();
    restoreEnv("KAVRIN_CONFIG_DIR", m_savedConfig);
    restoreEnv("KAVRIN_DATA_DIR", m_savedData);
    restoreEnv("KAVRIN_INSTANCE_NAME", m_savedInstance);
}

// May be called again after quit() or kill(): the folders stay the same for the life of the
// CProgram, so a second start meets what the first one saved.
TMainForm &CProgram::start(const QStringList &args)
{
    EXPECT_FALSE(m_form) << "the program runs already";
    // runProgram's steps for an ordinary start, with the boxes captured instead of shown.
    const SCommandLine cmd = parseCommandLine(args);
    initialiseProductNames();
    applyRenderSettings(cmd);
    m_messages.reset(); // puts back the boxes it replaced before a new capture takes them
    m_messages = std::make_unique<CapturedMessages>();
    EXPECT_EQ(checkSingleInstance(cmd.files), kInstanceFirst) << "another instance answered";
    initialiseLibraries();
    startApplication();
    std::unique_ptr<QWidget> made = createMainForm(cmd);
    m_form.reset(static_cast<TMainForm *>(made.release()));
    // The message boxes keep this pointer, so quit() and kill() clear it before they destroy the
    // window.
    setMessageBoxMainWindow(m_form.get());
    m_form->show();
    // The first activation arrives through the event loop after show(). If it does not come within
    // ten seconds the test is marked as failed, but the window is still returned.
    EXPECT_TRUE(spinUntil([this] { return m_form->firstActivateDone(); }, 10000))
        << "the first activation did not come";
    settle(20);
    return *m_form;
}

// True when the program has ended or was not running. False means that the main window stayed
// open: the program then runs on, and nothing has been saved or released here.
bool CProgram::quit()
{
    if (!m_form)
        return true;
    // As the program quits: the main window is closed from inside the application's own loop,
    // whose end closes every window still open; the profile is saved after that loop.
    bool refused = false;
    // Fires once exec() below is running, so that the close happens inside the application's loop.
    QTimer::singleShot(0, m_form.get(), [this, &refused] {
        m_form->close();
        // A window still visible after close() has refused it. No last window then closes to end
        // the loop, so it is ended here, with 0 because a refusal is an outcome for the caller to
        // judge.
        refused = m_form->isVisible();
        if (refused)
            QCoreApplication::exit(0);
    });
    QTimer stuck;
    stuck.setSingleShot(true);
    // A question nobody answers must not hold the run up: it is named and closed, and the
    // loop ends as failed.
    QObject::connect(&stuck, &QTimer::timeout, [] {
        // Rejecting one question may bring up or uncover another. The count bounds this, in case a
        // dialog does not close when rejected.
        for (int i = 0; i < 8; ++i) {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d)
                break;
            ADD_FAILURE() << "a question was left open at the quit: "
                          << d->windowTitle().toStdString();
            d->reject();
        }
        QCoreApplication::exit(1);
    });
    stuck.start(60000);
    const int status = QCoreApplication::exec();
    stuck.stop();
    EXPECT_EQ(status, 0) << "the application's loop did not end within a minute of the close";
    settle(20);
    if (refused || m_form->isVisible())
        return false;
    // After the loop: the profile is saved while the main window still exists.
    finishApplication();
    setMessageBoxMainWindow(nullptr);
    m_form.reset();
    // Lets the next start() in this process pass the single-instance check as the first. The
    // captured messages are kept, unlike in kill(), so a test can still read what was shown during
    // the quit.
    releaseInstanceMutex();
    settle(20);
    return true;
}

// Ends the program without a close and without finishApplication(), so no question is asked and
// the profile is not saved by that step. Does nothing when no main window exists, so it can follow
// quit() or an earlier kill().
void CProgram::kill()
{
    if (!m_form)
        return;
    setMessageBoxMainWindow(nullptr);
    m_form.reset();
    releaseInstanceMutex();
    settle(10);
    m_messages.reset();
}

// Follows captions from a main menu down, as {"ファイル(F)", "開く(O)..."}, and gives the last one's
// action, enabled or not. Null when a step is missing, when a step before the last has no submenu,
// or when the path names just a main menu. Among equal captions the last one wins.
QAction *CProgram::menuItem(const QStringList &path)
{
    if (path.isEmpty())
        return nullptr;
    QMenu *menu = nullptr;
    for (QMenu *m : m_form->mainMenus())
        if (plainCaption(m->title()) == path.front())
            menu = m;
    for (qsizetype i = 1; menu && i < path.size(); ++i) {
        // Opening a menu runs its update handlers, as a person's click does.
        emit menu->aboutToShow();
        // Searched after aboutToShow, since its handlers may change the captions or the items
        // themselves.
        QAction *found = nullptr;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && plainCaption(a->text()) == path[i])
                found = a;
        emit menu->aboutToHide();
        if (!found || i + 1 == path.size())
            return found;
        menu = found->menu();
    }
    return nullptr;
}

// For items known by their action name, whatever their caption reads at the moment. Returns false
// if the action does not exist or is disabled after its menus were updated.
bool CProgram::clickMenuItemNamed(const QString &name)
{
    QAction *a = m_form->action(name);
    if (!a)
        return false;
    // Its menu opens first, which brings its caption and enabling up to date.
    for (QObject *o : a->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o)) {
            emit menu->aboutToShow();
            emit menu->aboutToHide();
        }
    if (!a->isEnabled())
        return false;
    a->trigger();
    settle(10);
    return true;
}

bool CProgram::clickMenu(const QStringList &path)
{
    QAction *a = menuItem(path);
    if (!a || !a->isEnabled())
        return false;
    // trigger() runs the command before returning. If the command shows a modal dialog, control
    // comes back when that is closed, so its CDialogAnswer must exist already.
    a->trigger();
    settle(10);
    return true;
}

// Gives the new document, or null unless the number of documents rose by exactly one.
TDrawWindow *CProgram::newDocument(QSize size)
{
    const size_t before = documents().size();
    CDialogAnswer answer([&](QDialog &d) {
        QLineEdit *w = fieldOf(d, QStringLiteral("幅(W)"));
        QLineEdit *h = fieldOf(d, QStringLiteral("高さ(H)"));
        EXPECT_TRUE(w && h) << "the new-document dialog has no size fields";
        if (w && h) {
            typeInto(*w, QString::number(size.width()));
            typeInto(*h, QString::number(size.height()));
        }
        // Pressed even when the size fields were not found, so that the modal dialog does not stay
        // open and hold up the menu command.
        EXPECT_TRUE(pressButton(d, QStringLiteral("OK")));
    });
    EXPECT_TRUE(clickMenu({QStringLiteral("ファイル(F)"), QStringLiteral("新規作成(N)...")}))
        << "File > New is missing or disabled";
    settle(20);
    EXPECT_TRUE(answer.answered()) << "File > New showed no dialog";
    if (documents().size() != before + 1)
        return nullptr;
    return m_form->AC();
}

// The first dialog gets the path; later ones, such as a format's options, go to extra. Without
// extra they are failures and are rejected, so that the save can end. The result says that a file
// exists at path, which is also true of one that was there before.
bool CProgram::saveAs(const QString &path, const std::function<void(QDialog &)> &extra)
{
    bool first = true;
    CDialogAnswer answer(
        [&](QDialog &d) {
            if (first) {
                // Cleared before chooseFile(), which runs event loops of its own while it waits.
                first = false;
                chooseFile(d, path);
            } else if (extra) {
                extra(d);
            } else {
                ADD_FAILURE() << "an unexpected dialog: " << d.windowTitle().toStdString();
                d.reject();
            }
        },
        10000, true);
    key(Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
    settle(20);
    EXPECT_TRUE(answer.answered()) << "Ctrl+Shift+S showed no save dialog";
    return QFileInfo::exists(path);
}

TDrawWindow *CProgram::openThroughMenu(const QString &path)
{
    const size_t before = documents().size();
    CDialogAnswer answer([&](QDialog &d) { chooseFile(d, path); });
    EXPECT_TRUE(clickMenu({QStringLiteral("ファイル(F)"), QStringLiteral("開く(O)...")}))
        << "File > Open is missing or disabled";
    settle(20);
    EXPECT_TRUE(answer.answered()) << "File > Open showed no dialog";
    if (documents().size() != before + 1)
        return nullptr;
    return m_form->AC();
}

void CProgram::closeDocument()
{
    key(Qt::Key_W, Qt::ControlModifier);
    settle(20);
}

CDrawWindowWidget *CProgram::documentWidget() const
{
    QMdiSubWindow *sub = m_form->mdiArea().currentSubWindow();
    return sub ? dynamic_cast<CDrawWindowWidget *>(sub->widget()) : nullptr;
}

// Plays the part of a desktop's window manager, giving the main window the activation when no
// window has it. An open modal dialog is left in charge of the input.
void CProgram::desktopActivates()
{
    if (!m_form || QApplication::activeWindow() || QApplication::activeModalWidget())
        return;
    m_form->activateWindow();
    spinUntil([] { return QApplication::activeWindow() != nullptr; }, 1000);
}

// Sends the key where a keyboard's would go: to the widget with the focus, otherwise to the
// current document, otherwise to the main window.
void CProgram::key(Qt::Key k, Qt::KeyboardModifiers mods)
{
    desktopActivates();
    QWidget *target = QApplication::focusWidget();
    if (!target) {
        CDrawWindowWidget *doc = documentWidget();
        target = doc ? static_cast<QWidget *>(doc) : static_cast<QWidget *>(m_form.get());
    }
    QTest::keyClick(target, k, mods);
    // Its last release (Shift's) carries the modifiers held before it, and offscreen the platform
    // reports those as still held; a desktop reports them up once released. Nothing is held now.
    if (mods & Qt::ShiftModifier) {
        // Asked anew, because the key may have moved the focus or destroyed the widget it was sent
        // to.
        QWidget *now = QApplication::focusWidget();
        if (!now)
            now = m_form.get();
        QTest::keyRelease(now, Qt::Key_Shift, Qt::NoModifier);
    }
    settle(10);
}

namespace {

// Delivers straight to the widget, at a position local to it. button is the one that changed, none
// for a move; buttons are those held after the event, so a release passes none there.
void sendMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// One static device serves all strokes, since tablet events refer to their device by pointer.
const QPointingDevice &testPen()
{
    static const QPointingDevice pen(
        QStringLiteral("end-to-end pen"), 0x7E0002, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return pen;
}

} // namespace

// Points are in the widget's coordinates; onCanvas() converts from canvas ones. Three points give
// five events: a move and a press at the first, a move to each of the others, and a release at the
// last.
void CProgram::mouseStroke(const std::vector<QPointF> &points)
{
    desktopActivates(); // a click activates the window it falls on
    CDrawWindowWidget *w = documentWidget();
    ASSERT_TRUE(w) << "no document to draw on";
    ASSERT_FALSE(points.empty());
    sendMouse(w, QEvent::MouseMove, points.front(), Qt::NoButton, Qt::NoButton);
    sendMouse(w, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i)
        sendMouse(w, QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
    settle(10);
}

// Takes one pressure for each point. The pen enters proximity before its first touch and leaves
// after the release, which carries pressure 0 whatever the last value given.
void CProgram::tabletStroke(const std::vector<QPointF> &points, const std::vector<double> &pressures)
{
    desktopActivates(); // the pen's touch activates the window as a click does
    CDrawWindowWidget *w = documentWidget();
    ASSERT_TRUE(w) << "no document to draw on";
    ASSERT_EQ(points.size(), pressures.size());
    ASSERT_FALSE(points.empty());
    auto send = [&](QEvent::Type type, QPointF at, double pressure, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        const QPointF global = w->mapToGlobal(at);
        QTabletEvent ev(type, &testPen(), at, global, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                        button, buttons);
        QApplication::sendEvent(w, &ev);
        // The packets reach the main window as posted messages.
        QCoreApplication::sendPostedEvents();
    };
    // Proximity concerns the whole application, so Qt delivers these events to the application
    // object and not to a widget.
    QEvent enter(QEvent::TabletEnterProximity);
    QApplication::sendEvent(qApp, &enter);
    QCoreApplication::sendPostedEvents();
    send(QEvent::TabletPress, points.front(), pressures.front(), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < points.size(); ++i)
        send(QEvent::TabletMove, points[i], pressures[i], Qt::NoButton, Qt::LeftButton);
    send(QEvent::TabletRelease, points.back(), 0, Qt::LeftButton, Qt::NoButton);
    QEvent leave(QEvent::TabletLeaveProximity);
    QApplication::sendEvent(qApp, &leave);
    QCoreApplication::sendPostedEvents();
    settle(10);
}

void CProgram::dropFiles(const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPointF at(m_form->width() / 2.0, m_form->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &enter);
    // A refused drag gets no drop, as Qt would send none. Nothing is reported, so the caller sees
    // it by the missing effect.
    if (!enter.isAccepted())
        return;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form.get(), &drop);
    settle(20);
}

// Drags a widget by the point grab, in its own coordinates. The path is kept in global ones: with
// a delta of (40, 0) the moves stand 10, 20, 30 and 40 to the right of the start, wherever the
// widget has gone meanwhile.
void CProgram::drag(QWidget &w, QPoint grab, QPoint delta)
{
    const QPoint start = w.mapToGlobal(grab);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        // The widget moves under the pointer: its local position follows the global one.
        const QPointF local = w.mapFromGlobal(QPointF(global));
        QMouseEvent ev(type, local, QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&w, &ev);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        send(QEvent::MouseMove, start + delta * i / kSteps, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + delta, Qt::LeftButton, Qt::NoButton);
    settle(10);
}

// The inverse of convToCanvasPos(), for a view that is neither turned nor mirrored. If the view's
// corner shows canvas x 10 and 100 view pixels further shows 60, sx is 0.5, and canvas x 60 lies
// at (60 - 10) / 0.5 = 100 in the view.
QPointF CProgram::onCanvas(QPointF canvas) const
{
    TDrawWindow *w = m_form->AC();
    if (!w)
        return canvas;
    // What the view shows at its corner and one step along each axis: where the canvas sits.
    sFPos origin, across, down;
    w->convToCanvasPos(origin, sPos{0, 0});
    w->convToCanvasPos(across, sPos{100, 0});
    w->convToCanvasPos(down, sPos{0, 100});
    const double sx = (across.x - origin.x) / 100.0, sy = (down.y - origin.y) / 100.0;
    EXPECT_TRUE(sx > 0 && sy > 0 && across.y == origin.y && down.x == origin.x)
        << "the view is turned or mirrored";
    // The expectation above does not stop the function, so this keeps a zero scale out of the
    // division.
    if (sx <= 0 || sy <= 0)
        return canvas;
    return {(canvas.x() - origin.x) / sx, (canvas.y() - origin.y) / sy};
}

QWidget *CProgram::paletteView(const QString &caption) const
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *v = dynamic_cast<TCustomDockView *>(w); v && v->Caption() == caption)
            return v;
    return nullptr;
}

QImage documentSurface(const CDrawWindowWidget &w)
{
    return w.surfaceImage().copy(); // the surface itself changes with the next paint
}

// Composes the document from its paper instead of reading the widget's surface. The copy outlives
// the local picture; a null image is returned when composing fails.
QImage documentPicture(TDrawWindow &w)
{
    TMTC picture;
    if (!composeOutsidePicture(*w.paper, picture))
        return {};
    return picture.imageView().copy();
}

// Gives -1 for pictures of different sizes, which fails a test for 0 as well as one for more than
// some number. Both are brought to one 32-bit format first, so that equal colours compare as equal
// words, alpha included.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            n += p[col] != q[col];
    }
    return n;
}

} // namespace endtoend
