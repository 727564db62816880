#include "devtools/TreeSize.h"

#include "core/Saturating.h"
#include "platform/DirectoryEnumerator.h"

namespace dravik {
namespace {

DirectoryEnumerator::Options physicalWalk() {
    DirectoryEnumerator::Options options;
    options.measuring = true;
    options.staysOnDevice = true;
    return options;
}

// Unreadable folders count nothing and never end the walk.
bool passOver(const std::string&, int) { return true; }

TreeSize::Measured measured(DirectoryEnumerator& walk, TreeSize::IdentitySet& seen, const std::stop_token& stop) {
    TreeSize::Measured result;
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        if (stop.stop_requested()) break;
        if (!entry->status || entry->afterContents) continue;
        const FileStatus& s = *entry->status;
        if (entry->isDirectory()) {
            result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
            continue;
        }
        result.files = saturatingAdd(result.files, 1);
        if (TreeSize::countsAtFirstName(seen, s)) result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
    }
    return result;
}

}  // namespace

TreeSize::Measured TreeSize::measure(const std::string& path, IdentitySet& seen, std::stop_token stop) {
    DirectoryEnumerator walk(path, physicalWalk(), passOver);
    return measured(walk, seen, stop);
}

TreeSize::Measured TreeSize::measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                                     std::stop_token stop) {
    DirectoryEnumerator walk(parent, name, physicalWalk(), passOver);
    return measured(walk, seen, stop);
}

TreeSize::MeasuredBoth TreeSize::measureBoth(const std::string& path, IdentitySet& own, IdentitySet& all,
                                             LinkedFiles& linked, Date deadline, const Clock& clock) {
    MeasuredBoth result;
    // Every entry read counts toward the deadline check: the ones passed
    // over (unreadable folders, failed entries, second visits) too.
    std::int64_t entries = 0;
    auto pastDeadline = [&] { return ++entries % deadlineInterval == 0 && clock.now() > deadline; };
    DirectoryEnumerator walk(path, physicalWalk(), [&](const std::string&, int) { return !pastDeadline(); });
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        if (pastDeadline()) break;
        if (!entry->status || entry->afterContents) continue;
        const FileStatus& s = *entry->status;
        const bool folder = entry->isDirectory();
        const FileSystemIdentity id = FileInspection::identity(s);
        if (own.insert(id).second) {
            result.ownBytes = saturatingAdd(result.ownBytes, s.allocatedSize);
            if (!folder) result.files = saturatingAdd(result.files, 1);
        }
        if (all.insert(id).second) {
            result.newBytes = saturatingAdd(result.newBytes, s.allocatedSize);
            if (!folder) result.newFiles = saturatingAdd(result.newFiles, 1);
        }
        if (!folder && s.linkCount >= 2) noteLinkedNames(linked, id, s.allocatedSize, FileInspection::linkCount(s));
    }
    return result;
}

}  // namespace dravik
