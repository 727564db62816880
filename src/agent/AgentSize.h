#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// The size text of every agent reply: decimal units ("999 bytes", "1.5 KB",
// "123 MB", up to "PB"), one decimal below 100 of a unit, a full stop as the
// decimal point and no grouping, whatever the locale. Negative sizes count
// as 0.
std::string agentSize(std::int64_t bytes);

}  // namespace dravik
