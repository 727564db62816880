#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "cleanup/ErrorDescription.h"
#include "core/CleanupRecord.h"
#include "platform/Cancellation.h"

namespace dravik {

// The steps every run of the executor's parts is made of, each with its one
// way of turning failures into values.

// How the executor's parts call back into their caller: with the executor's
// lock released, so that a callback may take its time or call the executor's
// checks, and with the lock held again afterwards, also when the callback
// threw. What a callback throws never ends a run whose items may already
// have moved: `onThrow` is called inside the handler and its value stands in
// for the callback's (it may describe the current exception).
template <class Call, class OnThrow>
auto callUnlocked(std::unique_lock<std::mutex>& lock, Call&& call, OnThrow&& onThrow) {
    lock.unlock();
    struct Relock {
        std::unique_lock<std::mutex>& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        return std::forward<OnThrow>(onThrow)();
    }
}

// The same for a callback that only reports (progress, a checkpoint for the
// caller's journal): a failure of the report is the caller's to show; the
// run goes on.
template <class Callback, class... Args>
void reportUnlocked(std::unique_lock<std::mutex>& lock, const Callback& callback, const Args&... args) {
    if (!callback) return;
    callUnlocked(lock, [&] { callback(args...); }, [] {});
}

// Runs the work of one recorded item of a restore or a removal. True when it
// was cancelled: the caller stops there. Any other failure becomes the
// item's row in `failures` (its copy stays where it is) and the run goes on.
template <class Work>
bool cancelledDuring(const RecoveryItem& item, std::vector<CleanupFailure>& failures, Work&& work) {
    try {
        std::forward<Work>(work)();
        return false;
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        failures.push_back({item.id, item.displayName, currentExceptionDescription()});
        return false;
    }
}

}  // namespace dravik
