// Duplicating a layer recomposes only what the copy covers, and deleting one that draws only
// itself only what it drew. On the document of every layer relation (groups, a multiply layer,
// clipping, a hidden layer, wider layers, an empty layer), with the canvas colour shown and
// hidden: each gives the document, stream and history (after it, its undo and its redo) of the
// one that recomposes the whole picture.
#include "document/edit/layer_list_ops.h"
#include "structure_fixtures.h"
#include "support/document_state.h"

#include <gtest/gtest.h>

namespace {

using LayerFn = bool (*)(TPaper &, TFlowImage *, int32_t, bool);

QString stateOf(StructSession &s, const char *when)
{
    const std::vector<uint8_t> bytes = s.stream();
    // The work image holds the active layer after every step: a copy made active is not loaded
    // into it when it holds the layer copied.
    EXPECT_EQ(staleWorkImage(s.paper(), *s.flow()), "") << when;
    return QString::fromLatin1(when) + QLatin1Char('\n') + documentPixelState(s.paper()) +
           QStringLiteral("stream %1 undo %2/%3\n")
               .arg(qHash(QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                     qsizetype(bytes.size()))),
                    0, 16)
               .arg(s.undo().getUndoCnt())
               .arg(s.undo().getRedoCnt());
}

// The layers a case works on: an empty one added first, so that a layer with nothing to show is
// among them.
bool addEmptyLayer(StructSession &s)
{
    return eventLayerAdd(s.paper(), s.flow(), 2, kStructPaper.x, kStructPaper.y,
                         TLayerMode::LM_STD, 255, true, true);
}

std::vector<QString> layerRound(uint32_t seed, LayerFn op, int32_t index, bool canvasHidden)
{
    StructSession s{seed};
    if (!s.start() || !addEmptyLayer(s))
        return {QStringLiteral("no start")};
    if (canvasHidden) {
        s.paper().bVisCanvasCol = false;
        UpdateVRAM(s.paper(), false, true);
    }
    std::vector<QString> states;
    states.push_back(op(s.paper(), s.flow(), index, true) ? QStringLiteral("done")
                                                          : QStringLiteral("refused"));
    states.push_back(stateOf(s, "after the step"));
    s.stepUndo();
    states.push_back(stateOf(s, "after undo"));
    s.stepRedo();
    states.push_back(stateOf(s, "after redo"));
    return states;
}

void expectTheReferenceDocument(LayerFn fast, LayerFn reference)
{
    for (const bool canvasHidden : {false, true})
        for (uint32_t seed : {1u, 7u})
            for (int32_t index = 0; index < 7; ++index) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " layer " << index
                                                << (canvasHidden ? ", canvas colour hidden" : ""));
                const std::vector<QString> got = layerRound(seed, fast, index, canvasHidden);
                const std::vector<QString> want = layerRound(seed, reference, index, canvasHidden);
                ASSERT_EQ(got.size(), want.size());
                EXPECT_EQ(got[0].toStdString(), "done");
                for (size_t i = 0; i < got.size(); ++i)
                    expectSameState(got[i], want[i]);
            }
}

TEST(FastEqualsReference, DuplicatingALayerGivesTheWholePictureDocument)
{
    LiveReplayApp app;
    expectTheReferenceDocument(eventLayerCopy, eventLayerCopyReference);
}

TEST(FastEqualsReference, DeletingALayerGivesTheWholePictureDocument)
{
    LiveReplayApp app;
    expectTheReferenceDocument(EventLayerDelete, eventLayerDeleteReference);
}

} // namespace
