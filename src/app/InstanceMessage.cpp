/*
 * Turns the show flag into one line of JSON and back, with malformed input read as nothing.
 */
#include "app/InstanceMessage.h"

#include <nlohmann/json.hpp>

namespace dravik::InstanceMessage {

std::string encode(bool show) {
    return nlohmann::json{{"show", show}}.dump() + "\n";
}

std::optional<bool> parse(std::string_view line) {
    if (line.size() > kMaxLineBytes) return std::nullopt;
    // With exceptions off, bad text yields a discarded value, which the object check turns away.
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto show = value.find("show");
    if (show == value.end() || !show->is_boolean()) return std::nullopt;
    return show->get<bool>();
}

}  // namespace dravik::InstanceMessage
