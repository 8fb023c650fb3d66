// The Image and Layer menus' actions on real documents of the main window: when the document lets
// them run, what each does to its layers, what the merges record, that a command which changed
// the document leaves it modified, and that what they record replays and undoes into the same
// document.
#include "app/actions/family_actions_fixture.h"

#include "app/dialogs/image_size_dialog.h"
#include "app/dialogs/layer_dialogs.h"
#include "app/dialogs/resolution_dialog.h"
#include "app/dialogs/scripted_dialog.h"
#include "core/mask/mask_manager.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_packets.h"
#include "document/paper/layer_manager.h"
#include "document/selection/selection_ops.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"
#include "ui/fields/edit_boxes.h"

#include <optional>

namespace {

using family_actions::DialogAnswerer;
using family_actions::FamilyActionsFixture;

// Every action of the two menus and the four link actions.
// clang-format off
constexpr const char *kImageLayerActions[] = {
    "ActImgSize",     "ActImgTrim",    "ActImgReso",      "ActImgCanvasCol",
    "ActImgFlipH",    "ActImgFlipV",   "ActImgRot90",     "ActImgRot270",
    "ActImgRot180",   "ActImgInvert",  "ActLyrNew",       "ActLyrDup",
    "ActLyrDel",      "ActLyrSelDup",  "ActLyrSelNew",    "ActLyrClipUnder",
    "ActLyrReleaseClipGroup",          "ActLyrMergeClipGroup",
    "ActLyrClearA",   "ActLyrFillA",   "ActLyrInvertA",   "ActLyrSel2A",
    "ActLyrProtectA", "ActLyrMergeD",  "ActLyrMergeV2",   "ActLyrMergeV",
    "actLyrFlipLR",   "actLyrFlipTB",  "ActLyrRot90",     "ActLyrRot270",
    "actLyrRot180",   "ActLyrRot",     "ActLyrScale",     "ActLyrTrans",
    "ActViewCurLyr",  "ActViewAllLyr", "ActViewNoLyr",    "ActViewFlipLyr",
    "ActLyrTrimOut",  "ActLyrOpt",     "ActLyrGroupI",    "ActLyrGroupO",
    "ActLyrMergeG",   "ActLyrGroupDel"};
// clang-format on

struct ImageLayerActions : FamilyActionsFixture
{
    // The body of the last command packet {group, code} w recorded, read as an index record.
    std::optional<SEvIdxData> lastCommand(TDrawWindow &w, uint8_t group, uint8_t code)
    {
        // Walks all the packets recorded at the top event position and lets each match overwrite
        // the one before, so the last packet of that group and code wins. A command that records
        // several packets can therefore still be picked apart by its pair.
        const CEventMngr &ev = w.paper->eventMngr();
        const std::vector<uint8_t> bytes = window_live_replay::recordedBytes(ev, ev.topEventPos);
        std::optional<SEvIdxData> found;
        walkEventBytes(bytes, [&](const SEventPacketInfo &p) {
            if (p.hdr.group == group && p.hdr.code == code) {
                SEvIdxData d;
                // The record is read from two bytes past the packet's start, for bodyLen bytes. A
                // body that does not read as an index record leaves the earlier match in place.
                if (readEventRecord(std::span(bytes).subspan(p.pos + 2, p.bodyLen), d))
                    found = d;
            }
            return true;
        });
        // Empty when no packet matched, so callers assert on the optional before they dereference
        // it.
        return found;
    }

    static void makeActive(TDrawWindow &w, int32_t idx)
    {
        // A fatal assertion returns from this helper alone. The calling test is marked failed but
        // goes on with whatever layer was active before.
        ASSERT_TRUE(EventLayerActive(*w.paper, w.flowImage.get(), idx));
    }

    // Does not check idx: the caller must pass the index of an existing layer.
    static bool visible(TDrawWindow &w, int32_t idx) { return w.paper->getLayerData(idx)->visible; }

    // Makes the head of the first link group active; false when there is none.
    static bool activateGroupHead(TDrawWindow &w)
    {
        // Looks from index 0 upwards and takes the first layer whose group count is above 1. The
        // count includes the head itself, so a layer on its own does not qualify.
        for (int32_t i = 0; i < w.paper->getLayerCount(); ++i)
            if (getLayerGroupCount(*w.paper, i) > 1)
                return EventLayerActive(*w.paper, w.flowImage.get(), i);
        return false;
    }
};

// Adds nothing to its base. TEST_F names the suite after the fixture class, so the empty struct
// gives the replay tests a suite name that can be filtered on its own; the undo and redo struct
// does the same.
struct ImageLayerActionsLiveReplay : ImageLayerActions
{
};
struct ImageLayerActionsUndoRedo : ImageLayerActions
{
};

// The active mask's selection in paper coordinates.
sRect selectionRect(const TPaper &p)
{
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On failure the caller still receives r, which is why the crop tests assert
    // on its edges before relying on it.
    sRect r;
    EXPECT_TRUE(p.getActiveMaskData()->getMaskEnbRect(r));
    return r;
}

} // namespace

TEST_F(ImageLayerActions, WithoutDocumentNothingIsEnabledAndNothingRuns)
{
    // Both halves matter: an action must report itself disabled, and running it by name anyway
    // must be turned down as well.
    for (const char *name : kImageLayerActions) {
        EXPECT_FALSE(enabled(name)) << name;
        EXPECT_FALSE(run(name)) << name;
    }
    // The clipping action keeps the caption it was designed with until a layer can be clipped.
    EXPECT_EQ(action("ActLyrClipUnder")->baseCaption(),
              QStringLiteral("下のレイヤーでクリッピング(&C)"));
    EXPECT_EQ(action("ActImgCanvasCol")->baseCaption(), QStringLiteral("画像背景色(&B)"));
}

