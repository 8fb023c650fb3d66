// Opening files as a person does, and what is on the screen meanwhile: a file opened and closed
// untouched asks nothing, a file that cannot be opened leaves no window and says why, a damaged
// file's salvage shows its warnings with no progress box over them and gets an untitled name.
#include "app/endtoend/end_to_end.h"

#include "app/mainform/status_texts.h"
#include "platform/desktop/messages.h"
#include "ui/forms/progress.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace endtoend;

namespace {

QString dataFile(const char *name)
{
    return QStringLiteral(KAVRIN_TEST_DATA "/") + QString::fromUtf8(name);
}

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putContents(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Looks at the screen whenever a warning shows, before the box is answered (the captured
// messages still keep its text).
class COpeningWarningWatch
{
  public:
    explicit COpeningWarningWatch(std::function<void(const QString &)> look) : m_look(std::move(look))
    {
        kavrin::MessageHandlers h = kavrin::installMessageHandlers({});
        m_previous = h;
        h.warning = [this](const QString &t) {
            m_look(t);
            if (m_previous.warning)
                m_previous.warning(t);
        };
        h.warningEx = [this](const QString &t, void *owner, const QString &caption) {
            m_look(t);
            if (m_previous.warningEx)
                m_previous.warningEx(t, owner, caption);
        };
        kavrin::installMessageHandlers(h);
    }
    ~COpeningWarningWatch() { kavrin::installMessageHandlers(m_previous); }
    COpeningWarningWatch(const COpeningWarningWatch &) = delete;
    COpeningWarningWatch &operator=(const COpeningWarningWatch &) = delete;

  private:
    std::function<void(const QString &)> m_look;
    kavrin::MessageHandlers m_previous;
};

// The document windows a person sees in the frame.
int shownDocuments(TMainForm &form)
{
    int n = 0;
    for (QMdiSubWindow *sub : form.mdiArea().subWindowList())
        if (sub->isVisible())
            ++n;
    return n;
}

bool loadingProgressShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (dynamic_cast<TProgressDlg *>(w) && w->isVisible())
            return true;
    return false;
}

// The captions of the Window menu's document entries, without their numbers.
QStringList windowMenuCaptions(CProgram &program)
{
    // Opening the submenu lists the windows.
    program.menuItem({QStringLiteral("ウインドウ(W)"), QStringLiteral("ドキュメント(D)"),
                      QStringLiteral("(none)")});
    QStringList out;
    for (QAction *a : program.form().windowListActions()) {
        QString text = plainCaption(a->text());
        // "1 caption": the entry's number goes.
        text = text.section(u' ', 1, -1);
        out << text;
    }
    return out;
}

QString frameTitleOf(TMainForm &form, TDrawWindow *w)
{
    for (QMdiSubWindow *sub : form.mdiArea().subWindowList())
        if (auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget()))
            if (&widget->window() == w)
                return sub->windowTitle();
    return {};
}

// A document with a stroke saved to NAME in the program's work folder: the file's path and what
// was written.
struct SSavedDocument
{
    QString path;
    QByteArray saved;
};

SSavedDocument saveStrokedDocument(CProgram &program, const QString &name)
{
    SSavedDocument d{program.workFile(name), {}};
    if (program.newDocument({160, 120})) {
        program.mouseStroke({program.onCanvas({20, 20}), program.onCanvas({120, 90})});
        if (program.saveAs(d.path))
            d.saved = contentsOf(d.path);
    }
    return d;
}

} // namespace

