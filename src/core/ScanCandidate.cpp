#include "core/ScanCandidate.h"

#include <algorithm>
#include <cctype>

#include "core/Hashing.h"
#include "core/RecordStreams.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {

std::string_view recoveryMethodTitle(RecoveryMethod method) {
    return method == RecoveryMethod::trash ? "Trash" : "Not removable";
}

std::string ScanCandidate::suggestionID() const {
    std::string prefix(selection ? rawValue(selection->rule) : rawValue(category));
    return prefix + ":" + path;
}

bool ScanCandidate::isContainerStorage() const {
    std::string joined = displayName + " " + path;
    std::transform(joined.begin(), joined.end(), joined.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view marker : {"com.docker", "docker.raw", "docker desktop", "orbstack"}) {
        if (joined.find(marker) != std::string::npos) return true;
    }
    return false;
}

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

void to_json(Json& j, const CandidateEvidence& v) {
    json::ObjectWriter(j).put("label", v.label).put("value", v.value);
}

void from_json(const Json& j, CandidateEvidence& v) {
    json::ObjectReader r(j);
    r.required("label", v.label);
    r.required("value", v.value);
}

void to_json(Json& j, const ScanCandidate& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("category", v.category)
        .put("displayName", v.displayName)
        .put("redactedPath", v.redactedPath)
        .put("path", v.path)
        .put("size", v.size)
        .put("itemCount", v.itemCount)
        .put("modifiedAt", v.modifiedAt)
        .put("safety", v.safety)
        .put("recovery", v.recovery)
        .put("reason", v.reason)
        .put("impact", v.impact)
        .put("evidence", v.evidence)
        .put("state", v.state)
        .put("fileSystemIdentity", v.fileSystemIdentity)
        .put("selection", v.selection);
}

void from_json(const Json& j, ScanCandidate& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("category", v.category);
    r.required("displayName", v.displayName);
    r.required("redactedPath", v.redactedPath);
    r.required("path", v.path);
    r.required("size", v.size);
    r.required("itemCount", v.itemCount);
    r.optional("modifiedAt", v.modifiedAt);
    r.required("safety", v.safety);
    r.required("recovery", v.recovery);
    r.required("reason", v.reason);
    r.required("impact", v.impact);
    r.required("evidence", v.evidence);
    r.required("state", v.state);
    r.optional("fileSystemIdentity", v.fileSystemIdentity);
    r.optional("selection", v.selection);
}

void decodeStream(json::StreamReader& in, CandidateEvidence& v) {
    json::StreamFields().required("label", v.label).required("value", v.value).read(in);
}

void decodeStream(json::StreamReader& in, ScanCandidate& v) {
    json::StreamFields()
        .required("id", v.id)
        .required("category", v.category)
        .required("displayName", v.displayName)
        .required("redactedPath", v.redactedPath)
        .required("path", v.path)
        .required("size", v.size)
        .required("itemCount", v.itemCount)
        .optional("modifiedAt", v.modifiedAt)
        .required("safety", v.safety)
        .required("recovery", v.recovery)
        .required("reason", v.reason)
        .required("impact", v.impact)
        .required("evidence", v.evidence)
        .required("state", v.state)
        .optional("fileSystemIdentity", v.fileSystemIdentity)
        .optionalDocument("selection", v.selection)  // rare: only a build folder's old copies
        .read(in);
}

}  // namespace dravik
