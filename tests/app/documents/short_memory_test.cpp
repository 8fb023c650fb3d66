// Memory that runs short on a 10000 x 10000 canvas. Each case runs in a child process whose address
// space is capped a little above what it needs to begin: the program ends with its out-of-memory
// message (a box in the window, a line on stderr and status 10 in render mode), never a crash.
// Address sanitizer builds reserve more address space than any cap allows: the cases are skipped.
#include "../startup/program_runner.h"
#include "document/files/native_image.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "documents_fixture.h"
#include "platform/desktop/messages.h"
#include "ui/dialogs/file_preview.h"

#include <QImage>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "support/address_sanitizer.h"
#include "support/address_space.h"

namespace {

constexpr int kSide = 10000;
constexpr int64_t kMiB = 1024 * 1024;

bool mentionsMemory(const QStringList &texts)
{
    for (const QString &t : texts)
        if (t.contains(QStringLiteral("メモリ")))
            return true;
    return false;
}

// The folder of the big files, named to the child processes (each runs the test again up to its
// case) so that only the parent makes them.
const char kBigFilesVariable[] = "KAVRIN_TEST_BIG_FILES";

// The main window whose JPEG options are taken as they are, without their dialog.
class CJpegDefaults : public TMainForm
{
  public:
    bool showJpegOptionDialog(TJpegSaveOption &) override { return true; }
};

struct ShortMemory : DocumentsFixture
{
    ~ShortMemory() override
    {
        if (m_madeFiles)
            qunsetenv(kBigFilesVariable);
    }

    // big.qzi, a blank document of kSide x kSide (a few hundred kilobytes: its blocks are all
    // alike), and big.png, a one-bit picture of that size (small on disk, 400 MB once read), in
    // the folder answered.
    QString bigFiles()
    {
        const QString shared = qEnvironmentVariable(kBigFilesVariable);
        if (!shared.isEmpty())
            return shared;
        {
            HeadlessDocument doc;
            EXPECT_TRUE(doc.paper && setupHeadlessPaper(*doc.paper, {kSide, kSide}, 0xFFFFFF, 1));
            EXPECT_TRUE(doc.paper && saveNativeImage(file(QStringLiteral("big.qzi")), *doc.paper,
                                                     kQziLayers | kQziThumbnail));
        }
        QImage mono(kSide, kSide, QImage::Format_Mono);
        mono.fill(1);
        EXPECT_TRUE(mono.save(file(QStringLiteral("big.png"))));
        qputenv(kBigFilesVariable, dir.path().toLocal8Bit());
        m_madeFiles = true;
        return dir.path();
    }
    bool m_madeFiles = false;

    // What went wrong, for the child's stderr ("" when the case held).
    static QString expect(bool held, const QString &what, const CapturedMessages &boxes)
    {
        return held ? QString()
                    : what + QStringLiteral("; warnings: ") + boxes.warnings.join(u" | ");
    }
};

TEST_F(ShortMemory, EveryPathEndsWithTheOutOfMemoryMessageNotACrash)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = bigFiles();
    const QString native = QDir(folder).filePath(QStringLiteral("big.qzi"));
    const QString picture = QDir(folder).filePath(QStringLiteral("big.png"));

