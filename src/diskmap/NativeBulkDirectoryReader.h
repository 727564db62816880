#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "diskmap/NativeDirectoryEntry.h"
#include "platform/DirectorySource.h"

namespace dravik {

// The one reader of folder contents: lists one folder at a time in batches
// into its own buffer, with a per-entry fallback for doubtful answers and a
// whole-folder fallback where batches fail. The buffer is reused for every
// call, so a reader serves one thread at a time; each user makes its own.
class NativeBulkDirectoryReader {
public:
    static constexpr std::size_t kBufferSize = 262144;

    using Body = std::function<bool(const NativeDirectoryEntry&)>;

    // `source` must outlive the reader.
    explicit NativeBulkDirectoryReader(const DirectorySource& source = DirectorySource::system());
    NativeBulkDirectoryReader(const NativeBulkDirectoryReader&) = delete;
    NativeBulkDirectoryReader& operator=(const NativeBulkDirectoryReader&) = delete;

    // Hands every entry but "." and ".." to `body` (false from it stops the
    // call, which then returns true). False when the folder cannot be
    // opened, a listing fails, a record is malformed or an entry's
    // attributes cannot be read for any reason but its disappearance;
    // entries handed over before that stay handed over. A name is never
    // handed over twice. The entry is valid during the call only.
    bool enumerateEntries(const std::string& path, const Body& body);

    // Opens the folder a call reads; the whole-folder fallback opens it again.
    using Opener = std::function<std::unique_ptr<DirectorySource::Directory>(int* error)>;
    // The same, with the folder opened by `open` instead of by its path
    // (the scan opens folders beneath their branch root). `path` still
    // names the folder; the fallback lists its names by it but reads every
    // entry's status through `open`.
    bool enumerateEntries(const std::string& path, const Opener& open, const Body& body);

    // From now on, folders the listing itself types as folders are handed
    // over without their status (`statusDeferred`, the listed folder's
    // device, no mount status): for a walk that reads each of them and
    // reads its status first, on whichever thread reads it. Where a listing
    // types nothing, entries come with their status as before.
    void deferFolderStatus() { m_deferFolderStatus = true; }

    // Every entry in delivery order, or nothing when enumerating failed.
    std::optional<std::vector<NativeDirectoryEntry>> readAllEntries(const std::string& path);

    // One entry by stat relative to an open folder (never following it).
    std::optional<NativeDirectoryEntry> fallbackEntry(DirectorySource::Directory& directory, std::string_view rawName,
                                                      int* error = nullptr);
    // The whole folder by a plain listing, skipping names in `excluding`.
    bool fallbackEnumerateEntries(const std::string& path, const std::unordered_set<std::string_view>& excluding,
                                  const Body& body);
    bool fallbackEnumerateEntries(const std::string& path, const Opener& open,
                                  const std::unordered_set<std::string_view>& excluding, const Body& body);

private:
    // Decodes the record at `offset` into m_entry; false when malformed.
    bool parseEntry(DirectorySource::Directory& directory, std::size_t filledBytes, std::size_t offset,
                    std::size_t& recordLength, bool& vanished);
    bool trusted(const NativeDirectoryEntry& entry) const;
    std::unordered_set<std::string_view> deliveredNames() const;

    const DirectorySource& m_source;
    std::unique_ptr<char[]> m_buffer;
    // Names handed over by the current call, each followed by a NUL. The
    // set of them is built only when a call switches to the whole-folder
    // fallback, so a huge folder costs one growing string, not a set.
    std::string m_delivered;
    NativeDirectoryEntry m_entry;  // reused so that its strings keep their capacity
    bool m_deferFolderStatus = false;
};

// Sets entry.name (and rawName) from raw bytes, repairing invalid UTF-8.
void assignEntryName(NativeDirectoryEntry& entry, std::string_view raw);

}  // namespace dravik
