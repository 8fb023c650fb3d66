// Saving and loading a 4096 x 4096 document of 4 half-filled layers as a native layered file,
// against libpng writing and reading the same 4 layers as 4 PNG files (RGBA, default settings) in
// the same run. libpng works on one thread: our side runs once on one thread and once on all.
// A load builds a document and composes its display, so it is set against libpng's decode plus
// pixman's OVER of the 4 layers (one thread); our layer decode alone (the block runs of each layer
// read into a layer image) is set against libpng's decode alone. The progress lines give the
// longest wait of the progress window on one thread, for the document above and for one of a
// single 8192 x 8192 layer. The last line compares the saves on all threads.
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/events/event_manager.h"
#include "document/files/native_image.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/headless_owner.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"

#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pixman.h>
#include "png_peer.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 4;

// Layer l's pixel: a soft gradient with a little texture over the top half, nothing below.
uint32_t samplePixel(int l, int x, int y)
{
    const uint32_t r = uint32_t((x + l * 40) & 0xFF), g = uint32_t((y / 3) & 0xFF);
    const uint32_t b = uint32_t(((x ^ y) >> 2) & 0x3F) + 64 * uint32_t(l);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

struct Fixture
{
    Fixture()
    {
        initialiseDocument();
        paper = TPaper::Create(&owner);
        owner.attach(*paper);
        setupHeadlessPaper(*paper, {kSide, kSide}, 0xFFFFFF, kLayers);
        paper->eventMngr().stopRecording();
        layers.resize(kLayers);
        for (int l = 0; l < kLayers; ++l) {
            CBlockVMTC &img = *paper->getLayerData(l)->imageTC;
            std::vector<uint32_t> &px = layers[size_t(l)];
            px.assign(size_t(kSide) * kSide, 0x00FFFFFFu);
            for (int y = 0; y < kSide / 2; ++y)
                for (int x = 0; x < kSide; ++x)
                    img.setPixel(x, y, px[size_t(y) * kSide + size_t(x)] = samplePixel(l, x, y));
        }
    }
    ~Fixture()
    {
        owner.detach();
        paper.reset();
    }
    CHeadlessPaperOwner owner;
    std::unique_ptr<TPaper> paper;
    std::vector<std::vector<uint32_t>> layers; // the same pixels, sBGRA, for libpng
    QTemporaryDir dir;
};

Fixture *gFix = nullptr;

constexpr int kLargeSide = 8192;

// The longest waits of the progress window, on one thread, saving path from paper and loading it
// back into a fresh document; the steps of each.
struct ProgressGaps
{
    double save = 0, load = 0;
    int saveSteps = 0, loadSteps = 0;
};

ProgressGaps measureProgressGaps(TPaper &paper, const QString &path)
{
    ProgressGaps g;
    setWorkThreads(1);
    g.save = longestProgressGap([&] { saveNativeImage(path, paper, kQziLayers); }, g.saveSteps);
    {
        CHeadlessPaperOwner owner;
        std::unique_ptr<TPaper> back = TPaper::Create(&owner);
        owner.attach(*back);
        back->eventMngr().stopRecording();
        g.load = longestProgressGap([&] { loadNativeImage(path, *back); }, g.loadSteps);
        owner.detach();
    }
    setWorkThreads(0);
    return g;
}

// A document of one kLargeSide square layer painted all over (the sample of layer 0, every block
// allocated).
ProgressGaps largeLayerGaps(const QString &path)
{
    CHeadlessPaperOwner owner;
    std::unique_ptr<TPaper> paper = TPaper::Create(&owner);
    owner.attach(*paper);
    setupHeadlessPaper(*paper, {kLargeSide, kLargeSide}, 0xFFFFFF, 1);
    paper->eventMngr().stopRecording();
    CBlockVMTC &img = *paper->getLayerData(0)->imageTC;
    const sSize grid = img.getRepSize();
    for (int by = 0; by < grid.y; ++by)
        for (int bx = 0; bx < grid.x; ++bx) {
            SBlockPack &pack = img.blockAt(by * grid.x + bx);
            if (!img.commitBlock(pack))
                continue;
            auto *px = static_cast<uint32_t *>(pack.vAddr.get());
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    px[y * 32 + x] = samplePixel(0, bx * 32 + x, by * 32 + y);
        }
    const ProgressGaps g = measureProgressGaps(*paper, path);
    owner.detach();
    return g;
}

bool writePng(const QString &path, const std::vector<uint32_t> &px)
{
    return writePeerPng(path, kSide, kSide,
                        [&](uint32_t y) { return px.data() + size_t(y) * kSide; });
}

bool readPng(const QString &path, std::vector<uint32_t> &px)
{
    return readPeerPng(path, [&](uint32_t w, uint32_t h, uint32_t y) {
        px.resize(size_t(w) * h);
        return px.data() + size_t(y) * w;
    });
}

// The thread count of a run: 0 all, else that many.
struct Threads
{
    explicit Threads(int64_t n) { setWorkThreads(int(n)); }
    ~Threads() { setWorkThreads(0); }
};

void bmQziSave(benchmark::State &state)
{
    const Threads threads(state.range(0));
    const QString path = gFix->dir.filePath("doc.qzi");
    for (auto _ : state)
        if (!saveNativeImage(path, *gFix->paper, kQziLayers))
            state.SkipWithError("save failed");
}

void bmQziLoad(benchmark::State &state)
{
    const Threads threads(state.range(0));
    const QString path = gFix->dir.filePath("doc.qzi");
    saveNativeImage(path, *gFix->paper, kQziLayers);
    CHeadlessPaperOwner owner;
    std::unique_ptr<TPaper> paper = TPaper::Create(&owner);
    owner.attach(*paper);
    for (auto _ : state) {
        paper->eventMngr().stopRecording();
        if (loadNativeImage(path, *paper) != 0)
            state.SkipWithError("load failed");
    }
    owner.detach();
}

// The layers' block runs alone, one file each, read back into layer images.
void bmQziDecode(benchmark::State &state)
{
    const Threads threads(state.range(0));
    std::vector<QString> paths;
    for (int l = 0; l < kLayers; ++l) {
        paths.push_back(gFix->dir.filePath(QStringLiteral("l%1.blk").arg(l)));
        QFile f(paths.back());
        if (!f.open(QIODevice::WriteOnly) ||
            writeLayerBlocks(f, *gFix->paper->getLayerData(l)->imageTC) != 0)
            state.SkipWithError("blocks not written");
    }
    for (auto _ : state)
        for (const QString &path : paths) {
            QFile f(path);
            CBlockVMTC img(kSide, kSide);
            SQziReadContext ctx;
            ctx.fileSize = f.size();
            if (!f.open(QIODevice::ReadOnly) || readLayerBlocks(f, img, img.getRepSize(), ctx) != 0)
                state.SkipWithError("blocks not read");
            benchmark::DoNotOptimize(img.blockAt(0).commit);
        }
}

void bmPngSave(benchmark::State &state)
{
    for (auto _ : state)
        for (int l = 0; l < kLayers; ++l)
            if (!writePng(gFix->dir.filePath(QStringLiteral("l%1.png").arg(l)),
                          gFix->layers[size_t(l)]))
                state.SkipWithError("png write failed");
}

void writePngs()
{
    for (int l = 0; l < kLayers; ++l)
        writePng(gFix->dir.filePath(QStringLiteral("l%1.png").arg(l)), gFix->layers[size_t(l)]);
}

void bmPngLoad(benchmark::State &state)
{
    writePngs();
    std::vector<uint32_t> px;
    for (auto _ : state)
        for (int l = 0; l < kLayers; ++l)
            if (!readPng(gFix->dir.filePath(QStringLiteral("l%1.png").arg(l)), px))
                state.SkipWithError("png read failed");
}

// The nearest whole to our load: the layers decoded, then composed over the white paper with OVER
// (their alpha taken as premultiplied: the same work for pixman).
void bmPngLoadCompose(benchmark::State &state)
{
    writePngs();
    std::vector<std::vector<uint32_t>> px(kLayers);
    std::vector<uint32_t> display(size_t(kSide) * kSide);
    pixman_image_t *dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, display.data(), kSide * 4);
    for (auto _ : state) {
        std::fill(display.begin(), display.end(), 0xFFFFFFFFu);
        for (int l = 0; l < kLayers; ++l) {
            std::vector<uint32_t> &p = px[size_t(l)];
            if (!readPng(gFix->dir.filePath(QStringLiteral("l%1.png").arg(l)), p))
                state.SkipWithError("png read failed");
            pixman_image_t *src =
                pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, p.data(), kSide * 4);
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide,
                                     kSide);
            pixman_image_unref(src);
        }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
}

} // namespace

