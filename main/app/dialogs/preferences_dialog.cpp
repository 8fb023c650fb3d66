/*
 * Builds a settings dialog of four pages, copies the application profile into its controls when
 * constructed and copies them back on OK. Static tables of member pointers pair controls with
 * profile fields, so loading, saving and resetting walk the same rows. Number models sit between
 * text fields and trackbars, and one shared flag stops the two sides from answering each other.
 * Until OK the controls are only a draft, though browsing for a cursor file writes the profile's
 * temporary path at once. The entry function runs the form modally, then has the tool cursors and
 * the given window take up the profile whatever the outcome.
 */
#include "app/dialogs/preferences_dialog.h"

#include "app/dialogs/dialog_page_list.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/paper/paper.h"
#include "platform/desktop/messages.h"
#include "ui/colour/colour_cells.h"
#include "ui/colour/colour_model.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/trackbar.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>

namespace {

// Captions are UTF-8 literals and must be decoded as such. The parenthesis makes this a call:
// u8("x") gives a QString, while u8"x" would be the language's own literal prefix.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Layout: the page list at the left, the pages beside it, the buttons under the pages.
constexpr QRect kListRect(8, 8, 132, 352);
constexpr QRect kPageRect(148, 8, 416, 352);
constexpr int kButtonTop = 368;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 22;
// QRect::right() is the last column inside, 563 here, so the + 1 gives the true edge 564; with the
// margin the client is 580 wide.
constexpr int kClientWidth = kPageRect.right() + 1 + 16;
constexpr int kClientHeight = kButtonTop + kButtonHeight + 8;
constexpr int kRowHeight = 18;

// The position here is the page index: the order must match the createPage calls in the
// constructor.
const char *const kPageNames[TFormPreference::kPageCount] = {"ツール", "カーソル・グリッド",
                                                             "キャンバス", "起動ファイル"};
// The position is the number stored in mouseMBtnFunc, so reordering or inserting entries would
// change what saved profiles mean.
const char *const kMButtonNames[] = {"表示移動",   "表示回転",       "ペンのサイズ変更",
                                     "レイヤ移動", "グラデーション", "矩形塗りつぶし",
                                     "自由塗りつぶし", "塗りつぶし", "矩形選択",
                                     "自由選択",   "自動選択"};
// The position is the stored PresetSaveAsQuit: 0 asks, 1 overwrites, 2 does nothing.
const char *const kSaveAsQuitNames[] = {"確認を表示", "上書き保存する", "何もしない"};
// The version of the first entry below. The entries must stay consecutive, because index and
// version are converted by adding or subtracting this alone.
constexpr int kPsdFirstVersion = 4;
const char *const kPsdVersions[] = {"4", "5", "6"};

QGroupBox *group(QWidget *parent, const char *caption, const QRect &r)
{
    auto *g = new QGroupBox(u8(caption), parent);
    g->setGeometry(r);
    return g;
}

QCheckBox *check(QWidget *parent, const char *caption, int x, int y, int w = 392)
{
    auto *c = new QCheckBox(u8(caption), parent);
    c->setGeometry(x, y, w, kRowHeight);
    return c;
}

QRadioButton *radio(QWidget *parent, const char *caption, int x, int y)
{
    auto *r = new QRadioButton(u8(caption), parent);
    r->setGeometry(x, y, 100, kRowHeight);
    return r;
}

QLabel *label(QWidget *parent, const char *text, const QRect &r)
{
    auto *l = new QLabel(u8(text), parent);
    l->setGeometry(r);
    return l;
}

// Takes the array by reference so that its length comes from the type; a plain pointer to the
// names would not compile.
template <size_t N> QComboBox *list(QWidget *parent, const char *const (&items)[N], const QRect &r)
{
    auto *c = new QComboBox(parent);
    c->setGeometry(r);
    for (const char *item : items)
        c->addItem(u8(item));
    return c;
}

TNumEdit *numEdit(QWidget *parent, TNumMngr &num, const QRect &r)
{
    auto *e = new TNumEdit(parent);
    e->setGeometry(r);
    e->setAlignment(taRightJustify);
    e->setFormatString(QStringLiteral("%1.0f"));
    e->setAssociate(&num);
    return e;
}

// A list index for a stored number, -1 (nothing selected) outside the list.
int indexOf(int32_t value, int first, int count)
{
    // For the PSD list (first 4, count 3) version 5 gives 1, and version 7 gives -1.
    return value >= first && value < first + count ? value - first : -1;
}

// Drops the fraction toward zero, so 99.9 becomes 99. The cast is defined only for values an
// int32_t can hold, which the ranges of the number models have to ensure.
int32_t truncated(float v)
{
    return int32_t(std::trunc(v));
}

} // namespace

