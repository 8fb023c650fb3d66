#include "docwin_fixture.h"
#include "three_layers.h"

#include "support/allocation_failure.h"
#include "support/captured_messages.h"
#include "support/paint_counter.h"
#include "windows/docwin/draw_window_widget.h"

#include <QBackingStore>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>
#include <QWheelEvent>

#include <cstring>
#include <new>

#include <vector>

namespace {

struct DocWindowWidget : DocWinFixture
{
    DocWindowWidget()
    {
        area.resize(1000, 800);
        area.show();
    }
    CDrawWindowWidget *open(sSize canvas = {600, 400})
    {
        auto w = makeWindow(canvas, 3, {100, 100});
        paintThreeLayers(*w->paper);
        w->changeZoom(1, 1, false);
        CDrawWindowWidget *widget = CDrawWindowWidget::openIn(area, std::move(w));
        area.setActiveSubWindow(widget->subWindow());
        QCoreApplication::processEvents();
        return widget;
    }
    // Pixels of the grab and the surface that differ.
    static int32_t differences(CDrawWindowWidget &widget)
    {
        const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage surface = widget.surfaceImage();
        if (shown.size() != surface.size())
            return -1;
        int32_t n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint p(x, y);
                // The scroll bars and the grip are children over the surface.
                bool covered = false;
                for (QWidget *c : {static_cast<QWidget *>(widget.horizontalBar()),
                                   static_cast<QWidget *>(widget.verticalBar()),
                                   static_cast<QWidget *>(widget.sizeGrip())})
                    covered |= c->isVisible() && c->geometry().contains(p);
                n += !covered && (shown.pixel(p) & 0xFFFFFF) != (surface.pixel(p) & 0xFFFFFF);
            }
        return n;
    }
    QMdiArea area;
};

TEST_F(DocWindowWidget, ResizeRebuildsBothImagesAndMinimisedKeepsThem)
{
    CDrawWindowWidget *widget = open();
    widget->subWindow()->resize(500, 400);
    QCoreApplication::processEvents();
    TDrawWindow &w = widget->window();
    EXPECT_EQ(w.clnSize, (sSize{widget->width(), widget->height()}));
    EXPECT_EQ(w.dwBuffer.width(), widget->width());
    EXPECT_EQ(w.viewSurface()->height(), widget->height());
    const sSize kept = w.clnSize;
    widget->subWindow()->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.clnSize, kept);
    EXPECT_EQ(w.dwBuffer.width(), kept.x);
    EXPECT_EQ(w.viewSurface()->width(), kept.x);
}

TEST_F(DocWindowWidget, TheScreenShowsTheSurface)
{
    prof().showScrollBar = true;
    CDrawWindowWidget *widget = open();
    widget->subWindow()->resize(420, 330);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->horizontalBar()->isVisible());
    EXPECT_TRUE(widget->sizeGrip()->isVisible());
    EXPECT_EQ(differences(*widget), 0);
}

// The pixels the window's backing store holds (the offscreen platform keeps them in an image).
QImage *backingImage(QWidget &widget)
{
    QBackingStore *store = widget.window()->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage *>(device)
                                                           : nullptr;
}

// Arms the failure of the nth allocation around each paint of the widget it filters, the rest of
// Qt's painting machinery left out, and catches a shortage as the event dispatch does.
struct CArmedPaint : QObject
{
    int64_t n = 0;
    allocation_failure::eFailMode mode = allocation_failure::eFailMode::once;
    allocation_failure::SArmedRun seen;
    bool thrown = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        thrown = false;
        allocation_failure::arm(n, mode);
        try {
            watched->event(event);
        } catch (const std::bad_alloc &) {
            thrown = true;
        }
        seen = allocation_failure::disarm();
        m_inside = false;
        return true;
    }

  private:
    bool m_inside = false;
};

