// The native file on the print-size page: the page saved as the document window saves it (layers,
// thumbnail, events) and reopened into a fresh document as the window opens it, against libpng
// writing and reading the same 41 layers as 41 RGBA PNG files at the same zlib level, on one
// thread (libpng has no other). The reopen's first run, the cold one, is given in the note.
// With KAVRIN_BIG_PAGE_KEEP=PATH the saved page is copied to PATH, to be opened in the program.
#include "big_document/big_page.h"

#include "core/tiles/block_image.h"
#include "document/events/event_manager.h"
#include "document/files/native_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/stroke_pixel_procs.h"

#include <QFile>
#include <QFileInfo>

#include "png_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWindowSaveFlags = kQziLayers | kQziThumbnail | kQziEvents;
constexpr int kBand = 32;

// A band of 32 rows of the layer's image, sBGRA, as its blocks (or their colour) hold them.
void gatherBand(const CBlockImage &img, int32_t band, std::vector<uint32_t> &rows)
{
    const int32_t w = img.width(), h = img.height();
    rows.assign(size_t(w) * kBand, 0);
    const sSize grid = img.getRepSize();
    for (int32_t bx = 0; bx < grid.x; ++bx) {
        const SBlockPack &pack = img.blockAt(band * grid.x + bx);
        const auto *src = static_cast<const uint32_t *>(pack.vAddr.get());
        for (int32_t y = 0; y < kBand && band * kBand + y < h; ++y)
            for (int32_t x = 0; x < kBand && bx * kBand + x < w; ++x)
                rows[size_t(y) * size_t(w) + size_t(bx * kBand + x)] =
                    pack.commit ? src[y * kBand + x] : pack.bgCol.all;
    }
}

bool writeLayerPng(const QString &path, const CBlockImage &img)
{
    std::vector<uint32_t> rows;
    return writePeerPng(path, uint32_t(img.width()), uint32_t(img.height()), [&](uint32_t y) {
        if (y % kBand == 0)
            gatherBand(img, int32_t(y / kBand), rows);
        return rows.data() + size_t(y % kBand) * size_t(img.width());
    });
}

// Every row decoded (into one band buffer: the pixels are not kept).
bool readLayerPng(const QString &path)
{
    std::vector<uint32_t> rows;
    return readPeerPng(path, [&](uint32_t w, uint32_t, uint32_t y) {
        rows.resize(size_t(w) * kBand);
        return rows.data() + size_t(y % kBand) * w;
    });
}

QString qziPath()
{
    return bigPage().dir.filePath(QStringLiteral("page.qzi"));
}

QString pngPath(int l)
{
    return bigPage().dir.filePath(QStringLiteral("layer%1.png").arg(l));
}

double pngSaveSeconds()
{
    TPaper &p = bigPage().paper();
    return medianSeconds(1, [&] {
        for (int l = 0; l < p.getLayerCount(); ++l)
            if (!writeLayerPng(pngPath(l), *p.getLayerData(l)->imageTC))
                std::abort();
    });
}

BigRowResult qziSaveRow()
{
    BigPage &pg = bigPage();
    const double t = medianSeconds(3, [&] {
        if (!saveNativeImage(qziPath(), pg.paper(), kWindowSaveFlags))
            std::abort();
    });
    if (const QString keep = qEnvironmentVariable("KAVRIN_BIG_PAGE_KEEP"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(qziPath(), keep);
    }
    const double peer = pngSaveSeconds();
    return {t, peer, "libpng", "s",
            QStringLiteral("%1 MB").arg(double(QFileInfo(qziPath()).size()) / 1e6, 0, 'f', 1)
                .toStdString()};
}
const BigRowRegistrar qziSaveReg(300, ".qzi save", qziSaveRow);

double reopenOnce()
{
    HeadlessDocument doc;
    doc.paper->eventMngr().stopRecording();
    const auto t0 = std::chrono::steady_clock::now();
    if (loadNativeImage(qziPath(), *doc.paper) != 0)
        std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

BigRowResult qziReopenRow()
{
    BigPage &pg = bigPage();
    if (!QFileInfo::exists(qziPath()) && !saveNativeImage(qziPath(), pg.paper(), kWindowSaveFlags))
        std::abort();
    const double first = reopenOnce();
    std::vector<double> t;
    for (int i = 0; i < 3; ++i)
        t.push_back(reopenOnce());
    std::sort(t.begin(), t.end());
    setCurrentDrawWindow(&pg.doc.owner);
    if (!QFileInfo::exists(pngPath(0)))
        pngSaveSeconds();
    const double peer = medianSeconds(1, [&] {
        for (int l = 0; l < pg.paper().getLayerCount(); ++l)
            if (!readLayerPng(pngPath(l)))
                std::abort();
    });
    char note[64];
    std::snprintf(note, sizeof note, "first open %.3f s", first);
    return {t[1], peer, "libpng", "s", note};
}
const BigRowRegistrar qziReopenReg(310, ".qzi reopen", qziReopenRow);

} // namespace
