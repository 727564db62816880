#pragma once

// What the Drive Health page shows around the drive's report: the title
// and subtitle, the drive picker, and whether the content is the spinner,
// the empty state or the report of the chosen disk. Disk images are never
// listed. The chosen disk is the one the person picked while it is there,
// else the first that reports anything, else the first.
//
// Threads: a pure function of its inputs.

#include <optional>
#include <string>
#include <vector>

#include "partitioning/DiskLayout.h"

namespace dravik {

struct DriveHealthPagePresentation {
    struct PickerOption {
        std::string value;  // the disk's id
        std::string title;  // its name, shortened in the middle when long
        std::string systemImage;
        // The whole name, read out and shown as the tooltip, when the title shortens it.
        std::optional<std::string> accessibilityLabel;
        bool operator==(const PickerOption&) const = default;
    };
    enum class Content { loading, empty, report };
    struct Empty {
        std::string systemImage;
        std::string title;
        std::string message;
        bool operator==(const Empty&) const = default;
    };

    std::string title;
    std::string subtitle;
    // The subtitle with the disk's whole name, when the name was shortened.
    std::optional<std::string> subtitleHelp;

    bool showsPicker = false;
    std::string pickerLabel;
    std::vector<PickerOption> pickerOptions;
    std::string pickerSelection;  // empty when no disk is chosen

    Content content = Content::loading;
    Empty empty;
    // The disk whose report is shown; the report is made afresh when its id changes.
    std::optional<DiskLayout> disk;

    bool operator==(const DriveHealthPagePresentation&) const = default;
};

// `selectedID`: the disk the person picked last, kept while it is gone.
DriveHealthPagePresentation presentDriveHealthPage(const std::vector<DiskLayout>& disks, bool hasLoaded,
                                                   const std::optional<std::string>& selectedID);

// What the page calls a drive: its model, else its kind and device, else
// the name the disk layouts give it.
std::string driveName(const DiskLayout& disk);
// A disk's name on one line, cut in the middle beyond 40 characters.
std::string shortDiskName(const std::string& name);

}  // namespace dravik
