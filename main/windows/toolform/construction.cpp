// The tool window's construction: its buttons, preset sets, views and option controls.
#include "windows/toolform/tool_form.h"
#include "ui/fields/edit_boxes.h"

#include "core/profile/app_profile.h"
#include "paint/brush/paint_param.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/presets/pen_slots.h"
#include "paint/stroke/stroke.h"
#include "paint/tone/tone_manager.h"
#include "ui/colour/colour_cells.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/controls/pressure_gamma.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/preset_previews.h"
#include "ui/lists/tone_list_view.h"
#include "ui/base/popup_menu.h"
#include "windows/dock/dock_view.h"
#include "windows/presets/preset_popup.h"
#include "windows/toolform/layer_view_model.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

using G = TqZGlyphType;

// The controls on the client are placed by fixed coordinates that have to fit in here: the tone
// swatch, for one, ends at 55 by 328.
constexpr int kClientWidth = 56;
constexpr int kClientHeight = 330;

// Takes the four edges, not a width and height: 3, 236, 40, 252 makes a control 37 wide and 16
// high. A TGraphicControl is sized through its own SetBounds, other widgets through setGeometry.
void place(QWidget *w, int l, int t, int r, int b)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(l, t, r - l, b - t);
    else
        w->setGeometry(l, t, r - l, b - t);
}

QLabel *makeText(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    return l;
}

} // namespace

// The order of the create calls matters. createToolButtons makes NumToolDens, which the option
// controls share. createManagers has to fill the sets before the lists attach to them. The option
// controls, transform fields and lists use the views as their parents, so these must exist before
// them.
TToolForm::TToolForm(QWidget &owner, TDockFloatManager &palettes)
    : TDockFloatForm(&owner), FPalMngr(palettes)
{
    setWindowTitle(QStringLiteral("ツール"));
    // Its client holds the tool buttons: a palette view dropped here floats in a window of its own.
    setDockSite(false);
    // The frame is added on top so that the client area itself comes out at 56 by 330.
    resize(kClientWidth + FrameSize().width(), kClientHeight + FrameSize().height());
    createToolButtons();
    createManagers();
    createViews();
    createOptionControls();
    createTransformFields();
    createOtherLists();
    createPresetMenus();
    createNavigatorViews();
    createInfoColourViews();
    // ---- layer and mask views, event play
    createLayerMaskViews();
    createEventPlayControls();
    finishDockViews();
    FState.FToolSubMode = TToolSubKind::tskDrawLocus;
    // The palettes show a replay until the replay display is left the first time.
    FIsPlay = true;
}

// Takes the window apart by hand because of the order C++ and Qt follow: members such as the
// preset sets are destroyed after this body, and remaining child widgets later still, in the base
// class. Without the Detach calls the lists would for a while point to sets that are gone.
TToolForm::~TToolForm()
{
    IMainForm &main = mainForm();
    // The registration is withdrawn only if it names this form, so destroying another instance
    // leaves the registered one in place.
    if (&main.toolForm() == this)
        headlessMainForm().setToolForm(nullptr, nullptr);
    if (FPopPenNib)
        delete FPopPenNib.data();
    // The lists forget their sets before the sets go.
    if (FDrpPenMtd)
        FDrpPenMtd->Detach();
    if (FLstPenMtd)
        FLstPenMtd->Detach();
    if (FLstPenNib)
        FLstPenNib->Detach();
    if (FChkGrad)
        FChkGrad->Detach();
    if (FDrpGrad)
        FDrpGrad->Detach();
    if (FChkTone)
        FChkTone->Detach();
    // ---- layer and mask views
    if (FWindow)
        cancelLayerDensityEdit();
    if (FLstLyr)
        FLstLyr->Detach();
    if (FLstMask)
        FLstMask->Detach();
    // Deleted here, while the form's members still exist. The controls inside the views have
    // callbacks that capture this form, and left to the base class they would be destroyed after
    // those members.
    for (auto &v : FViews)
        delete v.data();
}

// The limits go in before the value, so the default is set against its own range. No handler is
// connected until the caller assigns OnChange, so building a number does not start a brush update.
// The form is the parent of the model.
TNumMngr *TToolForm::makeNum(float min, float max, float def, float amount)
{
    auto *m = new TNumMngr(this);
    m->beginLoading();
    m->setValueMin(min);
    m->setValueMax(max);
    m->setValueDefault(def);
    m->setValue(def);
    m->endLoading();
    m->Amount = amount;
    return m;
}

