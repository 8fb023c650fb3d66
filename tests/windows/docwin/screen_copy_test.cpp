#include "windows/docwin/screen_copy.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage pattern(QSize size, QImage::Format format, uint32_t seed)
{
    QImage img(size, format);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y,
                         0xFF000000u | ((uint32_t(x) * 2654435761u + uint32_t(y) * 40503u + seed) &
                                        0xFFFFFFu));
    return img;
}

// The region of several rectangles, some reaching past the source's or the target's edges.
QRegion region()
{
    return QRegion(5, 4, 30, 20) + QRegion(50, 10, 25, 40) + QRegion(-6, 40, 20, 30) +
           QRegion(70, 55, 40, 30);
}

// On a target of the screen's formats the copy and the fill give the pixels of a painter clipped
// to the region, rectangles cut where source or target ends; elsewhere they answer false and
// leave the target untouched.
TEST(ScreenCopy, GivesThePaintersPixelsOrWritesNothing)
{
    struct Case
    {
        const char *name;
        QImage::Format format;
        qreal ratio;
        bool shared;
        bool written;
    };
    const Case cases[] = {
        {"32-bit RGB", QImage::Format_RGB32, 1, false, true},
        {"premultiplied ARGB", QImage::Format_ARGB32_Premultiplied, 1, false, true},
        {"24-bit RGB", QImage::Format_RGB888, 1, false, false},
        {"16-bit RGB", QImage::Format_RGB16, 1, false, false},
        {"twice the pixels", QImage::Format_ARGB32_Premultiplied, 2, false, true},
        {"three times the pixels", QImage::Format_RGB32, 3, false, true},
        {"one and a half times the pixels", QImage::Format_RGB32, 1.5, false, false},
        {"pixels shared", QImage::Format_RGB32, 1, true, false},
    };
    const QImage source = pattern({90, 75}, QImage::Format_RGB32, 7);
    const QPoint offset(12, -3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage start = pattern({100, 80}, c.format, 99);
        for (const bool fill : {false, true}) {
            SCOPED_TRACE(fill ? "fill" : "copy");
            QImage target = start.copy();
            target.setDevicePixelRatio(c.ratio);
            // Held, a copy shares the target's pixels.
            const QImage other = c.shared ? target : QImage();
            const bool done = fill
                                  ? fillRegionOnto(target, offset, region(), qRgb(0xCC, 0xCC, 0xCC))
                                  : copyRegionOnto(target, offset, region(), source);
            EXPECT_EQ(done, c.written);
            if (!c.written) {
                EXPECT_EQ(target, start);
                continue;
            }
            QImage expected = start.copy();
            expected.setDevicePixelRatio(c.ratio);
            {
                QPainter p(&expected);
                p.setClipRegion(region().translated(offset));
                if (fill)
                    p.fillRect(expected.rect(), QColor(0xCC, 0xCC, 0xCC));
                else
                    p.drawImage(offset, source);
            }
            EXPECT_EQ(target, expected);
        }
    }
}

} // namespace
