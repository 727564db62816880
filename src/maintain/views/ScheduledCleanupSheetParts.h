#pragma once

// The scheduled-cleanup sheet's own pieces: its heading, which reads as one
// heading to assistive technologies, and the list model of its rows.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "design/views/DesignAccessibility.h"
#include "maintain/MaintainPort.h"
#include "maintain/ScheduledCleanupSheetPresentation.h"

namespace dravik::views {

class ScheduledCleanupHeading : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ScheduledCleanupHeading(QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// One row per item, its texts made when the view asks for them (the rows
// on screen); the display text is the row's texts joined (one element to
// assistive technologies), the tooltip the full path. Names are read from
// the model's current scan once the items or the scan may have changed.
class ScheduledCleanupRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole, SizeRole, SymbolRole };

    // The model outlives the rows.
    explicit ScheduledCleanupRows(const MaintainPort& model, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_model(model) {}
    // Shows `items` in place of the rows before.
    void setItems(std::vector<MaintainProposalItem> items);
    // Whether `items` shows as the current rows do (same paths, categories
    // and sizes in the same order).
    bool shows(const std::vector<MaintainProposalItem>& items) const;
    // The same items again: names and places are read afresh, the list
    // keeps its place.
    void refresh();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const MaintainPort& m_model;
    std::vector<MaintainProposalItem> m_items;
    std::string m_home;
    // Read from the scan on the first row drawn after a change.
    mutable std::optional<ScheduledCleanupSheetPresentation::Names> m_names;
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
