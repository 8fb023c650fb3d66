/*
 * Builds and runs the two-pane editor: the form owns a left and a right set for each preset type
 * and makes lists and previews for one type at a time. setPresetType swaps in those views, and
 * from then on a change in either list runs through refreshPanes, which brings previews, path
 * labels and changed marks up to date. Both panes share one popup menu, so FLastMenu carries the
 * list it was opened for from PopupPopup to MenuClick. The lists are attached to the sets without
 * owning them and must be detached and deleted while the sets still exist. Closing passes through
 * done, which asks about changed sets of all types, not just those on show.
 */
#include "app/dialogs/preset_file_editor.h"

#include "app/dialogs/dialog_page_list.h"
#include "document/edit/edit_ops.h"
#include "paint/brush/paint_param.h"
#include "paint/brush/shape_image_param.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "platform/desktop/messages.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/drop_down_menu.h"
#include "ui/fields/path_label.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/preset_previews.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/tone_list_view.h"

#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QWheelEvent>

#include <new>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Indexed by TPresetType, both for the page list's rows and for the name of an unsaved set in
// confirmClose, so the order must follow the enum.
const char *const kPageNames[kPresetTypeCount] = {"ブラシ", "ペン先", "色見本", "グラデーション",
                                                  "トーン"};
// Left edges of the two panes. A pane is 210 wide: the left one spans 128 to 338, the right one
// 350 to 560, which leaves a margin of 16 in the client width of 576.
constexpr int kPaneLeft[2] = {128, 350};

TPresetKind kindOf(TPresetType type)
{
    return TPresetKind(type); // the same order
}

// Whatever the view's class, it lets go of its set before it goes.
void detachList(TqZListView *list)
{
    // Detach is reached through the concrete classes, so a new list class needs its own branch
    // here. Without one it would pass through silently and be deleted while still attached.
    if (auto *v = dynamic_cast<TPenMethodListView *>(list))
        v->Detach();
    else if (auto *v = dynamic_cast<TPenNibListView *>(list))
        v->Detach();
    else if (auto *v = dynamic_cast<TSwatchListView *>(list))
        v->Detach();
    else if (auto *v = dynamic_cast<TGradientListView *>(list))
        v->Detach();
    else if (auto *v = dynamic_cast<TToneListView *>(list))
        v->Detach();
}

bool setModified(const TPresetSetRef &ref)
{
    // The empty alternative has no Modified() to call, hence the compile-time branch. Neither it
    // nor a null set counts as changed.
    return std::visit(
        [](auto m) {
            if constexpr (std::is_same_v<decltype(m), std::monostate>)
                return false;
            else
                return m && m->Modified();
        },
        ref);
}

} // namespace

TListViewType presetPaneListType(TPresetType type, TListViewType asked)
{
    // Callers keep the asked type, not this result. A pane set to small icons on the brush page
    // shows nibs as lvListM, yet gets lvIconS back on the tone page.
    if (type == ptPenNib && asked == lvIconS)
        return lvListM;
    if (type == ptSwatch && (asked == lvIconS || asked == lvIconM))
        return lvListL;
    return asked;
}

