#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// When a process started, in clock ticks after boot: field 22 of
// /proc/<pid>/stat ("self" for the caller). The fields are counted after
// the last ")", since the command name before it may hold spaces and
// parentheses. Nothing when the process is gone or the file is damaged.
std::optional<std::uint64_t> processStartTicks(const std::string& pid);

// Clock ticks per second (sysconf(_SC_CLK_TCK)); nothing when unknown.
std::optional<std::uint64_t> clockTicksPerSecond();

}  // namespace dravik
