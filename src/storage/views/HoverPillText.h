#pragma once

#include <QWidget>

#include "design/views/AnimatedValue.h"
#include "storage/OverviewStorageKindLabels.h"

namespace dravik {

// A short coloured text that grows a faint capsule behind it while the
// pointer rests on its text. The capsule reaches beyond the text, so the
// widget is larger than its text by the pill's padding on every side, and
// a layout places the text with `placeText` or `textSize`: the pill never
// moves anything around it. It has no action; its user puts it in a button.
class HoverPillText : public QWidget {
    Q_OBJECT
public:
    HoverPillText(const QString& text, OverviewStorageColor color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool isHovering() const { return m_hovering; }
    // How far the capsule is shown, 0 to 1 (eases over 0.12 seconds).
    double capsuleProgress() const { return m_capsule.value(); }

    // The room the text takes in a layout, and where it lies in the widget.
    QSize textSize() const;
    QRect textRect() const;
    static QMargins overhang();
    // Puts the text at `rect` (in the parent's coordinates).
    void placeText(const QRect& rect);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_text;
    OverviewStorageColor m_color;
    bool m_hovering = false;
    AnimatedValue m_capsule;
};

}  // namespace dravik
