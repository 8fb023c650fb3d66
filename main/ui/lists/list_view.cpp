/*
 * Shows items as a scrolled grid, a single drop-down cell or an overlapping strip, and turns mouse
 * input into item commands and drags. Layout questions go to a TListGeometry filled from the
 * current state. Each cell is painted into FWork, whose size is the cell size, then put into
 * FImage, which Paint copies to the screen; DrawItems just marks FImage as stale. FScroll holds
 * the scroll state and ApplyScroll mirrors it to the scroll bar. FLastIndex carries the pressed
 * item from MouseDown to the commands, the drag and the drop.
 */
#include "ui/lists/list_view.h"

#include "core/image/display_canvas.h"
#include "platform/desktop/messages.h"
#include "ui/base/drag_manager.h"
#include "ui/fields/mouse_gates.h"
#include "ui/forms/base_forms.h"
#include "ui/graphics/appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// Stands in for an empty item name in the hint.
const QString kUndefined = QStringLiteral("(") + QString::fromUtf8("未定義") + QStringLiteral(")");

} // namespace

TqZListView::TqZListView(QWidget *parent)
    : TGraphicControl(parent),
      FImage(clGrayText32()),
      FWork(32, 32, clBtnFace32()),
      FButton(clBtnFace32()),
      FCheckColor1(makeColor32(255, 255, 255, 255)),
      FCheckColor2(makeColor32(204, 204, 204, 255))
{
    for (int t = 0; t < kListViewTypeCount; ++t) {
        // Default cell sides in the order of TListViewType, one entry for each type.
        static const int sides[] = {24, 32, 48, 24, 32, 48, 20, 32, 32, 32};
        FItemSizes[size_t(t)] = QSize(sides[t], sides[t]);
    }
    pickInterfaceFont(FFont, 128);
    setFont(FFont);
    // The scroll bar is a child of the parent, not of the view, so its place, visibility and
    // deletion have to be handled here by hand.
    FVertScroll = new QScrollBar(Qt::Vertical, parent);
    FVertScroll->setFocusPolicy(Qt::NoFocus);
    FVertScroll->setRange(0, 1);
    FVertScroll->setPageStep(1);
    FVertScroll->setSingleStep(1);
    FVertScroll->setEnabled(false);
    // While the thumb is held, UpdateDisplayPosition leaves a filled list where it is; the release
    // handler then brings the range up to date.
    QObject::connect(FVertScroll, &QScrollBar::sliderPressed, FVertScroll, [this] { FDragScrollbar = true; });
    QObject::connect(FVertScroll, &QScrollBar::sliderReleased, FVertScroll, [this] {
        FDragScrollbar = false;
        if (FScroll.Enabled)
            UpdateScrollBar();
    });
    // ApplyScroll also triggers this signal when it sets the value; FApplying keeps that from
    // coming back as a user scroll.
    QObject::connect(FVertScroll, &QScrollBar::valueChanged, FVertScroll, [this](int v) {
        if (!FApplying && FScroll.Enabled)
            SetFirstRow(v);
    });
    FScrollTimer = new QTimer(this);
    FScrollTimer->setInterval(500);
    QObject::connect(FScrollTimer, &QTimer::timeout, this,
                     [this] { AutoScrollTick(mapFromGlobal(QCursor::pos())); });
    TDragManager::instance().registerTarget(this);
}

TqZListView::~TqZListView()
{
    // The manager keeps a pointer to each registered target, and the end callback of a drag
    // captures this view. Both ties are cut before the view goes.
    TDragManager::instance().unregisterTarget(this);
    if (TDragManager::instance().source() == this)
        TDragManager::instance().cancel();
    // The scroll bar lives on the parent: it goes with the view.
    delete FVertScroll.data();
}

bool TqZListView::event(QEvent *ev)
{
    // The scroll bar follows the view to its new parent. Qt hides a widget when its parent
    // changes, so grid types have to show it again.
    if (ev->type() == QEvent::ParentChange && FVertScroll) {
        FVertScroll->setParent(parentWidget());
        if (isGridType(FType))
            FVertScroll->show();
    }
    return TGraphicControl::event(ev);
}

TListGeometry TqZListView::Geometry() const
{
    TListGeometry g;
    g.Type = FType;
    g.Direction = FDirection;
    // A control smaller than its own frame has an inner rectangle of negative size; it counts as 0
    // here.
    g.Area = FInnerRect.size().expandedTo(QSize(0, 0));
    g.Cell = GetItemSize();
    g.Count = GetItemCount();
    g.Append = FSupportCommand.contains(lvcAppend);
    return g;
}

void TqZListView::SetBounds(int left, int top, int width, int height)
{
    // Unchanged bounds are skipped only once the picture exists, so the first call still sets
    // everything up.
    if (geometry() == QRect(left, top, width, height) && FImage.Prepared())
        return;
    TGraphicControl::SetBounds(left, top, width, height);
    FInnerRect = TListGeometry::InnerRect(width, height, FType);
    FButton.SetSize(10, std::max(1, FInnerRect.height()));
    // The bar sits in the parent's coordinates, so the view's own left and top are added.
    FVertScroll->setGeometry(left + FInnerRect.right() + 1, top + FInnerRect.top(), 14,
                             std::max(1, FInnerRect.height()));
    FImage.SetSize(std::max(1, FInnerRect.width()), std::max(1, FInnerRect.height()));
    // Rows of list and text types span the full inner width, while drop types take their cell
    // height from the control. Icon cells keep their own size.
    if (isGridType(FType) && !isIconType(FType))
        SetItemWidth(FInnerRect.width());
    else if (isDropType(FType)) {
        SetItemHeight(FInnerRect.height());
        DrawButton();
        if (FType == lvCheckDrop)
            PlaceCheckRect();
    }
    UpdateDisplayPosition(true);
}

