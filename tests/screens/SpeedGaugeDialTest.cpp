/*
 * Checks the arithmetic behind the speed gauge without drawing anything. A reading becomes a
 * position from 0 to 1 and then an angle, while the size of the area becomes a dial with its
 * stroke, centre and radius. Labels, ticks and the number in the middle are derived from that
 * dial, so an error in its geometry shows up in several tests. Each test builds its own values,
 * and nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "screens/speedtest/SpeedGaugeDial.h"

namespace dravik {
namespace {

// A reading with a speed, live or finished. An empty SpeedReading{} is a different thing: it means
// not measured, whereas measured(0) is a measurement of zero.
SpeedReading measured(double bytesPerSecond, bool live = false) { return {bytesPerSecond, live}; }

// The scale spans three decades, so the position is (log10(speed) - 7) / 3, held between 0 and 1,
// and the angle is 150 + 240 * position. For 1e8 that gives 1/3 and 230 degrees.
TEST(SpeedGauge, PositionOnTheLogarithmicScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        SpeedReading reading;
        double position;
        double angle;
    };
    const Case cases[] = {
        {"unmeasured", {}, 0, 150},
        {"10^7", measured(1e7), 0, 150},
        {"10^8", measured(1e8), 1.0 / 3, 230},
        {"10^9", measured(1e9), 2.0 / 3, 310},
        {"10^10", measured(1e10), 1, 390},
        {"faster than the scale", measured(5e12), 1, 390},
        {"slower than the scale", measured(3e6), 0, 150},
        // Figures of a damaged store: clamped, never a number outside the scale.
        {"zero", measured(0), 0, 150},
        {"negative", measured(-4e9), 0, 150},
        {"not a number", measured(nan), 0, 150},
        {"infinite", measured(inf), 1, 390},
        {"huge", measured(1e300), 1, 390},
    };
    for (const Case& c : cases) {
        // Not a number has to end at 0 and infinity at 1. A plain clamp would let not a number
        // through, since every ordering comparison with it is false.
        const double position = gaugePosition(c.reading);
        EXPECT_NEAR(position, c.position, 1e-12) << c.name;
        EXPECT_NEAR(gaugeAngle(position), c.angle, 1e-9) << c.name;
    }
}

TEST(SpeedGauge, DialGeometry) {
    // The outer radius here is 148.02. The stroke is an eighth of it, 18.50, and the arc's middle
    // line lies half a stroke further in, at 138.77.
    const GaugeDial dial(300, 250);
    EXPECT_NEAR(dial.strokeWidth, 18.5024, 1e-3);
    EXPECT_NEAR(dial.centerX, 150, 1e-9);
    EXPECT_NEAR(dial.centerY, 149.0196, 1e-3);
    EXPECT_NEAR(dial.arcRadius, 138.7684, 1e-3);
    // The arc's outer edge touches the top, one point down.
    EXPECT_NEAR(dial.centerY - dial.arcRadius - dial.strokeWidth / 2, 1, 1e-9);
    // The arc ends at 150 degrees, whose sine is 0.5, so its ends lie half a radius below the
    // centre. The caption clears them by half a stroke and 12 points.
    EXPECT_NEAR(dial.captionY(), dial.centerY + dial.arcRadius * 0.5 + dial.strokeWidth / 2 + 12, 1e-9);
    // The tip on the arc's middle line, straight up at the middle of the scale.
    const Point top = dial.pointAt(0.5);
    EXPECT_NEAR(top.x, 150, 1e-9);
    EXPECT_NEAR(top.y, dial.centerY - dial.arcRadius, 1e-9);
    EXPECT_NEAR(dial.tipDiameter(), 0.34 * dial.strokeWidth, 1e-12);

    // A wide, short area is bound by its height; a narrow one (r0 below 4) still draws.
    const GaugeDial narrow(6, 250);
    EXPECT_DOUBLE_EQ(narrow.strokeWidth, 6);
    EXPECT_DOUBLE_EQ(narrow.centerY, 5);
    EXPECT_DOUBLE_EQ(narrow.arcRadius, 1);
    const GaugeDial flat(300, 20);
    EXPECT_DOUBLE_EQ(flat.strokeWidth, 6);
    EXPECT_DOUBLE_EQ(flat.arcRadius, 1);
    const GaugeDial small(100, 80);  // r0 = 36.6…: the stroke floor of 6 holds
    EXPECT_DOUBLE_EQ(small.strokeWidth, 6);
}

TEST(SpeedGauge, LabelsLightUpAsTheNeedlePassesThem) {
    const GaugeDial dial(300, 250);
    // Gives one digit for each label from the slowest to the fastest, so "1100" means that the
    // first two are lit.
    auto reached = [&](double position) {
        std::string lit;
        for (const GaugeScaleLabel& label : gaugeScaleLabels(dial, position)) lit += label.reached ? '1' : '0';
        return lit;
    };
    EXPECT_EQ(reached(0), "0000") << "at 0 none is lit, not even 10 MB";
    EXPECT_EQ(reached(gaugePosition(measured(1e7))), "0000");
    EXPECT_EQ(reached(0.01), "1000");
    // A label lights slightly before the needle reaches it: 0.002 short is too early, 0.0005 short
    // is enough. The slack keeps a label lit when rounding leaves an exact 1e9 just under 2/3.
    EXPECT_EQ(reached(1.0 / 3 - 0.002), "1000");
    EXPECT_EQ(reached(1.0 / 3 - 0.0005), "1100");
    EXPECT_EQ(reached(gaugePosition(measured(1e9))), "1110");
    EXPECT_EQ(reached(1), "1111");

    const auto labels = gaugeScaleLabels(dial, 0);
    EXPECT_EQ(labels[0].text, "10 MB");
    EXPECT_EQ(labels[3].text, "10 GB");
    EXPECT_FALSE(labels[0].tick);
    EXPECT_FALSE(labels[3].tick);
    ASSERT_TRUE(labels[1].tick);
    // The ends sit under the arc's ends at the caption's height.
    EXPECT_NEAR(labels[0].centre.y, dial.captionY(), 1e-9);
    EXPECT_NEAR(labels[0].centre.x, 150 + dial.arcRadius * std::cos(150 * std::numbers::pi / 180), 1e-9);
    // A middle label 28 points inside the stroke's inner edge, its tick from 6 to 11 points inside it.
    const double inner = dial.arcRadius - dial.strokeWidth / 2;
    const auto distance = [&](const Point& p) { return std::hypot(p.x - dial.centerX, p.y - dial.centerY); };
    EXPECT_NEAR(distance(labels[2].centre), inner - 28, 1e-9);
    EXPECT_NEAR(distance((*labels[2].tick)[0]), inner - 6, 1e-9);
    EXPECT_NEAR(distance((*labels[2].tick)[1]), inner - 11, 1e-9);
}

TEST(SpeedGauge, Readout) {
    const GaugeDial large(300, 250);
    const GaugeReadout none = gaugeReadout(large, {});
    EXPECT_EQ(none.value, "\u2014");
    EXPECT_EQ(none.unit, "MB/s");
    EXPECT_FALSE(none.showsUnit);
    EXPECT_EQ(none.valueColor, TXColor::tertiary);
    // 0.4 * 138.77 = 55.5, just under the upper limit of 56, so this dial shows the unclamped
    // rule.
    EXPECT_NEAR(none.size, large.arcRadius * 0.4, 1e-9);
    EXPECT_NEAR(none.valueFont.size, 0.55 * none.size, 1e-9);
    EXPECT_NEAR(none.lineHeight, 1.2 * none.size, 1e-9);

    const GaugeReadout live = gaugeReadout(large, measured(123'456'789, true));
    EXPECT_EQ(live.value, "123");
    EXPECT_EQ(live.unit, "MB/s");
    EXPECT_TRUE(live.showsUnit);
    // The colour tells the three states apart: tertiary without a reading, secondary while the
    // figure is live, and full text colour once it is final.
    EXPECT_EQ(live.valueColor, TXColor::secondary);
    EXPECT_EQ(live.valueFont.weight, FontWeight::medium);
    EXPECT_TRUE(live.valueFont.monospacedDigits);
    EXPECT_EQ(live.lineHeight, none.lineHeight) << "the first line keeps its height";
    EXPECT_EQ(gaugeReadout(large, measured(2.345e9)).valueColor, TXColor::text);
    EXPECT_EQ(gaugeReadout(large, measured(2.345e9)).value, "2.3");

    // The size stays between 28 and 56, however small or large the dial is.
    EXPECT_DOUBLE_EQ(gaugeReadout(GaugeDial(100, 90), {}).size, 28) << "clamped below";
    EXPECT_DOUBLE_EQ(gaugeReadout(GaugeDial(1000, 1000), {}).size, 56) << "clamped above";
    EXPECT_DOUBLE_EQ(gaugeReadout(GaugeDial(100, 90), {}).unitFont.size, 12);
}

TEST(SpeedGauge, PalettesFollowTheAppearance) {
    EXPECT_EQ(GaugePalette::write(Appearance::light), (GaugePalette{{0.53, 0.86, 0.55, 1}, {0.086, 0.682, 0.102, 1}}));
    EXPECT_EQ(GaugePalette::write(Appearance::dark), (GaugePalette{{0.1, 0.42, 0.13, 1}, {0.27, 0.84, 0.31, 1}}));
    EXPECT_EQ(GaugePalette::read(Appearance::light), (GaugePalette{{0.47, 0.75, 0.94, 1}, {0.06, 0.42, 0.68, 1}}));
    EXPECT_EQ(GaugePalette::read(Appearance::dark), (GaugePalette{{0.12, 0.36, 0.54, 1}, {0.44, 0.8, 1.0, 1}}));
    // The direction picks the pair, so a swap of read and write would show here even with both
    // palettes correct.
    EXPECT_EQ(gaugePalette(TransferDirection::read, Appearance::dark), GaugePalette::read(Appearance::dark));
    EXPECT_DOUBLE_EQ(gaugeGlowOpacity(true), 0.45);
    EXPECT_DOUBLE_EQ(gaugeGlowOpacity(false), 0);
}

TEST(SpeedGauge, SpeedTexts) {
    // Units are decimal: 5,432,100 / 1,000,000 = 5.43, shown with one digit after the point.
    EXPECT_EQ(speedText(5'432'100), "5.4 MB/s");
    EXPECT_EQ(readingAccessibilityValue(measured(2'345'000'000)), "2.3 GB/s");
    EXPECT_EQ(readingAccessibilityValue({}), "Not measured yet");
}

}  // namespace
}  // namespace dravik
