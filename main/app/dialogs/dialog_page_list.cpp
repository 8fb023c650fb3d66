/*
 * Builds a list of page names whose rows are painted in the application's own colours instead of
 * the widget style's. createPageList sets up the widget, and its delegate paints and measures each
 * row.
 */
#include "app/dialogs/dialog_page_list.h"

#include "ui/graphics/appearance.h"

#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

QColor qColorOf(TColor32 c)
{
    return QColor(c.r, c.g, c.b);
}

class CPageItemDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The base class's painting is not called, so the whole row is filled first, selected or
        // not.
        painter->fillRect(option.rect, qColorOf(selected ? clHighlight32() : clWindow32()));
        painter->setPen(qColorOf(selected ? clHighlightText32() : clWindowText32()));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), kPageListRowHeight);
    }
};

} // namespace

QListWidget *createPageList(QWidget *parent, const QRect &r, const QStringList &names)
{
    auto *list = new QListWidget(parent);
    list->setGeometry(r);
    // Uniform sizes hold because the delegate gives every row the same height.
    list->setUniformItemSizes(true);
    // The view does not take ownership of a delegate; making the list its parent gets it deleted.
    list->setItemDelegate(new CPageItemDelegate(list));
    QPalette pal = list->palette();
    // Colours the area below the last row like the unselected rows.
    pal.setColor(QPalette::Base, qColorOf(clWindow32()));
    list->setPalette(pal);
    list->addItems(names);
    return list;
}
