/*
 * Describes the painted cleanup widgets to Qt's accessibility layer. Qt asks the installed factory
 * for an object's interface, and the factory answers for group headers and row lists. A row is not
 * a widget, so the list creates an interface for it on first request, registers it with Qt and
 * keeps the id until the list's own interface is destroyed. The interfaces hold no copy of texts
 * or states; they query the widget on each call.
 */
#include "screens/views/clean/CleanAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <map>

#include "screens/views/clean/CleanupGroup.h"
#include "screens/views/clean/CleanupRowsView.h"

namespace dravik {

namespace {

class GroupHeaderInterface : public QAccessibleWidget {
public:
    explicit GroupHeaderInterface(CleanupGroupHeader* header) : QAccessibleWidget(header, QAccessible::Button) {}

    CleanupGroupHeader* header() const { return static_cast<CleanupGroupHeader*>(widget()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return header()->accessibleName();
        case QAccessible::Description: return header()->accessibleHint();
        case QAccessible::Value: return header()->detailText() + QStringLiteral(", ") + header()->figureText();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Qt has separate flags for open and closed, so exactly one of the two is set.
        s.expanded = header()->isExpanded();
        s.collapsed = !header()->isExpanded();
        return s;
    }
    // One element that contains its children.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Replaces the base widget's actions, so that press is the only one offered.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) header()->press();
    }
};

// One row of an open group; it reads the row's presentation when asked.
class RowInterface : public QAccessibleInterface {
public:
    RowInterface(CleanupRowsView* rows, int row) : m_rows(rows), m_row(row) {}

    // The list can shrink or be destroyed while an assistive technology still holds this
    // interface: row 7 is invalid once only five rows remain, and valid again if the list grows
    // back. rect(), text() and state() check this before they ask for the row.
    bool isValid() const override { return m_rows && m_row < m_rows->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_rows ? m_rows->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_rows); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = m_rows->rowRect(m_row);
        // Accessibility works in screen coordinates, so the row's top-left is mapped and its size
        // kept.
        return QRect(m_rows->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const RecommendationRowPresentation p = m_rows->presentation(m_row);
        switch (t) {
        case QAccessible::Name: return QString::fromStdString(p.accessibilityLabel);
        case QAccessible::Description: return QString::fromStdString(p.selectionAccessibilityLabel);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        s.focusable = true;
        s.focused = m_rows->hasFocus() && m_rows->focusedRow() == m_row;
        s.checkable = true;
        // Only the full checkmark counts as checked; another symbol reads as unchecked.
        s.checked = m_rows->presentation(m_row).checkboxSymbol == "checkmark.square.fill";
        return s;
    }

private:
    QPointer<CleanupRowsView> m_rows;
    int m_row;
};

class RowsInterface : public QAccessibleWidget {
public:
    explicit RowsInterface(CleanupRowsView* rows) : QAccessibleWidget(rows, QAccessible::List) {}
    CleanupRowsView* rows() const { return static_cast<CleanupRowsView*>(widget()); }

    int childCount() const override { return rows()->rowCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= rows()->rowCount()) return nullptr;
        // Interfaces are cached by id: one per row for the widget's life.
        auto& cached = m_children[index];
        // The map inserts id 0 for a new index, which marks a row that has no interface yet.
        if (!cached) {
            auto* created = new RowInterface(rows(), index);
            cached = QAccessible::registerAccessibleInterface(created);
        }
        return QAccessible::accessibleInterface(cached);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searches only the rows already asked for; a row without an interface cannot be the
        // argument.
        for (const auto& [index, id] : m_children)
            if (QAccessible::accessibleInterface(id) == child) return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in screen coordinates, and only its height picks the row.
        const int row = rows()->rowAt(rows()->mapFromGlobal(QPoint(x, y)).y());
        return row >= 0 ? child(row) : nullptr;
    }
    ~RowsInterface() override {
        // Rows have no QObject whose destruction would make Qt drop them, so their registration
        // ends here.
        for (const auto& [index, id] : m_children) QAccessible::deleteAccessibleInterface(id);
    }

private:
    mutable std::map<int, QAccessible::Id> m_children;
};

QAccessibleInterface* cleanFactory(const QString&, QObject* object) {
    if (auto* header = qobject_cast<CleanupGroupHeader*>(object)) return new GroupHeaderInterface(header);
    if (auto* rows = qobject_cast<CleanupRowsView*>(object)) return new RowsInterface(rows);
    // Null lets Qt go on to its other factories.
    return nullptr;
}

}  // namespace

void installCleanAccessibility() {
    // A function-local static runs its initialiser once, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(cleanFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace dravik
