/*
 * Places items left to right in rows and starts a new row when the next item's size hint would
 * pass the right edge. setGeometry and heightForWidth share one pass, doLayout, which moves items
 * only when not testing, so the height reported for a width matches the layout that is actually
 * made. The layout deletes every item it still holds when it is destroyed.
 */
#include "form/views/flow_layout.h"

#include <QWidget>

namespace cuewise {

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , gap_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row as wide as it needs; the height follows the width given.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : items_) {
        // Gaps go only between items: no gap is added while the running width is still 0.
        width += item->sizeHint().width() + (width ? gap_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    // At most 480 pixels wide, but never smaller than the largest minimum size of any item.
    return QSize(std::min(width, 480), height).expandedTo(minimumSize());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect &rect, bool testOnly) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // Wraps only when the row already has something in it, so an item wider than the area
        // still gets a row of its own. For example, with an area spanning 0..99, x at 60 and a
        // hint 50 wide, 110 > 100 and the item wraps.
        if (x + hint.width() > area.right() + 1 && rowHeight > 0) {
            x = area.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // Measured from the top of the given rect, with the bottom margin included; the top margin is
    // already in area.y().
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace cuewise