// Keeps the fraction on purpose: alpha 128 gives about 50.196, which gridOpacityAlpha turns back
// into 128. Rounding here to whole percents would merge neighbouring alphas.
float gridOpacityPercent(uint8_t alpha)
{
    return float(static_cast<long double>(alpha) * 100 / 255);
}

// The inverse of gridOpacityPercent, rounded half up: 50 percent is 127.5, plus 0.5 is 128. The
// clamp comes before the cast because converting a value outside 0..255 to uint8_t would be
// undefined.
uint8_t gridOpacityAlpha(float percent)
{
    const long double v = std::trunc(static_cast<long double>(percent) * 255 / 100 + 0.5L);
    return uint8_t(std::clamp(v, 0.0L, 255.0L));
}

// Turns typed text into the path to store: trimmed, given an extension of its kind, and empty
// unless a file of that name exists. A mistyped or since deleted file is therefore stored as no
// file, without a message.
QString storedSetFile(const QString &typed, TOpenFilterType kind)
{
    QString file = typed.trimmed();
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    QString ext;
    // An extension the kind accepts is left alone. Otherwise the default one is looked up, and if
    // the kind has none the name stays as typed.
    if ((suffix.isEmpty() || !isFileOfType(u'.' + suffix, kind)) && getDefaultExt(kind, ext)) {
        // The last extension gives way to the kind's own (or the name gains it).
        if (!suffix.isEmpty())
            file.chop(suffix.size() + 1);
        // suffix() is only the part after the last dot, so for a default extension "xyz" the name
        // "a.b.txt" becomes "a.b.xyz" and "a" becomes "a.xyz".
        file += u'.' + ext;
    }
    // Tests the name after the extension was changed, not the one typed. A directory does not
    // count as a file.
    return QFileInfo(file).isFile() ? file : QString();
}

// ---- the form

