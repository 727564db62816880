#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "platform/AtomicFile.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"

namespace dravik::StoreFiles {

// No store file is read beyond this size: a larger one counts as unreadable.
inline constexpr std::size_t kMaxFileBytes = 256 * 1024 * 1024;

// The stores' folder is private to the person.
inline constexpr std::uint32_t kFolderMode = 0700;
inline constexpr std::uint32_t kFileMode = 0600;

inline std::string inFolder(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
}

// Creates the folder, then replaces the file in one atomic step. Throws the
// first failure; nothing is written after a failed step.
inline void writeWhole(const std::string& folder, const std::string& path, std::string_view bytes) {
    createDirectories(folder, kFolderMode);
    AtomicFile::write(path, bytes, kFileMode);
}

// How every store file is read, each store with its own limit: whole, with
// read(2), never through a final link. Nothing when the file does not
// exist; throws std::system_error when it exists but cannot be read, is not
// a regular file or holds more than `maxBytes`.
inline std::optional<FileBytes> readWhole(const std::string& path, std::size_t maxBytes) {
    return AtomicFile::readBytes(path, maxBytes);
}

// The decoded file; nothing when it does not exist. Throws when it exists but
// cannot be read (also a link, a FIFO, a folder or a file over `maxBytes`)
// or does not decode.
template <class T>
std::optional<T> readDecoded(const std::string& path, std::size_t maxBytes = kMaxFileBytes) {
    auto bytes = readWhole(path, maxBytes);
    if (!bytes) return std::nullopt;
    return json::decodeText<T>(bytes->view());
}

// The same read by the type's stream decoder, without a document: for the
// large files, on the same rules.
template <class T>
std::optional<T> readStreamed(const std::string& path, std::size_t maxBytes = kMaxFileBytes) {
    auto bytes = readWhole(path, maxBytes);
    if (!bytes) return std::nullopt;
    return json::decodeStreamedFile<T>(bytes->view());
}

// readStreamed of a file holding a list of T, one element at a time (see
// json::decodeStreamedFileEach); false when the file does not exist.
template <class T, class Visit>
bool readStreamedEach(const std::string& path, std::size_t maxBytes, Visit&& visit) {
    auto bytes = readWhole(path, maxBytes);
    if (!bytes) return false;
    json::decodeStreamedFileEach<T>(bytes->view(), visit);
    return true;
}

// `read`'s result, with nothing for every failure too.
template <class Read>
auto orNothing(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// readDecoded, with nothing for every failure too.
template <class T>
std::optional<T> readOrNothing(const std::string& path, std::size_t maxBytes = kMaxFileBytes) {
    return orNothing([&] { return readDecoded<T>(path, maxBytes); });
}

// readStreamed, with nothing for every failure too.
template <class T>
std::optional<T> readStreamedOrNothing(const std::string& path, std::size_t maxBytes = kMaxFileBytes) {
    return orNothing([&] { return readStreamed<T>(path, maxBytes); });
}

// Moves a store file that could not be read out of the way, unchanged, as
// "<name>.unreadable-<seconds>.json" in its folder (<name> being the file
// name without ".json", <seconds> whole seconds since 1970 of `now`), with
// "-2", "-3", ... added when that name is taken: an earlier one is never
// replaced. Returns the new path; nothing when the file is already gone.
// Throws std::system_error when it cannot be moved; it then stays as it is.
std::optional<std::string> setAsideUnreadable(const std::string& folder, std::string_view fileName, Date now);

}  // namespace dravik::StoreFiles
