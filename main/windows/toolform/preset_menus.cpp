// The preset lists' pop-up menus (the option view's brush or gradient drop-down, the brush list,
// the nib list, the swatch view), the option view's new and delete buttons, and dragging swatches
// onto the swatch view's new and delete buttons.
#include "windows/toolform/tool_form.h"

#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "document/transform/select_transform.h"
#include "paint/palette/swatches.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "ui/base/drag_manager.h"
#include "ui/base/popup_menu.h"
#include "ui/colour/colour_model.h"
#include "ui/controls/item_picker.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/presets/preset_files.h"
#include "windows/presets/preset_kinds.h"
#include "windows/toolform/dock_views.h"

#include <QAction>
#include <QMenu>

#include <array>

namespace {

// Menu item ids shared by the menus: the item commands, the display types (kDisp + the list
// type), the set-file commands and the option view's double-click switch.
enum TMenuId : int
{
    // An action whose data was never set also reads as 0, which is miNew, so each item added to a
    // menu needs its id stored.
    miNew = 0,
    miDuplicate = 1,
    miDelete = 2,
    miEdit = 3,
    // Display ids run from 100 up to but not including miRevert, and the handlers recognise them
    // by that range. A list type value of 100 or more would collide with the set-file commands.
    miDisp = 100, // + TListViewType
    miRevert = 200,
    miAppend = 201,
    miSave = 202,
    miOpen = 203,
    miDblClick = 300,
    // Negative, so it falls outside the display range and matches no command; idOf also returns it
    // for a null action.
    miSeparator = -1,
};

// Handlers undo this with TListViewType(id - miDisp). It is constexpr so that the row tables below
// can use it.
constexpr int disp(TListViewType t)
{
    return int(miDisp) + int(t);
}

struct SMenuRow
{
    const char *caption; // empty for the option view's rows, captioned on opening
    int id;
};

constexpr SMenuRow kOptionRows[] = {
    {"", miNew},       {"", miDuplicate},
    {"", miDelete},    {"", miSeparator},
    {"", miEdit},      {"", miSeparator},
    {"", miRevert},    {"", miAppend},
    {"", miSave},      {"", miOpen},
    {"", miSeparator}, {"リストのダブルクリックでエディタを起動(&L)", miDblClick},
};

constexpr SMenuRow kBrushRows[] = {
    {"新規ブラシ(&N)...", miNew},
    {"ブラシを複製(&D)", miDuplicate},
    {"ブラシを削除(&R)...", miDelete},
    {"", miSeparator},
    {"ブラシを編集(&E)...", miEdit},
    {"", miSeparator},
    {"テキストを表示(&1)", disp(lvText)},
    {"アイコン(小)を表示(&2)", disp(lvIconS)},
    {"アイコンを表示(&3)", disp(lvIconM)},
    {"アイコン(大)を表示(&4)", disp(lvIconL)},
    {"リスト(小)を表示(&5)", disp(lvListS)},
    {"リストを表示(&6)", disp(lvListM)},
    {"リスト(大)を表示(&7)", disp(lvListL)},
    {"", miSeparator},
    {"ブラシ集を復帰(&V)...", miRevert},
    {"ブラシ集を追加(&A)...", miAppend},
    {"ブラシ集を保存(&S)...", miSave},
    {"ブラシ集の置き換え(&O)...", miOpen},
};

// There are no rows for duplicate, delete or edit here: a swatch is copied or removed by dragging
// it onto the buttons under the list.
constexpr SMenuRow kSwatchRows[] = {
    {"新規カラー(&N)...", miNew},          {"", miSeparator},
    {"テキストを表示(&1)", disp(lvText)},  {"アイコン(小)を表示(&2)", disp(lvIconS)},
    {"アイコンを表示(&3)", disp(lvIconM)}, {"アイコン(大)を表示(&4)", disp(lvIconL)},
    {"リストを表示(&5)", disp(lvListS)},   {"", miSeparator},
    {"色見本を復帰(&R)...", miRevert},     {"色見本を追加(&A)...", miAppend},
    {"色見本を保存(&S)...", miSave},       {"色見本の置き換え(&O)...", miOpen},
};

// The nib menu is built with the tool window (its item clicks are the tool menus' family); its
// ids: 0-3 the item commands, 4-7 the display types below, 8 revert, 9 save, 10 append,
// 11 replace.
constexpr std::array<TListViewType, 4> kNibDispTypes = {lvIconM, lvIconL, lvListM, lvListL};
// Save comes before append here, the reverse of miAppend and miSave. The two numberings cannot be
// mapped by an offset, so applySetMenu takes these four ids as arguments.
constexpr int kNibRevert = 8, kNibSave = 9, kNibAppend = 10, kNibOpen = 11;

// The table is taken by reference to an array, so N is deduced and a row added to a table needs no
// count changed elsewhere.
template <size_t N> void addRows(QMenu &menu, const SMenuRow (&rows)[N])
{
    for (const SMenuRow &r : rows) {
        if (r.id == miSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction *a = menu.addAction(QString::fromUtf8(r.caption));
        // The id travels in the action's data, and the popup and click handlers tell items apart
        // by it alone. Captions can therefore change, as the option view's do, without touching
        // the handlers.
        a->setData(r.id);
        // Only the display rows can carry a check mark from the start. miDblClick, at 300, lies
        // outside this range and is made checkable when its menu opens.
        if (r.id >= miDisp && r.id < miRevert)
            a->setCheckable(true);
    }
}

// Null and separators both give miSeparator, so callers can switch on the result without testing
// the pointer first.
int idOf(const QAction *a)
{
    return a && !a->isSeparator() ? a->data().toInt() : miSeparator;
}

// "%s" replaced in order by word and tail.
QString caption(const char *format, const char *word, const char *tail)
{
    // Both arguments go into one arg call, which fills %1 and %2 in a single pass, so a percent
    // sign inside word is not expanded again. With word X and tail "...", "新規%1(&N)%2" becomes
    // "新規X(&N)...".
    return QString::fromUtf8(format).arg(QString::fromUtf8(word), QString::fromUtf8(tail));
}

// Whether a set's revert can run: a file at its last path and changes since.
bool canRevert(const TqZListView &list)
{
    // Both conditions count: without the file there is nothing to read back, and without changes
    // reading it back would gain nothing.
    const TPresetSetRef set = presetSetOf(list);
    return presetSetFileExists(set) && list.Modified();
}

bool askPresetDelete(TPresetKind kind)
{
    // Only an explicit Yes counts; every other answer leaves the item alone.
    return showConfirm(presetDeleteQuestion(kind), kavrin::cbYes | kavrin::cbNo) == kavrin::mrYes;
}

} // namespace

// ---- construction

void TToolForm::createPresetMenus()
{
    // PopOption, PopPenNib, FLstPenNib and the two tool buttons are used here without a test, so
    // they must exist before this call. PopBrush, PopSwatch and the swatch view's controls are
    // made here.
    addRows(*PopOption, kOptionRows);
    // Captions, enabling and check marks are worked out afresh on each opening, so nothing has to
    // update the menu when the tool, the selection or a set changes.
    connect(PopOption, &QMenu::aboutToShow, this, [this] { PopOptionPopup(); });
    connect(PopOption, &QMenu::triggered, this, [this](QAction *a) { MenuOptionClick(a); });
    FBtnToolNew->OnClick = [this](QObject *s) { FBtnToolNewClick(s); };
    FBtnToolDel->OnClick = [this](QObject *s) { FBtnToolDelClick(s); };

    PopBrush = new QMenu(this);
    addRows(*PopBrush, kBrushRows);
    connect(PopBrush, &QMenu::aboutToShow, this, [this] { PopBrushPopup(); });
    connect(PopBrush, &QMenu::triggered, this, [this](QAction *a) { MenuBrushClick(a); });
    if (TCustomDockView *v = FViews[vwPenMtd])
        v->SetPopupMenu(PopBrush);

    // The nib menu is not filled by addRows, so its display items, ids 4 to 7, are made checkable
    // here for the mark that PopPenNibPopup sets.
    for (QAction *a : PopPenNib->actions())
        for (size_t i = 0; i < kNibDispTypes.size(); ++i)
            if (!a->isSeparator() && idOf(a) == int(4 + i))
                a->setCheckable(true);
    connect(PopPenNib, &QMenu::aboutToShow, this, [this] { PopPenNibPopup(); });
    // The nib list opens its menu on the right button.
    FLstPenNib->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the list's own coordinates, while the menu opens at a screen
    // position, hence the mapping.
    connect(FLstPenNib, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { execPopupMenu(*PopPenNib, FLstPenNib->mapToGlobal(at)); });

    // The view comes before its menu because both menu handlers use FLstSwt without testing it.
    createSwatchView();
    PopSwatch = new QMenu(this);
    addRows(*PopSwatch, kSwatchRows);
    connect(PopSwatch, &QMenu::aboutToShow, this, [this] { PopSwatchPopup(); });
    connect(PopSwatch, &QMenu::triggered, this, [this](QAction *a) { MenuSwatchClick(a); });
    if (TCustomDockView *v = FViews[vwSwatch])
        v->SetPopupMenu(PopSwatch);
}

void TToolForm::createSwatchView()
{
    TqZDockView *view = dockView(vwSwatch);
    // The list fills the view above a row for the new and delete buttons, which keep to the
    // view's bottom right corner: at any height of the view both stay in sight (a swatch is
    // deleted by dragging it onto the delete button).
    const int W = view->width(), H = view->height();
    FLstSwt = new TSwatchListView(view);
    FLstSwt->SetSupportCommand({lvcSelect, lvcMove, lvcAppend, lvcInsert, lvcReplace, lvcDuplicate,
                                lvcDelete, lvcDrag, lvcEditDialog});
    // The list gets a plain pointer while the form's smart pointer keeps ownership, so the manager
    // has to outlive the list's use of it.
    FLstSwt->Attach(FSwatchMngr.get());
    FLstSwt->SetBounds(2, 2, W - 4, H - 24);
    view->anchorChild(FLstSwt);
    // A new swatch is the active colour of the tool cell, opaque.
    FLstSwt->OnPutItem = [this](QObject *, TColor32 &item) {
        item = colorPickerValueToColor32(SelectColor(), 255);
    };
    FLstSwt->OnChange = [this](QObject *s) { FLstSwtChangeIndex(s); };
    FLstSwt->OnStartDrag = [this](QObject *s) { FLstSwtStartDrag(s); };
    FLstSwt->OnEndDrag = [this](QObject *s, QObject *t) { FLstSwtEndDrag(s, t); };

    FBtnSwtNew = new TqZGlyphButton(view);
    FBtnSwtNew->setGlyphType(TqZGlyphType::qgCreate);
    FBtnSwtNew->setHint(QStringLiteral("新規|新規作成"));
    // The two buttons are 18 wide: this one covers W - 42 to W - 24 and the delete button W - 22
    // to W - 4, so changing one width means moving the other button too.
    FBtnSwtNew->SetBounds(W - 42, H - 19, 18, 16);
    view->anchorChild(FBtnSwtNew, Qt::RightEdge | Qt::BottomEdge);
    FBtnSwtNew->OnClick = [this](QObject *s) { FBtnSwtNewClick(s); };
    FBtnSwtNew->OnDragOver = [this](QObject *s, QObject *src, QPoint p, bool &accept) {
        FBtnSwtNewDragOver(s, src, p, accept);
    };
    FBtnSwtNew->OnDragDrop = [this](QObject *s, QObject *src, QPoint p) {
        FBtnSwtNewDragDrop(s, src, p);
    };
    FBtnSwtDel = new TqZGlyphButton(view);
    FBtnSwtDel->setGlyphType(TqZGlyphType::qgDelete);
    FBtnSwtDel->setHint(QStringLiteral("削除|削除"));
    FBtnSwtDel->SetBounds(W - 22, H - 19, 18, 16);
    view->anchorChild(FBtnSwtDel, Qt::RightEdge | Qt::BottomEdge);
    // The delete button has no click handler and serves only as a drop target. It stays disabled
    // except between the start and end of a swatch drag.
    FBtnSwtDel->SetEnabled(false);
    FBtnSwtDel->OnDragOver = [this](QObject *s, QObject *src, QPoint p, bool &accept) {
        FBtnSwtDelDragOver(s, src, p, accept);
    };
    FBtnSwtDel->OnDragDrop = [this](QObject *s, QObject *src, QPoint p) {
        FBtnSwtDelDragDrop(s, src, p);
    };
    // Registration makes the buttons known to the shared drag manager as drop targets; the
    // OnDragOver and OnDragDrop handlers above are meant for that use.
    TDragManager::instance().registerTarget(FBtnSwtNew);
    TDragManager::instance().registerTarget(FBtnSwtDel);
}

// ---- shared tests

bool TToolForm::selectionTransformed() const
{
    // Without a transformer nothing counts as transformed, so the menus that ask here stay usable.
    const TSelectTransform *t = transformer();
    return t && t->FIsTransformSelect;
}

// Picks the drop-down that the option view's menu and buttons act on, and sets kind on every path,
// so callers may pass it uninitialised. Gradient mode is tested first and wins over the paint
// level test.
TqZListView *TToolForm::optionTarget(TPresetKind &kind) const
{
    if (FState.FToolMode == TToolDetail::tdGradient) {
        kind = TPresetKind::Gradient;
        return FDrpGrad;
    }
    if (IsPaintLevelQZ4()) {
        kind = TPresetKind::PenMethod;
        return FDrpPenMtd;
    }
    // A null list means that the current tool has no preset list; every caller then returns
    // without reading kind.
    kind = TPresetKind::Other;
    return nullptr;
}

// ---- the option view's menu and buttons

void TToolForm::PopOptionPopup()
{
    TPresetKind kind;
    const TqZListView *list = optionTarget(kind);
    if (!list)
        return;
    const SPresetKindInfo &k = presetKindInfo(kind);
    // The item count doubles as the index just past the last item, so the new and duplicate tests
    // below ask about adding at the end.
    const int count = list->ItemCount(), sel = list->SelectIndex();
    // Separators come back from idOf as miSeparator and drop through to the default case.
    for (QAction *a : PopOption->actions()) {
        switch (idOf(a)) {
        case miNew:
            a->setText(caption("新規%1(&N)%2", k.itemWord, "..."));
            a->setEnabled(list->CanPutItem(count));
            break;
        case miDuplicate:
            a->setText(caption("%1を複製(&D)%2", k.itemWord, ""));
            a->setEnabled(list->CanDuplicateItem(count, list, sel));
            break;
        case miDelete:
            a->setText(caption("%1を削除(&R)%2", k.itemWord, "..."));
            a->setEnabled(list->CanDeleteItem(sel));
            break;
        case miEdit:
            a->setText(caption("%1を編集(&E)%2", k.itemWord, "..."));
            a->setEnabled(list->CanEditItem(sel));
            break;
        case miRevert:
            a->setText(caption("%1を復帰(&V)%2", k.setWord, "..."));
            // Revert is the only set command tested here; append, save and replace just get their
            // captions.
            a->setEnabled(canRevert(*list));
            break;
        case miAppend:
            a->setText(caption("%1を追加(&A)%2", k.setWord, "..."));
            break;
        case miSave:
            a->setText(caption("%1を保存(&S)%2", k.setWord, "..."));
            break;
        case miOpen:
            a->setText(caption("%1を置き換え(&O)%2", k.setWord, "..."));
            break;
        case miDblClick:
            // addRows leaves this row uncheckable because its id is outside the display range.
            // Setting it again on each opening changes nothing.
            a->setCheckable(true);
            // With no profile the switch shows as off, and clicking it does nothing either.
            a->setChecked(gAppProfile && gAppProfile->OptionListDblClick);
            break;
        default:
            break;
        }
    }
}

// Looks the target list up again instead of remembering it from the opening, and applies the
// chosen command to that list and its set.
void TToolForm::MenuOptionClick(QAction *item)
{
    TPresetKind kind;
    TqZListView *list = optionTarget(kind);
    if (!list || !item || !item->isEnabled())
        return;
    const TPresetSetRef set = presetSetOf(*list);
    switch (idOf(item)) {
    case miNew:
        list->CreateItem(true);
        break;
    case miDuplicate:
        list->DuplicateItem(-1, true);
        break;
    case miDelete:
        if (askPresetDelete(kind))
            list->DeleteItem(list->SelectIndex(), true);
        break;
    case miEdit:
        list->EditItemValue(list->SelectIndex());
        break;
    case miRevert:
        // Revert reads the set's last file again with append off, so the file's contents replace
        // the edited ones. A set that never had a path is left as it is.
        if (!presetSetPath(set).isEmpty())
            loadSet(kind, presetSetPath(set), false);
        break;
    case miAppend:
        // Append and replace differ only in the last argument: true adds to the present set, false
        // replaces it.
        loadSet(kind, QString(), true);
        break;
    case miOpen:
        loadSet(kind, QString(), false);
        break;
    case miSave:
        savePresetSet(kind, set);
        break;
    case miDblClick:
        if (gAppProfile) {
            // The old state is kept because it decides the loop below after the profile has been
            // flipped. If it was on, the profile becomes off and both drop-downs lose
            // lvcEditDialog; if it was off, both gain it.
            const bool wasOn = gAppProfile->OptionListDblClick;
            gAppProfile->OptionListDblClick = !wasOn;
            // With the switch on a double click in either drop-down opens its editor.
            for (TqZListView *drop :
                 {static_cast<TqZListView *>(FDrpPenMtd), static_cast<TqZListView *>(FDrpGrad)}) {
                // The set is read, changed by one command and written back, so the drop-down's
                // other commands survive.
                TListViewCommandTypes c = drop->SupportCommand();
                if (wasOn)
                    c.remove(lvcEditDialog);
                else
                    c.insert(lvcEditDialog);
                drop->SetSupportCommand(c);
            }
        }
        break;
    default:
        break;
    }
    // Runs after every command, even a declined delete. The index is read afresh because a delete
    // or a load may have changed it, and selecting it again makes the list show the item now
    // there.
    list->SelectItem(list->SelectIndex(), true);
}

void TToolForm::FBtnToolNewClick(QObject *)
{
    TPresetKind kind;
    TqZListView *list = optionTarget(kind);
    if (!list)
        return;
    // The new item goes in at the end. When the list refuses it, the option view is still updated.
    if (list->CanPutItem(list->ItemCount()))
        list->PutItem(list->ItemCount(), true);
    UpdateOptionView(true);
}

void TToolForm::FBtnToolDelClick(QObject *)
{
    TPresetKind kind;
    TqZListView *list = optionTarget(kind);
    if (!list)
        return;
    // Read once, before any question is asked, so the item tested is the same one that is deleted.
    // The test comes ahead of the question, so nobody is asked about an item that cannot go.
    const int sel = list->SelectIndex();
    // With Alt held the button deletes without asking; a menu always asks.
    if (list->CanDeleteItem(sel) && (isKeyDown(VK_MENU) || askPresetDelete(kind)))
        list->DeleteItem(sel, true);
    UpdateOptionView(true);
}

// ---- the brush list's and the nib list's menus

namespace {

// What the brush and nib menus share: nothing runs while the selection is transformed; the item
// commands by the list's four tests, revert with a file and changes; the display item of the
// list's type (dispType maps an id to it) checked.
void applySetMenu(QMenu &menu, const TqZListView &list, bool transformed, int revert, int append,
                  int save, int open, const std::function<TListViewType(int)> &dispType)
{
    // The selected item is what duplicate, delete and edit are tested on, while new and duplicate
    // are tested for a place at the end.
    const int count = list.ItemCount(), sel = list.SelectIndex();
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            continue;
        const int id = idOf(a);
        // Each case can only narrow this value, so no list test can switch an item back on during
        // a transformation.
        bool enabled = !transformed;
        switch (id) {
        case miNew:
            enabled = enabled && list.CanPutItem(count);
            break;
        case miDuplicate:
            enabled = enabled && list.CanDuplicateItem(count, &list, sel);
            break;
        case miDelete:
            enabled = enabled && list.CanDeleteItem(sel);
            break;
        case miEdit:
            enabled = enabled && list.CanEditItem(sel);
            break;
        default:
            // Whatever is not one of the four set commands is taken for a display type, so a
            // further command in either menu needs its own case here. The set ids are arguments,
            // since the brush menu counts them from 200 and the nib menu from 8.
            if (id == revert)
                enabled = enabled && canRevert(list);
            else if (id != append && id != save && id != open)
                a->setChecked(dispType(id) == list.ListType());
            break;
        }
        // Display items are greyed during a transformation as well, but their check mark still
        // follows the list's type.
        a->setEnabled(enabled);
    }
}

} // namespace

