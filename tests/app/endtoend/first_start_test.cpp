// A first start on an empty configuration: what the main window shows, what the exit asks and
// the preset folder holds, and a second start that finds everything the first one left.
#include "app/endtoend/end_to_end.h"

#include "app/mainform/status_bar.h"
#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"
#include "windows/toolform/tool_form.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace endtoend;

namespace {

// Every file under folder (relative path) with the digest of its bytes.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(QDir(folder).relativeFilePath(path),
                       QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return out;
}

// The palette windows: each one's place, whether it shows, and its panes' view captions.
struct SPalettePlace
{
    QRect frame;
    bool shown = false;
    QString panes;
};

std::vector<SPalettePlace> paletteLayout(TMainForm &form)
{
    std::vector<SPalettePlace> out;
    TDockFloatManager &m = form.palettes();
    for (int i = 0; i < m.Count(); ++i) {
        TDockFloatForm *f = m.Form(i);
        QStringList panes;
        for (int p = 0; p < f->Count(); ++p) {
            QStringList views;
            for (int v = 0; v < f->Pane(p)->Count(); ++v)
                views << f->Pane(p)->View(v)->Caption();
            panes << views.join(u',');
        }
        out.push_back({f->geometry(), f->isVisible(), panes.join(u'|')});
    }
    return out;
}

std::string describe(const SPalettePlace &p)
{
    return QStringLiteral("%1,%2 %3x%4 %5 [%6]")
        .arg(p.frame.x())
        .arg(p.frame.y())
        .arg(p.frame.width())
        .arg(p.frame.height())
        .arg(p.shown ? QStringLiteral("shown") : QStringLiteral("hidden"))
        .arg(p.panes)
        .toStdString();
}

// What the exit asks about a changed brush set.
const QString kBrushSetQuestion =
    QStringLiteral("\"ブラシ集\" は変更されています。\r保存しますか？");

// A person widens the brush in the stroke options (radius 20). A fresh profile saves the drawing
// tools' settings by itself: the brush set takes the change at once.
void widenTheBrush(CProgram &program)
{
    TToolForm *tool = program.form().Tool();
    ASSERT_TRUE(tool);
    QTest::mouseClick(tool->EdtNibRadius, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    settle(10);
    ASSERT_TRUE(gCaptureNumEdit && gCaptureNumEdit->isVisible()) << "the radius opened no editor";
    gCaptureNumEdit->selectAll();
    QTest::keyClicks(gCaptureNumEdit, QStringLiteral("20"));
    QTest::keyClick(gCaptureNumEdit, Qt::Key_Return);
    settle(20);
    ASSERT_TRUE(gAppProfile->DrawToolAutoSave);
    EXPECT_EQ(tool->NumNibRadius->Value(), 20.0f);
}

} // namespace

TEST(EndToEndFirstStart, ShowsTheMainWindowTheToolWindowAndThePalettes)
{
    CProgram program;
    ASSERT_FALSE(QDir(program.dataDir()).exists()) << "a first start finds no preset folder";
    TMainForm &form = program.start();

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kavrin5.1.04"));
    QStringList menus;
    for (QMenu *m : form.mainMenus())
        menus << m->title();
    EXPECT_EQ(menus, (QStringList{"ファイル(&F)", "編集(&E)", "画像(&I)", "レイヤ(&L)",
                                  "選択範囲(&S)", "フィルタ(&T)", "表示(&V)", "ウインドウ(&W)",
                                  "ヘルプ(&H)"}));
    for (QMenu *m : form.mainMenus())
        EXPECT_TRUE(m->menuAction()->isVisible()) << m->title().toStdString();

    // No document yet: the size panel is empty, the tablet panels read as designed.
    EXPECT_TRUE(form.documentWindows().empty());
    EXPECT_EQ(form.statusText(stiTabletEnabled), QStringLiteral("Off"));
    EXPECT_EQ(form.statusText(stiTabletType), QStringLiteral("タブレット 1"));
    EXPECT_EQ(form.statusText(stiTabletMode),
              gAppProfile->DrawToolMode ? QStringLiteral("タブレット座標")
                                        : QStringLiteral("OS 座標"));

    // The tool window with its eleven views in the default six palette windows.
    ASSERT_TRUE(form.Tool());
    TDockFloatManager &palettes = form.palettes();
    EXPECT_EQ(palettes.Count(), 7) << "the tool window and six palette windows";
    int views = 0, shown = 0;
    for (int i = 0; i < palettes.Count(); ++i) {
        TDockFloatForm *f = palettes.Form(i);
        shown += f->isVisible();
        for (int p = 0; p < f->Count(); ++p)
            views += f->Pane(p)->Count();
    }
    EXPECT_EQ(views, 11);
    EXPECT_GT(shown, 0) << "some palette windows are on screen";
    for (const char *caption : {"ストロークオプション", "レイヤ"})
        EXPECT_TRUE(program.paletteView(QString::fromUtf8(caption))) << caption;
    EXPECT_TRUE(program.messages().warnings.isEmpty())
        << program.messages().warnings.join(u'\n').toStdString();
}

