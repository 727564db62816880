#pragma once

#include <QAbstractButton>

#include <optional>

#include "design/TXColor.h"

namespace dravik {

// A borderless button that shows one symbol (a remove or close mark),
// optionally on a faint circle that is then its whole hit area. Icon-only:
// its accessible name says what it does.
class SettingsSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        double size = 13;
        TXColor color = TXColor::secondary;
        // The circle's side and the label colour's opacity on it; none: no circle.
        std::optional<int> circle;
        double circleOpacity = 0.07;
    };

    SettingsSymbolButton(Look look, const QString& accessibleName, QWidget* parent = nullptr);
    void setLabel(const QString& accessibleName);
    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Look m_look;
    bool m_keyboardFocus = false;
};

}  // namespace dravik