TEST_F(ImageLayerActions, CropOutsideThePaperDoesNothing)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    ASSERT_TRUE(run("ActSelAll"));
    // The whole selection moved past the left edge: the mask still holds it, so the action
    // shows, but there is nothing of the paper to keep.
    ASSERT_TRUE(eventMoveActiveMask(p, {-60, 0}, true));
    // A selection 40 wide moved by -60 has its right edge at 40 - 60 = -20. The assertion makes
    // sure that no column of the paper is left under it before the crop is tried.
    const sRect r = selectionRect(p);
    ASSERT_LE(r.x1, 0);
    // Cleared after the setup, so that a set flag at the end can come from the crop and not from
    // the selection steps.
    w->setModifiedFlag(false);
    const uint32_t before = eventCount(*w);
    // The run itself succeeds, as the action is enabled. That nothing happened is shown by the
    // unchanged size, event count and modified flag instead.
    ASSERT_TRUE(run("ActImgTrim"));
    EXPECT_EQ(p.m_paperSize, (sSize{40, 30}));
    EXPECT_EQ(eventCount(*w), before);
    EXPECT_FALSE(w->isModified());
}

TEST_F(ImageLayerActions, CropCutsToTheSelectionWithinThePaper)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    ASSERT_TRUE(run("ActSelAll"));
    // Part of the selection lies beyond the lower right corner.
    ASSERT_TRUE(eventMoveActiveMask(p, {10, 6}, true));
    // The rectangle is read back instead of being worked out from the move. The assertions after
    // it make sure the selection really crosses the lower right corner and starts inside the
    // paper, or the test would not exercise clipping.
    const sRect r = selectionRect(p);
    ASSERT_GT(r.x1, 40);
    ASSERT_GT(r.y1, 30);
    const sPos origin = r.p0();
    ASSERT_GT(origin.x, 0);
    ASSERT_GT(origin.y, 0);
    const CLayerData &ld = *p.getLayerData(1);
    // Layer pixels are addressed as paper position plus viewPos, hence the sum. The colour is kept
    // by value, as the crop changes the layer it was read from.
    const uint32_t corner = ld.imageTC->getColor(origin.x + ld.viewPos.x, origin.y + ld.viewPos.y);
    w->setModifiedFlag(false);
    ASSERT_TRUE(run("ActImgTrim"));
    // The part beyond the paper is dropped. With the selection starting at (10, 6), the new paper
    // is 40 - 10 = 30 wide and 30 - 6 = 24 high.
    EXPECT_EQ(p.m_paperSize, (sSize{40 - origin.x, 30 - origin.y}));
    // Looked up anew, so the check does not depend on the reference taken before the crop still
    // being valid.
    const CLayerData &after = *p.getLayerData(1);
    EXPECT_EQ(after.imageTC->getColor(after.viewPos.x, after.viewPos.y), corner)
        << "the selection's corner is the new paper's origin";
    EXPECT_TRUE(w->isModified());
}

TEST_F(ImageLayerActions, ShowingAndHidingLayers)
{
    TDrawWindow *w = document({32, 24}, 3);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // The active layer is set explicitly because the meaning of ActViewCurLyr depends on it; the
    // checks after it count on layer 0 being the one that stays.
    makeActive(*w, 0);
    EXPECT_TRUE(enabled("ActViewCurLyr"));
    EXPECT_FALSE(enabled("ActViewAllLyr")) << "every layer shows already";
    EXPECT_TRUE(enabled("ActViewNoLyr"));

    ASSERT_TRUE(run("ActViewCurLyr"));
    EXPECT_TRUE(visible(*w, 0));
    EXPECT_FALSE(visible(*w, 1));
    EXPECT_FALSE(visible(*w, 2));
    EXPECT_FALSE(enabled("ActViewCurLyr")) << "the active layer is the only one shown";
    EXPECT_TRUE(enabled("ActViewAllLyr"));

    // The active layer hidden and exactly one other shown: hiding the others shows it again.
    ASSERT_TRUE(EventLayerVisible(p, 0, false, true));
    ASSERT_TRUE(EventLayerVisible(p, 2, true, true));
    // One layer is shown, just as when the action was disabled a moment ago, but now it is not the
    // active one. Counting visible layers alone would wrongly keep the action off here.
    EXPECT_TRUE(enabled("ActViewCurLyr"));
    ASSERT_TRUE(run("ActViewCurLyr"));
    EXPECT_TRUE(visible(*w, 0));
    EXPECT_FALSE(visible(*w, 2));

    // Each layer is inverted on its own: shown, hidden, hidden becomes hidden, shown, shown.
    ASSERT_TRUE(run("ActViewFlipLyr"));
    EXPECT_FALSE(visible(*w, 0));
    EXPECT_TRUE(visible(*w, 1));
    EXPECT_TRUE(visible(*w, 2));

    // The active layer gets no exception; the visible count must drop to zero.
    ASSERT_TRUE(run("ActViewNoLyr"));
    EXPECT_EQ(p.layerMngr().getVisibleCount(), 0);
    EXPECT_FALSE(enabled("ActViewNoLyr")) << "nothing left to hide";
    ASSERT_TRUE(run("ActViewAllLyr"));
    EXPECT_EQ(p.layerMngr().getVisibleCount(), 3);
    EXPECT_FALSE(enabled("ActViewAllLyr"));
}

