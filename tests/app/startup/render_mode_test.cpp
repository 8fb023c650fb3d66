// Render and viewer mode end to end: the built program replays an event file with no display and
// leaves its pictures, counts, events, failure marker, notification and exit status.
#include "program_runner.h"
#include "support/event_file_damage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

struct RenderMode : ::testing::Test
{
    RenderMode() : runner(QStringLiteral("kavrin-render-test-") + uid()) {}

    static QString uid() { return QUuid::createUuid().toString(QUuid::Id128); }
    QString path(const QString &rel) const { return QDir(dir.path()).filePath(rel); }
    static QString data(const char *rel)
    {
        return QStringLiteral(KAVRIN_TEST_DATA "/") + QString::fromLatin1(rel);
    }
    // A copy of a fixture in the test's folder (a render may write beside its file).
    QString fixture(const char *rel)
    {
        const QString dst = path(QFileInfo(data(rel)).fileName());
        QFile::copy(data(rel), dst);
        return dst;
    }
    SProgramRun render(const QStringList &args, const QStringList &env = {})
    {
        return runner.run(args, dir.path(), env);
    }

    static QImage rgb(const QString &file)
    {
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    // The files the folder holds, sorted.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    CProgramRunner runner;
};

TEST_F(RenderMode, ASessionRendersEveryOutputIntoANewFolderAndNotifies)
{
    const QString events = fixture("events/layer-session.qe5");
    const QString out = path("out/deeper");
    CNotifyListener listener;
    ASSERT_TRUE(listener.listening());

    const SProgramRun r = render({events, "-bmp", "-jpg:90", "-png", "-txt", "-o", out, "-w",
                                  listener.name(), "-render"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_EQ(listener.notified(4), QByteArray("\x08\x00\x00\x00", 4));

    const QImage expected = rgb(data("events/layer-session.png"));
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(rgb(QDir(out).filePath("layer-session.png")), expected);
    EXPECT_EQ(rgb(QDir(out).filePath("layer-session.bmp")), expected);
    EXPECT_EQ(QImage(QDir(out).filePath("layer-session.jpg")).size(), QSize(64, 48));

    QFile txt(QDir(out).filePath("layer-session.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray text = txt.readAll();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.endsWith("\r\n"));
    for (const QByteArray &line : text.chopped(1).split('\n'))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z.]+\\t[1-9][0-9]*\\r$"))
                        .match(QString::fromLatin1(line))
                        .hasMatch())
            << line.toStdString();

    // The events written beside the pictures replay to the same picture.
    const QString again = path("again");
    const SProgramRun r2 =
        render({"-render", QDir(out).filePath("layer-session.qe5"), "-png", "-o", again});
    EXPECT_EQ(r2.exitCode, 0) << r2.errText();
    EXPECT_EQ(rgb(QDir(again).filePath("layer-session.png")), expected);
    EXPECT_FALSE(QFile::exists(QDir(out).filePath("layer-session.bad")));
    EXPECT_FALSE(QFileInfo::exists(runner.configDir()));
}

// Each refused file is named on the error stream with why; the marker is left, and a marker that
// cannot be left is said too.
TEST_F(RenderMode, AFileThatCannotBeReplayedEndsWithTenAndAnEmptyMarker)
{
    // A truncated copy of a session, one that is no event file, an empty one.
    QFile whole(data("events/layer-session.qe5"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const auto make = [this](const char *name, const QByteArray &b) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    };
    make("cut.qe5", bytes.left(bytes.size() * 2 / 3));
    // Whole, but a byte in the middle of the first segment's packed events changed.
    QByteArray flipped = bytes;
    if (const qsizetype seg = flipped.indexOf("QBEV"); seg >= 0 && seg + 28 <= flipped.size()) {
        const qsizetype at = seg + 28 + qFromLittleEndian<uint32_t>(flipped.constData() + seg + 16) / 2;
        flipped[at] = char(flipped[at] ^ 0x5a);
    }
    make("flipped.qe5", flipped);
    make("text.qe5", QByteArray("these are notes, not a recording\n").repeated(8));
    make("note.qe5", QByteArray("a short note\n"));
    make("empty.qe5", QByteArray());
    ASSERT_TRUE(QDir().mkpath(path("folder.qe5")));
    const QString native = fixture("native/sample.qzi");

    const struct
    {
        QString file;
        QString marker;
        const char *reason;
    } cases[] = {
        {path("cut.qe5"), path("out/cut.bad"), "cut short"},
        {path("flipped.qe5"), path("out/flipped.bad"), "its event data is damaged (err=39)"},
        {path("text.qe5"), path("out/text.bad"), "not an event file"},
        {path("note.qe5"), path("out/note.bad"), "not an event file"},
        {path("empty.qe5"), path("out/empty.bad"), "the file is empty"},
        {path("missing.qe5"), path("out/missing.bad"), "does not exist"},
        {path("folder.qe5"), path("out/folder.bad"), "a folder, not a file"},
        {native, path("out/sample.bad"), "not an event file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const SProgramRun r = render({"-render", c.file, "-png", "-bmp", "-o", path("out")});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 10) << r.errText();
        const QByteArray line = r.err.trimmed();
        EXPECT_EQ(line.count('\n'), 0) << r.errText();
        EXPECT_TRUE(line.startsWith(("kavrin: " + c.file).toLocal8Bit())) << r.errText();
        EXPECT_NE(line.indexOf(c.reason), -1) << r.errText();
        EXPECT_TRUE(QFile::exists(c.marker));
        EXPECT_EQ(QFileInfo(c.marker).size(), 0);
    }
    EXPECT_EQ(filesIn(path("out")), (QStringList{"cut.bad", "empty.bad", "flipped.bad",
                                                 "folder.bad", "missing.bad", "note.bad",
                                                 "sample.bad", "text.bad"}));

    // Where the marker cannot go (a folder stands in its place), the error stream says so.
    ASSERT_TRUE(QDir().mkpath(path("blocked/cut.bad")));
    const SProgramRun r = render({"-render", path("cut.qe5"), "-o", path("blocked")});
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    EXPECT_NE(r.err.indexOf("cut.bad: the failure marker could not be written"), -1)
        << r.errText();
}

// A damage table of one recording, a row per field of its heads: each refused file is said in one
// line as what it shows (damaged, cut short, a newer version, no events), with the reader's code.
TEST_F(RenderMode, ADamagedEventFileIsSaidFieldByField)
{
    QFile whole(data("events/layer-session.qe5"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const std::vector<SEventFileDamage> rows = eventFileDamageTable(whole.readAll());
    ASSERT_FALSE(rows.empty());
    for (const SEventFileDamage &row : rows) {
        SCOPED_TRACE(row.field);
        const QString file = path("damaged.qe5");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.bytes);
        f.close();
        const SProgramRun r = render({"-render", file, "-png", "-o", path("out")});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 10) << r.errText();
        EXPECT_EQ(r.err.trimmed(),
                  QStringLiteral("kavrin: %1: cannot be replayed: %2").arg(file, row.words).toLocal8Bit());
        EXPECT_FALSE(QFile::exists(path("out/damaged.png")));
    }
}

// A file this user may not read is said to be so, in the system's words. Root reads every file
// of its own: it is given a link to a file of the system that nobody may read.
TEST_F(RenderMode, AnEventFileThatMayNotBeReadSaysPermissionDenied)
{
    const QString locked = fixture("events/layer-session.qe5");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (QFile probe(locked); probe.open(QIODevice::ReadOnly)) {
        probe.close();
        QFile::remove(locked);
        QFile::link(QStringLiteral("/proc/sys/vm/compact_memory"), locked);
    }
    if (QFile probe(locked); !QFileInfo(locked).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no file here that this user may not read";
    const SProgramRun r = render({"-render", locked, "-png", "-o", path("out")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    EXPECT_EQ(r.err.trimmed(),
              ("kavrin: " + locked + ": cannot be replayed: permission denied (err=6)").toLocal8Bit());
    EXPECT_EQ(filesIn(path("out")), QStringList{"layer-session.bad"});
}

// Image data in a recording (a pasted picture) is replayed, not refused with 12.
TEST_F(RenderMode, ARecordingThatHoldsImagesRendersLikeAnyOther)
{
    const QString events = fixture("events/image-session.qe5");
    const SProgramRun r = render({"-render", events, "-png", "-o", path("out")});
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_EQ(rgb(path("out/image-session.png")), rgb(data("events/image-session.png")));
    EXPECT_FALSE(QFile::exists(path("out/image-session.him")));
}

TEST_F(RenderMode, AVersionOneStreamRendersAndIsWrittenBack)
{
    const QString events = fixture("legacy/sample.wpe");
    const SProgramRun r = render({"-render", events, "-png", "-o", path("out")});
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_FALSE(QImage(path("out/sample.png")).isNull());
    EXPECT_GT(QFileInfo(path("out/sample.wpe")).size(), 0);
}

// A version-1.1 stream whose record is refused (a delete of a layer the document lacks) fails the
// render: status 10, the empty marker, no picture, and the error stream names the record.
TEST_F(RenderMode, AVersionOneStreamWithARefusedRecordEndsWithTen)
{
    const QString events = fixture("events/v11/refused-delete.wpe");
    const SProgramRun r = render({"-render", events, "-png", "-o", path("out")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    EXPECT_NE(r.err.indexOf("offset 11: record 257"), -1) << r.errText();
    EXPECT_EQ(filesIn(path("out")), QStringList{"refused-delete.bad"});
    EXPECT_EQ(QFileInfo(path("out/refused-delete.bad")).size(), 0);
}

// A switch the job cannot use (an unknown one, a JPEG quality out of 1..100 or no number) could
// have asked for an output it will not get: nothing is rendered, the job fails with 10 and says
// why: an unknown switch as such with the usage, a known one whose value cannot be used in one
// line that says what is wrong with it. The switch comes before the mode: a box would have held
// the render up. A display that cannot be reached does not matter either: a render draws off
// screen.
TEST_F(RenderMode, ASwitchTheJobCannotUseEndsItWithTenAndNothingWritten)
{
    const QString events = fixture("events/layer-session.qe5");
    const QByteArray quality = "the JPEG quality must be a whole number from 1 to 100";
    const struct
    {
        const char *sw;
        QByteArray says;
        bool usage;
    } cases[] = {
        {"-x", "unknown command line switch! arg = -x", true},
        {"-jpg:0", "not rendered: -jpg:0: " + quality, false},
        {"-jpg:101", "not rendered: -jpg:101: " + quality, false},
        {"-jpg:abc", "not rendered: -jpg:abc: " + quality, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sw);
        const QString out = path(QStringLiteral("out-%1").arg(QString::fromLatin1(c.sw).mid(1)));
        const SProgramRun r =
            render({c.sw, "-render", events, "-png", "-o", out}, {"DISPLAY=:97.0"});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 10) << r.errText();
        EXPECT_NE(r.err.indexOf(c.says), -1) << r.errText();
        EXPECT_EQ(r.err.indexOf("usage:") != -1, c.usage) << r.errText();
        if (!c.usage) {
            EXPECT_EQ(r.err.trimmed().count('\n'), 0) << r.errText();
            EXPECT_EQ(r.err.indexOf("unknown"), -1) << r.errText();
        }
        EXPECT_EQ(filesIn(out), QStringList{"layer-session.bad"});
    }
}

// A full disk under the count text: the write fails when its buffered bytes are flushed at the
// end. The old text stays, the file is named, and the job ends with 9 (the file size limit of the
// child stands in for the full disk: every write that adds a byte fails).
TEST_F(RenderMode, TheCountsOnAFullDiskKeepTheOldTextAndEndWithNine)
{
    const QString events = fixture("events/strokes.qe5");
    runner.childSetup = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
    };
    const QList<QStringList> switches = {{"-txt"}, {"-png", "-txt"}};
    for (const QStringList &sw : switches) {
        SCOPED_TRACE(sw.join(' ').toStdString());
        QFile old(path("strokes.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old counts\r\n");
        old.close();
        const SProgramRun r = render(QStringList{"-render", events} + sw);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 9) << r.errText();
        EXPECT_NE(r.err.indexOf("strokes.txt: could not be written"), -1) << r.errText();
        if (sw.contains("-png")) {
            EXPECT_NE(r.err.indexOf("strokes.png: could not be written"), -1) << r.errText();
        }
        QFile now(path("strokes.txt"));
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), QByteArray("old counts\r\n"));
    }
}

// A write past the file-size limit fails like one on a full disk: the job names the file and ends
// with 9 instead of being ended by the signal the system sends (the child keeps its default
// action for it, as a shell started with a limit does).
TEST_F(RenderMode, AWritePastTheFileSizeLimitIsNamedAndEndsWithNine)
{
    const QString events = fixture("events/layer-session.qe5");
    runner.childSetup = [] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const SProgramRun r = render({"-render", events, "-bmp", "-o", path("out")});
    ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
    EXPECT_EQ(r.exitCode, 9) << r.errText();
    EXPECT_NE(r.err.indexOf("layer-session.bmp: could not be written"), -1) << r.errText();
}

// An output that cannot be written ends the job with 9 and names the file; the others are still
// written.
TEST_F(RenderMode, AnOutputThatCannotBeWrittenIsNamedAndEndsWithNine)
{
    const QString events = fixture("events/layer-session.qe5");
    // A folder where the picture would go: nothing can write the picture there.
    ASSERT_TRUE(QDir().mkpath(path("out/layer-session.png")));
    const SProgramRun r = render({"-render", events, "-png", "-txt", "-o", path("out")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 9) << r.errText();
    EXPECT_NE(r.err.indexOf("layer-session.png: could not be written"), -1) << r.errText();
    EXPECT_GT(QFileInfo(path("out/layer-session.txt")).size(), 0);
}

// Where the outputs cannot go, every line says why and the job ends with 9. A folder that cannot
// be had (a file given as the folder, a file in the way of a folder to be made) is named once and
// nothing is written; a system folder that takes no new file names each output it refused.
TEST_F(RenderMode, AnOutputFolderThatTakesNoOutputSaysWhy)
{
    const QString events = fixture("events/layer-session.qe5");
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString isAFile = " could not be written (" + path("blocked") + " is a file, not a folder)";
    const struct
    {
        QString out;
        QStringList lines;
    } cases[] = {
        {path("blocked"), {path("blocked") + ":" + isAFile}},
        {path("blocked/out"), {path("blocked/out") + ":" + isAFile}},
        // What /proc answers depends on who asks (no such file for the superuser, no permission
        // for others): never that the folder or the file is missing.
        {"/proc",
         {"/proc/layer-session.png: could not be written (",
          "/proc/layer-session.txt: could not be written (",
          "/proc/layer-session.qe5: could not be written ("}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const SProgramRun r = render({"-render", events, "-png", "-txt", "-o", c.out});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 9) << r.errText();
        const QStringList lines = QString::fromLocal8Bit(r.err.trimmed()).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.lines.size()) << r.errText();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith("kavrin: " + c.lines[i])) << r.errText();
            EXPECT_TRUE(lines[i].endsWith(QLatin1Char(')'))) << r.errText();
            EXPECT_FALSE(lines[i].contains("No such file or directory")) << r.errText();
        }
    }
    EXPECT_EQ(QFileInfo(path("blocked")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists("/proc/layer-session.png"));
}

// A render that succeeds removes the empty marker an earlier failure of the same name left in
// the same folder; a file of that name that is not empty is not a marker and stays.
TEST_F(RenderMode, ARenderThatSucceedsRemovesTheMarkerOfAnEarlierFailure)
{
    const QString events = fixture("events/layer-session.qe5");
    QFile whole(events);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    {
        QFile cut(events);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
    }
    EXPECT_EQ(render({"-render", events, "-png", "-o", path("out")}).exitCode, 10);
    ASSERT_EQ(filesIn(path("out")), QStringList{"layer-session.bad"});

    {
        QFile good(events);
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        good.write(bytes);
    }
    const SProgramRun r = render({"-render", events, "-png", "-o", path("out")});
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_EQ(filesIn(path("out")), (QStringList{"layer-session.png", "layer-session.qe5"}));

    QFile notes(path("out/layer-session.bad"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("why the first render failed\n");
    notes.close();
    EXPECT_EQ(render({"-render", events, "-png", "-o", path("out")}).exitCode, 0);
    EXPECT_GT(QFileInfo(path("out/layer-session.bad")).size(), 0);
}

TEST_F(RenderMode, OneFilePerRunAndNoneIsAnError)
{
    const SProgramRun none = render({"-render", "-png"});
    EXPECT_EQ(none.exitCode, 10);
    EXPECT_NE(none.err.indexOf("usage:"), -1) << none.errText();

    const QString events = fixture("events/layer-session.qe5");
    const SProgramRun two = render({"-render", events, "other.qe5", "-png", "-o", path("out")});
    EXPECT_EQ(two.exitCode, 0) << two.errText();
    EXPECT_NE(two.err.indexOf("other.qe5"), -1) << two.errText();
    EXPECT_EQ(filesIn(path("out")), (QStringList{"layer-session.png", "layer-session.qe5"}));
}

// A folder given by a name of no file of its own ("." the working folder, "dir/") is refused as
// a folder, and its marker is named after the folder, beside it, as for "folder.qe5": "." left a
// file named "..bad" in the working folder.
TEST_F(RenderMode, TheWorkingFolderGivenAsTheFileLeavesAMarkerNamedAfterIt)
{
    const QString work = path("work");
    ASSERT_TRUE(QDir().mkpath(work));
    for (const QString &given : {QStringLiteral("."), QStringLiteral("../work/")}) {
        SCOPED_TRACE(given.toStdString());
        QFile::remove(path("work.bad"));
        const SProgramRun r = runner.run({"-render", given, "-png"}, work);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 10) << r.errText();
        EXPECT_EQ(r.err.trimmed(), ("kavrin: " + given + ": a folder, not a file").toLocal8Bit());
        EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{});
        EXPECT_EQ(filesIn(dir.path()), QStringList{"work.bad"});
    }
}

// A viewer shows the replay on the platform asked for (here the one that draws off screen).
TEST_F(RenderMode, TheViewerShowsTheReplayAndWritesNoEvents)
{
    const QString events = fixture("events/layer-session.qe5");
    const SProgramRun r = render({"-viewer", "-t0", "-png", events, "-o", path("out")},
                                 {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_EQ(rgb(path("out/layer-session.png")), rgb(data("events/layer-session.png")));
    EXPECT_FALSE(QFile::exists(path("out/layer-session.qe5")));
    // Neither mode writes the profile: parallel renders would race on the store.
    EXPECT_FALSE(QFileInfo::exists(runner.configDir()));
}

// With no display at all a viewer has nothing to show on: it says so, shows and writes nothing,
// leaves the marker and ends with 10 instead of playing unseen and reporting success.
TEST_F(RenderMode, AViewerWithNoDisplaySaysWhyAndFails)
{
    const QString events = fixture("events/layer-session.qe5");
    const SProgramRun r = render({"-viewer", "-t0", "-png", events, "-o", path("out")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    const QByteArray line = r.err.trimmed();
    EXPECT_EQ(line.count('\n'), 0) << r.errText();
    EXPECT_TRUE(line.startsWith(("kavrin: " + events + ": not shown: the viewer needs a display")
                                    .toLocal8Bit()))
        << r.errText();
    EXPECT_EQ(filesIn(path("out")), QStringList{"layer-session.bad"});
}

} // namespace
