#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dravik {

// The file-system event history: what changed below a folder since an
// event id. A map saved with the id current when its scan began can then
// be reused, rescanning only what changed. Linux keeps no such history
// (inotify and fanotify report only what happens while they watch), so the
// system journal has none: its id is 0 and it never replays, which makes
// every resumed scan read everything again while the saved map is shown.
// Implementations are safe to use from any thread.
class ChangeJournal {
public:
    // Flag bits of a replayed event.
    static constexpr std::uint32_t kMustScanSubDirs = 0x01;  // anything below the path may have changed
    static constexpr std::uint32_t kUserDropped = 0x02;
    static constexpr std::uint32_t kKernelDropped = 0x04;
    static constexpr std::uint32_t kEventIdsWrapped = 0x08;
    static constexpr std::uint32_t kHistoryDone = 0x10;  // the replay has caught up with now
    static constexpr std::uint32_t kRootChanged = 0x20;  // the watched folder itself moved or vanished

    // Takes one event: its path (absent when the event has none) and flags.
    // Answers false once it wants no further event.
    using Sink = std::function<bool(const std::optional<std::string>& path, std::uint32_t flags)>;

    virtual ~ChangeJournal() = default;

    // The id of the newest event recorded now; 0 when there is no history.
    virtual std::uint64_t currentEventID() const = 0;

    // Replays, in order and one at a time on a thread of the journal's, the
    // recorded events below `root` after event `since`, ending with one
    // carrying kHistoryDone. Returns when `sink` has answered false or
    // `timeout` seconds have passed, never while `sink` runs. False, without
    // calling `sink`, when there is no history to replay.
    virtual bool replay(std::uint64_t since, const std::string& root, double timeout, const Sink& sink) const = 0;

    // This system's journal: no history.
    static const ChangeJournal& system();
};

}  // namespace dravik
