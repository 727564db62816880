#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "screens/makeroom/MakeRoomPresentation.h"

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace dravik {

class AccessibilityAnnouncing;
class AccessibilitySettings;
class Clock;
class CleanStatusPort;
class CleanupStatusRow;
class DesignLabel;
class EmptyState;
class MainExecutor;
class MakeRoomPort;
class MakeRoomWorkspace;
class PageColumnLayout;
class ScanLimitationsSheet;
class SheetHost;
class TessikButton;
class TessikModel;
class UnscannedLocationsNotice;

namespace views {
class MakeRoomGoalMeter;
class MakeRoomGoalPicker;
class MakeRoomHowItWorks;
class MakeRoomItemRow;
class MakeRoomItemSection;
class MakeRoomRowList;
class MakeRoomSearchCard;
class MakeRoomStatusPanel;
}  // namespace views

// The Make Room page: a goal, a read-only search, the plan for the goal and
// the review of it. Everything it shows comes from the workspace's
// presentation, refreshed once per event-loop turn after a change; widgets
// that hold state the person sees (the picker and its focus, the meter,
// every plan row by candidate id) are kept across refreshes, and a row is
// repainted only when what it shows changed. Hover changes repaint the
// meter and the rows whose highlight changed, and derive no plan.
//
// Threads: main thread only.
class MakeRoomView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The scan's status over the real model: the incomplete-search notice
        // and the scan-limitations sheet read it; without it they are left out.
        std::shared_ptr<CleanStatusPort> status;
        std::shared_ptr<MainExecutor> executor;
        // Default: the design context's settings and an announcer on this page.
        std::shared_ptr<AccessibilitySettings> accessibility;
        std::shared_ptr<AccessibilityAnnouncing> announcer;
    };

    // The page over the central model; `executor` and `clock` are the model's own.
    MakeRoomView(std::shared_ptr<TessikModel> model, std::shared_ptr<MainExecutor> executor,
                 std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    MakeRoomView(std::shared_ptr<MakeRoomPort> port, Services services, QWidget* parent = nullptr);
    ~MakeRoomView() override;

    MakeRoomWorkspace& workspace() { return *m_workspace; }
    const MakeRoomPresentation& presentation() const;
    // Presents the workspace again now (a change does it on the next turn).
    void render();

    // Where the scan-limitations sheet shows; the window's sheet layer when not set.
    void setSheetHost(SheetHost* host);

    QScrollArea* scrollArea() const { return m_scroll; }
    TessikButton* searchAgainButton() const { return m_searchAgain; }
    EmptyState* reconnectState() const { return m_reconnect; }
    views::MakeRoomGoalPicker* picker() const { return m_picker; }
    TessikButton* setGoalButton() const { return m_setGoal; }
    QWidget* runwayLabel() const { return m_runway; }
    TessikButton* findRoomButton() const { return m_findRoom; }
    views::MakeRoomStatusPanel* stagePanel() const { return m_stagePanel; }
    views::MakeRoomGoalMeter* meter() const { return m_meter; }
    DesignLabel* pendingLine() const { return m_pendingLine; }
    DesignLabel* coveredLine() const { return m_coveredLine; }
    views::MakeRoomStatusPanel* nextStepPanel() const { return m_nextStep; }
    std::vector<views::MakeRoomItemSection*> sections() const {
        return {m_sections.begin(), m_sections.begin() + static_cast<std::ptrdiff_t>(m_sectionsShown)};
    }
    // The row of `id` while it is a widget: rows are widgets only in or near sight.
    views::MakeRoomItemRow* row(const Uuid& id) const;
    // Rows listed in the plan's panels, on show or not.
    std::size_t rowCount() const;
    views::MakeRoomHowItWorks* howItWorks() const { return m_howItWorks; }
    views::MakeRoomSearchCard* searchCard() const { return m_searchCard; }
    QWidget* summaryBar() const { return m_summary; }
    QString summaryTitle() const;
    QString summaryDetail() const;
    TessikButton* reviewButton() const { return m_review; }
    CleanupStatusRow* stoppedEarlyRow() const { return m_stoppedRow; }
    UnscannedLocationsNotice* unscannedNotice() const { return m_unscanned; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void act(MakeRoomAction action);
    void renderHeader(const MakeRoomPresentation& p);
    void renderNotice(const MakeRoomPresentation& p);
    void renderGoalCard(const MakeRoomPresentation& p);
    void renderStageArea(const MakeRoomPresentation& p);
    void showPanel(views::MakeRoomStatusPanel*& slot, const MakeRoomStatusPanel* panel, QBoxLayout* layout, int index,
                   const QString& name);
    void renderSections(const MakeRoomPresentation& p);
    void renderSummary(const MakeRoomPresentation& p);
    void renderSheet(const MakeRoomPresentation& p);
    void fillSection(std::size_t index, const MakeRoomSection& section, const MakeRoomPresentation& p);
    void hoverMoved(const std::optional<Uuid>& id);

    std::shared_ptr<MakeRoomPort> m_port;
    Services m_services;
    std::unique_ptr<MakeRoomWorkspace> m_workspace;
    std::shared_ptr<const MakeRoomPlan> m_plan;  // keeps the rows' candidates alive
    std::vector<Observation> m_observations;
    std::optional<Uuid> m_hovered;
    NextTurnCall m_render{this, [this] { render(); }};
    bool m_appeared = false;

    QScrollArea* m_scroll = nullptr;
    PageColumnLayout* m_frame = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    std::string m_headerKey;
    TessikButton* m_searchAgain = nullptr;
    EmptyState* m_reconnect = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_notice = nullptr;
    std::string m_noticeKey;
    CleanupStatusRow* m_stoppedRow = nullptr;
    UnscannedLocationsNotice* m_unscanned = nullptr;

    QWidget* m_goalCard = nullptr;
    DesignLabel* m_freeLine = nullptr;
    QWidget* m_controls = nullptr;
    views::MakeRoomGoalPicker* m_picker = nullptr;
    TessikButton* m_setGoal = nullptr;
    QWidget* m_runway = nullptr;
    QWidget* m_stageArea = nullptr;
    QVBoxLayout* m_stageLayout = nullptr;
    QWidget* m_firstSearch = nullptr;
    TessikButton* m_findRoom = nullptr;
    views::MakeRoomStatusPanel* m_stagePanel = nullptr;
    QWidget* m_progress = nullptr;
    views::MakeRoomGoalMeter* m_meter = nullptr;
    DesignLabel* m_pendingLine = nullptr;
    DesignLabel* m_coveredLine = nullptr;
    views::MakeRoomStatusPanel* m_nextStep = nullptr;

    QWidget* m_sectionsBox = nullptr;
    std::vector<views::MakeRoomItemSection*> m_sections;
    std::vector<std::string> m_sectionKeys;
    std::vector<views::MakeRoomRowList*> m_rowLists;  // one per section, its first part
    std::size_t m_sectionsShown = 0;                  // the first ones; the rest wait hidden
    views::MakeRoomHowItWorks* m_howItWorks = nullptr;
    views::MakeRoomSearchCard* m_searchCard = nullptr;

    QWidget* m_summary = nullptr;
    DesignLabel* m_summaryTitle = nullptr;
    DesignLabel* m_summaryDetail = nullptr;
    TessikButton* m_review = nullptr;

    QPointer<SheetHost> m_sheetHost;
    QPointer<ScanLimitationsSheet> m_sheet;
};

}  // namespace dravik
