// The layer and mask views of the tool window: the active layer's blend mode, opacity and
// transparency protection, the two lists with their new and delete buttons, and their menus,
// whose command items are the main window's actions. Every change goes through the document's
// recorded operations or through those actions, so the palette, the menus and the shortcuts do
// the same thing.
#include "windows/toolform/tool_form.h"

#include "core/mask/mask_manager.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_list_ops.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "paint/brush/user_blend_modes.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "platform/system/clock.h"
#include "ui/base/drag_manager.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/lists/layer_list_views.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/layer_steps.h"
#include "windows/toolform/layer_view_model.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {

using G = TqZGlyphType;

// Milliseconds. It is both the timer's period and the quiet time that TimerLyrDensTimer demands
// after the last change.
constexpr int kLayerDensityInterval = 500;

// A TGraphicControl is placed through its own SetBounds; plain Qt widgets, such as the percent
// label, take setGeometry.
void place(QWidget *w, int l, int t, int width, int height)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(l, t, width, height);
    else
        w->setGeometry(l, t, width, height);
}

// Makes the same split as place: SetEnabled for a TGraphicControl, Qt's setEnabled for the rest.
void enable(QWidget *w, bool on)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetEnabled(on);
    else
        w->setEnabled(on);
}

// Lays a view out again whenever it is resized (a dock pane gives it its size).
class CResizeHook : public QObject
{
  public:
    // The hook is a child of its parent, so it is deleted with the view it watches.
    CResizeHook(QObject *parent, std::function<void()> fn) : QObject(parent), FFn(std::move(fn)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Qt sends the resize event after the widget has its new size, so the callback can read
        // width() and height() straight away.
        if (e->type() == QEvent::Resize)
            FFn();
        // False passes the event on, so the view still handles its own resize.
        return false;
    }

  private:
    std::function<void()> FFn;
};

// One row of a menu: a command item bound to an action, a separator ("-"), a sub-menu opening
// (">caption") or closing ("<").
struct SMenuRow
{
    const char *caption;
    // Null for separators and sub-menu marks. For a command it is the name by which
    // bindLayerMenuActions looks up the main window's action.
    const char *action;
};

// The layer menu's command items with their form captions, in menu order.
constexpr SMenuRow kLayerMenu[] = {
    {"新規レイヤ(&N)...", "ActLyrNew"},
    {"レイヤを複製(&D)", "ActLyrDup"},
    {"レイヤを削除(E)", "ActLyrDel"},
    {"-", nullptr},
    {"選択部分を分離(&C)", "ActLyrSelDup"},
    {"選択部分を複製(&W)", "ActLyrSelNew"},
    {"-", nullptr},
    {"下のレイヤーでクリッピング", "ActLyrClipUnder"},
    {"クリッピンググループの解除", "ActLyrReleaseClipGroup"},
    {"クリッピンググループの結合", "ActLyrMergeClipGroup"},
    {"-", nullptr},
    {">透明部分(&A)", nullptr},
    {"すべて透明化(&H)", "ActLyrClearA"},
    {"すべて不透明化(&R)", "ActLyrFillA"},
    {"透明部分を反転(&I)", "ActLyrInvertA"},
    {"選択範囲で置き換え(&S)", "ActLyrSel2A"},
    {"-", nullptr},
    {"透明部分を保護(&L)", "ActLyrProtectA"},
    {"<", nullptr},
    {"-", nullptr},
    {"下のレイヤと結合(&M)", "ActLyrMergeD"},
    {"表示レイヤと背景を統合(&F)", "ActLyrMergeV"},
    {"表示レイヤの結合(&S)", "ActLyrMergeV2"},
    {"-", nullptr},
    {">変形(&T)", nullptr},
    {"左右反転(&H)", "actLyrFlipLR"},
    {"上下反転(&V)", "actLyrFlipTB"},
    {"-", nullptr},
    {"90度回転(時計回り)(&9)", "ActLyrRot90"},
    {"90度回転(反時計回り)(&0)", "ActLyrRot270"},
    {"180度回転(&1)", "actLyrRot180"},
    {"回転(&R)...", "ActLyrRot"},
    {"-", nullptr},
    {"拡大縮小(&S)...", "ActLyrScale"},
    {"-", nullptr},
    {"自由変形(&T)...", "ActLyrTrans"},
    {"<", nullptr},
    {">表示(&V)", nullptr},
    {"選択レイヤ以外隠す(&A)", "ActViewCurLyr"},
    {"すべて表示(&S)", "ActViewAllLyr"},
    {"すべて隠す(&H)", "ActViewNoLyr"},
    {"表示状態を反転(&R)", "ActViewFlipLyr"},
    {"<", nullptr},
    {"表示範囲外を削除(&R)", "ActLyrTrimOut"},
    {"レイヤのプロパティ(&P)...", "ActLyrOpt"},
    {"-", nullptr},
};