// The field only shows the model and does not own it, so several fields can share one: EdtToolDens
// and EdtOptDens both show NumToolDens.
TNumLabelEditPopup *TToolForm::makeField(QWidget *parent, TNumMngr *model, const QString &hint,
                                         const QString &format)
{
    auto *f = new TNumLabelEditPopup(parent);
    f->setFormatString(format);
    f->setAssociate(model);
    f->setHint(hint);
    return f;
}

// The label does not know its number. Its four handlers pass the label itself as sender, and
// GetNumMngr finds the field for it, so a label missing there can be dragged without effect.
TqZGlyphLabel *TToolForm::makeLabel(QWidget *parent, TqZGlyphType glyph, const QString &hint)
{
    auto *l = new TqZGlyphLabel(parent);
    l->setGlyphType(glyph);
    l->setHint(hint);
    l->OnBeginDrag = [this](QObject *s, float &p) { LblBeginDrag(s, p); };
    l->OnDrag = [this](QObject *s, float p) { LblDrag(s, p); };
    l->OnEndDrag = [this](QObject *s, float p) { LblEndDrag(s, p); };
    l->OnDblClick = [this](QObject *s) { LblDblClick(s); };
    return l;
}

// The group and allowAllUp together decide the behaviour. The line, radial and circular buttons
// share group 320 with allowAllUp false, so one of them stays down. A button alone in its group
// with allowAllUp true, such as the one in group 322, is a plain on and off switch.
TqZGlyphButton *TToolForm::makeToggle(QWidget *parent, TqZGlyphType glyph, int group,
                                      bool allowAllUp, const QString &hint)
{
    auto *b = new TqZGlyphButton(parent);
    b->setGlyphType(glyph);
    b->setGroupIndex(group);
    b->setAllowAllUp(allowAllUp);
    b->setHint(hint);
    return b;
}

// Builds the buttons and their menus from the rows of toolButtonRows and files them under their
// tool kind. BtnClick finds a kind by its position in FToolButtons, so that array and the enum
// have to agree. The colour cell and the opacity field on the client are made here too.
void TToolForm::createToolButtons()
{
    QWidget *client = Client();
    for (const SToolButtonRow &row : toolButtonRows())
    {
        auto *b = new TqZGlyphButton(client);
        b->setGlyphType(row.glyph);
        b->setHint(QString::fromUtf8(row.hint));
        // The tool buttons share one group that may not be all up, so pressing one releases the
        // others and one tool stays pressed.
        b->setGroupIndex(1);
        b->setAllowAllUp(false);
        if (!row.menu.empty())
        {
            auto *menu = new QMenu(this);
            for (const SToolMenuItem &item : row.menu)
            {
                if (isMenuSeparator(item))
                {
                    menu->addSeparator();
                    continue;
                }
                QAction *a = menu->addAction(QString::fromUtf8(item.caption));
                a->setCheckable(true);
                // The detail travels in the item's data: MenuClick reads it to switch the tool,
                // and MenuPopup reads it to set the check mark.
                a->setData(int(item.detail));
                // The action is captured by value as a pointer, since the loop variable is gone
                // when the item is clicked. The form as context ends the connection with it.
                connect(a, &QAction::triggered, this, [this, a] { MenuClick(a); });
            }
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { MenuPopup(menu); });
            if (row.leftButtonMenu)
                trackWithLeftButtonOnly(*menu);
            FToolMenus[size_t(row.kind)] = menu;
            // A button with a menu gets the drop type and the menu together. A row without menu
            // items keeps both at their defaults and has no entry made in FToolMenus.
            b->setPickerType(ipIconDrop);
            b->PopupMenu = menu;
        }
        place(b, row.bounds.x0, row.bounds.y0, row.bounds.x1, row.bounds.y1);
        b->OnDown = [this](QObject *s) { BtnClick(s); };
        if (row.kind == TToolKind::tkGrabber || row.kind == TToolKind::tkZoom)
            b->OnDblClick = [this](QObject *s) { BtnDblClick(s); };
        FToolButtons[size_t(row.kind)] = b;
    }
    {
        // The pencil starts down; no switch may run from it yet.
        CPaletteGuard g(FState.FPalStat, TPaletteState::psToolModeUpdate);
        // OnDown is already connected, so this press can reach BtnClick. With the flag set it
        // returns at once. A switch here would come before the stroke, the preset sets and the
        // option controls are made.
        FToolButtons[size_t(TToolKind::tkPencil)]->setDown(true);
    }
    UpdateToolMenuHints();

    FToolCell = new TTwinColorCell(client);
    place(FToolCell, 9, 190, 49, 230);
    // Opacity is kept in percent and starts at 1, so the fraction made from it by dividing by 100
    // does not go below 0.01.
    NumToolDens = makeNum(1, 100, 100);
    NumToolDens->OnChange = [this](QObject *s) { PaintParamChange(s); };
    EdtToolDens = makeField(client, NumToolDens, QStringLiteral("不透明度|不透明度の変更"));
    place(EdtToolDens, 3, 236, 40, 252);
    place(makeText(client, QStringLiteral("%")), 41, 238, 56, 252);
}

