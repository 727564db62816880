#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "containers/ContainerStoragePagePresentation.h"
#include "core/Observable.h"
#include "design/views/NextTurnCall.h"

class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class ContainerCleanupReviewBinding;
class ContainerDetailPane;
class ContainerGroupGrid;
class ContainerStorageModel;
class ContainerStoragePort;
class DesignLabel;
class ModelSheet;
class PageHeader;
class PastCleanups;
class SheetHost;
class TessikButton;
class TessikLinkButton;
class VirtualMachineRemovalReviewBinding;
class Workspace;

namespace views {
class ContainerSelectionBar;
}

// The Containers & VMs page: the header with its spinner and "check again",
// the tiles and the add tile, the shown tile's detail pane in a card, the
// notes of the last machine scan and the past cleanups, in a scrolling page
// column; the selection bar below it; and the page's sheets and dialogs.
// After any change of either model it presents itself once on the next turn
// of the event loop, and it reports its column's width to the analysis and
// the grid. Showing the page sets its reactions going; hiding stops them.
//
// Threads: main thread only. Keeps the port.
class ContainerStorageView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<AlertPresenting> alerts;  // message boxes over the window when null
        Workspace* workspace = nullptr;           // the system's when null; outlives the page
        SheetHost* sheetHost = nullptr;           // the window's when null
        std::string home;                         // the person's home, standardized; found when empty
    };

    ContainerStorageView(std::shared_ptr<ContainerStoragePort> port, Services services, QWidget* parent = nullptr);
    // Over the model, through the page's port.
    ContainerStorageView(std::shared_ptr<ContainerStorageModel> model, Services services, QWidget* parent = nullptr);
    ~ContainerStorageView() override;

    // Presents the models now (a change does it on the next turn).
    void render();

    const ContainerStoragePagePresentation& presentation() const { return m_presentation; }
    const ContainerStoragePageState& state() const { return m_state; }
    ContainerGroupGrid* grid() const { return m_grid; }
    ContainerDetailPane* pane() const { return m_pane; }
    QWidget* paneCard() const { return m_paneCard; }
    PastCleanups* pastCleanups() const { return m_past; }
    QWidget* selectionBar() const;
    TessikButton* reviewButton() const;
    TessikLinkButton* checkAgainButton() const { return m_checkAgain; }
    QWidget* spinner() const { return m_spinner; }
    QWidget* movedToTrashNotice() const { return m_movedToTrash; }
    QWidget* scanNotes() const { return m_notes; }
    ContainerCleanupReviewBinding* cleanupReview() const { return m_cleanupReview.get(); }
    VirtualMachineRemovalReviewBinding* machineReview() const { return m_machineReview.get(); }
    ModelSheet* leftoverReview() const { return m_leftoverReview; }
    // Carries out a control of the page, as its widgets do.
    void act(const ContainerPageAction& action);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderHeader();
    void renderNotes();
    void confirmOrbStackStart();
    SheetHost* sheetHost();
    AlertPresenting& alerts();
    Workspace& workspace();

    std::shared_ptr<ContainerStoragePort> m_port;
    Services m_services;
    ContainerStoragePageState m_state;
    ContainerStoragePageCache m_cache;
    ContainerStoragePagePresentation m_presentation;
    bool m_presented = false;
    NextTurnCall m_render{this, [this] { render(); }};
    bool m_asking = false;
    std::vector<Observation> m_observations;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    PageHeader* m_header = nullptr;
    QWidget* m_trailing = nullptr;
    QWidget* m_spinner = nullptr;
    TessikLinkButton* m_checkAgain = nullptr;
    ContainerGroupGrid* m_grid = nullptr;
    QWidget* m_movedToTrash = nullptr;
    QWidget* m_notes = nullptr;
    QVBoxLayout* m_notesLayout = nullptr;
    QWidget* m_paneCard = nullptr;
    ContainerDetailPane* m_pane = nullptr;
    PastCleanups* m_past = nullptr;
    views::ContainerSelectionBar* m_bar = nullptr;
    std::unique_ptr<ContainerCleanupReviewBinding> m_cleanupReview;
    std::unique_ptr<VirtualMachineRemovalReviewBinding> m_machineReview;
    ModelSheet* m_leftoverReview = nullptr;
};

}  // namespace dravik
