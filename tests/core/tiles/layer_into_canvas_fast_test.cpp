// Compositing a layer into a canvas blends a block's box at a time, the next block's rows asked
// for ahead, through the whole-row loop of the vector level in use. The reference is the layer's
// put called pixel by pixel over the same box.
#include "core/block_test_support.h"

#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"

#include "core/pixel/each_simd_level.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace blocktest;
using enum TLayerMode;

namespace {

// A 133 x 101 layer (a part block on the right and at the bottom): random pixels of any alpha,
// opaque and clear runs of a block's row and more (the row loops' shortcuts), a visible uniform
// area and a committed block of transparent pixels only.
void makeLayer(CBlockVMTC &img, std::mt19937 &rng)
{
    scribble(img, {0, 0, 133, 70}, rng);
    for (int32_t y = 4; y < 60; y += 3) {
        for (int32_t x = 1; x < 120; ++x) {
            const uint32_t c = uint32_t(rng()) & 0x00FFFFFFu;
            ASSERT_TRUE(img.setPixel(x, y, (y % 2 != 0) ? (c | 0xFF000000u) : c));
        }
    }
    ASSERT_TRUE(img.fillImage({0, 72, 133, 29}, 0x3366CC));
    ASSERT_TRUE(img.setAlpha({0, 72, 133, 29}, 0xA0));
    ASSERT_TRUE(img.setPixel(100, 90, 0x00000000));
}

} // namespace

class LayerCompositeAtLevel : public EachSimdLevel
{
  protected:
    void TearDown() override
    {
        setWorkThreads(0);
        EachSimdLevel::TearDown();
    }
};
INSTANTIATE_EACH_SIMD_LEVEL(LayerCompositeAtLevel);

// Every mode at opacities 255, 128 and 1, into canvases narrower than the layer (the next block
// past the canvas' edge), wider and of odd sizes, the box starting and ending inside blocks.
TEST_P(LayerCompositeAtLevel, FastEqualsReference)
{
    std::mt19937 rng(11);
    CBlockVMTC img(133, 101);
    ASSERT_NO_FATAL_FAILURE(makeLayer(img, rng));
    struct Case
    {
        sSize canvas;
        sPos dpos;
        sBox box;
    };
    const Case cases[] = {
        {{140, 110}, {0, 0}, {0, 0, 133, 101}},  // whole layer, canvas a little wider
        {{77, 53}, {3, 5}, {7, 1, 120, 99}},     // canvas ends inside the layer's blocks
        {{200, 150}, {-9, 13}, {5, 3, 127, 97}}, // odd offsets, negative position
        {{64, 64}, {31, 33}, {33, 31, 65, 40}},  // box and position off the block grid
    };
    setWorkThreads(1);
    for (const Case &c : cases) {
        TMTC base(c.canvas.x, c.canvas.y);
        fillCanvas(base, rng);
        for (int m = 0; m < int(LM_MAX_NUM); ++m) {
            for (uint8_t a : {uint8_t(255), uint8_t(128), uint8_t(1)}) {
                SCOPED_TRACE(testing::Message() << "canvas " << c.canvas.x << "x" << c.canvas.y
                                                << " mode " << m << " opacity " << int(a));
                FakeLayer layer;
                layer.mode = TLayerMode(m);
                layer.trans = a;
                TMTC tc(base);
                ASSERT_TRUE(img.layerBltTo(tc, layer, c.dpos, c.box, false));
                ASSERT_EQ(pixels(tc), expectedCanvas(base, img, c.dpos, c.box,
                                                      getBlendModeRow(layer.mode)->fnPutA, a));
            }
        }
    }
}
