/*
 * Maps a measured speed to a place on a 240° dial and works out where the dial's parts go. A
 * reading becomes a position from 0 to 1, the position an angle, and the angle a point on the
 * circle that GaugeDial fitted into the drawing area. Labels and readout take their sizes from
 * that same dial, so they scale with it.
 */
#include "screens/speedtest/SpeedGaugeDial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/SpeedParts.h"

namespace dravik {

namespace {

constexpr double kStartAngle = 150;
constexpr double kSweep = 240;
constexpr double kCaptionRoom = 22;
// sin 30° as the platform's sine gives it; the caption sits on it.
constexpr double kSinThirty = 0.49999999999999994;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

Point onCircle(double cx, double cy, double radius, double degrees) {
    return {cx + radius * std::cos(radians(degrees)), cy + radius * std::sin(radians(degrees))};
}

}  // namespace

std::string speedText(double bytesPerSecond) {
    const SpeedParts parts = speedParts(bytesPerSecond);
    return parts.value + " " + parts.unit;
}

std::string readingAccessibilityValue(const SpeedReading& reading) {
    return reading.bytesPerSecond ? speedText(*reading.bytesPerSecond) : "Not measured yet";
}

double gaugePosition(const SpeedReading& reading) {
    // The NaN check has to come first, since a NaN would pass through both max and clamp
    // unchanged.
    if (!reading.bytesPerSecond || std::isnan(*reading.bytesPerSecond)) return 0;
    // The floor of 1 keeps zero and negative speeds out of the logarithm. 100 MB/s is 10^8, so (8
    // − 7) ÷ 3 gives 1/3, which gaugeAngle turns into 230°; 10 MB/s and below give 0.
    const double position = (std::log10(std::max(*reading.bytesPerSecond, 1.0)) - 7) / 3;
    return std::clamp(position, 0.0, 1.0);
}

double gaugeAngle(double position) { return kStartAngle + kSweep * position; }

GaugeDial::GaugeDial(double width, double height) {
    // With a stroke of r/8, the dial from its top to half a stroke below the arc's ends takes r +
    // 0.9375r × 0.5 + r/16, about 1.53r, hence the divisor. An area of 202 × 200 is limited by its
    // width: r0 is 100, the stroke 12.5, the arc radius 93.75 and captionY 166.125.
    const double r0 = std::min((height - kCaptionRoom) / 1.53, width / 2) - 1;
    strokeWidth = r0 >= 4 ? std::max(r0 / 8, 6.0) : 6;
    // In a tiny or negative area the radius stops at 4, which with the stroke of 6 leaves an arc
    // radius of 1 rather than a negative one.
    const double r = std::max(r0, 4.0);
    centerX = width / 2;
    centerY = r + 1;
    arcRadius = r - strokeWidth / 2;
}

double GaugeDial::captionY() const { return centerY + arcRadius * kSinThirty + strokeWidth / 2 + 12; }

Point GaugeDial::pointAt(double position) const {
    return onCircle(centerX, centerY, arcRadius, gaugeAngle(position));
}

// Without the first test the slack would light label 0 on an unmeasured gauge. The slack itself
// absorbs rounding, so that 100 MB/s reaches label 1 at 1/3.
bool gaugeLabelReached(int index, double position) { return position > 0 && position + 0.001 >= index / 3.0; }

std::array<GaugeScaleLabel, 4> gaugeScaleLabels(const GaugeDial& dial, double position) {
    static constexpr const char* kTexts[] = {"10 MB", "100 MB", "1 GB", "10 GB"};
    const double inner = dial.arcRadius - dial.strokeWidth / 2;
    std::array<GaugeScaleLabel, 4> labels;
    for (int i = 0; i < 4; ++i) {
        GaugeScaleLabel& label = labels[static_cast<std::size_t>(i)];
        const double theta = gaugeAngle(i / 3.0);
        label.text = kTexts[i];
        label.reached = gaugeLabelReached(i, position);
        label.color = label.reached ? TXColor::secondary : TXColor::tertiary;
        if (i == 1 || i == 2) {
            label.tick = std::array{onCircle(dial.centerX, dial.centerY, inner - 6, theta),
                                    onCircle(dial.centerX, dial.centerY, inner - 11, theta)};
            label.centre = onCircle(dial.centerX, dial.centerY, inner - 28, theta);
        } else {
            // The end labels take just their x from the arc and sit lower, level with the caption.
            label.centre = {dial.centerX + dial.arcRadius * std::cos(radians(theta)), dial.captionY()};
        }
    }
    return labels;
}

GaugeReadout gaugeReadout(const GaugeDial& dial, const SpeedReading& reading) {
    GaugeReadout r;
    r.size = std::clamp(dial.arcRadius * 0.4, 28.0, 56.0);
    r.lineHeight = 1.2 * r.size;
    // The unit stays at 12 until the size passes 48; at the full 56 it is 14.
    r.unitFont = FontSpec{std::max(r.size * 0.25, 12.0), FontWeight::medium};
    if (reading.bytesPerSecond) {
        const SpeedParts parts = speedParts(*reading.bytesPerSecond);
        r.value = parts.value;
        r.unit = parts.unit;
        r.valueFont = FontSpec{r.size, FontWeight::medium, true};
        r.valueColor = reading.isLive ? TXColor::secondary : TXColor::text;
        r.showsUnit = true;
    } else {
        r.value = "\u2014";
        r.unit = "MB/s";
        r.valueFont = FontSpec{0.55 * r.size, FontWeight::regular, true};
        r.valueColor = TXColor::tertiary;
        r.showsUnit = false;
    }
    return r;
}

double gaugeGlowOpacity(bool isActive) { return isActive ? 0.45 : 0; }

GaugePalette GaugePalette::write(Appearance appearance) {
    if (appearance == Appearance::dark) return {{0.1, 0.42, 0.13, 1}, {0.27, 0.84, 0.31, 1}};
    return {{0.53, 0.86, 0.55, 1}, {0.086, 0.682, 0.102, 1}};
}

GaugePalette GaugePalette::read(Appearance appearance) {
    if (appearance == Appearance::dark) return {{0.12, 0.36, 0.54, 1}, {0.44, 0.8, 1.0, 1}};
    return {{0.47, 0.75, 0.94, 1}, {0.06, 0.42, 0.68, 1}};
}

GaugePalette gaugePalette(TransferDirection direction, Appearance appearance) {
    return direction == TransferDirection::write ? GaugePalette::write(appearance) : GaugePalette::read(appearance);
}

}  // namespace dravik