// Each set is created before its load call, which has to have something to fill. The lists receive
// bare pointers to these objects later on, so replacing one of them afterwards means attaching its
// lists again.
void TToolForm::createManagers()
{
    FStroke = std::make_unique<TStroke>(2);
    FPlayParam = std::make_unique<TPaintParam>(TPaintMode::pmPencil5);
    FPenMtdMngr = std::make_unique<CPenMethodMngr>();
    LoadDefaultPMT(true);
    FFormarPens = std::make_unique<SFormarPens>();
    LoadPenParamQZ2();
    FPenNibMngr = std::make_unique<CPenShapeMngr>();
    LoadDefaultPSH(true);
    FPenNibObj = std::make_unique<CPenShapeObj>();
    FSwatchMngr = std::make_unique<TSwatchMngr>();
    LoadDefaultQPL(true);
    FGradMngr = std::make_unique<CGradMngr>();
    LoadDefaultQGS(true);
    FToneMngr = std::make_unique<CToneMngr>();
    LoadDefaultQTS(true);
}

// Makes the controls of the option view together with the number models they show. Most of them
// are created without a position here; the fields of FQZ5OptionView are placed at once. The models
// are made before the fields because makeField needs one to associate.
void TToolForm::createOptionControls()
{
    QWidget *client = Client();
    QWidget *ov = FOptionView;
    const TListViewCommandTypes selectEdit{lvcSelect, lvcEditDialog};

    // The gradient and tone swatches sit on the client beside the tool buttons, not in the option
    // view, so they do not depend on which option fields are shown.
    FChkGrad = new TGradientListView(client);
    FChkGrad->SetListType(lvCheckDrop);
    FChkGrad->SetSupportCommand(selectEdit);
    place(FChkGrad, 1, 260, 55, 292);
    FChkTone = new TToneListView(client);
    FChkTone->SetListType(lvCheckDrop);
    FChkTone->SetSupportCommand(selectEdit);
    place(FChkTone, 1, 296, 55, 328);
    // The check box in each swatch is the fill's only switch: its hint says so.
    FChkGrad->setHint(QStringLiteral("グラデーション|チェック: グラデーションで塗る, "
                                     "クリック: グラデーションを選ぶ"));
    FChkTone->setHint(QStringLiteral("スクリーントーン|チェック: スクリーントーンで塗る, "
                                     "クリック: スクリーントーンを選ぶ"));
    // Attached before the handlers are assigned below, so filling the lists does not run
    // GradientChange or ToneChange in the middle of construction.
    FChkGrad->Attach(FGradMngr.get());
    FChkTone->Attach(FToneMngr.get());
    // One handler serves both events, so picking another gradient and changing the set itself lead
    // to the same update.
    FChkGrad->OnChange = FChkGrad->OnChangeManager = [this](QObject *s) { GradientChange(s); };
    FChkTone->OnChange = FChkTone->OnChangeManager = [this](QObject *s) { ToneChange(s); };

    FDrpPenMtd = new TPenMethodListView(ov);
    FDrpPenMtd->SetListType(lvDropMulti);
    FDrpPenMtd->SetSupportCommand(selectEdit);
    // The list borrows the method set, the stroke and the former pens, and the form owns all
    // three. They have to outlive the list's attachment, which the destructor ends with Detach.
    FDrpPenMtd->Attach(FPenMtdMngr.get(), FStroke.get(), &FFormarPens->pens);
    FDrpPenMtd->OnChange = FDrpPenMtd->OnChangeManager = [this](QObject *s) {
        PaintParamChange(s);
    };
    FDrpPenMtd->OnChangePaintMode = [this](QObject *s) { FDrpPenMtdChangePaintMode(s); };

    FAspRot = new TAspectRotation(ov);
    FAspRot->OnChange = [this](QObject *s) { PaintParamChange(s); };
    FAspRot->OnDrawPreview = [this](QObject *s) { FAspRotDrawPreview(s); };
    FAspRot->OnShowPopupForm = [this](QObject *s, int x, int y) { FAspRotShowPopup(s, x, y); };
    FDrpSubMode = new TSubPaintDropDown(ov);
    FDrpSubMode->setHint(QStringLiteral("描画方法|クリック: 描画方法の設定メニューを開く"));
    FDrpSubMode->OnChange = [this](QObject *s) { FDrpSubModeChange(s); };
    FDrpAirMap = new TAirMapDropDown(ov);
    FDrpAirMap->setHint(QStringLiteral("濃度分布範囲|クリック: 濃度分布範囲の設定ウィンドウを開く"));
    FDrpAirMap->OnChange = [this](QObject *s) { PaintParamChange(s); };
    FPrsGam = new TPressureGamma(ov);
    FPrsGam->OnChange = [this](QObject *s) { PaintParamChange(s); };

    // Shared by the number models and pressure buttons below, so a change in any of them goes
    // through PaintParamChange with the changed object as sender.
    auto paramChange = [this](QObject *s) { PaintParamChange(s); };
    NumBrushSpace = makeNum(1, 200, 10);
    NumBrushSpace->OnChange = paramChange;
    for (size_t i = 0; i < 3; ++i)
    {
        NumBrushEfct[i] = makeNum(0, 100, 0);
        NumBrushEfct[i]->OnChange = paramChange;
    }
    NumBrushPresG = makeNum(0.05f, 6, 1, 0.05f);
    NumNibRadius = makeNum(0.1f, 500, 1, 0.1f);
    // makeNum has no argument for the centre value, so the loading bracket is opened a second time
    // to set it.
    NumNibRadius->beginLoading();
    NumNibRadius->setValueCenter(50);
    NumNibRadius->endLoading();
    NumNibRadius->OnChange = paramChange;
    // Holds the nib image's scale in percent: 100 stands for a scale of 1, as SelectNibRadius
    // converts it.
    NumNibShpScl = makeNum(1, 500, 100);
    NumNibShpScl->OnChange = paramChange;
    NumNibMinRad = makeNum(0, 100, 0);
    NumNibMinRad->OnChange = paramChange;
    NumSmoothLevel = makeNum(0, 24, 0);
    NumSmoothLevel->OnChange = paramChange;
    NumSeedRange = makeNum(0, 255, 50);
    // The fill tolerance and the gradient repeat below have handlers of their own and do not pass
    // through the brush handler.
    NumSeedRange->OnChange = [this](QObject *s) { SeedParamChange(s); };
    NumGradRep = makeNum(1, 500, 1);
    NumGradRep->OnChange = [this](QObject *s) { GradAttrChange(s); };
    // The display scale, display rotation and layer opacity get no handler or field here.
    // GetNumMngr hands out these models for the drag labels of the same views.
    NumDispScale = makeNum(1, 3200, 100);
    NumDispRot = makeNum(-180, 180, 0);
    NumLyrDens = makeNum(0, 100, 100);

    FLblOptDens = makeLabel(ov, G::qgDensity, QStringLiteral("不透明度|不透明度の変更"));
    // The second field on NumToolDens: an opacity typed here or on the client is the same number,
    // and its handler runs once from the model.
    EdtOptDens = makeField(ov, NumToolDens, QStringLiteral("不透明度|不透明度の変更"));
    FLblDensUnit = makeText(ov, QStringLiteral("%"));
    FLblBrushSpace = makeLabel(ov, G::qgBrushSpace, QStringLiteral("間隔|ブラシ間隔の変更"));
    EdtBrushSpace = makeField(ov, NumBrushSpace, QStringLiteral("間隔|ブラシ間隔の変更"));
    // Label, field and model of an effect share one index. GetNumMngr relies on this when it looks
    // for a dragged label, so the three arrays must be filled alike. The hints start out empty.
    for (size_t i = 0; i < 3; ++i)
    {
        FLblBrushEfct[i] = makeLabel(ov, G::qgPencil4, QString());
        EdtBrushEfct[i] = makeField(ov, NumBrushEfct[i], QString());
    }
    FLblNibRadius = makeLabel(ov, G::qgNibRadius, QStringLiteral("半径|ブラシ半径の変更"));
    EdtNibRadius = makeField(ov, NumNibRadius, QStringLiteral("半径|ブラシ半径の変更"),
                             QStringLiteral("%1.1f"));
    // These filters are the same ones the nib size steps and the label drag use, so the radius
    // moves along one curve whichever way it is changed.
    EdtNibRadius->OnInFilter = [this](QObject *s, float &p) { EdtNibRadiusInFilter(s, p); };
    EdtNibRadius->OnOutFilter = [this](QObject *s, float &p) { EdtNibRadiusOutFilter(s, p); };
    // There is no label of its own for the scale. It shares FLblNibRadius with the radius, and
    // usesShapeImage decides which of the two fields that label moves.
    EdtNibShpScl = makeField(ov, NumNibShpScl, QStringLiteral("倍率|ブラシ倍率の変更"));
    EdtNibShpScl->OnInFilter = [this](QObject *s, float &p) { EdtNibShpSclInFilter(s, p); };
    EdtNibShpScl->OnOutFilter = [this](QObject *s, float &p) { EdtNibShpSclOutFilter(s, p); };
    FLblRadiusUnit = makeText(ov, QStringLiteral("px"));
    FLblNibMinRad = makeLabel(ov, G::qgNibMinRadius, QStringLiteral("最小半径|最小半径の変更"));
    EdtNibMinRad = makeField(ov, NumNibMinRad, QStringLiteral("最小半径|最小半径の変更"));

    FBtnPresDens = makeToggle(ov, G::qgPrsDensity, 300, true,
                              QStringLiteral("筆圧濃度|オン: 筆圧による濃度変更を有効, オフ: "
                                             "筆圧による濃度変更を無効"));
    FBtnPresSize = makeToggle(ov, G::qgPrsRadius, 310, true,
                              QStringLiteral("筆圧サイズ|オン: 筆圧によるブラシ半径の変更を有効, "
                                             "オフ: 筆圧によるブラシ半径の変更を無効"));
    FBtnToolAA = makeToggle(ov, G::qgAntiAlias, 312, true,
                            QStringLiteral("アンチエイリアス|オン: アンチエイリアス有効, "
                                           "オフ:アンチエイリアス無効"));
    FBtnPresDens->OnDown = FBtnPresSize->OnDown = paramChange;
    // Antialiasing has its own handler, unlike the two pressure buttons beside it, so it must not
    // be folded into the shared one.
    FBtnToolAA->OnDown = [this](QObject *s) { ToolAntiAliasChange(s); };
    FBtnUseGrad = makeToggle(ov, G::qgGradNone, 0, false,
                             QStringLiteral("グラデーション|再生中のブラシのグラデーション使用"));
    FBtnUseTone = makeToggle(ov, G::qgToneNone, 0, false,
                             QStringLiteral("スクリーントーン|再生中のブラシのスクリーントーン使用"));
    FBtnUseGrad->setPickerType(ipIconDrop);
    FBtnUseTone->setPickerType(ipIconDrop);

    FDrpGrad = new TGradientListView(ov);
    FDrpGrad->SetListType(lvDropMulti);
    FDrpGrad->SetSupportCommand(selectEdit);
    // The same set is attached to the swatch on the client, and both lists report to
    // GradientChange, which can tell them apart by the sender.
    FDrpGrad->Attach(FGradMngr.get());
    FDrpGrad->OnChange = FDrpGrad->OnChangeManager = [this](QObject *s) { GradientChange(s); };
    FPrevGrad = new TGradientPreview(ov);
    FLblGradRep = makeLabel(ov, G::qgGradRepeat, QStringLiteral("繰り返し回数|繰り返し回数の変更"));
    EdtGradRep = makeField(ov, NumGradRep, QStringLiteral("繰り返し回数|繰り返し回数の変更"));
    // The six gradient buttons and the repeat count all end in GradAttrChange.
    auto gradAttr = [this](QObject *s) { GradAttrChange(s); };
    // The group numbers carry the rule: line, radial and circular exclude one another in 320,
    // while infinite, return and remind have a group each and switch independently.
    FBtnGradInf = makeToggle(ov, G::qgGradInfinity, 322, true, QStringLiteral("無限繰り返し"));
    FBtnGradLine = makeToggle(ov, G::qgGradLinear, 320, false, QStringLiteral("線形"));
    FBtnGradRad = makeToggle(ov, G::qgGradRadial, 320, false, QStringLiteral("放射"));
    FBtnGradCir = makeToggle(ov, G::qgGradCircular, 320, false, QStringLiteral("円形"));
    FBtnGradRet = makeToggle(ov, G::qgGradReturn, 321, true, QStringLiteral("折り返し"));
    FBtnGradRemind = makeToggle(ov, G::qgGradRemind, 323, true, QStringLiteral("個別設定"));
    for (TqZGlyphButton *b :
         {FBtnGradInf, FBtnGradLine, FBtnGradRad, FBtnGradCir, FBtnGradRet, FBtnGradRemind})
        b->OnDown = gradAttr;

    FBtnToolSave = makeToggle(ov, G::qgSave, 0, false, QStringLiteral("保存|ブラシの設定を保存"));
    FBtnToolSave->OnClick = [this](QObject *s) { OptionSave(s); };
    FBtnToolNew = makeToggle(ov, G::qgCreate, 0, false, QStringLiteral("新規|新規作成"));
    FBtnToolDel = makeToggle(ov, G::qgDelete, 0, false, QStringLiteral("削除|削除"));
    EdtToolName = new TLabelEdit(ov);
    EdtToolName->OnChange = [this](QObject *s) { ToolNameChange(s); };

    FLblSeedRange = makeText(ov, QStringLiteral("色差の許容誤差"));
    EdtSeedRange = makeField(ov, NumSeedRange, QStringLiteral("色差の許容誤差|色差の許容誤差を設定"));
    ChkSeedUseAll = new QCheckBox(QStringLiteral("表示画像"), ov);
    // Qt emits clicked for the user's action and not for setChecked, so code can update this box
    // and the ones below without starting their handlers.
    connect(ChkSeedUseAll, &QCheckBox::clicked, this, [this] { SeedParamChange(ChkSeedUseAll); });
    CheckAspectRock = new QCheckBox(QStringLiteral("縦横比固定"), ov);
    connect(CheckAspectRock, &QCheckBox::clicked, this, [this] { CheckAspectRockClick(); });
    CheckCenter = new QCheckBox(QStringLiteral("中央から作成"), ov);
    connect(CheckCenter, &QCheckBox::clicked, this, [this] { CheckCenterClick(); });
    BtnMoveOK = new QPushButton(QStringLiteral("カーソルキー移動モードを終了"), ov);
    // Starts disabled and is switched through enableMoveOK.
    BtnMoveOK->setEnabled(false);
    connect(BtnMoveOK, &QPushButton::clicked, this, [this] { BtnMoveClick(); });

    // These controls go into a view of their own and are placed here at fixed positions, while
    // their changes take the same PaintParamChange path as the other brush fields.
    QWidget *q5 = FQZ5OptionView;
    place(makeText(q5, QStringLiteral("手ぶれ補正")), 4, 4, 70, 20);
    EdtSmoothLevel = makeField(q5, NumSmoothLevel, QStringLiteral("手ぶれ補正強度を設定"));
    place(EdtSmoothLevel, 72, 4, 120, 20);
    CheckBSplineEnable = new QCheckBox(QStringLiteral("曲線補間"), q5);
    place(CheckBSplineEnable, 4, 24, 120, 42);
    connect(CheckBSplineEnable, &QCheckBox::clicked, this,
            [this] { PaintParamChange(CheckBSplineEnable); });

    PopOption = new QMenu(this);
    PopPenNib = new QMenu(this);
    struct SNibItem
    {
        const char *caption;
        int id;
    };
    // The ids are a contract with MenuPenNibClick: 0 to 7 are its own cases, and 8 to 11 are
    // passed to MenuPenNibSetClick. The order of the rows can change freely, but an id has to
    // change in both places. A negative id makes a separator.
    static constexpr SNibItem kNibItems[] = {
        {"新規ペン先(&N)...", 0},       {"ペン先を複製(&D)...", 1},
        {"ペン先を削除(&R)...", 2},     {"ペン先を編集(&E)...", 3},
        {"-", -1},                      {"アイコンを表示(&1)...", 4},
        {"アイコン(大)を表示(&2)...", 5}, {"リストを表示(&3)...", 6},
        {"リスト(大)を表示(&4)...", 7},   {"-", -1},
        {"ペン先集を復帰(&V)...", 8},   {"ペン先集を保存(&S)...", 9},
        {"ペン先集を追加(&A)...", 10},  {"ペン先集の置き換え(&O)...", 11}};
    for (const SNibItem &it : kNibItems)
    {
        if (it.id < 0)
        {
            PopPenNib->addSeparator();
            continue;
        }
        QAction *a = PopPenNib->addAction(QString::fromUtf8(it.caption));
        a->setData(it.id);
        connect(a, &QAction::triggered, this, [this, a] { MenuPenNibClick(a); });
    }
}

