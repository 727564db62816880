/*
 * Keeps a conversion's record of moved files on disk, as a map from path to inode. Adding appends
 * records and returns only once the file and its folder are flushed, so a caller must wait for it
 * before deleting the originals. Loading reads the records in file order into a map, and saving
 * writes such a map back as a whole new file. Both writers share one record format, which load
 * must keep matching.
 */
#include "partitioning/conversion/MovedFiles.h"

#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/TextRules.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/ConversionStore.h"
#include "platform/AtomicFile.h"
#include "platform/DurableWrites.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

[[noreturn]] void failToRecord(int error) {
    throw GrowError("Couldn’t save which files moved: " + errnoText(error));
}

// An optional "+" and then one or more ASCII digits, at most 2^64 − 1;
// anything else reads as 0.
std::uint64_t inodeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value never wraps. After 1844674407370955161 a final 5
        // still fits and gives 2^64 − 1, while a final 6 makes the number read as 0.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

MovedFiles MovedFiles::forJob(const Uuid& job, const std::string& snapshotsFolder) {
    return MovedFiles(snapshotsFolder + "/moved-" + job.string());
}

std::string MovedFiles::records(const std::vector<MovedFile>& entries) {
    std::string bytes;
    for (const auto& entry : entries) {
        bytes += std::to_string(entry.inode);
        bytes += ' ';
        bytes += entry.path;
        // NUL ends a record because a path can hold spaces and line breaks but never a NUL.
        bytes += '\0';
    }
    return bytes;
}

MovedFiles::Map MovedFiles::load() const {
    int error = 0;
    const auto bytes = readRegularFile(m_url, std::numeric_limits<std::size_t>::max(), nullptr, &error);
    Map moved;
    if (!bytes) return moved;
    std::string_view rest(*bytes);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const std::string_view piece = rest.substr(0, end);
        // Without a final NUL the piece is the whole rest, and the loop ends.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (piece.empty()) continue;
        const std::string text = repairedUTF8(piece);
        // Only the first space separates: "12 /a b" gives inode 12 and path "/a b".
        const auto space = text.find(' ');
        if (space == std::string::npos) continue;
        // Overwrites an earlier entry, which lets the last record for a path win.
        moved.insert_or_assign(text.substr(space + 1), inodeNumber(std::string_view(text).substr(0, space)));
    }
    return moved;
}

void MovedFiles::add(const std::vector<MovedFile>& entries) const {
    if (entries.empty()) return;
    const std::string folder = folderOfRecord(m_url);
    createDirectories(folder, 0700);
    int error = 0;
    auto file = SyncedFile::forAppending(m_url, 0600, error);
    if (!file) failToRecord(error);
    const std::string bytes = records(entries);
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const long written = writeSome(file->descriptor(), m_url, rest, error);
        // An interrupted write is tried again with the same bytes.
        if (written < 0 && error == EINTR) continue;
        // Writing nothing sets no error and would loop forever, so it is reported as EIO.
        if (written <= 0) failToRecord(written == 0 ? EIO : error);
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The file's contents go first, then the folder, which holds the name of a newly made file.
    ConversionStore::flush(file->descriptor(), m_url);
    ConversionStore::flush(folder);
}

void MovedFiles::save(const Map& moved) const {
    const std::string folder = folderOfRecord(m_url);
    createDirectories(folder, 0700);
    std::vector<MovedFile> entries;
    entries.reserve(moved.size());
    for (const auto& [path, inode] : moved) entries.push_back({path, inode});
    // A stop during the write leaves either the old list or the new one, not a mixture.
    AtomicFile::write(m_url, records(entries), 0600);
    ConversionStore::flush(m_url);
    ConversionStore::flush(folder);
}

void MovedFiles::remove() const {
    try {
        removeFile(m_url);
    } catch (const std::system_error&) {
        // Nothing to do: a record left behind names files that are on the
        // target, and the next conversion has another name.
    }
}

}  // namespace dravik
