#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ChangeJournal.h"

namespace dravik {

// The change history of this process's lifetime, from fanotify. Each
// folder given to watch() gets its whole file system marked; one reader
// thread numbers the events (id = the realtime clock in nanoseconds at
// the start, plus the event's number, so ids of an earlier process are
// smaller than any of ours and never replayed) and keeps in memory each
// folder whose entries changed, resolved from the directory handle the
// kernel reports, with the id of its newest change. A replay answers for
// a root only for ids taken after the root was first watched. Lost events
// (a full kernel queue, more folders than are kept, a folder that cannot
// be resolved) make replays across them report kKernelDropped; the root
// folder moved, replaced, remounted or gone makes them report
// kRootChanged.
class FanotifyChangeJournal final : public ChangeJournal {
public:
    // The changed folders kept; the one changed longest ago is let go
    // first, and replays from before its change are then incomplete. One
    // more than a replay may name before it is not worth matching.
    static constexpr std::size_t kMaxFolders = 200001;

    // Nothing when the system refuses a notification group (no
    // CAP_SYS_ADMIN, no kernel support).
    static std::unique_ptr<FanotifyChangeJournal> start(std::size_t maxFolders = kMaxFolders);

    // Stops and joins the reader thread.
    ~FanotifyChangeJournal() override;
    FanotifyChangeJournal(const FanotifyChangeJournal&) = delete;
    FanotifyChangeJournal& operator=(const FanotifyChangeJournal&) = delete;

    std::uint64_t currentEventID() const override;
    // Marks the file system of `root` once; nothing is recorded for a root
    // that is no folder, whose file system cannot be marked or whose
    // directory handles this process may not open (CAP_DAC_READ_SEARCH).
    void watch(const std::string& root) const override;
    bool replay(std::uint64_t since, const std::string& root, double timeout, const Sink& sink) const override;

    struct State;

private:
    explicit FanotifyChangeJournal(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}  // namespace dravik
