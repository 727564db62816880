#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "core/FileMetrics.h"
#include "core/FileSystemQuickStamp.h"
#include "platform/FileSystem.h"

namespace dravik {

// Measures items on disk: allocated sizes with hard links counted once (and
// only when all their names lie inside), file counts, newest dates, identity.
// Links are never followed: a link named as the item is refused, a link
// inside is passed over.
//
// Errors: PosixError (errno and path) when the item or a needed entry cannot
// be read; TessikError::unsafePath for a link; TessikError::unavailable for
// another mounted volume inside when a device is required; CancellationError
// when `stop` is requested (checked before each entry).
namespace FileInspection {

// The size rule for one regular file: its allocated bytes, or its logical
// size when the file system reports no block count. Every listing that sizes
// files uses this.
std::int64_t fileSize(const FileStatus& status);
// What removing one regular file's name frees: its fileSize() when it has
// fewer than two links, else 0 (its other names keep the bytes). A file
// measured alone and a file met by a walk that sizes single names both use it.
std::int64_t freedSize(const FileStatus& status);
// (st_dev as reported, st_ino): the one way identities are made from a
// status, and the key by which every walk knows a file met under several names.
inline FileSystemIdentity identity(const FileStatus& status) { return {status.device, status.inode}; }
// The status's link count as a signed count: at least 1, saturated.
std::int64_t linkCount(const FileStatus& status);

// Whether a walk measures what lies inside packages or only the package
// folders themselves.
enum class PackageContents { measured, skipped };

// A synchronous walk on the calling thread. With `requiringDevice`, every
// entry must be on that device (the walk stops at the first that is not) and
// `folderDates` are recorded. An unreadable part anywhere below fails the
// whole measurement after the walk, with the first error met.
FileMetrics metrics(const std::string& path, PackageContents packages = PackageContents::measured,
                    std::optional<std::uint64_t> requiringDevice = std::nullopt, std::stop_token stop = {});

// The same result as metrics() without a device, for a tree that reads
// without errors, with the work spread over the shared worker pool: the
// first `depth` levels of folders are listed (each level's folders in
// parallel) and the folders on the next level are measured one job each.
// Any unreadable listed entry, or any failing job, fails the whole call
// after the other jobs have stopped.
FileMetrics splitMetrics(const std::string& path, int depth, std::stop_token stop = {});

FileSystemQuickStamp quickStamp(const std::string& path);

// A folder at `path` itself, read without following a final link; false
// for a link to a folder, for nothing there and for a path that cannot be
// looked at.
bool isRealFolder(const std::string& path);

// Whether every folder recorded in `folderDates` is still a folder (not a
// link) with exactly its recorded date. True when nothing was recorded;
// false when `stop` is requested.
bool foldersUnchanged(const FileMetrics& metrics, std::stop_token stop = {});

}  // namespace FileInspection
}  // namespace dravik
