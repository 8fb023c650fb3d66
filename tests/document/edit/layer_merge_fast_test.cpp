// Merging every visible layer draws the merged layer's preview once, after the merge; the merge
// that drew it before the record as well is the reference. On the document of every layer
// relation (groups, clipping, hidden and wider layers), opaque and transparent merges of each
// version, with and without undo, on one and all threads: the same document, stream and
// history after the merge, its undo and its redo.
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"
#include "document/edit/layer_merge.h"
#include "structure_fixtures.h"
#include "support/document_state.h"

#include <gtest/gtest.h>

namespace {

using BindAll = bool (*)(TPaper &, TFlowImage *, int32_t, uint32_t, bool);

// The document, stream and history after the merge, after its undo and after its redo.
std::vector<QString> mergeRound(uint32_t seed, BindAll bind, int32_t tp, uint32_t ver, bool undo)
{
    StructSession s{seed};
    if (!s.start())
        return {QStringLiteral("no start")};
    std::vector<QString> states;
    const auto capture = [&](const char *when) {
        const std::vector<uint8_t> bytes = s.stream();
        states.push_back(QString::fromLatin1(when) + QLatin1Char('\n') +
                         documentPixelState(s.paper()) +
                         QStringLiteral("stream %1 undo %2/%3\n")
                             .arg(qHash(QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                                   qsizetype(bytes.size()))),
                                  0, 16)
                             .arg(s.undo().getUndoCnt())
                             .arg(s.undo().getRedoCnt()));
    };
    states.push_back(bind(s.paper(), s.flow(), tp, ver, undo) ? QStringLiteral("merged")
                                                              : QStringLiteral("refused"));
    capture("after the merge");
    if (undo) {
        s.stepUndo();
        capture("after undo");
        s.stepRedo();
        capture("after redo");
    }
    return states;
}

TEST(FastEqualsReference, MergingAllVisibleLayersGivesTheReferenceDocument)
{
    LiveReplayApp app;
    struct Case
    {
        int32_t tp;
        uint32_t ver;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0x30003}, Case{1, 2}})
        for (bool undo : {true, false})
            for (int threads : {1, 0})
                for (uint32_t seed : {1u, 7u}) {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << c.tp << " version " << c.ver << " undo " << undo
                                 << " threads " << threads << " seed " << seed);
                    WorkThreadCount tc(threads);
                    const std::vector<QString> got =
                        mergeRound(seed, eventBindLayerAll, c.tp, c.ver, undo);
                    const std::vector<QString> want =
                        mergeRound(seed, eventBindLayerAllReference, c.tp, c.ver, undo);
                    ASSERT_EQ(got.size(), want.size());
                    EXPECT_EQ(got[0].toStdString(), "merged");
                    for (size_t i = 0; i < got.size(); ++i)
                        expectSameState(got[i], want[i]);
                }
}

} // namespace
