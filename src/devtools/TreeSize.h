#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/FileInspection.h"
#include "core/FileSystemIdentity.h"
#include "core/LinkedFile.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

namespace dravik {

// Allocated-size walks of one tree: physical (links are counted, never
// followed), on one device, folders that cannot be read counting nothing.
// The sets and the table belong to the caller for the call; nothing is shared.
struct TreeSize {
    using IdentitySet = std::unordered_set<FileSystemIdentity>;

    struct Measured {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
        bool operator==(const Measured&) const = default;
    };

    struct MeasuredBoth {
        std::int64_t ownBytes = 0;  // bytes of entries new to this walk
        std::int64_t newBytes = 0;  // bytes of entries new to all the walks
        std::int64_t files = 0;     // non-folders new to this walk
        std::int64_t newFiles = 0;  // non-folders new to all the walks
        bool operator==(const MeasuredBoth&) const = default;
    };

    // How these walks count a file with several names: at the first name
    // met. A name adds the file's bytes when the file has one name, or when
    // `seen` did not hold the file yet (it does now), so a file counts once
    // however many of its names the walks sharing `seen` meet. Every size of
    // what a tree takes on disk uses this rule; what removing an item frees
    // counts a file only once all its names were met (FileSizeTally).
    static bool countsAtFirstName(IdentitySet& seen, const FileSystemIdentity& identity, std::uint64_t linkCount) {
        return linkCount < 2 || seen.insert(identity).second;
    }
    static bool countsAtFirstName(IdentitySet& seen, const FileStatus& status) {
        return countsAtFirstName(seen, FileInspection::identity(status), status.linkCount);
    }

    // Folders add their blocks; every other entry counts one file and adds
    // its blocks when it counts at its first name met (with `seen`). A stop
    // request ends the walk with what was counted so far.
    static Measured measure(const std::string& path, IdentitySet& seen, std::stop_token stop = {});
    static Measured measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                            std::stop_token stop = {});

    // Which of several walks made in turn last met each entry: one flat
    // table in place of a set per walk and a set for them all, since every
    // entry of a large tree goes through it.
    class Sightings {
    public:
        enum class Met { never, inEarlierWalk, inThisWalk };
        // Notes that walk `walk` met `identity` and says who met it before.
        // Walks are numbered from 1, each later one higher.
        Met meet(const FileSystemIdentity& identity, std::uint32_t walk);
        std::size_t size() const { return m_used; }

    private:
        struct Slot {
            FileSystemIdentity identity;
            std::uint32_t walk = 0;  // 0: empty
        };
        std::size_t slotOf(const FileSystemIdentity& identity) const;
        void grow();

        std::vector<Slot> m_slots;
        std::size_t m_used = 0;
    };

    // Counts each entry as new to walk `walk` ("own") and as new to every
    // walk sharing `seen` ("all") and enters hard-linked files into
    // `linked`. Bounded by `deadline` instead of cancellation: the clock is
    // read at every 4,096th entry, and once it is past the deadline the walk
    // ends with what it has counted.
    // Threads: nearly all of a large walk is the kernel's status of each
    // entry, so folders are handed to up to `threads` walkers (the calling
    // thread and helpers this call starts and joins before it returns). They
    // note what they meet in `seen` and `linked` in turns under one lock; the
    // counts do not depend on which walker met an entry first, so a whole
    // walk gives the same result with any number of threads. `clock` must
    // then be safe to read from several threads. A walker's failure stops
    // the others and is thrown here once they are joined.
    static MeasuredBoth measureBoth(const std::string& path, std::uint32_t walk, Sightings& seen, LinkedFiles& linked,
                                    Date deadline, const Clock& clock = Clock::system(),
                                    unsigned threads = measuringThreads);

    static constexpr std::int64_t deadlineInterval = 4096;
    static constexpr unsigned measuringThreads = 4;
};

}  // namespace dravik
