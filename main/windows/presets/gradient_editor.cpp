/*
 * Edits one gradient of the tool's gradient set in a modal dialog. Selecting a list entry loads
 * its packed colour slots into the stop editor; a change of a control then goes through
 * ValueChange into the stops, from there into the list's alias object and the preview, and the
 * apply button stores the alias in the set. FValueUpdate guards this circle: while it is set,
 * notifications caused by the dialog's own writes are ignored. GradEditChange brings the stop
 * controls back in line with the stops after each such step.
 */
#include "windows/presets/gradient_editor.h"

#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "ui/base/popup_menu.h"
#include "ui/colour/colour_cells.h"
#include "ui/controls/gradient_edit.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/drop_down_menu.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/path_label.h"
#include "ui/fields/trackbar.h"
#include "ui/graphics/appearance.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/preset_previews.h"
#include "windows/presets/editor_layout.h"
#include "windows/presets/preset_files.h"
#include "windows/presets/preset_kinds.h"
#include "windows/presets/value_dialogs.h"
#include "windows/shell_host.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using editor_layout::label;
using editor_layout::u8;

TNumEdit *field(QWidget *parent, TNumMngr *num, const char *format, int x, int y)
{
    return editor_layout::field(parent, num, format, x, y, 44);
}

// The alpha is dropped, so swatches and frames are painted opaque.
QColor qColorOf(TColor32 c)
{
    return QColor(c.r, c.g, c.b);
}

QColor qColorOf(const TColorPickerValue &v)
{
    return qColorOf(colorPickerValueToColor32(v, 255));
}

} // namespace

TFormGradEditor::TFormGradEditor(QWidget *owner) : TFormPresetEditor(owner)
{
    setWindowTitle(u8("グラデーションエディタ"));
    IToolForm &tool = mainForm().toolForm();
    FGradMngr = tool.gradientSet();
    // Both colours are read once here and must be in place before buildStopGroups, whose swatches
    // point at these members.
    FForeground = tool.ForegroundColor();
    FBackground = tool.BackgroundColor();
    FEditorType = geEditGrad;
    FValueUpdate = true; // the controls' first values are no edits
    buildGeneral();
    FGradEdit = new TGradientEdit(this);
    FGradEdit->SetBounds(240, 120, 352, 36);
    FGradEdit->setForeground(FForeground);
    FGradEdit->setBackground(FBackground);
    FGradEdit->OnChange = [this](QObject *s) { ValueChange(s); };
    BtnFlip = new QPushButton(u8("位置を反転(&H)"), this);
    BtnFlip->setGeometry(284, 164, 136, 20);
    connect(BtnFlip, &QPushButton::clicked, this, [this] { FGradEdit->FlipPosition(); });
    BtnSplit = new QPushButton(u8("右の区間を分割"), this);
    BtnSplit->setGeometry(420, 164, 136, 20);
    // The split menu opens on the press, as a drop-down does, and not on the completed click.
    connect(BtnSplit, &QPushButton::pressed, this, [this] { BtnSplitMouseDown(); });
    // The groups come before the actions, because buildActions connects the union buttons and
    // hangs its menus on DropPosition and DropColor, which are made here.
    buildStopGroups();
    buildActions();

    FGradList = new TGradientListView(this);
    // The list and the preview take over the rectangles of the base dialog's placeholder boxes.
    const QRect lr = BoxListView->geometry();
    FGradList->SetListType(lvListS);
    FGradList->SetSupportCommand({lvcSelect, lvcDrag, lvcDrop});
    FGradList->SetBounds(lr.x(), lr.y(), lr.width(), lr.height());
    FGradList->Attach(FGradMngr);
    FGradList->OnChange = [this](QObject *) { ListViewChange(); };
    FGradPreview = new TGradientPreview(this);
    const QRect pr = BoxPreview->geometry();
    FGradPreview->SetBounds(pr.x(), pr.y(), pr.width(), pr.height());

    connect(MenuSetRevert, &QAction::triggered, this, [this] { MenuSetLoadClick(MenuSetRevert); });
    connect(MenuSetAppend, &QAction::triggered, this, [this] { MenuSetLoadClick(MenuSetAppend); });
    connect(MenuSetOpen, &QAction::triggered, this, [this] { MenuSetLoadClick(MenuSetOpen); });
    connect(MenuSetSave, &QAction::triggered, this, [this] { MenuSetSaveClick(); });

    // The hold has to end before the selection is set again, since ListViewChange ignores
    // notifications while it lasts. GradEditChange is then called directly, so the controls get
    // their enabled states even when the list reports nothing.
    FValueUpdate = false;
    FGradList->SetSelectIndex(FGradList->SelectIndex());
    GradEditChange();
    UpdatePathLabel();
}