// The closing separator divides the commands from the list type items that createLayerMaskViews
// adds below them.
constexpr SMenuRow kMaskMenu[] = {
    {"新規マスク", "ActMaskNew"},
    {"レイヤの濃度から新規作成", "ActMaskNewFromLyrD"},
    {"レイヤの透明部分から新規作成", "ActMaskNewFromLyrA"},
    {"マスクを複製", "ActMaskDup"},
    {"マスクを削除...", "ActMaskDel"},
    {"-", nullptr},
    {"表示範囲外を削除", "ActMaskTrimOut"},
    {"マスクのプロパティ...", "ActMaskOption"},
    {"-", nullptr},
};

// One choice of how a list shows its items; the type is kept beside the menu item so that a click
// can be turned back into it.
struct SListTypeRow
{
    const char *caption;
    TListViewType type;
};
constexpr SListTypeRow kLayerListTypes[] = {{"テキストを表示(&1)", lvText},
                                            {"リスト(小)を表示(&2)", lvListS},
                                            {"リストを表示(&3)", lvListM},
                                            {"リスト(大)を表示(&4)", lvListL}};
// The mask list can also be shown as icons in three sizes, which the layer list does not offer.
constexpr SListTypeRow kMaskListTypes[] = {
    {"テキストを表示(&1)", lvText},       {"アイコン(小)を表示(&2)", lvIconS},
    {"アイコンを表示(&3)", lvIconM},      {"アイコン(大)を表示(&4)", lvIconL},
    {"リスト(小)を表示(&5)", lvListS},    {"リストを表示(&6)", lvListM},
    {"リスト(大)を表示(&7)", lvListL}};

} // namespace

