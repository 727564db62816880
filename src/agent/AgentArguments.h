#pragma once

// The readers that take one argument out of a tool call's arguments object.
// An argument is absent when its key is missing or holds null; anything
// else of the wrong kind throws AgentToolError naming the argument.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json/JsonFwd.h"

namespace dravik::AgentArguments {

// A string; the empty string counts as absent. Returned untrimmed.
std::optional<std::string> optionalString(const std::string& name, const Json& arguments);
// A JSON number with a whole value (5.0 counts as 5) within [lower, upper].
std::optional<int> optionalInteger(const std::string& name, const Json& arguments, int lower, int upper);
// An array of strings, of at most `max` elements when one is given.
std::optional<std::vector<std::string>> optionalStringArray(const std::string& name, const Json& arguments,
                                                            std::optional<std::size_t> max);
// A finite JSON number, not below 0.
std::optional<double> optionalNumber(const std::string& name, const Json& arguments);
std::optional<bool> optionalBool(const std::string& name, const Json& arguments);
// A string with something besides blanks in it; returned untrimmed.
std::string requiredString(const std::string& name, const Json& arguments);

}  // namespace dravik::AgentArguments
