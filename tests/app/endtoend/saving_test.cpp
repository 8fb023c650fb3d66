// Saving and opening again as a person does: Save As by its key into the layered format and into
// PSD, close, open through File > Open; export to PNG and JPEG through their dialogs.
#include "app/endtoend/end_to_end.h"

#include "document/files/native_image.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "platform/desktop/messages.h"
#include "platform/system/environment.h"
#include "ui/forms/progress.h"
#include "windows/docwin/draw_window.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace endtoend;

namespace {

// The document's state without what a reopened file cannot have: its undo history.
QString savedState(TDrawWindow &w)
{
    QStringList lines = dumpPaperState(*w.paper).split(u'\n');
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("undo ")); });
    return lines.join(u'\n');
}

// Each layer's attributes a PSD keeps: name, mode, opacity, visibility.
QStringList layerAttributes(TDrawWindow &w)
{
    static const QRegularExpression attrs(
        QStringLiteral("^layer \\d+ (\"[^\"]*\" mode=\\d+ trans=\\d+ visible=\\d)"));
    QStringList out;
    for (const QString &l : dumpPaperState(*w.paper).split(u'\n'))
        if (const auto m = attrs.match(l); m.hasMatch())
            out << m.captured(1);
    return out;
}

QComboBox *comboOf(QWidget &root, const QString &label)
{
    for (QLabel *l : root.findChildren<QLabel *>())
        if (plainCaption(l->text()) == label)
            if (auto *c = qobject_cast<QComboBox *>(l->buddy()))
                return c;
    return nullptr;
}

// ImageMagick's size of a picture file ("300x200"), empty when it cannot read it.
QString pictureSizeByImageMagick(const QString &path)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty())
        return QStringLiteral("(no identify)");
    QProcess p;
    p.start(identify, {QStringLiteral("-format"), QStringLiteral("%wx%h"), path});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// Whether the native file at path reads back whole: no read error and no damage noted.
void expectWholeNativeFile(const QString &path)
{
    HeadlessDocument reopened;
    ASSERT_TRUE(reopened.paper);
    uint8_t damage = 0;
    EXPECT_EQ(loadNativeImage(path, *reopened.paper, &damage), 0);
    EXPECT_EQ(damage, 0) << "the saved file is not whole";
}

struct EndToEndSaving : ::testing::Test
{
    ~EndToEndSaving() override { program.kill(); }

    // A document with two layers: strokes on the bottom one, a named multiply layer at 60 %
    // with a stroke of its own (made through Layer > New Layer and its dialog).
    TDrawWindow *twoLayerDrawing()
    {
        TDrawWindow *doc = program.newDocument({320, 240});
        if (!doc)
            return nullptr;
        program.mouseStroke({{20, 20}, {150, 90}, {300, 200}});
        program.mouseStroke({{40, 200}, {200, 40}});
        CDialogAnswer layer([](QDialog &d) {
            QLineEdit *name = fieldOf(d, QStringLiteral("名前(N)"));
            QComboBox *mode = comboOf(d, QStringLiteral("描画モード(M)"));
            QLineEdit *opacity = fieldOf(d, QStringLiteral("不透明度(O)"));
            EXPECT_TRUE(name && mode && opacity) << "the new-layer dialog lacks a field";
            if (name && mode && opacity) {
                typeInto(*name, QStringLiteral("線画"));
                mode->setCurrentIndex(mode->findText(QStringLiteral("乗算")));
                typeInto(*opacity, QStringLiteral("60"));
            }
            EXPECT_TRUE(pressButton(d, QStringLiteral("OK")));
        });
        EXPECT_TRUE(program.clickMenu({QStringLiteral("レイヤ(L)"), QStringLiteral("新規レイヤ(N)...")}));
        EXPECT_TRUE(layer.answered()) << "Layer > New Layer showed no dialog";
        program.mouseStroke({{30, 120}, {290, 130}});
        return doc;
    }

