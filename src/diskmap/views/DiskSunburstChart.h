#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "core/Observable.h"
#include "design/views/DesignAccessibility.h"
#include "diskmap/DiskMapHoverState.h"
#include "diskmap/SunburstChartPresentation.h"
#include "diskmap/SunburstLayoutSnapshot.h"
#include "diskmap/views/RadarScanOverlay.h"
#include "diskmap/views/SunburstSectorsLayer.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/WorkerPool.h"

namespace dravik {

class SunburstCentreButton;

// What the chart shows. The root is the layout's root; the parent is only
// named (the disc returns to it through `goBack`).
struct DiskSunburstChartInputs {
    SunburstLayoutSnapshot layout = SunburstLayoutSnapshot::empty();
    std::optional<DiskMapNode> parent;  // without children
    bool isScanning = false;
    std::optional<Uuid> selectedCandidateID;
    std::function<void(const DiskMapNode&)> open;
    std::function<void()> goBack;
    SunburstFractions fractions;
};

// The ring chart of the storage map: the rings (an image the sectors layer
// renders off the main thread), the scan sweep, the highlight of the
// hovered node, a popover naming the segment under the pointer, and the
// centre disc with the size and name of the hovered or current node, which
// also returns to the parent. Everything is laid out in the largest square
// centred in the widget. Hover is shared with the folder browser through
// the hover state; the pointer, the popover and the rings image are the
// chart's own.
//
// Threads: main thread only. The hover state, pool, executor and clock
// outlive the chart.
class DiskSunburstChart : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    struct Services {
        WorkerPool* pool = nullptr;             // the shared pool when null
        std::shared_ptr<MainExecutor> executor;  // required
        std::shared_ptr<Clock> clock;            // wall time of the sweep; the system clock when null
    };

    DiskSunburstChart(DiskMapHoverState& hoverState, Services services, QWidget* parent = nullptr);
    ~DiskSunburstChart() override;

    void setInputs(DiskSunburstChartInputs inputs);
    const DiskSunburstChartInputs& inputs() const { return m_inputs; }

    // The chart square in widget coordinates.
    QRectF square() const;
    double side() const;
    const DiskMapNode& root() const { return m_inputs.layout.root(); }
    const DiskMapNode* hoveredNode() const;
    // Hit-tests a location in the square and updates the pointer and the shared hover.
    void updatePointer(QPointF location);
    std::optional<QPointF> pointerLocation() const { return m_pointer; }
    // The popover while the pointer rests on a segment.
    std::optional<SunburstPopover> popover() const;
    SunburstCentreDisc centreDisc() const;
    SunburstAccessibility accessibility() const;

    const SunburstSectorsLayer& rings() const { return m_rings; }
    const RadarScanOverlay& sweep() const { return m_sweep; }
    SunburstCentreButton* centreButton() const { return m_centre; }

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Chart; }
    QString accessibleElementValue() const override;
    bool combinesAccessibleChildren() const override { return false; }

    QSize sizeHint() const override { return {528, 528}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void clearPointer();
    void requestRings();
    void refresh();
    const QImage& ringsOnDisc();
    void paintHighlight(QPainter& painter, const QRectF& square);
    void paintPopover(QPainter& painter, const QRectF& square, const SunburstPopover& popover);
    bool dark() const;

    DiskMapHoverState& m_hover;
    Services m_services;
    DiskSunburstChartInputs m_inputs;
    std::optional<QPointF> m_pointer;
    SunburstSectorsLayer m_rings;
    RadarScanOverlay m_sweep;
    SunburstCentreButton* m_centre;
    Observation m_hoverObservation;
    // The light appearance's pale disc with the rings over it, composed once
    // per rings image: a frame then blends one full-size image, not two.
    QImage m_ringsOnDisc;
    std::tuple<qint64, QRgb, double> m_ringsOnDiscKey{};
    // The hovered sector's soft shadow, kept while the same sector is lit.
    QImage m_shadow;
    QPointF m_shadowOrigin;
    std::string m_shadowKey;
};

// The disc in the middle of the chart: the back arrow, the size and the
// name of the focus node. It takes clicks only while the chart has a parent.
class SunburstCentreButton : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit SunburstCentreButton(QWidget* parent = nullptr);
    void setDisc(SunburstCentreDisc disc, bool dark);
    const SunburstCentreDisc& disc() const { return m_disc; }

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    bool isAccessibilityDecoration() const override { return !m_disc.isAccessible; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    SunburstCentreDisc m_disc;
    bool m_dark = false;
};

}  // namespace dravik
