// The live == replay check of documents made in the real main window: a stroke through the
// window's own input, the events exported and replayed in the replay tool from the document's
// own creation, the pictures compared, after the stroke was undone and redone. Each way of
// making a document adds its case with this fixture (TEST_F(DocumentsByTypeLiveReplay, ...)).
#pragma once

#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/paper/layer_data.h"
#include "document/view/outside_picture.h"
#include "document/view/view_geometry.h"
#include "documents_fixture.h"
#include "windows/docwin/input_script.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <cstdint>
#include <vector>

struct DocumentsByTypeLiveReplay : DocumentsFixture
{
    // Undo as a stored profile has it (the bare profile keeps none).
    DocumentsByTypeLiveReplay() { prof().undoMax = 100; }

    // The pixels of every layer (the composed picture is left out: dithered layers compose with
    // a random state that every recomposition moves on).
    static std::vector<std::vector<uint32_t>> layersOf(const TDrawWindow &w)
    {
        std::vector<std::vector<uint32_t>> out;
        for (int32_t i = 0; i < w.paper->getLayerCount(); ++i) {
            const CBlockVMTC &l = *w.paper->getLayerData(i)->imageTC;
            std::vector<uint32_t> &pixels = out.emplace_back();
            for (int32_t y = 0; y < l.height(); ++y)
                for (int32_t x = 0; x < l.width(); ++x)
                    pixels.push_back(uint32_t(l.getColor(x, y)));
        }
        return out;
    }

    // A stroke across the canvas through the window's own input, from canvas point a to b.
    void stroke(TDrawWindow &w, sFPos a, sFPos b)
    {
        m_beforeStroke = layersOf(w);
        QString script;
        for (int i = 0; i <= 8; ++i) {
            const sFPos c{a.x + (b.x - a.x) * float(i) / 8, a.y + (b.y - a.y) * float(i) / 8};
            const sFPos v = convToViewPos(*w.paper, c);
            const int x = int(std::lrint(v.x)), y = int(std::lrint(v.y));
            script += i == 0   ? QStringLiteral("press L %1 %2\n").arg(x).arg(y)
                      : i == 8 ? QStringLiteral("release L %1 %2\n").arg(x).arg(y)
                               : QStringLiteral("move %1 %2\n").arg(x).arg(y);
        }
        std::vector<SInputStep> steps;
        QString error;
        ASSERT_TRUE(parseInputScript(script, steps, error)) << error.toStdString();
        for (const SInputStep &s : steps)
            ASSERT_TRUE(applyInputStep(w, s)) << "line " << s.line;
        ASSERT_FALSE(w.isStrokingNow());
    }

    // Undoes the stroke, which gives the document as it was made, and redoes it; then exports w's
    // events (the undo and redo with them), replays them in the tool and compares the pictures.
    void expectReplaysToTheSamePixels(TDrawWindow &w, const QString &name)
    {
        const auto drawn = layersOf(w);
        ASSERT_NE(drawn, m_beforeStroke);
        ASSERT_TRUE(w.Undo());
        EXPECT_TRUE(layersOf(w) == m_beforeStroke) << "undo did not give the new document back";
        ASSERT_TRUE(w.Redo());
        EXPECT_TRUE(layersOf(w) == drawn) << "redo did not give the stroke back";
        replaysToTheSamePixels(w, name);
    }

    void replaysToTheSamePixels(TDrawWindow &w, const QString &name)
    {
        const QString tool = QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-replay");
        ASSERT_TRUE(QFileInfo::exists(tool)) << "the replay tool is not built";
        const QString events = file(name + QStringLiteral(".qe5"));
        const QString replayed = file(name + QStringLiteral("-replayed.png"));
        ASSERT_TRUE(exportEventFile(events, *w.paper, true, -1, -1, true));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(tool, {events, QStringLiteral("-o"), replayed});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        TMTC live;
        ASSERT_TRUE(composeOutsidePicture(*w.paper, live));
        const QImage a = live.imageView().convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(replayed).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << "the replay differs from the live document";
        // The stroke is there.
        int dark = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                dark += qGray(a.pixel(x, y)) < 100;
        EXPECT_GT(dark, 20);
    }

    std::vector<std::vector<uint32_t>> m_beforeStroke;
};

