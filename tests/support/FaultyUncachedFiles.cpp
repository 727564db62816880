/*
 * Puts a wrapper around the system's uncached files so that calls are counted and chosen ones get
 * a planned answer. The wrapper made by create owns the real file and refers back to its
 * FaultyUncachedFiles, which keeps the settings and counts for all files it made and so must
 * outlive them. A transfer is counted first, then answered by a fault, simulated or passed on, and
 * last reported to onTransfer.
 */
#include "FaultyUncachedFiles.h"

namespace dravik::test {

class FaultyUncachedFile final : public UncachedFile {
public:
    FaultyUncachedFile(FaultyUncachedFiles& owner, std::unique_ptr<UncachedFile> real)
        : m_owner(owner), m_real(std::move(real)) {}

    std::optional<FileStatus> status() override { return m_real->status(); }

    Transfer write(const void* data, std::size_t size, std::int64_t offset) override {
        int call = 0;
        {
            std::lock_guard lock(m_owner.m_mutex);
            call = ++m_owner.m_counts.writes;
            // A block of up to 4096 bytes rewritten at the start is not a wrap, nor is the first
            // write.
            if (offset == 0 && call > 1 && size > 4096) ++m_owner.m_counts.wraps;
            m_owner.m_counts.largestWriteEnd =
                std::max(m_owner.m_counts.largestWriteEnd, offset + static_cast<std::int64_t>(size));
        }
        // Returns before onTransfer, so a faulted write moves no stopwatch, though it is already
        // in the counts.
        if (m_owner.writeFault && m_owner.writeFault->call == call) return m_owner.writeFault->result;
        const Transfer t = m_owner.simulateTransfers ? Transfer{static_cast<std::int64_t>(size), 0}
                                                     : m_real->write(data, size, offset);
        if (m_owner.onTransfer) m_owner.onTransfer(true, offset, size);
        return t;
    }

    Transfer read(void* data, std::size_t size, std::int64_t offset) override {
        int call = 0;
        {
            std::lock_guard lock(m_owner.m_mutex);
            call = ++m_owner.m_counts.reads;
        }
        if (m_owner.readFault && m_owner.readFault->call == call) return m_owner.readFault->result;
        const Transfer t = m_owner.simulateTransfers ? Transfer{static_cast<std::int64_t>(size), 0}
                                                     : m_real->read(data, size, offset);
        if (m_owner.onTransfer) m_owner.onTransfer(false, offset, size);
        return t;
    }

    std::optional<std::int64_t> availableBytes() override {
        {
            std::lock_guard lock(m_owner.m_mutex);
            ++m_owner.m_counts.spaceChecks;
        }
        if (m_owner.available) return m_owner.available;
        return m_real->availableBytes();
    }

    int flush() override {
        {
            std::lock_guard lock(m_owner.m_mutex);
            ++m_owner.m_counts.flushes;
        }
        if (m_owner.flushError) return *m_owner.flushError;
        return m_real->flush();
    }

private:
    FaultyUncachedFiles& m_owner;
    std::unique_ptr<UncachedFile> m_real;
};

UncachedFileSystem::Created FaultyUncachedFiles::create(const std::string& path) {
    // Answered before the system is asked, so a planned failure leaves no file on disk.
    if (createError) return {nullptr, *createError};
    auto created = UncachedFileSystem::system().create(path);
    if (!created.file) return created;
    return {std::make_unique<FaultyUncachedFile>(*this, std::move(created.file)), 0};
}

}  // namespace dravik::test
