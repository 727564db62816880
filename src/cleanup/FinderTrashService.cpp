/*
 * Empties the Trash through the emptier and turns its raw reply into one result for the caller. A
 * reply is either an error, mapped by number first and by its text second, or a count of remaining
 * items as text. Only a count that reads as zero is reported as emptied; a missing, malformed or
 * negative one is a failure, so doubt never looks like success. The two mapping functions are
 * static and touch no shared state, while the request itself runs under the mutex.
 */
#include "cleanup/FinderTrashService.h"

#include <charconv>

#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr const char* kNotPrepared =
    "Dravik could not start emptying the Trash. Open the Trash in Files and try there.";
constexpr const char* kTimedOutMessage =
    "Emptying the Trash did not finish in time. It may still be going on. Check the Trash in Files before trying again.";
constexpr const char* kPermissionMessage =
    "Dravik is not allowed to empty the Trash. Check the Trash folder's permissions in Files, then try "
    "again.";
constexpr const char* kUnconfirmedPrefix = "Dravik could not confirm that Trash was emptied. ";
constexpr const char* kUnconfirmedMessage =
    "Dravik could not confirm that Trash was emptied. Open the Trash in Files to check for remaining items.";
constexpr const char* kUnreadableCount =
    "Dravik could not tell whether Trash is empty. Check the Trash in Files before trying again.";

// An optional sign and one or more decimal digits, nothing else, within the
// signed 64-bit range.
std::optional<std::int64_t> parseCount(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Refuses an empty text, a lone sign, a second sign as in "+-5" and spaces between digits.
    // `from_chars` alone would accept "12 items" up to the space.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Parse the magnitude unsigned so that the smallest value still parses.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Digits that don't fit 64 unsigned bits are reported through `ec`, so a very long number
    // gives nothing instead of a wrapped value.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative) {
        if (magnitude > kMax) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // The negative range reaches one further than the positive one: "-9223372036854775808" is
    // valid, but its magnitude doesn't fit a signed value and can't be negated. It is therefore
    // returned as INT64_MIN directly.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

}  // namespace

FinderTrashService::FinderTrashService(TrashEmptier& emptier) : m_emptier(emptier) {}

TrashEmptyingResult FinderTrashService::emptyTrash(std::stop_token stop) {
    std::lock_guard lock(m_mutex);
    // Tested after the lock is taken, so a caller stopped while waiting for an earlier request
    // doesn't start another one.
    if (stop.stop_requested()) return TrashEmptyingResult::cancelled();
    TrashEmptierReply reply = m_emptier.emptyTrash(stop);
    switch (reply.kind) {
        case TrashEmptierReply::Kind::notPrepared: return TrashEmptyingResult::failed(kNotPrepared);
        case TrashEmptierReply::Kind::failed: return failure(reply.errorNumber, reply.errorMessage);
        case TrashEmptierReply::Kind::answered: return result(reply.answer);
    }
    // Reached only if `kind` holds a value outside the three cases; the result is then reported as
    // unconfirmed.
    return TrashEmptyingResult::failed(kUnconfirmedMessage);
}

TrashEmptyingResult FinderTrashService::failure(std::optional<std::int64_t> errorNumber,
                                                std::optional<std::string> message) {
    // Known numbers win over the message. An absent number equals none of them, so it falls
    // through to the text.
    if (errorNumber == kUserCancelled) return TrashEmptyingResult::cancelled();
    if (errorNumber == kTimedOut) return TrashEmptyingResult::failed(kTimedOutMessage);
    if (errorNumber == kNotPermitted) return TrashEmptyingResult::failed(kPermissionMessage);
    if (message) {
        std::string trimmed = trimmedWhitespaceAndNewlines(*message);
        // A message of blanks alone would leave the prefix without a reason, so the general text
        // is used instead.
        if (!trimmed.empty()) return TrashEmptyingResult::failed(kUnconfirmedPrefix + trimmed);
    }
    return TrashEmptyingResult::failed(kUnconfirmedMessage);
}

TrashEmptyingResult FinderTrashService::result(const std::optional<std::string>& remainingItemCount) {
    if (!remainingItemCount) return TrashEmptyingResult::failed(kUnreadableCount);
    // Surrounding blanks are allowed: "0\n" means emptied and " 3 " means items remain. "-3"
    // parses but is no possible count, so it is treated as unreadable.
    auto count = parseCount(trimmedWhitespaceAndNewlines(*remainingItemCount));
    if (!count || *count < 0) return TrashEmptyingResult::failed(kUnreadableCount);
    return *count == 0 ? TrashEmptyingResult::emptied() : TrashEmptyingResult::remainingItems();
}

}  // namespace dravik