void TqZListView::PlaceCheckRect()
{
    const TMemoryGraphic *box =
        gAppearanceManager ? gAppearanceManager->GetCheckBoxImage(FChecked, FCheckState) : nullptr;
    const int w = box ? box->Width() : 13, h = box ? box->Height() : 13;
    // The box is centred vertically in view coordinates; without an appearance manager a 13 x 13
    // box is assumed for hit tests.
    FCheckRect = QRect(FInnerRect.left() + 1, FInnerRect.top() + (FInnerRect.height() - h) / 2, w, h);
}

void TqZListView::SetListType(TListViewType AType)
{
    if (!FSupportTypes.contains(AType))
        return;
    // The order matters: the inner rectangle depends on the type, and SetItemSize derives the cell
    // from both.
    FType = AType;
    FInnerRect = TListGeometry::InnerRect(width(), height(), FType);
    FVertScroll->setVisible(isGridType(FType) && parentWidget());
    if (isDropType(FType)) {
        DrawButton();
        if (FType == lvCheckDrop)
            PlaceCheckRect();
    }
    // Sizes under 5 become 4, so the picture never gets an empty or negative size.
    const auto side = [](int v) { return v < 5 ? 4 : v; };
    FImage.SetSize(side(FInnerRect.width()), side(FInnerRect.height()));
    SetItemSize(FItemSizes[FType]);
    UpdateDisplayPosition(true);
}

void TqZListView::SetDirection(TListViewDirection ADirection)
{
    if (ADirection == FDirection)
        return;
    FDirection = ADirection;
    if (isGridType(FType) && !isIconType(FType))
        UpdateDisplayPosition(true);
}

void TqZListView::SetSupportCommand(TListViewCommandTypes ACommand)
{
    if (ACommand == FSupportCommand)
        return;
    FSupportCommand = ACommand;
    // Only selectable lists leave room for a selection frame. In a cell 32 high the preview side
    // is 25 with it and 31 without.
    FBorder = FPadding = ACommand.contains(lvcSelect);
    DrawItems();
}

void TqZListView::SetModified(bool Value)
{
    // The handler is called on every assignment, even when the value stays the same.
    FModified = Value;
    if (OnModified)
        OnModified(this);
}

void TqZListView::SetChecked(bool Value)
{
    // Other types have no check box, so the request is dropped without a change notice.
    if (FType != lvCheckDrop)
        return;
    FChecked = Value;
    DrawButton();
    DoChange();
}

int TqZListView::GetSelectIndex() const
{
    // Without lvcSelect the list reports no selection, whatever FSelectIndex holds.
    return FSupportCommand.contains(lvcSelect) ? FSelectIndex : -1;
}

void TqZListView::DoChange()
{
    if (OnChange)
        OnChange(this);
}

int TqZListView::CurrentIndex() const
{
    // The item that scrolling brings into view and that the strip draws on top: the selected one,
    // or the last pressed one where nothing can be selected.
    return FSupportCommand.contains(lvcSelect) ? GetSelectIndex() : FLastIndex;
}

// ---- sizes

QSize TqZListView::GetItemSize() const
{
    // The cell size has no field of its own: it is the size of the FWork picture.
    return FWork.Prepared() ? QSize(FWork.Width(), FWork.Height()) : QSize(0, 0);
}

void TqZListView::SetItemSize(QSize ASize)
{
    TListGeometry g;
    g.Type = FType;
    g.Area = FInnerRect.size().expandedTo(QSize(0, 0));
    // The type may override the request: a list row keeps just the height, and a single drop-down
    // cell takes the whole area.
    QSize s = g.CellFor(ASize);
    s = QSize(s.width() < 5 ? 4 : s.width(), s.height() < 5 ? 4 : s.height());
    // The display is recomputed only for a real change of size; without a prepared FWork the
    // request has no effect.
    if (FWork.Prepared() && s != GetItemSize()) {
        FWork.SetSize(s.width(), s.height());
        UpdateDisplayPosition(true);
    }
}

QSize TqZListView::GetPreviewIconSize(int) const
{
    const int side = TListGeometry::PreviewIconSide(GetItemSize().height(), FPadding, FBorder);
    return QSize(side, side);
}

// ---- hit tests

int TqZListView::GetIndexAtNormal(int X, int Y) const
{
    return Geometry().IndexAt(X - FInnerRect.left(), Y - FInnerRect.top(), FScroll.Position);
}

int TqZListView::GetIndexAtDrop(int X, int Y) const
{
    return Geometry().IndexAtDrop(X - FInnerRect.left(), Y - FInnerRect.top(), FDisplayFirst,
                                  CurrentIndex());
}

int TqZListView::GetIndexAt(int X, int Y) const
{
    // A single-cell type stands for its selected item wherever the pointer is.
    if (FType == lvDrop || FType == lvCheckDrop)
        return GetSelectIndex();
    if (FType == lvDropMulti)
        return GetIndexAtDrop(X, Y);
    return GetIndexAtNormal(X, Y);
}