// The child controls outlive this body and may still signal while they are torn down. FDestroying
// makes the handlers return at once, and the list loses its callback altogether.
TFormGradEditor::~TFormGradEditor()
{
    FDestroying = true;
    if (FGradList)
        FGradList->OnChange = nullptr;
}

// The dialog's numbers share one handler, which tells them apart by comparing the sender with the
// members.
TNumMngr *TFormGradEditor::number(float lo, float hi, float value)
{
    return editor_layout::number(this, lo, hi, value, [this](QObject *s) { ValueChange(s); });
}

void TFormGradEditor::buildGeneral()
{
    GrpGeneral = new QGroupBox(u8("一般"), this);
    GrpGeneral->setGeometry(240, 8, 352, 104);
    QWidget *g = GrpGeneral;
    StaticName = label(g, "名前(&N)", 16, 22, 60);
    EdtName = new QLineEdit(g);
    EdtName->setGeometry(76, 18, 260, 20);
    EdtName->setMaxLength(100);
    StaticName->setBuddy(EdtName);
    // ValueChange has no branch for the name field; the common end of that method writes the name
    // into the alias.
    connect(EdtName, &QLineEdit::textChanged, this, [this] { ValueChange(EdtName); });
    QLabel *type = label(g, "種類(&S)", 16, 48, 60);
    CmbType = new QComboBox(g);
    CmbType->setGeometry(76, 44, 100, 22);
    // The item's index is stored as the gradient type unchanged, so the order of these entries
    // must match the type values.
    for (const char *item : {"線形", "放射形", "円形"})
        CmbType->addItem(u8(item));
    type->setBuddy(CmbType);
    connect(CmbType, &QComboBox::currentIndexChanged, this, [this] { ValueChange(CmbType); });
    auto check = [this, g](const char *text, int x, int y) {
        auto *c = new QCheckBox(u8(text), g);
        c->setGeometry(x, y, 100, 18);
        connect(c, &QCheckBox::toggled, this, [this, c] { ValueChange(c); });
        return c;
    };
    ChkAround = check("往復(&T)", 192, 46);
    ChkUnique = check("固有設定(&Q)", 264, 46);
    NumRepeat = number(1, 500, 1);
    label(g, "回数(&E)", 16, 76, 60)->setBuddy(EdtRepeat = field(g, NumRepeat, "%1.4g", 76, 72));
    label(g, "回", 124, 76, 20);
    ChkInfinity = check("無限(&I)", 192, 74);
}