TEST_F(ImageLayerActions, NewLayerIsRefusedWhereNoLayerMayBeAdded)
{
    TDrawWindow *w = document({16, 12}, 1);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    EXPECT_TRUE(enabled("ActLyrNew"));

    // The replay state is faked by setting the flag by hand. It has to be put back before the next
    // check, since the same document is used to test each reason for refusal separately.
    w->m_eventPlaying = true;
    EXPECT_FALSE(enabled("ActLyrNew")) << "while a replay plays";
    w->m_eventPlaying = false;

    p.m_paperMode = TPaperMode::PM_NETWORK;
    EXPECT_FALSE(enabled("ActLyrNew")) << "on a network paper";
    p.m_paperMode = TPaperMode::PM_NORMAL;

    {
        QDialog modal(form.get());
        // Both start as true, the wrong answer, so the test fails if the timer callback never gets
        // to run.
        bool inLoop = true, ran = true;
        // A zero timer fires once the modal dialog's event loop is running, which puts the two
        // calls inside the loop. The callback must end with done, or showModalWithHook would not
        // return; the captured locals outlive it because that call blocks.
        QTimer::singleShot(0, [&] {
            inLoop = enabled("ActLyrNew");
            ran = run("ActLyrNew");
            modal.done(1);
        });
        form->showModalWithHook(modal);
        EXPECT_FALSE(inLoop) << "during the main window's modal loop";
        EXPECT_FALSE(ran);
        EXPECT_EQ(p.getLayerCount(), 1);
    }
    // With all three states lifted the action is back, so the refusals came from those states and
    // not from something left over.
    EXPECT_TRUE(enabled("ActLyrNew"));

    // Cancelled, the dialog adds nothing; accepted, one layer above the active one.
    w->setModifiedFlag(false);
    {
        // Answers the dialog with cancel and counts it. The block limits its life, so that the
        // accepting answerer below is the only one in place for the next run.
        DialogAnswerer cancel(false);
        ASSERT_TRUE(run("ActLyrNew"));
        EXPECT_EQ(cancel.runs, 1);
    }
    EXPECT_EQ(p.getLayerCount(), 1);
    EXPECT_FALSE(w->isModified());
    {
        DialogAnswerer ok;
        ASSERT_TRUE(run("ActLyrNew"));
        EXPECT_EQ(ok.runs, 1);
    }
    EXPECT_EQ(p.getLayerCount(), 2);
    // The document started with layer 0 alone, so the new layer lands at index 1 and becomes the
    // active one.
    EXPECT_EQ(p.ActiveLayer(), 1);
    EXPECT_TRUE(w->isModified());
}

TEST_F(ImageLayerActions, NewLayerIsRefusedAtTheLayerLimit)
{
    // A very small paper, because the test fills the document with layers up to the limit.
    TDrawWindow *w = document({4, 4}, 1);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // Adds layers on top until the document itself refuses another. The assertion in the body
    // leaves the test if a creation fails, so the loop cannot spin without making progress.
    while (CanLayerAdd(p, -1))
        ASSERT_GE(CreateLayer(p, p.getLayerCount(), TLayerMode::LM_STD, 255, true), 0);
    EXPECT_EQ(p.getLayerCount(), CLayerMngr::kLimitNum);
    EXPECT_FALSE(enabled("ActLyrNew"));
    // Stands ready in case the dialog opens after all: it would then be answered and counted
    // instead of blocking the test. A count of zero shows that the refusal comes before the
    // dialog.
    DialogAnswerer ok;
    EXPECT_FALSE(run("ActLyrNew"));
    EXPECT_EQ(ok.runs, 0);
    EXPECT_EQ(p.getLayerCount(), CLayerMngr::kLimitNum);
}

// Splitting the selection off shows without a document edit state; run during a replay or the
// modal loop it must not slip a layer into the document.
TEST_F(ImageLayerActions, SplittingTheSelectionWaitsForReplayAndModalLoop)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    ASSERT_TRUE(run("ActSelAll"));
    const uint32_t before = eventCount(*w);
    for (const char *name : {"ActLyrSelDup", "ActLyrSelNew"}) {
        // Here the return value of run is ignored on purpose, as the action may well show as
        // available. What counts is that neither the layer count nor the event count moves.
        w->m_eventPlaying = true;
        run(name);
        w->m_eventPlaying = false;
        QDialog modal(form.get());
        // The same command once more, this time from inside a modal loop; the flag has been
        // cleared by now, so the two conditions are tested apart.
        QTimer::singleShot(0, [&] {
            run(name);
            modal.done(1);
        });
        form->showModalWithHook(modal);
        EXPECT_EQ(p.getLayerCount(), 2) << name;
        EXPECT_EQ(eventCount(*w), before) << name;
    }
    // The selection is still there and the same command now adds its layer, taking the count from
    // 2 to 3. The earlier runs were thus not idle for want of a selection.
    ASSERT_TRUE(run("ActLyrSelDup"));
    EXPECT_EQ(p.getLayerCount(), 3);
}

TEST_F(ImageLayerActions, ClippingCaptionFollowsTheActiveLayer)
{
    TMainAction *clip = action("ActLyrClipUnder");
    ASSERT_TRUE(clip);
    TDrawWindow *w = document({32, 24}, 3);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // Spelled レイヤ, without the long vowel mark of the designed caption レイヤー that shows when there
    // is no document. A match therefore proves the caption was replaced for the layer.
    const QString clipText = QStringLiteral("下のレイヤでクリッピング(&C)");
    const QString releaseText = QStringLiteral("クリッピング解除(&R)");
    makeActive(*w, 1);
    ASSERT_TRUE(enabled("ActLyrClipUnder"));
    EXPECT_EQ(clip->baseCaption(), clipText);

    ASSERT_TRUE(run("ActLyrClipUnder"));
    EXPECT_TRUE(p.layerMngr().isClippingLayer(1));
    EXPECT_TRUE(w->isModified());
    // The caption is worked out from the active layer during an update, so one is made before each
    // later reading.
    clip->Update(*form);
    EXPECT_EQ(clip->baseCaption(), releaseText);

    // Another layer active: its own state shows, on every update.
    makeActive(*w, 2);
    clip->Update(*form);
    EXPECT_EQ(clip->baseCaption(), clipText);
    makeActive(*w, 1);
    clip->Update(*form);
    EXPECT_EQ(clip->baseCaption(), releaseText);

    // The command is a toggle: the first run clipped layer 1 to the one below, this one releases
    // it.
    ASSERT_TRUE(run("ActLyrClipUnder"));
    EXPECT_FALSE(p.layerMngr().isClippingLayer(1));
    clip->Update(*form);
    EXPECT_EQ(clip->baseCaption(), clipText);
}

