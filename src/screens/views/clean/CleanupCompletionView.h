#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/CleanupRecord.h"
#include "screens/clean/CompletionCardPresentation.h"

class QAbstractButton;

namespace dravik {

class AlertPresenting;
class CleanStatusPort;
class CompletionActionArea;
class DesignLabel;
class ModelChangeRelay;
class SymbolTile;
class TessikButton;
class TessikLinkButton;

// The card after a cleanup: the outcome, what stayed behind, and Empty
// Trash (after a confirmation), Undo, the receipt and Done. Keeps only
// whether the problems list is open; follows every change of the model in
// place, so an emptied Trash or an undo turns the same card.
//
// Threads: main thread only.
class CleanupCompletionCard : public QWidget {
    Q_OBJECT
public:
    // The model's operations the card's buttons call.
    struct Actions {
        std::function<void()> emptyTrash;
        std::function<void(const CleanupRecord&)> undo;
        std::function<void(const Uuid& recordID)> showReceipt;
        std::function<void()> done;
    };

    CleanupCompletionCard(std::shared_ptr<AlertPresenting> alerts, Actions actions, QWidget* parent = nullptr);
    ~CleanupCompletionCard() override;

    void setPresentation(const CleanupRecord& record, const CompletionCardPresentation& presentation);
    const CompletionCardPresentation* presentation() const { return m_presentation ? &*m_presentation : nullptr; }

    bool showsProblems() const { return m_showsProblems; }
    void setShowsProblems(bool shows);
    bool confirmsEmptyTrash() const { return m_confirmsEmptyTrash; }
    // The arrangement of the actions: one row or two.
    bool actionsInOneRow() const;
    QWidget* title() const;
    TessikButton* secondaryButton(CompletionCardPresentation::Action action) const;
    TessikLinkButton* receiptButton() const;
    TessikButton* doneButton() const;
    QWidget* actionArea() const;
    QAbstractButton* problemsToggle() const;

private:
    void pressed(CompletionCardPresentation::Action action);
    void confirmEmptyTrash();
    void rebuildProblems();
    void focusHeading();

    std::shared_ptr<AlertPresenting> m_alerts;
    Actions m_actions;
    std::optional<CleanupRecord> m_record;
    std::optional<CompletionCardPresentation> m_presentation;
    bool m_showsProblems = false;
    bool m_confirmsEmptyTrash = false;

    SymbolTile* m_icon;
    DesignLabel* m_title;
    DesignLabel* m_detail;
    DesignLabel* m_facts;
    QWidget* m_problemsBox;
    QAbstractButton* m_problemsToggle;
    QWidget* m_problemsList;
    QWidget* m_problemsSpacer;
    CompletionActionArea* m_actionsArea;
};

// Gathers what the card needs from the model (the record, the last Empty
// Trash, the selected disk's free space, the room the freed bytes buy) and
// keeps one card up to date with it, re-rendering once per event-loop turn.
class CleanupCompletionView : public QWidget {
    Q_OBJECT
public:
    // `alerts` shows the Empty Trash confirmation; over this view's window when null.
    CleanupCompletionView(std::shared_ptr<CleanStatusPort> status, std::shared_ptr<AlertPresenting> alerts = {},
                          QWidget* parent = nullptr);
    ~CleanupCompletionView() override;

    CleanupCompletionCard* card() const { return m_card; }
    void render();

private:
    std::shared_ptr<CleanStatusPort> m_status;
    std::unique_ptr<ModelChangeRelay> m_relay;
    CleanupCompletionCard* m_card;
};

}  // namespace dravik