// Builds the control-point group for the shown stop and the joined-point group for the second stop
// of a joined pair. The numbers hold percent, while the trackbars and the stops work from 0 to 1.
void TFormGradEditor::buildStopGroups()
{
    GroupBox3 = new QGroupBox(u8("制御点"), this);
    GroupBox3->setGeometry(240, 188, 352, 124);
    QWidget *g = GroupBox3;
    NumPosition = number(0, 100, 0);
    NumLOpaque = number(0, 100, 100);
    NumROpaque = number(0, 100, 100);

    StaticPosition = label(g, "位置(&P)", 16, 22, 60);
    EdtPosition = field(g, NumPosition, "%1.4g", 76, 18);
    StaticPosition->setBuddy(EdtPosition);
    LblPositionUnit = label(g, "%", 124, 22, 16);
    DropPosition = new TDropDownMenu(g);
    DropPosition->SetBounds(140, 24, 11, 11);
    BtnCenter = new QPushButton(u8("区間の中央に移動(&M)"), g);
    BtnCenter->setGeometry(184, 18, 152, 20);
    connect(BtnCenter, &QPushButton::clicked, this,
            [this] { FGradEdit->MoveCenter(FGradEdit->SelectIndex()); });

    auto radio = [this](QWidget *parent, const char *text, int y) {
        auto *r = new QRadioButton(u8(text), parent);
        r->setGeometry(16, y, 92, 18);
        // A switch of choice toggles two buttons, the one released and the one checked. Only the
        // checked one is reported, so a single choice makes a single edit.
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on)
                ValueChange(r);
        });
        return r;
    };
    // Makes a small colour box. With a colour it paints that member's current value at each
    // repaint; without one it gets no painter, and a picker cell is laid over it at the same
    // place.
    auto swatch = [this](QWidget *parent, int y, const TColorPickerValue *colour) {
        auto *b = new TPaintBox(parent);
        b->setGeometry(112, y, 32, 18);
        if (colour)
            b->OnPaint = [this, b, colour](QPainter &p) {
                p.fillRect(b->rect(), qColorOf(*colour));
                BoxColorPaint(*b, p);
            };
        return b;
    };
    RadLFixed = radio(g, "固定色(&F)", 46);
    RadLFore = radio(g, "前景色(&O)", 68);
    RadLBack = radio(g, "背景色(&B)", 90);
    // Radio buttons exclude one another within a parent, so this group and the joined-point group
    // choose independently. The constructor's hold keeps this first check from counting as an
    // edit.
    RadLFixed->setChecked(true);
    BoxLColor = swatch(g, 46, nullptr);
    BoxFore1 = swatch(g, 68, &FForeground);
    BoxBack1 = swatch(g, 90, &FBackground);
    FColorCellL = new TPickerColorCell(g);
    FColorCellL->SetBounds(112, 46, 32, 18);
    FColorCellL->OnChange = [this](QObject *s) { ValueChange(s); };
    StaticLOpaque = label(g, "不透明度(&T)", 160, 48, 76);
    EdtLOpaque = field(g, NumLOpaque, "%1.0f", 240, 44);
    StaticLOpaque->setBuddy(EdtLOpaque);
    LblLOpaqueUnit = label(g, "%", 288, 48, 16);
    FTrkLOpaque = new TGraphicTrackbar(g);
    FTrkLOpaque->SetBounds(160, 70, 176, 12);
    // Matches the opacity number's starting value of 100 percent.
    FTrkLOpaque->setPosition(1);
    FTrkLOpaque->OnChange = [this](QObject *s) { ValueChange(s); };
    BtnUnionL = new QPushButton(u8("左と結合(&L)"), g);
    BtnUnionL->setGeometry(160, 92, 84, 20);
    BtnUnionR = new QPushButton(u8("右と結合(&R)"), g);
    BtnUnionR->setGeometry(252, 92, 84, 20);

    GrpRColor = new QGroupBox(u8("結合点"), this);
    GrpRColor->setGeometry(240, 316, 352, 96);
    QWidget *r = GrpRColor;
    RadRFixed = radio(r, "固定色(&X)", 20);
    RadRFore = radio(r, "前景色(&G)", 42);
    RadRBack = radio(r, "背景色(&K)", 64);
    RadRFixed->setChecked(true);
    BoxRColor = swatch(r, 20, nullptr);
    BoxFore2 = swatch(r, 42, &FForeground);
    BoxBack2 = swatch(r, 64, &FBackground);
    FColorCellR = new TPickerColorCell(r);
    FColorCellR->SetBounds(112, 20, 32, 18);
    FColorCellR->OnChange = [this](QObject *s) { ValueChange(s); };
    StaticROpaque = label(r, "不透明度(&Y)", 160, 22, 76);
    EdtROpaque = field(r, NumROpaque, "%1.0f", 240, 18);
    StaticROpaque->setBuddy(EdtROpaque);
    LblROpaqueUnit = label(r, "%", 288, 22, 16);
    FTrkROpaque = new TGraphicTrackbar(r);
    FTrkROpaque->SetBounds(160, 44, 176, 12);
    FTrkROpaque->setPosition(1);
    FTrkROpaque->OnChange = [this](QObject *s) { ValueChange(s); };
    BtnDisunion = new QPushButton(u8("結合解除(&D)"), r);
    BtnDisunion->setGeometry(160, 64, 120, 20);
    DropColor = new TDropDownMenu(r);
    DropColor->SetBounds(288, 68, 11, 11);
    // The joined-point group starts disabled and comes alive only when GradEditChange finds the
    // shown stop joined to the next.
    for (QWidget *w : r->findChildren<QWidget *>())
        w->setEnabled(false);
}

