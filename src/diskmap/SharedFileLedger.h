#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/FileSystemIdentity.h"
#include "diskmap/NativeDirectoryEntry.h"

namespace dravik {

// Which of the bytes charged to a branch belong to files that are also
// reachable from outside it. Every entry of a hard-linked or cloned file
// is charged an equal share of the file's bytes, so the shares of all its
// entries add up to the file once; the ledger remembers, per branch, the
// shared files met there, and once the branch is read to its end tells how
// many of its bytes stand for data that other entries elsewhere share.
// Files are known by the identity every walk uses, but the counting is
// its own: neither "bytes at the first name met" (TreeSize) nor "bytes once
// every name was met" (FileSizeTally) tells how a branch's shares divide
// between inside and outside it.
// One ledger per scan call, fed by every worker. Each worker writes to a
// shelf of its own (its notes then cost no wait on the others); settling a
// branch gathers the branch's notes from every shelf once, and branches
// settle at once on several threads. Every call takes its locks for its
// whole work and calls out to nothing meanwhile.
class SharedFileLedger {
public:
    using Inode = FileSystemIdentity;

    // What one entry tells the ledger, kept so that a worker can hand over
    // a whole folder's shared files under one lock.
    struct Note {
        Inode inode;
        std::uint32_t linkCount = 0;
        std::uint32_t cloneReferenceCount = 0;
        std::uint64_t cloneID = 0;
        std::int64_t share = 0;  // the entry's attributed size

        static Note of(const NativeDirectoryEntry& entry);
    };

    // One shared file as met in one branch. `links`, `clones`, `cloneID`
    // and `share` come from its first entry noted there.
    struct Holding {
        std::int64_t seen = 0;   // entries of the file met in the branch
        std::int64_t links = 1;  // hard links, at least 1
        std::int64_t clones = 1;
        std::uint64_t cloneID = 0;
        std::int64_t share = 0;  // bytes charged per entry
    };

    // `writers` shelves (at least one), one per worker that notes at once.
    explicit SharedFileLedger(std::size_t writers = 1);

    // Records one entry of a regular file found in `branchPath`. Entries
    // without a file id are not recorded.
    void note(const NativeDirectoryEntry& entry, const std::string& branchPath);
    // The same for several entries of one branch, on shelf `writer` (taken
    // modulo the shelf count). A worker keeps to its own shelf.
    void note(const std::vector<Note>& notes, const std::string& branchPath, std::size_t writer = 0);

    // The branch's externally shared bytes. Settles the branch: its
    // holdings are released and later answers repeat this one. Asked only
    // once every folder of the branch was read without cancellation.
    std::int64_t externallySharedBytes(const std::string& branchPath);

private:
    // The holdings of a branch's notes, by file, each with its `seen`
    // count; and for each clone id, how many distinct files carry it.
    static std::vector<Holding> holdings(std::vector<Note> notes,
                                         std::unordered_map<std::uint64_t, std::int64_t>& cloneInodes);


    // One writer's notes of the branches not yet settled, in the order
    // they came: the holdings are made from them once, when the branch
    // settles. A list of notes costs a fraction of a table of holdings.
    struct alignas(64) Shelf {
        std::mutex lock;
        std::unordered_map<std::string, std::vector<Note>> branches;  // guarded by lock
    };

    // One branch's answer, made once. Its lock is held while the answer is
    // made, so that branches settle at once on several threads and a second
    // asker of one branch waits for the first's answer.
    struct Settlement {
        std::mutex lock;
        std::optional<std::int64_t> bytes;  // guarded by lock
    };

    std::vector<Shelf> m_shelves;  // sized once, at construction
    // Lock order: m_settleLock alone; then a settlement's lock before any
    // shelf's lock, never the other way round.
    std::mutex m_settleLock;
    std::unordered_map<std::string, std::unique_ptr<Settlement>> m_settlements;  // guarded by m_settleLock
};

}  // namespace dravik
