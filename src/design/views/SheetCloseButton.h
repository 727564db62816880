#pragma once

#include <QAbstractButton>

#include <functional>

namespace dravik {

// The round close button in the corner of a sheet. Runs its action when
// clicked or when Escape is pressed in its window while it is shown.
// Icon-only: `label` is its accessible name and its tooltip.
class SheetCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    SheetCloseButton(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {26, 26}; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_keyboardFocus = false;
};

}  // namespace dravik