int main(int argc, char **argv)
{
    CHeadlessPaperApp app;
    Fixture fixture;
    gFix = &fixture;
    const int all = workThreads();
    for (const char *name : {"qzi/save", "qzi/load", "qzi/decode-layers"}) {
        auto *fn = std::string(name) == "qzi/save"   ? bmQziSave
                   : std::string(name) == "qzi/load" ? bmQziLoad
                                                     : bmQziDecode;
        benchmark::RegisterBenchmark(name, fn)->Arg(1)->Arg(all)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("libpng/save", bmPngSave)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libpng/load", bmPngLoad)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libpng+pixman/load-compose", bmPngLoadCompose)
        ->Unit(benchmark::kMillisecond);
    std::map<std::string, double> t = runBenchmarks(argc, argv);
    const std::string one = "/1", many = "/" + std::to_string(all);
    for (const std::string &n :
         {"qzi/save" + one, "qzi/save" + many, "qzi/load" + one, "qzi/load" + many,
          "qzi/decode-layers" + one, "qzi/decode-layers" + many, std::string("libpng/save"),
          std::string("libpng/load"), std::string("libpng+pixman/load-compose")})
        if (t.find(n) == t.end() || t[n] <= 0)
            return 1;
    const auto line = [&](const char *what, const std::string &ours, const std::string &peer) {
        std::printf("%s: %.2f\n", what, t[ours] / t[peer]);
    };
    std::printf("(all = %d threads; libpng and pixman run on 1 thread in every line)\n", all);
    {
        // The progress window must move at least once a second: one thread, the slowest case.
        const ProgressGaps g = measureProgressGaps(*gFix->paper, gFix->dir.filePath("doc.qzi"));
        std::printf("progress, 1 thread: qzi save %d steps, longest gap %.2f s; qzi load %d steps, "
                    "longest gap %.2f s\n",
                    g.saveSteps, g.save, g.loadSteps, g.load);
        const ProgressGaps large = largeLayerGaps(gFix->dir.filePath("large.qzi"));
        std::printf("progress, 1 thread, one %d x %d layer: qzi save %d steps, longest gap %.2f s; "
                    "qzi load %d steps, longest gap %.2f s\n",
                    kLargeSide, kLargeSide, large.saveSteps, large.save, large.loadSteps,
                    large.load);
    }
    line("qzi layer decode, 1 thread vs libpng decode, 1 thread", "qzi/decode-layers" + one,
         "libpng/load");
    line("qzi layer decode, all threads vs libpng decode, 1 thread", "qzi/decode-layers" + many,
         "libpng/load");
    line("qzi load (document + display), 1 thread vs libpng decode + pixman OVER, 1 thread",
         "qzi/load" + one, "libpng+pixman/load-compose");
    line("qzi load (document + display), all threads vs libpng decode + pixman OVER, 1 thread",
         "qzi/load" + many, "libpng+pixman/load-compose");
    line("qzi save, 1 thread vs libpng, 1 thread", "qzi/save" + one, "libpng/save");
    line("qzi save, all threads vs libpng, 1 thread", "qzi/save" + many, "libpng/save");
    return 0;
}
