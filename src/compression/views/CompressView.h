#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compression/CompressPagePresentation.h"
#include "core/Observable.h"
#include "design/views/NextTurnCall.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace dravik {

class AlertPresenting;
class CompressCard;
class CompressionModel;
class CompressionReviewSheet;
class CompressPageHost;
class SheetHost;
class Workspace;

namespace compressviews {
class CompressHeaderStatusView;
}

// The Compress page: the header with what compression is doing, the cards
// of the estimate, the runs and the compressed folders (or the state of a
// disk or system it does not cover), the review sheet and the two alerts.
// Everything shown comes from the presentation, derived again once per
// event-loop turn after the compression model or the central model
// changed; cards are kept by identity and rows by path, and shown again
// in place. Each time the page is shown it lets the model check the access
// of a saved estimate again.
//
// Threads: main thread only. Both models outlive the page.
class CompressView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Default: alerts over this page's window.
        std::shared_ptr<AlertPresenting> alerts;
        // Reveals and the settings pages; default: the system's.
        std::shared_ptr<Workspace> workspace;
        // Default: the window's sheet layer.
        SheetHost* sheetHost = nullptr;
    };

    CompressView(std::shared_ptr<CompressionModel> model, std::shared_ptr<CompressPageHost> host, Services services,
                 QWidget* parent = nullptr);
    ~CompressView() override;

    // Presents the models again now (a change does it on the next turn).
    void render();
    // Runs a control's action, then presents again on the next turn.
    void act(const CompressPageAction& action);

    const CompressPagePresentation& presentation() const { return m_presentation; }
    const CompressPageState& state() const { return m_state; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The cards in their order.
    std::vector<CompressCard*> cards() const;
    // The card shown for `card`'s identity; null when it is not shown.
    CompressCard* card(const CompressCardID& id) const;
    // A visible button titled `title` (its title, not its accessible name).
    QAbstractButton* button(const QString& title) const;
    CompressionReviewSheet* reviewSheet() const;
    // How often the page presented.
    int renderCount() const { return m_renders; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyCards();
    void applySheet();
    void applyAlerts();
    void closeSheet();
    SheetHost* sheetHost();
    AlertPresenting& alerts();

    std::shared_ptr<CompressionModel> m_model;
    std::shared_ptr<CompressPageHost> m_host;
    Services m_services;
    CompressPageState m_state;
    CompressPagePresentation m_presentation;
    std::vector<Observation> m_observations;
    NextTurnCall m_render{this, [this] { render(); }};
    int m_renders = 0;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    compressviews::CompressHeaderStatusView* m_status = nullptr;
    std::map<CompressCardID, CompressCard*> m_cards;
    std::vector<CompressCard*> m_order;

    QPointer<CompressionReviewSheet> m_sheet;
    std::optional<int> m_sheetID;
    std::string m_sheetReviewID;
    bool m_confirmationShown = false;
    std::optional<std::string> m_errorShown;
};

}  // namespace dravik
