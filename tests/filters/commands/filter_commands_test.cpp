#include "filters/commands/filter_commands.h"

#include "document/edit/edit_ops.h"
#include "document/edit/image_commands.h"

#include "filters/commands/filter_command_rig.h"
#include "filters/commands/last_filter.h"
#include "filters/commands/replay_entries.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"
#include "support/document_state.h"
#include "support/fixed_clock.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using H = SEventHdr;

// The pixels of a layer's thumbnail.
std::vector<uint32_t> thumbnail(const CLayerData &ld)
{
    std::vector<uint32_t> out;
    if (const TMTC *t = ld.previewTC.get())
        for (int32_t y = 0; y < t->height(); ++y)
            for (int32_t x = 0; x < t->width(); ++x)
                out.push_back(t->getColor(x, y));
    return out;
}

// A command run with the n-th allocation failing (run says how it went); a shortage that leaves
// the command fails the test. The memory warnings it deferred are shown.
template <class Command>
bool runFailingAt(int64_t n, allocation_failure::SArmedRun &run, Command &&command)
{
    allocation_failure::arm(n);
    bool ok = false;
    try {
        ok = command();
    } catch (const std::bad_alloc &) {
        ADD_FAILURE() << "the shortage left the command";
    }
    run = allocation_failure::disarm();
    flushMemoryWarning();
    return ok;
}

// ---- The common pattern

