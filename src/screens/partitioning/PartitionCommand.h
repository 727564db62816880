#pragma once

// A button or menu entry of the Partitioning page: its title, its look,
// whether it may be used now (and why not), and what it does, as a value:
// a sheet to open, or an action the model runs at once.
//
// Threads: plain values.

#include <optional>
#include <string>
#include <variant>

#include "partitioning/PartitionAction.h"
#include "screens/partitioning/PartitionSheet.h"

namespace dravik {

struct PartitionCommand {
    enum class Style { plain, primary, destructive };

    std::string title;
    std::optional<std::string> symbol;
    Style style = Style::plain;
    bool isEnabled = true;
    std::string help;  // the tooltip; empty for none
    std::variant<PartitionSheet, PartitionAction> does;
    bool dividerBefore = false;  // in a menu

    bool operator==(const PartitionCommand&) const = default;
};

// The conversion the model holds, as the page's controls need it: the
// partitions that must not be changed meanwhile.
struct ConversionPartitions {
    std::optional<std::string> sourceUUID;
    std::optional<std::string> targetUUID;

    // The segment is the job's source or target.
    bool holds(const DiskSegment& segment) const;
    // The disk holds the job's source or target.
    bool holdsAnyOf(const DiskLayout& disk) const;
    bool operator==(const ConversionPartitions&) const = default;
};

// What the model answers when a job's partition would be changed.
inline constexpr const char* kFinishConversionFirst = "Finish or put back the conversion first.";

// Only external disks that don't hold the startup volume, have a GUID
// partition map and may be written may be changed.
bool mayBeChanged(const DiskLayout& disk);

}  // namespace dravik
