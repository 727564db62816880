#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "maintain/MaintainPagePresentation.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class DesignLabel;
class MaintainPagePort;
class ScheduledCleanupSheet;
class SheetHost;
class TessikButton;
class TessikLinkButton;

namespace views {
class MaintainStatusIcon;
}

// The Maintain page: the header, the status card and, on the connected
// startup volume, the pending-cleanup or findings card and the settings
// cards; the two confirmations, the scan-limitations sheet and the
// scheduled-cleanup sheet. Everything shown comes from the presentation,
// derived again once per event-loop turn after the model changed; the
// status card is updated in place, the cards below it are rebuilt only
// when what they show changed. Reads the notification permission again
// each time the page is shown and when the application becomes active.
//
// Threads: main thread only. The model outlives the page.
class MaintainModeView : public QWidget {
    Q_OBJECT
public:
    // Presents the scan-limitations sheet for the model's current scan in
    // `host`; `closed` runs once it is gone. The main window's.
    using PresentScanLimitations = std::function<void(SheetHost& host, std::function<void()> closed)>;

    struct Services {
        // Default: alerts over this page's window.
        std::shared_ptr<AlertPresenting> alerts;
        PresentScanLimitations scanLimitations;
        // Default: the window's sheet layer.
        SheetHost* sheetHost = nullptr;
    };

    MaintainModeView(std::shared_ptr<MaintainPagePort> model, Services services, QWidget* parent = nullptr);
    ~MaintainModeView() override;

    // Presents the model again now (a change does it on the next turn).
    void render();
    const MaintainPagePresentation& presentation() const { return m_presentation; }

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* statusCard() const { return m_statusCard; }
    // The card shown for `card`; null when it is not shown.
    QWidget* card(MaintainCard card) const;
    // A button of the page (or of its cards) titled `title`; null when none.
    QAbstractButton* button(const QString& title) const;
    QComboBox* picker(const QString& accessibleName) const;
    QCheckBox* checkBox(MaintainModeCategory category) const;
    QMenu* moreMenu() const;
    QProgressBar* progressBar() const { return m_progress; }
    ScheduledCleanupSheet* scheduledSheet() const;
    bool showsScanLimitations() const { return m_showsScanLimitations; }

    // The application came to the front while the page is shown.
    void applicationBecameActive();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void act(MaintainPageAction action);
    void renderStatus();
    void renderCards();
    void renderSheet();
    void closeScheduledSheet();
    void chooseIncludedItems();
    void confirm(const MaintainConfirmation& confirmation, bool& flag, std::function<void()> authorize);
    QWidget* controlWidget(const MaintainControl& control);
    QWidget* settingsRow(const MaintainSettingsRow& row);
    SheetHost* sheetHost();

    std::shared_ptr<MaintainPagePort> m_model;
    Services m_services;
    MaintainPagePresentation m_presentation;
    std::vector<Observation> m_observations;
    NextTurnCall m_render{this, [this] { render(); }};
    bool m_confirmAutomaticMaintenance = false;
    bool m_confirmPermanentRemoval = false;
    bool m_showsScanLimitations = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_statusCard = nullptr;
    views::MaintainStatusIcon* m_statusIcon = nullptr;
    DesignLabel* m_statusTitle = nullptr;
    DesignLabel* m_statusDetail = nullptr;
    TessikLinkButton* m_turnOff = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    DesignLabel* m_progressHeadline = nullptr;
    QProgressBar* m_spinner = nullptr;
    QWidget* m_actionSlot = nullptr;
    QWidget* m_action = nullptr;
    std::optional<MaintainControl> m_actionShown;
    QWidget* m_checkLines = nullptr;
    DesignLabel* m_nextCheck = nullptr;
    DesignLabel* m_lastCheck = nullptr;
    QWidget* m_cardsBox = nullptr;
    std::string m_cardsKey;
    std::map<MaintainCard, QWidget*> m_cards;
    QPointer<ScheduledCleanupSheet> m_sheet;
    std::optional<int> m_sheetID;
};

}  // namespace dravik
