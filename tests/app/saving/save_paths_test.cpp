// Every way the program saves a file, on a disk that fills up, under the system's file-size
// limit, into a folder that takes no file, and killed in the middle of its write. The old file
// stays as it was; a failure the program sees leaves no temporary file behind and reaches the
// person: a box that says why in the window, a failing exit status and a line naming the file on
// standard error in render mode and the tools.
#include "app/shortcuts/shortcut_manager.h"
#include "app/startup/program.h"
#include "app/startup/program_runner.h"
#include "document/events/event_manager.h"
#include "document/files/new_document.h"
#include "document/paper/headless_app.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "platform/system/file_stream.h"
#include "support/captured_messages.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savepaths {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeOld(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every entry of a folder, hidden ones too (a temporary file, a lock).
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The words the boxes give for each system error.
const QString kDiskFull = QStringLiteral("ディスクの空き容量が足りません。");
const QString kTooLarge = QStringLiteral("ファイルが大きすぎて書き込めません。");
const QString kNoAccess = QStringLiteral("この場所に書き込む権限がありません。");

// While it lives: writes past limit bytes fail with EFBIG, as the program meets them once it has
// ignored the signal the system sends there (as main() does).
class CFileSizeLimit
{
  public:
    explicit CFileSizeLimit(rlim_t limit)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small{limit, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

  private:
    rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
};

extern "C" void killedHere(int)
{
    kill(getpid(), SIGKILL);
}

// The process dies of SIGKILL at the write that takes a file past limit bytes: in the middle of
// a save, with part of it on the disk.
void killAtByte(rlim_t limit)
{
    std::signal(SIGXFSZ, killedHere);
    rlimit small{limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
}

// A folder that takes no new file: really read-only when the test is not run by root (who may
// write anywhere), else the save streams refuse to be made with the error a read-only folder
// gives. The settings go through the toolkit's own writer, which only a real folder stops.
class CReadOnlyFolder
{
  public:
    explicit CReadOnlyFolder(const QString &folder) : m_folder(folder.toLocal8Bit())
    {
        if (geteuid() != 0)
            chmod(m_folder.constData(), 0555);
        else
            setSaveStreamFault(EACCES, -1);
    }
    ~CReadOnlyFolder()
    {
        if (geteuid() != 0)
            chmod(m_folder.constData(), 0755);
        else
            setSaveStreamFault(0, 0);
    }
    CReadOnlyFolder(const CReadOnlyFolder &) = delete;
    CReadOnlyFolder &operator=(const CReadOnlyFolder &) = delete;
    static bool real() { return geteuid() != 0; }

  private:
    QByteArray m_folder;
};

struct SavePaths;

// One way of saving: the file name it writes (in a folder of its own), and the save as the
// program makes it, the failure shown as the program shows it.
struct SSavePath
{
    const char *name;
    const char *file;
    std::function<bool(SavePaths &, const QString &)> save;
    // Written by the toolkit's settings store, not by the program's save streams.
    bool settings = false;
};

struct SavePaths : ::testing::Test
{
    SavePaths()
    {
        // A killed save's process starts the test again and must write where the test looks.
        const QString shared = qEnvironmentVariable("KAVRIN_TEST_SAVE_PATHS_DIR");
        killedProcess = !shared.isEmpty();
        root = shared.isEmpty() ? own.path() : shared;
        m_configDir = qgetenv("KAVRIN_CONFIG_DIR");
        initialiseLibraries();
        startApplication();
        headlessMainForm() = CHeadlessMainForm{};
        headlessMainForm().jpegAnswer = TJpegSaveOption{0, 90, 0, false, false};
        window = TDrawWindow::Create();
        setCurrentDrawWindow(window.get());
        EXPECT_TRUE(window->paper->eventMngr().startRecording(
            appMainStroke(), appMainToneMngrFor(window->paper.get()), 64, 64));
        EXPECT_TRUE(EventEditCreate(*window->paper, QStringLiteral("test"), window->flow(), 96, 64,
                                    72, false, false));
        EXPECT_TRUE(startPaintModeQZ5(*window->paper));
        window->FormResize({400, 300});
        // Pixels that no writer can squeeze into a few bytes.
        auto &layer = *window->paper->getLayerData(0)->imageTC;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 96; ++x)
                layer.setPixel(x, y, 0xFF000000u | (uint32_t(x * 7919 + y * 104729) & 0xFFFFFF));
        window->paper->drawOptionalImage();
        penMethods.makeDefault();
        nibs.makeDefault();
        swatches.MakeDefault();
        gradients.makeDefault();
        tones.makeDefault();
        shortcuts.initShortCutAll();
    }
    ~SavePaths() override
    {
        setSaveStreamFault(0, 0);
        setCurrentDrawWindow(nullptr);
        window.reset();
        headlessMainForm() = CHeadlessMainForm{};
        qputenv("KAVRIN_CONFIG_DIR", m_configDir);
    }

    // The folder of one path's saves, made empty.
    QString folderFor(const SSavePath &p, const char *condition)
    {
        const QString folder = QDir(root).filePath(QStringLiteral("%1 %2").arg(
            QString::fromLatin1(p.name), QString::fromLatin1(condition)));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    static const std::vector<SSavePath> &paths();

    QTemporaryDir own;
    QString root;
    bool killedProcess = false;
    CapturedMessages boxes;
    CHeadlessPaperApp app;
    std::unique_ptr<TDrawWindow> window;
    CPenMethodMngr penMethods;
    CPenShapeMngr nibs;
    TSwatchMngr swatches;
    CGradMngr gradients;
    CToneMngr tones;
    CShortCutMngr shortcuts;
    QByteArray m_configDir;
};

// The settings are written where KAVRIN_CONFIG_DIR says, as the program does when it ends.
bool saveSettingsInto(const QString &path)
{
    qputenv("KAVRIN_CONFIG_DIR", QFileInfo(path).absolutePath().toLocal8Bit());
    return finishApplication();
}

const std::vector<SSavePath> &SavePaths::paths()
{
    static const std::vector<SSavePath> all = {
        {"layered file", "doc.qzi", [](SavePaths &t, const QString &p) { return t.window->savePaper(p, true); }},
        {"PSD", "doc.psd", [](SavePaths &t, const QString &p) { return t.window->savePaper(p, true); }},
        {"PNG export", "doc.png", [](SavePaths &t, const QString &p) { return t.window->savePaper(p, true); }},
        {"JPEG export", "doc.jpg", [](SavePaths &t, const QString &p) { return t.window->savePaper(p, true); }},
        {"BMP export", "doc.bmp", [](SavePaths &t, const QString &p) { return t.window->savePaper(p, true); }},
        {"layer as PNG", "layer.png", [](SavePaths &t, const QString &p) { return t.window->saveLayer(p, 0); }},
        {"layer as BMP", "layer.bmp", [](SavePaths &t, const QString &p) { return t.window->saveLayer(p, 0); }},
        {"events", "doc.qe5",
         [](SavePaths &t, const QString &p) {
             headlessMainForm().eventFileAnswer = p;
             return t.window->exportEventDlg();
         }},
        {"brush set", "set.pmt", [](SavePaths &t, const QString &p) { return t.penMethods.save(p); }},
        {"nib set", "set.psh", [](SavePaths &t, const QString &p) { return t.nibs.save(p); }},
        {"palette", "set.qpl", [](SavePaths &t, const QString &p) { return t.swatches.Save(p); }},
        {"gradient set", "set.qgs", [](SavePaths &t, const QString &p) { return t.gradients.save(p); }},
        {"tone set", "set.qts", [](SavePaths &t, const QString &p) { return t.tones.save(p); }},
        {"shortcut file", "keyConfig.qsl",
         [](SavePaths &t, const QString &p) { return t.shortcuts.save(p, t.shortcuts); }},
        {"settings", "Kavrin5.conf", [](SavePaths &, const QString &p) { return saveSettingsInto(p); },
         true},
    };
    return all;
}

// What each file held before the save (the settings store must read it).
QByteArray oldBytes(const SSavePath &p)
{
    return p.settings ? QByteArray("[old]\nkept=1\n") : QByteArray("the file as it was before\n");
}

// A disk that fills up after a few bytes, the system's file-size limit and a folder that takes
// no file: the save fails, the old file and nothing else is in the folder, and one box says why.
TEST_F(SavePaths, AFailedSaveKeepsTheOldFileLeavesNothingAndSaysWhy)
{
    enum class EFault { FullDisk, SizeLimit, ReadOnly };
    struct SCondition
    {
        const char *name;
        EFault fault;
        QString reason;
    };
    const SCondition conditions[] = {
        {"full disk", EFault::FullDisk, kDiskFull},
        {"file-size limit", EFault::SizeLimit, kTooLarge},
        {"read-only folder", EFault::ReadOnly, kNoAccess},
    };
    for (const SSavePath &p : paths()) {
        for (const SCondition &c : conditions) {
            // The toolkit writes the settings past the program's save streams: only the limit of
            // the system and a really read-only folder reach it.
            if (p.settings && (c.fault == EFault::FullDisk ||
                               (c.fault == EFault::ReadOnly && !CReadOnlyFolder::real())))
                continue;
            SCOPED_TRACE(std::string(p.name) + ", " + c.name);
            const QString folder = folderFor(p, c.name);
            const QString target = QDir(folder).filePath(QString::fromLatin1(p.file));
            writeOld(target, oldBytes(p));
            boxes.clear();
            bool saved = true;
            switch (c.fault) {
            case EFault::FullDisk: {
                setSaveStreamFault(ENOSPC, 64);
                saved = p.save(*this, target);
                setSaveStreamFault(0, 0);
                break;
            }
            case EFault::SizeLimit: {
                // Past any lock a writer takes first, short of every file: part of the file
                // reaches the disk.
                CFileSizeLimit limit(256);
                saved = p.save(*this, target);
                break;
            }
            case EFault::ReadOnly: {
                CReadOnlyFolder readOnly(folder);
                saved = p.save(*this, target);
                break;
            }
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(bytesOf(target), oldBytes(p));
            EXPECT_EQ(entriesOf(folder), QStringList{QString::fromLatin1(p.file)});
            EXPECT_EQ(boxes.warnings.size(), 1) << boxes.warnings.join(u'|').toStdString();
            EXPECT_TRUE(boxes.warnings.value(0).endsWith(u'\r' + c.reason))
                << boxes.warnings.value(0).toStdString();
        }
    }
}

// Killed in the middle of its write, a save leaves the old file as it was. What a killed save
// leaves beside it (on Linux its temporary file has no name until it is complete, but another
// file system may keep a named one, and the settings store leaves its lock) is never taken for
// the file, and the next save is whole and leaves nothing more.
TEST_F(SavePaths, AKillInTheMiddleOfTheWriteKeepsTheOldFileAndHarmsNoLaterSave)
{
    // Each killed save runs in a new start of this test program, which comes here again: it finds
    // the folder this run set out, and only saves.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!killedProcess)
        qputenv("KAVRIN_TEST_SAVE_PATHS_DIR", root.toLocal8Bit());
    for (const SSavePath &p : paths()) {
        SCOPED_TRACE(p.name);
        const QString folder = killedProcess
                                   ? QDir(root).filePath(QString::fromLatin1(p.name) + " killed")
                                   : folderFor(p, "killed");
        const QString target = QDir(folder).filePath(QString::fromLatin1(p.file));
        if (!killedProcess)
            writeOld(target, oldBytes(p));
        // The save once whole elsewhere gives its size: the killed one stops half-way.
        const QString whole = QDir(folderFor(p, killedProcess ? "whole again" : "whole"))
                                  .filePath(QString::fromLatin1(p.file));
        EXPECT_TRUE(p.save(*this, whole));
        const qint64 size = QFileInfo(whole).size();
        EXPECT_GT(size, 64) << "too small to be killed half-way";
        EXPECT_EXIT(
            {
                killAtByte(rlim_t(size / 2));
                p.save(*this, target);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        if (killedProcess)
            continue;
        EXPECT_EQ(bytesOf(target), oldBytes(p));
        QStringList others = entriesOf(folder);
        others.removeAll(QString::fromLatin1(p.file));
        for (const QString &left : others)
            EXPECT_TRUE(left.startsWith(QString::fromLatin1(p.file) + u'.'))
                << left.toStdString() << " is nothing the save made";
        boxes.clear();
        EXPECT_TRUE(p.save(*this, target));
        EXPECT_GT(QFileInfo(target).size(), size / 2);
        EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
        for (const QString &left : entriesOf(folder))
            EXPECT_TRUE(left == QString::fromLatin1(p.file) || others.contains(left))
                << left.toStdString() << " is new";
    }
    qunsetenv("KAVRIN_TEST_SAVE_PATHS_DIR");
}

// Render mode and the tools, as a shell runs them: under the system's file-size limit (the child
// keeps the signal's default action, as a shell with a limit gives it: the program must ignore it
// itself) and into a folder that takes no file (as root, the child runs as nobody so that the
// folder's mode holds). The job fails with its status and a line naming the file; the old file
// stays and nothing else is left.
struct SavePathsOfTheProcesses : ::testing::Test
{
    SavePathsOfTheProcesses()
        : runner(QStringLiteral("kavrin-save-paths-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // Readable by whoever the child runs as.
        chmod(dir.path().toLocal8Bit().constData(), 0755);
    }
    QString path(const QString &rel) const { return QDir(dir.path()).filePath(rel); }
    QString fixture(const char *rel, const QString &name) const
    {
        const QString to = path(name);
        QFile::copy(QStringLiteral(KAVRIN_TEST_DATA "/") + QString::fromLatin1(rel), to);
        return to;
    }
    // The program itself when program is empty, else that tool, in the test's folder.
    SProgramRun run(const QString &program, const QStringList &args)
    {
        runner.program = program.isEmpty() ? QStringLiteral(KAVRIN_PROGRAM_PATH) : program;
        return runner.run(args, dir.path(), {}, 60000);
    }

    QTemporaryDir dir;
    CProgramRunner runner;
};

TEST_F(SavePathsOfTheProcesses, AFailedWriteEndsTheJobNamingTheFileAndKeepsTheOldFile)
{
    const QString events = fixture("events/strokes.qe5", QStringLiteral("strokes.qe5"));
    const QString layered = fixture("native/sample.qzi", QStringLiteral("sample.qzi"));
    const QString qziTool = QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-qzi");
    struct SJob
    {
        const char *name;
        QString program; // empty: the program itself in render mode
        QStringList args;  // "OUT" stands for the output folder
        const char *file;  // the output looked at
        int status;        // the job's exit status
        const char *says;  // what its line says after the file's name
    };
    const SJob jobs[] = {
        {"render PNG", {}, {"-render", events, "-png", "-o", "OUT"}, "strokes.png", 9, "could not be written"},
        {"render BMP", {}, {"-render", events, "-bmp", "-o", "OUT"}, "strokes.bmp", 9, "could not be written"},
        {"render JPEG", {}, {"-render", events, "-jpg:90", "-o", "OUT"}, "strokes.jpg", 9, "could not be written"},
        {"render counts", {}, {"-render", events, "-txt", "-o", "OUT"}, "strokes.txt", 9, "could not be written"},
        {"render events", {}, {"-render", events, "-txt", "-o", "OUT"}, "strokes.qe5", 9, "could not be written"},
        {"tool's layered file", qziTool, {"resave", layered, "OUT/sample.qzi"}, "sample.qzi", 3, "cannot be written"},
        {"tool's picture", qziTool, {"render", layered, "OUT/sample.png"}, "sample.png", 3, "cannot be written"},
    };
    struct SCondition
    {
        const char *name;
        std::function<void()> child; // between fork and exec
        bool readOnly;
    };
    const SCondition conditions[] = {
        {"file-size limit",
         [] {
             std::signal(SIGXFSZ, SIG_DFL);
             rlimit none{0, 0};
             setrlimit(RLIMIT_FSIZE, &none);
         },
         false},
        {"read-only folder",
         [] {
             if (geteuid() == 0) {
                 setgroups(0, nullptr);
                 if (setgid(65534) != 0 || setuid(65534) != 0)
                     _exit(120);
             }
         },
         true},
    };
    for (const SJob &job : jobs) {
        for (const SCondition &c : conditions) {
            SCOPED_TRACE(std::string(job.name) + ", " + c.name);
            const QString out = path(QStringLiteral("%1 %2").arg(QString::fromLatin1(job.name),
                                                                QString::fromLatin1(c.name)));
            QDir().mkpath(out);
            const QString target = QDir(out).filePath(QString::fromLatin1(job.file));
            writeOld(target, QByteArray("the output as it was\n"));
            if (c.readOnly)
                chmod(out.toLocal8Bit().constData(), 0555);
            runner.childSetup = c.child;
            QStringList args = job.args;
            for (QString &a : args)
                a.replace(QStringLiteral("OUT"), out);
            const SProgramRun r = run(job.program, args);
            runner.childSetup = {};
            chmod(out.toLocal8Bit().constData(), 0755);
            ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
            EXPECT_EQ(r.exitCode, job.status) << r.errText();
            EXPECT_NE(r.err.indexOf(QStringLiteral("%1: %2")
                                        .arg(QDir::toNativeSeparators(target),
                                             QString::fromLatin1(job.says))
                                        .toLocal8Bit()),
                      -1)
                << r.errText();
            EXPECT_EQ(bytesOf(target), QByteArray("the output as it was\n"));
            EXPECT_EQ(entriesOf(out), QStringList{QString::fromLatin1(job.file)});
        }
    }
}

} // namespace savepaths
