#pragma once

#include <QAbstractListModel>

#include <functional>

class QAbstractItemDelegate;
class QListView;

namespace dravik {

// The model behind a list whose rows are presented only when the view asks
// for them: it holds no rows, and asks its owner for their number and, role
// by role, for what a row says (so a list of ten thousand items costs the
// rows in sight). Main thread only; the owner outlives it (it is its Qt
// parent).
class LazyRowModel : public QAbstractListModel {
public:
    using Count = std::function<int()>;
    // The value of `role` for row `row` (within the count); an empty
    // QVariant for a role the row has nothing for.
    using Data = std::function<QVariant(int row, int role)>;

    LazyRowModel(QObject* parent, Count count, Data data, Qt::ItemFlags flags = Qt::ItemIsEnabled);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The rows were replaced: the view measures and paints them afresh.
    void reset();
    // Every row may show something else: what is in sight repaints.
    void allChanged();

private:
    Count m_count;
    Data m_data;
    Qt::ItemFlags m_flags;
};

// Sets `list` up to show `model`'s rows as `delegate` paints them, on the
// background behind it: no frame, selection or editing, scrolled by the
// pixel, no bar across, repainted when the appearance changes.
void showRowsIn(QListView* list, LazyRowModel* model, QAbstractItemDelegate* delegate);

}  // namespace dravik
