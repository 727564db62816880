#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>

#include "diskmap/DiskMapBrowserColumnPresentation.h"
#include "diskmap/DiskMapBrowserRowPresentation.h"

namespace dravik {

// The rows of one browser column as a list model: one item per listed
// child (pseudo-children first) and the divider between the two kinds. The
// node and the texts come from the column's presentation on demand, so
// only the rows a view asks for are ever presented.
//
// Threads: main thread only.
class DiskMapBrowserRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { nodeRole = Qt::UserRole + 1, accessibleValueRole };
    static constexpr int kRowHeight = 36;
    static constexpr int kDividerHeight = 9;  // 1 point with 4 above and below

    // `present` builds the presentation of a row's node.
    explicit DiskMapBrowserRowModel(std::function<DiskMapBrowserRowPresentation(const DiskMapNode&)> present,
                                    QObject* parent = nullptr);

    // A new list (a new node, or the same node's tree replaced); `tree`
    // holds the rows' nodes alive.
    void setRows(DiskMapColumnRows rows, std::shared_ptr<const DiskMapNode> tree);
    // The list shows `node` of `tree` already.
    bool shows(const DiskMapNode* node, const std::shared_ptr<const DiskMapNode>& tree) const {
        return m_rows.node() == node && m_tree == tree;
    }
    // The same rows with new inputs: every row re-reads its presentation.
    void refresh();
    const DiskMapColumnRows& rows() const { return m_rows; }
    const DiskMapNode* nodeAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::function<DiskMapBrowserRowPresentation(const DiskMapNode&)> m_present;
    DiskMapColumnRows m_rows;
    std::shared_ptr<const DiskMapNode> m_tree;
};

// Paints a browser row from its presentation: the background shared with
// the chart's hover, the checkbox, the dot, icon, name, size and chevron.
// Tool tips follow the zone under the pointer.
class DiskMapBrowserRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Zone { none, checkbox, main };

    // `hovered` tells whether a row's node is the hovered one.
    DiskMapBrowserRowDelegate(std::function<DiskMapBrowserRowPresentation(const DiskMapNode&)> present,
                              std::function<bool(const DiskMapNode&)> hovered, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The click zone of `pos` in a row drawn in `rect`: the 28 by 32 checkbox
    // (only where it shows) or the main button.
    static Zone zoneAt(const QRect& rect, QPoint pos, bool checkboxVisible);
    static QRectF checkboxRect(const QRect& rect);

    // How many rows it painted, for tests and benchmarks of repaints.
    int paintCount() const { return m_paints; }

private:
    std::function<DiskMapBrowserRowPresentation(const DiskMapNode&)> m_present;
    std::function<bool(const DiskMapNode&)> m_hovered;
    mutable int m_paints = 0;
};

}  // namespace dravik
