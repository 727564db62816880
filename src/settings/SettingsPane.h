#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The panes of the Settings page.
enum class SettingsPane { general, scanning, agents, localData };

namespace json {
template <>
struct EnumTraits<SettingsPane> {
    static constexpr std::array cases{
        std::pair{SettingsPane::general, std::string_view("General")},
        std::pair{SettingsPane::scanning, std::string_view("Scanning")},
        std::pair{SettingsPane::agents, std::string_view("Agents")},
        std::pair{SettingsPane::localData, std::string_view("Local data")},
    };
};
}  // namespace json

// Exactly one of the four raw values, else nothing.
inline std::optional<SettingsPane> settingsPane(std::string_view raw) { return json::enumFromRaw<SettingsPane>(raw); }

}  // namespace dravik
