/*
 * Shows the gradients of a CGradMngr as a list view and passes edits through to it. Items, the
 * selection and the working copy live in the manager; the view adds a common attribute, drawn for
 * gradients that do not use one of their own. SetCommonAttr carries that attribute to the manager,
 * while the single-field setters change the view's fields and redraw. Attach has to come first:
 * until then the count is 0, lookups give null, and appending or recolouring is refused. Special
 * gradients keep their place, name and value through GetItemType and the Can... checks.
 */
#include "ui/lists/gradient_list_view.h"

#include "paint/gradient/gradation.h"
#include "platform/desktop/messages.h"
#include "ui/graphics/appearance.h"

#include <algorithm>
#include <utility>

// The colour's own alpha is dropped: stops are made opaque.
sRGBA stopColorOf(TColor32 c)
{
    return makeRGBA(c.r, c.g, c.b, 255);
}

TGradientListView::TGradientListView(QWidget *parent) : TSetListView(parent)
{
    FSupportTypes = {lvIconS, lvIconM, lvIconL, lvListS,     lvListM,
                     lvListL, lvText,  lvDrop,  lvCheckDrop, lvDropMulti};
    FUseCheckBoard = true;
    FBorder = FPadding = true;
    SetListType(lvIconM);
}

TGradientListView::~TGradientListView()
{
    // Done here because a virtual call from the base destructor would no longer reach this class's
    // override.
    DestroyPopupForm();
}

void TGradientListView::Attach(CGradMngr *AManager)
{
    // Set first, as GetSelectIndex, IsValidIndex and SetCommonAttr below read it.
    FManager = AManager;
    if (FSupportCommand.contains(lvcSelect))
        FLastIndex = GetSelectIndex();
    else
        FLastIndex = IsValidIndex(0) ? 0 : -1;
    if (FManager)
        SetCommonAttr(FManager->CommonAttr());
    ManagerBound();
}

CGradMngr *TGradientListView::Detach()
{
    FLastIndex = -1;
    return UnbindManager();
}

// ---- common attribute

SGradAttr TGradientListView::CommonAttr() const
{
    SGradAttr a;
    initGradAttr(a);
    a.enbAttr = false;
    // Indexed by FCommonType, so the order has to match gtStandard, gtRadial, gtCircular;
    // SetCommonAttr holds the reverse mapping.
    static const uint8_t types[] = {gtLinear, gtRot, gtGrade};
    a.gradType = types[FCommonType];
    a.gradMap = FCommonRound ? gmReturn : gmNormal;
    a.gradRep = FCommonInfinity ? grEndless : grTimes;
    a.gradRepCnt = FCommonRepeat;
    return a;
}

void TGradientListView::SetCommonAttr(const SGradAttr &Value)
{
    switch (Value.gradType) {
    case gtRot:
        FCommonType = gtRadial;
        break;
    case gtGrade:
        FCommonType = gtCircular;
        break;
    default:
        FCommonType = gtStandard;
        break;
    }
    FCommonRound = Value.gradMap == gmReturn;
    FCommonInfinity = Value.gradRep == grEndless;
    FCommonRepeat = Value.gradRepCnt;
    // The set stores what the view shows: fields out of range as their defaults.
    SGradAttr stored = CommonAttr();
    // CommonAttr reports enbAttr as false, so the caller's flag is put back before the manager
    // stores it.
    stored.enbAttr = Value.enbAttr;
    if (FManager)
        FManager->setCommonAttr(stored);
    DrawItems();
    DoChange();
}

void TGradientListView::SetCommonType(TGradientType Value)
{
    if (Value == FCommonType)
        return;
    // Values past gtCircular become gtStandard, which keeps the table in CommonAttr from being
    // read past its end.
    FCommonType = Value > gtCircular ? gtStandard : Value;
    DrawItems();
}

void TGradientListView::SetCommonRound(bool Value)
{
    if (Value == FCommonRound)
        return;
    FCommonRound = Value;
    DrawItems();
}

void TGradientListView::SetCommonInfinity(bool Value)
{
    if (Value == FCommonInfinity)
        return;
    FCommonInfinity = Value;
    DrawItems();
}

void TGradientListView::SetCommonRepeat(int Value)
{
    if (Value == FCommonRepeat)
        return;
    FCommonRepeat = Value;
    DrawItems();
}