// A stroke's update and the ants', or two exposes, come as one paint of several rectangles, each
// tall enough that Qt would spread copying it over its painting threads. Memory running short at
// any allocation of that paint (once, or from then on) neither ends the program nor hangs it, and
// leaves each rectangle on the screen showing the surface or as it was; with nothing failing the
// screen holds the pixels a painter clipped to the region copies, and nothing outside it changes.
TEST_F(DocWindowWidget, AShortageWhilePaintingSeveralRectanglesLeavesEachWholeOrAsItWas)
{
    CDrawWindowWidget *widget = open({900, 700});
    widget->subWindow()->resize(760, 620);
    QCoreApplication::processEvents();
    ASSERT_GE(widget->width(), 560);
    ASSERT_GE(widget->height(), 480);
    // Asked again after each paint: on a finer screen the image over the window's pixels is made
    // anew for each.
    QImage *screen = backingImage(*widget);
    ASSERT_TRUE(screen);
    const QPoint at = widget->mapTo(static_cast<QWidget *>(widget)->window(), QPoint(0, 0));
    const std::vector<QRect> rects = {{10, 10, 200, 300}, {260, 40, 150, 250}, {20, 330, 520, 130}};
    QRegion region;
    for (const QRect &r : rects)
        region += r;
    ASSERT_GE(region.rectCount(), 3);
    // The surface changed under the screen, as a step changes it before showing its parts.
    TMTC &surface = *widget->window().viewSurface();
    for (int32_t y = 0; y < surface.height(); ++y)
        for (int32_t x = 0; x < surface.width(); ++x)
            surface.seek32(x, y)->all ^= 0x00FF00FFu ^ uint32_t(x * 7 + y * 13);
    const QImage before = screen->copy();
    QImage expected = before.copy();
    {
        QPainter p(&expected);
        p.setClipRegion(region.translated(at));
        p.drawImage(QRect(at, widget->size()), widget->surfaceImage(), widget->rect());
    }
    ASSERT_NE(expected, before);
    // Whether the screen's pixels of r (in the widget, a point being scale pixels each way) are
    // those of source.
    const int scale = int(screen->devicePixelRatio());
    const auto shows = [&](const QImage &source, const QRect &r) {
        screen = backingImage(*widget);
        const QRect pixels((r.x() + at.x()) * scale, (r.y() + at.y()) * scale, r.width() * scale,
                           r.height() * scale);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (screen->pixel(x, y) != source.pixel(x, y))
                    return false;
        return true;
    };
    // Memory fails inside the window's paint only: Qt's own work around it (the repaint request,
    // the flush) does not survive a failed allocation, and the program's last net is the event
    // dispatch around the paint, as here.
    CArmedPaint armed;
    widget->installEventFilter(&armed);
    widget->repaint(region);
    const int64_t allocations = armed.seen.allocations;
    EXPECT_FALSE(armed.thrown);
    EXPECT_TRUE(shows(expected, widget->rect()));
    for (const auto mode :
         {allocation_failure::eFailMode::once, allocation_failure::eFailMode::fromThenOn}) {
        const char *how = mode == allocation_failure::eFailMode::once ? "" : " and on";
        for (int64_t n = 1; n <= allocations + 2; ++n) {
            screen = backingImage(*widget);
            for (int y = 0; y < before.height(); ++y)
                std::memcpy(screen->scanLine(y), before.constScanLine(y),
                            size_t(before.width()) * 4);
            armed.n = n;
            armed.mode = mode;
            widget->repaint(region);
            for (const QRect &r : region)
                EXPECT_TRUE(shows(expected, r) || shows(before, r))
                    << "allocation " << n << how << " of " << allocations << ", rectangle "
                    << r.x() << "," << r.y();
            QRegion outside(widget->rect());
            outside -= region;
            for (const QRect &r : outside)
                EXPECT_TRUE(shows(before, r)) << "allocation " << n << how << " of " << allocations;
        }
    }
}

// A document window shows the program's own icon in its title bar, never the toolkit's.
TEST_F(DocWindowWidget, TheWindowCarriesTheProgramsIcon)
{
    CDrawWindowWidget *widget = open({60, 40});
    const QIcon icon = widget->subWindow()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32}) {
        const QImage picture = icon.pixmap(size, size).toImage();
        EXPECT_EQ(picture.size(), QSize(size, size)) << size;
        EXPECT_NE(picture.pixel(size / 2, size / 2), picture.pixel(0, 0)) << size;
    }
}

