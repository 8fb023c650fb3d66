// The display composition over the canvas colour fills it band by band under the bottom layer's
// blend; the composition that fills the whole box first is the reference. Bottom layers of several
// modes and view positions off the block grid, dithered, clipped, hidden or absent, opaque (the
// fill then skipped where it covers the band, with holes and a block without memory), boxes on odd
// rows and columns, the canvas colour shown and hidden, on one thread and on all: the same display
// image, alpha included.
#include "document/view/composition.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using enum TLayerMode;

enum class Bottom
{
    plain,
    offGrid,
    dithered,
    clipped,
    hidden,
    noLayerShown,
    opaque,
    opaqueOffGrid,
};

const char *name(Bottom b)
{
    switch (b) {
    case Bottom::plain:
        return "plain";
    case Bottom::offGrid:
        return "off the block grid";
    case Bottom::dithered:
        return "dithered";
    case Bottom::clipped:
        return "clipped";
    case Bottom::hidden:
        return "hidden";
    case Bottom::noLayerShown:
        return "no layer shown";
    case Bottom::opaque:
        return "opaque";
    case Bottom::opaqueOffGrid:
        return "opaque, off the block grid";
    }
    return "";
}

// Every pixel of img given alpha 255 and random colours, through committed blocks; then one
// block left uncommitted with an opaque colour and one with a translucent one, one pixel at alpha
// 254 and one block row's last pixel at alpha 0: bands with and without holes, and blocks the
// blend draws without memory, covering and not.
void paintOpaque(CBlockVMTC &img, std::mt19937 &rng)
{
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            img.setPixel(x, y, uint32_t(rng()) | 0xFF000000u);
    img.fillImage({32, 64, 32, 32}, 0xFF102030u);
    img.fillImage({96, 96, 32, 32}, 0x80405060u);
    img.shrinkMemory();
    img.setPixel(97, 40, (uint32_t(rng()) & 0x00FFFFFFu) | 0xFE000000u);
    img.setPixel(img.width() - 1, 130, uint32_t(rng()) & 0x00FFFFFFu);
    img.setupTraceRect();
}

// Three layers of random content over a 203 x 161 paper; the bottom one as the case makes it.
void buildDocument(ViewDocument &doc, Bottom kind, TLayerMode mode, std::mt19937 &rng)
{
    TPaper &p = doc.p();
    for (int32_t i = 0; i <= p.MaxLayer(); ++i)
        paintRandom(*doc.layer(i).imageTC, rng);
    CLayerData &bottom = doc.layer(0);
    bottom.mode = mode;
    bottom.trans = 255;
    doc.layer(1).trans = 160;
    doc.layer(2).mode = LM_MUL;
    switch (kind) {
    case Bottom::plain:
        break;
    case Bottom::offGrid: {
        auto img = std::make_unique<CBlockVMTC>(p.m_paperSize.x + 45, p.m_paperSize.y + 50);
        paintRandom(*img, rng);
        bottom.replaceImage(std::move(img));
        bottom.viewPos = {13, 45};
        bottom.trans = 200;
        break;
    }
    case Bottom::dithered:
        bottom.ditherEnable = true;
        bottom.dither = 100;
        break;
    case Bottom::clipped:
        doc.layer(1).underLyrClip = true;
        break;
    case Bottom::hidden:
        bottom.visible = false;
        break;
    case Bottom::noLayerShown:
        for (int32_t i = 0; i <= p.MaxLayer(); ++i)
            doc.layer(i).visible = false;
        break;
    case Bottom::opaque:
        paintOpaque(*bottom.imageTC, rng);
        break;
    case Bottom::opaqueOffGrid: {
        auto img = std::make_unique<CBlockVMTC>(p.m_paperSize.x + 45, p.m_paperSize.y + 50);
        paintOpaque(*img, rng);
        bottom.replaceImage(std::move(img));
        bottom.viewPos = {13, 45};
        break;
    }
    }
}

} // namespace

TEST(FastEqualsReference, CanvasColourFilledUnderTheBottomLayerInBands)
{
    constexpr int32_t kW = 203, kH = 161;
    const sBox boxes[] = {{0, 0, kW, kH}, {5, 3, 150, 131}, {-7, 31, 40, 2}, {190, 150, 40, 40}};
    std::mt19937 rng(47);
    for (const Bottom kind :
         {Bottom::plain, Bottom::offGrid, Bottom::dithered, Bottom::clipped, Bottom::hidden,
          Bottom::noLayerShown, Bottom::opaque, Bottom::opaqueOffGrid})
        for (const TLayerMode mode : {LM_STD, LM_SCR}) {
            SCOPED_TRACE(testing::Message() << "bottom " << name(kind) << ", mode " << int(mode));
            onEachThreadingAndCanvas(kW, kH, 3, 0xF0E8D0, [&](ViewDocument &doc) {
                buildDocument(doc, kind, mode, rng);
                TPaper &p = doc.p();
                const bool shown = p.bVisCanvasCol;
                for (const sBox &box : boxes) {
                    // Any alpha under the canvas colour: the composition keeps it.
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x)
                            p.vram().seek32(x, y)->all = uint32_t(rng());
                    const TMTC before(p.vram());
                    composeVramOpaqueReference(p, box, false);
                    const TMTC want(p.vram());
                    ASSERT_TRUE(p.vram().copyArea(0, 0, before));
                    composeVramOpaque(p, box, false);
                    ASSERT_EQ(firstDifference(p.vram(), want), QString())
                        << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h;
                    if (shown)
                        continue;
                    // The canvas colour hidden: the transparent composition, in bands.
                    composeVramTransparentReference(p, box, false);
                    const TMTC clear(p.vram());
                    ASSERT_TRUE(p.vram().copyArea(0, 0, before));
                    composeVramTransparent(p, box, false);
                    ASSERT_EQ(firstDifference(p.vram(), clear), QString())
                        << "transparent, box " << box.x << "," << box.y << " " << box.w << "x"
                        << box.h;
                }
            });
        }
}