void TToolForm::PopBrushPopup()
{
    applySetMenu(*PopBrush, *FLstPenMtd, selectionTransformed(), miRevert, miAppend, miSave, miOpen,
                 [](int id) { return TListViewType(id - miDisp); });
}

void TToolForm::MenuBrushClick(QAction *item)
{
    // The enabled test repeats what the popup worked out, for the case that this is called other
    // than by a click on the menu.
    if (!item || !item->isEnabled())
        return;
    TPenMethodListView &list = *FLstPenMtd;
    const int id = idOf(item);
    switch (id) {
    case miNew:
        list.CreateItem(true);
        break;
    case miDuplicate:
        // The copy is placed at the end of the list, not beside the original.
        list.DuplicateItem(list.ItemCount(), list.SelectIndex(), true);
        break;
    case miDelete:
        if (askPresetDelete(TPresetKind::PenMethod))
            list.DeleteItem(list.SelectIndex(), true);
        break;
    case miEdit:
        list.EditItemValue(list.SelectIndex());
        break;
    case miRevert:
        // The last path is loaded with append off, so unsaved changes to the brushes give way to
        // the file.
        if (!FPenMtdMngr->LastPath().isEmpty())
            LoadPMT(FPenMtdMngr->LastPath(), false);
        break;
    case miSave:
        SavePMT();
        break;
    case miAppend:
        LoadPMT(true);
        break;
    case miOpen:
        LoadPMT(false);
        break;
    default:
        // The range test keeps ids such as miSeparator from being turned into a list type that
        // does not exist.
        if (id >= miDisp && id < miRevert)
            list.SetListType(TListViewType(id - miDisp));
        break;
    }
    list.SelectItem(list.SelectIndex(), true);
}

