// The Filter menu's actions on real documents of the main window, their dialogs answered as a
// user would: each action runs its own command, the repeat follows the last filter, the gates,
// and what the filters record replays into the same document.
#include "app/actions/family_actions_fixture.h"

#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"
#include "filters/commands/filter_commands.h"
#include "ui/colour/colour_model.h"

namespace {

using family_actions::DialogAnswerer;
using family_actions::FamilyActionsFixture;

struct FilterActions : FamilyActionsFixture
{
};
struct FilterActionsLiveReplay : FamilyActionsFixture
{
};

struct SFilterActionRow
{
    const char *action;
    FilterCommand command;
    // The dialog's first values change the layer (a filter that changes nothing records nothing).
    bool changes = true;
};

// Every filter action of the menu with the command it must run.
constexpr SFilterActionRow kFilterActionRows[] = {
    {"actFilterLevels4", doFilterLevels},
    {"actFilterGamma4", doFilterColorBalance},
    {"actFilterContrast4", doFilterBrightnessContrast},
    {"actFilterHLS4", doFilterHueSaturation, false},
    {"actFilterMono", doFilterGrayscale},
    {"actFilterNega", doFilterInvert},
    {"actFilterSolarization", doFilterSolarize},
    {"actFilterMonotone", doFilterBinarize},
    {"actFilterPoster4", doFilterPosterize},
    {"actFilterGradateMap", doFilterGradientMap},
    {"actFilterBlur", doFilterBlur},
    {"actFilterBlurStrong", doFilterBlurMore},
    {"actFilterBlurMove4", doFilterMotionBlur},
    {"actFilterBlurZoom", doFilterRadialBlur},
    {"actFilterGauss", doFilterGaussianBlur},
    {"actFilterSharp4", doFilterSharpen},
    {"actFilterSharpStrong4", doFilterSharpenMore},
    {"actFilterSharpCustom4", doFilterSharpenCustom},
    {"actFilterCloud", doFilterClouds},
    {"actFilterCloud2", doFilterClouds2},
    {"actFilterRock", doFilterCloudsRocks},
    {"actFilterPlasma", doFilterPlasma},
    {"actFilterTile", doFilterTiles},
    {"actFilterFloor", doFilterFloor},
    {"actFilterLighting", doFilterLighting},
    {"actFilterTwist", doFilterTwirl},
    {"actFilterWave", doFilterWave},
    {"actFilterPolar", doFilterPolarCoordinates},
    {"actFilterFlipLR", doFilterFlipHorizontal},
    {"actFilterFlipTB", doFilterFlipVertical},
    {"actFilterRot180", doFilterRotate180},
    {"actFilterRotate4", doFilterRotate, false},
    {"actFilterZoom4", doFilterScale, false},
    {"actFilterNoise4", doFilterNoise},
    {"actFilterDifuse", doFilterDiffuse},
    {"actFilterMosaic4", doFilterMosaic},
    {"actFilterMedian4", doFilterMedian},
    {"actFilterEmboss4", doFilterEmboss},
    {"actFilterFindEdge", doFilterFindEdges},
    {"actFilterHalftone", doFilterColorHalftone},
    {"actFilterCustom55", doFilterCustom},
};

QString rememberedFilterName()
{
    QString name;
    getLastFilterName(name);
    return name;
}

} // namespace

TEST_F(FilterActions, EveryActionRunsItsCommand)
{
    TDrawWindow *w = document({32, 24});
    ASSERT_TRUE(w);
    DialogAnswerer ok;
    for (const SFilterActionRow &r : kFilterActionRows) {
        SCOPED_TRACE(r.action);
        clearLastFilter();
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(r.action));
        // The command remembers itself under its own name for the repeat.
        EXPECT_EQ(rememberedFilterName(), filterCommandName(r.command));
        EXPECT_EQ(eventCount(*w), before + (r.changes ? 1 : 0));
    }
}

TEST_F(FilterActions, FiltersWorkInTheWindowWithTheToolWindowsColours)
{
    TDrawWindow *w = document({32, 24});
    ASSERT_TRUE(w);
    TToolForm *tool = form->Tool();
    ASSERT_TRUE(tool);
    TColorPickerValue red;
    color32ToColorPickerValue(TColor32{{20, 10, 200, 255}}, red);
    tool->setForegroundColor(red);
    tool->setBackgroundColor(red);
    w->setModifiedFlag(false);
    ASSERT_TRUE(run("actFilterCloud"));
    // Clouds between two equal colours are that colour everywhere.
    const CBlockVMTC &img = *w->paper->getLayerData(0)->imageTC;
    for (const sPos p : {sPos{0, 0}, sPos{16, 12}, sPos{31, 23}})
        EXPECT_EQ(img.PixelGet(p.x, p.y) & 0xFFFFFFu, 0xC80A14u) << p.x << "," << p.y;
    EXPECT_TRUE(w->m_bModified);

    // A dialog belongs to the main window.
    QWidget *owner = nullptr;
    DialogAnswerer ok(true, [&](QDialog &d) { owner = d.parentWidget(); });
    ASSERT_TRUE(run("actFilterGauss"));
    ASSERT_EQ(ok.runs, 1);
    EXPECT_EQ(owner, form.get());
}

