#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screens/clean/CleanPort.h"
#include "screens/clean/CleanPagePresentation.h"
#include "screens/clean/CleanRefreshController.h"
#include "screens/views/clean/CleanupGroup.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class CleanStatusPort;
class CleanupListBarInset;
class CleanupStatusRow;
class ScanLimitationsSheet;
class SheetHost;
class UnscannedLocationsNotice;
class CleanupSection;
class Clock;
class MainExecutor;
class ModelChangeRelay;
class PageColumnLayout;
class PastCleanupsLink;
class TessikModel;

// The Clean page: scan, select, review, on one scrolling page in the page
// frame, with the selection bar as a bottom inset that takes room only
// while it shows. Everything it shows is presented afresh from the model
// once per event-loop turn after the model changed; the page keeps only
// which groups are open, which starts empty each time the page is built.
//
// Threads: main thread only. The refresh alarm it holds is dropped with it.
class CleanView : public QWidget {
    Q_OBJECT
public:
    // `executor` and `clock` are the model's own; `opensEveryGroup` shows
    // every group open and keeps it so (the main window passes false).
    CleanView(std::shared_ptr<TessikModel> model, std::shared_ptr<MainExecutor> executor,
              std::shared_ptr<Clock> clock, bool opensEveryGroup = false, QWidget* parent = nullptr);
    ~CleanView() override;

    const CleanPagePresentation& presentation() const { return m_presentation; }
    const std::set<std::string>& expandedGroups() const { return m_expanded; }
    void setGroupExpanded(const std::string& key, bool expanded);
    std::vector<CleanupSection*> sections() const { return m_sections; }
    CleanupListBarInset* barInset() const { return m_barInset; }
    QScrollArea* scrollArea() const { return m_scroll; }
    const CleanRefreshController& refreshController() const { return m_refresh; }
    UnscannedLocationsNotice* unscannedNotice() const { return m_notice; }
    CleanupStatusRow* statusRow() const { return m_statusRow; }
    QWidget* body() const { return m_body; }

    // Where the scan-limitations sheet shows; the window's own sheet layer when not set.
    void setSheetHost(SheetHost* host);
    // Where the completion card asks before emptying the Trash; over the window when not set.
    void setAlertPresenter(std::shared_ptr<AlertPresenting> alerts) { m_alerts = std::move(alerts); }
    // Opens the scan-limitations sheet for the current scan (the notice's review link).
    void showScanLimitations();
    bool showsScanLimitations() const { return m_showsScanLimitations; }
    ScanLimitationsSheet* scanLimitationsSheet() const;

    // Presents the model again now (the relay does it once per turn).
    void render();
    // The application came to the front again.
    void applicationBecameActive();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void updateInPlace();
    QWidget* buildBody();
    QWidget* buildReview();
    void act(CleanAction action);
    CleanupGroup::RowContext rowContext() const;

    std::shared_ptr<CleanStatusPort> m_status;
    std::shared_ptr<MainExecutor> m_executor;
    std::unique_ptr<CleanPort> m_port;
    std::unique_ptr<ModelChangeRelay> m_relay;
    CleanRefreshController m_refresh;
    bool m_opensEveryGroup;
    std::string m_home;
    std::set<std::string> m_expanded;

    CleanPageInputs m_inputs;
    CleanPagePresentation m_presentation;
    std::string m_shape;

    QScrollArea* m_scroll;
    PageColumnLayout* m_frame;
    QWidget* m_column = nullptr;
    std::vector<CleanupSection*> m_sections;
    PastCleanupsLink* m_pastCleanups = nullptr;
    QWidget* m_body = nullptr;
    UnscannedLocationsNotice* m_notice = nullptr;
    CleanupStatusRow* m_statusRow = nullptr;
    QPointer<SheetHost> m_sheetHost;
    std::shared_ptr<AlertPresenting> m_alerts;
    QPointer<ScanLimitationsSheet> m_sheet;
    bool m_showsScanLimitations = false;
    CleanupListBarInset* m_barInset;
};

}  // namespace dravik
