// The main window's menu bar item by item, the key texts after the default binding, and what the
// actions show when the menus open, without a document and with one.
#include "app/actions/action_list.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "app/startup/program_runner.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "platform/desktop/clipboard.h"
#include "ui/forms/mru_list.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// The menus as written for the menu bar: one item a line, indented by depth; "-" a separator,
// "~" before an item that never shows.
const char *const kExpectedTree = R"(ファイル(&F)
 新規作成(&N)...
 クリップボードから新規作成(&B)
 開く(&O)...
 イベントを開く(&E)...
 -
 閉じる(&C)
 上書き保存(&S)
 名前をつけて保存(&A)...
 イベントを保存(&V)...
 復帰(&T)
 -
 TWAIN32機器から入力(&I)...
 -
 レイヤを保存(&L)...
 年月日番号でBMP保存(&D)
 -
 用紙設定(&G)...
 印刷プレビュー(&W)...
 印刷(&P)...
 -
 終了(&X)
編集(&E)
 元に戻す(&U)
 やり直し(&R)
 -
 切り取り(&T)
 コピー(&C)
 画像全体をコピー(&Y)
 貼り付け(&P)
 -
 塗りつぶし(&F)
 消去(&D)
 輝度->透明度(&L)
 -
 メモリを解放(&M)...
 イベント記録の中止(&Q)...
 -
 ショートカットキー設定(&S)...
 プリセットファイルの編集(&P)...
 環境設定(&N)...
画像(&I)
 画像サイズ(&S)...
 切り抜き(&C)
 -
 画像解像度(&I)...
 画像背景色(&B)
 -
 左右反転(&H)
 上下反転(&V)
 -
 90度回転(時計回り)(&9)
 90度回転(反時計回り)(&0)
 180度回転(&1)
 -
 色調反転(&I)
レイヤ(&L)
 新規レイヤ(&N)...
 レイヤを複製(&D)
 レイヤを削除(&E)
 -
 選択部分を複製(&C)
 選択部分を分離(&W)
 -
 下のレイヤーでクリッピング(&C)
 クリッピンググループの解除
 クリッピンググループの結合
 -
 透明部分(&A)
  すべて透明化(&H)
  すべて不透明化(&R)
  透明部分を反転(&I)
  選択範囲で置き換え(&S)
  -
  透明部分を保護(&L)
 -
 下のレイヤと結合(&M)
 表示レイヤの結合(&S)
 表示レイヤと背景を統合(&F)
 -
 変形(&T)
  左右反転(&H)
  上下反転(&V)
  -
  90度回転(時計回り)(&9)
  90度回転(反時計回り)(&0)
  180度回転(&1)
  回転(&R)...
  -
  拡大縮小(&S)...
  -
  自由変形(&T)
 表示(&V)
  選択レイヤ以外隠す(&A)
  すべて表示(&S)
  すべて隠す(&H)
  表示状態を反転(&R)
 表示範囲外を削除(&R)
 レイヤのプロパティ(&P)...
選択範囲(&S)
 すべて選択(&A)
 選択を解除(&D)
 選択範囲を反転(&I)
 -
 色域指定(&G)...
 -
 1ピクセル拡張(&X)
 1ピクセル縮小(&C)
 -
 拡張(&P)...
 縮小(&O)...
 自由変形
 -
 新規マスク(&N)
 レイヤの濃度から新規作成(&E)
 レイヤの透明部分から新規作成(&W)
 マスクを複製(&U)
 マスクを削除(&L)
 -
 選択範囲を使用(&B)
 表示範囲外を削除(&T)
 マスクのプロパティ(&O)...
