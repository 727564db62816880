#pragma once

#include <cstdint>
#include <optional>

#include "compression/CompressionRecords.h"
#include "diskmap/NativeDirectoryEntry.h"
#include "platform/CompressedFileStore.h"

namespace dravik {

// The per-file rules that an estimate and a run share, so both judge every
// file alike: `decide` on a listed entry before a file is opened, `check`
// on the opened file right after.
namespace CompressionRules {

inline constexpr std::int64_t kSmallestFile = 16384;       // smaller: small
inline constexpr std::int64_t kLargestFile = 2147483648;   // larger: tooLarge (exactly 2 GiB passes)
inline constexpr const char* kResourceForkAttribute = "com.apple.ResourceFork";

struct Decision {
    enum class Kind { skip, alreadyCompressed, compress };
    Kind kind = Kind::compress;
    CompressionSkipReason reason = CompressionSkipReason::small;  // meaningful for `skip` only

    static constexpr Decision skip(CompressionSkipReason why) { return {Kind::skip, why}; }
    static constexpr Decision alreadyCompressed() { return {Kind::alreadyCompressed, {}}; }
    static constexpr Decision compress() { return {Kind::compress, {}}; }
    bool operator==(const Decision&) const = default;
};

// From the entry's flags, links and allocated bytes, and whether its folder
// may be written. Pure.
Decision decide(const NativeDirectoryEntry& entry, bool directoryWritable);

// From the status of the opened file (`opened`), the identity the caller
// listed (0: unknown), the owner the process runs as and one probe of the
// file's attributes. Nothing when the file may be processed. A file that
// became compressed since it was listed is unreadable: it is left alone.
std::optional<CompressionSkipReason> check(const FileStatus& opened, std::uint64_t fileID,
                                           CompressedFileStore::File& file, const CompressedFileStore& store);

// What the file system tells of the opened file beyond its status: open
// for writing elsewhere (recentlyChanged: it may be changing now), extents
// shared with another file (shared: a rewrite would un-share them and take
// more space) or stored compressed already. Nothing when it tells none of
// these, or nothing at all.
// `seen`, when given, receives the extents read.
std::optional<Decision> checkStored(CompressedFileStore::File& file, StoredExtents* seen = nullptr);

}  // namespace CompressionRules
}  // namespace dravik
