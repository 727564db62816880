#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// The goal picker's rules: five preset chips and a sixth place that is the
// "Other" button or the number field. The picker keeps one state of its own,
// whether the person asked for a custom goal ("Other"); goal and text belong
// to the page.
namespace MakeRoomGoalPicker {

inline constexpr std::array<std::int64_t, 5> kPresets{5, 10, 20, 50, 100};

inline constexpr const char* kLabel = "Goal";
inline constexpr const char* kOtherTitle = "Other";
inline constexpr const char* kOtherAccessibilityLabel = "Other goal";
inline constexpr const char* kOtherAccessibilityHint = "Type your own amount in gigabytes";
inline constexpr const char* kCustomTooltip = "Type any goal from 1 to 250 GB";
inline constexpr const char* kFieldAccessibilityLabel = "Custom goal in gigabytes";
inline constexpr const char* kFieldAccessibilityHint =
    "Type a number from 1 to 250, then press Return. Up and down arrows change it by 1 gigabyte.";
inline constexpr const char* kUnit = "GB";

// The number field instead of the "Other" button, with the highlight.
bool customIsActive(bool isEditing, std::string_view input, std::int64_t goal);
// The preset chip that carries the highlight; none while the field does.
std::optional<std::int64_t> selectedChip(bool isEditing, std::string_view input, std::int64_t goal);

std::string chipTitle(std::int64_t preset);                 // "20 GB"
std::string chipAccessibilityLabel(std::int64_t preset);    // "20 gigabytes"

// The editing state after each event that changes it.
inline bool editingAfterChip() { return false; }
inline bool editingAfterOther() { return true; }
inline bool editingAfterEscape() { return false; }
// Focus left with the text equal to the goal: the field gives way; focus
// left with a typed goal, or focus gained: unchanged.
bool editingAfterFocusChange(bool isEditing, bool isFocused, std::string_view input, std::int64_t goal);

// The text kept from a typed or pasted one: its number characters, at most three.
std::string filteredInput(std::string_view text);
// The number field's width in points: max(2, characters) × 9 + 4.
double fieldWidth(std::string_view input);

// What the arrow keys and the assistive adjustments step by.
inline constexpr std::int64_t kStepUp = 1;
inline constexpr std::int64_t kStepDown = -1;

}  // namespace MakeRoomGoalPicker

}  // namespace dravik
