/*
 * Computes the disk bar of the cleanup sheet and the line of text under it. The segment's kind
 * decides how used space is split into parts, and the widths are scaled from those parts, index
 * for index. The legend reads the same disk and segment, and the accessibility label joins it to
 * the disk's name.
 */
#include "screens/cleanup/CleanupDiskMeter.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {

std::vector<CleanupDiskMeter::Part> CleanupDiskMeter::parts() const {
    // Held at zero in case the disk reports more available than total.
    const std::int64_t used = std::max<std::int64_t>(0, saturatingSubtract(m_disk.total, m_disk.available));
    const std::int64_t a = m_segment.bytes;
    switch (m_segment.kind) {
    case Segment::Kind::selected:
        return {{saturatingSubtract(used, a), Fill::rest, false}, {a, Fill::selection, true}};
    case Segment::Kind::moving: {
        const std::int64_t t = m_segment.of;
        // With 500 used, a plan of 80 and 30 moved, the parts are 420, 30 and 50, which still add
        // up to the used space.
        return {{saturatingSubtract(used, t), Fill::rest, false},
                {a, Fill::trash, true},
                {saturatingSubtract(t, a), Fill::selection, true}};
    }
    case Segment::Kind::inTrash: return {{saturatingSubtract(used, a), Fill::rest, false}, {a, Fill::trash, true}};
    // Freed bytes are no longer part of the used space, so they are appended rather than
    // subtracted as Trash bytes are.
    case Segment::Kind::freed: return {{used, Fill::rest, false}, {a, Fill::freed, true}};
    case Segment::Kind::none: return {{used, Fill::rest, false}};
    }
    return {};
}

std::vector<double> CleanupDiskMeter::widths(double width) const {
    const std::vector<Part> all = parts();
    std::vector<double> result;
    result.reserve(all.size());
    for (const Part& part : all) {
        // Avoids dividing by a zero total, and draws negative parts with no width.
        result.push_back(m_disk.total < 1 ? 0.0
                                          : static_cast<double>(std::max<std::int64_t>(0, part.bytes)) /
                                                static_cast<double>(m_disk.total) * width);
    }
    double added = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Small parts are widened and the first part pays for it. On a 200 point bar for a disk of
        // 1000 with 500 used and 20 selected, the widths 96 and 4 become 90 and 10. Empty parts
        // stay invisible.
        if (all[i].isCleanup && all[i].bytes > 0 && result[i] < kMinimumCleanupWidth) {
            added += kMinimumCleanupWidth - result[i];
            result[i] = kMinimumCleanupWidth;
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].isCleanup) {
            result[i] = std::max(0.0, result[i] - added);
            break;
        }
    }
    return result;
}

std::string CleanupDiskMeter::legend() const {
    SharedFormatters& f = SharedFormatters::shared();
    switch (m_segment.kind) {
    case Segment::Kind::selected:
        // Whatever already sits in the Trash is freed too: 100 free, 5 held and 20 selected give
        // about 125.
        return f.bytes(m_disk.available) + " free \u00B7 about " +
               f.bytes(saturatingAdd(saturatingAdd(m_disk.heldInTrash, m_disk.available), m_segment.bytes)) +
               " once you empty the Trash";
    case Segment::Kind::inTrash:
        return f.bytes(m_segment.bytes) + " in Trash \u00B7 " + f.bytes(m_disk.available) + " free";
    case Segment::Kind::freed: return "+" + f.bytes(m_segment.bytes) + " from this cleanup";
    case Segment::Kind::moving:
    case Segment::Kind::none: return f.bytes(m_disk.available) + " free";
    }
    return {};
}

std::string CleanupDiskMeter::diskName() const { return oneLine(m_disk.name); }

std::string CleanupDiskMeter::accessibilityLabel() const { return diskName() + ", " + legend(); }

}  // namespace dravik