TEST(EndToEndOpening, AQziOpenedAndClosedUntouchedAsksNothing)
{
    CProgram program;
    program.start();
    // The sample holds layer groups, which opening dissolves; a copy written by the file tool
    // keeps them; one the program saved itself has none.
    const QString sample = program.workFile(QStringLiteral("sample.qzi"));
    ASSERT_TRUE(QFile::copy(dataFile("native/sample.qzi"), sample));
    QStringList files{sample};
    const QString tool = QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-qzi");
    if (QFileInfo(tool).isExecutable()) {
        const QString resaved = program.workFile(QStringLiteral("resaved.qzi"));
        QProcess p;
        p.start(tool, {QStringLiteral("resave"), sample, resaved});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        files << resaved;
    }
    const QString own = program.workFile(QStringLiteral("own.qzi"));
    ASSERT_TRUE(program.newDocument({120, 90}));
    program.mouseStroke({{20, 20}, {80, 60}});
    ASSERT_TRUE(program.saveAs(own));
    program.closeDocument();
    ASSERT_TRUE(program.documents().empty());
    files << own;

    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = contentsOf(path);
        program.messages().clear();
        TDrawWindow *w = program.openThroughMenu(path);
        ASSERT_TRUE(w);
        EXPECT_TRUE(program.messages().warnings.isEmpty())
            << program.messages().warnings.join(u'\n').toStdString();
        EXPECT_FALSE(w->isModified());
        QAction *revert =
            program.menuItem({QStringLiteral("ファイル(F)"), QStringLiteral("復帰(T)")});
        ASSERT_TRUE(revert);
        EXPECT_FALSE(revert->isEnabled()) << "nothing to go back to";

        program.messages().answer = kavrin::mrCancel; // a question would keep the window
        program.closeDocument();
        EXPECT_TRUE(program.messages().questions.isEmpty())
            << program.messages().questions.join(u'\n').toStdString();
        EXPECT_TRUE(program.documents().empty());
        EXPECT_EQ(contentsOf(path), before);
    }
}

TEST(EndToEndOpening, AFileThatCannotBeOpenedLeavesNoWindowAndSaysWhy)
{
    CProgram program;
    program.start();
    // Work open: the status bar shows its zoom and angle.
    TDrawWindow *work = program.newDocument({160, 120});
    ASSERT_TRUE(work);
    const QString zoom = program.form().statusText(stiZoomPanel);
    const QString angle = program.form().statusText(stiRotPanel);
    const QString size = program.form().statusText(stiResoPanel);
    ASSERT_FALSE(zoom.isEmpty());
    ASSERT_FALSE(angle.isEmpty());

    // A picture renamed to .psd, and layered files cut short.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString fakePsd = program.workFile(QStringLiteral("fake.psd"));
    ASSERT_TRUE(picture.save(fakePsd, "PNG"));
    const QString cutQzi = program.workFile(QStringLiteral("cut.qzi"));
    putContents(cutQzi, contentsOf(dataFile("native/sample.qzi")).left(20));
    const QString notQzi = program.workFile(QStringLiteral("text.qzi"));
    putContents(notQzi, QByteArray("just some words, not a picture at all, long enough for a header"));

    struct Case
    {
        QString path;
        QString reason;
    } cases[] = {
        {fakePsd, QStringLiteral("PSD ファイルとして読める内容ではありません")},
        {cutQzi, QStringLiteral("ファイルが途中で切れています")},
        {notQzi, QStringLiteral("Kavrin の画像ファイル (.qzi) ではありません")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        program.messages().clear();
        int shownAtWarning = -1;
        {
            COpeningWarningWatch watch([&](const QString &) {
                shownAtWarning = std::max(shownAtWarning, shownDocuments(program.form()));
            });
            program.dropFiles({c.path});
        }
        ASSERT_GE(program.messages().warnings.size(), 1);
        const QString said = program.messages().warnings[0];
        EXPECT_TRUE(said.startsWith(c.path + QStringLiteral("\rのオープンに失敗しました!  (err=")))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(u'\r' + c.reason)) << said.toStdString();
        EXPECT_EQ(shownAtWarning, 1) << "a window showed for the file that failed";
        EXPECT_EQ(program.documents().size(), 1u);
        EXPECT_EQ(program.form().AC(), work);
        EXPECT_EQ(program.form().statusText(stiZoomPanel), zoom);
        EXPECT_EQ(program.form().statusText(stiRotPanel), angle);
        EXPECT_EQ(program.form().statusText(stiResoPanel), size);
    }
}

