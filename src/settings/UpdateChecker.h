#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Observable.h"
#include "platform/Date.h"
#include "platform/UserDefaults.h"
#include "settings/AvailableRelease.h"
#include "settings/UpdateEngine.h"

namespace dravik {

// The application's one source of truth about updates: the newest release
// newer than the running version (remembered across launches), whether a
// check can run now, when the last one ran, the release the person put
// aside until the next launch, and a mirror of the automatic-check setting.
//
// Threads: main thread only, the engine's events too. The checker takes its
// event sink back from the engine as it goes, so none arrives after it.
class UpdateChecker {
public:
    static constexpr const char* kLatestReleaseKey = "dravik.updates.latestRelease";
    // Retired keys, removed at start in this order.
    static constexpr const char* kLegacyKeys[] = {"dravik.updates.checkAutomatically",
                                                 "dravik.updates.lastCheckedAt", "dravik.updates.skippedVersion"};

    struct Dependencies {
        std::shared_ptr<UpdateEngine> engine;         // required
        std::optional<std::string> currentVersion;    // the running version; none: nothing is ever adopted
        std::shared_ptr<UserDefaults> defaults;       // the standard suite; required
        std::function<void(const std::string&)> openURL;  // opens a release notes page
        std::function<void()> bringToFront;           // raises the main window before a check
    };

    static std::shared_ptr<UpdateChecker> create(Dependencies dependencies);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    const Observable<std::optional<AvailableRelease>>& latest() const { return m_latest; }
    const Observable<bool>& canCheck() const { return m_canCheck; }
    const Observable<std::optional<Date>>& lastCheckedAt() const { return m_lastCheckedAt; }
    const Observable<std::optional<std::string>>& dismissedVersion() const { return m_dismissedVersion; }
    const Observable<bool>& checksAutomatically() const { return m_checksAutomatically; }
    const std::optional<std::string>& currentVersion() const { return m_currentVersion; }

    // `latest` unless it is absent or the person put its version aside.
    std::optional<AvailableRelease> notice() const;

    void start();
    void checkNow();
    // Puts the release's notice aside, then checks as checkNow() does.
    void install(const AvailableRelease& release);
    void dismiss(const std::string& version) { m_dismissedVersion.set(version); }
    // A different value is written through to the engine.
    void setChecksAutomatically(bool enabled);
    void openURL(const std::string& url) const;

private:
    explicit UpdateChecker(Dependencies dependencies);
    void handle(const UpdateEvent& event);
    void setLatest(std::optional<AvailableRelease> release);
    bool isNewer(const AvailableRelease& release) const;

    std::shared_ptr<UpdateEngine> m_engine;
    std::optional<std::string> m_currentVersion;
    std::shared_ptr<UserDefaults> m_defaults;
    std::function<void(const std::string&)> m_openURL;
    std::function<void()> m_bringToFront;

    Observable<std::optional<AvailableRelease>> m_latest;
    Observable<bool> m_canCheck{false};
    Observable<std::optional<Date>> m_lastCheckedAt;
    Observable<std::optional<std::string>> m_dismissedVersion;
    Observable<bool> m_checksAutomatically{true};
};

}  // namespace dravik