TEST(EndToEndFirstStart, APaletteLayoutPlacedBeforeAWindowManagerMovedTheMainWindowFollowsIt)
{
    CProgram program;
    TMainForm &form = program.start();
    // The window manager maximises the main window under its title bar once it has shown.
    const QRect screen = form.screen()->availableGeometry();
    form.setGeometry(screen.adjusted(0, 19, 0, 0));
    settle(50);

    const QRect client = form.mainClientScreenRect();
    const QRect menu(form.menuBar()->mapToGlobal(QPoint(0, 0)), form.menuBar()->size());
    ASSERT_TRUE(form.Tool());
    EXPECT_EQ(form.Tool()->pos(), client.topLeft());
    TDockFloatManager &palettes = form.palettes();
    for (int i = 0; i < palettes.Count(); ++i) {
        const QRect frame = palettes.Form(i)->frameGeometry();
        EXPECT_FALSE(frame.intersects(menu)) << "palette window " << i << " on the menu bar";
        EXPECT_GE(frame.top(), client.top()) << i;
        EXPECT_GE(frame.left(), client.left()) << i;
        EXPECT_LE(frame.right(), client.right()) << i;
    }
}

TEST(EndToEndFirstStart, QuittingAtOnceAsksNothingAndLeavesTheDefaultSetsAsWritten)
{
    // The first start writes the default sets; nobody changes them. Twice, since the second
    // start reads what the first one wrote.
    CProgram program;
    QMap<QString, QByteArray> written;
    for (int run = 0; run < 2; ++run) {
        program.start();
        if (run == 0)
            written = filesUnder(program.dataDir());
        program.messages().answer = kavrin::mrCancel; // were anything asked, the program stays
        EXPECT_TRUE(program.quit()) << "run " << run;
        EXPECT_FALSE(program.running());
        EXPECT_TRUE(program.messages().questions.isEmpty())
            << program.messages().questions.join(u'\n').toStdString();
        EXPECT_EQ(filesUnder(program.dataDir()), written) << "run " << run;
    }
}

// The program's folder is not the person's: the first start writes the default sets into the
// data folder, where every set and preset folder then points, and a file dialog with no file
// behind it opens in the home folder.
TEST(EndToEndFirstStart, DefaultSetsAreWrittenToTheDataFolderAndDialogsStartAtHome)
{
    CProgram program;
    TMainForm &form = program.start();
    TToolForm *tool = form.Tool();
    ASSERT_TRUE(tool);
    const QString presets = QDir(program.dataDir()).filePath(QStringLiteral("preset"));
    const struct
    {
        const char *file;
        QString lastPath;
    } sets[] = {
        {"default.pmt", tool->penMethodSet()->LastPath()},
        {"default.psh", tool->penNibSet()->LastPath()},
        {"default.qpl", tool->swatchSet()->LastPath()},
        {"default.qgs", tool->gradientSet()->LastPath()},
        {"default.qts", tool->toneSet()->LastPath()},
    };
    QStringList files;
    for (const auto &set : sets) {
        files << QString::fromLatin1(set.file);
        EXPECT_EQ(set.lastPath, QDir(presets).filePath(files.last())) << set.file;
    }
    files.sort();
    EXPECT_EQ(QDir(presets).entryList(QDir::Files, QDir::Name), files);
    const CAppProfile &p = *gAppProfile;
    for (const QString *f : {&p.penPath, &p.palPath, &p.gradPath, &p.tonePath})
        EXPECT_EQ(QDir::cleanPath(*f), presets);
    for (const QString *f : {&p.loadPath, &p.savePath, &p.eventPath})
        EXPECT_EQ(QDir::cleanPath(*f), QDir::homePath());

    ASSERT_TRUE(program.newDocument({64, 48}));
    QString startFolder = QStringLiteral("(no dialog)");
    CDialogAnswer look([&](QDialog &d) {
        if (auto *fd = qobject_cast<QFileDialog *>(&d))
            startFolder = fd->directory().absolutePath();
        d.reject();
    });
    program.key(Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
    settle(20);
    EXPECT_EQ(startFolder, QDir::homePath());
}

TEST(EndToEndFirstStart, AWiderBrushIsOfferedAtTheExitAndASecondStartLoadsIt)
{
    CProgram program;
    program.start();
    ASSERT_NO_FATAL_FAILURE(widenTheBrush(program));
    // The person says yes: the save dialog offers the set's own file in the data folder's
    // "preset" folder, they keep it and say yes to saving over it.
    const QString presets = program.dataDir() + QStringLiteral("/preset");
    const QString own = presets + QStringLiteral("/default.pmt");
    QStringList offered, replaceAsked;
    CDialogAnswer saveEach(
        [&](QDialog &d) {
            auto *fd = qobject_cast<QFileDialog *>(&d);
            const QLineEdit *name = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!fd || !name) {
                ADD_FAILURE() << "an unexpected dialog: " << d.windowTitle().toStdString();
                d.reject();
                return;
            }
            offered << QDir(fd->directory()).filePath(name->text());
            // The question whether to replace the file comes up inside the dialog's OK.
            CDialogAnswer replace([&](QDialog &q) {
                auto *box = qobject_cast<QMessageBox *>(&q);
                replaceAsked << (box ? box->text() : q.windowTitle());
                if (QAbstractButton *yes = box ? box->button(QMessageBox::Yes) : nullptr)
                    yes->click();
                else
                    q.reject();
            });
            chooseFile(d, offered.last());
        },
        20000, true);
    program.messages().answer = kavrin::mrYes;
    ASSERT_TRUE(program.quit());
    EXPECT_EQ(program.messages().questions, QStringList{kBrushSetQuestion});
    EXPECT_EQ(offered, QStringList{own});
    EXPECT_EQ(replaceAsked.size(), 1) << "saving over the set's file asks once";
    const QMap<QString, QByteArray> first = filesUnder(program.dataDir());
    EXPECT_TRUE(first.contains(QStringLiteral("preset/default.pmt")));

    // The second start loads it: nothing is offered at its exit and every byte stays.
    TMainForm &second = program.start();
    ASSERT_TRUE(second.Tool());
    EXPECT_EQ(second.Tool()->penMethodSet()->LastPath(), own);
    EXPECT_EQ(second.Tool()->NumNibRadius->Value(), 20.0f) << "the saved brush is not the one loaded";
    program.messages().clear();
    ASSERT_TRUE(program.quit());
    EXPECT_TRUE(program.messages().questions.isEmpty())
        << program.messages().questions.join(u'\n').toStdString();
    EXPECT_EQ(filesUnder(program.dataDir()), first);
}

