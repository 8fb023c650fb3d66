// The print-size page the big-document bench works on, and the table its rows fill.
//
// The page: 4960 x 7016 pixels (A4 at 600 dpi), 40 transparent layers over an opaque one, 85
// version-5 strokes of 300-400 px brushes spread over the layers, recorded as the document window
// records them (creation, layers, strokes) and exported as an event file. It is built once, on the
// first row that asks for it.
//
// A row is a named measurement: it times our step (the median of a few runs where a run is cheap)
// and gives a second time to divide by, its peer's (ImageMagick, libpng, pixman) or the goal's.
// Rows run in their order; a row leaves the page as it found it (undo what it did), except the
// rows that close it, which run last.
#pragma once

#include "document/paper/headless_app.h"
#include "document/paper/headless_document.h"

#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class CBlockVMTC;

struct BigPage
{
    static constexpr int32_t kWidth = 4960, kHeight = 7016;
    static constexpr int32_t kLayers = 40, kStrokes = 85;

    CHeadlessPaperApp app;
    HeadlessDocument doc;
    QTemporaryDir dir;
    // The page's recording as an event file in dir.
    QString eventFile;
    // Seconds the page took to build (not a row).
    double buildSeconds = 0;

    TPaper &paper() { return *doc.paper; }
};

// The page, built on first use.
BigPage &bigPage();
// Frees the page (every block, cache and pool it holds); the next bigPage() builds it again.
void closeBigPage();
bool bigPageBuilt();

// The layer with the most committed blocks: the fullest layer of the page.
int32_t fullestLayer(TPaper &p);
// Makes layer idx active as the layer list does (recorded).
void activateLayer(TPaper &p, int32_t idx);
// A layer of the page's size whose every block holds pixels: a soft ramp over the page with a
// fine grain, as a painted background is (no two blocks alike, most of a block's bytes close).
// Not recorded.
void paintFullLayer(CBlockVMTC &img, uint32_t seed);

// Resident memory of this process now, in MiB; the resident size at the program's start.
double residentMiB();
double startResidentMiB();

struct BigRowResult
{
    double ours = 0;         // seconds (or MiB for a memory row)
    double other = 0;        // the peer's or the goal's, in the same unit
    std::string otherName;   // "ImageMagick", "libpng", "pixman", "goal"
    std::string unit = "s";
    std::string note;        // anything further (steps, bytes, progress gaps)
};
using BigRowFn = std::function<BigRowResult()>;

// Registers a row; rows run by order, then by name. A static BigRowRegistrar in each row's file.
struct BigRowRegistrar
{
    BigRowRegistrar(int order, const char *name, BigRowFn fn);
};

// The median wall time of runs calls of op; before runs before each (not timed), after after each
// (not timed: undo what op did).
double medianSeconds(int runs, const std::function<void()> &op,
                     const std::function<void()> &before = {},
                     const std::function<void()> &after = {});
