#pragma once

namespace dravik {

// What the Clean page's controls do, as ids the widgets hand back; the
// page's action handler performs them on the model.
enum class CleanAction {
    // validateSelectedVolumeForRead(), then a manual scan that may leave the page.
    manualScan,
    // The header's Storage Story headline: History on its Storage Story surface.
    openStorageStory,
    // "Explore storage" of the nothing-to-clean card.
    exploreStorage,
    // The managed-elsewhere note's link and a row's "Manage in Containers & VMs".
    openContainers,
    // The past cleanups panel: History on its receipts.
    openPastCleanups,
    // Ctrl+A: the picks of every candidate the page lists.
    selectAll,
    // The selection bar.
    removeAll,
    reviewCleanup,
};

}  // namespace dravik
