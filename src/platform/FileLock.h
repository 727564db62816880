#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DirectoryHandle.h"

namespace dravik {

// Advisory whole-file locks (flock), the kind build tools take on their lock
// files. A lock belongs to the open file: closing the descriptor drops it.
namespace FileLock {

// Opens the regular file `name` in `dir` read-only, close-on-exec, without
// following a link and without blocking (a FIFO must not hang the caller).
// Returns the descriptor, or -1 with the errno in `error` (EINVAL when the
// entry is not a regular file).
int openRegular(const DirectoryHandle& dir, std::string_view name, int* error = nullptr);

// Opens the lock file at `path` for reading and writing, creating it with
// `mode` (less the umask) when missing, close-on-exec (a started program must
// not keep the lock alive), without following a link and without blocking.
// Returns the descriptor, or -1 with the errno in `error` (EINVAL when the
// entry is not a regular file).
int openLockFile(const std::string& path, std::uint32_t mode, int* error = nullptr);

// flock(LOCK_EX | LOCK_NB): false when another open file holds the lock (or
// the lock cannot be taken at all).
bool tryLockExclusive(int descriptor);

// flock(LOCK_UN), then close. Ignores -1.
void unlockAndClose(int descriptor);
// close without unlocking first. Ignores -1.
void close(int descriptor);

}  // namespace FileLock
}  // namespace dravik
