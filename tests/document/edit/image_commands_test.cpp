/*
 * Runs the commands that flip, invert, turn, rotate and zoom a layer or the whole image on small
 * headless papers, and checks pixels, view positions, recorded packets, histories and display. The
 * tests start from one of the opsStart documents or set up a paper, take a command, and compare
 * with a state saved beforehand or with worked-out coordinates. Undo tests need a recorded step
 * first, and redo comes only after its undo. The memory tests repeat one command on fresh
 * documents under a rising block limit until it succeeds.
 */
#include "document/edit/image_commands.h"
#include "document/edit/layer_attr.h"

#include "document/edit/layer_undo.h"
#include "document/undo/undo_manager.h"
#include "image_ops_fixtures.h"
#include "support/block_memory.h"
#include "support/document_state.h"
#include "document/undo/undo_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

using enum udCmdName;
using undo_test::ScopedUndoMax;
using Op = std::function<bool(TPaper &, uint32_t)>;

// The (group, code) of every command packet recorded since from (status packets left out).
std::vector<std::pair<int, int>> commandsSince(const TPaper &paper, uint32_t from)
{
    // The position passed as from has to be a packet boundary; the caller takes topEventPos just
    // before its command, so that the setup's packets stay out of the list.
    std::vector<std::pair<int, int>> out;
    const CEventMngr &ev = paper.eventMngr();
    ev.walkPackets(from, ev.topEventPos, [&](const SEventPacketInfo &p) {
        if (p.hdr.group != 0)
            out.emplace_back(p.hdr.group, p.hdr.code);
        return true;
    });
    return out;
}

TEST(ImageCommandsLiveReplay, EveryCommandReplaysToTheLiveDocument)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    // The two tables run in parallel: index k names the same change for one layer here and for
    // several layers below.
    const udCmdName kinds[] = {udcnCmdFlipLR, udcnCmdFlipTB, udcnCmdNot, udcnCmdRot180};
    const udCmdName several[] = {udcnCmdVisFlipLR, udcnCmdVisFlipTB, udcnCmdVisNot,
                                 udcnCmdVisRot180};
    std::vector<std::pair<std::string, Op>> ops;
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k);
        // Captured by copy, because the stored operations run after this loop, when k and n are
        // gone.
        ops.push_back({"whole " + n, [=](TPaper &p, uint32_t s) {
                           return eventLayerCmd(p, nullptr, int32_t(s % 3), kinds[k], true);
                       }});
        ops.push_back({"visible " + n, [=](TPaper &p, uint32_t) {
                           return eventVisLayerCmd(p, nullptr, several[k], true);
                       }});
        ops.push_back({"all " + n, [=](TPaper &p, uint32_t) {
                           return eventAllLayerCmd(p, nullptr, several[k], true);
                       }});
    }
    ops.push_back({"turn right", [](TPaper &p, uint32_t s) {
                       // The seeds used below are 1 and 2, so the remainder picks layers 1 and 2.
                       return eventLayerRotate90(p, nullptr, int32_t(s % 3), true, true);
                   }});
    ops.push_back({"turn left", [](TPaper &p, uint32_t s) {
                       return eventLayerRotate90(p, nullptr, int32_t(s % 3), false, true);
                   }});
    ops.push_back({"rotate", [](TPaper &p, uint32_t s) {
                       // Seed 1 gives 17.5 and seed 2 gives 55, so neither is a quarter turn that
                       // could take a simpler path.
                       return eventLayerRotate(p, nullptr, 1, float(s) * 37.5f - 20.0f, true);
                   }});
    ops.push_back({"rotate 2", [](TPaper &p, uint32_t s) {
                       // Negative angles, -23.25 and -46.5, cover the other direction.
                       return eventLayerRotate2(p, nullptr, 0, float(s) * -23.25f, true);
                   }});
    ops.push_back({"zoom", [](TPaper &p, uint32_t s) {
                       // The first size becomes 33 or 46 while the second stays 50, so the
                       // proportions change too.
                       return eventLayerZoom(p, nullptr, 1, 20 + int32_t(s) * 13, 50, true);
                   }});
    ops.push_back({"zoom 2", [](TPaper &p, uint32_t s) {
                       return eventLayerZoom2(p, nullptr, 2, 33, 11 + int32_t(s) * 7, true);
                   }});
    ops.push_back({"image right", [](TPaper &p, uint32_t) {
                       return EventEditRotate(p, nullptr, true, true);
                   }});
    ops.push_back({"image left", [](TPaper &p, uint32_t) {
                       return EventEditRotate(p, nullptr, false, true);
                   }});
    for (const auto &[name, op] : ops) {
        SCOPED_TRACE(name);
        for (uint32_t seed = 1; seed <= 2; ++seed)
            expectLiveEqualsReplay(opsStartPlain, op, seed);
    }
    // Inside the selection, with and without transparency protection.
    for (int k = 0; k < 4; ++k) {
        for (const bool noprt : {true, false}) {
            SCOPED_TRACE(testing::Message() << "selected " << k << " " << noprt);
            expectLiveEqualsReplay(opsStartSelected, [&](TPaper &p, uint32_t s) {
                // Seed 1 picks layer 1 and seed 2 layer 0, so both are tried under the selection.
                return eventLayerCmdEx(p, nullptr, int32_t(s % 2), -1, kinds[k], noprt, true);
            });
        }
    }
}

