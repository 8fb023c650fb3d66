// The real main window under the offscreen platform with its action list, tool window and
// document windows over white canvases that record their events, for the tests of the action
// families: actions are updated and run by name as the menu and the keys run them, and what a
// document recorded can be replayed into a fresh window and compared with it.
#pragma once

#include "app/actions/action_list.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/paper/document_init.h"
#include "document/paper/flow_image.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/composition.h"
#include "filters/commands/filter_replay_rows.h"
#include "filters/commands/last_filter.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/dialogs/dialog_modules.h"
#include "filters/dialogs/effect_dialog_modules.h"
#include "platform/desktop/keys.h"
#include "support/window_live_replay.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace family_actions {

// Answers every modal dialog that opens while it lives: drive (when given) sets its fields, then
// it is accepted (or rejected with accept false), as a user would. runs counts the dialogs.
class DialogAnswerer
{
  public:
    explicit DialogAnswerer(bool accept = true, std::function<void(QDialog &)> drive = {})
        : m_accept(accept), m_drive(std::move(drive))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(5);
    }
    int runs = 0;
    QStringList titles;

  private:
    void answer()
    {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d == m_last)
            return;
        m_last = d;
        ++runs;
        titles << d->windowTitle();
        if (m_drive)
            m_drive(*d);
        if (m_accept)
            d->accept();
        else
            d->reject();
    }
    bool m_accept;
    std::function<void(QDialog &)> m_drive;
    QTimer m_timer;
    QPointer<QDialog> m_last;
};

struct FamilyActionsFixture : ::testing::Test
{
    FamilyActionsFixture()
    {
        initialiseAppProfile();
        initialiseKeyState();
        initialiseDocument();
        initialiseEventReplay();
        initialiseFilters();
        initialiseFilterDialogs();
        initialiseEffectDialogs();
        installFilterReplayEntries();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
        clearLastFilter();
        // The depth of undo the preferences start with.
        gAppProfile->undoMax = 100;
        form = std::make_unique<TMainForm>();
        form->createActions();
        form->initOnFirstActivate();
    }
    ~FamilyActionsFixture() override
    {
        form.reset();
        clearLastFilter();
        resetKeyState();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }

