#pragma once

namespace dravik {

// What the page's buttons do; the widget hands the id to
// MakeRoomWorkspace::perform. Row, picker and goal actions carry a value
// and have workspace functions of their own.
enum class MakeRoomAction {
    searchForRoom,
    stopSearch,
    applyTypedGoal,
    revertTypedGoal,
    resetPlan,
    showMore,
    addNextSuggestions,
    openScanningSettings,
    showScanLimitations,
    closeScanLimitations,
    reviewPlan,
};

}  // namespace dravik
