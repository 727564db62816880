#include "partitioning/conversion/ConversionStore.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include "core/json/JsonCoding.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/PartitioningPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DurableWrites.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

[[noreturn]] void failToSave(const std::string& path, int error) {
    throw GrowError("Couldn’t save " + path + ": " + errnoText(error));
}

// The record's bytes, or nothing when there is no regular file to read.
// Throws std::system_error when the file is there but cannot be read.
std::optional<std::string> readRecord(const std::string& url) {
    return AtomicFile::read(url, ConversionStore::kMaxRecordBytes);
}

bool decodes(const std::string& bytes) {
    try {
        decodeConversionRecord(bytes);
        return true;
    } catch (const json::DecodeError&) {
        return false;
    }
}

}  // namespace

std::string folderOfRecord(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

const ConversionStore& ConversionStore::standard() {
    static const ConversionStore store(PartitioningPaths::conversionURL());
    return store;
}

void ConversionStore::save(const std::optional<ConversionJob>& job) const {
    const std::string folder = folderOfRecord(m_url);
    if (!job) {
        if (!pathExistsNoFollow(m_url)) return;
        removeFile(m_url);
        flush(folder);
        return;
    }
    createDirectories(folder, 0700);
    const std::string bytes = encodeConversionRecord(*job);
    moveAsideUnreadable();
    AtomicFile::write(m_url, bytes, 0600);
    flush(m_url);
    flush(folder);
}

void ConversionStore::moveAsideUnreadable() const {
    // Only a regular file can be a record; a link, a FIFO or a folder at the
    // path is not read (the write replaces the first two, and fails on a folder).
    const auto status = statNoFollow(m_url);
    if (!status || status->type != FileType::regular) return;
    try {
        if (auto bytes = readRecord(m_url); !bytes || decodes(*bytes)) return;
    } catch (const std::system_error&) {
        // Unreadable or oversized: kept aside like one that does not decode.
    }
    const auto seconds = static_cast<long long>(std::floor(Date::now().timeIntervalSince1970()));
    const std::string base = m_url + ".unreadable-" + std::to_string(seconds);
    for (int attempt = 1;; ++attempt) {
        const std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        try {
            renameExclusive(m_url, aside);
            return;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::file_exists || attempt >= 100) throw;
        }
    }
}

std::optional<ConversionJob> ConversionStore::load() const {
    try {
        const auto bytes = readRecord(m_url);
        if (!bytes) return std::nullopt;
        return decodeConversionRecord(*bytes);
    } catch (const std::system_error&) {
        return std::nullopt;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

void ConversionStore::flush(const std::string& path) {
    int error = 0;
    auto file = SyncedFile::forSync(path, error);
    if (!file) failToSave(path, error);
    flush(file->descriptor(), path);
}

void ConversionStore::flush(int descriptor, const std::string& path) {
    if (syncFully(descriptor, path) == 0) return;
    if (const int error = syncData(descriptor, path); error != 0) failToSave(path, error);
}

}  // namespace dravik
