#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "storage/OverviewPage.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class CleanupReadyBanner;
class ContainerDisksPort;
class DesignLabel;
class EmptyState;
class MappingProgressLabel;
class OverviewPort;
class OverviewStorageCard;
class TessikButton;

// The Overview page: the header with the map status and map button, then
// either the reconnect message or the cleanup-ready banner and the storage
// card, in a scroll page in the page frame. Everything it shows comes from
// the page's presentation, made again once per event-loop turn after the
// model, the map session, the container engines or the page's own state
// publish a change, and after a resize. Showing and hiding the widget are
// the page's shown and hidden reactions.
//
// Threads: main thread only. The model, its session and the container port
// outlive the view.
class OverviewView : public QWidget {
    Q_OBJECT
public:
    OverviewView(std::shared_ptr<OverviewPort> model, std::shared_ptr<ContainerDisksPort> containers,
                 QWidget* parent = nullptr, StorageAreaContext context = StorageAreaContext::current());
    ~OverviewView() override;

    OverviewPage& page() { return m_page; }
    const OverviewPagePresentation& presentation() const { return m_presentation; }
    // Presents the page again now (a change does it on the next turn).
    void render();

    TessikButton* mapButton() const { return m_mapButton; }
    DesignLabel* lastMappedLabel() const { return m_lastMapped; }
    MappingProgressLabel* mappingLabel() const { return m_mapping; }
    EmptyState* reconnectMessage() const { return m_reconnect; }
    CleanupReadyBanner* banner() const { return m_banner; }
    OverviewStorageCard* card() const { return m_card; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void flush();
    void placeReconnect(const OverviewDisconnectedMessage& message);

    std::shared_ptr<OverviewPort> m_model;
    std::shared_ptr<ContainerDisksPort> m_containers;
    OverviewPage m_page;
    OverviewPagePresentation m_presentation;
    std::vector<Observation> m_observations;
    NextTurnCall m_flush{this, [this] { flush(); }};

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    TessikButton* m_mapButton = nullptr;
    DesignLabel* m_lastMapped = nullptr;
    MappingProgressLabel* m_mapping = nullptr;
    EmptyState* m_reconnect = nullptr;
    std::string m_reconnectTitle;
    CleanupReadyBanner* m_banner = nullptr;
    QWidget* m_bannerGap = nullptr;
    OverviewStorageCard* m_card = nullptr;
};

}  // namespace dravik
