#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ProcessProbe.h"
#include "ManualClock.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/ThreadPriority.h"
#include "platform/VolumeInfo.h"

namespace dravik::test {

// A scanner of volumes other than the startup volume, reading through
// `source` and timing reports on `clock` (the system clock when null).
inline NativeDiskUsageScanner volumeScanner(const DirectorySource& source = DirectorySource::system(),
                                            Clock* clock = nullptr) {
    DiskScanSystem system;
    system.directories = &source;
    system.volumes = &VolumeInfo::system();
    system.host = ScanHost{1000, "/nonexistent/home/me", ""};
    system.layout = VolumeLayout::forLinux("/home/me");
    system.clock = clock;
    return NativeDiskUsageScanner(system);
}

inline NativeDiskUsageScanner::Branch branch(const std::string& name, const std::string& path, int depth = 3) {
    return NativeDiskUsageScanner::Branch{name, path, std::nullopt, std::nullopt, depth};
}


// A manual clock that counts how often a thread went to sleep on it, so a
// test can wait until the report timer has handled a deadline and gone
// back to sleep.
class CountingClock final : public Clock {
public:
    Date now() const override { return m_clock.now(); }
    std::uint64_t continuousNanoseconds() const override { return m_clock.continuousNanoseconds(); }
    bool sleepUntil(std::uint64_t deadline, std::stop_token stop) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_sleeps;
        }
        return m_clock.sleepUntil(deadline, std::move(stop));
    }
    void advance(double seconds) { m_clock.advance(seconds); }
    // Waits until the `n`-th sleep has begun.
    bool waitForSleep(int n) {
        return eventually([&] {
            std::lock_guard lock(m_mutex);
            return m_sleeps >= n && m_clock.sleepers() > 0;
        });
    }

private:
    ManualClock m_clock;
    std::mutex m_mutex;
    int m_sleeps = 0;
};

// Passes everything to another source, records the priority of every
// thread that opens a folder, and can hold the opening of one folder until
// the test lets it go.
class GatedSource final : public DirectorySource {
public:
    explicit GatedSource(const DirectorySource& inner) : m_inner(inner) {}

    // Opening any gated folder waits until release().
    void gate(std::string path) { m_gated.insert(std::move(path)); }
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    std::vector<ThreadPriority> priorities() const {
        std::lock_guard lock(m_mutex);
        return m_priorities;
    }

    std::unique_ptr<Directory> open(const std::string& path, int* error) const override {
        std::unique_lock lock(m_mutex);
        m_priorities.push_back(ThreadPriority::ofCurrentThread());
        if (m_gated.count(path)) {
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released; });
        }
        lock.unlock();
        return m_inner.open(path, error);
    }
    std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const override {
        return m_inner.listNames(path, error);
    }
    bool bulkSizesAreFinal() const override { return m_inner.bulkSizesAreFinal(); }
    std::optional<FileStatus> statPath(const std::string& path, int* error) const override {
        return m_inner.statPath(path, error);
    }

private:
    const DirectorySource& m_inner;
    std::set<std::string> m_gated;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_held = false;
    bool m_released = false;
    mutable std::vector<ThreadPriority> m_priorities;
};

}  // namespace dravik::test
