#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/TrashEmptyingResult.h"
#include "core/CleanupRecord.h"

namespace dravik {

// The words of the card shown after a cleanup: moved to the Trash, the Trash
// emptied, or the cleanup undone. Every choice is made here; the card only
// places the fields.
struct CleanupCompletionPresentation {
    enum class Tone { done, partial, restored };
    enum class Action { emptyTrash, undo };

    struct FreeSpace {
        std::string disk;
        std::int64_t bytes = 0;
        bool operator==(const FreeSpace&) const = default;
    };

    Tone tone = Tone::done;
    std::string title;
    std::string detail;
    std::vector<std::string> facts;
    std::vector<Action> actions;
    std::vector<CleanupFailure> problems;
    std::string problemsLabel;

    CleanupCompletionPresentation(const CleanupRecord& record,
                                  const std::optional<TrashEmptyingResult>& trashResult,
                                  const std::optional<FreeSpace>& freeSpace,
                                  const std::optional<std::string>& extraRoom);

    bool operator==(const CleanupCompletionPresentation&) const = default;
};

}  // namespace dravik
