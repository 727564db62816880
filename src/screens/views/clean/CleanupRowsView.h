#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Date.h"
#include "platform/Uuid.h"
#include "screens/clean/CleanCandidates.h"
#include "screens/clean/RecommendationRowPresentation.h"

namespace dravik {

class SafetyBadge;
class TessikButton;

// The rows of one open group, painted by this one widget: a group of ten
// thousand items costs one widget, and only the rows in the exposed area
// are presented and painted. Rows are positions in the list, so a repeated
// candidate id never merges two rows.
//
// Keyboard: the widget takes focus; Up and Down move the focused row,
// Space ticks or unticks it, Return opens its inspector. A click on a
// row's checkbox toggles it, on its info button or anywhere else inspects
// it, on "Manage in Containers & VMs" opens that page. Each row is one
// accessible child, by index. Main thread only.
class CleanupRowsView : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const ScanCandidate&)> toggle;
        std::function<void(const Uuid&)> inspect;
        std::function<void()> openContainers;
    };
    struct Content {
        // Keeps the candidates `rows` points into alive.
        std::shared_ptr<const std::vector<ScanCandidate>> owner;
        CandidateRefs rows;
        std::set<Uuid> selectedIDs;
        bool showsLocation = false;
        Date now;
        std::string home;
    };
    enum class Zone { none, checkbox, icon, text, status, inspect };

    static constexpr int kRowHeight = 66;
    static constexpr int kDivider = 1;
    static constexpr int kIndent = 40;

    explicit CleanupRowsView(Handlers handlers, QWidget* parent = nullptr);
    ~CleanupRowsView() override;

    void setContent(Content content);
    int rowCount() const { return static_cast<int>(m_content.rows.size()); }
    const ScanCandidate& candidate(int row) const { return *m_content.rows[static_cast<std::size_t>(row)]; }
    RecommendationRowPresentation presentation(int row) const;

    // Geometry, in this widget's coordinates.
    QRect rowRect(int row) const;
    int rowAt(int y) const;
    Zone zoneAt(const QPoint& point) const;
    QRect zoneRect(int row, Zone zone) const;

    int focusedRow() const { return m_focusedRow; }
    void setFocusedRow(int row);
    // How many rows the last paint presented (for tests of the exposed-area rule).
    int lastPaintedRowCount() const { return m_lastPainted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintRow(QPainter& painter, int row, const RecommendationRowPresentation& p);
    void activate(int row, Zone zone);

    Handlers m_handlers;
    Content m_content;
    int m_focusedRow = 0;
    bool m_showsFocus = false;
    int m_hoveredRow = -1;
    Zone m_hoveredZone = Zone::none;
    int m_pressedRow = -1;
    Zone m_pressedZone = Zone::none;
    int m_lastPainted = 0;
    // Drawn into rows, never shown: the badges and the Manage button.
    std::unique_ptr<SafetyBadge> m_reviewBadge;
    std::unique_ptr<SafetyBadge> m_protectedBadge;
    std::unique_ptr<TessikButton> m_manageButton;
};

}  // namespace dravik
