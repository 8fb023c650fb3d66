/*
 * Builds the shortcut setup window and keeps its controls in step with a model that holds all the
 * editing state. Every user event takes the same path: a key, click, tree choice or loss of focus
 * calls one model handler, then showModel rewrites the list, buttons and message from the model.
 * FShowing is set during that rewrite so that the signals it causes do not come back as user
 * input. The caller's table is read once at construction and written only when OK is clicked.
 */
#include "app/shortcuts/shortcut_setup_dialog.h"

#include "platform/desktop/keys.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

namespace {

constexpr int kMargin = 8;
constexpr int kTreeWidth = 120;
constexpr int kListWidth = 338;
constexpr int kButtonWidth = 162;
constexpr int kButtonHeight = 24;
constexpr int kPanelHeight = 81;
constexpr int kNameColumnWidth = 184;
constexpr int kKeyColumnWidth = 134;

} // namespace

// ---- CShortCutKeyList

CShortCutKeyList::CShortCutKeyList(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("コマンド名"), QStringLiteral("現在の割り当て")});
    // The two widths add up to 318; the last section stretches over whatever the list has beyond
    // that.
    setColumnWidth(0, kNameColumnWidth);
    setColumnWidth(1, kKeyColumnWidth);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Otherwise the view would use Tab to step through its cells instead of letting the focus move
    // on.
    setTabKeyNavigation(false);
    setWordWrap(false);
    // With an input method active, key presses could be taken for text composition and not arrive
    // as plain key events.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// The base class handler is not called, so the view's own cursor movement and type-ahead search do
// not run; moving between rows is left to onKeyDown.
void CShortCutKeyList::keyPressEvent(QKeyEvent *event)
{
    if (onKeyDown)
        onKeyDown(event);
    event->accept(); // Esc and Enter stay in the list: they are keys to bind
}

// A held key may send repeated releases. Passing them on would let the model empty the cell while,
// say, Shift is still down, so only the final release counts.
void CShortCutKeyList::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && onKeyUp)
        onKeyUp(event);
    event->accept();
}

void CShortCutKeyList::focusOutEvent(QFocusEvent *event)
{
    // Another window coming to the front is no leaving of the list.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason &&
        onExit)
        onExit();
    QTableWidget::focusOutEvent(event);
}

// ---- TShortCutSetupForm

TShortCutSetupForm::TShortCutSetupForm(CShortCutMngr &table, QWidget *owner)
    : TDialogBaseForm(owner), FTable(table)
{
    setWindowTitle(QStringLiteral("ショートカットキー設定"));
    setClientSize(kClientWidth, kClientHeight);
    createTree();
    createList();
    createButtons();
    // The controls must exist by now, because showModel writes to them, and the model must be
    // filled before its rows are shown.
    FModel.FormCreate(table);
    showModel();
    layoutControls();
    limitMinimumSize();
    // Subtracting half the form's size from the screen's centre gives the top left corner: centre
    // (959, 539) and a 650 x 353 form give (635, 363).
    if (const QScreen *screen = this->screen())
        move(screen->geometry().center() - rect().center());
}

TShortCutSetupForm::~TShortCutSetupForm()
{
    // The controls outlive the model while the base class deletes them: nothing they do on
    // the way out (a focus change, a current item cleared) may reach it.
    valueListEditor->onKeyDown = nullptr;
    valueListEditor->onKeyUp = nullptr;
    valueListEditor->onExit = nullptr;
    valueListEditor->disconnect(this);
    TreeView->disconnect(this);
}

void TShortCutSetupForm::createTree()
{
    TreeView = new QTreeWidget(this);
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(false);
    TreeView->setItemsExpandable(false);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *menu = new QTreeWidgetItem(TreeView, {CShortCutSetupModel::menuRootName()});
    for (const QString &name : CShortCutSetupModel::menuCategoryNames())
        new QTreeWidgetItem(menu, {name});
    new QTreeWidgetItem(TreeView, {CShortCutSetupModel::toolRootName()});
    new QTreeWidgetItem(TreeView, {CShortCutSetupModel::etcRootName()});
    TreeView->expandAll();
    // The first category is what FormCreate starts with. It is selected before the signal is
    // connected, so the still empty model gets no click.
    TreeView->setCurrentItem(menu->child(0));
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (FShowing || !item)
            return;
        // The model recognises a node by its text alone, so the tree must be built from the
        // model's own names. The menu root matches no category and shows the first one.
        FModel.TreeViewClick(item->text(0));
        showModel();
    });
}

