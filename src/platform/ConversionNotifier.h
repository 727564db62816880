#pragma once

// The user notifications of a conversion and of drive health: one small
// interface, so that their owners can be given another implementation, and
// its implementation on the notification centre. Every notification carries
// the identifier "dravik.conversion." + the caller's id.
//
// Threads: every operation may be called from any thread; the calls of one
// notifier run one at a time, in the order they were made, on its serial
// executor. Each gives a future that is ready once the centre has handled
// the call; a caller that doesn't wait simply drops it. Nothing fails.

#include <future>
#include <memory>
#include <string>

#include "platform/Notifications.h"
#include "platform/SerialExecutor.h"

namespace dravik {

class ConversionNotifying {
public:
    virtual ~ConversionNotifying() = default;

    // Asks the person for permission to alert with sound, the first time
    // only: an answer already given is not asked again.
    virtual std::future<void> requestPermission() = 0;
    // Schedules one notification `afterSeconds` ahead (at least one second),
    // replacing a pending one with the same id.
    virtual std::future<void> post(const std::string& id, const std::string& title, const std::string& body,
                                   double afterSeconds) = 0;
    // Withdraws the pending notification with that id; one already shown
    // stays in the person's list.
    virtual std::future<void> cancel(const std::string& id) = 0;
};

class ConversionNotifier final : public ConversionNotifying {
public:
    static constexpr const char* kIdentifierPrefix = "dravik.conversion.";

    // `center` is shared with the application's other posters.
    explicit ConversionNotifier(std::shared_ptr<NotificationCenter> center,
                                WorkerPool& pool = SerialExecutor::sharedPool());

    std::future<void> requestPermission() override;
    std::future<void> post(const std::string& id, const std::string& title, const std::string& body,
                           double afterSeconds) override;
    std::future<void> cancel(const std::string& id) override;

    static std::string identifier(const std::string& id) { return kIdentifierPrefix + id; }

private:
    std::shared_ptr<NotificationCenter> m_center;
    SerialExecutor m_executor;
};

}  // namespace dravik