// Builds the controls, then the menus, then the density timer and edit, and only at the end places
// and fills everything. FViews, FLstLyr and FLstMask must already exist, because the placing and
// the first update use them.
void TToolForm::createLayerMaskViews()
{
    QWidget *lv = FViews[vwLayer];
    QWidget *mv = FViews[vwMask];
    // A starting size for the first layout; later resizes come in through the hooks installed
    // below.
    lv->resize(224, 200);
    mv->resize(224, 140);

    FDrpLyrMode = new TBlendModeDropDwon(lv);
    FDrpLyrMode->setHint(QStringLiteral("演算モード|クリック: 演算モードの設定メニューを開く"));
    FDrpLyrMode->OnChange = [this](QObject *s) { LayerBlendChange(s); };
    FLblLyrDens = makeLabel(lv, G::qgDensity, QStringLiteral("レイヤ不透明度|レイヤ不透明度を変更"));
    EdtLyrDens = makeField(lv, NumLyrDens, QStringLiteral("レイヤ不透明度|レイヤ不透明度を変更"));
    // Entering the field and opening its slider both begin the same edit, and leaving or closing
    // either ends it. The psLayerDensityUpdate flag makes a second start or a second end do
    // nothing, so the two pairs may overlap.
    EdtLyrDens->OnEditEnter = EdtLyrDens->OnPopupOpen = [this](QObject *s) { LayerDensityStart(s); };
    EdtLyrDens->OnEditExit = EdtLyrDens->OnPopupClose = [this](QObject *s) { LayerDensityEnd(s); };
    NumLyrDens->OnChange = [this](QObject *s) { LayerDensityChange(s); };
    auto *percent = new QLabel(QStringLiteral("%"), lv);
    percent->setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    StaticLyrDens = percent;
    FBtnPrtLyrA = makeToggle(lv, G::qgProtectAlpha, 600, true,
                             QStringLiteral("透明部分を保護|透明部分の保護を切り替え"));
    FBtnPrtLyrA->OnDown = [this](QObject *s) { ProtectLayerAlphaChange(s); };
    FBtnLyrNew = makeToggle(lv, G::qgCreate, 0, false,
                            QStringLiteral("新規レイヤ|新規レイヤを作成 (Alt: ダイアログ)"));
    FBtnLyrDel = makeToggle(lv, G::qgDelete, 0, false, QStringLiteral("レイヤを削除|選択レイヤを削除"));
    FBtnMskNew = makeToggle(mv, G::qgCreate, 0, false, QStringLiteral("新規マスク|新規マスクを作成"));
    FBtnMskDel = makeToggle(mv, G::qgDelete, 0, false, QStringLiteral("マスクを削除|選択マスクを削除"));
    FBtnLyrNew->OnClick = [this](QObject *) { BtnLyrNewClick(); };
    FBtnLyrDel->OnClick = [this](QObject *) { BtnLyrDelClick(); };
    FBtnMskNew->OnClick = [this](QObject *) { BtnMskNewClick(); };
    FBtnMskDel->OnClick = [this](QObject *) { BtnMskDelClick(); };
    for (TqZGlyphButton *b : {FBtnLyrNew, FBtnLyrDel, FBtnMskNew, FBtnMskDel})
    {
        // LyrButtonDragOver decides for all four buttons by comparing the sender, so one pair of
        // handlers is enough.
        b->OnDragOver = [this](QObject *s, QObject *src, QPoint, bool &accept) {
            accept = LyrButtonDragOver(s, src);
        };
        b->OnDragDrop = [this](QObject *s, QObject *src, QPoint) { LyrButtonDragDrop(s, src); };
        TDragManager::instance().registerTarget(b);
    }

    // The menus: the form's own items until the main window's actions replace them.
    auto build = [this](QMenu *root, const auto &rows) {
        // The last entry is the menu being filled. A ">" row pushes its sub-menu and "<" pops it,
        // so the rows must balance: one "<" too many would remove the root.
        std::vector<QMenu *> stack{root};
        for (const SMenuRow &r : rows)
        {
            const QString caption = QString::fromUtf8(r.caption);
            if (caption == QLatin1String("-"))
                stack.back()->addSeparator();
            else if (caption.startsWith(u'>'))
            {
                // The mark is cut off before the caption is used. The captions are compared with
                // the literals below, so a changed caption must be changed in both places. A
                // sub-menu that matches neither is stored as MenuLayerView.
                QMenu *sub = stack.back()->addMenu(caption.mid(1));
                if (caption.mid(1) == QStringLiteral("透明部分(&A)"))
                    MenuLayerAlpha = sub;
                else if (caption.mid(1) == QStringLiteral("変形(&T)"))
                    MenuLayerTransform = sub;
                else
                    MenuLayerView = sub;
                stack.push_back(sub);
            }
            else if (caption == QLatin1String("<"))
                stack.pop_back();
            else
            {
                // The item only holds the place in the menu. It stays disabled because nothing is
                // connected to it.
                QAction *item = stack.back()->addAction(caption);
                item->setEnabled(false);
                // The menu is stored with the item so that bindLayerMenuActions can swap it inside
                // the right sub-menu. The last null means that no main window action is bound yet.
                FLayerMenuItems.push_back({stack.back(), item, QString::fromLatin1(r.action), nullptr});
            }
        }
    };
    PopLayer = new QMenu(this);
    build(PopLayer, kLayerMenu);
    for (const SListTypeRow &r : kLayerListTypes)
    {
        // List types concern the view alone, so these items have their own handler and do not
        // enter FLayerMenuItems.
        QAction *a = PopLayer->addAction(QString::fromUtf8(r.caption));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { MenuLayerClick(a); });
        FLayerListTypeItems.emplace_back(a, int(r.type));
    }
    PopMask = new QMenu(this);
    build(PopMask, kMaskMenu);
    for (const SListTypeRow &r : kMaskListTypes)
    {
        QAction *a = PopMask->addAction(QString::fromUtf8(r.caption));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { MenuMaskClick(a); });
        FMaskListTypeItems.emplace_back(a, int(r.type));
    }
    // Checks and enabled states are worked out just before a menu opens, so nothing has to keep
    // them current while it is closed.
    connect(PopLayer, &QMenu::aboutToShow, this, [this] { PopLayerPopup(); });
    connect(PopMask, &QMenu::aboutToShow, this, [this] { PopMaskPopup(); });
    FViews[vwLayer]->SetPopupMenu(PopLayer);
    FViews[vwMask]->SetPopupMenu(PopMask);

    TimerLyrDens = new QTimer(this);
    TimerLyrDens->setInterval(kLayerDensityInterval);
    connect(TimerLyrDens, &QTimer::timeout, this, [this] { TimerLyrDensTimer(); });
    FLyrDensEdit = std::make_unique<CLayerDensityEdit>();

    placeLayerMaskViews();
    lv->installEventFilter(new CResizeHook(lv, [this] { placeLayerMaskViews(); }));
    mv->installEventFilter(new CResizeHook(mv, [this] { placeLayerMaskViews(); }));
    UpdateLayerView();
    UpdateMaskView();
}

