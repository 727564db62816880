/*
 * Plays back scripted folders through the batch reading interface. open() hands out a reader bound
 * to one stored folder; its readBatch() writes small fixed-size records that hold only indexes,
 * and parseEntry() turns those indexes back into the scripted entry. Per-entry stats and the
 * fallback listing are answered from the same script. Readers share the source's mutex to log
 * batch calls and stats, which tests read back through batchCalls() and stats().
 */
#include "FakeDirectorySource.h"

#include <cstring>
#include <stdexcept>

namespace dravik::test {
namespace {

// A record in the caller's buffer: its length, the batch and the entry.
struct FakeRecord {
    std::uint32_t length;
    std::uint32_t batch;
    std::uint32_t entry;
    std::uint32_t padding;
};

}  // namespace

class FakeDirectorySource::FakeDirectory final : public DirectorySource::Directory {
public:
    FakeDirectory(const FakeDirectorySource& source, std::string path, const Folder& folder)
        : m_source(source), m_path(std::move(path)), m_folder(folder) {}

    long readBatch(char* buffer, std::size_t size, int* error) override {
        // The count moves on even when the call fails: with three batches and failAtBatch 1, the
        // call after the failure answers batch 2.
        const int call = m_nextBatch++;
        {
            std::lock_guard lock(m_source.m_mutex);
            ++m_source.m_batchCalls[m_path];
        }
        if (call == m_folder.failAtBatch) {
            if (error) *error = m_folder.batchError;
            return -1;
        }
        const auto count = m_folder.batches.size();
        // With two batches and repeat 3, calls 0 to 5 answer batches 0, 1, 0, 1, 0, 1, and call 6
        // returns 0 for the end.
        if (count == 0 || static_cast<std::size_t>(call) >= count * static_cast<std::size_t>(m_folder.repeat)) return 0;
        const auto index = static_cast<std::size_t>(call) % count;
        const auto& batch = m_folder.batches[index];
        // A batch is never split over two calls, so one that does not fit is a mistake in the
        // test's script and throws.
        if (batch.size() * sizeof(FakeRecord) > size) throw std::logic_error("a fake batch larger than the buffer");
        std::size_t filled = 0;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            FakeRecord record{sizeof(FakeRecord), static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(i), 0};
            // A length of 0 makes parseEntry() refuse the record. Only call 0 does this, so a
            // repeat of the first batch comes out whole, and the default of -1 matches no record.
            if (call == 0 && static_cast<int>(i) == m_folder.malformedRecord) record.length = 0;
            std::memcpy(buffer + filled, &record, sizeof record);
            filled += sizeof record;
        }
        return static_cast<long>(filled);
    }

    bool parseEntry(const char* filled, std::size_t filledBytes, std::size_t offset,
                    DirectoryEntryRecord& out) override {
        // The subtraction is unsigned, so offset must not exceed filledBytes; otherwise it wraps
        // to a huge value and the check passes.
        if (filledBytes - offset < sizeof(FakeRecord)) return false;
        FakeRecord record;
        // Copied out instead of cast, because a char buffer need not be aligned for the record.
        std::memcpy(&record, filled + offset, sizeof record);
        if (record.length < sizeof(FakeRecord)) return false;
        const Entry& entry = m_folder.batches.at(record.batch).at(record.entry);
        out = entry.bulk;
        // Length and name are set after the bulk copy, which would otherwise overwrite them with
        // the script's ignored values.
        out.length = record.length;
        out.name = entry.name;
        return true;
    }

    std::optional<FileStatus> statEntry(std::string_view name, int* error) override {
        {
            std::lock_guard lock(m_source.m_mutex);
            // Logged before the lookup, so stats that fail are recorded too.
            m_source.m_stats.push_back(m_path + "/" + std::string(name));
        }
        auto answer = [&](const Entry& entry) -> std::optional<FileStatus> {
            if (entry.status) return entry.status;
            if (error) *error = entry.statError;
            return std::nullopt;
        };
        // The first entry of that name wins, with batches searched before the listed-only entries;
        // a name found in neither gives ENOENT.
        for (const auto& batch : m_folder.batches)
            for (const auto& entry : batch)
                if (entry.name == name) return answer(entry);
        for (const auto& entry : m_folder.listedOnly)
            if (entry.name == name) return answer(entry);
        if (error) *error = ENOENT;
        return std::nullopt;
    }

    std::optional<FileStatus> status(int*) override { return m_folder.status; }

private:
    const FakeDirectorySource& m_source;
    std::string m_path;
    const Folder& m_folder;  // owned by the source, which outlives its folders' readers
    int m_nextBatch = 0;
};