int TqZListView::GetDropIndexAt(int X, int Y)
{
    // The result is kept as well, because the insertion mark is drawn from FDropIndex later. It is
    // a boundary, not an item, and may equal the item count or lie beyond it.
    FDropIndex = Geometry().DropIndexAt(X - FInnerRect.left(), Y - FInnerRect.top(), FScroll.Position);
    return FDropIndex;
}

uint8_t TqZListView::GetAreaType(int X, int Y) const
{
    // The check box lies inside the item area and the button outside it, so both are tested before
    // the general inside and outside answers.
    if (FType == lvCheckDrop && FCheckRect.contains(X, Y))
        return kAreaCheckBox;
    if (isDropType(FType) && X >= FInnerRect.right() + 1 && X < width() - FInnerRect.left() &&
        Y >= FInnerRect.top() && Y <= FInnerRect.bottom())
        return kAreaButton;
    if (!FInnerRect.contains(X, Y))
        return kAreaOutside;
    return IsValidIndex(GetIndexAt(X, Y)) ? kAreaItem : kAreaEmpty;
}

bool TqZListView::hitTest(QPoint pos) const
{
    // The frame and the scroll bar band do not count as a hit; empty space below the items does,
    // so it can take an append or a drop.
    return isEnabled() && GetAreaType(pos.x(), pos.y()) != kAreaOutside;
}

QRect TqZListView::GetItemRectNormal(int AIndex) const
{
    return Geometry().CellRect(AIndex, FScroll.Position);
}

QRect TqZListView::GetItemRectDrop(int AIndex) const
{
    return Geometry().DropCellRect(AIndex, FDisplayFirst, CurrentIndex());
}

QRect TqZListView::GetItemRect(int AIndex) const
{
    // Item rectangles are relative to the item area, as FImage is. Pointer positions are relative
    // to the view and need FInnerRect's corner subtracted before the two are compared.
    return isDropType(FType) ? GetItemRectDrop(AIndex) : GetItemRectNormal(AIndex);
}

bool TqZListView::IsDisplayedIndex(int AIndex) const
{
    return AIndex >= FDisplayFirst && AIndex <= GetDropDisplayLast();
}

TListViewItemStatus TqZListView::GetItemState(int AIndex) const
{
    TListViewItemStatus s;
    if (AIndex == GetSelectIndex())
        s.insert(lviSelect);
    // The pressed item keeps this mark while the button is down or a drag runs; it can be selected
    // at the same time.
    if (AIndex == FLastIndex && (FDown || FDragging))
        s.insert(lviDragTarget);
    return s;
}

QRect TqZListView::GetItemNameRect(int AIndex) const
{
    // Icon and strip types show no name, so the empty rectangle also rules out renaming there by a
    // click.
    if (!isGridType(FType) || isIconType(FType))
        return {};
    QRect r = GetItemRect(AIndex);
    // List rows skip the icon square at the left as well as the 3-pixel text margin.
    if (FType == lvText)
        r.adjust(3, 0, -3, 0);
    else
        r.adjust(r.height() + 3, 0, -3, 0);
    // The width is cut to the text itself, so a press to the right of a short name selects the row
    // without starting a rename.
    const int w = std::min(r.width(), QFontMetrics(FFont).horizontalAdvance(GetItemName(AIndex)));
    return QRect(r.left(), r.top(), std::max(0, w), r.height());
}

// ---- scrolling

void TqZListView::ApplyScroll()
{
    FApplying = true;
    // FScroll.Max is the last row, while Qt wants the last scroll position: with Max 10 and Page 4
    // the bar runs from 0 to 7.
    FVertScroll->setRange(FScroll.Min, std::max(FScroll.Min, FScroll.Max - FScroll.Page + 1));
    FVertScroll->setPageStep(FScroll.Page);
    FVertScroll->setValue(FScroll.Position);
    FVertScroll->setEnabled(FScroll.Enabled);
    FApplying = false;
}

void TqZListView::UpdateScrollBar()
{
    // An empty list is redrawn at once, so its old items do not stay in the picture, and a held
    // thumb is forgotten.
    if (GetItemCount() <= 0) {
        FScroll = {};
        ApplyScroll();
        DrawItems();
        FDragScrollbar = false;
        return;
    }
    FScroll = Geometry().UpdateScroll(FScroll);
    ApplyScroll();
}

void TqZListView::UpdateScrollBar(int AIndex)
{
    // The range comes first: the search for the first row starts from a position already clamped
    // to the current item count.
    UpdateScrollBar();
    const int first = Geometry().FirstRowShowing(AIndex, FScroll.Position);
    if (FScroll.Enabled && first != FScroll.Position) {
        // With no current item a one-column top-down list answers -1 here, which becomes the top
        // row.
        FScroll.Position = std::max(0, first);
        ApplyScroll();
    }
    DrawItems();
}

void TqZListView::SetFirstRow(int ARow)
{
    if (!FScroll.Enabled)
        return;
    const int row = Geometry().ClampFirstRow(ARow, FScroll);
    // Nothing is redrawn when the clamped row stays the same, for instance at either end of the
    // list.
    if (row != FScroll.Position) {
        FScroll.Position = row;
        ApplyScroll();
        DrawItems();
    }
}

