// The whole-document steps on a print-size page (bench/big_document/big_page.h): one line per step,
// each ending with its ratio, ours over its peer where there is one, else ours over the goal.
//
//   bench_big_document [name...]   runs the rows whose names contain one of the words given
//
// KAVRIN_BENCH_KEEP_PAGE=FILE keeps a copy of the page's .qzi as FILE, to open it in the program.
#include "big_document/big_page.h"

#include "core/image/display_canvas.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/files/new_document.h"
#include "document/paper/document_init.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_manager.h"
#include "document/view/composition.h"
#include "filters/commands/filter_replay_rows.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/dialogs/dialog_modules.h"
#include "ui/base/user_interface.h"
#include "paint/brush/pen_records.h"
#include "support/recorded_stroke.h"

#include "bench_brush.h"

#include <QApplication>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Runs a table of named measurements over one shared, costly page and prints a line for each.
// Registrars add their rows during static initialization; main sorts them, keeps those whose names
// match the words given, and calls each row function in turn. The page is built by the first row
// that asks bigPage() for it and then shared, so a row must leave it, and the current draw window,
// as it found them. A failed step in building or replaying aborts the program, as there would be
// nothing sound left to measure.
struct RowEntry
{
    int order;
    std::string name;
    BigRowFn fn;
};
// The table is a local static so that it exists whenever the first registrar needs it: the order
// in which static objects of different source files are constructed is not fixed.
std::vector<RowEntry> &rows()
{
    static std::vector<RowEntry> r;
    return r;
}

// Holds the single page, null until bigPage() fills it and again after closeBigPage().
std::unique_ptr<BigPage> &pageSlot()
{
    static std::unique_ptr<BigPage> p;
    return p;
}

// Resident MiB taken as main's first step, the base that startResidentMiB() hands out.
double startResident = 0;

// Creation, the layers and the strokes, recorded as the window records them.
void buildPage(BigPage &pg)
{
    TPaper &p = pg.paper();
    pg.doc.owner.client = {1600, 1000};
    setCurrentDrawWindow(&pg.doc.owner);
    const int32_t undoMax = 20;
    p.undoMngrEx()->changeLimit(undoMax, undoMax);
    // Recording starts before the page is created, so that the exported file can rebuild the
    // document from nothing.
    if (!p.eventMngr().startRecording(appMainStroke(), appMainToneMngrFor(&p),
                                      eventUndoDepth(undoMax), eventUndoDepth(undoMax)))
        std::abort();
    startPaintModeQZ5(p);
    if (!EventEditCreate(p, QString(), nullptr, BigPage::kWidth, BigPage::kHeight, 600, false,
                         false) ||
        !EventLayerActive(p, nullptr, 0))
        std::abort();
    // Layer 0 comes with the creation above; the added ones take indices 1 to kLayers, 41 layers
    // in all.
    for (int32_t i = 1; i <= BigPage::kLayers; ++i)
        if (!eventLayerAdd(p, nullptr, i, BigPage::kWidth, BigPage::kHeight, TLayerMode(0), 255,
                           true, true))
            std::abort();
    // The seed is fixed so that each run of the program paints the same strokes and picture
    // checksums can be compared. Adding, dropping or reordering a draw from rng changes every
    // stroke after it.
    std::mt19937 rng(2026);
    for (int s = 0; s < BigPage::kStrokes; ++s) {
        // Strokes go round the layers above layer 0: 85 strokes over 40 layers give layers 1 to 5
        // three each and the others two.
        const int32_t layer = 1 + s % BigPage::kLayers;
        if (!EventLayerActive(p, nullptr, layer))
            std::abort();
        setBenchBrush(pg.app, float(150 + rng() % 51), 0xFF000000u | (rng() & 0xFFFFFFu));
        const float x0 = float(300 + rng() % 4300), y0 = float(300 + rng() % 6400);
        const float ang = float(rng() % 628) / 100.0f, len = float(1500 + rng() % 1500);
        const float wave = float(rng() % 300);
        const int n = 120;
        // Point i of a stroke: a straight run of len at angle ang, bent sideways by one full sine
        // period of height wave. Pressure rises from 0.4 at the start to about 1.0 midway and
        // falls back to 0.4.
        auto point = [&](int i, float &x, float &y, float &pr) {
            const float t = float(i) / float(n - 1);
            const float along = len * t, across = wave * std::sin(t * 6.2831853f);
            // A stroke may head off the page, so its points are held to the edge: from x0 = 4500
            // at angle 0, a length of 2000 would reach 6500 and stops at 4959.
            x = std::clamp(x0 + along * std::cos(ang) - across * std::sin(ang), 0.0f,
                           float(BigPage::kWidth - 1));
            y = std::clamp(y0 + along * std::sin(ang) + across * std::cos(ang), 0.0f,
                           float(BigPage::kHeight - 1));
            pr = 0.4f + 0.6f * std::sin(t * 3.1415926f);
        };
        if (!recorded_stroke::draw(p, *p.getActiveFlow(), *p.getActiveStroke(),
                                   ePaintLevel::PAINT_LEVEL_qZ5, n, point))
            std::abort();
    }
    UpdateVRAM(p, false, true);
    // The file lives in the page's temporary directory and goes away with the page.
    pg.eventFile = pg.dir.filePath(QStringLiteral("page.qe5"));
    if (!exportEventFile(pg.eventFile, p, false, -1, -1, true))
        std::abort();
}