フィルタ(&T)
 フィルタの再実行(&L)
 -
 色調補正(&A)
  レベル補正(&L)...
  カラーバランス(&B)...
  明るさ・コントラスト(&C)...
  色相・彩度(&H)...
  グレースケール(&G)
  -
  色調反転(&I)
  ソラリゼーション(&S)
  -
  モノクロ2階調(&T)...
  ポスタリゼーション(&P)...
  -
  グラデーションマップ(&M)...
 ぼかし・シャープ(&B)
  ぼかし(&B)
  ぼかし(強)(&L)
  ぼかし(移動)(&M)...
  ぼかし(ズーム)(&R)...
  ぼかし(ガウス)(&G)...
  -
  シャープ(&S)
  シャープ(強)(&H)
  シャープ(詳細)(&C)...
 描画(&R)
  雲模様(&C)
  雲模様2(&2)
  雲模様・岩模様(&R)...
  プラズマ(&P)...
  -
  タイル(&T)...
  -
  床(&F)...
  照明(&L)...
 変形(&T)
  渦巻き(&T)...
  波(&W)...
  極座標(&P)...
  -
  左右反転(&H)
  上下反転(&V)
  -
  180°回転(&1)
  回転(&R)...
  -
  拡大・縮小(&S)...
 -
 ノイズ(&N)...
 拡散(&D)...
 モザイク(&M)...
 明るさの中間値(&I)...
 エンボス(&E)...
 輪郭検出(&F)
 カラーハーフトーン(&H)...
 -
 カスタム(&C)...
表示(&V)
 拡大表示(&Z)
 縮小表示(&M)
 等倍表示(&A)
 ウィンドウサイズに合わせる(&F)
 ウインドウサイズの調整(&R)
 -
 表示角度をリセット(&E)
 表示角90度(時計回り)(&9)
 表示角90度(反時計回り)(&0)
 表示角180度(&1)
 -
 左右反転表示(&2)
 -
 画像背景色(&B)
 画像透明部分(&T)
 選択範囲の境界線(&L)
 グリッド(&G)
 アンチエイリアス表示(&N)
 -
 スナップ(&N)
 スナップ先
  グリッド
 -
 イベント再生の一時停止(&P)
 ステップ再生(&S)
 再生速度(&D)
  ウェイトなし(&N)
  &1
  &2
  &3
  &4
  &5
  ~&6
  ~&7
  ~&8
  ~&9
 イベント再生の中止(&O)...
ウインドウ(&W)
 ドキュメント(&D)
  重ねて表示(&C)
  左右に並べて表示(&V)
  上下に並べて表示(&H)
  アイコンの整列(&A)
  すべてを最小化(&M)
  -
 -
 ツール(&T)
 オプション(&O)
 -
 ナビゲータ(&N)
 情報(&I)
 イベントログ(&E)
 -
 カラー(&C)
 色見本(&S)
 ブラシリスト(&B)
 -
 レイヤ(&L)
 マスク(&M)
 -
 ルーペ(&U)
 ストロークオプション(&K)
 ~ペン先リスト(&I)
 -
 パレット位置を初期化(&P)
 -
ヘルプ(&H)
 Webヘルプ(&W)...
 -
 Kavrin について(&A)...
)";

// The menu's items as kExpectedTree writes them. Hidden items that are no action (the places of
// the recent files and the window list) are left out.
void dumpTree(QStringList &out, QMenu *menu, int depth)
{
    const QString indent(depth, u' ');
    for (QAction *a : menu->actions()) {
        const bool isAction = dynamic_cast<TMainAction *>(a) != nullptr;
        if (!a->isVisible() && !isAction)
            continue;
        QString text = a->isSeparator() ? QStringLiteral("-") : a->text().section(u'\t', 0, 0);
        if (!a->isVisible())
            text.prepend(u'~');
        out << indent + text;
        if (QMenu *sub = a->menu())
            dumpTree(out, sub, depth + 1);
    }
}

// Every item's text, at any depth.
void allTexts(QStringList &out, QMenu *menu)
{
    for (QAction *a : menu->actions()) {
        out << a->text();
        if (QMenu *sub = a->menu())
            allTexts(out, sub);
    }
}

