#pragma once

#include <QTimer>
#include <QWidget>

#include "design/views/DesignAccessibility.h"
#include "screens/clean/ScanProgressPresentation.h"

namespace dravik {

// One category of a running scan: its state tile, title and state, and the
// findings so far (or a spinner while it runs). Painted as one piece and
// one accessibility element: the title as label, the summary as value.
class ScanCategoryProgressRow : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ScanCategoryProgressRow(QWidget* parent = nullptr);

    void setPresentation(const ScanCategoryRowPresentation& presentation);
    const ScanCategoryRowPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ListItem; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinner();

    ScanCategoryRowPresentation m_presentation;
    QTimer m_spin;
    int m_spinStep = 0;
};

}  // namespace dravik
