/*
 * Turns machine values into the texts, symbols, tints and button states to be drawn. Each make()
 * builds a fresh value from its arguments alone, so a change of state needs a new call. The list
 * builds one row per machine, and a row uses the same test for its button and its tooltip, so a
 * row without a button says why. The removal sheet is built from a plan instead and takes one of
 * two forms, a move to the Trash or a permanent deletion.
 */
#include "containers/VirtualMachineRowPresentation.h"

#include "containers/ContainerPageTexts.h"
#include "core/LinuxWords.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "core/json/EnumTraits.h"

namespace dravik {
namespace {

std::string providerName(VirtualMachineProvider provider) {
    return std::string(rawValue(provider));
}

std::string lowered(const std::string& text) { return lowercased(text); }

// The same conditions as VirtualMachineRemoval::make(), except for the age of the measurement. A
// row can therefore offer its button and the review still be refused because the scan is too old.
// Keep the two in step.
bool offersAction(const VirtualMachineStorage& machine) {
    if (!machine.identity) return false;
    return machine.isDownloadCache ||
           (supportsRemoval(machine.provider) && VirtualMachineRemoval::isShutDown(machine.state));
}

// Only an absent measurement gives the fallback text; a measured 0 is still shown as a size.
std::string measured(const VirtualMachineStorage& machine, const char* none) {
    return machine.allocatedBytes ? ContainerPageTexts::size(*machine.allocatedBytes) : std::string(none);
}

}  // namespace

VirtualMachineRowPresentation VirtualMachineRowPresentation::make(
    const VirtualMachineStorage& machine, const std::map<std::string, std::int64_t>& changes, bool working,
    bool operationRunning, bool showsSize, const std::string& home) {
    VirtualMachineRowPresentation p;
    p.id = machine.id();
    p.icon = machine.isDownloadCache                                 ? "arrow.down.circle"
             : machine.provider == VirtualMachineProvider::colima ? "terminal"
                                                                  : "desktopcomputer";
    p.name = oneLine(machine.name);
    const std::string state = oneLine(machine.state);
    p.stateLine = state;
    // The map must use the same key as machine.id(). A change of exactly 52,428,800 bytes in
    // either direction is shown; one byte less leaves the state alone on the line.
    if (const auto change = changes.find(p.id); change != changes.end()) {
        // The most negative change has no positive twin: its magnitude saturates.
        const std::int64_t magnitude = saturatingMagnitude(change->second);
        if (magnitude >= kChangeShown)
            p.stateLine = state + " \u00b7 " + (change->second > 0 ? "+" : "\u2212") +
                          ContainerPageTexts::size(magnitude) + " since last scan";
    }
    const std::string lower = lowered(machine.state);
    // A state that is neither running nor shut down, such as "paused", falls through to the review
    // tint.
    p.stateTint = lower == "running" ? TXColor::accent
                  : VirtualMachineRemoval::isShutDown(machine.state) ? TXColor::tertiary
                                                                     : TXColor::review;
    if (showsSize) p.size = measured(machine, "Not measured");
    // The path stays unaltered because it must still name the file; only the label uses the
    // one-line name.
    if (machine.location)
        p.reveal = Reveal{*machine.location, std::string(LinuxWords::showInFileManager),
                          LinuxWords::showItemInFileManager(p.name)};
    // While work runs the button stays in place but disabled, so the row keeps its shape.
    if (offersAction(machine))
        p.action = Action{machine.isDownloadCache ? "Move to Trash\u2026" : "Review deletion\u2026",
                          !machine.isDownloadCache, !working && !operationRunning};

    const std::string provider = providerName(machine.provider);
    p.tooltip = provider;
    if (machine.location) p.tooltip += " \u00b7 " + oneLine(PathRules::abbreviatingHome(*machine.location, home));
    if (!offersAction(machine)) {
        // Reached without an action, so a supported, shut-down machine can only lack its identity,
        // and shutting it down would not help. Lima "running" gets the shutdown advice; Podman
        // "running" and Lima "stopped" without an identity get "Analysis only".
        const bool analysisOnly = !supportsRemoval(machine.provider) || VirtualMachineRemoval::isShutDown(machine.state);
        p.tooltip += analysisOnly ? "\nAnalysis only. Remove it from its own manager."
                                  : "\nShut it down in " + provider + " to delete it here.";
    }
    return p;
}

VirtualMachineListPresentation VirtualMachineListPresentation::make(
    const std::vector<VirtualMachineStorage>& machines, const std::map<std::string, std::int64_t>& changes,
    bool working, bool operationRunning, bool showsSize, bool dividerAboveFirst, const std::string& home) {
    VirtualMachineListPresentation p;
    p.entries.reserve(machines.size());
    // The list is still empty only for the first machine: three machines with dividerAboveFirst
    // false give false, true, true.
    for (const auto& machine : machines)
        p.entries.push_back({p.entries.empty() ? dividerAboveFirst : true,
                             VirtualMachineRowPresentation::make(machine, changes, working, operationRunning,
                                                                 showsSize, home)});
    return p;
}

VirtualMachineRemovalReviewPresentation VirtualMachineRemovalReviewPresentation::make(
    const VirtualMachineRemoval& plan, bool acknowledged, const std::string& home) {
    VirtualMachineRemovalReviewPresentation p;
    const VirtualMachineStorage& machine = plan.machine;
    const std::string provider = providerName(machine.provider);
    p.trash = machine.isDownloadCache;
    if (p.trash) {
        p.title = "Move downloaded images to Trash?";
        p.subtitle = provider + " \u00b7 " + measured(machine, "Not measured");
        // Without a location the manager's own key stands in, here and in the deletion below.
        p.location = oneLine(machine.location ? PathRules::abbreviatingHome(*machine.location, home) : machine.nativeID);
        p.explanation = "Images " + provider +
                        " downloaded to create VMs. Your VMs are not touched. Creating a VM from one of these images "
                        "downloads it again.";
        p.note = "Freed when you empty the Trash. Until then you can put it back.";
        p.confirmTitle = "Move to Trash";
        p.confirmEnabled = true;
    } else {
        p.title = "Delete this virtual machine?";
        p.subtitle = oneLine(machine.name) + " \u00b7 " + provider;
        p.location = oneLine(machine.location.value_or(machine.nativeID));
        p.explanation =
            "This permanently removes the entire machine and the disks, snapshots, containers, images, and stored "
            "data removed by its manager. It does not move them to Trash. Host folders shared with the guest are not "
            "part of this cleanup.";
        p.note = "Measured here: " + measured(machine, "Not available") +
                 ". Disks outside this folder may also belong to the machine; this is not a guaranteed space saving.";
        p.acknowledgement = "I understand this cannot be undone";
        p.confirmTitle = "Delete permanently";
        p.confirmDestructive = true;
        // Only the permanent deletion waits for the checkbox; the Trash form ignores
        // `acknowledged`, since its items can be put back.
        p.confirmEnabled = acknowledged;
    }
    return p;
}

}  // namespace dravik
