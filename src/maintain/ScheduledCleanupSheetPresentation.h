#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/MaintainModePreferences.h"
#include "core/ScanSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

// What the scheduled-cleanup sheet shows of one proposal: the total, the
// summary line and, one item at a time, its row. Rows are made for the
// items on screen only, so a proposal of thousands of items costs its
// visible rows; names come from the current scan, so a newer scan changes them.
struct ScheduledCleanupSheetPresentation {
    struct Row {
        std::string name;
        std::string displayPath;
        std::string path;  // the full path, for the tooltip
        std::string size;
        std::string symbol;
    };

    // The names a scan gives the items' paths (the first candidate of each
    // path), keyed by views of the items' own paths: valid while the items are.
    using Names = std::unordered_map<std::string_view, std::string>;

    static constexpr int kRowHeight = 62;
    static constexpr int kListPadding = 12;
    static constexpr int kMaximumListHeight = 384;

    Uuid proposalID;
    std::string total;
    std::string summary;
    int listHeight = kListPadding;

    static ScheduledCleanupSheetPresentation make(const MaintainProposal& proposal);
    // One pass over the scan's candidates.
    static Names names(const std::vector<MaintainProposalItem>& items, const ScanSnapshot& snapshot);
    // The row of `item`: its scan name, else the last component of its path.
    static Row row(const MaintainProposalItem& item, const Names& names, const std::string& home);
};

int scheduledCleanupListHeight(std::size_t itemCount);

}  // namespace dravik