void TqZListView::UpdateDisplayPosition(bool Force)
{
    if (GetItemCount() <= 0) {
        if (FVertScroll->isVisible() || isGridType(FType))
            UpdateScrollBar();
        else
            DrawItems();
        return;
    }
    // Moving the list now would pull the thumb from under the user's pointer; its release catches
    // up.
    if (FDragScrollbar)
        return;
    const int current = CurrentIndex();
    if (isGridType(FType)) {
        // Force scrolls the current item into view; without it the user's scroll position is kept
        // as far as the range allows.
        if (Force)
            UpdateScrollBar(current);
        else {
            UpdateScrollBar();
            DrawItems();
        }
    } else {
        UpdateDisplayFirst(current, true);
    }
    // The list of an open drop-down shows the same items: it follows.
    if (FPopupForm && FPopupForm->Form()->Down())
        if (TqZListView *list = FPopupForm->ListView())
            list->UpdateDisplayPosition(true);
}

void TqZListView::UpdateDisplayFirst(int AIndex, bool Updt)
{
    // The strip moves only as far as needed to keep the current item and, where there is one, a
    // neighbour on each side in sight.
    FDisplayFirst = Geometry().UpdateDisplayFirst(FDisplayFirst, AIndex);
    if (Updt)
        DrawItems();
}

bool TqZListView::Scroll(Qt::KeyboardModifiers, int WheelDelta, QPoint MousePos)
{
    if (!isGridType(FType))
        return false;
    // The wheel position arrives in screen coordinates. False tells the caller that the view did
    // not use the wheel.
    const QPoint p = mapFromGlobal(MousePos);
    if (!rect().contains(p) || !FScroll.Enabled)
        return false;
    // Each event moves one row, however large the delta; a positive delta goes towards the top.
    SetFirstRow(FScroll.Position + (WheelDelta > 0 ? -1 : 1));
    return true;
}

void TqZListView::AutoScrollTick(QPoint pos)
{
    // The scrolling bands at the top and bottom are one cell deep, but at least 24 pixels. With a
    // band of 32 the timer runs at 500 ms at its inner edge and 20 ms at the border or beyond.
    const int b = std::max(GetItemSize().height(), 24);
    const int y = pos.y() - FInnerRect.top();
    if (y < b) {
        SetFirstRow(FScroll.Position - 1);
        FScrollTimer->setInterval(TListGeometry::AutoScrollInterval(y, b));
        return;
    }
    const int d = FInnerRect.bottom() + 1 - pos.y();
    if (d < b) {
        SetFirstRow(FScroll.Position + 1);
        FScrollTimer->setInterval(TListGeometry::AutoScrollInterval(d, b));
    } else {
        // Between the bands the timer stops; a later DragOver that sets the drag state starts it
        // again.
        FScrollTimer->stop();
    }
}

// ---- drawing

void TqZListView::DrawItems()
{
    // Several requests before the next paint cost a single drawing pass.
    FDrawPending = true;
    update();
}

void TqZListView::drawPendingItems()
{
    if (FDrawPending)
        drawItemsNow();
}

void TqZListView::drawItemsNow()
{
    // Cleared before the drawing, so a request made while it runs stays pending for the next
    // paint.
    FDrawPending = false;
    if (!FImage.Prepared())
        return;
    // This colour stays visible wherever no cell covers the area.
    FImage.FillRectangle({0, 0, FImage.Width(), FImage.Height()}, clGrayText32(), blendCopy, blendCopy);
    if (GetItemCount() > 0) {
        const QRect all(0, 0, FImage.Width(), FImage.Height());
        if (FType == lvDrop || FType == lvCheckDrop) {
            // The selected index may be -1 here although the list has items, so a DrawPreviewIcon
            // override has to accept an invalid index.
            DrawItemDrop(GetSelectIndex(), all, {lviSelect});
            if (FType == lvCheckDrop && gAppearanceManager) {
                const TMemoryGraphic *box = gAppearanceManager->GetCheckBoxImage(FChecked, FCheckState);
                if (box)
                    FImage.Copy(FCheckRect.left() - FInnerRect.left(), FCheckRect.top() - FInnerRect.top(),
                                box->Width(), box->Height(), box->Seek(0, 0), 0, 0, box->Width(),
                                box->Height());
            }
        } else if (FType == lvDropMulti) {
            DrawItemsDrop();
        } else {
            DrawItemsNormal();
        }
    }
}

void TqZListView::DrawItemsNormal()
{
    const int n = GetItemCount();
    // The two corners of the area bound the visible items. In a bottom-up list the upper corner
    // has the higher index, hence the swap, and space beyond the last item gives indices out of
    // range, hence the clamp.
    int first = GetIndexAtNormal(FInnerRect.left(), FInnerRect.top());
    int last = GetIndexAtNormal(FInnerRect.right(), FInnerRect.bottom());
    if (first > last)
        std::swap(first, last);
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, 0, n - 1);
    for (int i = first; i <= last; ++i)
        DrawItemNormal(i, GetItemState(i));
    // The insertion mark goes on after the cells, which would otherwise cover it.
    if (FDragging && FLastAccept)
        DrawDragPos(FDropIndex);
}

void TqZListView::PutCell(const QRect &ARect)
{
    // With the check board on, the cell is blended over the pattern so that its transparent parts
    // show it; otherwise the cell simply replaces what was there.
    if (FUseCheckBoard) {
        FImage.FillCheckBoard(tRectToRect(ARect), {FCheckSize.width(), FCheckSize.height()},
                              FCheckColor1, FCheckColor2, blendCopy, blendCopy);
        FImage.BlendImage(ARect.left(), ARect.top(), ARect.width(), ARect.height(), FWork, 0, 0,
                          blendNormal, blendKeep);
    } else {
        FImage.Copy(ARect.left(), ARect.top(), ARect.width(), ARect.height(), FWork.Seek(0, 0), 0, 0,
                    FWork.Width(), FWork.Height());
    }
}