TFormPreference::TFormPreference(CAppProfile &profile, QWidget *owner)
    : TDialogBaseForm(owner), FProfile(profile)
{
    setWindowTitle(u8("環境設定"));
    setClientSize(kClientWidth, kClientHeight);

    QStringList names;
    for (const char *name : kPageNames)
        names << u8(name);
    LstPage = createPageList(this, kListRect, names);
    for (int i = 0; i < kPageCount; ++i) {
        Pages[size_t(i)] = new QWidget(this);
        Pages[size_t(i)]->setGeometry(kPageRect);
    }
    // The pages must be filled before the connections and LoadProfile below, which use their
    // controls through the member pointers.
    createPage1(Pages[0]);
    createPage2(Pages[1]);
    createPage3(Pages[2]);
    createPage4(Pages[3]);

    BtnInitialize = new QPushButton(u8("初期化(&I)"), this);
    BtnInitialize->setGeometry(kListRect.x(), kButtonTop, kListRect.width(), kButtonHeight);
    connect(BtnInitialize, &QPushButton::clicked, this, [this] { BtnInitializeClick(); });
    connect(LstPage, &QListWidget::currentRowChanged, this, [this](int row) { showPage(row); });

    // toggled, unlike clicked, is also emitted when code changes a box, so loading and
    // initializing keep the dependent controls in step.
    for (QCheckBox *c : {ChkBrushGhost, ChkAutoSize, ChkUseLastFile})
        connect(c, &QCheckBox::toggled, this, [this] { updateEnabling(); });
    // The two cursor radios share a parent and exclude each other, so any switch between them
    // toggles this one; a second connection would be redundant.
    connect(RadDrawCursorS, &QRadioButton::toggled, this, [this] { updateEnabling(); });

    LoadProfile();
    showPage(0);
    setTabOrder(LstPage, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
}

void TFormPreference::createPage1(QWidget *page)
{
    QGroupBox *tools = group(page, "ツール", QRect(0, 0, 416, 278));
    ChkShortCut = check(tools, "旧バージョンのショートカットキーを設定する(&S)", 12, 21);
    // The combo box is created and stored inside the argument, then made the label's buddy so that
    // the label's mnemonic focuses it.
    label(tools, "中ボタンの機能(&M)", QRect(12, 46, 130, 16))->setBuddy(
        CmbMButtonProc = list(tools, kMButtonNames, QRect(150, 42, 160, 22)));
    QLabel *undo = label(tools, "アンドゥ回数(&N)", QRect(12, 72, 130, 16));
    // The range has to be loaded before pairTrackbar, which copies the model's position to the
    // trackbar right away.
    NumUndo.loadRange(1, 200, 100);
    TrkUndo = pairTrackbar(tools, NumUndo, QRect(150, 72, 160, 16));
    EdtUndo = numEdit(tools, NumUndo, QRect(316, 69, 48, 20));
    label(tools, "回", QRect(368, 72, 24, 16));
    undo->setBuddy(EdtUndo);
    ChkRightButton = check(tools, "右クリックで色を拾う(&U)", 12, 98);
    ChkUseGrabCtrl = check(tools, "手のひらコントロールを使用する(&E)", 12, 120);
    ChkToolFindNext =
        check(tools, "グループ内のツールは Shift + ショートカットで切り替える(&H)", 12, 142);
    ChkDrawToolAutoSave = check(tools, "描画ツールの設定を自動的に保存する(&V)", 12, 164);
    ChkAutoFreeHand =
        check(tools, "描画ツールを変更したとき、フリーハンドに切り替える(&C)", 12, 186);
    ChkExColor = check(tools, "背景色を選択したとき、前景色と背景色を切り替える(&I)", 12, 208);
    ChkGrabToolDblClk = check(tools, "手のひらツールのダブルクリックで角度も変更(&G)", 12, 230);
    ChkZoomToolDblClk = check(tools, "ズームツールのダブルクリックで角度も変更(&A)", 12, 252);

    QGroupBox *palette = group(page, "パレット", QRect(0, 286, 416, 48));
    ChkVerticalPopup = check(palette, "ポップアップスライダを縦表示(&O)", 12, 20);
}

void TFormPreference::createPage2(QWidget *page)
{
    QGroupBox *draw = group(page, "描画カーソル", QRect(0, 0, 416, 124));
    // Radio buttons exclude each other within one parent. The drawing cursor and the other cursors
    // therefore need separate group boxes.
    RadDrawCursorS = radio(draw, "標準(&S)", 12, 20);
    RadDrawCursorP = radio(draw, "精細(&P)", 120, 20);
    EdtCursorPath = new QLineEdit(draw);
    EdtCursorPath->setGeometry(28, 44, 284, 22);
    BtnCursorPath = new QPushButton(u8("参照(&B)..."), draw);
    BtnCursorPath->setGeometry(316, 44, kButtonWidth, kButtonHeight);
    connect(BtnCursorPath, &QPushButton::clicked, this, [this] { browseCursorFile(); });
    ChkBrushGhost = check(draw, "ブラシサイズ(&R)", 12, 76, 300);
    ChkGhostCenter = check(draw, "中心にカーソルを表示(&C)", 28, 98, 300);

    QGroupBox *other = group(page, "その他のカーソル", QRect(0, 132, 416, 46));
    RadOtherCursorT = radio(other, "標準(&T)", 12, 20);
    RadOtherCursorE = radio(other, "精細(&E)", 120, 20);

    QGroupBox *grid = group(page, "グリッド", QRect(0, 186, 416, 150));
    // One line of the grid group. The edit and track entries are pointers to members, so the loop
    // can both create the controls and store them in the form.
    struct SRow
    {
        const char *caption, *unit;
        TNumMngr *num;
        TNumEdit *TFormPreference::*edit;
        TGraphicTrackbar *TFormPreference::*track;
        int y;
    };
    NumGridX.loadRange(2, 500, 32);
    NumGridY.loadRange(2, 500, 32);
    NumGridOpaque.loadRange(0, 100, 50);
    // The gap between the rows at 48 and 118 is left for the colour cell, which is placed by hand
    // below the loop.
    const SRow rows[] = {
        {"幅(&W)", "px", &NumGridX, &TFormPreference::EdtGridX, &TFormPreference::TrkGridX, 22},
        {"高さ(&H)", "px", &NumGridY, &TFormPreference::EdtGridY, &TFormPreference::TrkGridY, 48},
        {"不透明度(&O)", "%", &NumGridOpaque, &TFormPreference::EdtGridOpaque,
         &TFormPreference::TrkGridOpaque, 118},
    };
    for (const SRow &r : rows) {
        QLabel *caption = label(grid, r.caption, QRect(12, r.y + 2, 80, 16));
        this->*r.track = pairTrackbar(grid, *r.num, QRect(96, r.y + 2, 200, 16));
        this->*r.edit = numEdit(grid, *r.num, QRect(300, r.y, 56, 20));
        caption->setBuddy(this->*r.edit);
        label(grid, r.unit, QRect(360, r.y + 2, 24, 16));
    }
    label(grid, "色", QRect(12, 86, 80, 16));
    CelGrid = new TPickerColorCell(grid);
    CelGrid->SetBounds(96, 82, 40, 24);
}

void TFormPreference::createPage3(QWidget *page)
{
    QGroupBox *canvas = group(page, "キャンバス", QRect(0, 0, 416, 202));
    ChkDispScrollBar = check(canvas, "スクロールバーを表示する(&H)", 12, 20);
    ChkDispFullPath = check(canvas, "タイトルバーにフルパスを表示する(&S)", 12, 42);
    ChkUseAutoScroll = check(canvas, "オートスクロールを有効にする(&U)", 12, 64);
    ChkForceDisp = check(canvas, "表示の回転・拡大縮小をアジャストする(&C)", 12, 86);
    ChkAutoSize = check(canvas, "画像サイズの変更後に表示をウィンドウに合わせる(&F)", 12, 108);
    // This box and the next are indented because they refine the one above; updateEnabling
    // disables them while it is off.
    ChkAutoSizeOnlyEvent = check(canvas, "イベント再生時のみ(&N)", 28, 130, 300);
    ChkAutoSizeOnlyZoomOut = check(canvas, "縮小方向のみ(&O)", 28, 152, 300);
    ChkPlayAntiOff = check(canvas, "再生開始時にアンチエイリアスを切る(&D)", 12, 174);

    QGroupBox *save = group(page, "保存", QRect(0, 210, 416, 124));
    ChkSaveConfirm = check(save, "ファイル保存時に確認ダイアログを表示する(&W)", 12, 20);
    label(save, "PSD の保存バージョン(&P)", QRect(12, 46, 180, 16))
        ->setBuddy(CmbPSD = list(save, kPsdVersions, QRect(196, 42, 60, 22)));
    ChkPriorityFilePath =
        check(save, "「名前を付けて保存」ではファイルのパスを優先する(&E)", 12, 72);
    ChkImageIOOtherPath =
        check(save, "「開く」「名前を付けて保存」で別々のパスを使用する(&I)", 12, 96);
}

void TFormPreference::createPage4(QWidget *page)
{
    // One start-up file: the dialog's file kind, plus the profile fields that give the folder and
    // file name from which browsing starts.
    struct SRow
    {
        const char *caption, *button;
        QLineEdit *TFormPreference::*edit;
        QPushButton *TFormPreference::*browse;
        TOpenFilterType kind;
        QString CAppProfile::*folder;
        QString CAppProfile::*file;
    };
    const SRow rows[] = {
        {"ブラシ設定(&B)", "参照(&R)...", &TFormPreference::EdtPMT, &TFormPreference::BtnPMT,
         ofPenMethodsR, &CAppProfile::penPath, &CAppProfile::brushFile},
        {"ペン先設定(&P)", "参照(&O)...", &TFormPreference::EdtPSH, &TFormPreference::BtnPSH,
         ofPenShapesR, &CAppProfile::penPath, &CAppProfile::nibFile},
        {"色見本(&A)", "参照(&W)...", &TFormPreference::EdtOPL, &TFormPreference::BtnOPL,
         ofColorPalettesR, &CAppProfile::palPath, &CAppProfile::palFile},
        {"グラデーション(&G)", "参照(&S)...", &TFormPreference::EdtOGS, &TFormPreference::BtnOGS,
         ofGradientsR, &CAppProfile::gradPath, &CAppProfile::gradFile},
        {"トーン(&T)", "参照(&E)...", &TFormPreference::EdtOTS, &TFormPreference::BtnOTS,
         ofScreenTonesR, &CAppProfile::tonePath, &CAppProfile::toneFile},
    };
    // Each group is 50 high on a step of 54, so the fifth ends at 266, above the check box at 280.
    // A sixth row would run into it.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const SRow &r = rows[i];
        QGroupBox *g = group(page, r.caption, QRect(0, int(i) * 54, 416, 50));
        // updateEnabling dereferences every entry of this array, so each slot needs a row that
        // fills it.
        GrpSetFiles[i] = g;
        QLineEdit *edit = this->*r.edit = new QLineEdit(g);
        edit->setGeometry(12, 20, 300, 22);
        QPushButton *browse = this->*r.browse = new QPushButton(u8(r.button), g);
        browse->setGeometry(316, 20, kButtonWidth, kButtonHeight);
        // The row is captured by copy because the local table is gone when the button is clicked.
        // The profile's folder and file are looked up at the click, so they are the current ones.
        connect(browse, &QPushButton::clicked, this, [this, edit, r] {
            browseSetFile(edit, r.kind, FProfile.*r.folder, FProfile.*r.file);
        });
    }
    // A child of the page and not of a group: it disables the groups, and inside one of them it
    // could not be switched off again.
    ChkUseLastFile = check(page, "終了時に使用しているファイルを起動ファイルにする(&F)", 4, 280);
    label(page, "終了時ファイルに変更があった場合(&I)", QRect(4, 310, 220, 16))
        ->setBuddy(CmbSaveAsQuit = list(page, kSaveAsQuitNames, QRect(228, 306, 160, 22)));
}

