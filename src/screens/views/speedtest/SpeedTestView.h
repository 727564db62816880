#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "screens/speedtest/SpeedTestPort.h"
#include "screens/speedtest/SpeedTestPagePresentation.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class DesignLabel;
class EmptyState;
class PageHeader;
class SpeedTestPanel;
class SpeedUseLadder;

namespace views {
class SpeedTestNoteRow;
}

// The Speed Test page: the header, and for a connected volume the speed
// panel, the use ladder and the cable and busy notes; for a disconnected
// one the empty state. A failed test's text shows in an alert whose "OK"
// (and Escape) clears it. Everything comes from the presentation, derived
// again once per event-loop turn after the port reported a change; the
// widgets are kept and updated in place, so a progress report repaints the
// gauges and the button alone.
//
// Threads: main thread only. A test keeps running when the page goes.
class SpeedTestView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Default: alerts over this page's window.
        std::shared_ptr<AlertPresenting> alerts;
    };

    explicit SpeedTestView(std::shared_ptr<SpeedTestPort> port, Services services = {},
                           QWidget* parent = nullptr);
    ~SpeedTestView() override;

    // Presents the port again now (a change does it on the next turn).
    void render();
    const SpeedTestPagePresentation& presentation() const { return m_presentation; }
    int renderCount() const { return m_renders; }

    QScrollArea* scrollArea() const { return m_scroll; }
    PageHeader* header() const { return m_header; }
    // The header's "Tested …" text; null while it is not shown.
    DesignLabel* testedLabel() const { return m_tested; }
    SpeedTestPanel* panel() const { return m_panel; }
    SpeedUseLadder* ladder() const { return m_ladder; }
    QWidget* cableNote() const;
    QWidget* busyNote() const;
    // Null while the selected volume is connected.
    EmptyState* emptyState() const { return m_empty; }

private:
    void act(SpeedTestPageAction action);
    void renderHeader(const SpeedTestPagePresentation& p);
    void renderBody(const SpeedTestPagePresentation& p);
    void renderAlert(const SpeedTestPagePresentation& p);

    std::shared_ptr<SpeedTestPort> m_port;
    Services m_services;
    SpeedTestPagePresentation m_presentation;
    std::vector<Observation> m_observations;
    NextTurnCall m_render{this, [this] { render(); }};
    bool m_rendered = false;
    bool m_alertShown = false;
    int m_renders = 0;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    PageHeader* m_header = nullptr;
    DesignLabel* m_tested = nullptr;
    SpeedTestPanel* m_panel = nullptr;
    SpeedUseLadder* m_ladder = nullptr;
    views::SpeedTestNoteRow* m_cable = nullptr;
    views::SpeedTestNoteRow* m_busy = nullptr;
    EmptyState* m_empty = nullptr;
    std::optional<SpeedTestPageEmptyState> m_emptyShown;
};

}  // namespace dravik
