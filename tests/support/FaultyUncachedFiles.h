#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Stopwatch.h"
#include "platform/UncachedFile.h"

namespace dravik::test {

// A stopwatch that moves only when the test moves it.
class FakeStopwatch final : public Stopwatch {
public:
    std::uint64_t nanoseconds() override { return m_now.load(); }
    void advance(double seconds) { m_now += static_cast<std::uint64_t>(seconds * 1e9); }
    double seconds() const { return static_cast<double>(m_now.load()) / 1e9; }

private:
    std::atomic<std::uint64_t> m_now{1'000'000'000};
};

// The system's uncached files with faults injected: the real file is made,
// examined and removed, while transfers can fail, move nothing, or be
// simulated (reported as done without touching the disk, so a test can
// "write" gigabytes on a fake stopwatch). Used by one run's thread.
class FaultyUncachedFiles final : public UncachedFileSystem {
public:
    // The n-th call (from 1) of a kind answers `result` instead.
    struct Fault {
        int call = 1;
        UncachedFile::Transfer result;
    };

    std::optional<int> createError;
    bool simulateTransfers = false;
    std::optional<Fault> writeFault;
    std::optional<Fault> readFault;
    std::optional<int> flushError;
    std::optional<std::int64_t> available;  // what the free-space check reads
    // Called after every transfer that went through, e.g. to move a stopwatch.
    std::function<void(bool isWrite, std::int64_t offset, std::size_t size)> onTransfer;

    struct Counts {
        int writes = 0, reads = 0, flushes = 0, spaceChecks = 0;
        std::int64_t largestWriteEnd = 0;
        std::int64_t wraps = 0;  // sequential writes at offset 0 after the first
    };
    Counts counts() const {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }

    Created create(const std::string& path) override;
    std::optional<FileStatus> status(const std::string& path, int& error) override {
        return UncachedFileSystem::system().status(path, error);
    }
    int unlink(const std::string& path) override { return UncachedFileSystem::system().unlink(path); }
    std::uint32_t userID() override { return UncachedFileSystem::system().userID(); }

private:
    friend class FaultyUncachedFile;
    mutable std::mutex m_mutex;
    Counts m_counts;
};

}  // namespace dravik::test
