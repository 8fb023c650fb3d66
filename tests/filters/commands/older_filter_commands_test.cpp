/*
 * Runs the orgEventFilter functions against a headless rig and checks what they leave in the
 * pixels, the event log and the undo count. The usual path is to build a rig, mark the log, keep a
 * copy of the pixels, call one filter with its record flag, then read back whatever was logged
 * after the mark. The mark must be taken before the call, since headers and cells are looked up
 * from it. Further tests cover refused arguments, repeatable noise, who owns a backup, failing
 * allocations, and replay from recorded parameters.
 */
#include "filters/commands/older_filter_commands.h"

#include "filters/commands/filter_command_rig.h"
#include "support/allocation_failure.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using H = SEventHdr;

// Gives the float's bit pattern, not its rounded value, because float parameters are expected bit
// for bit in the 32-bit cells: 0.5f becomes 0x3F000000.
int32_t f(float v)
{
    return std::bit_cast<int32_t>(v);
}

// Reads every cell through its integer view, so floats, colours and packed fields compare exactly
// in one vector and print as numbers on a mismatch.
std::vector<int32_t> values(const std::vector<LDATA> &cells)
{
    std::vector<int32_t> out;
    for (const LDATA &d : cells)
        out.push_back(d.all);
    return out;
}

using Entry = std::function<bool(FilterCommandRig &, FilterBackup &, bool record)>;

