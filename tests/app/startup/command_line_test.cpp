// The command line: switches with their values, files in order, unknown switches and how they
// are reported in each mode.
#include "app/startup/command_line.h"
#include "support/captured_messages.h"
#include "windows/render_settings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList argsOf(std::initializer_list<const char *> list)
{
    QStringList args;
    for (const char *a : list)
        args << QString::fromUtf8(a);
    return args;
}

// One command line with the checks for its parsed result; a check looks only at the fields its
// case is about.
struct SwitchCase
{
    std::initializer_list<const char *> args;
    std::function<void(const SCommandLine &)> check;
};

// A value may follow its switch directly or after a colon, so -o/r and -o:/r agree, and -JPG:80
// reads like -jpg80. A bare -t means 10, which differs from -t0. In the last case the empty
// argument is dropped and the switch between the files does not disturb their order.
const SwitchCase kSwitchCases[] = {
    {{"-t"}, [](const SCommandLine &c) { EXPECT_EQ(c.viewerWait, 10); }},
    {{"-t0"}, [](const SCommandLine &c) { EXPECT_EQ(c.viewerWait, 0); }},
    {{"-t:5"}, [](const SCommandLine &c) { EXPECT_EQ(c.viewerWait, 5); }},
    {{"-jpg80"},
     [](const SCommandLine &c) {
         EXPECT_EQ(c.renderJpeg, 1);
         EXPECT_EQ(c.renderJpegQuality, 80);
     }},
    {{"-JPG:80"},
     [](const SCommandLine &c) {
         EXPECT_EQ(c.renderJpeg, 1);
         EXPECT_EQ(c.renderJpegQuality, 80);
     }},
    {{"-jpg"},
     [](const SCommandLine &c) {
         // Without a number the quality stays at 75, the value it also has when no switch is
         // given.
         EXPECT_EQ(c.renderJpeg, 1);
         EXPECT_EQ(c.renderJpegQuality, 75);
     }},
    {{},
     [](const SCommandLine &c) {
         // -1 records that a format was not mentioned, as distinct from 1 for one that was asked
         // for.
         EXPECT_EQ(c.renderJpeg, -1);
         EXPECT_EQ(c.renderJpegQuality, 75);
         EXPECT_EQ(c.renderBmp, -1);
         EXPECT_FALSE(c.renderMode);
     }},
    {{"-viewer", "-render"},
     [](const SCommandLine &c) {
         // The order of these two switches matters: a later -render turns the viewer mode off,
         // while in the next case a later -viewer leaves both modes on.
         EXPECT_TRUE(c.renderMode);
         EXPECT_FALSE(c.viewerMode);
     }},
    {{"-render", "-viewer"},
     [](const SCommandLine &c) {
         EXPECT_TRUE(c.renderMode);
         EXPECT_TRUE(c.viewerMode);
     }},
    {{"--render"}, [](const SCommandLine &c) { EXPECT_TRUE(c.renderMode); }},
    // "txt" is tested before "t".
    {{"-txt"},
     [](const SCommandLine &c) {
         // Were "t" tried first, the remaining "xt" would be taken for a number of seconds and
         // refused, as -tx is in the next test.
         EXPECT_EQ(c.renderTxt, 1);
         EXPECT_EQ(c.viewerWait, 0);
     }},
    {{"-bmp", "-png"},
     [](const SCommandLine &c) {
         EXPECT_EQ(c.renderBmp, 1);
         EXPECT_EQ(c.renderPng, 1);
     }},
    {{"-o:/r"}, [](const SCommandLine &c) { EXPECT_EQ(c.renderOutDir, "/r"); }},
    {{"-o/r"}, [](const SCommandLine &c) { EXPECT_EQ(c.renderOutDir, "/r"); }},
    {{"-o", "/r", "a.qe5"},
     [](const SCommandLine &c) {
         // A bare -o takes the following argument as its value, so /r must not turn up among the
         // files as well.
         EXPECT_EQ(c.renderOutDir, "/r");
         EXPECT_EQ(c.files, QStringList{"a.qe5"});
     }},
    // A bare -o followed by a switch takes nothing.
    {{"-o", "-png"},
     [](const SCommandLine &c) {
         EXPECT_TRUE(c.renderOutDir.isEmpty());
         EXPECT_EQ(c.renderPng, 1);
         EXPECT_TRUE(c.unknown.isEmpty());
     }},
    {{"-w:n"}, [](const SCommandLine &c) { EXPECT_EQ(c.notifySocket, "n"); }},
    {{"-w", "n"},
     [](const SCommandLine &c) {
         EXPECT_EQ(c.notifySocket, "n");
         EXPECT_TRUE(c.files.isEmpty());
     }},
    {{"/x/a.qe5"},
     [](const SCommandLine &c) {
         // A leading slash marks a path, not a switch.
         EXPECT_EQ(c.files, QStringList{"/x/a.qe5"});
         EXPECT_TRUE(c.unknown.isEmpty());
     }},
    {{"--", "-x.qe5", "--render"},
     [](const SCommandLine &c) {
         // After a lone -- everything is a file, even --render, which two cases near the top
         // accept as a switch when it stands before any such marker.
         EXPECT_EQ(c.files, (QStringList{"-x.qe5", "--render"}));
         EXPECT_FALSE(c.renderMode);
     }},
    {{"b.qe5", "", "-png", "a.qe5", "c.png"},
     [](const SCommandLine &c) { EXPECT_EQ(c.files, (QStringList{"b.qe5", "a.qe5", "c.png"})); }},
};

