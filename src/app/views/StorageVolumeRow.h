#pragma once

// One row of the volume picker's disk list: a symbol on a soft tile, the
// title and detail each on one line (cut in the middle), a check mark when
// selected. Read by assistive technologies as one button.

#include <QAbstractButton>

#include "app/VolumePickerPresentation.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class StorageVolumeRow : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit StorageVolumeRow(QWidget* parent = nullptr);
    void setPresentation(const StorageVolumeRowPresentation& presentation);
    const StorageVolumeRowPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    QString accessibleElementValue() const override;
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    StorageVolumeRowPresentation m_presentation;
    bool m_hovered = false;
};

}  // namespace dravik
