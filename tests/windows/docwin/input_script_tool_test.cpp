// kavrin-inputscript: what it draws is what its recording replays to, its pointer positions are
// canvas pixels, and it fails with the exit code and line its usage names.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A crashed tool leaves code at -1, a value no case expects, so it can't pass for one of the
// tool's own exit codes.
struct ToolRun
{
    int code = -1;
    QString err;
};

// Starts the tool from KAVRIN_TOOLS_DIR, blocks for at most 120000 ms (two minutes) and then takes
// what it wrote to stderr. The environment is the test's own apart from the display settings.
ToolRun run(const QString &tool, const QStringList &args, bool display = true)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    if (display) {
        // Qt's offscreen platform lets the tool make a window on a machine that has no screen.
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        // With these three variables gone the tool finds no display through the environment, so a
        // run that exits with 0 has done its work without one.
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(KAVRIN_TOOLS_DIR "/") + tool, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

// Writes a script into the temporary directory, which removes it at the end of the case. The file
// is closed, and so flushed, when f goes out of scope, before a tool reads it. A file that can't
// be opened marks the case as failed, but the path is returned all the same.
QString writeScript(const QTemporaryDir &dir, const char *name, const char *text)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// Gives no bytes when the file can't be opened. Two missing pictures would therefore compare
// equal, so a caller also has to check that a picture was made.
QByteArray pictureBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both tools are needed for the replay case, and the other cases use the same test. A case skips
// rather than fails when either one is absent.
bool toolsBuilt()
{
    return QFileInfo::exists(QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-inputscript")) &&
           QFileInfo::exists(QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-replay"));
}

// A mouse stroke along row 100 and a pen stroke lower down, then a stroke taken back and put
// back again.
const char kDrawing[] = "# strokes\n"
                        "press L 50 100\nmove 80 100\nmove 100 100\nmove 150 100\n"
                        "release L 150 100\n"
                        "proximity in\n"
                        "tablet 60.5 200.25 0.3\ntablet 120.75 210.5 0.9\ntablet 200 220 0.5\n"
                        "tablet 200 220 0\n"
                        "proximity out\n"
                        "press L 300 40\nmove 320 80\nmove 340 60\nrelease L 340 60\n"
                        "undo\nredo\n";

TEST(WindowLiveReplayTool, TheRecordingReplaysToThePictureDrawn)
{
    if (!toolsBuilt())
        GTEST_SKIP() << "the tools are not built";
    QTemporaryDir dir;
    const QString script = writeScript(dir, "draw.txt", kDrawing);
    const QString events = dir.filePath(QStringLiteral("draw.qe5"));
    const QString drawn = dir.filePath(QStringLiteral("drawn.png"));
    const QString replayed = dir.filePath(QStringLiteral("replayed.png"));
    const ToolRun r = run(QStringLiteral("kavrin-inputscript"),
                          {script, QStringLiteral("--events"), events, QStringLiteral("-o"), drawn});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(run(QStringLiteral("kavrin-replay"), {events, QStringLiteral("-o"), replayed}).code, 0);
    // The same file, byte for byte: the pixels and the document's resolution (72 dpi).
    EXPECT_EQ(pictureBytes(drawn), pictureBytes(replayed));
    // 72 dpi is 72 / 0.0254 = 2834.6 dots per metre, which the image holds as the whole number
    // 2834.
    EXPECT_EQ(QImage(drawn).dotsPerMeterX(), 2834);
    EXPECT_EQ(QImage(replayed).dotsPerMeterY(), 2834);
    // QImage's comparison also looks at the format, so both pictures are brought to the same one
    // first.
    const QImage a = QImage(drawn).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(replayed).convertToFormat(QImage::Format_ARGB32);
    // Fatal on purpose: the pixel reads below use fixed positions up to column 344 and row 229,
    // which have to lie inside the picture.
    ASSERT_EQ(a.size(), QSize(400, 300));
    EXPECT_EQ(a, b);
    // Client pixels are canvas pixels: the mouse stroke runs along row 100, black on white.
    EXPECT_LT(qGray(a.pixel(100, 100)), 32);
    // Ten rows above and below the stroke the paper is still opaque white, so the stroke is both
    // narrow and in its right place.
    EXPECT_EQ(a.pixel(100, 90), 0xFFFFFFFFu);
    EXPECT_EQ(a.pixel(100, 110), 0xFFFFFFFFu);
    // The pen stroke drew, and so did the stroke undone and redone.
    const auto dark = [&](const QRect &r) {
        // Counts pixels darker than mid-grey. QRect's bottom and right are the last row and column
        // inside it, hence <=: QRect(60, 190, 150, 40) covers columns 60 to 209 and rows 190 to
        // 229.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(a.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(dark(QRect(60, 190, 150, 40)), 50);
    // The box spans columns 295 to 344 and rows 35 to 84, around the points (300, 40), (320, 80)
    // and (340, 60) of the last stroke. An undo without its redo would leave it blank.
    EXPECT_GT(dark(QRect(295, 35, 50, 50)), 20);
}

TEST(WindowLiveReplayTool, APaletteStepLeavesThePenTheStrokesDrawWith)
{
    if (!toolsBuilt())
        GTEST_SKIP() << "the tools are not built";
    // The same strokes, the second time after a palette step that changes nothing: the tool
    // window is there either way, and so is its pen.
    const char strokes[] = "press L 50 100\nmove 80 100\nmove 150 100\nrelease L 150 100\n"
                           "proximity in\ntablet 60 200 0.4\ntablet 200 220 0.8\n"
                           "tablet 200 220 0\nproximity out\n";
    QTemporaryDir dir;
    const QString plain = writeScript(dir, "plain.txt", strokes);
    const QString palette =
        writeScript(dir, "palette.txt", (std::string("palette wait 1\n") + strokes).c_str());
    QByteArray pictures[2];
    // Both runs write their recording to the same e.qe5; the pictures get a name each because they
    // are compared afterwards.
    for (int i = 0; i < 2; ++i) {
        const QString png = dir.filePath(QStringLiteral("p%1.png").arg(i));
        const ToolRun r = run(QStringLiteral("kavrin-inputscript"),
                              {i == 0 ? plain : palette, QStringLiteral("--events"),
                               dir.filePath(QStringLiteral("e.qe5")), QStringLiteral("-o"), png});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        pictures[i] = pictureBytes(png);
    }
    // Two unreadable pictures would also be equal, so the first must hold something.
    EXPECT_FALSE(pictures[0].isEmpty());
    EXPECT_EQ(pictures[0], pictures[1]);
    // The documented pen: a black pencil 5 pixels wide.
    const QImage a = QImage::fromData(pictures[0]).convertToFormat(QImage::Format_ARGB32);
    // Five pixels centred on row 100 reach from row 98 to 102. Rows 99 to 101 are surely inside
    // and rows 96 and 104 surely outside, so soft edges don't matter.
    for (int y : {99, 100, 101})
        EXPECT_LT(qGray(a.pixel(100, y)), 128) << "row " << y;
    EXPECT_EQ(a.pixel(100, 104), 0xFFFFFFFFu);
    EXPECT_EQ(a.pixel(100, 96), 0xFFFFFFFFu);
}

TEST(WindowLiveReplayTool, FailuresExitWithTheirCodeAndNameTheLine)
{
    if (!toolsBuilt())
        GTEST_SKIP() << "the tools are not built";
    QTemporaryDir dir;
    const QString good = writeScript(dir, "good.txt", "press L 1 1\nrelease L 2 2\n");
    const QString bad = writeScript(dir, "bad.txt", "press L 1 1\n# fine so far\nmove 1\n");
    // Both lines are well formed, but the undo has no stroke before it to take back, so the
    // failure comes from applying the script.
    const QString refused = writeScript(dir, "refused.txt", "tick\nundo\n");
    const QString events = dir.filePath(QStringLiteral("e.qe5"));
    const QString png = dir.filePath(QStringLiteral("p.png"));
    // These directories are never made, so a file below them can't be created.
    const QString noDir = dir.filePath(QStringLiteral("no/such/dir/"));
    struct Case
    {
        const char *name;
        QStringList args;
        int code;
        // Text that has to appear somewhere in the tool's stderr.
        const char *says;
    };
    const std::vector<Case> cases = {
        {"no script", {QStringLiteral("--events"), events, QStringLiteral("-o"), png}, 1, ""},
        {"no events", {good, QStringLiteral("-o"), png}, 1, "--events"},
        {"no picture", {good, QStringLiteral("--events"), events}, 1, "-o"},
        {"unknown picture format",
         {good, QStringLiteral("--events"), events, QStringLiteral("-o"), png + QStringLiteral(".xyz")},
         1, ""},
        {"unreadable script",
         {dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("--events"), events,
          QStringLiteral("-o"), png},
         1, "missing.txt"},
        {"bad line", {bad, QStringLiteral("--events"), events, QStringLiteral("-o"), png}, 1,
         "line 3:"},
        {"refused line", {refused, QStringLiteral("--events"), events, QStringLiteral("-o"), png},
         1, "line 2:"},
        {"events not written",
         {good, QStringLiteral("--events"), noDir + QStringLiteral("e.qe5"), QStringLiteral("-o"),
          png},
         4, "e.qe5"},
        {"picture not written",
         {good, QStringLiteral("--events"), events, QStringLiteral("-o"),
          noDir + QStringLiteral("p.png")},
         4, "p.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(QStringLiteral("kavrin-inputscript"), c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // The failing cases share this path, so one look after the loop covers them. It has to come
    // before the good run below, which writes the picture there.
    EXPECT_FALSE(QFileInfo::exists(png)) << "a failed run wrote its picture";
    EXPECT_EQ(run(QStringLiteral("kavrin-inputscript"), {QStringLiteral("--help")}, false).code, 0);
    // The same script and paths succeed when nothing is wrong with them, so the failures above
    // came from what each case changed.
    EXPECT_EQ(run(QStringLiteral("kavrin-inputscript"), {good, QStringLiteral("--events"), events,
                                                          QStringLiteral("-o"), png})
                  .code,
              0);
    EXPECT_TRUE(QFileInfo::exists(events) && QFileInfo::exists(png));
}

} // namespace
