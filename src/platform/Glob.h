#pragma once

// Pattern expansion for the agent's path measuring: braces, tilde and the
// shell's wildcards, bounded so that no pattern can hold the caller or its
// memory for long. Runs on the calling thread; shares nothing between calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Date.h"

namespace dravik::Glob {

struct Limits {
    std::size_t matchCap = 2000;          // matches taken, at most
    std::uint64_t entryBudget = 1'000'000;  // folder entries read plus brace alternatives tried
    Date deadline = Date::distantFuture();
};

enum class Stop { finished, matchCap, entryBudget, deadline };

struct Result {
    std::vector<std::string> matches;  // in the order found, at most matchCap
    Stop stop = Stop::finished;
};

// Expands `pattern`: "{a,b}" groups are expanded by us, one alternative at a
// time, left to right (never all of them in memory at once), and each
// alternative goes through glob(3) with tilde expansion and no sorting.
// Folders that cannot be read are passed over. Expansion ends once the cap,
// the budget or the deadline is reached (the clock is read every 4,096
// entries and at every alternative).
Result expand(std::string_view pattern, const Limits& limits, const Clock& clock = Clock::system());

}  // namespace dravik::Glob
