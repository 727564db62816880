#include "devtools/TreeSize.h"

#include <utility>

#include "core/Saturating.h"
#include "platform/DirectoryEnumerator.h"

namespace dravik {
namespace {

DirectoryEnumerator::Options physicalWalk() {
    DirectoryEnumerator::Options options;
    options.measuring = true;
    options.staysOnDevice = true;
    return options;
}

// Unreadable folders count nothing and never end the walk.
bool passOver(const std::string&, int) { return true; }

TreeSize::Measured measured(DirectoryEnumerator& walk, TreeSize::IdentitySet& seen, const std::stop_token& stop) {
    TreeSize::Measured result;
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        if (stop.stop_requested()) break;
        if (!entry->status || entry->afterContents) continue;
        const FileStatus& s = *entry->status;
        if (entry->isDirectory()) {
            result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
            continue;
        }
        result.files = saturatingAdd(result.files, 1);
        if (TreeSize::countsAtFirstName(seen, s)) result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
    }
    return result;
}

}  // namespace

TreeSize::Measured TreeSize::measure(const std::string& path, IdentitySet& seen, std::stop_token stop) {
    DirectoryEnumerator walk(path, physicalWalk(), passOver);
    return measured(walk, seen, stop);
}

TreeSize::Measured TreeSize::measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                                     std::stop_token stop) {
    DirectoryEnumerator walk(parent, name, physicalWalk(), passOver);
    return measured(walk, seen, stop);
}

std::size_t TreeSize::Sightings::slotOf(const FileSystemIdentity& identity) const {
    // Inode numbers come in runs: mix them so that neighbours spread out.
    std::uint64_t h = identity.fileID * 0x9E3779B97F4A7C15ULL ^ identity.deviceID;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask)
        if (m_slots[i].walk == 0 || m_slots[i].identity == identity) return i;
}

void TreeSize::Sightings::grow() {
    const std::size_t size = m_slots.empty() ? 1024 : m_slots.size() * 2;
    const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    for (const Slot& slot : old)
        if (slot.walk != 0) m_slots[slotOf(slot.identity)] = slot;
}

TreeSize::Sightings::Met TreeSize::Sightings::meet(const FileSystemIdentity& identity, std::uint32_t walk) {
    if ((m_used + 1) * 2 > m_slots.size()) grow();
    Slot& slot = m_slots[slotOf(identity)];
    if (slot.walk == 0) {
        slot = Slot{identity, walk};
        ++m_used;
        return Met::never;
    }
    const Met met = slot.walk == walk ? Met::inThisWalk : Met::inEarlierWalk;
    slot.walk = walk;
    return met;
}

TreeSize::MeasuredBoth TreeSize::measureBoth(const std::string& path, std::uint32_t walkNumber, Sightings& seen,
                                             LinkedFiles& linked, Date deadline, const Clock& clock) {
    MeasuredBoth result;
    // Every entry read counts toward the deadline check: the ones passed
    // over (unreadable folders, failed entries, second visits) too.
    std::int64_t entries = 0;
    auto pastDeadline = [&] { return ++entries % deadlineInterval == 0 && clock.now() > deadline; };
    DirectoryEnumerator walk(path, physicalWalk(), [&](const std::string&, int) { return !pastDeadline(); });
    while (const DirectoryEnumerator::Entry* entry = walk.next()) {
        if (pastDeadline()) break;
        if (!entry->status || entry->afterContents) continue;
        const FileStatus& s = *entry->status;
        const bool folder = entry->isDirectory();
        const FileSystemIdentity id = FileInspection::identity(s);
        const Sightings::Met met = seen.meet(id, walkNumber);
        if (met != Sightings::Met::inThisWalk) {
            result.ownBytes = saturatingAdd(result.ownBytes, s.allocatedSize);
            if (!folder) result.files = saturatingAdd(result.files, 1);
        }
        if (met == Sightings::Met::never) {
            result.newBytes = saturatingAdd(result.newBytes, s.allocatedSize);
            if (!folder) result.newFiles = saturatingAdd(result.newFiles, 1);
        }
        if (!folder && s.linkCount >= 2) noteLinkedNames(linked, id, s.allocatedSize, FileInspection::linkCount(s));
    }
    return result;
}

}  // namespace dravik