// The bottom layer has nothing to clip to: the command is not offered there (it would be refused),
// but a clipped layer that was moved to the bottom can still be released.
TEST_F(ImageLayerActions, ClippingIsNotOfferedOnTheBottomLayer)
{
    TDrawWindow *w = document({32, 24}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    makeActive(*w, 0);
    EXPECT_FALSE(enabled("ActLyrClipUnder"));
    makeActive(*w, 1);
    ASSERT_TRUE(enabled("ActLyrClipUnder"));
    ASSERT_TRUE(run("ActLyrClipUnder"));
    ASSERT_TRUE(p.layerMngr().isClippingLayer(1));
    // Moves layer 1 to index 0. The clipping state travels with the layer, which is how a bottom
    // layer can come to be clipped although the command would not clip it there.
    ASSERT_TRUE(EventLayerInsert(p, nullptr, 1, 0, true));
    makeActive(*w, 0);
    ASSERT_TRUE(p.layerMngr().isClippingLayer(0));
    EXPECT_TRUE(enabled("ActLyrClipUnder")) << "a clipped bottom layer can be released";
    ASSERT_TRUE(run("ActLyrClipUnder"));
    EXPECT_FALSE(p.layerMngr().isClippingLayer(0));
    // Once released it is an ordinary bottom layer with nothing beneath it, so the action goes
    // away again.
    EXPECT_FALSE(enabled("ActLyrClipUnder"));
}

TEST_F(ImageLayerActions, ClippingGroupsAreReleasedAndMerged)
{
    TDrawWindow *w = document({32, 24}, 3);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    makeActive(*w, 2);
    EXPECT_FALSE(enabled("ActLyrReleaseClipGroup")) << "no clipping group yet";
    EXPECT_FALSE(enabled("ActLyrMergeClipGroup"));
    // Clipping layer 2 to layer 1 forms the group that both group commands need.
    ASSERT_TRUE(run("ActLyrClipUnder"));
    ASSERT_TRUE(run("ActLyrReleaseClipGroup"));
    EXPECT_FALSE(p.layerMngr().isClippingLayer(2));
    EXPECT_FALSE(enabled("ActLyrMergeClipGroup"));
    // The release dissolved the group, so it is formed a second time for the merge.
    ASSERT_TRUE(run("ActLyrClipUnder"));
    w->setModifiedFlag(false);
    ASSERT_TRUE(run("ActLyrMergeClipGroup"));
    EXPECT_EQ(p.getLayerCount(), 2) << "the clipped layer went into its base";
    EXPECT_FALSE(p.layerMngr().isClippingLayer(1));
    EXPECT_TRUE(w->isModified());
    // Comparing with an empty string makes a failure print the difference found between the live
    // and the replayed document.
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(ImageLayerActions, CanvasColourTakesTheDrawingColourWhileItShows)
{
    TDrawWindow *w = document({32, 24}, 1);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    TStroke *stroke = form->Stroke();
    ASSERT_TRUE(stroke);
    stroke->m_drawColor = 0x336699;
    p.switchVisCanvasColor(false);
    // The setup is asserted, because the two refusals below mean nothing if the canvas colour is
    // still shown.
    ASSERT_FALSE(p.bVisCanvasCol);
    EXPECT_FALSE(enabled("ActImgCanvasCol")) << "the canvas colour is not shown";
    EXPECT_FALSE(run("ActImgCanvasCol"));
    p.switchVisCanvasColor(true);
    ASSERT_TRUE(p.bVisCanvasCol);
    ASSERT_TRUE(run("ActImgCanvasCol"));
    // The drawing colour must arrive as the same number, without any reordering of its channels.
    EXPECT_EQ(p.m_canvascolor, 0x336699u);
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(ImageLayerActions, ProtectionTickFollowsTheStroke)
{
    TDrawWindow *w = document({32, 24}, 2);
    ASSERT_TRUE(w);
    // The starting state is read, not assumed. The layer's own maskProtected and the tick must
    // both flip with the first run, and the second run must bring the tick back.
    const bool before = checked("ActLyrProtectA");
    ASSERT_TRUE(run("ActLyrProtectA"));
    EXPECT_EQ(w->paper->getActiveLayerData()->maskProtected, !before);
    EXPECT_EQ(checked("ActLyrProtectA"), !before);
    ASSERT_TRUE(run("ActLyrProtectA"));
    EXPECT_EQ(checked("ActLyrProtectA"), before);
}

// A merge down run from its menu item with each of its allocations failing in turn, once and
// from then on: refused, it says so in one memory box that names the command as its menu item
// reads without the accelerator. The resized copy's own words ("レイヤのサイズ変更失敗により…")
// said nothing of memory, and the command runner's named the item with its "(&M)".
TEST_F(ImageLayerActions, AMergeDownRefusedForMemorySaysOneBoxNamingTheCommand)
{
    using allocation_failure::eFailMode;
    const QString named = QStringLiteral("メモリ不足により下のレイヤと結合の実行に失敗しました！");
    // With once, later allocations succeed again, so the command may recover or clean up normally.
    // With fromThenOn, the handling of the failure has to manage without memory too, until the
    // failures are disarmed.
    for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn}) {
        SCOPED_TRACE(mode == eFailMode::once ? "once" : "from then on");
        int refused = 0;
        // n is the allocation that fails, counted from arming. If a merge made 12 allocations,
        // rounds 1 to 12 would each fail one, and round 13 would inject nothing and end the loop,
        // so no fixed count has to be kept up to date.
        for (int64_t n = 1;; ++n) {
            // A fresh document for each round, as the previous round may have merged its layers or
            // left them alone.
            TDrawWindow *w = document({64, 48}, 2);
            ASSERT_TRUE(w);
            makeActive(*w, 1);
            TMainAction *merge = action("ActLyrMergeD");
            ASSERT_TRUE(merge);
            // Shown as the program shows them, once the command has unwound.
            CapturedMessages boxes(false, CapturedMessages::eMemoryWarnings::deferred);
            // Qt's own C heap is left alone: the window's widgets do not survive a failed
            // allocation inside Qt; the program's allocations and its blocks fail.
            allocation_failure::holdCHeap(true);
            // Armed directly before the command and disarmed directly after it. The action was
            // looked up beforehand, so neither the setup nor the cleanup uses up a count or meets
            // a failure.
            allocation_failure::arm(n, mode);
            merge->Execute(*form);
            const int64_t injected = allocation_failure::disarm().injected;
            allocation_failure::holdCHeap(false);
            // The memory warning is deferred, so it has to be flushed before the captured boxes
            // are read; otherwise the list would lack it.
            flushMemoryWarning();
            const QStringList warnings = boxes.warnings;
            // The outcome is copied out before the document is closed, since w must not be used
            // after that. Closing comes before the break, so the last round leaves no document
            // open either.
            const int32_t layers = w->paper->getLayerCount();
            w->paper->setModified(false);
            ASSERT_TRUE(form->closeDocument(*w));
            QCoreApplication::processEvents();
            if (injected == 0)
                break;
            for (const QString &text : warnings) {
                EXPECT_FALSE(text.contains(QStringLiteral("(&"))) << "allocation " << n;
                EXPECT_FALSE(text.contains(QStringLiteral("サイズ変更失敗"))) << "allocation " << n;
            }
            // Both layers still present means the merge was refused. A round that lost one layer
            // got past its failed allocation, and only the wording of its boxes is checked.
            if (layers == 2) {
                ++refused;
                // Comparing whole lists checks the number of boxes along with the text: a missing
                // or second box fails as well.
                EXPECT_EQ(warnings, QStringList{named}) << "allocation " << n;
            }
        }
        // Guards against an empty pass: if no round were refused, the exact message would never
        // have been compared.
        EXPECT_GT(refused, 0);
    }
}

TEST_F(ImageLayerActions, MergesRecordTheirTypeAndVersion)
{
    TDrawWindow *w = document({32, 24}, 4);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    makeActive(*w, 3);
    ASSERT_TRUE(run("ActLyrMergeD"));
    EXPECT_EQ(p.getLayerCount(), 3);
    // Merge down is recorded as group 4, code 10; the two merges of visible layers further on
    // share group 2, code 10, and differ in d1.
    const std::optional<SEvIdxData> down = lastCommand(*w, 4, 10);
    ASSERT_TRUE(down);
    // The unary plus gives the macro a temporary value instead of a reference to the record's
    // field. The record holds the source layer 3 in idx and the target layer 2 in d0.
    EXPECT_EQ(+down->idx, 3);
    EXPECT_EQ(+down->d0, 2);
    EXPECT_EQ(+down->d1, 0x30003u) << "merge-down passes version 0x30003";

    ASSERT_TRUE(run("ActLyrMergeV2"));
    EXPECT_EQ(p.getLayerCount(), 1);
    std::optional<SEvIdxData> all = lastCommand(*w, 2, 10);
    ASSERT_TRUE(all);
    // The type sits in the low byte and the version above it: 0x30003 * 256 + 1 is 0x3000301.
    EXPECT_EQ(+all->d1, 1u + 0x30003u * 256u) << "tp 1, version 0x30003";
    // Brings the three layers back, so that the other merge starts from the same document.
    ASSERT_TRUE(w->Undo());
    EXPECT_EQ(p.getLayerCount(), 3);

    ASSERT_TRUE(run("ActLyrMergeV"));
    EXPECT_EQ(p.getLayerCount(), 1);
    all = lastCommand(*w, 2, 10);
    ASSERT_TRUE(all);
    // Type 0 with version 1 packs to 0x100, which tells this merge from the one before though
    // group and code are equal.
    EXPECT_EQ(+all->d1, 0u + 1u * 256u) << "tp 0, version 1";
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(ImageLayerActions, HiddenActiveLayerIsNotTransformed)
{
    TDrawWindow *w = document({32, 24}, 2);
    ASSERT_TRUE(w);
    makeActive(*w, 1);
    // The layer is hidden while it stays active, so its visibility is the one thing that differs
    // from the successful run further down.
    ASSERT_TRUE(EventLayerVisible(*w->paper, 1, false, true));
    EXPECT_FALSE(enabled("ActLyrTrans"));
    EXPECT_FALSE(run("ActLyrTrans"));
    EXPECT_FALSE(w->isFreeTransform());

    ASSERT_TRUE(EventLayerVisible(*w->paper, 1, true, true));
    ASSERT_TRUE(run("ActLyrTrans"));
    EXPECT_TRUE(w->isFreeTransform());
    // The transform holds the layer: the other layer commands wait for it.
    EXPECT_FALSE(enabled("ActLyrTrans"));
    EXPECT_FALSE(enabled("ActLyrDup"));
    w->transformEnd(false);
    EXPECT_FALSE(w->isFreeTransform());
}

// Merges, clipping and links show while a free transform runs; run then, they would change the
// layers the transform puts its layer back into. They wait for it instead.
TEST_F(ImageLayerActions, LayerCommandsWaitForARunningFreeTransform)
{
    using Prepare = void (*)(ImageLayerActions &, TDrawWindow &);
    // Lambdas without captures convert to the plain function pointer type, which is why the
    // fixture and the window are passed in as arguments.
    const Prepare none = [](ImageLayerActions &, TDrawWindow &) {};
    // Clips layer 2 to layer 1, as releasing or merging a clipping group needs one to exist.
    const Prepare clip = [](ImageLayerActions &t, TDrawWindow &) {
        ASSERT_TRUE(t.run("ActLyrClipUnder"));
    };
    // Layer 2 joins a group; with head, the group's head is made active.
    const Prepare group = [](ImageLayerActions &t, TDrawWindow &) {
        ASSERT_TRUE(t.run("ActLyrGroupI"));
    };
    // Merging and deleting a group are prepared with its head active, while leaving a group is
    // prepared with the layer that has just joined.
    const Prepare groupHead = [](ImageLayerActions &t, TDrawWindow &w) {
        ASSERT_TRUE(t.run("ActLyrGroupI"));
        ASSERT_TRUE(activateGroupHead(w));
    };
    const std::pair<const char *, Prepare> cases[] = {
        {"ActLyrClipUnder", none}, {"ActLyrReleaseClipGroup", clip}, {"ActLyrMergeClipGroup", clip},
        {"ActLyrMergeD", none},    {"ActLyrMergeV2", none},          {"ActLyrGroupI", none},
        {"ActLyrGroupO", group},   {"ActLyrMergeG", groupHead},      {"ActLyrGroupDel", groupHead},
    };
    for (const auto &[name, prepare] : cases) {
        SCOPED_TRACE(name);
        TDrawWindow *w = document({40, 30}, 4);
        ASSERT_TRUE(w);
        makeActive(*w, 2);
        prepare(*this, *w);
        // Must hold before the transform starts, so that the idle run later can be put down to the
        // transform. It also catches a failed preparation, whose assertions return from the lambda
        // alone.
        ASSERT_TRUE(enabled(name));
        ASSERT_TRUE(run("ActLyrTrans"));
        // Counted after the transform has begun, so whatever starting it may record is not blamed
        // on the command.
        const uint32_t before = eventCount(*w);
        run(name);
        EXPECT_EQ(eventCount(*w), before);
        EXPECT_EQ(w->paper->getLayerCount(), 4);
        EXPECT_TRUE(w->isFreeTransform());
        w->transformEnd(false);
        // The very same command goes through after the transform, with no new preparation, so the
        // command was held back and its preconditions were left intact.
        ASSERT_TRUE(run(name)) << "once the transform ended";
        EXPECT_GT(eventCount(*w), before);
        EXPECT_EQ(replayDifference(*w), "");
    }
}

TEST_F(ImageLayerActions, CommandsThatChangeTheDocumentMarkItModified)
{
    struct Case
    {
        const char *name;
        int32_t layers;
        int32_t active;
        // May be empty for a command that needs no setup; the loop tests it before calling,
        // because calling an empty std::function throws.
        std::function<void(ImageLayerActions &, TDrawWindow &)> prepare;
    };
    const auto selectAll = [](ImageLayerActions &t, TDrawWindow &) {
        ASSERT_TRUE(t.run("ActSelAll"));
    };
    // Showing all layers is disabled while every layer shows, so one of the two has to be hidden
    // first.
    const auto hideTop = [](ImageLayerActions &, TDrawWindow &w) {
        ASSERT_TRUE(EventLayerVisible(*w.paper, 1, false, true));
    };
    // A quarter turn makes the 40 by 30 layer 40 high on a paper 30 high, so part of it sticks out
    // and trimming has something to cut.
    const auto turnLayer = [](ImageLayerActions &t, TDrawWindow &) {
        ASSERT_TRUE(t.run("ActLyrRot90"));
    };
    // The crop runs here with everything selected, so the paper keeps its size, yet the command
    // must still be recorded and mark the document.
    const Case cases[] = {
        {"ActImgFlipH", 1, 0, {}},
        {"ActImgRot90", 1, 0, {}},
        {"ActImgInvert", 1, 0, {}},
        {"ActImgTrim", 1, 0, selectAll},
        {"ActLyrDup", 1, 0, {}},
        {"ActLyrDel", 2, 1, {}},
        {"ActLyrSelDup", 1, 0, selectAll},
        {"ActLyrSelNew", 1, 0, selectAll},
        {"ActLyrClipUnder", 2, 1, {}},
        {"ActLyrClearA", 1, 0, {}},
        {"ActLyrFillA", 1, 0, {}},
        {"ActLyrInvertA", 1, 0, {}},
        {"ActLyrSel2A", 1, 0, selectAll},
        {"ActLyrProtectA", 1, 0, {}},
        {"ActLyrMergeD", 2, 1, {}},
        {"ActLyrMergeV2", 2, 1, {}},
        {"ActLyrMergeV", 2, 1, {}},
        {"actLyrFlipLR", 1, 0, {}},
        {"actLyrFlipTB", 1, 0, {}},
        {"ActLyrRot90", 1, 0, {}},
        {"ActLyrRot270", 1, 0, {}},
        {"actLyrRot180", 1, 0, {}},
        {"ActViewCurLyr", 2, 0, {}},
        {"ActViewAllLyr", 2, 0, hideTop},
        {"ActViewNoLyr", 2, 0, {}},
        {"ActViewFlipLyr", 2, 0, {}},
        {"ActLyrTrimOut", 1, 0, turnLayer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDrawWindow *w = document({40, 30}, c.layers);
        ASSERT_TRUE(w);
        makeActive(*w, c.active);
        if (c.prepare)
            c.prepare(*this, *w);
        // The preparation changes the document too, so the flag is cleared and the events are
        // counted only after it.
        w->setModifiedFlag(false);
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(c.name));
        EXPECT_GT(eventCount(*w), before) << "recorded";
        EXPECT_TRUE(w->isModified());
    }
}

TEST_F(ImageLayerActions, DialogCommandsChangeOnlyWhatTheDialogChanged)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    makeActive(*w, 1);
    const char *dialogs[] = {"ActImgSize", "ActImgReso",  "ActLyrNew",
                             "ActLyrRot",  "ActLyrScale", "ActLyrOpt"};
    w->setModifiedFlag(false);
    {
        DialogAnswerer cancel(false);
        const uint32_t before = eventCount(*w);
        for (const char *name : dialogs)
            ASSERT_TRUE(run(name)) << name;
        // One cancelled dialog per command adds up to six, which shows that each really reached
        // its dialog and did not just return early.
        EXPECT_EQ(cancel.runs, 6);
        EXPECT_EQ(eventCount(*w), before);
    }
    EXPECT_FALSE(w->isModified());
    {
        // The properties accepted as they stand change nothing.
        DialogAnswerer ok;
        ASSERT_TRUE(run("ActLyrOpt"));
        EXPECT_EQ(ok.runs, 1);
    }
    EXPECT_FALSE(w->isModified());
    {
        // The callback sees the dialog before it is accepted. The cast makes it act on the layer
        // properties form alone and leave other dialogs as they are.
        DialogAnswerer rename(true, [](QDialog &d) {
            if (auto *f = dynamic_cast<TFormLayerOption *>(&d))
                docdlg::typeInto(*f->EdtName, QStringLiteral("線画"));
        });
        ASSERT_TRUE(run("ActLyrOpt"));
    }
    EXPECT_EQ(p.getLayerData(1)->title, QStringLiteral("線画"));
    EXPECT_TRUE(w->isModified());
}

TEST_F(ImageLayerActions, LinkActionsGroupMergeAndDeleteLayers)
{
    TDrawWindow *w = document({32, 24}, 4);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    makeActive(*w, 2);
    EXPECT_FALSE(enabled("ActLyrGroupO")) << "not in a group";
    EXPECT_FALSE(enabled("ActLyrMergeG"));
    EXPECT_FALSE(enabled("ActLyrGroupDel"));
    ASSERT_TRUE(enabled("ActLyrGroupI"));
    // Joining, leaving and joining again runs both directions and ends with a group for the merge
    // and delete steps.
    ASSERT_TRUE(run("ActLyrGroupI"));
    EXPECT_TRUE(enabled("ActLyrGroupO"));
    ASSERT_TRUE(run("ActLyrGroupO"));
    ASSERT_TRUE(run("ActLyrGroupI"));
    ASSERT_TRUE(activateGroupHead(*w));
    const int32_t head = p.ActiveLayer();
    // Taken before the merge, as the head is counted too. With two members, merging leaves 4 - 2 +
    // 1 = 3 layers and deleting leaves 4 - 2 = 2.
    const int32_t members = getLayerGroupCount(p, head);
    ASSERT_TRUE(enabled("ActLyrMergeG"));
    ASSERT_TRUE(run("ActLyrMergeG"));
    EXPECT_EQ(p.getLayerCount(), 4 - members + 1);
    ASSERT_TRUE(w->Undo());
    EXPECT_EQ(p.getLayerCount(), 4);
    // The head is made active again by its saved index, because the group commands work from the
    // active layer and undo need not restore that choice.
    makeActive(*w, head);
    ASSERT_TRUE(enabled("ActLyrGroupDel"));
    ASSERT_TRUE(run("ActLyrGroupDel"));
    EXPECT_EQ(p.getLayerCount(), 4 - members);
    EXPECT_EQ(replayDifference(*w), "");
}

// ---- live and replayed

TEST_F(ImageLayerActionsLiveReplay, ImageCommandsReplayEqual)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    // The two quarter turns in the list cancel out: the paper goes to 30 by 40 and back, so it is
    // 40 by 30 again when the crop below is measured.
    for (const char *name : {"ActImgFlipH", "ActImgFlipV", "ActImgRot90", "ActImgRot270",
                             "ActImgRot180", "ActImgInvert"}) {
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(name)) << name;
        EXPECT_EQ(eventCount(*w), before + 1) << name << " records one event";
    }
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(eventMoveActiveMask(*w->paper, {-7, -5}, true));
    ASSERT_TRUE(run("ActImgTrim"));
    // The selection moved by (-7, -5) still covers the paper up to x = 33 and y = 25, and this
    // overlap from the origin becomes the new paper.
    EXPECT_EQ(w->paper->m_paperSize, (sSize{33, 25}));
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(ImageLayerActionsLiveReplay, LayerCommandsReplayEqual)
{
    TDrawWindow *w = document({40, 30}, 3);
    ASSERT_TRUE(w);
    makeActive(*w, 1);
    // The order matters, as each entry must be enabled when its turn comes: the rotation precedes
    // the trim, all layers show before they are hidden, and the selection is made before the
    // commands that use it. Paired entries switch a state on and off, and the flattening merge
    // comes last because it uses up the layers.
    const char *script[] = {"ActLyrDup",     "ActLyrClipUnder", "ActLyrClipUnder", "ActLyrClearA",
                            "ActLyrInvertA", "ActLyrFillA",     "ActLyrProtectA",  "ActLyrProtectA",
                            "actLyrFlipLR",  "actLyrFlipTB",    "actLyrRot180",    "ActLyrRot90",
                            "ActLyrTrimOut", "ActLyrRot270",    "ActViewCurLyr",   "ActViewFlipLyr",
                            "ActViewAllLyr", "ActViewNoLyr",    "ActViewAllLyr",   "ActSelAll",
                            "ActLyrSelDup",  "ActLyrSelNew",    "ActLyrSel2A",     "ActLyrMergeD",
                            "ActLyrGroupI",  "ActLyrGroupO",    "ActLyrDel",       "ActLyrMergeV2"};
    for (const char *name : script) {
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(name)) << name;
        // At least one event, not exactly one: the test does not fix how many a layer command may
        // record.
        EXPECT_GT(eventCount(*w), before) << name << " records";
    }
    // Compared once for the whole script, so a wrong replay of an early command also shows through
    // the later ones built on it.
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(ImageLayerActionsLiveReplay, ClippingLinksCanvasColourAndFlatteningReplayEqual)
{
    // Six layers, because merging the clipping group and merging and deleting link groups each use
    // some up, and index 2 must still exist for the second group.
    TDrawWindow *w = document({40, 30}, 6);
    ASSERT_TRUE(w);
    // Set before the script, as ActImgCanvasCol takes the stroke's colour at the moment it runs.
    form->Stroke()->m_drawColor = 0x204060;
    makeActive(*w, 4);
    for (const char *name : {"ActLyrClipUnder", "ActLyrReleaseClipGroup", "ActLyrClipUnder",
                             "ActLyrMergeClipGroup", "ActLyrGroupI"})
        ASSERT_TRUE(run(name)) << name;
    // Joining a group leaves the choice of head open, so the head is searched for and made active
    // before the group is merged.
    ASSERT_TRUE(activateGroupHead(*w));
    ASSERT_TRUE(run("ActLyrMergeG"));
    makeActive(*w, 2);
    ASSERT_TRUE(run("ActLyrGroupI"));
    ASSERT_TRUE(activateGroupHead(*w));
    ASSERT_TRUE(run("ActLyrGroupDel"));
    ASSERT_TRUE(run("ActImgCanvasCol"));
    ASSERT_TRUE(run("ActLyrMergeV"));
    EXPECT_EQ(w->paper->getLayerCount(), 1);
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(ImageLayerActionsLiveReplay, DialogCommandsReplayEqual)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    makeActive(*w, 1);
    {
        // One callback serves all six dialogs. Each cast matches its own form and does nothing for
        // the others, so a dialog without a branch is accepted with its preset values.
        DialogAnswerer ok(true, [](QDialog &d) {
            if (auto *f = dynamic_cast<TFormRotation *>(&d))
                docdlg::typeInto(*f->EdtValue, QStringLiteral("30"));
            if (auto *f = dynamic_cast<TFormResolution *>(&d))
                docdlg::typeInto(*f->EdtPixelW, QStringLiteral("20"));
            if (auto *f = dynamic_cast<TFormImageSize *>(&d))
                docdlg::typeInto(*f->EdtPixelW, QStringLiteral("50"));
            if (auto *f = dynamic_cast<TFormLayerOption *>(&d)) {
                docdlg::typeInto(*f->EdtName, QStringLiteral("線画"));
                docdlg::typeInto(*f->EdtX, QStringLiteral("3"));
            }
        });
        for (const char *name :
             {"ActLyrNew", "ActLyrRot", "ActLyrScale", "ActLyrOpt", "ActImgReso", "ActImgSize"}) {
            // The values typed in must differ from what the dialogs show, as accepting unchanged
            // properties records nothing and would fail the check below.
            const uint32_t before = eventCount(*w);
            ASSERT_TRUE(run(name)) << name;
            EXPECT_GT(eventCount(*w), before) << name << " records";
        }
        EXPECT_EQ(ok.runs, 6);
    }
    EXPECT_EQ(replayDifference(*w), "");
}