void TToolForm::PopPenNibPopup()
{
    // The nib menu's ids: 0-3 are the item commands as everywhere, 4-7 the display types.
    applySetMenu(*PopPenNib, *FLstPenNib, selectionTransformed(), kNibRevert, kNibAppend, kNibSave,
                 kNibOpen, [](int id) {
                     // Id 6 gives index 2 and so lvListM. An id outside 4 to 7 gives -1, which is
                     // meant to equal no list type and so leaves the item unchecked; the range
                     // test also keeps the array index within its four entries.
                     return id >= 4 && id < 8 ? kNibDispTypes[size_t(id - 4)] : TListViewType(-1);
                 });
}

// Handles only the nib menu's set commands, ids 8 to 11; the item commands and display types pass
// through without effect.
void TToolForm::MenuPenNibSetClick(int id)
{
    switch (id) {
    case kNibRevert:
        if (!FPenNibMngr->LastPath().isEmpty())
            LoadPSH(FPenNibMngr->LastPath(), false);
        break;
    case kNibSave:
        SavePSH();
        break;
    case kNibAppend:
        LoadPSH(true);
        break;
    case kNibOpen:
        LoadPSH(false);
        break;
    default:
        break;
    }
}

// ---- the swatch view

void TToolForm::PopSwatchPopup()
{
    // Asked once for the whole menu, so all items agree about the transformation.
    const bool transformed = selectionTransformed();
    const TSwatchListView &list = *FLstSwt;
    for (QAction *a : PopSwatch->actions()) {
        if (a->isSeparator())
            continue;
        const int id = idOf(a);
        bool enabled = !transformed;
        // New is tested at position -1, the same one the new button passes to PutItem. Append,
        // save and replace depend on the transformation alone.
        if (id == miNew)
            enabled = enabled && list.CanPutItem(-1);
        else if (id == miRevert)
            enabled = enabled && canRevert(list);
        else if (id >= miDisp && id < miRevert)
            a->setChecked(TListViewType(id - miDisp) == list.ListType());
        a->setEnabled(enabled);
    }
}

