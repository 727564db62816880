/*
 * Works out how many of a branch's bytes belong to files that also have links or clones elsewhere.
 * Workers pile up raw notes on their shelves; the first request for a branch's answer takes its
 * notes off every shelf, groups them by file and adds up the shares of files not wholly met
 * inside. The answer is then kept, so a note added for that branch afterwards no longer changes
 * it.
 */
#include "diskmap/SharedFileLedger.h"

#include <algorithm>

#include "core/Saturating.h"

namespace dravik {
namespace {

// A count below 2 or a zero clone id means the file is not treated as cloned; the factor 1 makes
// the settling code skip its clone test.
std::int64_t cloneFactor(const SharedFileLedger::Note& note) {
    return (note.cloneReferenceCount >= 2 && note.cloneID != 0) ? note.cloneReferenceCount : 1;
}

bool inodeLess(const SharedFileLedger::Note& a, const SharedFileLedger::Note& b) { return a.inode < b.inode; }

}  // namespace

SharedFileLedger::Note SharedFileLedger::Note::of(const NativeDirectoryEntry& entry) {
    Note note;
    note.inode = Inode{entry.deviceID, entry.fileID};
    note.linkCount = entry.linkCount;
    note.cloneReferenceCount = entry.cloneReferenceCount;
    note.cloneID = entry.cloneID;
    note.share = entry.attributedSize();
    return note;
}

// At least one shelf, since `note` takes the writer modulo the shelf count and zero would divide
// by zero.
SharedFileLedger::SharedFileLedger(std::size_t writers) : m_shelves(std::max<std::size_t>(writers, 1)) {}

void SharedFileLedger::note(const NativeDirectoryEntry& entry, const std::string& branchPath) {
    if (entry.fileID == 0) return;
    note(std::vector<Note>{Note::of(entry)}, branchPath);
}

void SharedFileLedger::note(const std::vector<Note>& notes, const std::string& branchPath, std::size_t writer) {
    if (notes.empty()) return;
    Shelf& shelf = m_shelves[writer % m_shelves.size()];
    std::lock_guard guard(shelf.lock);
    auto& kept = shelf.branches[branchPath];
    for (const Note& n : notes)
        if (n.inode.fileID != 0) kept.push_back(n);
}

std::vector<SharedFileLedger::Holding> SharedFileLedger::holdings(
    std::vector<Note> notes, std::unordered_map<std::uint64_t, std::int64_t>& cloneInodes) {
    // Stable: the first note of each file stays first among its own.
    std::stable_sort(notes.begin(), notes.end(), inodeLess);
    std::vector<Holding> out;
    // Each pass consumes one run of equal inodes: sorted notes A, A, B give a holding with `seen`
    // 2 and another with `seen` 1.
    for (std::size_t i = 0; i < notes.size();) {
        const Note& first = notes[i];
        Holding holding;
        holding.links = first.linkCount == 0 ? 1 : first.linkCount;
        holding.clones = cloneFactor(first);
        holding.cloneID = first.cloneID;
        holding.share = first.share;
        std::size_t end = i;
        while (end < notes.size() && notes[end].inode == first.inode) ++end;
        holding.seen = static_cast<std::int64_t>(end - i);
        // Counted per file, not per entry: a cloned file met under two hard links adds 1 to its
        // clone id.
        if (holding.clones > 1) {
            auto& count = cloneInodes[holding.cloneID];
            count = saturatingAdd(count, 1);
        }
        out.push_back(holding);
        i = end;
    }
    return out;
}

std::int64_t SharedFileLedger::externallySharedBytes(const std::string& branchPath) {
    Settlement* settlement = nullptr;
    {
        // Held just long enough to find or create the slot. The settlement lives on the heap, so
        // the pointer stays good when another branch's insertion rehashes the table.
        std::lock_guard guard(m_settleLock);
        auto& slot = m_settlements[branchPath];
        if (!slot) slot = std::make_unique<Settlement>();
        settlement = slot.get();
    }
    std::lock_guard guard(settlement->lock);
    if (settlement->bytes) return *settlement->bytes;
    std::vector<Note> notes;
    for (Shelf& shelf : m_shelves) {
        std::lock_guard shelfGuard(shelf.lock);
        const auto it = shelf.branches.find(branchPath);
        if (it == shelf.branches.end()) continue;
        if (notes.empty())
            notes = std::move(it->second);
        else
            notes.insert(notes.end(), it->second.begin(), it->second.end());
        shelf.branches.erase(it);
    }
    std::unordered_map<std::uint64_t, std::int64_t> cloneInodes;
    std::int64_t total = 0;
    for (const Holding& holding : holdings(std::move(notes), cloneInodes)) {
        // Inside means every hard link was met here and, for a clone, at least as many distinct
        // files with its id as its reference count. With 3 links, 2 seen and a share of 100, the
        // file adds 200.
        bool inside = holding.seen >= holding.links;
        if (holding.clones > 1) {
            const auto clone = cloneInodes.find(holding.cloneID);
            inside = inside && clone != cloneInodes.end() && clone->second >= holding.clones;
        }
        if (!inside) total = saturatingAdd(total, saturatingMultiply(holding.share, holding.seen));
    }
    settlement->bytes = total;
    return total;
}

}  // namespace dravik
