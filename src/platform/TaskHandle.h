#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

namespace dravik {

// A long operation that a model keeps: a thread with a stop source and the
// generation it was started for. The model compares the generation when the
// result comes back and drops a stale one. Destroying or replacing the handle
// asks the work to stop and waits for it; the work checks its stop token at
// the start of each item, so that wait is short.
class TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(std::uint64_t generation, std::function<void(std::stop_token)> body)
        : m_generation(generation), m_thread([body = std::move(body)](std::stop_token stop) { body(stop); }) {}

    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        if (this != &other) {
            stopAndWait();
            m_generation = other.m_generation;
            m_thread = std::move(other.m_thread);
        }
        return *this;
    }
    ~TaskHandle() { stopAndWait(); }

    std::uint64_t generation() const { return m_generation; }
    bool isActive() const { return m_thread.joinable(); }

    void cancel() { m_thread.request_stop(); }
    void wait() {
        if (!m_thread.joinable()) return;
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();  // the work dropped its own handle; it ends by itself
        } else {
            m_thread.join();
        }
    }
    void stopAndWait() {
        cancel();
        wait();
    }

private:
    std::uint64_t m_generation = 0;
    std::jthread m_thread;
};

}  // namespace dravik