void TFormGradEditor::buildActions()
{
    PopSplit = new QMenu(this);
    // Split counts 2 to 10 fill slots 0 to 8 of ActSplitN, so a count of 5 sits in slot 3;
    // ActListUpdate uses the same offset. The mnemonic is the digit itself, with 0 standing for
    // 10.
    for (int n = 2; n <= 10; ++n) {
        QAction *a = PopSplit->addAction(n < 10 ? QStringLiteral("&%1").arg(n) : u8("1&0"));
        connect(a, &QAction::triggered, this, [this, n] { ActSplitExecute(n); });
        ActSplitN[n - 2] = a;
    }
    PopSplit->addSeparator();
    ActSplit = PopSplit->addAction(u8("カスタム(&C)..."));
    connect(ActSplit, &QAction::triggered, this, [this] { ActSplitCustomExecute(); });

    ActUnionL = new QAction(u8("左と結合(&L)"), this);
    ActUnionR = new QAction(u8("右と結合(&R)"), this);
    ActDisunion = new QAction(u8("結合解除(&D)"), this);
    connect(ActUnionL, &QAction::triggered, this,
            [this] { FGradEdit->UnionLeft(FGradEdit->SelectIndex()); });
    connect(ActUnionR, &QAction::triggered, this,
            [this] { FGradEdit->UnionRight(FGradEdit->SelectIndex()); });
    connect(ActDisunion, &QAction::triggered, this, [this] { ActDisunionExecute(); });
    // The buttons run the actions' commands whatever the actions' states say; the stop editor
    // refuses what cannot be done.
    connect(BtnUnionL, &QPushButton::clicked, this,
            [this] { FGradEdit->UnionLeft(FGradEdit->SelectIndex()); });
    connect(BtnUnionR, &QPushButton::clicked, this,
            [this] { FGradEdit->UnionRight(FGradEdit->SelectIndex()); });
    connect(BtnDisunion, &QPushButton::clicked, this, [this] { ActDisunionExecute(); });

    // Creates an action for one colour command. The eight actions differ only in direction and in
    // copying or exchanging; which stops take part is worked out when the action runs, from the
    // selection of that moment.
    auto colourAction = [this](const char *text, TGradColorMove move, bool exchange) {
        auto *a = new QAction(u8(text), this);
        connect(a, &QAction::triggered, this,
                [this, move, exchange] { ActColorExecute(move, exchange); });
        return a;
    };
    ActCopyL1 = colourAction("左の色をコピー(&L)", TGradColorMove::Left1, false);
    ActCopyR1 = colourAction("右の色をコピー(&R)", TGradColorMove::Right1, false);
    ActCopyL2 = colourAction("左の色をコピー(&L)", TGradColorMove::Left2, false);
    ActCopyR2 = colourAction("右の色をコピー(&R)", TGradColorMove::Right2, false);
    ActExchangeL1 = colourAction("左の色と入れ替え(&E)", TGradColorMove::Left1, true);
    ActExchangeR1 = colourAction("右の色と入れ替え(&I)", TGradColorMove::Right1, true);
    ActExchangeL2 = colourAction("左の色と入れ替え(&E)", TGradColorMove::Left2, true);
    ActExchangeR2 = colourAction("右の色と入れ替え(&I)", TGradColorMove::Right2, true);
    // PopPosition serves the control-point group with the actions ending in 1, and PopColor serves
    // the joined-point group with those ending in 2.
    PopPosition = new QMenu(this);
    PopPosition->addAction(ActCopyL1);
    PopPosition->addAction(ActCopyR1);
    PopPosition->addSeparator();
    PopPosition->addAction(ActExchangeL1);
    PopPosition->addAction(ActExchangeR1);
    PopColor = new QMenu(this);
    PopColor->addAction(ActCopyL2);
    PopColor->addAction(ActCopyR2);
    PopColor->addSeparator();
    PopColor->addAction(ActExchangeL2);
    PopColor->addAction(ActExchangeR2);
    DropPosition->PopupMenu = PopPosition;
    DropColor->PopupMenu = PopColor;
}

void TFormGradEditor::resizeEvent(QResizeEvent *ev)
{
    TFormPresetEditor::resizeEvent(ev);
    // A resize that arrives while the constructor is still at work finds no list yet and has
    // nothing to lay out.
    if (!FGradList)
        return;
    // The list and the preview grow with the window; everything right of them keeps to its
    // right edge.
    const int dx = width() - 608, dy = height() - 448;
    FGradList->SetBounds(16, 30, std::max(210 + dx, 16), std::max(291 + dy, 16));
    FGradPreview->SetBounds(16, 328 + dy, std::max(210 + dx, 16), 84);
    FGradEdit->SetBounds(240 + dx, 120, 352, 36);
    const std::pair<QWidget *, int> right[] = {
        {GrpGeneral, 240}, {BtnFlip, 284}, {BtnSplit, 420}, {GroupBox3, 240}, {GrpRColor, 240},
    };
    // Only the horizontal place changes, so the groups keep the heights at which they were built.
    for (const auto &[w, x] : right)
        w->move(x + dx, w->y());
}

