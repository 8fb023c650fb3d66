// Version-1.1 streams of the corpus (tests/data/events/v11/) played by a document window: the tool
// window follows every size change and turn, and a refused record ends the replay as failed (the
// error message, render status 10 with its empty marker, the replay tool's exit 3), for these
// streams as for the newer recordings.
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/events/event_file.h"
#include "support/captured_messages.h"
#include "support/render_driver.h"
#include "ui/dialogs/event_report.h"
#include "windows/docwin/doc_commands_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString corpus(const char *name)
{
    return QStringLiteral(KAVRIN_TEST_DATA "/events/v11/") + QString::fromLatin1(name);
}

struct LegacyReplayWindow : DocCmdFixture
{
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // A copy of a corpus stream in the test's folder (a render writes beside it).
    QString copied(const char *name)
    {
        const QString dst = path(QString::fromLatin1(name));
        QFile::copy(corpus(name), dst);
        return dst;
    }
    // Steps the window's replay until it ends; the last step's answer.
    static eEvPlayStat playToEnd(TDrawWindow &w)
    {
        eEvPlayStat r = eEvPlayStat::epsContinue;
        for (int i = 0; w.m_eventPlaying && i < 1000; ++i)
            r = w.playEventWPE();
        return r;
    }
    std::vector<std::string> displaySizes()
    {
        std::vector<std::string> out;
        for (const std::string &c : tool().calls)
            if (c.rfind("SetDisplaySize", 0) == 0)
                out.push_back(c);
        return out;
    }
};

TEST_F(LegacyReplayWindow, EverySizeChangeAndTurnTellsTheToolWindowTheNewSize)
{
    prof().eventWait = 0;
    CapturedMessages messages;
    auto w = TDrawWindow::Create();
    ASSERT_TRUE(w);
    setCurrentDrawWindow(w.get());
    ASSERT_TRUE(w->openWPE(corpus("sizes-and-turns.wpe")));
    // The creation played while opening.
    EXPECT_EQ(displaySizes(), (std::vector<std::string>{"SetDisplaySize 40,30"}));
    tool().calls.clear();
    EXPECT_EQ(playToEnd(*w), eEvPlayStat::epsEnd);
    // 514, 515, 516, 517, 518 and 519; not the paper colour or the flip of the visible layers.
    EXPECT_EQ(displaySizes(),
              (std::vector<std::string>{"SetDisplaySize 50,30", "SetDisplaySize 20,15",
                                        "SetDisplaySize 15,20", "SetDisplaySize 20,15",
                                        "SetDisplaySize 20,15", "SetDisplaySize 20,15"}));
    EXPECT_EQ(messages.informations, QStringList{QStringLiteral("イベントの再生が終了しました")});
}

TEST_F(LegacyReplayWindow, ARefusedRecordEndsTheReplayAsFailedNotFinished)
{
    prof().eventWait = 0;
    for (const char *file : {"refused-delete.wpe", "refused-stroke.wpe"}) {
        SCOPED_TRACE(file);
        CapturedMessages messages;
        auto w = TDrawWindow::Create();
        ASSERT_TRUE(w);
        setCurrentDrawWindow(w.get());
        ASSERT_TRUE(w->openWPE(corpus(file)));
        EXPECT_EQ(playToEnd(*w), eEvPlayStat::epsError);
        EXPECT_FALSE(w->m_eventPlaying);
        EXPECT_EQ(messages.warnings, QStringList{eventReportStateText(rrError)});
        EXPECT_TRUE(messages.informations.isEmpty());
        // The paper colour after the refused record was never played.
        EXPECT_NE(w->paper->m_canvascolor & 0xFFFFFFu, 0x040506u);
        setCurrentDrawWindow(nullptr);
    }
}

// A render of a stream with a refused record fails with 10 and leaves only the empty marker, a
// version-1.1 stream as a newer recording (here a delete of a layer the document lacks).
TEST_F(LegacyReplayWindow, ARenderOfARefusedRecordEndsWithTenAndAnEmptyMarker)
{
    prof().eventWait = 0;
    const QString qe5 = path(QStringLiteral("refused-delete-qe5.qe5"));
    {
        auto w = createdWindow({24, 16});
        ASSERT_TRUE(w);
        CEventMngr &ev = w->paper->eventMngr();
        ASSERT_TRUE(EventEditPC(*w->paper, 0x010203, true));
        ASSERT_TRUE(ev.pushEventLayerCmd(9, 0, 1));
        ASSERT_TRUE(EventEditPC(*w->paper, 0x040506, true));
        ASSERT_TRUE(exportEventFile(qe5, *w->paper, true, -1, -1, true));
        setCurrentDrawWindow(nullptr);
    }
    for (const QString &file : {copied("refused-delete.wpe"), copied("refused-stroke.wpe"), qe5}) {
        SCOPED_TRACE(file.toStdString());
        const QString base = QFileInfo(file).completeBaseName();
        SRenderRequest req;
        req.outDir = path(QStringLiteral("out"));
        req.png = true;
        const SRenderOutcome out = renderEventFileHeadless(file, req);
        EXPECT_EQ(out.exitStatus, 10);
        EXPECT_EQ(out.notified, QByteArray("\x0a\x00\x00\x00", 4));
        const QString marker = path(QStringLiteral("out/%1.bad").arg(base));
        EXPECT_TRUE(QFile::exists(marker));
        EXPECT_EQ(QFileInfo(marker).size(), 0);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/%1.png").arg(base))));
    }
}

// The replay tool: a refused record exits 3, names the record in a line that ends with its
// refusal and writes no picture; a stream that plays to its end exits 0.
TEST_F(LegacyReplayWindow, TheReplayToolExitsThreeOnARefusedRecord)
{
    const QString tool = QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-replay");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "kavrin-replay not built";
    struct Case
    {
        const char *file;
        int exit;
        const char *said;
    };
    const Case cases[] = {
        {"refused-delete.wpe", 3, "offset 11: record 257"},
        {"refused-stroke.wpe", 3, "offset 6: record 3"},
        {"sizes-and-turns.wpe", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString png = path(QStringLiteral("%1.png").arg(QString::fromLatin1(c.file)));
        QProcess p;
        p.start(tool, {corpus(c.file), QStringLiteral("-o"), png});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exit);
        const QByteArray err = p.readAllStandardError();
        EXPECT_NE(err.indexOf(c.said), -1) << err.constData();
        // One line that says what became of the record, and says it once.
        if (c.exit == 3) {
            EXPECT_TRUE(err.trimmed().endsWith(") refused")) << err.constData();
        }
        EXPECT_EQ(QFile::exists(png), c.exit == 0);
    }
}

} // namespace
