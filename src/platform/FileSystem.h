#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Date.h"

namespace dravik {

enum class FileType { regular, directory, symbolicLink, fifo, socket, blockDevice, characterDevice, unknown };

// What lstat tells of one entry (links are never followed).
struct FileStatus {
    std::uint64_t device = 0;  // st_dev as the kernel reports it
    std::uint64_t inode = 0;
    FileType type = FileType::unknown;
    std::uint32_t mode = 0;  // permission bits and the set-id and sticky bits
    std::uint64_t linkCount = 0;
    std::uint32_t owner = 0;
    std::int64_t size = 0;
    std::int64_t allocatedSize = 0;  // st_blocks * 512, saturated
    Date modified;
    Date changed;
};

// lstat; nothing on failure, with the errno in `error` when given.
std::optional<FileStatus> statNoFollow(const std::string& path, int* error = nullptr);

// Reads at most `maxBytes` of a regular file, opened without following a
// final symbolic link and without blocking on a FIFO. Nothing when the entry
// is missing, is not a regular file or cannot be read; `truncated` tells
// whether the file held more than `maxBytes`.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool* truncated = nullptr,
                                           int* error = nullptr);

// Creates the folder and its missing parents with `mode`; throws
// std::system_error on failure. An existing folder is fine.
void createDirectories(const std::string& path, std::uint32_t mode = 0700);

// Renames without ever replacing an existing entry (renameat2 NOREPLACE,
// falling back to link + unlink for files where the file system lacks it).
// Throws std::system_error; EEXIST when `to` exists.
void renameExclusive(const std::string& from, const std::string& to);

// Removes one file; errors other than "no such file" are thrown.
void removeFile(const std::string& path);

bool pathExistsNoFollow(const std::string& path);

std::string errnoText(int error);

}  // namespace dravik