void TToolForm::MenuSwatchClick(QAction *item)
{
    if (!item || !item->isEnabled())
        return;
    const int id = idOf(item);
    switch (id) {
    case miNew: {
        TColor32 drawColor;
        // The menu hands CreateItem the stroke's drawing colour directly, whereas the new button
        // calls PutItem without a colour.
        drawColor.bgra = FStroke->strokeDrawColor();
        FLstSwt->CreateItem(drawColor, true);
        break;
    }
    case miRevert:
        if (!FSwatchMngr->LastPath().isEmpty())
            LoadQPL(FSwatchMngr->LastPath(), false);
        break;
    case miSave:
        SaveQPL();
        break;
    case miAppend:
        LoadQPL(true);
        break;
    case miOpen:
        LoadQPL(false);
        break;
    default:
        // Only ids 100 to 199 become a list type. Unlike the brush menu's handler, this one does
        // not select the item again afterwards.
        if (id >= miDisp && id < miRevert)
            FLstSwt->SetListType(TListViewType(id - miDisp));
        break;
    }
}

void TToolForm::FLstSwtChangeIndex(QObject *)
{
    // An index with no swatch behind it gives null, and the active colour then stays as it was.
    const TSwatchItem *item = FSwatchMngr->GetItem(FLstSwt->LastIndex());
    if (!item)
        return;
    TColorPickerValue colour;
    color32ToColorPickerValue(item->FColor, colour);
    // The cell reports the change, which brings the views, the stroke and the profile along.
    setSelectColor(colour);
}

