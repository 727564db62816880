/*
 * Moves the disk images of engines whose app is gone to the Trash, in two steps. reviewLeftover
 * asks the service for a plan and publishes it; trashLeftover accepts only that plan, checks it
 * again and starts the move; finishTrash reports what happened and refreshes the engines. The
 * shared activity carries the work flag, which both entry points test first, and the issue shown
 * on failure.
 */
#include "containers/ContainerLeftovers.h"

#include <cstdint>
#include <utility>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "platform/Clock.h"

namespace dravik {

using containermodel::Attempt;
using containermodel::attempt;
using containermodel::kNothingMoved;

namespace {

std::string joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const auto& sentence : sentences) {
        if (!text.empty()) text += ' ';
        text += sentence;
    }
    return text;
}

// "/a/b/disk.raw" gives "disk.raw"; a path without a slash is returned whole.
std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ContainerLeftovers::ContainerLeftovers(const ContainerServiceSteps& calls, std::shared_ptr<Clock> clock,
                                       ContainerActivity& activity, ContainerEngineWatch& engines)
    : m_calls(calls), m_clock(std::move(clock)), m_activity(activity), m_engines(engines) {}

void ContainerLeftovers::reviewLeftover(const ContainerEngine& engine) {
    // The leftover set comes from the last completed probing walk, so an engine not yet probed
    // can't be reviewed.
    if (m_activity.work().value() || !m_engines.leftoverEngines()->count(engine.id())) return;
    m_activity.actionIssue().set(std::nullopt);
    m_calls.run<Attempt<LeftoverDiskRemoval>>(
        [engine](ContainerStorageServicing& service, std::stop_token stop) {
            // attempt turns a failure on the worker into a value, so the answer below can show its
            // message on the main thread.
            return attempt([&] { return service.leftoverDisks(engine, stop); });
        },
        [this](Attempt<LeftoverDiskRemoval> result) {
            if (result.value)
                m_leftoverPlan.set(std::move(result.value));
            else
                m_activity.actionIssue().set(
                    ContainerActionIssue{"The review didn\u2019t open", result.failure, ContainerActionIssue::Retry::none});
        });
}

void ContainerLeftovers::trashLeftover(const LeftoverDiskRemoval& reviewed) {
    // A copy: the caller may pass this part's own leftoverPlan, cleared below.
    const LeftoverDiskRemoval plan = reviewed;
    // The plan must still be the published one. If it was cleared or replaced by another review,
    // the call does nothing and shows no issue.
    if (m_activity.work().value() || !m_leftoverPlan.value() || !(m_leftoverPlan.value()->id == plan.id)) return;
    const std::string& name = plan.engine.rawValue;
    // Refusing also drops the plan, so another try has to start with a new review.
    auto refuse = [&](std::string message) {
        m_leftoverPlan.set(std::nullopt);
        m_activity.actionIssue().set(
            ContainerActionIssue{kNothingMoved, std::move(message), ContainerActionIssue::Retry::none});
    };
    // A review of exactly the limit's age is already refused.
    if (m_clock->now() - plan.date >= kLeftoverReviewAge)
        return refuse("This review is more than 15 minutes old. Review it again.");
    // Asked again here because the app may have been installed since the review.
    if (const auto bundle = plan.engine.applicationBundleID(); bundle && m_engines.appInstalled(*bundle))
        return refuse(name + " is installed again, so its disk is in use.");

    m_leftoverPlan.set(std::nullopt);
    m_leftoverOutcome.set(std::nullopt);
    m_activity.actionIssue().set(std::nullopt);
    m_activity.status().set("Moving " + name + "\u2019s disk image to Trash\u2026");
    // Set before the service call and cleared only after the refresh in finishTrash, so no second
    // review or move starts in between.
    m_activity.work().set(ContainerActivity::Work::cleaning);
    std::function<void()> changeOver;
    // The hook hears of the paths before any file moves. What it returns is carried through to the
    // end of the work.
    if (m_hooks.onDiskChangeStarting) {
        std::vector<std::string> paths;
        for (const auto& disk : plan.disks) paths.push_back(disk.path);
        changeOver = m_hooks.onDiskChangeStarting(paths);
    }
    m_calls.run<LeftoverDiskOutcome>(
        [plan](ContainerStorageServicing& service, std::stop_token stop) {
            return service.trashLeftoverDisks(plan, stop);
        },
        [this, plan, changeOver = std::move(changeOver)](LeftoverDiskOutcome outcome) mutable {
            finishTrash(plan, outcome, std::move(changeOver));
        });
}

// Handles a partial result: some disks may have moved while others were kept, and then both an
// outcome and an issue are published.
void ContainerLeftovers::finishTrash(const LeftoverDiskRemoval& plan, const LeftoverDiskOutcome& outcome,
                                     std::function<void()> changeOver) {
    const std::string& name = plan.engine.rawValue;
    if (!outcome.moved.empty()) {
        std::vector<DiskMapMove> moves;
        std::vector<TrashedItem> trashed;
        std::int64_t bytes = 0;
        for (const auto& disk : outcome.moved) {
            // A moved disk whose place in the Trash is unknown still counts in the moves and
            // bytes, but gets no trashed item. With two disks moved and one place known, there are
            // two moves and one item.
            const auto landed = outcome.trashedPaths.find(disk.path);
            std::optional<std::string> to;
            if (landed != outcome.trashedPaths.end()) {
                to = landed->second;
                trashed.push_back({name + " disk (" + lastComponent(disk.path) + ")", disk.path, landed->second});
            }
            moves.push_back({disk.path, to, disk.allocatedBytes});
            bytes = saturatingAdd(bytes, disk.allocatedBytes);
        }
        if (m_hooks.onDiskChange) m_hooks.onDiskChange(moves);
        if (m_hooks.onTrashed) m_hooks.onTrashed(trashed);
        m_leftoverOutcome.set(SharedFormatters::shared().bytes(bytes) + " from " + name +
                              " is in the Trash. Empty the Trash to free the space; until then you can put it back "
                              "from History.");
    }
    if (!outcome.issues.empty())
        m_activity.actionIssue().set(ContainerActionIssue{outcome.moved.empty() ? kNothingMoved : "Some files were kept",
                                                          joined(outcome.issues), ContainerActionIssue::Retry::none});
    // Sizes, availability and the leftover set are rebuilt before the work ends, so the engine is
    // judged anew before another review can start. The hold keeps `this` alive until then, and
    // `changeOver` is empty when no starting hook was set.
    m_engines.refreshDiskSizes([keep = m_calls.hold().keep(), this, changeOver = std::move(changeOver)] {
        m_activity.endWork();
        if (changeOver) changeOver();
    });
}

}  // namespace dravik