TEST(EndToEndFirstStart, CancellingTheExitQuestionKeepsTheProgramOpen)
{
    CProgram program;
    TMainForm &form = program.start();
    const QMap<QString, QByteArray> written = filesUnder(program.dataDir());
    ASSERT_NO_FATAL_FAILURE(widenTheBrush(program));
    program.messages().answer = kavrin::mrCancel;
    EXPECT_FALSE(program.quit());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(program.messages().questions, QStringList{kBrushSetQuestion});
    EXPECT_EQ(filesUnder(program.dataDir()), written) << "a set was written";

    // Asked again, No lets it go without saving.
    program.messages().clear();
    program.messages().answer = kavrin::mrNo;
    EXPECT_TRUE(program.quit());
    EXPECT_EQ(program.messages().questions, QStringList{kBrushSetQuestion});
    EXPECT_EQ(filesUnder(program.dataDir()), written) << "a set was written";
}

TEST(EndToEndFirstStart, ASecondStartRestoresThePaletteLayout)
{
    CProgram program;
    TMainForm &form = program.start();
    // A person drags the first shown palette window by its caption.
    TDockFloatForm *moved = nullptr;
    for (int i = 0; i < form.palettes().Count() && !moved; ++i)
        if (form.palettes().Form(i)->isVisible())
            moved = form.palettes().Form(i);
    ASSERT_TRUE(moved);
    const QPoint before = moved->pos();
    program.drag(*moved, QPoint(moved->width() / 2, 8), QPoint(37, 53));
    EXPECT_NE(moved->pos(), before) << "the caption drag moved nothing";
    const std::vector<SPalettePlace> layout = paletteLayout(form);
    const QRect screen = form.screen()->availableGeometry();
    ASSERT_TRUE(program.quit());

    // Each window comes back where it was; one the first start's default layout left partly
    // beyond the screen (the test screen is small) is brought onto it.
    TMainForm &second = program.start();
    const std::vector<SPalettePlace> restored = paletteLayout(second);
    ASSERT_EQ(restored.size(), layout.size());
    for (size_t i = 0; i < layout.size(); ++i) {
        SPalettePlace want = layout[i];
        if (!screen.contains(want.frame))
            want.frame.moveTo(std::clamp(want.frame.x(), screen.left(),
                                         std::max(screen.left(), screen.right() + 1 - want.frame.width())),
                              std::clamp(want.frame.y(), screen.top(),
                                         std::max(screen.top(), screen.bottom() + 1 - want.frame.height())));
        EXPECT_EQ(describe(restored[i]), describe(want)) << "palette window " << i;
    }
}
