#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "design/views/TXSegmentedControl.h"
#include "screens/health/DriveReport.h"
#include "screens/health/HealthHistory.h"
#include "partitioning/DiskLayout.h"
#include "screens/views/health/HealthHistoryChart.h"

class QVBoxLayout;

namespace dravik {

// Builds the "Turn on Open at login in Settings" link over the
// application's login item; `openSettings` opens the place of the setting.
using DriveHealthLoginLinkFactory = std::function<QWidget*(QWidget* parent, std::function<void()> openSettings)>;

// The report of one drive: the summary or the not-reported notice, the
// Usage card, the History card, the SMART attributes, the Drive card and
// the alerts card, as DriveReport and HealthHistory present them. The
// page makes one per disk: the person's choice of metric and period lives
// here, and survives a new reading of the same disk (`update`). Sections
// are built again only when what they show changed; a choice in the
// History card redraws that card alone.
//
// Threads: main thread only.
class DriveHealthReportView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        DiskLayout disk;
        std::vector<DriveHealthReading> readings;
        bool alerts = false;
    };
    struct Actions {
        // None: no alerts card.
        std::function<void(bool on)> setAlerts;
        std::function<void()> openLoginSettings;
        // None: the alerts card has no open-at-login link.
        DriveHealthLoginLinkFactory loginLink;
    };

    DriveHealthReportView(Inputs inputs, Actions actions, QWidget* parent = nullptr);

    // A newer reading of the same disk.
    void update(Inputs inputs);

    const std::string& diskID() const { return m_inputs.disk.id; }
    std::optional<HistoryMetric> metric() const { return m_metric; }
    HistoryRange range() const { return m_range; }
    const DriveReport::Presentation& report() const { return m_report; }
    const HistoryCard& history() const { return m_history; }

    // The parts shown now; null while they are not.
    TXSegmentedControl<HistoryRange>* rangePicker() const { return m_rangePicker; }
    TXSegmentedControl<HistoryMetric>* metricPicker() const { return m_metricPicker; }
    HealthHistoryChart* chart() const { return m_chart; }
    QCheckBox* alertsSwitch() const { return m_alertsSwitch; }
    QWidget* loginLink() const { return m_loginLink; }
    // How many times the sections were built.
    int builds() const { return m_builds; }

private:
    void render();
    void build();
    void showHistory();
    QWidget* makeSummary();
    QWidget* makeHistory();
    QWidget* makeAlerts();
    void chooseRange(HistoryRange range);
    void chooseMetric(HistoryMetric metric);

    Inputs m_inputs;
    Actions m_actions;
    std::optional<HistoryMetric> m_metric;
    HistoryRange m_range = HistoryRange::all;
    DriveReport::Presentation m_report;
    HistoryCard m_history;
    bool m_built = false;
    int m_builds = 0;

    QVBoxLayout* m_column;
    QPointer<TXSegmentedControl<HistoryRange>> m_rangePicker;
    QPointer<TXSegmentedControl<HistoryMetric>> m_metricPicker;
    QPointer<HealthHistoryChart> m_chart;
    QPointer<QCheckBox> m_alertsSwitch;
    QPointer<QWidget> m_loginLink;
};

}  // namespace dravik
