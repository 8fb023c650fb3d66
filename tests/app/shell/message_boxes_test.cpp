// The program's message boxes, driven as a user would (QTest on the real boxes), and the render
// mode's warning, which opens no box and ends a playing replay.
#include "app/shell/message_boxes.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless_app.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "platform/desktop/messages.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/render_end.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the next message box from inside its modal loop. With KAVRIN_SHOTS_DIR set, the box is
// also written there as <shot>.png for a person to look at.
void onNextBox(std::function<void(QMessageBox &)> act, const char *shot = nullptr)
{
    // The timer lives on the heap because this function returns before the box opens. Its own
    // callback releases it through deleteLater, since an object must not be deleted outright while
    // its signal is being delivered.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Shared, because by-value captures are const inside the callback and the count has to grow.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, shot, tries] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // At 10 ms a tick, the 500th miss makes this condition false, so after about five seconds
        // without a box the timer stops and act is not called.
        if (!box && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (!box)
            return;
        const QString dir = qEnvironmentVariable("KAVRIN_SHOTS_DIR");
        if (shot && !dir.isEmpty())
            box->grab().save(dir + QLatin1Char('/') + QLatin1String(shot) + ".png");
        // act must dismiss the box: the timer is already stopped, so nothing else here would end
        // the modal loop the test is blocked in.
        act(*box);
    });
    timer->start();
}

struct MessageBoxes : ::testing::Test
{
    // The empty set goes in first because that call returns the handlers in force. Taken after the
    // shell's boxes were installed, previous would hold those, and the destructor would put back
    // the wrong ones.
    MessageBoxes() { previous = kavrin::installMessageHandlers({}); installShellMessageBoxes(); }
    ~MessageBoxes() override { kavrin::installMessageHandlers(previous); }
    kavrin::MessageHandlers previous;
};

TEST_F(MessageBoxes, TheWarningTakesTheDefaultCaptionOrTheGivenOne)
{
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto read = [&](QMessageBox &box) {
        caption = box.windowTitle();
        text = box.text();
        icon = box.icon();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    };
    // Armed before showWarning, which does not return until the box is answered; read has filled
    // the three locals by the time the checks run.
    onNextBox(read, "warning-box");
    showWarning(QStringLiteral("ファイルを開けません\rfile = a.qe5"));
    EXPECT_EQ(caption, QStringLiteral("警告 (Kavrin)"));
    // The \r between the two lines reaches the box as \n.
    EXPECT_EQ(text, QStringLiteral("ファイルを開けません\nfile = a.qe5"));
    EXPECT_EQ(icon, QMessageBox::Warning);

    onNextBox(read);
    showWarningEx(QStringLiteral("x"), nullptr, QStringLiteral("Brushes"));
    EXPECT_EQ(caption, QStringLiteral("Brushes"));
}

TEST_F(MessageBoxes, TheWarningBelongsToTheGivenWindowElseTheMainWindow)
{
    QWidget main, other;
    setMessageBoxMainWindow(&main);
    EXPECT_EQ(makeWarningBox("x", &other, QString())->parentWidget(), &other);
    // With no parent given, an active window can affect the choice (a modal dialog keeps its own
    // question, as the next test shows), so the fallback is checked when none is active.
    if (!QApplication::activeWindow()) {
        EXPECT_EQ(makeWarningBox("x", nullptr, QString())->parentWidget(), &main);
    }
    // Cleared while main still exists, so that later boxes are not given a window of this test as
    // parent.
    setMessageBoxMainWindow(nullptr);
}

