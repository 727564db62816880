#pragma once

// The item inspector sheet: what a scan candidate is, why it was found,
// what removing it changes, its evidence and exact location, and the
// buttons that put it into the current list or take it out, keep it out of
// future suggestions or show it in the file manager. 620 × 540.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>
#include <memory>

#include "app/InspectorPresentation.h"

class QBoxLayout;
class QVBoxLayout;

namespace dravik {

class Clock;
class DesignLabel;
class RecoveryBadge;
class SafetyBadge;
class SheetHeading;
class SymbolTile;
class TessikButton;
class InspectorPort;

class CandidateInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 540;

    // `dismiss` ends the sheet (it clears the inspected id).
    CandidateInspector(ScanCandidate candidate, std::shared_ptr<InspectorPort> port, std::shared_ptr<Clock> clock,
                       std::function<void()> dismiss, QWidget* parent = nullptr);

    // Draws the candidate again from the model's state; a candidate with
    // another id moves focus to its name again.
    void refresh(const ScanCandidate& candidate);

    const ScanCandidate& candidate() const { return m_candidate; }
    const InspectorPresentation& presentation() const { return m_presentation; }
    SheetHeading* heading() const { return m_heading; }
    // The button titled `title`, shown or not; null when there is none.
    TessikButton* button(const QString& title) const;
    DesignLabel* location() const { return m_location; }
    QWidget* evidenceBlock() const { return m_evidenceBlock; }
    // Whether the action bar stacks its buttons in two rows.
    bool actionsStacked() const { return m_stacked; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void perform(InspectorAction action);
    void arrangeActions();
    void applyTitle();
    void fillEvidence();

    ScanCandidate m_candidate;
    std::shared_ptr<InspectorPort> m_port;
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_dismiss;
    InspectorPresentation m_presentation;

    SymbolTile* m_symbol;
    DesignLabel* m_caption;
    SheetHeading* m_heading;
    SafetyBadge* m_safety;
    RecoveryBadge* m_recovery;
    DesignLabel* m_size;
    std::vector<DesignLabel*> m_sectionTexts;
    QWidget* m_evidenceBlock;
    QVBoxLayout* m_evidenceRows;
    DesignLabel* m_location;
    QWidget* m_actionBar;
    QBoxLayout* m_actionLayout = nullptr;
    QWidget* m_secondaryRow;
    QWidget* m_primaryRow;
    TessikButton* m_keep;
    TessikButton* m_finder;
    TessikButton* m_plain;
    TessikButton* m_prominent;
    bool m_stacked = false;
};

}  // namespace dravik
