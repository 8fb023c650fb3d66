/*
 * Shows the layers and the masks of a document as two lists and turns presses, drops and renames
 * into edit events on that document. Neither view keeps items: counts, names, selection and
 * thumbnails are read through FPaper, which Bind sets together with FDrawWindow and Detach clears.
 * An edit first passes EditGate, directly or inside a Can... method, because the code behind it
 * uses both pointers unchecked. An event function then changes the document, and on success the
 * window is refreshed; changes to the list itself end in AfterListChange. Drop targets are
 * insertion positions counted before the move, which MoveItem converts where the event function
 * wants a final index.
 */
#include "ui/lists/layer_list_views.h"

#include "core/image/display_canvas.h"
#include "core/mask/mask_manager.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_attr.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/paper/layer_blend_table.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "ui/base/popup_menu.h"
#include "ui/graphics/appearance.h"
#include "platform/desktop/cursor.h"
#include "ui/graphics/glyph_manager.h"

#include <algorithm>

namespace {

// The point beyond which a press on a layer row belongs to the row, not to its marks.
constexpr int kMarkColumnsRight = 34;
// Marks get an area value of their own, so that GetAreaType can tell a press on the eye or link
// from a press on the row. The mask list reports the same value to keep a press from selecting.
constexpr uint8_t kAreaMarks = kAreaCustom;
// Height of the bottom line with opacity and blend mode; the title gets what is left above it.
constexpr int kOpacityLine = 14;
// Within the marks, x up to 16 is the eye and 17 to 34 is the link.
constexpr int kEyeColumnRight = 16;

// A drop position (an insertion position in the list before a copy of Src was made at Src + 1)
// in the list that holds the copy: every position beyond Src moves up one, so that the copy ends
// where it was dropped.
int positionAfterCopy(int Dst, int Src)
{
    // With A B C D, Src 1 and Dst 4 (the end), the copy sits at 2 and the end is now 5; moving 2
    // to 5 gives A B C D B. A Dst of 0 lies before the copy and stays 0.
    return Dst > Src ? Dst + 1 : Dst;
}

// Copies the whole of a 32-bit canvas (alpha included) to (x, y) of the picture, clipped.
void copyCanvas(TMemoryGraphic &dst, int x, int y, int w, int h, const TMTC &src)
{
    // A canvas without pixels has no row to point at, so the cell is left as it was.
    if (!src.isEnable())
        return;
    const auto *pixels = reinterpret_cast<const TColor32 *>(src.seek32(0, 0));
    // The single copy below takes the rows as lying one after another, width pixels apart. Where
    // the step between rows is different, the address of each row has to be asked for separately.
    if (src.getSkipLineSize() != src.width()) {
        // Bottom-up rows: row by row.
        for (int j = 0; j < std::min(h, src.height()); ++j)
            dst.Copy(x, y + j, std::min(w, src.width()), 1,
                     reinterpret_cast<const TColor32 *>(src.seek32(0, j)), 0, 0, src.width(), 1);
        return;
    }
    // The smaller of cell and canvas decides the size, and nothing is scaled: a canvas 40 wide in
    // a cell 32 wide loses its right 8 columns.
    dst.Copy(x, y, std::min(w, src.width()), std::min(h, src.height()), pixels, 0, 0, src.width(),
             src.height());
}

// Centres in height only, x is taken as given. An image 13 high in a row 40 high starts 13 below
// the top, as 27 / 2 rounds down.
void copyCentred(TMemoryGraphic &dst, const TMemoryGraphic *img, int x, const QRect &row)
{
    // The appearance images may be missing; then nothing is drawn, while the callers still reserve
    // the column.
    if (!img || !img->Prepared())
        return;
    dst.Copy(x, row.top() + (row.height() - img->Height()) / 2, img->Width(), img->Height(),
             img->GetScanLine(0), 0, 0, img->Width(), img->Height());
}

// Placed like copyCentred, but blended over what the row already shows, so the highlight or face
// behind the image stays visible.
void blendCentred(TMemoryGraphic &dst, const TMemoryGraphic *img, int x, const QRect &row,
                  TBlendProc rgb)
{
    if (!img || !img->Prepared())
        return;
    dst.BlendImage(x, row.top() + (row.height() - img->Height()) / 2, img->Width(), img->Height(),
                   *img, 0, 0, rgb, blendKeep);
}

// A raised box: highlight top and left, shadow bottom and right, face inside.
void raisedBox(TMemoryGraphic &g, const QRect &r)
{
    // The face goes first: both calls overwrite the same rectangle, and filling last would wipe
    // out the frame.
    g.FillRectangle(tRectToRect(r), clBtnFace32(), blendCopy, blendCopy);
    g.DrawRectangle(tRectToRect(r), 1, clBtnHighlight32(), clBtnShadow32(), blendCopy, blendCopy);
}

void verticalLine(TMemoryGraphic &g, int x, const QRect &row)
{
    // The right and bottom edges are exclusive, so x to x + 1 is one pixel wide.
    g.FillRectangle({x, row.top(), x + 1, row.top() + row.height()}, clWindowFrame32(), blendCopy,
                    blendCopy);
}

} // namespace

