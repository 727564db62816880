/*
 * Chooses the words, facts and actions of the card shown after a cleanup. The constructor tests
 * for an emptied Trash first, then for an undone cleanup, and otherwise describes items that were
 * moved to the Trash. The first two cases return early and so offer no facts or actions. The
 * helpers serve the wording: one counts nouns, one lists the facts, and one explains how to get
 * the space back.
 */
#include "screens/cleanup/CleanupCompletionPresentation.h"

#include "core/SharedFormatters.h"

namespace dravik {
namespace {

std::string counted(std::int64_t n, const char* noun) {
    std::string text = SharedFormatters::shared().count(n) + " " + noun;
    // Only exactly one is singular: 1 gives "1 item", while 0 gives "0 items".
    if (n != 1) text += "s";
    return text;
}

std::vector<std::string> baseFacts(const CleanupRecord& record) {
    std::vector<std::string> facts{counted(record.movedLocationCount, "item")};
    // The file count is added only when it says more than the location count. Two locations
    // holding 340 files give "2 items" and "340 files"; two single files give just "2 items".
    if (record.movedLocationCount < record.movedItemCount)
        facts.push_back(counted(record.movedItemCount, "file"));
    if (record.volumeName) facts.push_back(*record.volumeName);
    return facts;
}

std::string inTrashDetail(const CleanupRecord& record, const std::optional<TrashEmptyingResult>& trashResult) {
    using Kind = TrashEmptyingResult::Kind;
    // The outcome of an attempt to empty the Trash takes precedence over the number of items that
    // stayed behind.
    if (trashResult && trashResult->kind == Kind::cancelled)
        return "Empty Trash was cancelled. You can still undo.";
    if (trashResult && trashResult->kind == Kind::remainingItems)
        return "Some items are still in Trash. Check the Trash in Files.";
    // A failed emptying's message is shown by the error alert, not here.
    const auto stayed = static_cast<std::int64_t>(record.failures.size());
    if (stayed == 1) return "1 item stayed where it was. Empty Trash to get the rest back.";
    if (stayed > 1)
        return SharedFormatters::shared().count(stayed) +
               " items stayed where they were. Empty Trash to get the rest back.";
    return "Empty Trash to get the space back. You can undo until then.";
}

}  // namespace

CleanupCompletionPresentation::CleanupCompletionPresentation(const CleanupRecord& record,
                                                             const std::optional<TrashEmptyingResult>& trashResult,
                                                             const std::optional<FreeSpace>& freeSpace,
                                                             const std::optional<std::string>& extraRoom) {
    auto& formatters = SharedFormatters::shared();
    // Tested before the recovery state because emptying is final: even a record that still lists
    // recovery items must not offer undo here.
    if (trashResult && trashResult->kind == TrashEmptyingResult::Kind::emptied) {
        tone = Tone::done;
        title = "Trash emptied";
        detail = "These items can\u2019t be restored now.";
        // The free space goes in front of the sentence already set, and without it that sentence
        // stands alone.
        if (freeSpace) detail = freeSpace->disk + " has " + formatters.bytes(freeSpace->bytes) + " free. " + detail;
        return;
    }
    if (record.recoveryState == RecoveryState::restored) {
        tone = Tone::restored;
        title = "Cleanup undone";
        const auto failed = static_cast<std::int64_t>(record.recoveryFailures.size());
        if (failed == 0)
            detail = "Everything is back where it was.";
        else
            detail = counted(failed, "item") + " couldn\u2019t go back. The rest is where it was.";
        problems = record.recoveryFailures;
        problemsLabel = "Show what didn\u2019t come back";
        return;
    }
    problems = record.failures;
    // The cleanup's own failures come first, then those of an undo. Either kind turns the tone to
    // partial.
    problems.insert(problems.end(), record.recoveryFailures.begin(), record.recoveryFailures.end());
    tone = problems.empty() ? Tone::done : Tone::partial;
    title = formatters.bytes(record.movedBytes) + " moved to Trash";
    detail = inTrashDetail(record, trashResult);
    facts = baseFacts(record);
    if (extraRoom) facts.push_back(*extraRoom);
    // Undo needs both something to put back and a state that allows it. A partial recovery still
    // qualifies, so the rest can be tried again.
    const bool undoable = !record.recoveryItems.empty() && (record.recoveryState == RecoveryState::available ||
                                                            record.recoveryState == RecoveryState::partial);
    actions = undoable ? std::vector{Action::emptyTrash, Action::undo} : std::vector{Action::emptyTrash};
    // Any failure of the cleanup itself decides the label; the undo wording is used only when
    // there is none.
    problemsLabel = record.failures.empty() ? "Show what didn\u2019t come back" : "Show what was skipped";
}

}  // namespace dravik
