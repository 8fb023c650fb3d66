// A replayed filter leaves its document and the tool window as the live command does: the
// document marked modified, the navigator and the layer list refreshed.
#include "document/events/event_replay.h"
#include "filters/commands/filter_command_rig.h"
#include "filters/commands/filter_replay_rows.h"
#include "windows/shell_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(FilterReplayRefresh, AReplayedFilterMarksTheDocumentModifiedAndRefreshesTheToolViews)
{
    initialiseEventReplay();
    installFilterReplayEntries();
    struct Case
    {
        const char *what;
        SEventHdr hdr;
        std::vector<uint8_t> body; // layer 0, mask 0, then the cells
    };
    const Case cases[] = {
        {"grayscale", {32, 87}, {0, 0, 0, 0}},
        {"posterize of the first generation, 4 levels", {33, 21}, {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FilterCommandRig r;
        headlessMainForm() = CHeadlessMainForm{};
        CHeadlessPaperOwner &owner = r.rig.doc->owner;
        owner.modified = false;
        const auto start = r.pixels();
        ASSERT_TRUE(eventReplayRow(c.hdr).fn(r.rig.ev(), r.paper(), c.hdr.code, c.body));
        ASSERT_NE(r.pixels(), start);
        EXPECT_TRUE(owner.modified);
        const std::vector<std::string> &calls = headlessMainForm().tool.calls;
        for (const char *view : {"UpdateNavigatorView", "UpdateLayerView"})
            EXPECT_NE(std::find(calls.begin(), calls.end(), view), calls.end()) << view;
    }
    headlessMainForm() = CHeadlessMainForm{};
}

} // namespace
