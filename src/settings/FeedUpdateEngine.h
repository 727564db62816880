#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"
#include "platform/UserDefaults.h"
#include "settings/UpdateEngine.h"
#include "settings/UpdatePrompter.h"

namespace dravik {

// The update engine on Linux, standing in for an application update
// framework: it reads a JSON feed {"releases": [{"version", "notesURL",
// "downloadURL"}]} whose address is set outside the program, offers the
// newest release above the running version, and answers a check the person
// asked for with a prompt. It cannot install in place: "Open Download Page"
// opens the release's download page.
//
// Its own settings live in the "updater" suite: "automaticChecks" (default
// true) and "lastCheckDate" (seconds since 2001, written once a feed was
// read and understood). Scheduled checks are due at lastCheckDate + 1 day
// (60 s after start() when never checked), then daily.
//
// Threads: main thread only. The fetch runs as a background task and hands
// its outcome back through the engine's background steps; the schedule is a
// MainThreadAlarm. Destroying the engine cancels both; nothing is reported
// afterwards, and a prompt answered later does nothing.
class FeedUpdateEngine final : public UpdateEngine {
public:
    static constexpr double kCheckSpacing = 86'400;
    static constexpr double kFirstCheckDelay = 60;
    static constexpr std::size_t kMaxFeedBytes = 1u << 20;
    static constexpr std::size_t kMaxAddressFileBytes = 4096;

    struct Dependencies {
        std::shared_ptr<MainExecutor> mainExecutor;  // required
        std::shared_ptr<Clock> clock;                // required
        std::shared_ptr<UserDefaults> settings;      // the "updater" suite; required
        std::shared_ptr<UpdatePrompter> prompter;    // required
        std::function<bool(const std::string&)> openURL;  // the download page
        Http* http = nullptr;                        // Http::system() when null
        std::optional<std::string> currentVersion;
        std::optional<std::string> feedAddress;      // none: checks cannot run
        HttpRequest limits;                          // time and size bounds of a fetch
    };

    // The first line of "Dravik/update-feed" in the configuration folder,
    // then in each system configuration folder (a regular file of at most
    // 4 KiB), when it is an https address, an http address of the loopback
    // (127.0.0.1 or [::1]) or a file: address.
    static std::optional<std::string> configuredFeedAddress();
    static bool isAcceptedFeedAddress(const std::string& address);
    // Whom the settings name as the update server: the host of an https or
    // http address, "this computer" for a file: address, nothing without one.
    static std::optional<std::string> serverName(const std::optional<std::string>& address);

    static std::shared_ptr<FeedUpdateEngine> create(Dependencies dependencies);
    ~FeedUpdateEngine() override;

    void setOnEvent(std::function<void(const UpdateEvent&)> onEvent) override;
    bool automaticChecks() const override;
    void setAutomaticChecks(bool enabled) override;
    bool canCheckNow() const override;
    std::optional<Date> lastCheckDate() const override;
    void start() override;
    void checkNow() override;

    // Whether a scheduled check is armed (for tests and the settings text).
    bool hasScheduledCheck() const { return m_schedule.isPending(); }

private:
    struct Outcome;

    explicit FeedUpdateEngine(Dependencies dependencies);
    void check(bool userInitiated);
    void finish(const Outcome& outcome, bool userInitiated);
    void schedule(double secondsFromNow);
    void scheduleFromLastCheck();
    void setChecking(bool checking);
    void report(const UpdateEvent& event);

    Dependencies m_deps;
    std::function<void(const UpdateEvent&)> m_onEvent;
    bool m_started = false;
    bool m_checking = false;
    TaskGroup m_tasks;
    BackgroundSteps m_steps;
    BackgroundTask m_fetch;
    MainThreadAlarm m_schedule;
};

}  // namespace dravik
