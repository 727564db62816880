/*
 * Reads single named values out of a tool call's JSON arguments and checks their type and range.
 * Each reader looks its value up through present, so a missing name, a null and arguments that
 * aren't an object all count as not given. The optional readers then return nullopt, while
 * requiredString throws. A value of the wrong kind throws an AgentToolError that names the
 * argument.
 */
#include "agent/AgentArguments.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "agent/AgentToolError.h"
#include "core/TextRules.h"

namespace dravik::AgentArguments {
namespace {

// The pointer leads into arguments, so it is good only while that object lives unchanged.
const Json* present(const std::string& name, const Json& arguments) {
    if (!arguments.is_object()) return nullptr;
    const auto it = arguments.find(name);
    if (it == arguments.end() || it->is_null()) return nullptr;
    return &*it;
}

// Takes 5 and 5.0 but not 5.5 or "5". The JSON library counts unsigned numbers as integers too, so
// the first test leaves them out and they get their own comparison.
bool wholeInRange(const Json& value, int lower, int upper) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        return v >= lower && v <= upper;
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // A negative lower bound would turn into a huge number when cast to unsigned. An unsigned
        // value is already at least 0, so with a lower bound of 0 or less only the upper one needs
        // checking.
        return lower <= 0 ? v <= static_cast<std::uint64_t>(upper)
                          : v >= static_cast<std::uint64_t>(lower) && v <= static_cast<std::uint64_t>(upper);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // Compared as doubles first, so no out-of-range value is ever converted.
        return std::isfinite(v) && v == std::floor(v) && v >= lower && v <= upper;
    }
    return false;
}

}  // namespace

std::optional<std::string> optionalString(const std::string& name, const Json& arguments) {
    const Json* value = present(name, arguments);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw AgentToolError(name + " must be a string.");
    auto text = value->get<std::string>();
    // An empty string counts as not given, but one of blanks alone is returned as it is.
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<int> optionalInteger(const std::string& name, const Json& arguments, int lower, int upper) {
    const Json* value = present(name, arguments);
    if (!value) return std::nullopt;
    if (!wholeInRange(*value, lower, upper))
        throw AgentToolError(name + " must be a whole number from " + std::to_string(lower) + " to " +
                             std::to_string(upper) + ".");
    // Both conversions rely on the range check above: the value is whole and lies between two
    // ints, so 5.0 becomes 5 with nothing lost.
    return value->is_number_float() ? static_cast<int>(value->get<double>()) : value->get<int>();
}

// An empty array gives an empty list, not nullopt, so callers can tell it from a missing one. One
// element that isn't a string rejects the whole array, and duplicates are kept and count towards
// max.
std::optional<std::vector<std::string>> optionalStringArray(const std::string& name, const Json& arguments,
                                                            std::optional<std::size_t> max) {
    const Json* value = present(name, arguments);
    if (!value) return std::nullopt;
    if (!value->is_array()) throw AgentToolError(name + " must be an array of strings.");
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string()) throw AgentToolError(name + " must be an array of strings.");
        strings.push_back(element.get<std::string>());
    }
    if (max && strings.size() > *max)
        throw AgentToolError(name + " takes at most " + std::to_string(*max) + " items; " +
                             std::to_string(strings.size()) + " were given.");
    return strings;
}

std::optional<double> optionalNumber(const std::string& name, const Json& arguments) {
    const Json* value = present(name, arguments);
    if (!value) return std::nullopt;
    if (!value->is_number()) throw AgentToolError(name + " must be a number of 0 or more.");
    const double v = value->get<double>();
    // Zero passes, and whole numbers are accepted as well as fractions.
    if (!std::isfinite(v) || v < 0) throw AgentToolError(name + " must be a number of 0 or more.");
    return v;
}

std::optional<bool> optionalBool(const std::string& name, const Json& arguments) {
    const Json* value = present(name, arguments);
    if (!value) return std::nullopt;
    // Nothing is converted: 1 and "true" are both refused.
    if (!value->is_boolean()) throw AgentToolError(name + " must be true or false.");
    return value->get<bool>();
}

std::string requiredString(const std::string& name, const Json& arguments) {
    const Json* value = present(name, arguments);
    // Trimming serves only the check. Blanks alone are refused, but " a " is returned with its
    // blanks.
    if (!value || !value->is_string() || trimmingBlanks(value->get_ref<const std::string&>()).empty())
        throw AgentToolError(name + " must be a non-empty string.");
    return value->get<std::string>();
}

}  // namespace dravik::AgentArguments
