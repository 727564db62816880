/*
 * Builds the completion card in its constructor from a set of model values. The shared outcome
 * comes first, in the initializer list, and the body then derives the icon, colour, facts line,
 * problems title and buttons from it. The enabled flags are computed once, so a later change in
 * the model needs a new card.
 */
#include "screens/clean/CompletionCardPresentation.h"

#include "core/SharedFormatters.h"
#include "storage/DiskRunwayText.h"

namespace dravik {

namespace {
// A disconnected volume gives no value, so the outcome is built without a free-space figure.
std::optional<CleanupCompletionPresentation::FreeSpace> freeSpaceOf(const StorageVolume& volume) {
    if (!volume.isConnected) return std::nullopt;
    return CleanupCompletionPresentation::FreeSpace{volume.name, volume.available};
}

std::optional<std::string> extraRoomOf(const DiskRunway& runway, std::int64_t movedBytes) {
    if (const auto days = runway.daysBought(movedBytes)) return DiskRunwayText::extraRoomLabel(*days);
    return std::nullopt;
}
}  // namespace

CompletionCardPresentation::CompletionCardPresentation(const CompletionCardInputs& in)
    : outcome(in.record, in.trashResult, freeSpaceOf(in.selectedVolume), extraRoomOf(in.runway, in.record.movedBytes)) {
    switch (outcome.tone) {
        case CleanupCompletionPresentation::Tone::done:
            symbol = "checkmark";
            toneColor = TXColor::accentDeep;
            break;
        case CleanupCompletionPresentation::Tone::partial:
            symbol = "exclamationmark";
            toneColor = TXColor::review;
            break;
        case CleanupCompletionPresentation::Tone::restored:
            symbol = "arrow.uturn.backward";
            toneColor = TXColor::accentDeep;
            break;
    }
    for (const std::string& fact : outcome.facts) {
        if (!factsLine.empty()) factsLine += " · ";
        factsLine += fact;
    }
    if (!outcome.problems.empty())
        problemsTitle = outcome.problemsLabel + " (" +
                        SharedFormatters::shared().count(static_cast<std::int64_t>(outcome.problems.size())) + ")";
    for (Action action : outcome.actions) {
        // Emptying depends on no scan, maintenance or plan being active, while Undo depends on the
        // record's own disk being connected. An action other than emptyTrash takes the Undo
        // branch, so a new action needs a branch of its own.
        if (action == Action::emptyTrash)
            secondary.push_back({action, "Empty Trash…", "trash", "Empty Trash…",
                                 !in.isScanning && !in.maintainIsWorking && !in.hasActivePlan});
        else
            secondary.push_back({action, "Undo", "arrow.uturn.backward", "Undo cleanup", in.recordVolumeConnected});
    }
    // Kept apart from each button's enabled flag, which does not take the activity into account.
    actionsEnabled = in.activity == CleanupActivity::idle;
}

}  // namespace dravik