// ---- the base's slots

void TFormGradEditor::LoadListSettings()
{
    if (!gAppProfile || !FGradList)
        return;
    const int32_t t = gAppProfile->EdtGradListType;
    // The stored number is checked against the known range before the cast, and then against what
    // this list supports. If either test fails, the list keeps its present type.
    if (t >= 0 && t < kListViewTypeCount && FGradList->SupportType().contains(TListViewType(t)))
        FGradList->SetListType(TListViewType(t));
}

void TFormGradEditor::SaveListSettings()
{
    if (gAppProfile && FGradList)
        gAppProfile->EdtGradListType = FGradList->ListType();
}

TqZListView *TFormGradEditor::ListView() const
{
    return FGradList;
}

QString TFormGradEditor::Path() const
{
    return FGradMngr ? FGradMngr->LastPath() : QString();
}

void TFormGradEditor::UpdatePathLabel()
{
    LblPath->setPath(Path());
    LblPath->setModified(FGradMngr && FGradMngr->Modified());
}

// ---- showing

void TFormGradEditor::ListViewChange()
{
    // The editor's own writes into the set (attributes, apply) notify too: those must not reload
    // the stops and lose the selected stop.
    if (FDestroying || FValueUpdate || !FGradList)
        return;
    // The alias is the list's editable object: ValueChange writes into it at once, but the set's
    // item is replaced only when ButtonOKClick passes it to SetItem.
    CGradObj *alias = FGradList->AliasRef();
    BtnFlip->setEnabled(alias != nullptr);
    StaticName->setEnabled(alias != nullptr);
    EdtName->setEnabled(alias != nullptr);
    if (!alias)
        return;
    FGradPreview->SetGradient(alias, FGradList->AliasAttr());
    // Filling the controls fires their change signals. Without the hold, ValueChange would write
    // half-loaded values back into the alias and enable the apply button.
    FValueUpdate = true;
    // If no packed group can be made, the name, stops and attributes on display stay as they were.
    if (const std::unique_ptr<CColorSlotGroup> packed = alias->crsg->makePacked()) {
        EdtName->setText(packed->name);
        FGradEdit->setColorSlotGroup(*packed);
        ShowAttr(alias->attr);
        GradEditChange();
    }
    FValueUpdate = false;
    // A gradient just loaded has no edits to apply yet.
    ButtonOK->setEnabled(false);
    UpdatePathLabel();
}

// Relies on the caller's hold: each of these setters may signal, and ValueChange would read the
// remaining controls before they are filled.
void TFormGradEditor::ShowAttr(const SGradAttr &a)
{
    const SGradAttrControls c = gradControlsFromAttr(a);
    ChkUnique->setChecked(c.unique);
    CmbType->setCurrentIndex(c.type);
    ChkAround->setChecked(c.around);
    ChkInfinity->setChecked(c.infinity);
    NumRepeat->setValue(c.repeat);
}