// Makes the numeric fields for a free transform: position, scale and rotation. The number models
// all report to TransformParamChange. The finished rows are collected in FTransformRows so that
// captions and fields can be handled together.
void TToolForm::createTransformFields()
{
    QWidget *ov = FOptionView;
    auto change = [this](QObject *s) { TransformParamChange(s); };
    NumOptDatXRange = makeNum(-10000, 10000, 0);
    NumOptDatYRange = makeNum(-10000, 10000, 0);
    // Scales are in percent, where 100 is the unchanged size and 1600 sixteen times that.
    NumOptScaleWRange = makeNum(0, 1600, 100);
    NumOptScaleHRange = makeNum(0, 1600, 100);
    // The list holds the addresses of the members because makeNum's result has to be stored in
    // them. The angles wrap between -180 and 180, so turning past one end goes on from the other.
    for (TNumMngr **m : {&NumOptRotRange, &NumOptShrHRange, &NumOptShrVRange})
    {
        *m = makeNum(-180, 180, 0);
        (*m)->setWrapAround(true);
        (*m)->SetWraps(nullptr, true, -180, 180);
    }
    // The handler is assigned once the models are complete, so setting up limits and wrapping does
    // not report a transform change.
    for (TNumMngr *m : {NumOptDatXRange, NumOptDatYRange, NumOptScaleWRange, NumOptScaleHRange,
                        NumOptRotRange, NumOptShrHRange, NumOptShrVRange})
        m->OnChange = change;
    EdtOptDatXRange = makeField(ov, NumOptDatXRange, QStringLiteral("X座標|X座標を設定"));
    EdtOptDatYRange = makeField(ov, NumOptDatYRange, QStringLiteral("Y座標|Y座標を設定"));
    EdtOptScaleWRange = makeField(ov, NumOptScaleWRange, QStringLiteral("幅|幅を設定"),
                                  QStringLiteral("%1.1f"));
    EdtOptScaleHRange = makeField(ov, NumOptScaleHRange, QStringLiteral("高さ|高さを設定"),
                                  QStringLiteral("%1.1f"));
    EdtOptRotRange = makeField(ov, NumOptRotRange, QStringLiteral("角度|角度を設定"),
                               QStringLiteral("%1.1f"));
    // Only the two scale fields have a bent slider. Position and rotation move evenly over their
    // range.
    for (TNumLabelEditPopup *f : {EdtOptScaleWRange, EdtOptScaleHRange})
    {
        f->OnInFilter = [this](QObject *s, float &p) { OptScaleInFilter(s, p); };
        f->OnOutFilter = [this](QObject *s, float &p) { OptScaleOutFilter(s, p); };
    }
    // An edit of scale or rotation can end by closing the slider or by leaving the text field, and
    // both lead to OptTransEditEnd. The two position fields have no such step.
    for (TNumLabelEditPopup *f : {EdtOptScaleWRange, EdtOptScaleHRange, EdtOptRotRange})
    {
        f->OnPopupClose = [this](QObject *s) { OptTransEditEnd(s); };
        f->OnEditExit = [this](QObject *s) { OptTransEditEnd(s); };
    }
    FBtnScaleFix = makeToggle(ov, G::qgOptScaleFix, 330, true,
                              QStringLiteral("縦横比を固定|オン: 縦横比固定有効, オフ:縦横比固定無効"));
    BtnTransformApply = new QPushButton(QStringLiteral("適用"), ov);
    BtnTransformCancel = new QPushButton(QStringLiteral("キャンセル"), ov);
    connect(BtnTransformApply, &QPushButton::clicked, this, [this] { BtnTransformApplyClick(); });
    connect(BtnTransformCancel, &QPushButton::clicked, this,
            [this] { BtnTransformCancelClick(); });

    struct SCaption
    {
        const char *text;
        int l, t, r, b;
    };
    // Each row's caption above its fields, so every field is wide enough for "-10000" or
    // "1600.0" beside its slider arrow.
    static constexpr SCaption kCaptions[] = {
        {"基準点", 2, 2, 120, 16},     {"X:", 2, 18, 16, 34},  {"px", 78, 18, 94, 34},
        {"Y:", 102, 18, 116, 34},      {"px", 178, 18, 194, 34}, {"拡大・縮小", 2, 38, 120, 52},
        {"W:", 2, 54, 16, 70},         {"%", 78, 54, 90, 70},  {"H:", 112, 54, 126, 70},
        {"%", 188, 54, 200, 70},       {"回転", 2, 74, 120, 88}, {"°", 78, 90, 92, 106}};
    // The captions go into FTransformRows first, so that they are shown or hidden along with the
    // fields they describe.
    for (const SCaption &c : kCaptions)
    {
        QLabel *l = makeText(ov, QString::fromUtf8(c.text));
        place(l, c.l, c.t, c.r, c.b);
        FTransformRows.push_back(l);
    }
    place(EdtOptDatXRange, 16, 18, 76, 34);
    place(EdtOptDatYRange, 116, 18, 176, 34);
    place(EdtOptScaleWRange, 16, 54, 76, 70);
    place(FBtnScaleFix, 92, 53, 110, 71);
    place(EdtOptScaleHRange, 126, 54, 186, 70);
    place(EdtOptRotRange, 16, 90, 76, 106);
    place(BtnTransformApply, 4, 114, 102, 136);
    place(BtnTransformCancel, 108, 114, 206, 136);
    // The casts give the braced list a single element type, as pointers to different classes would
    // not deduce to one. The apply and cancel buttons are not part of FTransformRows and have to
    // be handled on their own.
    for (QWidget *w : {static_cast<QWidget *>(EdtOptDatXRange), static_cast<QWidget *>(EdtOptDatYRange),
                       static_cast<QWidget *>(EdtOptScaleWRange), static_cast<QWidget *>(EdtOptScaleHRange),
                       static_cast<QWidget *>(EdtOptRotRange), static_cast<QWidget *>(FBtnScaleFix)})
        FTransformRows.push_back(w);
}