// Right-hand controls are measured from the right edge and the drop-down takes what is left. At
// 224 by 200 the drop-down is 108 wide and ends at 110, the label begins at 114, the list runs
// from 26 to 178 and the buttons start at 180. Both views are laid out whichever one was resized.
void TToolForm::placeLayerMaskViews()
{
    const int W = FViews[vwLayer]->width(), H = FViews[vwLayer]->height();
    place(FDrpLyrMode, 2, 2, W - 116, 20);
    place(FLblLyrDens, W - 110, 4, 16, 16);
    place(EdtLyrDens, W - 92, 4, 37, 16);
    place(StaticLyrDens, W - 53, 4, 14, 16);
    place(FBtnPrtLyrA, W - 20, 4, 18, 16);
    // The 48 are the 26 above the list and 22 below for the buttons. The lower limit of 8 keeps
    // the height positive in a very low pane: at H 40 the difference would be -8.
    place(FLstLyr, 2, 26, W - 4, std::max(H - 48, 8));
    place(FBtnLyrNew, W - 42, H - 20, 18, 18);
    place(FBtnLyrDel, W - 22, H - 20, 18, 18);
    const int MW = FViews[vwMask]->width(), MH = FViews[vwMask]->height();
    place(FLstMask, 2, 2, MW - 4, std::max(MH - 24, 8));
    place(FBtnMskNew, MW - 42, MH - 20, 18, 18);
    place(FBtnMskDel, MW - 22, MH - 20, 18, 18);
}

// The tests stop at the first failure, so a true result also tells the caller that FWindow and its
// paper are not null.
bool TToolForm::layerEditsAccepted() const
{
    return FWindow && FWindow->paper && FWindow->canAcceptEditCmd(false, false, true);
}

// Alt is tested first, so a delete made with Alt held leaves a waiting scripted answer unused.
// Next comes the scripted answer, and only without one does the message box open.
bool TToolForm::askDelete(const QString &what) const
{
    // A palette button asks unless Alt is held at the click.
    if (isKeyDown(VK_MENU))
        return true;
    // Taking the answer also clears it, so it serves one question. Anything but mrYes counts as a
    // refusal.
    if (const std::optional<int> scripted = takeScriptAnswer())
        return *scripted == kavrin::mrYes;
    return showConfirm(QStringLiteral("選択された%1を削除してよろしいですか？").arg(what),
                       kavrin::cbYes | kavrin::cbNo) == kavrin::mrYes;
}

