#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// The file-system event history: what changed below a folder since an
// event id. A map saved with the id current when its scan began can then
// be reused, rescanning only what changed. Linux keeps no history across
// processes, so the system journal records one while this process runs
// (when it is allowed to, see system()): ids taken before it started
// recording a folder's file system are never replayed, which makes the
// first resumed scan after a start read everything again.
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

    // One event as a journal hands it to a sink.
    struct ReplayedEvent {
        std::optional<std::string> path;
        std::uint32_t flags = 0;
        bool operator==(const ReplayedEvent&) const = default;
    };

    virtual ~ChangeJournal() = default;

    // The id of the newest event recorded now; 0 when there is no history.
    virtual std::uint64_t currentEventID() const = 0;

    // Makes sure that what happens below `root` from now on is recorded, so
    // that an id taken after this call can later be replayed for `root`. A
    // journal keeping one history for every folder does nothing.
    virtual void watch(const std::string& /*root*/) const {}

    // Replays, in order and one at a time on the calling thread, the
    // recorded events below `root` after event `since`, ending with one
    // carrying kHistoryDone. Returns once every event was handed over, when
    // `sink` has answered false or when `timeout` seconds have passed (seen
    // between two events). False, without calling `sink`, when there is no
    // history to replay.
    virtual bool replay(std::uint64_t since, const std::string& root, double timeout, const Sink& sink) const = 0;

    // This system's journal: the file-system notification journal when this
    // process may start one (it needs CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH),
    // else one with no history. It is started on first use, once; a refusal
    // is silent.
    static const ChangeJournal& system();

protected:
    // Hands `events` to `sink` in order, returning as replay() says; for
    // implementations of replay().
    static void deliver(std::vector<ReplayedEvent> events, double timeout, const Sink& sink);
};

}  // namespace dravik