QString layerOpacityText(uint8_t trans)
{
    // Maps 0..255 to whole percent: 255 gives 100%, 128 gives 50.2 and so 50%. Neighbouring values
    // can share a text (127 also shows 50%), so the text cannot be turned back into the value.
    return QString::asprintf("%1.0f%%", double(trans) * 100.0 / 255.0);
}

// ---- shared

TDocumentListView::TDocumentListView(QWidget *parent) : TqZListView(parent) {}

int TDocumentListView::PreviewMax() const
{
    // Follows from the row height, so a new item size can call for new thumbnails; both
    // SetItemSize overrides build on this.
    return TListGeometry::PreviewIconSide(GetItemSize().height(), FPadding, FBorder);
}

// The common precondition of the edits. The order matters: the window is asked only once both
// pointers are known to be set, and a true result lets the caller use FPaper and FDrawWindow
// without further tests.
bool TDocumentListView::EditGate() const
{
    return FDrawWindow && FPaper && FDrawWindow->canAcceptEditCmd(false, false, true);
}

TListViewItemTypes TDocumentListView::GetItemType(int) const
{
    // The index plays no part: while the gate is closed the whole list is fixed, and it is free
    // again as soon as the gate opens, with nothing to reset.
    if (EditGate())
        return {};
    return {lviFixedIndex, lviFixedName, lviFixedValue};
}

void TDocumentListView::Bind(IDocumentListWindow *AWindow)
{
    FDrawWindow = AWindow;
    // The paper must be set before FLastIndex is worked out below, since GetSelectIndex and
    // IsValidIndex depend on it.
    FPaper = AWindow ? AWindow->paper() : nullptr;
    // Without lvcSelect the views report -1 as selection, so the first item stands in, or -1 for
    // an empty list.
    if (FSupportCommand.contains(lvcSelect))
        FLastIndex = GetSelectIndex();
    else
        FLastIndex = IsValidIndex(0) ? 0 : -1;
}

IDocumentListWindow *TDocumentListView::Detach()
{
    // The window is not owned; it goes back to the caller. The derived Detach redraws after this,
    // when the list already counts as empty.
    IDocumentListWindow *old = FDrawWindow;
    FDrawWindow = nullptr;
    FPaper = nullptr;
    FLastIndex = -1;
    return old;
}

QSize TDocumentListView::FitPreview(int AIndex, int tw, int th) const
{
    QSize s = TqZListView::GetPreviewIconSize(AIndex);
    if (tw <= 0 || th <= 0)
        return s;
    // The width of the base size is taken as the side of a square, and the longer edge of the
    // picture fills it. With side 32, a 400 x 300 picture gives 32 x 24 and a 300 x 400 one gives
    // 24 x 32; a square one keeps the base size.
    const int side = s.width();
    if (tw > th)
        s.setHeight(th * side / tw);
    else if (th > tw)
        s.setWidth(tw * side / th);
    return s;
}

// ---- layers

TLayerListView::TLayerListView(QWidget *parent) : TDocumentListView(parent)
{
    FSupportTypes = {lvListS, lvListM, lvListL, lvText};
    FUseCheckBoard = true;
    // Index 0 is the lowest layer of the document, so the list runs upwards and a higher index
    // means nearer the top.
    SetDirection(lvdBottomUp);
    SetListType(lvListM);
}

void TLayerListView::Attach(IDocumentListWindow *AWindow)
{
    Bind(AWindow);
    if (FSupportCommand.contains(lvcSelect))
        SelectItem(GetSelectIndex(), true);
    // ApplyPreviewSize uses FPaper unchecked, and a null window may be attached.
    if (FPaper)
        ApplyPreviewSize();
    UpdateDisplayPosition(true);
    DrawButton();
    UpdateScrollBar(FLastIndex);
    if (OnChangeManager)
        OnChangeManager(this);
}

IDocumentListWindow *TLayerListView::Detach()
{
    // The pointers are cleared before the redraws, which then find no items instead of reading the
    // old document.
    IDocumentListWindow *old = TDocumentListView::Detach();
    UpdateScrollBar(-1);
    DrawButton();
    UpdateDisplayPosition(true);
    return old;
}

CLayerData *TLayerListView::GetItemRef(int AIndex) const
{
    // Null without a paper or for an index outside the list; the callers test the result instead
    // of the index.
    return FPaper && IsValidIndex(AIndex) ? FPaper->getLayerData(AIndex) : nullptr;
}

CLayerData *TLayerListView::GetSelectItemRef() const
{
    // Independent of lvcSelect, unlike GetSelectIndex: a list that cannot select still gives the
    // active layer here.
    return FPaper ? FPaper->getActiveLayerData() : nullptr;
}

int TLayerListView::GetItemCount() const
{
    return FPaper ? FPaper->getLayerCount() : 0;
}

QString TLayerListView::GetItemName(int AIndex) const
{
    const CLayerData *l = GetItemRef(AIndex);
    return l ? l->title : QString();
}

int TLayerListView::GetSelectIndex() const
{
    return FPaper && FSupportCommand.contains(lvcSelect) ? FPaper->ActiveLayer() : -1;
}

