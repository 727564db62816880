#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "maintain/MaintainNotificationServicing.h"
#include "model/NeighbourPorts.h"

namespace dravik::test {

// Neighbours of the central model that a test steers and reads back.

class RecordingCompression final : public CompressionStatus {
public:
    std::optional<std::int64_t> completedSavings() const override { return savings.value(); }
    Observation observeSavings(std::function<void()> changed) override {
        // The new value is dropped on purpose: observers learn only that something changed and
        // read completedSavings() again.
        return savings.observe([changed = std::move(changed)](const auto&) { changed(); });
    }
    Observable<std::optional<std::int64_t>> savings;
};

class RecordingPartitioning final : public PartitioningStatus {
public:
    bool isBusy() const override { return busy; }
    std::optional<ConversionPhase> conversionPhase() const override { return phase; }
    // Changing `phase` or `busy` tells no one. Only `working` is observed, so set these two first
    // and `working` last, or observers read the old state.
    std::optional<ConversionPhase> phase;
    Observation observe(std::function<void()> changed) override {
        return working.observe([changed = std::move(changed)](const auto&) { changed(); });
    }
    void setOnNotice(std::function<void(const std::string&)> callback) override { onNotice = std::move(callback); }
    bool busy = false;
    Observable<std::optional<std::string>> working;
    // Empty until setOnNotice() is called, and calling it before then throws
    // std::bad_function_call.
    std::function<void(const std::string&)> onNotice;
};

class RecordingDiskChanges final : public DiskChangeReporting {
public:
    void setDiskChangeCallbacks(Callbacks given) override { callbacks = std::move(given); }
    Callbacks callbacks;
};

class RecordingMaintainHooks final : public NoMaintainMode {
public:
    void scheduleWakeup() override { ++wakeups; }
    void checkFreeSpaceFloor(const std::vector<StorageVolume>& volumes) override { floorChecks.push_back(volumes); }
    // Hand-offs are answered at once unless `holdHandOffs`, when `done` waits in `heldDone`.
    void finishMaintainEvaluation(const ScanSnapshot& result, std::function<void()> done) override {
        // Recorded before answering, so if `done` starts another hand-off at once, that one's
        // entry comes after this one.
        handOffs.push_back("evaluation " + result.id.string());
        answer(std::move(done));
    }
    void finishMaintainExecution(const ScanSnapshot& result, const Uuid& proposalID,
                                 std::function<void()> done) override {
        handOffs.push_back("execution " + result.id.string() + " " + proposalID.string());
        answer(std::move(done));
    }
    void maintainScanStopped(const ScanPurpose& purpose) override { stopped.push_back(purpose); }
    void openFloorReview() override { ++floorReviews; }

    int wakeups = 0;
    std::vector<std::string> handOffs;
    std::vector<ScanPurpose> stopped;
    int floorReviews = 0;
    bool holdHandOffs = false;
    // One slot only: a second hand-off while holding replaces the first continuation. Clearing
    // `holdHandOffs` doesn't run what is parked here; the test calls it.
    std::function<void()> heldDone;
    std::vector<std::vector<StorageVolume>> floorChecks;

private:
    void answer(std::function<void()> done) {
        // `done` is called without a check, so a hand-off that isn't held must bring a callable
        // one.
        if (holdHandOffs)
            heldDone = std::move(done);
        else
            done();
    }
};

// Answers every question at once with `authorization` and records what was posted.
class RecordingMaintainNotifications final : public MaintainNotificationServicing {
public:
    void authorizationState(Answer answer) override {
        if (holdAnswers)
            heldAnswers.push_back(std::move(answer));
        else if (answer)
            answer(authorization);
    }
    void requestAuthorization(Answer answer) override {
        // Not subject to `holdAnswers`: a request is answered at once even while
        // authorizationState() is held.
        if (answer) answer(authorization);
    }
    void postProposal(const MaintainProposal&, Done done) override { posted("proposal", done); }
    void postReviewReminder(std::int64_t, std::int64_t, Done done) override { posted("reminder", done); }
    void postFloorAlert(std::int64_t, std::int64_t, Done done) override { posted("floor", done); }
    // "receipt", or "receipt after <days> days" when it names final removal.
    void postCleanupReceipt(const CleanupRecord&, std::optional<std::int64_t> days, Done done) override {
        posted(days ? "receipt after " + std::to_string(*days) + " days" : std::string("receipt"), done);
    }
    void postPermanentRemovalReceipt(std::int64_t, std::int64_t, Done done) override {
        posted("removal", done);
    }
    void clearProposalNotifications(Done done) override { posted("clear proposal", done); }
    void clearAllMaintainNotifications(Done done) override { posted("clear all", done); }

    MaintainNotificationAuthorization authorization = MaintainNotificationAuthorization::authorized;
    std::vector<std::string> posts;
    // Posts of this kind keep their continuation in `held` instead of calling it.
    std::optional<std::string> hold;
    // May contain empty functions, as a held post is kept without testing its continuation.
    std::vector<Done> held;
    // With `holdAnswers`, authorizationState() keeps its answers in `heldAnswers`.
    bool holdAnswers = false;
    std::vector<Answer> heldAnswers;

private:
    void posted(std::string what, const Done& done) {
        // Compared before the move below empties `what`. The whole text must match: with `hold`
        // set to "receipt", a "receipt after 30 days" still completes at once. An unset `hold`
        // matches nothing.
        const bool holding = hold == what;
        posts.push_back(std::move(what));
        if (holding)
            held.push_back(done);
        else if (done)
            done();
    }
};

}  // namespace dravik::test