    struct Case
    {
        const char *name;
        // Memory the child may take on top of what it holds when the case begins.
        int64_t budget;
        // Run before the cap: what the case needs in place (a document open).
        std::function<void(ShortMemory &)> prepare;
        // Run under the cap: "" when the case held.
        std::function<QString(ShortMemory &)> run;
    };
    // A new blank document of the big size in the window (quicker than reading one).
    const auto openBig = [](ShortMemory &t) {
        t.make<CJpegDefaults>().newDocument(kSide, kSide, 72, 0, false, QStringLiteral("big"));
    };
    const auto exportAs = [](const char *name) {
        return [name](ShortMemory &t) {
            TDrawWindow *w = t.windows().empty() ? nullptr : t.windows().front();
            if (!w)
                return QStringLiteral("the document did not open before the cap");
            const QString path = t.write(QString::fromLatin1(name), "old");
            t.boxes.clear();
            const bool saved = w->savePaper(path, true);
            QFile f(path);
            const bool kept = f.open(QIODevice::ReadOnly) && f.readAll() == "old";
            return expect(
                !saved && kept && mentionsMemory(t.boxes.warnings),
                QStringLiteral("%1: saved %2, old file kept %3").arg(name).arg(saved).arg(kept),
                t.boxes);
        };
    };
    const Case cases[] = {
        // The window's open: no memory for the document's pictures, then none for what the
        // window needs beside them.
        // The warning noted on the way is shown once the open has unwound, as the event
        // dispatch shows it: one box for the one shortage, the refusal's.
        {"open with no room for the document", 200 * kMiB, nullptr,
         [native](ShortMemory &t) {
             t.make();
             TDrawWindow *w = t.form->openFile(native);
             flushMemoryWarning();
             return expect(!w && t.windows().empty() && t.boxes.warnings.size() == 1 &&
                               mentionsMemory(t.boxes.warnings),
                           QStringLiteral("opened %1").arg(w != nullptr), t.boxes);
         }},
        {"open with room for the document only", 900 * kMiB, nullptr,
         [native](ShortMemory &t) {
             t.make();
             TDrawWindow *w = t.form->openFile(native);
             flushMemoryWarning();
             return expect(w || (t.boxes.warnings.size() == 1 && mentionsMemory(t.boxes.warnings)),
                           QStringLiteral("no window and no message"), t.boxes);
         }},
        // The file dialog's preview of a picture too big to read, and of the big document's
        // thumbnail.
        {"preview", 100 * kMiB, nullptr,
         [picture, native](ShortMemory &t) {
             CFilePreview preview;
             preview.select(picture, true);
             const bool pictureOff = !preview.enabled();
             preview.select(native, true);
             return expect(pictureOff && preview.enabled() && preview.size() == sSize{kSide, kSide},
                           QStringLiteral("picture shown %1, thumbnail shown %2")
                               .arg(!pictureOff)
                               .arg(preview.enabled()),
                           t.boxes);
         }},
        // The layer drag's cache of the whole canvas (a free transform's) cannot be had: the
        // view is drawn without it.
        {"view cache", 100 * kMiB, openBig,
         [](ShortMemory &t) {
             TDrawWindow *w = t.windows().empty() ? nullptr : t.windows().front();
             if (!w)
                 return QStringLiteral("the document did not open before the cap");
             const sBox all{0, 0, kSide, kSide};
             const bool cached = w->buildViewCache();
             w->UpdateAllPartWithVramCache(all);
             w->releaseViewCache();
             return expect(!cached, QStringLiteral("a cache was made"), t.boxes);
         }},
        {"export as PNG", 100 * kMiB, openBig, exportAs("out.png")},
        {"export as JPEG", 100 * kMiB, openBig, exportAs("out.jpg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                if (c.prepare)
                    c.prepare(*this);
                kavrin::test::capAddressSpace(size_t(c.budget));
                const QString wrong = c.run(*this);
                if (!wrong.isEmpty())
                    std::fprintf(stderr, "%s\n", wrong.toLocal8Bit().constData());
                std::fflush(stderr);
                std::_Exit(wrong.isEmpty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// The built program opening a document memory has no room for, when no thread can be started any
// more from some moment on (as when memory has filled an address-space cap and a thread's stack
// cannot be had): the open is refused with its one box and the program goes on (it writes what its
// window shows, no document in it, and ends). Qt spread its painting over threads it started
// only when it first needed them, and waited for ever for those that did not start: from the
// open on, painting the loading window could hang (when it needed one more than Qt had), and
// from before the first paint, every start hung.
TEST_F(ShortMemory, AnOpenWhileNoThreadCanStartIsRefusedWithItsBoxNotAHang)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    const QString native = QDir(bigFiles()).filePath(QStringLiteral("big.qzi"));
    const QString instance =
        QStringLiteral("kavrin-short-memory-") + QUuid::createUuid().toString(QUuid::Id128);
    const struct
    {
        const char *moment;
        // The end of the path whose opening stops every later thread.
        QString opened;
    } cases[] = {
        {"from the open on", QStringLiteral("/big.qzi")},
        // The profile, read once the painting threads run (after the single-instance check) and
        // before anything is painted.
        {"from the profile's reading on", QStringLiteral("/Kavrin5.conf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moment);
        CProgramRunner runner(instance);
        // Room to start in, none for the document's 400 MB.
        runner.childSetup = [] {
            rlimit cap{};
            cap.rlim_cur = cap.rlim_max = rlim_t(700) * kMiB;
            setrlimit(RLIMIT_AS, &cap);
        };
        const QString dump = file(QStringLiteral("ui-") + QUuid::createUuid().toString(QUuid::Id128));
        const SProgramRun r =
            runner.run({native}, dir.path(),
                       {kOffscreen, QStringLiteral("KAVRIN_UI_DUMP=") + dump,
                        QStringLiteral("LD_PRELOAD=" KAVRIN_THREAD_FAILURE_LIBRARY),
                        QStringLiteral("KAVRIN_TEST_NO_THREADS_AFTER=") + c.opened},
                       60000);
        ASSERT_FALSE(r.timedOut) << "the program hung: " << r.errText();
        ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
        EXPECT_EQ(r.exitCode, 0) << r.errText();
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r.errText();
        QStringList boxes, documents;
        for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (l.startsWith(QStringLiteral("box\t")))
                boxes << l;
            if (l.startsWith(QStringLiteral("document\t")))
                documents << l;
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("box\twarning\t")) && mentionsMemory(boxes))
            << boxes[0].toStdString();
        EXPECT_TRUE(documents.isEmpty()) << documents.join(QLatin1Char('\n')).toStdString();
    }
}

// A start where no thread can be started at all, not even those Qt paints with: the program
// cannot paint, and says so in one line and ends (a render with 10, leaving its marker), where it
// waited for ever at its first large fill.
TEST_F(ShortMemory, AStartWithNoThreadToPaintWithSaysSoAndEnds)
{
    // The sanitizer's runtime must come before the library that stops the threads.
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    const QString events = copy("events/layer-session.qe5", QStringLiteral("session.qe5"));
    CProgramRunner runner(QStringLiteral("kavrin-short-memory-") +
                          QUuid::createUuid().toString(QUuid::Id128));
    const QStringList noThreads{QStringLiteral("LD_PRELOAD=" KAVRIN_THREAD_FAILURE_LIBRARY),
                                QStringLiteral("KAVRIN_TEST_NO_THREADS_AFTER=")};
    const struct
    {
        QStringList args;
        int status;
        QString line;
    } cases[] = {
        {{QStringLiteral("picture.png")}, 1,
         QStringLiteral("kavrin: not started: no thread could be started to paint the windows with")},
        {{QStringLiteral("-render"), events, QStringLiteral("-png")}, 10,
         QStringLiteral("kavrin: ") + events +
             QStringLiteral(": not rendered: no thread could be started to draw with")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const SProgramRun r =
            runner.run(c.args, dir.path(), QStringList{kOffscreen} + noThreads, 30000);
        ASSERT_FALSE(r.timedOut) << "the program hung: " << r.errText();
        ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
        EXPECT_EQ(r.exitCode, c.status) << r.errText();
        EXPECT_EQ(QString::fromLocal8Bit(r.err.trimmed()), c.line);
    }
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("session.bad"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("session.png"))));
}

// Render mode on a recording that makes a 10000 x 10000 canvas, under the address-space limit a
// shell's `ulimit -v 2000000` sets: status 10 with the reason on stderr and the failure marker.
TEST_F(ShortMemory, RenderModeEndsWithTenAndTheReason)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    const QString events = copy("events/structure-session-10000.qe5", QStringLiteral("big.qe5"));
    CProgramRunner runner(QStringLiteral("kavrin-short-memory-") +
                          QUuid::createUuid().toString(QUuid::Id128));
    runner.childSetup = [] {
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = rlim_t(2000000) * 1024;
        setrlimit(RLIMIT_AS, &cap);
    };
    // One malloc arena: the address space the run takes then does not depend on how many of its
    // threads happened to allocate at once.
    const SProgramRun r = runner.run({QStringLiteral("-render"), events, QStringLiteral("-png"),
                                      QStringLiteral("-o"), file(QStringLiteral("out"))},
                                     dir.path(), {QStringLiteral("MALLOC_ARENA_MAX=1")});
    ASSERT_TRUE(r.finished) << "exit " << r.exitCode << ": " << r.errText();
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(QStringLiteral("メモリ")) ||
                r.err.contains("out of memory"))
        << r.errText();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("out/big.bad"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("out/big.png"))));
}

} // namespace
