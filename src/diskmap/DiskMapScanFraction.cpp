/*
 * Turns branch states and expected sizes into one figure from 0 to 1, or none when too few sizes
 * are known to weigh by.
 */
#include "diskmap/DiskMapScanFraction.h"

#include <algorithm>

namespace dravik {

std::optional<double> DiskMapScanFraction::weightedFraction(
    const NativeDiskUsageScanner::ScanPlan& plan, const std::map<std::string, DiskMapBranchProgress>& states,
    const std::map<std::string, std::int64_t>& expectedSizes) {
    const std::size_t n = plan.branches.size();
    if (n == 0 || expectedSizes.empty()) return std::nullopt;
    std::size_t known = 0;
    for (const auto& b : plan.branches)
        if (auto it = expectedSizes.find(b.path); it != expectedSizes.end() && it->second > 0) ++known;
    // Of 5 branches, 2 with a positive expected size give 0.4 and no figure, 3 give 0.6 and one.
    if (known == 0 || static_cast<double>(known) / static_cast<double>(n) < 0.5) return std::nullopt;

    // Doubles: the weights of a damaged file may sum beyond 64 bits.
    double total = 0;
    double done = 0;
    // Branches expected at 192 MiB and 10 MiB weigh 192 and 64. With the first finished and 16 MiB
    // found in the second, the result is 208 / 256 = 0.8125.
    for (const auto& b : plan.branches) {
        const auto expected = expectedSizes.find(b.path);
        const double weight = static_cast<double>(
            std::max(expected == expectedSizes.end() ? kMinimumBranchWeight : expected->second, kMinimumBranchWeight));
        total += weight;
        const auto state = states.find(b.path);
        if (state == states.end()) continue;
        if (state->second.attemptFinished)
            done += weight;
        else
            done += std::min(0.95 * weight, static_cast<double>(std::max<std::int64_t>(state->second.node.size, 0)));
    }
    if (!(total > 0)) return std::nullopt;
    return std::min(done / total, 1.0);
}

}  // namespace dravik
