#pragma once

#include <QAbstractButton>

#include "screens/clean/CleanupGroupPresentation.h"

namespace dravik {

// The tri-state box of a group header: one symbol at 22 points in a frame
// 28 points wide, as a plain button.
class CleanupCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CleanupCheckbox(QWidget* parent = nullptr);
    void setState(CleanupCheckboxState state);
    CleanupCheckboxState state() const { return m_state; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CleanupCheckboxState m_state = CleanupCheckboxState::off;
};

}  // namespace dravik