TEST(CommandLine, SwitchesAndFiles)
{
    for (const SwitchCase &c : kSwitchCases) {
        const QStringList args = argsOf(c.args);
        // The checks run inside lambdas, so without this trace a failure would not say which
        // arguments were being parsed.
        SCOPED_TRACE(args.join(' ').toStdString());
        c.check(parseCommandLine(args));
    }
}

// Switches nobody knows are unknown; a known switch whose value cannot be used is unusable, with
// why. Neither changes anything.
TEST(CommandLine, UnknownSwitchesAndUnusableValuesChangeNothing)
{
    const QString quality = "the JPEG quality must be a whole number from 1 to 100";
    const QString seconds = "the time to wait must be a whole number of seconds";
    // 0 and 101 lie just outside the allowed range of 1 to 100. The -w here is the last argument,
    // so there is nothing it could take as its value. A lone dash counts as an unknown switch, not
    // as a file.
    const struct
    {
        const char *arg;
        QString unusable; // empty: unknown
    } cases[] = {
        {"-jpg0", quality},
        {"-jpgx", quality},
        {"-jpg:101", quality},
        {"-tx", seconds},
        {"-t:1.5", seconds},
        {"-w", "the name of the socket to notify is missing"},
        {"-x", {}},
        {"-", {}},
    };
    // Comparing with an untouched object catches a switch that is refused but leaves a trace, for
    // example -jpg0 setting renderJpeg to 1 before its quality is rejected.
    const SCommandLine defaults;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.arg);
        const SCommandLine c = parseCommandLine(argsOf({k.arg}));
        if (k.unusable.isEmpty()) {
            EXPECT_EQ(c.unknown, QStringList{QString::fromUtf8(k.arg)});
            EXPECT_TRUE(c.unusable.empty());
        } else {
            EXPECT_TRUE(c.unknown.isEmpty());
            // This has to be an ASSERT, because the next lines read element 0 and must not run on
            // an empty list.
            ASSERT_EQ(c.unusable.size(), 1u);
            EXPECT_EQ(c.unusable[0].arg, QString::fromUtf8(k.arg));
            EXPECT_EQ(c.unusable[0].reason, k.unusable);
        }
        EXPECT_EQ(c.renderJpeg, defaults.renderJpeg);
        EXPECT_EQ(c.renderJpegQuality, defaults.renderJpegQuality);
        EXPECT_EQ(c.viewerWait, defaults.viewerWait);
        EXPECT_TRUE(c.notifySocket.isEmpty());
        EXPECT_TRUE(c.files.isEmpty());
    }
}

// An ordinary start refuses an unusable switch with the same box as an unknown one; in render
// mode only the unknown one is written here (the job says why the other cannot be used).
TEST(CommandLine, AnUnknownSwitchWarnsInAnOrdinaryStartAndOnlyWritesALineInRenderMode)
{
    CapturedMessages boxes;
    reportUnknownSwitches(parseCommandLine(argsOf({"-x", "-jpg:0"})));
    EXPECT_EQ(boxes.warnings, (QStringList{"unknown command line switch!\r    arg = -x",
                                           "unknown command line switch!\r    arg = -jpg:0"}));

    // Emptied so that the check after the second call sees only the boxes of that call.
    boxes.clear();
    testing::internal::CaptureStderr();
    // -render comes last on purpose of the check: the mode of the whole line decides how -x is
    // reported, not the switches before it.
    reportUnknownSwitches(parseCommandLine(argsOf({"-x", "-jpg:0", "-render"})));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boxes.warnings.isEmpty());
    EXPECT_NE(err.find("unknown command line switch! arg = -x"), std::string::npos) << err;
    EXPECT_EQ(err.find("-jpg:0"), std::string::npos) << err;
}

TEST(CommandLine, TheSettingsReachTheRenderSettings)
{
    applyRenderSettings(parseCommandLine(
        argsOf({"-viewer", "-jpg:90", "-png", "-o", "/out", "-t3", "-w:sock"})));
    // No -render is given, so -viewer alone must bring the render mode with it.
    EXPECT_TRUE(gRenderMode);
    EXPECT_TRUE(gViewerMode);
    EXPECT_TRUE(gRenderJpeg);
    EXPECT_EQ(gRenderJpegQuality, 90);
    EXPECT_TRUE(gRenderPng);
    // -bmp was not mentioned, and its -1 arrives here as false.
    EXPECT_FALSE(gRenderBmp);
    EXPECT_EQ(gRenderOutDir, "/out");
    EXPECT_EQ(gViewerWait, 3);
    EXPECT_EQ(gNotifySocket, "sock");
    // These settings are globals and would leak into later tests. The checks above are EXPECTs,
    // which do not leave the test, so the reset is reached even when one fails.
    resetRenderSettings();
}

} // namespace