// Ties a trackbar and a number model together in both directions. The handlers keep a reference to
// num and not a copy, so num must be something that lives as long as the form, such as one of its
// members.
TGraphicTrackbar *TFormPreference::pairTrackbar(QWidget *parent, TNumMngr &num, const QRect &r)
{
    auto *track = new TGraphicTrackbar(parent);
    track->SetBounds(r.x(), r.y(), r.width(), r.height());
    // Done before the handlers are installed, so taking over the starting position does not count
    // as a change.
    track->setPosition(num.Position());
    // A drag sets the flag and moves the model; the model's own handler then sees the flag and
    // returns. Without it the two would keep calling each other.
    track->OnChange = [this, track, &num](QObject *) {
        if (FUpdateValue)
            return;
        FUpdateValue = true;
        num.setPosition(track->Position());
        FUpdateValue = false;
    };
    // OnChange is a single slot: assigning another handler to the model later would cut the
    // trackbar off from typed values. The one flag serves all pairs, so while one pair is
    // updating, the handlers of the others do nothing either.
    num.OnChange = [this, track, &num](QObject *) {
        if (FUpdateValue)
            return;
        FUpdateValue = true;
        track->setPosition(num.Position());
        FUpdateValue = false;
    };
    return track;
}

void TFormPreference::showPage(int index)
{
    // The list reports row -1 when no row is current; the shown page then stays.
    if (index < 0 || index >= kPageCount)
        return;
    for (int i = 0; i < kPageCount; ++i)
        Pages[size_t(i)]->setVisible(i == index);
    // Needed when the call comes from code and not from the list. Selecting the row emits
    // currentRowChanged and enters this method once more, but then the row matches and it ends
    // there.
    if (LstPage->currentRow() != index)
        LstPage->setCurrentRow(index);
}

