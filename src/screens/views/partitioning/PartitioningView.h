#pragma once

// The Partitioning page: the header with the disk picker and the disk
// menu, the line of the running action, the conversion card's slot, and
// the chosen disk (its notices, the offer to convert, the disk panel).
// Everything shown comes from the controller's presentation, drawn again
// once per event-loop turn after a change; the header, the panel and its
// rows are kept and updated, and only what changed is rebuilt. The page's
// one sheet is presented on the window's SheetHost and dismissed with the
// page; the model's failures show in its one alert.
//
// Threads: main thread only. The models outlive the page.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "design/views/NextTurnCall.h"
#include "partitioning/PartitioningModel.h"
#include "platform/BlockDeviceWatcher.h"
#include "platform/MountWatcher.h"
#include "screens/partitioning/PartitioningPageController.h"
#include "screens/partitioning/PartitioningPagePresentation.h"
#include "screens/partitioning/SelectedVolumePort.h"

class QVBoxLayout;
class QScrollArea;

namespace dravik {
class AlertPresenting;
class Clock;
class DesignLabel;
class EmptyState;
class PageHeader;
class SheetHost;
template <class Value>
class TXSegmentedControl;
}  // namespace dravik

namespace dravik::views {

class ConversionCard;
class DiskPanel;
class PartitionSheetFactory;
class SymbolMenuButton;
class WindowsOfferCard;

class PartitioningView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<PartitioningModel> partitioning;     // required
        std::shared_ptr<SelectedVolumePort> selectedVolume;  // none: the page opens on the model's choice
        MountWatcherFactory watchMounts;                     // none: mounts are not watched
        BlockDeviceWatcherFactory watchBlockDevices;         // none: block devices are not watched
        std::shared_ptr<AlertPresenting> alerts;             // none: message boxes over the window
        SheetHost* sheetHost = nullptr;                      // none: the window's sheet layer
        std::shared_ptr<PartitionSheetFactory> sheets;       // none: sheets are not shown
        std::shared_ptr<Clock> clock;                        // none: the system clock (the card's running time)
    };

    explicit PartitioningView(Services services, QWidget* parent = nullptr);
    ~PartitioningView() override;

    PartitioningPageController& controller() { return *m_controller; }
    const PartitioningPagePresentation& presentation() const { return m_presentation; }
    // Draws the presentation now (a change does it on the next turn).
    void render();
    // How many times the page was drawn after a change.
    int renderCount() const { return m_renders; }

    QScrollArea* scrollArea() const { return m_scroll; }
    PageHeader* header() const { return m_header; }
    TXSegmentedControl<std::string>* diskPicker() const { return m_picker; }
    SymbolMenuButton* diskMenu() const { return m_menu; }
    QWidget* workingLine() const { return m_working; }
    DiskPanel* diskPanel() const { return m_panel; }
    WindowsOfferCard* offerCard() const { return m_offer; }
    ConversionCard* conversionCard() const { return m_card; }
    EmptyState* emptyState() const { return m_empty; }
    QWidget* loadingFrame() const { return m_loading; }
    QWidget* healthNotice() const { return m_health; }
    QWidget* viewOnlyNotice() const { return m_viewOnly; }
    // "<disk> was disconnected."; null when not on show.
    QWidget* disconnectedNotice() const { return m_disconnected; }
    // The slot the conversion card is placed in.
    QVBoxLayout* conversionCardSlot() const { return m_cardSlot; }
    // The sheet on show on the host; null when none.
    QWidget* sheetContent() const { return m_sheetContent; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void act(const PartitionCommand& command);
    void renderHeader(const PartitioningPagePresentation& p);
    void renderWorking(const PartitioningPagePresentation& p);
    void renderContent(const PartitioningPagePresentation& p);
    void renderSheet();
    void renderAlert();
    void dismissSheet();
    SheetHost* sheetHost();

    Services m_services;
    std::unique_ptr<PartitioningPageController> m_controller;
    PartitioningPagePresentation m_presentation;
    bool m_hasPresented = false;
    NextTurnCall m_render{this, [this] { render(); }};
    bool m_appeared = false;
    int m_renders = 0;
    std::shared_ptr<PartitioningView*> m_alive;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    PageHeader* m_header = nullptr;
    QWidget* m_trailing = nullptr;
    TXSegmentedControl<std::string>* m_picker = nullptr;
    SymbolMenuButton* m_menu = nullptr;
    std::string m_headerKey;
    QWidget* m_working = nullptr;
    DesignLabel* m_workingText = nullptr;
    QVBoxLayout* m_cardSlot = nullptr;
    QVBoxLayout* m_disconnectedSlot = nullptr;
    QWidget* m_disconnected = nullptr;
    std::optional<PageNoticePresentation> m_disconnectedShown;
    QVBoxLayout* m_contentLayout = nullptr;
    std::optional<PartitioningPagePresentation::Content> m_contentShown;
    EmptyState* m_empty = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_health = nullptr;
    std::optional<PageNoticePresentation> m_healthShown;
    WindowsOfferCard* m_offer = nullptr;
    ConversionCard* m_card = nullptr;
    std::optional<WindowsOfferPresentation> m_offerShown;
    DiskPanel* m_panel = nullptr;
    QWidget* m_viewOnly = nullptr;
    std::optional<PageNoticePresentation> m_viewOnlyShown;

    QPointer<SheetHost> m_host;
    std::optional<PartitionSheet> m_sheetShown;
    std::optional<int> m_sheetID;
    QPointer<QWidget> m_sheetContent;
};

}  // namespace dravik::views
