#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik {

// The bar of the whole disk in the review sheet's header and the line
// under it: which share of the disk the cleanup is about, and what it means
// for the free space. Sums and differences saturate, so a damaged receipt
// cannot overflow them.
class CleanupDiskMeter {
public:
    struct Segment {
        enum class Kind { selected, moving, inTrash, freed, none };
        Kind kind = Kind::none;
        // selected, inTrash, freed: the bytes; moving: the bytes moved so far.
        std::int64_t bytes = 0;
        // moving: the plan's total.
        std::int64_t of = 0;

        static Segment selected(std::int64_t a) { return {Kind::selected, a, 0}; }
        static Segment moving(std::int64_t moved, std::int64_t total) { return {Kind::moving, moved, total}; }
        static Segment inTrash(std::int64_t a) { return {Kind::inTrash, a, 0}; }
        static Segment freed(std::int64_t a) { return {Kind::freed, a, 0}; }
        static Segment none() { return {}; }
        bool operator==(const Segment&) const = default;
    };

    // How a part is filled: the disk's other used space, the selection, the
    // freed share, or the striped Trash share.
    enum class Fill { rest, selection, freed, trash };

    struct Part {
        std::int64_t bytes = 0;
        Fill fill = Fill::rest;
        bool isCleanup = false;
        bool operator==(const Part&) const = default;
    };

    // The least width of this cleanup's non-empty parts, in points.
    static constexpr double kMinimumCleanupWidth = 10;

    CleanupDiskMeter(CleanupSheetDisk disk, Segment segment) : m_disk(std::move(disk)), m_segment(segment) {}

    const CleanupSheetDisk& disk() const { return m_disk; }
    // The disk's name as one line of plain text.
    std::string diskName() const;
    const Segment& segment() const { return m_segment; }

    // From the leading edge; the first is always the disk's other used space.
    std::vector<Part> parts() const;
    // The width of each part in a bar `width` points wide.
    std::vector<double> widths(double width) const;
    // The text on the right under the bar.
    std::string legend() const;
    // The bar and its line read as one element.
    std::string accessibilityLabel() const;

private:
    CleanupSheetDisk m_disk;
    Segment m_segment;
};

}  // namespace dravik
