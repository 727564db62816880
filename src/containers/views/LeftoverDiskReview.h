#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "containers/LeftoverDiskReviewPresentation.h"

namespace dravik {

class TessikButton;

// The sheet that asks before the disk images of an engine that is no
// longer installed go to the Trash, 560 points wide: every disk with its
// folder and size, what moving them means, "Cancel" and "Move to Trash".
// It changes nothing itself; the page closes it when the model lets go of
// the review.
//
// Threads: main thread only.
class LeftoverDiskReview : public QWidget {
    Q_OBJECT
public:
    LeftoverDiskReview(LeftoverDiskRemoval plan, std::string home, bool statusShows, QWidget* parent = nullptr);

    void setConfirm(std::function<void()> confirm) { m_confirm = std::move(confirm); }
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    // Work started or ended under the open sheet.
    void setStatusShows(bool statusShows);

    const LeftoverDiskRemoval& plan() const { return m_plan; }
    const LeftoverDiskReviewPresentation& presentation() const { return m_presentation; }
    QWidget* heading() const { return m_heading; }
    TessikButton* confirmButton() const { return m_confirmButton; }
    TessikButton* cancelButton() const { return m_cancel; }
    QWidget* closeButton() const { return m_close; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void dismiss();

    LeftoverDiskRemoval m_plan;
    std::string m_home;
    LeftoverDiskReviewPresentation m_presentation;
    std::function<void()> m_confirm;
    std::function<void()> m_dismiss;
    QWidget* m_heading = nullptr;
    QWidget* m_close = nullptr;
    TessikButton* m_cancel = nullptr;
    TessikButton* m_confirmButton = nullptr;
};

}  // namespace dravik
