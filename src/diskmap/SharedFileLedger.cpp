#include "diskmap/SharedFileLedger.h"

#include "core/Hashing.h"
#include "core/Saturating.h"

namespace dravik {

std::size_t SharedFileLedger::InodeHash::operator()(const Inode& inode) const noexcept {
    std::size_t seed = std::hash<std::uint64_t>()(inode.fileID);
    hashCombine(seed, std::hash<std::uint64_t>()(inode.deviceID));
    return seed;
}

SharedFileLedger::Note SharedFileLedger::Note::of(const NativeDirectoryEntry& entry) {
    Note note;
    note.inode = Inode{entry.deviceID, entry.fileID};
    note.linkCount = entry.linkCount;
    note.cloneID = entry.cloneID;
    note.cloneReferenceCount = entry.cloneReferenceCount;
    note.share = entry.attributedSize();
    return note;
}

void SharedFileLedger::record(const Note& note, BranchLedger& ledger) {
    if (note.inode.fileID == 0) return;
    const std::int64_t clones = (note.cloneReferenceCount >= 2 && note.cloneID != 0) ? note.cloneReferenceCount : 1;
    auto [it, isNew] = ledger.inodes.try_emplace(note.inode);
    Holding& holding = it->second;
    if (isNew) {
        holding.links = note.linkCount == 0 ? 1 : note.linkCount;
        holding.clones = clones;
        holding.cloneID = note.cloneID;
        holding.share = note.share;
    }
    holding.seen = saturatingAdd(holding.seen, 1);
    if (clones > 1 && isNew) {
        auto& count = ledger.cloneInodes[note.cloneID];
        count = saturatingAdd(count, 1);
    }
}

void SharedFileLedger::note(const NativeDirectoryEntry& entry, const std::string& branchPath) {
    if (entry.fileID == 0) return;
    const Note n = Note::of(entry);
    std::lock_guard guard(m_lock);
    record(n, m_branches[branchPath]);
}

void SharedFileLedger::note(const std::vector<Note>& notes, const std::string& branchPath) {
    if (notes.empty()) return;
    std::lock_guard guard(m_lock);
    BranchLedger& ledger = m_branches[branchPath];
    for (const Note& n : notes) record(n, ledger);
}

std::int64_t SharedFileLedger::externallySharedBytes(const std::string& branchPath) {
    std::lock_guard guard(m_lock);
    if (auto settled = m_settled.find(branchPath); settled != m_settled.end()) return settled->second;
    BranchLedger ledger;
    if (auto it = m_branches.find(branchPath); it != m_branches.end()) {
        ledger = std::move(it->second);
        m_branches.erase(it);
    }
    std::int64_t total = 0;
    for (const auto& [inode, holding] : ledger.inodes) {
        bool inside;
        if (holding.clones > 1) {
            auto clone = ledger.cloneInodes.find(holding.cloneID);
            inside = clone != ledger.cloneInodes.end() && holding.seen >= holding.links &&
                     clone->second >= holding.clones;
        } else {
            inside = holding.seen >= holding.links;
        }
        if (!inside) total = saturatingAdd(total, saturatingMultiply(holding.share, holding.seen));
    }
    m_settled.emplace(branchPath, total);
    return total;
}

}  // namespace dravik
