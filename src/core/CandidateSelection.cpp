/*
 * Stores a selection as JSON and hashes it. One field table drives both writing and reading, so a
 * field added to the struct needs a row there to survive a round trip.
 */
#include "core/CandidateSelection.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kCandidateSelectionFields = json::fields(
    json::key("rule", &CandidateSelection::rule),
    json::key("keptCrates", &CandidateSelection::keptCrates),
    json::optionalKey("copies", &CandidateSelection::copies));

void to_json(Json& j, const CandidateSelection& v) { kCandidateSelectionFields.write(j, v); }
void from_json(const Json& j, CandidateSelection& v) { kCandidateSelectionFields.read(j, v); }

std::size_t hashValue(const CandidateSelection& v) {
    std::size_t seed = std::hash<std::string_view>()(rawValue(v.rule));
    hashCombine(seed, std::hash<std::int64_t>()(v.keptCrates));
    // The count and the first key as optionals: absent hashes apart from present.
    std::optional<std::size_t> count;
    // An empty list gives a count of 0 and no first key, while an absent list gives neither, so
    // the two feed different inputs to the hash, just as they compare unequal.
    std::optional<std::string> firstKey;
    if (v.copies) count = v.copies->size();
    if (v.copies && !v.copies->empty()) firstKey = v.copies->front().key;
    hashCombine(seed, hashOptional(count, std::hash<std::size_t>()));
    hashCombine(seed, hashOptional(firstKey, std::hash<std::string>()));
    return seed;
}

}  // namespace dravik