TEST_F(FilterActions, WithoutDocumentNothingRuns)
{
    for (const SFilterActionRow &r : kFilterActionRows) {
        EXPECT_FALSE(enabled(r.action)) << r.action;
        EXPECT_FALSE(run(r.action)) << r.action;
    }
    EXPECT_TRUE(rememberedFilterName().isEmpty());
    // A remembered filter needs a document all the same.
    rememberLastFilter(doFilterInvert, filterCommandName(doFilterInvert));
    EXPECT_FALSE(enabled("ActFilterRepeat"));
    EXPECT_FALSE(run("ActFilterRepeat"));
}

TEST_F(FilterActions, GatesFollowTheEditStateAndTheTransform)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    // The filter flips and half turn share the layer commands' gate.
    const std::pair<const char *, const char *> shared[] = {{"actFilterFlipLR", "actLyrFlipLR"},
                                                            {"actFilterFlipTB", "actLyrFlipTB"},
                                                            {"actFilterRot180", "actLyrRot180"}};
    const auto expectAll = [&](bool on, const char *state) {
        for (const SFilterActionRow &r : kFilterActionRows)
            EXPECT_EQ(enabled(r.action), on) << r.action << " " << state;
        for (const auto &[filter, layer] : shared)
            EXPECT_EQ(enabled(filter), enabled(layer)) << filter << " " << state;
    };
    expectAll(true, "plain");
    // Network papers are accepted.
    w->paper->m_paperMode = TPaperMode::PM_NETWORK;
    expectAll(true, "network");
    w->paper->m_paperMode = TPaperMode::PM_NORMAL;
    // The window refuses edits in key-only state.
    w->drawState.set(BDrawStateBit::stKeyOnly);
    expectAll(false, "key only");
    w->drawState.clear(BDrawStateBit::stKeyOnly);
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(w->transformSelect());
    expectAll(false, "free transform");
    w->transformEnd(false);
    expectAll(true, "after the transform");
}

TEST_F(FilterActions, RepeatFollowsTheLastFilter)
{
    TDrawWindow *w = document({32, 24});
    ASSERT_TRUE(w);
    const QString designed = QStringLiteral("フィルタの再実行(&L)");
    EXPECT_FALSE(enabled("ActFilterRepeat")) << "no filter ran yet";
    EXPECT_EQ(action("ActFilterRepeat")->baseCaption(), designed);

    DialogAnswerer ok;
    ASSERT_TRUE(run("actFilterGauss"));
    EXPECT_EQ(ok.runs, 1);
    EXPECT_TRUE(enabled("ActFilterRepeat"));
    EXPECT_EQ(action("ActFilterRepeat")->baseCaption(), QStringLiteral("ぼかし(ガウス)(&L)"));

    // Without Alt the remembered values apply at once; with Alt the dialog asks again.
    uint32_t before = eventCount(*w);
    ASSERT_TRUE(run("ActFilterRepeat"));
    EXPECT_EQ(ok.runs, 1);
    EXPECT_EQ(eventCount(*w), before + 1);
    setKeyDown(VK_MENU, true);
    before = eventCount(*w);
    ASSERT_TRUE(run("ActFilterRepeat"));
    setKeyDown(VK_MENU, false);
    EXPECT_EQ(ok.runs, 2);
    EXPECT_EQ(eventCount(*w), before + 1);

    // A later filter takes over the caption.
    ASSERT_TRUE(run("actFilterNega"));
    EXPECT_TRUE(enabled("ActFilterRepeat"));
    EXPECT_EQ(action("ActFilterRepeat")->baseCaption(), QStringLiteral("色調反転(&L)"));
}

TEST_F(FilterActions, RepeatIgnoresTheTransformButNotTheDocument)
{
    TDrawWindow *w = document({32, 24});
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("actFilterNega"));
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(w->transformSelect());
    EXPECT_FALSE(enabled("actFilterNega"));
    EXPECT_EQ(enabled("ActFilterRepeat"), w->canAcceptEditCmd(true, false, true));
    w->transformEnd(false);
    w->drawState.set(BDrawStateBit::stKeyOnly);
    EXPECT_FALSE(enabled("ActFilterRepeat"));
    w->drawState.clear(BDrawStateBit::stKeyOnly);
    EXPECT_TRUE(enabled("ActFilterRepeat"));
}

TEST_F(FilterActionsLiveReplay, EveryFilterReplaysEqual)
{
    TDrawWindow *w = document({32, 24}, 2);
    ASSERT_TRUE(w);
    // Inside a selection, so that the effect rectangle is not the whole layer.
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(run("ActSelCol1"));
    DialogAnswerer ok;
    for (const SFilterActionRow &r : kFilterActionRows)
        ASSERT_TRUE(run(r.action)) << r.action;
    ASSERT_TRUE(run("ActFilterRepeat"));
    EXPECT_EQ(replayDifference(*w), "");
    EXPECT_EQ(undoRedoDifference(*w), "");
}