int TFormPreference::currentPage() const
{
    return LstPage->currentRow();
}

// Works from the right edge of the pages: Cancel starts at 564 - 88 = 476, OK at 476 - 4 - 88 =
// 384. Cancel has to be placed first, since OK is measured from it.
void TFormPreference::placeButtons()
{
    ButtonCancel->setGeometry(kPageRect.right() + 1 - kButtonWidth, kButtonTop, kButtonWidth,
                              kButtonHeight);
    ButtonOK->setGeometry(ButtonCancel->x() - 4 - kButtonWidth, kButtonTop, kButtonWidth,
                          kButtonHeight);
}

// The base class handles the resize first, so the button positions set here are the last to apply.
void TFormPreference::resizeEvent(QResizeEvent *ev)
{
    TDialogBaseForm::resizeEvent(ev);
    placeButtons();
}

// Derives the enabled states from the boxes and radios alone, so it can be called at any time and
// repeatedly. Disabled controls keep their contents, and SaveProfile still stores them.
void TFormPreference::updateEnabling()
{
    const bool standard = RadDrawCursorS->isChecked();
    EdtCursorPath->setEnabled(standard);
    BtnCursorPath->setEnabled(standard);
    ChkGhostCenter->setEnabled(ChkBrushGhost->isChecked());
    ChkAutoSizeOnlyEvent->setEnabled(ChkAutoSize->isChecked());
    ChkAutoSizeOnlyZoomOut->setEnabled(ChkAutoSize->isChecked());
    // Disabling a group box also disables the field and button inside it.
    for (QGroupBox *g : GrpSetFiles)
        g->setEnabled(!ChkUseLastFile->isChecked());
}

