#pragma once

// What the compressed file store asks of Btrfs, on an open descriptor or a
// path: whether a path lies on a writable Btrfs volume (statfs magic), the
// compression property of a file, its extent map (FIEMAP), the bytes its
// extents take on disk (the tree search, which needs CAP_SYS_ADMIN), and
// committing a volume (syncfs). Each answers 0 or an errno.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/CompressedFileStore.h"

namespace dravik::btrfs {

CompressionSupport support(const std::string& path);
bool isBtrfs(int fd);

// Sets "btrfs.compression": the algorithm's name, or "none", which keeps
// later writes plain even where the volume is mounted to compress them.
int setCompression(int fd, StoredCompression compression);

// FIEMAP over the whole file, without flushing it first; the disk bytes
// from the tree search where this process may make it and every extent is
// on disk already (data still in memory has none to count).
std::optional<StoredExtents> extents(int fd, int* error);

// The bytes the file's extents take on disk, each extent once (a partly
// overwritten compressed extent still takes all of its bytes), inline data
// counted at its length; EPERM without CAP_SYS_ADMIN.
std::optional<std::int64_t> diskBytes(int fd, int* error);

}  // namespace dravik::btrfs