// Rebuilds the stop controls from the stop editor's state. It only reads the stops, so it may run
// after any edit and also when no valid stop is selected, in which case the groups are disabled
// and their values left alone.
void TFormGradEditor::GradEditChange()
{
    if (FDestroying)
        return;
    // ValueChange and ListViewChange call this with the hold already set. Restoring the former
    // state, and not plain false, keeps their hold in force after the return.
    const bool held = FValueUpdate;
    FValueUpdate = true;
    const SGradStopControls c = gradStopControls(FGradEdit->stops());
    const int s = c.stop;
    for (QWidget *w : std::initializer_list<QWidget *>{StaticPosition, EdtPosition,
                                                       LblPositionUnit, BtnCenter})
        w->setEnabled(c.position);
    for (QWidget *w : std::initializer_list<QWidget *>{RadLFixed, RadLFore, RadLBack,
                                                       StaticLOpaque, EdtLOpaque, LblLOpaqueUnit})
        w->setEnabled(c.leftColor);
    FTrkLOpaque->SetEnabled(c.leftColor);
    BtnUnionL->setEnabled(c.unionLeft);
    BtnUnionR->setEnabled(c.unionRight);

    // Fills the controls of one side from stop i. An opacity of 0.85 appears as 85 in the number
    // and as 0.85 on the trackbar. Both sides use it, so they cannot drift apart in what they
    // show.
    auto showStop = [this](int i, TNumMngr *opaque, TGraphicTrackbar *track, QRadioButton *fixed,
                           QRadioButton *fore, QRadioButton *back, TPickerColorCell *cell) {
        float op = 1;
        FGradEdit->GetOpaque(op, i);
        opaque->setValue(op * 100);
        track->setPosition(op);
        // Anything but the foreground or background type checks the fixed-colour button.
        TGradientEditPosType type = gepCustom;
        FGradEdit->GetType(type, i);
        (type == gepForeground ? fore : type == gepBackground ? back : fixed)->setChecked(true);
        TColorPickerValue colour{};
        // When the stop yields no colour, the cell keeps the one it has.
        if (FGradEdit->GetColor(colour, i))
            cell->setSelectColor(colour);
    };
    if (c.valid) {
        float pos = 0, lo = 0, hi = 0;
        FGradEdit->GetPosition(pos, s);
        // Without a range to move in, both limits collapse onto the present position and the
        // number cannot leave it.
        if (!FGradEdit->GetRange(lo, hi, s))
            lo = hi = pos;
        // A stop at 0.5 that may move between 0.25 and 0.75 shows 50 with limits 25 and 75. The
        // limits travel with the value because they differ from stop to stop.
        NumPosition->SetValues(nullptr, pos * 100, lo * 100, hi * 100);
        showStop(s, NumLOpaque, FTrkLOpaque, RadLFixed, RadLFore, RadLBack, FColorCellL);
    }
    FColorCellL->SetEnabled(c.leftCell);

    for (QWidget *w : std::initializer_list<QWidget *>{RadRFixed, RadRFore, RadRBack,
                                                       StaticROpaque, EdtROpaque, LblROpaqueUnit,
                                                       BtnDisunion})
        w->setEnabled(c.joinedGroup);
    FTrkROpaque->SetEnabled(c.joinedGroup);
    DropColor->SetEnabled(c.joinedGroup);
    // The second stop of a pair directly follows the shown one. Unless there is a pair, the
    // right-hand controls keep their old values and are merely disabled.
    if (c.joined)
        showStop(s + 1, NumROpaque, FTrkROpaque, RadRFixed, RadRFore, RadRBack, FColorCellR);
    FColorCellR->SetEnabled(c.rightCell);
    ActListUpdate();
    FValueUpdate = held;
}

// Sets the actions' enabled states from the selected stop. GradEditChange calls it after a change,
// and BtnSplitMouseDown again just before the split menu opens.
void TFormGradEditor::ActListUpdate()
{
    const TGradientEdit &e = *FGradEdit;
    const int sel = e.SelectIndex();
    for (int n = 2; n <= 10; ++n)
        ActSplitN[n - 2]->setEnabled(e.CanSplit(sel, n));
    // A custom split needs room for at least the smallest count, 2.
    ActSplit->setEnabled(e.CanSplit(sel, 2));
    ActUnionL->setEnabled(e.CanUnionLeft(sel));
    ActUnionR->setEnabled(e.CanUnionRight(sel));
    ActDisunion->setEnabled(e.GetUnion(sel) != geuNone);
    // With stop 0 selected there is no stop before it, so the commands that take a colour from the
    // left are disabled; the last stop likewise loses those from the right.
    const bool before = e.IsValidIndex(sel) && e.IsValidIndex(sel - 1);
    const bool after = e.IsValidIndex(sel) && e.IsValidIndex(sel + 1);
    ActCopyL1->setEnabled(before);
    ActCopyL2->setEnabled(before);
    ActExchangeL1->setEnabled(before);
    ActCopyR1->setEnabled(after);
    ActCopyR2->setEnabled(after);
    ActExchangeR1->setEnabled(after);
    // These two stay enabled because their menu hangs on DropColor, which is itself enabled only
    // for a joined pair.
    ActExchangeL2->setEnabled(true);
    ActExchangeR2->setEnabled(true);
}

// ---- editing

void TFormGradEditor::SetStopType(TGradientEditPosType type, int index, bool right)
{
    // Changes a stop's type and keeps the matching colour cell in step. The cell is usable only
    // for a custom colour, and returning to that type puts the cell's remembered colour back into
    // the stop.
    TPickerColorCell *cell = right ? FColorCellR : FColorCellL;
    cell->SetEnabled(type == gepCustom);
    FGradEdit->SetType(type, index);
    if (type == gepCustom)
        FGradEdit->SetColor(cell->SelectColor(), index);
}

