// The main window painting on the screen: a document opened at start-up is painted through the
// document's view rendering without a nested repaint (which Qt refuses, leaving the painter of
// the outer paint with no device), and a surface the window reports outside a paint reaches the
// screen at once. The real program's start with a picture prints no such complaint either.
#include "app/startup/program_runner.h"
#include "main_form_fixture.h"

#include "windows/docwin/draw_window_widget.h"

#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// Qt's complaints about painting, kept for the lifetime of the guard; every other message goes
// on to the handler there was before.
class PaintComplaints
{
  public:
    PaintComplaints()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&PaintComplaints::handle);
    }
    ~PaintComplaints()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    PaintComplaints(const PaintComplaints &) = delete;
    PaintComplaints &operator=(const PaintComplaints &) = delete;

    // The complaints, one a line.
    std::string text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_taken.join(QLatin1Char('\n')).toStdString();
    }

    // The texts Qt prints when a widget paints from within a paint.
    static bool isComplaint(const QString &text)
    {
        return text.contains(QLatin1String("Recursive repaint")) ||
               text.contains(QLatin1String("Paint device returned engine == 0"));
    }

  private:
    static PaintComplaints *&current()
    {
        static PaintComplaints *guard = nullptr;
        return guard;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        PaintComplaints *self = current();
        if (self && isComplaint(text)) {
            QMutexLocker lock(&self->m_mutex);
            self->m_taken << text;
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, text);
    }

    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_taken;
};

struct MainFormPainting : MainFormFixture
{
    // A main window as the program makes it, with the command line's files.
    TMainForm &start(const QStringList &args)
    {
        form.reset();
        form = std::make_unique<TMainForm>(args);
        // Room for the whole document window above the status bar.
        form->resize(640, 480);
        form->show();
        return *form;
    }

    // Runs the loop until the first activation is over and the posted paints are done. The first
    // activation is waited for by its flag, not by a time: a busy machine can take seconds.
    static void idle(TMainForm &f)
    {
        EXPECT_TRUE(QTest::qWaitFor([&f] { return f.firstActivateDone(); }, 20000));
        for (int i = 0; i < 5; ++i)
            QTest::qWait(10);
    }

    // What the screen shows of a widget's rectangle (the window system's copy, not a render).
    static QImage onScreen(QWidget &w, const QRect &r)
    {
        const QPoint at = w.mapTo(w.window(), r.topLeft());
        return QGuiApplication::primaryScreen()
            ->grabWindow(w.window()->winId(), at.x(), at.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// The view's pixels of the colour, as a rectangle of the widget (empty when none).
QRect areaOf(const QImage &surface, QRgb colour)
{
    QRect r;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if ((surface.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                r |= QRect(x, y, 1, 1);
    return r;
}

bool allOf(const QImage &img, QRgb colour)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
    return !img.isNull();
}

QString redPicture(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    return image.save(path, "PNG") ? path : QString();
}

CDrawWindowWidget *activeDocumentWidget(TMainForm &f)
{
    QMdiSubWindow *sub = f.mdiArea().currentSubWindow();
    return sub ? dynamic_cast<CDrawWindowWidget *>(sub->widget()) : nullptr;
}

} // namespace

TEST_F(MainFormPainting, APictureOpenedAtTheStartIsPaintedWithNoNestedRepaint)
{
    QTemporaryDir dir;
    const QString picture = redPicture(dir);
    ASSERT_FALSE(picture.isEmpty());
    PaintComplaints complaints;
    TMainForm &f = start({picture});
    idle(f);
    ASSERT_TRUE(f.firstActivateDone());
    CDrawWindowWidget *doc = activeDocumentWidget(f);
    ASSERT_TRUE(doc);
    EXPECT_EQ(complaints.text(), "");

    // The canvas the view rendered is what the screen shows.
    const QRect canvas = areaOf(doc->surfaceImage(), qRgb(255, 0, 0));
    ASSERT_EQ(canvas.size(), QSize(64, 48));
    EXPECT_TRUE(allOf(onScreen(*doc, canvas), qRgb(255, 0, 0)));

    // A change of the view later (an invalidation, painted by the loop) paints as quietly.
    doc->window().invalidate(false);
    idle(f);
    EXPECT_EQ(complaints.text(), "");
    EXPECT_TRUE(allOf(onScreen(*doc, canvas), qRgb(255, 0, 0)));
}

TEST_F(MainFormPainting, ASurfaceReportedOutsideAPaintIsOnTheScreenAtOnce)
{
    // Strokes draw on the surface and report it without returning to the loop: the screen
    // must follow before the next event.
    QTemporaryDir dir;
    const QString picture = redPicture(dir);
    ASSERT_FALSE(picture.isEmpty());
    PaintComplaints complaints;
    TMainForm &f = start({picture});
    idle(f);
    CDrawWindowWidget *doc = activeDocumentWidget(f);
    ASSERT_TRUE(doc);
    TMTC *surface = doc->window().viewSurface();
    ASSERT_TRUE(surface && surface->isEnable());
    const QRect spot(4, 4, 8, 6);
    for (int y = spot.top(); y <= spot.bottom(); ++y)
        for (int x = spot.left(); x <= spot.right(); ++x)
            surface->seek32(x, y)->all = 0xFF0000FF;
    doc->window().surfacePainted({spot.left(), spot.top(), spot.right() + 1, spot.bottom() + 1});
    EXPECT_TRUE(allOf(onScreen(*doc, spot), qRgb(0, 0, 255)));
    EXPECT_EQ(complaints.text(), "");
}

TEST(MainFormPaintingProgram, TheRealProgramStartsWithAPictureWithoutAPaintComplaint)
{
    QTemporaryDir dir;
    const QString picture = redPicture(dir);
    ASSERT_FALSE(picture.isEmpty());
    CProgramRunner runner(
        QStringLiteral("kavrin-painting-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("ui.txt"));
    const SProgramRun r =
        runner.run({picture}, dir.path(), {QStringLiteral("KAVRIN_UI_DUMP=") + dump, kOffscreen}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    for (const QString &line : QString::fromLocal8Bit(r.err).split(QLatin1Char('\n')))
        EXPECT_FALSE(PaintComplaints::isComplaint(line)) << line.toStdString();
}
