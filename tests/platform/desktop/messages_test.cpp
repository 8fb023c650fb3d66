#include "platform/desktop/messages.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <new>
#include <string>
#include <thread>

TEST(Messages, InstalledHandlersReceiveEveryBoxAndCanBeRestored)
{
    QStringList seen;
    kavrin::MessageHandlers fake;
    fake.warning = [&](const QString &t) { seen << "W:" + t; };
    fake.confirm = [&](const QString &t, int) {
        seen << "C:" + t;
        return int(kavrin::mrNo);
    };
    kavrin::MessageHandlers previous = kavrin::installMessageHandlers(fake);
    showWarning("a");
    showWarningEx("b", nullptr, QString()); // no warningEx installed: falls back to the warning
    EXPECT_EQ(showConfirm("c", kavrin::cbYes | kavrin::cbNo), kavrin::mrNo);
    kavrin::installMessageHandlers(previous);
    showWarning("not seen");
    EXPECT_EQ(seen, QStringList({"W:a", "W:b", "C:c"}));
}

TEST(Messages, QuestionsWithoutHandlerTakeTheDefaultAnswer)
{
    EXPECT_EQ(showConfirm("q", kavrin::cbYes | kavrin::cbNo), kavrin::mrYes);
    EXPECT_EQ(showConfirm("q", kavrin::cbOk | kavrin::cbCancel), kavrin::mrOk);
    EXPECT_EQ(showConfirm("q", kavrin::cbCancel), kavrin::mrCancel);
    EXPECT_EQ(showYesNoCancel("q"), kavrin::mrCancel);
}

TEST(Messages, TheQuestionWithOwnButtonsAnswersYesNoOrCancelOnly)
{
    // No box: the focused button.
    EXPECT_EQ(showQuestionEx("q", "c", "y", "n", kavrin::mrCancel), kavrin::mrCancel);
    EXPECT_EQ(showQuestionEx("q", "c", "y", "n", kavrin::mrNo), kavrin::mrNo);
    // A focus that is no button of the box is a Cancel.
    EXPECT_EQ(showQuestionEx("q", "c", "y", "n", kavrin::mrOk), kavrin::mrCancel);
    QStringList seen;
    int answer = kavrin::mrYes;
    kavrin::MessageHandlers fake;
    fake.questionEx = [&](const QString &t, const QString &c, const QString &y, const QString &n,
                          int focused) {
        seen << QStringList{t, c, y, n, QString::number(focused)}.join(u'|');
        return answer;
    };
    const kavrin::MessageHandlers previous = kavrin::installMessageHandlers(fake);
    EXPECT_EQ(showQuestionEx("q", "c", "y", "n", kavrin::mrCancel), kavrin::mrYes);
    answer = kavrin::mrNo;
    EXPECT_EQ(showQuestionEx("q", "c", "y", "n", kavrin::mrCancel), kavrin::mrNo);
    // A box closed by its frame answers nothing: Cancel.
    answer = kavrin::mrNone;
    EXPECT_EQ(showQuestionEx("q", "c", "y", "n", kavrin::mrYes), kavrin::mrCancel);
    kavrin::installMessageHandlers(previous);
    EXPECT_EQ(seen, QStringList({"q|c|y|n|2", "q|c|y|n|2", "q|c|y|n|6"}));
}

// A memory box that itself runs short has said nothing: its warning stays noted for the next
// flush, which shows it, and the flush that failed answers that it showed none. One line on
// standard error says the shortage lasted.
TEST(Messages, AMemoryBoxThatRunsShortKeepsItsWarningForTheNextFlush)
{
    const QString text = QStringLiteral("メモリ不足によりコピーの実行に失敗しました！");
    QStringList shown;
    int tries = 0;
    kavrin::MessageHandlers boxes;
    boxes.warning = [&](const QString &t) {
        if (++tries == 1)
            throw std::bad_alloc();
        shown << t;
    };
    const kavrin::MessageHandlers previous = kavrin::installMessageHandlers(boxes);
    testing::internal::CaptureStderr();
    showMemoryWarning(text);
    const bool first = flushMemoryWarning();
    const bool pendingAfterFirst = memoryWarningPending();
    // Tried again once a short back-off is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const bool second = flushMemoryWarning();
    const std::string err = testing::internal::GetCapturedStderr();
    kavrin::installMessageHandlers(previous);
    EXPECT_FALSE(first);
    EXPECT_TRUE(pendingAfterFirst);
    EXPECT_TRUE(second);
    EXPECT_EQ(shown, QStringList{text});
    EXPECT_FALSE(memoryWarningPending());
    EXPECT_EQ(err, "kavrin: warning: out of memory\n");
}
