/*
 * Names, reads and writes whole files for one volume, and turns failures into empty results. A
 * write runs in two steps: the content is streamed into a prepared file, which is then put in
 * place. Each step that touches the disk catches standard exceptions itself, so callers test an
 * optional instead of handling errors.
 */
#include "diskmap/DiskMapFiles.h"

#include <exception>

#include "cleanup/StoreFiles.h"
#include "core/StableToken.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace dravik::DiskMapFiles {

std::string folder(const std::optional<std::string>& directory) {
    return directory ? *directory : Paths::applicationSupportDirectory();
}

std::string fileName(std::string_view prefix, std::string_view volumeID) {
    constexpr std::size_t kLongestName = 48;
    std::string name;
    for (const char c : volumeID) {
        // The cut counts bytes, not characters; as each byte outside the kept set becomes its own
        // "_", a two-byte "é" gives "__".
        if (name.size() == kLongestName) break;
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        name += kept ? c : '_';
    }
    if (name.empty()) name = "volume";
    // The token covers the uncut identity, so "a/b" and "a:b", both "a_b" here, still get
    // different tokens unless the hashes collide.
    return std::string(prefix) + name + "-" + stableToken(volumeID) + ".json";
}

std::optional<FileBytes> readWhole(const std::string& path) {
    try {
        return StoreFiles::readWhole(path, kMaxFileBytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AtomicFile::PreparedFile> prepare(const std::string& path,
                                                const std::function<void(json::StreamWriter&)>& write) {
    const auto slash = path.find_last_of('/');
    try {
        // Skipped for a bare file name and for a file directly under "/", where there is no folder
        // to create.
        if (slash != std::string::npos && slash > 0) createDirectories(path.substr(0, slash));
        return AtomicFile::PreparedFile::streamed(path, [&](const AtomicFile::Sink& sink) {
            std::string buffer;
            json::StreamWriter out(buffer, sink);
            write(out);
            // Must come last, while `buffer` and `sink` are still alive, so that no buffered tail
            // is missing from the file.
            out.flush();
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AtomicFile::Version> place(AtomicFile::PreparedFile& file) {
    try {
        return file.place();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AtomicFile::Version> write(const std::string& path,
                                         const std::function<void(json::StreamWriter&)>& write) {
    auto file = prepare(path, write);
    return file ? place(*file) : std::nullopt;
}

}  // namespace dravik::DiskMapFiles