void TShortCutSetupForm::createList()
{
    valueListEditor = new CShortCutKeyList(this);
    valueListEditor->onKeyDown = [this](QKeyEvent *e) { listKeyDown(e); };
    valueListEditor->onKeyUp = [this](QKeyEvent *e) { listKeyUp(e); };
    valueListEditor->onExit = [this] {
        FModel.valueListEditorExit();
        showModel();
    };
    // Reports a changed row however it came about, including through selectRow. The row is -1 when
    // no cell is current any more.
    connect(valueListEditor, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (FShowing || row < 0)
            return;
        FModel.valueListEditorClick(row);
        showModel();
    });
    // A click on the row that is already current changes no cell, so it is reported here. After a
    // click on another row the model usually has that row already and just updates its buttons.
    connect(valueListEditor, &QTableWidget::cellClicked, this, [this](int row) {
        FModel.valueListEditorClick(row);
        showModel();
    });

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblMessage = new QLabel(Panel1);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = lblMessage->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    lblMessage->setPalette(pal);
}

QPushButton *TShortCutSetupForm::addButton(const QString &caption,
                                           void (CShortCutSetupModel::*handler)(),
                                           bool keepListFocus)
{
    auto *b = new QPushButton(caption, this);
    // The edit buttons act on the list's row: clicking them leaves the focus (and the key being
    // entered) in the list. The others take Enter while they have the focus; in the list, Enter
    // is a key to bind, which the list keeps.
    b->setAutoDefault(!keepListFocus);
    if (keepListFocus)
        b->setFocusPolicy(Qt::NoFocus);
    // The focus returns to the list so that the next key press is again a key to bind.
    connect(b, &QPushButton::clicked, this, [this, handler] {
        (FModel.*handler)();
        showModel();
        if (valueListEditor->isVisible())
            valueListEditor->setFocus();
    });
    return b;
}

void TShortCutSetupForm::createButtons()
{
    btnDecision =
        addButton(QStringLiteral("編集の確定"), &CShortCutSetupModel::btnDecisionClick, true);
    btnCancel1 =
        addButton(QStringLiteral("編集の取り消し"), &CShortCutSetupModel::btnCancel1Click, true);
    btnAdd = addButton(QStringLiteral("ショートカットキーの追加"),
                       &CShortCutSetupModel::btnAddClick, true);
    btnDelete = addButton(QStringLiteral("ショートカットーキーの削除"),
                          &CShortCutSetupModel::btnDeleteClick, true);
    btnDup =
        addButton(QStringLiteral("重複先を削除して確定"), &CShortCutSetupModel::btnDupClick, true);
    btnInit =
        addButton(QStringLiteral("初期設定に戻す"), &CShortCutSetupModel::btnInitClick, false);
    btnImport =
        addButton(QStringLiteral("インポート"), &CShortCutSetupModel::btnImportClick, false);
    btnExport =
        addButton(QStringLiteral("エクスポート"), &CShortCutSetupModel::btnExportClick, false);
    ButtonOK->setDefault(false); // Enter in the list is a key to bind, not the OK button
}

void TShortCutSetupForm::layoutControls()
{
    const int w = width(), h = height();
    const int right = w - kMargin - kButtonWidth;
    // At the initial width of 650, right is 480 and the list starts at 134, which leaves 480 - 8 -
    // 134 = 338.
    const int listWidth = right - kMargin - (kMargin + kTreeWidth + 6);
    const int listLeft = kMargin + kTreeWidth + 6;
    TreeView->setGeometry(kMargin, kMargin, kTreeWidth, h - 2 * kMargin);
    // At the initial height of 353 the list is 250 high and ends at 258; the panel starts at 264,
    // a gap of 6.
    valueListEditor->setGeometry(listLeft, kMargin, listWidth, h - 3 * kMargin - kPanelHeight + 2);
    Panel1->setGeometry(listLeft, h - kMargin - kPanelHeight, listWidth, kPanelHeight);
    lblMessage->setGeometry(6, 4, listWidth - 12, kPanelHeight - 8);
    const struct
    {
        QPushButton *button;
        int y;
    } column[] = {
        {btnDecision, 8}, {btnCancel1, 36}, {btnAdd, 72},     {btnDelete, 100},
        {btnDup, 136},    {btnInit, 184},   {btnImport, 220}, {btnExport, 248},
    };
    for (const auto &c : column)
        c.button->setGeometry(right, c.y, kButtonWidth, kButtonHeight);
    // Each half is (162 - 6) / 2 = 78 wide, so the two buttons fill the column with 6 between
    // them.
    const int half = (kButtonWidth - 6) / 2;
    ButtonOK->setGeometry(right, h - kMargin - kButtonHeight, half, kButtonHeight);
    ButtonCancel->setGeometry(right + kButtonWidth - half, h - kMargin - kButtonHeight, half,
                              kButtonHeight);
}

