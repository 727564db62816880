#pragma once

#include <string>

namespace dravik {

// What came of asking for the Trash to be emptied.
struct TrashEmptyingResult {
    enum class Kind {
        failed,          // could not be asked, refused, or the answer could not be read: see `message`
        emptied,         // nothing is left in the Trash
        remainingItems,  // one or more items are still in the Trash
        cancelled,       // cancelled before it started, or stopped on request
    };
    Kind kind = Kind::failed;
    std::string message;  // for the person; only with `failed`

    static TrashEmptyingResult failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static TrashEmptyingResult emptied() { return {Kind::emptied, {}}; }
    static TrashEmptyingResult remainingItems() { return {Kind::remainingItems, {}}; }
    static TrashEmptyingResult cancelled() { return {Kind::cancelled, {}}; }

    bool operator==(const TrashEmptyingResult&) const = default;
};

}  // namespace dravik