TFormPresetFile::TFormPresetFile(QWidget *owner) : TDialogBaseForm(owner)
{
    // The order below matters: the sets must exist before a list attaches to them, and the boxes
    // must be placed before setPresetType, because makeList and makePreview read their geometry.
    setDialogMode(dmOK);
    setWindowTitle(u8("プリセットファイルの編集"));
    setClientSize(kClientWidth, kClientHeight);
    ButtonOK->setText(u8("閉じる"));
    // The right edge, 472 + 88 = 560, lines up with that of the right pane. resizeEvent repeats
    // this position.
    ButtonOK->setGeometry(472, 420, 88, 20);

    PenMtdMngrL = std::make_unique<CPenMethodMngr>();
    PenMtdMngrR = std::make_unique<CPenMethodMngr>();
    PenNibMngrL = std::make_unique<CPenShapeMngr>();
    PenNibMngrR = std::make_unique<CPenShapeMngr>();
    SwatchMngrL = std::make_unique<TSwatchMngr>();
    SwatchMngrR = std::make_unique<TSwatchMngr>();
    // No fixed two-colour entry: these sets are files, not the tool's gradients.
    GradMngrL = std::make_unique<CGradMngr>(false);
    GradMngrR = std::make_unique<CGradMngr>(false);
    ToneMngrL = std::make_unique<CToneMngr>();
    ToneMngrR = std::make_unique<CToneMngr>();
    // The defaults go into the left sets alone; the right ones stay as constructed, ready to be
    // opened into or dragged to.
    PenMtdMngrL->loadDefault(true);
    PenNibMngrL->loadDefault(true);
    SwatchMngrL->LoadDefault(true);
    GradMngrL->loadDefault(true);
    ToneMngrL->loadDefault(true);
    // The sets start as found: only the user's changes count as changes (a built-in set counts
    // as changed once made, and closing would otherwise ask about sets nobody touched).
    PenMtdMngrL->setModified(false);
    PenNibMngrL->setModified(false);
    SwatchMngrL->setModified(false);
    GradMngrL->setModified(false);
    ToneMngrL->setModified(false);

    QStringList names;
    for (const char *name : kPageNames)
        names << u8(name);
    LstPage = createPageList(this, QRect(16, 8, 104, 400), names);
    buildMenu();
    for (int side = 0; side < 2; ++side) {
        const int x = kPaneLeft[side];
        auto *path = new TPathLabel(this);
        path->SetBounds(x, 8, 196, 16);
        auto *menu = new TDropDownMenu(this);
        // The button ends the label's row: 199 + 11 = 210, the width of the list below.
        menu->SetBounds(x + 199, 11, 11, 11);
        // One menu serves both buttons, so its states have to be worked out anew at each opening.
        menu->PopupMenu = Popup;
        // The two boxes stay hidden. They hold the rectangles that the real list and preview take
        // over whenever the type changes.
        auto *list = new TPaintBox(this);
        list->setGeometry(x, 30, 210, 291);
        list->hide();
        auto *preview = new TPaintBox(this);
        preview->setGeometry(x, 328, 210, 80);
        preview->hide();
        (side ? LblPathR : LblPathL) = path;
        (side ? MenuR : MenuL) = menu;
        (side ? BoxListViewR : BoxListViewL) = list;
        (side ? BoxPreviewR : BoxPreviewL) = preview;
    }

    // Selected before the signal is connected, so the first page is set up by the direct call
    // below. FType starts at 255, which matches no type, so that call is not skipped as a repeat.
    LstPage->setCurrentRow(0);
    setPresetType(ptPenMtd);
    connect(LstPage, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item; the check keeps such a value out of the
        // cast.
        if (row >= 0 && row < kPresetTypeCount)
            setPresetType(TPresetType(row));
    });
}

TFormPresetFile::~TFormPresetFile()
{
    // The views are children of the form, and Qt would delete them only after the members, and so
    // the sets, are gone. Releasing them here lets them detach from live sets.
    releaseLists();
    releasePreviews();
}

void TFormPresetFile::buildMenu()
{
    Popup = new QMenu(this);
    MenuItemDuplicate = Popup->addAction(u8("アイテムを複製(&D)"));
    MenuItemDelete = Popup->addAction(u8("アイテムを削除(&R)"));
    Popup->addSeparator();
    // Ties each display action's member to its caption. The order here is the order in the menu.
    const struct
    {
        QAction *TFormPresetFile::*item;
        const char *caption;
    } disp[] = {
        {&TFormPresetFile::MenuDispText, "テキストを表示(&1)"},
        {&TFormPresetFile::MenuDispIconS, "アイコン(小)を表示(&2)"},
        {&TFormPresetFile::MenuDispIconM, "アイコンを表示(&3)"},
        {&TFormPresetFile::MenuDispIconL, "アイコン(大)を表示(&4)"},
        {&TFormPresetFile::MenuDispListS, "リスト(小)を表示(&5)"},
        {&TFormPresetFile::MenuDispListM, "リストを表示(&6)"},
        {&TFormPresetFile::MenuDispListL, "リスト(大)を表示(&7)"},
    };
    for (const auto &d : disp) {
        this->*d.item = Popup->addAction(u8(d.caption));
        (this->*d.item)->setCheckable(true);
    }
    Popup->addSeparator();
    MenuSetRevert = Popup->addAction(u8("セットを復帰(&V)..."));
    MenuSetAppend = Popup->addAction(u8("セットを追加(&A)..."));
    MenuSetSave = Popup->addAction(u8("セットを保存(S)..."));
    MenuSetOpen = Popup->addAction(u8("セットの置き換え(&O)..."));
    // aboutToShow comes before the menu is drawn, so the enabled and checked states are current
    // when it appears.
    connect(Popup, &QMenu::aboutToShow, this, [this] { PopupPopup(); });
    connect(Popup, &QMenu::triggered, this, [this](QAction *a) { MenuClick(a); });
}