TEST(ImageCommands, MirroringMovesTheOverhangAcrossThePaper)
{
    LiveReplayApp app;
    HeadlessDocument doc;
    ASSERT_TRUE(opsStartPlain(*doc.paper, 3));
    CLayerData &mid = *doc.paper->getLayerData(1); // 70 wide on a 40 wide paper
    // A marker in the leftmost column, which the mirroring has to carry to the rightmost one, 70 -
    // 1 - 0 = 69.
    mid.imageTC->setPixel(0, 4, 0xFF123456);
    ASSERT_TRUE(eventLayerCmd(*doc.paper, nullptr, 1, udcnCmdFlipLR, false));
    // The view position is the image point shown at the paper's top left. The 30 columns that hung
    // over on the right hang over on the left afterwards, so it goes from 0 to 70 - 40 - 0 = 30.
    EXPECT_EQ(mid.viewPos, (sPos{30, 0}));
    // Paper point (0, 4) mirrors to (39, 4): image x 39 + 30.
    EXPECT_EQ(mid.imageTC->getColor(69, 4), 0xFF123456u);
}

TEST(ImageCommands, InvertingKeepsEveryAlphaAndProtectedSelectionsKeepAlpha)
{
    LiveReplayApp app;
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        HeadlessDocument doc;
        ASSERT_TRUE(opsStart(*doc.paper, 5, selected));
        CLayerData &ld = *doc.paper->getLayerData(0);
        ld.maskProtected = true;
        // Taken once, before the loop: the three commands pile up on the same layer and each is
        // measured against this first state.
        const auto before = layerPixels(ld);
        // The inversion has to come first. Without a selection the flip moves the alphas along
        // with the pixels, so after it no comparison by position with the saved state would hold.
        for (udCmdName cn : {udcnCmdNot, udcnCmdFlipLR, udcnCmdRot180}) {
            ASSERT_TRUE(cn == udcnCmdNot ? eventLayerNega(*doc.paper, nullptr, 0, true)
                        : cn == udcnCmdFlipLR ? eventLayerFlipLR(*doc.paper, nullptr, 0, true)
                                              : eventLayerRot180(*doc.paper, nullptr, 0, true));
            // In a selection the protected layer keeps its alphas in place even when the colours
            // are flipped; on the whole layer that holds for the inversion alone.
            if (selected || cn == udcnCmdNot) {
                const auto after = layerPixels(ld);
                ASSERT_EQ(after.size(), before.size());
                // The alpha is the top byte of a pixel.
                for (size_t i = 0; i < after.size(); ++i)
                    ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
            }
        }
    }
}