// Receives the changes of the controls and of the stop editor. One branch per kind of sender
// writes the value into the stops or attributes; then the shared end refreshes the controls,
// enables apply and copies the result into the alias. Senders without a branch, such as the name
// field and the stop editor, need only that shared end.
void TFormGradEditor::ValueChange(QObject *Sender)
{
    if (FValueUpdate || FDestroying || !FGradEdit)
        return;
    // The branches below set other controls, for example the trackbar from the number. The hold
    // stops those from coming back here as new edits.
    FValueUpdate = true;
    const int sel = FGradEdit->SelectIndex();
    bool enableApply = true;
    if (Sender == NumPosition) {
        // The field shows percent and the stops take 0 to 1, so 25 becomes 0.25.
        FGradEdit->SetPosition(NumPosition->Value() / 100, sel);
    } else if (Sender == FColorCellL || Sender == FColorCellR) {
        const auto *cell = static_cast<TPickerColorCell *>(Sender);
        // Controls of the first group write to the selected stop, those of the joined-point group
        // to the one after it; the other branches follow the same rule.
        FGradEdit->SetColor(cell->SelectColor(), Sender == FColorCellL ? sel : sel + 1);
    } else if (Sender == RadLFixed || Sender == RadRFixed) {
        SetStopType(gepCustom, Sender == RadLFixed ? sel : sel + 1, Sender == RadRFixed);
    } else if (Sender == RadLFore || Sender == RadRFore) {
        SetStopType(gepForeground, Sender == RadLFore ? sel : sel + 1, Sender == RadRFore);
    } else if (Sender == RadLBack || Sender == RadRBack) {
        SetStopType(gepBackground, Sender == RadLBack ? sel : sel + 1, Sender == RadRBack);
    } else if (Sender == NumLOpaque || Sender == NumROpaque) {
        // The number and its trackbar mirror each other through their positions, whichever of them
        // was moved. The stop gets the percent divided by 100, so 85 is stored as 0.85.
        auto *num = static_cast<TNumMngr *>(Sender);
        (Sender == NumLOpaque ? FTrkLOpaque : FTrkROpaque)->setPosition(num->Position());
        FGradEdit->SetOpaque(num->Value() / 100, Sender == NumLOpaque ? sel : sel + 1);
    } else if (Sender == FTrkLOpaque || Sender == FTrkROpaque) {
        auto *track = static_cast<TGraphicTrackbar *>(Sender);
        (Sender == FTrkLOpaque ? NumLOpaque : NumROpaque)->setPosition(track->Position());
        FGradEdit->SetOpaque(track->Position(), Sender == FTrkLOpaque ? sel : sel + 1);
    } else if (Sender == CmbType || Sender == ChkAround || Sender == NumRepeat ||
               Sender == ChkInfinity || Sender == ChkUnique) {
        // The five attribute controls are read together whichever one changed, since the attribute
        // is written as a whole.
        SGradAttrControls c;
        c.unique = ChkUnique->isChecked();
        c.type = CmbType->currentIndex();
        c.around = ChkAround->isChecked();
        c.infinity = ChkInfinity->isChecked();
        c.repeat = NumRepeat->Value();
        const SGradAttr a = gradAttrFromControls(c);
        // Without an attribute of its own the gradient follows the set's common attribute, which
        // the list writes at once: nothing is left for apply to keep.
        FGradList->SetAliasAttr(a);
        // Changing the type while the own-attribute box is off leaves the apply button as it was.
        // Switching that box itself, on or off, enables it, because the choice belongs to this
        // gradient.
        enableApply = a.enbAttr || Sender == ChkUnique;
    }

    // Moving or retyping a stop changes limits and enabled states, so the controls are refreshed
    // before the result is copied out.
    GradEditChange();
    if (enableApply)
        ButtonOK->setEnabled(true);
    // The alias takes over the name and stops after each edit, so the preview shows the gradient
    // as it stands and ButtonOKClick finds the alias complete.
    if (CGradObj *alias = FGradList->AliasRef()) {
        alias->crsg->setName(EdtName->text());
        FGradEdit->GetColorSlotGroup(*alias->crsg);
        FGradPreview->SetGradient(alias, FGradList->AliasAttr());
    }
    FValueUpdate = false;
}

void TFormGradEditor::ActSplitExecute(int count)
{
    FGradEdit->Split(FGradEdit->SelectIndex(), count);
}

void TFormGradEditor::ActSplitCustomExecute()
{
    const int sel = FGradEdit->SelectIndex();
    // The count is asked for only when a split into two would be possible.
    if (!FGradEdit->CanSplit(sel, 2))
        return;
    int count = 2;
    // The dialog is given the number of free places: with a capacity of 20 and 5 stops in use,
    // that is 15. Nothing is split when it is cancelled.
    if (askSplitCount(count, FGradEdit->Capacity() - FGradEdit->Count(), this))
        FGradEdit->Split(sel, count);
}

