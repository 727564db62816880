#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include "design/views/AnimatedValue.h"
#include "design/views/DesignAccessibility.h"
#include "screens/speedtest/SpeedTestPanelPresentation.h"

namespace dravik {

// One dial gauge of the speed panel: the track with its scale, the lit arc
// up to the reading in the direction's gradient, the needle tip, the figure
// in the middle and the caption under the dial, with a glow while its step
// is measured. The needle moves on a spring and the glow fades; both change
// at once under reduce motion. The face (track, scale and caption) is drawn
// once per size, appearance and set of reached labels and then reused, and a
// progress report repaints only the part of the arc the needle swept and the
// readout.
//
// One accessibility element: the title, with the speed or "Not measured yet".
// Main thread only.
class SpeedGauge : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    // Room beside and above the dial for the glow, which reaches past the
    // arc; the dial's own area is what the layout places.
    static constexpr int kGlowRoom = 10;

    explicit SpeedGauge(QWidget* parent = nullptr);

    void setPresentation(const SpeedGaugePresentation& presentation);
    const SpeedGaugePresentation& presentation() const { return m_presentation; }
    // Where the needle is drawn now, and the glow's opacity now.
    double shownPosition() const { return m_needlePosition; }
    double shownGlow() const { return m_glow.value(); }
    // The area the dial is drawn in: the widget's rectangle less the glow's
    // room, fitted to the gauge's aspect ratio, at most 300 wide, centred.
    QRectF dialArea() const;
    // How many times the face was drawn afresh.
    int faceRenders() const { return m_faceRenders; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Indicator; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& face(const QRectF& area);
    // A step of the needle: the arc it swept since the last paint, or the
    // whole gauge when a scale label turns on or off.
    void moveNeedle(double target);
    void repaintNeedle();
    QRect sweptRect(double from, double to) const;
    QRect readoutRect() const;

    SpeedGaugePresentation m_presentation;
    // The needle's spring; it repaints only what the needle sweeps.
    QVariantAnimation m_needle;
    double m_needlePosition = 0;
    double m_needleTarget = 0;
    AnimatedValue m_glow;
    struct FaceKey {
        QSize size;
        qreal devicePixelRatio = 0;
        int appearance = -1;
        int reached = 0;  // one bit per reached label
        std::string caption;
        bool operator==(const FaceKey&) const = default;
    } m_faceKey;
    QPixmap m_face;
    int m_faceRenders = 0;
    double m_paintedPosition = 0;
};

}  // namespace dravik
