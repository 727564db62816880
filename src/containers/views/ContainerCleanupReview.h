#pragma once

#include <QWidget>

#include <functional>

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReviewPresentation.h"

class QCheckBox;
class QScrollArea;

namespace dravik {

class DesignLabel;
class DisclosureGroup;
class TessikButton;

// The review sheet of one container cleanup, 600 points wide: a fixed
// header and footer around a middle that scrolls once it would pass 360
// points. It changes nothing itself: "Cancel" and the close button (or
// Escape) call the dismissal, the confirming button calls `confirm`;
// closing after a confirmation is the page's. The acknowledgement is
// unticked whenever a sheet is built.
//
// Threads: main thread only.
class ContainerCleanupReview : public QWidget {
    Q_OBJECT
public:
    ContainerCleanupReview(ContainerCleanupPlan plan, bool stopsOrbStack, bool working, QWidget* parent = nullptr);

    void setConfirm(std::function<void()> confirm) { m_confirm = std::move(confirm); }
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    // The model's state changed under the open sheet.
    void setModelState(bool stopsOrbStack, bool working);

    const ContainerCleanupPlan& plan() const { return m_plan; }
    const ContainerCleanupReviewPresentation& presentation() const { return m_presentation; }
    QWidget* heading() const;
    QCheckBox* acknowledgement() const { return m_acknowledgement; }
    TessikButton* confirmButton() const { return m_confirmButton; }
    TessikButton* cancelButton() const { return m_cancel; }
    QScrollArea* middle() const { return m_scroll; }
    DisclosureGroup* exactImages() const { return m_exactImages; }
    QWidget* closeButton() const { return m_close; }

    QSize sizeHint() const override;

signals:
    // The sheet's height changed (the list of images opened or closed).
    void preferredSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present();
    QWidget* buildMiddle();
    void fitMiddle();
    void dismiss();

    ContainerCleanupPlan m_plan;
    bool m_stopsOrbStack;
    bool m_working;
    bool m_acknowledged = false;
    ContainerCleanupReviewPresentation m_presentation;
    std::function<void()> m_confirm;
    std::function<void()> m_dismiss;
    QWidget* m_heading = nullptr;
    QWidget* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_middle = nullptr;
    QWidget* m_orbStack = nullptr;
    DesignLabel* m_orbStackText = nullptr;
    DisclosureGroup* m_exactImages = nullptr;
    QCheckBox* m_acknowledgement = nullptr;
    TessikButton* m_cancel = nullptr;
    TessikButton* m_confirmButton = nullptr;
};

}  // namespace dravik
