/*
 * Records requests to open, reveal, launch or show the trash and answers them with a preset flag,
 * while the running-application queries answer from what the test set. One mutex guards the
 * records and the set values, and the getters return copies, so a test can look at them while
 * other threads go on calling. The two public flags lie outside that lock, so they are set before
 * other threads start.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace dravik::test {

// Keeps what would have been opened or shown, from any thread.
class FakeWorkspace : public Workspace {
public:
    bool open(const std::string& url) override {
        std::lock_guard lock(m_mutex);
        m_opened.push_back(url);
        // The request is recorded even when the answer is false, so refused attempts show up too.
        return opens;
    }
    // Goes by the prefix alone and leaves no record.
    bool canOpen(const std::string& url) override { return url.starts_with("x-apple.") ? opensSettings : opens; }
    bool reveal(const std::vector<std::string>& paths) override {
        std::lock_guard lock(m_mutex);
        // One entry per call: revealing two paths together adds a single list of two.
        m_revealed.push_back(paths);
        return opens;
    }
    bool showTrashInFileManager() override {
        std::lock_guard lock(m_mutex);
        ++m_trashShown;
        return opens;
    }
    int trashShown() const {
        std::lock_guard lock(m_mutex);
        return m_trashShown;
    }
    int runningApplicationCount(const std::string& bundleID) override {
        std::lock_guard lock(m_mutex);
        auto it = m_running.find(bundleID);
        return it == m_running.end() ? 0 : it->second;
    }
    void setRunningApplicationCount(const std::string& bundleID, int count) {
        std::lock_guard lock(m_mutex);
        m_running[bundleID] = count;
    }
    std::vector<std::string> runningApplicationPaths() override {
        std::lock_guard lock(m_mutex);
        return m_runningPaths;
    }
    void setRunningApplicationPaths(std::vector<std::string> paths) {
        std::lock_guard lock(m_mutex);
        // Replaces the whole list and leaves the counts by bundle identifier alone.
        m_runningPaths = std::move(paths);
    }
    bool launchApplication(const std::string& entry) override {
        std::lock_guard lock(m_mutex);
        m_launched.push_back(entry);
        return opens;
    }
    std::vector<std::string> launched() const {
        std::lock_guard lock(m_mutex);
        return m_launched;
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }
    std::vector<std::vector<std::string>> revealed() const {
        std::lock_guard lock(m_mutex);
        return m_revealed;
    }

    bool opens = true;  // what open(), reveal() and the others answer
    bool opensSettings = true;  // whether canOpen() finds a panel for a settings address

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_launched;
    std::vector<std::vector<std::string>> m_revealed;
    std::map<std::string, int> m_running;
    std::vector<std::string> m_runningPaths;
    int m_trashShown = 0;
};

}  // namespace dravik::test
