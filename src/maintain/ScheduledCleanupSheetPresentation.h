#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MaintainModePreferences.h"
#include "core/ScanSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

// What the scheduled-cleanup sheet shows of one proposal: the total, the
// summary line and a row per item in the proposal's order. Names come from
// the current scan, so a newer scan changes them.
struct ScheduledCleanupSheetPresentation {
    struct Row {
        std::string name;
        std::string displayPath;
        std::string path;  // the full path, for the tooltip
        std::string size;
        std::string symbol;
    };

    static constexpr int kRowHeight = 62;
    static constexpr int kListPadding = 12;
    static constexpr int kMaximumListHeight = 384;

    Uuid proposalID;
    std::string total;
    std::string summary;
    std::vector<Row> rows;
    int listHeight = kListPadding;

    static ScheduledCleanupSheetPresentation make(const MaintainProposal& proposal, const ScanSnapshot& snapshot,
                                                  const std::string& home);
};

int scheduledCleanupListHeight(std::size_t itemCount);

}  // namespace dravik