TEST(FilterCommands, AppliesRecordsOneEventAndOneUndoAndIsRemembered)
{
    struct Case
    {
        FilterCommand cmd;
        uint8_t code;
        uint8_t group;
        std::function<void(SFilterParams &)> fill;
        const char *name;
    };
    const Case cases[] = {
        {doFilterInvert, 81, 32, nullptr, "色調反転"},
        {doFilterPosterize, 27, 33, [](SFilterParams &p) { p.o2.data0.all = 3; },
         "ポスタリゼーション"},
        {doFilterBrightnessContrast, 62, 34,
         [](SFilterParams &p) {
             p.o4.data0.all = 40;
             p.o4.data1.all = 20;
         },
         "明るさ・コントラスト"},
        {doFilterLevels, 60, 35,
         [](SFilterParams &p) {
             p.o6.data0.all = 0x10101010;
             p.o6.data1.all = 0x32323232;
             p.o6.data2.all = int32_t(0xE0E0E0E0);
             p.o6.data3.all = 0;
             p.o6.data4.all = -1;
         },
         "レベル補正"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        FilterCommandRig r;
        FakeModule mod;
        mod.fill = c.fill;
        registerFilterModule(c.code, mod.module());
        const auto before = r.pixels();
        const uint32_t from = r.mark();
        ASSERT_TRUE(c.cmd(&r.view, r.flow(), 0, false));
        EXPECT_NE(r.pixels(), before);
        EXPECT_EQ(r.filterHeaders(from), (std::vector<H>{{c.group, c.code}}));
        EXPECT_EQ(r.undoCount(), 1);
        EXPECT_GE(r.view.modifiedCalls, 1);
        QString name;
        getLastFilterName(name);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(filterCommandName(c.cmd), name);
        EXPECT_EQ(mod.dialogs + mod.lasts, c.fill ? 1 : 0);
    }
}

TEST(FilterCommands, RefusedCommandsLeaveEverythingAsItWas)
{
    struct Case
    {
        const char *what;
        std::function<bool(FilterCommandRig &, FakeModule &)> run;
    };
    const Case cases[] = {
        {"no window", [](FilterCommandRig &r,
                         FakeModule &) { return doFilterInvert(nullptr, r.flow(), 0, false); }},
        {"window refuses",
         [](FilterCommandRig &r, FakeModule &) {
             r.view.accept = false;
             return doFilterInvert(&r.view, r.flow(), 0, false);
         }},
        {"no module", [](FilterCommandRig &r,
                         FakeModule &) { return doFilterMosaic(&r.view, r.flow(), 0, true); }},
        {"cancel",
         [](FilterCommandRig &r, FakeModule &m) {
             m.ok = false;
             registerFilterModule(27, m.module());
             return doFilterPosterize(&r.view, r.flow(), 0, false);
         }},
        {"selection outside the layer",
         [](FilterCommandRig &r, FakeModule &m) {
             registerFilterModule(27, m.module());
             r.select({70, 70, 80, 80}); // the document is 64 x 64
             return doFilterPosterize(&r.view, r.flow(), 0, false);
         }},
        {"bad layer", [](FilterCommandRig &r,
                         FakeModule &) { return doFilterInvert(&r.view, r.flow(), 7, false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FilterCommandRig r;
        FakeModule mod;
        mod.fill = [](SFilterParams &p) { p.o2.data0.all = 3; };
        const auto before = r.pixels();
        const uint32_t from = r.mark();
        EXPECT_FALSE(c.run(r, mod));
        EXPECT_EQ(r.pixels(), before);
        EXPECT_TRUE(r.filterHeaders(from).empty());
        EXPECT_EQ(r.undoCount(), 0);
        EXPECT_FALSE(hasLastFilter());
    }
}

TEST(FilterCommands, ExceptionsReachTheDocumentsHandlers)
{
    FilterCommandRig r;
    int memory = 0, other = 0;
    SFilterAppHooks hooks;
    hooks.memoryError = [&](TPaper &) { ++memory; };
    hooks.stdError = [&](TPaper &, const std::exception &) { ++other; };
    installFilterAppHooks(hooks);
    SFilterModule m;
    m.makeLastParam = [](CFlt4Core &, SFilterParams &) -> bool { throw std::bad_alloc(); };
    registerFilterModule(26, m);
    EXPECT_FALSE(doFilterMosaic(&r.view, r.flow(), 0, true));
    m.makeLastParam = [](CFlt4Core &, SFilterParams &) -> bool { throw std::runtime_error("x"); };
    registerFilterModule(26, m);
    EXPECT_FALSE(doFilterMosaic(&r.view, r.flow(), 0, true));
    EXPECT_EQ(memory, 1);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(r.undoCount(), 0);
}

// A filter that cannot start (its copy of the layer) or cannot finish (its own buffers, the
// layer's blocks, its event) for want of memory says so once, as a command that could not be
// done: not in the words of the block memory, which also claim that the program may now be
// unstable. Nothing of it stays: not a row of the layer, not a packet of its event (the status
// values written before the one that ran short included), not a redrawn thumbnail, not the mark
// of a change. Every allocation fails in turn, with the program's handlers and its deferred
// memory warning.
TEST(FilterCommands, AFilterShortOfMemorySaysItCouldNotBeDone)
{
    struct Case
    {
        const char *what;
        FilterCommand cmd;
        uint8_t code; // of its module, 0 for none
        std::function<void(SFilterParams &)> fill;
    };
    const Case cases[] = {
        {"invert", doFilterInvert, 0, nullptr},
        {"posterize", doFilterPosterize, 27, [](SFilterParams &p) { p.o2.data0.all = 3; }},
        {"gaussian blur", doFilterGaussianBlur, 67,
         [](SFilterParams &p) { p.o2.data0._float = 2.5f; }},
        {"gradient map", doFilterGradientMap, 54, [](SFilterParams &p) { p.gradMap.reverse = true; }},
    };
    const QString notDone = QStringLiteral("メモリ不足のため実行できませんでした！");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int failed = 0;
        for (int64_t n = 1; n < 100000; ++n) {
            SCOPED_TRACE(n);
            FilterCommandRig r;
            SFilterAppHooks hooks;
            hooks.memoryError = [](TPaper &) { err_memHandler(); };
            hooks.stdError = [](TPaper &, const std::exception &e) { err_stdHandler(&e); };
            installFilterAppHooks(hooks);
            FakeModule mod;
            mod.fill = c.fill;
            if (c.code)
                registerFilterModule(c.code, mod.module());
            const auto before = r.pixels();
            const uint32_t from = r.mark();
            const CEventMngr &ev = r.paper().eventMngr();
            const uint32_t top = ev.topEventPos, events = uint32_t(ev.eventCnt);
            // The thumbnail as the layer was painted, not as a redraw would make it.
            const std::vector<uint32_t> thumbBefore = thumbnail(r.layer());
            ASSERT_FALSE(thumbBefore.empty());
            const int modified = r.view.modifiedCalls;
            CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
            allocation_failure::SArmedRun run;
            const bool ok = runFailingAt(n, run, [&] { return c.cmd(&r.view, r.flow(), 0, true); });
            if (run.injected == 0) {
                EXPECT_TRUE(ok);
                break;
            }
            if (ok) {
                // Done: with its step of undo, or with both histories gone (the undo record
                // could not be kept), never with the recorder's history ahead of the manager's.
                EXPECT_EQ(r.undoCount(), ev.getUndoCnt());
                continue;
            }
            ++failed;
            EXPECT_EQ(messages.warnings, QStringList{notDone});
            EXPECT_EQ(r.pixels(), before);
            EXPECT_TRUE(r.filterHeaders(from).empty());
            EXPECT_EQ(ev.curLength, from);
            EXPECT_EQ(ev.topEventPos, top);
            EXPECT_EQ(uint32_t(ev.eventCnt), events);
            EXPECT_EQ(r.undoCount(), 0);
            EXPECT_EQ(thumbnail(r.layer()), thumbBefore);
            EXPECT_EQ(r.view.modifiedCalls, modified);
        }
        EXPECT_GT(failed, 0);
    }
}

// A filter not done for want of memory leaves the work image as it found it. Here the image holds
// another layer, larger than the one filtered (as a stroke or a fill there leaves it), so the
// filter fits it to its own layer first: a shortage after that fit left the image at the filtered
// layer's size, where the session's replay, which never ran the refused filter, has it at the
// other's. Put back, the image still holds the other layer's pixels; a filter done holds its own.
TEST(FilterCommands, AFilterShortOfMemoryLeavesTheWorkImageAsItWas)
{
    const struct
    {
        const char *what;
        FilterCommand cmd;
    } cases[] = {{"solarize", doFilterSolarize}, {"blur", doFilterBlur}};
    const sSize larger{80, 72};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int failed = 0;
        for (int64_t n = 1; n < 100000; ++n) {
            SCOPED_TRACE(n);
            FilterCommandRig r;
            ASSERT_TRUE(r.layer(1).imageTC->Resize(larger.x, larger.y));
            r.paint(1, 2); // the work image grows to it and holds it
            ASSERT_EQ(r.flow().image().FPSZ(), larger);
            SFilterAppHooks hooks;
            hooks.memoryError = [](TPaper &) { err_memHandler(); };
            installFilterAppHooks(hooks);
            CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
            allocation_failure::SArmedRun run;
            const bool ok = runFailingAt(n, run, [&] { return c.cmd(&r.view, r.flow(), 0, true); });
            if (ok) {
                EXPECT_EQ(r.flow().image().FPSZ(), r.layer(0).imageTC->FPSZ());
                EXPECT_EQ(r.flow().layerIdx(), 0);
                EXPECT_EQ(staleWorkImage(r.paper(), r.flow()), "");
                if (run.injected == 0)
                    break;
                continue;
            }
            ASSERT_GT(run.injected, 0);
            ++failed;
            EXPECT_EQ(r.flow().image().FPSZ(), larger);
            EXPECT_EQ(r.flow().layerIdx(), 1);
            EXPECT_EQ(r.flow().imageType(), eFlowImageType::fitActiveLayer);
            EXPECT_EQ(staleWorkImage(r.paper(), r.flow()), "");
        }
        EXPECT_GT(failed, 0);
    }
}

// ---- Departures

TEST(FilterCommands, CloudsTakeTheToolColoursANewSeedAndTheirBlendMode)
{
    for (const bool second : {false, true}) {
        FilterCommandRig r;
        ScopedFixedClock clock(123456);
        SFilterAppHooks hooks;
        hooks.foregroundColor = [] { return TColor32{{0x10, 0x20, 0x30, 0x00}}; };
        hooks.backgroundColor = [] { return TColor32{{0xA0, 0xB0, 0xC0, 0x40}}; };
        installFilterAppHooks(hooks);
        const uint32_t from = r.mark();
        ASSERT_TRUE((second ? doFilterClouds2 : doFilterClouds)(&r.view, r.flow(), 0, false));
        const auto c = r.cells({34, 70}, from);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(uint32_t(c[0].all), 0xFF302010u);
        EXPECT_EQ(uint32_t(c[1].all), 0xFFC0B0A0u);
        EXPECT_EQ(c[2].all, 123456);
        EXPECT_EQ(uint32_t(c[3].all), second ? 0xFF100100u : 0xFF000100u);
        QString name;
        getLastFilterName(name);
        EXPECT_EQ(name, QString::fromUtf8(second ? "雲模様2" : "雲模様"));
    }
}

// A filter reads the layer it filters. The replay of an older recording can turn a layer other
// than the one edited next, which leaves the work image holding that layer; a filter run on the
// other layer afterwards took the turned layer's pixels as its source.
TEST(FilterCommands, AFilterReadsItsLayerAfterAnotherLayerWasTurned)
{
    const struct
    {
        FilterCommand cmd;
        const char *name;
    } cases[] = {{doFilterBlur, "blur"}, {doFilterBlurMore, "blur more"},
                 {doFilterFindEdges, "find edges"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FilterCommandRig expected;
        expected.paint(1, 2);
        expected.paper().setFlow(expected.flow(), 0, true);
        ASSERT_TRUE(c.cmd(&expected.view, expected.flow(), 0, true));

        FilterCommandRig r;
        r.paint(1, 2);
        r.paper().setFlow(r.flow(), 0, true);
        ASSERT_TRUE(eventLayerRotate90(r.paper(), &r.flow(), 1, true, false));
        ASSERT_TRUE(c.cmd(&r.view, r.flow(), 0, true));
        EXPECT_EQ(r.pixels(0), expected.pixels(0));
    }
}

TEST(FilterCommands, AlphaViaDensityTakesTheStrokeColourAndIsNotRemembered)
{
    FilterCommandRig r;
    r.rig.stroke.SetDrawColor(0x00204060);
    const uint32_t from = r.mark();
    ASSERT_TRUE(doFilterAlphaViaDensity(&r.view, r.flow(), 0));
    const auto c = r.cells({33, 63}, from);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].all, 0x00204060);
    EXPECT_EQ(c[1].all, 1);
    EXPECT_FALSE(hasLastFilter());
}

TEST(FilterCommands, CustomRecordsOneKernelBlock)
{
    FilterCommandRig r;
    FakeModule custom;
    custom.fill = [](SFilterParams &p) {
        p.custom.matrix.fill(0);
        p.custom.matrix[12] = 2;
        p.custom.scale = 1;
        p.custom.offset = 5;
    };
    registerFilterModule(51, custom.module());
    uint32_t from = r.mark();
    ASSERT_TRUE(doFilterCustom(&r.view, r.flow(), 0, true));
    std::vector<uint8_t> body = r.rig.body({38, 51}, from);
    ASSERT_EQ(body.size(), sizeof(SEvFilterComplex) + sizeof(SFltCustom));
    SEvFilterComplex fc;
    std::memcpy(&fc, body.data(), sizeof fc);
    EXPECT_EQ(fc.count, 1);
    EXPECT_EQ(fc.eachLen, 108);
    EXPECT_EQ(fc.allLen, 108);
}

// ---- Repeat

TEST(FilterCommands, RepeatRunsTheLastCommandWithOrWithoutItsDialog)
{
    FilterCommandRig r;
    EXPECT_FALSE(hasLastFilter());
    EXPECT_FALSE(repeatLastFilter(&r.view, r.flow(), 0, true));
    FakeModule mod;
    mod.fill = [](SFilterParams &p) { p.o2.data0.all = 4; };
    registerFilterModule(26, mod.module());
    ASSERT_TRUE(doFilterMosaic(&r.view, r.flow(), 0, false));
    EXPECT_EQ(mod.dialogs, 1);
    ASSERT_TRUE(hasLastFilter());
    ASSERT_TRUE(repeatLastFilter(&r.view, r.flow(), 0, false)); // Alt held: the dialog again
    EXPECT_EQ(mod.dialogs, 2);
    ASSERT_TRUE(repeatLastFilter(&r.view, r.flow(), 0, true));
    EXPECT_EQ(mod.lasts, 1);
    EXPECT_EQ(r.undoCount(), 3);
    clearLastFilter();
    EXPECT_FALSE(hasLastFilter());
}

TEST(FilterCommands, RepeatedNoiseTakesANewSeedWhileTheReplayGivesTheRecordedOne)
{
    FilterCommandRig r;
    ScopedFixedClock clock(1000);
    FakeModule mod;
    // The module's last values take the clock as the seed, as the noise dialog unit does.
    mod.fill = [](SFilterParams &p) {
        p.o4.data0.all = 60;
        p.o4.data1.all = 0;
        p.o4.data2.all = int32_t(timeGetTime());
    };
    registerFilterModule(25, mod.module());
    const auto start = r.pixels();
    ASSERT_TRUE(doFilterNoise(&r.view, r.flow(), 0, true));
    const auto first = r.pixels();
    ASSERT_TRUE(r.undo());
    clock.advance(7);
    ASSERT_TRUE(repeatLastFilter(&r.view, r.flow(), 0, true));
    EXPECT_NE(r.pixels(), first);
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(r.pixels(), start);
    FilterBackup none;
    ASSERT_TRUE(eventFilterNoise(nullptr, r.flow(), 0, none, false, 60, false, 1000));
    EXPECT_EQ(r.pixels(), first);
}

TEST(FilterCommands, UndoRedoRestoresTheExactLayer)
{
    FilterCommandRig r;
    FakeModule mod;
    mod.fill = [](SFilterParams &p) { p.o2.data0.all = 2; };
    registerFilterModule(27, mod.module());
    r.select({5, 7, 40, 30}, 180);
    const auto before = r.pixels();
    ASSERT_TRUE(doFilterPosterize(&r.view, r.flow(), 0, true));
    const auto after = r.pixels();
    ASSERT_NE(after, before);
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(r.pixels(), before);
    int32_t idx = 0;
    sBox box;
    ASSERT_TRUE(r.paper().undoMngrEx()->popRedo(idx, &r.layer(), box));
    EXPECT_EQ(r.pixels(), after);
}

} // namespace
