#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/MountTable.h"
#include "platform/TrashLocations.h"

namespace dravik {

// The raw answer of one emptying, in the shape a file manager's scripting
// reply has: either an error (a number and/or a message) or a text holding
// the number of items left. The Trash service turns it into its result.
struct TrashEmptierReply {
    enum class Kind {
        notPrepared,  // the request could not be set up at all
        failed,       // an error ended the run: see errorNumber / errorMessage
        answered,     // the run ended; `answer` holds the count of items left
    };
    Kind kind = Kind::answered;
    std::optional<std::int64_t> errorNumber;
    std::optional<std::string> errorMessage;
    std::optional<std::string> answer;
    std::int64_t itemsLeft = 0;  // entries still in the Trash when the run ended (also after an error)

    bool operator==(const TrashEmptierReply&) const = default;
};

// Empties every Trash folder of the person. One run at a time per object is
// the caller's business.
class TrashEmptier {
public:
    // The error number of a run that was told to stop.
    static constexpr std::int64_t kStoppedErrorNumber = -128;

    virtual ~TrashEmptier() = default;
    virtual TrashEmptierReply emptyTrash(std::stop_token stop) = 0;

    // The freedesktop.org emptier: the home Trash ($XDG_DATA_HOME/Trash) and
    // every local mount's ".Trash/<uid>" and ".Trash-<uid>". Each entry of
    // "files" is removed without following links or crossing devices, then
    // its ".trashinfo" record; what cannot be removed stays with its record.
    static TrashEmptier& system();

    // The same emptier over the Trash folders `folders` names at each run.
    static std::unique_ptr<TrashEmptier> overFolders(std::function<std::vector<TrashLocations::Trash>()> folders);

    // The person's Trash folders that exist now: the home Trash, then each
    // local mount's ".Trash/<uid>" and ".Trash-<uid>", once each.
    static std::vector<TrashLocations::Trash> existingTrashFolders(const std::vector<MountEntry>& mounts);
};

}  // namespace dravik