TPresetSetRef TFormPresetFile::manager(TPresetType type, int side) const
{
    // The pointers handed out are borrowed; the form's unique_ptrs keep the ownership.
    switch (type) {
    case ptPenMtd: return (side ? PenMtdMngrR : PenMtdMngrL).get();
    case ptPenNib: return (side ? PenNibMngrR : PenNibMngrL).get();
    case ptSwatch: return (side ? SwatchMngrR : SwatchMngrL).get();
    case ptGrad: return (side ? GradMngrR : GradMngrL).get();
    case ptTone: return (side ? ToneMngrR : ToneMngrL).get();
    }
    return {};
}

TqZListView *TFormPresetFile::makeList(TPresetType type, int side)
{
    // The variant holds the pointer type that belongs to this type, which the std::get calls below
    // rely on; a mismatch would throw.
    const TPresetSetRef ref = manager(type, side);
    TqZListView *list = nullptr;
    switch (type) {
    case ptPenMtd: {
        auto *v = new TPenMethodListView(this);
        v->SetShowAll(true);
        // The editor's brushes drive no stroke and no pen slots.
        v->Attach(std::get<CPenMethodMngr *>(ref), nullptr, nullptr);
        list = v;
        break;
    }
    case ptPenNib: {
        auto *v = new TPenNibListView(this);
        v->SetUseAlias(false);
        v->Attach(std::get<CPenShapeMngr *>(ref));
        list = v;
        break;
    }
    case ptSwatch: {
        auto *v = new TSwatchListView(this);
        v->Attach(std::get<TSwatchMngr *>(ref));
        list = v;
        break;
    }
    case ptGrad: {
        auto *v = new TGradientListView(this);
        v->Attach(std::get<CGradMngr *>(ref));
        list = v;
        break;
    }
    case ptTone: {
        auto *v = new TToneListView(this);
        v->Attach(std::get<CToneMngr *>(ref));
        list = v;
        break;
    }
    }
    const QRect r = (side ? BoxListViewR : BoxListViewL)->geometry();
    list->SetBounds(r.x(), r.y(), r.width(), r.height());
    list->SetSupportCommand({lvcSelect, lvcDrag, lvcDrop});
    // A starting value only: setPresetType gives the list its pane's own display type afterwards.
    list->SetListType(lvListM);
    // Wheel events on the list then reach eventFilter before the list sees them.
    list->installEventFilter(this);
    // Qt does not show a child that is added to an already visible parent, so a list made on a
    // page change needs this call.
    list->show();
    return list;
}

TPresetPreview *TFormPresetFile::makePreview(TPresetType type, int side)
{
    TPresetPreview *p = nullptr;
    switch (type) {
    case ptPenMtd:
    // Brushes and nibs share one preview class, and refreshPreview casts to it for both types.
    case ptPenNib: p = new TPenNibPreview(this); break;
    case ptSwatch: p = new TSwatchPreview(this); break;
    case ptGrad: p = new TGradientPreview(this); break;
    case ptTone: p = new TTonePreview(this); break;
    }
    const QRect r = (side ? BoxPreviewR : BoxPreviewL)->geometry();
    p->SetBounds(r.x(), r.y(), r.width(), r.height());
    p->show();
    return p;
}

void TFormPresetFile::releaseLists()
{
    // Walks the addresses of the members, so that each pointer can be cleared once its list is
    // gone.
    for (TqZListView **slot : {&ListViewL, &ListViewR}) {
        if (!*slot)
            continue;
        // The menu's target must not outlive its list; with null here MenuClick does nothing.
        if (FLastMenu == *slot)
            FLastMenu = nullptr;
        detachList(*slot);
        delete *slot;
        *slot = nullptr;
    }
}

void TFormPresetFile::releasePreviews()
{
    // Deleting null is harmless, which covers the first call, when no preview has been made yet.
    delete PreviewL;
    delete PreviewR;
    PreviewL = PreviewR = nullptr;
}

