// Fixtures shared by the tiled-image tests: an allocator that runs out of memory on demand with a
// warning counter, a fake layer record, and small pixel helpers.
#pragma once

#include "core/tiles/block_layer_image.h"
#include "core/tiles/layer_composite.h"
#include "platform/desktop/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <ostream>

// Readable failure messages for the geometry records (internal to each test file).
[[maybe_unused]] static std::ostream &operator<<(std::ostream &os, const sBox &b)
{
    return os << "(" << b.x << "," << b.y << "," << b.w << "," << b.h << ")";
}
[[maybe_unused]] static std::ostream &operator<<(std::ostream &os, const sRect &r)
{
    return os << "(" << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1 << ")";
}
[[maybe_unused]] static std::ostream &operator<<(std::ostream &os, const sPos &p)
{
    return os << "(" << p.x << "," << p.y << ")";
}
[[maybe_unused]] static std::ostream &operator<<(std::ostream &os, const sSize &s)
{
    return os << s.x << "x" << s.y;
}

namespace blocktest {

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Number of block commits still allowed (-1: unlimited).
inline int gCommitsLeft = -1;

inline bool limitedAlloc(MemPtr &p, size_t size)
{
    if (gCommitsLeft == 0) {
        p.reset();
        return false;
    }
    if (gCommitsLeft > 0)
        --gCommitsLeft;
    return tryGetMem(p, size);
}

// While alive: block memory runs out after `commits` more commits, and warnings are counted.
class OutOfMemory
{
  public:
    explicit OutOfMemory(int commits)
    {
        gCommitsLeft = commits;
        previousAlloc = setBlockAllocator(limitedAlloc);
        kavrin::MessageHandlers h;
        h.warning = [this](const QString &text) {
            ++warnings;
            lastText = text;
        };
        // Counted where they are noted: these tests hold the blocks' own rule of one warning.
        h.memoryWarning = h.warning;
        previousHandlers = kavrin::installMessageHandlers(h);
    }
    ~OutOfMemory()
    {
        gCommitsLeft = -1;
        setBlockAllocator(previousAlloc);
        kavrin::installMessageHandlers(previousHandlers);
    }
    int warnings = 0;
    QString lastText;

  private:
    fptrBlockAlloc previousAlloc;
    kavrin::MessageHandlers previousHandlers;
};

// The blit of the older normal pair: the part put with pixelPutSrcAlpha.
inline bool oldBltNormal(TMTC &target, const TMTC &source, int32_t sx, int32_t sy, int32_t w,
                         int32_t h, int32_t x, int32_t y, uint32_t alpha)
{
    return source.bltPartEx2(target, sx, sy, w, h, x, y, alpha, pixelPutSrcAlpha);
}

inline bool oldBltMul(TMTC &target, const TMTC &source, int32_t sx, int32_t sy, int32_t w,
                      int32_t h, int32_t x, int32_t y, uint32_t alpha)
{
    return source.BltMulPart(target, sx, sy, w, h, x, y, alpha);
}

// A layer record with public settings.
struct FakeLayer : ILayerBlendAttr
{
    uint8_t trans = 255;
    TLayerMode mode = TLayerMode::LM_STD;
    bool ditherEnable = false;
    uint8_t dither = 0;
    SRand dizRand{};
    SOldBltProcs old{oldBltNormal, pixelPutSrcAlpha};

    uint8_t layerTrans() const override { return trans; }
    TLayerMode layerMode() const override { return mode; }
    bool layerDitherEnable() const override { return ditherEnable; }
    uint8_t layerDither() const override { return dither; }
    const SRand &layerDizRand() const override { return dizRand; }
    SOldBltProcs layerOldBltProcs() const override { return old; }
};

inline int committedBlocks(const CBlockImage &img)
{
    int n = 0;
    for (int i = 0; i < img.blockCount(); ++i)
        n += img.blockAt(i).commit ? 1 : 0;
    return n;
}

// The blocks of an image that held memory before a write, and those without memory whose pixels
// the write changed (after is the same write into a copy): what the write had to commit.
template <class Image> std::pair<int, int> heldAndChangedBlocks(const Image &before, const Image &after)
{
    int held = 0, changed = 0;
    for (int32_t i = 0; i < before.blockCount(); ++i) {
        const SBlockPack &pack = before.blockAt(i);
        held += pack.commit ? 1 : 0;
        bool differs = false;
        for (int32_t y = pack.box.y; y < pack.box.y + pack.box.h && !differs; ++y)
            for (int32_t x = pack.box.x; x < pack.box.x + pack.box.w && !differs; ++x)
                differs = before.getColor(x, y) != after.getColor(x, y);
        changed += !pack.commit && differs ? 1 : 0;
    }
    return {held, changed};
}

// All pixels of the image, row by row, read without committing.
inline std::vector<uint32_t> pixels(const CBlockVMTC &img)
{
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            v.push_back(img.getColor(x, y));
    return v;
}

inline std::vector<uint32_t> pixels(const TMTC &tc)
{
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < tc.height(); ++y)
        for (int32_t x = 0; x < tc.width(); ++x)
            v.push_back(tc.getColor(x, y));
    return v;
}