TEST(ImageCommands, RecordedCodesFollowTheSelection)
{
    LiveReplayApp app;
    struct SCase
    {
        const char *name;
        bool mask, maskEmpty;
        // The code expected within group 4: 32 for the whole-layer form, 48 for the form inside
        // the selection.
        int code;
    };
    const SCase cases[] = {
        {"no selection", false, false, 32},
        {"empty selection", true, true, 32},
        {"selection", true, false, 48},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDocument doc;
        ASSERT_TRUE(opsStart(*doc.paper, 2, c.mask));
        if (c.maskEmpty) {
            // A mask that exists but selects nothing must count as no selection, so the test makes
            // one in place of the selection and expects code 32 again.
            ASSERT_TRUE(doc.paper->maskMngr().getActiveMask()->createMask(10, 10));
        }
        const uint32_t from = doc.paper->eventMngr().topEventPos;
        ASSERT_TRUE(eventLayerFlipLR(*doc.paper, nullptr, 1, true));
        // Comparing the whole list also proves that the flip recorded a single command, not one
        // for the layer and another for its position.
        EXPECT_EQ(commandsSince(*doc.paper, from), (std::vector<std::pair<int, int>>{{4, c.code}}));
        // Only the whole-layer form moves the view position of the wide layer.
        EXPECT_EQ(doc.paper->getLayerData(1)->viewPos.x, c.code == 32 ? 30 : 0);
    }
}

TEST(ImageCommands, VisibleLayersCommandsSkipHiddenLayersAndAllLayersDoNot)
{
    LiveReplayApp app;
    for (const bool all : {false, true}) {
        HeadlessDocument doc;
        ASSERT_TRUE(opsStartPlain(*doc.paper, 7));
        // opsStartPlain leaves layer 2 hidden and layer 0 shown, which is what tells the two
        // scopes apart.
        const auto hidden = layerPixels(*doc.paper->getLayerData(2));
        const auto shown = layerPixels(*doc.paper->getLayerData(0));
        ASSERT_TRUE(EventEditNegaPosi(*doc.paper, nullptr, all));
        // With all false the hidden layer must equal its old pixels, with all true it must differ;
        // one comparison serves both.
        EXPECT_EQ(layerPixels(*doc.paper->getLayerData(2)) == hidden, !all);
        EXPECT_NE(layerPixels(*doc.paper->getLayerData(0)), shown);
        // Only the four several-layer kinds, with or without undo.
        EXPECT_FALSE(eventVisLayerCmd(*doc.paper, nullptr, udcnCmdFlipLR, false));
        // The single-layer kinds are refused here although several-layer twins exist, so a caller
        // has to pass the udcnCmdVis form.
        EXPECT_FALSE(eventAllLayerCmd(*doc.paper, nullptr, udcnImageBox, true));
    }
}

TEST(ImageCommands, UntrustedOperandsAreRefusedAndChangeNothing)
{
    LiveReplayApp app;
    HeadlessDocument doc;
    TPaper &paper = *doc.paper;
    ASSERT_TRUE(opsStartSelected(paper, 3));
    // Compared once after all the refusals, so a change by one of them fails the test without
    // telling which it was.
    const QString before = dumpPaperState(paper);
    // One side of 0, then one of 10001, just past the largest allowed.
    EXPECT_FALSE(eventLayerZoom(paper, nullptr, 0, 0, 10, false));
    EXPECT_FALSE(eventLayerZoom2(paper, nullptr, 0, 10, 10001, false));
    // NaN compares false with everything, so a check that only asks whether an angle is too large
    // would let it through; infinity is tried with the second form.
    EXPECT_FALSE(eventLayerRotate(paper, nullptr, 0, std::numeric_limits<float>::quiet_NaN(), false));
    EXPECT_FALSE(eventLayerRotate2(paper, nullptr, 1, std::numeric_limits<float>::infinity(), false));
    // The document has layers 0 to 2, so 3 is the first index past the end, and -1 below is the
    // one before the start.
    EXPECT_FALSE(eventLayerRotate90(paper, nullptr, 3, true, false));
    EXPECT_FALSE(eventLayerCmd(paper, nullptr, -1, udcnCmdNot, false));
    EXPECT_FALSE(eventLayerCmd(paper, nullptr, 0, udcnImageBox, false));
    EXPECT_EQ(dumpPaperState(paper), before);
}