// ---- profile <-> controls

namespace {

// A check box and its bool field. With inverted set the box shows the opposite of the field;
// comparing with != does the flip in both directions, so silentFileIO true loads as an unchecked
// confirmation box and saves back as true.
struct SCheckRow
{
    QCheckBox *TFormPreference::*box;
    bool CAppProfile::*field;
    bool inverted;
};
const SCheckRow kCheckRows[] = {
    {&TFormPreference::ChkShortCut, &CAppProfile::UseOldShortCut, false},
    {&TFormPreference::ChkRightButton, &CAppProfile::useRBtnPicker, false},
    {&TFormPreference::ChkUseGrabCtrl, &CAppProfile::UseGrabCtrl, false},
    {&TFormPreference::ChkToolFindNext, &CAppProfile::ToolFindNext, true},
    {&TFormPreference::ChkDrawToolAutoSave, &CAppProfile::DrawToolAutoSave, false},
    {&TFormPreference::ChkAutoFreeHand, &CAppProfile::AutoFreeHand, false},
    {&TFormPreference::ChkExColor, &CAppProfile::CellExchange, false},
    {&TFormPreference::ChkGrabToolDblClk, &CAppProfile::RotGrabDblClk, false},
    {&TFormPreference::ChkZoomToolDblClk, &CAppProfile::RotZoomDblClk, false},
    {&TFormPreference::ChkVerticalPopup, &CAppProfile::UseVertSlider, false},
    {&TFormPreference::ChkBrushGhost, &CAppProfile::BrushGhost, false},
    {&TFormPreference::ChkGhostCenter, &CAppProfile::ShowGhostCenter, false},
    {&TFormPreference::ChkDispScrollBar, &CAppProfile::showScrollBar, false},
    {&TFormPreference::ChkDispFullPath, &CAppProfile::titleFullpath, false},
    {&TFormPreference::ChkUseAutoScroll, &CAppProfile::useAutoScroll, false},
    {&TFormPreference::ChkForceDisp, &CAppProfile::ForceDispParam, false},
    {&TFormPreference::ChkPlayAntiOff, &CAppProfile::PlayAntiOff, false},
    {&TFormPreference::ChkSaveConfirm, &CAppProfile::silentFileIO, true},
    {&TFormPreference::ChkUseLastFile, &CAppProfile::UseLastFile, false},
};

// A check box and one bit of a flag field. Several rows share a field, so saving may touch only
// the row's own bit.
struct SBitRow
{
    QCheckBox *TFormPreference::*box;
    uint32_t CAppProfile::*field;
    uint32_t bit;
};
const SBitRow kBitRows[] = {
    {&TFormPreference::ChkAutoSize, &CAppProfile::EnbAutoSize, 1u << 0},
    {&TFormPreference::ChkAutoSizeOnlyEvent, &CAppProfile::EnbAutoSize, 1u << 1},
    {&TFormPreference::ChkAutoSizeOnlyZoomOut, &CAppProfile::EnbAutoSize, 1u << 2},
    {&TFormPreference::ChkPriorityFilePath, &CAppProfile::FileIODir, 1u << 0},
    {&TFormPreference::ChkImageIOOtherPath, &CAppProfile::FileIODir, 1u << 1},
};

// A path field, its profile field and the file kind that decides which extensions storedSetFile
// accepts. The cursor file is in the table too, so loading, saving and initializing cover it with
// the start-up files.
struct SFileRow
{
    QLineEdit *TFormPreference::*edit;
    QString CAppProfile::*field;
    TOpenFilterType kind;
};
const SFileRow kFileRows[] = {
    {&TFormPreference::EdtCursorPath, &CAppProfile::CursorFile, ofCursorR},
    {&TFormPreference::EdtPMT, &CAppProfile::brushFile, ofPenMethodsR},
    {&TFormPreference::EdtPSH, &CAppProfile::nibFile, ofPenShapesR},
    {&TFormPreference::EdtOPL, &CAppProfile::palFile, ofColorPalettesR},
    {&TFormPreference::EdtOGS, &CAppProfile::gradFile, ofGradientsR},
    {&TFormPreference::EdtOTS, &CAppProfile::toneFile, ofScreenTonesR},
};

} // namespace

