// Small preset set files in a temporary folder for the tool window's set tests, and the file
// dialog driven as a user would drive it.
#pragma once

#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/tone/tone_manager.h"
#include "support/preset_fixtures.h"
#include "ui/graphics/colour32.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

struct PresetSetFiles
{
    // Three tones "p0" .. "p2".
    QString tones()
    {
        CToneMngr m;
        fillPatterns(m, 3);
        return saved(m, QStringLiteral("tones.qts"));
    }
    // Three gradients "g0" .. "g2".
    QString gradients()
    {
        CGradMngr m;
        fillGradients(m, 3);
        return saved(m, QStringLiteral("grads.qgs"));
    }
    // Three swatches, red, green and blue.
    QString swatches()
    {
        TSwatchMngr m;
        for (TColor32 c : {makeColor32(0, 0, 255, 255), makeColor32(0, 255, 0, 255),
                           makeColor32(255, 0, 0, 255)})
            m.InsertItem(-1, c);
        const QString path = dir.filePath(QStringLiteral("swatches.qpl"));
        return m.Save(path) ? path : QString();
    }
    template <class M> QString saved(M &m, const QString &name)
    {
        const QString path = dir.filePath(name);
        return m.save(path) ? path : QString();
    }
    QString missing() const { return dir.filePath(QStringLiteral("none.qts")); }

    QTemporaryDir dir;
};

// Runs drive on the file dialog the next call opens and counts it; a dialog drive leaves open is
// cancelled, so that the call always returns.
inline void whenFileDialogOpens(std::function<void(QFileDialog &)> drive, int &opened)
{
    QTimer::singleShot(0, [drive, &opened] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        ++opened;
        drive(*d);
        if (d->isVisible())
            d->reject();
    });
}

// Chooses path in the dialog as a user does.
inline void chooseFile(QFileDialog &d, const QString &path)
{
    d.selectFile(path);
    static_cast<QDialog &>(d).accept();
}
