/*
 * Collects log entries as pairs of category and message under a mutex, and hands out a copy of the
 * list, so a test can read it while other threads still log.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/SystemLog.h"

namespace dravik::test {

// Keeps every entry, from any thread, instead of writing it.
class RecordingSystemLog : public SystemLog {
public:
    void log(std::string_view category, std::string_view message) override {
        std::lock_guard lock(m_mutex);
        // The views are copied into strings because the caller's text may not outlive the call.
        m_entries.emplace_back(std::string(category), std::string(message));
    }
    std::vector<std::pair<std::string, std::string>> entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_entries;
};

}  // namespace dravik::test