void TqZListView::DrawItemNormal(int AIndex, TListViewItemStatus State)
{
    const int w = FWork.Width(), h = FWork.Height();
    // The frame colour fills the whole cell and the face leaves out the last column and row, which
    // remain as the grid lines.
    FWork.FillRectangle({0, 0, w, h}, clWindowFrame32(), blendCopy, blendCopy);
    // Selection wins over the drag mark for the face colour; the outline drawn after the content
    // still shows the drag mark.
    const TColor32 face = State.contains(lviSelect)       ? clHighlight32()
                          : State.contains(lviDragTarget) ? clWindow32()
                                                          : clBtnFace32();
    FWork.FillRectangle({0, 0, w - 1, h - 1}, face, blendCopy, blendCopy);
    const QRect content(0, 0, w - 1, h - 1);
    if (isIconType(FType))
        DrawItemIcon(content, AIndex, State);
    else if (FType == lvText)
        DrawItemText(content, AIndex, State);
    else
        DrawItemList(content, AIndex, State);
    if (State.contains(lviDragTarget))
        FWork.DrawRectangle(tRectToRect(content), 1, clHighlight32(), blendCopy, blendCopy);
    PutCell(GetItemRect(AIndex));
}

namespace {

TColor32 frameColour(TListViewItemStatus State)
{
    if (State.contains(lviSelect))
        return clHighlightText32();
    if (State.contains(lviDragTarget))
        return clWindowText32();
    return clGrayText32();
}

} // namespace

void TqZListView::DrawItemIcon(const QRect &ARect, int AIndex, TListViewItemStatus State)
{
    const QSize s = GetPreviewIconSize(AIndex);
    // An empty preview size means that the item has neither picture nor frame.
    if (s.isEmpty())
        return;
    const QRect icon(ARect.left() + (ARect.width() - s.width()) / 2,
                     ARect.top() + (ARect.height() - s.height()) / 2, s.width(), s.height());
    // The frame lies one pixel outside the picture, in the room that PreviewIconSide leaves for
    // it.
    if (FBorder)
        FWork.DrawRectangle(tRectToRect(icon.adjusted(-1, -1, 1, 1)), 1, frameColour(State),
                            blendCopy, blendCopy);
    DrawPreviewIcon(FWork, icon, AIndex, State);
}

void TqZListView::DrawItemList(const QRect &ARect, int AIndex, TListViewItemStatus State)
{
    // The icon takes a square as high as the row, and the name gets the rest of the width.
    const int side = ARect.height();
    DrawItemIcon(QRect(ARect.left(), ARect.top(), side, side), AIndex, State);
    DrawItemText(QRect(ARect.left() + side, ARect.top(), ARect.width() - side, side), AIndex, State);
}

