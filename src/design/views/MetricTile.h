#pragma once

#include <QWidget>

#include "design/TXColor.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// One number with its label beside a symbol tile; read by assistive
// technologies as one element, "<label>: <value>". The label shrinks to
// 78 % before it is cut.
class MetricTile : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    MetricTile(const QString& label, const QString& value, const QString& systemImage, TXColor tint,
               QWidget* parent = nullptr);
    void setValue(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present();

    QString m_label;
    QString m_value;
    QString m_symbol;
    TXColor m_tint;
};

}  // namespace dravik