// Runs each row twice, on separate rigs: first with record off, then with it on. A new filter
// needs only a row with its header, its call and the cells it should log.
TEST(OlderFilterCommands, EveryEntryRecordsItsCellsAndPushesUndoWhenAsked)
{
    // Static, like clouds below, because the lambdas in the table capture nothing and could not
    // otherwise use a local array. The first three values end up in one cell: 2 | 1 << 8 | 12 <<
    // 16 is 786690.
    static const int32_t tiles[6] = {2, 1, 12, int32_t(0xFF102030), int32_t(0xFF405060), 0};
    static SOrgCloudsRecord clouds = [] {
        SOrgCloudsRecord c;
        c.clouds.fore = std::bit_cast<sBGRA>(0xFF000000u);
        c.clouds.back = std::bit_cast<sBGRA>(0xFFFFFFFFu);
        c.clouds.seed = 77;
        c.clouds.amplitude = 128;
        c.clouds.tileW = 32;
        c.clouds.tileH = 16;
        c.threshold = 90;
        return c;
    }();
    struct Case
    {
        // In this table the header's first number goes with the cell count: 32 has none, 33 two,
        // 34 four and 35 six. Filters with fewer values therefore expect zeros at the end, as
        // Levels does with five values in six cells.
        H hdr;
        Entry run;
        std::vector<int32_t> cells;
    };
    const Case cases[] = {
        {{32, 8},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterSharpen(nullptr, r.flow(), 0, b, rec);
         },
         {}},
        {{32, 9},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterSharpenMore(nullptr, r.flow(), 0, b, rec);
         },
         {}},
        {{32, 20},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterGrayscale(nullptr, r.flow(), 0, b, rec);
         },
         {}},
        {{35, 16},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterLevels(nullptr, r.flow(), 0, b, rec, 20, 100, 230, 10, 245);
         },
         {20, 100, 230, 10, 245, 0}},
        {{33, 18},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterBrightnessContrast(nullptr, r.flow(), 0, b, rec, 30, -20);
         },
         {30, -20}},
        {{34, 19},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterHueSaturation(nullptr, r.flow(), 0, b, rec, 40, 20, 10);
         },
         {40, 20, 10, 0}},
        {{33, 21},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterPosterize(nullptr, r.flow(), 0, b, rec, 3);
         },
         {3, 0}},
        {{33, 22},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterNoise(nullptr, r.flow(), 0, b, rec, 1, 50);
         },
         {1, 50}},
        {{33, 23},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterMosaic(nullptr, r.flow(), 0, b, rec, 4, 0);
         },
         {4, 0}},
        {{33, 2},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterMotionBlur(nullptr, r.flow(), 0, b, rec, 5, 0.5f, 0);
         },
         {5, f(0.5f)}},
        // Cell 3 carries the layer's protection as it is at replay.
        {{34, 3},
         [](auto &r, auto &b, bool rec) {
             // Set inside the entry because each of the two runs gets a new rig, so a flag set
             // once outside would not reach both layers.
             r.layer().maskProtected = true;
             return orgEventFilterRadialBlur(nullptr, r.flow(), 0, b, rec, 10, 20, 30, 1);
         },
         {10, 20, 30, 1}},
        {{33, 10},
         [](auto &r, auto &b, bool rec) {
             // From this row on the record flag comes last, after the filter's values; the rows
             // above pass it before them. A bool converts silently to a number, so a swapped
             // argument would still compile.
             return orgEventFilterSharpenCustom(nullptr, r.flow(), 0, b, 0.5f, rec);
         },
         {f(0.5f), 0}},
        {{33, 32},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterGaussianBlur(nullptr, r.flow(), 0, b, 2.0f, rec);
         },
         {f(2.0f), 0}},
        {{34, 33},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterTwist(nullptr, r.flow(), 0, b, 0.3f, 1, 0.25f, 0.5f, rec);
         },
         {f(0.3f), 1, f(0.25f), f(0.5f)}},
        {{33, 34},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterEmboss(nullptr, r.flow(), 0, b, 0.7f, 3.0f, rec);
         },
         {f(0.7f), f(3.0f)}},
        {{35, 35},
         [](auto &r, auto &b, bool rec) {
             // The whole numbers passed here are logged as floats: 5 is expected as 0x40A00000,
             // not as the integer 5.
             return orgEventFilterWave(nullptr, r.flow(), 0, b, 5, 0, 2, 3, 0.5f, rec);
         },
         {f(5), f(0), f(2), f(3), f(0.5f), 0}},
        {{34, 36},
         [](auto &r, auto &b, bool rec) {
             return orgEventFilterTiles(nullptr, r.flow(), 0, b, tiles, rec);
         },
         {2 | 1 << 8 | 12 << 16, tiles[3], tiles[4], 0}},
        {{35, 37},
         [](auto &r, auto &b, bool rec) {
             // The two tile sizes share a cell, width in the low half: 32 | 16 << 16 is 1048608.
             // The back colour 0xFFFFFFFF reads as -1 once signed.
             return orgEventFilterCloudsRocks(nullptr, r.flow(), 0, b, &clouds, rec);
         },
         {int32_t(0xFF000000), -1, 77, 32 | 16 << 16, 128, 0}},
        {{35, 38},
         [](auto &r, auto &b, bool rec) {
             // Differs from the row above in its fifth cell, which also carries 90 in the upper
             // half: 128 | 90 << 16 is 5898368.
             return orgEventFilterCloudsRocks2(nullptr, r.flow(), 0, b, &clouds, 90, rec);
         },
         {int32_t(0xFF000000), -1, 77, 32 | 16 << 16, 128 | 90 << 16, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.hdr.code));
        // Without record: applied, nothing recorded or pushed.
        {
            FilterCommandRig r;
            FilterBackup none;
            const uint32_t from = r.mark();
            ASSERT_TRUE(c.run(r, none, false));
            EXPECT_TRUE(r.filterHeaders(from).empty());
            EXPECT_EQ(r.undoCount(), 0);
            // The backup must still be empty, so a call that records nothing hands no saved layer
            // back to its caller.
            EXPECT_FALSE(none);
        }
        // A new rig, so the filter starts from unfiltered pixels and the undo count of 1 below can
        // come only from this run.
        FilterCommandRig r;
        FilterBackup none;
        const auto before = r.pixels();
        const uint32_t from = r.mark();
        ASSERT_TRUE(c.run(r, none, true));
        // Compares the whole list, so a second filter event logged by the same call would fail
        // too.
        EXPECT_EQ(r.filterHeaders(from), (std::vector<H>{c.hdr}));
        EXPECT_EQ(values(r.cells(c.hdr, from)), c.cells);
        EXPECT_EQ(r.undoCount(), 1);
        // The undo entry holds the layer as it was.
        ASSERT_TRUE(r.undo());
        EXPECT_EQ(r.pixels(), before);
    }
}

