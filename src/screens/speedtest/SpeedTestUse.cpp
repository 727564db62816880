/*
 * Judges a speed-test result against a fixed table of everyday uses and presents the judgement as
 * a sentence and as a ladder. keepsUp() decides for one use, and both summary() and
 * presentSpeedUseLadder() run it over the uses in ladder order. The table, the enum and
 * kSpeedTestUses must stay in the same order, because an enum value doubles as an index.
 */
#include "screens/speedtest/SpeedTestUse.h"

#include <algorithm>
#include <cmath>

#include "core/SpeedParts.h"

namespace dravik {

namespace {

constexpr double kStepDelay = 0.07;  // seconds between the changes of two neighbouring steps

constexpr SpeedTestUseBadge symbolBadge(std::string_view symbol, double size) {
    return {SpeedTestUseBadge::Kind::symbol, symbol, FontSpec{size, FontWeight::semibold}};
}

constexpr SpeedTestUseBadge textBadge(std::string_view text) {
    return {SpeedTestUseBadge::Kind::text, text, FontSpec{13, FontWeight::bold}};
}

// One row per use, in enum order: facts() indexes by the enum value without a bounds check, so a
// use added in the middle needs its row at the same place.
constexpr std::array<SpeedTestUseFacts, kSpeedTestUses.size()> kFacts{{
    {"Backups", "backups", symbolBadge("clock.arrow.circlepath", 15), 30'000'000},
    {"Photo library", "a photo library", symbolBadge("photo", 14), 80'000'000},
    {"Running apps", "running apps", symbolBadge("square.grid.2x2", 14), 200'000'000},
    {"4K editing", "4K editing", textBadge("4K"), 300'000'000},
    {"8K editing", "8K editing", textBadge("8K"), 1'000'000'000},
}};

std::size_t indexOf(SpeedTestUse use) { return static_cast<std::size_t>(use); }

}  // namespace

const SpeedTestUseFacts& facts(SpeedTestUse use) { return kFacts[indexOf(use)]; }

bool keepsUp(const SpeedTestResult& result, SpeedTestUse use) {
    // A figure that is not a number (a damaged store) keeps up with nothing;
    // std::min would pass one through or not, depending on its side.
    if (std::isnan(result.sequentialWrite) || std::isnan(result.sequentialRead)) return false;
    // A write of 350 MB/s with a read of 250 MB/s counts as 250, which reaches the 200 of running
    // apps and misses the 300 of 4K editing.
    if (std::min(result.sequentialWrite, result.sequentialRead) < facts(use).threshold) return false;
    return use != SpeedTestUse::apps || result.randomRead >= kAppsRandomRead;
}

// Running apps also depend on random reads, so a missed use can lie below a kept one: at 400 MB/s
// both ways with random reads of 10 MB/s, the sentence names 4K editing as kept and running apps
// as missed.
std::string summary(const SpeedTestResult& result) {
    std::optional<SpeedTestUse> lastKept;
    std::optional<SpeedTestUse> firstMiss;
    for (SpeedTestUse use : kSpeedTestUses) {
        if (keepsUp(result, use))
            lastKept = use;
        else if (!firstMiss)
            firstMiss = use;
    }
    if (!firstMiss) return "Keeps up with everything, even 8K editing.";
    const std::string miss(facts(*firstMiss).phrase);
    if (!lastKept) return "Too slow even for " + miss + ".";
    return "Keeps up with " + std::string(facts(*lastKept).phrase) + ". Too slow for " + miss + ".";
}

std::string speedLabel(double bytesPerSecond) {
    const double megabytes = bytesPerSecond / 1'000'000;
    // 1,000,000,000 gives 1,000 megabytes and so the GB/s form; 300,000,000 stays at 300 MB/s.
    if (megabytes >= 1'000) return localizedDecimal(megabytes / 1'000, 0, 1) + " GB/s";
    return localizedDecimal(megabytes, 0, 0) + " MB/s";
}

SpeedUseLadderPresentation presentSpeedUseLadder(const std::optional<SpeedTestResult>& result) {
    // All uses are judged before any step is built, because a right link needs the result of the
    // next step.
    std::array<bool, kSpeedTestUses.size()> met{};
    std::optional<SpeedTestUse> top;
    for (SpeedTestUse use : kSpeedTestUses) {
        met[indexOf(use)] = result && keepsUp(*result, use);
        if (met[indexOf(use)]) top = use;
    }
    const auto linkTint = [](bool lit) {
        return lit ? SpeedTestTint{TXColor::accent, 0.6} : SpeedTestTint{TXColor::text, 0.1};
    };

    SpeedUseLadderPresentation p;
    p.heading = "Keeps up with";
    p.top = top;
    const std::size_t last = kSpeedTestUses.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        const SpeedTestUse use = kSpeedTestUses[i];
        const SpeedTestUseFacts& f = facts(use);
        SpeedUseLadderStep& s = p.steps[i];
        s.use = use;
        s.title = f.title;
        s.thresholdLabel = speedLabel(f.threshold);
        s.badge = f.badge;
        s.met = met[i];
        // An empty top equals no use, so an untested or wholly failed ladder has no top step.
        s.isTop = top == use;
        s.showsLeftLink = i > 0;
        s.showsRightLink = i < last;
        s.leftLink = linkTint(i > 0 && met[i] && met[i - 1]);
        s.rightLink = linkTint(i < last && met[i] && met[i + 1]);
        if (s.isTop) {
            s.badgeFill = {TXColor::accentFill, 1};
            s.badgeContent = {TXColor::onAccent, 1};
        } else if (s.met) {
            s.badgeFill = {TXColor::text, 0.08};
            s.badgeContent = {TXColor::accent, 1};
        } else {
            s.badgeFill = {TXColor::text, 0.04};
            s.badgeContent = {TXColor::tertiary, 1};
        }
        s.titleColor = {s.met ? TXColor::text : result ? TXColor::tertiary : TXColor::secondary, 1};
        s.accessibilityLabel = f.title;
        s.accessibilityValue = !result ? "Not tested yet" : s.met ? "Keeps up" : "Too slow";
        // The delays run 0, 0.07, 0.14, 0.21 and 0.28 seconds.
        s.animationDelay = kStepDelay * static_cast<double>(i);
    }
    return p;
}

}  // namespace dravik
