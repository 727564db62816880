#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ConversionNotifier.h"

namespace dravik::test {

// Keeps every call, in order: "permission" and "post <id>|<title>|<body>".
// Safe from any thread.
class RecordingConversionNotifier final : public ConversionNotifying {
public:
    void requestPermission() override { add("permission"); }
    void post(const std::string& id, const std::string& title, const std::string& body, double) override {
        add("post " + id + "|" + title + "|" + body);
    }
    void cancel(const std::string& id) override { add("cancel " + id); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void add(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

}  // namespace dravik::test
