#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/views/EmptyState.h"
#include "design/views/NextTurnCall.h"
#include "design/views/PageHeader.h"
#include "design/views/TXSegmentedControl.h"
#include "platform/MountWatcher.h"
#include "screens/health/DriveHealthPagePresentation.h"
#include "screens/views/health/DriveHealthReportView.h"

class QVBoxLayout;

namespace dravik {

class DriveHealthPort;

// The Drive Health page: the header with the drive picker, then the
// chosen drive's report, the empty state or the spinner. Showing the page
// reads the disks again, and so does every mount and unmount while it
// shows; the page starts no health check itself. Renders once per
// event-loop turn after a change of the port. The report of one disk is
// kept (and updated) while that disk stays chosen.
//
// Threads: main thread only.
class DriveHealthView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The watcher of mounts while the page shows; none watched when empty.
        MountWatcherFactory watchMounts;
        // The open-at-login link of the alerts card; none when empty.
        DriveHealthLoginLinkFactory loginLink;
    };

    DriveHealthView(std::shared_ptr<DriveHealthPort> port, Services services, QWidget* parent = nullptr);
    ~DriveHealthView() override;

    // Renders now (a change does it on the next turn).
    void render();

    const DriveHealthPagePresentation& presentation() const { return m_presentation; }
    // What shows now; null while it does not.
    TXSegmentedControl<std::string>* picker() const { return m_picker; }
    DriveHealthReportView* report() const { return m_report; }
    EmptyState* emptyState() const { return m_empty; }
    QWidget* spinner() const { return m_spinner; }
    PageHeader* header() const { return m_header; }
    bool watchesMounts() const { return m_mountWatcher != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showHeader(const DriveHealthPagePresentation& p);
    void showContent(const DriveHealthPagePresentation& p);
    void pick(const std::string& id);

    std::shared_ptr<DriveHealthPort> m_port;
    Services m_services;
    std::optional<std::string> m_selectedID;
    DriveHealthPagePresentation m_presentation;
    bool m_rendered = false;
    NextTurnCall m_render{this, [this] { render(); }};

    QVBoxLayout* m_column;
    QVBoxLayout* m_content;
    QPointer<PageHeader> m_header;
    QPointer<TXSegmentedControl<std::string>> m_picker;
    QPointer<DriveHealthReportView> m_report;
    QPointer<EmptyState> m_empty;
    QPointer<QWidget> m_spinner;
    std::vector<Observation> m_observations;
    std::unique_ptr<MountWatcher> m_mountWatcher;
};

}  // namespace dravik