// Copies the active layer's state into the controls. Handlers also call it after a refusal, to put
// a control back to what the layer really holds.
void TToolForm::UpdateLayerView()
{
    // While the opacity is being edited the field holds the user's value; a refresh would
    // overwrite it with the layer's stored one.
    if (FState.FPalStat.has(TPaletteState::psLayerDensityUpdate))
        return;
    // Setting the controls below must not look like a user's choice: LayerBlendChange and
    // ProtectLayerAlphaChange return at once while this flag is set.
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psLayerBlendUpdate);
    // An open document is enough to enable the mode, opacity and protection controls. The lists
    // and buttons also need edits to be accepted, so the handlers of the first group check that
    // themselves.
    const bool bound = FWindow && FWindow->paper;
    const bool edits = layerEditsAccepted();
    for (QWidget *w : {static_cast<QWidget *>(FDrpLyrMode), static_cast<QWidget *>(FLblLyrDens),
                       static_cast<QWidget *>(EdtLyrDens), StaticLyrDens,
                       static_cast<QWidget *>(FBtnPrtLyrA)})
        enable(w, bound);
    FBtnLyrNew->SetEnabled(edits);
    FLstLyr->SetEnabled(edits);
    const CLayerData *ld = bound ? FWindow->paper->getActiveLayerData() : nullptr;
    if (ld)
    {
        FDrpLyrMode->setBlendMode(layerModeToBlendMode(ld->layerMode()));
        NumLyrDens->SetNumber(nullptr, float(opacityByteToPercent(ld->trans)));
        if (FBtnPrtLyrA->Down() != ld->maskProtected)
            FBtnPrtLyrA->setDown(ld->maskProtected);
        // Even when edits are accepted, CanLayerDelete may rule out removing a layer, so both must
        // agree.
        FBtnLyrDel->SetEnabled(edits && CanLayerDelete(*FWindow->paper));
        FLstLyr->DrawItems();
    }
    else
    {
        // With no layer to show, the controls go back to neutral values and do not keep those of
        // the last document.
        FDrpLyrMode->setBlendMode(TBlendMode::bmStandard);
        NumLyrDens->SetNumber(nullptr, NumLyrDens->ValueDefault());
        FBtnPrtLyrA->setDown(false);
        FBtnLyrDel->SetEnabled(false);
    }
    FLstLyr->UpdateDisplayPosition(false);
}

// The index is ignored: whichever layer the caller names, the list gets the same update.
void TToolForm::UpdateLayerView(int)
{
    if (FWindow)
        FLstLyr->UpdateDisplayPosition(true);
}

// The paper is read only when edits are accepted, which proves that it exists. Delete needs more
// than one mask: it is off with 1 and on with 2.
void TToolForm::UpdateMaskView()
{
    const bool edits = layerEditsAccepted();
    FBtnMskNew->SetEnabled(edits);
    FLstMask->SetEnabled(edits);
    if (edits)
    {
        FBtnMskDel->SetEnabled(getMaskCount(*FWindow->paper) > 1);
        FLstMask->DrawItems();
    }
    else
        FBtnMskDel->SetEnabled(false);
    FLstMask->UpdateDisplayPosition(false);
}

void TToolForm::UpdateMaskView(int)
{
    if (FWindow)
        FLstMask->UpdateDisplayPosition(true);
}

