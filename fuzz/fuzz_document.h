// One headless document for the fuzz targets that load files into a document: made once and
// reused for every input (loading makes it anew), with the warnings damaged files raise by the
// thousand not shown.
//
// An input that ends holding more allocations than it freed makes the fuzzer run it again and
// search the whole heap for leaks, which costs more than most inputs. So released image blocks go
// straight back to the allocator instead of waiting in the block pool (which would keep every
// block of the largest document loaded so far), and a target may empty the document at the end
// of each input.
#pragma once

#include "core/mask/mask_manager.h"
#include "core/tiles/block_pool.h"
#include "core/tiles/work_threads.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/paper/document_init.h"
#include "document/paper/headless_owner.h"
#include "document/paper/paper.h"
#include "platform/desktop/messages.h"

#include <cstdlib>
#include <memory>

namespace fuzz_document {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Doc
{
    Doc()
    {
        initialiseDocument();
        kavrin::installMessageHandlers(kavrin::MessageHandlers{
            .warning = [](const QString &) {},
            .warningEx = [](const QString &, void *, const QString &) {}});
        setBlockPoolLimit(0);
        setWorkThreads(1);
        paper = TPaper::Create(&owner);
        check(paper != nullptr);
        owner.attach(*paper);
    }
    // Frees what a load made: its layers, its masks and the recording it began.
    void empty()
    {
        paper->eventMngr().stopRecording();
        while (paper->getLayerCount() > 0)
            DeleteLayer(*paper, paper->getLayerCount() - 1);
        paper->maskMngr().deleteAll();
    }
    CHeadlessPaperOwner owner;
    std::unique_ptr<TPaper> paper;
};

} // namespace fuzz_document
