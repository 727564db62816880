/*
 * Stands in for the model behind the Maintain page, so a test can drive the page without the real
 * app. The getters hand out public fields that the test writes, and the operations turn their
 * arguments into text and pass it to record(), which appends to `calls` and then runs `onCall`.
 * Writing a field notifies nobody: the test calls changed() afterwards to run what
 * observeChanges() registered. Two operations also touch state, since clearing the review request
 * empties `reviewID` and editPreferences() edits `prefs`.
 */
#pragma once

#include <string>
#include <vector>

#include "maintain/MaintainPort.h"

namespace dravik::test {

// A Maintain page model whose values the test sets and whose operations it
// records by name ("setMaintainCadence(monthly)"). Operations change
// nothing unless the test's `onCall` does; `changed()` tells the observers.
class RecordingMaintainPort final : public MaintainPort {
public:
    MaintainPageVolume volume{"startup-id", "Computer", true, true};
    AppPreferences prefs;
    bool scanning = false;
    MaintainPageActivity activity = MaintainPageActivity::idle;
    bool activePlan = false;
    ScanSnapshot scan = ScanSnapshot::empty();
    std::optional<ScanProgressState> progress;
    bool usableResults = false;
    std::vector<CleanupRecord> history;
    bool working = false;
    MaintainNotificationAuthorization authorization = MaintainNotificationAuthorization::authorized;
    bool settingsPanel = true;  // the desktop has a notifications panel
    std::optional<Uuid> reviewID;
    std::string home = "/home/user";
    // Fixed time that moves only when the test writes it, so texts derived from now() stay the
    // same from run to run.
    Date clock = Date::since1970(1'800'000'000);

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;

    // Runs the observers at once, in the order they registered. The loop walks the live vector, so
    // an observer must not register another one from inside its call: push_back could move the
    // elements under the loop.
    void changed() {
        for (auto& o : m_observers) o();
    }

    MaintainPageVolume selectedVolume() const override { return volume; }
    // Returns the field itself, not a copy, so a reference kept by the caller sees later edits to
    // `prefs` even before changed() is called. snapshot() does the same with `scan`.
    const AppPreferences& preferences() const override { return prefs; }
    bool isScanning() const override { return scanning; }
    MaintainPageActivity cleanupActivity() const override { return activity; }
    bool hasActivePlan() const override { return activePlan; }
    const ScanSnapshot& snapshot() const override { return scan; }
    std::optional<ScanProgressState> scanProgress() const override { return progress; }
    bool hasUsableResults() const override { return usableResults; }
    std::vector<CleanupRecord> selectedVolumeHistory() const override { return history; }
    bool maintainIsWorking() const override { return working; }
    MaintainNotificationAuthorization maintainNotificationAuthorization() const override { return authorization; }
    bool canOpenNotificationSettings() const override { return settingsPanel; }
    std::optional<Uuid> scheduledCleanupReviewID() const override { return reviewID; }
    std::string homeFolder() const override { return home; }
    Date now() const override { return clock; }

    // Enum arguments are logged as their integer value, so an expected string such as
    // "setSection(1)" depends on the order of the enumerators.
    void setSection(AppSection s) override { record("setSection(" + std::to_string(static_cast<int>(s)) + ")"); }
    void selectStartupVolume() override { record("selectStartupVolume"); }
    void refreshVolumes() override { record("refreshVolumes"); }
    void openNotificationSettings() override { record("openNotificationSettings"); }
    void showCleanupHistory(std::optional<Uuid> id) override {
        record("showCleanupHistory(" + (id ? id->string() : std::string("none")) + ")");
    }
    void checkMaintainModeNow() override { record("checkMaintainModeNow"); }
    void setMaintainModeEnabled(bool on) override { record(std::string("setMaintainModeEnabled(") + (on ? "true)" : "false)")); }
    // Two-way choice: a value other than remindersOnly is logged as automaticAfterNotice.
    void setMaintainModeOperation(MaintainModeOperation o) override {
        record(std::string("setMaintainModeOperation(") +
               (o == MaintainModeOperation::remindersOnly ? "remindersOnly)" : "automaticAfterNotice)"));
    }
    void requestMaintainNotificationPermission() override { record("requestMaintainNotificationPermission"); }
    void refreshMaintainNotificationAuthorization() override { record("refreshMaintainNotificationAuthorization"); }
    void setPermanentRemovalEnabled(bool on) override {
        record(std::string("setPermanentRemovalEnabled(") + (on ? "true)" : "false)"));
    }
    void setMaintainCadence(MaintainModeCadence c) override {
        record("setMaintainCadence(" + std::to_string(static_cast<int>(c)) + ")");
    }
    void setMaintainCategory(MaintainModeCategory c, bool on) override {
        record("setMaintainCategory(" + std::to_string(static_cast<int>(c)) + (on ? ",true)" : ",false)"));
    }
    // No floor is logged as "none", which keeps it apart from the enumerator with value 0.
    void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> f) override {
        record("setFreeSpaceFloor(" + (f ? std::to_string(static_cast<int>(*f)) : std::string("none")) + ")");
    }
    void reviewPendingMaintainCleanup() override { record("reviewPendingMaintainCleanup"); }
    void runPendingMaintainCleanupNow() override { record("runPendingMaintainCleanupNow"); }
    void skipPendingMaintainCleanup() override { record("skipPendingMaintainCleanup"); }
    void invalidatePendingMaintainProposal() override { record("invalidatePendingMaintainProposal"); }
    void clearScheduledCleanupReview() override {
        // Emptied before recording, so `onCall` already sees no request.
        reviewID.reset();
        record("clearScheduledCleanupReview");
    }
    void editPreferences(const std::function<void(AppPreferences&)>& change) override {
        // The edit is applied for real and before recording. The log holds only the name, so a
        // test checks `prefs` to learn what changed.
        change(prefs);
        record("editPreferences");
    }
    Observation observeChanges(std::function<void()> f) const override {
        // The interface makes this const although registering adds to the list, hence the cast.
        auto* self = const_cast<RecordingMaintainPort*>(this);
        self->m_observers.push_back(std::move(f));
        const std::size_t index = self->m_observers.size() - 1;
        // Ending an observation puts an empty function in its slot. Erasing the slot would shift
        // the indexes that later observations hold. The callback keeps a plain pointer to the
        // port, so it must not run after the port is gone.
        return Observation([self, index] { self->m_observers[index] = [] {}; });
    }

private:
    // Logs first, so `onCall` finds this call already in `calls`. It is handed the local string,
    // not the logged one, so it may clear the log without losing its argument.
    void record(std::string call) {
        calls.push_back(call);
        if (onCall) onCall(call);
    }
    std::vector<std::function<void()>> m_observers;
};

}  // namespace dravik::test
