// Recordings of older versions replay as those versions drew them: the creation packets, the
// target status with layers and masks, the two ellipse geometries by recorded version, the
// protection flag of new layers, and the stored text status.
#include "older_recording_rig.h"

#include "core/mask/mask_manager.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "document/view/composition.h"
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

// A fully opaque play stroke of colour 0xRRGGBB.
OlderStream &pen(OlderStream &s, uint32_t rgb)
{
    SEvPenAttr pa;
    pa.color = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};
    pa.opaque = 100;
    return s.packet(0, 16, pa);
}

// 6/1 on layer idx: the rectangle of the two points with 1 added to the larger x and y, so whole
// pixels x0..x1 and y0..y1 in the play stroke's colour.
OlderStream &fillRect(OlderStream &s, uint16_t idx, float x0, float y0, float x1, float y1)
{
    SEvFillFigure f;
    f.idx = idx;
    f.p0 = {x0, y0};
    f.p1 = {x1, y1};
    return s.packet(6, 1, f);
}

// 6/0: the whole of layer idx in colour (0xAARRGGBB).
OlderStream &fillAll(OlderStream &s, uint16_t idx, uint32_t colour)
{
    SEvFillFigure f;
    f.idx = idx;
    f.colour = colour;
    return s.packet(6, 0, f);
}

// The composed picture over the shown canvas colour, 0xRRGGBB a pixel, row by row.
std::vector<uint32_t> picture(OlderReplay &r)
{
    UpdateVRAM(r.paper(), false, true);
    const TMTC &vram = r.paper().vram();
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < vram.height(); ++y)
        for (int32_t x = 0; x < vram.width(); ++x)
            v.push_back(vram.getColor(x, y) & 0xFFFFFFu);
    return v;
}

// Whole pixels x0..x1, y0..y1, both ends included.
struct PixelSpan
{
    int32_t x0, y0, x1, y1;
};

// A picture of w x h in outside with the span in inside.
std::vector<uint32_t> rectPicture(int32_t w, int32_t h, const PixelSpan &r, uint32_t inside,
                                  uint32_t outside)
{
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            v.push_back(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1 ? inside : outside);
    return v;
}

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0;

// A white canvas shown under a transparent layer 0 with a red rectangle at 2..4, 2..3.
OlderStream redRectStart(int32_t w, int32_t h)
{
    OlderStream s;
    s.version(3, 10).create(w, h);
    SEvCanvasColor pc;
    pc.color = kWhite;
    s.packet(2, 1, pc);
    pen(s, kRed);
    s.target(0, 0xFFFF);
    fillRect(s, 0, 2, 2, 4, 3);
    return s;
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

// 4/20 writes the blend mode, opacity, visibility and clipping it carries into the layer, as every
// attribute packet does, and then the alpha protection. A blue layer over a red rectangle on a
// white canvas shows each attribute in the picture.
TEST(OlderRecordings, TheProtectionPacketWritesTheAttributesItCarriesFirst)
{
    constexpr int32_t kW = 8, kH = 6;
    const PixelSpan rect{2, 2, 4, 3};
    struct Case
    {
        const char *what;
        TLayerMode mode;
        uint8_t trans;
        uint16_t flags; // 1 visible, 2 protected, 4 clipped
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"as the layer is", TLayerMode::LM_STD, 255, 1 | 2,
         rectPicture(kW, kH, rect, kBlue, kBlue)},
        {"hidden", TLayerMode::LM_STD, 255, 2, rectPicture(kW, kH, rect, kRed, kWhite)},
        {"opacity 0", TLayerMode::LM_STD, 0, 1 | 2, rectPicture(kW, kH, rect, kRed, kWhite)},
        // Blue times white is blue, blue times red black.
        {"multiply", TLayerMode::LM_MUL, 255, 1, rectPicture(kW, kH, rect, kBlack, kBlue)},
        // Shown only where the layer below has pixels.
        {"clipped", TLayerMode::LM_STD, 255, 1 | 4, rectPicture(kW, kH, rect, kBlue, kWhite)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OlderStream s = redRectStart(kW, kH);
        SEvLayerCreateEx add;
        add.idx = 1;
        add.w = kW;
        add.h = kH;
        add.lm = uint8_t(TLayerMode::LM_STD);
        add.trn = 255;
        add.flags = 1;
        add.col = 0xFF000000u | kBlue;
        const std::vector<uint8_t> name{'b', 0};
        add.nameLen = uint16_t(name.size());
        s.packet(4, 11, add, name);
        SEvLayerAttr a;
        a.idx = 1;
        a.mode = uint8_t(c.mode);
        a.trans = c.trans;
        a.flags = c.flags;
        s.packet(4, 20, a);
        auto r = playOlder(s);
        ASSERT_TRUE(r->finished) << r->error.toStdString();
        ASSERT_EQ(r->paper().getLayerCount(), 2);
        const CLayerData &ld = r->layer(1);
        EXPECT_EQ(ld.mode, c.mode);
        EXPECT_EQ(ld.trans, c.trans);
        EXPECT_EQ(ld.visible, (c.flags & 1) != 0);
        EXPECT_EQ(ld.underLyrClip, (c.flags & 4) != 0);
        EXPECT_EQ(ld.maskProtected, (c.flags & 2) != 0);
        EXPECT_EQ(picture(*r), c.want);
    }
}

// 4/0, 4/11 and 4/14 put the new layer at the index they carry and make it active, so a new layer
// made while another layer than the recorded target is active (a duplicate was made active) comes
// out the same whether or not the target is made active first: the recording played as it is and
// with the target status repeated before the new layer (which activates it) give the same
// document. Layers: the red rectangle, the new layer filled blue, the duplicate on top.
TEST(OlderRecordings, ANewLayerIsTheSameWhicheverLayerWasActiveBeforeIt)
{
    constexpr int32_t kW = 8, kH = 6;
    const std::vector<uint32_t> want = rectPicture(kW, kH, {2, 2, 4, 3}, kRed, kBlue);
    for (uint8_t code : {0, 11, 14}) {
        std::vector<QString> states;
        for (bool targetFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (targetFirst ? " after the target" : ""));
            OlderStream s = redRectStart(kW, kH);
            s.pair(4, 3, 0, 0); // the duplicate is layer 1, active; the target stays layer 0
            if (targetFirst)
                s.target(0, 0xFFFF);
            if (code == 0) {
                SEvLayerCreate c;
                c.idx = 1;
                c.w = kW;
                c.h = kH;
                c.lm = uint8_t(TLayerMode::LM_STD);
                c.trn = 255;
                c.flags = 1;
                s.packet(4, 0, c);
            } else {
                SEvLayerCreateEx c;
                c.idx = 1;
                c.w = kW;
                c.h = kH;
                c.lm = uint8_t(TLayerMode::LM_STD);
                c.trn = 255;
                c.flags = 1;
                const std::vector<uint8_t> name =
                    code == 11 ? std::vector<uint8_t>{'n', 0} : std::vector<uint8_t>{'n', 0, 0, 0};
                c.nameLen = uint16_t(name.size());
                s.packet(4, code, c, name);
            }
            fillAll(s, 1, 0xFF000000u | kBlue);
            auto r = playOlder(s);
            ASSERT_TRUE(r->finished) << r->error.toStdString();
            ASSERT_EQ(r->paper().getLayerCount(), 3);
            EXPECT_EQ(r->paper().ActiveLayer(), 1);
            EXPECT_EQ(picture(*r), want);
            states.push_back(dumpPaperState(r->paper()));
        }
        EXPECT_EQ(states[0].toStdString(), states[1].toStdString()) << "code " << int(code);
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
