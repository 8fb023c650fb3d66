// Whole-layer operations that run short of block memory part-way: a flip or half turn of one
// layer or of every layer, their undo and redo, and a cancelled free transform. Each either
// finishes or leaves the document, its histories and its stream as they were, and says so.
#include "document/edit/image_commands.h"
#include "document/edit/layer_undo.h"
#include "document/events/event_manager.h"
#include "document/selection/selection_ops.h"
#include "document/transform/select_transform.h"
#include "document/transform/transform_driving.h"
#include "document/undo/undo_fixtures.h"
#include "image_ops_fixtures.h"
#include "support/block_memory.h"
#include "support/document_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Named: the test sources are compiled together, and their unnamed namespaces with them.
namespace layer_short_memory {

using enum udCmdName;
using undo_test::ScopedUndoMax;
using Step = std::function<bool(TPaper &)>;

// Everything a failed step must leave as it was: every pixel, block and position, the display,
// both histories' counts and the recorded stream.
std::string stepState(const TPaper &p)
{
    const CEventMngr &ev = p.eventMngr();
    return (documentPixelState(p) + QStringLiteral("stream %1 undo %2 redo %3\n")
                                        .arg(ev.topEventPos)
                                        .arg(ev.getUndoCnt())
                                        .arg(ev.getRedoCnt()))
        .toStdString();
}

// The document alone, without the histories: what an undo must give back (the pixels, not
// which blocks hold memory: a turn over leaves the edge blocks of an image committed).
std::string documentOnly(const TPaper &p)
{
    const QString s = dumpPaperState(p);
    const qsizetype at = s.indexOf(QStringLiteral("undo undo="));
    return (s.left(at) + s.mid(s.indexOf('\n', at) + 1)).toStdString();
}

// Runs step under a block-memory limit of n = 0, 1, 2, ... until it succeeds; every failure must
// leave stepState as it was and warn (with warning among the texts, when given). Answers the
// limit that let it through.
int sweepBlockLimit(TPaper &paper, CapturedMessages &messages, const Step &step,
                    const QString &warning = {})
{
    for (int n = 0; n < 400; ++n) {
        const std::string before = stepState(paper);
        messages.clear();
        bool done;
        {
            const ScopedBlockMemoryLimit limit(n);
            done = step(paper);
        }
        if (done)
            return n;
        EXPECT_EQ(stepState(paper), before) << "limit " << n;
        EXPECT_FALSE(messages.warnings.isEmpty()) << "limit " << n;
        if (!warning.isEmpty()) {
            EXPECT_TRUE(messages.warnings.contains(warning)) << "limit " << n;
        }
        if (stepState(paper) != before)
            return -1;
    }
    ADD_FAILURE() << "never went through";
    return -1;
}

// A layer that is one colour but for a dot near its top left corner: only that block holds
// memory, and turning the layer over carries the dot into blocks that hold none.
void dotOnly(CLayerData &ld)
{
    CBlockVMTC &img = *ld.imageTC;
    ASSERT_TRUE(img.PixelFill(0xFF203040u));
    img.shrinkMemory();
    ASSERT_TRUE(img.setPixel(2, 2, 0xFFFF0000u));
    ld.updatePreview();
}

// Flipping or half-turning one whole layer moves it across the paper together with its pixels:
// short of memory, neither moves (the wide layer 1 sat at 0 and went to 30 with nothing turned).
TEST(LayerShortMemory, OneLayerTurnedOverMovesOnlyWithItsPixels)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    for (const udCmdName kind : {udcnCmdFlipLR, udcnCmdRot180}) {
        SCOPED_TRACE(int(kind));
        HeadlessDocument doc;
        TPaper &paper = *doc.paper;
        ASSERT_TRUE(opsStartPlain(paper, 13));
        dotOnly(*paper.getLayerData(1));
        UpdateVRAM(paper, true, true);
        const int n = sweepBlockLimit(paper, app.messages, [&](TPaper &p) {
            return eventLayerCmd(p, nullptr, 1, kind, true);
        });
        EXPECT_GT(n, 0);
        EXPECT_EQ(paper.getLayerData(1)->viewPos, (sPos{30, 0}));
    }
}