// Derives the stat answer from the bulk record, so file() and folder() entries tell the same story
// both ways. A test that wants them to differ changes the entry's status afterwards.
FileStatus FakeDirectorySource::statusOf(const DirectoryEntryRecord& bulk) {
    FileStatus s;
    s.device = bulk.deviceID;
    s.inode = bulk.fileID;
    s.linkCount = bulk.linkCount;
    s.allocatedSize = bulk.allocatedSize;
    s.allocatedSizeKnown = true;
    s.flags = bulk.flags;
    switch (bulk.objectType) {
        case DirectoryObjectType::regular: s.type = FileType::regular; break;
        case DirectoryObjectType::directory: s.type = FileType::directory; break;
        case DirectoryObjectType::symbolicLink: s.type = FileType::symbolicLink; break;
        case DirectoryObjectType::fifo: s.type = FileType::fifo; break;
        default: s.type = FileType::unknown; break;
    }
    return s;
}

FakeDirectorySource::Entry FakeDirectorySource::file(std::string name, std::int64_t allocated, std::uint64_t inode,
                                                     std::uint32_t links, std::uint64_t device) {
    Entry e;
    e.name = std::move(name);
    e.bulk.objectType = DirectoryObjectType::regular;
    e.bulk.deviceID = device;
    e.bulk.fileID = inode;
    e.bulk.linkCount = links;
    e.bulk.allocatedSize = allocated;
    e.bulk.hasAllocatedSize = true;
    e.status = statusOf(e.bulk);
    return e;
}

FakeDirectorySource::Entry FakeDirectorySource::folder(std::string name, std::uint64_t inode, std::uint64_t device) {
    Entry e;
    e.name = std::move(name);
    e.bulk.objectType = DirectoryObjectType::directory;
    e.bulk.deviceID = device;
    e.bulk.fileID = inode;
    e.bulk.hasAllocatedSize = true;
    e.bulk.allocatedSize = 4096;
    e.status = statusOf(e.bulk);
    return e;
}

void FakeDirectorySource::add(const std::string& path, Folder folder) {
    std::lock_guard lock(m_mutex);
    // Device 0 stands for a status the test did not fill in, and gets kDevice and the directory
    // type. With any other device the status stays as given, its type included.
    if (folder.status.device == 0) {
        folder.status.device = kDevice;
        folder.status.type = FileType::directory;
    }
    m_folders[path] = std::move(folder);
}

std::vector<std::string> FakeDirectorySource::stats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

int FakeDirectorySource::batchCalls(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_batchCalls.find(path);
    return it == m_batchCalls.end() ? 0 : it->second;
}

std::unique_ptr<DirectorySource::Directory> FakeDirectorySource::open(const std::string& path, int* error) const {
    std::lock_guard lock(m_mutex);
    auto it = m_folders.find(path);
    if (it == m_folders.end() || it->second.openError) {
        if (error) *error = it == m_folders.end() ? ENOENT : it->second.openError;
        return nullptr;
    }
    // The reader keeps a reference to the stored folder. Map elements stay where they are when
    // other paths are added, so the reference remains valid.
    return std::make_unique<FakeDirectory>(*this, path, it->second);
}

// Ignores openError, so a folder that cannot be opened still has a status.
std::optional<FileStatus> FakeDirectorySource::statPath(const std::string& path, int* error) const {
    std::lock_guard lock(m_mutex);
    auto it = m_folders.find(path);
    if (it == m_folders.end()) {
        if (error) *error = ENOENT;
        return std::nullopt;
    }
    return it->second.status;
}

std::optional<std::vector<std::string>> FakeDirectorySource::listNames(const std::string& path, int* error) const {
    std::lock_guard lock(m_mutex);
    auto it = m_folders.find(path);
    if (it == m_folders.end() || it->second.listError || it->second.openError) {
        // When both errors are set, listError is the one reported. openError alone makes the
        // listing fail as well.
        if (error) *error = it == m_folders.end() ? ENOENT : (it->second.listError ? it->second.listError : it->second.openError);
        return std::nullopt;
    }
    // An explicit listing is used even when it is empty, which lets a test show a folder whose
    // names have all gone.
    if (it->second.listing) return it->second.listing;
    std::vector<std::string> names;
    // Each batch is walked once whatever repeat says, so repeated batches add no duplicate names
    // here.
    for (const auto& batch : it->second.batches)
        for (const auto& entry : batch) names.push_back(entry.name);
    for (const auto& entry : it->second.listedOnly) names.push_back(entry.name);
    return names;
}

}  // namespace dravik::test
