// The end of a render, through the whole road: an event file opened in a headless window,
// replayed by the timer driver to its end, the outputs written, the result code sent to the
// notification socket and turned into the exit status.
#include "document/events/event_codes.h"
#include "document/events/legacy_event_stream.h"
#include "document/files/new_document.h"
#include "document/paper/paper.h"
#include "document/selection/figure_fill_ops.h"
#include "support/render_driver.h"

#include "doc_commands_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Fixture for whole renders. Inputs are copied into a temporary folder of the test's own and
// outputs go there too, so the shared recordings stay unchanged.
struct RenderEnd : DocCmdFixture
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // A copy of a fixture in the temporary folder (the render may write beside it).
    QString fixture(const char *rel, const QString &as)
    {
        const QString dst = path(as);
        // QFile::copy does not overwrite, so a test should use a given target name once. The
        // result is not checked here; a copy that failed shows up later as a render that does not
        // succeed.
        QFile::copy(QStringLiteral(KAVRIN_TEST_DATA "/") + QString::fromLatin1(rel), dst);
        return dst;
    }

    static QByteArray bytesOf(const QString &p)
    {
        // A file that cannot be opened yields an empty array, the same as an empty file, so a test
        // comparing two results should first check that there is content.
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The result code travels as four bytes, lowest first: 8 becomes 08 00 00 00. The explicit length
// is needed because a C string would end at the first zero byte.
const QByteArray kNotifyDone("\x08\x00\x00\x00", 4);
const QByteArray kNotifyFailed("\x0A\x00\x00\x00", 4);

TEST_F(RenderEnd, AVersion5RenderWritesItsOutputsIntoANewFolderAndReportsDone)
{
    const QString events = fixture("events/strokes.qe5", QStringLiteral("strokes.qe5"));
    SRenderRequest req;
    // Neither level of this path exists yet, so the render has to create both.
    req.outDir = path(QStringLiteral("out/deeper"));
    req.bmp = true;
    req.txt = true;
    const SRenderOutcome r = renderEventFileHeadless(events, req);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.notified, kNotifyDone);
    const QDir out(req.outDir);
    EXPECT_TRUE(QImage(out.filePath(QStringLiteral("strokes.bmp"))).width() > 0);
    // The events are written without being asked for, whereas the PNG, which was not requested,
    // must be absent.
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("strokes.qe5"))));
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("strokes.png"))));

    // The counts: one line per code that occurred, in code order.
    const QList<QByteArray> lines =
        bytesOf(out.filePath(QStringLiteral("strokes.txt"))).split('\n');
    // The file ends in a line break, so split leaves an empty last element. Two elements therefore
    // mean at least one line of counts.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().isEmpty());
    int previous = -1;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        const QList<QByteArray> parts = line.chopped(1).split('\t');
        ASSERT_EQ(parts.size(), 2);
        // Finds the number for the printed name, keeping the first match. An unknown name leaves
        // -1, which can never be greater than previous and so fails the order check.
        int code = -1;
        for (int c = 0; c < kEventCodeCount; ++c)
            if (code < 0 && parts[0] == gEventCodeDotNames[c])
                code = c;
        // Strictly greater proves both the order and that no code has two lines.
        EXPECT_GT(code, previous) << line.toStdString();
        previous = code;
        EXPECT_GT(parts[1].toInt(), 0);
    }
    // The tab ties the match to the end of the name, so a longer name starting the same way does
    // not count.
    EXPECT_NE(bytesOf(out.filePath(QStringLiteral("strokes.txt"))).indexOf("layer.draw.stroke\t"), -1);
}

// The render cannot open its input, yet still creates the output folder, leaves a marker named
// after the input and reports 10 to both the socket and the exit status.
TEST_F(RenderEnd, AMissingFileLeavesOneBadMarkerAndReportsFailure)
{
    SRenderRequest req;
    req.outDir = path(QStringLiteral("out"));
    const SRenderOutcome r = renderEventFileHeadless(path(QStringLiteral("gone.qe5")), req);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.exitStatus, 10);
    EXPECT_EQ(r.notified, kNotifyFailed);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("out/gone.bad"))));
    // A second failure in the same run leaves no second marker.
    gRenderOutDir = req.outDir;
    TDrawWindow::renderQuit(path(QStringLiteral("other.qe5")), 10);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/other.bad"))));
    EXPECT_EQ(gRenderMarkerCount, 1);
}

TEST_F(RenderEnd, AnOutputThatCannotBeWrittenGivesNineAndTheOthersAreWritten)
{
    const QString events = fixture("events/strokes.qe5", QStringLiteral("strokes.qe5"));
    SRenderRequest req;
    req.outDir = path(QStringLiteral("out"));
    req.bmp = true;
    req.txt = true;
    // A folder with the name of the picture blocks the file from being written, while the outputs
    // beside it can still be created.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out/strokes.bmp"))));
    const SRenderOutcome r = renderEventFileHeadless(events, req);
    EXPECT_EQ(r.exitStatus, 9);
    EXPECT_EQ(r.notified, QByteArray("\x09\x00\x00\x00", 4));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("out/strokes.txt"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("out/strokes.qe5"))));
}

// With no output folder in the request, the picture goes beside the recording, where the event
// output would replace its own input. The bytes are compared before and after to show it is left
// alone.
TEST_F(RenderEnd, WithoutAnOutputFolderTheRecordingIsNotReplaced)
{
    const QString events = fixture("events/strokes.qe5", QStringLiteral("strokes.qe5"));
    const QByteArray before = bytesOf(events);
    SRenderRequest req;
    req.png = true;
    const SRenderOutcome r = renderEventFileHeadless(events, req);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(bytesOf(events), before);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("strokes.png"))));
}

