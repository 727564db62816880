/*
 * Defines the record for one scanning problem, its JSON functions and the text names of its kinds.
 */
#pragma once

#include <optional>
#include <string>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Uuid.h"

namespace dravik {

// One problem met while scanning, shown as a skipped or limited location.
struct ScanIssue {
    enum class Kind { permissionDenied, unreadable, unavailable, cancelled };

    Uuid id;
    Kind kind = Kind::unreadable;
    std::string title;
    std::string detail;
    // Empty when the problem concerns a whole category rather than one item, as in the issue
    // `ScanCategoryJob::run` adds.
    std::optional<std::string> redactedPath;

    // Compares the id too, so two issues with the same text but different ids are unequal.
    bool operator==(const ScanIssue&) const = default;
};

void to_json(Json& j, const ScanIssue& v);
void from_json(const Json& j, ScanIssue& v);

namespace json {
template <>
struct EnumTraits<ScanIssue::Kind> {
    // A new `Kind` needs a pair here as well, or it has no text name.
    static constexpr std::array cases{
        std::pair{ScanIssue::Kind::permissionDenied, std::string_view("permissionDenied")},
        std::pair{ScanIssue::Kind::unreadable, std::string_view("unreadable")},
        std::pair{ScanIssue::Kind::unavailable, std::string_view("unavailable")},
        std::pair{ScanIssue::Kind::cancelled, std::string_view("cancelled")},
    };
};
}  // namespace json

}  // namespace dravik