TEST(EndToEndOpening, ACutQziShowsItsWarningsWithoutTheProgressAndGetsAnUntitledName)
{
    CProgram program;
    program.start();
    const QByteArray whole = contentsOf(dataFile("native/sample.qzi"));
    const QString cut = program.workFile(QStringLiteral("cut.qzi"));
    putContents(cut, whole.left(whole.size() * 2 / 3));

    bool progressAtWarning = false;
    int warned = 0;
    {
        COpeningWarningWatch watch([&](const QString &) {
            ++warned;
            progressAtWarning = progressAtWarning || loadingProgressShown();
        });
        program.dropFiles({cut});
        program.dropFiles({cut});
    }
    ASSERT_GT(warned, 0) << "the cut file gave no warning";
    EXPECT_FALSE(progressAtWarning) << "the loading progress stayed over a warning";
    ASSERT_EQ(program.documents().size(), 2u);

    // Each salvage is an untitled document of its own name: the title and the window list agree.
    QStringList titles;
    for (TDrawWindow *w : program.documents()) {
        EXPECT_TRUE(w->filePath.isEmpty()) << "a salvage must not overwrite the damaged file";
        titles << frameTitleOf(program.form(), w);
    }
    for (const QString &t : titles)
        EXPECT_TRUE(t.startsWith(QStringLiteral("名称未設定 "))) << t.toStdString();
    EXPECT_NE(titles[0], titles[1]);
    EXPECT_EQ(windowMenuCaptions(program), titles);
}

// Where the n-th chunk of the tag begins in a layered file (-1: none).
qsizetype chunkAt(const QByteArray &b, const char *tag, int n)
{
    for (qsizetype at = 0; at + 8 <= b.size(); at += 8 + qFromLittleEndian<uint32_t>(b.constData() + at + 4))
        if (b.mid(at, 4) == tag && n-- == 0)
            return at;
    return -1;
}

// A whole file damaged inside: one box says which file, why, what of it was read and that a save
// asks for a name; the page opens untitled, and Ctrl+S asks for a name instead of writing the
// damaged file over with what could be read.
TEST(EndToEndOpening, ADamagedQziIsOneBoxAndItsPageSavesUnderANewName)
{
    CProgram program;
    program.start();
    const QByteArray whole = contentsOf(dataFile("native/sample.qzi"));
    ASSERT_EQ(chunkAt(whole, "QLYR", 2), -1) << "the sample is to hold two layers";
    // A byte of a layer's packed pixels changed: the run no longer unpacks.
    const auto flipped = [&](int layer) {
        QByteArray b = whole;
        const qsizetype at = chunkAt(b, "QBIM", layer) + 40 + 16;
        b[at] = char(b[at] ^ 0x5a);
        return b;
    };
    // The first layer's run written twice: the copy stands outside any layer.
    const QByteArray repeated = [&] {
        QByteArray b = whole;
        const qsizetype at = chunkAt(b, "QBIM", 0);
        const qsizetype length = 8 + qFromLittleEndian<uint32_t>(b.constData() + at + 4);
        b.insert(at + length, b.mid(at, length));
        return b;
    }();
    const auto box = [](const QString &path, int err, const QString &said) {
        return path + QStringLiteral("\r読み込み中にエラーが検出されました! (err=%1)\r"
                                     "ファイルの内容が壊れています\r")
                          .arg(err) +
               (said.isEmpty() ? QString() : said + u'\r') +
               QStringLiteral("読み込めたのはレイヤ 1 枚 (全 2 枚) だけです。"
                              "保存するときは新しい名前を尋ねます。");
    };
    const QString layerSaid = QStringLiteral("レイヤの読み込みに失敗しました! (err=27)");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int err;
        QString said;
    } cases[] = {
        {"first-layer.qzi", flipped(0), 27, layerSaid},
        {"last-layer.qzi", flipped(1), 27, layerSaid},
        {"stray-run.qzi", repeated, 2, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = program.workFile(QString::fromLatin1(c.name));
        putContents(path, c.bytes);
        program.messages().clear();
        program.dropFiles({path});
        EXPECT_EQ(program.messages().warnings, QStringList{box(path, c.err, c.said)})
            << program.messages().warnings.join(u'|').toStdString();
        ASSERT_EQ(program.documents().size(), 1u);
        TDrawWindow *w = program.documents().front();
        EXPECT_TRUE(w->filePath.isEmpty());
        EXPECT_TRUE(frameTitleOf(program.form(), w).startsWith(QStringLiteral("名称未設定 ")))
            << frameTitleOf(program.form(), w).toStdString();

        program.messages().answer = kavrin::mrYes; // were it asked whether to overwrite
        {
            CDialogAnswer cancel([](QDialog &d) { d.reject(); });
            program.key(Qt::Key_S, Qt::ControlModifier);
            settle(20);
            EXPECT_TRUE(cancel.answered()) << "Ctrl+S asked for no name";
        }
        EXPECT_EQ(contentsOf(path), c.bytes) << "the damaged file was written over";
        program.messages().answer = kavrin::mrNo;
        program.closeDocument();
        EXPECT_TRUE(program.documents().empty());
    }
}