struct MainMenu : ::testing::Test
{
    MainMenu()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
        QGuiApplication::clipboard()->clear();
        form = std::make_unique<TMainForm>();
        forgetRecentFiles();
    }
    ~MainMenu() override
    {
        forgetRecentFiles();
        form.reset();
        headlessMainForm() = CHeadlessMainForm{};
    }
    // The recent files are kept in the settings store the whole test program shares: the menu
    // starts without those of earlier tests and leaves none of its own.
    void forgetRecentFiles()
    {
        const QStringList recent = form->fileMRUList()->Items();
        for (const QString &path : recent)
            form->fileMRUList()->RemoveItem(path);
    }
    QString textOf(const char *name) const
    {
        TMainAction *a = form->findAction(QString::fromLatin1(name));
        return a ? a->text() : QStringLiteral("<none>");
    }
    std::set<QString> enabledVisible() const
    {
        std::set<QString> on;
        for (TMainAction *a : form->actionList())
            if (a->isEnabled() && a->isVisible())
                on.insert(a->Name);
        return on;
    }
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainMenu, TheTreeItemByItem)
{
    QStringList got;
    for (QMenu *m : form->mainMenus()) {
        got << m->title();
        dumpTree(got, m, 1);
    }
    const QStringList want = QString::fromUtf8(kExpectedTree).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(got.size(), want.size()) << got.join(u'\n').toStdString();
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i;
    // Every item of a menu is one of the main window's actions.
    for (QMenu *m : form->mainMenus())
        for (QAction *a : m->actions()) {
            if (a->isVisible() && !a->isSeparator() && !a->menu()) {
                EXPECT_TRUE(dynamic_cast<TMainAction *>(a)) << a->text().toStdString();
            }
        }
}

namespace {

// The items a menu shows, at any depth, in order (separators and hidden items left out).
void shownTexts(QStringList &out, QMenu *menu)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        out << a->text().section(u'\t', 0, 0); // without the key text
        if (QMenu *sub = a->menu())
            shownTexts(out, sub);
    }
}

} // namespace

// The help page beside the program names the menus' items exactly as the menus show them, menu by
// menu: no item the menus lack, none left out, spelled the same.
TEST_F(MainMenu, TheHelpPageNamesTheMenusItems)
{
    QFile page(QFileInfo(QStringLiteral(KAVRIN_PROGRAM_PATH)).dir().filePath("help/index.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    const qsizetype from = html.indexOf(QStringLiteral("<h2 id=\"menus\">"));
    const qsizetype to = html.indexOf(QStringLiteral("<h2"), from + 1);
    ASSERT_GE(from, 0);
    const QString section = html.mid(from, to - from);
    const auto decode = [](QString t) {
        return t.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    };
    QMap<QString, QStringList> help;
    QString current;
    static const QRegularExpression tag(QStringLiteral("<h3>([^<]*)</h3>|<li>([^<]*)"));
    for (auto it = tag.globalMatch(section); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0)
            current = decode(m.captured(1));
        else
            help[current] << decode(m.captured(2));
    }
    QStringList titles;
    for (QMenu *m : form->mainMenus()) {
        titles << m->title();
        QStringList shown;
        shownTexts(shown, m);
        EXPECT_EQ(help.value(m->title()).join(u'|').toStdString(), shown.join(u'|').toStdString())
            << m->title().toStdString();
    }
    QStringList helpTitles = help.keys();
    std::sort(helpTitles.begin(), helpTitles.end());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(helpTitles, titles);
}

// The recent files come after the separator below the openers, the open windows after the
// separator of the document menu.
TEST_F(MainMenu, TheListsTakeTheirPlaces)
{
    form->fileMRUList()->AddItem(QStringLiteral("/tmp/a.qzi"));
    form->windowMRUList()->AddItem(QStringLiteral("b.qzi"));
    QStringList got;
    dumpTree(got, form->mainMenus()[0], 1);
    EXPECT_EQ(got.mid(3, 5),
              (QStringList{QStringLiteral(" イベントを開く(&E)..."), QStringLiteral(" -"),
                           QStringLiteral(" 最近使用したファイルを開く(&R)"),
                           QStringLiteral("  &1 /tmp/a.qzi"), QStringLiteral(" 閉じる(&C)")}));
    got.clear();
    dumpTree(got, form->mainMenus()[7], 1);
    EXPECT_EQ(got.mid(5, 4),
              (QStringList{QStringLiteral("  すべてを最小化(&M)"), QStringLiteral("  -"),
                           QStringLiteral("  &1 b.qzi"), QStringLiteral(" -")}));
}

