#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/JsonCoding.h"

namespace dravik {

// The stored form of the container records in user defaults: compact JSON,
// keys as the field names, dates as seconds since 2001-01-01, UUIDs in
// upper case, absent optionals left out.
namespace ContainerStoredJson {

template <class T>
std::string encode(const T& value) {
    return json::encodeStandard(value);
}

// Nothing when the text is not JSON or does not decode as a whole.
template <class T>
std::optional<T> decode(std::string_view text) {
    return json::decodeStandard<T>(text);
}

}  // namespace ContainerStoredJson
}  // namespace dravik