// Fills the controls and leaves the profile as it is. Numbers that fit no list entry become
// "nothing selected", which SaveProfile recognises.
bool TFormPreference::LoadProfile()
{
    const CAppProfile &p = FProfile;
    for (const SCheckRow &r : kCheckRows)
        (this->*r.box)->setChecked((p.*r.field) != r.inverted);
    for (const SBitRow &r : kBitRows)
        (this->*r.box)->setChecked(((p.*r.field) & r.bit) != 0);
    for (const SFileRow &r : kFileRows)
        (this->*r.edit)->setText(p.*r.field);
    CmbMButtonProc->setCurrentIndex(indexOf(p.mouseMBtnFunc, 0, CmbMButtonProc->count()));
    CmbPSD->setCurrentIndex(indexOf(p.psdSaveVer, kPsdFirstVersion, CmbPSD->count()));
    // 1 overwrites, 2 never saves, anything else asks.
    CmbSaveAsQuit->setCurrentIndex(indexOf(p.PresetSaveAsQuit, 1, 2) + 1);
    (p.DrawToolCursor == 1 ? RadDrawCursorP : RadDrawCursorS)->setChecked(true);
    (p.OtherToolCursor == 1 ? RadOtherCursorE : RadOtherCursorT)->setChecked(true);
    NumUndo.setValue(float(p.undoMax));
    NumGridX.setValue(float(p.gridSize.x));
    NumGridY.setValue(float(p.gridSize.y));
    // GridColor holds red in its low byte and the opacity in its high one.
    const TColor32 grid = makeColor32(uint8_t(p.GridColor >> 16), uint8_t(p.GridColor >> 8),
                                      uint8_t(p.GridColor), uint8_t(p.GridColor >> 24));
    // The opacity travels apart from the colour: the percentage goes to its own number model, the
    // colour cell takes the rest.
    NumGridOpaque.setValue(gridOpacityPercent(grid.a));
    TColorPickerValue colour;
    color32ToColorPickerValue(grid, colour);
    CelGrid->setSelectColor(colour);
    // setChecked emits toggled only when the state really changes, so a profile that matches the
    // fresh controls would trigger no update without this call.
    updateEnabling();
    return true;
}

// Copies the controls into the profile object, in the same table order as LoadProfile. Number
// fields must have committed their text before this, because the models are read and not the
// fields.
bool TFormPreference::SaveProfile()
{
    CAppProfile &p = FProfile;
    for (const SCheckRow &r : kCheckRows)
        p.*r.field = (this->*r.box)->isChecked() != r.inverted;
    // Sets or clears one bit and keeps the others: EnbAutoSize 5 with its second box checked
    // becomes 7, and bits without a row survive.
    for (const SBitRow &r : kBitRows)
        p.*r.field = (this->*r.box)->isChecked() ? (p.*r.field | r.bit) : (p.*r.field & ~r.bit);
    // The field's text may differ from what is stored: the extension can be replaced, and a path
    // without a file is stored empty.
    for (const SFileRow &r : kFileRows)
        p.*r.field = storedSetFile((this->*r.edit)->text(), r.kind);
    // A list with nothing picked keeps what the profile held.
    if (CmbMButtonProc->currentIndex() >= 0)
        p.mouseMBtnFunc = CmbMButtonProc->currentIndex();
    if (CmbPSD->currentIndex() >= 0)
        p.psdSaveVer = CmbPSD->currentIndex() + kPsdFirstVersion;
    // The list index is the stored value. Any number LoadProfile could not place was shown as
    // "ask" and is written back as 0; max also catches an index of -1.
    p.PresetSaveAsQuit = std::max(CmbSaveAsQuit->currentIndex(), 0);
    p.DrawToolCursor = RadDrawCursorP->isChecked() ? 1 : 0;
    p.OtherToolCursor = RadOtherCursorE->isChecked() ? 1 : 0;
    p.undoMax = truncated(NumUndo.Value());
    p.gridSize = {truncated(NumGridX.Value()), truncated(NumGridY.Value())};
    // The alpha passed is 0 because only red, green and blue are used; the opacity is packed from
    // its own model below.
    const TColor32 c = colorPickerValueToColor32(CelGrid->SelectColor(), 0);
    // Opacity goes in the top byte, then blue, green and red, the layout LoadProfile unpacks. Pure
    // red at 50 percent gives 0x800000FF.
    p.GridColor = uint32_t(gridOpacityAlpha(NumGridOpaque.Value())) << 24 |
                  uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | uint32_t(c.r);
    return true;
}

