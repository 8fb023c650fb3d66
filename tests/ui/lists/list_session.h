// A recording document of painted layers (and masks) behind the layer and mask lists, standing
// in for the document window the lists are attached to.
#pragma once

#include "document/edit/edit_ops.h"
#include "document/selection/selection_ops.h"
#include "document/view/composition.h"
#include "support/live_replay.h"
#include "ui/lists/document_list_window.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace list_session {

// Painted layers (six unless told); with grouped, layer 3 heads a group of 4 and 5. With masks,
// masks 1, 2 and 3 are taken from the transparency of layers 1, 2 and 3 after the empty mask 0,
// and mask 1 is current. Nothing is recorded.
bool startListDocument(TPaper &paper, bool grouped, int32_t layers, bool masks)
{
    if (!setupHeadlessPaper(paper, {32, 24}, 0xFFFFFF, layers) || !startPaintModeQZ5(paper))
        return false;
    if (grouped)
        for (int i : {4, 5})
            paper.getLayerData(i)->setGroupLevel(1);
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i)
        paper.getLayerData(int32_t(rng() % uint32_t(layers)))
            ->imageTC->setPixel(int32_t(rng() % 32), int32_t(rng() % 24), rng());
    UpdateVRAM(paper, false, true);
    if (masks) {
        for (int32_t i : {1, 2, 3})
            if (!eventSelectFromLayer(paper, paper.getActiveFlow(), i, -1, eMaskLayerConv::mlcMask,
                                      eMaskAddType::matNew, false))
                return false;
        if (!eventSelectActivate(paper, paper.getActiveFlow(), paper.ActiveLayer(), 1, false))
            return false;
    }
    return true;
}

// A document of startListDocument, recording.
struct ListSession : IDocumentListWindow
{
    explicit ListSession(bool grouped = false, int32_t layers = 6, bool masks = false)
        : FGrouped(grouped), FMasks(masks), FLayers(layers)
    {
        EXPECT_TRUE(start(*live.paper));
        setCurrentDrawWindow(&live.owner);
        const int32_t depth = eventUndoDepth(gAppProfile->undoMax);
        EXPECT_TRUE(ev().startRecording(appMainStroke(), appMainToneMngrFor(live.paper.get()),
                                        depth, depth));
    }

    bool start(TPaper &paper) const { return startListDocument(paper, FGrouped, FLayers, FMasks); }

    // The stream so far replayed onto the same start, compared with the live document.
    std::string replayDifference()
    {
        HeadlessDocument replayed;
        if (!replayed.paper || !start(*replayed.paper))
            return "no start";
        std::vector<uint8_t> bytes(ev().topEventPos);
        ev().readDataEx(0, bytes.data(), ev().topEventPos);
        CEventMngr &evB = replayed.paper->eventMngr();
        if (!evB.restart() || evB.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            return "no load";
        evB.setupPlayPos(uint32_t(bytes.size()), ev().eventCnt);
        if (!live_replay::playAll(replayed, false))
            return "replay failed";
        setCurrentDrawWindow(&live.owner);
        return live_replay::firstDifference(*live.paper, *replayed.paper);
    }

    CEventMngr &ev() { return live.paper->eventMngr(); }
    TPaper &paper_() { return *live.paper; }
    int32_t idOf(int i) { return live.paper->getLayerData(i)->uniqueID; }

    // ---- the window
    TPaper *paper() const override { return live.paper.get(); }
    TFlowImage *flowImage() const override { return live.paper->getActiveFlow(); }
    bool canAcceptEditCmd(bool, bool, bool) override { return gate; }
    void refreshAfterEvent(bool, bool, bool) override { ++refreshes; }
    bool isKeyOnly() const override { return keyOnly; }
    void updateEventProcs(bool) override { keyOnly = false; }
    bool doLayerVisAll(bool vis) override
    {
        visAllCalls << vis;
        return true;
    }
    void doLayerInfoWin() override { ++infoDialogs; }
    void DoMaskInfoWin() override {}

    bool FGrouped, FMasks;
    int32_t FLayers;
    HeadlessDocument live;
    bool gate = true, keyOnly = false;
    int refreshes = 0, infoDialogs = 0;
    QList<bool> visAllCalls;
};

} // namespace list_session

using list_session::ListSession;