TEST_F(MainMenu, KeyTextsAfterTheDefaultBinding)
{
    EXPECT_EQ(textOf("ActFileNew"), QStringLiteral("新規作成(&N)...\tCtrl+N"));
    EXPECT_EQ(textOf("ActLyrMergeV2"), QStringLiteral("表示レイヤの結合(&S)\tShift+Ctrl+E"));
    EXPECT_EQ(textOf("ActLyrMergeV"), QStringLiteral("表示レイヤと背景を統合(&F)\t"));
    EXPECT_EQ(textOf("actAboutBox").section(u'\t', 0, 0), QStringLiteral("Kavrin について(&A)..."));
    EXPECT_EQ(textOf("actOpenHtmlHelp").section(u'\t', 0, 0), QStringLiteral("ヘルプ(&H)..."));
    QStringList texts;
    for (QMenu *m : form->mainMenus())
        allTexts(texts, m);
    for (const QString &t : texts)
        EXPECT_FALSE(t.contains(QChar(0))) << t.toStdString();
    // No Qt shortcut: keys reach the actions through the routing only.
    for (TMainAction *a : form->actionList())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->Name.toStdString();
}

TEST_F(MainMenu, OpeningAMenuUpdatesItsActions)
{
    TMainAction *close = form->findAction(QStringLiteral("ActFileClose"));
    close->setEnabled(true);
    emit form->mainMenus().front()->aboutToShow();
    EXPECT_FALSE(close->isEnabled());
    // A sub-menu updates its own items.
    TMainAction *wait = form->findAction(QStringLiteral("ActEventWait3"));
    gAppProfile->eventWait = 6;
    QMenu *speeds = wait->associatedObjects().isEmpty()
                        ? nullptr
                        : qobject_cast<QMenu *>(wait->associatedObjects().front());
    ASSERT_TRUE(speeds);
    emit speeds->aboutToShow();
    EXPECT_TRUE(wait->isChecked());
}

// What a menu offers without a document: new, open, scan, exit, the set-ups, replay speeds,
// palette toggles and help.
std::set<QString> enabledWithoutADocument()
{
    return {"ActFileNew",           "ActFileOpen",          "ActEventOpen",
            "ActFileNewFromTwain32", "ActFileExit",         "ActEditShortCutOpt",
            "ActEditPresetFile",    "ActEditOpt",           "ActEventWait0",
            "ActEventWait1",        "ActEventWait2",        "ActEventWait3",
            "ActEventWait4",        "ActEventWait5",        "actShowToolBox",
            "actShowCtrlWindow",    "actShowPreviewWindow", "ActShowInfomationView",
            "ActShowEventView",     "actShowColorWindow",   "actShowPalWindow",
            "actShowPenMtdList",    "actShowLayerWindow",   "actShowSelectWindow",
            "ActShowLoupeWindow",   "actShowQZ5CtrlWindow", "actWindowInitAllPos",
            "actWebHelp",           "actAboutBox"};
}

TEST_F(MainMenu, EnabledWithoutADocument)
{
    form->updateActions();
    // The menu's local help is an item here; the real program's dump lists it among the hidden ones.
    std::set<QString> want = enabledWithoutADocument();
    want.insert(QStringLiteral("actOpenHtmlHelp"));
    EXPECT_EQ(enabledVisible(), want);
    // An image on the clipboard enables New from clipboard.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    ASSERT_TRUE(clipboardEmpty(true));
    ASSERT_TRUE(clipboardSetData(QStringLiteral("image/png"), png));
    form->updateActions();
    EXPECT_TRUE(form->findAction(QStringLiteral("ActFileNewFromCB"))->isEnabled());
    QGuiApplication::clipboard()->clear();
}