    // Saves the two-layer drawing with Save As while the window system asks the main window to
    // close (as the window manager's close button does) as soon as the save's progress shows.
    // With box, the "saved" message is a real modal box, answered after a moment; without, its
    // text is only noted. Whether the main window still showed when the box was answered comes
    // back in shownWhenAnswered.
    void windowSystemCloseDuringSave(bool box, bool &shownWhenAnswered)
    {
        TMainForm &form = program.start();
        ASSERT_TRUE(twoLayerDrawing());
        struct SCloseRequest : QObject
        {
            TMainForm *main = nullptr;
            bool requested = false;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && !requested && dynamic_cast<TProgressDlg *>(o)) {
                    requested = true;
                    QWindowSystemInterface::handleCloseEvent(main->windowHandle());
                }
                return false;
            }
        } request;
        request.main = &form;
        const kavrin::MessageHandlers captured = kavrin::installMessageHandlers({});
        kavrin::MessageHandlers handlers = captured;
        int boxes = 0;
        if (box)
            handlers.information = [&](const QString &text) {
                ++boxes;
                QMessageBox saved(QMessageBox::Information, gAppTitle, text, QMessageBox::Ok,
                                  &form);
                QTimer::singleShot(200, &saved, [&] {
                    shownWhenAnswered = form.isVisible();
                    saved.accept();
                });
                saved.exec();
            };
        kavrin::installMessageHandlers(handlers);
        qApp->installEventFilter(&request);
        program.messages().answer = kavrin::mrNo; // were the unsaved drawing asked about
        const QString path = program.workFile(QStringLiteral("closing.qzi"));
        // The saved box is left to the moment its own timer answers it; any other dialog is one
        // too many.
        const bool saved = program.saveAs(path, [](QDialog &d) {
            if (qobject_cast<QMessageBox *>(&d))
                return;
            ADD_FAILURE() << "an unexpected dialog: " << d.windowTitle().toStdString();
            d.reject();
        });
        for (int i = 0; i < 100 && form.isVisible(); ++i)
            settle(20);
        qApp->removeEventFilter(&request);
        kavrin::installMessageHandlers(captured);
        ASSERT_TRUE(saved);
        ASSERT_TRUE(request.requested) << "the save showed no progress";
        EXPECT_EQ(boxes, box ? 1 : 0);
        EXPECT_TRUE(program.messages().questions.isEmpty())
            << program.messages().questions.join(u'\n').toStdString();
        EXPECT_FALSE(form.isVisible()) << "the close asked for during the save was lost";
        expectWholeNativeFile(path);
    }

    CProgram program;
};

} // namespace