// A file dropped again on the program while its window holds changes and a pending free transform
// (the menus are closed to a transform; a drop or a second start is how it comes): Yes to
// discarding the changes gives up the transform with them. Nothing more is asked (neither whether
// to apply the transform nor, once applied, whether to save) and the file stays as it was.
TEST(EndToEndOpening, ReloadingDiscardsAPendingTransformWithTheChanges)
{
    CProgram program;
    program.start();
    const auto [path, saved] = saveStrokedDocument(program, QStringLiteral("reload.qzi"));
    ASSERT_FALSE(saved.isEmpty()) << "the document was not saved";

    TDrawWindow *old = program.form().AC();
    program.mouseStroke({program.onCanvas({20, 90}), program.onCanvas({120, 20})});
    ASSERT_TRUE(old->isModified());
    program.key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(old->isFreeTransform()) << "Ctrl+T started no free transform";

    program.messages().clear();
    program.messages().answer = kavrin::mrYes;
    program.dropFiles({path});
    TDrawWindow *again = program.form().AC();
    EXPECT_EQ(program.messages().questions,
              QStringList{path + QStringLiteral("\rに加えられた変更を破棄して再読込していいですか?")});
    EXPECT_EQ(contentsOf(path), saved) << "the file was written";
    ASSERT_EQ(program.documents().size(), 1u);
    ASSERT_TRUE(again);
    EXPECT_NE(again, old);
    EXPECT_FALSE(again->isModified());
    EXPECT_FALSE(again->isFreeTransform());
}

// A document without changes closes at once with a free transform pending: the transform is
// discarded unasked, as the document's changes would be, and the file stays as it was.
TEST(EndToEndOpening, AnUnchangedDocumentClosesDiscardingAPendingTransform)
{
    CProgram program;
    program.start();
    const auto [path, saved] = saveStrokedDocument(program, QStringLiteral("unchanged.qzi"));
    ASSERT_FALSE(saved.isEmpty()) << "the document was not saved";
    TDrawWindow *doc = program.form().AC();
    ASSERT_FALSE(doc->isModified());
    program.key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(doc->isFreeTransform()) << "Ctrl+T started no free transform";

    program.messages().clear();
    program.messages().answer = kavrin::mrCancel; // a question would keep the window
    program.closeDocument();
    EXPECT_TRUE(program.messages().questions.isEmpty())
        << program.messages().questions.join(u'\n').toStdString();
    EXPECT_TRUE(program.documents().empty());
    EXPECT_EQ(contentsOf(path), saved);
}
