/*
 * Stores a candidate selection as JSON and hashes it. The rule and kept crate count must be
 * present when reading, while the copies may be absent.
 */
#include "devtools/CandidateSelection.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const CandidateSelection& v) {
    json::ObjectWriter(j).put("rule", v.rule).put("keptCrates", v.keptCrates).put("copies", v.copies);
}

void from_json(const Json& j, CandidateSelection& v) {
    json::ObjectReader r(j);
    r.required("rule", v.rule);
    r.required("keptCrates", v.keptCrates);
    r.optional("copies", v.copies);
}

std::size_t hashValue(const CandidateSelection& v) {
    std::size_t seed = std::hash<std::string_view>()(rawValue(v.rule));
    hashCombine(seed, std::hash<std::int64_t>()(v.keptCrates));
    // The count and the first key as optionals: absent hashes apart from present.
    if (v.copies) {
        hashCombine(seed, 1);
        hashCombine(seed, std::hash<std::size_t>()(v.copies->size()));
    } else {
        hashCombine(seed, 0);
    }
    // An absent list and an empty one both add 0 here; the count step above tells them apart.
    // Selections whose copies differ only after the first key hash alike.
    if (v.copies && !v.copies->empty()) {
        hashCombine(seed, 1);
        hashCombine(seed, std::hash<std::string>()(v.copies->front().key));
    } else {
        hashCombine(seed, 0);
    }
    return seed;
}

}  // namespace dravik