TEST_F(MessageBoxes, AQuestionStandsOverTheMainWindowWhenAPaletteIsActive)
{
    // After a click in a palette (the brush size, say) the palette is the active window: a
    // question about the document, centred on it, stood at the screen's edge over the panels.
    QWidget main;
    main.resize(400, 300);
    main.show();
    auto *palette = new QDialog(&main, Qt::Tool | Qt::FramelessWindowHint);
    palette->resize(100, 100);
    palette->show();
    setMessageBoxMainWindow(&main);
    palette->activateWindow();
    // Activation is up to the window system and may not come; the two checks are then skipped
    // instead of failing.
    if (QTest::qWaitForWindowActive(palette)) {
        EXPECT_EQ(makeConfirmBox(QStringLiteral("?"), kavrin::cbYes)->parentWidget(), &main);
        EXPECT_EQ(makeWarningBox(QStringLiteral("!"), nullptr, QString())->parentWidget(), &main);
    }
    // A modal dialog that asks keeps its question over itself.
    QDialog dialog(&main);
    // Set before show, because Qt does not apply a change of modality to a window already visible.
    // show then makes the dialog modal without blocking as exec would.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    EXPECT_EQ(makeConfirmBox(QStringLiteral("?"), kavrin::cbYes)->parentWidget(), &dialog);
    dialog.hide();
    setMessageBoxMainWindow(nullptr);
}

TEST_F(MessageBoxes, YesNoCancelAnswersByTheButtonEscAndTheCloseBoxCancel)
{
    // Each row dismisses a fresh box in one way. Escape and closing the window both count as
    // Cancel, and Return with the focus untouched gives mrYes, so Yes is the default button.
    const struct
    {
        const char *name;
        std::function<void(QMessageBox &)> act;
        int expected;
    } cases[] = {
        {"yes", [](QMessageBox &b) { QTest::mouseClick(b.button(QMessageBox::Yes), Qt::LeftButton); },
         kavrin::mrYes},
        {"no", [](QMessageBox &b) { QTest::mouseClick(b.button(QMessageBox::No), Qt::LeftButton); },
         kavrin::mrNo},
        {"cancel",
         [](QMessageBox &b) { QTest::mouseClick(b.button(QMessageBox::Cancel), Qt::LeftButton); },
         kavrin::mrCancel},
        {"escape", [](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Escape); }, kavrin::mrCancel},
        {"close box", [](QMessageBox &b) { b.close(); }, kavrin::mrCancel},
        {"enter", [](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Return); }, kavrin::mrYes},
    };
    for (const auto &c : cases) {
        // The "enter" row expects mrYes as well, so the first letter is tested too and the picture
        // is taken once, for "yes".
        onNextBox(c.act, c.expected == kavrin::mrYes && c.name[0] == 'y' ? "yes-no-cancel-box"
                                                                        : nullptr);
        EXPECT_EQ(showYesNoCancel(QStringLiteral("保存しますか?")), c.expected) << c.name;
    }
}