void TLayerListView::SelectPreviousVisible()
{
    const int sel = GetSelectIndex();
    const auto visible = [this](int i) { return GetItemRef(i) && GetItemRef(i)->visible; };
    // Walks down and then wraps round from the top. With five layers and 1 selected the order is
    // 0, 4, 3, 2, 1, so the selected layer itself comes last.
    for (int i = sel - 1; i >= 0; --i)
        if (visible(i))
            return void(SelectItem(i, true));
    // The test against 0 is needed for a selection of -1, where i >= sel alone would let i run to
    // -1.
    for (int i = GetItemCount() - 1; i >= sel && i >= 0; --i)
        if (visible(i))
            return void(SelectItem(i, true));
}

void TLayerListView::SelectNextVisible()
{
    const int sel = GetSelectIndex();
    const auto visible = [this](int i) { return GetItemRef(i) && GetItemRef(i)->visible; };
    // The mirror of the search above: with five layers and 3 selected it tries 4, 0, 1, 2, 3. A
    // selection of -1 makes this loop cover the whole list and leaves the second one empty.
    for (int i = sel + 1; i < GetItemCount(); ++i)
        if (visible(i))
            return void(SelectItem(i, true));
    for (int i = 0; i <= sel; ++i)
        if (visible(i))
            return void(SelectItem(i, true));
}

void TLayerListView::SetSelectIndex(int AIndex)
{
    // Comes before the tests, so it also happens when the index turns out to be invalid or already
    // selected, and it precedes the EditGate query below.
    if (FDrawWindow && FDrawWindow->isKeyOnly())
        FDrawWindow->updateEventProcs(true);
    // Leaving on the current index keeps a repeated selection from making another event in the
    // document.
    if (!IsValidIndex(AIndex) || AIndex == GetSelectIndex() ||
        !FSupportCommand.contains(lvcSelect) || !EditGate())
        return;
    EventLayerActive(*FPaper, FDrawWindow->flowImage(), AIndex);
    FDrawWindow->refreshAfterEvent(false, false, false);
    FLastIndex = AIndex;
    DoChange();
}

void TLayerListView::SetItemName(int AIndex, const QString &Name)
{
    // An unchanged name ends here, so closing the name editor without a change neither makes an
    // event nor marks the list as modified.
    if (!IsValidIndex(AIndex) || Name == GetItemName(AIndex) || !EditGate())
        return;
    if (!eventLayerName(*FPaper, FDrawWindow->flowImage(), AIndex, Name, true))
        return;
    FDrawWindow->refreshAfterEvent(false, false, false);
    SetModified(true);
    DoChange();
}

// The common end of delete, move and duplicate. It uses FDrawWindow unchecked, so it may follow
// only an edit that passed EditGate. With Updt false the display position is left to the caller.
void TLayerListView::AfterListChange(bool Updt)
{
    FDrawWindow->refreshAfterEvent(false, true, true);
    SetModified(true);
    DoChange();
    if (Updt)
        UpdateDisplayPosition(true);
}

bool TLayerListView::DeleteItem(int Dst, bool Updt)
{
    // CanDeleteItem includes EditGate, which is what makes the use of FPaper and FDrawWindow below
    // valid.
    if (!CanDeleteItem(Dst))
        return false;
    if (!EventLayerDelete(*FPaper, FDrawWindow->flowImage(), Dst, true))
        return false;
    AfterListChange(Updt);
    return true;
}

// Dst is an insertion position (before the layer Dst; the count for the top).
bool TLayerListView::MoveItem(int Dst, int Src, bool Updt)
{
    if (!IsValidIndex(Src))
        return false;
    // The count is itself no valid index, so a drop at the end passes through here unchanged, and
    // -1 or a stale position becomes the end as well.
    if (!IsValidIndex(Dst))
        Dst = GetItemCount();
    if (!CanMoveItem(Dst, Src))
        return false;
    if (HasLayerGroup()) {
        // A group head takes its members along; the document takes the insertion position.
        if (!eventLayerGroupInsert(*FPaper, FDrawWindow->flowImage(), Src,
                                   getLayerGroupCount(*FPaper, Src), Dst, true))
            return false;
    } else {
        // The document takes the layer's index after the move.
        const int to = Dst > Src ? Dst - 1 : Dst;
        if (!EventLayerInsert(*FPaper, FDrawWindow->flowImage(), Src, to, true))
            return false;
    }
    AfterListChange(Updt);
    return true;
}

bool TLayerListView::DuplicateItem(TListViewCommands *DstView, int Dst, int Src, bool Updt)
{
    // The receiving view decides. The versions in these classes accept no source but themselves
    // and include EditGate, so a copy stays within one document.
    if (!DstView || !DstView->CanDuplicateItem(Dst, this, Src))
        return false;
    // This has to happen before the copy is made: the end meant here is that of the old list, and
    // positionAfterCopy adds the one step for the copy.
    if (!IsValidIndex(Dst))
        Dst = GetItemCount();
    // The copy lands above its original; elsewhere it is moved there.
    if (!eventLayerCopy(*FPaper, FDrawWindow->flowImage(), Src, true))
        return false;
    // At Dst == Src + 1 the copy already lies where it was dropped. The move passes false for Updt
    // because the display is updated once below, and if it is refused the copy stays above its
    // original.
    if (Dst != Src + 1)
        MoveItem(positionAfterCopy(Dst, Src), Src + 1, false);
    AfterListChange(Updt);
    return true;
}

