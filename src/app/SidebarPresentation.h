#pragma once

// What the main window's sidebar shows: the destinations in their groups,
// the pinned Settings destination, each row's symbol, title, selection and
// detail line, and what choosing a destination does. No Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/AppSection.h"
#include "design/Appearance.h"
#include "model/NeighbourPorts.h"

namespace dravik {

class TessikModel;

// The model values the detail lines read.
struct SidebarValues {
    std::int64_t recommendedCleanupBytes = 0;
    bool cleanupResultsNeedRefresh = false;
    // The last sequential read speed measured on the selected volume.
    std::optional<double> selectedVolumeSequentialRead;
    std::optional<ConversionPhase> conversion;
    bool selectedVolumeIsStartup = false;
    std::optional<std::int64_t> completedSavings;
    int recoverableReceiptCount = 0;

    static SidebarValues read(const TessikModel& model);
};

// The detail line of one destination; none for most.
std::optional<std::string> sidebarDetail(AppSection section, const SidebarValues& values);
std::string sidebarSymbol(AppSection section);

struct SidebarRow {
    AppSection section = AppSection::overview;
    std::string symbol;
    std::string title;
    bool isSelected = false;
    std::optional<std::string> detail;
    // Assistive technologies read the title only, never the detail.
    std::string accessibilityLabel;
};

struct SidebarGroup {
    std::string title;
    double topMargin = 0;  // none above the first group
    std::vector<SidebarRow> rows;
};

struct SidebarPresentation {
    std::vector<SidebarGroup> groups;
    SidebarRow settings;
    double glassTint = 0.34;
};

SidebarPresentation presentSidebar(AppSection selected, const SidebarValues& values, Appearance appearance);

// Choosing a destination: Explore first clears the focus path and focuses
// the map on its root when there is a map; then the section is set.
void chooseSection(TessikModel& model, AppSection section);

}  // namespace dravik
