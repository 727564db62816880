/*
 * Sums file sizes while holding back the bytes of files with several names. A file with one name
 * goes straight into plainBytes; a linked one waits in linkedFiles under its identity, and total()
 * adds its bytes once the names seen reach its link count. openLinks() hands on the incomplete
 * ones, so that add(part) can complete them in another tally.
 */
#include "core/FileSizeTally.h"

#include "core/FileInspection.h"
#include "core/Saturating.h"
#include "platform/FileSystem.h"

namespace dravik {

void FileSizeTally::add(std::int64_t bytes, std::int64_t linkCount, const std::optional<FileSystemIdentity>& identity) {
    everyNameSize = saturatingAdd(everyNameSize, bytes);
    if (linkCount < 2 || !identity) {
        plainBytes = saturatingAdd(plainBytes, bytes);
        return;
    }
    noteLinkedNames(linkedFiles, *identity, bytes, linkCount);
}

void FileSizeTally::add(std::int64_t bytes, std::int64_t linkCount, const std::string& path) {
    std::optional<FileSystemIdentity> identity;
    if (linkCount >= 2) {
        if (auto status = statNoFollow(path)) identity = FileInspection::identity(*status);
    }
    add(bytes, linkCount, identity);
}

void FileSizeTally::add(const FileMetrics& part) {
    plainBytes = saturatingAdd(plainBytes, part.allocatedSize);
    everyNameSize = saturatingAdd(everyNameSize, part.everyNameSize.value_or(part.allocatedSize));
    if (!part.linkedFiles) return;
    for (const auto& [identity, file] : *part.linkedFiles) {
        // The piece's allocatedSize already holds the bytes of a complete file, so noting it again
        // would count them twice. A file with 3 links and 2 names seen is carried over and still
        // needs one more name.
        if (file.namesSeen >= file.links) continue;
        noteLinkedNames(linkedFiles, identity, file.bytes, file.links, file.namesSeen);
    }
}

std::int64_t FileSizeTally::total() const {
    std::int64_t sum = plainBytes;
    for (const auto& [identity, file] : linkedFiles)
        if (file.namesSeen >= file.links) sum = saturatingAdd(sum, file.bytes);
    return sum;
}

std::optional<LinkedFiles> FileSizeTally::openLinks() const {
    LinkedFiles open;
    for (const auto& [identity, file] : linkedFiles)
        if (file.namesSeen < file.links) open.emplace(identity, file);
    if (open.empty()) return std::nullopt;
    return open;
}

}  // namespace dravik