bool TLayerListView::EditItemValue(int)
{
    // The index is not handed on; the window opens its layer dialog without being told which row
    // was meant.
    if (!EditGate())
        return false;
    FDrawWindow->doLayerInfoWin();
    return true;
}

void TLayerListView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                               bool dbl)
{
    // The layer under the press, as it was: a Ctrl press may have deleted it (lvcDelete).
    const int index = GetIndexAt(x, y);
    const auto idAt = [this](int i) {
        const CLayerData *l = GetItemRef(i);
        return l ? l->uniqueID : -1;
    };
    // The ID is compared and not the index: if the press deletes layer 2, the former layer 3 moves
    // to index 2, and without this its eye or link would be clicked by the same press.
    const int32_t pressed = idAt(index);
    TDocumentListView::MouseDown(button, shift, x, y, dbl);
    if (button != Qt::LeftButton || dbl || !EditGate() || pressed < 0 || idAt(index) != pressed)
        return;
    // Marks are tested before Ctrl, so a Ctrl press on the eye acts as a plain click on it and
    // does not load a selection.
    if (GetAreaType(x, y) == kAreaMarks) {
        WaitCursor busy;
        if (x <= kEyeColumnRight)
            ClickEye(index, shift & Qt::AltModifier);
        else
            ClickLink(index);
    } else if (shift & Qt::ControlModifier) {
        WaitCursor busy;
        SelectFromLayer(index);
    }
}

void TLayerListView::ClickLink(int AIndex)
{
    // Linking joins the pressed layer to the active one. That works because a press on the marks
    // has its own area; had it selected the row, both would be the same layer and nothing could be
    // linked.
    const int active = FPaper->ActiveLayer();
    if (AIndex == active)
        return;
    if (eventLayerLink(*FPaper, active, AIndex, true))
        FDrawWindow->refreshAfterEvent(false, false, false);
}

void TLayerListView::SelectFromLayer(int AIndex)
{
    // The mode is fixed to matNew, so Shift or Alt held along with Ctrl makes no difference here.
    if (eventSelectFromLayer(*FPaper, FDrawWindow->flowImage(), AIndex, -1,
                             eMaskLayerConv::mlcMask, eMaskAddType::matNew, true))
        FDrawWindow->refreshAfterEvent(false, true, true);
}

void TLayerListView::ClickEye(int AIndex, bool alt)
{
    const CLayerData *l = GetItemRef(AIndex);
    if (!l)
        return;
    // Alt works as a switch: on a visible layer it shows that one alone, and when it is already
    // the sole visible layer it shows them all again. Alt on a hidden layer falls through to the
    // plain toggle.
    if (alt && l->visible) {
        if (getVisibleLayerCount(*FPaper) == 1)
            FDrawWindow->doLayerVisAll(true);
        else if (eventLayerVisOnly(*FPaper, AIndex, true))
            FDrawWindow->refreshAfterEvent(false, true, true);
        return;
    }
    if (doLayerVisible(*FPaper, AIndex, !l->visible, true))
        FDrawWindow->refreshAfterEvent(false, false, true);
}

bool TLayerListView::HasLayerGroup() const
{
    return FPaper && FPaper->layerMngr().getMaxGroupLevel() > 0;
}

int TLayerListView::LayerGroupCount(int idx) const
{
    if (!FPaper)
        return 0;
    // Counts the head as well: three members give 4, and a layer without members gives 1, also
    // where the count comes back negative.
    return std::max(FPaper->layerMngr().countGroupMember(idx, true), 0) + 1;
}

void TLayerListView::SetItemSize(QSize ASize)
{
    TqZListView::SetItemSize(ASize);
    // Text rows show no thumbnails, so their height must not resize the ones the document keeps.
    if (FPaper && FType != lvText)
        ApplyPreviewSize();
}

// The document keeps its layer thumbnails at the side the rows show.
void TLayerListView::ApplyPreviewSize()
{
    const int side = PreviewMax();
    CLayerMngr &layers = FPaper->layerMngr();
    // Making the thumbnails again touches every layer, so it is skipped when the side is
    // unchanged. FPaper must be set; both callers check it.
    if (layers.getPreviewSize() == sSize{side, side})
        return;
    setLayerPreviewMax(side);
    layers.setPreviewSize({side, side});
    for (int i = 0; i < layers.getLayerCount(); ++i) {
        // Resizing comes before updatePreview, which then fills the thumbnail at its new size.
        layers.resizeLayerPreview(i, side, side);
        if (CLayerData *l = layers.getLayer(i))
            l->updatePreview();
    }
    UpdateDisplayPosition(true);
}

QSize TLayerListView::GetPreviewIconSize(int AIndex) const
{
    const CLayerData *l = GetItemRef(AIndex);
    // Without a thumbnail there are no proportions to keep, and the cell stays square as in the
    // base class.
    if (!l || !l->previewTC)
        return TqZListView::GetPreviewIconSize(AIndex);
    return FitPreview(AIndex, l->previewTC->width(), l->previewTC->height());
}