TEST(ImageCommands, TurningTheImageTurnsThePaperAndEveryLayer)
{
    LiveReplayApp app;
    HeadlessDocument doc;
    TPaper &paper = *doc.paper;
    ASSERT_TRUE(setupHeadlessPaper(paper, {300, 200}, 0xFFFFFF, 1));
    CLayerData &ld = *paper.getLayerData(0);
    // 400 wide on a 300 wide paper and shown from column 50, so 50 columns hang over on either
    // side and the turn has to carry that offset to the other axis.
    ld.imageTC = std::make_unique<CBlockVMTC>(400, 200);
    ld.viewPos = {50, 0};
    ld.imageTC->setPixel(0, 0, 0xFF00FF00);
    ASSERT_TRUE(EventEditRotate(paper, nullptr, true, false));
    EXPECT_EQ(paper.m_paperSize, (sSize{200, 300}));
    EXPECT_EQ(ld.imageTC->FPSZ(), (sSize{200, 400}));
    // A turn to the right takes point (x, y) to (height - 1 - y, x). The horizontal offset of 50
    // becomes the vertical one, and the marker at (0, 0) lands on (199, 0).
    EXPECT_EQ(ld.viewPos, (sPos{0, 50}));
    EXPECT_EQ(ld.viewSize, (sSize{200, 300}));
    EXPECT_EQ(ld.imageTC->getColor(199, 0), 0xFF00FF00u); // the top-left corner went top-right
}

TEST(ImageCommandsUndoRedo, CommandsComeBackExactlyAndHiddenLayersStayUntouched)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    using Step = std::function<bool(TPaper &)>;
    const std::vector<std::pair<const char *, Step>> steps = {
        {"whole", [](TPaper &p) { return eventLayerCmd(p, nullptr, 1, udcnCmdRot180, true); }},
        {"selected", [](TPaper &p) { return eventLayerFlipTB(p, nullptr, 1, true); }},
        {"visible", [](TPaper &p) { return EventEditMirror(p, nullptr, false); }},
        {"rotate", [](TPaper &p) { return eventLayerRotate(p, nullptr, 1, 33.0f, true); }},
        {"zoom", [](TPaper &p) { return eventLayerZoom2(p, nullptr, 1, 17, 45, true); }},
        {"turn", [](TPaper &p) { return eventLayerRotate90(p, nullptr, 1, false, true); }},
    };
    // Each acts on the active layer, which undo and redo make active again.
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        HeadlessDocument doc;
        TPaper &paper = *doc.paper;
        ASSERT_TRUE(opsStartSelected(paper, 11));
        // Addresses are kept beside the pixels: the undo must bring back the same layer objects,
        // since an equal copy would leave other holders of the pointer behind.
        std::vector<const CLayerData *> objects;
        std::vector<std::vector<uint32_t>> pixels;
        for (int32_t i = 0; i < 3; ++i) {
            objects.push_back(paper.getLayerData(i));
            pixels.push_back(layerPixels(*paper.getLayerData(i)));
        }
        const QString start = dumpPaperState(paper);
        ASSERT_TRUE(step(paper));
        const QString changed = dumpPaperState(paper);
        // Without this a step that did nothing would pass all the comparisons below.
        ASSERT_NE(changed, start);
        int32_t idx = 0;
        sRect r;
        ASSERT_TRUE(eventLayerUndo(paper, nullptr, idx, r));
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(paper.getLayerData(i), objects[size_t(i)]);
            EXPECT_EQ(layerPixels(*paper.getLayerData(i)), pixels[size_t(i)]) << i;
        }
        ASSERT_TRUE(eventLayerRedo(paper, nullptr, idx, r));
        const QString redone = dumpPaperState(paper);
        // The text from "undo undo=" on holds the undo counts and not the document's content, so
        // it is cut from both sides before comparing.
        EXPECT_EQ(redone.left(redone.indexOf("undo undo=")).toStdString(),
                  changed.left(changed.indexOf("undo undo=")).toStdString());
    }
}