void TFormPresetFile::setPresetType(TPresetType type)
{
    if (FType == type)
        return;
    TqZListView *left = nullptr, *right = nullptr;
    // Both new lists are made before the old ones are touched, so running out of memory on the
    // second still leaves a complete pair on show.
    try {
        left = makeList(type, 0);
        right = makeList(type, 1);
    } catch (const std::bad_alloc &) {
        // Either pointer may be null here, depending on which of the two calls threw.
        for (TqZListView *v : {left, right})
            if (v) {
                detachList(v);
                delete v;
            }
        // The lists of the type shown before stay, and with them the type.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return;
    }
    // refreshPreview picks its static casts by FType, so the type and the lists have to change
    // together.
    FType = type;
    releaseLists();
    ListViewL = left;
    ListViewR = right;
    // Indexed by the type, so the entries must stay in the enum's order.
    static constexpr void (TFormPresetFile::*kChange[kPresetTypeCount])() = {
        &TFormPresetFile::BrushSetChange, &TFormPresetFile::NibSetChange,
        &TFormPresetFile::SwatchSetChange, &TFormPresetFile::GradSetChange,
        &TFormPresetFile::ToneSetChange};
    for (TqZListView *v : {ListViewL, ListViewR})
        v->OnChange = [this, change = kChange[type]](QObject *) { (this->*change)(); };

    // The previews are replaced along with the lists because their classes depend on the type too.
    // Until both exist again, refreshPanes returns at once.
    releasePreviews();
    PreviewL = makePreview(type, 0);
    PreviewR = makePreview(type, 1);

    // FLastListTypes is kept per pane, not per type, so the choice follows the pane from page to
    // page as far as the new type allows.
    ListViewL->SetListType(presetPaneListType(type, FLastListTypes[0]));
    ListViewR->SetListType(presetPaneListType(type, FLastListTypes[1]));
    ListViewL->SelectItem(0, true);
    ListViewR->SelectItem(0, true);
    // Two empty lists run no change handler: the panes are shown all the same.
    refreshPanes();
    // Needed when the type was set from code and not by a click in the list. The signal this sends
    // calls setPresetType again, which returns because FType already matches.
    if (LstPage->currentRow() != int(type))
        LstPage->setCurrentRow(int(type));
}

// ---- the change handlers: each type's lists refresh both panes

void TFormPresetFile::BrushSetChange()
{
    refreshPanes();
}

void TFormPresetFile::NibSetChange()
{
    refreshPanes();
}

void TFormPresetFile::SwatchSetChange()
{
    refreshPanes();
}

void TFormPresetFile::GradSetChange()
{
    refreshPanes();
}

void TFormPresetFile::ToneSetChange()
{
    refreshPanes();
}

void TFormPresetFile::refreshPanes()
{
    // A change handler may run while the views are being swapped; there is nothing to fill until
    // all four are there.
    if (!ListViewL || !ListViewR || !PreviewL || !PreviewR)
        return;
    // Both sides are refreshed whichever list changed, since an item dragged across concerns both
    // panes.
    refreshPreview(ListViewL, PreviewL);
    refreshPreview(ListViewR, PreviewR);
    const std::pair<TqZListView *, TPathLabel *> panes[] = {{ListViewL, LblPathL},
                                                            {ListViewR, LblPathR}};
    for (const auto &[list, label] : panes) {
        const TPresetSetRef ref = presetSetOf(*list);
        label->setPath(presetSetPath(ref));
        label->setModified(setModified(ref));
    }
}