// The view draws no focus frame: a menu taking the focus and giving it back (every command from
// the menu bar) painted the whole view twice.
TEST_F(DocWindowWidget, TheFocusGoingAndComingPaintsNothing)
{
    CDrawWindowWidget *widget = open();
    QCoreApplication::processEvents();
    CPaintCounter counter(widget);
    for (const QEvent::Type type : {QEvent::FocusOut, QEvent::FocusIn}) {
        QFocusEvent focus(type, Qt::PopupFocusReason);
        QApplication::sendEvent(widget, &focus);
        QCoreApplication::processEvents();
        EXPECT_EQ(widget->window().m_hasFocus, type == QEvent::FocusIn);
    }
    EXPECT_EQ(counter.paints, 0);
    // A change of the view still paints.
    widget->window().invalidate(false);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

TEST_F(DocWindowWidget, BarDragScrollsAndPaintsAtOnce)
{
    prof().showScrollBar = true;
    CDrawWindowWidget *widget = open();
    widget->subWindow()->resize(420, 330);
    QCoreApplication::processEvents();
    TDrawWindow &w = widget->window();
    QScrollBar *bar = widget->horizontalBar();
    EXPECT_EQ(bar->maximum(), w.ScrollBar1.Max - w.ScrollBar1.PageSize);
    const QImage before = widget->surfaceImage().copy();
    const int32_t from = bar->value();
    bar->setSliderPosition(from + 60);
    EXPECT_EQ(w.ScrollBar1.Position, from + 60);
    const QImage after = widget->surfaceImage().copy();
    EXPECT_NE(before, after);
    // Without waiting for a paint event, the content moved left by 60 pixels.
    EXPECT_EQ(after.pixel(100, 150), before.pixel(160, 150));
    EXPECT_EQ(differences(*widget), 0);
}

TEST_F(DocWindowWidget, WheelZooms)
{
    CDrawWindowWidget *widget = open();
    const QPoint at(50, 50);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
    EXPECT_GT(widget->window().paper->GetZoomScale(), 1.0f);
}

TEST_F(DocWindowWidget, CloseBoxAsks)
{
    CapturedMessages boxes;
    boxes.answer = kavrin::mrCancel;
    CDrawWindowWidget *widget = open();
    widget->window().paper->m_filename = QStringLiteral("b.qzi");
    widget->window().setModified(true);
    QPointer<QMdiSubWindow> sub = widget->subWindow();
    sub->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sub);
    EXPECT_EQ(boxes.questions.size(), 1);
    boxes.answer = kavrin::mrNo;
    sub->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sub);
}

TEST_F(DocWindowWidget, KeyOnlyStateKeepsTheWindowAsItIs)
{
    CDrawWindowWidget *widget = open();
    QPointer<QMdiSubWindow> sub = widget->subWindow();
    widget->window().drawState.set(BDrawStateBit::stKeyOnly);
    QMenu *menu = sub->systemMenu();
    ASSERT_TRUE(menu);
    for (QAction *a : menu->actions())
        EXPECT_NE(a->text().remove(QLatin1Char('&')), QStringLiteral("Size"));
    emit menu->aboutToShow();
    for (QAction *a : menu->actions())
        a->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_FALSE(gAppProfile->childWinMax);
    sub->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isVisible());

    widget->window().drawState.clear(BDrawStateBit::stKeyOnly);
    emit menu->aboutToShow();
    sub->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(gAppProfile->childWinMax);
    sub->showNormal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(gAppProfile->childWinMax);
}

TEST_F(DocWindowWidget, LeavingClearsTheInformationAndTheOutline)
{
    CDrawWindowWidget *widget = open();
    widget->window().DrawBrushGhost(40, 40, false);
    tool().calls.clear();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
    EXPECT_FALSE(widget->window().FGhostVis);
    EXPECT_EQ(tool().calls, std::vector<std::string>{"clearInformationView"});
}

// ---- view pictures

struct GoldenCase
{
    const char *name;
    int32_t num, den;
    float deg;
    bool mirrored;
};

TEST_F(DocWindowWidget, ViewGoldens)
{
    const std::vector<GoldenCase> cases = {
        {"view_1x1", 1, 1, 0, false},
        {"view_1x2", 1, 2, 0, false},
        {"view_2x1_rot30", 2, 1, 30, false},
        {"view_1x1_mirrored", 1, 1, 0, true},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow({96, 64}, 3, {160, 120});
        paintThreeLayers(*w->paper);
        w->changeZoom(c.num, c.den, false);
        if (c.deg != 0)
            w->dispatchRotate(c.deg, true);
        if (c.mirrored)
            w->dispatchReverse(true);
        w->updateViewNow(true, nullptr);
        const TMTC &s = *w->viewSurface();
        const QImage actual =
            QImage(reinterpret_cast<const uchar *>(s.seek32(0, 0)), s.width(), s.height(),
                   s.width() * 4, QImage::Format_RGB32)
                .copy();
        const QString path = QStringLiteral(KAVRIN_TEST_DATA "/windows/%1.png").arg(c.name);
        const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
        if (expected != actual) {
            actual.save(QStringLiteral("%1_actual.png").arg(c.name));
            ADD_FAILURE() << "differs from " << path.toStdString() << "; wrote " << c.name
                          << "_actual.png";
        }
    }
}

} // namespace
