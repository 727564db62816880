/*
 * Turns compression records into texts, colours and buttons that are ready to draw: the folder
 * rows, the two comparison bars and the review sheet. Each presenter builds its result from its
 * arguments and keeps no state between calls. Displayed names and paths are flattened to one line,
 * while button actions carry the raw path or review id so that they still identify their target.
 */
#include "compression/CompressionReviewPresentation.h"

#include <algorithm>
#include <cmath>

#include "compression/CompressionModel.h"
#include "core/LinuxWords.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

std::string reviewBytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

std::string joinedNames(const std::vector<CompressionFolder>& folders) {
    std::string out;
    for (const auto& folder : folders) {
        if (!out.empty()) out += ", ";
        out += oneLine(folder.name);
    }
    return out;
}

}  // namespace

CompressFolderLabel compressFolderLabel(const std::string& name, const std::string& path, const std::string& home) {
    // The home prefix is shortened on the raw path first, since flattening could alter the text it
    // has to match.
    return {oneLine(name), oneLine(PathRules::abbreviatingHome(path, home)), oneLine(path)};
}

// The cases are tried in order: a receipt entry wins over any estimate, then comes an unfinished
// item, then a finished one. `compressed` is null for a folder without such an entry.
CompressionItemRowPresentation presentItemRow(const CompressionEstimateItem& item,
                                              const CompressionReceipt::Folder* compressed, bool isEstimating,
                                              bool canCompress, const std::string& home) {
    CompressionItemRowPresentation p;
    p.path = item.folder.path;
    p.label = compressFolderLabel(item.folder.name, item.folder.path, home);
    if (compressed) {
        p.sizeLabel = "Compressed";
        p.sizeColor = TXColor::accentDeep;
        p.detail = "saved " + reviewBytes(saturatingSubtract(compressed->bytesBefore, compressed->bytesAfter));
    } else if (!item.finished) {
        p.sizeLabel = isEstimating ? "Waiting…" : "Not checked";
    } else {
        // The label, colour, detail and button have separate conditions. With nothing to save but
        // some compressible bytes, the row reads "Little to gain" and still shows the "from"
        // detail.
        p.sizeLabel = item.savedBytes < 1 ? "Little to gain" : reviewBytes(item.savedBytes);
        if (item.savedBytes > 0) p.sizeColor = TXColor::text;
        if (item.compressibleBytes > 0) p.detail = "from " + reviewBytes(item.compressibleBytes);
        // The saving alone decides whether the button exists; canCompress is merely handed to it.
        if (item.savedBytes >= CompressionModel::kLeastOffered) {
            p.compress = CompressButton::make(
                "Compress…", {CompressPageActionKind::reviewItem, item.folder.kind, item.folder.path}, canCompress);
        }
    }
    // Every row gets this button. It has no text, so the help and the accessible name below must
    // describe it.
    p.reveal = CompressButton::make("", {CompressPageActionKind::reveal, item.folder.kind, item.folder.path}, true,
                                    "folder");
    p.reveal.help = std::string(LinuxWords::showInFileManager);
    p.reveal.accessibleName = LinuxWords::showItemInFileManager(p.label.name);
    return p;
}

double clampedFraction(double fraction) {
    // Must come before the clamp, which cannot order NaN.
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

double comparisonFillWidth(double trackWidth, double fraction) {
    // Keeps a sliver visible: a track of 200 at 0.01 would be 2 wide and becomes 4, while 0.5
    // gives 100.
    return std::max(4.0, trackWidth * clampedFraction(fraction));
}

CompressionComparisonPresentation presentComparison(std::int64_t today, std::int64_t compressed, bool unmeasured) {
    using Fill = CompressionComparisonBar::Fill;
    CompressionComparisonPresentation p;
    const TXColor valueColor = unmeasured ? TXColor::secondary : TXColor::text;
    p.bars[0] = {"Today", unmeasured ? "" : reviewBytes(today), 1, Fill::muted, valueColor};
    double share = 0.8;
    // Converting before dividing keeps the fraction: 60 of 80 gives 0.75, where integer division
    // would give 0. A total below 1 gives 0 and avoids dividing by zero.
    if (!unmeasured) share = today < 1 ? 0 : static_cast<double>(compressed) / static_cast<double>(today);
    p.bars[1] = {"Compressed", unmeasured ? "?" : reviewBytes(compressed), clampedFraction(share),
                 unmeasured ? Fill::fading : Fill::accent, valueColor};
    p.accessibleValue = unmeasured ? "Not estimated yet"
                                   : reviewBytes(today) + " today, about " + reviewBytes(compressed) + " compressed";
    return p;
}

CompressionReviewSheetPresentation presentReviewSheet(const CompressionReview& review) {
    CompressionReviewSheetPresentation p;
    const std::vector<CompressionEstimateItem> included = review.included();
    const std::size_t n = included.size();
    const std::string apps = joinedNames(review.openApps);
    if (n == 0)
        p.title = "Quit " + apps + " first";
    else if (n == 1)
        p.title = "Compress " + oneLine(included.front().folder.name) + "?";
    else
        p.title = "Compress " + std::to_string(n) + " folders?";
    p.explanation = n == 0 ? "Open apps are left out." : "About " + reviewBytes(review.savedBytes()) + " could be saved.";
    for (const auto& item : included)
        p.rows.push_back({item.folder.path, oneLine(item.folder.name), reviewBytes(item.savedBytes)});
    p.listScrolls = n >= CompressionReviewSheetPresentation::kScrollingRows;

    p.notes.push_back({"Files open exactly as before. Updates expand them again.", TXColor::secondary, std::nullopt});
    p.notes.push_back({"Uncompress anytime from this page.", TXColor::secondary, std::nullopt});
    // Access that is unknown counts like access that is denied; only a definite true leaves out
    // the note.
    if (review.includesApps() && review.fullDiskAccess != true) {
        p.notes.push_back({"To change apps, Dravik needs access to them.", TXColor::review,
                           CompressButton::make("Open Settings…",
                                                {CompressPageActionKind::openFullDiskAccess, {}, {}})});
    }
    // With nothing left to compress, the title already names the open apps.
    if (!review.openApps.empty() && n >= 1)
        p.notes.push_back({"Left out while open: " + apps + ".", TXColor::review, std::nullopt});

    // Both buttons carry the review's id, which ties the answer to the review that was shown.
    const std::string id = review.id.string();
    p.cancel = CompressButton::make("Cancel", {CompressPageActionKind::closeReview, {}, id});
    // With 0 folders the button is still made, but is passed false.
    p.confirm = CompressButton::make(n == 1 ? "Compress 1 folder" : "Compress " + std::to_string(n) + " folders",
                                     {CompressPageActionKind::confirmCompression, {}, id}, n > 0);
    return p;
}

}  // namespace dravik
