#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/JsonStream.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace dravik {

// Where and how the two storage-map files of a volume (the finished-map
// cache and the scan checkpoint) are kept: one naming rule and one way of
// reading and writing them whole. Used by their two stores only.
namespace DiskMapFiles {

// Files beyond this size count as unreadable: no map comes near it, and a
// damaged or hostile file must not exhaust memory.
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// `directory`, or the application-support folder when none is given.
std::string folder(const std::optional<std::string>& directory);

// `prefix` + name + "-" + hash + ".json": the name is the identity's UTF-8
// bytes with every byte other than an ASCII letter, digit, "_" or "-"
// written "_", cut to 48, "volume" when empty; the hash is the 64-bit FNV-1a
// of the whole identity in lower-case hexadecimal without leading zeros.
std::string fileName(std::string_view prefix, std::string_view volumeID);

// The whole file, read with read(2); nothing when it is missing, unreadable,
// not a regular file or too large.
std::optional<FileBytes> readWhole(const std::string& path);

// How much of a record's trees a reader needs: all of them, or only their
// outline (every value is checked either way, so both accept the same files).
enum class Detail { whole, outline };

// The record in the file; nothing when it cannot be read or decoded.
template <class Record>
std::optional<Record> read(const std::string& path, Detail detail) {
    const auto text = readWhole(path);
    if (!text) return std::nullopt;
    try {
        json::StreamReader in(text->view());
        in.setOutline(detail == Detail::outline);
        Record record{};
        in.read(record);
        in.finish();
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Creates the file's folder with any missing parents, then replaces the file
// atomically (mode 0600) with `write`'s output, streamed in pieces; the
// version of the file it left, or nothing on any failure, the old file left
// whole.
std::optional<AtomicFile::Version> write(const std::string& path,
                                         const std::function<void(json::StreamWriter&)>& write);

template <class Record>
std::optional<AtomicFile::Version> writeRecord(const std::string& path, const Record& record) {
    return write(path, [&](json::StreamWriter& out) { out.write(record); });
}

// The same in two steps (see AtomicFile::PreparedFile): the file made and
// synced beside `path`, or nothing on failure; then put in place.
std::optional<AtomicFile::PreparedFile> prepare(const std::string& path,
                                                const std::function<void(json::StreamWriter&)>& write);
std::optional<AtomicFile::Version> place(AtomicFile::PreparedFile& file);

// What this process last wrote to each file of one kind: the record as an
// outline read of the file gives it, and the version of the file the write
// left. Kept on the persistence queue.
template <class Record>
struct Written {
    AtomicFile::Version version;
    Record outline;
};
template <class Record>
using WrittenFiles = std::map<std::string, Written<Record>>;

// What this process wrote to `path`, in outline, while the file is still
// that version (a save that just wrote it need not read it again).
template <class Record>
std::optional<Record> recall(const std::string& path, const WrittenFiles<Record>& written) {
    if (const auto it = written.find(path); it != written.end() && AtomicFile::versionOf(path) == it->second.version)
        return it->second.outline;
    return std::nullopt;
}

// The record in the file in outline: recalled, or read from the file.
template <class Record>
std::optional<Record> readOutline(const std::string& path, const WrittenFiles<Record>& written) {
    if (auto recalled = recall(path, written)) return recalled;
    return read<Record>(path, Detail::outline);
}

// Notes what a write of `path` left (nothing after a failed one): `outline`
// is the record written with its trees already cut to their top nodes, and
// goes through the file's encoding so that it equals what a read would give.
template <class Record>
void remember(WrittenFiles<Record>& written, const std::string& path, const std::optional<AtomicFile::Version>& version,
              const Record& outline) {
    written.erase(path);
    if (!version) return;
    try {
        std::string text;
        json::StreamWriter out(text);
        out.write(outline);
        json::StreamReader in(text);
        in.setOutline(true);
        Record decoded{};
        in.read(decoded);
        in.finish();
        written.emplace(path, Written<Record>{*version, std::move(decoded)});
    } catch (const std::exception&) {
        // Not remembered: the next save reads the file.
    }
}

}  // namespace DiskMapFiles
}  // namespace dravik
