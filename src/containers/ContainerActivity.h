#pragma once

#include <optional>
#include <string>

#include "containers/ContainerCleanupPlan.h"
#include "core/Observable.h"

namespace dravik {

// A failed or refused action, shown with a title, a message and what the
// screen offers next to it.
struct ContainerActionIssue {
    enum class Retry { none, review, analyze };
    std::string title;
    std::string message;
    Retry retry = Retry::none;

    bool operator==(const ContainerActionIssue&) const = default;
};

// What the container part of the screen is doing now and what it shows over
// it: the one piece of work under way and its status line, the last read's
// error, the action issue, and the cleanup plan under review. Every other
// part of the container model reads and writes it; it holds no logic.
//
// Threads: main thread only; it starts nothing.
class ContainerActivity {
public:
    enum class Work { reading, startingOrStopping, cleaning };

    ContainerActivity() = default;
    ContainerActivity(const ContainerActivity&) = delete;
    ContainerActivity& operator=(const ContainerActivity&) = delete;

    Observable<std::optional<Work>>& work() { return m_work; }
    const Observable<std::optional<Work>>& work() const { return m_work; }
    Observable<std::optional<std::string>>& status() { return m_status; }
    const Observable<std::optional<std::string>>& status() const { return m_status; }
    Observable<std::optional<std::string>>& error() { return m_error; }
    const Observable<std::optional<std::string>>& error() const { return m_error; }
    Observable<std::optional<ContainerActionIssue>>& actionIssue() { return m_actionIssue; }
    const Observable<std::optional<ContainerActionIssue>>& actionIssue() const { return m_actionIssue; }
    Observable<std::optional<ContainerCleanupPlan>>& plan() { return m_plan; }
    const Observable<std::optional<ContainerCleanupPlan>>& plan() const { return m_plan; }

    // A quiet read (no status line) runs.
    bool isRefreshing() const { return m_work.value() == Work::reading && !m_status.value(); }
    // Work that the engine must not change under: a cleanup, a start or a stop.
    bool locksEngine() const { return m_work.value() == Work::cleaning || m_work.value() == Work::startingOrStopping; }
    // Closes the review without running it.
    void closePlan() { m_plan.set(std::nullopt); }
    // The work is over: no status line, nothing under way.
    void endWork() {
        m_status.set(std::nullopt);
        m_work.set(std::nullopt);
    }

private:
    Observable<std::optional<ContainerCleanupPlan>> m_plan;
    Observable<std::optional<std::string>> m_status;
    Observable<std::optional<Work>> m_work;
    Observable<std::optional<std::string>> m_error;
    Observable<std::optional<ContainerActionIssue>> m_actionIssue;
};

}  // namespace dravik