    // A deterministic pattern with some half-transparent pixels, so that every filter and every
    // mask made from the layer has something to work on.
    static void paintPattern(TPaper &paper, int32_t idx)
    {
        CBlockVMTC &img = *paper.getLayerData(idx)->imageTC;
        uint32_t s = 0x9E3779B9u * uint32_t(idx + 1);
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x) {
                s = s * 1664525u + 1013904223u;
                const uint32_t a = (x + y) % 7 == 0 ? 0x80u : 0xFFu;
                img.setPixel(x, y, (s >> 8 & 0x00FFFFFFu) | a << 24);
            }
    }

    // The start every document of these tests has, the live one and its replays alike: a white
    // canvas whose layers hold the pattern, painted at level 5.
    static bool plainDocument(TDrawWindow &w, sSize canvas, int32_t layers)
    {
        if (!setupHeadlessPaper(*w.paper, canvas, 0xFFFFFF, layers) || !startPaintModeQZ5(*w.paper))
            return false;
        for (int32_t i = 0; i < layers; ++i)
            paintPattern(*w.paper, i);
        w.paper->setFlow(*w.flowImage, w.paper->ActiveLayer(), true);
        UpdateVRAM(*w.paper, true, true);
        return true;
    }

    // A new document window of the frame, made active, that records what is done to it.
    TDrawWindow *document(sSize canvas = {64, 48}, int32_t layers = 1)
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        EXPECT_TRUE(w);
        if (!w)
            return nullptr;
        EXPECT_TRUE(plainDocument(*w, canvas, layers));
        CEventMngr &ev = w->paper->eventMngr();
        EXPECT_TRUE(ev.startRecording(appMainStroke(), appMainToneMngrFor(w->paper.get()), 64, 64));
        EXPECT_TRUE(dispatchUndoCount(*w->paper));
        m_canvas = canvas;
        m_layers = layers;
        return w;
    }

    // Shows the main window with its frame's client area exactly client (documents are sized and
    // arranged in it).
    bool showFrame(QSize client)
    {
        form->show();
        QWidget *viewport = form->mdiArea().viewport();
        for (int i = 0; i < 4 && viewport->size() != client; ++i) {
            form->resize(form->size() + client - viewport->size());
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(viewport->size(), client);
        return viewport->size() == client;
    }

    TMainAction *action(const char *name)
    {
        TMainAction *a = form->findAction(QString::fromLatin1(name));
        if (!a)
            ADD_FAILURE() << "no action " << name;
        return a;
    }
    // The action's update, as a menu shows it; whether it is enabled.
    bool enabled(const char *name)
    {
        TMainAction *a = action(name);
        return a && a->Update(*form);
    }
    bool checked(const char *name)
    {
        TMainAction *a = action(name);
        return a && (a->Update(*form), a->isChecked());
    }
    // The action's Execute (its update first); whether it ran.
    bool run(const char *name)
    {
        TMainAction *a = action(name);
        return a && a->Execute(*form);
    }

    // What live recorded, replayed into a fresh window of the same start from memory and,
    // through an exported event file, into another, must give the same document each time;
    // empty when it does.
    std::string replayDifference(TDrawWindow &live)
    {
        using namespace window_live_replay;
        CEventMngr &ev = live.paper->eventMngr();
        const std::vector<uint8_t> bytes = recordedBytes(ev, ev.topEventPos);
        const sSize canvas = m_canvas;
        const int32_t layers = m_layers;
        const WindowSetup setup = [canvas, layers](TDrawWindow &w, uint32_t) {
            return plainDocument(w, canvas, layers);
        };
        std::unique_ptr<TDrawWindow> replayed = makeWindow(setup, 1);
        std::unique_ptr<TDrawWindow> loaded = makeWindow(setup, 1);
        if (!replayed || !loaded)
            return "no replay window";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("live.qe5"));
        if (!exportEventFile(path, *live.paper, true, -1, -1, true))
            return "the recording could not be exported";
        CEventMngr &evB = replayed->paper->eventMngr();
        if (!evB.restart() || evB.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            return "the recording could not be loaded";
        evB.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
        const bool played = playInto(*replayed, false);
        const bool loadedOk = loadEventFile(path, *loaded->paper) == 0;
        const bool playedFile = loadedOk && playInto(*loaded, true);
        // The tool window shows the frame's document again.
        headlessMainForm().active = nullptr;
        setCurrentDrawWindow(form->AC());
        form->toolForm().setWindow(form->AC());
        if (!played || !playedFile)
            return played ? "the exported file did not replay" : "the replay failed";
        if (evB.playEventCnt != ev.eventCnt)
            return "replayed " + std::to_string(evB.playEventCnt) + " of " +
                   std::to_string(ev.eventCnt) + " events";
        const std::string d = documentDifference(live, *replayed);
        return d.empty() ? documentDifference(live, *loaded) : "from memory: " + d;
    }

    // Undoing everything live recorded must give its start back, and redoing it all the
    // document it had; empty when both hold.
    std::string undoRedoDifference(TDrawWindow &live)
    {
        using namespace window_live_replay;
        const sSize canvas = m_canvas;
        const int32_t layers = m_layers;
        std::unique_ptr<TDrawWindow> fresh = makeWindow(
            [canvas, layers](TDrawWindow &w, uint32_t) { return plainDocument(w, canvas, layers); },
            1);
        std::unique_ptr<TDrawWindow> done = makeWindow(
            [canvas, layers](TDrawWindow &w, uint32_t) { return plainDocument(w, canvas, layers); },
            1);
        if (!fresh || !done)
            return "no window to compare with";
        // Made current once, as every window the comparison looks at was.
        makeCurrent(*fresh);
        // The document as the actions left it, kept by replaying its recording.
        CEventMngr &ev = live.paper->eventMngr();
        const std::vector<uint8_t> bytes = recordedBytes(ev, ev.topEventPos);
        CEventMngr &evD = done->paper->eventMngr();
        if (!evD.restart() || evD.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            return "the recording could not be loaded";
        evD.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
        const bool played = playInto(*done, false);
        headlessMainForm().active = nullptr;
        setCurrentDrawWindow(form->AC());
        form->toolForm().setWindow(form->AC());
        if (!played)
            return "the replay failed";
        int undone = 0;
        while (live.canUndo() && live.Undo())
            ++undone;
        if (undone == 0)
            return "nothing to undo";
        std::string d = documentDifference(*fresh, live);
        if (!d.empty())
            return "after undo: " + d;
        int redone = 0;
        while (live.canRedo() && live.Redo())
            ++redone;
        if (redone != undone)
            return "undid " + std::to_string(undone) + ", redid " + std::to_string(redone);
        d = documentDifference(*done, live);
        return d.empty() ? d : "after redo: " + d;
    }

    uint32_t eventCount(TDrawWindow &w) { return w.paper->eventMngr().eventCnt; }

    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;

  private:
    sSize m_canvas{64, 48};
    int32_t m_layers = 1;
};

} // namespace family_actions
