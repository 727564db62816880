#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "core/CleanupPlan.h"
#include "screens/cleanup/CleanupSheetHeader.h"
#include "screens/cleanup/CleanupSheetStage.h"

class QCheckBox;

namespace dravik {

class CleanupDiskMeterView;
class CleanupSheetFooterView;
class CleanupSheetHeading;
class CleanupSheetItemList;
class DesignLabel;
class ReviewReasonNoteView;
class SymbolTextBadge;

// The review sheet's content for one plan: the header (the stage's figure
// and caption, the waiting reviews, the agent's or the floor's note with
// its delete-for-good switch, the disk meter), the item list and the
// footer row, between dividers. It presents what it is given and keeps
// only view state (the switch, the open crate lists). A change of the
// stage's key cross-fades the content (none under reduce motion).
//
// At 640 points wide everything but the item list takes its whole height
// (a note's long text scrolls inside the note); the list takes its own
// height where the sheet has room for it and gives way, down to one row,
// where it has not. Main thread only.
class CleanupSheetContent : public QWidget {
    Q_OBJECT
public:
    CleanupSheetContent(std::shared_ptr<const CleanupPlan> plan, std::string home, QWidget* parent = nullptr);
    ~CleanupSheetContent() override;

    void present(CleanupSheetStage stage, const CleanupSheetInputs& inputs);

    const std::optional<CleanupSheetStage>& stage() const;
    const CleanupSheetHeader& header() const { return m_header; }
    const CleanupSheetPlanFacts& facts() const { return *m_facts; }
    CleanupSheetHeading* heading() const { return m_heading; }
    CleanupSheetItemList* itemList() const { return m_list; }
    CleanupDiskMeterView* meter() const { return m_meter; }
    QCheckBox* deleteForGoodSwitch() const { return m_deleteForGood; }
    // Whether the items go for good once in the Trash (offered and switched on).
    bool deleteForGoodAfter() const;
    // The footer row with the stage's actions; the sheet presents it.
    CleanupSheetFooterView* footer() const { return m_footer; }

    // Moves keyboard and assistive focus to the heading.
    void focusHeading();
    // The height that shows everything, the item list whole.
    int preferredHeight() const;

    static constexpr int kWidth = 640;

signals:
    // The item list's height changed (a crate list opened or closed).
    void preferredSizeChanged();

private:
    void crossFade(const QPixmap& before);

    std::shared_ptr<const CleanupPlan> m_plan;
    std::shared_ptr<const CleanupSheetPlanFacts> m_facts;
    std::shared_ptr<const CleanupSheetStage> m_stage;
    std::optional<CleanupSheetStage> m_shownStage;
    CleanupSheetHeader m_header;

    QWidget* m_headerBox;
    CleanupSheetHeading* m_heading;
    SymbolTextBadge* m_queue;
    ReviewReasonNoteView* m_note;
    QWidget* m_request;
    QCheckBox* m_deleteForGood;
    DesignLabel* m_requestTitle;
    CleanupDiskMeterView* m_meter;
    CleanupSheetItemList* m_list;
    CleanupSheetFooterView* m_footer;
};

}  // namespace dravik
