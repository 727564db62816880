#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "cleanup/TrashEmptying.h"
#include "platform/TrashEmptier.h"

namespace dravik {

// The one request that empties the Trash and reports what came of it. The
// emptier stands where a file manager's "empty trash" command would; its
// raw answer (an error, or the count of items left as text) is read the way
// that command's reply would be. Requests run one at a time (own mutex): a
// second caller waits for the first.
class FinderTrashService final : public TrashEmptying {
public:
    // Non-owning: the emptier outlives the service.
    explicit FinderTrashService(TrashEmptier& emptier = TrashEmptier::system());

    // A stop requested before the start gives `cancelled` and touches
    // nothing; one requested while emptying stops at the next entry.
    TrashEmptyingResult emptyTrash(std::stop_token stop = {}) override;

    static TrashEmptyingResult failure(std::optional<std::int64_t> errorNumber, std::optional<std::string> message);
    static TrashEmptyingResult result(const std::optional<std::string>& remainingItemCount);

    static constexpr std::int64_t kUserCancelled = -128;
    static constexpr std::int64_t kTimedOut = -1712;
    static constexpr std::int64_t kNotPermitted = -1743;

private:
    std::mutex m_mutex;
    TrashEmptier& m_emptier;
};

}  // namespace dravik