TEST_F(MainMenu, WithOneDocument)
{
    form->show();
    form->initOnFirstActivate();
    TDrawWindow *w = form->CreateMDIChild(QString());
    ASSERT_TRUE(w);
    setupHeadlessPaper(*w->paper, {64, 48}, 0xFFFFFF, 1);
    form->updateActions();
    const std::set<QString> on = enabledVisible();
    for (const char *name : {"ActFileClose", "ActLyrNew", "ActSelAll", "ActViewZoomI",
                             "ActViewRot90", "actFilterBlur", "ActViewCanvasCol"})
        EXPECT_EQ(on.count(QString::fromLatin1(name)), 1u) << name;
    // 1:1 already, one layer, nothing selected, nothing to undo, no filter ran.
    for (const char *name : {"ActViewZoomCancel", "ActLyrDel", "ActSelCancel", "ActEditUndo",
                             "ActFilterRepeat", "actWindowCascade", "ActEventStop"})
        EXPECT_EQ(on.count(QString::fromLatin1(name)), 0u) << name;
    // The clipping action's caption follows the layer once the document accepts edits.
    EXPECT_EQ(textOf("ActLyrClipUnder").section(u'\t', 0, 0),
              QStringLiteral("下のレイヤでクリッピング(&C)"));
    EXPECT_TRUE(form->findAction(QStringLiteral("ActViewCanvasCol"))->isChecked());
    // A free transform refuses what T gates; the merge of the visible layers does not ask.
    EXPECT_FALSE(form->canFreeTransform());
}

// ---- the real program through its ui dump

struct SDumpItem
{
    int depth;
    QString text, key, name;
    bool enabled, checked, visible;
};

// The dump's menu lines: "menu", depth, text, key text, enabled, checked, visible, name.
std::vector<SDumpItem> dumpedMenus(const QString &path)
{
    std::vector<SDumpItem> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString &l : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QStringList c = l.split(u'\t');
        if (c.size() != 8 || c[0] != QLatin1String("menu"))
            continue;
        out.push_back({c[1].toInt(), c[2], c[3], c[7], c[4] == u'1', c[5] == u'1', c[6] == u'1'});
    }
    return out;
}

