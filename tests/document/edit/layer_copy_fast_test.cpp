// Duplicating a layer recomposes only what the copy covers; the undo and redo of an added or
// duplicated layer recompose only what that layer covers, and those of a layer's pixels only the
// blocks that changed. On the document of every layer relation
// (groups, a multiply layer, clipping, a hidden layer, wider layers, an empty layer): the
// duplicate gives the document, stream and history of the one that recomposes the whole
// picture, and after each step the display equals the picture composed again from scratch.
#include "document/edit/image_commands.h"
#include "document/edit/layer_list_ops.h"
#include "document/view/composition.h"
#include "structure_fixtures.h"
#include "support/document_state.h"

#include <gtest/gtest.h>

namespace {

using CopyFn = bool (*)(TPaper &, TFlowImage *, int32_t, bool);

QString stateOf(StructSession &s, const char *when)
{
    const std::vector<uint8_t> bytes = s.stream();
    return QString::fromLatin1(when) + QLatin1Char('\n') + documentPixelState(s.paper()) +
           QStringLiteral("stream %1 undo %2/%3\n")
               .arg(qHash(QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                     qsizetype(bytes.size()))),
                    0, 16)
               .arg(s.undo().getUndoCnt())
               .arg(s.undo().getRedoCnt());
}

// The display as it stands, then composed again over the whole paper: the two must agree.
void expectDisplayComplete(StructSession &s, const char *when)
{
    SCOPED_TRACE(when);
    const QString shown = stateOf(s, when);
    UpdateVRAM(s.paper(), false, true);
    expectSameState(shown, stateOf(s, when));
}

// The layers a case works on: an empty one added first, so that a layer with nothing to show is
// among them.
bool addEmptyLayer(StructSession &s)
{
    return eventLayerAdd(s.paper(), s.flow(), 2, kStructPaper.x, kStructPaper.y,
                         TLayerMode::LM_STD, 255, true, true);
}

std::vector<QString> copyRound(uint32_t seed, CopyFn copy, int32_t index)
{
    StructSession s{seed};
    if (!s.start() || !addEmptyLayer(s))
        return {QStringLiteral("no start")};
    std::vector<QString> states;
    states.push_back(copy(s.paper(), s.flow(), index, true) ? QStringLiteral("copied")
                                                            : QStringLiteral("refused"));
    states.push_back(stateOf(s, "after the copy"));
    s.stepUndo();
    states.push_back(stateOf(s, "after undo"));
    s.stepRedo();
    states.push_back(stateOf(s, "after redo"));
    return states;
}

TEST(FastEqualsReference, DuplicatingALayerGivesTheWholePictureDocument)
{
    LiveReplayApp app;
    for (uint32_t seed : {1u, 7u})
        for (int32_t index = 0; index < 7; ++index) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " layer " << index);
            const std::vector<QString> got = copyRound(seed, eventLayerCopy, index);
            const std::vector<QString> want = copyRound(seed, eventLayerCopyReference, index);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(got[0].toStdString(), "copied");
            for (size_t i = 0; i < got.size(); ++i)
                expectSameState(got[i], want[i]);
        }
}

TEST(FastEqualsReference, UndoRedoOfAddedAndDuplicatedLayersLeaveTheWholePicture)
{
    LiveReplayApp app;
    for (uint32_t seed : {1u, 7u})
        for (int32_t index = 0; index < 7; ++index) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " layer " << index);
            StructSession s{seed};
            ASSERT_TRUE(s.start());
            ASSERT_TRUE(addEmptyLayer(s));
            ASSERT_TRUE(eventLayerCopy(s.paper(), s.flow(), index, true));
            for (int step = 0; step < 2; ++step) {
                ASSERT_TRUE(s.stepUndo());
                expectDisplayComplete(s, "undo");
            }
            for (int step = 0; step < 2; ++step) {
                ASSERT_TRUE(s.stepRedo());
                expectDisplayComplete(s, "redo");
            }
        }
}

// The document's layers, pixels and display, without which layer is active and the history's
// counts (an undo makes the edited layer active and moves a record).
QString layersAndPixels(const TPaper &p)
{
    QStringList lines = documentPixelState(p).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &l) {
        return l.startsWith(QLatin1String("undo undo=")) ||
               l.startsWith(QLatin1String("layers count="));
    });
    return lines.join(QLatin1Char('\n'));
}

// An edit of each layer taken back and done again: a clear (its pixels saved) and a turn by an
// angle (a new layer in the old one's place). The document comes back exactly, the record is kept
// for the redo, and the display is the whole picture after each step.
TEST(FastEqualsReference, UndoRedoOfALayersPixelsLeaveTheWholePicture)
{
    LiveReplayApp app;
    struct Edit
    {
        const char *name;
        bool (*apply)(StructSession &s, int32_t index);
    };
    const Edit edits[] = {
        {"clear",
         [](StructSession &s, int32_t index) {
             return EventLayerClear(s.paper(), s.flow(), index, true);
         }},
        {"turn",
         [](StructSession &s, int32_t index) {
             return eventLayerRotate(s.paper(), s.flow(), index, 30.0f, true);
         }},
    };
    for (const Edit &e : edits)
        for (int32_t index = 0; index < 7; ++index) {
            SCOPED_TRACE(testing::Message() << e.name << " of layer " << index);
            StructSession s{3};
            ASSERT_TRUE(s.start());
            ASSERT_TRUE(addEmptyLayer(s));
            const QString before = layersAndPixels(s.paper());
            ASSERT_TRUE(e.apply(s, index));
            const QString edited = layersAndPixels(s.paper());
            ASSERT_TRUE(s.stepUndo());
            expectDisplayComplete(s, "undo");
            expectSameState(layersAndPixels(s.paper()), before);
            ASSERT_TRUE(s.stepRedo());
            expectDisplayComplete(s, "redo");
            expectSameState(layersAndPixels(s.paper()), edited);
            EXPECT_EQ(s.undo().getUndoCnt(), 2);
            EXPECT_EQ(s.undo().getRedoCnt(), 0);
        }
}

} // namespace
