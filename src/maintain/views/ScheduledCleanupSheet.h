#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "maintain/ScheduledCleanupSheetPresentation.h"

class QListView;

namespace dravik {

class DesignLabel;
class MaintainPort;
class TessikButton;

namespace views {
class ScheduledCleanupHeading;
class ScheduledCleanupRows;
}  // namespace views

// The sheet of a scheduled automatic cleanup: its total and date, one row
// per item (a list view with a delegate, so thousands of items cost one
// widget), "Skip this cleanup" and "Done" (Return). It runs nothing but
// the skip; closing it is the page's (`setDismiss`). The heading takes the
// focus when the sheet opens and whenever it is shown for another proposal.
//
// Threads: main thread only. The model outlives the sheet.
class ScheduledCleanupSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;

    ScheduledCleanupSheet(std::shared_ptr<MaintainPort> model, const MaintainProposal& proposal,
                          QWidget* parent = nullptr);
    ~ScheduledCleanupSheet() override;

    // Shows `proposal` with the names of the model's current scan.
    void setProposal(const MaintainProposal& proposal);
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }

    const ScheduledCleanupSheetPresentation& presentation() const { return m_presentation; }
    QWidget* heading() const;
    QListView* list() const { return m_list; }
    TessikButton* skipButton() const { return m_skip; }
    TessikButton* doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void focusHeading();
    void dismiss();

    std::shared_ptr<MaintainPort> m_model;
    bool m_shown = false;  // a proposal has been set
    ScheduledCleanupSheetPresentation m_presentation;
    std::function<void()> m_dismiss;
    views::ScheduledCleanupHeading* m_heading = nullptr;
    DesignLabel* m_total = nullptr;
    DesignLabel* m_summary = nullptr;
    views::ScheduledCleanupRows* m_rows = nullptr;
    QListView* m_list = nullptr;
    TessikButton* m_skip = nullptr;
    TessikButton* m_done = nullptr;
};

}  // namespace dravik