// Applies the mode chosen in the drop-down to the active layer. Each path past the flag test ends
// in UpdateLayerView, so the drop-down finishes on the layer's actual mode.
void TToolForm::LayerBlendChange(QObject *Sender)
{
    if (FState.FPalStat.has(TPaletteState::psLayerBlendUpdate))
        return;
    if (FIsPlay || !layerEditsAccepted())
    {
        // Refused: the drop-down shows the layer's own mode again at once.
        UpdateLayerView();
        return;
    }
    TPaper &paper = *FWindow->paper;
    const int32_t active = paper.ActiveLayer();
    {
        // The flag stays set while the event runs and the window refreshes, so a change of the
        // drop-down in that time does not start a second event.
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psLayerBlendUpdate);
        const CLayerData *ld = paper.getActiveLayerData();
        if (Sender == FDrpLyrMode && ld)
        {
            const TLayerMode mode = blendModeToLayerMode(FDrpLyrMode->BlendMode());
            // Choosing the mode the layer already has makes no event, and the window is refreshed
            // only if the event succeeds.
            if (mode != ld->layerMode() && EventLayerMode(paper, active, mode, true))
                FWindow->refreshAfterEvent(false, true, true);
        }
    }
    // A refused or unchanged choice shows the layer's own mode again at once.
    UpdateLayerView();
    UpdateLayerView(active);
}

// Only notes the time and restarts the timer; the layer is not touched here. Changes at 0, 200 and
// 400 ms keep pushing the tick back, so the preview comes about 500 ms after the last one.
void TToolForm::LayerDensityChange(QObject *)
{
    if (FIsPlay || !layerEditsAccepted())
        return;
    FLyrDensLast = timeGetTime();
    TimerLyrDens->start();
}

// Opens an opacity edit on the current window. The flag set here is what the timer,
// LayerDensityEnd and cancelLayerDensityEdit test to know that an edit is open.
void TToolForm::LayerDensityStart(QObject *)
{
    if (FState.FPalStat.has(TPaletteState::psLayerDensityUpdate) || !layerEditsAccepted())
        return;
    // The flag must wait for this to succeed. Set earlier, it would block UpdateLayerView with no
    // edit to end.
    if (!FLyrDensEdit->start(*FWindow))
        return;
    FState.FPalStat.include(TPaletteState::psLayerDensityUpdate);
    // Smooth zoom stays off for the length of the edit; LayerDensityEnd or cancelLayerDensityEdit
    // restores it.
    FWindow->disableSmoothZoom();
}

// Shows the opacity on the layer once the value has rested. A timer started by a change outside an
// edit is stopped at its first tick without a preview.
void TToolForm::TimerLyrDensTimer()
{
    if (FIsPlay || !layerEditsAccepted() ||
        !FState.FPalStat.has(TPaletteState::psLayerDensityUpdate))
    {
        TimerLyrDens->stop();
        return;
    }
    // Qt's default timers may fire slightly early, so the clock decides; after an early tick the
    // timer runs on to the next. The unsigned difference also survives the wrap of the counter:
    // from 0xFFFFFF00 to 0x100 gives 512.
    if (timeGetTime() - FLyrDensLast < uint32_t(kLayerDensityInterval))
        return;
    WaitCursor wait;
    FLyrDensEdit->preview(opacityPercentToByte(NumLyrDens->Value()));
    UpdateLayerView(FLyrDensEdit->layerIndex());
    // One preview for each pause is enough; the next change starts the timer again.
    TimerLyrDens->stop();
}

// Closes the edit and either commits or gives back the opacity. Without an open edit it does
// nothing, which covers the second of two closing events.
void TToolForm::LayerDensityEnd(QObject *)
{
    if (!FState.FPalStat.has(TPaletteState::psLayerDensityUpdate))
        return;
    // Taken from the edit and not from FWindow, because another document may have become current
    // since the edit began. It is read before the edit is ended.
    TDrawWindow *w = FLyrDensEdit->window();
    {
        WaitCursor wait;
        TimerLyrDens->stop();
        // Whatever happens, the guard goes, the smoothing comes back and the views live again;
        // an edit that cannot be committed gives the old opacity back unrecorded.
        FLyrDensEdit->end(opacityPercentToByte(NumLyrDens->Value()),
                          !FIsPlay && layerEditsAccepted() && w == FWindow);
    }
    // This has to come before UpdateLayerView, which returns at once while the flag is set.
    FState.FPalStat.exclude(TPaletteState::psLayerDensityUpdate);
    if (w && w->restoreSmoothZoom())
        w->updateViewNow(w->isNeedToUpdateRotVram(), nullptr);
    UpdateLayerView();
}

