// A copy of a layer put into the picture recomposes only the bands of block rows it draws in, all
// of them in one pass over the work threads, then the zoom caches: the display image and every
// cache must be what a whole recomposition makes. Copies of sparse layers with blobs far apart
// (bands with several runs and gaps), of layers off the block grid, under a layer clipped to
// them, with the canvas colour shown and hidden, on one thread and on all.
#include "document/edit/layer_list_ops.h"
#include "document/view/composition.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using enum TLayerMode;

// Small blobs spread over the image, one block of one translucent colour without memory, and a
// few rows of a long stroke: several runs in one band of block rows, far apart.
void paintScattered(CBlockVMTC &img, std::mt19937 &rng)
{
    std::uniform_int_distribution<int32_t> px(0, img.width() - 9), py(0, img.height() - 9);
    for (int k = 0; k < 6; ++k) {
        const int32_t x0 = px(rng), y0 = py(rng);
        const uint32_t c = uint32_t(rng()) | 0x30000000u;
        for (int32_t y = y0; y < y0 + 9; ++y)
            for (int32_t x = x0; x < x0 + 9; ++x)
                img.setPixel(x, y, c);
    }
    img.fillImage({64, 128, 32, 32}, 0x80336699u);
    for (int32_t x = 0; x < img.width(); x += 3)
        img.setPixel(x, 200 + x / 40, uint32_t(rng()) | 0xFF000000u);
    img.shrinkMemory();
    img.setupTraceRect();
}

} // namespace

TEST(FastEqualsReference, ACopyPutInShowsWhatTheWholeRecompositionShows)
{
    constexpr int32_t kW = 517, kH = 611;
    enum class Source
    {
        plain,
        offGrid,
        clippedAbove,
    };
    std::mt19937 rng(59);
    for (const Source source : {Source::plain, Source::offGrid, Source::clippedAbove})
        for (const TLayerMode mode : {LM_STD, LM_MUL}) {
            SCOPED_TRACE(testing::Message() << "source " << int(source) << ", mode " << int(mode));
            onEachThreadingAndCanvas(kW, kH, 3, 0xF0E8D0, [&](ViewDocument &doc) {
                TPaper &p = doc.p();
                paintRandom(*doc.layer(0).imageTC, rng);
                paintScattered(*doc.layer(2).imageTC, rng);
                CLayerData &src = doc.layer(1);
                src.mode = mode;
                if (source == Source::offGrid) {
                    auto img = std::make_unique<CBlockVMTC>(kW + 45, kH + 50);
                    src.replaceImage(std::move(img));
                    src.viewPos = {13, 45};
                }
                paintScattered(*src.imageTC, rng);
                if (source == Source::clippedAbove)
                    doc.layer(2).underLyrClip = true;
                UpdateVRAM(p, true, true);
                ASSERT_TRUE(eventLayerCopy(p, nullptr, 1, false));
                ASSERT_EQ(p.getLayerCount(), 4);
                const ViewState got(p);
                UpdateVRAM(p, true, true);
                ASSERT_EQ(got.differenceFrom(p), QString());
            });
        }
}

// The bands cover every block the trace covers, lie in the image, and do not overlap.
TEST(LayerTraceBands, CoverEveryTracedBlockOnce)
{
    std::mt19937 rng(61);
    for (const sSize size : {sSize{517, 611}, sSize{31, 700}, sSize{1000, 33}}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        CBlockVMTC img(size.x, size.y);
        if (size.x > 100 && size.y > 250)
            paintScattered(img, rng);
        else
            paintRandom(img, rng);
        for (const auto &[rows, gap] : {std::pair{4, 4}, {1, 1}, {8, 0}}) {
            const std::vector<sRect> bands = img.traceBands(rows, gap);
            for (int32_t i = 0; i < img.blockCount(); ++i) {
                const SBlockPack &b = img.blockAt(i);
                const int32_t x = b.box.x, y = b.box.y;
                const int covering =
                    int(std::count_if(bands.begin(), bands.end(), [&](const sRect &r) {
                        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    }));
                if (b.commit || b.bgCol.A) {
                    EXPECT_EQ(covering, 1)
                        << "block at " << x << "," << y << ", bands of " << rows << ", gap " << gap;
                } else {
                    EXPECT_LE(covering, 1) << "block at " << x << "," << y;
                }
            }
            for (const sRect &r : bands) {
                EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= size.x && r.y1 <= size.y &&
                            r.x0 < r.x1 && r.y0 < r.y1);
            }
        }
    }
}
