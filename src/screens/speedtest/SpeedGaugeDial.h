#pragma once

// The geometry and texts of the speed panel's dial gauges: a speed on a
// logarithmic scale from 10 MB/s to 10 GB/s, the dial fitted into a drawing
// area, the four scale labels, the readout in the middle and the colour
// pairs of the two directions. Angles are in degrees from the positive x
// axis towards the positive y axis with y growing downwards: 90° points
// down, the scale runs clockwise over the top from 150° to 390°. Pure
// functions of their arguments.

#include <array>
#include <optional>
#include <string>

#include "design/Appearance.h"
#include "design/Geometry.h"
#include "design/Rgba.h"
#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// What one gauge or small-file figure shows.
struct SpeedReading {
    std::optional<double> bytesPerSecond;  // none: not measured
    bool isLive = false;                   // the running figure of the step in progress
    bool operator==(const SpeedReading&) const = default;
};

// A speed as "<value> <unit>" (speedParts).
std::string speedText(double bytesPerSecond);

// "Not measured yet" or the speed text: what assistive technologies read of a figure.
std::string readingAccessibilityValue(const SpeedReading& reading);

// Where the needle stands, 0 to 1: (log10(max(B, 1)) − 7) ÷ 3, clamped; 0
// when not measured or not a number.
double gaugePosition(const SpeedReading& reading);
// The angle of a position: 150° + 240° × position.
double gaugeAngle(double position);

// One dial fitted into a w × h drawing area: the arc's outer edge 1 point
// below the top and 22 points free at the bottom for the caption.
struct GaugeDial {
    double centerX = 0;
    double centerY = 0;
    double arcRadius = 0;  // of the middle line of the stroke
    double strokeWidth = 0;

    GaugeDial(double width, double height);
    bool operator==(const GaugeDial&) const = default;

    // Where the caption's centre sits; the end labels share its height.
    double captionY() const;
    // The point on the arc's middle line at `position`.
    Point pointAt(double position) const;
    // The needle tip's diameter.
    double tipDiameter() const { return strokeWidth * 0.34; }
};

// A scale label of the face, at i ÷ 3 of the scale.
struct GaugeScaleLabel {
    std::string text;
    bool reached = false;
    TXColor color = TXColor::tertiary;  // of the text and its tick: secondary once reached
    Point centre;
    // The two middle labels have a tick inside the arc, drawn from the first point to the second.
    std::optional<std::array<Point, 2>> tick;
    bool operator==(const GaugeScaleLabel&) const = default;
};

// Reached once the needle is past 0 and at the label (0.001 of slack).
bool gaugeLabelReached(int index, double position);
std::array<GaugeScaleLabel, 4> gaugeScaleLabels(const GaugeDial& dial, double position);
inline constexpr FontSpec kGaugeLabelFont{10.5, FontWeight::medium};
inline constexpr double kGaugeTickWidth = 1.5;

// The number in the middle of the dial and its unit below.
struct GaugeReadout {
    double size = 28;  // S: the arc radius × 0.4, clamped to 28 … 56
    std::string value;  // "—" when not measured
    FontSpec valueFont;
    double lineHeight = 0;  // 1.2 × S either way, so the column does not jump
    TXColor valueColor = TXColor::tertiary;
    std::string unit;  // "MB/s" when not measured
    FontSpec unitFont;
    bool showsUnit = false;  // it keeps its room when hidden
    bool operator==(const GaugeReadout&) const = default;
};

GaugeReadout gaugeReadout(const GaugeDial& dial, const SpeedReading& reading);

// The caption under the dial: the symbol and the upper-cased title.
inline constexpr FontSpec kGaugeCaptionFont{11, FontWeight::bold, false, 1.2};
inline constexpr double kGaugeCaptionSpacing = 5;

// The glow's opacity while the gauge's step is measured, and otherwise.
double gaugeGlowOpacity(bool isActive);
inline constexpr double kGaugeGlowRadius = 8;
// The widest a gauge grows, and its width ÷ height.
inline constexpr double kGaugeMaximumWidth = 300;
inline constexpr double kGaugeAspectRatio = 1.2;

// The two colours of one direction of transfer: the dim low end of the
// arc's gradient and its high end, which also colours the caption, the glow
// and the small-file dot.
struct GaugePalette {
    Rgba start;
    Rgba end;
    bool operator==(const GaugePalette&) const = default;

    // Greens for writing, blues for reading, in the appearance's variant.
    static GaugePalette write(Appearance appearance);
    static GaugePalette read(Appearance appearance);
};

enum class TransferDirection { write, read };
GaugePalette gaugePalette(TransferDirection direction, Appearance appearance);

}  // namespace dravik