// The undo and the redo of a turn over of every (visible) layer go through new images as the
// command does: short of memory they change nothing, keep their step in both histories and
// warn; given memory they then give back exactly the document before (after) the command.
TEST(LayerShortMemory, UndoAndRedoOfATurnOverKeepTheirStepWhenMemoryRunsShort)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    const std::pair<const char *, Step> cases[] = {
        {"all flipped across",
         [](TPaper &p) { return eventAllLayerCmd(p, nullptr, udcnCmdVisFlipLR, true); }},
        {"visible upside down",
         [](TPaper &p) { return eventVisLayerCmd(p, nullptr, udcnCmdVisFlipTB, true); }},
        {"all half turned", [](TPaper &p) { return EventEdit180(p, nullptr, true); }},
        {"one layer half turned",
         [](TPaper &p) { return eventLayerCmd(p, nullptr, 1, udcnCmdRot180, true); }},
    };
    int32_t idx = 0;
    sRect r;
    const Step undo = [&](TPaper &p) { return eventLayerUndo(p, nullptr, idx, r); };
    const Step redo = [&](TPaper &p) { return eventLayerRedo(p, nullptr, idx, r); };
    for (const auto &[name, command] : cases) {
        SCOPED_TRACE(name);
        HeadlessDocument doc;
        TPaper &paper = *doc.paper;
        ASSERT_TRUE(opsStartPlain(paper, 13));
        for (int32_t i = 0; i < 3; ++i)
            dotOnly(*paper.getLayerData(i));
        UpdateVRAM(paper, true, true);
        const std::string start = documentOnly(paper);
        ASSERT_TRUE(command(paper));
        const std::string turned = documentOnly(paper);
        ASSERT_NE(turned, start);
        EXPECT_GT(sweepBlockLimit(paper, app.messages, undo), 0);
        EXPECT_EQ(documentOnly(paper), start);
        EXPECT_GT(sweepBlockLimit(paper, app.messages, redo), 0);
        EXPECT_EQ(documentOnly(paper), turned);
    }
}

// A copy of a selection (a duplicate, a combination that copies or builds the mask anew, or a
// copy into a layer's transparency) that cannot have its memory tells the person so as the
// selection operations do, and changes nothing: before, only a block commit of the copy said
// anything, a copy whose tile table could not be made said nothing at all, and a copy into a
// layer's transparency left it half cleared.
TEST(LayerShortMemory, ASelectionCopyShortOfMemorySaysSo)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    const struct
    {
        const char *name;
        Step prepare, step;
    } cases[] = {
        {"duplicate", [](TPaper &) { return true; },
         [](TPaper &p) { return eventSelectDuplicate(p, nullptr, 1, 0, true); }},
        {"copied onto an empty mask",
         [](TPaper &p) { return eventSelectInsert(p, nullptr, 1, 1, true); },
         [](TPaper &p) { return eventSelectBind(p, nullptr, 1, 1, 0, eMaskAddType::matNew, true); }},
        {"added into a selection",
         [](TPaper &p) { return eventSelectDuplicate(p, nullptr, 1, 0, true); },
         [](TPaper &p) { return eventSelectBind(p, nullptr, 1, 0, 1, eMaskAddType::matAdd, true); }},
        {"copied into a layer's transparency", [](TPaper &) { return true; },
         [](TPaper &p) { return eventSelectCopyLayerMask(p, nullptr, 1, 0, true); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDocument doc;
        TPaper &paper = *doc.paper;
        ASSERT_TRUE(opsStartSelected(paper, 13));
        ASSERT_TRUE(c.prepare(paper));
        EXPECT_GT(sweepBlockLimit(paper, app.messages, c.step,
                                  QStringLiteral("メモリ不足のため実行できませんでした！")),
                  0);
    }
}

} // namespace layer_short_memory
