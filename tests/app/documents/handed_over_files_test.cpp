// The files another start hands over, opened in turn once the program is free: an open that runs
// short of memory is named in the warning, and the files behind it open all the same.
#include "documents_fixture.h"

#include "platform/desktop/messages.h"

#include <QTest>

#include <new>

namespace {

struct HandedOverFiles : DocumentsFixture
{
    QStringList openPaths() const
    {
        QStringList paths;
        for (TDrawWindow *w : windows())
            paths << w->filePath;
        return paths;
    }
};

// The first file is open with changes, so its open asks whether to read it again, and that
// question's box runs short. The shortage left the open for the event dispatch to catch, with
// words that named no file, and the files behind it waited for some later hand-over.
TEST_F(HandedOverFiles, AnOpenThatRunsShortIsNamedAndTheFilesBehindItOpen)
{
    TMainForm &f = make();
    const QString a = picture(QStringLiteral("a.png"));
    const QString b = picture(QStringLiteral("b.png"));
    const QString c = picture(QStringLiteral("c.png"));
    TDrawWindow *changed = f.openFile(a);
    ASSERT_TRUE(changed);
    changed->setModifiedFlag(true);
    boxes.clear();
    const kavrin::MessageHandlers captured = kavrin::installMessageHandlers({});
    kavrin::MessageHandlers shortQuestion = captured;
    shortQuestion.confirm = [](const QString &, int) -> int { throw std::bad_alloc(); };
    kavrin::installMessageHandlers(shortQuestion);
    for (const QString &path : {a, b, c})
        f.openHandedOverFile(path);
    const bool settled =
        QTest::qWaitFor([&] { return f.handedOverFiles().empty() && windows().size() == 3; }, 3000);
    kavrin::installMessageHandlers(captured);
    EXPECT_TRUE(settled);
    EXPECT_TRUE(f.handedOverFiles().empty());
    EXPECT_EQ(openPaths(), (QStringList{a, b, c}));
    ASSERT_EQ(boxes.warnings.size(), 1) << boxes.warnings.join(u" | ").toStdString();
    EXPECT_TRUE(boxes.warnings[0].startsWith(a)) << boxes.warnings[0].toStdString();
    EXPECT_TRUE(boxes.warnings[0].contains(QStringLiteral("のオープンに失敗しました!")));
    EXPECT_TRUE(boxes.warnings[0].contains(QStringLiteral("メモリが足りません")));
    // The document it was about keeps its changes.
    EXPECT_TRUE(changed->isModified());
}

} // namespace