// A visible-layers command while every layer is hidden turns no layer, and its undo and redo turn
// none either: they inverted every layer, which neither the command nor its replay had touched.
TEST(ImageCommandsUndoRedo, AVisibleLayersCommandWithNoLayerShownUndoesToNothing)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    HeadlessDocument doc;
    TPaper &paper = *doc.paper;
    ASSERT_TRUE(opsStartPlain(paper, 5));
    std::vector<std::vector<uint32_t>> pixels;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        // Hidden before the pixels are saved, so the saved state is the one the command meets.
        paper.getLayerData(i)->visible = false;
        pixels.push_back(layerPixels(*paper.getLayerData(i)));
    }
    // The command succeeds and leaves a step to undo even though it turns no layer.
    ASSERT_TRUE(EventEditNegaPosi(paper, nullptr, false));
    int32_t idx = 0;
    sRect r;
    // false comes first because the redo needs the undone step.
    for (const bool redo : {false, true}) {
        ASSERT_TRUE(redo ? eventLayerRedo(paper, nullptr, idx, r)
                         : eventLayerUndo(paper, nullptr, idx, r));
        for (int32_t i = 0; i < paper.getLayerCount(); ++i)
            EXPECT_EQ(layerPixels(*paper.getLayerData(i)), pixels[size_t(i)])
                << (redo ? "redo, layer " : "undo, layer ") << i;
    }
}

// Layer 1 of a plain document given an opaque image of size that lies at viewPos and leaves part
// of the paper bare: a command that turns the layer over moves its image across the paper.
bool giveLayerShortImage(TPaper &paper, sSize size, sPos viewPos)
{
    CLayerData &ld = *paper.getLayerData(1);
    ld.imageTC = std::make_unique<CBlockVMTC>(size.x, size.y);
    if (!ld.imageTC->isEnable())
        return false;
    ld.imageTC->fillImageAll(0xFF2060A0u);
    // One odd corner pixel: an image of a single colour would look the same after being turned
    // over within its own box.
    ld.imageTC->setPixel(0, 0, 0xFFFF0000u);
    ld.viewPos = viewPos;
    ld.updatePreview();
    // The display has to match the new image before a step is taken; otherwise a stale area left
    // by this setup would be blamed on the undo.
    UpdateVRAM(paper, false, true);
    return true;
}

// Takes step, recomposes as the window does after a command, then undoes and redoes it: after
// each the display equals a full composition.
static void expectUndoRedoRecompose(TPaper &paper, const std::function<bool(TPaper &)> &step)
{
    ASSERT_TRUE(step(paper));
    // Stands in for the window's part. After the undo and the redo below nothing is composed here,
    // so those calls have to refresh the display themselves.
    UpdateVRAM(paper, true, true);
    int32_t idx = 0;
    sRect r;
    ASSERT_TRUE(eventLayerUndo(paper, nullptr, idx, r));
    // staleDisplay gives an empty text when the display equals the full composition.
    EXPECT_EQ(staleDisplay(paper), "") << "undo";
    ASSERT_TRUE(eventLayerRedo(paper, nullptr, idx, r));
    EXPECT_EQ(staleDisplay(paper), "") << "redo";
}

