// Undo and redo of pixel records exchange the record's blocks with the layer's, and those of a
// layer replaced by a turned one, or of a layer coming into the list or leaving it, recompose
// only the blocks either layer draws; the copying pops and whole-box recompose are the
// reference. A layer cleared, turned, duplicated, deleted or added filled, on
// the document of every layer relation (opacity, groups, a clipping base and member, a hidden
// layer, wider layers moved on the paper), with the canvas colour shown and hidden: the same
// document, display, thumbnails, stream and history at every step, and the stream replays to the
// same document.
#include "document/edit/image_commands.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_undo.h"
#include "structure_fixtures.h"
#include "support/document_state.h"

#include <gtest/gtest.h>

namespace {

using Step = bool (*)(TPaper &, TFlowImage *, int32_t &, sRect &);

struct Tweak
{
    const char *what;
    std::function<void(TPaper &)> apply;
};

using LayerOp = bool (*)(TPaper &, TFlowImage *, int32_t);

// The states after op on layer idx, after its undo, redo and undo again, stepping with undo and
// redo.
std::vector<QString> opRound(LayerOp op, int32_t idx, const Tweak &tweak, Step undo, Step redo,
                             sSize size)
{
    // Without an undo limit nothing would be kept to undo.
    const ScopedUndoMax undoMax(10);
    StructSession s{3, true, size};
    if (!s.start())
        return {QStringLiteral("no start")};
    tweak.apply(s.paper());
    UpdateVRAM(s.paper(), false, true);
    std::vector<QString> states;
    const auto capture = [&](const char *when, bool ok) {
        const std::vector<uint8_t> bytes = s.stream();
        states.push_back(QString::fromLatin1(when) + (ok ? "\n" : " failed\n") +
                         documentPixelState(s.paper()) +
                         QStringLiteral("stream %1 undo %2/%3 active %4\n")
                             .arg(qHash(QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                                   qsizetype(bytes.size()))),
                                  0, 16)
                             .arg(s.undo().getUndoCnt())
                             .arg(s.undo().getRedoCnt())
                             .arg(s.paper().ActiveLayer()));
        // A load after a step writes only where the layers may differ: the work image holds the
        // active layer all the same.
        EXPECT_EQ(staleWorkImage(s.paper(), *s.flow()), "") << when;
    };
    int32_t at = 0;
    sRect rect;
    capture("op", op(s.paper(), s.flow(), idx));
    capture("undo", undo(s.paper(), s.flow(), at, rect));
    capture("redo", redo(s.paper(), s.flow(), at, rect));
    capture("undo again", undo(s.paper(), s.flow(), at, rect));
    const std::string replay = s.replayDifference();
    states.push_back(QString::fromStdString("replay: " + replay));
    return states;
}

TEST(FastEqualsReference, PixelUndoAndRedoGiveTheReferenceDocument)
{
    LiveReplayApp app;
    const Tweak tweaks[] = {
        {"as made", [](TPaper &) {}},
        {"canvas colour hidden", [](TPaper &p) { p.bVisCanvasCol = false; }},
    };
    struct Op
    {
        const char *what;
        LayerOp run;
    };
    const Op ops[] = {
        {"clear",
         [](TPaper &p, TFlowImage *f, int32_t i) { return EventLayerClear(p, f, i, true); }},
        {"turn", [](TPaper &p, TFlowImage *f,
                    int32_t i) { return eventLayerRotate(p, f, i, 30.0f, true); }},
        // A layer comes into the list or leaves it: only where it draws changes.
        {"duplicate",
         [](TPaper &p, TFlowImage *f, int32_t i) { return eventLayerCopy(p, f, i, true); }},
        {"delete",
         [](TPaper &p, TFlowImage *f, int32_t i) { return EventLayerDelete(p, f, i, true); }},
        {"filled new layer",
         [](TPaper &p, TFlowImage *f, int32_t i) {
             return eventLayerAddEx(p, f, i + 1, p.m_paperSize.x / 2, p.m_paperSize.y,
                                    TLayerMode(3), 180, 0x80C04020u, QString(), true, true);
         }},
    };
    // On the small page every block holds a pixel; on the larger one the 80 pixels of a layer
    // leave blocks empty, and a layer turned draws in other blocks than before.
    const sSize sizes[] = {kStructPaper, {320, 224}};
    for (const sSize size : sizes)
        for (const Op &op : ops)
            for (const Tweak &tweak : tweaks)
                for (int32_t idx = 0; idx < 6; ++idx) {
                    if (size != kStructPaper && &tweak != &tweaks[0])
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << op.what << ", " << tweak.what << ", layer " << idx << ", page "
                                 << size.x << " x " << size.y);
                    const std::vector<QString> got =
                        opRound(op.run, idx, tweak, eventLayerUndo, eventLayerRedo, size);
                    const std::vector<QString> want = opRound(
                        op.run, idx, tweak, eventLayerUndoReference, eventLayerRedoReference, size);
                    ASSERT_EQ(got.size(), want.size());
                    for (size_t i = 0; i < got.size(); ++i)
                        expectSameState(got[i], want[i]);
                    // The hidden canvas colour is set without a record: only the document as
                    // made replays to itself.
                    if (&tweak == &tweaks[0]) {
                        EXPECT_EQ(got.back().toStdString(), "replay: ");
                    }
                }
}

} // namespace