void TqZListView::DrawItemText(const QRect &ARect, int AIndex, TListViewItemStatus State)
{
    // The side margins of 3 match those of GetItemNameRect, so the click area lies over the drawn
    // text.
    sRect r = tRectToRect(ARect.adjusted(3, 0, -3, 0));
    FWork.DrawText(GetItemName(AIndex), r, FFont,
                   State.contains(lviSelect) ? clHighlightText32() : clWindowText32(),
                   DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

void TqZListView::DrawPreviewIcon(TMemoryGraphic &, const QRect &, int, TListViewItemStatus) {}

void TqZListView::DrawItemDrop(int AIndex, const QRect &ARect, TListViewItemStatus State)
{
    // Strip items outside the shown range have a rectangle of width 0 and end here.
    if (ARect.width() <= 0 || ARect.height() <= 0)
        return;
    // A strip cell is never wider than the cell picture; clip to it all the same.
    const QRect cell = QRect(0, 0, ARect.width(), ARect.height()) & QRect(0, 0, FWork.Width(), FWork.Height());
    FWork.FillRectangle(tRectToRect(cell), clBtnFace32(), blendCopy, blendCopy);
    QRect icon = cell;
    if (FType == lvDropMulti) {
        FWork.DrawRectangle(tRectToRect(cell), 1, clWindowFrame32(), blendCopy, blendCopy);
        // Keeps the picture off the left and right frame lines.
        icon.adjust(1, 0, -1, 0);
    }
    DrawPreviewIcon(FWork, icon, AIndex, State);
    PutCell(ARect);
    // Unselected strip cells are dimmed in the final picture, inside their side frame lines. A
    // single drop-down cell is drawn as selected and stays bright.
    if (!State.contains(lviSelect))
        FImage.FillRectangle(tRectToRect(ARect.adjusted(1, 0, -1, 0)), makeColor32(85, 85, 85, 170),
                             blendNormal, blendKeep);
}

void TqZListView::DrawItemsDrop()
{
    const int last = GetDropDisplayLast();
    // Both passes work towards the current item, which comes last and so lies on top of its
    // neighbours. If it lies before the shown range, the second pass also meets hidden items,
    // which DrawItemDrop skips.
    const int current = std::min(CurrentIndex(), last);
    for (int i = FDisplayFirst; i < current; ++i)
        DrawItemDrop(i, GetItemRectDrop(i), GetItemState(i));
    for (int i = last; i > current; --i)
        DrawItemDrop(i, GetItemRectDrop(i), GetItemState(i));
    if (current >= FDisplayFirst)
        DrawItemDrop(current, GetItemRectDrop(current), GetItemState(current));
    if (!gAppearanceManager)
        return;
    // An arrow appears only on a side where the strip hides further items.
    if (FDisplayFirst > 0)
        if (const TMemoryGraphic *a = gAppearanceManager->GetArrowImage(2, FLeftArrowState))
            FImage.BlendImage(1, (FImage.Height() - a->Height()) / 2, a->Width(), a->Height(), *a, 0, 0,
                              blendNormal, blendKeep);
    if (last < GetItemCount() - 1)
        if (const TMemoryGraphic *a = gAppearanceManager->GetArrowImage(3, FRightArrowState))
            FImage.BlendImage(FImage.Width() - a->Width() - 1, (FImage.Height() - a->Height()) / 2,
                              a->Width(), a->Height(), *a, 0, 0, blendNormal, blendKeep);
}

void TqZListView::DrawDragPos(int AIndex)
{
    const int n = GetItemCount();
    // A boundary beyond the last item is drawn as the end of the list.
    const int index = std::clamp(AIndex, 0, n);
    if (n <= 0)
        return;
    // The boundary after the last item is the near edge of a cell one past it.
    QRect cell = index < n ? GetItemRect(index) : GetItemRect(n - 1);
    if (index >= n) {
        if (isIconType(FType))
            cell.translate(cell.width(), 0);
        else
            cell.translate(0, FDirection == lvdTopDown ? cell.height() : -cell.height());
    }
    const TColor32 c = clWindowFrame32();
    auto fill = [&](int x, int y, int w, int h) { FImage.FillRectangle({x, y, x + w, y + h}, c, blendCopy, blendCopy); };
    const int x = cell.left(), w = cell.width(), h = cell.height();
    if (!isIconType(FType)) {
        // The boundary in front of an item is its upper edge in a top-down list and its lower edge
        // in a bottom-up one.
        const int y = FDirection == lvdTopDown ? cell.top() : cell.top() + h;
        fill(x, y - 4, 1, 7);
        fill(x + w - 1, y - 4, 1, 7);
        fill(x + 1, y - 3, 1, 5);
        fill(x + w - 2, y - 3, 1, 5);
        fill(x + 2, y - 2, w - 4, 3);
        return;
    }
    const int top = cell.top();
    // The upright mark has one half on each side of the boundary; at index 0 there is no cell on
    // the left, so just the right half is drawn.
    if (index > 0) {
        const int e = x; // the right edge of the previous cell
        fill(e - 4, top - 1, 4, 1);
        fill(e - 3, top, 3, 1);
        fill(e - 3, top + h - 2, 3, 1);
        fill(e - 4, top + h - 1, 4, 1);
        fill(e - 2, top + 1, 2, h - 3);
    }
    fill(x, top - 1, 3, 1);
    fill(x, top, 2, 1);
    fill(x, top + h - 2, 2, 1);
    fill(x, top + h - 1, 3, 1);
    fill(x, top + 1, 1, h - 3);
}

void TqZListView::DrawButton()
{
    if (!FButton.Prepared())
        return;
    const int h = FButton.Height();
    FButton.FillRectangle({0, 0, 10, h}, clBtnFace32(), blendCopy, blendCopy);
    FButton.FillRectangle({0, 0, 1, h}, clWindowFrame32(), blendCopy, blendCopy);
    const int mid = h / 2;
    // Lines of 5, 3 and 1 pixels under each other form the downward arrow.
    FButton.FillRectangle({3, mid - 1, 8, mid}, clWindowFrame32(), blendCopy, blendCopy);
    FButton.FillRectangle({4, mid, 7, mid + 1}, clWindowFrame32(), blendCopy, blendCopy);
    FButton.FillRectangle({5, mid + 1, 6, mid + 2}, clWindowFrame32(), blendCopy, blendCopy);
    update();
}

void TqZListView::Paint(QPainter &painter)
{
    const QRect r = rect();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
    // Pending drawing has to finish before FImage is copied, or the screen would show the old
    // state.
    drawPendingItems();
    FImage.Draw(painter, FInnerRect.left(), FInnerRect.top(), FImage.Width(), FImage.Height(), 0, 0);
    if (isDropType(FType))
        FButton.Draw(painter, FInnerRect.right() + 1, FInnerRect.top(), FButton.Width(), FButton.Height(),
                     0, 0);
}

// ---- mouse

void TqZListView::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool dbl)
{
    if (button != Qt::LeftButton)
        return TGraphicControl::MouseDown(button, shift, x, y, dbl);
    const bool ctrl = shift & Qt::ControlModifier, sh = shift & Qt::ShiftModifier,
               alt = shift & Qt::AltModifier;
    if (dbl) {
        // Only the item pressed first opens its editor.
        const int index = GetIndexAt(x, y);
        // FLastIndex still holds the item of the first press, so two quick presses on different
        // items open nothing. Modifier presses are left out because they stand for other commands.
        if (FSupportCommand.contains(lvcEditDialog) && index == FLastIndex && !ctrl && !sh &&
            GetAreaType(x, y) == kAreaItem && !HasType(index, lviFixedValue)) {
            FLastIndex = index;
            EditItemValue(index);
        }
        return TGraphicControl::MouseDown(button, shift, x, y, dbl);
    }
    if (!acceptMouseDown(this))
        return;
    // Stays false unless this turns out to be a plain press on an item, so no other press can
    // start a drag in MouseMove.
    FDown = false;
    const uint8_t area = GetAreaType(x, y);
    if (area == kAreaOutside || area == kAreaCustom)
        return TGraphicControl::MouseDown(button, shift, x, y, dbl);
    if (area == kAreaCheckBox) {
        TGraphicControl::MouseDown(button, shift, x, y, dbl);
        SetChecked(!FChecked);
        DrawItems();
        return;
    }
    // If no popup can be made, the press goes on below like one on the list itself.
    if (area == kAreaButton && CreatePopupForm()) {
        TGraphicControl::MouseDown(button, shift, x, y, dbl);
        ShowPopupForm();
        return;
    }
    FLastPos = QPoint(x, y);
    FLastIndex = GetIndexAt(x, y);
    if (area == kAreaEmpty) {
        if (FSupportCommand.contains(lvcAppend) && !PutItem(GetItemCount(), true))
            showWarning(QString::fromUtf8("操作に失敗しました！"));
        return TGraphicControl::MouseDown(button, shift, x, y, dbl);
    }
    if (!IsValidIndex(FLastIndex))
        return;
    // Both keys are tested first, since each alone means another command: together they duplicate,
    // Ctrl deletes and Shift puts. Alt alone does nothing but redraw.
    if (ctrl && sh) {
        if (FSupportCommand.contains(lvcInsert))
            DuplicateItem(FLastIndex, true);
    } else if (ctrl) {
        if (FSupportCommand.contains(lvcDelete))
            DeleteItem(FLastIndex, true);
    } else if (sh) {
        if (FSupportCommand.contains(lvcReplace))
            PutItem(FLastIndex, true);
    } else if (!alt) {
        FDown = true;
        // Selecting can run handlers that change FLastIndex, so the pressed index is kept for the
        // rename.
        const int index = FLastIndex;
        SelectItem(index, true);
        // Taken after SelectItem, which may have scrolled the row to a new place.
        const QRect name = GetItemNameRect(index);
        if (!HasType(index, lviFixedName) &&
            name.contains(x - FInnerRect.left(), y - FInnerRect.top()))
            EditItemName(index);
    }
    DrawItems();
    TGraphicControl::MouseDown(button, shift, x, y, dbl);
}

void TqZListView::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y)
{
    TGraphicControl::MouseMove(buttons, shift, x, y);
    if (!acceptMouseMove(this))
        return;
    // A drag needs a plain press on an item, no modifier key, no drag already running, and a move
    // by the system's drag distance on either axis. With a distance of 10, moving 10 across and 0
    // down is enough.
    if (FSupportCommand.contains(lvcDrag) && (buttons & Qt::LeftButton) && FDown &&
        !(shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) &&
        GetAreaType(x, y) == kAreaItem && !TDragManager::instance().dragging() &&
        (std::abs(x - FLastPos.x()) >= QApplication::startDragDistance() ||
         std::abs(y - FLastPos.y()) >= QApplication::startDragDistance())) {
        SetDragging(true);
        if (OnStartDrag)
            OnStartDrag(this);
        TDragManager &drag = TDragManager::instance();
        // When the drag ends, the source drops its marks before it tells its owner which target
        // was reached.
        drag.beginDrag(this, [this](TGraphicControl *, TGraphicControl *target) {
            SetDragging(false);
            DrawItems();
            if (OnEndDrag)
                OnEndDrag(this, target);
        });
        drag.moveTo(mapToGlobal(QPoint(x, y)));
    }
    UpdateHint(x, y);
    UpdateHoverStates(x, y);
}

