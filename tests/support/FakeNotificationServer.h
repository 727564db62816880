#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dravik::test {

// A desktop notification server on the session bus, for tests that run
// under rerunUnderSessionBus: it owns org.freedesktop.Notifications on a
// connection and thread of its own, records Notify and CloseNotification,
// gives out ids 1, 2, … (a Notify that replaces an id it gave keeps that
// id), answers CloseNotification with NotificationClosed, and emits
// ActionInvoked when the test clicks. Recorded calls may be read from any
// thread.
class FakeNotificationServer {
public:
    struct Notify {
        std::string appName;
        std::uint32_t replacesID = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::map<std::string, std::string> hints;  // the text-valued ones
        std::int32_t expireTimeout = 0;
        std::uint32_t id = 0;  // what the server answered; 0 when it refused
    };

    FakeNotificationServer();
    ~FakeNotificationServer();

    // Whether the server reached the bus and owns the name.
    bool serving() const;
    // From now on Notify (still recorded) and CloseNotification answer
    // with an error.
    void answerErrors();
    // Emits ActionInvoked for `id`; returns once it is sent.
    void click(std::uint32_t id, const std::string& actionKey = "default");

    std::vector<Notify> notifies() const;
    std::vector<std::uint32_t> closed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik::test
