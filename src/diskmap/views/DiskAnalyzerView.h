#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include <QVariantAnimation>
#include "design/views/NextTurnCall.h"
#include "diskmap/DiskAnalyzerCard.h"
#include "diskmap/MapHeaderPresentation.h"

class QHBoxLayout;
class QVBoxLayout;

namespace dravik {

class MapIconButton;
class DiskSunburstChart;
class DiskMapColumnBrowser;
class TessikButton;

// The storage map card: the header with the breadcrumb and figures, the
// protected-space notice, the map area (the chart beside the folder
// browser) and the bar of the candidate picked on the map, on a rounded
// translucent card with a painted shadow. It lays out what the card's
// logic (DiskAnalyzerCard) and its presentations decide.
//
// The chart fills its slot; the column browser fills the other, sized as
// the map area gives it, and is told (its `mapping` property) while the
// session maps the volume.
//
// Threads: main thread only. The session outlives the view.
class DiskAnalyzerView : public QWidget {
    Q_OBJECT
public:
    DiskAnalyzerView(DiskMapSession& session, DiskAnalyzerInputs inputs, QWidget* parent = nullptr);
    ~DiskAnalyzerView() override;

    DiskAnalyzerCard& card() { return m_card; }
    // New inputs from the page (each rendering of it).
    void update(DiskAnalyzerInputs inputs);
    // The session published; re-renders once per event-loop turn.
    // Renders now.
    void render();

    const MapHeaderPresentation& header() const { return m_header; }
    QWidget* chartSlot() const;
    DiskSunburstChart* chart() const { return m_chart; }
    QWidget* browserSlot() const;
    DiskMapColumnBrowser* browser() const { return m_browser; }
    QWidget* mapArea() const { return m_mapArea; }
    QWidget* selectionBar() const { return m_bar; }
    // The band under the header: the stopped map's or the protected space's.
    QWidget* notice() const { return m_notice; }
    MapIconButton* refreshButton() const { return m_refresh; }
    MapIconButton* browserButton() const { return m_browserButton; }
    TessikButton* selectionToggle() const { return m_toggle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void buildNotice();
    void buildBar();
    void updateChart();
    void updateBrowser();
    void layoutMapArea();
    void animate(QVariantAnimation& animation, double& value, double target, int durationMs);
    QRectF surfaceRect() const;

    DiskAnalyzerCard m_card;
    MapHeaderPresentation m_header;
    std::vector<Observation> m_observations;
    NextTurnCall m_render{this, [this] { render(); }};
    bool m_appeared = false;

    QVBoxLayout* m_stack;
    QWidget* m_headerRow = nullptr;
    QWidget* m_notice = nullptr;
    QWidget* m_noticeDivider = nullptr;
    QWidget* m_mapArea;
    DiskSunburstChart* m_chart;
    DiskMapColumnBrowser* m_browser;
    // The presentation the browser shows, kept alive until the next rendering.
    std::shared_ptr<const DiskMapPresentation> m_browserPresentation;
    QWidget* m_barDivider = nullptr;
    QWidget* m_bar = nullptr;
    MapIconButton* m_refresh = nullptr;
    MapIconButton* m_browserButton = nullptr;
    TessikButton* m_toggle = nullptr;
    std::string m_currentNodeID;
    // The map area's height (0.2 s) and the chart's width (0.22 s) ease to
    // their targets; under reduce motion they jump.
    QVariantAnimation m_height;
    QVariantAnimation m_chartWidth;
    double m_heightValue = DiskAnalyzerCard::kMapAreaHeight;
    double m_chartWidthValue = 0;
};

}  // namespace dravik