void TToolForm::FLstSwtStartDrag(QObject *)
{
    // The bin lights up only if the swatch being dragged may be deleted, so the person sees before
    // dropping whether it will be taken.
    FBtnSwtDel->SetEnabled(FLstSwt->CanDeleteItem(FLstSwt->LastIndex()));
}

void TToolForm::FLstSwtEndDrag(QObject *, QObject *)
{
    // Runs however the drag ended, on the bin or elsewhere, and restores the state set at
    // construction.
    FBtnSwtDel->SetEnabled(false);
}

void TToolForm::FBtnSwtNewClick(QObject *)
{
    FLstSwt->PutItem(-1, true);
}

void TToolForm::FBtnSwtNewDragOver(QObject *, QObject *Source, QPoint, bool &Accept)
{
    // The cast gives null for a drag that does not come from a swatch list, and the drop is then
    // refused. Any swatch list will do as the source, not just this window's.
    const auto *src = dynamic_cast<const TSwatchListView *>(Source);
    Accept = src && src->CanDuplicateItem(src->ItemCount(), src, src->LastIndex());
}

void TToolForm::FBtnSwtNewDragDrop(QObject *, QObject *Source, QPoint)
{
    // The source list does the copying and is told the target, so a swatch from another list lands
    // at the end of this one and the original stays.
    if (auto *src = dynamic_cast<TSwatchListView *>(Source))
        src->DuplicateItem(FLstSwt, FLstSwt->ItemCount(), src->LastIndex(), true);
}

void TToolForm::FBtnSwtDelDragOver(QObject *, QObject *Source, QPoint, bool &Accept)
{
    // Only this window's own list is accepted, since the drop deletes from FLstSwt by its own last
    // index.
    Accept = Source == FLstSwt && FLstSwt->CanDeleteItem(FLstSwt->LastIndex());
}

void TToolForm::FBtnSwtDelDragDrop(QObject *, QObject *Source, QPoint)
{
    // Dragged onto the bin: removed without a question.
    if (Source == FLstSwt)
        FLstSwt->DeleteItem(FLstSwt->LastIndex(), true);
}