// The lights are logged as one fixed head followed by the raw array, so the body's size, the
// head's fields and the light bytes are checked in turn.
TEST(OlderFilterCommands, LightingRecordsItsLightsAsOneBlock)
{
    FilterCommandRig r;
    FilterBackup none;
    SFltLight lights[2];
    for (SFltLight &l : lights) {
        initFltLight(l);
        l.kind = flkPoint;
        l.power = 60;
        l.color = std::bit_cast<sBGRA>(0xFFFFFFFFu);
        l.range = 40;
        l.posx = 0.3f;
        l.posy = 0.6f;
        l.posz = 20;
    }
    const uint32_t from = r.mark();
    ASSERT_TRUE(
        orgEventFilterLighting(nullptr, r.flow(), 0, none, lights, 2, 0x00808080, 50, true));
    const std::vector<uint8_t> body = r.rig.body({38, 39}, from);
    ASSERT_EQ(body.size(), sizeof(SEvFilterComplex) + 2 * sizeof(SFltLight));
    SEvFilterComplex fc;
    // Copied out instead of cast, since a byte vector's data need not be a properly typed
    // SEvFilterComplex.
    std::memcpy(&fc, body.data(), sizeof fc);
    EXPECT_EQ(fc.count, 2);
    // Written as a number, not as sizeof, so the expectation does not move with the struct. Two
    // such lights take 112 bytes.
    EXPECT_EQ(fc.eachLen, 56);
    EXPECT_EQ(int32_t(fc.data0.all), 0x00808080);
    EXPECT_EQ(int32_t(fc.data1.all), 50);
    EXPECT_EQ(std::memcmp(body.data() + sizeof fc, lights, sizeof lights), 0);
    // A negative count is refused with false, even though the lights pointer is valid.
    EXPECT_FALSE(orgEventFilterLighting(nullptr, r.flow(), 0, none, lights, -1, 0, 50, true));
}

TEST(OlderFilterCommands, PosterizeWithOneLevelChangesAndRecordsNothing)
{
    FilterCommandRig r;
    FilterBackup none;
    const auto before = r.pixels();
    const uint32_t from = r.mark();
    // The refusal has to come before any effect: recording is on here, yet pixels, log and undo
    // count must all stay as they were.
    EXPECT_FALSE(orgEventFilterPosterize(nullptr, r.flow(), 0, none, true, 1));
    EXPECT_EQ(r.pixels(), before);
    EXPECT_TRUE(r.filterHeaders(from).empty());
    EXPECT_EQ(r.undoCount(), 0);
}

TEST(OlderFilterCommands, FirstGenerationNoiseIsTheSameEveryTime)
{
    FilterCommandRig r;
    FilterBackup none;
    const auto start = r.pixels();
    ASSERT_TRUE(orgEventFilterNoise(nullptr, r.flow(), 0, none, false, 0, 70));
    const auto first = r.pixels();
    // Without this check a filter that did nothing would also pass the comparison at the end.
    EXPECT_NE(first, start);
    // The second run needs the same input as the first, otherwise it would add noise to noise and
    // the results could not be compared.
    r.setPixels(start);
    ASSERT_TRUE(orgEventFilterNoise(nullptr, r.flow(), 0, none, false, 0, 70));
    EXPECT_EQ(r.pixels(), first);
}

TEST(OlderFilterCommands, AGivenBackupIsUsedAndTakenByUndo)
{
    FilterCommandRig r;
    const auto start = r.pixels();
    FilterBackup backup;
    ASSERT_TRUE(backupLayerImage(backup, *r.layer().imageTC));
    ASSERT_TRUE(orgEventFilterSharpen(nullptr, r.flow(), 0, backup, true));
    // The recorded call empties the caller's backup, as the undo step now holds those pixels; the
    // caller must not count on it afterwards.
    EXPECT_FALSE(backup);
    ASSERT_TRUE(r.undo());
    EXPECT_EQ(r.pixels(), start);
}

