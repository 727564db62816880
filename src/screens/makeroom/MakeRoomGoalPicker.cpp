/*
 * Decides whether a preset chip or the number field carries the goal picker's highlight, and how
 * the field's text is limited and sized. The functions keep no state; the caller passes in editing
 * state, text and goal.
 */
#include "screens/makeroom/MakeRoomGoalPicker.h"

#include <algorithm>

#include "core/TextRules.h"

namespace dravik::MakeRoomGoalPicker {

namespace {
constexpr std::size_t kMaxCharacters = 3;

bool isPreset(std::int64_t goal) { return std::find(kPresets.begin(), kPresets.end(), goal) != kPresets.end(); }
}  // namespace

// The text must match exactly: "020" counts as custom even when the goal is 20.
bool customIsActive(bool isEditing, std::string_view input, std::int64_t goal) {
    return isEditing || input != std::to_string(goal) || !isPreset(goal);
}

std::optional<std::int64_t> selectedChip(bool isEditing, std::string_view input, std::int64_t goal) {
    if (customIsActive(isEditing, input, goal)) return std::nullopt;
    return goal;
}

std::string chipTitle(std::int64_t preset) { return std::to_string(preset) + " GB"; }

std::string chipAccessibilityLabel(std::int64_t preset) { return std::to_string(preset) + " gigabytes"; }

// Ending the editing state brings back a chip only for a preset goal; with 35 the field stays.
bool editingAfterFocusChange(bool isEditing, bool isFocused, std::string_view input, std::int64_t goal) {
    if (!isFocused && input == std::to_string(goal)) return false;
    return isEditing;
}

std::string filteredInput(std::string_view text) { return numberCharacters(text, kMaxCharacters); }

double fieldWidth(std::string_view input) {
    // Up to two characters give 22 points, three give 31.
    const std::size_t characters = std::max<std::size_t>(2, characterCount(input));
    return static_cast<double>(characters) * 9 + 4;
}

}  // namespace dravik::MakeRoomGoalPicker
