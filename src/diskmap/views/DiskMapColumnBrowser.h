#pragma once

#include <QPropertyAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diskmap/ColumnBrowserState.h"
#include "diskmap/DiskMapBrowserColumnInputs.h"
#include "diskmap/DiskMapColumnBrowserPresentation.h"
#include "diskmap/DiskMapHoverState.h"

class QScrollArea;

namespace dravik {

class AlertPresenting;
class DiskMapBrowserColumn;

// What the map card hands the column browser on each rendering.
struct DiskMapColumnBrowserInputs {
    // Keeps the path, the layouts and the candidate tables alive while the
    // browser shows them; null before the session's first presentation.
    std::shared_ptr<const DiskMapPresentation> presentation;
    std::vector<const DiskMapNode*> path;  // root first, the open node last
    std::function<bool(const ScanCandidate&)> isWithheldFromBulkSelection;
    std::optional<Uuid> selectedCandidateID;
    std::function<void(const DiskMapNode&)> open;
    std::function<void(const std::vector<ScanCandidate>&, bool)> setSelection;
    std::function<bool(const ScanCandidate&)> isSelected;
    DiskMapTrashAction trashAction;
    DiskMapPickAction pickAction;
    DiskMapMeasureAction measureAction;
    DiskMapHeldAction heldAction;
};

// The map as side-by-side columns, from the root on the left to the open
// node on the right, in a rounded panel: a horizontal scroller of columns
// of exactly the column width with 1-point dividers. A path change scrolls
// the last column to the trailing edge (0.22 s ease in and out, none under
// reduce motion); going back to an ancestor lets the closed columns slide
// out for 0.3 s first. The leading column, measured from the scroll value,
// carries the back control, whose spring-like scroll runs even under
// reduce motion. A change of the column width rebuilds the columns at the
// trailing end.
//
// The `mapping` property (true while the session maps the volume) reaches
// every column.
//
// Threads: main thread only. The hover state, executor and clock outlive
// the browser; its delayed close is cancelled when it goes.
class DiskMapColumnBrowser : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool mapping READ isMapping WRITE setMapping)
public:
    static constexpr int kSlideMs = 220;
    static constexpr int kBackMs = 500;

    struct Services {
        std::shared_ptr<MainExecutor> executor;  // required
        std::shared_ptr<Clock> clock;            // required
        // The alerts' presenter; one over this window when null.
        std::shared_ptr<AlertPresenting> alerts;
    };

    DiskMapColumnBrowser(DiskMapHoverState& hoverState, Services services, QWidget* parent = nullptr);
    ~DiskMapColumnBrowser() override;

    void setInputs(DiskMapColumnBrowserInputs inputs);
    bool isMapping() const { return m_mapping; }
    void setMapping(bool mapping);

    const DiskMapColumnBrowserPresentation& presentation() const { return m_presentation; }
    const ColumnBrowserState& state() const { return m_state; }
    std::vector<DiskMapBrowserColumn*> columns() const;
    DiskMapBrowserColumn* column(const std::string& nodeID) const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QPropertyAnimation& scrollAnimation() { return m_scrollAnimation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void layoutColumns();
    void applyPathChange(const ColumnBrowserState::PathChange& change);
    void scrollTo(int value, int durationMs, const QEasingCurve& curve);
    void scrollToTrailing(std::size_t index, bool animated);
    void measureLeadingColumn();
    int maximumScroll() const;
    AlertPresenting& alerts();

    DiskMapHoverState& m_hoverState;
    Services m_services;
    std::shared_ptr<AlertPresenting> m_ownAlerts;
    DiskMapColumnBrowserInputs m_inputs;
    std::vector<std::string> m_pathIDs;
    bool m_appeared = false;
    bool m_mapping = false;
    bool m_rebuilding = false;
    double m_columnWidth = -1;
    DiskMapColumnBrowserPresentation m_presentation;

    QScrollArea* m_scroll;
    QWidget* m_content;
    std::map<std::string, DiskMapBrowserColumn*> m_columns;
    std::vector<QWidget*> m_dividers;
    QPropertyAnimation m_scrollAnimation;
    ColumnBrowserState m_state;  // last: its pending close goes first
};

}  // namespace dravik
