#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryHandle.h"

namespace dravik {

// File operations relative to open folders, for paths that come from stored
// records: such a path must stay below the folder it is relative to and must
// never pass through a link. Each call returns 0 or an errno and consults
// the fault seam with the full path of the entry concerned.

// The names in `dir` in directory order, without "." and ".."; empty (with
// the errno in `error`) when the folder cannot be listed to its end.
std::vector<std::string> entryNames(const DirectoryHandle& dir, int* error = nullptr);

// Whether `name` in `dir`, not followed if it is a link, is a folder.
bool isDirectoryAt(const DirectoryHandle& dir, std::string_view name);

// True for "a", "a/b", …: not empty, not absolute, and no component that is
// empty, "." or "..".
bool isPlainRelativePath(std::string_view relative);

// Whether a folder opened below another may lie on another mount.
enum class MountCrossing { allowed, refused };

// Opens the folder at `relative` below `root` with openat2 and
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, plus RESOLVE_NO_XDEV when mounts
// are refused (component by component with O_NOFOLLOW where the kernel
// lacks openat2, then EXDEV when the folder reached lies on another mount
// than `root`). An empty `relative` opens `root` again. EINVAL for a path
// that is not plain.
std::optional<DirectoryHandle> openDirectoryBeneath(const DirectoryHandle& root, std::string_view relative,
                                                    int* error = nullptr,
                                                    MountCrossing mounts = MountCrossing::allowed);

// Makes the missing folders of `relative` below `root` with `mode` (like
// mkdir -p, but never through a link) and opens the last one.
std::optional<DirectoryHandle> makeDirectoriesBeneath(const DirectoryHandle& root, std::string_view relative,
                                                      std::uint32_t mode, int* error = nullptr);

// mkdirat; EEXIST when anything is there.
int makeDirectoryAt(const DirectoryHandle& dir, std::string_view name, std::uint32_t mode);

// Moves `fromName` in `from` to `toName` in `to` without ever replacing
// anything: renameat2 RENAME_NOREPLACE. Where the file system refuses the
// flag (ENOTSUP, EINVAL, ENOSYS) a file moves by a hard link and an unlink
// (both names never stay); a folder, or a file where hard links are
// refused, has its destination looked at without following links: present
// is EEXIST, absent (ENOENT) allows a plain rename, any other answer is
// that error. Every exclusive rename of the program is this one
// (renameExclusive in FileSystem.h takes paths).
int renameExclusiveAt(const DirectoryHandle& from, std::string_view fromName, const DirectoryHandle& to,
                      std::string_view toName);

// unlinkat of a non-folder; and of an empty folder.
int removeFileAt(const DirectoryHandle& dir, std::string_view name);
int removeDirectoryAt(const DirectoryHandle& dir, std::string_view name);
// rmdir of an empty folder by path.
int removeEmptyDirectory(const std::string& path);

// Creates or truncates the regular file `name` in `dir` (never through a
// link) and writes `bytes` to it, not atomically.
int writeFileAt(const DirectoryHandle& dir, std::string_view name, std::string_view bytes, std::uint32_t mode);

// Clears the immutable and append-only flags of `name` in `dir` (a file or
// a folder; links carry none): 0 when done or when none was set.
int clearLockFlagsAt(const DirectoryHandle& dir, std::string_view name);

// faccessat of `name` in `dir` with the effective ids (AT_EACCESS), for the
// read, write and search bits asked for; true when allowed.
bool isAccessibleAt(const DirectoryHandle& dir, std::string_view name, bool read, bool write = false);

// The "user." extended attributes of `name` in `dir`, not followed if it is
// a link: full name → value. What can't be read is left out.
std::map<std::string, std::string> userAttributesAt(const DirectoryHandle& dir, std::string_view name);

}  // namespace dravik
