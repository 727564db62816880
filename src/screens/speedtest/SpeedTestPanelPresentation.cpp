/*
 * Turns the panel's state (ready, testing or tested) into its texts, button, two large gauges and
 * two small-file figures. One reading and one active flag are first worked out per test step; the
 * state then picks title, detail and button, and the gauges are built from the stored readings.
 * The helpers share no state beyond the presentation being filled.
 */
#include "screens/speedtest/SpeedTestPanelPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/TextRules.h"
#include "screens/speedtest/SpeedTestUse.h"

namespace dravik {

namespace {

// The enumerator's value serves as an array index here and as the count of finished steps in the
// ring's progress, so the values must run from 0 in the order of the test.
constexpr std::size_t stepIndex(SpeedTestStep step) { return static_cast<std::size_t>(step); }

double figure(const SpeedTestResult& result, SpeedTestStep step) {
    switch (step) {
        case SpeedTestStep::sequentialWrite: return result.sequentialWrite;
        case SpeedTestStep::sequentialRead: return result.sequentialRead;
        case SpeedTestStep::randomRead: return result.randomRead;
        case SpeedTestStep::randomWrite: return result.randomWrite;
    }
    return 0;
}

// While testing, a finished figure wins over the running one. A step that has not begun, or has
// begun but reports no speed yet, gives an empty reading, so its figure shows a dash instead of 0.
// A tested state takes its figures from the stored result, and a ready state has none.
SpeedReading readingOf(const SpeedTestPanelState& state, SpeedTestStep step) {
    if (const auto* testing = std::get_if<SpeedTestPanelState::Testing>(&state.value)) {
        const SpeedTestProgress& p = testing->progress;
        if (const auto measured = p.measured.find(step); measured != p.measured.end()) return {measured->second, false};
        if (p.step == step && p.bytesPerSecond > 0) return {p.bytesPerSecond, true};
        return {};
    }
    if (const auto* tested = std::get_if<SpeedTestPanelState::Tested>(&state.value))
        return {figure(tested->result, step), false};
    return {};
}

// A step stops being active once its figure is in `measured`, even if the progress still names it
// as the current step. This matches readingOf, which stops calling the figure live at that moment.
bool activeOf(const SpeedTestPanelState& state, SpeedTestStep step) {
    const auto* testing = std::get_if<SpeedTestPanelState::Testing>(&state.value);
    return testing && testing->progress.step == step && !testing->progress.measured.contains(step);
}

void describeTesting(SpeedTestPanelPresentation& p, SpeedTestStep step) {
    static constexpr const char* kLarge = "Large blocks, like copying a video";
    static constexpr const char* kSmall = "4 KB at a time, like opening apps";
    switch (step) {
        case SpeedTestStep::sequentialWrite: p.title = "Writing\u2026", p.detail = kLarge; break;
        case SpeedTestStep::sequentialRead: p.title = "Reading\u2026", p.detail = kLarge; break;
        case SpeedTestStep::randomRead: p.title = "Reading small files\u2026", p.detail = kSmall; break;
        case SpeedTestStep::randomWrite: p.title = "Writing small files\u2026", p.detail = kSmall; break;
    }
}

// A blocker disables and dims the button and takes over its tooltip, while symbol and text stay
// those of the mode. `progress` is stored in each mode, but the ring that shows it belongs to
// stop.
SpeedTestButtonPresentation button(SpeedTestButtonPresentation::Mode mode, double progress,
                                   const std::optional<std::string>& blocker) {
    SpeedTestButtonPresentation b;
    b.mode = mode;
    b.progress = progress;
    switch (mode) {
        case SpeedTestButtonPresentation::Mode::start:
            b.symbol = "play.fill", b.text = "Start", b.accessibilityLabel = "Start test";
            break;
        case SpeedTestButtonPresentation::Mode::stop:
            b.symbol = "stop.fill", b.text = "Stop", b.accessibilityLabel = "Stop";
            break;
        case SpeedTestButtonPresentation::Mode::again:
            b.symbol = "arrow.clockwise", b.text = "Test again", b.accessibilityLabel = "Test again";
            break;
    }
    b.isFilled = mode == SpeedTestButtonPresentation::Mode::start;
    b.hasBorder = mode == SpeedTestButtonPresentation::Mode::again;
    b.showsRing = mode == SpeedTestButtonPresentation::Mode::stop;
    // Depends on `isFilled` from above, as the tooltip below depends on `text`.
    b.contentColor = b.isFilled ? TXColor::onAccent : TXColor::text;
    b.tooltip = blocker ? *blocker : b.text;
    b.enabled = !blocker;
    b.opacity = blocker ? 0.45 : 1;
    return b;
}

SpeedGaugePresentation gauge(std::string title, std::string symbol, TransferDirection direction,
                             const SpeedReading& reading, bool isActive) {
    SpeedGaugePresentation g;
    // The caption must be made before the title is moved away on the next line.
    g.caption = uppercased(title);
    g.title = std::move(title);
    g.symbol = std::move(symbol);
    g.direction = direction;
    g.reading = reading;
    g.isActive = isActive;
    g.showsArc = reading.bytesPerSecond.has_value();
    g.accessibilityValue = readingAccessibilityValue(reading);
    return g;
}

SmallFileValuePresentation smallFile(std::string label, TransferDirection direction, const SpeedReading& reading) {
    SmallFileValuePresentation v;
    v.label = std::move(label);
    v.direction = direction;
    v.reading = reading;
    v.value = reading.bytesPerSecond ? speedText(*reading.bytesPerSecond) : "\u2014";
    v.valueColor = reading.isLive ? TXColor::secondary : TXColor::text;
    // Reads `v.label`, since the `label` parameter has been moved from.
    v.accessibilityLabel = "Small file " + lowercased(v.label);
    v.accessibilityValue = readingAccessibilityValue(reading);
    return v;
}

}  // namespace

// The slower of the two large-block speeds decides, so 250 MB/s writing and 500 MB/s reading is
// "Hard drive speed". Each limit belongs to the faster class: exactly 300 is already "SSD speed".
// NaN is handled first because it fails every comparison and could otherwise fall through to "Fast
// SSD speed".
std::string speedClass(const SpeedTestResult& result) {
    if (std::isnan(result.sequentialWrite) || std::isnan(result.sequentialRead)) return "Slower than a hard drive";
    const double megabytes = std::min(result.sequentialWrite, result.sequentialRead) / 1'000'000;
    if (megabytes < 80) return "Slower than a hard drive";
    if (megabytes < 300) return "Hard drive speed";
    if (megabytes < 1500) return "SSD speed";
    return "Fast SSD speed";
}

SpeedTestPanelPresentation presentSpeedTestPanel(const SpeedTestPanelState& state) {
    using Mode = SpeedTestButtonPresentation::Mode;
    SpeedTestPanelPresentation p;
    // Must run before the gauges and small-file figures are built below, which read these two
    // arrays.
    for (SpeedTestStep step : kSpeedTestSteps) {
        p.readings[stepIndex(step)] = readingOf(state, step);
        p.isActive[stepIndex(step)] = activeOf(state, step);
    }

    if (const auto* ready = std::get_if<SpeedTestPanelState::Ready>(&state.value)) {
        p.title = "Ready to test";
        if (ready->blocker) {
            p.detail = *ready->blocker;
            p.detailIsBlocker = true;
            p.detailSymbol = "exclamationmark.circle";
            p.detailColor = TXColor::review;
        } else {
            p.detail = "Writes a temporary file of up to 1 GB, reads it back and deletes it. About 20 seconds.";
        }
        // A blocker in the ready state shows twice, as the panel's detail and as the button's
        // tooltip.
        p.button = button(Mode::start, 0, ready->blocker);
    } else if (const auto* testing = std::get_if<SpeedTestPanelState::Testing>(&state.value)) {
        describeTesting(p, testing->progress.step);
        const double reported = testing->progress.fraction;
        // Clamp would let NaN through to the ring, so it counts as 0.
        const double fraction = std::isnan(reported) ? 0 : std::clamp(reported, 0.0, 1.0);
        // Each step is a quarter of the ring: halfway through the step with index 2, it stands at
        // (2 + 0.5) × 0.25 = 0.625.
        const double overall = (static_cast<double>(stepIndex(testing->progress.step)) + fraction) * 0.25;
        p.button = button(Mode::stop, overall, std::nullopt);
    } else {
        const auto& tested = std::get<SpeedTestPanelState::Tested>(state.value);
        // The blocker shows on the button only.
        p.title = speedClass(tested.result);
        p.detail = summary(tested.result);
        p.button = button(Mode::again, 0, tested.blocker);
    }

    const auto at = [&p](SpeedTestStep step) { return p.readings[stepIndex(step)]; };
    const auto active = [&p](SpeedTestStep step) { return p.isActive[stepIndex(step)]; };
    p.writeGauge = gauge("Write", "arrow.up.circle.fill", TransferDirection::write, at(SpeedTestStep::sequentialWrite),
                         active(SpeedTestStep::sequentialWrite));
    p.readGauge = gauge("Read", "arrow.down.circle.fill", TransferDirection::read, at(SpeedTestStep::sequentialRead),
                        active(SpeedTestStep::sequentialRead));
    p.smallFilesTitle = "Small files";
    p.smallFilesDetail = "4 KB at a time, like opening apps";
    // The small-file figures take no active flag; a running one differs by the secondary colour of
    // its live reading.
    p.smallFileWrite = smallFile("Write", TransferDirection::write, at(SpeedTestStep::randomWrite));
    p.smallFileRead = smallFile("Read", TransferDirection::read, at(SpeedTestStep::randomRead));
    return p;
}

}  // namespace dravik