TEST(MainMenuProgram, TheRealProgramsMenusWithoutADocument)
{
    QTemporaryDir dir;
    CProgramRunner runner(
        QStringLiteral("kavrin-menus-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("ui.txt"));
    const SProgramRun r =
        runner.run({}, dir.path(), {QStringLiteral("KAVRIN_UI_DUMP=") + dump, kOffscreen}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    const std::vector<SDumpItem> items = dumpedMenus(dump);
    ASSERT_FALSE(items.empty());
    QStringList tree;
    std::set<QString> enabled;
    for (const SDumpItem &i : items) {
        // The hidden places of the two lists are no items of the tree.
        if (!i.visible && i.name.isEmpty())
            continue;
        tree << QString(i.depth, u' ') + (i.visible ? "" : "~") + i.text;
        if (i.visible && i.enabled && !i.name.isEmpty())
            enabled.insert(i.name);
    }
    const QStringList want = QString::fromUtf8(kExpectedTree).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(tree.join(u'\n').toStdString(), want.join(u'\n').toStdString());
    EXPECT_EQ(enabled, enabledWithoutADocument());
    auto keyOf = [&](const char *name) {
        for (const SDumpItem &i : items)
            if (i.name == QLatin1String(name))
                return i.key;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(keyOf("ActFileNew"), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(keyOf("ActLyrMergeV2"), QStringLiteral("Shift+Ctrl+E"));
    EXPECT_EQ(keyOf("ActLyrMergeV"), QString());
}

// With a document opened from the command line the program's menus show what the document
// allows, the captions its state writes, and the file among the recent ones.
TEST(MainMenuProgram, TheRealProgramsMenusWithADocument)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("leaf.png"));
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(picture, "PNG"));
    CProgramRunner runner(
        QStringLiteral("kavrin-menus-doc-%1").arg(QCoreApplication::applicationPid()));
    const QString dump = dir.filePath(QStringLiteral("ui.txt"));
    const SProgramRun r =
        runner.run({picture}, dir.path(), {QStringLiteral("KAVRIN_UI_DUMP=") + dump, kOffscreen}, 60000);
    ASSERT_TRUE(r.finished) << r.errText();
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QStringList documents;
    for (const QString &l : text.split(u'\n'))
        if (l.startsWith(QStringLiteral("document\t")))
            documents << l.section(u'\t', 2);
    EXPECT_EQ(documents, QStringList{picture + QStringLiteral("\t1")}) << text.toStdString();
    const std::vector<SDumpItem> items = dumpedMenus(dump);
    auto item = [&](const char *name) -> const SDumpItem * {
        for (const SDumpItem &i : items)
            if (i.name == QLatin1String(name))
                return &i;
        ADD_FAILURE() << "no item " << name;
        return nullptr;
    };
    auto enabled = [&](const char *name) {
        const SDumpItem *i = item(name);
        return i && i->enabled;
    };
    for (const char *name :
         {"ActFileNew", "ActFileClose", "ActFileSaveAs", "ActLyrNew", "ActLyrDup", "ActSelAll",
          "ActSelColorRange", "ActMaskNew", "actFilterBlur", "actFilterGauss", "ActViewZoomI",
          "ActViewZoomO", "ActViewRot90", "ActViewFlipHor", "ActViewGrid", "ActViewCanvasCol",
          "ActViewAA", "actWindowMinimizeAll"})
        EXPECT_TRUE(enabled(name)) << name;
    // Unmodified, one layer, nothing selected, nothing done, no filter ran, at 1:1, one window,
    // no replay.
    for (const char *name :
         {"ActFileRevert", "ActEditUndo", "ActEditRedo", "ActLyrDel", "ActLyrMergeD",
          "ActSelCancel", "ActSelInvert", "ActSelExp", "ActMaskDel", "ActMaskTrimOut",
          "ActFilterRepeat", "ActViewZoomCancel", "ActViewSel", "actWindowCascade",
          "actWindowTileVertical", "ActEventPause", "ActEventStep", "ActEventStop"})
        EXPECT_FALSE(enabled(name)) << name;
    // Captions and ticks the document's state writes.
    auto textOf = [&](const char *name) {
        const SDumpItem *i = item(name);
        return i ? i->text : QString();
    };
    auto checked = [&](const char *name) {
        const SDumpItem *i = item(name);
        return i && i->checked;
    };
    EXPECT_EQ(textOf("ActLyrClipUnder"), QStringLiteral("下のレイヤでクリッピング(&C)"));
    EXPECT_EQ(textOf("ActFilterRepeat"), QStringLiteral("フィルタの再実行(&L)"));
    EXPECT_TRUE(checked("ActViewCanvasCol"));
    EXPECT_FALSE(checked("ActViewFlipHor"));
    // The opened file is the first recent one (the window list is made as its menu opens).
    QStringList lists;
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].visible && items[i].name.isEmpty() && items[i].text.startsWith(u'&'))
            lists << items[i - 1].text + u'>' + items[i].text;
    // A long path is shortened in the middle.
    ASSERT_EQ(lists.size(), 1) << lists.join(u'|').toStdString();
    EXPECT_TRUE(lists[0].startsWith(QStringLiteral("最近使用したファイルを開く(&R)>&1 /")))
        << lists[0].toStdString();
    EXPECT_TRUE(lists[0].endsWith(QStringLiteral("/leaf.png"))) << lists[0].toStdString();
}

} // namespace
