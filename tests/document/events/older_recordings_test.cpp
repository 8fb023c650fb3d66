// Recordings of older versions replay as those versions drew them: the creation packets, the
// target status with layers and masks, the two ellipse geometries by recorded version, the
// protection flag of new layers, and the stored text status.
#include "older_recording_rig.h"

#include "core/mask/mask_manager.h"
#include "document/paper/paper.h"
#include "paint/stroke/stroke.h"

#include <gtest/gtest.h>

#include <string>

namespace older_rec {
namespace {

// Counts the pixels of a layer whose alpha is a.
int alphaCount(OlderReplay &r, int32_t idx, uint32_t a)
{
    const CBlockVMTC &img = *r.layer(idx).imageTC;
    int n = 0;
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            n += (img.getColor(x, y) >> 24) == a ? 1 : 0;
    return n;
}

std::vector<uint32_t> layerPixels(OlderReplay &r, int32_t idx)
{
    const CBlockVMTC &img = *r.layer(idx).imageTC;
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            v.push_back(img.getColor(x, y));
    return v;
}

std::vector<int32_t> maskValues(OlderReplay &r, int32_t midx)
{
    const CMaskData *md = r.paper().maskMngr().getMask(midx);
    std::vector<int32_t> v;
    for (int32_t y = 0; y < r.paper().m_paperSize.y; ++y)
        for (int32_t x = 0; x < r.paper().m_paperSize.x; ++x)
            v.push_back(md ? md->getMaskValue(x, y) : -2);
    return v;
}

// A black, fully opaque play stroke.
OlderStream &blackPen(OlderStream &s)
{
    SEvPenAttr pa;
    pa.opaque = 100;
    return s.packet(0, 16, pa);
}

} // namespace

// The canvas creations: the older packet makes a transparent first layer on a shown canvas
// colour at 0 dpi; the newer one takes both switches from its flag bytes (0x00 = set).
TEST(OlderRecordings, CanvasCreationTakesItsTransparencyFromThePacket)
{
    struct Case
    {
        const char *what;
        bool older;
        uint8_t ctp, ltp;
        int32_t dpi;
        bool canvasShown;
        uint32_t alpha;
    };
    const Case cases[] = {
        {"2/0", true, 0, 0, 0, true, 0},
        {"2/8 transparent layer", false, 0xFF, 0x00, 300, true, 0},
        {"2/8 opaque layer, transparent canvas", false, 0x00, 0xFF, 72, false, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OlderStream s;
        s.version(2, 5);
        if (c.older) {
            s.create(24, 16);
        } else {
            SEvCanvasCreate2 cc;
            cc.pw = cc.lw = 24;
            cc.ph = cc.lh = 16;
            cc.dpi = c.dpi;
            cc.ctp = c.ctp;
            cc.ltp = c.ltp;
            s.packet(2, 8, cc);
        }
        auto r = playOlder(s);
        ASSERT_TRUE(r->finished) << r->error.toStdString();
        EXPECT_EQ(r->paper().getLayerCount(), 1);
        EXPECT_EQ(alphaCount(*r, 0, c.alpha), 24 * 16);
        EXPECT_EQ(r->paper().bVisCanvasCol, c.canvasShown);
        EXPECT_EQ(r->paper().m_paperDPI, c.dpi);
    }
}

// Once a target has been read, a later target still switches to a different mask, so that a
// figure recorded into that mask finds it current; the layer follows the same rule.
TEST(OlderRecordings, ALaterTargetSwitchesLayerAndMask)
{
    OlderStream s;
    s.version(2, 5).create(20, 20);
    s.pair(4, 3, 0, 0);      // a copy of layer 0 as layer 1, made active
    s.pair(10, 0, 0, 1);     // a second mask, made current
    s.target(1, 1);
    s.target(0, 0);          // both differ from the current ones
    SEvMaskFigure f;
    f.idx = 0;
    f.midx = 0;
    f.mat = uint8_t(eMaskAddType::matNew);
    f.p0 = {2, 3};
    f.p1 = {8, 9};
    s.packet(10, 16, f);
    auto r = playOlder(s);
    ASSERT_TRUE(r->finished) << r->error.toStdString();
    EXPECT_EQ(r->paper().ActiveLayer(), 0);
    EXPECT_EQ(r->paper().getActiveMaskIndex(), 0);
    // The rectangle went into mask 0; mask 1 stayed empty.
    const CMaskData *m0 = r->paper().maskMngr().getMask(0);
    const CMaskData *m1 = r->paper().maskMngr().getMask(1);
    ASSERT_TRUE(m0 && m1);
    EXPECT_EQ(m0->getMaskValue(5, 6), 255);
    EXPECT_LE(m0->getMaskValue(15, 15), 0);
    EXPECT_FALSE(m1->hasMask() && m1->getMaskValue(5, 6) > 0);
}

// 10/2 removes the recorded mask and makes the list's current mask current again, as the live
// removal does: the current index stays (the last mask past the end of the shorter list), so
// removing a mask above the current one leaves that one current. Making the removed mask current
// first moved the current selection to the removed one's neighbour.
TEST(OlderRecordings, RemovingAMaskKeepsTheCurrentIndex)
{
    struct Case
    {
        const char *what;
        uint16_t current, removed;
        int32_t currentAfter;
    };
    const Case cases[] = {
        {"remove the top one", 0, 2, 0},
        {"remove the bottom one from the top", 2, 0, 1},
        {"remove the bottom one from the middle", 1, 0, 1},
        {"remove the current one", 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OlderStream s;
        s.version(2, 5).create(16, 16);
        s.pair(10, 0, 0, 1).pair(10, 0, 0, 2); // masks 1 and 2
        s.pair(10, 5, 0, c.current);
        s.pair(10, 2, 0, c.removed);
        auto r = playOlder(s);
        ASSERT_TRUE(r->finished) << r->error.toStdString();
        EXPECT_EQ(r->paper().maskMngr().getMaskCount(), 2);
        EXPECT_EQ(r->paper().getActiveMaskIndex(), c.currentAfter);
    }
}

// The fill and selection ellipses of codes 6/3 and 10/17 draw the newer geometry for recordings
// above 3.05 and the older one up to it; 6/6 and 10/19 always draw the newer one.
TEST(OlderRecordings, EllipsesFollowTheRecordedVersion)
{
    const sFPos p0{-6.5f, 5.25f}, p1{30.75f, 44.5f};
    const auto fill = [&](uint16_t minor, uint8_t code) {
        OlderStream s;
        s.version(3, minor).create(40, 48);
        blackPen(s);
        SEvFillFigure f;
        f.p0 = p0;
        f.p1 = p1;
        s.packet(6, code, f);
        auto r = playOlder(s);
        EXPECT_TRUE(r->finished) << r->error.toStdString();
        return r->finished ? layerPixels(*r, 0) : std::vector<uint32_t>{};
    };
    const auto select = [&](uint16_t minor, uint8_t code) {
        OlderStream s;
        s.version(3, minor).create(40, 48);
        SEvMaskFigure f;
        f.midx = 0xFFFF;
        f.mat = uint8_t(eMaskAddType::matNew);
        f.p0 = p0;
        f.p1 = p1;
        s.packet(10, code, f);
        auto r = playOlder(s);
        EXPECT_TRUE(r->finished) << r->error.toStdString();
        return r->finished ? maskValues(*r, 0) : std::vector<int32_t>{};
    };
    const std::vector<uint32_t> newerFill = fill(5, 6);
    ASSERT_FALSE(newerFill.empty());
    EXPECT_EQ(fill(6, 6), newerFill);
    EXPECT_EQ(fill(6, 3), newerFill);
    EXPECT_EQ(fill(10, 3), newerFill);
    const std::vector<uint32_t> olderFill = fill(5, 3);
    EXPECT_NE(olderFill, newerFill);
    EXPECT_EQ(fill(4, 3), olderFill);

    const std::vector<int32_t> newerMask = select(5, 19);
    ASSERT_FALSE(newerMask.empty());
    EXPECT_EQ(select(6, 17), newerMask);
    const std::vector<int32_t> olderMask = select(5, 17);
    EXPECT_NE(olderMask, newerMask);
}

// A new layer of 4/0, 4/11 or 4/14 takes its alpha protection from flag 2, and so does the play
// stroke: a fill of the whole transparent layer then leaves it transparent.
TEST(OlderRecordings, NewLayersTakeTheirProtectionFromTheFlag)
{
    const auto name = [](uint8_t code) {
        // "ab" in Shift_JIS (with terminator) or UTF-16 (with terminator).
        return code == 11 ? std::vector<uint8_t>{'a', 'b', 0}
                          : std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0};
    };
    for (uint8_t code : {0, 11, 14})
        for (bool prot : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (prot ? " protected" : " unprotected"));
            OlderStream s;
            s.version(2, 5).create(12, 10);
            const uint16_t flags = uint16_t(1 | (prot ? 2 : 0));
            if (code == 0) {
                SEvLayerCreate c;
                c.idx = 1;
                c.w = 12;
                c.h = 10;
                c.trn = 255;
                c.flags = flags;
                s.packet(4, 0, c);
            } else {
                SEvLayerCreateEx c;
                c.idx = 1;
                c.w = 12;
                c.h = 10;
                c.trn = 255;
                c.flags = flags;
                c.col = 0;
                const std::vector<uint8_t> n = name(code);
                c.nameLen = uint16_t(n.size());
                s.packet(4, code, c, n);
            }
            blackPen(s);
            SEvFillFigure f;
            f.idx = 1;
            f.colour = 0xFF3060C0;
            s.packet(6, 0, f);
            auto r = playOlder(s);
            ASSERT_TRUE(r->finished) << r->error.toStdString();
            ASSERT_EQ(r->paper().getLayerCount(), 2);
            EXPECT_EQ(r->layer(1).maskProtected, prot);
            EXPECT_EQ(r->ev().playStroke->m_bProtectMask, prot);
            EXPECT_EQ(alphaCount(*r, 1, prot ? 0 : 255), 12 * 10);
        }
}

// The text status holds its byte count in two bytes; the text starts right after them.
TEST(OlderRecordings, TheTextStatusIsReadAfterItsLength)
{
    OlderStream s;
    s.version(2, 5);
    const std::vector<uint8_t> text{6, 0, 'A', 0, 'B', 0, 0, 0};
    s.raw(0, 33, text.data(), text.size());
    s.create(8, 8);
    auto r = playOlder(s);
    ASSERT_TRUE(r->finished) << r->error.toStdString();
    EXPECT_EQ(r->ev().fontText.toStdString(), "AB");
}

} // namespace older_rec