// An older entry whose event runs short of memory (the copy of a status value written before it
// among them) is not done: the layer takes its backup's blocks back, and neither the event nor a
// step of undo stays. Every allocation fails in turn; a shortage that leaves the entry goes on to
// the command, which says why.
TEST(OlderFilterCommands, AnEntryShortOfMemoryIsTakenBackWhole)
{
    // Counts the rounds in which the entry gave up, so the test cannot pass without having
    // exercised the rollback.
    int refused = 0;
    for (int64_t n = 1; n < 100000; ++n) {
        SCOPED_TRACE(n);
        FilterCommandRig r;
        const auto before = r.pixels();
        const uint32_t from = r.mark();
        const CEventMngr &ev = r.paper().eventMngr();
        // Copied now because ev is a reference to the live manager, whose count changes during the
        // call.
        const uint32_t events = uint32_t(ev.eventCnt);
        FilterBackup backup;
        // Armed only after the rig, the pixel copy and the backup exist, so n counts allocations
        // from the filter call onward.
        allocation_failure::arm(n);
        bool ok = false;
        try {
            // If this throws, ok stays false, so an exception and a false return are held to the
            // same checks below.
            ok = orgEventFilterSharpen(nullptr, r.flow(), 0, backup, true);
        } catch (const std::bad_alloc &) {
        }
        const allocation_failure::SArmedRun run = allocation_failure::disarm();
        discardMemoryWarning();
        // No failure was injected, so n has passed the last allocation of the call. That run must
        // succeed, and it ends the loop.
        if (run.injected == 0) {
            EXPECT_TRUE(ok);
            break;
        }
        // The entry got by without the refused allocation, so its result must be complete: changed
        // pixels and exactly one more event.
        if (ok) {
            EXPECT_NE(r.pixels(), before);
            EXPECT_EQ(uint32_t(ev.eventCnt), events + 1);
            continue;
        }
        ++refused;
        EXPECT_EQ(r.pixels(), before);
        EXPECT_TRUE(r.filterHeaders(from).empty());
        // The log's length must be back at the mark as well, so no partly written event is left
        // behind the restored count.
        EXPECT_EQ(ev.curLength, from);
        EXPECT_EQ(uint32_t(ev.eventCnt), events);
        EXPECT_EQ(r.undoCount(), 0);
    }
    EXPECT_GT(refused, 0);
}

TEST(OlderFilterCommands, TheOlderFloorIsRecordedAgainAsVersionZeroAndReplaysTheSame)
{
    FilterCommandRig r;
    // The floor keeps plain pointers to these textures, so they must outlive both filter calls and
    // the copy made for the replay.
    TMTC floorTex(16, 16), skyTex(16, 16);
    floorTex.PixelFill(0xFF8040C0);
    skyTex.PixelFill(0xFF20A040);
    SFltFloor floor;
    initFltFloor(floor);
    floor.sfloor.y = 40.0f;
    floor.sfloor.eye2scr = 64;
    floor.sfloor.skyheight = 80;
    floor.sfloor.texEnbFlag = 3;
    floor.stex[0].tc = &floorTex;
    floor.stex[1].tc = &skyTex;
    const auto start = r.pixels();
    FilterBackup none;
    const uint32_t from = r.mark();
    ASSERT_TRUE(orgEventFilterFloor(nullptr, r.flow(), 0, none, &floor, true));
    const auto live = r.pixels();
    EXPECT_NE(live, start);
    const auto hdrs = r.filterHeaders(from);
    ASSERT_FALSE(hdrs.empty());
    // Checks the last header only, so other filter events may come before it.
    EXPECT_EQ(hdrs.back(), (H{38, 99}));
    const std::vector<uint8_t> body = r.rig.body({38, 99}, from);
    ASSERT_GE(body.size(), sizeof(SFltFloorParam));
    SFltFloorParam recorded;
    // The parameters are the final bytes of the body, so they are read back from its end, whatever
    // comes before them.
    std::memcpy(&recorded, body.data() + body.size() - sizeof recorded, sizeof recorded);
    EXPECT_EQ(recorded.version, 0);
    // What was recorded replays through the older floor again.
    r.setPixels(start);
    // Copying the floor keeps its texture pointers; only the parameters are replaced by those read
    // from the event. Equal pixels then show that the record holds all the parameters the result
    // depends on.
    SFltFloor again = floor;
    again.sfloor = recorded;
    ASSERT_TRUE(orgEventFilterFloor(nullptr, r.flow(), 0, none, &again, false));
    EXPECT_EQ(r.pixels(), live);
}

} // namespace
