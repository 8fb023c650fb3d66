// The test hook of the real program: with KAVRIN_UI_DUMP the program, offscreen, answers every
// box unseen, writes what its window shows and closes by itself; without it the window stays
// open. In the test process: the boxes' answers and their lines in the dump.
#include "app/mainform/ui_dump.h"
#include "app/startup/program_runner.h"
#include "main_form_fixture.h"

#include "platform/desktop/messages.h"
#include "support/captured_messages.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct UiDumpHook : MainFormFixture
{
};

QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

QStringList withPrefix(const QStringList &lines, const QString &prefix)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            out << l;
    return out;
}

} // namespace

TEST(MainFormLifecycleProgram, UiDumpOfTheRealProgram)
{
    QTemporaryDir dir;
    CProgramRunner runner(
        QStringLiteral("kavrin-uidump-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("ui.txt"));
    const SProgramRun r =
        runner.run({}, dir.path(), {QStringLiteral("KAVRIN_UI_DUMP=") + dump, kOffscreen}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    const QStringList lines = linesOf(dump);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.value(0), QStringLiteral("caption\tKavrin5.1.04"));

    // The nine menus of the bar, in order, each line with its eight fields.
    QStringList topMenus;
    for (const QString &l : withPrefix(lines, QStringLiteral("menu\t"))) {
        const QStringList f = l.split(QLatin1Char('\t'));
        EXPECT_EQ(f.size(), 8) << l.toStdString();
        if (f.value(1) == QStringLiteral("0"))
            topMenus << f.value(2);
    }
    EXPECT_EQ(topMenus,
              (QStringList{"ファイル(&F)", "編集(&E)", "画像(&I)", "レイヤ(&L)", "選択範囲(&S)",
                           "フィルタ(&T)", "表示(&V)", "ウインドウ(&W)", "ヘルプ(&H)"}));

    // The palettes the first activation made, shown, with their views.
    const QStringList palettes = withPrefix(lines, QStringLiteral("palette\t"));
    EXPECT_GE(palettes.size(), 1);
    QStringList views;
    for (const QString &l : palettes) {
        const QStringList f = l.split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 4) << l.toStdString();
        EXPECT_EQ(f[2], QStringLiteral("1")) << l.toStdString();
        views += f[3].split(QLatin1Char('|'));
    }
    for (const char *view : {"レイヤ", "マスク", "ナビゲータ", "カラー"})
        EXPECT_TRUE(views.contains(QString::fromUtf8(view))) << view;

    // The seven panels, the tablet ones with their designed texts; no document is open.
    const QStringList status = withPrefix(lines, QStringLiteral("status\t"));
    EXPECT_EQ(status.size(), 7);
    EXPECT_TRUE(status.contains(QStringLiteral("status\t4\tOff")));
    EXPECT_TRUE(status.contains(QStringLiteral("status\t5\tタブレット 1")));
    EXPECT_TRUE(withPrefix(lines, QStringLiteral("document\t")).isEmpty());
    EXPECT_TRUE(QFile::exists(dump + QStringLiteral(".png")));
    // A fresh start closed at once is asked nothing, at its close neither: no document is open
    // and no preset set was changed.
    EXPECT_EQ(withPrefix(lines, QStringLiteral("box\t")).join(u'\n').toStdString(), "");

    // Closed the normal way: the profile was saved, with the version the set-up gave it.
    QFile conf(runner.configDir() + QStringLiteral("/Kavrin5.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("appVerID=20"));
}

TEST(MainFormLifecycleProgram, ADumpThatCannotBeWrittenEndsWithAFailure)
{
    QTemporaryDir dir;
    CProgramRunner runner(
        QStringLiteral("kavrin-nodump-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("missing/ui.txt"));
    const SProgramRun r =
        runner.run({}, dir.path(), {QStringLiteral("KAVRIN_UI_DUMP=") + dump, kOffscreen}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    EXPECT_EQ(r.exitCode, kUiDumpFailed) << r.errText();
    EXPECT_FALSE(QFile::exists(dump));
}

TEST(MainFormLifecycleProgram, WithoutTheHookTheWindowStaysOpen)
{
    QTemporaryDir dir;
    CProgramRunner runner(
        QStringLiteral("kavrin-stays-%1").arg(QCoreApplication::applicationPid()));
    const SProgramRun r = runner.run({}, dir.path(), {kOffscreen}, 3000);
    // Still running, neither ended nor crashed.
    EXPECT_TRUE(r.timedOut) << r.errText();
}

TEST_F(UiDumpHook, BoxesAreAnsweredUnseenAndListedInOrder)
{
    CapturedMessages restore; // puts the test process's boxes back afterwards
    installUiDumpBoxes();
    using namespace kavrin;
    EXPECT_EQ(showYesNoCancel(QStringLiteral("保存しますか？")), mrNo);
    EXPECT_EQ(showConfirm(QStringLiteral("a\rb"), cbOk | cbCancel), mrCancel);
    EXPECT_EQ(showConfirm(QStringLiteral("ok only"), cbOk), mrOk);
    showWarning(QStringLiteral("tab\there"));
    showInformation(QStringLiteral("done"));

    TMainForm &f = make();
    qputenv("KAVRIN_UI_DUMP", QByteArrayLiteral("unused.txt"));
    QDialog dialog(&f);
    dialog.setWindowTitle(QStringLiteral("新規作成"));
    const int result = f.doShowModal(dialog);
    qunsetenv("KAVRIN_UI_DUMP");
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(f.InModalShow());

    // Before the first activation there are no palettes to list.
    const QStringList lines = uiDumpText(f).split(QLatin1Char('\n'));
    EXPECT_TRUE(withPrefix(lines, QStringLiteral("palette\t")).isEmpty());
    const QStringList boxes = withPrefix(lines, QStringLiteral("box\t"));
    const QStringList expected{
        QStringLiteral("box\tquestion\t保存しますか？"), QStringLiteral("box\tconfirm\ta\\rb"),
        QStringLiteral("box\tconfirm\tok only"),         QStringLiteral("box\twarning\ttab here"),
        QStringLiteral("box\tinformation\tdone"),        QStringLiteral("box\tdialog\t新規作成"),
    };
    // Boxes of earlier tests in this process may come first.
    ASSERT_GE(boxes.size(), expected.size());
    EXPECT_EQ(boxes.mid(boxes.size() - expected.size()), expected);
}
