#pragma once

// The five everyday uses a speed-test result is judged against, from the
// least to the most demanding, and the ladder card that shows which of them
// a result keeps up with. Pure functions; the ladder is drawn on the main
// thread, the rest may run anywhere.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "design/TXType.h"
#include "health/SpeedTestResult.h"
#include "screens/speedtest/SpeedTestTint.h"

namespace dravik {

enum class SpeedTestUse { backups, photos, apps, video4K, video8K };

// Every use, in ladder order.
inline constexpr std::array kSpeedTestUses{SpeedTestUse::backups, SpeedTestUse::photos, SpeedTestUse::apps,
                                           SpeedTestUse::video4K, SpeedTestUse::video8K};

// What a use's round badge shows: a system symbol or a short text, in its font.
struct SpeedTestUseBadge {
    enum class Kind { symbol, text };
    Kind kind = Kind::symbol;
    std::string_view content;
    FontSpec font;
    bool operator==(const SpeedTestUseBadge&) const = default;
};

// The fixed facts of one use.
struct SpeedTestUseFacts {
    std::string_view title;   // on the ladder
    std::string_view phrase;  // inside the verdict sentence
    SpeedTestUseBadge badge;
    double threshold = 0;  // bytes per second the slower sequential figure must reach
};

const SpeedTestUseFacts& facts(SpeedTestUse use);

// The random-read figure running apps also need, in bytes per second.
inline constexpr double kAppsRandomRead = 15'000'000;

// Whether `result` keeps up with `use`: its slower sequential figure reaches
// the threshold (running apps also need the random-read figure). Every
// comparison is greater-or-equal; a figure that is not a number keeps up
// with nothing.
bool keepsUp(const SpeedTestResult& result, SpeedTestUse use);

// The one-sentence verdict of a result: the highest use kept up with (on
// the way up the ladder) and the first one missed.
std::string summary(const SpeedTestResult& result);

// A threshold as its label: "30 MB/s" below 1,000 MB/s, otherwise GB/s with
// at most one decimal ("1 GB/s"), in the current locale's digits.
std::string speedLabel(double bytesPerSecond);

// One step of the ladder.
struct SpeedUseLadderStep {
    SpeedTestUse use = SpeedTestUse::backups;
    std::string title;
    std::string thresholdLabel;
    SpeedTestUseBadge badge;
    bool met = false;
    bool isTop = false;  // the highest use kept up with: its badge is filled
    // The connectors to the neighbours: the first step's left one and the
    // last step's right one keep their room but are not drawn. A link is lit
    // when the steps on both of its sides are kept up with.
    bool showsLeftLink = true;
    bool showsRightLink = true;
    SpeedTestTint leftLink;
    SpeedTestTint rightLink;
    SpeedTestTint badgeFill;
    SpeedTestTint badgeContent;
    SpeedTestTint titleColor;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    // When a change of the step starts, so a new result lights the ladder from left to right.
    double animationDelay = 0;
    bool operator==(const SpeedUseLadderStep&) const = default;
};

struct SpeedUseLadderPresentation {
    std::string heading;
    std::array<SpeedUseLadderStep, kSpeedTestUses.size()> steps;
    std::optional<SpeedTestUse> top;
    bool operator==(const SpeedUseLadderPresentation&) const = default;
};

// The ladder for a volume's stored result; none: never tested.
SpeedUseLadderPresentation presentSpeedUseLadder(const std::optional<SpeedTestResult>& result);

}  // namespace dravik