uint8_t TLayerListView::GetAreaType(int X, int Y) const
{
    const uint8_t area = TqZListView::GetAreaType(X, Y);
    // The marks are cut out of the item area only; other areas the base reports keep their meaning
    // even at small x.
    return area == kAreaItem && X <= kMarkColumnsRight ? kAreaMarks : area;
}

TListViewItemStatus TLayerListView::GetItemState(int AIndex) const
{
    TListViewItemStatus s = TqZListView::GetItemState(AIndex);
    // The members of a pressed group head go with it.
    if ((FDown || FDragging) && IsValidIndex(FLastIndex) && HasLayerGroup() &&
        AIndex > FLastIndex && AIndex < FLastIndex + LayerGroupCount(FLastIndex))
        s.insert(lviDragTarget);
    return s;
}

// A group is never dropped inside itself.
bool TLayerListView::GroupRule(int Dst, int Src) const
{
    if (!HasLayerGroup())
        return true;
    Dst = NormalDst(Dst);
    // A head at 2 with three members fills 2 to 5. Positions 2 to 6 are refused, 2 and 6 because
    // they would leave the group where it is; 0, 1 and from 7 on are allowed.
    return Dst < Src || Dst > Src + LayerGroupCount(Src);
}

bool TLayerListView::CanMoveItem(int Dst, int Src) const
{
    return TqZListView::CanMoveItem(Dst, Src) && EditGate() && GroupRule(Dst, Src);
}

bool TLayerListView::CanAppendItem(const TListViewCommands *SrcView, int Src) const
{
    return TqZListView::CanAppendItem(SrcView, Src) && EditGate();
}

bool TLayerListView::CanInsertItem(int Dst, const TListViewCommands *SrcView, int Src) const
{
    // Comparing SrcView with this keeps out drops from other views, whose Src would be an index
    // into a different list.
    return TqZListView::CanInsertItem(Dst, SrcView, Src) && SrcView == this && EditGate() &&
           GroupRule(Dst, Src);
}

bool TLayerListView::CanDeleteItem(int Dst) const
{
    // One layer has to remain, so the last one cannot be deleted.
    return TqZListView::CanDeleteItem(Dst) && EditGate() && GetItemCount() > 1;
}

bool TLayerListView::CanDuplicateItem(int Dst, const TListViewCommands *SrcView, int Src) const
{
    // GroupRule is left out because the original stays in place; it is applied to the copy when
    // DuplicateItem calls MoveItem.
    return TqZListView::CanDuplicateItem(Dst, SrcView, Src) && SrcView == this && EditGate();
}

int TLayerListView::DrawMarks(const QRect &ARect, int AIndex)
{
    const CLayerData *l = GetItemRef(AIndex);
    // Returning the left edge gives the text the full row when there are no marks to draw.
    if (!l || !gAppearanceManager)
        return ARect.left();
    const int active = FPaper->ActiveLayer();
    const TMemoryGraphic *eye = gAppearanceManager->GetEyeImage(l->visible ? 1 : 0, gsNone);
    const TMemoryGraphic *mark =
        AIndex == active ? gAppearanceManager->ActiveImage()
                         : gAppearanceManager->GetLinkImage(
                               FPaper->layerMngr().isLinked(active, AIndex) ? 1 : 0);
    // A missing image still counts as 13 wide, so the columns stay put.
    const int ew = eye ? eye->Width() : 13, mw = mark ? mark->Width() : 13;
    const QRect row(ARect.left(), ARect.top(), ARect.width(), ARect.height());

    verticalLine(FWork, ew + 2, row);
    raisedBox(FWork, QRect(0, row.top(), ew + 2, row.height()));
    copyCentred(FWork, eye, 1, row);

    // With both images 13 wide the line is at 32. A layer at group level 2 starts at 32 + 18 = 50,
    // or at 62 with the clipping sign; the caller continues the row from the returned x.
    const int line = ew + mw + 6;
    verticalLine(FWork, line, row);
    raisedBox(FWork, QRect(mw + 3, row.top(), line - (mw + 3), row.height()));
    copyCentred(FWork, mark, ew + 4, row);

    int x = line + 9 * l->groupLevel;
    if (l->getUnderLyrClip()) {
        blendCentred(FWork, gAppearanceManager->ClippingImage(), x + 2, row, blendMultiply);
        x += 12;
    }
    return x;
}

void TLayerListView::DrawItemList(const QRect &ARect, int AIndex, TListViewItemStatus State)
{
    const int x = DrawMarks(ARect, AIndex);
    // QRect::right() is the last pixel inside, hence the + 1: a row from 0 to 199 with x = 50
    // leaves 150. Deep nesting in a narrow list could make this negative, so it stops at 0.
    const QRect rest(x, ARect.top(), std::max(ARect.right() + 1 - x, 0), ARect.height());
    TqZListView::DrawItemList(rest, AIndex, State);
}

void TLayerListView::DrawPreviewIcon(TMemoryGraphic &AImage, const QRect &ARect, int AIndex,
                                     TListViewItemStatus)
{
    const CLayerData *l = GetItemRef(AIndex);
    if (!l || !l->previewTC)
        return;
    // Colour and alpha as they are: the checker board shows through when the cell is laid in.
    copyCanvas(AImage, ARect.left(), ARect.top(), ARect.width(), ARect.height(), *l->previewTC);
}

