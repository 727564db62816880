#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "core/ScanCategory.h"
#include "core/json/EnumTraits.h"

namespace dravik {

// The five groups of the Clean page, each a fixed set of scan categories:
// what the space is for, not where it lies. The sets are disjoint and
// cover every category, so each candidate belongs to exactly one intent.
// The raw value is also the group's title.
enum class ReviewIntent { freeSpace, developer, leftovers, installers, forgotten };

inline constexpr std::array<ReviewIntent, 5> kAllReviewIntents{
    ReviewIntent::freeSpace, ReviewIntent::developer, ReviewIntent::leftovers, ReviewIntent::installers,
    ReviewIntent::forgotten};

namespace json {
template <>
struct EnumTraits<ReviewIntent> {
    static constexpr std::array cases{
        std::pair{ReviewIntent::freeSpace, std::string_view("App caches & logs")},
        std::pair{ReviewIntent::developer, std::string_view("Developer build files")},
        std::pair{ReviewIntent::leftovers, std::string_view("Leftovers from deleted apps")},
        std::pair{ReviewIntent::installers, std::string_view("Old installers")},
        std::pair{ReviewIntent::forgotten, std::string_view("Large files & Trash")},
    };
};
}  // namespace json

namespace ReviewIntents {
constexpr std::string_view title(ReviewIntent intent) { return rawValue(intent); }
// Exactly the five titles; nothing for any other text.
std::optional<ReviewIntent> fromRaw(std::string_view raw);
std::span<const ScanCategory> categories(ReviewIntent intent);
ReviewIntent of(ScanCategory category);
// The group header's system symbol and tooltip.
std::string_view symbol(ReviewIntent intent);
std::string_view tooltip(ReviewIntent intent);
}  // namespace ReviewIntents

}  // namespace dravik