// The canvas after putting every layer pixel of box at dpos with put and opacity a, one pixel
// at a time: the reference for compositing a layer into a canvas.
inline std::vector<uint32_t> expectedCanvas(const TMTC &before, const CBlockVMTC &layer, sPos dpos,
                                            sBox box, fptrPixelPut4core put, uint32_t a)
{
    TMTC tc(before);
    for (int32_t y = 0; y < box.h; ++y)
        for (int32_t x = 0; x < box.w; ++x) {
            const int32_t sx = box.x + x, sy = box.y + y, dx = dpos.x + x, dy = dpos.y + y;
            if (ptInSize(sx, sy, layer.width(), layer.height()) &&
                ptInSize(dx, dy, tc.width(), tc.height()))
                put(tc.seek32(dx, dy), layer.getColor(sx, sy), a);
        }
    return pixels(tc);
}

// Random pixels (any alpha) over the box, through setPixel.
inline void scribble(CBlockVMTC &img, const sBox &box, std::mt19937 &rng)
{
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x)
            ASSERT_TRUE(img.setPixel(x, y, uint32_t(rng())));
}

// Where a layer lands on a canvas, for the walks that put a layer's box into a canvas: aligned and
// not, inside a larger canvas, a box of the layer, over every edge, and the thinnest layers.
struct SCanvasPlacement
{
    const char *name;
    sSize layer, canvas;
    sPos at;
    sBox box; // w or h 0: the whole layer
};
inline const std::vector<SCanvasPlacement> &canvasPlacements()
{
    static const std::vector<SCanvasPlacement> cases = {
        {"aligned, whole", {200, 170}, {200, 170}, {0, 0}, {0, 0, 0, 0}},
        {"unaligned into a larger canvas", {150, 97}, {230, 190}, {13, 21}, {0, 0, 0, 0}},
        {"unaligned box", {200, 170}, {160, 150}, {-7, 5}, {17, 9, 150, 130}},
        {"over every edge", {120, 120}, {90, 70}, {-40, -33}, {0, 0, 0, 0}},
        {"1 x 1", {1, 1}, {1, 1}, {0, 0}, {0, 0, 0, 0}},
        {"one row", {77, 1}, {80, 3}, {2, 1}, {0, 0, 0, 0}},
        {"one column", {1, 99}, {3, 120}, {1, 4}, {0, 0, 0, 0}},
        {"wholly outside the canvas", {64, 64}, {40, 40}, {50, 0}, {0, 0, 0, 0}},
    };
    return cases;
}

// Blocks at random: untouched, uniform transparent of a random colour, uniform of any colour,
// committed flat, committed noise with opaque, clear and partial alphas.
inline void randomKindsOfBlocks(CBlockVMTC &img, std::mt19937 &rng)
{
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        SBlockPack &pack = img.blockAt(i);
        const uint32_t kind = rng() % 5;
        if (kind == 0)
            continue;
        pack.bgCol.all = kind == 1 ? (rng() & 0x00FFFFFFu) : uint32_t(rng());
        if (kind <= 2 || !img.commitBlock(pack))
            continue;
        auto *px = static_cast<uint32_t *>(pack.vAddr.get());
        const uint32_t flat = uint32_t(rng());
        for (int k = 0; k < 32 * 32; ++k) {
            const uint32_t v = uint32_t(rng()), pick = v >> 30;
            const uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 0xFF000000u : v & 0xFF000000u;
            px[k] = kind == 3 ? flat : alpha | (v & 0xFFFFFF);
        }
    }
}

inline void fillCanvas(TMTC &tc, std::mt19937 &rng)
{
    for (int32_t y = 0; y < tc.height(); ++y)
        for (int32_t x = 0; x < tc.width(); ++x)
            tc.seek32(x, y)->all = uint32_t(rng());
}

} // namespace blocktest