void TLayerListView::DrawItemText(const QRect &ARect, int AIndex, TListViewItemStatus State)
{
    const CLayerData *l = GetItemRef(AIndex);
    if (!l)
        return;
    const bool selected = State.contains(lviSelect);
    const TColor32 text = selected ? clHighlightText32() : clWindowText32();
    const TGlyphState glyphState = selected ? gsNone : gsDisabled;
    QRect t = ARect;

    // Text rows carry their marks in the text area, without boxes and in tighter steps than
    // DrawMarks: 8 for a group level and 11 for the clipping sign.
    if (FType == lvText && gAppearanceManager) {
        const int active = FPaper->ActiveLayer();
        const TMemoryGraphic *eye = gAppearanceManager->GetEyeImage(l->visible ? 1 : 0, gsNone);
        const TMemoryGraphic *mark =
            AIndex == active ? gAppearanceManager->ActiveImage()
                             : gAppearanceManager->GetLinkImage(
                                   FPaper->layerMngr().isLinked(active, AIndex) ? 1 : 0);
        blendCentred(FWork, eye, t.left() + 1, t, blendNormal);
        t.setLeft(t.left() + (eye ? eye->Width() : 13) + 2);
        blendCentred(FWork, mark, t.left() + 1, t, blendNormal);
        t.setLeft(t.left() + (mark ? mark->Width() : 13) + 2);
        t.setLeft(t.left() + 8 * l->groupLevel);
        if (l->getUnderLyrClip()) {
            blendCentred(FWork, gAppearanceManager->ClippingImage(), t.left() + 2, t,
                         blendMultiply);
            t.setLeft(t.left() + 11);
        }
    }

    t.adjust(3, 0, -3, 0);
    // The protection and oversize marks: the 16 x 16 middle of their glyphs at the right end.
    const auto rightMark = [&](TqZGlyphType type) {
        const TMemoryGraphic *g = gGlyphManager ? gGlyphManager->GetGlyphs(type, glyphState) : nullptr;
        if (g && g->Prepared())
            FWork.BlendImage(t.right() + 1 - 16, t.top() + (t.height() - 16) / 2, 16, 16, *g, 4, 4,
                             blendNormal, blendKeep);
        // The space is taken even if the glyph is missing. It also moves the next mark left: with
        // both set, the protection mark is outermost and the oversize mark stands beside it.
        t.setRight(t.right() - 16);
    };
    if (l->maskProtected)
        rightMark(TqZGlyphType::qgProtectAlpha);
    if (l->hasExtendSize())
        rightMark(TqZGlyphType::qgExtend);

    const uint32_t oneLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    // These types have a single line, so opacity and mode are left out and the title is centred in
    // the full height.
    if (FType == lvListS || FType == lvText) {
        sRect r = tRectToRect(t);
        FWork.DrawText(l->title, r, FFont, text, oneLine);
        return;
    }
    sRect title = tRectToRect(t.adjusted(0, 0, 0, -kOpacityLine));
    FWork.DrawText(l->title, title, FFont, text, oneLine);
    // bottom() is the last row inside, hence the + 1: a text area from 0 to 39 puts this line at
    // 26, just below the title, which ends at 25.
    const int lineTop = t.bottom() + 1 - kOpacityLine;
    sRect measure{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. A fixed sample, and not the real value, gives the
    // opacity column the same width in each row, so the mode names line up.
    FWork.DrawText(QStringLiteral("199%"), measure, FFont, text, DT_SINGLELINE | DT_CALCRECT);
    const int ow = measure.x1 - measure.x0;
    sRect opacity{t.left(), lineTop, t.left() + ow, lineTop + kOpacityLine};
    FWork.DrawText(layerOpacityText(l->trans), opacity, FFont, text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    sRect mode{opacity.x1 + 4, lineTop, t.right() + 1, lineTop + kOpacityLine};
    FWork.DrawText(getLayerModeName(l->mode), mode, FFont, text, oneLine);
}

// ---- masks

TMaskListView::TMaskListView(QWidget *parent) : TDocumentListView(parent)
{
    FSupportTypes = {lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL, lvText};
    SetListType(lvListM);
}

void TMaskListView::Attach(IDocumentListWindow *AWindow)
{
    Bind(AWindow);
    DrawButton();
    UpdateDisplayPosition(true);
    if (OnChangeManager)
        OnChangeManager(this);
}

IDocumentListWindow *TMaskListView::Detach()
{
    IDocumentListWindow *old = TDocumentListView::Detach();
    UpdateDisplayPosition(true);
    DrawButton();
    return old;
}

CMaskData *TMaskListView::GetItemRef(int AIndex) const
{
    return FPaper && IsValidIndex(AIndex) ? FPaper->maskMngr().getMask(AIndex) : nullptr;
}

CMaskData *TMaskListView::GetSelectItemRef() const
{
    // Can be null, which EditItemValue relies on to detect that there is no current mask.
    return FPaper ? FPaper->maskMngr().getActiveMask() : nullptr;
}

int TMaskListView::GetItemCount() const
{
    return FPaper ? FPaper->maskMngr().getMaskCount() : 0;
}

QString TMaskListView::GetItemName(int AIndex) const
{
    const CMaskData *m = GetItemRef(AIndex);
    return m ? m->title : QString();
}

int TMaskListView::GetSelectIndex() const
{
    return FPaper && FSupportCommand.contains(lvcSelect) ? FPaper->getActiveMaskIndex() : -1;
}

// Only a valid index with the gate open: during a replay nothing may be recorded, and the mask
// count would append an empty mask.
void TMaskListView::SetSelectIndex(int AIndex)
{
    // Tested before updateEventProcs here, unlike in the layer list, so choosing the current mask
    // again does nothing at all.
    if (AIndex == GetSelectIndex() || !FSupportCommand.contains(lvcSelect))
        return;
    if (FDrawWindow && FDrawWindow->isKeyOnly())
        FDrawWindow->updateEventProcs(true);
    if (!IsValidIndex(AIndex) || !EditGate())
        return;
    eventSelectActivate(*FPaper, FDrawWindow->flowImage(), FPaper->ActiveLayer(), AIndex, true);
    FDrawWindow->refreshAfterEvent(false, false, false);
    FLastIndex = AIndex;
    DoChange();
}

void TMaskListView::SetItemName(int AIndex, const QString &Name)
{
    if (!IsValidIndex(AIndex) || Name == GetItemName(AIndex) || !EditGate())
        return;
    if (!eventSelectName(*FPaper, FDrawWindow->flowImage(), FPaper->ActiveLayer(), AIndex, Name,
                         true))
        return;
    FDrawWindow->refreshAfterEvent(false, false, false);
    SetModified(true);
    DoChange();
}

void TMaskListView::AfterListChange(bool Updt)
{
    FDrawWindow->refreshAfterEvent(false, true, true);
    SetModified(true);
    DoChange();
    if (Updt)
        UpdateDisplayPosition(true);
}

bool TMaskListView::DeleteItem(int Dst, bool Updt)
{
    if (!CanDeleteItem(Dst))
        return false;
    if (!eventSelectRemove(*FPaper, FDrawWindow->flowImage(), FPaper->ActiveLayer(), Dst, true))
        return false;
    AfterListChange(Updt);
    return true;
}

// Dst is an insertion position, as for layers.
bool TMaskListView::MoveItem(int Dst, int Src, bool Updt)
{
    if (!IsValidIndex(Src))
        return false;
    if (!IsValidIndex(Dst))
        Dst = GetItemCount();
    if (!CanMoveItem(Dst, Src))
        return false;
    // The same conversion as for a layer without groups: Src 1 to Dst 3 ends at index 2.
    const int to = Dst > Src ? Dst - 1 : Dst;
    // The order of the two indexes is the reverse of EventLayerInsert: the target comes first,
    // then the source.
    if (!eventSelectMove(*FPaper, FDrawWindow->flowImage(), FPaper->ActiveLayer(), to, Src, true))
        return false;
    AfterListChange(Updt);
    return true;
}

bool TMaskListView::DuplicateItem(TListViewCommands *DstView, int Dst, int Src, bool Updt)
{
    if (!DstView || !DstView->CanDuplicateItem(Dst, this, Src))
        return false;
    if (!IsValidIndex(Dst))
        Dst = GetItemCount();
    if (!eventSelectDuplicate(*FPaper, FDrawWindow->flowImage(), FPaper->ActiveLayer(), Src, true))
        return false;
    // As in the layer list, the copy is already in place at Src + 1, and the inner move leaves the
    // display to AfterListChange.
    if (Dst != Src + 1)
        MoveItem(positionAfterCopy(Dst, Src), Src + 1, false);
    AfterListChange(Updt);
    return true;
}

bool TMaskListView::EditItemValue(int)
{
    if (!EditGate() || !GetSelectItemRef())
        return false;
    FDrawWindow->DoMaskInfoWin();
    return true;
}

uint8_t TMaskListView::GetAreaType(int X, int Y) const
{
    // The flag is set just for the base call inside a press with modifiers; during it every point
    // counts as custom, so the base finds no item to act on.
    return FIgnoreAreaType ? uint8_t(kAreaCustom) : TDocumentListView::GetAreaType(X, Y);
}

void TMaskListView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                              bool dbl)
{
    // Taken before the base handles the press, which may change the selection or the list.
    const int index = GetIndexAt(x, y);
    const Qt::KeyboardModifiers keys =
        shift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    if (button == Qt::LeftButton && !dbl && keys && IsValidIndex(index) && EditGate()) {
        // The press neither selects nor runs the base item commands: it combines masks.
        FIgnoreAreaType = true;
        TDocumentListView::MouseDown(button, shift, x, y, dbl);
        // Must follow the base call at once; left on, later presses would find no items either.
        FIgnoreAreaType = false;
        const bool sh = keys & Qt::ShiftModifier, alt = keys & Qt::AltModifier;
        // Shift and Alt together intersect, Shift adds, Alt subtracts. Ctrl alone replaces, and
        // next to Shift or Alt it has no effect.
        const eMaskAddType mat = sh && alt ? eMaskAddType::matAnd
                                 : sh      ? eMaskAddType::matAdd
                                 : alt     ? eMaskAddType::matSub
                                           : eMaskAddType::matNew;
        BindInto(index, mat);
        return;
    }
    TDocumentListView::MouseDown(button, shift, x, y, dbl);
    // The menu combines the pressed mask with the active one, so there is nothing to offer when
    // they are the same. The test runs after the base press and sees the selection that press
    // left.
    if (button == Qt::RightButton && parentWidget() && EditGate() && IsValidIndex(index) &&
        index != FPaper->getActiveMaskIndex())
        ShowBindMenu(index, x, y);
}

void TMaskListView::BindInto(int AIndex, eMaskAddType mat)
{
    // The active mask is the target and AIndex the source. The caller must have checked the index
    // and the gate.
    if (eventSelectBind(*FPaper, FDrawWindow->flowImage(), FPaper->ActiveLayer(),
                        FPaper->getActiveMaskIndex(), AIndex, mat, true))
        AfterListChange(false);
}

void TMaskListView::ShowBindMenu(int AIndex, int x, int y)
{
    constexpr int kFirstId = 1000;
    std::vector<TPopupMenuEntry> entries;
    // The entry number doubles as the enum value, so the values must run without gaps from 0 to
    // kMaskAddTypeCount - 1, in step with their captions.
    for (int i = 0; i < kMaskAddTypeCount; ++i)
        entries.push_back({kFirstId + i, maskAddTypeCaption(eMaskAddType(i))});
    const int id = trackPopupMenu(entries, mapToGlobal(QPoint(x, y)), nullptr, parentWidget());
    // The document may have changed while the menu was open.
    if (id < kFirstId || id >= kFirstId + kMaskAddTypeCount || !EditGate() ||
        !IsValidIndex(AIndex))
        return;
    BindInto(AIndex, eMaskAddType(id - kFirstId));
}

void TMaskListView::SetItemSize(QSize ASize)
{
    // Read before the base changes the size; if the side comes out the same, the thumbnails are
    // kept.
    const int before = PreviewMax();
    TqZListView::SetItemSize(ASize);
    if (FPaper && PreviewMax() != before)
        ApplyPreviewSize();
}

void TMaskListView::ApplyPreviewSize()
{
    const int side = PreviewMax();
    setMaskPreviewMax(side);
    const sSize paper = FPaper->maskPaperSize();
    CMaskMngr &masks = FPaper->maskMngr();
    // Unlike layers, masks are redrawn from the full paper size into the square of the given side.
    // Empty slots are skipped.
    for (int i = 0; i < masks.getMaskCount(); ++i)
        if (CMaskData *m = masks.getMask(i))
            m->makePreview(paper.x, paper.y, side, side);
    UpdateDisplayPosition(true);
}

QSize TMaskListView::GetPreviewIconSize(int AIndex) const
{
    const CMaskData *m = GetItemRef(AIndex);
    // m may be null here; its thumbnail is looked at only after hasMask has accepted it.
    if (!CMaskData::hasMask(m) || !m->previewTC)
        return TqZListView::GetPreviewIconSize(AIndex);
    return FitPreview(AIndex, m->previewTC->width(), m->previewTC->height());
}

bool TMaskListView::CanMoveItem(int Dst, int Src) const
{
    return TqZListView::CanMoveItem(Dst, Src) && EditGate();
}

bool TMaskListView::CanAppendItem(const TListViewCommands *SrcView, int Src) const
{
    return TqZListView::CanAppendItem(SrcView, Src) && EditGate();
}

bool TMaskListView::CanInsertItem(int Dst, const TListViewCommands *SrcView, int Src) const
{
    return TqZListView::CanInsertItem(Dst, SrcView, Src) && SrcView == this && EditGate();
}

bool TMaskListView::CanDeleteItem(int Dst) const
{
    // At least one mask stays in the list, as with layers.
    return TqZListView::CanDeleteItem(Dst) && EditGate() && GetItemCount() > 1;
}

bool TMaskListView::CanDuplicateItem(int Dst, const TListViewCommands *SrcView, int Src) const
{
    return TqZListView::CanDuplicateItem(Dst, SrcView, Src) && SrcView == this && EditGate();
}

void TMaskListView::DrawPreviewIcon(TMemoryGraphic &AImage, const QRect &ARect, int AIndex,
                                    TListViewItemStatus)
{
    const CMaskData *m = GetItemRef(AIndex);
    // A mask without content, or one whose thumbnail is not made yet, shows as a plain grey cell
    // and not as an empty one.
    if (!CMaskData::hasMask(m) || !m->previewTC) {
        AImage.FillRectangle(tRectToRect(ARect), clGrayText32(), blendCopy, blendCopy);
        return;
    }
    TMTC icon(ARect.width(), ARect.height());
    if (!icon.isEnable())
        return;
    // The thumbnail may be smaller than the cell, and copyCanvas takes over the whole canvas with
    // its alpha, so the uncovered part has to be set to a known value first.
    icon.fillAll(0);
    m->previewTC->bltEx(icon, sPos{0, 0}, sBox{0, 0, m->previewTC->width(), m->previewTC->height()},
                        255);
    copyCanvas(AImage, ARect.left(), ARect.top(), ARect.width(), ARect.height(), icon);
}
