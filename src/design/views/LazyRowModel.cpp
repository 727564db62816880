/*
 * Answers a view's questions by calling the owner's functions each time, with nothing cached. The
 * owner therefore changes its data first and then calls one of the two notifications, or the view
 * keeps showing what it last read.
 */
#include "design/views/LazyRowModel.h"

#include <QAbstractItemDelegate>
#include <QListView>

#include "design/views/DesignContext.h"

namespace dravik {

LazyRowModel::LazyRowModel(QObject* parent, Count count, Data data, Qt::ItemFlags flags)
    : QAbstractListModel(parent), m_count(std::move(count)), m_data(std::move(data)), m_flags(flags) {}

// A valid parent means the children of a row, and rows of a flat list have none.
int LazyRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count(); }

QVariant LazyRowModel::data(const QModelIndex& index, int role) const {
    // Checked against the present count, since an index may date from before the rows shrank.
    if (!index.isValid() || index.row() >= m_count()) return {};
    return m_data(index.row(), role);
}

Qt::ItemFlags LazyRowModel::flags(const QModelIndex& index) const {
    return index.isValid() ? m_flags : Qt::NoItemFlags;
}

void LazyRowModel::reset() {
    beginResetModel();
    endResetModel();
}

// Only for an unchanged number of rows; otherwise use reset. Five rows signal 0 to 4, and an empty
// list signals nothing, having no valid index to name.
void LazyRowModel::allChanged() {
    const int count = rowCount();
    if (count > 0) emit dataChanged(index(0), index(count - 1));
}

// The view takes ownership of neither model nor delegate, so the caller keeps both alive.
void showRowsIn(QListView* list, LazyRowModel* model, QAbstractItemDelegate* delegate) {
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    // Rows are painted on the viewport, so that is the widget to repaint.
    DesignContext::repaintOnChange(list->viewport());
}

}  // namespace dravik
