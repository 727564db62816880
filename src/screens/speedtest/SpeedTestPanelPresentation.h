#pragma once

// What the speed panel of the Speed Test page shows for one of its three
// situations: ready to test, a test running, a finished test. The panel
// owns no state; everything here is a pure function of the state.

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "design/TXColor.h"
#include "screens/speedtest/SpeedGaugeDial.h"
#include "health/SpeedTestProgress.h"
#include "health/SpeedTestResult.h"
#include "screens/speedtest/SpeedTestTint.h"

namespace dravik {

// A blocker is a sentence that explains why a test cannot start now.
struct SpeedTestPanelState {
    struct Ready {
        std::optional<std::string> blocker;
        bool operator==(const Ready&) const = default;
    };
    struct Testing {
        SpeedTestProgress progress;
        bool operator==(const Testing&) const = default;
    };
    struct Tested {
        SpeedTestResult result;
        std::optional<std::string> blocker;
        bool operator==(const Tested&) const = default;
    };

    static SpeedTestPanelState ready(std::optional<std::string> blocker = std::nullopt) {
        return {Ready{std::move(blocker)}};
    }
    static SpeedTestPanelState testing(SpeedTestProgress progress) { return {Testing{std::move(progress)}}; }
    static SpeedTestPanelState tested(SpeedTestResult result, std::optional<std::string> blocker = std::nullopt) {
        return {Tested{result, std::move(blocker)}};
    }

    // Equal when the same case with equal payloads.
    std::variant<Ready, Testing, Tested> value;
    bool operator==(const SpeedTestPanelState&) const = default;
};

// The finished test's class, by the slower of its sequential figures.
std::string speedClass(const SpeedTestResult& result);

// The round button between the gauges.
struct SpeedTestButtonPresentation {
    enum class Mode { stop, start, again };
    Mode mode = Mode::start;
    double progress = 0;  // of the whole test, 0 to 1; drawn as a ring in `stop` mode
    std::string symbol;
    std::string text;
    std::string tooltip;  // the blocker when there is one
    std::string accessibilityLabel;
    bool enabled = true;
    double opacity = 1;
    // The look: the accent circle with a shadow (start), or a quiet circle
    // with a thin border (again) or with the progress ring (stop).
    bool isFilled = false;
    bool hasBorder = false;
    bool showsRing = false;
    TXColor contentColor = TXColor::text;
    bool operator==(const SpeedTestButtonPresentation&) const = default;
};

// One dial gauge.
struct SpeedGaugePresentation {
    std::string title;    // "Write" or "Read": the accessibility label; upper-cased in the caption
    std::string caption;  // the title upper-cased
    std::string symbol;
    TransferDirection direction = TransferDirection::write;
    SpeedReading reading;
    bool isActive = false;  // its step is being measured: the glow is on
    bool showsArc = false;  // the lit arc and the needle tip: only for a measured reading
    std::string accessibilityValue;
    bool operator==(const SpeedGaugePresentation&) const = default;
};

// One small-file (random 4 KB) figure.
struct SmallFileValuePresentation {
    std::string label;  // "Write" or "Read"
    TransferDirection direction = TransferDirection::write;
    SpeedReading reading;
    std::string value;  // the speed text, or "—"
    TXColor valueColor = TXColor::text;
    std::string accessibilityLabel;  // "Small file write"
    std::string accessibilityValue;
    bool operator==(const SmallFileValuePresentation&) const = default;
};

struct SpeedTestPanelPresentation {
    std::string title;
    std::string detail;
    // The detail is the blocker: drawn in the review colour after the
    // "exclamationmark.circle" symbol.
    bool detailIsBlocker = false;
    std::optional<std::string> detailSymbol;
    TXColor detailColor = TXColor::secondary;
    // Per step, in step order.
    std::array<SpeedReading, 4> readings;
    std::array<bool, 4> isActive{};
    SpeedGaugePresentation writeGauge;
    SpeedGaugePresentation readGauge;
    SpeedTestButtonPresentation button;
    std::string smallFilesTitle;
    std::string smallFilesDetail;
    SmallFileValuePresentation smallFileWrite;
    SmallFileValuePresentation smallFileRead;
    bool operator==(const SpeedTestPanelPresentation&) const = default;
};

SpeedTestPanelPresentation presentSpeedTestPanel(const SpeedTestPanelState& state);

}  // namespace dravik
