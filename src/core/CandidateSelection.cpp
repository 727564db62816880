#include "core/CandidateSelection.h"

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
    std::optional<std::size_t> count;
    std::optional<std::string> firstKey;
    if (v.copies) count = v.copies->size();
    if (v.copies && !v.copies->empty()) firstKey = v.copies->front().key;
    hashCombine(seed, hashOptional(count, std::hash<std::size_t>()));
    hashCombine(seed, hashOptional(firstKey, std::hash<std::string>()));
    return seed;
}

}  // namespace dravik
