#pragma once

// Writes the conversion record durably and reads it back. A plain value
// holding no lock: saves never overlap, because the partitioning model
// starts a conversion or an undo only while no conversion work runs, and
// the record is read once at start-up.

#include <optional>
#include <string>

#include "partitioning/conversion/ConversionJob.h"

namespace dravik {

class ConversionStore {
public:
    // The largest record read; anything larger is not a record.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    explicit ConversionStore(std::string url) : m_url(std::move(url)) {}

    // The record "conversion.json" in the application's "Partitioning" folder.
    static const ConversionStore& standard();

    const std::string& url() const { return m_url; }

    // With a job: creates the folder (0700), writes the record atomically
    // (0600) and flushes it, then its folder. A record already there that
    // does not decode is first moved aside to
    // "conversion.json.unreadable-<seconds since 1970>", never over another
    // file: it may be the only trace of a half-done conversion.
    // With nothing: removes the record, when there is one, and flushes the
    // folder.
    // Throws the file system's std::system_error, or a GrowError
    // "Couldn’t save <path>: <reason>" when a flush fails.
    void save(const std::optional<ConversionJob>& job) const;

    // The job in the record; nothing when it is missing, larger than
    // kMaxRecordBytes, not a regular file (a link is never followed),
    // unreadable or not a whole, valid record. Never changes the file.
    std::optional<ConversionJob> load() const;

    // Forces the file or folder at `path` to stable storage (opened
    // read-only). Throws GrowError "Couldn’t save <path>: <reason>".
    static void flush(const std::string& path);
    // A full flush of an open descriptor, falling back to a data flush when
    // the full one is refused; throws the GrowError above only when both fail.
    static void flush(int descriptor, const std::string& path);

private:
    void moveAsideUnreadable() const;

    std::string m_url;
};

// The folder holding `path` ("." for a bare name).
std::string folderOfRecord(const std::string& path);

}  // namespace dravik
