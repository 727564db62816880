#pragma once

#include <QListView>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/CleanupPlan.h"
#include "platform/Uuid.h"
#include "screens/cleanup/CleanupSheetHeader.h"
#include "screens/cleanup/CleanupSheetRows.h"
#include "screens/cleanup/CleanupSheetStage.h"

class QTimer;

namespace dravik {

class LazyRowModel;
class CleanupSheetRowDelegate;

// The plan's items in the review sheet, one list item per plan item in plan
// order: its group heading when it has one, its row, its open crate list
// and the divider after it. Rows are presented on demand for the items the
// view paints, so a change costs the rows in sight, not the plan; item
// heights are measured again only when a crate list opens or closes. The
// moving row's spinner repaints that row alone.
//
// Each item is one accessible cell: the row's texts as its name, its state
// ("Moving", "In Trash", …) as its description. Space or a click on the
// chevron opens or closes a build-copy row's crates. Main thread only.
class CleanupSheetItemList : public QListView {
    Q_OBJECT
public:
    // `plan` and `facts` stay the same for the list's life.
    CleanupSheetItemList(std::shared_ptr<const CleanupPlan> plan, std::shared_ptr<const CleanupSheetPlanFacts> facts,
                         std::string home, QWidget* parent = nullptr);
    ~CleanupSheetItemList() override;

    void setStage(std::shared_ptr<const CleanupSheetStage> stage);
    void setExpandAll(bool expandAll);

    int itemCount() const;
    CleanupSheetRow row(int index) const;
    bool isExpanded(int index) const;
    void toggleExpanded(int index);
    const std::set<Uuid>& expandedItems() const { return m_expanded; }
    // The list's height: its rows, headings and open crate lists, at most 384.
    // Its size hint; it gives way down to one row where the sheet has less room.
    int listHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where a row's chevron sits, in viewport coordinates; empty without one.
    QRect chevronRect(int index) const;
    // The index of the row that spins, or -1.
    int spinningRow() const { return m_spinningRow; }
    // How many rows the last paint presented (for tests of the on-demand rule).
    int presentedRowCount() const { return m_presented; }

    // Layout of an item, in points.
    static constexpr int kRowHeight = 62;
    static constexpr int kHeadingHeight = 34;
    static constexpr int kSidePadding = 28;
    static constexpr int kIconSide = 24;
    static constexpr int kSpacing = 14;
    static constexpr int kChevronSide = 18;
    static constexpr int kDividerInset = 66;
    static constexpr int kCrateTrailing = 46;

signals:
    // The list's height changed (a crate list opened or closed).
    void listHeightChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyHeight();
    friend class CleanupSheetRowDelegate;
    friend class LazyRowModel;
    bool isUninstall() const { return m_facts->uninstalledApp.has_value(); }
    int itemHeight(int index) const;
    void updateSpinner();

    std::shared_ptr<const CleanupPlan> m_plan;
    std::shared_ptr<const CleanupSheetPlanFacts> m_facts;
    std::string m_home;
    std::shared_ptr<const CleanupSheetStage> m_stage;
    std::set<Uuid> m_expanded;
    bool m_expandAll = false;
    double m_expandedHeight = 0;
    int m_spinningRow = -1;
    int m_spinnerPhase = 0;
    mutable int m_presented = 0;
    LazyRowModel* m_model;
    CleanupSheetRowDelegate* m_delegate;
    QTimer* m_spinner;
};

}  // namespace dravik
