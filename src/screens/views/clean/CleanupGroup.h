#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "screens/clean/CleanupGroupPresentation.h"
#include "screens/views/clean/CleanupRowsView.h"

namespace dravik {

class CleanupCheckbox;
class CleanupChevron;
class DesignLabel;
class SymbolTile;
class TextRunsLabel;

// The header of a group: its checkbox (or a blank of the same size), icon,
// title and detail, the right-hand figure and a chevron that turns a
// quarter while open. A click anywhere but on the checkbox, and the
// accessible press action, open or close the group.
class CleanupGroupHeader : public QWidget {
    Q_OBJECT
public:
    explicit CleanupGroupHeader(QWidget* parent = nullptr);
    void setPresentation(const CleanupGroupPresentation& p, bool expanded);
    bool isExpanded() const { return m_expanded; }
    CleanupCheckbox* checkbox() const { return m_checkbox; }
    double chevronAngle() const;
    QString detailText() const;
    QString figureText() const;
    // What assistive technologies read and the press they can ask for.
    QString accessibleHint() const;
    void press() { emit toggleRequested(); }

signals:
    void toggleRequested();
    void checkboxClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CleanupCheckbox* m_checkbox;
    QWidget* m_blank;
    SymbolTile* m_icon;
    DesignLabel* m_title;
    DesignLabel* m_detail;
    TextRunsLabel* m_total;
    TextRunsLabel* m_count;
    CleanupChevron* m_chevron;
    bool m_expanded = false;
};

// One group of a section: the header and, while open, its rows.
class CleanupGroup : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const std::string& expansionKey)> toggleExpanded;
        // The group checkbox: the eligible candidates, selected or not.
        std::function<void(const CandidateRefs& eligible, bool selected)> setSelection;
        CleanupRowsView::Handlers rows;
    };
    // What the rows need beyond the group's own presentation.
    struct RowContext {
        std::shared_ptr<const std::vector<ScanCandidate>> owner;
        std::set<Uuid> selectedIDs;
        Date now;
        std::string home;
    };

    CleanupGroup(Handlers handlers, QWidget* parent = nullptr);
    void setPresentation(CleanupGroupPresentation p, bool expanded, const RowContext& context);

    const CleanupGroupPresentation& presentation() const { return m_presentation; }
    CleanupGroupHeader* header() const { return m_header; }
    // Null while closed.
    CleanupRowsView* rows() const { return m_rows; }

private:
    Handlers m_handlers;
    CleanupGroupPresentation m_presentation;
    CleanupGroupHeader* m_header;
    CleanupRowsView* m_rows = nullptr;
};

}  // namespace dravik
