#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <memory>

#include "diskmap/SunburstGeometry.h"
#include "platform/Clock.h"

class QPainter;
class QRectF;

namespace dravik {

// The sweep itself: a trail, a beam across the band and a tip on its outer
// edge, turned by `angle` (radians, clockwise) about the square's centre.
struct RadarScanSweep {
    SunburstFractions fractions;
    double angle = 0;

    void paint(QPainter& painter, const QRectF& square, double opacity = 1) const;
};

// The sweep that turns over the ring band while the map is being made. Its
// angle is a function of the wall clock; a timer asks the chart for a frame
// at most 60 times a second while shown, and never under reduce motion,
// where the sweep rests. Showing and hiding fade over 0.28 seconds (at once
// under reduce motion).
//
// Threads: main thread only. The clock outlives the overlay.
class RadarScanOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 17;  // just under 60 frames a second
    static constexpr int kFadeMs = 280;

    RadarScanOverlay(std::shared_ptr<Clock> clock, std::function<void()> frame, QObject* parent = nullptr);

    void setShown(bool shown, bool reduceMotion);
    bool isShown() const { return m_shown; }
    // Painted at all: shown, or still fading out.
    bool isVisible() const { return m_opacity > 0; }
    double opacity() const { return m_opacity; }
    bool isTicking() const { return m_timer.isActive(); }
    double angle() const;

    void paint(QPainter& painter, const QRectF& square, SunburstFractions fractions) const;

private:
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_frame;
    QTimer m_timer;
    QVariantAnimation m_fade;
    bool m_shown = false;
    bool m_reduceMotion = false;
    double m_opacity = 0;
};

}  // namespace dravik