bool TGradientListView::SetColor(TColor32 Foreground, TColor32 BackGround)
{
    if (!FManager || FManager->count() <= 0)
        return false;
    // setColors remakes the working copy itself.
    FManager->setColors(stopColorOf(Foreground), stopColorOf(BackGround));
    DrawItems();
    DoChange();
    return true;
}

// ---- items

CGradObj *TGradientListView::GetItemRef(int AIndex) const
{
    return FManager ? FManager->getGrad(AIndex) : nullptr;
}

void TGradientListView::SetItem(int AIndex, const CGradObj &Item)
{
    CopyOver(GetItemRef(AIndex), Item);
}

CGradObj *TGradientListView::GetSelectItemRef() const
{
    return FSupportCommand.contains(lvcSelect) && FManager ? FManager->getActiveGrad() : nullptr;
}

void TGradientListView::SetSelectItem(const CGradObj &Item)
{
    if (FSupportCommand.contains(lvcSelect))
        SetItem(GetSelectIndex(), Item);
}

bool TGradientListView::AppendItem(std::unique_ptr<CGradObj> Item, bool Updt)
{
    if (!FManager)
        return false;
    // Ownership moves to the manager; a negative index is passed on as a failure.
    const int index = FManager->appendGrad(std::move(Item));
    return SelectPlaced(index >= 0, index, Updt);
}

bool TGradientListView::InsertItem(int AIndex, std::unique_ptr<CGradObj> Item, bool Updt)
{
    // An index outside the list means append. A fixed index is refused, and Item is then freed on
    // return.
    if (!IsValidIndex(AIndex))
        return AppendItem(std::move(Item), Updt);
    if (HasType(AIndex, lviFixedIndex))
        return false;
    // FManager needs no test here: IsValidIndex is false without one.
    return SelectPlaced(FManager->insertGrad(AIndex, std::move(Item)) >= 0, AIndex, Updt);
}

CGradObj *TGradientListView::AliasRef() const
{
    return FManager ? FManager->getModGrad() : nullptr;
}

CColorSlotGroup *TGradientListView::AliasCSGRef() const
{
    const CGradObj *alias = AliasRef();
    return alias ? alias->crsg.get() : nullptr;
}

SGradAttr TGradientListView::AliasAttr() const
{
    if (const CGradObj *alias = AliasRef())
        return alias->attr;
    SGradAttr a;
    initGradAttr(a);
    return a;
}

void TGradientListView::SetAliasAttr(const SGradAttr &attr)
{
    CGradObj *selected = GetSelectItemRef();
    CGradObj *alias = AliasRef();
    if (!selected || !alias)
        return;
    // The working copy is changed first, because the branch below copies alias->attr back into the
    // selected gradient; on failure the selected one is left as it was.
    if (!FManager->changeModGradAttr(attr, true)) {
        showWarning(QString::fromUtf8("操作に失敗しました！"));
        return;
    }
    if (attr.enbAttr) {
        selected->copyGradAttr(alias->attr);
        DrawItems();
        DoChange();
    } else {
        // With enbAttr off the gradient follows the common attribute, so attr becomes the common
        // one as well; SetCommonAttr redraws and notifies by itself.
        selected->copyGradAttr(attr);
        SetCommonAttr(attr);
    }
}

// ---- the view's primitives

void TGradientListView::SetSupportCommand(TListViewCommandTypes ACommand)
{
    ApplySupportCommand(ACommand, true);
}

int TGradientListView::GetItemCount() const
{
    return FManager ? FManager->count() : 0;
}

bool TGradientListView::IsValidIndex(int AIndex) const
{
    return FManager && FManager->isValidIndex(AIndex);
}

TListViewItemTypes TGradientListView::GetItemType(int AIndex) const
{
    if (!FManager || IsSpecial(AIndex))
        return {lviDisableDrag, lviFixedIndex, lviFixedName, lviFixedValue};
    // Beside a special gradient, a count of 1 or less fixes the index alone, so renaming stays
    // possible.
    if (FManager->hasSpecialGrad() && FManager->count() <= 1)
        return {lviFixedIndex};
    return {};
}

QString TGradientListView::GetItemName(int AIndex) const
{
    const CGradObj *grad = GetItemRef(AIndex);
    return grad ? grad->crsg->name : QString();
}