void TFormPresetFile::refreshPreview(TqZListView *list, TPresetPreview *preview)
{
    // An empty list has no selected item to ask for, so every case below has a neutral value to
    // show instead.
    const bool items = list->ItemCount() > 0;
    switch (presetType()) {
    case ptPenMtd: {
        TShapeImageParam shape;
        initShapeImageParam(shape);
        auto *v = static_cast<TPenMethodListView *>(list);
        static_cast<TPenNibPreview *>(preview)->SetShapeImageParam(
            items ? v->AliasRef().GetShapeImageParam() : shape);
        break;
    }
    case ptPenNib: {
        TShapeImageParam shape;
        initShapeImageParam(shape);
        auto *v = static_cast<TPenNibListView *>(list);
        // With no items the preview is given the shape just as initialised.
        if (items)
            shapeObjToShapeImageParam(v->GetItemRef(v->SelectIndex()), shape);
        static_cast<TPenNibPreview *>(preview)->SetShapeImageParam(shape);
        // The preview keeps its own copy of the nib's image.
        freeShapeImageParam(shape);
        break;
    }
    case ptSwatch:
        static_cast<TSwatchPreview *>(preview)->SetColor(
            items ? static_cast<TSwatchListView *>(list)->SelectColor() : clWhite32);
        break;
    case ptGrad: {
        const CGradObj *g = items ? static_cast<TGradientListView *>(list)->GetSelectItemRef()
                                  : nullptr;
        // The attributes are read from the gradient itself, so the null case needs default ones.
        static_cast<TGradientPreview *>(preview)->SetGradient(g, g ? g->attr : SGradAttr{});
        break;
    }
    case ptTone: {
        auto *v = static_cast<TToneListView *>(list);
        static_cast<TTonePreview *>(preview)->SetTone(items ? v->GetItemRef(v->SelectIndex())
                                                            : nullptr);
        break;
    }
    }
}

// ---- the pane menu

QAction *TFormPresetFile::dispItem(TListViewType type) const
{
    // Used in both directions: PopupPopup sets the state of a type's action, and MenuClick
    // searches for the type whose action was clicked. Display types without a menu entry give
    // null.
    switch (type) {
    case lvText: return MenuDispText;
    case lvIconS: return MenuDispIconS;
    case lvIconM: return MenuDispIconM;
    case lvIconL: return MenuDispIconL;
    case lvListS: return MenuDispListS;
    case lvListM: return MenuDispListM;
    case lvListL: return MenuDispListL;
    default: return nullptr;
    }
}

void TFormPresetFile::PopupPopup()
{
    // The button still held down tells which pane opened the shared menu. When neither is down,
    // the target is null and a click has no effect.
    FLastMenu = MenuL->Down() ? ListViewL : MenuR->Down() ? ListViewR : nullptr;
    TqZListView *l = FLastMenu;
    if (!l)
        return;
    const int n = l->ItemCount(), s = l->SelectIndex();
    // Asks about the very place MenuClick uses, index n, just past the last item: with 5 items and
    // item 2 selected, the query is for place 5.
    MenuItemDuplicate->setEnabled(l->CanDuplicateItem(n, l, s));
    MenuItemDelete->setEnabled(l->CanDeleteItem(s));
    const bool swatches = presetType() == ptSwatch;
    for (TListViewType t : {lvText, lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL}) {
        QAction *item = dispItem(t);
        // Swatches leave out the two icon sizes that presetPaneListType turns into a large list;
        // offering them would give entries that do not do what they say.
        const bool offered = l->SupportType().contains(t) &&
                             !(swatches && (t == lvIconS || t == lvIconM));
        item->setEnabled(offered);
        item->setVisible(offered);
        // The display actions are checkable but not grouped, so a click toggles just the one
        // clicked. Setting all of them here keeps the check mark on the type in use.
        item->setChecked(l->ListType() == t);
    }
    const TPresetSetRef ref = presetSetOf(*l);
    // Reverting needs both something to undo and a file to read back.
    MenuSetRevert->setEnabled(l->Modified() && presetSetFileExists(ref));
    MenuSetAppend->setEnabled(true);
    MenuSetOpen->setEnabled(true);
    MenuSetSave->setEnabled(n >= 1);
}

void TFormPresetFile::MenuClick(QAction *item)
{
    TqZListView *l = FLastMenu;
    // Acts only on a list that is on show now, since side and kind below are derived from the
    // current lists and type.
    if (!l || (l != ListViewL && l != ListViewR) || !item)
        return;
    const int side = l == ListViewR ? 1 : 0;
    const TPresetKind kind = kindOf(presetType());
    const TPresetSetRef ref = presetSetOf(*l);
    if (item == MenuItemDuplicate) {
        l->DuplicateItem(l->ItemCount(), l->SelectIndex(), true);
    } else if (item == MenuItemDelete) {
        l->DeleteItem(l->SelectIndex(), true);
    } else if (item == MenuSetRevert) {
        loadPresetSetFromMenu(kind, ref, l, TSetMenuLoad::Revert);
    } else if (item == MenuSetAppend || item == MenuSetOpen) {
        // Append and replace differ only in the last argument. The selection moves to the first
        // item after a successful load and stays put otherwise.
        if (loadPresetSet(kind, ref, QString(), item == MenuSetAppend)) {
            l->SelectItem(0, true);
            l->UpdateDisplayPosition(true);
        }
    } else if (item == MenuSetSave) {
        savePresetSet(kind, ref);
        // Shows the set's new path and state in the label.
        l->SelectItem(l->SelectIndex(), true);
        l->UpdateDisplayPosition(true);
    } else {
        for (TListViewType t : {lvText, lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL})
            if (item == dispItem(t)) {
                l->SetListType(t);
                // Remembered for this side, so the next page opened shows the pane the same way.
                FLastListTypes[size_t(side)] = t;
            }
    }
    // Run after any command, because not every one of them is sure to go through a list's change
    // handler.
    refreshPanes();
}