// Drops the edit without passing on the field's value. Unlike LayerDensityEnd it does not refresh
// the controls, so a caller that needs them current must call UpdateLayerView afterwards.
void TToolForm::cancelLayerDensityEdit()
{
    if (!FState.FPalStat.has(TPaletteState::psLayerDensityUpdate))
        return;
    TDrawWindow *w = FLyrDensEdit->window();
    TimerLyrDens->stop();
    FLyrDensEdit->cancel();
    FState.FPalStat.exclude(TPaletteState::psLayerDensityUpdate);
    if (w && w->restoreSmoothZoom())
        w->updateViewNow(w->isNeedToUpdateRotVram(), nullptr);
}

// Hands the toggle to the main window's action. The flag test keeps out the setDown calls that
// UpdateLayerView makes.
void TToolForm::ProtectLayerAlphaChange(QObject *Sender)
{
    if (Sender != FBtnPrtLyrA || FState.FPalStat.has(TPaletteState::psLayerBlendUpdate))
        return;
    if (FIsPlay || !layerEditsAccepted())
    {
        UpdateLayerView();
        return;
    }
    TPaper &paper = *FWindow->paper;
    const CLayerData *ld = paper.getActiveLayerData();
    // The action is not told which state is wanted, so it runs only when button and layer
    // disagree, such as a pressed button on an unprotected layer.
    if (!ld || FBtnPrtLyrA->Down() == ld->maskProtected)
        return;
    mainForm().executeAction(QStringLiteral("ActLyrProtectA"));
    // A refused toggle shows the layer's own state again.
    UpdateLayerView();
    UpdateLayerView(paper.ActiveLayer());
}

void TToolForm::BtnLyrNewClick()
{
    if (!layerEditsAccepted())
        return;
    // Alt goes to the action, which the button's hint describes as opening the dialog; a plain
    // click creates a standard layer directly.
    if (isKeyDown(VK_MENU))
        mainForm().executeAction(QStringLiteral("ActLyrNew"));
    else
        FWindow->createLayer(TLayerMode::LM_STD);
    UpdateLayerView();
}

void TToolForm::BtnLyrDelClick()
{
    // The button's enabled state is not enough, since scripted steps call this handler without
    // going through the button.
    if (!layerEditsAccepted() || !CanLayerDelete(*FWindow->paper))
        return;
    if (!askDelete(QStringLiteral("レイヤ")))
    {
        UpdateLayerView();
        return;
    }
    mainForm().executeAction(QStringLiteral("ActLyrDel"));
    UpdateLayerView();
}

void TToolForm::BtnMskNewClick()
{
    if (!layerEditsAccepted())
        return;
    mainForm().executeAction(QStringLiteral("ActMaskNew"));
    UpdateMaskView();
}

void TToolForm::BtnMskDelClick()
{
    // The count is tested before the question, so nobody is asked about a mask that has to stay.
    if (!layerEditsAccepted() || getMaskCount(*FWindow->paper) <= 1)
        return;
    if (askDelete(QStringLiteral("マスク")))
        mainForm().executeAction(QStringLiteral("ActMaskDel"));
    UpdateMaskView();
}

// A button takes items only from the list of its own view: a layer held over a mask button leaves
// list null and is refused. The list then judges the selected item, for copying on the new buttons
// and for removal on the delete buttons.
bool TToolForm::LyrButtonDragOver(QObject *Sender, QObject *Source) const
{
    TDocumentListView *list = nullptr;
    if (Sender == FBtnLyrNew || Sender == FBtnLyrDel)
        list = Source == FLstLyr ? FLstLyr : nullptr;
    else if (Sender == FBtnMskNew || Sender == FBtnMskDel)
        list = Source == FLstMask ? FLstMask : nullptr;
    if (!list)
        return false;
    const int sel = list->GetSelectIndex();
    if (Sender == FBtnLyrNew || Sender == FBtnMskNew)
        return list->CanDuplicateItem(list->GetItemCount(), list, sel);
    return list->CanDeleteItem(sel);
}