TEST_F(RenderEnd, AViewerWaitsItsSecondsAndWritesNoEvents)
{
    const QString events = fixture("events/strokes.qe5", QStringLiteral("strokes.qe5"));
    SRenderRequest req;
    req.outDir = path(QStringLiteral("out"));
    req.viewer = true;
    req.viewerWait = 3;
    req.notify = false; // nobody listens: the end is silent
    const SRenderOutcome r = renderEventFileHeadless(events, req);
    EXPECT_EQ(r.exitStatus, 0);
    // The driver notes each wait it is asked for, so the exact list shows one wait of three
    // seconds.
    EXPECT_EQ(r.waits, std::vector<int32_t>{3});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/strokes.qe5"))));
}

// A render shows none of its steps (its picture is composed whole at the end); a viewer shows
// every one. Both must end on the same picture, to the byte.
TEST_F(RenderEnd, ARenderShowingNoStepEndsOnTheViewersPicture)
{
    for (const char *name : {"strokes", "layer-session", "selection-session"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromLatin1(name) + QStringLiteral(".qe5");
        // The temporary byte array lives until the end of the full expression, so the pointer from
        // constData stays valid throughout the call.
        const QString events = fixture(QByteArray("events/").append(file.toLatin1()).constData(), file);
        QByteArray pictures[2];
        // Run 0 is the render and run 1 the viewer. Each has its own folder, so the second cannot
        // pick up the first one's picture.
        for (int viewer = 0; viewer < 2; ++viewer) {
            SRenderRequest req;
            req.outDir = path(QStringLiteral("out%1").arg(viewer));
            req.bmp = true;
            req.viewer = viewer == 1;
            req.notify = false;
            const SRenderOutcome r = renderEventFileHeadless(events, req);
            ASSERT_EQ(r.exitStatus, 0);
            pictures[viewer] =
                bytesOf(QDir(req.outDir).filePath(QString::fromLatin1(name) + QStringLiteral(".bmp")));
        }
        // Two missing files would both read as empty and compare equal, so content is required
        // first.
        ASSERT_FALSE(pictures[0].isEmpty());
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

TEST_F(RenderEnd, APngOfAHiddenCanvasColourIsFlattenedOnThatColour)
{
    const QString events = path(QStringLiteral("hidden.qe5"));
    {
        // The scope closes the window once the event file is exported, so the render works from
        // the file alone.
        auto w = createdWindow({16, 8}, true);
        ASSERT_TRUE(w);
        ASSERT_TRUE(EventEditPC(*w->paper, 0x336699, true));
        app.stroke.m_opaque = 1;
        ASSERT_TRUE(eventFillRect(*w->paper, w->flow(), 0, {0, 0}, {4, 4}, true, true));
        ASSERT_TRUE(exportEventFile(events, *w->paper, true, -1, -1, true));
    }
    SRenderRequest req;
    req.outDir = path(QStringLiteral("out"));
    req.png = true;
    const SRenderOutcome r = renderEventFileHeadless(events, req);
    EXPECT_EQ(r.exitStatus, 0);
    const QImage img(path(QStringLiteral("out/hidden.png")));
    ASSERT_EQ(img.size(), QSize(16, 8));
    // (10, 6) lies outside the 4 x 4 fill and must show the canvas colour, while (1, 1) lies
    // inside and must show the drawing colour. The mask leaves alpha out of the comparison.
    EXPECT_EQ(img.pixel(10, 6) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(img.pixel(1, 1) & 0xFFFFFF, app.stroke.m_drawColor & 0xFFFFFF);
}

TEST_F(RenderEnd, AVersion11StreamRendersAndItsStreamEndsOnce)
{
    const QString events = fixture("legacy/sample.wpe", QStringLiteral("sample.wpe"));
    SRenderRequest req;
    req.outDir = path(QStringLiteral("out"));
    req.bmp = true;
    const SRenderOutcome r = renderEventFileHeadless(events, req);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(QImage(path(QStringLiteral("out/sample.bmp"))).width() > 0);
    TEventPacket back;
    TEventChecker check;
    // The written stream is loaded again and walked instruction by instruction, since searching
    // for the end code's bytes could also hit them inside an instruction's data.
    ASSERT_TRUE(back.LoadFromFile(path(QStringLiteral("out/sample.wpe")), check));
    const TMyMemory &m = back.memory();
    int ends = 0;
    for (int32_t at = 0; at < m.writed();) {
        const uint8_t *p = m.BeginBuffer() + at;
        const int32_t len = legacyInstructionLength(p, m.writed() - at);
        // A length of zero would keep the loop at the same place for ever, so the test stops
        // there; passing the remaining size lets the length be judged against what is left.
        ASSERT_GT(len, 0) << at;
        // The code is the first two bytes of an instruction, low byte first.
        if (uint16_t(p[0] | p[1] << 8) == legacy_event::kEnd)
            ++ends;
        at += len;
    }
    EXPECT_EQ(ends, 1);
}

TEST(RenderEndExitStatus, CodesBecomeTheProcessStatus)
{
    // 8 is the one code that becomes success. 9, 10 and 12 pass through unchanged, while 0 and -1
    // turn into 10, so a render that ends with code 0 is not taken for a good one.
    const std::pair<int32_t, int32_t> cases[] = {{8, 0}, {9, 9}, {10, 10}, {12, 12}, {-1, 10},
                                                 {0, 10}};
    for (const auto &[code, status] : cases)
        EXPECT_EQ(renderExitStatus(code), status) << code;
}

} // namespace
