// The replay rows of the creation, the layer list and the attributes: packets with untrusted
// operands fail their step and change nothing; good ones play.
#include "document/edit/layer_attr.h"
#include "document/edit/layer_undo.h"
#include "document/events/event_replay.h"
#include "edit_rig.h"

#include <gtest/gtest.h>

#include <string>

// Feeds hand-built event packets to a document and compares its state text before and after. Three
// of the tests go through playOnePacket, which builds a fresh document, loads the bytes as its
// whole event stream and plays one step; a layer count of 0 leaves that document without a canvas.
// The last test records live in an EditSession instead, damages the recorded stream and then
// undoes. LiveReplayApp comes first in each test, before a document is made.
TEST(LayerListOps, ReplayRowsRefuseUntrustedOperands)
{
    LiveReplayApp app;
    SEvLayerCreate add;
    add.idx = 1;
    add.w = 48;
    add.h = 40;
    add.lm = 3;
    add.trn = 255;
    add.flags = 1;
    // Each copy changes one field of add, so a refusal points at that field alone.
    SEvLayerCreate addZero = add, addMode = add, addHuge = add;
    addZero.w = 0;
    addMode.lm = 22;
    addHuge.h = 10001;
    SEvLayerCreateEx ex;
    ex.idx = 1;
    ex.w = 48;
    ex.h = 40;
    ex.lm = 3;
    // The tail packed with it below is three bytes long as well, so the length fits the body and
    // only its oddness is left to refuse.
    ex.nameLen = 3; // odd: no UTF-16 name
    SEvLayerCreateEx exLong = ex;
    exLong.nameLen = 40; // past the body
    SEvCanvasCreate2 create;
    create.pw = create.ph = create.lw = create.lh = 32;
    SEvCanvasCreate2 createBig = create;
    createBig.pw = 20000;
    // The row's tail holds two bytes against the 200 claimed here.
    const SEvNameHead nameLong{0, 200};
    const SEvIdxData groupNone{1, 4, 0u << 16 | 1u, 0};
    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
        // How many layers the start gets. Indices count from 0, so with 4 layers index 4 is the
        // first missing one, and with 1 layer index 0 is the last that could go.
        int32_t layers;
    };
    const Case cases[] = {
        {"add of width 0", packet(4, 0, addZero), 4},
        {"add of mode 22", packet(4, 0, addMode), 4},
        {"add past the largest side", packet(4, 0, addHuge), 4},
        {"filled add with an odd name", packet(4, 14, ex, {'a', 0, 0}), 4},
        {"filled add with a name past the body", packet(4, 14, exLong, {'a', 0}), 4},
        {"delete of a missing layer", packet(4, 1, SEvIdxPair{4, 4}), 4},
        {"delete of the only layer", packet(4, 1, SEvIdxPair{0, 0}), 1},
        {"duplicate of a missing layer", packet(4, 3, SEvIdxPair{9, 9}), 4},
        {"move onto itself", packet(4, 4, SEvIdxPair{2, 2}), 4},
        {"alpha fill of a missing layer", packet(4, 24, SEvIdxPair{4, 100}), 4},
        {"alpha invert of a missing layer", packet(4, 25, SEvIdxPair{5, 0}), 4},
        {"rename with a name past the body", packet(4, 26, nameLong, {'a', 0}), 4},
        {"group visibility of no layers", packet(5, 16, groupNone), 4},
        {"show only a missing layer", packet(2, 25, SEvIdxPair{7, 0}), 4},
        {"a creation on a document that has layers", packet(2, 8, create), 4},
        {"a creation past the largest side", packet(2, 8, createBig), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PlayedPacket p = playOnePacket(c.bytes, c.layers);
        // Both checks are needed: a row could report the error after it had already changed part
        // of the document.
        EXPECT_EQ(p.result, eEvPlayStat::epsError);
        EXPECT_EQ(p.after, p.before);
    }
}

TEST(NewDocument, TheCreationRowMakesTheCanvasOfAnEmptyDocument)
{
    LiveReplayApp app;
    SEvCanvasCreate2 c;
    // Paper and image get different sizes, 40x30 and 20x10, so that a row mixing up the two pairs
    // would show in the text.
    c.pw = 40;
    c.ph = 30;
    c.lw = 20;
    c.lh = 10;
    c.dpi = 200;
    c.ctp = canvasFlagByte(true);
    c.ltp = canvasFlagByte(false);
    // The same row is refused on a document that has layers, hence the 0.
    const PlayedPacket p = playOnePacket(packet(2, 8, c), 0);
    EXPECT_EQ(p.result, eEvPlayStat::epsContinue) << p.error.toStdString();
    EXPECT_TRUE(
        p.after.contains(QStringLiteral("paper size=40x30 dpi=200 canvas=FFFFFF visCanvas=0")))
        << p.after.toStdString();
    EXPECT_TRUE(p.after.contains(QStringLiteral("image=20x10"))) << p.after.toStdString();
}

