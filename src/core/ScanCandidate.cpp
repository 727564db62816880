/*
 * Gives scan candidates their derived texts, their hash and their JSON form. One constant field
 * table per record type names the stored keys and serves writing, reading from a document and
 * reading from a stream. The hash lists its fields separately, so a new member has to be
 * considered in both places.
 */
#include "core/ScanCandidate.h"

#include <algorithm>
#include <cctype>

#include "core/Hashing.h"
#include "core/RecordStreams.h"
#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"

namespace dravik {

// Every value but trash gets the second title, so a further recovery method would read as not
// removable until it has its own branch.
std::string_view recoveryMethodTitle(RecoveryMethod method) {
    return method == RecoveryMethod::trash ? "Trash" : "Not removable";
}

// The random part of a candidate, its id, stays out, so a rescan that finds the same path under
// the same rule or category yields the same key. Gaining or losing a selection can change the
// prefix and with it the key.
std::string ScanCandidate::suggestionID() const {
    std::string prefix(selection ? rawValue(selection->rule) : rawValue(category));
    return prefix + ":" + path;
}

bool ScanCandidate::isContainerStorage() const {
    std::string joined = displayName + " " + path;
    // The cast to unsigned char matters: bytes of UTF-8 names above 127 may be negative as plain
    // char, for which tolower is undefined.
    std::transform(joined.begin(), joined.end(), joined.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Markers must be lower case, because the text searched already is. They match anywhere in
    // name or path: "Docker.raw" becomes "docker.raw" and is found.
    for (std::string_view marker : {"com.docker", "docker.raw", "docker desktop", "orbstack"}) {
        if (joined.find(marker) != std::string::npos) return true;
    }
    return false;
}

// Each field mixed in here also takes part in the defaulted operator==, so equal candidates hash
// alike. A field compared but left out would only cost more collisions; one hashed but not
// compared would break hash containers.
std::size_t hashValue(const ScanCandidate& v) {
    std::size_t seed = std::hash<Uuid>()(v.id);
    hashCombine(seed, static_cast<std::size_t>(v.category));
    hashCombine(seed, std::hash<std::string>()(v.displayName));
    hashCombine(seed, std::hash<std::string>()(v.redactedPath));
    hashCombine(seed, std::hash<std::string>()(v.path));
    hashCombine(seed, std::hash<std::int64_t>()(v.size));
    hashCombine(seed, std::hash<std::int64_t>()(v.itemCount));
    hashCombine(seed, hashOptional(v.modifiedAt, [](Date d) { return hashValue(d); }));
    hashCombine(seed, static_cast<std::size_t>(v.safety));
    hashCombine(seed, static_cast<std::size_t>(v.recovery));
    hashCombine(seed, std::hash<std::string>()(v.reason));
    hashCombine(seed, std::hash<std::string>()(v.impact));
    for (const auto& e : v.evidence) {
        hashCombine(seed, std::hash<std::string>()(e.label));
        hashCombine(seed, std::hash<std::string>()(e.value));
    }
    hashCombine(seed, static_cast<std::size_t>(v.state));
    hashCombine(seed, hashOptional(v.fileSystemIdentity, std::hash<FileSystemIdentity>()));
    hashCombine(seed, hashOptional(v.selection, [](const CandidateSelection& s) { return hashValue(s); }));
    return seed;
}

constexpr auto kCandidateEvidenceFields = json::fields(
    json::key("label", &CandidateEvidence::label),
    json::key("value", &CandidateEvidence::value));

void to_json(Json& j, const CandidateEvidence& v) { kCandidateEvidenceFields.write(j, v); }
void from_json(const Json& j, CandidateEvidence& v) { kCandidateEvidenceFields.read(j, v); }

// The quoted keys are the stored names: renaming one cuts off data saved under the old key, while
// renaming the C++ member is harmless.
constexpr auto kScanCandidateFields = json::fields(
    json::key("id", &ScanCandidate::id),
    json::key("category", &ScanCandidate::category),
    json::key("displayName", &ScanCandidate::displayName),
    json::key("redactedPath", &ScanCandidate::redactedPath),
    json::key("path", &ScanCandidate::path),
    json::key("size", &ScanCandidate::size),
    json::key("itemCount", &ScanCandidate::itemCount),
    json::optionalKey("modifiedAt", &ScanCandidate::modifiedAt),
    json::key("safety", &ScanCandidate::safety),
    json::key("recovery", &ScanCandidate::recovery),
    json::key("reason", &ScanCandidate::reason),
    json::key("impact", &ScanCandidate::impact),
    json::key("evidence", &ScanCandidate::evidence),
    json::key("state", &ScanCandidate::state),
    json::optionalKey("fileSystemIdentity", &ScanCandidate::fileSystemIdentity),
    json::optionalKey("selection", &ScanCandidate::selection, json::viaDocument));

void to_json(Json& j, const ScanCandidate& v) { kScanCandidateFields.write(j, v); }
void from_json(const Json& j, ScanCandidate& v) { kScanCandidateFields.read(j, v); }
void decodeStream(json::StreamReader& in, CandidateEvidence& v) { kCandidateEvidenceFields.readStream(in, v); }
void decodeStream(json::StreamReader& in, ScanCandidate& v) { kScanCandidateFields.readStream(in, v); }

}  // namespace dravik