// ---- closing

bool TFormPresetFile::confirmClose()
{
    // Goes through all ten sets, since changes made on a page shown earlier are still held in its
    // sets.
    for (int t = 0; t < kPresetTypeCount; ++t)
        for (int side = 0; side < 2; ++side) {
            const TPresetSetRef ref = manager(TPresetType(t), side);
            if (!setModified(ref))
                continue;
            const QString path = presetSetPath(ref);
            // A set without a file is named after its page, for example "トーン".
            const QString name = path.isEmpty() ? u8(kPageNames[t]) : QFileInfo(path).fileName();
            const int answer = showYesNoCancel(
                QStringLiteral("\"%1\" は変更されています。\r保存しますか？").arg(name));
            // Cancel ends the questions at once, but sets saved in answer to earlier ones stay
            // saved. No falls through to the next set and leaves this one unsaved.
            if (answer == kavrin::mrCancel)
                return false;
            // A save that does not succeed keeps the editor open, so the changes are not lost with
            // it.
            if (answer == kavrin::mrYes && !savePresetSet(kindOf(TPresetType(t)), ref))
                return false;
        }
    return true;
}

void TFormPresetFile::done(int r)
{
    // The question boxes run their own event loop, so a second request to close can arrive while
    // one is being answered. It is dropped, or the questions would start over on top of each
    // other.
    if (FClosing)
        return;
    FClosing = true;
    const bool close = confirmClose();
    FClosing = false;
    // Saving may have changed a set's path or state, which the labels must show if the editor
    // stays open.
    refreshPanes();
    if (close)
        TDialogBaseForm::done(r);
}

bool TFormPresetFile::FormMouseWheel(QWheelEvent &ev)
{
    // The list under the pointer scrolls, disabled or not, wherever the focus is.
    QWidget *w = childAt(mapFromGlobal(ev.globalPosition().toPoint()));
    // childAt gives the innermost widget, which may lie inside a list, so the search climbs until
    // it meets a list, the form or the top.
    while (w && w != this && !dynamic_cast<TqZListView *>(w))
        w = w->parentWidget();
    // Null when the climb ended at the form or found nothing, and then nobody takes the wheel.
    auto *list = dynamic_cast<TqZListView *>(w);
    return list && list->Scroll(ev.modifiers(), ev.angleDelta().y(),
                                ev.globalPosition().toPoint());
}

void TFormPresetFile::wheelEvent(QWheelEvent *ev)
{
    // An event no list took is left unaccepted, so Qt can offer it to the parent.
    ev->setAccepted(FormMouseWheel(*ev));
}

bool TFormPresetFile::eventFilter(QObject *watched, QEvent *ev)
{
    // The lists do not take the wheel themselves: the form decides, as for the rest of it.
    if (ev->type() == QEvent::Wheel && FormMouseWheel(static_cast<QWheelEvent &>(*ev)))
        return true;
    // A wheel event no list took goes on like any other event.
    return TDialogBaseForm::eventFilter(watched, ev);
}

void TFormPresetFile::resizeEvent(QResizeEvent *ev)
{
    TDialogBaseForm::resizeEvent(ev);
    // Comes after the base class's handling, so this position is the one that stands.
    ButtonOK->move(472, 420);
}

bool showPresetFileEditor()
{
    try {
        // The form is freed on the way out even when an exception leaves the modal run. The result
        // of the dialog itself is not looked at.
        auto form = std::make_unique<TFormPresetFile>();
        doShowModal(*form);
        return true;
    } catch (const std::bad_alloc &) {
        // The dialog could not be had: nothing is done, and the person is told why.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}