TEST_F(EndToEndSaving, TheLayeredFileOpensAgainAsItWasSaved)
{
    program.start();
    TDrawWindow *doc = twoLayerDrawing();
    ASSERT_TRUE(doc);
    const QString path = program.workFile(QStringLiteral("drawing.qzi"));
    ASSERT_TRUE(program.saveAs(path));
    const QString state = savedState(*doc);
    const QImage picture = documentPicture(*doc);
    program.closeDocument();
    ASSERT_TRUE(program.documents().empty()) << "the saved document did not close";
    EXPECT_TRUE(program.messages().questions.isEmpty()) << "a saved document asked at its close";

    TDrawWindow *again = program.openThroughMenu(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(savedState(*again).toStdString(), state.toStdString());
    EXPECT_EQ(differingPixels(documentPicture(*again), picture), 0);
}

TEST_F(EndToEndSaving, APsdKeepsLayersNamesModesOpacityAndVisibility)
{
    program.start();
    TDrawWindow *doc = twoLayerDrawing();
    ASSERT_TRUE(doc);
    // Only the new layer stays visible.
    EXPECT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActViewCurLyr")));
    const QStringList layers = layerAttributes(*doc);
    ASSERT_EQ(layers.size(), 2) << layers.join(u'\n').toStdString();
    EXPECT_TRUE(layers[1].contains(QStringLiteral("\"線画\""))) << layers[1].toStdString();
    EXPECT_TRUE(layers[0].endsWith(QStringLiteral("visible=0"))) << layers[0].toStdString();

    const QString path = program.workFile(QStringLiteral("drawing.psd"));
    ASSERT_TRUE(program.saveAs(path, [](QDialog &d) { d.accept(); }));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(4), QByteArray("8BPS")) << "the file is no PSD";
    program.messages().answer = kavrin::mrNo; // PSD keeps no recording: nothing more to save
    program.closeDocument();
    ASSERT_TRUE(program.documents().empty());
    TDrawWindow *again = program.openThroughMenu(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(layerAttributes(*again), layers);
}

TEST_F(EndToEndSaving, PngAndJpegExportsAreReadByOtherProgramsAtTheDocumentsSize)
{
    program.start();
    ASSERT_TRUE(program.newDocument({300, 200}));
    program.mouseStroke({{10, 10}, {290, 190}});
    const QString png = program.workFile(QStringLiteral("export.png"));
    const QString jpg = program.workFile(QStringLiteral("export.jpg"));
    ASSERT_TRUE(program.saveAs(png));
    bool jpegOptions = false;
    ASSERT_TRUE(program.saveAs(jpg, [&](QDialog &d) {
        jpegOptions = true;
        EXPECT_TRUE(pressButton(d, QStringLiteral("OK")));
    }));
    EXPECT_TRUE(jpegOptions) << "the JPEG export showed no options dialog";
    EXPECT_EQ(pictureSizeByImageMagick(png), QStringLiteral("300x200"));
    EXPECT_EQ(pictureSizeByImageMagick(jpg), QStringLiteral("300x200"));
}

// The close button of the main window clicked while a save runs: the save's progress window
// stays until the save ends, nothing is asked in the middle of the save, and the close is done
// once the file is whole (the saved document then has nothing left to ask about).
TEST_F(EndToEndSaving, ACloseAskedDuringASaveIsDoneAfterItWithTheProgressShownThroughout)
{
    TMainForm &form = program.start();
    ASSERT_TRUE(twoLayerDrawing());
    // The window system's close request, arriving as soon as the save's progress shows.
    struct SCloseDuringProgress : QObject
    {
        TMainForm *main = nullptr;
        bool posted = false;
        int progressCloses = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (!dynamic_cast<TProgressDlg *>(o))
                return false;
            if (e->type() == QEvent::Show && !posted) {
                posted = true;
                QCoreApplication::postEvent(main, new QCloseEvent);
            }
            if (e->type() == QEvent::Close)
                ++progressCloses;
            return false;
        }
    } watch;
    watch.main = &form;
    qApp->installEventFilter(&watch);
    program.messages().answer = kavrin::mrNo; // were the unsaved drawing asked about
    const QString path = program.workFile(QStringLiteral("closing.qzi"));
    const bool saved = program.saveAs(path);
    settle(50);
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(watch.posted) << "the save showed no progress";
    EXPECT_EQ(watch.progressCloses, 0) << "the progress window was closed during the save";
    EXPECT_TRUE(program.messages().questions.isEmpty())
        << program.messages().questions.join(u'\n').toStdString();
    EXPECT_FALSE(form.isVisible()) << "the close asked for during the save was dropped";
    expectWholeNativeFile(path);
}

// The window system's own close request during a save (not a close event the program posts to
// itself): held back with the input until the save was over, it reached the main window inside
// the "saved" box's loop, where the toolkit drops a close of a window a modal box blocks, and the
// program stayed open without a word. It is taken during the save and done once the box has been
// answered (or at once after the save, when no box shows).
TEST_F(EndToEndSaving, TheWindowSystemsCloseDuringASaveIsDoneOnceTheSavedBoxIsAnswered)
{
    bool shownWhenAnswered = false;
    windowSystemCloseDuringSave(true, shownWhenAnswered);
    EXPECT_TRUE(shownWhenAnswered) << "the close came before the saved box was answered";
}

TEST_F(EndToEndSaving, TheWindowSystemsCloseDuringASaveWithoutABoxIsDoneAfterIt)
{
    bool shownWhenAnswered = false;
    windowSystemCloseDuringSave(false, shownWhenAnswered);
}
