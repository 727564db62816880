/*
 * Lists a folder in two passes over one open handle: names first, then a status for each. A failed
 * listing discards everything, while a failed status read marks only its own entry.
 */
#include "platform/DirectoryListing.h"

#include <cerrno>

#include "platform/DirectoryEnumerator.h"
#include "platform/DirectoryHandle.h"

namespace dravik {

std::optional<std::vector<ListedEntry>> listDirectoryContents(const std::string& path, int* error) {
    int openError = 0;
    auto dir = DirectoryHandle::open(path, &openError);
    if (!dir) {
        // EIO stands in when the open left no errno, so a failure is not reported as 0.
        if (error) *error = openError ? openError : EIO;
        return std::nullopt;
    }
    std::vector<ListedEntry> entries;
    int listError = dir->readEntries(listingBuffer(), [&](const DirectoryHandle::Entry& e) {
        entries.push_back(ListedEntry{std::string(e.name), std::nullopt, 0});
        return true;
    });
    if (listError != 0) {
        if (error) *error = listError;
        return std::nullopt;
    }
    for (auto& entry : entries) {
        int statError = 0;
        entry.status = dir->statAt(entry.name, &statError);
        if (!entry.status) entry.error = statError ? statError : EIO;
    }
    return entries;
}

}  // namespace dravik
