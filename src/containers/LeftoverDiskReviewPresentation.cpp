/*
 * Builds the texts of the confirmation sheet from a removal plan. One pass over the disks fills
 * the rows and sums their sizes, and the total then goes into the subtitle.
 */
#include "containers/LeftoverDiskReviewPresentation.h"

#include "containers/ContainerPageTexts.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TextRules.h"

namespace dravik {

LeftoverDiskReviewPresentation LeftoverDiskReviewPresentation::make(const LeftoverDiskRemoval& plan,
                                                                     const std::string& home, bool statusShows) {
    LeftoverDiskReviewPresentation p;
    const std::string engine = oneLine(plan.engine.rawValue);
    std::int64_t total = 0;
    for (const auto& disk : plan.disks) {
        // Rows and total both use allocated bytes, so the subtitle agrees with the list; a huge
        // sum stops at the type's limit instead of overflowing.
        total = saturatingAdd(total, disk.allocatedBytes);
        // The path stays unaltered because it identifies the row; only the texts for display are
        // put on one line.
        p.rows.push_back({disk.path, oneLine(PathRules::lastComponent(disk.path)),
                          oneLine(PathRules::abbreviatingHome(PathRules::deletingLastComponent(disk.path), home)),
                          ContainerPageTexts::size(disk.allocatedBytes)});
    }
    p.title = "Move " + engine + "\u2019s disk to Trash?";
    p.subtitle = ContainerPageTexts::size(total) + " \u00b7 " + engine + " isn\u2019t installed";
    p.paragraph = "It holds the images, containers and volumes " + engine +
                  " had. You can put it back from the Trash; the space is freed when you empty it.";
    p.confirmEnabled = !statusShows;
    return p;
}

}  // namespace dravik
