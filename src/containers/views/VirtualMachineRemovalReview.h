#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "containers/VirtualMachineRowPresentation.h"

class QCheckBox;

namespace dravik {

class TessikButton;

// The sheet that confirms one reviewed machine removal, 580 points wide:
// moving downloaded images to the Trash, or deleting a machine for good
// once the person has ticked that it cannot be undone. It changes nothing
// itself: "Cancel" (and Escape) call the dismissal, the confirming button
// calls `confirm`; the sheet closes when the model lets go of the review.
//
// Threads: main thread only.
class VirtualMachineRemovalReview : public QWidget {
    Q_OBJECT
public:
    VirtualMachineRemovalReview(VirtualMachineRemoval plan, std::string home, QWidget* parent = nullptr);

    void setConfirm(std::function<void()> confirm) { m_confirm = std::move(confirm); }
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }

    const VirtualMachineRemoval& plan() const { return m_plan; }
    const VirtualMachineRemovalReviewPresentation& presentation() const { return m_presentation; }
    QWidget* heading() const { return m_heading; }
    QCheckBox* acknowledgement() const { return m_acknowledgement; }
    TessikButton* confirmButton() const { return m_confirmButton; }
    TessikButton* cancelButton() const { return m_cancel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present();

    VirtualMachineRemoval m_plan;
    std::string m_home;
    bool m_acknowledged = false;
    VirtualMachineRemovalReviewPresentation m_presentation;
    std::function<void()> m_confirm;
    std::function<void()> m_dismiss;
    QWidget* m_heading = nullptr;
    QCheckBox* m_acknowledgement = nullptr;
    TessikButton* m_cancel = nullptr;
    TessikButton* m_confirmButton = nullptr;
};

}  // namespace dravik
