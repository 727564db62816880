#pragma once

#include <QWidget>

#include "design/BackgroundLooks.h"

class QPainter;

namespace dravik {

// The background of floating bars. Its shadow needs room: the bar is drawn
// inside `shadowMargins()`, which the widget also sets as its contents
// margins so a layout puts content on the bar.
class FrostedBarBackground : public QWidget {
    Q_OBJECT
public:
    explicit FrostedBarBackground(double cornerRadius, QWidget* parent = nullptr);
    static QMargins shadowMargins();
    static void paint(QPainter& painter, const QRectF& barRect, double cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
};

}  // namespace dravik
