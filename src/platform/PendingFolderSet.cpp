#include "platform/PendingFolderSet.h"

#include <algorithm>

namespace dravik {
namespace {

// What the allocator hands out for `bytes`: a header word, rounded up to 16.
constexpr std::size_t allocated(std::size_t bytes) { return (bytes + sizeof(std::size_t) + 15) / 16 * 16; }

// A node of std::unordered_map<std::string, std::uint64_t>: the next
// pointer, the pair and the cached hash.
constexpr std::size_t kNodeBytes =
    allocated(sizeof(void*) + sizeof(std::pair<const std::string, std::uint64_t>) + sizeof(std::size_t));

}  // namespace

std::size_t PendingFolderSet::entryBytes(const std::string& key) {
    // Keys longer than the string's own room live on the heap.
    const std::size_t heap = key.size() > std::string().capacity() ? allocated(key.size() + 1) : 0;
    return kNodeBytes + heap;
}

void PendingFolderSet::countBuckets() {
    std::size_t buckets = 0;
    // An empty map's one bucket lives inside the map, not on the heap.
    for (const auto& [id, fs] : m_fileSystems)
        if (fs.newest.bucket_count() > 1) buckets += fs.newest.bucket_count();
    m_bucketBytes = buckets * sizeof(void*);
}

void PendingFolderSet::record(std::uint64_t fileSystem, std::string_view handle, std::uint64_t id) {
    if (m_lastID && fileSystem == m_lastFileSystem && handle == m_lastHandle) {
        *m_lastID = id;
        return;
    }
    FileSystem& fs = m_fileSystems[fileSystem];
    std::string key(handle);
    if (auto known = fs.newest.find(key); known != fs.newest.end()) {
        known->second = id;
        m_lastFileSystem = fileSystem;
        m_lastHandle = std::move(key);
        m_lastID = &known->second;
        return;
    }
    const std::size_t cost = entryBytes(key);
    // Buckets grow with the entries: one more pointer each, near enough.
    while (bytes() + cost + sizeof(void*) > m_maxBytes) {
        auto largest = std::max_element(m_fileSystems.begin(), m_fileSystems.end(), [](const auto& a, const auto& b) {
            return a.second.bytes < b.second.bytes;
        });
        if (largest->first == fileSystem || largest->second.bytes == 0) {
            // This file system goes: "changed everywhere from now" covers the change.
            markEverywhere(fileSystem, id);
            return;
        }
        markEverywhere(largest->first, id);
    }
    const auto entry = fs.newest.emplace(std::move(key), id);
    fs.bytes += cost;
    m_bytes += cost;
    countBuckets();
    m_lastFileSystem = fileSystem;
    m_lastHandle = entry.first->first;
    m_lastID = &entry.first->second;
}

void PendingFolderSet::markEverywhere(std::uint64_t fileSystem, std::uint64_t id) {
    FileSystem& fs = m_fileSystems[fileSystem];
    m_bytes -= fs.bytes;
    fs.bytes = 0;
    fs.newest = {};  // a cleared map would keep its buckets
    fs.everywhereSince = id;
    if (fileSystem == m_lastFileSystem) m_lastID = nullptr;
    countBuckets();
}

PendingFolderSet::Since PendingFolderSet::changedSince(std::uint64_t fileSystem, std::uint64_t since) const {
    Since result;
    const auto fs = m_fileSystems.find(fileSystem);
    if (fs == m_fileSystems.end()) return result;
    if (since < fs->second.everywhereSince) {
        result.everywhere = true;
        return result;
    }
    for (const auto& [handle, newest] : fs->second.newest)
        if (newest > since) result.handles.push_back(handle);
    return result;
}

std::size_t PendingFolderSet::folderCount() const {
    std::size_t count = 0;
    for (const auto& [id, fs] : m_fileSystems) count += fs.newest.size();
    return count;
}

}  // namespace dravik