// Fills the palette views with their lists. The method and nib lists attach to the form's own sets
// at once, while the layer and mask lists depend on a document and stay unattached here.
void TToolForm::createOtherLists()
{
    FLstPenMtd = new TPenMethodListView(FViews[vwPenMtd]);
    FLstPenMtd->SetListType(lvListS);
    FLstPenMtd->SetSupportCommand({lvcSelect, lvcDelete, lvcEditDialog});
    FLstPenMtd->SetShowAll(true);
    // Attached to the same method set, stroke and former pens as FDrpPenMtd, so both lists work on
    // one collection. The handler follows the attachment, so filling the list does not trigger it.
    FLstPenMtd->Attach(FPenMtdMngr.get(), FStroke.get(), &FFormarPens->pens);
    FLstPenMtd->OnChange = [this](QObject *s) { FLstPenMtdChange(s); };
    FLstPenNib = new TPenNibListView(FViews[vwPenMtd]);
    FLstPenNib->SetListType(lvIconL);
    FLstPenNib->SetSupportCommand({lvcSelect, lvcDrag, lvcEditDialog});
    FLstPenNib->Attach(FPenNibMngr.get());
    FLstPenNib->OnChange = [this](QObject *s) { FLstPenNibChange(s); };
    // Shared by the layer and mask lists, whose rows can also be moved and dropped, which the
    // preset lists above do not allow.
    const TListViewCommandTypes docCommands{lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog};
    // SetWindow attaches this list and the mask list once a ready document is bound, and detaches
    // them when the binding changes.
    FLstLyr = new TLayerListView(FViews[vwLayer]);
    FLstLyr->SetSupportCommand(docCommands);
    FLstMask = new TMaskListView(FViews[vwMask]);
    FLstMask->SetSupportCommand(docCommands);
}