void TqZListView::UpdateHoverStates(int x, int y)
{
    if (isDropType(FType)) {
        const int index = GetIndexAt(x, y);
        // An arrow lights up while the pointer is over the first or last shown item, the one it is
        // drawn on. The strip is redrawn only when one of the two states changes.
        const TGlyphState left = index == FDisplayFirst ? gsActive : gsNone;
        const TGlyphState right = index == GetDropDisplayLast() ? gsActive : gsNone;
        if (left != FLeftArrowState || right != FRightArrowState) {
            FLeftArrowState = left;
            FRightArrowState = right;
            DrawItems();
        }
    }
    if (FType == lvCheckDrop) {
        FCheckState = FCheckRect.contains(x, y) ? gsActive : gsNone;
        DrawItems();
    }
}

void TqZListView::MouseEnter()
{
    TGraphicControl::MouseEnter();
    if (!acceptMouseEnter(this))
        return;
    // The enter event brings no position here, so the cursor is asked for it.
    const QPoint p = mapFromGlobal(QCursor::pos());
    UpdateHoverStates(p.x(), p.y());
}

void TqZListView::MouseLeave()
{
    TGraphicControl::MouseLeave();
    if (!acceptMouseLeave(this))
        return;
    FLeftArrowState = FRightArrowState = FCheckState = gsNone;
    DrawItems();
}

// ---- drop-down popup

