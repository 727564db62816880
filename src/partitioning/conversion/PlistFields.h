#pragma once

// Reading diskutil's property lists the conversion's way: a value of the
// wrong type counts as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Plist.h"

namespace dravik::FormatConversion {

inline std::optional<std::string> plistText(const PlistValue& dictionary, std::string_view key) {
    const PlistValue* value = dictionary.find(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

// A mount point counts only as a non-empty string.
inline std::optional<std::string> plistMountPoint(const PlistValue& info) {
    auto point = plistText(info, "MountPoint");
    if (point && point->empty()) return std::nullopt;
    return point;
}

inline bool plistFlag(const PlistValue& dictionary, std::string_view key) {
    const PlistValue* value = dictionary.find(key);
    return value && value->boolean().value_or(false);
}

inline std::optional<std::int64_t> plistInteger(const PlistValue& dictionary, std::string_view key) {
    const PlistValue* value = dictionary.find(key);
    return value ? value->integer() : std::nullopt;
}

inline const PlistValue::Array& plistArray(const PlistValue& dictionary, std::string_view key) {
    static const PlistValue::Array kNone;
    const PlistValue* value = dictionary.find(key);
    return value && value->array() ? *value->array() : kNone;
}

}  // namespace dravik::FormatConversion
