#pragma once

#include <optional>

#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "model/CleanupActivity.h"

namespace dravik {

// What the model is doing now: a scan, the one cleanup-type activity with
// its progress, Maintain Mode at work, and whether the application quits.
// Every part reads it to refuse work while other work runs; the parts that
// start and end work write it.
//
// Threads: main thread only.
class ModelActivity {
public:
    ModelActivity() = default;
    ModelActivity(const ModelActivity&) = delete;
    ModelActivity& operator=(const ModelActivity&) = delete;

    // A scan task is running.
    const Observable<bool>& isScanning() const { return m_isScanning; }
    void setScanning(bool scanning) { m_isScanning.set(scanning); }
    // Only one cleanup-type activity runs at a time; preparing also holds off
    // other work while a plan is built or the receipts file is rewritten.
    const Observable<CleanupActivity>& cleanupActivity() const { return m_cleanupActivity; }
    void setCleanupActivity(CleanupActivity activity) { m_cleanupActivity.set(activity); }
    bool cleanupIsIdle() const { return m_cleanupActivity.value() == CleanupActivity::idle; }
    // Progress of a running move to the Trash; a restore reports none here.
    const Observable<std::optional<CleanupProgressState>>& cleanupProgress() const { return m_cleanupProgress; }
    void setCleanupProgress(std::optional<CleanupProgressState> progress) { m_cleanupProgress.set(std::move(progress)); }
    const Observable<bool>& maintainIsWorking() const { return m_maintainIsWorking; }
    void setMaintainIsWorking(bool working) { m_maintainIsWorking.set(working); }

    // Set once the application is about to quit and never cleared: work that
    // would start next skips it.
    bool isQuitting() const { return m_isQuitting; }
    void markQuitting() { m_isQuitting = true; }

private:
    Observable<bool> m_isScanning{false};
    Observable<CleanupActivity> m_cleanupActivity{CleanupActivity::idle};
    Observable<std::optional<CleanupProgressState>> m_cleanupProgress;
    Observable<bool> m_maintainIsWorking{false};
    bool m_isQuitting = false;
};

}  // namespace dravik