void TqZListView::ShowPopupForm()
{
    // FPopupForm must exist: MouseDown calls this only after CreatePopupForm succeeded.
    TPopupBaseForm *form = FPopupForm->Form();
    form->OnPopupOpen = [this](QObject *sender) { PopupFormOpen(sender); };
    form->OnPopupClose = [this](QObject *sender) { PopupFormClose(sender); };
    const QPoint at = mapToGlobal(QPoint(0, height()));
    const QPoint tl = mapToGlobal(QPoint(0, 0));
    // The control's own rectangle on screen, handed over as the area for the popup to keep clear
    // of.
    const sRect exclude{tl.x(), tl.y(), tl.x() + width(), tl.y() + height()};
    form->ShowPopUp(at.x(), at.y(), &exclude);
}

void TqZListView::PopupFormOpen(QObject *)
{
    if (!FPopupForm)
        return;
    TqZListView *list = FPopupForm->ListView();
    // Copied before the handlers are attached, so the popup list's own notice does not come back
    // as a change.
    list->SetModified(Modified());
    list->OnChange = [this](QObject *sender) { PopupListChange(sender); };
    list->OnModified = [this](QObject *sender) { PopupListModified(sender); };
}

void TqZListView::PopupListChange(QObject *)
{
    SetSelectIndex(GetSelectIndex());
    UpdateDisplayPosition(true);
    // The owner reports each change while the popup is still open; PopupFormClose can still return
    // to the old index.
    DoChange();
}

void TqZListView::PopupListModified(QObject *)
{
    if (FPopupForm)
        FModified = FPopupForm->ListView()->Modified();
}

void TqZListView::PopupFormClose(QObject *)
{
    if (!FPopupForm)
        return;
    // Any result other than OK restores the index the popup started with.
    if (FPopupForm->Form()->PopupResult() == kavrin::mrOk)
        DoChange();
    else
        SetSelectIndex(PopupOldIndex());
    UpdateDisplayPosition(true);
    TqZListView *list = FPopupForm->ListView();
    // The handlers capture this view, so they are removed before the popup is released.
    list->OnChange = nullptr;
    list->OnModified = nullptr;
    DestroyPopupForm();
}

void TqZListView::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Every release ends the press, the drag marks and the auto-scroll timer, whether or not a
    // drag had begun.
    FDragging = false;
    FScrollTimer->stop();
    FDown = false;
    TGraphicControl::MouseUp(button, shift, x, y);
    DrawItems();
}

void TqZListView::UpdateHint(int X, int Y)
{
    const int index = GetIndexAt(X, Y);
    if (!IsValidIndex(index)) {
        // Clearing the hint over empty space also makes the next visit to the same item build it
        // again.
        setHint(QString());
        return;
    }
    if (index == FHintIndex && !hint().isEmpty())
        return;
    FHintIndex = index;
    QString name = GetItemName(index);
    if (name.isEmpty())
        name = kUndefined;
    // Passing both names in one arg call replaces the two places in a single pass, so a name that
    // contains %2 is not altered.
    setHint(QString::fromUtf8("%1|クリック: [ %2 ] を選択").arg(name, name));
}

// ---- drag and drop

void TqZListView::SetDragging(bool Value)
{
    FDragging = Value;
    // The flag and the auto-scroll timer change together, so the list scrolls by itself only
    // during a drag.
    if (Value)
        FScrollTimer->start();
    else
        FScrollTimer->stop();
}

void TqZListView::DragOver(QObject *source, QPoint pos, bool &accept)
{
    accept = false;
    // The owner's handler comes first; if it accepts, the view's own rules are not asked.
    if (OnDragOver) {
        OnDragOver(this, source, pos, accept);
        if (accept)
            return;
    }
    // Only views of exactly this class exchange items.
    auto *src = dynamic_cast<TqZListView *>(source);
    if (!src || typeid(*src) != typeid(*this))
        return;
    if (!FSupportCommand.contains(lvcDrop)) {
        FLastAccept = false;
        return;
    }
    GetDropIndexAt(pos.x(), pos.y());
    // Another view's item needs only a place inside the control, while a move within this view
    // must also pass the drop rules, which refuse boundaries that would change nothing.
    accept = GetAreaType(pos.x(), pos.y()) != kAreaOutside &&
             (src != this || AcceptDropItem(FDropIndex, src, src->FLastIndex));
    FLastAccept = accept;
    const TDragState state = TDragManager::instance().state();
    // The view's own drag counts from the moment it enters, another view's from its first move.
    // Any other state clears the flag and with it the insertion mark.
    if (src == this && state == dsDragEnter)
        SetDragging(true);
    else
        SetDragging(state == dsDragMove);
    DrawItems();
    // Paints at once instead of at the next pass of the event loop, so the insertion mark keeps up
    // with the pointer.
    repaint();
}

void TqZListView::DragDrop(QObject *source, QPoint pos)
{
    if (OnDragDrop)
        OnDragDrop(this, source, pos);
    auto *src = dynamic_cast<TqZListView *>(source);
    if (!src || typeid(*src) != typeid(*this))
        return;
    const int Src = src->FLastIndex;
    // The boundary is computed again from the release point and does not rely on the last
    // DragOver.
    GetDropIndexAt(pos.x(), pos.y());
    // Within one view the item moves; between two views the source copies it over and keeps its
    // own.
    if (src == this) {
        if (AcceptDropItem(FDropIndex, this, Src) && Src != FDropIndex)
            MoveItem(FDropIndex, Src, true);
    } else {
        src->DuplicateItem(this, FDropIndex, Src, true);
    }
    FDropIndex = -1;
    SetDragging(false);
    DrawItems();
}