void TFormGradEditor::ActColorExecute(TGradColorMove move, bool exchange)
{
    const int sel = FGradEdit->SelectIndex();
    // The union state decides both ends of the move. At the first or last stop the source may lie
    // outside the stops, and the stop editor then refuses it.
    const SGradColorMove m = gradColorMove(move, sel, FGradEdit->GetUnion(sel));
    if (exchange)
        FGradEdit->ExchangeColor(m.dst, m.src);
    else
        FGradEdit->CopyColor(m.dst, m.src);
}

void TFormGradEditor::ActDisunionExecute()
{
    const int sel = FGradEdit->SelectIndex();
    // Returning here keeps the selection from moving when there is no pair to part.
    if (FGradEdit->GetUnion(sel) == geuNone)
        return;
    FGradEdit->DisUnion(sel);
    // Parting the pair leaves two single stops, and the selection moves on to the following one.
    FGradEdit->setSelectIndex(sel + 1);
}

void TFormGradEditor::BtnSplitMouseDown()
{
    if (!BtnSplit->isEnabled())
        return;
    // The actions are brought up to date first, so the menu offers only counts the selected stop
    // can be split into.
    ActListUpdate();
    execPopupMenu(*PopSplit, BtnSplit->mapToGlobal(BtnSplit->rect().bottomLeft()));
    // The open menu can take the mouse release that would normally raise the button, so it is
    // raised here.
    BtnSplit->setDown(false);
}

void TFormGradEditor::BoxColorPaint(TPaintBox &box, QPainter &p)
{
    const QRect r = box.rect();
    p.setPen(qColorOf(clGrayText32()));
    // A one-pixel pen covers one pixel more than the rectangle's width and height, hence the -1: a
    // box 32 wide gets a frame over columns 0 to 31, and the inner frame covers 1 to 30.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(qColorOf(clBtnFace32()));
    p.drawRect(r.adjusted(1, 1, -2, -2));
}

// ---- apply and the set menu

void TFormGradEditor::ButtonOKClick()
{
    // Stores the alias over the selected item of the set. The base handler runs first, and an
    // index that is no longer valid skips the store.
    if (FDestroying || !FGradList)
        return;
    TFormPresetEditor::ButtonOKClick();
    const CGradObj *alias = FGradList->AliasRef();
    const int index = FGradList->SelectIndex();
    if (alias && FGradList->IsValidIndex(index)) {
        FValueUpdate = true; // the list's notification must not reload what was just written
        FGradList->SetItem(index, *alias);
        FValueUpdate = false;
        FGradList->UpdateDisplayPosition(true);
    }
    ButtonOK->setEnabled(false);
    // The mark is set before UpdatePathLabel, which reads it to show the set as modified.
    if (FGradMngr)
        FGradMngr->setModified(true);
    UpdatePathLabel();
}

void TFormGradEditor::MenuSetLoadClick(QAction *entry)
{
    if (FDestroying || !FGradMngr)
        return;
    // The three load entries share this handler; the entry clicked decides how the file's
    // gradients are brought into the set.
    const TSetMenuLoad how = setMenuLoadOf(entry);
    loadPresetSetFromMenu(TPresetKind::Gradient, FGradMngr, FGradList, how);
    // Refreshed whatever the outcome of loading, as the label only reads the set's present path
    // and state.
    UpdatePathLabel();
}

void TFormGradEditor::MenuSetSaveClick()
{
    if (FDestroying || !FGradMngr)
        return;
    savePresetSet(TPresetKind::Gradient, FGradMngr);
    UpdatePathLabel();
}

// ---- open procedures

bool showGradientEditor()
{
    // Checked before the dialog is built, since the constructor attaches its list to this set.
    if (!mainForm().toolForm().gradientSet())
        return false;
    TFormGradEditor dialog;
    return dialog.ShowModal() == 1;
}

bool duplicateAndEditGradient(TGradientListView &AView)
{
    if (!mainForm().toolForm().gradientSet())
        return false;
    // The copy goes to the position after the last item. The editor opens whether or not the copy
    // succeeded, and the result tells only about the copy, not about how the dialog was closed.
    const bool duplicated = AView.DuplicateItem(AView.ItemCount(), AView.SelectIndex(), true);
    showGradientEditor();
    return duplicated;
}
