#pragma once

// What the Compress page shows of compression candidates: one folder of
// the estimate as a row, the two-bar size comparison, and the sheet that
// confirms a compression. Qt-free; the widgets in views/ lay them out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compression/CompressPageAction.h"
#include "compression/CompressionRecords.h"
#include "design/TXColor.h"

namespace dravik {

// Names and paths as one line of valid text: `name` and the home-relative
// `displayPath` are cut in the middle by the view, `tooltip` holds the
// whole path.
struct CompressFolderLabel {
    std::string name;
    std::string displayPath;
    std::string tooltip;

    bool operator==(const CompressFolderLabel&) const = default;
};

CompressFolderLabel compressFolderLabel(const std::string& name, const std::string& path, const std::string& home);

// One folder of the estimate in a kind card.
struct CompressionItemRowPresentation {
    std::string path;  // the row's identity and the icon's file
    CompressFolderLabel label;
    std::string sizeLabel;
    TXColor sizeColor = TXColor::tertiary;
    std::optional<std::string> detail;
    std::optional<CompressButton> compress;  // "Compress…"
    CompressButton reveal;

    bool operator==(const CompressionItemRowPresentation&) const = default;
};

// `compressed` is the folder's record when the model reports it
// compressed, else null.
CompressionItemRowPresentation presentItemRow(const CompressionEstimateItem& item,
                                              const CompressionReceipt::Folder* compressed, bool isEstimating,
                                              bool canCompress, const std::string& home);

// The two bars of "Today" against "Compressed".
struct CompressionComparisonBar {
    enum class Fill { muted, fading, accent };  // secondary at 0.45; accent fading out; accent
    std::string label;
    std::string value;
    double fraction = 0;  // 0…1
    Fill fill = Fill::muted;
    TXColor valueColor = TXColor::text;

    bool operator==(const CompressionComparisonBar&) const = default;
};

struct CompressionComparisonPresentation {
    std::array<CompressionComparisonBar, 2> bars;
    std::string accessibleLabel = "Files that would shrink";
    std::string accessibleValue;

    bool operator==(const CompressionComparisonPresentation&) const = default;
};

CompressionComparisonPresentation presentComparison(std::int64_t today, std::int64_t compressed, bool unmeasured);

// A fraction limited to 0…1; one that is not a number counts as 0.
double clampedFraction(double fraction);
// The fill's width on a track: the clamped share of it, never under 4 points.
double comparisonFillWidth(double trackWidth, double fraction);

struct CompressionReviewRow {
    std::string path;
    std::string name;
    std::string saved;

    bool operator==(const CompressionReviewRow&) const = default;
};

struct CompressionReviewNote {
    std::string text;
    TXColor color = TXColor::secondary;
    std::optional<CompressButton> link;

    bool operator==(const CompressionReviewNote&) const = default;
};

struct CompressionReviewSheetPresentation {
    static constexpr int kWidth = 600;
    static constexpr int kScrollingRows = 7;  // from this many rows the list scrolls
    static constexpr int kMaximumListHeight = 200;

    std::string title;
    std::string explanation;
    std::vector<CompressionReviewRow> rows;
    bool listScrolls = false;
    std::vector<CompressionReviewNote> notes;
    CompressButton cancel;
    CompressButton confirm;

    bool operator==(const CompressionReviewSheetPresentation&) const = default;
};

CompressionReviewSheetPresentation presentReviewSheet(const CompressionReview& review);

}  // namespace dravik