TEST_F(MessageBoxes, AConfirmationOffersTheGivenButtons)
{
    QStringList offered;
    onNextBox([&](QMessageBox &b) {
        for (QAbstractButton *button : b.buttons())
            offered << QString::number(int(b.standardButton(button)));
        QTest::mouseClick(b.button(QMessageBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(showConfirm(QStringLiteral("?"), kavrin::cbOk | kavrin::cbCancel), kavrin::mrOk);
    // One button for each flag in the mask: cbOk | cbCancel gives two.
    EXPECT_EQ(offered.size(), 2);

    onNextBox([](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Escape); });
    // With no Cancel button offered, Escape answers No.
    EXPECT_EQ(showConfirm(QStringLiteral("?"), kavrin::cbYes | kavrin::cbNo), kavrin::mrNo);
}

TEST_F(MessageBoxes, TheQuestionWithItsOwnButtonsFocusesTheGivenOne)
{
    QStringList labels;
    QString caption;
    onNextBox([&](QMessageBox &b) {
        labels << b.button(QMessageBox::Yes)->text() << b.button(QMessageBox::No)->text();
        caption = b.windowTitle();
        // Enter presses the focused button.
        QTest::keyClick(&b, Qt::Key_Return);
    }, "question-ex-box");
    // The last argument names the button that gets the focus, so Return alone answers mrCancel.
    // The empty caption falls back to the default one checked below.
    EXPECT_EQ(showQuestionEx(QStringLiteral("変形を確定しますか?"), QString(),
                             QStringLiteral("確定"), QStringLiteral("破棄"), kavrin::mrCancel),
              kavrin::mrCancel);
    EXPECT_EQ(labels, (QStringList{"確定", "破棄"}));
    EXPECT_EQ(caption, QStringLiteral("警告 (Kavrin)"));

    onNextBox([](QMessageBox &b) { QTest::keyClick(&b, Qt::Key_Return); });
    EXPECT_EQ(showQuestionEx(QStringLiteral("?"), QStringLiteral("変形"), QStringLiteral("確定"),
                             QStringLiteral("破棄"), kavrin::mrNo),
              kavrin::mrNo);
    // The focus is just the starting point: a click on Yes wins over the focused Cancel.
    onNextBox([](QMessageBox &b) { QTest::mouseClick(b.button(QMessageBox::Yes), Qt::LeftButton); });
    EXPECT_EQ(showQuestionEx(QStringLiteral("?"), QString(), QStringLiteral("確定"),
                             QStringLiteral("破棄"), kavrin::mrCancel),
              kavrin::mrYes);
}

// Render mode: no box ever; a warning while the active window plays a replay ends the render.
struct RenderModeWarning : ::testing::Test
{
    RenderModeWarning()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        resetRenderSettings();
        resetRenderEnd();
        // The form is shared by the whole process; a new one keeps close requests counted by an
        // earlier test out of closeCount.
        headlessMainForm() = CHeadlessMainForm{};
        gRenderMode = true;
        previous = kavrin::installMessageHandlers({});
        // No test creates job.qe5. Its path is there so that a marker made from it, job.bad, can
        // be looked for.
        installRenderMessageBoxes(dir.filePath("job.qe5"));
    }
    ~RenderModeWarning() override
    {
        // Members are destroyed after this body, so app and dir still exist while the handlers and
        // the shared state are put back.
        kavrin::installMessageHandlers(previous);
        setCurrentDrawWindow(nullptr);
        resetRenderSettings();
        resetRenderEnd();
        headlessMainForm() = CHeadlessMainForm{};
    }

    // No onNextBox is needed: the render handlers open no box, so showWarning returns by itself
    // and the captured text is what it wrote.
    std::string warnAndCapture(const QString &text)
    {
        testing::internal::CaptureStderr();
        showWarning(text);
        return testing::internal::GetCapturedStderr();
    }

    QTemporaryDir dir;
    CHeadlessPaperApp app;
    kavrin::MessageHandlers previous;
};

TEST_F(RenderModeWarning, APlayingWindowEndsWithTenAndItsMarker)
{
    auto w = TDrawWindow::Create();
    ASSERT_TRUE(w);
    // This flag makes the warning end the render. The next test sets a path but leaves the flag
    // alone, and gets no marker and no close.
    w->m_eventPlaying = true;
    w->eventPath = dir.filePath("session.qe5");
    const std::string err = warnAndCapture(QStringLiteral("メモリ不足です"));
    EXPECT_NE(err.find("メモリ不足です"), std::string::npos) << err;
    EXPECT_EQ(gRenderResultCode, 10);
    EXPECT_EQ(renderExitStatus(gRenderResultCode), 10);
    // The marker stands beside the replay with the extension replaced: session.qe5 gives
    // session.bad.
    EXPECT_TRUE(QFile::exists(dir.filePath("session.bad")));
    EXPECT_EQ(headlessMainForm().closeCount, 1);
}

TEST_F(RenderModeWarning, AfterTheReplayOrBeforeAnyWindowOnlyTheLineIsWritten)
{
    EXPECT_NE(warnAndCapture(QStringLiteral("before")).find("before"), std::string::npos);
    {
        // The inner scope destroys the window before the last checks, so they also show that its
        // going leaves no result code, close request or marker.
        auto w = TDrawWindow::Create();
        ASSERT_TRUE(w);
        w->eventPath = dir.filePath("session.qe5");
        EXPECT_NE(warnAndCapture(QStringLiteral("after")).find("after"), std::string::npos);
    }
    // -1 is the code while no end has been recorded.
    EXPECT_EQ(gRenderResultCode, -1);
    EXPECT_EQ(headlessMainForm().closeCount, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("session.bad")));
    EXPECT_FALSE(QFile::exists(dir.filePath("job.bad")));
}

} // namespace
