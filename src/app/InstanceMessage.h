#pragma once

// What a later start of the application tells the running one, one JSON
// line on the instance socket: {"show":true} from a plain start (the main
// window comes forward), {"show":false} from a background start.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravik::InstanceMessage {

// Lines longer than this are dropped with their connection.
inline constexpr std::size_t kMaxLineBytes = 4096;

std::string encode(bool show);  // with its newline
// The "show" of a line (without its newline); nothing for anything but a
// JSON object whose "show" is a boolean.
std::optional<bool> parse(std::string_view line);

}  // namespace dravik::InstanceMessage