// ---- undo and redo

TEST_F(ImageLayerActionsUndoRedo, CropUndoesAndRedoes)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActSelAll"));
    // Leaves an overlap of 40 - 9 = 31 by 30 - 4 = 26, so the crop really changes the paper and
    // undo has a size to restore.
    ASSERT_TRUE(eventMoveActiveMask(*w->paper, {-9, -4}, true));
    ASSERT_TRUE(run("ActImgTrim"));
    EXPECT_EQ(undoRedoDifference(*w), "");
}

TEST_F(ImageLayerActionsUndoRedo, MergesUndoAndRedo)
{
    // The active layer is chosen by recorded commands only: undo does not give a choice back.
    TDrawWindow *w = document({40, 30}, 4);
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActLyrDup"));
    ASSERT_TRUE(run("ActLyrMergeD"));
    // A hidden layer is put among the others, so that undoing the merge of visible layers has to
    // restore a mixed state.
    ASSERT_TRUE(EventLayerVisible(*w->paper, 1, false, true));
    ASSERT_TRUE(run("ActLyrMergeV2"));
    // Duplicating gives the second flattening at least two layers to work on.
    ASSERT_TRUE(run("ActLyrDup"));
    ASSERT_TRUE(run("ActLyrMergeV"));
    EXPECT_EQ(undoRedoDifference(*w), "");
}

TEST_F(ImageLayerActionsUndoRedo, VisibilityUndoesAndRedoes)
{
    TDrawWindow *w = document({40, 30}, 3);
    ASSERT_TRUE(w);
    // Each step changes what is shown: of three layers one remains, then the other two show, then
    // three, none and three again. No step is therefore disabled or empty when it runs.
    for (const char *name :
         {"ActViewCurLyr", "ActViewFlipLyr", "ActViewAllLyr", "ActViewNoLyr", "ActViewAllLyr"})
        ASSERT_TRUE(run(name)) << name;
    EXPECT_EQ(undoRedoDifference(*w), "");
}
