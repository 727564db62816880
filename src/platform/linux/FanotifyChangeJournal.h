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
// smaller than any of ours and never replayed) and keeps each folder whose
// entries changed as the kernel names it (file system and directory
// handle) with the id of its newest change. Nothing is looked up while the
// disk is busy: the reader wakes at most every few tens of milliseconds,
// takes what the kernel merged meanwhile and notes handles; a replay turns
// the handles into paths, only for the file system it is asked about, and
// keeps the paths it found for the next replay until a folder of that file
// system is moved or removed or events are lost (paths of the same budget).
//
// The pending folders take at most a set amount of memory; beyond it the
// file system with the most of them is marked changed everywhere and a
// replay from before then names the root as a subtree to read again
// (kMustScanSubDirs). Lost events (a full kernel queue, a folder that
// cannot be looked up) make replays across them report kKernelDropped; the
// root folder replaced, remounted or gone makes them report kRootChanged.
class FanotifyChangeJournal final : public ChangeJournal {
public:
    // The memory the pending folders may take.
    static constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;

    // Nothing when the system refuses a notification group (no
    // CAP_SYS_ADMIN, no kernel support).
    static std::unique_ptr<FanotifyChangeJournal> start(std::size_t maxPendingBytes = kMaxPendingBytes);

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

    // The folders noted and the memory they take, after reading what is queued.
    struct Pending {
        std::size_t folders = 0;
        std::size_t bytes = 0;
    };
    Pending pending() const;

    struct State;

private:
    explicit FanotifyChangeJournal(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}  // namespace dravik
