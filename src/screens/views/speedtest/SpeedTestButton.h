#pragma once

#include <QAbstractButton>

#include "design/views/AnimatedValue.h"
#include "screens/speedtest/SpeedTestPanelPresentation.h"

namespace dravik {

// The round start and stop button between the gauges, 100 × 100: a filled
// accent circle with a shadow to start, a quiet circle to stop (with the
// test's progress as a ring) or to test again. The circle is its hit area.
// Hover eases over 0.15 seconds, a press shrinks it to 0.95 over 0.12
// seconds (not under reduce motion) and the ring moves linearly over 0.2
// seconds. With a blocker it is disabled, dimmed to 0.45, and the blocker is
// its tooltip. The widget is the button grown by kShadowRoom on every side,
// so the start shadow is not cut off. Main thread only.
class SpeedTestButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 100;
    // Room around the 100 × 100 label for the shadow: its largest radius
    // and its downward offset.
    static constexpr int kShadowRoom = 14;
    static constexpr int kWidgetSide = kSide + 2 * kShadowRoom;

    explicit SpeedTestButton(QWidget* parent = nullptr);

    void setPresentation(const SpeedTestButtonPresentation& presentation);
    const SpeedTestButtonPresentation& presentation() const { return m_presentation; }
    // The ring's progress and the label's scale as drawn now.
    double shownProgress() const { return m_progress.value(); }
    double shownScale() const { return m_scale.value(); }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override { return {kWidgetSide, kWidgetSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setHovered(bool hovered);
    void pressChanged();

    SpeedTestButtonPresentation m_presentation;
    bool m_hovered = false;
    AnimatedValue m_hover;
    AnimatedValue m_scale;
    AnimatedValue m_progress;
};

}  // namespace dravik