// Asks LyrButtonDragOver again, since a drop can also come from a scripted step with no drag
// before it. That test lets only the four buttons through, so the last branch can only be the
// mask's delete button.
void TToolForm::LyrButtonDragDrop(QObject *Sender, QObject *Source)
{
    if (!LyrButtonDragOver(Sender, Source))
        return;
    // A drop on delete asks nothing: dragging the item there was the confirmation.
    if (Sender == FBtnLyrNew)
        mainForm().executeAction(QStringLiteral("ActLyrDup"));
    else if (Sender == FBtnLyrDel)
        mainForm().executeAction(QStringLiteral("ActLyrDel"));
    else if (Sender == FBtnMskNew)
        mainForm().executeAction(QStringLiteral("ActMaskDup"));
    else
        mainForm().executeAction(QStringLiteral("ActMaskDel"));
    UpdateLayerView();
    UpdateMaskView();
}

// Puts the main window's actions in place of the form's own items. It can be called repeatedly:
// entries whose action has not changed are skipped, and an action that has gone gives its place
// back to the form's item.
void TToolForm::bindLayerMenuActions()
{
    IMainForm &main = mainForm();
    for (SLayerMenuItem &item : FLayerMenuItems)
    {
        QAction *a = main.action(item.actionName);
        if (a == item.bound)
            continue;
        // The entry now in the menu, which marks the position for its replacement.
        QAction *shown = item.bound ? item.bound : item.formItem;
        if (a)
        {
            // The new action goes in before the old one comes out, because insertAction needs the
            // old one as its mark. removeAction does not delete, so the form's item can return
            // later.
            item.menu->insertAction(shown, a);
            item.menu->removeAction(shown);
        }
        else
        {
            // The main window no longer has it: the form's item, disabled.
            item.menu->insertAction(shown, item.formItem);
            item.menu->removeAction(shown);
            item.formItem->setEnabled(false);
        }
        item.bound = a;
    }
}

// Brings the main window's actions up to date before the menu shows them, then sets what belongs
// to the form: the three sub-menus and the list types.
void TToolForm::PopLayerPopup()
{
    mainForm().updateActions();
    // Differs from layerEditsAccepted in the first argument, so the sub-menus can be off while the
    // view's buttons are on, or the reverse.
    const bool net = FWindow && FWindow->paper && FWindow->canAcceptEditCmd(true, false, true);
    MenuLayerAlpha->setEnabled(net && FWindow->paper->isDrawProcNew());
    MenuLayerTransform->setEnabled(net);
    MenuLayerView->setEnabled(net);
    for (auto &[a, type] : FLayerListTypeItems)
    {
        // List types stay available without a document, as they change only the view.
        a->setEnabled(true);
        a->setChecked(FLstLyr->ListType() == TListViewType(type));
    }
}

void TToolForm::PopMaskPopup()
{
    mainForm().updateActions();
    for (auto &[a, type] : FMaskListTypeItems)
    {
        a->setEnabled(true);
        a->setChecked(FLstMask->ListType() == TListViewType(type));
    }
}

// Qt flips the tick of the clicked item by itself; PopLayerPopup sets all the ticks from the
// list's real type when the menu next opens.
void TToolForm::MenuLayerClick(QAction *item)
{
    for (auto &[a, type] : FLayerListTypeItems)
        if (a == item)
            FLstLyr->SetListType(TListViewType(type));
}

void TToolForm::MenuMaskClick(QAction *item)
{
    for (auto &[a, type] : FMaskListTypeItems)
        if (a == item)
            FLstMask->SetListType(TListViewType(type));
}