// The undo and the redo recompose where the layer lay before them as well as where it lies
// after, for a layer that does not cover the paper.
TEST(ImageCommandsUndoRedo, UndoAndRedoRecomposeWhereTheLayerWasAndIs)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    using Step = std::function<bool(TPaper &)>;
    struct Case
    {
        const char *name;
        sSize size;
        sPos viewPos;
        Step step;
    };
    // The 10 wide image at the left edge of the 40 wide paper flips to columns 30 to 39. An undo
    // that composed only where the layer lies afterwards, columns 0 to 9, would leave the flipped
    // picture standing at the right.
    const Case cases[] = {
        {"flip across", {10, 30}, {0, 0},
         [](TPaper &p) { return eventLayerCmd(p, nullptr, 1, udcnCmdFlipLR, true); }},
        {"flip upside down", {40, 8}, {0, 0},
         [](TPaper &p) { return eventLayerCmd(p, nullptr, 1, udcnCmdFlipTB, true); }},
        {"half turn", {12, 9}, {0, 0},
         [](TPaper &p) { return eventLayerCmd(p, nullptr, 1, udcnCmdRot180, true); }},
        // The turned layer is fitted to the paper: it covers the top left the layer left bare.
        {"rotate", {40, 30}, {-15, -10},
         [](TPaper &p) { return eventLayerRotate(p, nullptr, 1, 30.0f, true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDocument doc;
        TPaper &paper = *doc.paper;
        ASSERT_TRUE(opsStartPlain(paper, 5));
        ASSERT_TRUE(giveLayerShortImage(paper, c.size, c.viewPos));
        expectUndoRedoRecompose(paper, c.step);
    }
}

// The undo and the redo of a step that changes how other layers than its record's show
// recompose all of them: the active layer 1 is short and lies inside the paper, under it the
// full layer 0, over it the hidden full layer 2.
TEST(ImageCommandsUndoRedo, UndoAndRedoRecomposeEveryLayerTheyChange)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    using Step = std::function<bool(TPaper &)>;
    struct Case
    {
        const char *name;
        Step step;
    };
    // In each case the picture changes, or has to be composed anew, outside the box of layer 1, so
    // composing the box of the recorded layer alone is not enough.
    const Case cases[] = {
        {"show only", [](TPaper &p) { return eventLayerVisOnly(p, 1, true); }},
        {"show all", [](TPaper &p) { return eventLayerVisAll(p, 1, true, true); }},
        {"visible layers flipped",
         [](TPaper &p) { return eventVisLayerCmd(p, nullptr, udcnCmdVisFlipLR, true); }},
        // A dithering layer draws one random sequence over the whole box composed.
        {"under a dithering layer",
         [](TPaper &p) {
             CLayerData &below = *p.getLayerData(0);
             below.ditherEnable = true;
             below.dither = 128;
             // The dither settings were changed by hand, so the display is brought up to date
             // before the step. Composing a smaller box afterwards would draw the random sequence
             // differently from a full composition.
             UpdateVRAM(p, true, true);
             return eventLayerCmd(p, nullptr, 1, udcnCmdNot, true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDocument doc;
        TPaper &paper = *doc.paper;
        ASSERT_TRUE(opsStartPlain(paper, 9));
        // The negative view position puts the image inside the paper: it covers columns 15 to 24
        // and rows 10 to 21.
        ASSERT_TRUE(giveLayerShortImage(paper, {10, 12}, {-15, -10}));
        // Solid colours make it visible anywhere on the paper whether layer 0 or layer 2 is shown.
        paper.getLayerData(0)->imageTC->fillImageAll(0xFF30A050u);
        paper.getLayerData(2)->imageTC->fillImageAll(0xFFC04020u);
        UpdateVRAM(paper, true, true);
        expectUndoRedoRecompose(paper, c.step);
    }
}

TEST(ImageCommandsOutOfMemory, FailuresLeaveDocumentAndStreamAsTheyWere)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    using Step = std::function<bool(TPaper &)>;
    struct Case
    {
        const char *name;
        Step step;
        // The bottom layer all one colour, its blocks without memory: turning it over needs some.
        bool uniformBottom = false;
    };
    const Case cases[] = {
        {"rotate", [](TPaper &p) { return eventLayerRotate(p, nullptr, 1, 21.0f, true); }},
        {"zoom", [](TPaper &p) { return eventLayerZoom(p, nullptr, 1, 75, 44, true); }},
        {"turn", [](TPaper &p) { return eventLayerRotate90(p, nullptr, 1, true, true); }},
        {"image turn", [](TPaper &p) { return EventEditRotate(p, nullptr, false, true); }},
        // The whole image turned over: every layer or none.
        {"image flipped across",
         [](TPaper &p) { return eventAllLayerCmd(p, nullptr, udcnCmdVisFlipLR, true); }, true},
        {"visible layers upside down",
         [](TPaper &p) { return eventVisLayerCmd(p, nullptr, udcnCmdVisFlipTB, true); }, true},
        {"image half turned", [](TPaper &p) { return EventEdit180(p, nullptr, true); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        int n = 0;
        // n is the block memory the step may take. It rises by one until the step succeeds, so the
        // failure is moved through the allocations one after the other; the cap ends the loop if
        // success never comes.
        for (; !done && n < 300; ++n) {
            // A fresh document for each limit, so that memory obtained in one try cannot help the
            // next.
            HeadlessDocument doc;
            TPaper &paper = *doc.paper;
            ASSERT_TRUE(opsStartPlain(paper, 13));
            if (c.uniformBottom) {
                CBlockVMTC &img = *paper.getLayerData(0)->imageTC;
                ASSERT_TRUE(img.PixelFill(0xFF203040u));
                // Gives back the memory of the blocks that hold one colour, so the flip has to
                // allocate for the bottom layer as well and can fail after other layers are done.
                img.shrinkMemory();
            }
            const QString before = dumpPaperState(paper);
            const uint32_t stream = paper.eventMngr().topEventPos;
            {
                // The limit ends with this block, before the dump below is taken.
                ScopedBlockMemoryLimit limit(n);
                done = c.step(paper);
            }
            if (!done) {
                EXPECT_EQ(dumpPaperState(paper), before);
                // No packet may remain from a failed command, or a replay would make a change the
                // live document never had.
                EXPECT_EQ(paper.eventMngr().topEventPos, stream);
            }
        }
        EXPECT_TRUE(done);
        // The loop adds one after the successful try too: success at limit 0 would leave n at 1.
        // More than 1 therefore proves that at least one try failed and was checked.
        EXPECT_GT(n, 1);
    }
}

// A command inside the selection on a layer whose blocks are not yet had: the write-back needs
// memory, and a failure leaves the layer, the stream and both histories as they were.
TEST(ImageCommandsOutOfMemory, ACommandInTheSelectionFailsWhole)
{
    ScopedUndoMax undoMax(20);
    // Both ways of writing back are tried, with the transparency protection passed over and with
    // it kept.
    for (const bool noprt : {true, false}) {
        SCOPED_TRACE(noprt);
        bool done = false;
        int n = 0;
        for (; !done && n < 50; ++n) {
            LiveReplayApp app;
            HeadlessDocument doc;
            TPaper &paper = *doc.paper;
            ASSERT_TRUE(opsStartSelected(paper, 13));
            CBlockVMTC &img = *paper.getLayerData(0)->imageTC;
            ASSERT_TRUE(img.PixelFill(0xFF203040u));
            // Without this the blocks would already have memory, the write-back would need none,
            // and the failure would not be reached.
            img.shrinkMemory();
            const QString before = dumpPaperState(paper);
            const uint32_t stream = paper.eventMngr().topEventPos;
            {
                ScopedBlockMemoryLimit limit(n);
                done = eventLayerCmdEx(paper, nullptr, 0, -1, udcnCmdFlipLR, noprt, true);
            }
            if (!done) {
                EXPECT_EQ(dumpPaperState(paper).toStdString(), before.toStdString());
                EXPECT_EQ(paper.eventMngr().topEventPos, stream);
            }
        }
        EXPECT_TRUE(done);
        // As above, more than 1 means that the limit made the command fail at least once.
        EXPECT_GT(n, 1);
    }
}

} // namespace
