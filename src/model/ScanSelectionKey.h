#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/CandidateSelection.h"
#include "core/FileSystemIdentity.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"

namespace dravik {

// A candidate's identity across scans, which give every candidate a new id:
// the same path in the same category with the same file behind it, offered
// whole or in the same part. A file replaced at the same path (new file id)
// is a new key; so is the part: a Cargo build folder and the old build
// copies inside it are two candidates of one scan at one path, and a choice
// made for one must not carry over to the other.
struct ScanSelectionKey {
    std::string path;
    ScanCategory category = ScanCategory::caches;
    std::optional<FileSystemIdentity> fileSystemIdentity;
    std::optional<CandidateSelection::Rule> part;  // none: the item whole

    static ScanSelectionKey of(const ScanCandidate& candidate) {
        return {candidate.path, candidate.category, candidate.fileSystemIdentity,
                candidate.selection ? std::optional(candidate.selection->rule) : std::nullopt};
    }
    bool operator==(const ScanSelectionKey&) const = default;
};

}  // namespace dravik

template <>
struct std::hash<dravik::ScanSelectionKey> {
    std::size_t operator()(const dravik::ScanSelectionKey& key) const noexcept;
};
