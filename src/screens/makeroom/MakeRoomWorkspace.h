#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "design/AccessibilitySettings.h"
#include "platform/AccessibilityAnnouncing.h"
#include "screens/makeroom/MakeRoomAction.h"
#include "screens/makeroom/MakeRoomHover.h"
#include "screens/makeroom/MakeRoomPort.h"
#include "screens/makeroom/MakeRoomPlan.h"
#include "screens/makeroom/MakeRoomPresentation.h"

namespace dravik {

// The Make Room page without its widgets: the commands, the plan derived
// from the model and the draft, the reactions to the model's changes, the
// spoken announcements and one presentation per refresh.
//
// Threads: main thread only, like the model it reads. A change of the model
// or the draft marks the page stale and tells the change handler; the next
// refresh() derives the plan once (one recommendation read) and hands it to
// every part. Hover changes go to the hover object's observers only and
// never derive the plan.
class MakeRoomWorkspace {
public:
    MakeRoomWorkspace(std::shared_ptr<MakeRoomPort> port, std::shared_ptr<AccessibilityAnnouncing> announcer,
                      std::shared_ptr<AccessibilitySettings> accessibility);
    MakeRoomWorkspace(const MakeRoomWorkspace&) = delete;
    MakeRoomWorkspace& operator=(const MakeRoomWorkspace&) = delete;

    // Runs after a change that the next refresh() shows, at most once until that refresh.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    MakeRoomHover& hover() { return m_hover; }

    // The page came on screen.
    void appear();
    // The presentation of now; derives the plan only when something changed.
    const MakeRoomPresentation& refresh();

    // --- Derived values --------------------------------------------------------------
    // The plan of the last refresh (refreshing first when stale).
    std::shared_ptr<const MakeRoomPlan> currentPlan();
    MakeRoomStage stage(const MakeRoomPlan* plan) const;
    bool hasManualChoices() const;
    bool hasPendingTargetUpdate() const;
    std::int64_t freeBytes() const;
    bool hasCurrentResults() const;
    std::string summaryDetail(const MakeRoomPlan& plan) const;
    std::string planSubtitle(const MakeRoomPlan& plan) const;
    std::optional<MakeRoomNextStep> nextStep(const MakeRoomPlan& plan) const;
    std::optional<CleanupRecord> recentMakeRoomCleanup() const;
    std::string goalRunwayHelp(const DiskRunway& runway, std::int64_t days, std::int64_t pace) const;

    // --- Commands -------------------------------------------------------------------
    void perform(MakeRoomAction action);
    void toggle(const Uuid& candidateID);
    void toggle(const ScanCandidate& candidate);
    void inspect(const Uuid& candidateID);
    void stageSuggestedReviewCandidates();
    void addNextSuggestions();
    void searchForRoom();
    void setGoal(std::int64_t gigabytes);
    void stepGoal(std::int64_t delta);
    void applyTypedGoal();
    void revertTypedGoal();
    void applyRequestedTarget();
    void consumeCurrentSnapshot();
    // The goal field's text as typed or pasted; its number characters are kept.
    void setTypedGoal(std::string_view text);
    // True when the field just gained focus: the widget then selects its
    // whole text on the next turn of the event loop.
    bool setTargetFieldFocused(bool focused);
    bool targetFieldIsFocused() const { return m_targetFieldIsFocused; }

private:
    bool busy() const;
    bool reduceMotion() const;
    void animate();
    void markChanged();
    void modelChanged(MakeRoomModelChange change);
    void announceCoverage(const MakeRoomPlan* plan);
    const ScanCandidate* plannedOrListed(const Uuid& id) const;
    void reviewPlan();
    MakeRoomGoalCard goalCard(MakeRoomStage stage, const MakeRoomPlan* plan, bool aggressive, Date now) const;
    std::vector<MakeRoomSection> sections(const MakeRoomPlan& plan, Date now) const;
    MakeRoomSection moreSection(const MakeRoomPlan& plan) const;
    std::optional<MakeRoomRunwayLabel> goalRunway() const;
    MakeRoomStatusPanel refreshPanel(Date now) const;
    MakeRoomStatusPanel nextStepPanel(const MakeRoomNextStep& step, const MakeRoomPlan& plan) const;

    std::shared_ptr<MakeRoomPort> m_port;
    std::shared_ptr<AccessibilityAnnouncing> m_announcer;
    std::shared_ptr<AccessibilitySettings> m_accessibility;
    MakeRoomDraft& m_draft;  // the model's, which outlives the page
    MakeRoomHover m_hover;
    std::function<void()> m_changed;
    bool m_targetFieldIsFocused = false;
    bool m_showsScanLimitations = false;

    bool m_stale = true;
    std::shared_ptr<const MakeRoomCandidates> m_candidates;  // of the current scan; none after it changes
    std::shared_ptr<const MakeRoomPlan> m_plan;
    MakeRoomPresentation m_presentation;
    std::optional<MakeRoomSpring> m_pendingChange;
    std::optional<bool> m_lastCovered;       // the page's flag; none before the first refresh
    std::optional<bool> m_meterWasCovered;   // none while no meter shows

    std::optional<Uuid> m_lastSnapshotID;
    bool m_wasScanning = false;
    std::vector<Observation> m_observations;
};

}  // namespace dravik
