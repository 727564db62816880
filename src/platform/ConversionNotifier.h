#pragma once

// Posts the application's own user notifications (drive alerts, format
// conversions) through the person's notification centre, each known by
// "dravik.conversion." and its id.
//
// Threads: every operation may be called from any thread and returns at
// once; the notifier runs them one at a time, in the order they were
// called, on a SerialExecutor of its own, so the caller never waits for the
// centre. The centre's failures are dropped, as the centre does.

#include <memory>
#include <string>

#include "platform/Notifications.h"
#include "platform/SerialExecutor.h"

namespace dravik {

class ConversionNotifying {
public:
    virtual ~ConversionNotifying() = default;
    // Asks the person for permission only while it has not been decided.
    virtual void requestPermission() = 0;
    // Replaces a pending notification under `id` with this one, shown with
    // the default sound `after` seconds from now.
    virtual void post(const std::string& id, const std::string& title, const std::string& body, double after) = 0;
    // Withdraws the notification under `id` while it is pending.
    virtual void cancel(const std::string& id) = 0;
};

class ConversionNotifier final : public ConversionNotifying {
public:
    static constexpr const char* kIdentifierPrefix = "dravik.conversion.";

    explicit ConversionNotifier(std::shared_ptr<NotificationCenter> center);

    void requestPermission() override;
    // The centre delivers every notification one second after it is added,
    // so `after` is that second: the only delay its callers ask for.
    void post(const std::string& id, const std::string& title, const std::string& body, double after) override;
    void cancel(const std::string& id) override;

private:
    std::shared_ptr<NotificationCenter> m_center;
    std::shared_ptr<SerialExecutor> m_executor = std::make_shared<SerialExecutor>();
};

}  // namespace dravik
