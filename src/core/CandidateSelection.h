#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/BuildCopy.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"

namespace dravik {

// Narrows the cleanup of a whole folder to a listed part of it: for a Cargo
// target folder, only its old build copies.
struct CandidateSelection {
    enum class Rule { oldBuildCopies };

    Rule rule = Rule::oldBuildCopies;
    std::int64_t keptCrates = 0;
    // Absent on a scan candidate; listed on a plan item. An empty list counts as listed.
    std::optional<std::vector<BuildCopy>> copies;

    bool operator==(const CandidateSelection&) const = default;
};

void to_json(Json& j, const CandidateSelection& v);
void from_json(const Json& j, CandidateSelection& v);

// Rule, kept crates, the number of copies and the first copy's key: later
// copies do not enter the hash.
std::size_t hashValue(const CandidateSelection& v);

namespace json {
template <>
struct EnumTraits<CandidateSelection::Rule> {
    static constexpr std::array cases{
        std::pair{CandidateSelection::Rule::oldBuildCopies, std::string_view("old-build-copies")},
    };
};
}  // namespace json

}  // namespace dravik

template <>
struct std::hash<dravik::CandidateSelection> {
    std::size_t operator()(const dravik::CandidateSelection& v) const noexcept { return dravik::hashValue(v); }
};