// Every document packet that plays asks the window for the view, the navigator and the caption,
// so that a window replay shows the change in the navigator at once, not at the main timer's
// next round.
namespace {

// A document packet of body alone.
template <class T> std::vector<uint8_t> docPacket(uint8_t code, const T &body)
{
    // Group 2 is fixed here; the body follows the code byte for byte, which asks for a trivially
    // copyable T.
    std::vector<uint8_t> b{2, code};
    const auto *p = reinterpret_cast<const uint8_t *>(&body);
    b.insert(b.end(), p, p + sizeof body);
    return b;
}

} // namespace

TEST(EditOps, EveryDocumentRowAsksForTheViewTheNavigatorAndTheCaption)
{
    LiveReplayApp app;
    // For rows without operands: the packet is the group and the code, two bytes in all.
    const auto bare = [](uint8_t c) { return std::vector<uint8_t>{2, c}; };
    SEvCanvasCreate create;
    create.pw = create.lw = 32;
    create.ph = create.lh = 24;
    SEvCanvasCreate2 create2;
    create2.pw = create2.lw = 32;
    create2.ph = create2.lh = 24;
    create2.dpi = 144;
    SEvCanvasColor colour;
    colour.color = 0x336699;
    SEvCanvasSize size;
    // The operands are picked to differ from the 48x40 start, since a packet that changes nothing
    // fails the test: 52x44 is larger, 24x20 is half, and the crop box lies inside.
    size.ver = 1;
    size.w = 52;
    size.h = 44;
    SEvCanvasResolution reso;
    reso.ver = 1;
    reso.w = 24;
    reso.h = 20;
    SEvCanvasCrop crop;
    crop.box = {3, 2, 30, 20};
    SEvCanvasCropEx cropEx;
    cropEx.ver = 1;
    cropEx.box = {3, 2, 30, 20};
    struct Case
    {
        std::vector<uint8_t> bytes;
        int32_t layers;
    };
    std::vector<Case> cases = {
        {docPacket(0, create), 0},
        {docPacket(8, create2), 0},
        {docPacket(1, colour), 4},
        {docPacket(2, size), 4},
        {docPacket(6, crop), 4},
        {docPacket(11, cropEx), 4},
        {bare(7), 4},
        {docPacket(10, SEvIdxData{0, 0, 0, 0}), 4},
    };
    for (uint8_t c : {3, 9, 12})
        cases.push_back({docPacket(c, reso), 4});
    for (uint8_t c : {4, 5, 16, 17, 18, 19, 32, 33, 34, 35})
        cases.push_back({bare(c), 4});
    for (uint8_t c : {24, 25, 26})
        cases.push_back({docPacket(c, SEvIdxPair{1, 0}), 4});
    for (const Case &c : cases) {
        SCOPED_TRACE("2/" + std::to_string(c.bytes[1]));
        const PlayedPacket p = playOnePacket(c.bytes, c.layers);
        // A packet that did not play makes the two checks below meaningless, so the test stops
        // here.
        ASSERT_EQ(p.result, eEvPlayStat::epsContinue) << p.error.toStdString();
        EXPECT_NE(p.after, p.before) << "the packet changed nothing";
        // Masking lets a row ask for more than the three; it may not ask for less.
        EXPECT_EQ(p.updt & kDocumentPacketUpdt, kDocumentPacketUpdt) << std::hex << p.updt;
    }
}

TEST(EditOps, AnEventUndoFailingAfterTheLayersChangedKeepsTheChangeAndDropsAllUndo)
{
    LiveReplayApp app;
    // Must stand before start(), which reads the limit to size both histories.
    const ScopedUndoMax limit(10);
    EditSession s{1};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(EventLayerTrans(p, 0, 10, true));
    ASSERT_TRUE(EventLayerTrans(p, 1, 20, true));
    // The last event's packet header is damaged: the recorder cannot step back over it.
    const uint32_t start = s.ev().evTopTable.getTopValue();
    uint32_t last = start;
    // The walk overwrites last at each packet, so it ends on the position of the newest one, the
    // change of layer 1 to 20.
    s.ev().walkPackets(start, s.ev().topEventPos, [&](const SEventPacketInfo &pk) {
        last = pk.pos;
        return true;
    });
    const uint8_t bad[2] = {0xEE, 0xEE};
    // A packet starts with its group and code, so these two bytes replace both.
    ASSERT_EQ(s.ev().writeAt(last, bad, 2), 2u);
    int32_t idx = 0;
    sRect rect;
    // The call still reports success: layer 1 is back from 20 to 255 and stays so. The stream no
    // longer matches the document, so no further step back or forward may remain in either
    // history.
    EXPECT_TRUE(eventLayerUndo(p, s.flow(), idx, rect));
    EXPECT_EQ(p.getLayerData(1)->trans, 255);
    EXPECT_EQ(app.messages.warnings, QStringList{QStringLiteral("failed to undo event!")});
    EXPECT_EQ(s.undo().getUndoCnt() + s.undo().getRedoCnt(), 0);
    EXPECT_EQ(s.ev().getUndoCnt() + s.ev().getRedoCnt(), 0);
}