void TShortCutSetupForm::resizeEvent(QResizeEvent *event)
{
    TDialogBaseForm::resizeEvent(event);
    // A resize that arrives before createList has run finds no controls to place.
    if (valueListEditor)
        layoutControls();
}

void TShortCutSetupForm::limitMinimumSize()
{
    // Takes the current size, so it must run after setClientSize. The button column has fixed
    // positions down to 272 while OK and Cancel hang from the bottom edge; a much lower window
    // would make them overlap.
    setMinimumSize(size());
}

void TShortCutSetupForm::selectRow(int row)
{
    // The model learns of the row through currentCellChanged, so choosing the current row again
    // does nothing.
    valueListEditor->setCurrentCell(row, 0);
}

namespace {

// Up and Down alone move between rows; they could never be bound (arrow keys are refused).
bool isRowMove(const QKeyEvent *event)
{
    // Other flags, such as the keypad's, are ignored: keypad arrows move rows too.
    const bool plain =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    return plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down);
}

} // namespace

void TShortCutSetupForm::listKeyDown(QKeyEvent *event)
{
    if (isRowMove(event)) {
        // Counts from the model's row. Up on row 0 gives -1 and is dropped, as is Down on the last
        // row.
        const int row = FModel.row() + (event->key() == Qt::Key_Up ? -1 : 1);
        if (row >= 0 && row < int(FModel.rows().size()))
            FModel.valueListEditorClick(row);
    } else {
        const Qt::KeyboardModifiers mods = event->modifiers();
        const int vk = vkFromQtKey(event->key(), mods);
        // The modifier key itself counts as held while it goes down.
        FModel.valueListEditorKeyDown(vk, mods.testFlag(Qt::ShiftModifier) || vk == VK_SHIFT,
                                      mods.testFlag(Qt::ControlModifier) || vk == VK_CONTROL,
                                      mods.testFlag(Qt::AltModifier) || vk == VK_MENU);
    }
    showModel();
}

void TShortCutSetupForm::listKeyUp(QKeyEvent *event)
{
    // Releasing a bare modifier, or a key refused for a reason other than being fixed, makes the
    // model empty the cell. The arrows that move rows enter nothing, so their release is kept from
    // it.
    if (!isRowMove(event))
        FModel.valueListEditorKeyUp();
    showModel();
}

void TShortCutSetupForm::ButtonOKClick()
{
    TDialogBaseForm::ButtonOKClick();
    // Confirms a key still pending, then replaces the table's entries with the working copy's,
    // leaving out those marked for deletion.
    FModel.btnOkClick(FTable);
}

void TShortCutSetupForm::showModel()
{
    // setRowCount and setCurrentCell can emit currentCellChanged at once; without the flag that
    // would call the model and then this method again.
    FShowing = true;
    const std::vector<SShortCutRow> &rows = FModel.rows();
    valueListEditor->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QString texts[2] = {rows[size_t(r)].name, rows[size_t(r)].keyText};
        for (int c = 0; c < 2; ++c) {
            QTableWidgetItem *item = valueListEditor->item(r, c);
            // Items are created once per cell and reused afterwards. The table owns them and
            // deletes those of rows that setRowCount removes.
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                valueListEditor->setItem(r, c, item);
            }
            item->setText(texts[c]);
        }
    }
    if (!rows.empty())
        valueListEditor->setCurrentCell(FModel.row(), 0);
    btnDecision->setEnabled(FModel.btnDecisionEnabled);
    btnCancel1->setEnabled(FModel.btnCancel1Enabled);
    btnAdd->setEnabled(FModel.btnAddEnabled);
    btnDelete->setEnabled(FModel.btnDeleteEnabled);
    btnDup->setVisible(FModel.btnDupVisible);
    // A copy, because replace changes the string in place and the model's message must stay as it
    // is.
    QString message = FModel.FMessage;
    lblMessage->setText(message.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FShowing = false;
}

int showShortCutSetupDialog(CShortCutMngr &table)
{
    // The form keeps a reference to table, which therefore has to outlive this call.
    TShortCutSetupForm form(table);
    return doShowModal(form);
}
