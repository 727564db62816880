#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/FileSystemIdentity.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"

namespace dravik {

// A candidate's identity across scans, which give every candidate a new id:
// the same path in the same category with the same file behind it. A file
// replaced at the same path (new file id) is a new key.
struct ScanSelectionKey {
    std::string path;
    ScanCategory category = ScanCategory::caches;
    std::optional<FileSystemIdentity> fileSystemIdentity;

    static ScanSelectionKey of(const ScanCandidate& candidate) {
        return {candidate.path, candidate.category, candidate.fileSystemIdentity};
    }
    bool operator==(const ScanSelectionKey&) const = default;
};

}  // namespace dravik

template <>
struct std::hash<dravik::ScanSelectionKey> {
    std::size_t operator()(const dravik::ScanSelectionKey& key) const noexcept;
};
