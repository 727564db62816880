/*
 * Writes each notifier call as one line of text into a list guarded by a mutex, and answers with a
 * future that is already complete. Code that waits on that future therefore goes on at once.
 */
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ConversionNotifier.h"

namespace dravik::test {

// Keeps every call, in order: "permission" and "post <id>|<title>|<body>".
// Safe from any thread.
class RecordingConversionNotifier final : public ConversionNotifying {
public:
    std::future<void> requestPermission() override { return add("permission"); }
    // The unnamed number is left out of the recorded line, so tests cannot check it here.
    std::future<void> post(const std::string& id, const std::string& title, const std::string& body,
                           double) override {
        return add("post " + id + "|" + title + "|" + body);
    }
    std::future<void> cancel(const std::string& id) override { return add("cancel " + id); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::future<void> add(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        std::promise<void> done;
        done.set_value();
        // The future shares its state with the promise and stays ready after the promise is gone.
        return done.get_future();
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

}  // namespace dravik::test