// CRC-32 of the composed picture, then of every layer's pixels block by block (a block without
// memory as the pixels it reads): what the render leaves, to compare builds by. Which blocks hold
// memory does not count, so a build that gives memory to fewer blocks draws the same picture.
uint32_t renderedPictureCrc(TPaper &p)
{
    const TTC &v = p.vram();
    uLong crc = crc32(0L, Z_NULL, 0);
    // Row by row and width × 4 bytes each, so that any padding between rows stays out of the sum.
    for (int32_t y = 0; y < v.height(); ++y)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(v.seek32(0, y)), uInt(v.width()) * 4);
    std::vector<uint32_t> uniform;
    for (int32_t l = 0; l < p.getLayerCount(); ++l) {
        const CBlockVMTC &img = *p.getLayerData(l)->imageTC;
        const size_t pixels = img.getUnitBytes() / 4;
        for (int32_t b = 0; b < img.blockCount(); ++b) {
            const SBlockPack &pack = img.blockAt(b);
            const void *bytes = pack.vAddr.get();
            if (!pack.commit) {
                // The filled buffer is kept between blocks and refilled only when the size or
                // colour differs. On the first pass the size test fails first, so front() is not
                // called on an empty vector.
                if (uniform.size() != pixels || uniform.front() != pack.bgCol.all)
                    uniform.assign(pixels, pack.bgCol.all);
                bytes = uniform.data();
            }
            crc = crc32(crc, static_cast<const Bytef *>(bytes), uInt(img.getUnitBytes()));
        }
    }
    return uint32_t(crc);
}

// The headless render: the page's event file played into a new document from its creation to
// its end, unpaced, and the picture composed, as the render mode does.
BigRowResult renderRow()
{
    // Fetched before the timer starts: building the page is not part of the render.
    BigPage &pg = bigPage();
    uint32_t crc = 0;
    double hashSeconds = 0;
    // One run only, so crc and hashSeconds belong to the very run that was timed. The document is
    // local to the lambda, so creating and destroying it both count.
    const double t = medianSeconds(1, [&] {
        HeadlessDocument doc;
        if (loadEventFile(pg.eventFile, *doc.paper) != 0)
            std::abort();
        CEventMngr &ev = doc.paper->eventMngr();
        doc.owner.eventPlaying = true;
        setCurrentDrawWindow(&doc.owner);
        startPaintModeQZ5(*doc.paper);
        if (ev.beginPlaying(true) != eEvStartStat::ersOK)
            std::abort();
        ev.setPlayWait(false);
        ev.playUnseen = true; // as the program's render mode plays
        for (;;) {
            const eEvPlayStat r = ev.playEventSingle();
            // Reaching the last event is not enough to stop: while enbPlayStroke is set, playing
            // goes on even though the position is already at the top.
            if (r == eEvPlayStat::epsEnd ||
                (r == eEvPlayStat::epsContinue && ev.playTopPos >= ev.topEventPos &&
                 !ev.evEnbStat.has(enbPlayStroke)))
                break;
            if (r != eEvPlayStat::epsContinue) {
                std::fprintf(stderr, "render: %s\n", qPrintable(ev.playError));
                std::abort();
            }
        }
        UpdateVRAM(*doc.paper, false, true);
        doc.owner.eventPlaying = false;
        // doc.owner dies when the lambda ends, so the current window must stop pointing at it
        // first.
        setCurrentDrawWindow(nullptr);
        // Not the render's work: its time is taken off below.
        const auto h0 = std::chrono::steady_clock::now();
        crc = renderedPictureCrc(*doc.paper);
        hashSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - h0).count();
    });
    // Gives the shared page its window back for the rows that follow.
    setCurrentDrawWindow(&pg.doc.owner);
    char note[64];
    std::snprintf(note, sizeof note, "85 strokes on 41 layers, picture crc %08x", crc);
    return {t - hashSeconds, 5.0, "goal", "s", note};
}
const BigRowRegistrar renderReg(900, "headless render of the 85 strokes", renderRow);

} // namespace