void TGradientListView::SetItemName(int AIndex, const QString &Name)
{
    CGradObj *grad = GetItemRef(AIndex);
    // An unchanged name returns before SetModified, so it does not mark the set as changed.
    if (!grad || HasType(AIndex, lviFixedName) || grad->crsg->name == Name)
        return;
    grad->crsg->setName(Name);
    SetModified(true);
    DoChange();
}

int TGradientListView::GetSelectIndex() const
{
    return FSupportCommand.contains(lvcSelect) && FManager ? FManager->getGradIdx() : -1;
}

void TGradientListView::SetSelectIndex(int AIndex)
{
    if (!IsValidIndex(AIndex))
        return;
    // Without lvcSelect the manager's current gradient stays put, yet FLastIndex still records the
    // index. makeModifiedGrad comes after setCurGrad so that it runs with the new selection in
    // place.
    if (FSupportCommand.contains(lvcSelect))
        FManager->setCurGrad(AIndex);
    FManager->makeModifiedGrad();
    FLastIndex = AIndex;
    DoChange();
}

bool TGradientListView::CreateItem(bool Updt)
{
    return RunEditor(listViewHooks().duplicateAndEditGradient, Updt);
}

bool TGradientListView::EditItemValue(int)
{
    return RunEditor(listViewHooks().showGradientEditor, true);
}

bool TGradientListView::CanDeleteItem(int Dst) const
{
    // The last remaining gradient is held back as well as the special ones.
    return TqZListView::CanDeleteItem(Dst) && GetItemCount() > 1 && !IsSpecial(Dst);
}

bool TGradientListView::DeleteItem(int Dst, bool Updt)
{
    return DeleteThrough(Dst, Updt, [&] { return FManager->deleteGrad(Dst); });
}

bool TGradientListView::CanMoveItem(int Dst, int Src) const
{
    return TqZListView::CanMoveItem(Dst, Src) && !IsSpecial(Dst);
}

bool TGradientListView::CanInsertItem(int Dst, const TListViewCommands *SrcView, int Src) const
{
    return TqZListView::CanInsertItem(Dst, SrcView, Src) && !IsSpecial(Dst);
}

bool TGradientListView::DuplicateItem(TListViewCommands *DstView, int Dst, int Src, bool Updt)
{
    // The lambda makes a separate object through CGradObj's copy constructor, so the source entry
    // stays with its own manager.
    return DuplicateInto<TGradientListView>(DstView, Dst, Src, GetItemRef(Src), Updt,
                                            [](const CGradObj &src) {
                                                return std::make_unique<CGradObj>(src);
                                            });
}

// ---- popup

bool TGradientListView::CreatePopupForm()
{
    return MakePopupForm(listViewHooks().createGradientPopup, *this, FManager);
}

bool TGradientListView::DestroyPopupForm()
{
    return FreePopupForm(listViewHooks().freeGradientPopup);
}

void TGradientListView::PopupListChange(QObject *Sender)
{
    // The popup reads the attribute again before the base class handles the change.
    if (FPopupForm)
        FPopupForm->ReadGradAttr();
    TqZListView::PopupListChange(Sender);
}

// ---- drawing

void TGradientListView::DrawPreviewIcon(TMemoryGraphic &AImage, const QRect &ARect, int AIndex,
                                        TListViewItemStatus State)
{
    const CGradObj *grad = GetItemRef(AIndex);
    if (!grad || ARect.isEmpty() || !FGradWork.Resize(ARect.width(), ARect.height()))
        return;
    // A gradient's own attribute counts only when it is enabled and the gradient is not special;
    // the rest follow the common one, which is why the common setters redraw the list.
    const SGradAttr attr = grad->attr.enbAttr && !IsSpecial(AIndex) ? grad->attr : CommonAttr();
    if (!drawGradObjPreview(FGradWork, *grad, attr))
        return;
    // The source size is the cell's, matching the Resize above; the cast needs both pixel types to
    // share one layout.
    AImage.Copy(ARect.left(), ARect.top(), ARect.width(), ARect.height(),
                reinterpret_cast<const TColor32 *>(FGradWork.seek32(0, 0)), 0, 0, ARect.width(),
                ARect.height());
    // Drawn last, since the copy covers the whole cell.
    if (State.contains(lviSelect) || State.contains(lviDragTarget))
        AImage.DrawRectangle(tRectToRect(ARect), 2, clHighlight32(), blendCopy, blendCopy);
}
