// The program's windows while another program's picture comes over the X clipboard: a picture
// that trickles, one never handed over, and the new document dialog proposing the size of one that
// comes slowly. Run on an X display of its own with the helper owner (tests/support/
// x11_clipboard_owner.cpp) by app.ClipboardX11Window; skipped anywhere else.
#include "app/dialogs/new_document_dialog.h"
#include "core/image/canvas.h"
#include "document/files/clipboard.h"
#include "platform/desktop/clipboard.h"
#include "ui/forms/progress.h"

#include "support/captured_messages.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

QString x11OwnerProgram()
{
    return qEnvironmentVariable("KAVRIN_X11_CLIPBOARD_OWNER");
}

bool onX11DisplayWithOwner()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !x11OwnerProgram().isEmpty();
}

// The helper owner, holding the clipboard from start until the object goes. Its lines ("ready",
// "piece N", "cover", "uncover") are kept.
class CX11PictureOwner
{
  public:
    // Starts it on the test's picture under image/png with args; true once it holds the
    // clipboard (waited for as long as it runs).
    bool start(const QStringList &args)
    {
        m_process.setProgram(x11OwnerProgram());
        m_process.setArguments(QStringList{qEnvironmentVariable("KAVRIN_X11_CLIPBOARD_PICTURE"),
                                           QStringLiteral("image/png")} +
                               args);
        m_process.start();
        if (!m_process.waitForStarted(-1))
            return false;
        while (!m_lines.contains("ready")) {
            if (!m_process.waitForReadyRead(-1))
                return false;
            m_lines += m_process.readAllStandardOutput();
        }
        return true;
    }
    QByteArray lines()
    {
        // What it printed while nothing read its output (a wait that let no events through).
        m_process.waitForReadyRead(0);
        m_lines += m_process.readAllStandardOutput();
        return m_lines;
    }
    ~CX11PictureOwner()
    {
        m_process.kill();
        m_process.waitForFinished(-1);
    }

  private:
    QProcess m_process;
    QByteArray m_lines;
};

// Qt's own warnings while the object lives.
class CQtWarnings
{
  public:
    CQtWarnings() { m_previous = qInstallMessageHandler(&CQtWarnings::note); }
    ~CQtWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList noted;
        return noted;
    }

  private:
    static void note(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            lines() << text;
    }
    QtMessageHandler m_previous = nullptr;
};

// Counts the window system's exposures of a window while a fetch runs.
class CExposuresDuringFetch : public QObject
{
  public:
    bool fetching = false;
    int exposures = 0;

  protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (fetching && e->type() == QEvent::Expose)
            ++exposures;
        return false;
    }
};

// The wait the program installs, counting its fetches; a person presses Esc in its window once
// the window shows, when asked to.
class CCountedWait : public IClipboardWait
{
  public:
    explicit CCountedWait(QWidget *owner, const int *exposures = nullptr)
        : m_wait([owner] { return owner; }, [this] { ++begins; }, [this] { ++ends; }),
          m_exposures(exposures)
    {
        m_previous = setClipboardWait(this);
    }
    ~CCountedWait() override { setClipboardWait(m_previous); }
    void fetchBegins() override { m_wait.fetchBegins(); }
    void fetchEnds() override { m_wait.fetchEnds(); }
    bool fetchGoesOn(int64_t got, int64_t announced) override
    {
        TClipboardWaitDlg *dlg = m_wait.window();
        if (dlg && dlg->isVisible()) {
            windowShown = true;
            if (pressEscape && !m_pressed) {
                m_pressed = true;
                QCoreApplication::postEvent(
                    dlg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                QCoreApplication::postEvent(
                    dlg, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
            }
        }
        const bool goesOn = m_wait.fetchGoesOn(got, announced);
        // What the fetch has let through by now, while it still runs (not what the end of the
        // fetch lets through).
        if (m_exposures)
            exposuresWhileFetching = *m_exposures;
        return goesOn;
    }

    int begins = 0, ends = 0;
    int exposuresWhileFetching = 0;
    bool windowShown = false;
    bool pressEscape = false;

  private:
    CClipboardWaitWindow m_wait;
    const int *m_exposures = nullptr;
    IClipboardWait *m_previous = nullptr;
    bool m_pressed = false;
};

class ClipboardX11Window : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!onX11DisplayWithOwner())
            GTEST_SKIP() << "runs on an X display of its own (app.ClipboardX11Window)";
        m_window.resize(240, 160);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_window.windowHandle()->installEventFilter(&m_exposures);
    }
    void TearDown() override { setClipboardPatience(std::chrono::milliseconds(5000)); }

    QWidget m_window;
    CExposuresDuringFetch m_exposures;
};

} // namespace

// A byte a second, and a window that covers the screen during the transfer and goes: the window
// repaints while the fetch runs, its wait window shows, and the fetch ends once the time the
// announced size allows has passed (the patience restarted with every byte and would have waited
// for the whole picture), said in words of its own.
TEST_F(ClipboardX11Window, TricklingPictureLeavesTheWindowPaintedAndEndsSaid)
{
    CX11PictureOwner owner;
    ASSERT_TRUE(owner.start({QStringLiteral("paced"), QStringLiteral("1"), QStringLiteral("1000"),
                             QStringLiteral("213"), QStringLiteral("cover")}));
    CCountedWait wait(&m_window, &m_exposures.exposures);
    CapturedMessages messages;
    TClipboardMiss miss = TClipboardMiss::None;
    m_exposures.fetching = true;
    const std::unique_ptr<TMTC> picture = getClipboardImage(&miss);
    m_exposures.fetching = false;
    warnClipboardMiss(miss);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(miss, TClipboardMiss::NotDelivered);
    EXPECT_EQ(messages.warnings,
              QStringList{QString::fromUtf16(kClipboardNotDeliveredMessage)});
    EXPECT_TRUE(owner.lines().contains("uncover")) << owner.lines().toStdString();
    EXPECT_GE(wait.exposuresWhileFetching, 1) << "the window was not repainted during the fetch";
    EXPECT_TRUE(wait.windowShown);
    EXPECT_GE(wait.begins, 1);
    EXPECT_EQ(wait.begins, wait.ends);
}

