/*
 * Turns stored cleanup receipts into the text, symbols and colours that the page shows, without
 * reading or changing any state. `make` is the entry: it sends the leading receipts of each list
 * through `containerRow` or `machineRow` and wraps the rows in one card per kind. A kind without
 * receipts gets no card, and with no receipts at all there is no result. Rows follow the order of
 * the lists, so the caller decides which receipts lead.
 */
#include "containers/PastCleanupsPresentation.h"

#include <algorithm>

#include "containers/ContainerPageTexts.h"
#include "core/DateStyles.h"
#include "core/Saturating.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

using P = PastCleanupsPresentation;

// Separates on whether text has been gathered so far: "a" and "b" give "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + oneLine(name);
    return text;
}

P::ContainerRow containerRow(const ContainerCleanupReceipt& r) {
    P::ContainerRow row;
    row.id = r.id.string();
    // The issues alone decide the status; a receipt with no issues reads as complete even when its
    // counts are zero.
    row.status = r.issues.empty() ? P::Status{"Cleanup complete", "checkmark.circle", TXColor::accentDeep}
                                  : P::Status{"Cleanup needs review", "exclamationmark.circle", TXColor::review};
    row.date = DateStyles::longDate(r.date);
    // An engine on this computer's own storage has no disk image and, without
    // registry work, nothing to say of services: those rows are left out.
    const bool local = r.freedSpaceDirectly.value_or(false);
    // Either sign is enough: manifests can have been deleted, and counted, before a later failure
    // kept the repository out of the removed list.
    const bool registryWork = !r.removedRepositories.empty() || r.deletedManifestCount > 0;
    row.summary = oneLine(r.engine.rawValue);
    if (!local || registryWork) row.summary += " \u00b7 " + std::to_string(r.removedRepositories.size()) + " services cleared";
    row.summary += " \u00b7 " + std::to_string(r.removedImageCount) + " images removed";
    if (r.clearedBuildCache.value_or(false)) row.summary += " \u00b7 build cache cleared";
    if (r.removedVolumes && !r.removedVolumes->empty())
        row.summary += " \u00b7 " + std::to_string(r.removedVolumes->size()) + " volumes deleted";
    if (r.returnedEmptySpace.value_or(false)) row.summary += " \u00b7 empty space returned";
    // Space is called freed only when something actually went, so a local engine whose receipt
    // lists no removals does not get the claim.
    const bool removed = registryWork || r.removedImageCount > 0 || r.clearedBuildCache.value_or(false) ||
                         (r.removedVolumes && !r.removedVolumes->empty()) ||
                         (r.removedContainers && !r.removedContainers->empty());
    if (local && removed) row.summary += " \u00b7 space freed at once";
    // Needs both sizes. From 10 GB before and 7 GB after, the row reports 3 GB; from 5 before and
    // 6 after it reports a size of zero and still counts as measured.
    if (r.beforeAllocated && r.afterAllocated) {
        // A disk that grew meanwhile shows no reduction, never a negative one.
        const std::int64_t reduction = std::max<std::int64_t>(0, saturatingSubtract(*r.beforeAllocated, *r.afterAllocated));
        row.measurement = ContainerPageTexts::size(reduction) +
                          " reduction in allocated storage observed. Space reclamation may continue afterward.";
        row.measured = true;
    } else if (!local) {
        row.measurement = "Allocated disk change was not available for measurement.";
    }
    if (!local || registryWork) row.details.push_back({joined(r.removedRepositories), false});
    if (r.removedVolumes && !r.removedVolumes->empty())
        row.details.push_back({"Volumes deleted: " + joined(*r.removedVolumes), false});
    if (r.removedContainers && !r.removedContainers->empty())
        row.details.push_back({"Stopped containers removed: " + joined(*r.removedContainers), false});
    row.details.push_back({!local || registryWork
                               ? std::to_string(r.deletedManifestCount) +
                                     " manifest deletions confirmed. Permanent deletion; no Trash recovery."
                               : std::string("Permanent deletion; no Trash recovery."),
                           false});
    // Issues come last and carry the flag that sets them apart from the plain details above.
    for (const auto& issue : r.issues) row.details.push_back({oneLine(issue), true});
    return row;
}

P::MachineRow machineRow(const VirtualMachineReceipt& r) {
    P::MachineRow row;
    row.id = r.id.string();
    const std::string name = oneLine(r.name) + " \u00b7 ";
    // A receipt that does not say whether the removal was confirmed counts as confirmed; only an
    // explicit false gives the "not confirmed" text.
    if (r.removed && r.confirmed.value_or(true))
        row.status = {name + "Removed", "checkmark.circle", TXColor::accentDeep};
    else if (r.removed)
        row.status = {name + "Removal not confirmed", "exclamationmark.circle", TXColor::review};
    else
        row.status = {name + "Needs review", "exclamationmark.circle", TXColor::review};
    row.date = DateStyles::longDate(r.date);
    row.message = r.message;
    return row;
}

}  // namespace

std::optional<PastCleanupsPresentation> PastCleanupsPresentation::make(
    const std::vector<ContainerCleanupReceipt>& containerReceipts,
    const std::vector<VirtualMachineReceipt>& machineReceipts, bool statusShows) {
    if (containerReceipts.empty() && machineReceipts.empty()) return std::nullopt;
    PastCleanupsPresentation p;
    if (!containerReceipts.empty()) {
        Containers card;
        // Clearing is refused by the receipts' owner while a status shows, so the button is
        // disabled for the same condition.
        card.clearEnabled = !statusShows;
        // Takes the first kShown receipts. `PastContainerCleanups::save` inserts at the front, so
        // these are the latest saved.
        for (std::size_t i = 0; i < containerReceipts.size() && i < kShown; ++i)
            card.rows.push_back(containerRow(containerReceipts[i]));
        p.containers = std::move(card);
    }
    if (!machineReceipts.empty()) {
        Machines card;
        for (std::size_t i = 0; i < machineReceipts.size() && i < kShown; ++i)
            card.rows.push_back(machineRow(machineReceipts[i]));
        p.machines = std::move(card);
    }
    return p;
}

}  // namespace dravik
