#pragma once

#include <QWidget>

#include <functional>

#include "design/views/AnimatedValue.h"
#include "design/views/DesignAccessibility.h"
#include "screens/makeroom/MakeRoomItemRow.h"

namespace dravik {
class MakeRoomHover;
class SafetyBadge;
struct ScanCandidate;
}  // namespace dravik

namespace dravik::views {

// One plan item: checkbox, category tile, name and detail, safety badge,
// size and an information button, painted in one widget (a plan may hold
// thousands). A click outside the checkbox inspects; Space toggles while
// enabled and Return inspects, both always consumed. The pointer names the
// row in the shared hover; the page repaints only the rows whose highlight
// changed.
//
// Threads: main thread only. The hover and the candidate (kept alive by
// the page's plan) must outlive the row or its next setItem().
class MakeRoomItemRow : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const ScanCandidate&)> toggle;
        std::function<void(const Uuid&)> inspect;
    };

    MakeRoomItemRow(MakeRoomHover& hover, Actions actions, QWidget* parent = nullptr);
    // Repaints only when what it shows changed.
    void setItem(const ScanCandidate& candidate, MakeRoomItemRowPresentation presentation);
    // Forgets the item, so the next setItem() applies in full (a recycled row).
    void clearItem();
    const MakeRoomItemRowPresentation& presentation() const { return m_row; }
    const Uuid& id() const { return m_row.id; }
    bool isHighlighted() const;
    // The highlight follows the hover; the page calls this when it moved to or from the row.
    void highlightChanged();

    QRect checkboxRect() const;
    QRect inspectRect() const;
    // The detail line as drawn, before eliding.
    QString detailText() const;

    // Every row's height.
    static int preferredHeight();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ListItem; }
    void adjustAccessibleState(QAccessible::State& state) const override {
        state.checkable = true;
        state.checked = m_row.isPlanned;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeBadge();
    int sizeLeft() const;

    MakeRoomHover& m_hover;
    Actions m_actions;
    const ScanCandidate* m_candidate = nullptr;
    MakeRoomItemRowPresentation m_row;
    SafetyBadge* m_badge = nullptr;
    AnimatedValue m_highlight;
    enum class Press { none, checkbox, inspect, row } m_press = Press::none;
};

}  // namespace dravik::views