// An owner that announces the picture and never hands it over, waited for a minute: the person
// gives up in the wait window, and the paste ends with no more words.
TEST_F(ClipboardX11Window, PersonGivesUpAWaitForAnOwnerThatNeverAnswers)
{
    setClipboardPatience(std::chrono::milliseconds(60000));
    CX11PictureOwner owner;
    ASSERT_TRUE(owner.start({QStringLiteral("silent")}));
    CCountedWait wait(&m_window);
    wait.pressEscape = true;
    CapturedMessages messages;
    TClipboardMiss miss = TClipboardMiss::None;
    const std::unique_ptr<TMTC> picture = getClipboardImage(&miss);
    warnClipboardMiss(miss);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(miss, TClipboardMiss::GivenUp);
    EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join(u'\n').toStdString();
    EXPECT_EQ(wait.begins, wait.ends);
}

// A person gives up a picture that comes steadily from an owner that would wait for ever for a
// requestor that went (as xclip does): the rest is taken and dropped, and the next paste gets the
// picture once the owner has handed it all over.
TEST_F(ClipboardX11Window, AGivenUpTransferLeavesTheOwnerServingTheNextPaste)
{
    CX11PictureOwner owner;
    // Nine pieces a second apart.
    ASSERT_TRUE(owner.start({QStringLiteral("paced"), QStringLiteral("24"),
                             QStringLiteral("1000"), QStringLiteral("4194304"),
                             QStringLiteral("stuck")}));
    CCountedWait wait(&m_window);
    wait.pressEscape = true;
    TClipboardMiss miss = TClipboardMiss::None;
    EXPECT_EQ(getClipboardImage(&miss), nullptr);
    EXPECT_EQ(miss, TClipboardMiss::GivenUp);
    EXPECT_FALSE(owner.lines().contains("piece 10")) << "given up after the whole picture came";
    const std::unique_ptr<TMTC> picture = getClipboardImage(&miss);
    ASSERT_NE(picture, nullptr) << int(miss);
    EXPECT_EQ(picture->FPSZ(), (sSize{7, 5}));
}

// The new document dialog shows before another program's picture has come, on user size 1; the
// picture's size comes from its first bytes while the dialog shows and is proposed then. The
// rest of the transfer is taken and dropped, so that an owner that would wait for ever for a
// requestor that went (as xclip does) serves the next request: the paste gets the picture. A
// dialog closed before its read came lets the read go, and the next dialog's read is heard all
// the same: its connection may get the socket number of the one let go, which the event loop
// no longer watches for the read let go.
TEST_F(ClipboardX11Window, NewDocumentDialogShowsAtOnceAndTakesTheSizeWhenItComes)
{
    CX11PictureOwner owner;
    // The header is in the second piece of 24 bytes; the picture would take 2.7 s.
    ASSERT_TRUE(owner.start({QStringLiteral("paced"), QStringLiteral("24"),
                             QStringLiteral("300"), QStringLiteral("4194304"),
                             QStringLiteral("stuck")}));
    CQtWarnings::lines().clear();
    const CQtWarnings warnings;
    std::make_unique<TFormNew>().reset();
    {
        TFormNew form;
        EXPECT_FALSE(form.clipboardSizeKnown());
        EXPECT_EQ(form.model().type(), kFirstUserSizeType);
        form.show();
        while (!form.clipboardSizeKnown())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(form.model().type(), kCustomSizeType);
        // 7 x 5, in sides of at least 8 pixels.
        EXPECT_EQ(form.model().widthPixels(), 8);
        EXPECT_EQ(form.model().heightPixels(), 8);
        EXPECT_FALSE(owner.lines().contains("piece 10")) << "the whole picture was read";
    }
    EXPECT_TRUE(CQtWarnings::lines().filter(QStringLiteral("socket")).isEmpty())
        << CQtWarnings::lines().join(u'\n').toStdString();
    TClipboardMiss miss = TClipboardMiss::None;
    const std::unique_ptr<TMTC> picture = getClipboardImage(&miss);
    ASSERT_NE(picture, nullptr) << int(miss);
    EXPECT_EQ(picture->FPSZ(), (sSize{7, 5}));
}

// An owner that answers nothing: the dialog shows at once and proposes nothing.
TEST_F(ClipboardX11Window, NewDocumentDialogShowsAtOnceBesideAnOwnerThatAnswersNothing)
{
    for (const char *how : {"mute", "silent"}) {
        SCOPED_TRACE(how);
        CX11PictureOwner owner;
        ASSERT_TRUE(owner.start({QString::fromLatin1(how)}));
        TFormNew form;
        EXPECT_FALSE(form.clipboardSizeKnown());
        EXPECT_EQ(form.model().type(), kFirstUserSizeType);
    }
}