// Resets the controls only. The profile changes when OK is pressed, so Cancel still drops the
// reset.
void TFormPreference::BtnInitializeClick()
{
    // Box states, not field values: for an inverted row such as ChkToolFindNext, unchecked means
    // the profile field becomes true.
    for (QCheckBox *c : {ChkShortCut, ChkAutoFreeHand, ChkToolFindNext, ChkImageIOOtherPath,
                         ChkBrushGhost, ChkDispFullPath, ChkExColor, ChkUseAutoScroll,
                         ChkForceDisp})
        c->setChecked(false);
    for (QCheckBox *c :
         {ChkDrawToolAutoSave, ChkRightButton, ChkSaveConfirm, ChkPriorityFilePath,
          ChkGhostCenter, ChkUseLastFile, ChkDispScrollBar, ChkUseGrabCtrl, ChkAutoSize,
          ChkAutoSizeOnlyEvent, ChkAutoSizeOnlyZoomOut, ChkPlayAntiOff, ChkZoomToolDblClk,
          ChkGrabToolDblClk, ChkVerticalPopup})
        c->setChecked(true);
    CmbMButtonProc->setCurrentIndex(0);
    NumUndo.setValue(100);
    // The version minus the first one gives the index: 6 - 4 = 2, the last entry.
    CmbPSD->setCurrentIndex(6 - kPsdFirstVersion);
    NumGridX.setValue(32);
    NumGridY.setValue(32);
    TColorPickerValue black;
    color32ToColorPickerValue(clBlack32, black);
    CelGrid->setSelectColor(black);
    RadDrawCursorS->setChecked(true);
    RadOtherCursorT->setChecked(true);
    for (const SFileRow &r : kFileRows)
        (this->*r.edit)->clear();
    CmbSaveAsQuit->setCurrentIndex(0);
    updateEnabling();
}

// The base handler has to run before SaveProfile, or a number whose editing is not finished would
// be saved with its previous value.
void TFormPreference::ButtonOKClick()
{
    TDialogBaseForm::ButtonOKClick(); // commits a number still being typed
    SaveProfile();
}

// Starts from the profile's file, not from what is typed in the field. The choice goes only into
// the field, when the dialog reports success, and reaches the profile with OK.
void TFormPreference::browseSetFile(QLineEdit *edit, TOpenFilterType kind, const QString &folder,
                                    const QString &current)
{
    // The open dialog starts in the kind's folder at the profile's file.
    QString path = QDir(folder).filePath(QFileInfo(current).fileName());
    if (mainForm().execFileDialog(kind, path))
        edit->setText(path);
}

// Unlike browseSetFile, starts from the typed path: in its folder, with the name preselected only
// if that file exists.
void TFormPreference::browseCursorFile()
{
    const QFileInfo typed(EdtCursorPath->text());
    // Written to the profile immediately and kept even if the file dialog or this form is
    // cancelled. An empty field gives an empty path, which QDir takes as the current directory.
    FProfile.tmpPath = EdtCursorPath->text().isEmpty() ? QString() : typed.absolutePath();
    QString path = QDir(FProfile.tmpPath).filePath(typed.isFile() ? typed.fileName() : QString());
    if (mainForm().execFileDialog(ofCursorR, path))
        EdtCursorPath->setText(path);
}

// Returns whether the form could be created, not whether OK was pressed: cancelling also gives
// true. Without a profile it returns false before anything is touched.
bool showPreferencesDialog(TDrawWindow *window)
{
    if (!gAppProfile)
        return false;
    bool made = false;
    try {
        auto form = std::make_unique<TFormPreference>(*gAppProfile);
        // Set before the modal run, so memory running out while the dialog is open still returns
        // true; only a failed construction gives false. Exceptions other than bad_alloc pass
        // through to the caller.
        made = true;
        doShowModal(*form);
    } catch (const std::bad_alloc &) {
        // The dialog could not be had: nothing is done, and the person is told why.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    }
    // The cursors and the window follow the profile, changed or not.
    mainForm().toolForm().SetCursorTable();
    // The caller may pass no window, and a window may have no paper; the tool cursors above are
    // refreshed in either case.
    if (window && window->paper)
        window->dispatchProfile(window->paper->m_visGrid);
    return made;
}
