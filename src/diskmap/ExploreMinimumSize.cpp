#include "diskmap/ExploreMinimumSize.h"

namespace dravik {

std::string_view rawValue(ExploreMinimumSize size) {
    switch (size) {
        case ExploreMinimumSize::fiveHundredMB: return "500 MB+";
        case ExploreMinimumSize::oneGB: return "1 GB+";
        case ExploreMinimumSize::fiveGB: return "5 GB+";
    }
    return "500 MB+";
}

std::optional<ExploreMinimumSize> exploreMinimumSize(std::string_view raw) {
    for (ExploreMinimumSize size : kExploreMinimumSizes)
        if (rawValue(size) == raw) return size;
    return std::nullopt;
}

std::int64_t bytes(ExploreMinimumSize size) {
    switch (size) {
        case ExploreMinimumSize::fiveHundredMB: return 500'000'000;
        case ExploreMinimumSize::oneGB: return 1'000'000'000;
        case ExploreMinimumSize::fiveGB: return 5'000'000'000;
    }
    return 500'000'000;
}

}  // namespace dravik
