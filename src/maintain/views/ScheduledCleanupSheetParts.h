#pragma once

// The scheduled-cleanup sheet's own pieces: its heading, which reads as one
// heading to assistive technologies, and the list model of its rows.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

#include "design/views/DesignAccessibility.h"
#include "maintain/ScheduledCleanupSheetPresentation.h"

namespace dravik::views {

class ScheduledCleanupHeading : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ScheduledCleanupHeading(QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// One row per item; the display text is the row's texts joined (one
// element to assistive technologies), the tooltip the full path.
class ScheduledCleanupRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, SizeRole, SymbolRole };

    explicit ScheduledCleanupRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setRows(const std::vector<ScheduledCleanupSheetPresentation::Row>& rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        QString name, displayPath, path, size, symbol, spoken;
    };
    std::vector<Row> m_rows;
};

// Paints a row: the category symbol, the name over the middle-shortened
// path, the size at the trailing edge and a divider under every row but the last.
class ScheduledCleanupRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = ScheduledCleanupSheetPresentation::kRowHeight;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace dravik::views
