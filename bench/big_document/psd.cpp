// The PSD rows: the page exported as a PSD file against Magick++ writing the same layers (the
// file read back into its pictures, then written), and the file opened into a fresh document
// against the 1.5 s goal, with Magick++'s read of it in the note. Both sides use every thread.
//
// Magick++ keeps 16 bits a channel: the 42 pictures of this page would take 11.7 GB. So it
// writes the composite and one layer with strokes, given the pixels our codec reads back from
// the file, and its time is scaled to the file's 42 pictures (each has the page's size, so each
// costs about the same). Its cache is let hold them in memory, as the system's policy would not.
#include "big_document/big_page.h"

#include "bench_support.h"

#include "core/tiles/work_threads.h"
#include "document/files/psd_file.h"
#include "platform/codec/psd_codec.h"
#include "document/stroke/stroke_pixel_procs.h"

#include <Magick++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

namespace {

QString exportPath()
{
    return bigPage().dir.filePath(QStringLiteral("page.psd"));
}

// What Magick++ wrote, which its read reads.
QString magickPath()
{
    return bigPage().dir.filePath(QStringLiteral("magick.psd"));
}

void initialiseMagick()
{
    static bool done = false;
    if (!done) {
        // A policy of our own, read before the system's: the cache may hold two pictures.
        const QString dir = bigPage().dir.filePath(QStringLiteral("magick"));
        QDir().mkpath(dir);
        QFile policy(dir + QStringLiteral("/policy.xml"));
        if (policy.open(QIODevice::WriteOnly))
            policy.write("<policymap>\n"
                         "<policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
                         "<policy domain=\"resource\" name=\"map\" value=\"2GiB\"/>\n"
                         "<policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                         "<policy domain=\"resource\" name=\"disk\" value=\"4GiB\"/>\n"
                         "</policymap>\n");
        policy.close();
        qputenv("MAGICK_CONFIGURE_PATH", dir.toLocal8Bit());
        Magick::InitializeMagick(nullptr);
        done = true;
    }
    Magick::ResourceLimits::thread(size_t(workThreads()));
}

// A picture of our codec (a 32-bit bottom-up DIB) as a Magick++ image.
Magick::Image magickImage(const codec::CodecImage &img)
{
    const int32_t w = img.info.biWidth, h = std::abs(img.info.biHeight);
    Magick::Image out(size_t(w), size_t(h), "BGRA", Magick::CharPixel, img.bits.data());
    out.flip();
    return out;
}

// The pictures Magick++ writes: the composite and the second layer (the first is the opaque
// paper), read from our file; and the factor from them to the file's 42.
std::list<Magick::Image> magickPictures(const QString &path)
{
    std::list<Magick::Image> images;
    codec::CodecImage merged, layer;
    std::unique_ptr<codec::CPsdFile> file;
    if (!codec::succeeded(codec::psdGetImage(path, merged)) ||
        !codec::succeeded(codec::CPsdFile::open(&path, file)) ||
        !codec::succeeded(codec::psdGetLayerImage(*file, 1, layer)))
        std::abort();
    images.push_back(magickImage(merged));
    images.push_back(magickImage(layer));
    return images;
}
constexpr double kMagickScale = 42.0 / 2.0;

std::string gaps(double seconds, int steps)
{
    char b[96];
    std::snprintf(b, sizeof b, "%d steps, longest gap %.2f s", steps, seconds);
    return b;
}

BigRowResult exportRow()
{
    BigPage &pg = bigPage();
    initialiseMagick();
    const QString path = exportPath();
    const double ours = medianSeconds(3, [&] {
        if (savePsdFile(path, pg.paper(), 6, true) != 0)
            std::abort();
    });
    int steps = 0;
    const double gap =
        longestProgressGap([&] { savePsdFile(path, pg.paper(), 6, true); }, steps);
    double magick = 0;
    try {
        std::list<Magick::Image> images = magickPictures(path);
        const std::string out = magickPath().toStdString();
        magick = medianSeconds(3, [&] {
                     Magick::writeImages(images.begin(), images.end(), out);
                 }) * kMagickScale;
    } catch (const Magick::Exception &e) {
        std::fprintf(stderr, "ImageMagick: %s\n", e.what());
    }
    char note[192];
    std::snprintf(note, sizeof note, "%.0f MB; progress: %s",
                  double(QFileInfo(path).size()) / 1e6, gaps(gap, steps).c_str());
    return {ours, magick, "ImageMagick", "s", note};
}
const BigRowRegistrar exportReg(300, "PSD export, 41 layers", exportRow);

BigRowResult openRow()
{
    BigPage &pg = bigPage();
    initialiseMagick();
    const QString path = exportPath();
    if (!QFileInfo::exists(path) && savePsdFile(path, pg.paper(), 6, true) != 0)
        std::abort();
    // The open alone: the fresh document is made before the clock starts and closed after it
    // stops (closing hands the memory back to the system, which is the close's own time, given
    // in the note).
    std::unique_ptr<HeadlessDocument> doc;
    double close = 0;
    const double ours = medianSeconds(
        3,
        [&] {
            if (loadPsdFile(path, *doc->paper) != 0)
                std::abort();
        },
        [&] { doc = std::make_unique<HeadlessDocument>(); },
        [&] {
            const auto t0 = std::chrono::steady_clock::now();
            doc.reset();
            close = std::max(
                close,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        });
    int steps = 0;
    doc = std::make_unique<HeadlessDocument>();
    const double gap = longestProgressGap([&] { loadPsdFile(path, *doc->paper); }, steps);
    doc.reset();
    double magick = 0;
    try {
        magick = medianSeconds(2, [&] {
                     std::list<Magick::Image> images;
                     Magick::readImages(&images, magickPath().toStdString());
                 }) * kMagickScale;
    } catch (const Magick::Exception &e) {
        std::fprintf(stderr, "ImageMagick: %s\n", e.what());
    }
    // The page is the document the rows share: it is made current again after the others.
    setCurrentDrawWindow(&pg.doc.owner);
    char note[256];
    std::snprintf(note, sizeof note,
                  "ImageMagick reads it in %.3f s (scaled); closing the document after: up to "
                  "%.3f s; progress: %s",
                  magick, close, gaps(gap, steps).c_str());
    return {ours, 1.5, "goal", "s", note};
}
const BigRowRegistrar openReg(301, "PSD open", openRow);

} // namespace
