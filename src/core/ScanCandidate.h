#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CandidateSelection.h"
#include "core/FileSystemIdentity.h"
#include "core/ScanCategory.h"
#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

enum class SafetyLevel { safe, review, protected_ };
enum class RecoveryMethod { trash, none };
// What a person reads for a recovery method: "Trash" or "Not removable". The
// stored raw values keep their old words.
std::string_view recoveryMethodTitle(RecoveryMethod method);
enum class CandidateState { available, changed, missing, locked, permissionDenied };

// One labelled fact shown with a candidate.
struct CandidateEvidence {
    std::string label;
    std::string value;
    bool operator==(const CandidateEvidence&) const = default;
};

// One removable item a scan found. Every field but `selection` is fixed
// once the candidate is built.
struct ScanCandidate {
    Uuid id;
    // What a pass over every candidate reads (category, what makes it
    // selectable, size) sits together: one cache line per candidate.
    ScanCategory category = ScanCategory::caches;
    SafetyLevel safety = SafetyLevel::safe;
    RecoveryMethod recovery = RecoveryMethod::trash;
    CandidateState state = CandidateState::available;
    std::int64_t size = 0;
    std::string displayName;
    std::string redactedPath;
    std::string path;
    std::int64_t itemCount = 0;
    std::optional<Date> modifiedAt;
    std::string reason;
    std::string impact;
    std::vector<CandidateEvidence> evidence;
    std::optional<FileSystemIdentity> fileSystemIdentity;
    std::optional<CandidateSelection> selection;

    bool operator==(const ScanCandidate&) const = default;

    // The stable key agents use across scans: the selection's rule (when
    // present) or the category, a colon, and the path.
    std::string suggestionID() const;
    // Not protected, recoverable through the Trash and still available.
    // Inline: passes over every candidate call it.
    bool isSelectable() const {
        return safety != SafetyLevel::protected_ && recovery == RecoveryMethod::trash &&
               state == CandidateState::available;
    }
    bool isContainerStorage() const;
};

// Over every field; the selection through its own hash.
std::size_t hashValue(const ScanCandidate& v);

void to_json(Json& j, const CandidateEvidence& v);
void from_json(const Json& j, CandidateEvidence& v);
void to_json(Json& j, const ScanCandidate& v);
void from_json(const Json& j, ScanCandidate& v);

namespace json {
template <>
struct EnumTraits<SafetyLevel> {
    static constexpr std::array cases{
        std::pair{SafetyLevel::safe, std::string_view("Safe to remove")},
        std::pair{SafetyLevel::review, std::string_view("Review first")},
        std::pair{SafetyLevel::protected_, std::string_view("Protected")},
    };
};
template <>
struct EnumTraits<RecoveryMethod> {
    static constexpr std::array cases{
        std::pair{RecoveryMethod::trash, std::string_view("macOS Trash")},
        std::pair{RecoveryMethod::none, std::string_view("Not removable")},
    };
};
template <>
struct EnumTraits<CandidateState> {
    static constexpr std::array cases{
        std::pair{CandidateState::available, std::string_view("available")},
        std::pair{CandidateState::changed, std::string_view("changed")},
        std::pair{CandidateState::missing, std::string_view("missing")},
        std::pair{CandidateState::locked, std::string_view("locked")},
        std::pair{CandidateState::permissionDenied, std::string_view("permissionDenied")},
    };
};
}  // namespace json

}  // namespace dravik

template <>
struct std::hash<dravik::ScanCandidate> {
    std::size_t operator()(const dravik::ScanCandidate& v) const noexcept { return dravik::hashValue(v); }
};
