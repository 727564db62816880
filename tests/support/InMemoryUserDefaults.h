/*
 * Keeps preferences in a map for tests and counts the calls that write to it. One mutex guards
 * both the map and the counter, so a reader on another thread sees a write together with its
 * count.
 */
#pragma once

#include <map>
#include <mutex>

#include "platform/UserDefaults.h"

namespace dravik::test {

class InMemoryUserDefaults final : public UserDefaults {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(key);
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const DefaultsValue& value) override {
        std::lock_guard lock(m_mutex);
        m_values[key] = value;
        // Counts calls, not changes: storing an equal value again adds one too.
        ++m_writes;
    }
    void remove(const std::string& key) override {
        std::lock_guard lock(m_mutex);
        m_values.erase(key);
        ++m_writes;
    }
    int writeCount() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, DefaultsValue> m_values;
    int m_writes = 0;
};

}  // namespace dravik::test
