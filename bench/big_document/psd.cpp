// The PSD rows: the page exported as a PSD file against Magick++ writing the same layers (the
// file read back into its pictures, then written), and the file opened into a fresh document
// against the 1.5 s goal, with Magick++'s read of it in the note. Both sides use every thread.
//
// Magick++ keeps 16 bits a channel: 42 pictures of this page would take 11.7 GB, past what the
// system's ImageMagick policy lets it hold (memory, map and disk together hold a few). So it
// reads and writes the composite and one layer with strokes, and its time is scaled to the 42
// pictures of the file (each picture has the page's size, so each costs about the same).
#include "big_document/big_page.h"

#include "bench_support.h"

#include "core/tiles/work_threads.h"
#include "document/files/psd_file.h"
#include "document/stroke/stroke_pixel_procs.h"

#include <Magick++.h>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

namespace {

QString exportPath()
{
    return bigPage().dir.filePath(QStringLiteral("page.psd"));
}

void initialiseMagick()
{
    static bool done = false;
    if (!done) {
        Magick::InitializeMagick(nullptr);
        done = true;
    }
    Magick::ResourceLimits::thread(size_t(workThreads()));
}

// The pictures Magick++ handles: the composite and the second layer (the first is the opaque
// paper), and the factor from them to the file's 42.
std::string magickFrames(const QString &path)
{
    return path.toStdString() + "[0,2]";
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
        std::list<Magick::Image> images;
        Magick::readImages(&images, magickFrames(path));
        const std::string out = pg.dir.filePath(QStringLiteral("magick.psd")).toStdString();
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
    const double ours = medianSeconds(3, [&] {
        HeadlessDocument doc;
        if (loadPsdFile(path, *doc.paper) != 0)
            std::abort();
    });
    int steps = 0;
    const double gap = longestProgressGap(
        [&] {
            HeadlessDocument doc;
            loadPsdFile(path, *doc.paper);
        },
        steps);
    double magick = 0;
    try {
        magick = medianSeconds(2, [&] {
                     std::list<Magick::Image> images;
                     Magick::readImages(&images, magickFrames(path));
                 }) * kMagickScale;
    } catch (const Magick::Exception &e) {
        std::fprintf(stderr, "ImageMagick: %s\n", e.what());
    }
    // The page is the document the rows share: it is made current again after the others.
    setCurrentDrawWindow(&pg.doc.owner);
    char note[192];
    std::snprintf(note, sizeof note, "ImageMagick reads it in %.3f s (scaled); progress: %s", magick,
                  gaps(gap, steps).c_str());
    return {ours, 1.5, "goal", "s", note};
}
const BigRowRegistrar openReg(301, "PSD open", openRow);

} // namespace