BigRowRegistrar::BigRowRegistrar(int order, const char *name, BigRowFn fn)
{
    rows().push_back({order, name, std::move(fn)});
}

BigPage &bigPage()
{
    // A reference to the slot itself, so that the assignment below fills it for later calls.
    std::unique_ptr<BigPage> &slot = pageSlot();
    if (!slot) {
        const auto t0 = std::chrono::steady_clock::now();
        slot = std::make_unique<BigPage>();
        buildPage(*slot);
        slot->buildSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("(the page: %d x %d, %d layers, %d strokes, built in %.1f s, %.0f MiB "
                    "resident)\n",
                    BigPage::kWidth, BigPage::kHeight, slot->paper().getLayerCount(),
                    BigPage::kStrokes, slot->buildSeconds, residentMiB());
        std::fflush(stdout);
    }
    return *slot;
}

// The current window belongs to the page, so it is cleared before the page is freed. References
// obtained from bigPage() are dead afterwards; calling this with no page built does no harm.
void closeBigPage()
{
    setCurrentDrawWindow(nullptr);
    pageSlot().reset();
}

bool bigPageBuilt()
{
    return pageSlot() != nullptr;
}

int32_t fullestLayer(TPaper &p)
{
    // Layer 0 is left out of the search. A tie goes to the lower index, and 1 is the answer when
    // no layer holds any data.
    int32_t best = 1;
    uint32_t most = 0;
    for (int32_t i = 1; i < p.getLayerCount(); ++i) {
        const uint32_t b = p.getLayerData(i)->imageTC->getImageDataBytes();
        if (b > most)
            most = b, best = i;
    }
    return best;
}

void activateLayer(TPaper &p, int32_t idx)
{
    if (!EventLayerActive(p, p.getActiveFlow(), idx))
        std::abort();
}

double residentMiB()
{
    // The first two fields of statm are counted in memory pages: 25600 resident pages of 4096
    // bytes are 100 MiB. If the file can't be read the answer is 0.
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double startResidentMiB()
{
    return startResident;
}

double medianSeconds(int runs, const std::function<void()> &op,
                     const std::function<void()> &before, const std::function<void()> &after)
{
    std::vector<double> t;
    // A count below 1 still runs op once, so t is never empty below.
    for (int i = 0; i < std::max(1, runs); ++i) {
        if (before)
            before();
        const auto t0 = std::chrono::steady_clock::now();
        op();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (after)
            after();
    }
    std::sort(t.begin(), t.end());
    // The lower median for an even count: of four sorted times, index 1. The answer is thus a time
    // that was really measured.
    return t[(t.size() - 1) / 2];
}

int main(int argc, char **argv)
{
    // Read before Qt and the modules start, so that their memory counts as growth.
    startResident = residentMiB();
    QApplication qapp(argc, argv);
    initialiseDocument();
    initialiseFilters();
    initialiseUserInterface();
    initialiseFilterDialogs();
    initialiseEventReplay();
    installFilterReplayEntries();
    // Taken after QApplication, which has removed the options it recognises from argv.
    std::vector<std::string> words(argv + 1, argv + argc);
    // scripts/bench passes the benchmark library's options: they are not row names.
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const std::string &w) { return w.rfind("--", 0) == 0; }),
                words.end());
    std::vector<RowEntry> all = rows();
    // Registration order across source files is not fixed; sorting by order, then name, makes the
    // run order repeatable.
    std::sort(all.begin(), all.end(), [](const RowEntry &a, const RowEntry &b) {
        return std::tie(a.order, a.name) < std::tie(b.order, b.name);
    });
    int failed = 0;
    for (const RowEntry &r : all) {
        // No words means every row; otherwise one matching word is enough, and case counts.
        if (!words.empty() && std::none_of(words.begin(), words.end(), [&](const std::string &w) {
                return r.name.find(w) != std::string::npos;
            }))
            continue;
        const BigRowResult res = r.fn();
        const double ratio = res.other > 0 ? res.ours / res.other : 0;
        std::printf("%-48s ours %9.3f %s   %s %9.3f %s   ratio %.2f%s%s\n", r.name.c_str(),
                    res.ours, res.unit.c_str(), res.otherName.c_str(), res.other, res.unit.c_str(),
                    ratio, res.note.empty() ? "" : "   ", res.note.c_str());
        std::fflush(stdout);
        // A row without a positive time to divide by prints ratio 0.00 and makes the program exit
        // with 1, though the remaining rows still run.
        failed += res.other <= 0;
    }
    // Done here so that the page is freed while qapp still exists.
    closeBigPage();
    return failed ? 1 : 0;
}
