#pragma once

#include <array>
#include <string_view>

#include "core/json/EnumTraits.h"

namespace dravik {

// Declaration order is the canonical category order.
enum class ScanCategory { caches, logs, installers, trash, leftovers, largeFiles, developer };

inline constexpr std::array<ScanCategory, 7> kAllScanCategories{
    ScanCategory::caches,    ScanCategory::logs,       ScanCategory::installers, ScanCategory::trash,
    ScanCategory::leftovers, ScanCategory::largeFiles, ScanCategory::developer};

// The title shown for the category everywhere ("Application caches", ...).
std::string_view displayTitle(ScanCategory category);
// The symbol that stands for the category in rows, sheets and the inspector.
std::string_view displaySymbol(ScanCategory category);

namespace json {
template <>
struct EnumTraits<ScanCategory> {
    static constexpr std::array cases{
        std::pair{ScanCategory::caches, std::string_view("caches")},
        std::pair{ScanCategory::logs, std::string_view("logs")},
        std::pair{ScanCategory::installers, std::string_view("installers")},
        std::pair{ScanCategory::trash, std::string_view("trash")},
        std::pair{ScanCategory::leftovers, std::string_view("leftovers")},
        std::pair{ScanCategory::largeFiles, std::string_view("largeFiles")},
        std::pair{ScanCategory::developer, std::string_view("developer")},
    };
};
}  // namespace json

}  // namespace dravik
