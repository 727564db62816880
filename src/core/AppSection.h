/*
 * Names the pages and ties each to one stored text. id() returns that text, while displayTitle()
 * may return another for the screen, so a title can change without touching saved settings.
 */
#pragma once

#include <string_view>

#include "core/json/EnumTraits.h"

namespace dravik {

// The pages of the main window. The raw value is the stored text and the id.
enum class AppSection {
    // A new page also needs its pair in the EnumTraits table below.
    overview, clean, explore, speedTest, partitioning, driveHealth,
    containers, compress, makeRoom, maintain, history, settings
};

std::string_view displayTitle(AppSection section);
inline std::string_view id(AppSection section);

namespace json {
// Changing a text here makes a saved lastSection with the old text read as overview.
template <>
struct EnumTraits<AppSection> {
    static constexpr std::array cases{
        std::pair{AppSection::overview, std::string_view("Overview")},
        std::pair{AppSection::clean, std::string_view("Clean")},
        std::pair{AppSection::explore, std::string_view("Explore")},
        std::pair{AppSection::speedTest, std::string_view("Speed Test")},
        std::pair{AppSection::partitioning, std::string_view("Partitioning")},
        std::pair{AppSection::driveHealth, std::string_view("Drive Health")},
        std::pair{AppSection::containers, std::string_view("Containers & VMs")},
        std::pair{AppSection::compress, std::string_view("Compress")},
        std::pair{AppSection::makeRoom, std::string_view("Make Room")},
        std::pair{AppSection::maintain, std::string_view("Maintain")},
        std::pair{AppSection::history, std::string_view("History")},
        std::pair{AppSection::settings, std::string_view("Settings")},
    };
};
}  // namespace json

// Defined below the specialization, which has to be declared before its first use.
inline std::string_view id(AppSection section) { return json::rawValue(section); }

}  // namespace dravik
